// The gatekeeper: the walk in and the greeting on the first arrival, and the guard of a passage who carries a
// hero who slipped behind him back to his post and tells him to stay out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorEntranceDialog.h"
#include "towns/NPCTalkComponent.h"

namespace gatekeeper_test {

using Gatekeeper = NPCBehaviorEntranceDialog;
constexpr const char* kBank = "NPCs/gatekeeper.anb";
// The guard's reach and the heroes' places are measured from here; smaller x is in front of him,
// larger x behind.
const qzVec3 kPost(10.0f, 0.0f, 0.0f);

// Make builds a plain greeter or a guard. The save's kGreetedBit decides whether the walk-in runs,
// so the first test clears it before building him and the second sets it to go straight to guard
// duty.
class NPCGatekeeperTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(kBank, fixture::StillsBank({"idle", "walk", "talk", "celebrate"}, 0xFF808080u));
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
        std::vector<TestDialogueRow> rows;
        // Holds a row for each line the tests expect to see, because they tell the lines apart by
        // the row that is showing.
        for (const char* key : {Gatekeeper::kGreetLine, Gatekeeper::kGreetAgainLine, Gatekeeper::kStopLine,
                                Gatekeeper::kStayOutLines[0], Gatekeeper::kStayOutLines[1], Gatekeeper::kStayOutLines[2]}) {
            rows.emplace_back(std::string("DEF_") + key);
        }
        LoadTestDialogue(*m_folder, rows);
    }
    void TearDown() override {
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // Facing left, toward the heroes coming in from the left.
    NPC* Make(bool keepOut) {
        std::vector<std::pair<const char*, const char*>> keys{{NPC::kAnimProperty, kBank}, {"behavior", "entranceDialog"}};
        // Without this key he only greets; with it he also watches for heroes who get behind him.
        if (keepOut) keys.push_back({"keepout", "TRUE"});
        auto* npc = new NPC(m_env.get(), MakeKeyedPoint(keys), kPost, qzVec3(-1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    // The fixture's heroes run no states of their own: getting up from the guard's hold is set by hand.
    void HeroTakesRequestedState() { m_hero->m_stateMachine.m_state = m_hero->m_stateMachine.m_requestedState; }
    // State 0 with -1 as the request means that nothing is pending any more. The guard waits for
    // this before he speaks his stay-out line.
    void HeroGetsUp() {
        m_hero->m_stateMachine.m_state = 0;
        m_hero->m_stateMachine.m_requestedState = -1;
    }
    player_test::TestPlayer* m_hero = nullptr;
};

// The rounds share one hero but build a new gatekeeper over a new record, so no round sees the
// last one's greeting.
TEST_F(NPCGatekeeperTest, TheGreetingStartsWhenTheWalkInEndsOrAsSoonAsAHeroReachesAGuard) {
    struct Case {
        bool keepOut;
        float heroX;  // before the walk-in shift
        // Counted in steps from the creation of the gatekeeper, and compared with a tolerance of
        // one frame.
        int frames;   // until the greeting
        uint32_t progress = 0;
    };
    // The home town's stage bit (bit 23 of the progress flags) is not the greeting's.
    constexpr uint32_t kHomeTownBit = 0x800000;
    // 1.0 s of walking in at 60 frames a second; a guard's greeting comes as the hero is within his reach.
    m_hero = AddHero(qzVec3());
    // With the post at x 10, heroes placed at 0 are greeted after 60 frames by greeter and guard
    // alike. One placed at 15 is near enough to the guard at once, so his greeting comes after 1
    // frame. The last case repeats the first with the home town's bit set and must come out the
    // same.
    for (const Case c : {Case{false, kPost.x - 10.0f, 60}, Case{true, kPost.x - 10.0f, 60}, Case{true, kPost.x + 5.0f, 1},
                         Case{false, kPost.x - 10.0f, 60, kHomeTownBit}}) {
        SCOPED_TRACE(testing::Message() << c.heroX << " progress " << c.progress);
        // Also removes kGreetedBit, which the previous round's talk left set and which would
        // suppress this greeting.
        Slot() = SaveSlotRecord();
        Slot().uProgressFlags = c.progress;
        m_hero->SetPosition(qzVec3(c.heroX, 0.0f, 0.0f));
        NPC* npc = Make(c.keepOut);
        auto* keeper = npc->FindComponent<Gatekeeper>();
        // The shift and the loss of input are already there when Make returns, before any frame
        // has run.
        EXPECT_FLOAT_EQ(m_hero->GetPosition().x, c.heroX + Gatekeeper::kWalkInShift);
        EXPECT_FALSE(m_hero->InputOn());
        int frames = 0;
        // The cap of 120 frames, twice the longest wait expected, ends the loop if no greeting
        // ever comes.
        while (DialogueManager::Get().IsFinished() && frames < 120) {
            Step();
            ++frames;
            // Asked again after the step, because on the frame that opens the greeting the walk-in
            // is already over and its checks no longer hold.
            if (DialogueManager::Get().IsFinished()) {
                EXPECT_GT(keeper->m_greetingTimer, 0.0f);
                EXPECT_TRUE(m_hero->HasForced(Player::kForcedRight)) << "the heroes walk in";
            }
        }
        EXPECT_NEAR(frames, c.frames, 1);
        EXPECT_EQ(ShowingDialogueRow(), std::string("DEF_") + Gatekeeper::kGreetLine);
        EXPECT_FALSE(m_hero->HasForced(Player::kForcedRight));
        // The line for later talks is put in place while the first greeting is still showing.
        EXPECT_STREQ(npc->m_talk.GetOverrideKey(), Gatekeeper::kGreetAgainLine);
        // Both must be done: the talk component can still be talking when the manager has
        // finished, and the other way round.
        while (npc->m_talk.m_talking || !DialogueManager::Get().IsFinished()) {
            FinishTestDialogue();
            Step();
        }
        Step();
        EXPECT_TRUE(Slot().uInfoFlags & Gatekeeper::kGreetedBit);
        // Compares the whole word, so a greeting that recorded itself among the progress flags
        // would show up here.
        EXPECT_EQ(Slot().uProgressFlags, c.progress);
        EXPECT_TRUE(m_hero->InputOn());
        npc->Kill();
        Step();
    }
}

TEST_F(NPCGatekeeperTest, AHeroBehindTheGuardIsCarriedBackAndToldToStayOut) {
    // Already greeted, so there is no walk-in to take the hero's input or move him.
    Slot().uInfoFlags = Gatekeeper::kGreetedBit;
    m_hero = AddHero(qzVec3(kPost.x - 6.0f, 0.0f, 0.0f));
    NPC* npc = Make(true);
    auto* keeper = npc->FindComponent<Gatekeeper>();
    // Lower than the guard he is never stopped.
    m_hero->SetPosition(qzVec3(kPost.x + 6.0f, kPost.y - 2.0f, 0.0f));
    Step(5);
    EXPECT_EQ(keeper->m_guardState, Gatekeeper::kWatching);
    const int lines[] = {0, 1, 2, 2};
    for (const int line : lines) {
        SCOPED_TRACE(line);
        // 0.1 inside his reach, at his own height: being behind him is not enough to be stopped.
        m_hero->SetPosition(kPost + qzVec3(Gatekeeper::kReach - 0.1f, 0.0f, 0.0f));
        Step(2);
        EXPECT_EQ(keeper->m_guardState, Gatekeeper::kWatching) << "within his reach behind him";
        m_hero->SetPosition(kPost + qzVec3(Gatekeeper::kReach + 3.0f, 0.0f, 0.0f));
        Step();
        ASSERT_EQ(keeper->m_guardState, Gatekeeper::kStopping);
        EXPECT_FALSE(m_hero->InputOn());
        EXPECT_EQ(ShowingDialogueRow(), std::string("DEF_") + Gatekeeper::kStopLine);
        FinishTestDialogue();
        // Carrying the hero back takes a varying number of frames, so this waits for the release,
        // for 600 frames at most.
        for (int i = 0; i < 600 && keeper->m_guardState != Gatekeeper::kReleasing; ++i) {
            Step();
        }
        ASSERT_EQ(keeper->m_guardState, Gatekeeper::kReleasing);
        EXPECT_LE(npc->GetPosition().x, kPost.x);
        EXPECT_LT(m_hero->GetPosition().x, kPost.x + Gatekeeper::kReach) << "carried back";
        EXPECT_EQ(m_hero->m_stateMachine.m_requestedState, Gatekeeper::kReleasedState);
        // Puts the hero into the state the guard asked for, so that the next step can show the
        // guard holding back his line until the hero has left it.
        HeroTakesRequestedState();
        Step();
        EXPECT_EQ(ShowingDialogueRow(), "") << "not before he is up";
        HeroGetsUp();
        Step();
        EXPECT_EQ(ShowingDialogueRow(), std::string("DEF_") + Gatekeeper::kStayOutLines[line]);
        FinishTestDialogue();
        Step();
        EXPECT_EQ(keeper->m_guardState, Gatekeeper::kWatching);
        EXPECT_TRUE(m_hero->InputOn());
        // Carrying leaves the guard at his post or to the left of it; he is put back so that the
        // next round's offsets from kPost still hold.
        npc->SetPosition(kPost);
    }
}

}  // namespace gatekeeper_test
