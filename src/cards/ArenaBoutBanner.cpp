/*
 * Ends an arena bout: it scores a duel, shows up to three captions one after another and asks the
 * world for the next stage. The constructor fixes the result and the caption texts from the
 * session and the env. From then on OnStateUpdate drives everything by state time, moves the
 * session's bout counter on once and finishes through Leave. The destructor relies on that moved
 * counter to tell whether a recording is complete.
 */
#include "cards/ArenaBoutBanner.h"

#include "hud/CaptionText.h"
#include "player/Player.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzPlatform.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kOutEffect = 3, kInEffect = 4;
constexpr uint32_t kWins1 = 0, kWins2 = 1, kBout = 2;  // the session's recording values the arena keeps
// Indexed by Result, so the order must stay draw, player 1, player 2.
const char* const kResultKeys[] = {"challenge_intro_draw", "challenge_intro_youwin", "challenge_intro_rivalwin"};

CaptionText* NewCaption(const char* key, bool shown) {
    CaptionText* caption = new CaptionText(key);
    caption->m_blink = false;
    caption->SetShown(shown);
    return caption;
}
}  // namespace

uint32_t ArenaBoutBanner::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

ArenaBoutBanner::Captions ArenaBoutBanner::ChooseCaptions(int32_t mode, int32_t bout, int32_t result, int32_t wins1,
                                                          int32_t wins2) {
    Captions out;
    // A bout outside 0..2 leaves the first caption empty when recording or watching.
    const bool early = bout >= 0 && bout <= 1;
    switch (mode) {
    case kMode_Record:
        out.first = early ? "challenge_intro_timeup" : bout == kLastBout ? "challenge_intro_recorddone" : nullptr;
        // Chosen for each bout but seen only after the last one, since earlier recording bouts
        // leave without entering kState_Result.
        out.second = "challenge_intro_goodluck";
        break;
    case kMode_Watch:
        out.first = early ? "challenge_intro_timeup" : bout == kLastBout ? "challenge_intro_viewdone" : nullptr;
        break;
    case kMode_Duel:
        // A result outside the enum falls back to the draw text instead of reading past the table.
        out.second = kResultKeys[result >= kResult_Draw && result <= kResult_Player2 ? result : kResult_Draw];
        if (bout <= 1) {
            out.first = "challenge_intro_timeup";
            out.third = "challenge_intro_draw";  // never shown: the duel goes on
        } else {
            out.first = "challenge_intro_over";
            out.third = wins1 == wins2 ? "challenge_intro_stalemate"
                        : wins1 > wins2 ? "challenge_intro_youwinmatch"
                                        : "challenge_intro_rivalwinmatch";
        }
        break;
    default:
        break;
    }
    return out;
}

int32_t ArenaBoutBanner::DecideResult(const tqEnv* env) {
    const Player* first = env ? env->m_pPlayer[0] : nullptr;
    // A missing player is neither down nor holding gems: it counts as zero in the comparison
    // below.
    const Player* second = env ? env->m_pPlayer[1] : nullptr;
    // Player 2 down settles it for player 1 even when player 1 is down too.
    if (second && second->m_combat.m_health <= 0.0f) return kResult_Player1;
    if (first && first->m_combat.m_health <= 0.0f) return kResult_Player2;
    const int32_t gems1 = first ? first->m_tokenCount : 0, gems2 = second ? second->m_tokenCount : 0;
    // Gems decide only when nobody is down: 5 against 7 gives player 2 the bout.
    return gems1 > gems2 ? kResult_Player1 : gems2 > gems1 ? kResult_Player2 : kResult_Draw;
}

ArenaBoutBanner::ArenaBoutBanner(const tqEnv* env) {
    SessionManager* session = SessionManager::Get();
    const int32_t mode = session->m_recordMode;
    // A copy of the bout just played, 0 to 2; the session's own counter moves on later, in
    // OnStateUpdate.
    const int32_t bout = session->m_recordingValues[kBout];
    if (mode == kMode_Duel) {
        m_result = DecideResult(env);
        if (m_result == kResult_Player1) ++session->m_recordingValues[kWins1];
        if (m_result == kResult_Player2) ++session->m_recordingValues[kWins2];
        // Kept as a flag because the counter has already moved on when kState_Result asks whether
        // the match is over.
        if (bout >= kLastBout) m_matchOver = 1;
    }
    // The wins are read after the increments above, so the match text includes this bout: 1-1
    // before a player 1 win is judged as 2-1.
    const Captions captions = ChooseCaptions(mode, bout, m_result, session->m_recordingValues[kWins1],
                                             session->m_recordingValues[kWins2]);
    // All three captions are made even when a key is null, so placing and showing them needs no
    // null checks.
    m_pTimeUp = NewCaption(captions.first, true);
    m_pResult = NewCaption(captions.second, false);
    m_pMatchResult = NewCaption(captions.third, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(m_pTimeUp, true);
    AddComponent(m_pResult, true);
    AddComponent(m_pMatchResult, true);
    m_stateMachine.RequestState(kState_First);
}

ArenaBoutBanner::~ArenaBoutBanner() {
    // The third banner of a recording keeps the bouts just played.
    SessionManager* session = SessionManager::GetIfExists();
    // OnStateUpdate raised the counter from 2 to 3 after the last bout. A banner destroyed before
    // its first caption time ran out still finds 2 and saves nothing.
    if (session && session->m_recordMode == kMode_Record && session->m_recordingValues[kBout] == kLastBout + 1) {
        session->SaveRecording();
        // With both files written a rival waits for the next recording.
        session->m_matchLineFlag = session->GetNewerRecording() <= SessionManager::kRecording_FirstNewer ? 1 : 0;
    }
    // The state machine is a member, not made with new like the captions, so it leaves the list
    // before the components are destroyed.
    RemoveComponent(&m_stateMachine);
    DestroyComponents();
}

void ArenaBoutBanner::PlaceCaptions() {
    const bool kanji = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;
    const qzVec3 at = m_pTimeUp->m_position;
    m_pResult->SetPosition(at + qzVec3(0.0f, kanji ? -1.2f : -1.0f, 0.0f));
    m_pMatchResult->SetPosition(at + qzVec3(0.0f, kanji ? -2.4f : -2.0f, 0.0f));
}

void ArenaBoutBanner::Update(float dt) {
    PlaceCaptions();
    UpdateComponents(dt);
}

void ArenaBoutBanner::OnStateEnter() {
    const int32_t state = m_stateMachine.GetState();
    if (state == kState_Result) m_pResult->SetShown(true);
    if (state == kState_Match) m_pMatchResult->SetShown(true);
}

void ArenaBoutBanner::Leave(int32_t state) {
    // Back at the guard the outing is reported.
    if (state == kArenaHub) {
        const int32_t mode = SessionManager::Get()->m_recordMode;
        SessionManager::Get()->m_matchResult = mode == kMode_Record ? 1 : mode == kMode_Watch ? 2 : 3;
    }
    qzWorldManager::RequestState(kOutEffect, state, kInEffect, -1.0f, -1.0f, -1.0f);
    // OnStateUpdate does nothing in kState_Leaving, so the stage is requested and the bout counted
    // only once.
    m_stateMachine.RequestState(kState_Leaving);
}

void ArenaBoutBanner::OnStateUpdate() {
    SessionManager* session = SessionManager::Get();
    const int32_t mode = session->m_recordMode;
    // A reference into the session: the increments below outlive this banner and tell the next one
    // which bout it closes.
    int32_t& bout = session->m_recordingValues[kBout];
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
    case kState_First:
        if (t <= kCaptionTime) return;
        if (mode == kMode_Record || mode == kMode_Watch) {
            // Bouts 0 and 1 go straight back to the battleground. After bout 2 a recording shows
            // its second caption first, while watching returns to the hub at once.
            if (bout < kLastBout) Leave(kBattleground);
            else if (mode == kMode_Record) m_stateMachine.RequestState(kState_Result);
            else Leave(kArenaHub);
            ++bout;
        } else if (mode == kMode_Duel) {
            // A duel shows the bout's result after every bout, not just the last.
            m_stateMachine.RequestState(kState_Result);
            ++bout;
        }
        return;
    case kState_Result:
        if (t <= kCaptionTime) return;
        // A finished duel goes on to the match result and an unfinished one to its next bout. A
        // recording gets here only after its last bout and returns to the hub.
        if (mode == kMode_Duel && m_matchOver) m_stateMachine.RequestState(kState_Match);
        else Leave(mode == kMode_Duel ? kBattleground : kArenaHub);
        return;
    case kState_Match:
        if (t > kMatchTime) Leave(kArenaHub);
        return;
    default:
        return;
    }
}
