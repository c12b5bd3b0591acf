/*
 * A state machine moves the bush through rest, rise, hover and fall, or through burning to burned.
 * Strikes enter by OnDamaged, to which OnKilled forwards, and there become a velocity, a state
 * request or both. OnStateEnter does the one-time setup, OnStateUpdate then rewrites the velocity
 * while rising or hovering, and OnStateExit undoes what the hover changed. The spawn point's first
 * value carries the burned state over to the next time the bush is built.
 */
#include "objects/LaunchRock.h"

#include <cmath>

#include "objects/GemSpawn.h"
#include "objects/MoneyValue.h"
#include "objects/SilhouetteComponent.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzMath.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kLaunchRockSpriteDepth = 3.0f;
constexpr uint32_t kGroundMask = 1;
constexpr uint32_t kLaunchRockStruckByHeroesMask = 4;
constexpr uint32_t kSineIn = qzTween::kSine * 4 + qzTween::kIn;
constexpr uint32_t kHitFlagFire = 1u << 26;

// Without a save manager the hero counts as PLAYERTYPE_TOLVIN, so bombs launch the bush instead of
// burning it.
int32_t HeroType() {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves ? int32_t(saves->GetActiveRecord().uPlayerType) : PLAYERTYPE_TOLVIN;
}
}  // namespace

LaunchRock::LaunchRock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("LaunchRock", env, spawnPoint, position, scale), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_LAUNCH_ROCK;
    const bool burned = spawnPoint && spawnPoint->m_objectValues[0] > 0.0f;
    // Requested before m_body and m_anim exist. OnStateEnter uses both, so this relies on the
    // entry handler running only after construction.
    m_stateMachine.RequestState(burned ? kState_Burned : kState_Resting);
    m_noXMovement = spawnPoint && spawnPoint->GetProperty("NO_X_MOVEMENT");
    m_riseTween.m_start = 0.0f;
    m_riseTween.m_change = 1.0f;
    m_riseTween.m_t = 1.0f;
    // Ahead of the body, which clears its contact sides when it updates: the fall reads the last step's.
    AddComponent(&m_stateMachine, false);

    m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kHalf, kHalf, 1.0f), position, this, kGravityScale, 0,
                                       false);
    m_body->SetMass(kMass);
    m_body->SetFilter(0, kGroundMask);
    AttachPhysics(m_body);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("idle", -1, 1.0f, true);
    m_anim->m_localOffset = qzVec3(0.0f, -kHalf, kLaunchRockSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = this;
    silhouette->m_pAnim = m_anim;
    AddComponent(silhouette, true);

    m_combat.Init(env, m_anim, 1.0f, kLaunchRockStruckByHeroesMask, 0);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
}

LaunchRock::~LaunchRock() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
}

// Kind 28 is the one whose answer depends on the state: 0 at rest, 0x41 otherwise. The non-zero
// answers share bit 0 and differ in the rest.
uint32_t LaunchRock::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case 5: return 0x121u;
        case 28: return GetState() == kState_Resting ? 0u : 0x41u;
        case 27: return 0x40001u;
        default: return 0x41u;
    }
}

// The order of the tests decides the result. Bombs and fire are settled first and return whatever
// the hero, so they can't fall through to the hop or slam below. Kinds 26 and 34 launch from any
// direction, which is why they come before the direction test.
void LaunchRock::OnDamaged(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    const bool bomb = kind == 19 || kind == 20;
    if (bomb || (hit.desc.flags & kHitFlagFire)) {
        const int32_t hero = HeroType();
        if (hero == PLAYERTYPE_PLAGUE) {
            if (GetState() != kState_Burning) m_stateMachine.RequestState(kState_Burning);
        } else if (hero == PLAYERTYPE_TOLVIN && bomb) {
            Launch();
        }
        return;
    }
    if (kind == 26 || kind == 34) {
        Launch();
        return;
    }
    // Kind 27 is kept out of this branch, so even when it strikes upward it makes a resting bush
    // hop or slams an airborne one.
    if (hit.desc.direction.y > 0.0f && kind != 27) {
        // Struck from below: only the launching kind sends it up.
        if (kind == 5) Launch();
        return;
    }
    if (GetState() == kState_Resting) {
        // A hop changes only the velocity; the state stays Resting, so it plays no rise and arms
        // no landing sound.
        m_body->SetVelocity(qzVec3(0.0f, kHopSpeed, 0.0f));
        return;
    }
    m_stateMachine.RequestState(kState_Falling);
    m_body->SetVelocity(qzVec3(0.0f, -kSlamSpeed, 0.0f));
}

void LaunchRock::Launch() {
    m_sound.Play(0, kLaunchSound);
    m_body->SetVelocity(qzVec3(0.0f, kLaunchSpeed, 0.0f));
    m_stateMachine.RequestState(kState_Rising);  // again when already rising: the rise starts over
}

void LaunchRock::OnStateEnter() {
    switch (GetState()) {
        case kState_Resting: m_anim->Play("idle", -1, 1.0f); break;
        case kState_Rising:
            m_anim->Play("rise", -1, 1.0f);
            // Rewinding the tween puts a relaunched bush back at full rise speed: a value of 0
            // gives (1 - 0) * 43 = 43.
            m_riseTween.Init(kSineIn, kRiseTime);
            m_riseTween.m_t = 0.0f;
            m_riseTween.m_value = m_riseTween.m_start;
            // Armed only by a rise and cleared by the first landing sound, which gives one sound
            // per launch.
            m_landingSoundArmed = true;
            break;
        case kState_Hovering:
            m_sound.Play(0, kHoverSound);
            m_body->SetVelocity(qzVec3(m_body->GetLinearVelocity().x, 0.0f, 0.0f));
            // With gravity off, the bobbing velocity set in OnStateUpdate is the only vertical
            // motion; OnStateExit turns gravity back on.
            m_body->SetGravityScale(0.0f);
            m_anim->Play("riseToFall", kHoverLoops, 1.0f);
            break;
        case kState_Falling: m_anim->Play("fall", -1, 1.0f); break;
        case kState_Burning: Burn(); break;
        case kState_Burned:
            m_anim->Play("burnedIdle", -1, 1.0f);
            // A bush rebuilt as burned enters here without passing through Burn, so the mask has
            // to be cleared in this state too.
            m_combat.SetDefenseMask(0);
            break;
        default: break;
    }
}

void LaunchRock::OnStateExit() {
    // Runs once the new state is current: the state left is the previous one.
    if (m_stateMachine.GetPreviousState() != kState_Hovering) return;
    // A hover can end by running out, by a new launch, by a slam or by burning. Cleaning up on
    // exit covers them together.
    m_sound.StopByKey(kHoverSound, false);
    m_body->SetGravityScale(kGravityScale);
}

void LaunchRock::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kState_Rising:
            m_riseTween.Advance(m_frameDt);
            // Writing the velocity anew overrides gravity during the rise. The sine-in tween slows
            // it gently at first: halfway, at 0.125 s, the value is about 0.29 and the speed about
            // 30. The tween lasts 0.25 s but the state a third of a second, so the bush stands
            // nearly still before it hovers.
            m_body->SetVelocity(qzVec3(m_body->GetLinearVelocity().x, (1.0f - m_riseTween.m_value) * kRiseSpeed, 0.0f));
            if (t >= kRiseState) m_stateMachine.RequestState(kState_Hovering);
            break;
        case kState_Hovering:
            if (!m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Falling);
            else m_body->SetVelocity(qzVec3(m_body->GetLinearVelocity().x, std::sin(-4.0f * kPi * t), 0.0f));
            break;
        case kState_Falling: Fall(); break;
        case kState_Burning:
            if (!m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Burned);
            break;
        default: break;
    }
    // Comes after the switch because the rise and hover steps carry the current x speed over.
    LockX();
}

void LaunchRock::Fall() {
    // The probe is the body's box moved 0.4 down, so the sound starts just before contact: at a
    // slam speed of 20 that is about 0.02 s early. The second test below covers a landing the
    // probe did not see.
    if (m_landingSoundArmed) {
        qzBox probe;
        probe.Set(GetPosition() - qzVec3(0.0f, kLandProbe, 0.0f), kHalf, kHalf, kHalf);
        if (m_env->m_physicsWorld->TestAABB(probe, m_body->GetMaskBits())) {
            m_sound.Play(0, kLandSound);
            m_landingSoundArmed = false;
        }
    }
    if (!m_body->IsGrounded()) return;
    if (m_landingSoundArmed) {
        m_sound.Play(0, kLandSound);
        m_landingSoundArmed = false;
    }
    m_stateMachine.RequestState(kState_Resting);
}

void LaunchRock::Burn() {
    m_anim->Play("burn", 1, 1.0f);
    m_combat.SetDefenseMask(0);
    if (!m_spawnPoint) return;
    // Gems are paid only while the value is still 0, so it must be marked after this test; marked
    // before, the bush would pay nothing. A bush without a spawn point burns but pays no gems.
    if (m_spawnPoint->m_objectValues[0] == 0.0f) {
        const int32_t value = MoneyValueOfObject(OBJECTTYPE_LAUNCH_ROCK, m_spawnPoint);
        if (value > 0) SpawnGemsForValue(uint16_t(value), 0, m_env, GetPosition(), ApplyFacing(1.0f), qzVec3());
    }
    m_spawnPoint->m_objectValues[0] = 1.0f;
}

void LaunchRock::LockX() {
    if (m_noXMovement) m_body->SetVelocity(qzVec3(0.0f, m_body->GetLinearVelocity().y, 0.0f));
}
