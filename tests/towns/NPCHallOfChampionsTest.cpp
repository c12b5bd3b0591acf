// The Hall of Champions guard on a small stage: the door as the hall counter finds it, the trap, the result talk's
// best time, and the last visit's roll-back.
#include <gtest/gtest.h>

#include <string>

#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "towns/GuardStageFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorHallOfChampions.h"
#include "support/qzDialogueFixture.h"

namespace hall_of_champions_test {

// The hall's progress is one session counter, and the guard acts on its value when he is made and
// while he updates. The tests write the counter directly to place him at a given point of the
// hunt, then read back the value he moves it to.
class NPCHallOfChampionsTest : public GuardStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The door's box at x 11..12, left of where the trap springs.
        BuildGuardStage(11.0f);
        LoadTestDialogue(*m_folder, {TestDialogueRow("DEF_HallOfChamps_04"), TestDialogueRow("DEF_HallOfChamps_10"),
                                     TestDialogueRow("DEF_HallOfChamps_11"), TestDialogueRow("DEF_HallOfChamps_13"),
                                     TestDialogueRow("DEF_HallOfChamps_05_02")});
        Slot().uPlayerType = 1;
        // The session outlives a test, so the counter is zeroed here and again in TearDown.
        SessionManager::Get()->m_museumValue = 0;
        // Taken before there is a guard. The door's heights are compared with this one: equal is
        // shut, higher by TrapDoor::kRise is open.
        m_shut = DoorY();
    }
    void TearDown() override {
        DialogueManager::Get().Close();
        SessionManager::Get()->m_museumValue = 0;
        GuardStageFixture::TearDown();
    }
    NPC* Guard() { return GuardAt(GuardPoint("museumGuardPlague")); }
    static NPCBehaviorHallOfChampions* Behavior(NPC* npc) { return npc->FindComponent<NPCBehaviorHallOfChampions>(); }
    // Returns a reference, so a test can assign the counter as well as read it.
    static int32_t& Counter() { return SessionManager::Get()->m_museumValue; }

    float m_shut = 0.0f;
};

TEST_F(NPCHallOfChampionsTest, TheDoorStartsAsTheCounterAndTheOpenHallFindIt) {
    struct Case {
        const char* name;
        int32_t counter;
        uint32_t progress;
        bool raised;
        int32_t counterAfter;
        const char* line;
    };
    // The door is up only on the first visit. With the hall already open, or with counter 2, it
    // starts shut and the counter moves to 3.
    const Case cases[] = {
        {"first visit", 0, 0, true, 0, ""},
        {"open hall, counter 0", 0, NPCBehaviorHallOfChampions::kOpenBit, false, 3, "HallOfChamps_05_02"},
        {"back from the first hunt", 2, 0, false, 3, "HallOfChamps_05_02"},
    };
    AddHero(qzVec3(-3.0f, 1.0f, 0.0f), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slot().uProgressFlags = c.progress;
        // Flags and counter have to be in place before Guard(), because the door and the counter
        // are checked without a step in between.
        Counter() = c.counter;
        NPC* npc = Guard();
        EXPECT_NEAR(DoorY() - m_shut, c.raised ? TrapDoor::kRise : 0.0f, 0.01f);
        EXPECT_EQ(Counter(), c.counterAfter);
        const char* key = npc->m_talk.GetOverrideKey();
        if (c.counter != 2) {
            // A missing override key comes back as null and is turned into the empty string, which
            // stands for "no line of its own" in the cases.
            EXPECT_EQ(std::string(key ? key : ""), c.line);
        }
        EXPECT_NE(Slot().uDialogueFlags & 0x800u, 0u);
        npc->Kill();
        Step();
    }
}

// Back from a later hunt: the best time in whole seconds and the achievement for the limit or less.
TEST_F(NPCHallOfChampionsTest, TheResultTalkKeepsTheBestTimeAndRewardsTheLimit) {
    struct Case {
        uint32_t best;
        float clock;
        uint32_t bestAfter;
        bool achievement;
    };
    // Fractions are cut off for the stored time: 150.7 becomes 150. The achievement looks at the
    // clock before that: 210.5 is also stored as 210 but is over the limit and unlocks nothing.
    const Case cases[] = {
        {0, 150.7f, 150, true},     // none yet: always replaced
        {120, 150.0f, 120, true},   // slower never replaces faster
        {200, 150.0f, 150, true},
        {0, 210.0f, 210, true},     // exactly the limit
        {0, 210.5f, 210, false},
    };
    AddHero(qzVec3(-3.0f, 1.0f, 0.0f), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        // The list of unlocks gathers over the cases, so an earlier achievement would otherwise
        // count for a later one.
        qzUnlockWatch::Unlocked().clear();
        Slot().rStats[NPCBehaviorHallOfChampions::kBestTimeStat] = c.best;
        SessionManager::Get()->m_clockTime = c.clock;
        Counter() = 7;
        NPC* npc = Guard();
        EXPECT_EQ(Slot().rStats[NPCBehaviorHallOfChampions::kBestTimeStat], c.bestAfter);
        EXPECT_EQ(Unlocked(NPCBehaviorHallOfChampions::kAchievementFast), c.achievement);
        // The reward is the same in each case, however slow the hunt was.
        EXPECT_EQ(npc->m_talk.m_moneyReward, 750);
        EXPECT_EQ(Counter(), 3);
        npc->Kill();
        Step();
    }
}

TEST_F(NPCHallOfChampionsTest, ReArmedTheDoorRisesOnlyOnFramesThatTakeTime) {
    AddHero(qzVec3(-3.0f, 1.0f, 0.0f), 0);
    Slot().uProgressFlags = NPCBehaviorHallOfChampions::kOpenBit;
    // Nine rooms marked as cleared, so that the reset below has something to clear.
    Slot().uGhostRoomsCleared = 0x1FF;
    NPC* npc = Guard();
    NPCBehaviorHallOfChampions* guard = Behavior(npc);
    // Set after the guard is made, because making him with the hall open moves the counter to 3.
    Counter() = 4;
    // An update without time may arm the door but must not move it. The second one shows that this
    // also holds once the door is already rising.
    guard->Update(0.0f);
    EXPECT_EQ(guard->m_door.m_raising, 1);
    EXPECT_EQ(Slot().uGhostRoomsCleared, 0u) << "the rooms are reset for a new hunt";
    EXPECT_EQ(guard->m_door.m_offset.y, 0.0f) << "a frame without time moves nothing";
    guard->Update(0.0f);
    EXPECT_EQ(guard->m_door.m_offset.y, 0.0f);
    Step();
    EXPECT_NEAR(DoorY(), m_shut, 0.1f) << "the boxes took no velocity from it";
    // 125 frames are a little over 2 s, time enough for the full rise.
    Step(125);
    EXPECT_NEAR(DoorY() - m_shut, TrapDoor::kRise, 0.05f);
}

// Player 0 is carried on past spawn x + 8 and the door drops behind him past x + 12.8; a later run starts the clock.
TEST_F(NPCHallOfChampionsTest, TheTrapCarriesPlayerZeroInAndALaterRunStartsTheClock) {
    auto* hero = AddHero(qzVec3(-3.0f, 1.0f, 0.0f), 0);
    Slot().uProgressFlags = NPCBehaviorHallOfChampions::kOpenBit;
    NPC* npc = Guard();
    Counter() = 4;  // paid in the talk
    // Lets the door rise fully first, so that its later return to m_shut proves a drop.
    Step(125);
    // At 9 he is past the first mark but not the second, so he is only carried on; at 14 he is
    // past both and the trap springs.
    hero->SetPosition(qzVec3(9.0f, 1.0f, 0.0f));
    Step();
    EXPECT_TRUE(hero->HasForced(Player::kForcedRight));
    EXPECT_FALSE(hero->InputOn());
    hero->SetPosition(qzVec3(14.0f, 1.0f, 0.0f));
    Step();
    EXPECT_EQ(Behavior(npc)->m_sprung, 1);
    // Springing moves the counter from 4 to 5.
    EXPECT_EQ(Counter(), 5);
    EXPECT_EQ(hero->m_noMoneyDrop, 1);
    Step(125);
    EXPECT_NEAR(DoorY(), m_shut, 0.05f);
    EXPECT_TRUE(hero->InputOn());
    EXPECT_EQ(Behavior(npc)->m_clockRunning, 1);
    RespawnRecord respawn;
    SessionManager::Get()->GetRespawnPoint(respawn);
    // He comes back where the trap springs, on the inner side of the shut door.
    EXPECT_NEAR(respawn.m_x, npc->GetPosition().x + NPCBehaviorHallOfChampions::kSpringAt, 0.01f);
}

// A guard made at counter 8 keeps the slot as he finds it, with 100 money and 50 s of play time.
// By the time he goes the slot holds 900 and 80: the money returns to 100, the play time stays at
// 80.
TEST_F(NPCHallOfChampionsTest, LeavingTheLastVisitRollsTheSlotBackButKeepsThePlayTime) {
    AddHero(qzVec3(-3.0f, 1.0f, 0.0f), 0);
    Slot().uPlayerMoney = 100;
    Slot().fPlayTime = 50.0;
    Counter() = 8;
    NPC* npc = Guard();
    EXPECT_EQ(Counter(), 3) << "the talk moves it on";
    Slot().uPlayerMoney = 900;
    Slot().fPlayTime = 80.0;
    // Making the guard moved the counter on to 3, so it is put back to 8 for the moment he leaves.
    Counter() = 8;
    npc->Kill();
    Step();
    EXPECT_EQ(Slot().uPlayerMoney, 100u);
    EXPECT_EQ(Slot().fPlayTime, 80.0);
}

}  // namespace hall_of_champions_test
