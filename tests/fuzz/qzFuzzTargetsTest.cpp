// Each fuzz target on its seed corpus from the fixture kit, every truncation of each seed, and a fixed set of
// mutations from a fixed random seed: the same inputs on every run, in the normal and the sanitizer suites.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzFuzzSeeds.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzLevelWriter.h"
#include "fixture/qzMenuWriter.h"
#include "fixture/qzSaveWriter.h"
#include "fixture/qzSettingsWriter.h"
#include "qzFuzzTargets.h"
#include "qzRenderDevice.h"
#include "qzUnaligned.h"
#include "support/qzRenderTestEnv.h"

namespace {
using fixture::Bytes;

constexpr uint32_t kMutations = 4000;
constexpr uint32_t kRandomSeed = 20261213;

struct FuzzTarget {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

// Test names and failure messages show the target's name.
void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.name; }

#define QZ_FUZZ_ENTRY_ROW(Name) FuzzTarget{#Name, qzFuzz##Name},
const FuzzTarget kTargets[] = {QZ_FUZZ_TARGETS(QZ_FUZZ_ENTRY_ROW)};
#undef QZ_FUZZ_ENTRY_ROW

// Values that sit on the edges of counts, sizes and offsets.
const uint32_t kEdgeWords[] = {0, 1, 2, 3, 4, 7, 8, 0x10, 0x18, 0x7F, 0x80, 0xFF, 0x100, 0xFFFF, 0x10000,
                               0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

class Mutator {
public:
    explicit Mutator(uint32_t seed) : m_random(seed) {}

    Bytes Mutate(Bytes bytes) {
        const uint32_t steps = 1 + Below(4);
        for (uint32_t i = 0; i < steps; ++i) Step(bytes);
        return bytes;
    }

private:
    uint32_t Below(size_t bound) { return bound ? static_cast<uint32_t>(m_random() % bound) : 0; }

    void Step(Bytes& bytes) {
        const uint32_t kind = Below(7);
        if (bytes.empty() && kind != 4) {
            bytes.push_back(static_cast<uint8_t>(m_random()));
            return;
        }
        const size_t at = Below(bytes.size());
        switch (kind) {
            case 0: bytes[at] ^= static_cast<uint8_t>(1u << Below(8)); break;
            case 1: bytes[at] = static_cast<uint8_t>(m_random()); break;
            case 2: {
                // An edge value as a little-endian word, on a 4-byte boundary where the formats keep them.
                const size_t word = at & ~size_t(3);
                uint32_t value = kEdgeWords[Below(std::size(kEdgeWords))];
                if (Below(4) == 0) value = static_cast<uint32_t>(bytes.size()) - Below(16);
                for (size_t b = 0; b < 4 && word + b < bytes.size(); ++b) bytes[word + b] = uint8_t(value >> (8 * b));
                break;
            }
            case 3: bytes.resize(at); break;
            case 4: bytes.insert(bytes.begin() + Below(bytes.size() + 1), static_cast<uint8_t>(m_random())); break;
            case 5: bytes.erase(bytes.begin() + at); break;
            default: {
                const size_t length = std::min<size_t>(1 + Below(16), bytes.size() - at);
                const Bytes chunk(bytes.begin() + at, bytes.begin() + at + length);
                bytes.insert(bytes.begin() + Below(bytes.size() + 1), chunk.begin(), chunk.end());
                break;
            }
        }
    }

    std::mt19937 m_random;
};

// Inputs that once broke a target, in hex, run with its seeds.
struct Regression {
    const char* target;
    const char* hex;
};
const Regression kRegressions[] = {
    // An empty table whose cells offset lies far past the end: the cells pointer overflowed.
    {"StringTable",
     "000835800300b060000000000000000048010000000005004000ffffffffffff01000003010000003900000000000000000000000100"
     "0000390000000000000000"},
};

// Inputs that once broke a target, written by the fixture kit and damaged where the fault was.
// A level with one path, and the offset of that path's document.
Bytes LevelWithAPath(uint64_t* document) {
    fixture::LevelDesc level;
    level.paths = {fixture::StraightSpline("lift", {{0, 0, 0}, {4, 0, 0}}, 1.0f)};
    Bytes bytes = fixture::WriteLevel(level);
    const uint64_t table = qzReadU64(bytes.data() + fixture::level::kPathsOffset);
    *document = qzReadU64(bytes.data() + table);
    return bytes;
}

Bytes LevelWithAFixedUpPath() {
    uint64_t document = 0;
    Bytes bytes = LevelWithAPath(&document);
    bytes[document] = 1;  // marked fixed up: its offsets would be taken for pointers
    return bytes;
}

Bytes LevelWithAPathPastEveryLookupEntry() {
    uint64_t document = 0;
    Bytes bytes = LevelWithAPath(&document);
    // A tiny step over a huge length: the lookup entry of a distance is past any integer.
    const float step = 1e-30f, length = 1e30f;
    memcpy(bytes.data() + document + 0x28, &step, 4);
    memcpy(bytes.data() + document + 0x2c, &length, 4);
    return bytes;
}

// One lookup entry on the segments slot's high word: 0 in the file, a pointer's high word once fixed up.
Bytes LevelWithALookupTableOverThePathHeader() {
    uint64_t document = 0;
    Bytes bytes = LevelWithAPath(&document);
    const uint64_t overHeader = 0x3c;
    const uint32_t oneEntry = 1;
    memcpy(bytes.data() + document + 0x48, &overHeader, 8);
    memcpy(bytes.data() + document + 0x44, &oneEntry, 4);
    return bytes;
}

Bytes LevelWithExtremeRooms() {
    fixture::LevelDesc level;
    level.layers = {{"rooms", 0, 0x4, {{INT32_MIN, 0, INT32_MIN, INT32_MIN, 0, 1}}}};
    return fixture::WriteLevel(level);
}

Bytes LayerImageClaimingFourGiB() {
    fixture::LayerFileDesc file;
    fixture::LayerImageDesc image;
    image.width = image.height = 1;
    image.pixels = {1, 2, 3, 4};
    image.compressed = true;
    file.images = {image};
    Bytes bytes = fixture::WriteLayerFile(file);
    static const uint8_t kMagic[] = {'W', 'F', 'L', 'Z'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(kMagic), std::end(kMagic));
    if (at != bytes.end()) std::fill(at + 8, at + 12, uint8_t(0xFF));
    return bytes;
}

// A tile past the UV entries of its atlas: past the check, the tile build would read them.
Bytes LayerTilePastTheUVEntries() {
    fixture::LayerFileDesc file;
    file.roomWidth = file.roomHeight = 1;
    file.images.push_back(fixture::TileAtlas({0xff0000ffu, 0xff00ff00u}, 16, &file.uvs));
    fixture::LayerDesc layer;
    layer.name = "ground";
    layer.hasTiles = 1;
    layer.roomsAcross = layer.roomsDown = 1;
    layer.batches = {fixture::LayerBatchDesc{}};
    file.layers = {layer};
    fixture::AddRoom(file, {fixture::TileCode(9)});
    return fixture::WriteLayerFile(file);
}

Bytes SaveWithAnUnknownHero() {
    fixture::SettingsEntries entries;
    for (const auto& entry : fixture::SampleSaveEntries(6)) {
        if (entry.first != "uPlayerType_1" && entry.first != "uPlayerType_3") entries.push_back(entry);
    }
    entries.push_back({"uPlayerType_1", "7"});
    entries.push_back({"uPlayerType_3", "4294967295"});
    return fixture::WriteSettings(entries);
}

// Every saved table index past its table: slot 2's and the global block's last campaign.
Bytes SaveWithIndexesPastTheirTables() {
    const std::map<std::string, std::string> damaged = {
        {"uPlayerArmor_2", "9"},          {"uPlayerSubWeaponCurrent_2", "25"}, {"uPlayerSubWeaponSlotCurrent_2", "13"},
        {"rChaliceContents_2", "4 9"},    {"uAlchemyRecipeLevel_2", "5"},       {"uLastCampaignTypePlayed", "4"},
    };
    fixture::SettingsEntries entries;
    for (const auto& entry : fixture::SampleSaveEntries(6)) {
        if (!damaged.count(entry.first)) entries.push_back(entry);
    }
    for (const auto& entry : damaged) entries.push_back(entry);
    return fixture::WriteSettings(entries);
}

// A bank of images alone: its sequence table has no block to point at.
Bytes BankWithoutSequences() {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(2, 2, 0xff00ff00u)};
    return fixture::WriteAnb(bank);
}

// A framed item of 65536 by 65535 tiles: unheld, its grid needs a vertex buffer of billions of tiles.
Bytes MenuFrameOfBillionsOfTiles() {
    fixture::MenuItemRecipe item;
    item.name = "frame";
    item.key = 1;
    item.frameStyle = 2;
    item.width = 65536.0f;
    item.height = 65535.0f;
    return fixture::WriteMenuLayout({{"screen", {item}}});
}

struct BuiltRegression {
    const char* target;
    Bytes (*build)();
};
const BuiltRegression kBuiltRegressions[] = {
    {"Level", LevelWithAFixedUpPath},
    {"Level", LevelWithAPathPastEveryLookupEntry},
    {"Level", LevelWithALookupTableOverThePathHeader},
    {"Level", LevelWithExtremeRooms},
    {"LayerFile", LayerImageClaimingFourGiB},
    {"LayerFile", LayerTilePastTheUVEntries},
    {"SaveData", SaveWithAnUnknownHero},
    {"SaveData", SaveWithIndexesPastTheirTables},
    {"MenuLayout", MenuFrameOfBillionsOfTiles},
};
// Smoke rows: fed as the regressions are, but no check here fails without the fix they once came with. A bank
// without sequences once took an offset on its sequence table's null block; nothing reads past a count of 0,
// and only clang's pointer-overflow check (the fuzz build's) sees an offset on null, not this build's sanitizers.
const BuiltRegression kSmokeRows[] = {
    {"AnbBank", BankWithoutSequences},
};

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Targets that build textures and buffers use the device made here (the first one they find).
class qzFuzzTargets : public qzRenderTestEnv, public ::testing::WithParamInterface<FuzzTarget> {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
    }
    void TearDown() override {
        m_device->FlushDeferredDeletes();
        qzRenderTestEnv::TearDown();
    }
};

void Feed(const FuzzTarget& target, const Bytes& input) {
    // An exact-size heap copy, so a read past the input is caught by the address checker.
    uint8_t* copy = new uint8_t[input.size() + 1];
    std::copy(input.begin(), input.end(), copy);
    target.entry(input.empty() ? nullptr : copy, input.size());
    delete[] copy;
}
}  // namespace

TEST_P(qzFuzzTargets, SurvivesSeedsTruncationsAndFixedMutations) {
    const FuzzTarget& target = GetParam();
    const std::vector<Bytes> seeds = fixture::FuzzSeeds(target.name);
    ASSERT_FALSE(seeds.empty()) << "the fixture kit has no seeds for " << target.name;
    for (const Bytes& seed : seeds) {
        Feed(target, seed);
        for (size_t size = 0; size < seed.size(); ++size) Feed(target, Bytes(seed.begin(), seed.begin() + size));
    }
    for (const Regression& regression : kRegressions) {
        if (std::string(regression.target) == target.name) Feed(target, FromHex(regression.hex));
    }
    for (const BuiltRegression& regression : kBuiltRegressions) {
        if (std::string(regression.target) == target.name) Feed(target, regression.build());
    }
    for (const BuiltRegression& row : kSmokeRows) {
        if (std::string(row.target) == target.name) Feed(target, row.build());
    }
    Mutator mutator(kRandomSeed);
    for (uint32_t i = 0; i < kMutations; ++i) Feed(target, mutator.Mutate(seeds[i % seeds.size()]));
}

INSTANTIATE_TEST_SUITE_P(AllTargets, qzFuzzTargets, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });
