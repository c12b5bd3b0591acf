// The performers: the reaper's ending teleporter, whose thrust moves only on its lunge frames, and the tower's
// dance partner, who walks co-op partners in once a talk and always ends his dance with the save.
#include "towns/NPCBehaviorBoltCredits.h"
#include "towns/NPCBehaviorDancerPartner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorTowerMinion.h"
#include "qzAnimComponent.h"

namespace npc_performer_test {
constexpr const char* kPerformerBank = "NPCs/performer.anb";

fixture::AnbProperty PerformerFlag(const char* name) { return {name, fixture::kAnbProperty_Bool, {1.0f}}; }

class NPCPerformerTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The thrust: six frames of 0.1 s, the second and the fifth lunging.
        fixture::AnbRecipe bank = fixture::StillsBank({"idle", "teleportInFlash", "fall", "idleCombat", "walk", "spin",
                                                       "danceTransition", "endHold", "dance1", "dance2", "end"});
        fixture::AnbSequence thrust = fixture::StillAnbSequence("thrust", 6);
        thrust.frames[1].properties.push_back(PerformerFlag("motion"));
        thrust.frames[4].properties.push_back(PerformerFlag("motion"));
        bank.sequences.push_back(thrust);
        WriteBank(kPerformerBank, bank);
        WriteBank(NPCBehaviorBoltCredits::kEffectBank, fixture::StillsBank({"teleportExplosion"}));
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
        Slot() = SaveSlotRecord();
        Slot().uPlayerType = PLAYERTYPE_VOROZER;
    }
    void TearDown() override {
        DialogueManager::Get().ClearTrigger();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    NPC* Make(const char* behavior, const qzVec3& at = qzVec3(10.0f, 2.0f, 0.0f)) {
        const std::vector<std::pair<const char*, const char*>> keys = {
            {NPC::kAnimProperty, kPerformerBank}, {NPC::kSequenceProperty, "idle"}, {"behavior", behavior}};
        auto* npc = new NPC(m_env.get(), MakeKeyedPoint(keys), at, qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
};

// Between the flash and the walk he thrusts twice; each thrust moves him only on its "motion" frames, 6 a
// second to the right, and the walk takes him left.
TEST_F(NPCPerformerTest, TheTeleportersThrustMovesOnlyOnFramesCarryingMotion) {
    AddStaticBox(qzVec3(10.0f, -1.0f, 0.0f), qzVec3(40.0f, 1.0f, 1.0f));
    NPC* npc = Make("boltCredits");
    auto* bolt = npc->FindComponent<NPCBehaviorBoltCredits>();
    ASSERT_NE(bolt, nullptr);
    Step();
    EXPECT_FALSE(npc->IsVisible()) << "unseen until his cue";
    int frames = 0;
    while (bolt->GetState() != NPCBehaviorBoltCredits::kState_Thrust && frames++ < 60 * 12) Step();
    ASSERT_EQ(bolt->GetState(), NPCBehaviorBoltCredits::kState_Thrust);
    EXPECT_TRUE(npc->IsVisible());
    // Two thrusts of 0.6 s whose lunge frames (two of six, 0.1 s each) move him at 6 a second: 2.4 in all.
    const float start = npc->GetPosition().x;
    int thrustFrames = 0;
    while (bolt->GetState() == NPCBehaviorBoltCredits::kState_Thrust && thrustFrames++ < 600) Step();
    EXPECT_EQ(bolt->GetState(), NPCBehaviorBoltCredits::kState_Stand);
    EXPECT_NEAR(float(thrustFrames) / 60.0f, 1.2f, 0.05f) << "two thrusts";
    EXPECT_NEAR(npc->GetPosition().x - start, 2.4f, 0.15f);
    for (int i = 0; i < 120 && bolt->GetState() != NPCBehaviorBoltCredits::kState_WalkOff; ++i) Step();
    ASSERT_EQ(bolt->GetState(), NPCBehaviorBoltCredits::kState_WalkOff);
    const float x = npc->GetPosition().x;
    Step(30);
    EXPECT_NEAR(npc->GetPosition().x, x - 4.5f * 0.5f, 0.1f);
}

// Co-op partners are walked to the dancer once per talk, and only once the tower's bit is earned.
TEST_F(NPCPerformerTest, CoopPartnersAreWalkedToTheDancerOnceATalkAfterTheTowersBit) {
    player_test::TestPlayer* first = AddHero(qzVec3(2.0f, 1.0f, 0.0f), 0);
    player_test::TestPlayer* second = AddHero(qzVec3(4.0f, 1.0f, 0.0f), 1);
    NPC* npc = Make("dancerSPQ");
    ASSERT_NE(npc->FindComponent<NPCBehaviorDancerPartner>(), nullptr);
    EXPECT_NE(npc->FindComponent<NPCBehaviorTowerMinion>(), nullptr) << "he rewards as a tower minion";
    EXPECT_EQ(std::string(npc->m_talk.GetOverrideKey()), "NPC_dancer1_01");
    auto walks = [&] {
        const bool walked = second->m_stateMachine.m_requestPending &&
                            second->m_stateMachine.m_requestedState == Player::kStateCinemaMove;
        second->m_stateMachine.m_requestPending = 0;
        return walked;
    };
    Step(5);
    EXPECT_FALSE(walks()) << "not before the tower's bit";
    Slot().uProgressFlags = NPCBehaviorDancerPartner::kWalkInProgress;
    Step();
    EXPECT_TRUE(walks());
    EXPECT_NEAR(second->m_cinemaWalkTarget.x, 10.0f - 1.6f, 1e-4f);
    EXPECT_FLOAT_EQ(first->m_cinemaWalkTarget.x, 0.0f) << "player 0 walks himself";
    Step(10);
    EXPECT_FALSE(walks()) << "once until the next talk";
    npc->m_talk.m_talking = true;
    Step();
    npc->m_talk.m_talking = false;
    Step();
    EXPECT_TRUE(walks()) << "a new talk walks them again";
}

// The dance's end: the reward bit (the armour) is granted only when not owned; the save and the beaten bit
// come either way, and the dancer leaves for good.
TEST_F(NPCPerformerTest, TheDanceEndsWithTheSaveAndItsBitWhetherOrNotTheRewardIsOwned) {
    // The save copies the working record into the active slot.
    const SaveSlotRecord stored = SaveManager::Get()->GetSlot(0);
    SaveManager::Get()->GetSlot(0) = SaveSlotRecord();
    SaveManager::Get()->SetActiveSlot(0);
    player_test::TestPlayer* hero = AddHero(qzVec3(2.0f, 1.0f, 0.0f), 0);
    hero->m_playerType = PLAYERTYPE_VOROZER;
    for (const bool owned : {false, true}) {
        SCOPED_TRACE(owned);
        SaveManager::Get()->GetSlot(0) = SaveSlotRecord();
        Slot() = SaveSlotRecord();
        Slot().uPlayerType = PLAYERTYPE_VOROZER;
        Slot().uPlayerUpgrades = owned ? 1u : 0u;
        hero->m_upgrades = 0;  // only the grant may set it
        hero->SetInputEnabled(true);
        NPC* npc = Make("dancerSPQ");
        auto* partner = npc->FindComponent<NPCBehaviorDancerPartner>();
        ASSERT_NE(partner, nullptr);
        partner->m_mode = NPCBehaviorDancerPartner::kMode_Dancing;
        partner->m_step = 12;
        partner->m_entered = 1;
        int frames = 0;
        while (!npc->IsDead() && frames++ < 600) {
            Step();
            DialogueManager::Get().SkipToEnd();
        }
        EXPECT_TRUE(npc->IsDead());
        EXPECT_NE(Slot().uDialogueFlags & NPCBehaviorDancerPartner::kBeatenBit, 0u);
        EXPECT_NE(SaveManager::Get()->GetSlot(0).uDialogueFlags & NPCBehaviorDancerPartner::kBeatenBit, 0u) << "saved";
        EXPECT_EQ(hero->m_upgrades & 1u, owned ? 0u : 1u) << "granted only when not owned";
        EXPECT_TRUE(hero->InputOn());
        NPC* again = Make("dancerSPQ");
        EXPECT_TRUE(again->IsDead()) << "beaten once, gone for good";
        Step();
    }
    SaveManager::Get()->GetSlot(0) = stored;
}

}  // namespace npc_performer_test
