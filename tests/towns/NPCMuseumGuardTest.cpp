// The museum guard's trap door on a small stage: paid open, shut behind the party, open for good once the
// museum is cleared, and the reward that survives leaving the room.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "fixture/qzTrapBanks.h"
#include "objects/HeroStageFixture.h"
#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorMuseumGuard.h"
#include "support/qzDialogueFixture.h"
#include "support/qzUnlockWatch.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"

namespace museum_guard_test {

constexpr const char* kBank = "npcs/guard.anb";
constexpr float kPixels = 10.0f;

fixture::LevelRectDesc Rect(float x0, float y0, float x1, float y1) {
    return {static_cast<int32_t>(x0 * kPixels), static_cast<int32_t>(-y1 * kPixels),
            static_cast<int32_t>((x1 - x0) * kPixels), static_cast<int32_t>((y1 - y0) * kPixels), 0, 0};
}

class NPCMuseumGuardTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(kBank, fixture::StillsBank({"idle", "talk"}, 0xFF808080u));
        fixture::LevelDesc level;
        // The floor and the door's box, standing at x 17..18 from the floor up.
        level.layers = {{"floor", 0x1, 0x2, {Rect(-10, -1, 40, 0)}},
                        {"collision_hard1", 0x1, 0x2 | 0x1, {Rect(17, 0, 18, 6)}}};
        BuildStage(level);
        m_env->m_culling = 0;
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
        Slot() = SaveSlotRecord();
    }
    void TearDown() override {
        m_unlocks.reset();
        HeroStageFixture::TearDown();
    }
    // A fresh spawn point unless asked to visit again.
    NPC* Guard(bool again = false) {
        if (!again || !m_point) m_point = MakeKeyedPoint({{NPC::kAnimProperty, kBank}, {"behavior", "museumGuard"}});
        auto* npc = new NPC(m_env.get(), m_point, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    static NPCBehaviorMuseumGuard* Behavior(NPC* npc) {
        return static_cast<NPCBehaviorMuseumGuard*>(npc->FindComponent(NPCBehaviorMuseumGuard::StaticTypeId()));
    }
    float DoorY() const {
        const qzLevel* level = m_env->GetLevel();
        return level->m_pCollisionBodies[1][0]->GetPosition().y;
    }
    static bool Unlocked(uint32_t index) {
        const auto& all = qzUnlockWatch::Unlocked();
        return std::find(all.begin(), all.end(), index) != all.end();
    }
    SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }

    qzSpawnPoint* m_point = nullptr;
    std::unique_ptr<qzUnlockWatch> m_unlocks;
};

TEST_F(NPCMuseumGuardTest, PaidTheDoorRisesAndShutsBehindThePartyWalkingTheStragglerIn) {
    auto* hero = AddHero(qzVec3(2.0f, 1.0f, 0.0f), 0);
    auto* partner = AddHero(qzVec3(3.0f, 1.0f, 0.0f), 1);
    SessionManager::Get()->m_playerCount = 2;
    NPC* npc = Guard();
    Step();
    const float shut = DoorY();
    Slot().uDialogueFlags |= NPCBehaviorMuseumGuard::kPaidBit;
    Step(130);
    EXPECT_NEAR(DoorY() - shut, TrapDoor::kRise, 0.05f) << "the box rides up with the door";
    EXPECT_EQ(Behavior(npc)->m_door.m_raising, 0);

    hero->SetPosition(qzVec3(21.0f, 1.0f, 0.0f));
    partner->SetPosition(qzVec3(5.0f, 1.0f, 0.0f));
    Step();
    ASSERT_EQ(Behavior(npc)->m_door.m_dropping, 1);
    EXPECT_FLOAT_EQ(Behavior(npc)->RevisitMark(), 1.0f);
    for (int frame = 0; frame < 130 && Behavior(npc)->m_door.m_dropping; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(hero->InputOn());
        EXPECT_FALSE(partner->InputOn());
        if (partner->GetPosition().x < NPCBehaviorMuseumGuard::kWalkInside) {
            EXPECT_TRUE(partner->HasForced(Player::kForcedRight)) << "the straggler is walked inside";
        }
        Step();
    }
    EXPECT_EQ(Behavior(npc)->m_door.m_dropping, 0);
    EXPECT_TRUE(hero->InputOn());
    EXPECT_NEAR(DoorY(), shut, 0.05f);
    RespawnRecord respawn;
    SessionManager::Get()->GetRespawnPoint(respawn);
    EXPECT_NEAR(respawn.m_y, hero->GetPosition().y - NPCBehaviorMuseumGuard::kRespawnDrop, 0.01f);

    // A later visit with the mark kept: the door stays shut.
    npc->Kill();
    Step();
    Guard(true);
    Step();
    EXPECT_NEAR(DoorY(), shut, 0.05f);
}

// Paid, with the hunt over, a player far inside never brings the door down.
TEST_F(NPCMuseumGuardTest, AFinishedHuntNeverShutsTheDoor) {
    struct Case {
        const char* name;
        uint32_t playerType, rooms;
        bool closes;
    };
    const Case cases[] = {
        {"four rooms", 0, 0x0F, true},
        {"all five rooms", 0, 0x1F, false},
        {"alchemist, five rooms", 1, 0x1F, true},
        {"alchemist, all nine ghosts", 1, 0x1FF, false},
    };
    auto* hero = AddHero(qzVec3(25.0f, 1.0f, 0.0f), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot() = SaveSlotRecord();
        Slot().uPlayerType = c.playerType;
        Slot().uGhostRoomsCleared = c.rooms;
        Slot().uDialogueFlags = NPCBehaviorMuseumGuard::kPaidBit;
        hero->SetPosition(qzVec3(25.0f, 1.0f, 0.0f));
        NPC* npc = Guard();
        Step();
        EXPECT_EQ(Behavior(npc)->m_door.m_dropping != 0, c.closes);
        npc->Kill();
        Step();
    }
}

TEST_F(NPCMuseumGuardTest, ClearedTheDoorOpensTheGuardPaysAndLeavingEarlyKeepsTheAchievement) {
    LoadTestDialogue(*m_folder, {TestDialogueRow(std::string("DEF_") + NPCBehaviorMuseumGuard::kThanksLine)});
    auto* hero = AddHero(qzVec3(2.0f, 1.0f, 0.0f), 0);
    NPC* npc = Guard();
    Step();
    const float shut = DoorY();
    const uint32_t money = hero->GetMoney();
    Slot().uProgressFlags |= NPCBehaviorMuseumGuard::kClearedBit;
    Step();
    EXPECT_NEAR(DoorY() - shut, TrapDoor::kRise, 0.05f) << "open at once";
    Step(60);
    EXPECT_EQ(hero->GetMoney(), money) << "not before the thanks are over";
    DialogueManager::Get().SkipToEnd();
    Step();
    EXPECT_EQ(hero->GetMoney(), money + 50);
    EXPECT_GT(Behavior(npc)->m_achievementTimer, 0.0f);
    EXPECT_FALSE(Unlocked(NPCBehaviorMuseumGuard::kAchievement));
    npc->Kill();
    Step();
    EXPECT_TRUE(Unlocked(NPCBehaviorMuseumGuard::kAchievement)) << "left during the delay";
    DialogueManager::Get().Close();
}

}  // namespace museum_guard_test
