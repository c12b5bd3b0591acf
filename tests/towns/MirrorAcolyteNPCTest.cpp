// The mirror keeper: its pacing and hiding, as the ending's mirror scene sets them, and what it does by the bosses
// beaten and its spot's mark, on a kit-written stage.
#include "towns/MirrorAcolyteNPC.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "fixture/qzBlackOstrelBanks.h"
#include "bosses/DarkAcolyteBoss.h"
#include "frontend/MirrorMenu.h"
#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "towns/NPCTalkComponent.h"
#include "qzSpawnPoint.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace mirror_acolyte_test {
// Build writes this bank with only the three looks the pacing and hiding tests check, so a keeper
// from Build can show "idle", "walk" and "hideAway" and nothing else.
constexpr const char* kBank = "npcs/acolyte.anb";
// In world units. Level nodes are written at ten times that scale, so Build passes 60 for this 6,
// while Keeper hands it to the constructor as it is.
constexpr float kHomeX = 6.0f;

// Keepers are made in two ways. Build loads a stage with a spawn node and suits the tests that
// drive the movement by SetActivity. Keeper puts one on a stage that already stands, so that the
// save and the spot's mark can be set before it exists.
class MirrorAcolyteNPCTest : public HeroStageFixture {
protected:
    // The keeper at (6, 0) with a look, and the hole at holeX unless left out.
    MirrorAcolyteNPC* Build(bool withHole, float holeX = -4.0f) {
        WriteBank(kBank, fixture::StillsBank({"idle", "walk", "hideAway"}, 0xFF808080u));
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_MIRROR_NPC, kHomeX * 10.0f, 0.0f, {}, tqEnv::kSpawnMode_AtOnce)};
        if (withHole) {
            fixture::LevelNodeDesc hole;
            // The hole is a named point of the level, so leaving it out of namedPoints is enough
            // to give a stage without one.
            hole.name = MirrorAcolyteNPC::kHolePoint;
            hole.x = holeX * 10.0f;
            level.namedPoints = {hole};
        }
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        // The node's keeper is looked up after the first step. Finding none or more than one gives
        // null, so callers must assert on the result before using it.
        const std::vector<MirrorAcolyteNPC*> found = Objects<MirrorAcolyteNPC>(OBJECTTYPE_MIRROR_NPC);
        if (found.size() != 1) return nullptr;
        MirrorAcolyteNPC* keeper = found[0];
        // The sprite is made by hand and set on the keeper, so the tests can read its sequence,
        // speed and loops through m_sprite.
        keeper->m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        keeper->m_sprite->SetAnb(kBank);
        keeper->m_sprite->Play("idle", -1, 1.0f);
        keeper->AddComponent(keeper->m_sprite, true);
        return keeper;
    }
    // A keeper built on a spot of its own, with the save's bosses beaten (bits 1 and up).
    MirrorAcolyteNPC* Keeper(int bosses, uint32_t dialogueFlags, float revisitMark = 0.0f) {
        // The slot is a reference to the active record, so the assignment wipes what an earlier
        // case left in the save. Record and mark must be filled in before the keeper is built: the
        // tests look for a boss as soon as this returns, with no step between.
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        slot = SaveSlotRecord();
        // Bit 0 stays clear. Three bosses give (8 - 1) << 1 = 14, which is bits 1 to 3; eight give
        // 510, bits 1 to 8.
        slot.uProgressFlags = ((1u << bosses) - 1u) << 1;
        slot.uDialogueFlags = dialogueFlags;
        qzSpawnPoint* spot = MakeKeyedPoint({});
        spot->m_objectValues[0] = revisitMark;
        auto* keeper = new MirrorAcolyteNPC(m_env.get(), spot, qzVec3(kHomeX, 0.0f, 0.0f), qzVec3(1, 1, 1), 0);
        qzEntity::AddChild(m_env->GetRootEntity(), keeper);
        return keeper;
    }
    // Looks only at direct children of the root and skips the dead, so a boss killed at the end of
    // one case is not counted in the next.
    template <class T>
    std::vector<T*> Live() const {
        std::vector<T*> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* t = dynamic_cast<T*>(child); t && !child->IsDead()) found.push_back(t);
        });
        return found;
    }
    // Each row carries the level select event, so whichever of these lines the keeper speaks,
    // finishing it asks for the level select. The rival's banks are written here too, for the case
    // that brings him in.
    void LoadLines() {
        std::vector<TestDialogueRow> rows;
        for (const char* key : {"accolyteMirror_intro_01", "accolyteMirror_01", "accolyteMirror_02", "kestrinMirrorDark_01",
                                "menu", "DEF_menu"}) {
            rows.push_back({key, MirrorAcolyteNPC::kLevelSelectEvent});
        }
        LoadTestDialogue(*m_folder, rows);
        WriteBank(fixture::kBlackOstrelBank, fixture::BlackOstrelBank());
        WriteBank(fixture::kBlackOstrelTurtleBank, fixture::BlackOstrelTurtleBank());
    }
    // The dialogue manager and the save are reached through global accessors and outlast a test,
    // so an open talk or a changed record would leak into the next one.
    void TearDown() override {
        DialogueManager::Get().Close();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        HeroStageFixture::TearDown();
    }
};

TEST_F(MirrorAcolyteNPCTest, PacingRunsAboutItsHomeAndTurnsWithinAFifthOfASecondOrAtItsRange) {
    MirrorAcolyteNPC* keeper = Build(true);
    ASSERT_NE(keeper, nullptr);
    EXPECT_FLOAT_EQ(keeper->GetHome().x, kHomeX);
    keeper->SetActivity(MirrorAcolyteNPC::kActivity_Pacing);
    // Nine steps of a sixtieth of a second are the 0.15 s for which the keeper must not have moved
    // yet.
    Step(9);
    EXPECT_FLOAT_EQ(keeper->GetPosition().x, kHomeX) << "it stands for 0.15 s";
    EXPECT_TRUE(keeper->m_sprite->IsSequence("idle"));
    int turns = 0, sinceTurn = 0, longest = 0;
    float maxAway = 0.0f;
    bool facingLeft = keeper->IsFacingLeft();
    for (int frame = 0; frame < 600; ++frame) {
        const float before = keeper->GetPosition().x;
        Step();
        const float moved = keeper->GetPosition().x - before;
        // Checked on each frame, turning frames included: once it runs, the keeper covers a full
        // step's distance every time and never pauses to turn.
        ASSERT_NEAR(std::fabs(moved), MirrorAcolyteNPC::kRunSpeed * kStep, 1e-4f) << "frame " << frame;
        maxAway = std::max(maxAway, std::fabs(keeper->GetPosition().x - kHomeX));
        ++sinceTurn;
        if (keeper->IsFacingLeft() != facingLeft) {
            facingLeft = keeper->IsFacingLeft();
            ++turns;
            // Measures the longest run in frames between two turns. The stretch still open when
            // the loop ends is not counted.
            longest = std::max(longest, sinceTurn);
            sinceTurn = 0;
        }
    }
    EXPECT_TRUE(keeper->m_sprite->IsSequence("walk"));
    EXPECT_FLOAT_EQ(keeper->m_sprite->GetSpeed(), MirrorAcolyteNPC::kPaceAnimSpeed);
    // 600 frames are 10 s, so more than 50 turns means less than 0.2 s between turns on average.
    EXPECT_GT(turns, 50);
    EXPECT_LE(longest * kStep, MirrorAcolyteNPC::kTurnMax + 2 * kStep);
    // The turn may come after the step that crosses the range, so one frame's run beyond it is
    // allowed.
    EXPECT_LE(maxAway, MirrorAcolyteNPC::kPaceRange + MirrorAcolyteNPC::kRunSpeed * kStep + 1e-4f);
}

TEST_F(MirrorAcolyteNPCTest, HidingRunsToTheHoleFromEitherSideAndDucksInOnce) {
    // With home at 6, the first hole lies 10 to the left and the second 8 to the right, so both
    // facings and two different run lengths are tried.
    for (const float holeX : {-4.0f, 14.0f}) {
        SCOPED_TRACE(holeX);
        MirrorAcolyteNPC* keeper = Build(true, holeX);
        ASSERT_NE(keeper, nullptr);
        keeper->SetActivity(MirrorAcolyteNPC::kActivity_Hiding);
        int frames = 0;
        // Stops on the first frame that shows "hideAway", or after 5 s. In the second case the
        // reach check below fails unless the keeper had got there anyway.
        for (; frames < 300 && !keeper->m_sprite->IsSequence("hideAway"); ++frames) Step();
        EXPECT_EQ(keeper->IsFacingLeft(), holeX < kHomeX);
        EXPECT_LE(std::fabs(keeper->GetPosition().x - holeX), MirrorAcolyteNPC::kHideReach);
        // The run ends kHideReach short of the hole, so for the hole at -4 the expected time is
        // (10 - kHideReach) / kRunSpeed, give or take two frames.
        EXPECT_NEAR(frames * kStep, (std::fabs(holeX - kHomeX) - MirrorAcolyteNPC::kHideReach) / MirrorAcolyteNPC::kRunSpeed,
                    2 * kStep);
        const float at = keeper->GetPosition().x;
        Step(120);
        EXPECT_FLOAT_EQ(keeper->GetPosition().x, at) << "it stays in the hole";
        EXPECT_EQ(keeper->m_sprite->GetLoopsLeft(), 0) << "\"hideAway\" played once";
    }
}

TEST_F(MirrorAcolyteNPCTest, WithoutAHoleTheKeeperStaysWhereItIs) {
    MirrorAcolyteNPC* keeper = Build(false);
    ASSERT_NE(keeper, nullptr);
    keeper->SetActivity(MirrorAcolyteNPC::kActivity_Hiding);
    Step(60);
    EXPECT_FLOAT_EQ(keeper->GetPosition().x, kHomeX);
    EXPECT_FALSE(keeper->m_sprite->IsSequence("hideAway"));
}

// Seven bosses beaten, the keeper stands and talks; the eighth brings the rival bursting in through the mirror
// in its place, once: the save's flag stops a repeat, and the keeper then stands aside and talks.
TEST_F(MirrorAcolyteNPCTest, TheEighthBossBeatenStartsTheRivalsSceneOnce) {
    BuildStage(fixture::LevelDesc());
    m_env->m_culling = 0;
    LoadLines();
    struct Case {
        int bosses;
        uint32_t flags;
        bool scene;
    };
    // Seven bosses are one too few. Eight with a clean save start the scene, and eight with the
    // flag already set must not start it again.
    for (const Case c : {Case{7, 0, false}, Case{8, 0, true}, Case{8, MirrorAcolyteNPC::kRivalSceneFlag, false}}) {
        SCOPED_TRACE(::testing::Message() << c.bosses << " bosses, flags " << c.flags);
        MirrorAcolyteNPC* keeper = Keeper(c.bosses, c.flags);
        const std::vector<BlackOstrelBoss*> rivals = Live<BlackOstrelBoss>();
        const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        EXPECT_EQ(rivals.size(), c.scene ? 1u : 0u);
        if (c.scene) {
            // The requested state is checked, not the current one, because no step has run since
            // the rival was made.
            EXPECT_EQ(rivals[0]->m_stateMachine.m_requestedState, BlackOstrelBoss::kStateHubWait);
        }
        // Keeper wiped the record, so in the second case the flag can only have been set by the
        // scene itself. With seven bosses the right-hand side is true and the check asks nothing.
        EXPECT_TRUE(slot.uDialogueFlags & MirrorAcolyteNPC::kRivalSceneFlag || c.bosses < 8);
        EXPECT_EQ(slot.uPreviousMapNode, c.scene ? MirrorAcolyteNPC::kRivalSceneMapNode : 0u);
        // Mode and shifted home follow the count of bosses alone, so they hold in the case with
        // the scene as well as in the one without it.
        EXPECT_EQ(keeper->GetDialogueMode(), c.bosses == 8 ? MirrorAcolyteNPC::kMode_AllBeaten : MirrorAcolyteNPC::kMode_Normal);
        EXPECT_FLOAT_EQ(keeper->GetHome().x, kHomeX + (c.bosses == 8 ? MirrorAcolyteNPC::kAllBeatenShift : 0.0f));
        keeper->Talk();
        EXPECT_EQ(!DialogueManager::Get().IsFinished(), !c.scene) << "it talks unless the rival took its place";
        FinishTestDialogue();
        // Rival and keeper are killed and two steps run before the next case puts a new keeper on
        // the same stage.
        for (BlackOstrelBoss* rival : rivals) rival->Kill();
        keeper->Kill();
        Step(2);
    }
}

// A keeper respawned while its boss was out (its spot's mark 1.0) never shows or talks: the dark acolyte comes
// in its place again.
TEST_F(MirrorAcolyteNPCTest, ARespawnedKeeperNeverTalksAndTheDarkAcolyteTakesItsPlace) {
    BuildStage(fixture::LevelDesc());
    m_env->m_culling = 0;
    LoadLines();
    for (const float mark : {0.0f, 1.0f}) {
        SCOPED_TRACE(mark);
        // Three bosses are too few for the rival's scene, so the spot's mark is the only thing
        // that differs between the two passes.
        MirrorAcolyteNPC* keeper = Keeper(3, 0, mark);
        const std::vector<DarkAcolyteBoss*> bosses = Live<DarkAcolyteBoss>();
        ASSERT_EQ(bosses.size(), mark == 1.0f ? 1u : 0u);
        if (!bosses.empty()) {
            EXPECT_FLOAT_EQ(bosses[0]->GetPosition().x, kHomeX);
        }
        keeper->Talk();
        Step(3);
        EXPECT_EQ(!DialogueManager::Get().IsFinished(), mark == 0.0f);
        FinishTestDialogue();
        // Hidden by a boss's burst-in, its spot is marked for the next respawn.
        keeper->Hide();
        // With mark 0.0 this shows Hide writing the mark; with 1.0 it shows that the mark is kept.
        EXPECT_EQ(keeper->m_spawnPoint->m_objectValues[0], 1.0f);
        for (DarkAcolyteBoss* boss : bosses) boss->Kill();
        keeper->Kill();
        Step(2);
    }
}

// A talk that ends with the level select while the menu is open puts a new menu in the old one's place.
TEST_F(MirrorAcolyteNPCTest, TheLevelSelectWithAMenuOpenReplacesIt) {
    BuildStage(fixture::LevelDesc());
    m_env->m_culling = 0;
    LoadLines();
    MirrorAcolyteNPC* keeper = Keeper(3, MirrorAcolyteNPC::kIntroHeardFlag);
    NPCTalkComponent* talk = keeper->GetTalk();
    talk->SetOverrideKey("menu", 0);
    keeper->Talk();
    Step();
    FinishTestDialogue();
    Step(2);
    ASSERT_NE(keeper->GetMenu(), nullptr);
    // Half a second lets the first menu get from opening to browsing. The last check depends on
    // this, since it tells the new menu from the old one by its state.
    Step(30);
    ASSERT_EQ(keeper->GetMenu()->GetState(), MirrorMenu::kState_Browsing);
    // The keeper's own talk while its menu is up, ending with the level select again.
    talk->SetOverrideKey("menu", 0);
    // Starts the talk through the component's own flag instead of the keeper's Talk, with the
    // first menu still up.
    talk->m_startNow = 1;
    Step(2);
    ASSERT_TRUE(talk->m_talking);
    FinishTestDialogue();
    Step();
    ASSERT_NE(keeper->GetMenu(), nullptr);
    EXPECT_EQ(keeper->GetMenu()->GetState(), MirrorMenu::kState_Opening) << "a new menu, opening";
}

}  // namespace mirror_acolyte_test
