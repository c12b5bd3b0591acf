// The alchemy lab's hub on a small kit lab stage: the scene it picks from the save and the state the alchemist came
// from, the essences on the machine, the arrival, the walk-up window, the hand-over, research, the potion, the
// campfires' holds and climbs, the dance clock and the ending's runners and waltz.
#include "towns/NPCBehaviorLabHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture/qzEssenceBanks.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzTownToyBanks.h"
#include "combat/Debris.h"
#include "hud/RecipeMenu.h"
#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "objects/OrbitCoin.h"
#include "objects/PlagueEssence.h"
#include "objects/TransitionPillar.h"
#include "player/PlayerFixture.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "support/qzDialogueFixture.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace lab_hub_test {

// The hub NPC stands at this x, and the hero's places are given as distances from it.
constexpr float kHubX = 20.0f;
// Buttons on the pad, used both in the input map that SetUp writes and in the presses made by
// StepHolding, so the two have to agree.
constexpr int kPadLeft = 2, kPadStart = 9, kPadA = 0;

// A level character that answers to both of the ending's runner names.
class TwoNamedNPC : public NPC {
public:
    using NPC::NPC;
    bool IsNamed(const char* name) const override {
        return std::string(name) == "run" || std::string(name) == "runOff";
    }
};

// Scenes are reached in two ways. Hub builds the NPC from the save record and the previous and
// current game states, which picks a scene as in the game; Jump then asks the scene machine for
// one state directly, so that a test need not play through the ones before it. Expected times are
// in seconds, turned into frames by Seconds.
class NPCLabHubTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // These two are static, so the values found here are put back in TearDown.
        m_savedPrevious = qzWorldManager::s_previousState;
        m_savedCurrent = qzWorldManager::s_currentState;
        // The map has to be on disk before the new qzInput is made, which is why the input is
        // replaced below.
        m_folder->Write("controls_default.imb",
                        fixture::WriteInputMap({{"buttonA", {{{fixture::kPad, kPadA}}}},
                                                {"left", {{{fixture::kPad, kPadLeft}}}},
                                                {"start", {{{fixture::kPad, kPadStart}}}}}));
        // Destroys the old input first; assigning alone would construct the new one while the old
        // one still exists.
        m_input.reset();
        m_input = std::make_unique<qzInput>();
        WriteBank(NPCBehaviorLabHub::kMonaBank,
                  fixture::StillsBank({"idle", "walk", "tableIdle", "laughTurn", "getUp", "idleWindy", "pullLever",
                                       "laugh", "table", "researchEffectIdle", "researchEffectEnd", "leverFlip",
                                       "leverPulled", "excited", "laughArmRaised", "swoon", "laughHandClosed",
                                       "danceIntro", "danceLoop", "surprised", "embarassed", "pullLeverStuck"}));
        WriteBank(NPCBehaviorLabHub::kPercyBank, fixture::StillsBank({"idle", "walk", "pullLever"}));
        WriteBank(NPCBehaviorLabHub::kArcanistBank, fixture::StillsBank({"idle", "walk", "conversationIdle"}));
        WriteBank(NPCBehaviorLabHub::kMinionBank, fixture::StillsBank({"idle", "walk"}));
        for (const auto& bank : fixture::EssenceBanks()) WriteBank(bank.first.c_str(), bank.second);
        WriteBank(fixture::kTransitionPillarBank, fixture::TransitionPillarRecipe());
        WriteBank(OrbitCoin::kBank, fixture::StillsBank({"idle"}, 0xff20c0e0u, 4));
        WriteBank("objects/fishingRod.anb", fixture::StillsBank({"exclamation"}));
        WriteBank("levels/tilesets/dream_sequence/animatedTiles/theEnd.anb", fixture::StillsBank({"theEnd"}));
        WriteBank(BodySwap::GetAnimBankPath(0, 24), fixture::StillsBank({"idle", "runLoop"}));
        WriteBank("NPCs/coupleWaltz.anb", fixture::StillsBank({"danceIntro", "danceLoop"}));
        // The research rings, the sparkle trail and the palette sparkles.
        for (const int type : {28, 29, 51}) {
            WriteBank(Debris::kTypes[type].bank, fixture::StillsBank({Debris::kTypes[type].sequence}));
        }
        WriteBank("objects/droppedPlagueBottle.anb", fixture::StillsBank({"dropped"}));
        fixture::LevelDesc level;
        level.layers = {{"floor", 0x1, 0x2, {{-100, 0, 3000, 10, 0, 0}}}};
        // The essence machine is found by this named point, and the slots of the essences are
        // measured from it.
        fixture::LevelNodeDesc machine;
        machine.name = NPCBehaviorLabHub::kMachinePoint;
        machine.x = 400.0f;
        machine.y = -100.0f;
        level.namedPoints.push_back(machine);
        BuildStage(level, qzVec3(kHubX, 8.0f, 0.0f));
        m_env->m_culling = 0;
        // Starts from an empty save, since the scene chosen depends on its flags.
        Record() = SaveSlotRecord();
        Record().uPlayerType = 1;  // the alchemist
    }
    void TearDown() override {
        // A cue from a dialogue row stays with the shared manager until it is cleared.
        DialogueManager::Get().ClearTrigger();
        DialogueManager::Get().Close();
        qzWorldManager::s_previousState = m_savedPrevious;
        qzWorldManager::s_currentState = m_savedCurrent;
        // The waltz test leaves a request for another game state behind; it must not reach the
        // next test.
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
        SessionManager::Get()->m_monaAtLab = 0;
        Record() = SaveSlotRecord();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

    // A hub NPC built as the level builds it, coming from `previous` into `current`, its point's revisit mark given.
    NPCBehaviorLabHub* Hub(int32_t previous, int32_t current = GAMESTATE_ALCHEMY_LAB, float mark = 0.0f,
                           bool above = false) {
        // The states must be set before the NPC is made, because the scene is chosen during its
        // construction and set-up, before any frame.
        qzWorldManager::s_previousState = previous;
        qzWorldManager::s_currentState = current;
        std::vector<std::pair<const char*, const char*>> keys = {{NPC::kAnimProperty, NPCBehaviorLabHub::kMonaBank},
                                                                 {"behavior", "mona"}};
        if (above) keys.push_back({"above", "1"});
        qzSpawnPoint* point = MakeKeyedPoint(keys);
        // The revisit mark: 0 is the first set-up of a visit, 1 a respawn within it. With 1 there
        // is no arrival and no essence is placed, which is the short way to the hub loop.
        point->m_objectValues[0] = mark;
        // Replaces m_npc on each call; a test that needs the earlier NPC has to keep its own
        // pointer.
        m_npc = new NPC(m_env.get(), point, qzVec3(kHubX, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), m_npc);
        return m_npc->FindComponent<NPCBehaviorLabHub>();
    }
    Player* Hero(float dx = 10.0f) { return AddHero(qzVec3(kHubX + dx, 1.0f, 0.0f)); }
    // Only a request: the state is entered on the next step.
    static void Jump(NPCBehaviorLabHub* hub, int32_t state) { hub->SceneMachine().RequestState(state); }
    // Releases every button before setting the given ones, so an empty list means that all are let
    // go. The controller is updated here, before the game's step, so that the step sees the change
    // as a press or a release.
    void Hold(std::initializer_list<int> buttons) {
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(kStep);
    }
    // Frames, with the pad held as given on each.
    void StepHolding(int frames, std::initializer_list<int> buttons) {
        for (int i = 0; i < frames; ++i) {
            Hold(buttons);
            Step();
        }
    }
    // Rounds to the nearest frame, as a product such as 4.6 times 60 may come out just under 276
    // and would lose a frame if it were cut off.
    int Seconds(float s) const { return int(s * 60.0f + 0.5f); }
    static int PillarCount(const NPCBehaviorLabHub* hub) {
        int count = 0;
        for (int32_t i = 0; i < NPCBehaviorLabHub::kPillarCount; ++i) count += hub->Pillar(i) ? 1 : 0;
        return count;
    }

    NPC* m_npc = nullptr;
    int32_t m_savedPrevious = 0, m_savedCurrent = 0;
};

// Each case gives a save and a pair of game states, and checks the scene, its talk, the talk kept
// for later, the bit still to be set and the first state requested. All of this is settled before
// any frame runs.
TEST_F(NPCLabHubTest, TheSceneFollowsTheSaveAndTheStateTheAlchemistCameFrom) {
    constexpr uint32_t kTalked = NPCBehaviorLabHub::kFirstTalkBit | NPCBehaviorLabHub::kMachineIntroBit;
    struct Case {
        const char* name;
        int32_t previous, current;
        uint32_t progress, dialogue;
        bool percy, above;
        int32_t scene;
        const char* sceneKey;
        // The topic talk held back because the scene has a talk of its own. With the machine's
        // introduction the king's key waits here, whereas in Percy mode it is the scene's own key.
        const char* deferredKey;
        uint32_t pending;
        int32_t resume;  // the state the arrival leads to, or the first state when there is no arrival
        bool pinned;
    };
    // The two cases from zavodudov that carry the king's bit but no Percy mode differ in one bit:
    // 0x2 with the machine not yet introduced gives scene 2, and 0x82 with it introduced gives
    // campfire 2, which is scene 3.
    const Case cases[] = {
        {"first visit ever", GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 0, 0, false, false, 1, "MonaCampfire_1_01", "",
         NPCBehaviorLabHub::kFirstTalkBit, 2, true},
        {"a plain return", GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 0, kTalked, false, false, 0, "", "", 0, 1, false},
        {"the tinker in Percy mode", GAMESTATE_CLOCKWORK_TOWER, GAMESTATE_ALCHEMY_LAB, 0x40, kTalked, true, false, 0,
         "PercyCampfire_Tinker_01", "", 0, 3, false},
        {"the king in Percy mode", GAMESTATE_ZAVODUDOV, GAMESTATE_ALCHEMY_LAB, 0x2, kTalked, true, false, 0,
         "MonaCampfire_King_01", "", 0, 3, false},
        {"the machine's introduction", GAMESTATE_ZAVODUDOV, GAMESTATE_ALCHEMY_LAB, 0x2,
         NPCBehaviorLabHub::kFirstTalkBit, false, false, 2, "EssenceMachineIntro_01", "MonaCampfire_King_01",
         NPCBehaviorLabHub::kMachineIntroBit, 2, false},
        {"campfire 2", GAMESTATE_ZAVODUDOV, GAMESTATE_ALCHEMY_LAB, 0x82, kTalked, false, false, 3, "MonaCampfire_2_01",
         "MonaCampfire_King_01", 0, 13, false},
        {"a listed state short of its bosses", GAMESTATE_LOST_CITY, GAMESTATE_ALCHEMY_LAB, 0x8, kTalked, false, false,
         0, "MonaCampfire_Mole_01", "", 0, 3, false},
        {"above, in the village", GAMESTATE_PLAINS, GAMESTATE_VILLAGE, 0, kTalked, false, true, 10,
         "MonaFromCatapult_1_01", "", 0, 2, true},
        {"above, in the lab", GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 0, kTalked, false, true, 0, "", "", 0, 1, false},
        {"the village, not above", GAMESTATE_PLAINS, GAMESTATE_VILLAGE, 0, kTalked, false, false, 0, "", "", 0, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record().uProgressFlags = c.progress;
        Record().uDialogueFlags = c.dialogue;
        Record().uMapEncounterFlags = c.percy ? NPCBehaviorLabHub::kPercyModeBit : 0;
        // The camera outlives the cases, and the override of a pinned scene would be read as that
        // of the next one.
        m_camera->SetOverrideActive(false);
        NPCBehaviorLabHub* hub = Hub(c.previous, c.current, 0.0f, c.above);
        ASSERT_NE(hub, nullptr);
        EXPECT_EQ(hub->m_hubScene, c.scene);
        EXPECT_EQ(hub->m_sceneKey, c.sceneKey);
        EXPECT_EQ(hub->m_campfireKey, c.deferredKey);
        EXPECT_EQ(hub->m_pendingBit, c.pending);
        EXPECT_EQ(m_camera->IsOverrideActive(), c.pinned);
        // These scenes begin with the arrival, state 0, and keep the state that follows in
        // m_resumeState. The others request their state at once: the first visit goes straight to
        // 2, campfire 2 to 13.
        const bool arrival = c.scene == 0 || c.scene == 2 || c.scene == 4 || c.scene == 6;
        EXPECT_EQ(hub->SceneMachine().m_requestedState, arrival ? 0 : c.resume);
        if (arrival) {
            EXPECT_EQ(hub->m_resumeState, c.resume);
        }
        // The hub has to be gone before the next case, because a second Mona in the level removes
        // itself.
        m_npc->MarkDead();
        Step();
    }
}

TEST_F(NPCLabHubTest, PercyModeComesWithThePropellerTheTinkerAndThePolarAndStaysInTheSave) {
    struct Case {
        uint32_t progress;
        bool percy;
    };
    // 0x144 is 0x100, 0x40 and 0x4 together. Taking away 0x40 leaves 0x104, taking away 0x100
    // leaves 0x44, and neither of these is enough.
    for (const Case& c : {Case{0x144, true}, Case{0x104, false}, Case{0x44, false}}) {
        SCOPED_TRACE(c.progress);
        Record().uProgressFlags = c.progress;
        Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
        // Percy mode is written to the save when it starts, so the bit from the first case would
        // carry over into the next.
        Record().uMapEncounterFlags = 0;
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS);
        EXPECT_EQ((Record().uMapEncounterFlags & NPCBehaviorLabHub::kPercyModeBit) != 0, c.percy);
        EXPECT_EQ(hub->Percy() != nullptr, c.percy);
        // Her NPC stays and goes on running the hub; only its sprite is hidden.
        EXPECT_EQ(m_npc->m_sprite->m_visible == 0, c.percy) << "Percy stands in for Mona";
        EXPECT_EQ(SessionManager::Get()->m_monaAtLab, c.percy ? 0 : 1);
        m_npc->MarkDead();
        // Percy is an entity of his own and does not go with the hub's NPC.
        if (hub->Percy()) hub->Percy()->MarkDead();
        Step();
    }
}

// Back from zavodudov with the mole and the tinker beaten too: the king's essence is the one handed over, the
// others rest in their slots; a respawn within the visit or a finished fifth campfire places none.
TEST_F(NPCLabHubTest, TheMachineHoldsEveryDefeatedBossButTheOneBroughtBack) {
    struct Case {
        const char* name;
        float mark;
        uint32_t dialogue;
        size_t count;
    };
    const Case cases[] = {
        {"first set-up", 0.0f, NPCBehaviorLabHub::kFirstTalkBit, 2},
        {"a respawn", 1.0f, NPCBehaviorLabHub::kFirstTalkBit, 0},
        {"after campfire 5", 0.0f, NPCBehaviorLabHub::kFirstTalkBit | NPCBehaviorLabHub::kCampfire5Bit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bits of the king, the mole and the tinker. Coming from zavodudov makes the king's
        // the essence that is brought back, which leaves two for the machine.
        Record().uProgressFlags = 0x2 | 0x8 | 0x40;
        Record().uDialogueFlags = c.dialogue;
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_ZAVODUDOV, GAMESTATE_ALCHEMY_LAB, c.mark);
        const std::vector<PlagueEssence*> essences = Objects<PlagueEssence>(OBJECTTYPE_PLAGUE_ESSENCE);
        ASSERT_EQ(essences.size(), c.count);
        if (c.count == 2) {
            EXPECT_EQ(essences[0]->m_sourceType, uint32_t(OBJECTTYPE_MOLE_OSTREL_BOSS));
            EXPECT_EQ(essences[1]->m_sourceType, uint32_t(OBJECTTYPE_TINKER_OSTREL_BOSS));
            // Slots 1 and 5 show how the machine is laid out in rows of four. Slot 1 lies at x
            // -28.3 + 2.5 = -25.8 and y 22 from the machine's point; slot 5 has the same x, as 5 %
            // 4 is 1, but is one row down at y 19.
            for (const auto& [essence, slot] : {std::pair<PlagueEssence*, int>{essences[0], 1}, {essences[1], 5}}) {
                qzVec3 machine;
                m_env->m_pSpawnManager->GetNamedPointPosition(NPCBehaviorLabHub::kMachinePoint, machine);
                const qzVec3 expected = machine + qzVec3(-28.3f + 2.5f * float(slot % 4), 22.0f - 3.0f * float(slot / 4), 0.0f);
                EXPECT_NEAR(essence->GetPosition().x, expected.x, 1e-3f);
                EXPECT_NEAR(essence->GetPosition().y, expected.y, 1e-3f);
                EXPECT_EQ(essence->m_stateMachine.m_requestedState, 28);
            }
        }
        (void)hub;
        m_npc->MarkDead();
        // The essences are separate entities and would otherwise be counted again in the next
        // case.
        for (PlagueEssence* essence : essences) essence->Kill();
        Step();
    }
}

TEST_F(NPCLabHubTest, ASecondMonaInTheLevelRemovesItself) {
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    NPCBehaviorLabHub* first = Hub(GAMESTATE_PLAINS);
    // Kept because the second call to Hub replaces m_npc.
    NPC* firstNpc = m_npc;
    Hub(GAMESTATE_PLAINS);
    // The second one is marked dead during its own set-up, with no frame in between, so the two
    // never run side by side.
    EXPECT_TRUE(m_npc->IsDead());
    EXPECT_FALSE(firstNpc->IsDead());
    Step(2);
    EXPECT_FALSE(firstNpc->IsDead());
    EXPECT_EQ(first->SceneMachine().GetState(), 0) << "the first one runs its arrival";
}

TEST_F(NPCLabHubTest, ThePillarArrivalRunsOnlyOnTheVisitsFirstSetUp) {
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    Hero();
    {
        // Mark 1, a respawn: the hub loop, state 1, begins on the first frame and no pillar is
        // made.
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
        Step();
        EXPECT_EQ(hub->SceneMachine().GetState(), 1);
        EXPECT_EQ(PillarCount(hub), 0);
        // Without this the hub made below would find a Mona in the level and remove itself.
        m_npc->MarkDead();
        Step();
    }
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 0.0f);
    Step();
    EXPECT_EQ(hub->SceneMachine().GetState(), 0);
    EXPECT_EQ(PillarCount(hub), 6);
    // The arrival is still on after 2.5 s and over by 3.5 s, when its six pillars have gone too.
    Step(Seconds(2.5f));
    EXPECT_EQ(hub->SceneMachine().GetState(), 0) << "the pillars settle first";
    Step(Seconds(1.0f));
    EXPECT_EQ(hub->SceneMachine().GetState(), 1);
    EXPECT_EQ(PillarCount(hub), 0);
}

TEST_F(NPCLabHubTest, TheCampfireWalkUpStopsTheAlchemistInItsWindow) {
    struct Case {
        float dx;
        bool left, right, talks;
    };
    // Distances of the hero from Mona. Beyond the window he is made to walk left, short of it to
    // walk right, and inside it he stops and the talk begins. The near edge lies between 3.9 and
    // 4.0, the far one between 9.5 and 9.7.
    const Case cases[] = {{12.0f, true, false, false}, {9.7f, true, false, false}, {9.5f, false, false, true},
                          {4.0f, false, false, true},  {3.9f, false, true, false}, {-3.0f, false, true, false}};
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    Player* hero = Hero();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        // The same hero serves all cases, and a walk forced in the last one would still be on him.
        hero->ClearForcedInput();
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
        // The first step lets the hub enter its loop before the hero is moved and the walk-up is
        // requested.
        Step();
        hero->PlaceAt(qzVec3(m_npc->GetPosition().x + c.dx, 1.0f, 0.0f));
        Jump(hub, 3);
        Step();
        EXPECT_EQ(hero->HasForced(Player::kForcedLeft), c.left);
        EXPECT_EQ(hero->HasForced(Player::kForcedRight), c.right);
        EXPECT_EQ(hub->m_talkStarted != 0, c.talks);
        m_npc->MarkDead();
        Step();
    }
}

TEST_F(NPCLabHubTest, TheDescentWaitsForItsLastPillarPastItsTime) {
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    Hero();
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
    Step();
    // A pillar made by the test, because jumping to the descent skips the states that would have
    // made one. Its tip takes 7 s, longer than the descent itself.
    auto* pillar = new TransitionPillar(m_env.get());
    pillar->SetPosition(qzVec3(kHubX, -20.0f, 0.0f));
    pillar->StartTip(qzTween::kLinear, 7.0f, -5.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), pillar);
    // Placing it in one of the hub's slots is what makes the hub wait for it.
    qzEntityRef::Set(&hub->m_pillars[3], pillar);
    Jump(hub, 9);
    // At 6.0 s the pillar still moves and holds the state; at 7.2 s it has arrived, the descent
    // ends and the slot is empty.
    Step(Seconds(6.0f));
    EXPECT_EQ(hub->SceneMachine().GetState(), 9);
    Step(Seconds(1.2f));
    EXPECT_NE(hub->SceneMachine().GetState(), 9);
    EXPECT_EQ(hub->Pillar(3), nullptr);
}

// The king's topic talk after the machine's introduction: a "dropEssence" cue puts the essence in the hero's hands
// while the talk runs; without it the essence comes when the talk ends.
TEST_F(NPCLabHubTest, TheEssenceComesAtTheCueOrAtTheTalksEnd) {
    Hero();
    for (const bool cue : {true, false}) {
        SCOPED_TRACE(cue ? "cue" : "no cue");
        // The second argument is the row's cue. The two rounds use the same talk and differ only
        // in this.
        LoadTestDialogue(*m_folder, {cue ? TestDialogueRow("DEF_MonaCampfire_King_01", "dropEssence")
                                         : TestDialogueRow("DEF_MonaCampfire_King_01"),
                                     TestDialogueRow("DEF_MonaShop_01"), TestDialogueRow("DEF_MonaShop_RL_01")});
        Record().uProgressFlags = 0x2;
        // The bit for the machine's introduction is left out, which is what selects the scene
        // asserted below.
        Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_ZAVODUDOV);
        ASSERT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_MachineIntro);
        // Goes directly to the topic talk, past the arrival and the introduction's own talk.
        Jump(hub, 4);
        Step(2);
        ASSERT_FALSE(DialogueManager::Get().IsFinished()) << "the topic talk runs";
        // With the cue the essence is there now, although the talk has not ended; without it there
        // must be none yet.
        Step();
        EXPECT_EQ(hub->Essence() != nullptr, cue);
        // Ends the talk. In the round without a cue this is what brings the essence.
        DialogueManager::Get().SkipToEnd();
        DialogueManager::Get().ClearTrigger();
        Step(2);
        ASSERT_NE(hub->Essence(), nullptr);
        EXPECT_EQ(hub->Essence()->m_sourceType, uint32_t(OBJECTTYPE_KING_OSTREL_BOSS));
        EXPECT_NE(Record().uDialogueFlags & NPCBehaviorLabHub::kMachineIntroBit, 0u);
        // The essence is removed as well as the hub, so that the next round starts without one.
        hub->Essence()->Kill();
        m_npc->MarkDead();
        Step();
        DialogueManager::Get().Close();
    }
}

TEST_F(NPCLabHubTest, ACampfireTwoOrThreeTalkEndsInThePotionOnlyOnAFirstRun) {
    struct Case {
        uint32_t completed;
        int32_t next;
    };
    Hero();
    // A save that has never been completed goes on to state 26 for the potion; one completed
    // before returns to the hub loop, state 1.
    for (const Case& c : {Case{0, 26}, Case{1, 1}}) {
        SCOPED_TRACE(c.completed);
        Record().uProgressFlags = 0x82;
        Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit | NPCBehaviorLabHub::kMachineIntroBit;
        Record().uGameCompleteCount = c.completed;
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_ZAVODUDOV);
        ASSERT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_Campfire2);
        // Without a topic key there is no second talk to play, so state 4 moves on within the two
        // steps.
        hub->m_campfireKey.clear();
        Jump(hub, 4);
        Step(2);
        EXPECT_EQ(hub->SceneMachine().GetState(), c.next);
        m_npc->MarkDead();
        Step();
    }
}

// After a talk the hub keeps the hero's input off one frame more, so that the closing press does not act.
TEST_F(NPCLabHubTest, TheHubLoopGivesInputBackOnTheTalksSecondFrame) {
    LoadTestDialogue(*m_folder, {TestDialogueRow("DEF_MonaShop_01")});
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    Player* hero = Hero();
    // Mark 1 puts the hub in its loop on the next step, with no arrival to hold the input.
    Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
    Step();
    ASSERT_TRUE(DialogueManager::Get().Start("MonaShop_01", true));
    // The talk was started past the hub, so the input is switched off by hand, as it would be
    // during a talk.
    hero->SetInputEnabled(false);
    // The hub has to see the talk running for a frame before it can notice that it has ended.
    Step();
    DialogueManager::Get().SkipToEnd();
    Step();
    EXPECT_FALSE(hero->InputOn()) << "the frame the talk ended";
    Step();
    EXPECT_TRUE(hero->InputOn());
}

TEST_F(NPCLabHubTest, ResearchMakesItsCoinsByLevel) {
    struct Case {
        uint32_t level;
        int32_t state;
        float seconds;
        size_t coins;
    };
    // Levels 0 to 2 make 4 coins more each time: 4, 8 and 12 after 2 s. At level 3 the hub uses
    // state 12 instead, which has made 50 coins after 4.6 s.
    const Case cases[] = {{0, 11, 2.0f, 4}, {1, 11, 2.0f, 8}, {2, 11, 2.0f, 12}, {3, 12, 4.6f, 50}};
    Hero();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
        Record().uAlchemyRecipeLevel = c.level;
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
        Step();
        Jump(hub, c.state);
        Step(Seconds(c.seconds));
        EXPECT_EQ(Objects<OrbitCoin>(OBJECTTYPE_ORBIT_COIN).size(), c.coins);
        // Coins left over from this case would be added to the count of the next.
        for (OrbitCoin* coin : Objects<OrbitCoin>(OBJECTTYPE_ORBIT_COIN)) coin->Kill();
        m_npc->MarkDead();
        Step();
    }
}

TEST_F(NPCLabHubTest, TheThirdResearchLeavesThePandemoniumHintAndTheCoinCount) {
    LoadTestDialogue(*m_folder, {TestDialogueRow("DEF_MonaPandemonium_Hint_01")});
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    // At level 2 the research that now runs is the third.
    Record().uAlchemyRecipeLevel = 2;
    Record().uCoinCollectables = 137;
    Hero();
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
    auto* recipes = new RecipeMenu();
    // The recipe menu hangs on the NPC's talk, which is how the hub reaches it to report the new
    // level.
    m_npc->m_talk.m_shop = recipes;
    // The number shown in dialogue holds the price as soon as the hub is made. After the research
    // it changes to the 137 coins set above, so the hint shows the count and not the price.
    EXPECT_EQ(g_dialogueNumber, 80) << "the price of the third research";
    Step();
    Jump(hub, 11);
    // Brackets the end of the research: still in state 11 at 9.4 s, finished at 9.6 s.
    Step(Seconds(9.4f));
    EXPECT_EQ(hub->SceneMachine().GetState(), 11);
    Step(Seconds(0.2f));
    EXPECT_EQ(Record().uAlchemyRecipeLevel, 3u);
    EXPECT_STREQ(m_npc->m_talk.GetOverrideKey(), "MonaPandemonium_Hint_01");
    EXPECT_FALSE(DialogueManager::Get().IsFinished()) << "the hint opens at once";
    EXPECT_EQ(g_dialogueNumber, 137);
    EXPECT_EQ(recipes->m_newRecipeLevel, 3) << "the recipe menu marks the last research's parts as new";
}

// "start" after 0.2 s cuts to the closing poses at 1.0 s, and the research ends 0.8 s after that.
TEST_F(NPCLabHubTest, StartDuringResearchSkipsToItsEnd) {
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    Hero();
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
    Step();
    Jump(hub, 11);
    // Half a second is past the 0.2 s before which "start" is not taken.
    Step(Seconds(0.5f));
    // Pressed and then let go, so that the skip has to run on by itself.
    StepHolding(2, {kPadStart});
    StepHolding(Seconds(0.6f), {});
    EXPECT_TRUE(m_npc->m_sprite->IsSequence("laughHandClosed"));
    EXPECT_EQ(hub->SceneMachine().GetState(), 11);
    // The steps come to about 1.9 s in all, while the uncut research is still running at 9.4 s.
    // The level must rise even though most of the scene was skipped.
    Step(Seconds(0.8f));
    EXPECT_EQ(hub->SceneMachine().GetState(), 1);
    EXPECT_EQ(Record().uAlchemyRecipeLevel, 1u);
}

TEST_F(NPCLabHubTest, ThePotionRaisesTheHealthUpgradeToThreeAtMost) {
    struct Case {
        uint32_t before, after;
    };
    Hero();
    // A normal step from 0 to 1, the last useful one from 2 to 3, and 3, which stays at 3.
    for (const Case& c : {Case{0, 1}, Case{2, 3}, Case{3, 3}}) {
        SCOPED_TRACE(c.before);
        Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
        Record().uPlayerHealthUpgrade = c.before;
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
        Step();
        // Starts the potion's scene directly; by 4.2 s it is over and the hub is back in its loop.
        Jump(hub, 27);
        Step(Seconds(4.2f));
        EXPECT_EQ(Record().uPlayerHealthUpgrade, c.after);
        EXPECT_EQ(hub->SceneMachine().GetState(), 1);
        m_npc->MarkDead();
        Step();
    }
}

// After the automatic 0.3 s an attempt needs 0.2 s of "left" in all; letting go pauses the count.
TEST_F(NPCLabHubTest, AStuckLeverAttemptCountsOnlyTheTimeLeftIsHeld) {
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    Hero();
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
    Step();
    Jump(hub, 19);
    // Nothing is held, so the count runs up by itself to 0.3 s and stops there.
    StepHolding(Seconds(0.4f), {});
    EXPECT_NEAR(hub->m_holdAccumulator, 0.3f, 0.02f);
    // Worked out in frames: 6 held here are 0.1 s, the 60 with nothing held add nothing, and 7
    // more below make 13, or 0.217 s, which passes the 0.2 s needed.
    StepHolding(Seconds(0.1f), {kPadLeft});
    StepHolding(Seconds(1.0f), {});
    EXPECT_EQ(hub->m_stuckAttempt, 0) << "released after 0.1 s";
    StepHolding(Seconds(0.12f), {kPadLeft});
    EXPECT_EQ(hub->m_stuckAttempt, 1);
}

// The blackout of campfire 3 covers the view on most flash counts and turns the lights dark with it.
TEST_F(NPCLabHubTest, TheBlackoutCoversTheViewAndDarkensTheLights) {
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    Hero();
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
    Step();
    Jump(hub, 20);
    // Over 30 frames, sorts each one by its light colour. Both tallies matter: a blackout that
    // never flickered would leave lit at 0.
    int dark = 0, lit = 0;
    for (int i = 0; i < Seconds(0.5f); ++i) {
        Step();
        (LightColour() == 0xFF0A0204u ? dark : lit) += 1;
    }
    EXPECT_GT(dark, lit);
    EXPECT_GT(lit, 0) << "counts 1 and 3 show the room";
}

// Campfire 2: the pillar climbs only while the alchemist presses, halts in between, and its progress ends at 1.
TEST_F(NPCLabHubTest, ThePillarClimbMovesOnlyWhilePressedAndEndsAtOne) {
    // With the machine already introduced and the hub entered from zavodudov, this save gives the
    // campfire 2 scene.
    Record().uProgressFlags = 0x82;
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit | NPCBehaviorLabHub::kMachineIntroBit;
    Hero();
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_ZAVODUDOV);
    // Time for the scene to reach the climb, state 14, by itself.
    Step(Seconds(1.6f));
    ASSERT_EQ(hub->SceneMachine().GetState(), 14);
    TransitionPillar* pillar = hub->Pillar(0);
    ASSERT_NE(pillar, nullptr);
    Step(Seconds(0.5f));
    EXPECT_EQ(pillar->GetProgress(), 0.0f) << "no press, no climb";
    // One frame with the button down, then half a second with it up: a single press keeps the
    // pillar moving for a while after the button is let go.
    StepHolding(1, {kPadA});
    StepHolding(Seconds(0.5f), {});
    const float pressed = pillar->GetProgress();
    EXPECT_GT(pressed, 0.0f);
    // Long enough for the time bought by that press to run out, so that the next half second must
    // show no movement at all.
    StepHolding(Seconds(1.5f), {});
    const float halted = pillar->GetProgress();
    StepHolding(Seconds(0.5f), {});
    EXPECT_EQ(pillar->GetProgress(), halted) << "halted once the mash time ran out";
    // 90 presses of one frame each, with one frame between them so that each counts as new: 3 s of
    // mashing. The progress must stop at exactly 1 however many presses follow.
    for (int i = 0; i < Seconds(1.5f); ++i) {
        StepHolding(1, {kPadA});
        StepHolding(1, {});
    }
    EXPECT_EQ(pillar->GetProgress(), 1.0f);
    EXPECT_GE(hub->SceneMachine().GetState(), 16) << "the surprise";
}

TEST_F(NPCLabHubTest, CampfireFourKeepsPercysPillarUntilItsSecondState) {
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit | NPCBehaviorLabHub::kMachineIntroBit;
    Hero();
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
    Step();
    // The scene's fields are filled in by hand, because this hub was set up as a plain respawn and
    // would have picked no campfire.
    hub->m_hubScene = NPCBehaviorLabHub::kScene_Campfire4;
    hub->m_campfireKey = "MonaCampfire_Black_01";
    // An essence is marked as waiting on purpose, so that the end of the test can show that this
    // scene drops it instead of handing it over.
    hub->m_essenceToPresent = 1;
    hub->m_campfireBoss = OBJECTTYPE_KING_OSTREL_BOSS;
    Jump(hub, 23);
    // State 23 leads to 24 within 3.2 s. By then only slot 1 is filled; its pillar goes during the
    // second state.
    Step(Seconds(3.2f));
    ASSERT_EQ(hub->SceneMachine().GetState(), 24);
    EXPECT_EQ(PillarCount(hub), 1);
    EXPECT_NE(hub->Pillar(1), nullptr) << "Percy's pillar stays";
    Step(Seconds(3.5f));
    EXPECT_EQ(PillarCount(hub), 0);
    Step(Seconds(0.5f));
    EXPECT_TRUE(Objects<PlagueEssence>(OBJECTTYPE_PLAGUE_ESSENCE).empty()) << "its topic talk hands nothing over";
    EXPECT_EQ(hub->m_essenceToPresent, 0);
}

// Without music the dance clocks by the scene's time: three beats a second.
TEST_F(NPCLabHubTest, TheDanceBeatsOnTheScenesTimeWithoutMusic) {
    Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_ALCHEMY_LAB, 1.0f);
    Step();
    Jump(hub, 15);
    // The extra frame is the one on which the requested state is entered.
    Step(Seconds(2.0f) + 1);
    EXPECT_NEAR(hub->m_danceClock, 2.0f, 0.02f);
    // 2 s at three beats a second.
    EXPECT_EQ(hub->m_beats + 0, 6);
}

TEST_F(NPCLabHubTest, TheDanceAchievementNeverUnlocksInTheCredits) {
    for (const int32_t current : {int32_t(GAMESTATE_ALCHEMY_LAB), int32_t(GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST)}) {
        SCOPED_TRACE(current);
        Record().uDialogueFlags = NPCBehaviorLabHub::kFirstTalkBit;
        // The old watch is destroyed before the new one is made, so that the two are never there
        // together and the unlocks are gathered afresh.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
        NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, current, 1.0f);
        Step();
        // Moves the dance clock far ahead instead of letting the dance run for minutes.
        hub->m_clockOffset = 200.0f;
        // UpdateDance is called directly and not through the hub's own update, so the frame time
        // it relies on has to be given here.
        hub->m_dt = kStep;
        // Several calls past the goal must still unlock the achievement only once in the lab, and
        // not at all in the credits.
        for (int i = 0; i < 3; ++i) hub->UpdateDance();
        const auto& unlocked = qzUnlockWatch::Unlocked();
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), uint32_t(NPCBehaviorLabHub::kDanceAchievement)),
                  current == GAMESTATE_ALCHEMY_LAB ? 1 : 0);
        m_npc->MarkDead();
        Step();
    }
}

// The village at 3 s: a character answering both names runs once; the list keeps the first fifteen.
TEST_F(NPCLabHubTest, TheEndingsRunnersJoinOnceAndFifteenAtMost) {
    WriteBank("npcs/villager.anb", fixture::StillsBank({"idle", "walk"}));
    // Makes a villager under the given name; with both set he answers to "run" and to "runOff",
    // whatever name his point carries.
    auto villager = [&](const char* name, float x, bool both) {
        qzSpawnPoint* point = MakeKeyedPoint({{NPC::kAnimProperty, "npcs/villager.anb"}, {NPC::kNameProperty, name}});
        NPC* npc = both ? new TwoNamedNPC(m_env.get(), point, qzVec3(x, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0)
                        : new NPC(m_env.get(), point, qzVec3(x, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    };
    villager("both", 5.0f, true);
    for (int i = 0; i < 3; ++i) villager("runOff", 6.0f + float(i), false);
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_CINEMA_ENDING_FLYBY_START, 0.0f);
    ASSERT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_EndingVillage);
    // The hub looks for its runners at 3 s.
    Step(Seconds(3.1f));
    // One villager with both names and three others make 4; counting him once for each name would
    // give 5.
    EXPECT_EQ(hub->RunnerCount(), 4);
    // With the 4 already listed, 16 more would make 20, so the limit of fifteen has to cut some
    // off.
    for (int i = 0; i < 16; ++i) villager("run", 10.0f + float(i), false);
    // Sets the scene's time back to just before 3 s, so that the search for runners happens a
    // second time over characters already listed.
    hub->SceneMachine().m_timeInState = 2.9f;
    Step(Seconds(0.2f));
    ASSERT_EQ(hub->RunnerCount(), NPCBehaviorLabHub::kRunnerMax);
    std::vector<qzEntity*> runners;
    // Sorting brings equal entities side by side, which is what std::unique needs to find any that
    // were listed twice.
    for (int32_t i = 0; i < hub->RunnerCount(); ++i) runners.push_back(hub->m_runners[i].entity.Get());
    std::sort(runners.begin(), runners.end());
    EXPECT_EQ(std::unique(runners.begin(), runners.end()), runners.end()) << "a second scan adds no one twice";
}

// From 14 s the village's painted layers step back one palette swap a second to the level's own; the potionarium
// layers and the lab's sky keep theirs.
TEST_F(NPCLabHubTest, TheVillagesPaletteFadeEndsAtTheLevelsOwn) {
    fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
    // A copy and not a reference, because the list it comes from is emptied on the next line.
    const fixture::LayerDesc base = layers.layers[0];  // the sky: every tile drawn
    layers.layers.clear();
    // One ordinary village layer, one that keeps its palette and the lab's sky, alike in
    // everything but the name, so the name alone decides which of them fades.
    for (const char* name : {"ground", "fog", NPCBehaviorLabHub::kSkyLayer}) {
        fixture::LayerDesc layer = base;
        layer.name = name;
        layers.layers.push_back(layer);
    }
    fixture::LevelDesc level;
    level.layers = {{"floor", 0x1, 0x2, {{-100, 0, 3000, 10, 0, 0}}}};
    // Replaces the stage from SetUp, which was built without painted layers.
    BuildStage(level, qzVec3(kHubX, 8.0f, 0.0f), &layers);
    // Set again because the stage has just been rebuilt.
    m_env->m_culling = 0;
    qzLayerManager* manager = m_env->GetLayerManager();
    const int32_t ground = manager->FindLayer("ground"), fog = manager->FindLayer("fog");
    const int32_t sky = manager->FindLayer(NPCBehaviorLabHub::kSkyLayer);
    ASSERT_TRUE(ground >= 0 && fog >= 0 && sky >= 0);
    // The ground layer must really have something to draw, or the swap read below would prove
    // little.
    ASSERT_TRUE(manager->HasBatches(ground));
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_CINEMA_ENDING_FLYBY_START, 0.0f);
    Step();
    // Skips almost to the start of the fade at 14 s.
    hub->SceneMachine().m_timeInState = 13.9f;
    Step(Seconds(0.2f));
    EXPECT_EQ(manager->GetPaletteSwap(ground), 4u);
    EXPECT_EQ(manager->GetPaletteSwap(fog), 0u);
    EXPECT_EQ(manager->GetPaletteSwap(sky), 0u);
    // The ground begins at swap 4 and loses one each second, so it reaches 0 at 18 s; these steps
    // end at about 18.3 s.
    Step(Seconds(4.2f));
    EXPECT_EQ(manager->GetPaletteSwap(ground), 0u);
}

TEST_F(NPCLabHubTest, TheWaltzTakesAPressOnlyAfterEighteenSeconds) {
    Hero();
    NPCBehaviorLabHub* hub = Hub(GAMESTATE_PLAINS, GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST, 0.0f);
    ASSERT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_Waltz);
    Step();
    ASSERT_EQ(hub->SceneMachine().GetState(), 36);
    // Begins at 17.5 s. The ten presses take 20 frames, a third of a second, and so end at about
    // 17.8 s, still too early to count.
    hub->SceneMachine().m_timeInState = 17.5f;
    for (int i = 0; i < 10; ++i) {
        StepHolding(1, {kPadA});
        StepHolding(1, {});
    }
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    // Twelve frames with nothing held carry the time past 18 s and make sure that the press after
    // them is a new one.
    StepHolding(Seconds(0.2f), {});
    StepHolding(1, {kPadA});
    // The press that counts only asks for the splash menu; TearDown withdraws the request.
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_SPLASH);
}

}  // namespace lab_hub_test
