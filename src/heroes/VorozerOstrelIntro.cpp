// The reaper's rules for the base's stage intro (31, 32), its arrival (29) and its victory (35): it waits unseen
// while the storm flashes, stands in its intro pose until B or A, sits on its locket when it comes home to the
// tower hub, and celebrates in its own steps.
#include "heroes/VorozerOstrel.h"
#include "heroes/VorozerOstrelShared.h"
#include "objects/LightningArea.h"
#include "player/PlayerConstants.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzTween.h"
#include "qzWorldManager.h"

using vorozer::Bit;

namespace {
constexpr int32_t kStateIntroWait = 31, kStateIntroPose = 32;
constexpr float kIntroFlashUntil = 0.8f, kIntroShow = 0.7f, kIntroReady = 1.4f, kIntroAutoChallenge = 2.5f;
constexpr int32_t kIntroFlashFrames = 20;
constexpr int32_t kSoundIntro = 393, kSoundIntroSpin = 198;
constexpr float kSpinDrop = 0.8f, kSpinTime = 0.4f, kSpinPush = 4.0f, kSpinLift = 32.0f, kSpinFloor = 0.8f;
constexpr uint32_t kIntroFlags = 0x3000;
constexpr float kCelebrateAt = 1.5f, kCelebrateAtTower = 0.75f;
constexpr int32_t kCelebrateLoops = 3;
constexpr uint32_t kNameCodeNoSeat = 394;
const qzVec3 kSeatOffset(-1.3f, 4.8f, 0.0f);

// Every lightning area of the stage not already in the state is asked for it.
void SendLightningAreas(int32_t state) {
    if (!LightningArea::HasRegistry()) return;
    for (LightningArea* area = LightningArea::GetSingleton().GetFirst(); area; area = LightningArea::GetNext(area)) {
        if (area->GetState() != state) area->m_stateMachine.RequestState(state);
    }
}
bool OnTowerFirstFloor() { return qzWorldManager::s_currentState == GAMESTATE_TOWER_OF_END_1; }
// On the tower's first floor the environment knows while the reaper waits to spin in.
void MarkTowerIntro(VorozerOstrel& r, bool on) {
    tqEnv* env = r.GetGameEnv();
    if (env && OnTowerFirstFloor()) env->m_reaperIntro = on ? 1 : 0;
}
}  // namespace

void VorozerOstrel::TriggerLightningAreas() { SendLightningAreas(LightningArea::kLightningDisabled); }

bool VorozerOstrel::EnterIntroOrVictory(int32_t state) {
    switch (state) {
    case kStateSpawn: {
        Player::OnStateEnter();
        if (qzWorldManager::s_currentState != GAMESTATE_TOWER_HUB || !SessionManager::Exists()) return true;
        SessionManager& session = *SessionManager::Get();
        // A boss fight begun or lost in the hub keeps the hero on its feet.
        const int32_t progress = SessionFields::ProgressCheckpoint(session);
        if (progress == -2 || progress == -4) return true;
        int32_t& seat = SessionFields::LocketSeat(session, m_playerIndex);
        // Home from elsewhere the hero always sits; a return within the hub only when the seat was asked for.
        if (qzWorldManager::s_previousState == GAMESTATE_TOWER_HUB && seat != 1) return true;
        if (vorozer::NameCode(kNameCodeNoSeat)) return true;
        FaceLeft();
        PlaceAt(GetPosition() + kSeatOffset);
        SetGravityY(0.0f);
        RequestState(kStateLocketSeat);
        seat = 0;
        return true;
    }
    case kStateIntroWait:
        // The base placed the hero at its intro position and made it the respawn point.
        Player::OnStateEnter();
        SetVisible(false);
        MarkTowerIntro(*this, true);
        return true;
    case kStateIntroPose:
        // The reaper does not jump in: it stands where it waited, shown once the storm has flashed. On the
        // tower's first floor it stays unseen until a press spins it in.
        m_enterPrevState = m_stateMachine.m_prevState;
        m_stateFlags = kIntroFlags;
        if (OnTowerFirstFloor()) {
            MarkTowerIntro(*this, true);
            return true;
        }
        PlayAnim(IsAttire(kAttireGarish) ? "introIdleFancy" : "introIdle", -1, 1.0f, true);
        return true;
    case kStateVictory:
        Player::OnStateEnter();
        DestroyMirror();
        m_slideBoost = 0.0f;
        m_railTrickBits = 0;
        ClearLaunch();
        m_soulShotLauncher.Recall();
        PlayAnim("idle", -1, 1.0f, true);
        return true;
    default: return false;
    }
}

bool VorozerOstrel::UpdateIntroOrVictory(int32_t state) {
    const float time = GetTimeInState();
    auto crossed = [&](float t) { return m_stateMachine.HasStateTimeCrossed(t); };
    switch (state) {
    case kStateIntroWait: Player::OnStateUpdate(); return true;
    case kStateIntroPose: {
        if (OnTowerFirstFloor()) {
            UpdateTowerIntroSpin();
            return true;
        }
        // The machine counts the first update as frame 1: flashes on the state's frames 0, 20, 40 ...
        const bool flashFrame = (m_stateMachine.m_framesInState - 1) % kIntroFlashFrames == 0;
        if (flashFrame && time < kIntroFlashUntil) SendLightningAreas(LightningArea::kLightningStrike);
        if (crossed(kIntroShow)) {
            SetVisible(true);
            m_stateFlags &= ~Bit(12);
        }
        if (crossed(kIntroFlashUntil) && m_playerIndex == 0) TriggerLightningAreas();
        const bool fancy = IsAttire(kAttireGarish);
        if (time > kIntroReady && (Playing("introIdle") || Playing("introIdleFancy"))) {
            const tqEnv* env = GetGameEnv();
            const bool go = IsButtonBPressed() || IsButtonAPressed() ||
                            (env && env->m_mode == kGameStateMode_Challenge && time >= kIntroAutoChallenge);
            if (go) {
                if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
                const char* intro = fancy ? "introFancy" : "intro";
                if (!Playing(intro)) {
                    PlayAnim(intro, 1, 1.0f, true);
                    PlaySound(kSoundIntro);
                }
            }
        }
        if (m_pAnim && Finished(m_pAnim)) RequestState(kStateIdle);
        return true;
    }
    case kStateVictory: {
        Player::OnStateUpdate();
        if (!m_pAnim) return true;
        // On the tower's first floor the celebration is cut short.
        const bool tower = OnTowerFirstFloor();
        if (crossed(tower ? kCelebrateAtTower : kCelebrateAt)) PlayAnim("celebrateIntro", 1, 1.0f, true);
        if (!Finished(m_pAnim)) return true;
        if (Playing("celebrateIntro")) {
            if (tower) PlayAnim("celebrateOutro", 1, 1.0f, true);
            else PlayAnim("celebrate", kCelebrateLoops, 1.0f, true);
        }
        else if (Playing("celebrate")) PlayAnim("celebrateOutro", 1, 1.0f, true);
        else if (Playing("celebrateOutro")) PlayAnim("celebrateOutroHold", -1, 1.0f, true);
        return true;
    }
    default: return false;
    }
}

bool VorozerOstrel::ExitIntroOrVictory(int32_t left, int32_t entered) {
    switch (left) {
    case kStateIntroWait:
        // Into the pose the body stays hidden (the base would show it, and has nothing else to do there).
        if (entered == kStateIntroPose) return true;
        SetVisible(true);
        Player::OnStateExit();
        MarkTowerIntro(*this, false);
        return true;
    case kStateIntroPose:
        MarkTowerIntro(*this, false);
        if (m_playerIndex == 0 && !OnTowerFirstFloor()) TriggerLightningAreas();
        SetVisible(true);
        Player::OnStateExit();
        return true;
    default: return false;
    }
}

// The tower's first floor: a press while the body is hidden spins the reaper up into view; once the spin's lift
// has run out and it stands on the ground, it strikes its intro pose, and idles after.
void VorozerOstrel::UpdateTowerIntroSpin() {
    if (!m_pAnim) return;
    if (!m_pAnim->m_visible && (IsButtonBPressed() || IsButtonAPressed())) {
        if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
        PlayAnim("spin", -1, 1.0f, true);
        SetVisible(true);
        PlaySound(kSoundIntroSpin);
        PlaceAt(GetPosition() - qzVec3(0.0f, kSpinDrop, 0.0f));
        m_stateTween.m_start = 0.0f;
        m_stateTween.m_change = 1.0f;
        m_stateTween.Init(qzTween::kSine * 4 + qzTween::kOut, kSpinTime);
        m_pAnim->Update(0.0f);
        return;
    }
    if (Playing("spin")) {
        if (!m_stateTween.IsDone()) {
            m_stateTween.Advance(m_stateMachine.m_lastDt);
            if (qzPhysicsCharacter* body = GetBody()) body->m_extraVelocity.x += kSpinPush;
            SetVelocityY((1.0f - m_stateTween.m_value) * kSpinLift + kSpinFloor);
        } else if (IsGrounded()) {
            PlaySound(m_landSound);
            PlaySound(kSoundIntro);
            PlayAnim("intro", 1, 1.0f, true);
        }
        return;
    }
    if (Playing("intro") && Finished(m_pAnim)) RequestState(kStateIdle);
}
