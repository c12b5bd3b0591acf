// The crumbled giant skeleton: it rises as a hero comes near and crumbles once he has gone, and its first talk
// lifts the level's door; back at it after that, it rises, speaks its outro and the door stands open already.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorImVorozer.h"
#include "towns/NPCTalkComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"

namespace crumbled_skeleton_test {

using Skeleton = NPCBehaviorImVorozer;
// Hero distances in this test are x offsets from this spot: 30 is out of the skeleton's reach, and
// kWakeReach - 0.5 is just inside it.
const qzVec3 kAt(10.0f, 0.0f, 0.0f);

// The door exists twice on this stage, as a collision layer that blocks and as a painted layer
// that moves. The skeleton has to drive both, so DoorLetsThrough reads the first and DoorY the
// second.
class NPCCrumbledSkeletonTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The pile's sequences and the standing ones lie in separate banks. Finding "idle" on the
        // sprite later therefore also shows that the skeleton has changed banks, since the
        // crumbled bank has no such sequence.
        WriteBank(Skeleton::kCrumbledBank,
                  fixture::StillsBank({"crumbleIntro", "crumbleIdle", "crumbleRumble", "crumbleOutro"}, 0xFF808080u));
        WriteBank(Skeleton::kStandingBank, fixture::StillsBank({"idle", "talk"}, 0xFF808080u));
        fixture::LevelDesc level;
        fixture::LevelLayerDesc door;
        door.name = Skeleton::kDoorCollision;
        // A category other than 0 makes the door start solid; DoorLetsThrough counts it as open
        // only when category and mask are both 0.
        door.category = 1;
        door.flags = 0x2;
        door.rects = {{300, -64, 16, 64, 0, 0}};
        level.layers = {door};
        BuildStage(level);
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        // One painted layer is enough: it is cut down to the first and renamed, so that the
        // skeleton's m_doorLayer refers to it.
        layers.layers.resize(1);
        layers.layers[0].name = Skeleton::kDoorLayer;
        LoadLayers(layers);
        m_env->m_culling = 0;
        // Rows carry the "DEF_" prefix while keys do not: the point's "talk" shows the row
        // "DEF_talk".
        LoadTestDialogue(*m_folder, {std::string("DEF_talk"), std::string("DEF_") + Skeleton::kOutroLine});
        m_hero = AddHero(kAt + qzVec3(30.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        // The dialogue manager is shared by the whole process, so a talk left open by a failed
        // test would run on into the next one.
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    NPC* Make() {
        qzSpawnPoint* point = MakeKeyedPoint({{NPC::kAnimProperty, Skeleton::kCrumbledBank}, {"behavior", "imVorozer"},
                                              {"dialog", "talk"}});
        auto* npc = new NPC(m_env.get(), point, kAt, qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    // Needs the door layer that SetUp builds, because the slot found is used as an index straight
    // away.
    bool DoorLetsThrough() const {
        const qzLevel* level = m_env->GetLevel();
        const int32_t slot = level->FindCollisionLayer(Skeleton::kDoorCollision);
        // Both start at 1, so a filter that was never written reads as a shut door rather than an
        // open one.
        uint32_t category = 1, mask = 1;
        level->m_pCollisionBodies[slot][0]->GetFilter(category, mask);
        return category == 0 && mask == 0;
    }
    float DoorY(const Skeleton* skeleton) const { return m_layers->GetLayerPosition(skeleton->m_doorLayer).y; }
    // The strongest shake the stage has asked for since the last call.
    float ShakeSinceLast() {
        // An update of zero length lets no time pass that could wear a shake down before it is
        // read.
        m_camera->Update(0.0f);
        const qzCameraShake* shake = m_camera->GetStrongestShake();
        const float intensity = shake ? shake->GetIntensity() : 0.0f;
        // Clearing makes each reading cover only what came after the last one; otherwise the
        // rumble would still be there when the door's shake is checked.
        m_camera->ClearShakes();
        return intensity;
    }
    player_test::TestPlayer* m_hero = nullptr;
};

TEST_F(NPCCrumbledSkeletonTest, ItRisesForANearHeroAndItsFirstTalkAloneShakesTheDoorOpen) {
    for (const bool doorOpen : {false, true}) {
        SCOPED_TRACE(doorOpen ? "back after the door opened" : "first visit");
        // The save record outlives the round, and the first round's talk sets kDoorOpenBit in it.
        // It must be set up before Make, since the door is checked before any frame has run.
        Slot() = SaveSlotRecord();
        if (doorOpen) Slot().uDialogueFlags = Skeleton::kDoorOpenBit;
        m_hero->SetPosition(kAt + qzVec3(30.0f, 0.0f, 0.0f));
        NPC* npc = Make();
        auto* skeleton = npc->FindComponent<Skeleton>();
        ASSERT_NE(skeleton, nullptr);
        EXPECT_EQ(DoorLetsThrough(), doorOpen);
        EXPECT_FLOAT_EQ(DoorY(skeleton), doorOpen ? Skeleton::kDoorOpenY : 0.0f);
        Step(30);
        EXPECT_EQ(skeleton->m_stateMachine.GetState(), Skeleton::kState_Lying) << "no hero within 14.4";
        // Drops whatever was asked for so far, so that the next reading belongs to the waking
        // alone.
        ShakeSinceLast();
        m_hero->SetPosition(kAt + qzVec3(Skeleton::kWakeReach - 0.5f, 0.0f, 0.0f));
        Step(2);
        EXPECT_EQ(skeleton->m_stateMachine.GetState(), Skeleton::kState_Rumbling);
        EXPECT_FLOAT_EQ(ShakeSinceLast(), doorOpen ? 0.0f : Skeleton::kRumbleShakeIntensity) << "the door's rumble";
        // Waits at most 120 frames and stops on the first standing one; the assertion after it
        // catches a skeleton that never gets up.
        for (int i = 0; i < 120 && skeleton->m_stateMachine.GetState() != Skeleton::kState_Standing; ++i) Step();
        ASSERT_EQ(skeleton->m_stateMachine.GetState(), Skeleton::kState_Standing) << "it rises either way";
        EXPECT_TRUE(npc->m_sprite->IsSequence("idle"));
        // EXPECT_STREQ takes a null pointer as equal only to another null: on a first visit there
        // must be no override at all, so that the point's own "talk" line plays.
        EXPECT_STREQ(npc->m_talk.GetOverrideKey(), doorOpen ? Skeleton::kOutroLine : nullptr);
        // Starts the talk without a button press.
        npc->m_talk.m_startNow = 1;
        Step(2);
        ASSERT_TRUE(npc->m_talk.m_talking);
        EXPECT_EQ(ShowingDialogueRow(), std::string("DEF_") + (doorOpen ? Skeleton::kOutroLine : "talk"));
        while (npc->m_talk.m_talking) {
            FinishTestDialogue();
            Step();
        }
        // One more frame for the behaviour to react to the end of the talk.
        Step();
        EXPECT_FLOAT_EQ(ShakeSinceLast(), doorOpen ? 0.0f : Skeleton::kDoorShakeIntensity) << "no second shake";
        EXPECT_TRUE(DoorLetsThrough());
        EXPECT_TRUE(Slot().uDialogueFlags & Skeleton::kDoorOpenBit);
        // 40 frames are 0.67 s, a little more than the half second the lift takes.
        Step(40);
        EXPECT_FLOAT_EQ(DoorY(skeleton), Skeleton::kDoorOpenY) << "lifted in half a second";
        EXPECT_STREQ(npc->m_talk.GetOverrideKey(), Skeleton::kOutroLine);
        // The hero gone for half a second, the bones fall back into their pile.
        m_hero->SetPosition(kAt + qzVec3(30.0f, 0.0f, 0.0f));
        // 25 frames are about 0.42 s, short of the half second, so he must still stand; the loop
        // below then allows a further second for the fall.
        Step(25);
        EXPECT_EQ(skeleton->m_stateMachine.GetState(), Skeleton::kState_Standing);
        for (int i = 0; i < 60 && skeleton->m_stateMachine.GetState() != Skeleton::kState_Lying; ++i) Step();
        EXPECT_EQ(skeleton->m_stateMachine.GetState(), Skeleton::kState_Lying);
        // The step after Kill lets the entity go before the next round puts a new skeleton on the
        // same spot.
        npc->Kill();
        Step();
    }
}

}  // namespace crumbled_skeleton_test
