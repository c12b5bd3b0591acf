// The alchemy lab's hub on the demo data as the alchemist meets it, the whole program in process: one boot for the
// suite (a qzDemoGameSuite).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "fixture/qzDemoHubWriter.h"
#include "fixture/qzDemoStageWriter.h"
#include "fixture/qzSaveWriter.h"
#include "fixture/qzSettingsWriter.h"
#include "media/DialogueManager.h"
#include "objects/PlagueEssence.h"
#include "player/Player.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGameSuite.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLabHub.h"
#include "qzAnimComponent.h"
#include "qzFileSettings.h"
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
    // A demo save's file as the active record.
    static SaveSlotRecord& DemoFile(uint32_t slot) {
        SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
        record = SaveSlotRecord();
        const fixture::Bytes bytes = fixture::WriteSettings(fixture::DemoSaveEntries());
        qzFileSettings document;
        document.Parse(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
        SaveData::ReadSlot(record, document, slot);
        return record;
    }
    // The "LAB" file: the alchemist's road, his first talk with the keeper ahead.
    static SaveSlotRecord& LabFile() { return DemoFile(fixture::kLabVisitSlot); }
    // Runs until the live hub's last essence rests (28), its keeper's talks pressed through.
    bool RunUntilEssenceRests() {
        return RunUntil(
            [] {
                const NPCBehaviorLabHub* live = LiveHub();
                const PlagueEssence* essence = live ? live->LastEssence() : nullptr;
                return essence && essence->GetState() == 28;
            },
            60 * 60);
    }
    // The King's essence rests at the machine's first slot.
    static void ExpectKingsEssenceInFirstSlot() {
        const PlagueEssence* essence = LiveHub()->LastEssence();
        EXPECT_EQ(essence->m_sourceType, uint32_t(OBJECTTYPE_KING_OSTREL_BOSS));
        const qzVec3 slot = LiveHub()->MachineSlotPoint(0);
        EXPECT_NEAR(essence->GetPosition().x, slot.x, 0.5f);
        EXPECT_NEAR(essence->GetPosition().y, slot.y, 1.0f);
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
    // The state entered anew; its hero (kept in m_hero), else null.
    Player* EnterState(int32_t state) {
        tqEnv* env = m_game.RunToState(state) ? tqWorld::TryGetEnv() : nullptr;
        m_hero = env ? env->m_pPlayer[0] : nullptr;
        return m_hero;
    }
    // The lab entered anew, the hero set down at the hub's room; his hub's keeper once she stands there, else null.
    NPCBehaviorLabHub* EnterHub() {
        if (!EnterState(GAMESTATE_ALCHEMY_LAB)) return nullptr;
        using namespace fixture;
        m_hero->PlaceAt(qzVec3(demo_stage::kEntryWidth + 2.0f, demo_stage::kFloorY + 2.0f, m_hero->GetPosition().z));
        return RunUntil([] { return LiveHub() != nullptr; }, 300) ? LiveHub() : nullptr;
    }
    // The alchemist's village entered anew and walked from the street, past the tower room, into the hub: right held,
    // a hop every second over what stands in the way, until the keeper stands there or he has walked past her place.
    // The keeper, else null.
    NPCBehaviorLabHub* WalkIntoVillageHub() {
        if (!EnterState(GAMESTATE_VILLAGE)) return nullptr;
        using namespace fixture;
        const float pastKeeper = demo_village::kInterludeLeft + demo_lab::kMonaX + 4.0f;
        for (int frame = 0; frame < 60 * 60 && !LiveHub() && m_hero->GetPosition().x < pastKeeper; ++frame) {
            m_hero->m_forcedInput[Player::kForcedRight] = 1;
            m_hero->m_forcedInput[Player::kForcedButtonA] = frame % 60 < 30 ? 1 : 0;
            m_game.m_app.RunFrame();
        }
        m_hero->m_forcedInput[Player::kForcedRight] = 0;
        m_hero->m_forcedInput[Player::kForcedButtonA] = 0;
        return LiveHub();
    }
    std::string HeroPlace() const {
        if (!m_hero) return "no hero";
        std::ostringstream out;
        out << "the hero at " << m_hero->GetPosition().x << " " << m_hero->GetPosition().y << ", input "
            << m_hero->InputOn() << ", hub state " << (LiveHub() ? LiveHub()->SceneMachine().GetState() : -1);
        return out.str();
    }

    Player* m_hero = nullptr;
};

}  // namespace

// The alchemist's first visit, on the "LAB" file: the keeper picks the first scene and pins the camera; her talk
// ends with its bit set, the pillars sink the floor with him and he stands on the lower lab's floor, his input
// given back.
TEST_F(LabHubDemo, TheFirstVisitPinsTheCameraAndSinksTheAlchemistToTheLowerLab) {
    SaveSlotRecord& record = LabFile();
    ASSERT_EQ(record.uPlayerType, uint32_t(PLAYERTYPE_PLAGUE));
    NPCBehaviorLabHub* hub = EnterHub();
    ASSERT_NE(hub, nullptr) << "the keeper stands in the hub";
    EXPECT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_FirstVisit);
    EXPECT_FALSE(hub->PercyMode()) << "she meets him herself";
    EXPECT_TRUE(hub->m_sprite->IsSequence("tableIdle")) << "she is drawn at her table";
    EXPECT_TRUE(tqWorld::TryGetEnv()->m_camera->IsOverrideActive()) << "the first scene pins the camera";
    ASSERT_TRUE(RunUntil([&] { return (record.uDialogueFlags & NPCBehaviorLabHub::kFirstTalkBit) != 0; }, 60 * 20));
    Player* hero = m_hero;
    const bool landed = RunUntil(
        [&] {
            return hero->IsGrounded() && hero->InputOn() &&
                   hero->GetPosition().y < fixture::demo_lab::kLowerFloorY + 4.0f;
        },
        60 * 30);
    EXPECT_TRUE(landed) << HeroPlace();
}

// Back from zavodudov with the King's bit, her first talk done: the keeper's arrival carries the alchemist in on
// the pillars onto the hub's floor, her talk hands his essence over, and it comes to rest in the machine's first
// slot.
TEST_F(LabHubDemo, BackFromZavodudovTheKingsEssenceRestsInTheMachinesFirstSlot) {
    SaveSlotRecord& record = LabFile();
    ASSERT_NE(record.uProgressFlags & 0x2u, 0u) << "the King's bit";
    record.uDialogueFlags |= NPCBehaviorLabHub::kFirstTalkBit;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_ZAVODUDOV));
    NPCBehaviorLabHub* hub = EnterHub();
    ASSERT_NE(hub, nullptr) << "the keeper stands in the hub";
    EXPECT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_MachineIntro);
    ASSERT_TRUE(RunUntilEssenceRests()) << HeroPlace();
    EXPECT_GT(m_hero->GetPosition().y, fixture::demo_stage::kFloorY) << "the arrival leaves him on the hub's floor";
    ExpectKingsEssenceInFirstSlot();
}

// The "ESSENCE" file, whose keeper's first talk is done, after zavodudov's first clear (the King's bit set by it):
// the clear sends him to his own village, whose camera takes its other rooms, among them the keeper's hub past the
// tower room. Walked in there, her arrival carries him in and hands the King's essence over into the machine's
// first slot.
TEST_F(LabHubDemo, BackFromZavodudovInHisVillageTheKeepersHubTakesTheKingsEssence) {
    SaveSlotRecord& record = DemoFile(fixture::kEssenceSlot);
    ASSERT_EQ(record.uPlayerType, uint32_t(PLAYERTYPE_PLAGUE));
    ASSERT_EQ(record.uProgressFlags & 0x2u, 0u) << "zavodudov not cleared yet";
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_ZAVODUDOV));
    record.uProgressFlags |= 0x2u;
    NPCBehaviorLabHub* hub = WalkIntoVillageHub();
    EXPECT_TRUE(tqWorld::TryGetEnv()->m_camera->AreRoomsToggled());
    ASSERT_NE(hub, nullptr) << "the keeper stands in her hub; " << HeroPlace();
    EXPECT_EQ(hub->m_hubScene, NPCBehaviorLabHub::kScene_MachineIntro);
    ASSERT_TRUE(RunUntilEssenceRests()) << HeroPlace();
    using namespace fixture;
    EXPECT_GT(m_hero->GetPosition().y, demo_stage::kFloorY) << "the arrival leaves him on the hub's floor";
    EXPECT_GT(m_hero->GetPosition().x, demo_village::kInterludeLeft) << HeroPlace();
    ExpectKingsEssenceInFirstSlot();
    EXPECT_NE(record.uDialogueFlags & NPCBehaviorLabHub::kMachineIntroBit, 0u) << "the machine's introduction is kept";
}

// Before the keeper's first talk (no home-town story bit, which gives it) his village keeps its first rooms: walked
// past the tower room, no hub is built.
TEST_F(LabHubDemo, BeforeTheKeepersFirstTalkHisVillageHasNoHub) {
    SaveSlotRecord& record = DemoFile(fixture::kEssenceSlot);
    record.uProgressFlags &= ~fixture::kDemoSlotHomeTownBit;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_ZAVODUDOV));
    EXPECT_EQ(WalkIntoVillageHub(), nullptr) << HeroPlace();
    EXPECT_GT(m_hero->GetPosition().x, fixture::demo_village::kInterludeLeft) << "he walked into its place";
    EXPECT_FALSE(tqWorld::TryGetEnv()->m_camera->AreRoomsToggled());
}
