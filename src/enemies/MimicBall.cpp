/*
 * Runs both the pile and the ball it throws, choosing the role by whether a spawn point is given.
 * A strike sends the pile into its wiggle, Throw creates the ball partway through, and
 * m_thrownBall keeps a second from being made while the first is still referenced. A ball stays in
 * one state, where Fly reads the contacts of its body each update and rewrites the velocity for
 * walls, floor, ceiling and rolling friction. m_lastVelocity carries the speed from one update to
 * the next because the bounces are worked out from it.
 */
#include "enemies/MimicBall.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "stage/PointerInput.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kPileBallHalf(0.4f, 0.4f, 1.0f);
constexpr float kPileBallDepth = 1.96f;
constexpr float kPileBallGravity = -64.0f;
constexpr float kPileBallThrowX = 2.0f, kPileBallThrowY = 18.0f;
constexpr float kPileBallLoudToss = 12.0f;
constexpr float kPileBallFlickReach = 4.8f, kPileBallFlickDepth = 10.0f;
constexpr float kPileBallTopMargin = 1.0f, kPileBallBottomMargin = 2.0f, kPileBallSideMargin = 0.4f;
constexpr uint32_t kPileBallAccept = 0x21;
constexpr int32_t kPileBallKindA = 26, kPileBallKindB = 27;
constexpr int32_t kPileBallStruckSound = 180, kPileBallThrowSound = 280, kPileBallBounceSound = 238, kPileBallWiggleSound = 146;
constexpr float kPileBallPetExtraX = 3.0f, kPileBallPetLift = 0.7f;
}  // namespace

MimicBall::MimicBall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& direction)
    : LevelObject("MimicBall", env, spawnPoint, position) {
    m_cullMode = 2;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // A bank missing from the data leaves the balls without a look rather than stopping the game.
    if (qzFileReader::IsInData(kBank)) m_pAnim->SetAnb(kBank);
    else LogLevelNode(spawnPoint, "MimicBall: the bank \"%s\" is not in the data; it has no look", kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kPileBallDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kPileBallHalf, this, 1.0f, 5, false);
    m_pBody->m_pushing = 1;
    m_pBody->SetMass(10000.0f);
    m_pBody->SetFilter(0, 1);
    m_pBody->m_gravity.y = kPileBallGravity;
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combatCore.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combatCore.SetDefenseMask(2);
    AddComponent(&m_combatCore, false);
    AddComponent(&m_soundEmitter, false);
    AddComponent(&m_stateMachine, false);
    if (direction.x < 0.0f) FaceLeft();
    // Passing a null spawn point is what makes a ball; Throw relies on it.
    if (spawnPoint) {
        m_objectType = 0;
        m_pAnim->Play("pileIdle", -1, 1.0f);
        m_stateMachine.RequestState(kStatePile);
    } else {
        m_objectType = OBJECTTYPE_MIMIC_BALL;
        m_stateMachine.RequestState(kStateBall);
        m_pBody->SetVelocity(direction.x < 0.0f ? -kPileBallThrowX : kPileBallThrowX, kPileBallThrowY, 0.0f);
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kPetDepth);
    }
}

MimicBall::~MimicBall() {
    m_soundEmitter.StopAll();
    // These components are members, so they are taken off the object before they are destroyed.
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_soundEmitter);
    RemoveComponent(&m_combatCore);
    qzEntityRef::Set(&m_thrownBall, nullptr);
}

MimicBall* MimicBall::ThrownBall() const { return static_cast<MimicBall*>(m_thrownBall.Get()); }

void MimicBall::PlayGetHit() { m_pAnim->Play("getHit", 1, 1.0f, true); }

// The roll friction follows the toss, at half its sideways speed: vx = 10 gives 5, set as a
// sideways gravity of -5 if the ball is on the ground. m_lastVelocity is written too, or a bounce
// in the very next Fly would use the speed from before the toss.
void MimicBall::OnHit(float vx, float vy, float vz) {
    if (std::fabs(vx) > kPileBallLoudToss) PlayGetHit();
    m_bounceCount = 0;
    m_pBody->SetVelocity(vx, vy, vz);
    m_pBody->m_gravity.x = 0.0f;
    m_rollFriction = std::fabs(vx) * 0.5f;
    if (m_pBody->IsGrounded()) m_pBody->m_gravity.x = vx < 0.0f ? m_rollFriction : -m_rollFriction;
    m_lastVelocity = qzVec3(vx, vy, vz);
}

void MimicBall::Update(float dt) {
    if (m_recentHitFrames > 0) --m_recentHitFrames;
    LevelObject::Update(dt);
}

uint32_t MimicBall::GetHitResponse(const HitInfo& hit) {
    // A pile already wiggling takes no strike, so the wiggle and its throw run to the end.
    if (GetState() == kStateWiggle) return 0;
    return hit.desc.attackKind == kPileBallKindA || hit.desc.attackKind == kPileBallKindB ? kPileBallAccept : 0;
}

// The core starts with a health of 1; zero damage keeps strikes from using it up.
void MimicBall::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }

void MimicBall::OnDamaged(HitInfo& hit) {
    // Undoes the friction a toss left behind.
    m_rollFriction = kRollFriction;
    if (GetState() == kStatePile) {
        m_lastHitDir = hit.desc.direction;
        m_stateMachine.RequestState(kStateWiggle);
        return;
    }
    m_recentHitFrames = 2;
    PlayCombatSound(&m_soundEmitter, kPileBallStruckSound);
    float vx = qzRandomRange(8.0f, 20.0f);
    float vy = qzRandomRange(14.0f, 20.0f);
    // Pet play sends it farther and lower: 11 to 23 sideways and 9.8 to 14 up, in place of 8 to 20
    // and 14 to 20.
    if (m_petPlay) {
        vx += kPileBallPetExtraX;
        vy *= kPileBallPetLift;
    }
    if (hit.desc.direction.x < 0.0f) vx = -vx;
    PlayGetHit();
    m_bounceCount = 0;
    m_pBody->SetVelocity(vx, vy, 0.0f);
    m_lastVelocity = qzVec3(vx, vy, 0.0f);
}

void MimicBall::OnStateEnter() {
    switch (GetState()) {
        case kStatePile: m_pAnim->Play("pileIdle", -1, 1.0f); break;
        case kStateWiggle:
            m_pAnim->Play("pileWiggle", -1, 1.0f);
            PlayCombatSound(&m_soundEmitter, kPileBallWiggleSound);
            break;
        default: break;
    }
}

void MimicBall::Throw() {
    if (ThrownBall()) return;
    float sign;
    // The ball leaves the way the strike was heading; a strike with no sideways part picks a side
    // at random.
    if (m_lastHitDir.x != 0.0f) sign = m_lastHitDir.x > 0.0f ? 1.0f : -1.0f;
    else sign = (qzRandomInt() & 1u) ? 1.0f : -1.0f;
    PlayCombatSound(&m_soundEmitter, kPileBallThrowSound);
    auto* ball = new MimicBall(static_cast<tqEnv*>(m_env), nullptr, GetPosition(), qzVec3(sign, 1.0f, 1.0f));
    qzEntityRef::Set(&m_thrownBall, ball);
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
}

void MimicBall::OnStateUpdate() {
    if (m_pAnim->GetLoopsLeft() == 0 && m_pAnim->IsSequence("getHit")) m_pAnim->Play("idle", -1, 1.0f);
    switch (GetState()) {
        case kStatePile: m_objectType = 0; break;
        case kStateWiggle:
            m_objectType = 0;
            // Crossing 0.4 s is true in a single update, so each wiggle throws at most once.
            if (m_stateMachine.HasStateTimeCrossed(kThrowTime)) Throw();
            if (m_stateMachine.GetStateTime() > kWiggleTime) m_stateMachine.RequestState(kStatePile);
            break;
        case kStateBall: Fly(); break;
        default: break;
    }
}

// Sends the ball away from a pressed pointer near it, at 4 to 24 sideways. The bounce count stays
// as it is, so a ball that has used both bounces comes down flat.
void MimicBall::Flick() {
    const qzController* controller = pointer_input::FirstPlayerController();
    if (!controller || controller->IsAnyPointerButtonDown() <= 0.0f) return;
    const qzGameCamera* camera = m_env->m_camera;
    const qzPointerView view = pointer_input::ViewOf(camera);
    qzBox box;
    box.Set(GetPosition(), kPileBallFlickReach, kPileBallFlickReach, kPileBallFlickDepth);
    const qzPointerView* viewOf = camera ? &view : nullptr;
    if (!controller->IsPointerInBox(box, viewOf, false)) return;
    const qzVec3 pointer = controller->GetPointerInBox(box, viewOf);
    float vx = 4.0f * qzRandomRange(1.0f, 6.0f);
    if (GetPosition().x < pointer.x) {
        vx = -vx;
        m_pBody->m_gravity.x = -m_pBody->m_gravity.x;
    }
    m_pBody->SetVelocity(vx, qzRandomRange(10.0f, 20.0f), 0.0f);
}

void MimicBall::KeepInView() {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    const qzBox rect = camera->GetViewRect();
    const float top = rect.m_centre.y + rect.m_halfExtents.y, bottom = rect.m_centre.y - rect.m_halfExtents.y;
    const float left = rect.m_centre.x - rect.m_halfExtents.x, right = rect.m_centre.x + rect.m_halfExtents.x;
    const qzVec3 at = GetPosition();
    qzVec3& v = m_pBody->m_velocity;
    // The top and the sides turn the ball only while it is heading outwards; testing position
    // alone would flip it again every frame until it was back inside.
    if (v.y > 0.0f && at.y > top - kPileBallTopMargin) v.y = -v.y;
    if (at.y < bottom - kPileBallBottomMargin) Kill();
    if ((v.x > 0.0f && at.x > right - kPileBallSideMargin) || (v.x < 0.0f && at.x < left + kPileBallSideMargin)) {
        v.x = -v.x;
        // The sideways gravity is friction, so it must turn with the velocity to keep opposing it.
        m_pBody->m_gravity.x = -m_pBody->m_gravity.x;
        m_transform.m_scale.x = -m_transform.m_scale.x;
    }
}

void MimicBall::Fly() {
    Flick();
    KeepInView();
    qzPhysicsCharacter* body = m_pBody;
    qzVec3& v = body->m_velocity;
    if (body->m_touchingFlags & (kTouching_Left | kTouching_Right)) {
        v.x = -v.x;
        body->m_gravity.x = -body->m_gravity.x;
    }
    const bool grounded = body->IsGrounded();
    if (grounded && v.y <= 0.0f) {
        if (m_bounceCount >= 2) {
            v.y = 0.0f;
        } else {
            // Landing uses last update's speed: falling at 18 sends it up at 12, the next fall at
            // 12 sends it up at 8, and the third landing stays down. The sideways speed becomes 4
            // whatever it was.
            v.x = m_lastVelocity.x < 0.0f ? -kBounceSpeedX : kBounceSpeedX;
            v.y = -m_lastVelocity.y / kBounceLoss;
            ++m_bounceCount;
            PlayCombatSound(&m_soundEmitter, kPileBallBounceSound);
        }
    } else if ((body->m_touchingFlags & kTouching_Up) && v.y >= 0.0f) {
        v.y = -m_lastVelocity.y;
    }
    float& ax = body->m_gravity.x;
    if (grounded) {
        // Friction opposing the roll has the other sign, so equal signs mean it has pushed the
        // ball past rest: from 0.1 with -20 the next speed is below zero, and both are cleared.
        // Without this the ball would creep to and fro.
        if ((v.x > 0.0f && ax > 0.0f) || (v.x < 0.0f && ax < 0.0f)) {
            v.x = 0.0f;
            ax = 0.0f;
        } else if (v.x != 0.0f) {
            ax = v.x > 0.0f ? -m_rollFriction : m_rollFriction;
        }
    } else {
        ax = 0.0f;
    }
    // Stored last, once walls, bounces and friction have changed the velocity, for the next
    // update's bounce.
    m_lastVelocity = body->GetVelocity();
}
