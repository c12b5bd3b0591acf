// The song-scroll collector: the line he picks, the exchange's pay and its queued sheet tosses at the totals,
// the sheet leaving his hand on the toss's eighth frame, and his run-in and leap onto his spot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "enemies/SkullObject.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorPercyScroll.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"

namespace scroll_collector_test {

using Collector = NPCBehaviorPercyScroll;
// Sets the scroll masks and flags in the active save record, builds the collector and follows his
// line, his pay, his tosses and his arrival. An exchange runs in order: the talk opens, its line
// raises the exchange trigger, the scrolls are paid for and counted as turned in, and the sheets
// are thrown after the talk has ended. SetUp loads the bank and the dialogue rows first, because
// the talk depends on both. Scrolls and the flags must be set before Make, as he picks his line
// while being built.
constexpr const char* kBank = "NPCs/percy.anb";  // his sheets are drawn from his bank

class NPCScrollCollectorTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        fixture::AnbRecipe bank =
            fixture::StillsBank({"idle", "walk", "talk", "read", "excited", "jumpRise", "jumpFall"}, 0xFF808080u);
        // Ten frames, so that the toss has a frame 7 to release the sheet on and goes on after it.
        bank.sequences.push_back(fixture::StillAnbSequence("toss", 10));
        bank.sequences.push_back(fixture::StillAnbSequence("paper", 2));
        WriteBank(kBank, bank);
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
        Slot() = SaveSlotRecord();
        std::vector<TestDialogueRow> rows;
        for (const char* key : {"songScrollsPercy_intro_01", "songScrollsPercy_complete_01", Collector::kTipLine}) {
            rows.emplace_back(std::string("DEF_") + key);
        }
        // The greeting offers the exchange too, so that one with nothing waiting can be asked for.
        for (const char* key :
             {"songScrollsPercy_scrollNew_01", "songScrollsPercy_scrollNewMulti_01", "songScrollsPercy_greet_01"}) {
            rows.emplace_back(std::string("DEF_") + key, Collector::kExchangeTrigger);
        }
        LoadTestDialogue(*m_folder, rows);
        m_hero = AddHero(qzVec3(-2.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    NPC* Make() {
        qzSpawnPoint* point = MakeKeyedPoint({{NPC::kAnimProperty, kBank}, {"behavior", "PercyScroll"}});
        auto* npc = new NPC(m_env.get(), point, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        return npc;
    }
    // Scrolls 0..turnedIn-1 handed in before, and `waiting` more found.
    static void Scrolls(int turnedIn, int waiting) {
        // Sets the n lowest bits, so low(3) is binary 111. From 64 on the full mask is returned
        // directly, because shifting a 64-bit value by 64 is undefined.
        const auto low = [](int n) { return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; };
        Slot().uSongScrollsTurnedIn = low(turnedIn);
        // The collected mask includes the scrolls already handed in: 9 and 3 give 0x1FF turned in
        // and 0xFFF collected, which leaves three bits waiting.
        Slot().uSongScrollsCollected = low(turnedIn + waiting);
    }
    static std::string Showing() {
        const DialogueManager& dialogue = DialogueManager::Get();
        // A finished dialogue counts as showing nothing, so its page is not asked for.
        if (dialogue.IsFinished()) return "";
        const char* row = dialogue.GetString(dialogue.GetPage(dialogue.GetCurrentPage()).row);
        return row ? row : "";
    }
    int Sheets() const {
        int n = 0;
        // Thrown sheets are SkullObject children of the root entity, so counting that type counts
        // the sheets still on the stage.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { n += dynamic_cast<SkullObject*>(e) != nullptr; });
        return n;
    }
    player_test::TestPlayer* m_hero = nullptr;
};

TEST_F(NPCScrollCollectorTest, AnExchangePaysForEachScrollAndQueuesATossPerTotalReached) {
    struct Case {
        int turnedIn, waiting, tosses;
    };
    // Going from 9 to 12 reaches one rewarded total and from 35 to 41 four of them; 12 with
    // nothing waiting and 4 to 5 reach none.
    for (const Case c : {Case{9, 3, 1}, Case{35, 6, 4}, Case{12, 0, 0}, Case{4, 1, 0}}) {
        SCOPED_TRACE(c.turnedIn);
        Scrolls(c.turnedIn, c.waiting);
        // Unmet, he would open with the intro, whose row carries no exchange trigger.
        Slot().uDialogueFlags = Collector::kMetBit;
        NPC* npc = Make();
        auto* collector = npc->FindComponent<Collector>();
        const uint32_t money = m_hero->GetMoney();
        npc->m_talk.m_startNow = 1;
        Step(2);
        ASSERT_TRUE(npc->m_talk.m_talking);
        Step(2);
        // With nothing waiting the exchange still runs but pays 0.
        EXPECT_EQ(m_hero->GetMoney(), money + uint32_t(c.waiting) * Collector::kPay);
        EXPECT_EQ(Collector::TurnedIn(), c.turnedIn + c.waiting);
        EXPECT_EQ(collector->m_tossCount, c.tosses);
        // With tosses queued the tip must not be showing yet.
        EXPECT_EQ(Showing() == "DEF_" + std::string(Collector::kTipLine), c.tosses == 0) << "the tip follows at once";
        // The talk ends; the sheets follow, each leaving the hand on the toss's frame 7, the talk locked meanwhile.
        while (npc->m_talk.m_talking || !DialogueManager::Get().IsFinished()) {
            DialogueManager::Get().SkipToEnd();
            Step();
        }
        int thrown = 0;
        // Eight seconds at most for up to four tosses; the count checked afterwards fails if they
        // did not finish.
        for (int i = 0; i < 60 * 8 && collector->m_tossCount > 0; ++i) {
            Step();
            // Asked again after the step, because that step may have ended the last toss and
            // unlocked the talk.
            if (collector->m_tossCount > 0) {
                EXPECT_FALSE(npc->m_talk.m_enabled);
            }
            const int now = Sheets();
            // A rise in the count marks the step a sheet left his hand. This relies on earlier
            // sheets still being on the stage, since one that vanished would hide the next throw.
            if (now > thrown) {
                EXPECT_TRUE(npc->m_sprite->IsSequence("toss"));
                EXPECT_EQ(npc->m_sprite->GetFrameIndex(), 7u) << "the toss's eighth frame";
                thrown = now;
            }
        }
        EXPECT_EQ(thrown, c.tosses);
        EXPECT_TRUE(npc->m_talk.m_enabled);
        npc->Kill();
        // The sheets are entities of their own, so they are removed too and the next case counts
        // from zero.
        m_env->GetRootEntity()->GetChildren().ForEach([](qzEntity* e) {
            if (auto* sheet = dynamic_cast<SkullObject*>(e)) sheet->Kill();
        });
        Step();
    }
}

TEST_F(NPCScrollCollectorTest, TheLineFollowsTheMetBitTheScrollsWaitingAndTheTotal) {
    struct Case {
        bool met;
        int turnedIn, waiting;
        const char* line;
        bool excited;
    };
    // Not having met him beats three waiting scrolls. Once met, one or two waiting choose the
    // single or the multi line, and with none waiting 40 turned in still greets while 41 is
    // complete.
    const Case cases[] = {
        {false, 0, 3, "songScrollsPercy_intro_01", false},
        {true, 5, 1, "songScrollsPercy_scrollNew_01", true},
        {true, 5, 2, "songScrollsPercy_scrollNewMulti_01", true},
        {true, 40, 0, "songScrollsPercy_greet_01", false},
        {true, 41, 0, "songScrollsPercy_complete_01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Scrolls(c.turnedIn, c.waiting);
        Slot().uDialogueFlags = c.met ? Collector::kMetBit : 0;
        NPC* npc = Make();
        ASSERT_NE(npc->m_talk.GetOverrideKey(), nullptr);
        EXPECT_STREQ(npc->m_talk.GetOverrideKey(), c.line);
        // The line can be read as soon as he is built; the pose is checked after a step.
        Step();
        EXPECT_EQ(npc->m_sprite->IsSequence("excited"), c.excited);
        npc->Kill();
        Step();
    }
}

TEST_F(NPCScrollCollectorTest, OnHisArrivalVisitHeRunsInFromTheRightAndLeapsOntoHisSpot) {
    // Set before Make, because he already stands off to the right with his talk off when the
    // constructor returns.
    Slot().uMapEncounterFlags = Collector::kArrivalBit;
    NPC* npc = Make();
    EXPECT_FALSE(npc->m_talk.m_enabled);
    EXPECT_TRUE(npc->IsFacingLeft());
    EXPECT_GT(npc->GetPosition().x, 20.0f) << "beyond the view's right edge";
    bool leapt = false;
    // The talk being enabled again is the sign that the arrival is over; ten seconds is the limit.
    for (int i = 0; i < 600 && !npc->m_talk.m_enabled; ++i) {
        Step();
        // Latched during the run, since he ends at height 0 and the final position would not show
        // a leap.
        leapt = leapt || npc->GetPosition().y > 1.0f;  // from below the view up over his spot
    }
    EXPECT_TRUE(leapt);
    EXPECT_TRUE(npc->m_talk.m_enabled);
    EXPECT_FALSE(npc->IsFacingLeft());
    EXPECT_FLOAT_EQ(npc->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(npc->GetPosition().y, 0.0f);
    EXPECT_TRUE(npc->m_sprite->IsSequence("idle"));
}

}  // namespace scroll_collector_test
