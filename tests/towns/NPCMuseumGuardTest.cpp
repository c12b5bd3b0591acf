// The museum guard's trap door on a small stage: paid open, shut behind the party, open for good once the
// museum is cleared, and the reward that survives leaving the room.
#include <gtest/gtest.h>

#include <string>

#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "towns/GuardStageFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorMuseumGuard.h"
#include "support/qzDialogueFixture.h"

namespace museum_guard_test {

// Plays the guard by writing the active save record and placing heroes, then steps the stage and
// reads back the door's height, its raise and drop flags, the heroes' input and the achievement.
// SetUp must build the guard stage before Guard asks for a spawn point. m_point keeps that point
// between calls, so a second guard can take over where a killed one stood.
class NPCMuseumGuardTest : public GuardStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        BuildGuardStage(17.0f);
    }
    // A fresh spawn point unless asked to visit again.
    NPC* Guard(bool again = false) {
        // With again set the old point is reused along with what the last guard left on it; the
        // null check lets a first call pass true as well.
        if (!again || !m_point) m_point = GuardPoint("museumGuard");
        return GuardAt(m_point);
    }
    static NPCBehaviorMuseumGuard* Behavior(NPC* npc) { return npc->FindComponent<NPCBehaviorMuseumGuard>(); }

    qzSpawnPoint* m_point = nullptr;
};

TEST_F(NPCMuseumGuardTest, PaidTheDoorRisesAndShutsBehindThePartyWalkingTheStragglerIn) {
    auto* hero = AddHero(qzVec3(2.0f, 1.0f, 0.0f), 0);
    auto* partner = AddHero(qzVec3(3.0f, 1.0f, 0.0f), 1);
    SessionManager::Get()->m_playerCount = 2;
    NPC* npc = Guard();
    Step();
    // Read before the paid bit is set, so it serves as the baseline for the rise and for the later
    // shut checks.
    const float shut = DoorY();
    Slot().uDialogueFlags |= NPCBehaviorMuseumGuard::kPaidBit;
    Step(130);
    EXPECT_NEAR(DoorY() - shut, TrapDoor::kRise, 0.05f) << "the box rides up with the door";
    EXPECT_EQ(Behavior(npc)->m_door.m_raising, 0);

    // One hero goes deep inside while the other stays far behind, so the drop has to start with
    // the party split.
    hero->SetPosition(qzVec3(21.0f, 1.0f, 0.0f));
    partner->SetPosition(qzVec3(5.0f, 1.0f, 0.0f));
    Step();
    // Asserted because the loop below would check nothing if the door were not dropping.
    ASSERT_EQ(Behavior(npc)->m_door.m_dropping, 1);
    EXPECT_FLOAT_EQ(Behavior(npc)->RevisitMark(), 1.0f);
    for (int frame = 0; frame < 130 && Behavior(npc)->m_door.m_dropping; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(hero->InputOn());
        EXPECT_FALSE(partner->InputOn());
        // Once the partner has passed kWalkInside, the forced walk is no longer demanded of him.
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
    // The same 0x1F, five bits, ends the hunt for player type 0 but not for type 1, which needs
    // the nine bits of 0x1FF.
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
        // A new point per case, so a door shut in one case leaves no revisit mark for the next.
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
    // Set without the paid bit: the full rise is expected after a single step, where the paid door
    // above was given 130.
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
    // Killed while the achievement timer still runs, so the unlock has to come from his removal.
    npc->Kill();
    Step();
    EXPECT_TRUE(Unlocked(NPCBehaviorMuseumGuard::kAchievement)) << "left during the delay";
    DialogueManager::Get().Close();
}

}  // namespace museum_guard_test
