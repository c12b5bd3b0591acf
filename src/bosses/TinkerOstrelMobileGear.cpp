/*
 * Drives a machine made of two physics characters, one for the body and one for the column, each
 * paired with its own combat core. The boss steers it from outside through state requests,
 * velocity setters and RaiseRatchet. Each tick Update first copies the boss's attack id, attack
 * switch and facing, then the base update runs the components. In the parked and driven states the
 * lift is advanced first, and UpdateRatchet then derives the column's sprites, strike box and
 * collision shape from that one height.
 */
#include "bosses/TinkerOstrelMobileGear.h"

#include <algorithm>
#include <cmath>

#include "bosses/TinkerOstrelBoss.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "objects/SilhouetteComponent.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace tinker_mobile_gear {
const qzVec3 kAnimOffset(0.0f, -0.6f, 1.2f);
const qzVec3 kUnpackedOffset(0.0f, -0.8f, 1.2f);
const qzVec3 kBodyHalf(0.8f, 0.8f, 1.0f), kPackedHalf(0.6f, 0.6f, 1.0f), kColumnBodyHalf(1.0f, 1.0f, 1.0f);
constexpr float kThrowX = 14.0f, kThrowY = 12.0f;
constexpr float kUnpackWait = 0.1f;
constexpr float kParkedLower = 2.0f;
constexpr float kJitterTime = 0.3f, kJitterIntensity = 20.0f, kJitterScale = 0.1f;
constexpr float kLandingPoof = 0.3f, kLandingEnd = 0.4f;
// The parked mask is the packed one with bit 0x20 cleared.
constexpr uint32_t kPackedMask = 0x82e7, kParkedCategory = 2, kParkedMask = 0x82c7;
constexpr uint32_t kColumnCategory = 0x10004;
constexpr uint32_t kCharacterFlags = 0x100, kColumnFlags = 0x300000;
constexpr uint32_t kParkedDefence = 4;
constexpr float kSegmentDepth = 0.8f, kSegmentDrop = 0.4f;
// One frame stands for 0.1 of height, so a piece of kSegmentHeight 1.6 needs 16. UpdateRatchet
// multiplies by 10 for the same reason; the three numbers go together.
constexpr int32_t kBarFrames = 16;
}  // namespace tinker_mobile_gear

const HitDesc TinkerOstrelMobileGear::kBodyHit = HitRow(1.0f, 250.0f, 0.5f, 0.5f, 0, 2, 0.0f, 1.0f, 0);
const HitDesc TinkerOstrelMobileGear::kDriveHit = HitRow(2.0f, 50.0f, 0.5f, 0.5f, 0, 11, 0.0f, 1.0f, 0);
const HitDesc TinkerOstrelMobileGear::kRatchetHit = HitRow(2.0f, 50.0f, 0.5f, 0.5f, 0, 11, 0.0f, 1.0f, 0);

namespace {
// Without the bank the component is still created and parented, so the pointers stay usable and
// callers test GetBank() before playing anything. Position and scale follow the owner, so the
// sprite mirrors with its facing.
qzAnimComponent* GearAnim(qzEntity* owner, bool banked, const char* sequence, float rate, const qzVec3& offset) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (banked) {
        anim->SetAnb(TinkerOstrelMobileGear::kBank);
        anim->Play(sequence, -1, rate);
    }
    anim->m_localOffset = offset;
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    return anim;
}
}  // namespace

TinkerOstrelMobileGear::TinkerOstrelMobileGear(qzEnv* env, const qzVec3& position, float facing)
    : qzEntity(env, nullptr), m_stateMachine(this), m_bodyCore(this), m_ratchetCore(this) {
    using namespace tinker_mobile_gear;
    m_liftTween.Init(qzTween::kLinear, 0.0f);
    m_liftTween.m_t = 1.0f;
    // OnStateEnter for this state uses m_pAnim and m_pCharacter, which are created further down,
    // so the request must not be carried out on the spot.
    m_stateMachine.RequestState(kStateThrown);
    m_jitter.SetDuration(-1.0f);
    if (facing > 0.0f) FaceRight();
    else FaceLeft();

    const bool banked = qzFileReader::IsInData(kBank);
    if (!banked) qzLog("TinkerOstrelMobileGear: the bank \"%s\" is not in the data; the machine has no look\n", kBank);
    m_pAnim = GearAnim(this, banked, "box", 1.0f, kAnimOffset);
    QZ_ASSERT_TEXT(m_pAnim, "m_pAnim");
    AddComponent(&m_stateMachine, false);

    qzPhysicsWorld* world = env->m_physicsWorld;
    m_pCharacter = qzPhysicsUtils::CreateCharacter(world, position, kBodyHalf, nullptr, 2.0f, 2, false);
    m_pCharacter->m_pOwnerEntity = this;
    // Switches off the larger box while it is the character's only shape; the packed box added
    // below brings its own mask.
    m_pCharacter->SetFilter(0, 0);
    m_pCharacter->m_behaviourFlags |= kCharacterFlags;
    // Taken before SetPrimaryShape changes m_primaryShape, since the unpack state needs this
    // fixture again.
    m_unpackedFixture = m_pCharacter->m_primaryShape.Get();
    m_pCharacter->AddBoxAt(qzVec3(), kPackedHalf, &m_packedFixture, 0.3f, 1.0f, 0, kPackedMask);
    m_pCharacter->SetPrimaryShape(m_packedFixture);
    m_pCharacter->m_pContactListener = this;
    AttachPhysics(m_pCharacter);
    AddComponent(m_pAnim, true);
    // Base for the top and the bar pieces, and not changed afterwards. m_restOffset looks the same
    // at first but is replaced on unpacking, when the lower part's sprite moves.
    m_animOffset = m_pAnim->m_localOffset;

    m_pRatchetBody = qzPhysicsUtils::CreateCharacter(world, position, kColumnBodyHalf, nullptr, 0.0f, 0, false);
    m_pRatchetBody->m_pOwnerEntity = this;
    // The column starts without collision; UpdateRatchet gives it a category once the lift is
    // above zero, and also its real outline.
    m_pRatchetBody->SetFilter(0, 0);
    m_pRatchetBody->m_behaviourFlags |= kColumnFlags;
    AddComponent(m_pRatchetBody, true);

    m_pTopAnim = GearAnim(this, banked, "top", 1.0f, m_animOffset);
    m_pTopAnim->SetVisible(false);
    AddComponent(m_pTopAnim, true);
    for (qzAnimComponent*& segment : m_ratchetSegments) {
        // Rate 0, because UpdateRatchet picks each piece's frame from the height.
        segment = GearAnim(this, banked, "ratchetBarBottom", 0.0f, m_animOffset);
        segment->SetVisible(false);
        AddComponent(segment, true);
    }

    SetPosition(position + qzVec3(0.0f, -0.6f, 0.0f));
    m_cullMode = 0;

    m_bodyCore.Init(env, m_pAnim, 5.0f, 0, 1);
    m_bodyCore.SetAttack(kBodyHit);
    m_bodyCore.m_pHitSource = this;
    m_bodyCore.m_bAttackLanded = 0;
    m_ratchetCore.Init(env, nullptr, 1.0f, 0, 0);
    m_ratchetCore.m_pHitSource = this;
    if (AttackShape* shape = m_ratchetCore.m_pAttackShape) {
        // A box of its own, never rebuilt from animation boxes; UpdateRatchet places it.
        shape->m_bKeepBoxes = 1;
        shape->m_changeFlags |= kShapeChange_Frozen;
        // If the core has no attack shape, m_pRatchetBox stays null and UpdateRatchet skips the
        // strike box.
        if (!shape->m_boxes[0]) shape->m_boxes[0] = new qzBox();
        m_pRatchetBox = shape->m_boxes[0];
        m_pRatchetBox->Set(GetPosition(), 0.0f, 0.0f, 0.0f);
    }
    m_ratchetCore.SetAttack(kRatchetHit);
    AddComponent(&m_bodyCore, false);
    AddComponent(&m_ratchetCore, false);
    AddComponent(&m_sound, false);

    m_restOffset = m_pAnim->m_localOffset;
    m_pSilhouette = new SilhouetteComponent();
    m_pSilhouette->m_pEntity = this;
    m_pSilhouette->m_pAnim = m_pAnim;
    AddComponent(m_pSilhouette, true);
    // With both ends equal the blend in AdvanceLift gives a height of 0 whatever the tween's value
    // is.
    m_liftFrom.y = m_liftTo.y = 0.0f;
}

// Unlinks the four components held by value before they are destroyed. The ones created with new
// were added with true and are not touched here.
TinkerOstrelMobileGear::~TinkerOstrelMobileGear() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_ratchetCore);
    RemoveComponent(&m_bodyCore);
    RemoveComponent(&m_stateMachine);
}

void TinkerOstrelMobileGear::Update(float dt) {
    m_dt = dt;
    // The machine strikes with the boss: one attack id (no double hit within the re-hit time) and one switch.
    if (const TinkerOstrelBoss* boss = TinkerOstrelBoss::s_pInstance) {
        const AttackShape* bossShape = boss->m_combat.m_pAttackShape;
        if (AttackShape* own = m_bodyCore.m_pAttackShape) {
            // A boss without an attack shape leaves the id as it is but switches the strike off.
            // With no boss at all, id, switch and facing stay as last set.
            own->m_hitInfo.attackId = bossShape ? bossShape->m_hitInfo.attackId : own->m_hitInfo.attackId;
            own->m_bActive = bossShape ? bossShape->m_bActive : 0;
        }
        FaceDirection(boss->m_transform.m_scale.x >= 0.0f ? 1.0f : -1.0f);
    }
    qzEntity::Update(dt);
}

// ---- The boss's handles ----

void TinkerOstrelMobileGear::SetVelocityX(float vx) { m_pCharacter->m_velocity.x = vx; }
void TinkerOstrelMobileGear::SetVelocityY(float vy) { m_pCharacter->m_velocity.y = vy; }
float TinkerOstrelMobileGear::VelocityX() const { return m_pCharacter->m_velocity.x; }
// The character's gravity vector doubles as its acceleration: x is the drive along the floor, y
// the fall. Code that clears the whole vector stops both.
void TinkerOstrelMobileGear::SetAccelerationX(float ax) { m_pCharacter->m_gravity.x = ax; }
float TinkerOstrelMobileGear::AccelerationX() const { return m_pCharacter->m_gravity.x; }
void TinkerOstrelMobileGear::SetGravity(float g) { m_pCharacter->m_gravity.y = g; }
bool TinkerOstrelMobileGear::OnGround() const { return m_pCharacter->IsGrounded(); }
bool TinkerOstrelMobileGear::TouchingWall() const {
    return m_pCharacter->IsTouchingSide(true) || m_pCharacter->IsTouchingSide(false);
}

// The sprite's offset minus its rest value is the current shake, so the rider trembles with the
// machine. At a lift of 3.2 without shake the seat is 5.2 above the character's position.
qzVec3 TinkerOstrelMobileGear::GetRiderPosition() const {
    qzVec3 at = m_pCharacter ? m_pCharacter->GetPosition() : m_transform.m_position;
    at.z = 0.0f;
    return at + qzVec3(0.0f, kRiderLift, 0.0f) + m_lift + (m_pAnim->m_localOffset - m_restOffset);
}

void TinkerOstrelMobileGear::RaiseRatchet(float height, float duration) {
    // Starting from the present height lets a new call interrupt a running one without a jump.
    m_liftFrom.y = m_lift.y;
    // Seven bar pieces are all the column has.
    m_liftTo.y = std::clamp(height, 0.0f, kMaxLift);
    // The tween runs from 0 to 1 and serves as a blend factor between m_liftFrom and m_liftTo, not
    // as a height.
    m_liftTween.m_start = 0.0f;
    m_liftTween.m_change = 1.0f;
    // A zero or negative duration becomes one sixtieth of a second, so the tween is not given a
    // length of zero.
    m_liftTween.Init(qzTween::kLinear, duration > 0.0f ? duration : 1.0f / 60.0f);
    m_sound.Play(0, 170);
    m_sound.Play(0, 167);
}

// AdjustDamage has already made the damage zero; the hit serves as a signal that starts a parked
// machine. State 2 sets a defence mask for this, and states 3 and 5 clear it.
void TinkerOstrelMobileGear::OnDamaged(HitInfo&) {
    if (GetState() == kStateParked) RequestState(kStateDriven);
}

// ---- States ----

void TinkerOstrelMobileGear::ShowSequence(const char* sequence) {
    if (m_pAnim->GetBank() && !m_pAnim->IsSequence(sequence)) {
        m_pAnim->Play(sequence, -1, 1.0f, true);
    }
}

// The effect hangs under the root entity, so it stays where it was made while the machine moves
// on. Without the bank nothing is created.
void TinkerOstrelMobileGear::Poof(const qzVec3& at) {
    if (!m_pAnim->GetBank()) return;
    auto* poof = new AnimEffect(m_env, at, kBank, "poof", nullptr);
    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = poof;
    silhouette->m_pAnim = poof->m_pAnim;
    poof->AddComponent(silhouette, true);
    qzEntity::AddChild(m_env->GetRootEntity(), poof);
}

void TinkerOstrelMobileGear::Jitter() {
    m_jitter.Update(m_dt);
    const qzVec3& shake = m_jitter.GetOffset();
    // Built from the rest offset each time, so shakes do not add up. A shake of 5 moves the sprite
    // by 0.5, and the collision shapes do not move.
    m_pAnim->m_localOffset = m_restOffset + qzVec3(shake.x * tinker_mobile_gear::kJitterScale,
                                                   shake.y * tinker_mobile_gear::kJitterScale, 0.0f);
}

void TinkerOstrelMobileGear::OnStateEnter() {
    using namespace tinker_mobile_gear;
    const bool banked = m_pAnim->GetBank() != nullptr;
    switch (GetState()) {
        case kStateThrown:
            if (banked) m_pAnim->Play("box", -1, 1.0f);
            m_pCharacter->SetVelocity(ApplyFacing(kThrowX), kThrowY, 0.0f);
            break;
        case kStateUnpack: {
            m_pCharacter->m_velocity.x = 0.0f;
            // The packed box stays on the character with an empty filter, and the larger one
            // becomes primary. The swap comes before SetFilter below.
            qzFixtureSetFilter(m_packedFixture, 0, 0);
            m_pCharacter->SetPrimaryShape(m_unpackedFixture);
            m_bodyCore.SetAttackActive(false);
            // The new box reaches 0.8 down where the packed one reached 0.6, so the machine is
            // raised by 0.2 to keep its underside level. The sprite offset drops from -0.6 to -0.8
            // to balance that.
            SetPosition(GetPosition() + FacingVector(-0.2f, 0.2f));
            m_pAnim->m_localOffset = kUnpackedOffset;
            m_pCharacter->SetFilter(0, 1);
            if (banked) m_pAnim->Play("move", -1, 0.0f);
            // Must follow the new offset, or the shake and the rider's seat would be measured from
            // the packed box's place.
            m_restOffset = m_pAnim->m_localOffset;
            Poof(GetPosition() + FacingVector(0.2f, -0.8f));
            m_sound.Play(0, 332);
            // Unpacking is a passing state: its work is done on entry and it moves straight on to
            // parked.
            RequestState(kStateParked);
            break;
        }
        case kStateParked:
            if (banked) m_pAnim->Play("move", -1, 0.0f, true);
            m_bodyCore.SetDefenseMask(kParkedDefence);
            // After unpacking the machine gets the parked filter. Coming back from a drive it
            // keeps category 0 and mask 1, as set in state 3.
            if (m_stateMachine.GetPreviousState() != kStateDriven) m_pCharacter->SetFilter(kParkedCategory, kParkedMask);
            // The column sinks from whatever height it has to zero over 2 seconds, replacing any
            // RaiseRatchet still running.
            m_liftFrom = m_lift;
            m_liftTo = qzVec3();
            m_liftTween.Init(qzTween::kLinear, kParkedLower);
            m_bodyCore.SetAttackActive(false);
            break;
        case kStateDriven:
            if (banked) m_pAnim->Play("fire", -1, 1.0f, true);
            m_sound.Play(0, 335);
            m_bodyCore.SetAttackActive(true);
            m_bodyCore.SetDefenseMask(0);
            // Replaces kBodyHit, which the constructor set, from the first drive on.
            m_bodyCore.SetAttack(kDriveHit);
            m_bodyCore.m_bAttackLanded = 0;
            m_jitter.SetIntensity(kJitterIntensity);
            m_pCharacter->SetFilter(0, 1);
            break;
        case kStateLanding:
            if (banked) m_pAnim->Play("move", -1, 1.0f, true);
            m_sound.Play(0, 335);
            m_jitter.SetIntensity(kJitterIntensity);
            m_pCharacter->SetVelocity(0.0f, 0.0f, 0.0f);
            // With velocity and gravity both zero the machine hangs still while it shakes. The
            // fall does not resume by itself in the later states; SetGravity restores it.
            m_pCharacter->m_gravity = qzVec3();
            m_bodyCore.SetAttackActive(false);
            break;
        case kStateOpened:
            if (banked) {
                m_pAnim->Play("fire", -1, 1.0f, true);
                m_pTopAnim->Play("top", -1, 1.0f, true);
            }
            // UpdateRatchet, which would hide the top at zero lift, does not run in this state, so
            // the top stays visible.
            m_pTopAnim->SetVisible(true);
            m_pAnim->m_localOffset = m_pTopAnim->m_localOffset = m_animOffset;
            m_sound.Play(0, 335);
            m_bodyCore.SetAttackActive(true);
            m_pCharacter->SetFilter(0, 0);
            m_bodyCore.SetDefenseMask(0);
            m_bodyCore.SetAttack(kDriveHit);
            m_bodyCore.m_bAttackLanded = 0;
            if (banked) {
                auto* debris = new Debris(m_env, qzVec3(0.0f, 3.0f, 0.0f),
                                          GetPosition() + m_animOffset + qzVec3(0.0f, 0.0f, -2.0f), 64, nullptr);
                qzEntity::AddChild(m_env->GetRootEntity(), debris);
            }
            break;
        // The strike is switched off on entry, and the first update in this state marks the entity
        // dead. The effect may be null, so it is tested before use.
        case kStateVanish:
            m_sound.Play(0, 242);
            m_bodyCore.SetAttackMask(0);
            if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0)) {
                auto* silhouette = new SilhouetteComponent();
                silhouette->m_pEntity = poof;
                silhouette->m_pAnim = poof->m_pAnim;
                poof->AddComponent(silhouette, true);
                qzEntity::AddChild(m_env->GetRootEntity(), poof);
            }
            break;
        default: break;
    }
}

void TinkerOstrelMobileGear::AdvanceLift() {
    m_liftTween.Advance(m_dt);
    // Halfway from 3.2 to 8.0 the lift is 5.6.
    m_lift = m_liftFrom + (m_liftTo - m_liftFrom) * m_liftTween.m_value;
}

void TinkerOstrelMobileGear::OnStateUpdate() {
    using namespace tinker_mobile_gear;
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateThrown:
            // A ceiling ends the climb at once; otherwise the box would press against it until
            // gravity had used up the upward speed.
            if ((m_pCharacter->m_touchingFlags & kTouching_Up) && m_pCharacter->m_velocity.y > 0.0f) {
                m_pCharacter->m_velocity.y = 0.0f;
            }
            // The short wait keeps ground contact at the moment of the throw from unpacking the
            // box immediately.
            if (t >= kUnpackWait && OnGround()) RequestState(kStateUnpack);
            break;
        case kStateUnpack: m_pCharacter->m_velocity.y = 0.0f; break;
        case kStateParked:
            // The lift moves first, so that the column is built for this tick's height and not the
            // last one's.
            AdvanceLift();
            UpdateRatchet();
            // Has to follow UpdateRatchet, which may start a sequence at rate 1.
            m_pAnim->m_speed = m_pTopAnim->m_speed = 0.0f;
            // In the air a parked machine keeps its sideways motion; on the floor any leftover
            // drive is dropped.
            if (OnGround()) {
                m_pCharacter->m_gravity.x = 0.0f;
                m_pCharacter->m_velocity.x = 0.0f;
            }
            break;
        case kStateDriven: {
            // The shake lasts 0.3 s from entry, after which the sprite is pinned to its rest
            // offset.
            if (t < kJitterTime) Jitter();
            else m_pAnim->m_localOffset = m_restOffset;
            AdvanceLift();
            UpdateRatchet();
            const float speed = std::fabs(m_pCharacter->m_velocity.x);
            // The playing rate grows with speed: 0.4 at rest, 1.4 at speed 10, and 2.4 from speed
            // 20 upwards.
            float rate = 2.0f * std::clamp(speed / 20.0f, 0.0f, 1.0f) + 0.4f;
            if (!IsFacingDirection(speed)) rate = -rate;
            m_pAnim->m_speed = m_pTopAnim->m_speed = rate;
            break;
        }
        case kStateLanding:
            Jitter();
            // The crossing test holds for the one tick that passes 0.3 s, so the puff and its
            // sound come once; 0.1 s later the machine opens.
            if (m_stateMachine.HasStateTimeCrossed(kLandingPoof)) {
                Poof(GetPosition() + FacingVector(0.2f, m_pAnim->m_localOffset.y));
                m_sound.Play(0, 332);
            }
            if (t > kLandingEnd) {
                m_pAnim->m_localOffset = m_restOffset;
                RequestState(kStateOpened);
            }
            break;
        case kStateVanish: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}

// Rebuilds the whole column from m_lift.y, keeping no height of its own. Calling it again with the
// same lift gives the same sprites and boxes.
void TinkerOstrelMobileGear::UpdateRatchet() {
    using namespace tinker_mobile_gear;
    const float h = m_lift.y;
    const bool up = h > 0.0f;
    const char* sequence = up ? "bottom" : "move";
    // Played on a change of sequence; restarting it each tick would hold it on its first frame.
    if (m_pAnim->GetBank() && !m_pAnim->IsSequence(sequence)) m_pAnim->Play(sequence, -1, 1.0f, true);
    m_pTopAnim->SetVisible(up && m_pTopAnim->GetBank());
    // The added 0.05 brings in the next piece slightly early: at h = 1.56 there are already two.
    // At the top, 11.15 / 1.6 is 6.97, which gives 7.
    m_segmentCount = up ? std::min<uint32_t>(uint32_t((h + 0.05f) / kSegmentHeight) + 1, kMaxSegments) : 0;
    m_ratchetCore.SetAttackMask(up ? 1 : 0);
    // The filter is set again when its bits differ, not on each tick.
    if (m_pRatchetBody->GetCategoryBits() != (up ? kColumnCategory : 0u) || m_pRatchetBody->GetMaskBits() != 0) {
        m_pRatchetBody->SetFilter(up ? kColumnCategory : 0, 0);
    }

    for (uint32_t i = 0; i < kMaxSegments; ++i) {
        qzAnimComponent* segment = m_ratchetSegments[i];
        if (i >= m_segmentCount) {
            segment->SetVisible(false);
            continue;
        }
        segment->SetVisible(segment->GetBank() != nullptr);
        const bool last = i + 1 == m_segmentCount;
        // The lowest piece is the one still emerging. At h = 4.0 there are three: the first two
        // stand at 4.0 and 2.4 on the full frame 15, and the last at 0.8 on frame 40 % 16 = 8.
        const int32_t frame = last ? int32_t(10.0f * h) % kBarFrames : kBarFrames - 1;
        const float y = last ? std::fmod(h, kSegmentHeight) : h - kSegmentHeight * float(i);
        // The pieces stand still (rate 0) on their frame: one pixel of bar per frame.
        if (segment->GetBank()) segment->SetFrame(uint32_t(frame));
        segment->m_localOffset = qzVec3(m_animOffset.x, m_animOffset.y + y - kSegmentDrop, m_animOffset.z + kSegmentDepth);
    }

    const qzVec3 at = m_pCharacter->GetPosition();
    const float half = h * 0.5f;
    if (m_pRatchetBox) {
        // The centre rises by half the height, so the bottom stays put: at h = 4 the box spans
        // 1.28 to 5.28 above the offset. It is shifted by its half width towards the facing,
        // whereas the collision body below is centred.
        m_pRatchetBox->Set(qzVec3(at.x + m_animOffset.x + ApplyFacing(kColumnHalfWidth),
                                  at.y + m_animOffset.y + kColumnBase + half, 0.0f),
                           kColumnHalfWidth, half, kColumnDepth);
    }
    m_pTopAnim->m_localOffset = m_animOffset + m_lift;

    const qzVec3 target(at.x + m_animOffset.x, at.y + m_animOffset.y + kColumnBase + half, 0.0f);
    // The body is moved by the velocity that closes the gap in one step: 0.05 over 0.01 s asks for
    // 5. A zero step would divide by zero, so the body is placed directly.
    if (m_dt == 0.0f) {
        m_pRatchetBody->SetPosition(target);
    } else {
        const qzVec3 body = m_pRatchetBody->GetPosition();
        m_pRatchetBody->m_extraVelocity.x += (target.x - body.x) / m_dt;
        m_pRatchetBody->m_extraVelocity.y += (target.y - body.y) / m_dt;
    }

    const qzVec3 size(kColumnHalfWidth, half, kColumnDepth);
    if (m_ratchetBoxSize != size) {
        // At h = 0 the outline would turn inside out: it keeps a sliver of height (the column is off then).
        const float hy = std::max(half - kMinColumnHalfHeight, kMinColumnHalfHeight);
        // The corners run counter-clockwise. At h = 4 the half height is 1.998, just under the
        // strike box's 2.
        const qzVec3 corners[4] = {qzVec3(-kColumnHalfWidth, -hy, 0.0f), qzVec3(kColumnHalfWidth, -hy, 0.0f),
                                   qzVec3(kColumnHalfWidth, hy, 0.0f), qzVec3(-kColumnHalfWidth, hy, 0.0f)};
        // The size is recorded only on success, so a failed rebuild is tried again on the next
        // update.
        if (m_pRatchetBody->RebuildPrimaryPolygon(corners, 4)) m_ratchetBoxSize = size;
    }
}
