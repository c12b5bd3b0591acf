// The alchemy lab's hub on the demo data as the alchemist meets it, the whole program in process: one boot for the
// suite (a qzDemoGameSuite).
#include <gtest/gtest.h>

#include <functional>

#include "fixture/qzDemoStageWriter.h"
#include "media/DialogueManager.h"
#include "objects/PlagueEssence.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGameSuite.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLabHub.h"
#include "qzGameCamera.h"

namespace {

class LabHubDemo : public qzDemoGameSuite {
protected:
    static NPCBehaviorLabHub* LiveHub() {
        NPCBehaviorLabHub* hub = nullptr;
        if (tqEnv* env = tqWorld::TryGetEnv()) {
            env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (!hub && !child->IsDead()) hub = child->FindComponent<NPCBehaviorLabHub>();
            });
        }
        return hub;
    }
    // Runs frames, an open line skipped to its end and pressed every 20 frames, until the condition holds.
    bool RunUntil(const std::function<bool()>& condition, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (condition()) return true;
            DialogueManager& dialogue = DialogueManager::Get();
            if (dialogue.IsInitialised() && !dialogue.IsFinished() && i % 20 == 0) {
                m_game.Press("buttonA");
            } else {
                m_game.m_app.RunFrame();
            }
        }
        return condition();
    }
};

}  // namespace

// The alchemist's first visit: the keeper picks the first scene and pins the camera; her talk ends with its bit
// set, the pillars sink the floor with him and he stands on the lower lab's floor, his input given back.
TEST_F(LabHubDemo, TheFirstVisitPinsTheCameraAndSinksTheAlchemistToTheLowerLab) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record.uPlayerType = PLAYERTYPE_PLAGUE;
    record.uDialogueFlags &= ~NPCBehaviorLabHub::kFirstTalkBit;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_ALCHEMY_LAB));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    Player* hero = env->m_pPlayer[0];
    ASSERT_NE(hero, nullptr);
    using namespace fixture;
    hero->PlaceAt(qzVec3(demo_stage::kEntryWidth + 2.0f, demo_stage::kFloorY + 2.0f, hero->GetPosition().z));
    ASSERT_TRUE(RunUntil([] { return LiveHub() != nullptr; }, 300)) << "the keeper stands in the hub";
    NPCBehaviorLabHub* hub = LiveHub();
    EXPECT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_FirstVisit);
    EXPECT_TRUE(env->m_camera->IsOverrideActive()) << "the first scene pins the camera";
    ASSERT_TRUE(RunUntil([&] { return (record.uDialogueFlags & NPCBehaviorLabHub::kFirstTalkBit) != 0; }, 60 * 20));
    const bool landed = RunUntil(
        [&] {
            return hero->IsGrounded() && hero->InputOn() && hero->GetPosition().y < demo_lab::kLowerFloorY + 4.0f;
        },
        60 * 30);
    EXPECT_TRUE(landed) << "the hero at " << hero->GetPosition().x << " " << hero->GetPosition().y << ", input "
                        << hero->InputOn() << ", hub state " << (LiveHub() ? LiveHub()->SceneMachine().GetState() : -1);
}

// Back from zavodudov with the King's bit: the keeper's arrival carries the alchemist in on the pillars, her talk
// hands his essence over, and it comes to rest in the machine's first slot.
TEST_F(LabHubDemo, BackFromZavodudovTheKingsEssenceRestsInTheMachinesFirstSlot) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record.uPlayerType = PLAYERTYPE_PLAGUE;
    record.uProgressFlags |= 0x2u;
    record.uDialogueFlags |= NPCBehaviorLabHub::kFirstTalkBit;
    record.uDialogueFlags &= ~NPCBehaviorLabHub::kMachineIntroBit;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_ZAVODUDOV));
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_ALCHEMY_LAB));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    Player* hero = env->m_pPlayer[0];
    ASSERT_NE(hero, nullptr);
    using namespace fixture;
    hero->PlaceAt(qzVec3(demo_stage::kEntryWidth + 2.0f, demo_stage::kFloorY + 2.0f, hero->GetPosition().z));
    ASSERT_TRUE(RunUntil([] { return LiveHub() != nullptr; }, 300)) << "the keeper stands in the hub";
    NPCBehaviorLabHub* hub = LiveHub();
    EXPECT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_MachineIntro);
    const bool rested = RunUntil(
        [] {
            const NPCBehaviorLabHub* live = LiveHub();
            const PlagueEssence* essence = live ? live->LastEssence() : nullptr;
            return essence && essence->GetState() == 28;
        },
        60 * 60);
    ASSERT_TRUE(rested) << "the hero at " << hero->GetPosition().x << " " << hero->GetPosition().y << ", hub state "
                        << (LiveHub() ? LiveHub()->SceneMachine().GetState() : -1);
    EXPECT_GT(hero->GetPosition().y, demo_stage::kFloorY) << "the arrival leaves him on the hub's floor";
    const PlagueEssence* essence = LiveHub()->LastEssence();
    EXPECT_EQ(essence->m_sourceType, uint32_t(OBJECTTYPE_KING_OSTREL_BOSS));
    const qzVec3 slot = LiveHub()->MachineSlotPoint(0);
    EXPECT_NEAR(essence->GetPosition().x, slot.x, 0.5f);
    EXPECT_NEAR(essence->GetPosition().y, slot.y, 1.0f);
}
