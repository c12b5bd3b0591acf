// The story-beat characters: the explorer's comfort after a death in his level, the first stage's guide who only
// appears off-screen, the armourer's minion's run in from beyond the town's edge, and the coin cruncher's coin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "qzAnimComponent.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "tables/GameState.h"
#include "towns/NPC.h"
#include "towns/NPCStoryBeats.h"
#include "towns/NPCTalkComponent.h"

namespace story_beat_test {

constexpr const char* kBank = "NPCs/storyBeat.anb";
// The level description takes this times ten, 200.0 for 20.0, while the characters and the checks
// use it as it stands.
constexpr float kMarkerX = 20.0f;  // "marker_lr", world units

class NPCStoryBeatTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The previous state is a static that the tests overwrite, so it is kept here for TearDown
        // to put back; otherwise a test that ends on the death tally would change what the next
        // one sees.
        m_savedPrevious = qzWorldManager::s_previousState;
        WriteBank(kBank, fixture::StillsBank({"idle", "walk", "talk"}, 0xFF808080u));
        fixture::LevelDesc level;
        fixture::LevelNodeDesc marker;
        marker.name = NPCBehaviorArmorerMinion::kMarker;
        marker.x = kMarkerX * 10.0f;
        level.namedPoints.push_back(marker);
        BuildStage(level);
        // The called minion starts as much as 36 units out, where a culling stage would not update
        // him and his run would not advance.
        m_env->m_culling = 0;
        // The rows carry the "DEF_" prefix that the code under test leaves out of its keys. The
        // second row also raises the crunch keyword when its line is read.
        LoadTestDialogue(*m_folder, {std::string("DEF_") + NPCBehaviorDumbrilExplorer::kSafeLine,
                                     TestDialogueRow("DEF_crunch_01", NPCBehaviorNuggeteer::kCrunchKeyword)});
        m_hero = AddHero(qzVec3(-2.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        DialogueManager::Get().Close();
        qzWorldManager::s_previousState = m_savedPrevious;
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    NPC* Make(const char* behavior, const qzVec3& at, qzSpawnPoint** pointOut = nullptr) {
        qzSpawnPoint* point = MakeKeyedPoint({{NPC::kAnimProperty, kBank}, {"behavior", behavior}});
        if (pointOut) *pointOut = point;
        return MakeOn(point, at);
    }
    // Kept apart from Make so that a test can write values on the spawn point first: the
    // constructor already acts on them, and a value set afterwards would come too late.
    NPC* MakeOn(qzSpawnPoint* point, const qzVec3& at) {
        auto* npc = new NPC(m_env.get(), point, at, qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    int32_t m_savedPrevious = 0;
    player_test::TestPlayer* m_hero = nullptr;
};

TEST_F(NPCStoryBeatTest, TheExplorerComfortsOnlyAfterADeathAndOnceAVisit) {
    struct Case {
        int32_t previous;
        bool linesOpen;  // false: a file started straight onto its map has opened no lines before the death
    };
    // The two death cases differ in whether the dialogue is already loaded, so the second shows
    // that his line can open the tables itself. The third comes from a stage without a death and
    // must leave dialogue and input alone.
    for (const Case c : {Case{GAMESTATE_MENU_DEATHTALLY, true}, Case{GAMESTATE_MENU_DEATHTALLY, false},
                         Case{GAMESTATE_PLAINS, true}}) {
        SCOPED_TRACE(::testing::Message() << c.previous << (c.linesOpen ? "" : ", lines not open"));
        const bool died = c.previous == GAMESTATE_MENU_DEATHTALLY;
        qzWorldManager::s_previousState = c.previous;
        if (!c.linesOpen) DialogueManager::Get().Close();
        NPC* npc = Make("dumbrilExplorer", qzVec3(4.0f, 0.0f, 0.0f));
        Step();
        EXPECT_EQ(!DialogueManager::Get().IsFinished(), died);
        EXPECT_EQ(m_hero->InputOn(), !died) << "the heroes wait for his line";
        FinishTestDialogue();
        Step();
        EXPECT_TRUE(m_hero->InputOn());
        // The input is switched off by the test after his line is over. A behaviour that kept
        // handing the input back whenever no dialogue runs would switch it on again within these
        // three steps.
        m_hero->SetInputEnabled(false);
        Step(3);
        EXPECT_FALSE(m_hero->InputOn()) << "a later hold is not his to lift";
        m_hero->SetInputEnabled(true);
        EXPECT_TRUE(DialogueManager::Get().IsFinished()) << "once a visit";
        npc->Kill();
        Step();
    }
}

TEST_F(NPCStoryBeatTest, TheGuideSlipsInOnlyWhileTheCameraLooksAway) {
    struct Case {
        const char* name;
        int32_t previous;
        uint32_t progress;
        bool shows;
    };
    // Only the first case has both conditions right: no death just before, and the stage's
    // progress bit not set. The other two break one condition at a time, so a failure points at
    // the check that went wrong.
    for (const Case c : {Case{"first try", GAMESTATE_PLAINS, 0, true}, Case{"after a death", GAMESTATE_MENU_DEATHTALLY, 0, false},
                         Case{"stage cleared", GAMESTATE_PLAINS, NPCBehaviorPlainsHelper::kPlainsBit, false}}) {
        SCOPED_TRACE(c.name);
        qzWorldManager::s_previousState = c.previous;
        Slot().uProgressFlags = c.progress;
        NPC* npc = Make("PlainsHelper", qzVec3(4.0f, 0.0f, 0.0f));
        // The camera still looks at the spot, so even the case that will show him must keep him
        // hidden and silent here.
        Step(3);
        EXPECT_FALSE(npc->m_sprite->m_visible) << "never while the camera looks at his spot";
        EXPECT_FALSE(npc->m_talk.m_enabled);
        PlaceCamera(qzVec3(26.0f, 0.0f, 0.0f));  // his spot out of view, his 3.8 box still in it
        Step();
        EXPECT_FALSE(npc->m_sprite->m_visible);
        // His spot at 4.0 is now 26.0 from the camera, where it was 22.0 a moment ago. The extra
        // four units take the whole box out of view, and that is what lets him in.
        PlaceCamera(qzVec3(30.0f, 0.0f, 0.0f));
        Step();
        EXPECT_EQ(bool(npc->m_sprite->m_visible), c.shows);
        EXPECT_EQ(npc->m_talk.m_enabled, c.shows);
        // The camera goes back so that the next case again starts with his spot in view.
        PlaceCamera(qzVec3());
        npc->Kill();
        Step();
    }
}

TEST_F(NPCStoryBeatTest, ACalledMinionRunsInFromBeyondTheMarkerToHisSpot) {
    const qzVec3 home(4.0f, 0.0f, 0.0f);
    // The start and the speed are drawn at random, so several fixed seeds try the ranges while a
    // failing one can be repeated.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        g_random.Seed(seed);
        qzSpawnPoint* point = nullptr;
        point = MakeKeyedPoint({{NPC::kAnimProperty, kBank}, {"behavior", "armorerMinion"}});
        // Set before the character is built, since m_running is checked straight after
        // construction with no step between.
        point->m_objectValues[0] = 1.0f;  // called
        NPC* npc = MakeOn(point, home);
        auto* minion = npc->FindComponent<NPCBehaviorArmorerMinion>();
        ASSERT_TRUE(minion->m_running);
        const float startX = npc->GetPosition().x;
        // He starts 6 to 16 units past the marker at 20.0, so between 26.0 and 36.0.
        EXPECT_GE(startX, kMarkerX + 6.0f);
        EXPECT_LE(startX, kMarkerX + 16.0f);
        // His spot at 4.0 lies to the left of the start, so the velocity is negative and its sign
        // is turned before the speed is compared.
        EXPECT_GE(-minion->m_velocity.x, 15.0f);
        EXPECT_LE(-minion->m_velocity.x, 20.0f);
        EXPECT_FALSE(npc->m_talk.m_enabled);
        Step();
        EXPECT_EQ(point->m_objectValues[0], 0.0f) << "the call is answered";
        EXPECT_LT(npc->GetPosition().x, startX);
        // The bound makes a minion who never arrives fail the next check instead of hanging the
        // test.
        for (int i = 0; i < 120 && minion->m_running; ++i) Step();
        EXPECT_FALSE(minion->m_running);
        // The run has to end on the spot itself, not a step's length past it.
        EXPECT_FLOAT_EQ(npc->GetPosition().x, home.x);
        EXPECT_TRUE(npc->m_talk.m_enabled);
        npc->Kill();
        Step();
    }
}

TEST_F(NPCStoryBeatTest, AMinionNotYetAboutTownStaysAway) {
    // Neither case marks the point as called, so no run starts in either. They differ in the saved
    // bit alone: without it he dies on his first update, with it he stays standing.
    for (const uint32_t flags : {0u, NPCBehaviorArmorerMinion::kCalledBit}) {
        SCOPED_TRACE(flags);
        Slot().uDialogueFlags = flags;
        qzSpawnPoint* point = nullptr;
        NPC* npc = Make("armorerMinion", qzVec3(4.0f, 0.0f, 0.0f), &point);
        EXPECT_FALSE(npc->FindComponent<NPCBehaviorArmorerMinion>()->m_running);
        // He is updated on his own, without a step of the stage, so that his dead state and his
        // point can be read before the stage deals with him.
        npc->Update(kStep);
        EXPECT_EQ(npc->IsDead(), flags == 0);
        EXPECT_EQ(point->m_record.m_kind, flags == 0 ? 2u : 0u) << "a minion not yet called is spawned once only";
        npc->Kill();
        Step();
    }
}

TEST_F(NPCStoryBeatTest, TheCruncherMakesACrownCoinOnceThePaidLineEnds) {
    Make("nuggeteer", qzVec3(4.0f, 0.0f, 0.0f));
    Slot().uCoinCollectables = 3;
    // Counts the pickups of the crown coin's type directly under the level root; a child that is
    // no ItemPickup gives a null cast and adds nothing.
    const auto coins = [&] {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            auto* item = dynamic_cast<ItemPickup*>(e);
            n += item && item->m_itemType == NPCBehaviorNuggeteer::kCrownCoinItem;
        });
        return n;
    };
    ASSERT_TRUE(DialogueManager::Get().Start("crunch_01", true));
    DialogueManager::Get().Update(0.0f);
    Step();
    EXPECT_EQ(coins(), 0) << "not while the line is read";
    FinishTestDialogue();
    // He acts on the keyword after the line is over, so it must still be raised here; without this
    // check, a missing coin could be the dialogue's doing and not his.
    ASSERT_TRUE(DialogueManager::Get().HasTrigger(NPCBehaviorNuggeteer::kCrunchKeyword));
    Step();
    EXPECT_EQ(coins(), 1);
    // The save goes from 3 to 4 although the hero has not touched the coin.
    EXPECT_EQ(Slot().uCoinCollectables, 4u) << "counted before anybody takes it";
    Step(3);
    EXPECT_EQ(coins(), 1) << "one coin a payment";
}

}  // namespace story_beat_test
