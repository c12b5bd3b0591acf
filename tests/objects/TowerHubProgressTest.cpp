/*
 * Checks how pieces of the tower hub take their look from the save record: map pictures, the hole,
 * the windows and the upgrade icons. A test writes progress words into the active save first and
 * then constructs the object, because much of the look is settled in the constructor. Point builds
 * the node record an object is made from, and Make keeps the object in the fixture, outside the
 * stage's tree, so tests call Update themselves. One object lives at a time, and Point and Stage
 * destroy it before they replace what it was built on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/qzTowerHubBanks.h"
#include "objects/StageObjectFixture.h"
#include "objects/TowerHole.h"
#include "objects/TowerHubBGMap.h"
#include "objects/TowerHubMissyUpgrades.h"
#include "objects/TowerWindow.h"
#include "save/SaveSlotFields.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzSpawnPoint.h"

namespace tower_hub_progress_test {

class TowerHubProgressTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        for (const auto& [path, recipe] : fixture::HubProgressBanks()) WriteBank(path.c_str(), recipe);
        Stage(false);
    }
    void TearDown() override {
        // The object was built on the stage's environment, so it goes before the base fixture
        // takes that down.
        m_object.reset();
        StageObjectFixture::TearDown();
    }
    // An empty stage; with the mirror, its named point "magic_mirror" stands at world x 20.
    void Stage(bool mirror) {
        m_object.reset();
        fixture::LevelDesc level;
        if (mirror) level.namedPoints = {Node(0, 200.0f, 0.0f)};
        if (mirror) level.namedPoints[0].name = "magic_mirror";
        BuildStage(level);
    }
    static SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
    // A node record with the keys; it lives until the next call.
    qzSpawnPoint* Point(std::vector<std::pair<const char*, const char*>> keys) {
        // The old object may still refer to the old record, so it is destroyed before the keys are
        // cleared and the point is replaced.
        m_object.reset();
        m_keys.clear();
        for (const auto& [key, value] : keys) m_keys.push_back({qzHashString(key), value});
        m_point = std::make_unique<qzSpawnPoint>();
        // Taken after the last push_back, since growing the vector can move its storage and leave
        // an earlier pointer dangling.
        m_point->m_properties = m_keys.data();
        m_point->m_propertyCount = uint32_t(m_keys.size());
        return m_point.get();
    }
    template <typename T, typename... Args>
    T* Make(Args... args) {
        // The arguments are evaluated first, so a Point call among them has already destroyed the
        // previous object. Without one, the old object lives until the reset below, after the new
        // one is constructed.
        T* object = new T(m_env.get(), args...);
        m_object.reset(object);
        return object;
    }

    // Members are destroyed in reverse order: the object goes first, then the point it was made
    // from, then the keys that m_properties points into. Reordering these three would leave a
    // pointer to freed data during destruction.
    std::vector<qzLevelProperty> m_keys;
    std::unique_ptr<qzSpawnPoint> m_point;
    std::unique_ptr<qzEntity> m_object;
};

TEST_F(TowerHubProgressTest, AMapPictureCompletesWhenItsLocationsBitsAreAllInTheProgressWord) {
    // A location stands for a mask, and the picture is complete when progress & mask equals the
    // mask. For tower4 the mask includes 0x800, so 0x7FF with all lower bits set isn't enough. A
    // single space needs no bits and is complete at progress 0. An unknown name never completes,
    // and names are case sensitive: plains completes with 0x1, Plains not even with 0xFFF.
    const struct {
        const char* loc;  // null: no LOC key
        uint32_t progress;
        bool complete;
    } rows[] = {
        {"Lhaughtfen", 0x2, true},   {"zavodudov", 0x2, true},  {"Lhaughtfen", 0x1, false},
        {" ", 0x0, true},            {"", 0xFFF, false},        {"plains", 0x1, true},
        {"tower4", 0x7FF, false},    {"tower4", 0x800, true},   {"Plains", 0xFFF, false},
        {nullptr, 0xFFF, false},
    };
    for (const auto& row : rows) {
        SaveSlotFields::StoryFlags(Save()) = row.progress;
        std::vector<std::pair<const char*, const char*>> keys = {{"animResource", fixture::kHubMapPictureBank},
                                                                 {"animSequence", "stage"}};
        if (row.loc) keys.push_back({"LOC", row.loc});
        TowerHubBGMap* map = Make<TowerHubBGMap>(Point(keys), qzVec3(), 0);
        ASSERT_NE(map->m_pAnim, nullptr);
        // Read without an Update, so the constructor has already chosen between the two sequences.
        EXPECT_EQ(map->m_pAnim->IsSequence("stageComplete"), row.complete) << (row.loc ? row.loc : "(none)");
        EXPECT_EQ(map->m_pAnim->IsSequence("stage"), !row.complete);
        EXPECT_TRUE(map->m_useTint);
    }
    // A missing record stops the program at an assertion naming the pointer; a record without a
    // LOC key is accepted and merely stays incomplete.
    EXPECT_DEATH(Make<TowerHubBGMap>(nullptr, qzVec3(), 0), "pSpawnPoint");
}

TEST_F(TowerHubProgressTest, TheHoleOpensOnlyWithAllEightStagesAndTheMirrorFlag) {
    // 0x1FE is bits 1 to 8, one for each stage; the second and third rows take away the highest
    // and the lowest. 0x80000 is the mirror flag, and 0x7FFFF sets every bit below it to show that
    // none of them can stand in. Extra bits do no harm, as the last row shows.
    const struct {
        uint32_t progress, secondFlags;
        bool open;
    } rows[] = {
        {0x1FE, 0x80000, true},         {0x1FE & ~0x100u, 0x80000, false}, {0x1FE & ~0x2u, 0x80000, false},
        {0x1FE, 0x0, false},            {0x1FE, 0x7FFFF, false},           {0xFFFFFFFF, 0x80000, true},
    };
    for (const auto& row : rows) {
        SaveSlotFields::StoryFlags(Save()) = row.progress;
        SaveSlotFields::SecondFlagWord(Save()) = row.secondFlags;
        TowerHole* hole = Make<TowerHole>(
            Point({{"animResource", fixture::kHubHoleBank}, {"animSequence", "closed"}}), qzVec3(), 0);
        ASSERT_NE(hole->m_pAnim, nullptr);
        EXPECT_EQ(hole->m_pAnim->IsSequence("open"), row.open) << std::hex << row.progress << " " << row.secondFlags;
    }
}

TEST_F(TowerHubProgressTest, WindowsBeginWholeOrBrokenByTheirFlagsAndOnlyTheOneByTheMirrorIsMirrored) {
    // Flag 0x4000 breaks an ordinary window and 0x2000 the one by the mirror; setting the other's
    // flag leaves a window whole. Game state 151 breaks the mirror's window with no flag set. A
    // state of 0 is whole and 1 is broken.
    const struct {
        bool mirrorPoint;
        uint32_t secondFlags;
        int32_t gameState;
        bool mirror;
        int32_t state;
    } rows[] = {
        {false, 0x2000, GAMESTATE_PLAINS, false, 0},  // a stage without the point: unmirrored
        {false, 0x4000, GAMESTATE_PLAINS, false, 1},
        {true, 0x0, GAMESTATE_PLAINS, true, 0},
        {true, 0x2000, GAMESTATE_PLAINS, true, 1},
        {true, 0x4000, GAMESTATE_PLAINS, true, 0},
        {true, 0x0, 151, true, 1},
    };
    for (const auto& row : rows) {
        // Rebuilt for each row, because the constructor looks for the mirror point in the stage
        // and decides there whether the window is mirrored.
        Stage(row.mirrorPoint);
        SaveSlotFields::SecondFlagWord(Save()) = row.secondFlags;
        qzWorldManager::s_currentState = row.gameState;
        TowerWindow* window = Make<TowerWindow>(
            Point({{"animResource", fixture::kHubWindowTileBank}, {"animSequence", "unbroken"}}), qzVec3(10, 0, 0), 0);
        window->Update(kStep);
        EXPECT_EQ(window->m_isMirror, row.mirror ? 1 : 0) << row.secondFlags << " " << row.gameState;
        EXPECT_EQ(window->IsFacingLeft(), row.mirror);
        // A tile stands 0.8 left of its node; the mirror's window 3.2 further right.
        EXPECT_NEAR(window->GetPosition().x, row.mirror ? 12.4f : 9.2f, 1e-4f);
        EXPECT_EQ(window->m_stateMachine.GetState(), row.state);
        EXPECT_TRUE(window->m_pAnim->IsSequence(row.state ? "broken" : "unbroken"));
        EXPECT_FALSE(window->m_pOverlay->m_visible);
    }
    // The mirror point farther than 20 right of the window leaves it unmirrored.
    Stage(true);
    // The mirror point stands at x 20, so it is 30.5 away here, against 10 for the windows in the
    // rows above.
    TowerWindow* far = Make<TowerWindow>(Point({}), qzVec3(-10.5f, 0, 0), 0);
    EXPECT_EQ(far->m_isMirror, 0);
}

TEST_F(TowerHubProgressTest, AShatterRunsOnceThenTheWindowRestsBrokenWithTheOverlayHidden) {
    // At time scale 0 the overlay must still play at speed 1; slowed with the game it would never
    // finish, and the window would never reach its broken state.
    for (float timeScale : {1.0f, 0.0f}) {
        m_env->m_timeScale = timeScale;
        TowerWindow* window = Make<TowerWindow>(
            Point({{"animResource", fixture::kHubWindowTileBank}, {"animSequence", "unbroken"}}), qzVec3(), 0);
        window->Update(kStep);
        ASSERT_EQ(window->m_stateMachine.GetState(), TowerWindow::kStateWhole);
        // Sound counts run on through both passes, so the checks compare with the counts taken
        // here and not with fixed numbers.
        const int shatters = Plays(TowerWindow::kSoundShatter), glass = Plays(TowerWindow::kSoundGlass);

        // Everything checked up to the next Update has to happen inside this call: state, overlay,
        // broken tile and both sounds.
        window->Shatter();
        EXPECT_EQ(window->m_stateMachine.GetState(), TowerWindow::kStateShattering) << "at once";
        EXPECT_TRUE(window->m_overlayActive);
        EXPECT_TRUE(window->m_pOverlay->m_visible);
        EXPECT_TRUE(window->m_pOverlay->IsSequence("shatter"));
        EXPECT_FLOAT_EQ(window->m_pOverlay->GetSpeed(), 1.0f) << "time scale " << timeScale;
        EXPECT_TRUE(window->m_pAnim->IsSequence("broken"));
        EXPECT_EQ(Plays(TowerWindow::kSoundShatter), shatters + 1);
        EXPECT_EQ(Plays(TowerWindow::kSoundGlass), glass + 1);

        window->Update(kStep);
        window->Shatter();
        EXPECT_EQ(Plays(TowerWindow::kSoundShatter), shatters + 1) << "a second shatter changes nothing";
        EXPECT_EQ(window->m_stateMachine.GetState(), TowerWindow::kStateShattering);

        // Three frames of 0.1 s.
        for (int i = 0; i < 30 && window->m_stateMachine.GetState() == TowerWindow::kStateShattering; ++i) {
            // The shatter lasts 0.3 s, about 18 passes at sixty steps a second; the cap of 30 ends
            // the loop if it never finishes.
            window->Update(kStep);
        }
        EXPECT_EQ(window->m_stateMachine.GetState(), TowerWindow::kStateBroken);
        EXPECT_FALSE(window->m_overlayActive);
        EXPECT_FALSE(window->m_pOverlay->m_visible);
    }
}

TEST_F(TowerHubProgressTest, UpgradeIconsStandForTheOpenRowsInTableOrder) {
    // In cycle 0 a row is open when its stage is cleared and its ticket not yet taken: progress
    // 0x7 opens rows 0, 1 and 2, and ticket 0x2 removes row 1. From cycle 1 on only the ticket
    // counts, so 0x1 leaves rows 1 to 8 and 0x1FF leaves none.
    const struct {
        uint32_t cycle, progress, tickets;
        std::vector<int32_t> rows;
    } cases[] = {
        {0, 0x0, 0x0, {}},
        // States 11 and 12 (bits 0x1, 0x2) and 19 (0x4): rows 0, 1 and 2.
        {0, 0x7, 0x0, {0, 1, 2}},
        {0, 0x7, 0x2, {0, 2}},
        // A later cycle opens every row whose ticket is not taken, cleared or not.
        {1, 0x0, 0x1, {1, 2, 3, 4, 5, 6, 7, 8}},
        {2, 0x0, 0x1FF, {}},
    };
    for (const auto& c : cases) {
        SaveSlotFields::CycleWord(Save()) = c.cycle;
        SaveSlotFields::StoryFlags(Save()) = c.progress;
        // Set before the cluster is made, since the constructor collects the open rows; the count
        // below is read without an Update.
        Save().uMealTicketCollected = c.tickets;
        TowerHubMissyUpgrades* cluster = Make<TowerHubMissyUpgrades>(Point({}), qzVec3());
        ASSERT_EQ(cluster->m_iconCount, int32_t(c.rows.size())) << c.cycle << " " << c.progress << " " << c.tickets;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const UpgradeIcon& icon = cluster->m_icons[i];
            // m_row is the place in the table, m_index the place among the icons shown: with rows
            // 0 and 2 open, icon 1 has row 2. Ticket bits don't follow the row number throughout
            // either, as rows 5 to 7 hold bits 6 to 8.
            EXPECT_EQ(icon.m_row, c.rows[i]);
            EXPECT_EQ(icon.m_index, int32_t(i));
            EXPECT_EQ(icon.m_count, int32_t(c.rows.size()));
            // Rows of ticket bits 6 to 8 take the shared palette.
            EXPECT_EQ(icon.m_plainPalette, c.rows[i] != 5 && c.rows[i] != 6 && c.rows[i] != 7);
        }
        cluster->Update(kStep);  // runs with no icon too
    }
}

TEST_F(TowerHubProgressTest, SixIconsStartOnTheThreeColumnGridAndFiveOnTheTwoColumnOne) {
    // Cycle 1 opens all nine rows, so the tickets alone set the number of icons: 0x7 takes three
    // and leaves six, 0xF takes four and leaves five.
    SaveSlotFields::CycleWord(Save()) = 1;
    // An icon's column is its index modulo the number of columns, its row the quotient. Icon 3 is
    // at column 0 of row 1 on the wide grid and at column 1 of row 1 on the narrow one. A column's
    // start value is column / (columns - 1), so column 1 gives 1/2 with three columns and 1 with
    // two.
    const struct {
        uint32_t tickets;
        int32_t count;
        float icon1X, icon3Y, icon3X;  // normalised start times of the drifts
    } rows[] = {
        // Wide: icon 1 at column 1 of 3 (value 0.5), icon 3 at row 1 (0.5), column 0.
        {0x7, 6, 0.5f, 0.5f, 0.0f},
        // Narrow: icon 1 at column 1 of 2 (value 1); icon 3 at row 1 (1) and column 1 (1).
        {0xF, 5, 1.0f, 1.0f, 1.0f},
    };
    for (const auto& row : rows) {
        Save().uMealTicketCollected = row.tickets;
        TowerHubMissyUpgrades* cluster = Make<TowerHubMissyUpgrades>(Point({}), qzVec3());
        ASSERT_EQ(cluster->m_iconCount, row.count);
        EXPECT_NEAR(cluster->m_icons[1].m_tweenX.m_t, row.icon1X, 0.05f) << row.count;
        EXPECT_NEAR(cluster->m_icons[1].m_tweenY.m_t, 0.0f, 0.05f) << row.count;
        EXPECT_NEAR(cluster->m_icons[3].m_tweenY.m_t, row.icon3Y, 0.05f) << row.count;
        EXPECT_NEAR(cluster->m_icons[3].m_tweenX.m_t, row.icon3X, 0.05f) << row.count;
        for (int32_t i = 0; i < row.count; ++i) {
            EXPECT_EQ(cluster->m_icons[i].m_tweenY.m_curve, UpgradeIcon::kSineInOut);
            EXPECT_GE(cluster->m_icons[i].m_tweenY.m_duration, 3.0f);
            EXPECT_LE(cluster->m_icons[i].m_tweenY.m_duration, 7.0f);
        }
    }
}

TEST_F(TowerHubProgressTest, IconsDriftWithinTheirRangesAndATicketTakenMeanwhileHidesItsIconForGood) {
    SaveSlotFields::CycleWord(Save()) = 1;
    // 0x1FC sets bits 2 to 8 and leaves bits 0 and 1 clear, the tickets of rows 0 and 1.
    Save().uMealTicketCollected = 0x1FC;  // rows 0 and 1 open
    TowerHubMissyUpgrades* cluster = Make<TowerHubMissyUpgrades>(Point({}), qzVec3());
    ASSERT_EQ(cluster->m_iconCount, 2);
    float lowest = 0.0f, highest = 0.0f;
    // Sixteen seconds outlast two legs of the longest drift, 2 x 7 s, so both ends of the range
    // are reached from whatever point and duration the icon starts with.
    for (int i = 0; i < 60 * 16; ++i) {
        cluster->Update(kStep);
        lowest = std::min(lowest, cluster->m_icons[0].m_offsetY);
        highest = std::max(highest, cluster->m_icons[0].m_offsetY);
    }
    EXPECT_GE(lowest, -1.76f - 1e-3f);
    EXPECT_LE(highest, 1.76f + 1e-3f);
    EXPECT_LT(lowest, -1.5f) << "the drift reaches across its range";
    EXPECT_GT(highest, 1.5f);
    qzVec3 offset;
    cluster->m_icons[0].m_pAnim->LoadOffset(offset);
    // The sprite's offset is the drift plus a fixed place in the cluster, -0.8 across and 3.3 up,
    // so the drift's own fields stay centred on zero.
    EXPECT_NEAR(offset.x, cluster->m_icons[0].m_offsetX - 0.8f, 1e-5f);
    EXPECT_NEAR(offset.y, cluster->m_icons[0].m_offsetY + 3.3f, 1e-5f);
    EXPECT_FLOAT_EQ(offset.z, 6.0f);
    EXPECT_FLOAT_EQ(cluster->m_icons[0].m_pAnim->GetSprite().m_drawFactor, 8.0f);

    Save().uMealTicketCollected |= 0x2;  // row 1's ticket
    // The ticket is looked up again during Update, but the icons aren't collected anew: the hidden
    // icon keeps its slot, and icon 0 stays where it was.
    cluster->Update(kStep);
    EXPECT_TRUE(cluster->m_icons[0].m_pAnim->m_visible);
    EXPECT_FALSE(cluster->m_icons[1].m_pAnim->m_visible);
    // Giving the ticket back shows that hiding is remembered in the icon and not worked out afresh
    // from the save.
    Save().uMealTicketCollected &= ~0x2u;
    cluster->Update(kStep);
    EXPECT_FALSE(cluster->m_icons[1].m_pAnim->m_visible) << "never shown again";
}

}  // namespace tower_hub_progress_test
