/*
 * Hands out palette textures by row number and loads a row's image when it is first asked for. The
 * constructor hashes the paths, marks the rows that can load and installs two sprite-set hooks;
 * Loaded does the rest on demand, so an entry read directly may still have a null texture. While
 * an override is active, GetPalette answers from a second list, m_remapped, whose copies
 * BuildMapped makes. Those copies fit one override row only, so a change of override has to go
 * through ClearOverride. The manager owns the textures in both lists, while JoinPalettes and
 * BuildMapped give new ones to their caller.
 */
#include "media/PaletteManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "media/DialogueManager.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"

namespace {
// Rows built by joining two palettes: the row's own image (or, for 343, row 0) followed by another row.
constexpr int32_t kJoinedFlipDoor = 341;
constexpr int32_t kJoinedFlipDoorAlchemist = 342;
constexpr int32_t kJoinedRival = 343;
constexpr int32_t kHeroPalette = 0;
constexpr int32_t kRivalPalette = 60;
constexpr int32_t kAlchemistPalette = 236;
constexpr char kPathPrefix[] = "palettes/";
constexpr char kPathSuffix[] = ".png";

// Doubles as the validity test: a null texture, one without pixels or one not in RGBA counts 0, so
// a loop bounded by it never reaches PixelAt with such a texture.
uint32_t PixelCount(const qzTexture* texture) {
    if (!texture || !texture->GetPixels() || texture->GetFormat() != qzTexture::kFormat_RGBA) return 0;
    return texture->GetWidth() * texture->GetHeight();
}

uint32_t PixelAt(const qzTexture* texture, uint32_t i) {
    uint32_t colour;
    memcpy(&colour, texture->GetPixels() + size_t(i) * 4, 4);
    return colour;
}

void SetPixel(qzTexture* texture, uint32_t i, uint32_t colour) { memcpy(texture->GetPixels() + size_t(i) * 4, &colour, 4); }

// Position of colour among the first count pixels, or -1.
int32_t FindColour(const qzTexture* texture, uint32_t count, uint32_t colour) {
    count = std::min(count, PixelCount(texture));
    for (uint32_t i = 0; i < count; ++i) {
        if (PixelAt(texture, i) == colour) return int32_t(i);
    }
    return -1;
}

// A one-pixel-high store texture of the colours.
qzTexture* CreatePalette(const uint32_t* colours, uint32_t width, uint32_t count) {
    auto* texture = new qzTexture();
    texture->Create(qzTexture::kFormat_RGBA, colours, width, 1);
    texture->m_paletteEntryCount = float(count ? count : width);
    return texture;
}


// The image's colours end at its first end colour; without one, or with it first, they fill the width.
qzTexture* LoadPaletteTexture(const char* path) {
    auto* texture = new qzTexture();
    qzTexture::LoadPng(texture, path);
    const int32_t end = FindColour(texture, PixelCount(texture), PaletteManager::kPaletteEndColour);
    texture->m_paletteEntryCount = float(end > 0 ? uint32_t(end) : texture->GetWidth());
    return texture;
}

// Makes the name that idHash is taken from: "palettes/hero/red.png" gives "hero/red". A path
// lacking the prefix or the suffix just keeps the rest.
std::string IdentifierName(const char* path) {
    std::string name(path);
    const size_t prefix = sizeof(kPathPrefix) - 1, suffix = sizeof(kPathSuffix) - 1;
    if (name.compare(0, prefix, kPathPrefix) == 0) name.erase(0, prefix);
    if (name.size() >= suffix && name.compare(name.size() - suffix, suffix, kPathSuffix) == 0) name.resize(name.size() - suffix);
    return name;
}
}  // namespace

PaletteManager::PaletteManager() {
    m_overrideIndex = 0;
    m_overrideSuspend = 0;
    qzAnbSpriteSet::s_paletteHooks.m_paletteTexture = PaletteTextureCallback;
    qzAnbSpriteSet::s_paletteHooks.m_animPalette = AnimPaletteCallback;

    // Textures need the device; without one (tools, tests of the override state) the rows stay empty.
    const bool device = qzRenderDevice::Exists();
    int32_t missing = 0;
    const char* firstMissing = nullptr;
    for (int32_t row = 0; row < kPaletteCount; ++row) {
        PaletteEntry& entry = m_entries[row];
        entry.path = kPalettePaths[row];
        entry.pathHash = qzHashString(entry.path);
        entry.idHash = qzHashString(IdentifierName(entry.path).c_str());
        // Row 343 is joined from two other rows, so no image is looked for. Rows 341 and 342 count
        // as missing without theirs but stay pending, because LoadEntry can still build them from
        // the appended row.
        if (row != kJoinedRival && (!device || !qzFileReader::IsInData(entry.path))) {
            if (!missing++) firstMissing = entry.path;
            if (row != kJoinedFlipDoor && row != kJoinedFlipDoorAlchemist) continue;
        }
        // Loaded at first use: the boot would otherwise read and decode some six hundred images before the
        // first frame, most of which no screen of a run ever shows.
        if (device) m_pending[row] = true;
    }
    if (missing) qzLog("PaletteManager: %d palette images not loaded (first \"%s\")\n", missing, firstMissing);
    for (int32_t row = 0; row < kPaletteCount; ++row) {
        m_remapped[row] = m_entries[row];
        // Both lists must own separate textures, as the destructor releases each of them.
        m_remapped[row].texture = nullptr;
    }
}

PaletteManager::~PaletteManager() {
    for (PaletteEntry& entry : m_entries) ReleaseTexture(entry.texture);
    for (PaletteEntry& entry : m_remapped) ReleaseTexture(entry.texture);
    if (qzAnbSpriteSet::s_paletteHooks.m_paletteTexture == PaletteTextureCallback) {
        qzAnbSpriteSet::s_paletteHooks.m_paletteTexture = nullptr;
    }
    if (qzAnbSpriteSet::s_paletteHooks.m_animPalette == AnimPaletteCallback) qzAnbSpriteSet::s_paletteHooks.m_animPalette = nullptr;
}

const PaletteEntry& PaletteManager::Loaded(int32_t row) const {
    if (m_pending[row]) const_cast<PaletteManager*>(this)->LoadEntry(row);
    return m_entries[row];
}

void PaletteManager::LoadEntry(int32_t row) {
    PaletteEntry& entry = m_entries[row];
    // Cleared before the work, so a row gets one attempt: if no texture comes of it, the entry
    // stays null and is not tried again.
    m_pending[row] = false;
    if (entry.texture) return;
    // Joined rows join the rows as loaded, never as an override active at their first use remaps them.
    if (row == kJoinedFlipDoor || row == kJoinedFlipDoorAlchemist) {
        qzTexture* own = qzFileReader::IsInData(entry.path) ? LoadPaletteTexture(entry.path) : nullptr;
        const qzTexture* appended = Loaded(row == kJoinedFlipDoor ? kHeroPalette : kAlchemistPalette).texture;
        entry.texture = JoinPalettes(own, appended, 0.0f, 0.0f);
        entry.colourCount = float(GetColourCount(own));
        entry.appendedCount = float(GetColourCount(appended));
        // The join copied the pixels, so this image can go once its count has been read. The
        // appended texture belongs to its own row and stays.
        ReleaseTexture(own);
    } else if (row == kJoinedRival) {
        const qzTexture* hero = Loaded(kHeroPalette).texture;
        const qzTexture* rival = Loaded(kRivalPalette).texture;
        entry.texture = JoinPalettes(hero, rival, 0.0f, 0.0f);
        entry.colourCount = float(GetColourCount(hero));
        entry.appendedCount = float(GetColourCount(rival));
    } else {
        entry.texture = LoadPaletteTexture(entry.path);
        entry.colourCount = entry.texture->m_paletteEntryCount;
        entry.appendedCount = 0.0f;
    }
}

qzTexture* PaletteManager::GetPalette(int32_t index, bool applyOverride) const {
    QZ_ASSERT_TEXT(index >= 0, "index >= 0");
    QZ_ASSERT_TEXT(index < kPaletteCount, "index < kPaletteCount");
    if (index < 0 || index >= kPaletteCount) return nullptr;
    if (applyOverride && IsOverrideActive()) {
        // Built once per row and kept until ClearOverride. Callers must not release the result. An
        // empty row gives null and is tried again on the next call.
        if (!m_remapped[index].texture) m_remapped[index].texture = BuildRemapped(index);
        return m_remapped[index].texture;
    }
    return Loaded(index).texture;
}

// An override index outside the table becomes target -1, with which BuildMapped finds no target
// colours and returns a plain copy.
qzTexture* PaletteManager::BuildRemapped(int32_t index) const {
    const bool validOverride = m_overrideIndex > 0 && m_overrideIndex < kPaletteCount;
    const PaletteEntry& entry = Loaded(index);
    return BuildMapped(entry.texture, entry.colourCount, validOverride ? m_overrideIndex : -1);
}

qzTexture* PaletteManager::BuildMapped(const qzTexture* own, float colourCount, int32_t targetRow) const {
    if (!own || !PixelCount(own)) return nullptr;
    const qzTexture* source = Loaded(kOverrideSourcePalette).texture;
    const bool validTarget = targetRow >= 0 && targetRow < kPaletteCount;
    const qzTexture* target = validTarget ? Loaded(targetRow).texture : nullptr;
    const uint32_t sourceCount = source ? source->GetWidth() : 0;
    const uint32_t targetCount = PixelCount(target);

    // Sprite images index at most 256 colours: a wider image is cut there rather than overrunning the list.
    const uint32_t width = std::min(own->GetWidth(), kMaxRemapColours);
    // A count of 0 stands for the full width. A 16-pixel row with count 12 gives n = 12, so pixels
    // 12 to 15 are copied but not mapped; a 300-pixel row with count 280 is cut to 256 for both.
    const uint32_t count = colourCount > 0.0f ? uint32_t(colourCount) : own->GetWidth();
    const uint32_t n = std::min(count, width);
    std::vector<uint32_t> colours(kMaxRemapColours, 0);
    for (uint32_t j = 0; j < width; ++j) colours[j] = PixelAt(own, j);
    // Colour 0 and the colours from the count on (the end colour and what follows) keep their values.
    for (uint32_t j = 1; j < n; ++j) {
        // Colours are matched by place: one first found at position 7 of row 450 becomes colour 7
        // of the target. If row 450 lacks it, or the target has fewer than eight pixels, it stays
        // as it was.
        const int32_t k = FindColour(source, sourceCount, colours[j]);
        if (k >= 0 && uint32_t(k) < targetCount) colours[j] = PixelAt(target, uint32_t(k));
    }
    return CreatePalette(colours.data(), width, n);
}

qzTexture* PaletteManager::GetPaletteByPath(const char* path) const {
    if (!path) return nullptr;
    const uint32_t hash = qzHashString(path);
    for (int32_t row = 0; row < kPaletteCount; ++row) {
        if (m_entries[row].pathHash == hash) return GetPalette(row, true);
    }
    return nullptr;
}

int32_t PaletteManager::FindIndexByName(const char* name) const {
    if (!name) return -1;
    const uint32_t hash = qzHashString(name);
    for (int32_t row = 0; row < kPaletteCount; ++row) {
        if (m_entries[row].idHash == hash) return row;
    }
    return -1;
}

const PaletteEntry& PaletteManager::GetEntry(int32_t index) const {
    QZ_ASSERT_TEXT(index >= 0 && index < kPaletteCount, "index < kPaletteCount");
    return Loaded(std::min(std::max(index, 0), kPaletteCount - 1));
}

void PaletteManager::ReleaseTexture(qzTexture*& texture) {
    if (!texture) return;
    if (qzRenderDevice::Exists()) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, texture);
    else delete texture;
    texture = nullptr;
}

// The result is not limited to the pixels stored, so code that reads pixels by it has to cap it
// with PixelCount or the stored size.
uint32_t PaletteManager::GetColourCount(const qzTexture* palette) {
    if (!palette) return 0;
    return palette->m_paletteEntryCount > 0.0f ? uint32_t(palette->m_paletteEntryCount) : palette->GetWidth();
}

qzTexture* PaletteManager::JoinPalettes(const qzTexture* first, const qzTexture* second, float firstCount, float secondCount) {
    if (!first && !second) return nullptr;
    // A count never reaches past the colours a palette stores.
    const uint32_t a = std::min(firstCount > 0.0f ? uint32_t(firstCount) : GetColourCount(first), PixelCount(first));
    const uint32_t b = std::min(secondCount > 0.0f ? uint32_t(secondCount) : GetColourCount(second), PixelCount(second));
    // Rounds up to a multiple of 8 and leaves at least one zero pixel: 15 colours give 16, 16 give
    // 24. At most 119 colours fit, as 120 would give 128 and a null result.
    const uint32_t width = (a + b + 8) / 8 * 8;
    QZ_ASSERT_TEXT(width < kJoinedCapacity, "width < 128", "%u + %u colours", a, b);
    if (width >= kJoinedCapacity) return nullptr;
    uint32_t colours[kJoinedCapacity] = {};
    for (uint32_t i = 0; i < a; ++i) colours[i] = PixelAt(first, i);
    for (uint32_t i = 0; i < b; ++i) colours[a + i] = PixelAt(second, i);
    return CreatePalette(colours, width, a + b);
}

void PaletteManager::SetFrameColour(qzTexture* target, const qzTexture* source, int32_t index, uint32_t colour) {
    const uint32_t capacity = PixelCount(target);
    if (!capacity) return;
    const uint32_t count = source ? GetColourCount(source) : target->GetWidth();
    // Copying 40 colours into a 32-pixel target stops at 32. A null source copies nothing, and
    // pixels from n on keep what they held.
    const uint32_t n = std::min({count, PixelCount(source), capacity});
    // The source can be the target itself, when the palette an effect copies is its own shown
    // frame; memmove allows that overlap. The single colour goes in afterwards, or the copy would
    // overwrite it.
    if (n) memmove(target->GetPixels(), source->GetPixels(), size_t(n) * 4);
    if (index >= 0 && uint32_t(index) < capacity) SetPixel(target, uint32_t(index), colour);
    target->m_paletteEntryCount = float(std::min(count ? count : target->GetWidth(), target->GetWidth()));
    target->UpdatePixels();
    target->RenewId();
}

uint32_t PaletteManager::GetColourAt(int32_t index, uint32_t entry) const {
    const qzTexture* palette = GetPalette(index, true);
    return PixelCount(palette) > entry ? PixelAt(palette, entry) : 0;
}

uint32_t PaletteManager::GetColour4(int32_t index) const { return GetColourAt(index, 4); }

uint32_t PaletteManager::MapFromSourcePalette(int32_t index, uint32_t colour) const {
    // Fetched without the override: the lookup through row 450 is already the mapping, and a
    // remapped row would add a second one.
    const qzTexture* row = GetPalette(index, false);
    const qzTexture* source = Loaded(kOverrideSourcePalette).texture;
    const int32_t k = FindColour(source, source ? source->GetWidth() : 0, colour);
    if (k < 0 || uint32_t(k) >= PixelCount(row)) return colour;
    return PixelAt(row, uint32_t(k));
}

uint32_t PaletteManager::GetRandomOverrideColour() const {
    const int32_t row = IsOverrideActive() && m_overrideIndex < kPaletteCount ? m_overrideIndex : kOverrideSourcePalette;
    const qzTexture* palette = Loaded(row).texture;
    const uint32_t value = g_random.Next() & 0x7fffffffu;
    const uint32_t n = std::min(GetColourCount(palette), PixelCount(palette));
    return n ? PixelAt(palette, value % n) : 0;
}

void PaletteManager::SetSepiaOverride() {
    // Drops the copies made for an earlier target before the index changes. ApplyPaletteOverride
    // therefore runs twice, first with no override and then with row 451 set.
    ClearOverride();
    m_overrideIndex = kSepiaPalette;
    m_overrideSuspend = 0;
    DialogueManager::Get().ApplyPaletteOverride();
}

// Ends the life of the remapped textures GetPalette handed out, so whoever kept one has to fetch
// again. The index is reset before the dialogue manager is called, so a GetPalette made from there
// gives the plain row.
void PaletteManager::ClearOverride() {
    for (PaletteEntry& entry : m_remapped) ReleaseTexture(entry.texture);
    m_overrideIndex = 0;
    m_overrideSuspend = 0;
    DialogueManager::Get().ApplyPaletteOverride();
}

// Gives the plain row even while the override is on. AnimPaletteCallback applies the override per
// animation and recognises rows by these plain pointers.
qzTexture* PaletteManager::PaletteTextureCallback(int32_t index) {
    const PaletteManager* manager = Get();
    QZ_ASSERT_TEXT(index >= 0, "index >= 0");
    if (!manager || index < 0) return nullptr;
    return manager->GetPalette(index, false);
}

// Picks the override's palette for an animation. An explicit row gives its remapped copy; without
// one, the palette of the set's first image decides. Null means that no override is active or no
// palette was found.
qzTexture* PaletteManager::AnimPaletteCallback(qzAnbSpriteSetRef set, int32_t paletteIndex, qzTexture* /*bankPalette*/,
                                               bool* useAsBase) {
    PaletteManager* manager = Get();
    if (!manager || !manager->IsOverrideActive()) {
        set.Reset();
        return nullptr;
    }
    qzTexture* source = manager->Loaded(kOverrideSourcePalette).texture;
    if (useAsBase) *useAsBase = source != nullptr;
    qzTexture* result = nullptr;
    if (paletteIndex >= 0) {
        result = manager->GetPalette(paletteIndex, true);
    } else if (set) {
        const qzTexture* own = set->GetImageCount() ? set->GetImage(0)->m_palette : nullptr;
        // With no images, or no palette on the first, the set gets alternate images made from row
        // 450. The override row then serves unmapped, since its colours correspond by place to
        // those of row 450.
        if (!own) {
            if (source) {
                set->CreateAltImages(source);
                result = manager->GetPalette(manager->m_overrideIndex, false);
            }
        } else {
            // Searches by pointer, not by content. Rows not loaded yet hold null and cannot match,
            // and a palette from outside the table is logged and gives null.
            int32_t row = 0;
            while (row < kPaletteCount && manager->m_entries[row].texture != own) ++row;
            if (row < kPaletteCount) result = manager->GetPalette(row, true);
            else qzLog("Uh oh, can't find palette for override!\n");
        }
    }
    set.Reset();
    return result;
}
