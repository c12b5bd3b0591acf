// The versus guard on a small stage: the report of the last outing with its counters and pay, the newer-recording
// offer after a finished match, and the door that drops the hero into the battleground.
#include <gtest/gtest.h>

#include <string>

#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "support/qzDialogueFixture.h"
#include "support/qzStateRequest.h"
#include "towns/GuardStageFixture.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorVersusGuard.h"
#include "towns/NPCTalkComponent.h"
#include "qzFileReader.h"
#include "qzPhysicsComponent.h"
#include "qzWorldManager.h"

namespace versus_guard_test {

using Guard = NPCBehaviorVersusGuard;

// SetUp lays out the guard's stage, gives the guard's lines test rows and puts one hero on the
// floor. A test then writes the last outing into the session, makes a guard with NewGuard() and
// steps once, because the guard reads the outing during its update. The session, dialogue and
// state request outlive a test, so TearDown resets them by hand.
class NPCVersusGuardTest : public GuardStageFixture {
protected:
    // Lies to the right of the hero, who starts at x 1, so a walk to the door is a walk to the
    // right.
    static constexpr float kDoorX = 4.0f;

    void SetUp() override {
        HeroStageFixture::SetUp();
        BuildGuardStage(kDoorX);
        std::vector<TestDialogueRow> rows;
        // Each row is named by the guard's key with DEF_ in front, which is why the tests compare
        // Showing() with that prefixed name and not with the bare key.
        for (const char* key : {Guard::kNewerLine, Guard::kWinLine, Guard::kLossLine, Guard::kDrawLine,
                                Guard::kRecordedAgainLine, Guard::kRecordedLine, Guard::kViewedLine}) {
            rows.emplace_back(std::string("DEF_") + key);
        }
        LoadTestDialogue(*m_folder, rows);
        m_hero = AddHero(qzVec3(1.0f, 1.0f, 0.0f), 0);
    }
    // A match result left in the session would make the next guard report it, and a record mode
    // left on would break the checks that expect kRecord_Off.
    void TearDown() override {
        DialogueManager::Get().Close();
        ClearStateRequest();
        SessionManager* session = SessionManager::Get();
        session->m_matchResult = 0;
        session->SetRecordMode(SessionManager::kRecord_Off);
        HeroStageFixture::TearDown();
    }
    // The point's x is set before GuardAt() builds from it. Callers step once before looking at
    // the guard's effects, and kill it and step again before making another.
    NPC* NewGuard() {
        qzSpawnPoint* point = GuardPoint("versusGuard");
        point->m_record.m_x = -6.0f;
        return GuardAt(point);
    }
    static Guard* Behavior(NPC* npc) { return npc->FindComponent<Guard>(); }
    // Goes from the current page to its row and from there to the string. A finished dialogue and
    // a row without a string both give "", so "nothing said" can be compared like a line.
    static std::string Showing() {
        const DialogueManager& dialogue = DialogueManager::Get();
        if (dialogue.IsFinished()) return "";
        const char* row = dialogue.GetString(dialogue.GetPage(dialogue.GetCurrentPage()).row);
        return row ? row : "";
    }

    // Set in SetUp and shared by all cases of a test; this class does not delete it.
    player_test::TestPlayer* m_hero = nullptr;
};

// Each case runs a whole outing through a new guard: session values in, one step for the report
// and the counters, a wait with the line unread, then the line skipped and one step for the pay.
TEST_F(NPCVersusGuardTest, TheOutingIsReportedCountedAndOnlyAWinPaidOnceItsLineIsRead) {
    struct Case {
        const char* name;
        // A result of 3 is a finished match judged by score1 against score2, 1 is a recording
        // made, 2 a recording viewed and 0 no outing.
        int32_t result, score1, score2;
        // Picks between the two recorded lines: 0 gives kRecordedLine, 1 gives kRecordedAgainLine.
        uint8_t lineFlag;
        const char* line;  // null: nothing said
        uint32_t wins, losses, draws;
    };
    // Scores of 2 to 1 win, 0 to 2 lose and 1 to 1 draw. The last case keeps scores of 3 to 1 with
    // result 0, so it would fail if the scores alone caused a report.
    const Case cases[] = {
        {"win", 3, 2, 1, 0, Guard::kWinLine, 1, 0, 0},
        {"loss", 3, 0, 2, 0, Guard::kLossLine, 0, 1, 0},
        {"draw pays nothing", 3, 1, 1, 0, Guard::kDrawLine, 0, 0, 1},
        {"recorded, first file", 1, 0, 0, 0, Guard::kRecordedLine, 0, 0, 0},
        {"recorded, a rival waits", 1, 0, 0, 1, Guard::kRecordedAgainLine, 0, 0, 0},
        {"viewed", 2, 0, 0, 0, Guard::kViewedLine, 0, 0, 0},
        {"nothing played", 0, 3, 1, 0, nullptr, 0, 0, 0},
    };
    SessionManager* session = SessionManager::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record puts the counters back to zero, so each case expects 0 or 1 and not a
        // running total.
        Slot() = SaveSlotRecord();
        session->m_matchResult = c.result;
        session->m_matchLineFlag = c.lineFlag;
        session->m_recordingValues[0] = c.score1;
        session->m_recordingValues[1] = c.score2;
        // Not zero, so the check below shows that the length is really cleared along with the
        // scores.
        session->m_recordingValues[SessionManager::kRecordingLength] = 5;
        const uint32_t money = m_hero->GetMoney();
        NPC* npc = NewGuard();
        Step();
        EXPECT_EQ(Showing(), c.line ? std::string("DEF_") + c.line : std::string());
        EXPECT_EQ(Slot().uWaylinkWins, c.wins);
        EXPECT_EQ(Slot().uWaylinkLosses, c.losses);
        EXPECT_EQ(Slot().uWaylinkDraws, c.draws);
        // The outing is used up by the report; otherwise the next guard would count it again.
        EXPECT_EQ(session->m_matchResult, 0);
        // The OR of both scores is zero just when each of them is zero.
        EXPECT_EQ(session->m_recordingValues[0] | session->m_recordingValues[1], 0);
        EXPECT_EQ(session->m_recordingValues[SessionManager::kRecordingLength], 0);
        EXPECT_EQ(m_hero->InputOn(), c.line == nullptr) << "held while the guard reports";
        // Thirty steps with the line still open show that the pay waits for the reading and not
        // for time.
        Step(30);
        EXPECT_EQ(m_hero->GetMoney(), money) << "nothing before the line is read";
        // Stands in for the player reading on. The guard notices the finished dialogue in the next
        // step, then pays and gives the input back.
        DialogueManager::Get().SkipToEnd();
        Step();
        // c.wins is 0 or 1 and doubles as the condition: a win adds kWinReward, the other cases
        // add nothing.
        EXPECT_EQ(m_hero->GetMoney(), money + (c.wins ? Guard::kWinReward : 0));
        EXPECT_TRUE(m_hero->InputOn());
        npc->Kill();
        Step();
    }
}

// The guard's report may be the session's first line: the tables are in the data but nobody has opened them.
TEST_F(NPCVersusGuardTest, TheReportIsSpokenWhenItIsTheSessionsFirstLine) {
    // SetUp has opened the tables, so they are closed again here. Their files stay in the folder,
    // and the line must show after a single step.
    DialogueManager::Get().Close();
    SessionManager* session = SessionManager::Get();
    session->m_matchResult = 3;
    // Equal scores of 1 to 1 make this a draw, hence kDrawLine and one draw in the slot.
    session->m_recordingValues[0] = session->m_recordingValues[1] = 1;
    NPC* npc = NewGuard();
    Step();
    EXPECT_EQ(Showing(), std::string("DEF_") + Guard::kDrawLine);
    EXPECT_EQ(Slot().uWaylinkDraws, 1u);
    npc->Kill();
    Step();
}

// With both recordings on disk the guard offers the newer one once, and only after a finished match.
TEST_F(NPCVersusGuardTest, TheNewerRecordingIsOfferedOnceAfterAFinishedMatch) {
    qzFileReader::SetSaveFolderTitle("Versus Guard Test");
    qzFileReader::InitSaveFolder();
    SessionManager* session = SessionManager::Get();
    session->SetRecordMode(SessionManager::kRecord_Record);
    // Saved twice because one recording has no other to be newer than. The save folder and the
    // record mode are set up first.
    session->SaveRecording();
    session->SaveRecording();
    ASSERT_LE(session->GetNewerRecording(), SessionManager::kRecording_FirstNewer);

    // Result 1 is a recording made and must bring no offer; result 3 is a finished match and must
    // bring it.
    for (int32_t result : {1, 3}) {
        SCOPED_TRACE(result);
        session->m_matchResult = result;
        NPC* npc = NewGuard();
        Step();
        // Ends the report. The offer can come in the step after it, as an override key on the
        // guard's talk.
        DialogueManager::Get().SkipToEnd();
        Step();
        const char* offered = npc->m_talk.GetOverrideKey();
        if (result == 3) {
            ASSERT_NE(offered, nullptr);
            EXPECT_STREQ(offered, Guard::kNewerLine);
            EXPECT_FALSE(m_hero->InputOn()) << "still held for the offer";
            // Ends the offer, and the step after it releases the hero.
            DialogueManager::Get().SkipToEnd();
            Step();
        } else {
            EXPECT_EQ(offered, nullptr);
        }
        EXPECT_TRUE(m_hero->InputOn());
        Step(5);
        // A second offer would hold the player again within these steps.
        EXPECT_EQ(Behavior(npc)->m_holdPlayer, 0) << "offered once";
        npc->Kill();
        Step();
    }
    // Removes both recordings from disk, so a later test does not find them.
    session->SetRecordMode(SessionManager::kRecord_PlayThenDelete);
    session->DeleteRecordings();
    EXPECT_EQ(session->GetNewerRecording(), SessionManager::kRecording_NoFirst);
}

TEST_F(NPCVersusGuardTest, AChosenModeDropsTheHeroThroughTheDoorIntoTheBattleground) {
    struct Case {
        const char* keyword;
        int32_t recordMode;
        bool otherChangePending;
    };
    // The trigger's index picks the mode: 0 records, 1 plays and then deletes, 2 plays and keeps.
    // The last case also has another state change waiting.
    const Case cases[] = {
        {NPCTalkComponent::kVersusModeTriggers[0], SessionManager::kRecord_Record, false},
        {NPCTalkComponent::kVersusModeTriggers[1], SessionManager::kRecord_PlayThenDelete, false},
        {NPCTalkComponent::kVersusModeTriggers[2], SessionManager::kRecord_Play, true},
    };
    SessionManager* session = SessionManager::Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        session->SetRecordMode(SessionManager::kRecord_Off);
        NPC* npc = NewGuard();
        Step();
        npc->m_talk.OnTriggerEnd(c.keyword);
        // Set after the trigger but before the door is done, so the guard finds the request slot
        // taken when its own turn comes.
        if (c.otherChangePending) qzWorldManager::s_pendingState = 7;
        // Looks in halfway: the hero is already being walked right and the floor is open, but the
        // mode is not yet set.
        Step(60);
        EXPECT_FALSE(m_hero->InputOn());
        EXPECT_TRUE(m_hero->HasForced(Player::kForcedRight));
        // Both start at 1, so the zeros below can come from GetFilter() alone.
        uint32_t category = 1, mask = 1;
        m_env->GetLevel()->m_pCollisionBodies[1][0]->GetFilter(category, mask);
        EXPECT_EQ(category | mask, 0u) << "the floor falls away";
        EXPECT_EQ(session->m_recordMode, SessionManager::kRecord_Off) << "not before the door is open";
        Step(60);
        EXPECT_EQ(session->m_recordMode, c.recordMode);
        const PendingStateRequest request = ReadPendingRequest();
        // The earlier request wins: state 7 stays and outType stays -1, as the guard writes no
        // transition of its own. The record mode is set all the same.
        if (c.otherChangePending) {
            EXPECT_EQ(request.state, 7);
            EXPECT_EQ(request.outType, -1);
        } else {
            EXPECT_EQ(request.state, Guard::kBattleground);
            EXPECT_EQ(request.outType, 3);
            EXPECT_EQ(request.inType, 4);
            EXPECT_FLOAT_EQ(request.outDuration, 0.75f);
        }
        npc->Kill();
        Step();
        ClearStateRequest();
        // The hero is shared by the cases, so forced walking and disabled input would carry over
        // into the next one.
        m_hero->ClearForcedInput();
        m_hero->SetInputEnabled(true);
    }
}

}  // namespace versus_guard_test
