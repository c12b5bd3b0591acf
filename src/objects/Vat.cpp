/*
 * Runs a vat through idle, shaking and blowing, and keeps its lid in step. UpdateSchedule derives
 * the place in the cycle from the environment's clock and requests the shake; the state callbacks
 * then time the shake, pass it on to the lid and switch the attack boxes. The lid launches itself
 * from its own timer, and the vat returns both to rest when it sees the lid land. The constructor
 * can also join a cycle partway, so it places the lid and picks the first state from the same
 * clock.
 */
#include "objects/Vat.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "objects/VatLid.h"
#include "player/PlayerSave.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kVatSpriteDepth = 0.4f;
constexpr float kBlowSpeed = 1.6f;
constexpr float kTellSpeed = 1.5f;
constexpr uint8_t kPositionStored = 1;

HitDesc VatHit() {
    HitDesc desc;
    desc.damage = 2.0f;
    desc.force = 30.0f;
    desc.direction = qzVec3(0.5f, 0.5f, 0.0f);
    desc.attackKind = 1;
    desc.stunTime = 1.0f;
    desc.rehitTime = 0.5f;
    return desc;
}
}  // namespace

bool Vat::IsBattleStage() const { return static_cast<const tqEnv*>(m_env)->m_mode == kGameStateMode_Battle; }

// Picks the ex collision and attack boxes. A battle stage counts as ex here, but it has a
// collision rectangle of its own and keeps the attack mask at 0 while blowing.
bool Vat::IsExVariant() const {
    const uint32_t type = PlayerSave::ActiveSlot().uPlayerType;
    return IsBattleStage() || type == 2 || type == 3;
}

Vat::Vat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("Vat", env, spawnPoint, position), m_stateMachine(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    // A respawned vat starts where the first one was built.
    qzVec3 start = position;
    // Only x and y are kept in the spawn point; z comes from the position passed in.
    if (spawnPoint && (spawnPoint->m_objectBytes[0] & kPositionStored)) {
        start = qzVec3(spawnPoint->m_objectValues[0], spawnPoint->m_objectValues[1], position.z);
    }

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kVatSpriteDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    const bool battle = IsBattleStage();
    const bool ex = IsExVariant();
    const char* rect = battle ? "world_collision_battle" : ex ? "world_collision_ex" : "world_collision";
    m_pPhysics = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, rect, start, env->m_physicsWorld, nullptr, 0.0f, 0);
    m_pPhysics->SetFilter(kCategory, 0);
    AttachPhysics(m_pPhysics);

    if (ex) m_combat.m_attackBoxNames[0] = "attack_collision_ex";
    m_combat.Init(env, m_pAnim, 1.0f, 4, 1);
    m_combat.SetAttack(VatHit());
    m_combat.m_pHitSource = this;
    m_combat.SetAttackMask(battle ? 0 : 1);
    AddComponent(&m_combat, false);

    // The vat stands 0.8 left of start, while the unshifted start is what gets stored below. A
    // start x of 10 gives 9.2 on each build; storing 9.2 instead would make the next vat stand at
    // 8.4.
    SetPosition(start - qzVec3(kNodeShift, 0.0f, 0.0f));
    m_home = GetPosition();

    // The lid must exist before UpdateSchedule runs, which writes the lid's phase. Its launch
    // speed and gravity, read from the same spawn point, are needed for the flight calculation
    // below.
    m_pLid = new VatLid(env, spawnPoint, GetPosition());
    m_pLid->m_cullMode = 0;
    m_pLid->m_pVat = this;
    qzEntity::AddChild(this, m_pLid);

    if (spawnPoint) {
        if (spawnPoint->GetProperty("SHAKE_TIME")) m_shakeTime = spawnPoint->GetPropertyFloat("SHAKE_TIME");
        if (spawnPoint->GetProperty("TIMEON")) m_timeOn = spawnPoint->GetPropertyFloat("TIMEON");
        if (spawnPoint->GetProperty("TIMEOFF")) m_timeOff = spawnPoint->GetPropertyFloat("TIMEOFF");
        if (spawnPoint->GetProperty("TIMEOFFSET")) m_timeOffset = spawnPoint->GetPropertyFloat("TIMEOFFSET");
        m_shakeIfOn = spawnPoint->GetProperty("SHAKEIFON") != nullptr;
        // This hides the sprite alone; the lid's body, states and attack boxes carry on.
        if (spawnPoint->GetProperty("nolid")) m_pLid->m_pAnim->SetVisible(false);
    }
    // Remembers the resting sprite offset before a shake can change it, since the jitter is added
    // to this value and the sprite is put back to it afterwards.
    m_pAnim->LoadOffset(m_baseOffset);
    UpdateSchedule();

    // Coming into view mid-flight: the lid where its flight would have taken it by now.
    if (m_timeOff != 0.0f && m_timeOn != 0.0f) {
        // With the default times the cycle is 2.0 + 1.2 + 0.75 = 3.95 s. At clock 10 with no
        // offset c is 2.1, so the flight is t = 0.15 s old; the default launch of 31.8 under -64
        // gives a rise of about 4.05 and a speed of about 22.2.
        const float c = std::fmod(Clock() + m_timeOffset, m_timeOff + m_timeOn + m_shakeTime);
        if (c >= m_timeOn + m_shakeTime) {
            const float t = c - (m_timeOn + m_shakeTime);
            const float rise = m_pLid->m_launchSpeed * t + m_pLid->m_gravity * t * t * 0.5f;
            // A rise of zero or less means the lid would already be back down, about 0.99 s after
            // launch with the defaults, so both objects keep their resting start.
            if (rise > 0.0f) {
                m_pLid->SetPosition(m_pLid->GetPosition() + qzVec3(0.0f, rise, 0.0f));
                m_pLid->m_pBody->SetVelocity(0.0f, m_pLid->m_launchSpeed + m_pLid->m_gravity * t, 0.0f);
                // The lid enters flying without having shaken, so its state entry leaves the
                // velocity set above alone.
                m_pLid->m_stateMachine.RequestState(VatLid::kStateFlying);
                m_stateMachine.RequestState(kStateBlowing);
            }
        }
    }

    if (spawnPoint) {
        SetSpawnNodePosition(spawnPoint, GetPosition());
        if (!(spawnPoint->m_objectBytes[0] & kPositionStored)) {
            spawnPoint->m_objectValues[0] = start.x;
            spawnPoint->m_objectValues[1] = start.y;
            spawnPoint->m_objectBytes[0] |= kPositionStored;
        }
    }
    // Idle is requested only if nothing else was: a shake from UpdateSchedule or the mid-flight
    // start above must not be replaced.
    if (m_stateMachine.m_requestedState < 0) m_stateMachine.RequestState(kStateIdle);
}

Vat::~Vat() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

float Vat::Clock() const { return m_env->m_totalTime; }

void Vat::UpdateSchedule() {
    // A zero on or off time switches the clock off, leaving "SHAKEIFON" as the way to set off a
    // shake.
    if (m_timeOff == 0.0f || m_timeOn == 0.0f) return;
    const float c = std::fmod(Clock() + m_timeOffset, m_timeOff + m_timeOn + m_shakeTime);
    if (m_timeOn < c && c < m_timeOn + m_shakeTime) {
        if (!m_inWindow) {
            // The phase is how far into the shake the clock already is. With "TIMEON" 1.2 and c =
            // 1.5 it is 0.3, so a 0.75 s shake is cut to 0.45 s and still ends on schedule.
            // m_inWindow keeps this to one request per window.
            m_phase = m_pLid->m_phase = c - m_timeOn;
            if (m_stateMachine.GetState() != kStateShaking) m_stateMachine.RequestState(kStateShaking);
        }
        m_inWindow = true;
    } else {
        m_inWindow = false;
    }
}

void Vat::Update(float dt) {
    // The vat cannot be pushed.
    SetPosition(m_home);
    UpdateSchedule();
    LevelObject::Update(dt);
}

void Vat::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kStateIdle:
        m_combat.SetAttackMask(0);
        m_pAnim->Play("idle", -1, 1.0f, true);
        break;
    case kStateShaking:
        m_shake.SetIntensity(kShakeIntensity);
        m_shake.SetDuration(m_shakeTime - m_phase);
        // Used up here, so a later shake set off by standing on the lid runs its full time.
        m_phase = 0.0f;
        m_pLid->m_shakeTime = m_shakeTime;
        // The lid takes the same shake time, and UpdateSchedule has given it the same phase, so
        // both shakes are set to end together.
        m_pLid->m_stateMachine.RequestState(VatLid::kStateShaking);
        m_pAnim->Play("tell", 1, kTellSpeed, true);
        PlayCombatSound(&m_sound, kSoundShake);
        break;
    case kStateBlowing:
        m_combat.SetAttackMask(IsBattleStage() ? 0 : 1);
        m_pAnim->Play("idle", -1, kBlowSpeed, true);
        PlayCombatSound(&m_sound, kSoundBlow);
        break;
    default: break;
    }
}

void Vat::OnStateUpdate() {
    const qzPhysicsCharacter* lid = m_pLid->m_pBody;
    switch (m_stateMachine.GetState()) {
    case kStateIdle:
        if (m_shakeIfOn && (lid->m_touchingFlags & kTouching_Up)) m_stateMachine.RequestState(kStateShaking);
        break;
    case kStateShaking: {
        m_shake.Update(m_frameDt);
        const qzVec3 jitter = m_shake.GetOffset();
        // Jitter is added to the stored base, not to the current offset, so it cannot build up
        // from frame to frame.
        m_pAnim->StoreOffset(m_baseOffset + qzVec3(kJitter * jitter.x, kJitter * jitter.y, 0.0f));
        if (m_shake.GetTimeLeft() <= 0.0f) {
            m_pAnim->StoreOffset(m_baseOffset);
            m_stateMachine.RequestState(kStateBlowing);
        }
        break;
    }
    case kStateBlowing:
        // Landing on a player does not end the flight: while the lid touches one below, both
        // objects stay in their states.
        if ((lid->m_touchingFlags & kTouching_Down) && !(lid->m_touchedCategoriesDown & kPlayerCategory)) {
            m_pLid->m_stateMachine.RequestState(VatLid::kStateResting);
            m_stateMachine.RequestState(kStateIdle);
        }
        break;
    default: break;
    }
}
