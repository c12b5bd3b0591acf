/*
 * Runs a stationary caster through a repeating idle, charge and cast cycle. The constructor picks
 * a type row, lets spawn properties override its timing and may start the wizard partway through
 * the cycle. Entering the charge creates a ball, the charge updates pin it to the hand, and
 * entering the cast launches it and drops the reference. m_timeOffset is the part of the opening
 * state that counts as already elapsed; the state that uses it resets it to zero, so later cycles
 * run at full length.
 */
#include "enemies/WizardEnemy.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "enemies/EnemyBody.h"
#include "enemies/FireBall.h"
#include "enemies/GearBall.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kWizardBodyHalf(0.8f, 1.2f, 1.0f);
const qzVec3 kWizardSpriteOffset(0.0f, -1.2f, 2.0f);
constexpr float kWizardHealth = 3.0f;
constexpr float kDarkHealth = 2.0f;
constexpr float kWizardMass = 10000.0f;
constexpr uint32_t kWizardCategory = 0x10;
constexpr uint32_t kNoBlinkSlash = 0x80000;
constexpr float kIdleFaceDeadZone = 0.1f;
constexpr float kGoldMarkerWaitTime = 2.5f;
constexpr int32_t kGoldMarkerWaitLoops = 8;

const char* Key(qzSpawnPoint* spawnPoint, const char* name) { return spawnPoint ? spawnPoint->GetProperty(name) : nullptr; }
qzVec3 Unit(const qzVec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v * (1.0f / length) : qzVec3();
}
}  // namespace

// Rows must stay in the order of the Type enum, since m_type is used directly as the index. Idle
// length is given in animation loops, charge and cast in seconds: GEAR idles for 2 loops, charges
// for 1 s and casts for 0.5 s.
const WizardEnemy::TypeRow WizardEnemy::kTypes[kTypeCount] = {
    {"FIRE", 10, 10, 3, 1.25f, 1.0f, 18.0f},      {"LIGHTNING", 11, 357, 3, 0.8f, 0.3f, 10.0f},
    {"DIRT", 12, 12, 3, 1.25f, 1.0f, 18.0f},      {"GEAR", 13, 355, 2, 1.0f, 0.5f, 14.0f},
    {"SNOW", 14, 356, 3, 1.0f, 0.5f, 14.0f},      {"DARK", 416, 416, 2, 77.0f / 60.0f, 0.8f, 11.0f},
    {"GOLD", 596, 596, 1, 1.25f, 1.0f, 18.0f},
};

uint8_t WizardEnemy::TypeOf(const char* name) {
    for (uint8_t i = 0; name && i < kTypeCount; ++i) {
        if (std::strcmp(name, kTypes[i].name) == 0) return i;
    }
    return kFire;
}

WizardEnemy::WizardEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("WizardEnemy", env, spawnPoint, position) {
    uint8_t timing = kFire;
    if (spawnPoint) {
        m_type = TypeOf(Key(spawnPoint, "TYPE"));
        timing = m_type;
        // TIME_TYPE borrows the loops and times of another row while palette, health and ball
        // still follow TYPE. An unknown name leaves the timing of TYPE in place.
        if (const char* other = Key(spawnPoint, "TIME_TYPE")) {
            for (uint8_t i = 0; i < kTypeCount; ++i) {
                if (std::strcmp(other, kTypes[i].name) == 0) timing = i;
            }
        }
        m_idleLoops = kTypes[timing].idleLoops;
        m_chargeTime = kTypes[timing].chargeTime;
        m_castTime = kTypes[timing].castTime;
        if (const char* offset = Key(spawnPoint, "TIMEOFFSET")) m_timeOffset = static_cast<float>(std::atof(offset));
        if (const char* charge = Key(spawnPoint, "CHARGE_TIME")) {
            const float seconds = static_cast<float>(std::atof(charge));
            if (seconds != 0.0f) m_chargeTime = m_castTime = seconds;
        }
        if (Key(spawnPoint, "NOBLINKSLASH")) m_enemyFlags |= kNoBlinkSlash;
    }
    const TypeRow& row = kTypes[m_type];
    m_stateMachine.RequestState(m_type == kGold ? int32_t{kStateFirstWait} : int32_t{kStateNormal});
    m_palette = IsJapaneseText() ? row.japanesePalette : row.palette;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = kWizardSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    // It stands where it was placed: no gravity moves the heavy box.
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kWizardBodyHalf, position, this, 0.0f, 0, false);
    m_pBody->SetMass(kWizardMass);
    m_pBody->SetFilter(kWizardCategory, kEnemyBodyMask);
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, m_type == kDark ? kDarkHealth : kWizardHealth, 2, kEnemyAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);

    m_enemyFlags |= kFlagLargeDeathEffect;
    CreateCharacter();
    FaceNearestPlayer(0.0f);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);

    // Any FACING value stops the idle from turning the wizard. One that is neither LEFT nor RIGHT
    // keeps the side chosen by FaceNearestPlayer above.
    if (const char* facing = Key(spawnPoint, "FACING")) {
        m_facingFixed = true;
        if (std::strcmp(facing, "LEFT") == 0) FaceLeft();
        else if (std::strcmp(facing, "RIGHT") == 0) FaceRight();
    }
    if (const char* quick = Key(spawnPoint, "QUICKCAST"); quick && std::strcmp(quick, "TRUE") == 0) {
        m_quickCast = true;
        m_stateMachine.RequestState(kStateCharge);
    }
    // A 60th of a second is taken off so that the idle ends just before its last loop: 3 loops
    // give 2 - 0.0167 = 1.983 s. This must follow the timing overrides, which set m_idleLoops.
    m_idleTime = static_cast<float>(m_idleLoops) * kIdleLoopTime - 1.0f / 60.0f;
    // Turns the offset into a place in the cycle and the time already spent there. With FIRE the
    // cycle is 1.983 + 1.25 + 1 = 4.233 s: 2.5 starts in the charge with 0.517 s gone, 4 starts in
    // the cast with 0.767 s gone, and 5 wraps to 0.767 s into the idle. fmod keeps the sign, so a
    // negative offset lengthens the first idle instead.
    if (m_timeOffset != 0.0f) {
        const float r = std::fmod(m_timeOffset, m_idleTime + m_chargeTime + m_castTime);
        if (r > m_idleTime + m_chargeTime) {
            m_timeOffset = r - (m_idleTime + m_chargeTime);
            m_stateMachine.RequestState(kStateCast);
        } else if (r > m_idleTime) {
            m_timeOffset = r - m_idleTime;
            m_stateMachine.RequestState(kStateCharge);
        } else {
            m_timeOffset = r;
        }
    }
}

WizardEnemy::~WizardEnemy() { RemoveComponent(&m_silhouette); }

MagicBall* WizardEnemy::HeldBall() const { return static_cast<MagicBall*>(m_ball.Get()); }

qzVec3 WizardEnemy::CastPoint() const {
    return GetPosition() + m_pAnim->GetPropertyPoint("fireball_point") + m_ballOffset;
}

qzVec3 WizardEnemy::GoldDirection() const {
    qzVec3 marker;
    const char* name = Key(m_spawnPoint, "MARKER");
    const qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
    if (name && spawns && spawns->GetNamedPointPosition(name, marker)) {
        const qzVec3 d = Unit(marker - GetPosition());
        if (d.x != 0.0f || d.y != 0.0f) return d;
    }
    // No marker point: along the facing.
    return qzVec3(IsFacingLeft() ? -1.0f : 1.0f, 0.0f, 0.0f);
}

void WizardEnemy::CreateBall() {
    const float speed = kTypes[m_type].ballSpeed;
    const qzVec3 v(IsFacingLeft() ? -speed : speed, 0.0f, 0.0f);
    // The old offset must be cleared before CastPoint is read, or the new ball would be placed
    // with the previous ball's shift.
    m_ballOffset = qzVec3();
    const qzVec3 at = CastPoint();
    auto* env = static_cast<tqEnv*>(m_env);
    MagicBall* ball = nullptr;
    switch (m_type) {
        case kLightning: ball = new LightningMagicBall(env, at, v); break;
        case kDirt: ball = new EarthBall(env, at, v); break;
        case kGear: ball = new GearBall(env, at, v, MagicBall::kKindEnemy); break;
        case kSnow: ball = new IceBall(env, at, v, MagicBall::kKindEnemy, kSnowDropTimer); break;
        case kDark:
            ball = new DarkBall(env, at, v, MagicBall::kKindEnemy);
            if (IsFacingLeft()) ball->FaceLeft();
            break;
        case kGold:
            ball = new GoldBall(env, at, GoldDirection() * kGoldSpeed);
            if (IsFacingLeft()) ball->FaceLeft();
            // After its first ball the gold wizard idles for 100 s. The 1000 loops last about 667
            // s, so the animation doesn't run out before then.
            m_idleLoops = kGoldIdleLoops;
            m_idleTime = kGoldIdleTime;
            break;
        default: ball = new FireBall(env, at, v, MagicBall::kKindEnemy); break;
    }
    qzEntityRef::Set(&m_ball, ball);
    ++m_castCount;
    // Keeps any shift the ball's constructor applied to its position. CastPoint adds it back, so
    // the charge updates don't pull the ball onto the bare hand point.
    m_ballOffset = ball->GetPosition() - at;
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
}

// Does nothing without a held ball, as when a time offset starts the wizard in the cast. The dark
// ball is aimed here, at the hero's position on release; with no hero it keeps the direction it
// was created with.
void WizardEnemy::ReleaseBall() {
    MagicBall* ball = HeldBall();
    if (!ball) return;
    if (m_type == kDark) {
        FaceNearestPlayer(kIdleFaceDeadZone);
        if (const Player* hero = GetNearestPlayer()) ball->SetDirection(Unit(hero->GetPosition() - CastPoint()) * kDarkAimSpeed);
    }
    ball->Launch();
    // Dropping the reference keeps the dying state from fizzling a ball that has already been
    // launched.
    qzEntityRef::Set(&m_ball, nullptr);
}

void WizardEnemy::EnterIdle() { m_pAnim->Play("idle", m_idleLoops, 1.0f, true); }

void WizardEnemy::UpdateIdle() {
    if (!m_facingFixed) FaceNearestPlayer(kIdleFaceDeadZone);
    if (m_stateMachine.GetStateTime() >= m_idleTime - m_timeOffset) {
        m_timeOffset = 0.0f;
        RequestState(kStateCharge);
    }
}

void WizardEnemy::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateNormal:
            EnterIdle();
            break;
        case kStateFirstWait:
            if (const char* marker = Key(m_spawnPoint, "MARKER"); marker && std::strcmp(marker, "wiz3marker") == 0) {
                m_idleLoops = kGoldMarkerWaitLoops;
                m_idleTime = kGoldMarkerWaitTime;
            }
            EnterIdle();
            break;
        case kStateCharge:
            m_pAnim->Play("readyCast", -1, 1.0f, false);
            // CreateBall reads the hand point from the current frame. When the charge is the very
            // first state or a quick cast, the zero-length update applies the new sequence before
            // that read.
            if (m_quickCast || m_stateMachine.GetPreviousState() < 0) m_pAnim->Update(0.0f);
            CreateBall();
            break;
        case kStateCast:
            // An offset is left over here only when the wizard started in the cast, as the charge
            // clears it first. No ball is released then, so the idle animation is shown.
            m_pAnim->Play(m_timeOffset > 0.0f ? "idle" : "cast", -1, 1.0f, false);
            ReleaseBall();
            break;
        case kStateDying:
            if (MagicBall* ball = HeldBall()) ball->Fizzle();
            qzEntityRef::Set(&m_ball, nullptr);
            m_pAnim->m_speed = 0.0f;
            Enemy::OnStateEnter();
            break;
        default:
            Enemy::OnStateEnter();
            break;
    }
}

void WizardEnemy::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
        case kStateNormal:
        case kStateFirstWait:
            UpdateIdle();
            break;
        case kStateCharge:
            if (MagicBall* ball = HeldBall()) ball->SetPosition(CastPoint());
            // A quick cast ends the charge on its first update, whatever the charge time. The flag
            // is then cleared, so the next charge runs in full.
            if (m_quickCast || t >= m_chargeTime - m_timeOffset) {
                m_quickCast = false;
                m_timeOffset = 0.0f;
                RequestState(kStateCast);
            }
            break;
        case kStateCast:
            if (t >= m_castTime - m_timeOffset) {
                m_timeOffset = 0.0f;
                RequestState(kStateNormal);
            }
            break;
        default:
            Enemy::OnStateUpdate();
            break;
    }
}
