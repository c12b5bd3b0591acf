/*
 * Works in two directions: the first Update settles the result a match left in the session, and
 * once a mode is set the door opens and the transition to the battleground starts. SessionManager
 * carries the state between the two stages: the result code, the scores and the record mode.
 * Within a visit, flags spread the sequence over frames: the result line runs, a pending win is
 * paid when it ends, and the hero then gets control back unless a newer recording calls for one
 * more line.
 */
#include "towns/NPCBehaviorVersusGuard.h"

#include <algorithm>

#include "media/DialogueManager.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kSoundReward = 287;
constexpr int32_t kOutEffect = 3, kInEffect = 4;
constexpr float kTransitionTime = 0.75f;
constexpr float kShakeStrength = 3.0f, kShakeTime = 1.5f;

void StartLine(const char* key) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded()) dialogue.Start(key, true);
}
}  // namespace

uint32_t NPCBehaviorVersusGuard::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorVersusGuard::NPCBehaviorVersusGuard(NPC* npc, NPCTalkComponent* talk, tqEnv* env, const qzSpawnPoint* node)
    : m_npc(npc), m_talk(talk), m_env(env) {
    m_doorLayer = StageLayer::Find(env, "trapDoor", node);
    m_doorCollision = StageLayer::FindCollision(env, "collision_hard1", node);
}

// A dialogue that was not initialised counts as done, so the payment and the release of the hero
// do not wait for a line that cannot run.
bool NPCBehaviorVersusGuard::DialogueDone() {
    const DialogueManager& dialogue = DialogueManager::Get();
    return !dialogue.IsInitialised() || dialogue.IsFinished();
}

void NPCBehaviorVersusGuard::HandleResult() {
    m_resultHandled = 1;
    SessionManager* session = SessionManager::Get();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const int32_t result = session->m_matchResult;
    int32_t* scores = session->m_recordingValues;
    switch (result) {
    case kResult_Finished:
        m_cameBack = 1;
        // The first score is compared with the second: 3 to 2 is a win, 2 to 2 a draw. A win is
        // counted here, but its money is only marked as pending for Update.
        if (scores[0] == scores[1]) {
            StartLine(kDrawLine);
            ++slot.uWaylinkDraws;
        } else if (scores[0] > scores[1]) {
            StartLine(kWinLine);
            m_rewardPending = 1;
            ++slot.uWaylinkWins;
        } else {
            StartLine(kLossLine);
            ++slot.uWaylinkLosses;
        }
        break;
    case kResult_Viewed: StartLine(kViewedLine); break;
    case kResult_Recorded: StartLine(session->m_matchLineFlag ? kRecordedAgainLine : kRecordedLine); break;
    default: break;
    }
    // m_resultHandled covers this object alone, so the session's code and scores are cleared too;
    // left in place, they would be counted again by the next guard built. The local copy of the
    // code still serves the test below.
    session->m_matchResult = kResult_None;
    session->CloseRecordings();
    session->m_recordingValues[SessionManager::kRecordingLength] = 0;
    scores[0] = scores[1] = 0;
    if (result == kResult_None) return;
    if (Player* hero = m_env ? m_env->m_pPlayer[0] : nullptr) {
        const qzVec3 at = m_npc->GetPosition();
        hero->FaceTowardX(at.x);
        hero->SetInputEnabled(false);
        const qzVec3 p = hero->GetPosition();
        // The hero keeps x and y but takes the guard's z. Input stays off until Update sees
        // m_holdPlayer with the dialogue done.
        hero->SetPosition(qzVec3(p.x, p.y, at.z));
        m_holdPlayer = 1;
    }
}

void NPCBehaviorVersusGuard::OpenDoor(float dt) {
    // The clamp keeps value within 0 to 1, so the layer stops at its full lift: 0.75 seconds give
    // 0.5 and a lift of 3.2, and anything from 1.5 seconds on gives 6.4.
    m_doorTime = std::min(m_doorTime + dt, kDoorTime);
    const float value = m_doorTime / kDoorTime;
    qzLayerManager* layers = m_env ? m_env->GetLayerManager() : nullptr;
    if (layers && layers->m_setup && m_doorLayer >= 0) layers->SetLayerPosition(m_doorLayer, 0.0f, kDoorLift * value, 0.0f);
    StageLayer::SetCollisionFilter(m_env, m_doorCollision, 0, 0);
    Player* hero = m_env ? m_env->m_pPlayer[0] : nullptr;
    // The timer is still zero on the first call and grows below, which ties the shake to the
    // moment the door starts to move.
    if (m_dropTimer == 0.0f && m_env && m_env->m_camera) m_env->m_camera->AddShake(kShakeStrength, kShakeTime);
    if (hero) {
        hero->SetInputEnabled(false);
        hero->m_forcedInput[Player::kForcedRight] = 1;
    }
    m_dropTimer += dt;
    if (m_dropTimer <= kDoorTime) return;
    SessionManager* session = SessionManager::Get();
    // Battle maps to play-then-delete; view, the mode left over, falls through to plain play. This
    // must be stored before the transition is requested.
    const int32_t recordMode = m_mode == kMode_Record   ? SessionManager::kRecord_Record
                               : m_mode == kMode_Battle ? SessionManager::kRecord_PlayThenDelete
                                                        : SessionManager::kRecord_Play;
    session->SetRecordMode(recordMode);
    // m_mode stays set, so OpenDoor keeps being called after the wait; this test keeps later
    // frames from requesting a second transition while one is pending.
    if (qzWorldManager::IsStatePending()) return;
    qzWorldManager::SetTransition(new qzTransitionEffect(kOutEffect, kTransitionTime, 0.0f),
                                  new qzTransitionEffect(kInEffect, kTransitionTime, 0.0f), kBattleground);
}

void NPCBehaviorVersusGuard::Update(float dt) {
    if (!m_resultHandled) HandleResult();
    Player* hero = m_env ? m_env->m_pPlayer[0] : nullptr;
    if (m_rewardPending && DialogueDone()) {
        m_rewardPending = 0;
        if (hero) hero->AddMoney(kWinReward, true, false, false, false);
        if (m_talk) m_talk->m_sound.Play(0, kSoundReward);
    }
    if (m_holdPlayer && DialogueDone()) {
        const int32_t newer = SessionManager::Get()->GetNewerRecording();
        // After a finished match a newer recording earns one extra line. m_holdPlayer stays set
        // for it, and clearing m_cameBack sends a later pass with the dialogue done to the release
        // branch.
        if (m_cameBack && !m_lineShown && (newer == SessionManager::kRecording_SecondNewer ||
                                            newer == SessionManager::kRecording_FirstNewer)) {
            DialogueManager::Get().ClearTrigger();
            m_lineShown = 1;
            m_cameBack = 0;
            if (m_talk) {
                m_talk->SetOverrideKey(kNewerLine, 1);
                m_talk->m_startNow = 1;
            }
        } else {
            m_holdPlayer = 0;
            if (hero) {
                hero->ClearForcedInput();
                hero->SetInputEnabled(true);
            }
        }
    }
    if (m_mode != kMode_None) OpenDoor(dt);
}
