// The characters that remember the lines heard: the opening line, the marks, the croaker's achievement, the
// potion brewer's refill and the guest toad's reaction to the croaker's jokes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "qzAnimComponent.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "support/qzDialogueFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorCroaker.h"
#include "towns/NPCBehaviorHearAll.h"
#include "towns/NPCBehaviorPimple.h"
#include "towns/NPCBehaviorRecruitReward.h"
#include "towns/NPCBehaviorToader.h"
#include "towns/NPCTalkComponent.h"

namespace line_collector_test {
constexpr const char* kBank = "npcs/toads.anb";

// Shared setup for characters whose behaviour keeps a mask of heard lines in the active save slot.
// Tests write the slot first and create the character after, because the opening line is chosen
// from the slot during the character's first update.
class NPCLineCollectorTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // Assigning alone would build the new watch while the old one is still alive and destroy
        // the old one afterwards. The reset makes sure the old one is gone first.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
        WriteBank(kBank, fixture::StillsBank({"idle", "talk", "joke", "jokeReact"}, 0xFF60A060u));
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
    }
    // Returns a reference to the live record, so assigning a fresh SaveSlotRecord to it resets the
    // slot in place.
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // A character with three lines and the behaviour, after its first update.
    NPC* Make(const char* behavior, int lines = 3) {
        std::vector<std::pair<const char*, const char*>> keys = {{NPC::kAnimProperty, kBank}, {NPC::kSequenceProperty, "idle"},
                                                                {"behavior", behavior}};
        static const char* const kKeys[] = {"dialog", "dialog1", "dialog2"};
        static const char* const kLines[] = {"line_a", "line_b", "line_c"};
        // The count may run from 0 to 3, as the two tables hold three entries each. With 0 the
        // character gets no dialog key at all.
        for (int i = 0; i < lines; ++i) keys.push_back({kKeys[i], kLines[i]});
        auto* npc = new NPC(m_env.get(), MakeKeyedPoint(keys), qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        Step();
        return npc;
    }
    // A missing override key becomes an empty string, since building a std::string from null is
    // not allowed.
    static std::string Line(const NPC* npc) {
        const char* key = npc->m_talk.GetOverrideKey();
        return key ? key : "";
    }
    // A talk of the current line that ends (with no dialogue to read, the talk component ends it at once and
    // steps its index on).
    void TalkAndEnd(NPC* npc) {
        npc->m_talk.m_talking = true;
        Step();
        // The flag is lowered by hand and a second step is run, so the behaviour gets an update in
        // which the talk is over.
        npc->m_talk.m_talking = false;
        Step();
    }
};

// Bit i of the mask stands for line i, and the opening line is the lowest clear bit. For example
// 0x5 is binary 101, so bit 1 is free and line_b opens; 0x7 leaves none of the three free.
TEST_F(NPCLineCollectorTest, TheFirstUnheardLineOpensAndAllHeardTurnsTheOrderRandom) {
    struct Row {
        const char* behavior;
        // A pointer to member lets one loop serve behaviours that keep their masks in different
        // fields. The two croakers have one each, while hearAll and recruitReward use the same
        // one.
        uint32_t SaveSlotRecord::*field;
        uint32_t heard;
        const char* line;  // null: random
    };
    const Row rows[] = {
        {"croaker", &SaveSlotRecord::uCroakerLinesHeard, 0x3u, "line_c"},
        {"croaker2", &SaveSlotRecord::uCroakerLinesHeard2, 0x1u, "line_b"},
        {"hearAll", &SaveSlotRecord::uMaryLinesHeard, 0x0u, "line_a"},
        {"hearAll", &SaveSlotRecord::uMaryLinesHeard, 0x7u, nullptr},
        {"recruitReward", &SaveSlotRecord::uMaryLinesHeard, 0x5u, "line_b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.behavior << " " << row.heard);
        Slot() = SaveSlotRecord();
        Slot().*row.field = row.heard;
        NPC* npc = Make(row.behavior);
        if (row.line) {
            EXPECT_EQ(Line(npc), row.line);
            EXPECT_NE(npc->m_talk.m_order, NPCTalkComponent::kOrder_Random);
        } else {
            EXPECT_EQ(npc->m_talk.m_order, NPCTalkComponent::kOrder_Random);
        }
        npc->MarkDead();
        Step();
    }
}

TEST_F(NPCLineCollectorTest, TheCroakerMarksALineOnlyDuringItsPostAnimationAndOnlyTheFirstUnlocksTheAchievement) {
    for (const char* behavior : {"croaker", "croaker2"}) {
        SCOPED_TRACE(behavior);
        Slot() = SaveSlotRecord();
        // The unlock list is static and outlives a pass of the loop, so the first croaker's
        // achievement would otherwise show up in the second one's check.
        qzUnlockWatch::Unlocked().clear();
        // The comparison goes through std::string because == on two char pointers would compare
        // addresses.
        const bool first = std::string(behavior) == "croaker";
        uint32_t& heard = first ? Slot().uCroakerLinesHeard : Slot().uCroakerLinesHeard2;
        heard = 0x3u;
        NPC* npc = Make(behavior);
        npc->m_talk.m_postAnimPlaying = 0;
        Step(5);
        EXPECT_EQ(heard, 0x3u) << "a talk broken off before its post animation";
        EXPECT_TRUE(Unlocked().empty());
        // The flag is up for one direct update of this character and lowered again before the
        // checks. The current line has index 2, so the mask goes from 0x3 to 0x3 | 0x4 = 0x7,
        // which completes the three lines.
        npc->m_talk.m_postAnimPlaying = 1;
        npc->Update(kStep);
        npc->m_talk.m_postAnimPlaying = 0;
        EXPECT_EQ(heard, 0x7u);
        EXPECT_EQ(npc->m_talk.m_order, NPCTalkComponent::kOrder_Random);
        EXPECT_EQ(Unlocked(), first ? std::vector<uint32_t>{NPCBehaviorCroaker::kAchievement} : std::vector<uint32_t>{});
        npc->MarkDead();
        Step();
    }
}

TEST_F(NPCLineCollectorTest, HearAllAndThePotionBrewerShareTheirHeardLines) {
    NPC* mary = Make("hearAll");
    EXPECT_EQ(Line(mary), "line_a");
    TalkAndEnd(mary);
    EXPECT_EQ(Slot().uMaryLinesHeard, 0x1u);
    // Created only after the first talk has ended: bit 0 is already set in the shared mask when
    // the brewer picks its opening line, so it starts at index 1.
    NPC* brewer = Make("recruitReward");
    EXPECT_EQ(Line(brewer), "line_b") << "the line heard from the other";
}

// Only the first 32 lines have a bit: a 33rd is never marked, and 32 heard lines are all of them.
TEST_F(NPCLineCollectorTest, OnlyThirtyTwoLinesAreTracked) {
    struct Row {
        uint32_t heard;
        int32_t index, keys;
        uint32_t after;
        // True only when this call completes the set. With 0x3, index 2 and 3 keys the mask
        // becomes 0x7, all three. With 33 keys, setting bit 31 is enough, but index 32 on an
        // already full mask marks nothing and gives false.
        bool complete;
    } rows[] = {{0x0u, 0, 3, 0x1u, false},
                {0x3u, 2, 3, 0x7u, true},
                {0x7FFFFFFFu, 31, 33, 0xFFFFFFFFu, true},
                {0xFFFFFFFFu, 32, 33, 0xFFFFFFFFu, false},
                {0x0u, 32, 33, 0x0u, false},
                {0x0u, 40, 41, 0x0u, false}};
    // The reference is not const because MarkHeard writes the new mask back into row.heard, which
    // is then compared with row.after.
    for (Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(NPCBehaviorHearAll::MarkHeard(row.heard, row.index, row.keys), row.complete);
        EXPECT_EQ(row.heard, row.after);
    }
}

// A stage is new when its bit is in the progress flags but not in the rewarded ones: 0x3 against
// 0x1 leaves 0x2, and 0x3 against 0x3 leaves nothing. Meals raise the limit: 5 potions without a
// meal get no refill, yet 7 with one meal do.
TEST_F(NPCLineCollectorTest, ARefillIsOfferedAfterANewStageOnlyBelowThePotionLimit) {
    struct Row {
        uint32_t potions, meals, progress, rewarded;
        bool offered;
    } rows[] = {{2, 0, 0x3u, 0x1u, true},
                {5, 0, 0x3u, 0x1u, false},
                {7, 1, 0x3u, 0x1u, true},
                {2, 0, 0x3u, 0x3u, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.potions << " potions, " << row.meals << " meals");
        Slot() = SaveSlotRecord();
        Slot().uPlayerPotion = row.potions;
        Slot().uMealsToServe = row.meals;
        Slot().uProgressFlags = row.progress;
        Slot().uProgressFlagsRecruitReward = row.rewarded;
        NPC* brewer = Make("recruitReward");
        EXPECT_EQ(Line(brewer) == NPCBehaviorRecruitReward::kRefillLine, row.offered);
        brewer->MarkDead();
        Step();
    }
}

TEST_F(NPCLineCollectorTest, TheRefillIsHandedToTheFirstHeroAtTheTalksEnd) {
    Slot().uPlayerPotion = 1;
    Slot().uProgressFlags = 0x3u;
    player_test::TestPlayer* hero = AddHero(qzVec3(2.0f, 0.0f, 0.0f));
    NPC* brewer = Make("recruitReward");
    ASSERT_EQ(Line(brewer), NPCBehaviorRecruitReward::kRefillLine);
    TalkAndEnd(brewer);
    // One refill settles both open stages, as the rewarded flags catch up with the progress flags
    // in a single talk.
    EXPECT_EQ(Slot().uProgressFlagsRecruitReward, 0x3u);
    EXPECT_EQ(Slot().uPlayerPotion, ItemPickup::GetHealthBagCapacity(Slot()));
    EXPECT_EQ(Plays(NPCBehaviorRecruitReward::kSoundRefill), 1);
    EXPECT_EQ(hero->m_stateMachine.m_requestedState, NPCBehaviorRecruitReward::kHoldItemState);
    EXPECT_EQ(Slot().uMaryLinesHeard, 0u) << "the refill line is none of her numbered lines";
}

TEST_F(NPCLineCollectorTest, TheGuestToadReactsHalfASecondIntoAJokeAndLetsAGoneCroakerGo) {
    NPC* toad = Make("marshBruteer", 1);
    Step(3);
    auto* behavior = static_cast<NPCBehaviorToader*>(nullptr);
    // The behaviour is found by its exact type id, which is what makes the static_cast valid.
    toad->GetComponents().ForEach([&](qzComponent* c) {
        if (c->GetTypeId() == NPCBehaviorToader::StaticTypeId()) behavior = static_cast<NPCBehaviorToader*>(c);
    });
    ASSERT_NE(behavior, nullptr);
    EXPECT_EQ(behavior->GetCroaker(), nullptr) << "no croaker yet: it keeps looking";
    NPC* croaker = Make("croaker");
    Step();
    ASSERT_EQ(behavior->GetCroaker(), croaker);
    croaker->m_sprite->Play("joke", -1, 1.0f);
    int frames = 0;
    // The cap of 60 frames ends the loop if the reaction never comes; the frame count check then
    // fails instead of the test hanging.
    while (frames < 60 && !toad->m_sprite->IsSequence("jokeReact")) {
        Step();
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1) << "half a second into the joke";
    EXPECT_FALSE(toad->m_sprite->IsSequence("idle"));
    croaker->MarkDead();
    Step();
    EXPECT_EQ(behavior->GetCroaker(), nullptr);
    // Nothing is checked after these steps; they run the toad's updates without a croaker to
    // watch.
    Step(5);
}

// Back from a paid ride the keeper holds the heroes at its side through its line; a won ride pays when the line
// ends, once, and the eleventh and later prizes are smaller.
TEST_F(NPCLineCollectorTest, TheRideKeeperGreetsTheHeroesBackAndPaysAWonRideOnce) {
    LoadTestDialogue(*m_folder, {std::string("DEF_") + NPCBehaviorPimple::kLineRidden,
                                 std::string("DEF_") + NPCBehaviorPimple::kLineWon});
    player_test::TestPlayer* hero = AddHero(qzVec3(8.0f, 0.0f, 0.0f));
    struct Row {
        uint8_t ride;
        uint32_t paidBefore;
        const char* line;  // null: no greeting
        // The tenth prize, with 9 paid before, is still 1000; with 10 paid before it drops to 200.
        // Ride value 1 gets a greeting but no prize.
        uint32_t prize;
    } rows[] = {{0, 0, nullptr, 0},
                {1, 0, NPCBehaviorPimple::kLineRidden, 0},
                {2, 0, NPCBehaviorPimple::kLineWon, 1000},
                {2, 9, NPCBehaviorPimple::kLineWon, 1000},
                {5, 10, NPCBehaviorPimple::kLineWon, 200}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "ride " << int(row.ride) << ", " << row.paidBefore << " paid before");
        Slot() = SaveSlotRecord();
        Slot().uMBRPayout = row.paidBefore;
        // Must be set before Make, whose step lets the keeper read the value and clear it to 0.
        SessionManager::Get()->m_guestArrival = row.ride;
        // The hero is shared by all rows and a greeting moves it to the keeper, so its place and
        // input are restored each time.
        hero->PlaceAt(qzVec3(8.0f, 0.0f, 0.0f));
        hero->SetInputEnabled(true);
        // Money and sound plays are compared with the values at the start of the row, so earlier
        // rows do not count.
        const uint32_t money = hero->GetMoney();
        const int sounds = Plays(NPCBehaviorPimple::kSoundPrize);
        NPC* keeper = Make("pimple", 0);
        EXPECT_EQ(SessionManager::Get()->m_guestArrival, 0) << "the ride result is taken";
        DialogueManager& dialogue = DialogueManager::Get();
        if (!row.line) {
            EXPECT_TRUE(dialogue.IsFinished());
            EXPECT_TRUE(hero->InputOn());
            EXPECT_NEAR(hero->GetPosition().x, 8.0f, 0.01f);
        } else {
            ASSERT_FALSE(dialogue.IsFinished());
            const char* shown = dialogue.GetString(dialogue.GetPage(dialogue.GetCurrentPage()).row);
            EXPECT_STREQ(shown, (std::string("DEF_") + row.line).c_str());
            EXPECT_FALSE(hero->InputOn());
            EXPECT_NEAR(hero->GetPosition().x, keeper->GetPosition().x + NPCBehaviorPimple::kLineUpDx, 0.01f);
            Step(3);
            EXPECT_EQ(hero->GetMoney(), money) << "nothing before the line ends";
            dialogue.SkipToEnd();
            Step();
            EXPECT_TRUE(hero->InputOn());
        }
        // Further steps after the line has ended would expose a second payment.
        Step(3);
        EXPECT_EQ(hero->GetMoney(), money + row.prize);
        EXPECT_EQ(Slot().uMBRPayout, row.paidBefore + (row.prize ? 1u : 0u));
        EXPECT_EQ(Plays(NPCBehaviorPimple::kSoundPrize) - sounds, row.prize ? 1 : 0);
        keeper->MarkDead();
        Step();
    }
    // The dialogue manager is a singleton that outlives this test, so the dialogue is closed here.
    DialogueManager::Get().Close();
}

}  // namespace line_collector_test
