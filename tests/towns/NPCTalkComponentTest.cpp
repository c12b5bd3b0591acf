// The keywords a running dialogue raises, as a talking character acts on them: money taken or given, progress bits
// set and follow-up lines said in mid-talk.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "media/DialogueManager.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "support/qzDialogueFixture.h"
#include "support/qzStateRequest.h"
#include "tables/GameState.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzWorldManager.h"

namespace npc_trigger_test {

constexpr const char* kBank = "npcs/villager.anb";

class NPCTalkTriggerTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(kBank, fixture::StillsBank({"idle", "talk"}, 0xFF808080u));
        BuildStage(fixture::LevelDesc());
        // Every line a keyword may say; the opening lines raise the keywords.
        std::vector<TestDialogueRow> rows;
        // Two lines are listed both with and without the "DEF_" prefix. With both on file, the
        // name of the row on show tells which of the two was looked up.
        for (const char* key : {"DEF_NPC_toader_43", "DEF_NPC_toader_41", "DEF_NPC_museumGuard_04", "DEF_short_line",
                                "banterMissyLocation_02_a", "DEF_banterMissyLocation_02_a", "DEF_NPC_passMaster_28",
                                "DEF_NPC_passMaster_20", "NPC_cardGuest_06", "DEF_NPC_cardGuest_06"}) {
            rows.emplace_back(key);
        }
        // An opening row is named after its keyword, such as "DEF_ask_fancyPayOff", and raises it.
        // Talker builds the same name without the prefix, so the two must change together.
        for (const char* keyword : {"TriggerWhat", "TriggerMissyLocations", "TriggerOpenMuseum", "fancyPayOff",
                                    "TriggerHatTip", "TriggerMBRPay", "TriggerChaliceShop",
                                    NPCTalkComponent::kVersusOpeningTrigger, NPCTalkComponent::kVersusRecordTrigger,
                                    NPCTalkComponent::kVersusEnabledTrigger, NPCTalkComponent::kCardGuestTrigger}) {
            rows.emplace_back(std::string("DEF_ask_") + keyword, keyword);
        }
        LoadTestDialogue(*m_folder, rows);
        m_hero = AddHero(qzVec3(-3.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        DialogueManager::Get().Close();
        // A paid encounter talk leaves a state request pending in the world manager's statics, and
        // the next test must not start with it.
        ClearStateRequest();
        HeroStageFixture::TearDown();
    }
    // A character that opens a talk whose first line raises the keyword, talking from this frame on.
    NPC* Talker(const std::string& keyword, std::vector<std::pair<const char*, const char*>> keys = {}, float x = 0.0f) {
        // A deque keeps its elements in place as it grows at the end, so the pointers handed out
        // earlier stay good. A vector would move its strings and leave the older spawn points with
        // dangling keys.
        m_keys.push_back("ask_" + keyword);
        keys.push_back({"dialog", m_keys.back().c_str()});
        keys.push_back({NPC::kAnimProperty, kBank});
        qzSpawnPoint* point = MakeKeyedPoint(keys);
        point->m_record.m_x = x;
        auto* npc = new NPC(m_env.get(), point, qzVec3(x, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), npc);
        // Starts the talk on the next update without a hero in reach or a press of up.
        npc->m_talk.m_startNow = 1;
        return npc;
    }
    // The row of the page on show, or "" once the dialogue is over.
    static std::string Showing() {
        // The page on show gives a row number, which is turned into the row's name. A finished
        // dialogue and a row without a name both give "", so a test cannot tell these two apart.
        const DialogueManager& dialogue = DialogueManager::Get();
        if (dialogue.IsFinished()) return "";
        const char* row = dialogue.GetString(dialogue.GetPage(dialogue.GetCurrentPage()).row);
        return row ? row : "";
    }
    SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }

    Player* m_hero = nullptr;
    std::deque<std::string> m_keys;  // the spawn points keep pointers into these
};

TEST_F(NPCTalkTriggerTest, KeywordsTakeMoneySetBitsAndSayTheirLinesBySave) {
    struct Case {
        const char* name;
        const char* keyword;
        std::vector<std::pair<const char*, const char*>> keys;
        std::function<void(SaveSlotRecord&)> save;
        uint32_t money;
        const char* says;  // null: the opening line goes on
        uint32_t moneyAfter;
        std::function<bool(const SaveSlotRecord&)> saveAfter;
    };
    // Asked from the stage table and not written as a number, so the case follows the table if the
    // bit moves.
    const uint32_t plains = tqEnv::GetStageBit(GAMESTATE_PLAINS);
    auto any = [](const SaveSlotRecord&) { return true; };
    // The toader lines are taken from the top: the first marks 0x400, the next adds 0x200, which
    // makes 0x600. The ticket case with 0x0FF has the low eight tickets in hand. The museum costs
    // 5000, so 4999 is refused with the money untouched and 5000 leaves 0. Pay-off index 2 costs
    // 1000, so 1500 leaves 500, sets 0x20 and counts 1000 as spent; index 1 with 999 falls one
    // short and sets nothing.
    const Case cases[] = {
        {"the highest unheard toader line first", "TriggerWhat", {}, [](SaveSlotRecord&) {}, 0, "DEF_NPC_toader_43", 0,
         [](const SaveSlotRecord& s) { return s.uToaderLinesHeard == 0x400u; }},
        {"then the next one down", "TriggerWhat", {}, [](SaveSlotRecord& s) { s.uToaderLinesHeard = 0x400u; }, 0,
         "DEF_NPC_toader_41", 0, [](const SaveSlotRecord& s) { return s.uToaderLinesHeard == 0x600u; }},
        {"only the tower ticket missing, read without a prefix", "TriggerMissyLocations", {},
         [](SaveSlotRecord& s) { s.uMealTicketCollected = 0x0FFu; }, 0, "banterMissyLocation_02_a", 0, any},
        {"a cleared stage's ticket still to find says nothing", "TriggerMissyLocations", {},
         [plains](SaveSlotRecord& s) {
             // The lowest ticket bit is missing as well, and the plains are marked as cleared.
             // That is enough to silence the hint that the case before it gives.
             s.uMealTicketCollected = 0x0FEu;
             s.uProgressFlags = plains;
         },
         0, nullptr, 0, any},
        {"museum at 4999 is refused", "TriggerOpenMuseum", {}, [](SaveSlotRecord&) {}, 4999, "DEF_NPC_museumGuard_04",
         4999, [](const SaveSlotRecord& s) { return s.uDialogueFlags == 0 && s.uMoneySpent == 0; }},
        {"museum at 5000 opens", "TriggerOpenMuseum", {}, [](SaveSlotRecord&) {}, 5000, nullptr, 0,
         [](const SaveSlotRecord& s) { return s.uDialogueFlags == 0x800u && s.uMoneySpent == 5000; }},
        {"an open museum takes nothing more", "TriggerOpenMuseum", {},
         [](SaveSlotRecord& s) { s.uDialogueFlags = 0x800u; }, 6000, nullptr, 6000, any},
        {"pay-off index 0 takes nothing", "fancyPayOff", {{"fancyPayOffIndex", "0"}}, [](SaveSlotRecord&) {}, 1500,
         nullptr, 1500, [](const SaveSlotRecord& s) { return s.uDialogueFlags == 0; }},
        {"pay-off index 2 takes 1000 once", "fancyPayOff", {{"fancyPayOffIndex", "2"}}, [](SaveSlotRecord&) {}, 1500,
         nullptr, 500, [](const SaveSlotRecord& s) { return s.uDialogueFlags == 0x20u && s.uMoneySpent == 1000; }},
        {"pay-off short of money says its short line", "fancyPayOff",
         {{"fancyPayOffIndex", "1"}, {"payOffShortDialog", "short_line"}}, [](SaveSlotRecord&) {}, 999,
         "DEF_short_line", 999, [](const SaveSlotRecord& s) { return s.uDialogueFlags == 0; }},
        // No recording on file: the versus arena's opening offers a first bout, its record keyword says nothing.
        {"versus opening without a recording", NPCTalkComponent::kVersusOpeningTrigger, {}, [](SaveSlotRecord&) {}, 0,
         "DEF_NPC_passMaster_28", 0, any},
        {"versus record without a recording", NPCTalkComponent::kVersusRecordTrigger, {}, [](SaveSlotRecord&) {}, 0,
         nullptr, 0, any},
        {"the card guest not met yet, read without a prefix", NPCTalkComponent::kCardGuestTrigger, {},
         [](SaveSlotRecord&) {}, 0, "NPC_cardGuest_06", 0, any},
        {"the card guest met says nothing", NPCTalkComponent::kCardGuestTrigger, {},
         [](SaveSlotRecord& s) { s.uProgressFlags = 1u << 23; }, 0, nullptr, 0, any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record starts empty for each case before the case's own changes go in; bits and
        // spent money from an earlier case would otherwise fail the exact comparisons.
        Slot() = SaveSlotRecord();
        c.save(Slot());
        m_hero->m_money = c.money;
        NPC* npc = Talker(c.keyword, c.keys);
        for (int i = 0; i < 4; ++i) Step();
        // With no line expected, the opening line must still be on show, for example
        // "DEF_ask_TriggerOpenMuseum". A follow-up line would have taken its place.
        EXPECT_EQ(Showing(), c.says ? c.says : std::string("DEF_ask_") + c.keyword);
        EXPECT_TRUE(npc->m_talk.m_talking) << "the talk goes on with the line said";
        EXPECT_EQ(m_hero->GetMoney(), c.moneyAfter);
        EXPECT_TRUE(c.saveAfter(Slot()));
        // Ends the line that is on show, whether that is the opening one or the one said in reply,
        // and the talk then gets up to five steps to close.
        DialogueManager::Get().SkipToEnd();
        for (int i = 0; i < 5 && npc->m_talk.m_talking; ++i) Step();
        EXPECT_FALSE(npc->m_talk.m_talking);
        // The money is compared a second time because the end of the talk is another place where
        // the same keyword could be acted on again.
        EXPECT_EQ(m_hero->GetMoney(), c.moneyAfter) << "the keyword acts once";
        npc->m_talk.m_enabled = false;
        npc->Kill();
        Step();
    }
}

// Each talking character keeps its own last keyword: both act on the one the dialogue raises, once.
TEST_F(NPCTalkTriggerTest, TwoTalkersEachSeeTheKeywordOnce) {
    Talker("TriggerHatTip", {}, 0.0f);
    Talker("TriggerHatTip", {}, 1.0f);
    // Eight steps give both talkers time to act, and would also show a talker that acts again on
    // later frames. The 2000 is both tips together: one remembered keyword shared by the two would
    // pay just once.
    for (int i = 0; i < 8; ++i) Step();
    EXPECT_EQ(m_hero->GetMoney(), 2000u);
}

// The versus arena's enabled keyword acts as its line ends: its bit set and the guard's line said, the talk on.
TEST_F(NPCTalkTriggerTest, TheVersusEnabledKeywordSetsItsBitAndSaysTheGuardsLineAsItsLineEnds) {
    NPC* guard = Talker(NPCTalkComponent::kVersusEnabledTrigger);
    // The line has been on show for these steps and its keyword raised, yet the bit stays clear,
    // so the save must not change at the start of the line.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Slot().uDialogueFlags, 0u) << "not before the line ends";
    DialogueManager::Get().SkipToEnd();
    // After the line's end the talk needs some steps to set the bit and open the guard's line. The
    // new line keeps the same talk going, which is why m_talking is still true.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(Slot().uDialogueFlags, 0x80u);
    EXPECT_EQ(Showing(), "DEF_NPC_passMaster_20");
    EXPECT_TRUE(guard->m_talk.m_talking);
}

TEST_F(NPCTalkTriggerTest, TheEndOfAPaidEncounterTalkGoesToTheEncounterAndAChaliceKeepsTheShopShut) {
    // The price is 200: 250 leaves 50. It is taken as the keyword is raised, while the move to the
    // encounter waits for the line's end.
    m_hero->m_money = 250;
    NPC* toad = Talker("TriggerMBRPay");
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(m_hero->GetMoney(), 50u);
    EXPECT_FALSE(qzWorldManager::IsStatePending()) << "not before the line ends";
    DialogueManager::Get().SkipToEnd();
    for (int i = 0; i < 3; ++i) Step();
    // Only the request is checked. The stage is not changed here, so the rest of the test goes on
    // in the same one.
    EXPECT_EQ(qzWorldManager::s_pendingState, int32_t(GAMESTATE_ENCOUNTER_MB));
    EXPECT_EQ(SessionManager::Get()->m_guestArrival, 1);
    // The payment mark is cleared as it is used; left set, the end of a later talk could ask for
    // the encounter again.
    EXPECT_EQ(toad->m_talk.m_paid, 0);

    // Sets two progress bits, 0x1000 and 0x800, before the keeper is built. With them in the save
    // his keyword has to end in a cut dialogue and no shop.
    Slot().uProgressFlags = 0x1800u;
    NPC* keeper = Talker("TriggerChaliceShop", {}, 1.0f);
    // The first step starts the talk and the second gives it a frame to act on the keyword before
    // the keyword's end is reported by hand.
    Step();
    ASSERT_TRUE(keeper->m_talk.m_talking);
    Step();
    // The line's keyword ends with the next line: the dialogue is cut and no shop opens.
    keeper->m_talk.OnTriggerEnd("TriggerChaliceShop");
    EXPECT_TRUE(DialogueManager::Get().IsFinished());
    EXPECT_EQ(keeper->m_talk.m_shopOnTalk, 0);
}

}  // namespace npc_trigger_test
