// The money and treasure survey on the interface rig, over three kit-written stages of the state table:
// the plains (11), Zavodudov (12) and the first bonus stage (41).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "fixture/qzLevelWriter.h"
#include "frontend/MoneyTotalEnv.h"
#include "hud/InterfaceRig.h"
#include "save/SaveManager.h"
#include "support/qzLogCapture.h"
#include "support/qzStateRequest.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzLevelData.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace money_total_env_test {

// These must equal the paths the survey builds for itself, because a level written under another
// path would not be found and its stage would count as zero. The collision log is expected to
// repeat them letter for letter.
constexpr const char* kPlains = "levels/core/plainsOfPassage.lvb";
constexpr const char* kZavodudov = "levels/core/zavodudov.lvb";
constexpr const char* kBonus = "levels/event/bonus_1.lvb";

// Builds one spawn node from the parts the survey looks at. A property name may occur twice in the
// list, which is how one chest gets two treasure ids. Flags 0 leaves the placement open to the
// campaigns tested here, while 0x04 keeps it to campaign 1 and 0x08 to campaign 2.
fixture::LevelNodeDesc Placement(uint16_t type, std::vector<fixture::LevelPropertyDesc> properties = {},
                                 uint8_t flags = 0) {
    fixture::LevelNodeDesc node;
    node.name = "p";
    node.objectType = type;
    node.flags = flags;
    node.properties = std::move(properties);
    return node;
}

// The order of the placements matters to callers: the treasure id failure names a placement by its
// zero-based position in this list.
fixture::Bytes Level(std::vector<fixture::LevelNodeDesc> placements) {
    fixture::LevelDesc desc;
    desc.spawnNodes = std::move(placements);
    return fixture::WriteLevel(desc);
}

// Gives each test a survey screen over levels it has written itself. A test writes its levels
// first and then calls Open, since the counts are taken while the screen is constructed. The save
// record's player type and the world's current state are shared statics, so they are saved in
// SetUp and put back in TearDown.
class SurveyRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        WritePixelTestFont(MoneyTotalEnv::kFont);
        // Created only when no manager exists yet. Otherwise m_saves stays null, and the reset in
        // TearDown leaves the existing manager alone.
        if (!SaveManager::Exists()) m_saves = std::make_unique<SaveManager>();
        m_savedType = SaveManager::Get()->GetActiveRecord().uPlayerType;
        m_savedState = qzWorldManager::s_currentState;
        qzWorldManager::s_currentState = GAMESTATE_MONEY_TOTALS;
        // Clears any request left from before, so that the leave test can tell its own request
        // from an old one.
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    }
    void TearDown() override {
        // The screen goes first, while the rig and the save manager it was opened on still exist.
        m_env.reset();
        DropStateRequest();
        qzWorldManager::s_currentState = m_savedState;
        // Has to come before m_saves is reset, because that may destroy the manager that Get
        // returns.
        SaveManager::Get()->GetActiveRecord().uPlayerType = m_savedType;
        m_saves.reset();
        InterfaceRig::TearDown();
    }
    // The player type is written before construction because the screen takes its campaign from
    // it: type 0 gives campaign 1 and type 1 gives campaign 2. The reference lasts until the next
    // Open or TearDown.
    MoneyTotalEnv& Open(int32_t mode, uint32_t playerType) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = playerType;
        m_env = std::make_unique<MoneyTotalEnv>(mode);
        return *m_env;
    }
    // The text shown at the place, or "" when none.
    std::string TextAt(float x, float y) const {
        for (const qzListNode<qzComponent>* node = m_env->GetComponents().GetHead(); node; node = node->next) {
            // The list holds components of several kinds, and this check is what makes the
            // static_cast below valid.
            if (!node->owner->IsType(qzTextComponent::StaticTypeId())) continue;
            const qzTextComponent* text = static_cast<const qzTextComponent*>(node->owner);
            // Positions are compared with a tolerance because the expected ones are computed in
            // floats, such as 9.3f - 0.9f * 15, and need not match to the last bit.
            if (std::abs(text->m_position.x - x) < 0.01f && std::abs(text->m_position.y - y) < 0.01f) {
                return text->m_renderObject.GetText();
            }
        }
        return "";
    }
    // A text that was not found gives 0, so a failed lookup shows up as a wrong colour and not as
    // a crash.
    static uint32_t Colour(const qzTextComponent* text) { return text ? text->m_renderObject.m_colour : 0; }

    std::unique_ptr<SaveManager> m_saves;
    std::unique_ptr<MoneyTotalEnv> m_env;
    uint32_t m_savedType = 0;
    int32_t m_savedState = 0;
};

using MoneyTotalEnvTest = SurveyRig;

TEST_F(MoneyTotalEnvTest, StagePathsFollowTheWalkAndTheCampaign) {
    struct Case {
        int32_t state, mode;
        uint8_t campaign;
        const char* path;  // null: not taken
    };
    // Each row is state, mode, campaign and expected path. Mode 0 is the money walk and mode 1 the
    // treasure walk, and the same state can be taken in one and skipped in the other.
    const Case cases[] = {
        {GAMESTATE_PLAINS, 0, 1, "levels/core/plainsOfPassage.lvb"},
        {GAMESTATE_VILLAGE, 0, 2, "levels/event/village_plague.lvb"},
        {GAMESTATE_VILLAGE, 1, 2, "levels/event/village_plague.lvb"},
        {GAMESTATE_RELIC_2, 1, 2, "levels/event/relic_2_plague.lvb"},
        {GAMESTATE_BONUS_1, 0, 2, "levels/event/bonus_1.lvb"},
        {GAMESTATE_HALL_OF_CHAMPS, 0, 2, "levels/event/hall_of_champs.lvb"},
        // The reaper's money table: core stages from their second versions, his events plain.
        {GAMESTATE_PLAINS, 0, 3, "levels/core_v2/plainsOfPassage_v2.lvb"},
        {GAMESTATE_TOWER_OF_END_3, 0, 3, nullptr},
        {GAMESTATE_TOWER_HUB, 0, 3, "levels/event/tower_hub.lvb"},
        {GAMESTATE_SEPIA_SHIELD, 0, 3, "levels/event/sepiaTowerShield.lvb"},
        {GAMESTATE_SEPIA_SHIELD, 0, 1, nullptr},
        {GAMESTATE_BONUS_1, 0, 3, nullptr},
        // His treasure walk reads the plain paths, with the hub.
        {GAMESTATE_PLAINS, 1, 3, "levels/core/plainsOfPassage.lvb"},
        {GAMESTATE_TOWER_HUB, 1, 3, "levels/event/tower_hub.lvb"},
        {GAMESTATE_CATAPULT, 1, 3, nullptr},
        {GAMESTATE_TOWER_HUB, 1, 1, nullptr},
        {GAMESTATE_CATAPULT, 1, 1, "levels/event/catapult.lvb"},
        // The crowned hero: second versions except the hall of champions.
        {GAMESTATE_HALL_OF_CHAMPS, 0, 4, "levels/event/hall_of_champs.lvb"},
        {GAMESTATE_ZAVODUDOV, 0, 4, "levels/core_v2/zavodudov_v2.lvb"},
        {GAMESTATE_VILLAGE, 0, 4, nullptr},
        {GAMESTATE_MENU_TITLE, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        char path[MoneyTotalEnv::kPathSize];
        const bool taken = MoneyTotalEnv::GetStagePath(c.state, c.mode, c.campaign, path);
        EXPECT_EQ(taken, c.path != nullptr) << c.state << " mode " << c.mode << " campaign " << int(c.campaign);
        // The buffer is uninitialised, so it is read only when the call says it filled it.
        // EXPECT_EQ above does not stop the test on a mismatch.
        if (taken && c.path) {
            EXPECT_STREQ(path, c.path) << c.state;
        }
    }
    // The kinds are indices into kColumnTable, so the header is reached in two steps.
    const int32_t* reaper = MoneyTotalEnv::GetColumnKinds(3);
    EXPECT_STREQ(MoneyTotalEnv::kColumnTable[reaper[1]].header, "SKULLS");
    EXPECT_EQ(reaper[2], 0);
}

// Counts run over all three stages together. Id 5 is in the plains and in Zavodudov, giving 2; id
// 9 is twice in the plains and once in the bonus stage, giving 3. The first sighting logs nothing,
// so these make one and two collision lines.
TEST_F(MoneyTotalEnvTest, TreasureIdsCountAcrossStagesAndLogEachCollision) {
    m_folder->Write(kPlains, Level({Placement(OBJECTTYPE_CHEST, {{"TREASUREID", "5"}}),
                                    Placement(OBJECTTYPE_DIAMOND_SMALL, {{"TREASUREID", "9"}}),
                                    Placement(OBJECTTYPE_TREASURE_PICKUP, {{"TREASUREID", "9"}}),
                                    // Another campaign's placement and a type that carries no treasure.
                                    Placement(OBJECTTYPE_CHEST, {{"TREASUREID", "7"}}, 0x08),
                                    Placement(OBJECTTYPE_SONG_SCROLL, {{"TREASUREID", "8"}})}));
    m_folder->Write(kZavodudov, Level({Placement(OBJECTTYPE_DIAMOND_LARGE, {{"TREASUREID", "5"}})}));
    m_folder->Write(kBonus, Level({Placement(OBJECTTYPE_CHEST, {{"TREASUREID", "9"}, {"TREASUREID", "21"}})}));
    // Capture must start before Open, because the collisions are logged during construction.
    qzLogCapture::Start();
    MoneyTotalEnv& env = Open(MoneyTotalEnv::kMode_Treasure, 0);
    std::string log;
    // Walks the captured text one newline-ended line at a time and keeps the collision lines with
    // their newline, so other messages cannot upset the exact comparison below.
    for (size_t at = 0, end; (end = qzLogCapture::Text().find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = qzLogCapture::Text().substr(at, end + 1 - at);
        if (line.find("Collision") != std::string::npos) log += line;
    }
    qzLogCapture::Stop();
    EXPECT_EQ(env.GetCampaign(), 1);
    // Entries after index 21 are not listed and are therefore zero.
    const uint8_t expected[MoneyTotalEnv::kTreasureIds] = {0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 1};
    for (uint32_t id = 0; id < MoneyTotalEnv::kTreasureIds; ++id) EXPECT_EQ(env.GetTreasureCount(id), expected[id]) << id;
    // The colour follows the count: red for more than one, white for exactly one, dark grey for
    // none.
    EXPECT_EQ(Colour(env.FindText("5(2)")), MoneyTotalEnv::kRed);
    EXPECT_EQ(Colour(env.FindText("9(3)")), MoneyTotalEnv::kRed);
    EXPECT_EQ(Colour(env.FindText("21(1)")), MoneyTotalEnv::kWhite);
    EXPECT_EQ(Colour(env.FindText("7(0)")), MoneyTotalEnv::kDarkGrey);
    // Ids 20 and on form the second column.
    EXPECT_EQ(TextAt(-5.2f, 5.6f - 0.8f), "21(1)");
    // Each id sits 0.8 below the one before it, starting at 5.6, so id 9 is at 5.6 - 7.2 = -1.6 in
    // the first column.
    EXPECT_EQ(TextAt(-18.0f, 5.6f - 0.8f * 9), "9(3)");
    EXPECT_EQ(log,
              "TREASUREID Collision(9) - Found again in levels/core/plainsOfPassage.lvb \n"
              "TREASUREID Collision(5) - Found again in levels/core/zavodudov.lvb \n"
              "TREASUREID Collision(9) - Found again in levels/event/bonus_1.lvb \n");
}

TEST_F(MoneyTotalEnvTest, ATreasureIdOf32StopsNamingTheFileAndThePlacement) {
    // 31 is the highest id accepted, so the failure must come from the second chest, which is
    // placement 1 counting from zero.
    m_folder->Write(kPlains, Level({Placement(OBJECTTYPE_CHEST, {{"TREASUREID", "31"}}),
                                    Placement(OBJECTTYPE_CHEST, {{"TREASUREID", "32"}})}));
    // The statement runs in a child process, so m_env stays null in this one and TearDown has
    // nothing to destroy.
    EXPECT_DEATH(Open(MoneyTotalEnv::kMode_Treasure, 0), "treasure id 32 in levels/core/plainsOfPassage.lvb, placement 1");
}

TEST_F(MoneyTotalEnvTest, NoTreasureIdsShowsAllZerosInDarkGreyWithoutALog) {
    m_folder->Write(kPlains, Level({Placement(OBJECTTYPE_CHEST)}));
    qzLogCapture::Start();
    MoneyTotalEnv& env = Open(MoneyTotalEnv::kMode_Treasure, 0);
    const std::string log = qzLogCapture::Stop();
    for (uint32_t id = 0; id < MoneyTotalEnv::kTreasureIds; ++id) {
        const std::string text = std::to_string(id) + "(0)";
        EXPECT_EQ(Colour(env.FindText(text.c_str())), MoneyTotalEnv::kDarkGrey) << id;
    }
    EXPECT_EQ(log.find("Collision"), std::string::npos);
}

TEST_F(MoneyTotalEnvTest, MoneyTableOfTheArmouredHero) {
    m_folder->Write(kPlains, Level({Placement(OBJECTTYPE_DIAMOND_SMALL), Placement(OBJECTTYPE_DIAMOND_LARGE),
                                    // Worth 250 when broken, but the survey counts no checkpoint.
                                    Placement(OBJECTTYPE_CHECKPOINT, {{"VALUE", "1"}}),
                                    Placement(OBJECTTYPE_SONG_SCROLL, {{"SONG", "12"}}),
                                    Placement(OBJECTTYPE_CHEST, {{"SONG", "3"}, {"MONEYDROP", "30"}}),
                                    // The alchemist's only: no money, no song here.
                                    Placement(OBJECTTYPE_DIAMOND_LARGE, {}, 0x08),
                                    Placement(OBJECTTYPE_SONG_SCROLL, {{"SONG", "9"}}, 0x08)}));
    m_folder->Write(kBonus, Level({Placement(OBJECTTYPE_FISHING_POINT, {{"SONG", "40"}}),
                                   Placement(OBJECTTYPE_DIAMOND_SMALL, {}, 0x04)}));
    MoneyTotalEnv& env = Open(MoneyTotalEnv::kMode_Money, 0);
    // Column headers stand 6.4 apart. An amount is placed 3.8 to the right of its header (-1.4 to
    // 2.4) and a total 4.8 to the right (-1.4 to 3.4), while a song list starts at the header's
    // own x.
    EXPECT_EQ(TextAt(-1.4f, 10.5f), "MONEY");
    EXPECT_EQ(TextAt(5.0f, 10.5f), "SONGS");
    // Row 0 is the plains (state 11, the first stage taken): 50 + 200 + 500 + 30.
    EXPECT_EQ(TextAt(-18.0f, 9.3f), "Plains Intro");
    // The 500 comes from the song scroll. The chest's song adds no money, only its MONEYDROP of 30
    // does.
    EXPECT_EQ(TextAt(2.4f, 9.3f), "780");
    EXPECT_EQ(TextAt(5.0f, 9.3f), "12 3 ");
    // Row 1, Zavodudov, has no file here and shows nothing found.
    EXPECT_EQ(TextAt(-18.0f, 9.3f - 0.9f), "Zavodudov");
    EXPECT_EQ(TextAt(2.4f, 9.3f - 0.9f), "0");
    // Rows 2 to 14: states 13 to 22, 23, 25 and 27; the first bonus stage is row 15, a fishing spot's song
    // (500) and a diamond of the hero's own campaign (50).
    EXPECT_EQ(TextAt(-18.0f, 9.3f - 0.9f * 15), "Bonus 1");
    EXPECT_EQ(TextAt(2.4f, 9.3f - 0.9f * 15), "550");
    EXPECT_EQ(TextAt(5.0f, 9.3f - 0.9f * 15), "40 ");
    EXPECT_EQ(TextAt(-18.0f, -11.0f), "Game Total");
    // 780 from the plains plus 550 from the bonus stage.
    EXPECT_EQ(TextAt(3.4f, -11.0f), "1330 ");
    // The songs total counts song properties, not their numbers.
    EXPECT_EQ(TextAt(9.8f, -11.0f), "3 ");
    EXPECT_EQ(env.FindText("9 "), nullptr);
}

TEST_F(MoneyTotalEnvTest, TheAlchemistCountsCoinsAndFishedCoins) {
    // The expected 3 is one pickup plus two matching FISH properties on a single fishing point.
    // "plagueCoins" does not count, as the value must match whole, and the last pickup belongs to
    // the other campaign.
    m_folder->Write(kPlains, Level({Placement(OBJECTTYPE_PLAGUE_COIN_PICKUP),
                                    Placement(OBJECTTYPE_FISHING_POINT, {{"FISH", "plagueCoin"}, {"FISH", "plagueCoin"}}),
                                    Placement(OBJECTTYPE_FISHING_POINT, {{"FISH", "plagueCoins"}}),
                                    Placement(OBJECTTYPE_PLAGUE_COIN_PICKUP, {}, 0x04)}));
    Open(MoneyTotalEnv::kMode_Money, 1);
    EXPECT_EQ(m_env->GetCampaign(), 2);
    EXPECT_EQ(TextAt(5.0f, 10.5f), "COINS");
    // The coin column takes the second place, which moves the songs one column to the right.
    EXPECT_EQ(TextAt(11.4f, 10.5f), "SONGS");
    EXPECT_EQ(TextAt(8.8f, 9.3f), "3");
}

TEST_F(MoneyTotalEnvTest, ASongListThatWouldOverflowItsCellIsCutAndMarked) {
    std::vector<fixture::LevelPropertyDesc> songs(40, {"SONG", "1000"});
    m_folder->Write("levels/songs.lvb", Level({Placement(OBJECTTYPE_SONG_SCROLL, songs)}));
    MoneyTotalEnv& env = Open(-1, 0);
    qzLevelDataRef data;
    qzLevelData::Acquire("levels/songs.lvb", data);
    char cell[MoneyTotalEnv::kCellSize];
    // Filled with non-zero bytes so that the end of the text must be written by ListSongs and is
    // not there by luck. The first byte is then cleared to hand over an empty string.
    memset(cell, 'x', sizeof(cell));
    cell[0] = 0;
    // The result counts all 40 songs although only 24 fit in the cell, so a cut list does not
    // lower the total.
    EXPECT_EQ(env.ListSongs(*data.Get(), cell, sizeof(cell)), 40u);
    const std::string text = cell;
    ASSERT_LT(text.size(), sizeof(cell));
    EXPECT_EQ(text.substr(text.size() - 3), "...");
    // Whole numbers only, up to the mark: 24 of "1000 " leave room for it.
    EXPECT_EQ(text.size(), 24u * 5 + 3);
}

TEST_F(MoneyTotalEnvTest, APressAfterFiveSecondsLeadsToTheSplashOnce) {
    Open(-1, 0);
    for (int i = 0; i < 300; ++i) {
        // Alternates release and press, so every second step is a fresh press and the wait must
        // ignore each of them. The last step leaves the button held, hence the release that
        // follows the loop.
        Input(i % 2 ? std::initializer_list<int>{kA} : std::initializer_list<int>{});
        m_env->Update(kStep);
    }
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    Input({});
    m_env->Update(kStep);
    Input({kA});
    m_env->Update(kStep);
    ASSERT_TRUE(qzWorldManager::IsStatePending());
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_SPLASH);
    // Kept so that the end of the test can compare pointers: a second request would have put a new
    // effect in this slot.
    const qzTransitionEffect* out = qzWorldManager::s_effects[0];
    EXPECT_EQ(out->GetType(), MoneyTotalEnv::kLeaveOutType);
    EXPECT_EQ(qzWorldManager::s_effects[1]->GetType(), MoneyTotalEnv::kLeaveInType);
    EXPECT_FLOAT_EQ(out->GetDuration(), 0.75f);
    Input({});
    m_env->Update(kStep);
    Input({kA});
    m_env->Update(kStep);
    EXPECT_EQ(qzWorldManager::s_effects[0], out);
}

}  // namespace money_total_env_test
