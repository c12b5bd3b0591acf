// The street's walkers and their rectangle: the table's rows and groups, a walker's depth, fading, edges and
// startle, and the rectangle's crowd, timing, sides and filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzDemoDialogue.h"
#include "fixture/qzStringTableWriter.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "support/qzConsoleRun.h"
#include "support/qzDialogueFixture.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPCBehaviorBlastAway.h"
#include "towns/NPCPasserby.h"
#include "towns/NPCPasserbyRect.h"
#include "towns/PasserbyTable.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

namespace passerby_test {

// The street: 10 units wide around x 20, its floor at y 0 (node units are pixels, y down).
constexpr float kCentreX = 20.0f, kHalfWidth = 8.0f, kHalfHeight = 1.6f;
// With the centre at 20 and a half width of 8 the street runs from x 12 to x 28; the edge checks
// below are measured from these two.
constexpr float kLeft = kCentreX - kHalfWidth, kRight = kCentreX + kHalfWidth;

// SetUp writes the walker's bank, the lines and the table; BuildStreet() then makes a stage with
// one rectangle and runs its spawn pass. Tests about a single walker pass STARTOFF, which keeps
// the street from sending walkers by itself, and use Send(). Tests about the crowd and its timing
// let Step() run the street and read its tracked list. Table changes and extra nodes have to be in
// place before BuildStreet().
class PasserbyTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kDemoWalkerBank, fixture::DemoWalkerBank());
        WriteBank("objects/fishingRod.anb", fixture::StillsBank({"exclamation"}));  // the startle's mark
        std::vector<TestDialogueRow> lines(std::begin(fixture::kDemoWalkerLines), std::end(fixture::kDemoWalkerLines));
        LoadTestDialogue(*m_folder, lines);
        WriteTable(fixture::DemoPasserbyRecipe());
    }
    void TearDown() override {
        // The stage goes first, while the table and the dialogue that its walkers use are still
        // there.
        DeleteStage();
        PasserbyTable::Destroy();
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    // Replaces the table's file. Tests that change the table call this before BuildStreet(), so
    // the street starts with the new rows.
    void WriteTable(const fixture::StringTableRecipe& recipe) {
        m_folder->Write(PasserbyTable::kPath, fixture::WriteStringTable(recipe));
    }
    // The kit's table with rows of the progress filter's ids after it, each by the demo walker.
    static fixture::StringTableRecipe TableWith(const std::vector<std::string>& ids) {
        fixture::StringTableRecipe recipe = fixture::DemoPasserbyRecipe();
        // Each id goes into the row list and the cell list together, as the two must stay in step.
        // The new rows follow the kit's own, so the row numbers used elsewhere stay the same.
        for (const std::string& id : ids) {
            recipe.rows.push_back(id);
            recipe.cells.push_back({id, std::string(fixture::kDemoWalkerSpeaker),
                                    std::string(fixture::kDemoWalkerLines[0]), std::string("2"), std::string("1")});
        }
        return recipe;
    }
    // A stage holding one street rectangle with these keys (and its extents).
    NPCPasserbyRect* BuildStreet(std::vector<fixture::LevelPropertyDesc> keys) {
        // The extents are given in steps of 1.6 units: 8 / 1.6 is 5 and 1.6 / 1.6 is 1.
        keys.push_back({"spawnExtentX", std::to_string(kHalfWidth / 1.6f)});
        keys.push_back({"spawnExtentY", std::to_string(kHalfHeight / 1.6f)});
        fixture::LevelDesc level;
        // Units become pixels by a factor of 10, and up is negative there. A y of -16 puts the
        // centre 1.6 above the floor, so the rectangle's lower edge lies at y 0.
        fixture::LevelNodeDesc node = Node(OBJECTTYPE_NPC_PASSERBY_RECT, kCentreX * 10.0f, -kHalfHeight * 10.0f,
                                           std::move(keys), tqEnv::kSpawnMode_AtOnce);
        // Level walkers find their rectangle by this name through their RECT key.
        node.name = "street";
        level.spawnNodes.push_back(node);
        level.spawnNodes.insert(level.spawnNodes.end(), m_extraNodes.begin(), m_extraNodes.end());
        BuildStage(level, qzVec3(kCentreX, 0.0f, 0.0f));
        Step();  // the spawn pass
        const auto streets = Objects<NPCPasserbyRect>(OBJECTTYPE_NPC_PASSERBY_RECT);
        // Null when the street did not stay on the stage, so callers assert it first.
        return streets.empty() ? nullptr : streets.front();
    }
    // Collects the walkers on the stage whether or not the street tracks them.
    std::vector<NPCPasserby*> Walkers() const { return Objects<NPCPasserby>(OBJECTTYPE_NPC_PASSERBY); }
    // One walker of a row from a side, set up.
    NPCPasserby* Send(NPCPasserbyRect* street, int32_t row, bool fromLeft, uint32_t flags = 0) {
        // The walker is not put on the street's tracked list; a test that needs it there calls
        // Track() itself.
        NPCPasserby* walker = street->SpawnOne(row, fromLeft, false, flags, 0.0f, 1.0f);
        // An update of no length finishes the setup without moving the walker.
        walker->Update(0.0f);
        return walker;
    }
    // A seed whose first draw gives this depth step.
    static uint32_t SeedForDepthStep(uint32_t step) {
        // The loop has no upper limit, so the step must be from 0 to 6: a remainder of 7 never
        // takes another value, and a larger step would search for ever.
        for (uint32_t seed = 1;; ++seed) {
            qzRandom random(seed);
            if (random.Next() % 7u == step) return seed;
        }
    }
    // Added to the level after the street's node; has to be filled before BuildStreet().
    std::vector<fixture::LevelNodeDesc> m_extraNodes;
};

TEST_F(PasserbyTest, TheTableReadsItsRowsGroupsAndSpecialRow) {
    // The demo speaker must hash to the table's special value, or the special row expected below
    // would not be found.
    EXPECT_EQ(qzHashString(fixture::kDemoSpecialWalkerSpeaker), PasserbyTable::kSpecialSpeakerHash);
    PasserbyTable* table = PasserbyTable::Create();
    // The header counts as a row: one header, P1 to P3 and the special row make 5.
    ASSERT_EQ(table->GetRowCount(), 5);
    EXPECT_EQ(table->GetRow(0), nullptr);  // the header
    const PasserbyTable::Row* second = table->GetRow(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, "P2");
    EXPECT_EQ(second->text, fixture::kDemoWalkerLines[1]);
    EXPECT_FLOAT_EQ(second->speed, 2.5f);
    EXPECT_EQ(second->speakerHash, qzHashString(fixture::kDemoWalkerSpeaker));
    EXPECT_EQ(second->palette, nullptr);      // an empty cell
    EXPECT_EQ(second->basePalette, nullptr);  // no such column
    EXPECT_EQ(table->GetSpecialRow(), 4);
    for (int32_t row = 1; row <= 3; ++row) {
        EXPECT_EQ(table->GetRow(row)->speakerHash, qzHashString(fixture::kDemoWalkerSpeaker)) << row;
        EXPECT_NE(DialogueManager::Get().FindSpeaker(table->GetRow(row)->speakerHash), nullptr) << row;
    }
    struct Case {
        const char* start;
        // The end is one past the last row, so the size is end minus first: P1 gives 4 - 1 = 3 and
        // a missing start gives -1 - -1 = 0.
        int32_t first, end;
    } const cases[] = {{"P1", 1, 4}, {"P2", 2, 4}, {"Q1", 4, 5}, {"Z9", -1, -1}, {nullptr, -1, -1}};
    // Starting at P2 gives the rest of the same group, rows 2 and 3. The special row 4 forms a
    // group of its own.
    for (const Case& c : cases) {
        // Starts at 0, so an expected -1 must have been written by the call.
        int32_t first = 0, end = 0;
        EXPECT_EQ(table->FindGroup(c.start, first, end), c.end - c.first) << (c.start ? c.start : "null");
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(end, c.end);
    }
}

// The depth is 2.0 plus 0.1 for each step, and campaign 2 adds 1.25: step 6 gives 2.6 or 3.85, and
// step 3 in campaign 2 gives 2.0 + 0.3 + 1.25 = 3.55. The stereo value changes with the step but
// not with the campaign, as the two step 6 cases show.
TEST_F(PasserbyTest, DepthAndStereoFollowTheDrawAndTheCampaign) {
    struct Case {
        uint32_t step, campaign;
        float depth, stereo;
    } const cases[] = {{6, 0, 2.6f, 2.975f}, {6, 2, 3.85f, 2.975f}, {0, 0, 2.0f, 1.25f}, {3, 2, 3.55f, 1.25f}};
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"STARTOFF", "1"}});
    ASSERT_NE(street, nullptr);
    for (const Case& c : cases) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = c.campaign;
        // Seeded right before the walker is sent, because its depth has to come from the first
        // draw. Anything drawing in between would shift the step.
        g_random.Seed(SeedForDepthStep(c.step));
        NPCPasserby* walker = Send(street, 1, true);
        ASSERT_TRUE(walker->IsSetUp());
        EXPECT_NEAR(walker->GetAnim()->m_localOffset.z, c.depth, 1e-5f) << c.step << " " << c.campaign;
        EXPECT_NEAR(walker->GetAnim()->GetSprite().m_drawFactor, c.stereo, 1e-5f);
    }
}

TEST_F(PasserbyTest, WalksAtItsRowSpeedAndFadesLeftOfTheDepthMarker) {
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"STARTOFF", "1"}});
    ASSERT_NE(street, nullptr);
    // The same row from both sides: the speed is equal and only the sign differs.
    NPCPasserby* right = Send(street, 1, true);
    NPCPasserby* left = Send(street, 1, false);
    EXPECT_FLOAT_EQ(right->m_velocity.x, 2.0f);
    EXPECT_FLOAT_EQ(left->m_velocity.x, -2.0f);
    const float x0 = right->GetPosition().x;
    // Half a second at 2.0 units a second makes 1.0 unit.
    right->Update(0.5f);
    EXPECT_NEAR(right->GetPosition().x - x0, 1.0f, 1e-5f);
    EXPECT_TRUE(right->GetTalk().m_enabled);

    const float depth = right->m_depth;
    // The marker is one unit to the walker's right, so the walker is left of it: it moves 2.5
    // deeper and cannot be talked to.
    right->m_depthMarker = qzVec3(right->GetPosition().x + 1.0f, 0.0f, 4.0f);
    right->Update(0.0f);
    EXPECT_NEAR(right->GetAnim()->m_localOffset.z, depth + 2.5f, 1e-5f);
    EXPECT_NEAR(right->GetAnim()->GetSprite().m_drawFactor, 2.5f, 1e-5f);
    EXPECT_FALSE(right->GetTalk().m_enabled);
    right->m_depthMarker.x = right->GetPosition().x;  // at the marker: back in front, talkable
    right->Update(0.0f);
    EXPECT_NEAR(right->GetAnim()->m_localOffset.z, depth, 1e-5f);
    EXPECT_TRUE(right->GetTalk().m_enabled);
}

TEST_F(PasserbyTest, ClosedSidesTurnItBackAndAnOpenSideRemovesIt) {
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"STARTOFF", "1"}});
    ASSERT_NE(street, nullptr);
    // Closed after the street was built, and the walker still has to obey: the sides are read
    // while it walks.
    street->m_leftOpen = street->m_rightOpen = 0;
    NPCPasserby* walker = Send(street, 1, true);
    // Put in the middle, since a newcomer starts outside the edges that the loop checks.
    walker->SetPosition(qzVec3(kCentreX, walker->GetPosition().y, 0.0f));
    const float w = walker->m_collisionHalfWidth;
    EXPECT_NEAR(w, 0.4f, 1e-4f);
    // The walker turns when its side touches an edge, at x 12.4 and 27.6. At 2.0 units a second it
    // needs 3.8 s from the middle and then 7.6 s for each crossing, so 30 s hold turns at 3.8,
    // 11.4, 19.0 and 26.6 s: the four expected below.
    int turns = 0;
    float lastSign = walker->m_velocity.x;
    for (int i = 0; i < 60 * 30; ++i) {
        walker->Update(kStep);
        ASSERT_GE(walker->GetPosition().x, kLeft + w - 1e-4f);
        ASSERT_LE(walker->GetPosition().x, kRight - w + 1e-4f);
        // The product is negative just when the direction has changed since the last step.
        if (walker->m_velocity.x * lastSign < 0.0f) ++turns;
        lastSign = walker->m_velocity.x;
    }
    EXPECT_GE(turns, 4);
    EXPECT_FALSE(walker->IsDead());

    street->m_leftOpen = 1;
    NPCPasserby* leaving = Send(street, 2, false);
    int frames = 0;
    // The frame limit ends the test with a failure if the walker never leaves.
    while (!leaving->IsDead() && frames < 60 * 30) {
        leaving->Update(kStep);
        ++frames;
    }
    ASSERT_TRUE(leaving->IsDead());
    // It goes once its right side is more than 3 units past the open edge. Row 2 walks 2.5 / 60,
    // about 0.04 units a step, so it must die within the 0.1 units allowed here.
    EXPECT_LT(leaving->GetPosition().x + w, kLeft - 3.0f);
    EXPECT_GT(leaving->GetPosition().x + w, kLeft - 3.1f);
}

TEST_F(PasserbyTest, AStreetThatAsksForItSendsWalkersABlastLaunchesForGood) {
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"STARTOFF", "1"}});
    ASSERT_NE(street, nullptr);
    // Without the flag a walker has no such component, so a blast cannot launch it.
    EXPECT_EQ(Send(street, 1, true)->FindComponent<NPCBehaviorBlastAway>(), nullptr);
    NPCPasserby* walker = Send(street, 2, true, NPCPasserbyRect::kFlag_BlastAway);
    auto* blast = walker->FindComponent<NPCBehaviorBlastAway>();
    ASSERT_NE(blast, nullptr);
    // The push points left while the walker walks right, so its own walking cannot pass for the
    // flight.
    HitInfo hit;
    hit.desc.attackKind = 19;
    hit.desc.damage = 1.0f;
    hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    // The hit goes straight to the component, so no explosion and no collision are needed.
    blast->m_core.ReceiveHit(0, hit);
    EXPECT_EQ(walker->m_state, NPCPasserby::kState_Blasted);
    const qzVec3 before = walker->GetPosition();
    for (int i = 0; i < 20; ++i) walker->Update(kStep);
    EXPECT_LT(walker->GetPosition().x, before.x - 1.0f) << "flung the way the blast pushed";
    EXPECT_GT(walker->GetPosition().y, before.y + 1.0f);
    // After 20 steps in the air it is still blasted and has not gone back to walking.
    EXPECT_EQ(walker->m_state, NPCPasserby::kState_Blasted);
}

TEST_F(PasserbyTest, AWatchingWalkerIsStartledOnlyByAPlayerAhead) {
    struct Case {
        const char* name;
        float playerDx;  // from the walker, which walks right; NAN: no player 0
        // A player 8 units ahead startles and one 9 units ahead does not, so the limit lies
        // between them. The case behind uses the same 8 units, which leaves the direction as the
        // difference.
        bool startled;
    } const cases[] = {{"ahead", 8.0f, true}, {"behind", -8.0f, false}, {"far ahead", 9.0f, false},
                       {"no player", NAN, false}};
    for (const Case& c : cases) {
        NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"STARTOFF", "1"}});
        ASSERT_NE(street, nullptr);
        NPCPasserby* walker = Send(street, 1, true, NPCPasserbyRect::kFlag_AvoidPlayer);
        // At the street's centre playerDx is the exact distance between the two.
        walker->SetPosition(qzVec3(kCentreX, 0.0f, 0.0f));
        ASSERT_EQ(walker->m_state, NPCPasserby::kState_Watch);
        if (!std::isnan(c.playerDx)) AddHero(qzVec3(kCentreX + c.playerDx, 0.0f, 0.0f));
        walker->Update(0.0f);
        EXPECT_EQ(walker->m_state == NPCPasserby::kState_Startled, c.startled) << c.name;
        if (c.startled) {
            // The new speed is set at once and points away from the player, at 5.0 instead of the
            // row's 2.0, while the sprite still shows it standing.
            EXPECT_FLOAT_EQ(walker->m_velocity.x, -5.0f);
            EXPECT_TRUE(walker->GetAnim()->IsSequence("idle"));
            EXPECT_EQ(walker->GetTalk().m_interactionDisabled, 1);
            // It stands a moment, then runs off.
            for (int i = 0; i < 50; ++i) walker->Update(kStep);
            EXPECT_EQ(walker->m_state, NPCPasserby::kState_RunOff);
            EXPECT_LT(walker->GetPosition().x, kCentreX);
        }
        // The heroes outlive the stage of a case; one left over would spoil the case without a
        // player.
        m_heroes.clear();
    }
}

// The table gives this group three rows and a row already walking is refused, so twelve seconds at
// one walker every two seconds still end with three.
TEST_F(PasserbyTest, TheStreetSendsOneWalkerEachIntervalAndNeverARowTwice) {
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"TIME_MIN", "2"}, {"TIME_MAX", "2"}});
    ASSERT_NE(street, nullptr);
    street->m_leftOpen = street->m_rightOpen = 0;  // none leaves
    // The first walker may already have come in during the spawn pass.
    EXPECT_LE(street->GetTrackedCount(), 1);
    // The frames on which a walker came in.
    std::vector<int> arrivals;
    int32_t count = street->GetTrackedCount();
    for (int frame = 0; frame < 60 * 12; ++frame) {
        Step();
        // With both sides closed nobody leaves, so a changed count is an arrival.
        if (street->GetTrackedCount() != count) arrivals.push_back(frame);
        count = street->GetTrackedCount();
    }
    // Three rows: at most three walk, each its own row.
    ASSERT_EQ(street->GetTrackedCount(), 3);
    ASSERT_GE(arrivals.size(), 2u);
    // Two seconds are 120 frames; one frame is allowed for rounding.
    EXPECT_NEAR(arrivals[1] - arrivals[0], 120, 1);
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < 3; ++i) rows.push_back(street->GetTracked(i)->m_row);
    // The rows are drawn at random, so the order of arrival is not fixed.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 2, 3}));
}

// The sides are closed by the level's keys here, so they are shut before the first walker is
// drawn, and not just afterwards.
TEST_F(PasserbyTest, WithBothSidesClosedEveryNewcomerEntersFromTheLeft) {
    NPCPasserbyRect* street = BuildStreet(
        {{"START", "P1"}, {"TIME_MIN", "1"}, {"TIME_MAX", "1"}, {"COLLISION_LEFT", "1"}, {"COLLISION_RIGHT", "1"}});
    ASSERT_NE(street, nullptr);
    int32_t seen = street->GetTrackedCount();
    for (int i = 0; i < 60 * 4 && seen < 3; ++i) {
        Step();
        if (street->GetTrackedCount() > seen) {
            // Newcomers are added at the end of the tracked list.
            NPCPasserby* newcomer = street->GetTracked(street->GetTrackedCount() - 1);
            EXPECT_GT(newcomer->m_velocity.x, 0.0f);
            // It starts outside the closed edge and walks in; the closed side does not keep it
            // out.
            EXPECT_LT(newcomer->GetPosition().x, kLeft);
            seen = street->GetTrackedCount();
        }
    }
    // Shows that the loop really saw the street fill up and did not just run out of time.
    EXPECT_EQ(seen, 3);
}

TEST_F(PasserbyTest, TheEndingsFlyByAndTheAlchemistsMovedOutOldVillageKeepTheStreetEmpty) {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    SessionManager* session = SessionManager::Get();
    // The current state is static and outlives the test, so it is put back at the end.
    const int32_t savedState = qzWorldManager::s_currentState;
    constexpr uint32_t kMovedOn = 0x80000;
    struct Case {
        const char* name;
        int32_t state;
        uint32_t playerType, dialogueFlags;
        int32_t arrival;
        bool oldVillage, empty;
    } cases[] = {
        {"the ending's fly-by", 205, 0, 0, 0, false, true},
        {"the alchemist's old village, moved on", GAMESTATE_VILLAGE, PLAYERTYPE_PLAGUE, kMovedOn, 0, true, true},
        {"a street not of the old village", GAMESTATE_VILLAGE, PLAYERTYPE_PLAGUE, kMovedOn, 0, false, false},
        {"not yet moved on", GAMESTATE_VILLAGE, PLAYERTYPE_PLAGUE, 0, 0, true, false},
        {"arrived another way", GAMESTATE_VILLAGE, PLAYERTYPE_PLAGUE, kMovedOn, 5, true, false},
        {"another hero", GAMESTATE_VILLAGE, 0, kMovedOn, 0, true, false},
        {"another state", GAMESTATE_VILLAGE + 1, PLAYERTYPE_PLAGUE, kMovedOn, 0, true, false},
    };
    // The street is made from its node directly: the alchemist's village also moves the camera on such arrivals.
    ASSERT_NE(BuildStreet({{"START", "P1"}}), nullptr);
    // State, slot and session are set before the street is made, because its constructor makes the
    // decision; no step is run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzWorldManager::s_currentState = c.state;
        slot.uPlayerType = c.playerType;
        slot.uDialogueFlags = c.dialogueFlags;
        session->m_arrivalValue = c.arrival;
        std::vector<std::pair<const char*, const char*>> keys = {{"START", "P1"}};
        if (c.oldVillage) keys.push_back({"OLDVILLAGE", "1"});
        qzSpawnPoint* point = MakeKeyedPoint(keys);
        auto street = std::make_unique<NPCPasserbyRect>(m_env.get(), point, qzVec3(kCentreX, 0.0f, 0.0f),
                                                        qzVec3(1.0f, 1.0f, 1.0f));
        EXPECT_EQ((street->m_flags & kEntityFlag_Dead) != 0, c.empty);
        // The emptied street also marks its spawn record, and that mark outlasts the object.
        EXPECT_EQ(point->m_record.m_kind == 13u, c.empty) << "an emptied street spawns nothing again";
    }
    qzWorldManager::s_currentState = savedState;
    slot.uPlayerType = 0;
    slot.uDialogueFlags = 0;
    session->m_arrivalValue = 0;
}

TEST_F(PasserbyTest, StageProgressSetsTheCrowdAndStretchesTheInterval) {
    // Written before the street is built, as the street works out its progress while it is set up.
    // 0x1E sets bits 1 to 4.
    SaveManager::Get()->GetActiveRecord().uProgressFlags = 0x1E;  // four stages cleared
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"TIME_MIN", "1"}, {"TIME_MAX", "3"}, {"VOROZER_STAGE", "1"}});
    ASSERT_NE(street, nullptr);
    EXPECT_FLOAT_EQ(street->m_stageProgress, 0.5f);
    // The longest wait grows from the level's 3 seconds to 5.
    EXPECT_FLOAT_EQ(street->m_timeMax, 5.0f);
    // The crowd of two is there after the spawn pass, without waiting for an interval.
    EXPECT_EQ(street->GetTrackedCount(), 2);
    // The same number as tracked, so no walker was made without being counted.
    EXPECT_EQ(Walkers().size(), 2u);
}

// retry tells the caller what a refusal means: false when the progress flags rule the row out,
// true when another attempt may work, after a failed chance or while the row is already walking.
TEST_F(PasserbyTest, TheProgressFilterRefusesRowsByFlagsStagesAndChance) {
    WriteTable(TableWith({"S_ID1", "S_ID29", "S_ID30"}));
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"VOROZER", "1"}, {"STARTOFF", "1"}});
    ASSERT_NE(street, nullptr);
    PasserbyTable* table = PasserbyTable::Get();
    const int32_t id1 = table->FindRow("S_ID1"), id29 = table->FindRow("S_ID29"), id30 = table->FindRow("S_ID30");
    // A reference into the live record, so each change counts for the next CanSpawn() without
    // building a new street.
    uint32_t& flags = SaveManager::Get()->GetActiveRecord().uProgressFlags;
    // Starts as true, so the false expected below must come from the call.
    bool retry = true;
    flags = 0;
    EXPECT_FALSE(street->CanSpawn(id1, retry));
    EXPECT_FALSE(retry);
    EXPECT_FALSE(street->CanSpawn(id30, retry));
    // Bits 1, 2 and 3, three cleared stages, are enough for both rows.
    flags = 0x2 | 0x4 | 0x8;
    EXPECT_TRUE(street->CanSpawn(id1, retry));
    EXPECT_TRUE(street->CanSpawn(id30, retry));
    int passed = 0;
    for (int i = 0; i < 2000; ++i) {
        if (street->CanSpawn(id29, retry)) {
            ++passed;
        } else {
            EXPECT_TRUE(retry);
        }
    }
    // Chance passes about three draws in ten. For 2000 draws the standard deviation is about 0.01,
    // so the margin of 0.04 is some four times that.
    EXPECT_NEAR(passed / 2000.0, 0.3, 0.04);
    // A row already walking waits for a retry.
    street->Track(Send(street, id1, true));
    EXPECT_FALSE(street->CanSpawn(id1, retry));
    EXPECT_TRUE(retry);
}

// Z9 names no row, the empty start leaves the key out, and Q1 starts a group that holds the
// special row alone. In the last case a draw that is repeated until an ordinary row comes would
// never end.
TEST_F(PasserbyTest, AStreetWithoutAGroupSendsNobodyAndAnOnlySpecialGroupDoesNotHang) {
    for (const char* start : {"Z9", "", "Q1"}) {
        std::vector<fixture::LevelPropertyDesc> keys = {{"TIME_MIN", "0.1"}, {"TIME_MAX", "0.1"}};
        if (*start) keys.push_back({"START", start});
        NPCPasserbyRect* street = BuildStreet(keys);
        ASSERT_NE(street, nullptr) << start;
        EXPECT_EQ(street->GetTrackedCount(), 0) << "the crowd draws no special row";
        // Two seconds at an interval of 0.1 s give the street many attempts.
        Step(120);
        // A row of -1 leaves the choice to the street, so this path must cope with an empty group
        // as well.
        street->SpawnByCommand(-1);
        if (std::string(start) != "Q1") {
            EXPECT_TRUE(Walkers().empty()) << start;
            continue;
        }
        // Drawn again four times in five, the special row sometimes comes through: never anything else.
        for (const NPCPasserby* walker : Walkers()) EXPECT_EQ(walker->m_row, 4);
    }
}

TEST_F(PasserbyTest, WithoutTheTableAStreetSendsNobody) {
    // SetUp has already written the table, so its file is deleted before the street is built.
    std::remove(m_folder->Join(PasserbyTable::kPath).c_str());
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"TIME_MIN", "0.1"}, {"TIME_MAX", "0.1"}});
    ASSERT_NE(street, nullptr);
    Step(30);
    // The table object exists without its file and simply has no rows, so Get() can be used here.
    EXPECT_EQ(PasserbyTable::Get()->GetRowCount(), 0);
    EXPECT_TRUE(Walkers().empty());
}

TEST_F(PasserbyTest, ALevelWalkerFindsItsStreetByNameOrGoesWithoutARow) {
    // Both walkers name the street, but just one names a row that exists. "nope" must make the
    // other one go away and not fall back to some row.
    m_extraNodes = {Node(OBJECTTYPE_NPC_PASSERBY, kCentreX * 10.0f, 0.0f, {{"RECT", "street"}, {"ROW", "P2"}},
                         tqEnv::kSpawnMode_AtOnce),
                    Node(OBJECTTYPE_NPC_PASSERBY, kCentreX * 10.0f, 0.0f, {{"RECT", "street"}, {"ROW", "nope"}},
                         tqEnv::kSpawnMode_AtOnce)};
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"STARTOFF", "1"}});
    ASSERT_NE(street, nullptr);
    // Gives the walkers time to find their street and the one without a row time to be removed.
    Step(3);
    const std::vector<NPCPasserby*> walkers = Walkers();
    ASSERT_EQ(walkers.size(), 1u);
    EXPECT_EQ(walkers[0]->m_row, 2);
    // The name in RECT was resolved to the very street built here.
    EXPECT_EQ(walkers[0]->m_spawner, street);
    EXPECT_TRUE(walkers[0]->IsSetUp());
}

TEST_F(PasserbyTest, AWalkerWhoseLineIsMissingCannotBeTalkedTo) {
    fixture::StringTableRecipe recipe = fixture::DemoPasserbyRecipe();
    // Cell 2 of a row is its line, as in TableWith(), and index 1 is row P1. The new name has no
    // entry in the test dialogue.
    recipe.cells[1][2] = std::string("NPC_passerby_missing");
    WriteTable(recipe);
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"STARTOFF", "1"}});
    ASSERT_NE(street, nullptr);
    // The walker with the missing line is still sent and set up; it just cannot be talked to.
    NPCPasserby* mute = Send(street, 1, true);
    NPCPasserby* talker = Send(street, 2, true);
    EXPECT_FALSE(mute->GetTalk().m_enabled);
    EXPECT_TRUE(talker->GetTalk().m_enabled);
    EXPECT_STREQ(talker->GetTalk().GetOverrideKey(), fixture::kDemoWalkerLines[1]);
}

TEST_F(PasserbyTest, TheConsoleCommandSendsARowOfTheGroupFromTheLeftUntilItsStreetGoes) {
    NPCPasserbyRect* street = BuildStreet({{"START", "P1"}, {"STARTOFF", "1"}});
    ASSERT_NE(street, nullptr);
    ASSERT_TRUE(qzConsoleRun("npcpasserby 2"));
    std::vector<NPCPasserby*> walkers = Walkers();
    ASSERT_EQ(walkers.size(), 1u);
    EXPECT_EQ(walkers[0]->m_row, 2);
    EXPECT_GT(walkers[0]->m_velocity.x, 0.0f);
    EXPECT_LT(walkers[0]->GetPosition().x, kLeft);
    // Row 5 is outside the group's rows 1 to 3. The command itself still runs and returns true, so
    // the refusal shows in the message and in the unchanged number of walkers.
    ASSERT_TRUE(qzConsoleRun("npcpasserby 5"));
    EXPECT_EQ(qzConsoleLastLine(), "Invalid Index. Range is 1-3");
    EXPECT_EQ(Walkers().size(), 1u);
    // Without a number the street draws a row itself, and a second walker appears.
    ASSERT_TRUE(qzConsoleRun("npcpasserby"));
    EXPECT_EQ(Walkers().size(), 2u);
    DeleteStage();
    // The command goes away with its street, so running it now fails instead of reaching a deleted
    // object.
    EXPECT_FALSE(qzConsoleRun("npcpasserby 2"));
}

}  // namespace passerby_test
