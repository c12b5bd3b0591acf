/*
 * Carries a thrown bottle through two states, flight and then burst. The constructor builds
 * sprite, body and attack and asks for flight; its entry copies m_launchVelocity to the body, so a
 * thrower has to set that before the entry runs. In flight the body's contact flags steer it, and
 * floor contact, a landed attack or a hit taken leads to the burst. The burst swaps the moving
 * attack for a fixed box, and Update removes the entity once kBurstLife has passed. m_bottleFlags
 * shapes the attack in both states, the burst's width and its explosions.
 */
#include "bosses/CardBottle.h"

#include "combat/CombatShape.h"
#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"

namespace {
namespace card_bottle {
// The two masks differ in one bit, 0x40: the flying body's filter has it, while the test for a
// blocked starting place leaves it out.
constexpr uint32_t kBodyMask = 0x82c7, kRoomMask = 0x8287;
constexpr uint32_t kAttackTeams = 6, kDefenseTeams = 5;
constexpr int32_t kBottleAttackKind = 37;
constexpr uint32_t kFlaggedHitBit = 0x10000000u;
constexpr float kDepth = 0.7f, kBurstDepth = -5.0f;
constexpr float kGravity = -72.0f, kGravityScale = 2.25f;
// Sideways speed turns round and loses 40 percent at a wall: 10 becomes -6, and the next wall
// makes that 3.6.
constexpr float kWallBounce = -0.6f;
constexpr float kPitMargin = 2.0f;
constexpr float kBurstHalfY = 2.0f, kBurstHalfX = 2.8f, kWideBurstHalfX = 4.8f;
constexpr qzVec3 kFallbackHalf(0.3f, 0.3f, 0.0f);
constexpr int32_t kSoundToss = NamedSoundEvents::Id("EFFECT_HATOSTREL_TOSS");
constexpr int32_t kSoundBreak = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_LIQUID_BREAK");
// A name that gives an id of zero or less stops the build here instead of leaving a silent bottle.
static_assert(kSoundToss > 0 && kSoundBreak > 0, "named sounds");
}  // namespace card_bottle
}  // namespace

namespace cb = card_bottle;

const HitDesc CardBottle::kFlightHit = HitRow(0.0f, 10.0f, 1.0f, 0.0f, 0, cb::kBottleAttackKind, 0.5f, 2.0f, 0);
const HitDesc CardBottle::kBurstHit = HitRow(0.0f, 100.0f, 0.25f, 0.75f, 0, cb::kBottleAttackKind, 0.0f, 1.0f, 2);

CardBottle::CardBottle(qzEnv* env, const qzVec3& position, const qzVec3& fallback, uint32_t flags)
    : qzEntity(env, nullptr), m_thrower(fallback), m_bottleFlags(flags), m_stateMachine(this), m_combat(this) {
    m_cullMode = 2;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kBank)) m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, cb::kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    // The sprite's own rectangle sizes the body when it has one, else a box of 0.3 half extents
    // does. A body is made on both paths, and later code uses m_pCharacter without a null check.
    if (m_pAnim->FindPropertyByName("world_collision")) {
        m_pCharacter = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                          env->m_physicsWorld, nullptr, cb::kGravityScale, 0);
    } else {
        m_pCharacter = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, cb::kFallbackHalf, this,
                                                       cb::kGravityScale, 0, true);
    }
    m_pCharacter->SetFilter(0, cb::kBodyMask);
    m_pCharacter->SetAcceleration(qzVec3(0.0f, cb::kGravity, 0.0f));
    AddComponent(&m_stateMachine, false);
    AttachPhysics(m_pCharacter);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.m_pHitSource = this;
    Arm(kFlightHit);
    m_combat.SetAttackMask(cb::kAttackTeams);
    m_combat.SetDefenseMask(cb::kDefenseTeams);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    SetPosition(position);
    PlayCombatSound(&m_sound, cb::kSoundToss);
    m_stateMachine.RequestState(kStateFlight);
    // Made inside a wall: back to the thrower, or burst at once where that is blocked too.
    const qzVec3 half = m_pCharacter->GetHalfExtents();
    // The box is flattened to z 0, so the depth of the place asked about does not matter. Without
    // a physics world nothing counts as blocked.
    auto blocked = [&](const qzVec3& at) {
        qzBox box;
        box.Set(qzVec3(at.x, at.y, 0.0f), half.x, half.y, 1.0f);
        return env->m_physicsWorld && env->m_physicsWorld->TestAABB(box, cb::kRoomMask);
    };
    if (blocked(position)) {
        if (blocked(fallback)) m_stateMachine.RequestState(kStateBurst);
        else SetPosition(fallback);
    }
}

// These three are members, added with false, so they are taken off the entity before their own
// destructors run. The sprite was added with true and is left to the entity.
CardBottle::~CardBottle() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

// Works on a copy because the rows are shared by all bottles. Flight and burst both come through
// here, so the strong and flagged bits apply to either hit.
void CardBottle::Arm(const HitDesc& row) {
    HitDesc desc = row;
    desc.source = this;
    if (m_bottleFlags & kFlagStrong) desc.damage = 1.0f;
    if (m_bottleFlags & kFlagFlagged) desc.flags |= cb::kFlaggedHitBit;
    m_combat.SetAttack(desc);
}

// Half sizes: the full burst is 5.6 wide, or 9.6 with the wide flag, and 4 high.
qzVec3 CardBottle::BurstHalfExtents() const {
    return qzVec3((m_bottleFlags & kFlagWide) ? cb::kWideBurstHalfX : cb::kBurstHalfX, cb::kBurstHalfY, 0.0f);
}

void CardBottle::Update(float dt) {
    qzEntity::Update(dt);
    if (IsDead()) return;
    if (GetState() == kStateBurst && m_stateMachine.GetStateTime() > kBurstLife) Kill();
    // Fallen into a pit: no floor will ever burst it, and out of view it goes.
    const qzGameCamera* camera = m_env->m_camera;
    if (GetState() == kStateFlight && camera && camera->IsBelowView(GetPosition(), cb::kPitMargin, 1.0f)) Kill();
}

void CardBottle::OnStateEnter() {
    switch (GetState()) {
        case kStateFlight:
            // The last argument is the play rate. It is negative for a throw to the right or
            // straight up, so the sequence runs the opposite way from a throw to the left.
            m_pAnim->Play("Default", -1, m_launchVelocity.x >= 0.0f ? -1.0f : 1.0f);
            m_pCharacter->SetVelocity(m_launchVelocity.x, m_launchVelocity.y, m_launchVelocity.z);
            break;
        case kStateBurst: Burst(); break;
        default: break;
    }
}

void CardBottle::OnStateUpdate() {
    if (GetState() == kStateBurst) {
        // The sequence may end before kBurstLife does; the sprite is hidden then while the entity
        // and its attack box stay until Update kills them.
        if (!m_pAnim->IsPlaying()) m_pAnim->SetVisible(false);
        return;
    }
    const uint32_t touching = m_pCharacter->m_touchingFlags;
    qzVec3 v = m_pCharacter->GetVelocity();
    if (touching & (kTouching_Left | kTouching_Right)) v.x *= cb::kWallBounce;
    // A ceiling takes away the vertical speed, and the downward acceleration then brings the
    // bottle to the floor, where it bursts.
    if (touching & kTouching_Up) v.y = 0.0f;
    m_pCharacter->SetVelocity(v.x, v.y, v.z);
    if (touching & kTouching_Down) m_stateMachine.RequestState(kStateBurst);
}

void CardBottle::Burst() {
    m_pAnim->Play((m_bottleFlags & kFlagStrong) ? "burst2" : "burst", 1);
    m_pAnim->m_localOffset.z = cb::kBurstDepth;
    // The body has an acceleration of its own besides the gravity scale, so both are cleared along
    // with the velocity. Otherwise it would drift away from the attack box, which stays at the
    // burst's position.
    m_pCharacter->SetGravityScale(0.0f);
    m_pCharacter->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pCharacter->SetAcceleration(qzVec3());
    PlayCombatSound(&m_sound, cb::kSoundBreak);
    // One box over the bottle, kept by hand from here on; the flight's targets are not struck again.
    const qzVec3 half = BurstHalfExtents();
    const qzVec3 at = GetPosition();
    if (AttackShape* shape = m_combat.m_pAttackShape) {
        // The old primitive is freed first because its slot is about to be overwritten with the
        // new box.
        shape->FreePrimitive(0);
        shape->m_bKeepBoxes = 1;
        shape->m_boxes[0] = new qzBox();
        shape->m_boxes[0]->Set(qzVec3(at.x, at.y, 0.0f), half.x, half.y, 1.0f);
        // The id is read before Arm sets the new attack and written back after it; the kept id is
        // what ties the burst to the targets already struck in flight.
        const uint32_t id = m_combat.GetAttackHitInfo().attackId;
        Arm(kBurstHit);
        m_combat.GetAttackHitInfo().attackId = id;
    }
    // With no defence teams left, the burst itself is not there to be struck.
    m_combat.SetDefenseMask(0);
    Explosion::SpawnCardBurst(m_env, at, half.x, half.y, (m_bottleFlags & kFlagStrong) != 0,
                              (m_bottleFlags & kFlagFlagged) != 0);
}

// Both bottle rows carry kind 37, so one bottle's hit gets no response from another and does not
// set it off. Hits of other kinds do damage.
uint32_t CardBottle::GetHitResponse(const HitInfo& hit) {
    return hit.desc.attackKind == cb::kBottleAttackKind ? 0u : uint32_t(kHitDamage);
}

// OnDamaged forwards here too, so a hit that hurts and one that kills both burst the bottle. The
// state test keeps a burst from starting over.
void CardBottle::OnKilled(HitInfo&) {
    if (GetState() != kStateBurst) m_stateMachine.RequestState(kStateBurst);
}

// The burst's own box also lands attacks, and those must not ask for a second burst.
void CardBottle::OnAttackLanded(CombatCore*, uint32_t) {
    if (GetState() == kStateFlight) m_stateMachine.RequestState(kStateBurst);
}
