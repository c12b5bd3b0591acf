// The hat boss's fight: the hat summons that swap his forms and the military form's runs, slashes and javelin
// volleys.
#include <cmath>

#include "bosses/HatOstrelBoss.h"
#include "bosses/HatOstrelJavelin.h"
#include "enemies/OrbitProjectile.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace hat_ostrel_fight {
constexpr float kGravity = -96.0f;
constexpr float kSetupTime = 1.4f;
constexpr float kHatAngle = 0.785398185f;
constexpr float kSpinEnd = 1.0f;
constexpr float kRunSpeed = 16.0f, kRunReach = 3.2f;
constexpr float kSlashSpeed = 12.0f, kSlashDecel = 28.0f, kSlashHurts = 0.3f;
constexpr float kIdleWait = 0.5f, kQuickIdleWait = 0.2f;
const qzVec3 kJavelinHand(2.0f, 4.0f, 0.0f);
constexpr float kJavelinRise = 37.0f;
constexpr float kKnockSpeed = 18.0f, kKnockTime = 1.0f / 6.0f, kKnockDecay = 100.0f;
constexpr int32_t kNoKnockbackKind = 4;
constexpr int32_t kSoundEelAppear = NamedSoundEvents::Id("EFFECT_EEL_APPEAR");
constexpr int32_t kSoundToss = NamedSoundEvents::Id("EFFECT_HATOSTREL_TOSS");
constexpr uint32_t kJavelinFrame = 2;
}  // namespace hat_ostrel_fight
namespace hof = hat_ostrel_fight;

const HitDesc HatOstrelBoss::kHatBodyHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc HatOstrelBoss::kHatSlashHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.15f, 0);

float HatOstrelBoss::JavelinSpeed(int32_t volleySize, int32_t left) {
    if (volleySize == 2) {
        if (left == 2) return 6.0f;
        if (left == 1) return 14.0f;
    } else if (volleySize == 3) {
        if (left == 3) return 18.0f;
        if (left == 2) return 2.5f;
        if (left == 1) return 10.0f;
    }
    return 15.0f;
}

int32_t HatOstrelBoss::HatsHeld() const {
    int32_t held = 0;
    for (const qzEntityRef& hat : m_hats) held += hat.Get() ? 1 : 0;
    return held;
}

void HatOstrelBoss::Play(const char* sequence, int32_t loops, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, restart);
}

// A sequence has run its plays; a boss without a bank counts every one as done.
bool HatOstrelBoss::Played() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

// The frame was entered this update: a throw on it spawns once per entry, however long the frame lasts.
bool HatOstrelBoss::OnFrame(const char* sequence, uint32_t frame) const {
    return m_pAnim->GetBank() && m_pAnim->IsSequence(sequence) && m_pAnim->GetFrameIndex() == frame &&
           m_pAnim->IsNewFrame();
}

void HatOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->SetVelocity(x, y, 0.0f);
}

qzVec3 HatOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
    return body ? body->GetVelocity() : qzVec3();
}

void HatOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void HatOstrelBoss::OnDamaged(HitInfo& hit) {
    const int32_t state = GetState();
    if (state != kStateSummonHats && state != kStateGrabHat && hit.desc.attackKind != hof::kNoKnockbackKind) {
        const bool fromRight = (hit.desc.flags & 2) ? hit.origin.x > GetPosition().x : hit.desc.direction.x < 0.0f;
        const float sign = fromRight ? -1.0f : 1.0f;
        m_knockback.Start(sign * hof::kKnockSpeed, hof::kKnockTime, sign * hof::kKnockDecay);
    }
    m_bHitThisFrame = true;
    Enemy::OnDamaged(hit);
}

void HatOstrelBoss::OnStateExit() {
    // Here the machine already holds the state entered; the previous state is the one being left.
    if (m_stateMachine.GetPreviousState() == kStateMilitarySlash) {
        if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) body->m_gravity.x = 0.0f;
    }
}

void HatOstrelBoss::SummonHat() {
    // The ring shows the hat being given up; the first summon shows the form it opens with.
    const bool toFancy = m_hatForm == kFormFancy;
    int32_t kind = toFancy ? kKindMilitaryHat : kKindFancyHat;
    if (m_bFirstSummon) kind = toFancy ? kKindFancyHat : kKindMilitaryHat;
    auto* hat = new OrbitProjectile(static_cast<tqEnv*>(m_env), GetPosition(), kind);
    hat->m_orbitAngle = IsFacingLeft() ? hof::kHatAngle : -hof::kHatAngle;
    hat->m_angularSpeed = kHatSpinSpeed;
    qzEntity::AddChild(m_env->GetRootEntity(), hat);
    qzEntityRef::Set(&m_hats[m_hatCount], hat);
    ++m_hatCount;
}

void HatOstrelBoss::CatchHats() {
    const float catchAngle = IsFacingLeft() ? kCatchLeft : kCatchRight;
    constexpr float kTurn = 2.0f * float(M_PI);
    for (int32_t i = 0; i < kHatTotal; ++i) {
        auto* hat = static_cast<OrbitProjectile*>(m_hats[i].Get());
        if (!hat) continue;
        const float previous = std::fmod(std::fmod(m_hatPrevAngles[i], kTurn) + kTurn, kTurn);
        const float current = std::fmod(std::fmod(hat->m_orbitAngle, kTurn) + kTurn, kTurn);
        if (previous <= catchAngle && catchAngle <= current) {
            hat->m_flags |= kEntityFlag_Dead;
            qzEntityRef::Set(&m_hats[i], nullptr);
        } else {
            m_hatPrevAngles[i] = hat->m_orbitAngle;
        }
    }
}

// ---- Defeat ----

void HatOstrelBoss::EnterDying() {
    SpawnEssence();
    for (qzEntityRef& ref : m_hats) {
        if (qzEntity* hat = ref.Get()) hat->m_flags |= kEntityFlag_Dead;
        qzEntityRef::Set(&ref, nullptr);
    }
    GetChildren().ForEach([](qzEntity* child) {
        if (auto* javelin = dynamic_cast<HatOstrelJavelin*>(child)) javelin->m_bRelease = true;
    });
    Play("death", -1);
    m_bDialogueStarted = false;
    m_combat.m_bIgnoreHits = 1;
    m_combat.SetAttackMask(0);
    static_cast<tqEnv*>(m_env)->m_bossDefeated = 1;
    m_deathFlash.Start(true);
    // He is thrown toward the middle of the view.
    qzVec3 centre;
    GetCameraPosition(centre);
    if (GetPosition().x <= centre.x) {
        FaceLeft();
        SetVelocity(16.0f, 27.0f);
    } else {
        FaceRight();
        SetVelocity(-16.0f, 27.0f);
    }
    SetGravity(hof::kGravity);
}

void HatOstrelBoss::UpdateTouchdowns() {
    if (!m_pBody || !m_pBody->IsGrounded()) return;
    if (!m_bLanded && Velocity().x != 0.0f) {
        m_bLanded = true;
        ReleaseEssence();
        Play("deathLand", 1);
        SetVelocity(-8.0f * FacingSign(), 22.0f);
    } else if (m_bLanded && !m_bSettled && Velocity().y <= 0.0f) {
        m_bSettled = true;
        SetVelocity(0.0f, 0.0f);
        Play("idle", 1);
    }
}

void HatOstrelBoss::UpdateVictory(float t) {
    UpdateTouchdowns();
    const bool challenge = static_cast<tqEnv*>(m_env)->m_mode == 3;
    if (t < kVictoryHold || !m_bVictoryStarted || challenge) {
        m_bVictoryStarted = PlayerUtil::StartAllPlayersVictory(this);
        return;  // in a challenge he stays beaten here
    }
    DialogueManager& dialogue = DialogueManager::Get();
    if (!PlayerUtil::AreAllPlayersVictoryDone(0.0f)) {
        if (!m_bDialogueStarted) PlayerUtil::StartAllPlayersCelebrate(false);
    } else if (!m_bDialogueStarted) {
        PlayerUtil::EndAllPlayersVictoryOnGround();
        PlayerUtil::DisableAllPlayersInput();
        m_bDialogueStarted = true;
        FaceNearestPlayer(0.0f);
        if (dialogue.InitIfNeeded() && dialogue.HasLine(kDefeatLine, true)) dialogue.Start(kDefeatLine, true);
    }
    if (m_bDialogueStarted && dialogue.IsFinished()) RequestState(kStateDepart);
}

void HatOstrelBoss::EnterDepart() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Play("fancyJumpFall", -1);
    SaveManager::Get()->GetActiveRecord().uMapEncounterFlags |= kBeatenBit;
    if (HUD* hud = env->m_pHud[0]) hud->SetBossHealth(nullptr);
    if (tqWorld* world = tqWorld::TryGet()) world->PlayLevelMusic();
    m_cullMode = 0;
    env->m_bossDefeated = 0;
    env->ClearScreenEdgeWalls(tqEnv::kWall_Right | tqEnv::kWall_Bottom);
    m_bDeparting = true;
    RequestState(33);
}

bool HatOstrelBoss::EnterFightState(int32_t state, int32_t previous) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDying: EnterDying(); return true;
        case kStateVictory:
            m_deathFlash.Start(false);
            m_bDialogueStarted = false;
            return true;
        case kStateDepart: EnterDepart(); return true;
        case kStateRecover:
            Play("idle", 1);
            SetGravity(hof::kGravity);
            m_combat.SetAttack(kHatBodyHit);
            SetPosition(qzVec3(GetPosition().x, m_homePos.y, m_homePos.z));
            RequestState(kStateSummonHats);
            return true;
        case kStateFightSetup:
            if (m_pTalk) {
                m_pTalk->m_enabled = false;
                m_pTalk->SetOverrideKey(" ", 1);
            }
            Play("militaryIdle", -1);
            m_cullMode = 0;
            SaveManager::Get()->GetActiveRecord().uDialogueFlags |= kIntroSeenBit;
            SetGravity(hof::kGravity);
            m_combat.SetDefenseMask(2);
            env->SetScreenEdgeWalls(-1.0f, 0.0f, 0.0f, 0.0f, tqEnv::kWall_Right | tqEnv::kWall_Bottom, 0);
            if (HUD* hud = env->m_pHud[0]) {
                hud->SetBossHealth(&m_combat.m_health);
                if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 0.4f;
            }
            return true;
        case kStateFightStart: {
            PlayerUtil::SetAllPlayersInputEnabled(true);
            if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
            FaceNearestPlayer(0.0f);
            SetPosition(m_homePos);
            SetGravity(hof::kGravity);
            m_combat.SetAttackActive(true);
            if (qzGameCamera* camera = env->m_camera) {
                m_roomBox = camera->GetBoundsAt(GetPosition(), true);
                camera->SetOverrideBounds(m_roomBox);
                camera->SetOverrideActive(true);
            }
            env->SetScreenEdgeWalls(-1.0f, 0.0f, 0.0f, 0.0f,
                                    tqEnv::kWall_Left | tqEnv::kWall_Right | tqEnv::kWall_Bottom, 0);
            if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
            m_militaryAttacks = qzRandomRangeInt(3, 4);
            m_patternStep = 0;
            m_bFirstSummon = false;
            m_hatForm = kFormMilitary;
            if (m_pTalk) m_pTalk->m_enabled = false;
            RequestState(kStateMilitaryIdle);
            return true;
        }
        case kStateRemoveHat:
            FaceNearestPlayer(0.0f);
            Play(m_hatForm == kFormFancy ? "removeHatFancy" : "removeHatMilitary", 1);
            return true;
        case kStateSummonHats:
            if (previous != kStateRemoveHat) Play("summonHats", -1);
            m_spinTime = m_hatSpawnTimer = 0.0f;
            m_hatCount = 0;
            m_hatForm = 1 - m_hatForm;
            if (previous == kStateIntroWalk || previous == kStateDialogue) PlayerUtil::DisableAllPlayersInput();
            return true;
        case kStateGrabHat:
            Play(m_hatForm == kFormFancy ? "summonHatsGrabFancy" : "summonHatsGrabMilitary", 1);
            return true;
        case kStateMilitaryIdle:
            Play("militaryIdle", -1);
            m_combat.SetAttack(kHatBodyHit);
            m_combat.SetAttackMask(5);
            return true;
        case kStateMilitaryRun:
            FaceNearestPlayer(0.0f);
            SetVelocity(FacingSign() * hof::kRunSpeed, Velocity().y);
            Play("militaryRun", -1);
            if (previous != kStateMilitarySlash) m_volleySize = m_volleyLeft = qzRandomRangeInt(2, 3);
            m_combat.SetAttack(kHatBodyHit);
            return true;
        case kStateMilitarySlash:
            Play("militarySlash", 1);
            m_combat.SetAttack(kHatSlashHit);
            SetVelocity(FacingSign() * hof::kSlashSpeed, Velocity().y);
            if (qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr) {
                body->m_gravity.x = -FacingSign() * hof::kSlashDecel;
            }
            return true;
        case kStateJavelinThrow:
            FaceNearestPlayer(0.0f);
            Play("militaryJavelinThrow", 1, true);
            if (previous != kStateJavelinThrow) m_volleySize = m_volleyLeft = qzRandomRangeInt(2, 3);
            return true;
        default: return false;
    }
}

bool HatOstrelBoss::UpdateFightState(int32_t state, float t, float dt, int32_t previous) {
    const qzStateMachine& sm = m_stateMachine;
    switch (state) {
        case kStateDying:
            UpdateTouchdowns();
            if (HasDeathDelayElapsed(-1)) RequestState(kStateVictory);
            return true;
        case kStateVictory: UpdateVictory(t); return true;
        case kStateFightSetup:
            if (t >= hof::kSetupTime) RequestState(kStateFightStart);
            return true;
        case kStateRemoveHat:
            if (!m_pAnim->GetBank() || m_pAnim->HasProperty("hatgone") || Played()) RequestState(kStateSummonHats);
            return true;
        case kStateSummonHats: {
            if (sm.HasStateTimeCrossed(0.3f)) Sound(hof::kSoundEelAppear);
            if (previous == kStateRemoveHat && Played() && !m_pAnim->IsSequence("summonHats")) Play("summonHats", -1);
            if (m_hatCount < uint32_t(kHatTotal)) {
                m_hatSpawnTimer -= dt;
                if (m_hatSpawnTimer <= 0.0f) {
                    m_hatSpawnTimer = kHatInterval;
                    SummonHat();
                }
                return true;
            }
            m_spinTime += dt;
            for (qzEntityRef& ref : m_hats) {
                if (auto* hat = static_cast<OrbitProjectile*>(ref.Get())) {
                    hat->m_angularSpeed = kHatSpinSpeed + kHatSpinGain * m_spinTime;
                }
            }
            if (m_spinTime > hof::kSpinEnd) {
                if (!m_bCreditsMode && m_env->m_camera) m_env->m_camera->AddShake(7.0f, 0.3f);
                for (int32_t i = 0; i < kHatTotal; ++i) {
                    auto* hat = static_cast<OrbitProjectile*>(m_hats[i].Get());
                    if (!hat) continue;
                    if (!m_bFirstSummon) hat->SetKind(m_hatForm == kFormFancy ? kKindFancyHat : kKindMilitaryHat);
                    m_hatPrevAngles[i] = hat->m_orbitAngle;
                }
                // Stuck javelins are knocked loose by the burst.
                GetChildren().ForEach([](qzEntity* child) {
                    if (auto* javelin = dynamic_cast<HatOstrelJavelin*>(child)) javelin->m_bRelease = true;
                });
                RequestState(kStateGrabHat);
            }
            return true;
        }
        case kStateGrabHat:
            CatchHats();
            if (Played()) {
                if (m_bCreditsMode) {
                    RequestState(41);
                } else if (m_bFirstSummon) {
                    m_bFirstSummon = false;
                    RequestState(kStateFightSetup);
                } else {
                    m_patternStep = 0;
                    m_militaryAttacks = qzRandomRangeInt(4, 5);
                    if (m_hatForm == kFormFancy) ++m_patternIndex;
                    RequestState(m_hatForm == kFormFancy ? kStateFancyIdle : kStateMilitaryIdle);
                }
            }
            return true;
        case kStateMilitaryIdle: {
            FaceNearestPlayer(0.0f);
            const bool quick = previous == kStateMilitarySlash || previous == kStateGrabHat;
            if (t < (quick ? hof::kQuickIdleWait : hof::kIdleWait)) return true;
            // Odd series end on a run: the parity shifts by one so that the last attack is always a run.
            const int32_t parity = m_patternStep + ((m_militaryAttacks & 1) ? 1 : 0);
            int32_t next = (parity % 2 == 0) ? kStateJavelinThrow : kStateMilitaryRun;
            ++m_patternStep;
            if (m_patternStep > m_militaryAttacks) next = kStateRemoveHat;
            RequestState(next);
            return true;
        }
        case kStateMilitaryRun:
            if (m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) {
                if (IsFacingLeft()) {
                    FaceRight();
                } else {
                    FaceLeft();
                }
            }
            SetVelocity(FacingSign() * hof::kRunSpeed, Velocity().y);
            if (DistanceToNearestPlayer() <= hof::kRunReach) {
                RequestState(kStateMilitarySlash);
            }
            return true;
        case kStateMilitarySlash: {
            qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
            if (body && body->m_gravity.x != 0.0f) {
                const float vx = body->GetVelocity().x;
                if (vx == 0.0f || (vx > 0.0f) == (body->m_gravity.x > 0.0f)) {
                    body->m_gravity.x = 0.0f;
                    SetVelocity(0.0f, Velocity().y);
                }
            }
            if (sm.HasStateTimeCrossed(hof::kSlashHurts)) m_combat.SetAttackActive(false);
            if (Played()) {
                m_combat.SetAttackActive(true);
                RequestState(--m_volleyLeft <= 0 ? kStateMilitaryIdle : kStateMilitaryRun);
            }
            return true;
        }
        case kStateJavelinThrow:
            if (OnFrame("militaryJavelinThrow", hof::kJavelinFrame) || (!m_pAnim->GetBank() && t == 0.0f)) {
                Sound(hof::kSoundToss);
                const qzVec3 at = GetPosition() + qzVec3(FacingSign() * hof::kJavelinHand.x, hof::kJavelinHand.y, 0.0f);
                auto* javelin = new HatOstrelJavelin(
                    m_env, at, qzVec3(FacingSign() * JavelinSpeed(m_volleySize, m_volleyLeft), hof::kJavelinRise, 0.0f));
                qzEntity::AddChild(this, javelin);
            }
            if (Played()) {
                // The state machine does not re-enter a state: the next throw of the volley restarts here.
                if (--m_volleyLeft > 0) {
                    FaceNearestPlayer(0.0f);
                    Play("militaryJavelinThrow", 1, true);
                } else {
                    RequestState(kStateMilitaryIdle);
                }
            }
            return true;
        default: return false;
    }
}
