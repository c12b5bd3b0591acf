/*
 * Runs a clod through the states stuck, knocked, flying and broken, with burst as a shortcut to
 * the end. GetHitResponse decides which hits count, and OnDamaged and OnKilled turn them into
 * state requests. The work is done on entering a state: KnockLoose frees the body and passes
 * straight on to flying, and Break drops the contents and marks the clod dead. While it flies, Fly
 * brakes the body on each update, using the launch speed read from the node.
 */
#include "objects/DigClod.h"

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "objects/GemSpawn.h"
#include "objects/WaterDetector.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr qzVec3 kBodyHalf{0.8f, 0.8f, 1.0f};
constexpr qzVec3 kDetectorHalf{1.0f, 1.0f, 1.0f};
constexpr float kMass = 1000.0f;
constexpr float kNodeShiftX = 0.8f, kNodeShiftY = 0.3f;
constexpr float kSpriteDrop = -1.0f, kDigClodSpriteDepth = 3.0f;
constexpr float kBelow = 1.0f;  // debris and gems come from under the clod's centre
constexpr uint32_t kDigClodDefenseMask = 4;
constexpr int32_t kKindBurst = 27;
constexpr int32_t kKindPoke = 28;
constexpr int32_t kKindIgnored = 32;
constexpr uint32_t kFlagsUnaimed = 0x3;       // neither bit: a hit that is not a player's aimed attack
constexpr uint32_t kFlagCoolsDown = 1u << 25;
constexpr uint32_t kDigClodFlagDraws = 1u << 24;
constexpr uint32_t kDigClodTakeHitBounce = 0x41;
constexpr uint32_t kDigClodTakeHitBurst = 0x40001;
constexpr uint32_t kSpeedCurve = 1;  // quadratic out
constexpr uint8_t kDigClodFanCount = 4;
constexpr float kDigClodFanMinVy = 19.0f, kDigClodFanMaxVy = 21.0f;

bool IsDigKind(int32_t kind) {
    switch (kind) {
        case 1:
        case 2:
        case 4:
        case 5:
        case 19:
        case 20: return true;
        default: return false;
    }
}
}  // namespace

DigClod::DigClod(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("DigClod", env, spawnPoint, position, scale), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_DIG_CLOD;
    ReadKeys();
    const bool left = scale.x < 0.0f;
    if (left) FaceLeft();
    // The shift goes against the facing: a node at x 10 puts a right-facing clod at 9.2 and a
    // left-facing one at 10.8.
    const qzVec3 at = position + qzVec3(left ? kNodeShiftX : -kNodeShiftX, kNodeShiftY, 0.0f);
    SetPosition(at);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(m_waterSpurt ? kNoGoldBank : kBank);
    m_anim->StoreOffset(qzVec3(0.0f, kSpriteDrop, kDigClodSpriteDepth));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kBodyHalf, at, this, 0.0f, 0, false);
    m_body->SetMass(kMass);
    // With an empty mask the body meets nothing while the clod is stuck; KnockLoose sets the mask
    // it flies with.
    m_body->SetFilter(0, 0);
    AttachPhysics(m_body);
    m_waterDetector = new WaterDetector(m_body, env, false, this, kDetectorHalf, false);
    AddComponent(m_waterDetector, true);

    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_combat.Init(env, m_anim, 2.0f, kDigClodDefenseMask, 0);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_anim;
    AddComponent(&m_silhouette, false);
    // With a change of 1 the tween's value is the share of the launch speed already lost, which is
    // how Fly reads it.
    m_speedTween.m_change = 1.0f;
    m_stateMachine.RequestState(kStateStuck);
}

DigClod::~DigClod() {
    // These four are members of the clod and not separate allocations, so they are taken off the
    // component list before they are destroyed with it.
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void DigClod::ReadKeys() {
    const qzSpawnPoint* point = m_spawnPoint;
    if (!point) return;
    // A key missing from the node leaves the default in place, while WATERSPURT counts by its
    // presence alone, whatever its value.
    if (point->GetProperty("MONEYDROP")) m_moneyDrop = point->GetPropertyInt("MONEYDROP");
    if (point->GetProperty("LAUNCH_X")) m_launchX = point->GetPropertyFloat("LAUNCH_X");
    if (point->GetProperty("LAUNCH_Y")) m_launchY = point->GetPropertyFloat("LAUNCH_Y");
    m_waterSpurt = point->GetProperty("WATERSPURT") != nullptr;
}

qzVec3 DigClod::Below() const { return GetPosition() - qzVec3(0.0f, kBelow, 0.0f); }

uint32_t DigClod::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    const uint32_t flags = hit.desc.flags;
    if (GetState() == kStateKnocked || kind == kKindIgnored) return 0;
    // The dig kinds count whatever their flags say; another kind is refused as soon as either of
    // the two low bits is set.
    if (!IsDigKind(kind) && (flags & kFlagsUnaimed)) return 0;
    // Only hits with this flag read or start the cooldown, so a rapid series of them counts at
    // most once in a twelfth of a second.
    if (flags & kFlagCoolsDown) {
        if (m_hitCooldown > 0.0f) return 0;
        m_hitCooldown = kHitCooldown;
    }
    // A poke cannot free a stuck clod, but it does count once the clod is flying.
    if (kind == kKindPoke && GetState() == kStateStuck) return 0;
    return kind == kKindBurst ? kDigClodTakeHitBurst : kDigClodTakeHitBounce;
}

void DigClod::OnDamaged(HitInfo& hit) {
    if (hit.desc.attackKind == kKindBurst) {
        m_stateMachine.RequestState(kStateBurst);
        return;
    }
    // Only a stuck clod can be launched, so a later hit that ends up here does not restart the
    // flight.
    if (GetState() != kStateStuck) return;
    // With the default keys a left-facing clod starts at -12 across and 23 up.
    m_body->SetVelocity(qzVec3(m_launchX * FacingSign(), m_launchY, 0.0f));
    m_stateMachine.RequestState(kStateKnocked);
}

void DigClod::OnKilled(HitInfo& hit) {
    // Such hits step the shared generator once more, whatever the clod does with them.
    if (hit.desc.flags & kDigClodFlagDraws) qzRandomInt();
    m_stateMachine.RequestState(kStateBroken);
}

void DigClod::OnStateEnter() {
    switch (GetState()) {
        case kStateStuck: EnterStuck(); break;
        case kStateKnocked: KnockLoose(); break;
        case kStateBroken: Break(qzVec3()); break;
        case kStateBurst:
            // A clod that bursts while stuck has not been through KnockLoose, so its halves are
            // thrown from here.
            Debris::SpawnClodHalves(m_env, Below(), FacingSign());
            Break(qzVec3(0.0f, kBurstSpeed, 0.0f));
            break;
        default: break;
    }
}

// Stuck for 4 s, then one glimmer (or spurt), then stuck again.
void DigClod::EnterStuck() {
    // The sequence last played tells which half of the cycle is due: coming from "stuck" the
    // glimmer plays once, coming from the glimmer "stuck" loops again.
    const bool again = m_stateMachine.GetPreviousState() == kStateStuck && m_anim->IsSequence("stuck");
    if (again) m_anim->Play(m_waterSpurt ? "spurt" : "glimmer", 1, 1.0f, true);
    else m_anim->Play("stuck", -1, 1.0f, true);
}

void DigClod::KnockLoose() {
    PlayCombatSound(&m_sound, kLooseSound);
    m_anim->Play("rock", -1, 1.0f);
    m_body->SetFilter(0, kFlyingMask);
    m_body->SetGravityScale(kFlyingGravity);
    Debris::SpawnClodHalves(m_env, Below(), FacingSign());
    // The clod is gone from its node for good once it flies: a rebuilt stage has no clod there.
    if (qzSpawnPoint* point = m_spawnPoint) {
        // Both links are cut, so neither the node nor the clod refers to the other during the
        // flight.
        point->m_gameFlag = 0;
        point->m_record.m_state = kSpawnState_Gone;
        point->m_entity = nullptr;
        m_spawnPoint = nullptr;
    }
    m_speedTween.Init(kSpeedCurve, kSlowTime);
    // Knocked is only a passage to flying, and GetHitResponse refuses hits during it.
    m_stateMachine.RequestState(kStateFlying);
}

void DigClod::Break(const qzVec3& gemVelocity) {
    PlayCombatSound(&m_sound, kLooseSound);
    if (!m_waterSpurt) {
        // The value is passed on as 16 bits, so MONEYDROP has to stay within 0 to 65535.
        SpawnGemsForValue(static_cast<uint16_t>(m_moneyDrop), 0, m_env, Below(), 0.0f, gemVelocity);
    }
    Debris::SpawnFan(m_env, Below(), kDigClodFanCount, 0.0f, kDigClodFanMinVy, kDigClodFanMaxVy);
    m_flags |= kEntityFlag_Dead;
}

void DigClod::Fly() {
    m_speedTween.Advance(m_stateMachine.m_lastDt);
    const qzVec3 velocity = m_body->GetLinearVelocity();
    // The sideways speed is set anew from the launch speed: with 12 and a tween value of 0.25 it
    // becomes 9. A body that has come to a stop sideways, as against a wall, is not pushed again.
    if (m_speedTween.m_value < 1.0f && velocity.x != 0.0f) {
        m_body->SetVelocityX((1.0f - m_speedTween.m_value) * m_launchX * FacingSign());
    }
    // The flag keeps the landing sound to the first touch of the ground, even if the clod bounces.
    if (!m_landed && m_body->IsGrounded()) {
        m_landed = true;
        PlayCombatSound(&m_sound, kLandSound);
    }
    // In water a fall of -15 is held to -10, while rising or slower falling is left as it is.
    if (m_waterDetector->IsInWater() && velocity.y < kWaterFallLimit) m_body->SetVelocityY(kWaterFallLimit);
}

void DigClod::OnStateUpdate() {
    if (m_hitCooldown > 0.0f) m_hitCooldown -= m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kStateStuck: {
            // Requesting the same state again restarts its time and runs EnterStuck, which moves
            // the cycle on, either after 4 s or as soon as the glimmer ends.
            const bool shown = !m_anim->IsSequence("stuck") && !m_anim->IsPlaying();
            if (m_stateMachine.GetStateTime() > kGlimmerTime || shown) m_stateMachine.RequestState(kStateStuck);
            break;
        }
        case kStateFlying: Fly(); break;
        default: break;
    }
}
