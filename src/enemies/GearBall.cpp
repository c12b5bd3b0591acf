/*
 * Implements four magic balls on top of MagicBall's state machine; each handles some states itself
 * and hands the others to the base class. GearBall rolls along the ground, turns at walls and can
 * be knocked or spun into the air by hits. GoldBall gilds tiles near it, LightningMagicBall bursts
 * into two bolts, and EarthBall holds a dirt block over the nearest hero and then lets it fall.
 * Hits, timers and contacts ask for a new state, and OnStateEnter then sets most of the masks,
 * animations and sounds.
 */
#include "enemies/GearBall.h"

#include <cmath>

#include "combat/Projectile.h"
#include "enemies/FireBall.h"
#include "objects/AnimTile.h"
#include "objects/DirtBlock.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzSoundManager.h"

namespace {
const qzVec3 kBallHalf(0.25f, 0.25f, 1.0f);
const qzVec3 kGearHalf(0.7f, 0.69f, 1.0f);
constexpr float kFrontDepth = -5.0f;
constexpr uint32_t kRollMask = 0x8287;

const HitDesc kGearHit = StrikingMagicBall::BallHit(2.0f, 30.0f, qzVec3(0.5f, 0.5f, 0), 0.0f, 1.0f);
const HitDesc kGearFighterHit = StrikingMagicBall::BallHit(1.0f, 20.0f, qzVec3(0.65f, 1.1f, 0), 1.0f / 12.0f, 1.0f);
const HitDesc kLightningHit = StrikingMagicBall::BallHit(2.0f, 10.0f, qzVec3(1, 0, 0), 0.0f, 0.5f);

// Tools and tests run without the sound system.
void PlayOn(qzSoundEmitter& emitter, int32_t eventId) {
    if (qzSoundManager::Get().GetSceneCount() > 0) emitter.Play(0, eventId);
}
void FaceByDirection(MagicBall& ball) {
    if (ball.m_direction.x < 0.0f) ball.FaceLeft();
    else ball.FaceRight();
}
}  // namespace

// --- GearBall

GearBall::GearBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : MagicBall(env, position, velocity, kind) {
    AddComponent(&m_secondEmitter, false);
    // The bank follows the stage's mode while the hit follows the ball's kind, so the two are
    // chosen separately.
    Init(env->m_mode == 4 ? kVersusBank : kBank, true, kGearHalf);
    m_combat.SetAttack(kind == kKindVersus ? kGearFighterHit : kGearHit);
    m_riseTween.Init(qzTween::kLinear, 1.0f);
}

// m_secondEmitter is a member and is destroyed before the base class's destructor runs, so it is
// taken off the component list first.
GearBall::~GearBall() { RemoveComponent(&m_secondEmitter); }

// GearBall relies on its physics object being a character body; SetBodyVelocity and OnStateEnter
// need the same.
qzVec3 GearBall::Velocity() const { return m_pPhysics->AsCharacter()->GetVelocity(); }

void GearBall::SetBodyVelocity(const qzVec3& v) { m_pPhysics->AsCharacter()->SetVelocity(v.x, v.y, v.z); }

bool GearBall::Grounded() const { return (m_pPhysics->m_touchingFlags & kTouching_Down) != 0; }

// The side tested follows m_direction.x, so after a turn the wall just met no longer counts. A
// direction of 0 tests the right side.
bool GearBall::WallAhead() const {
    return (m_pPhysics->m_touchingFlags & (m_direction.x < 0.0f ? kTouching_Left : kTouching_Right)) != 0;
}

// m_direction.x holds the rolling speed as well as the side, so flipping its sign keeps the pace.
void GearBall::Reverse() {
    m_direction.x = -m_direction.x;
    qzVec3 v = Velocity();
    SetVelocity(qzVec3(m_direction.x, v.y, v.z));
}

uint32_t GearBall::GetHitResponse(const HitInfo& hit) {
    const int32_t state = m_stateMachine.GetState();
    // A ball in kStateActive also counts as aloft while it is off the ground, as when it has
    // rolled over an edge. Kinds 27 and 28 are answered differently for a ball in the air and one
    // on the ground.
    const bool aloft = state == kStateSpinUp || state == kStateDrop || (state == kStateActive && !Grounded());
    switch (hit.desc.attackKind) {
        case 5: case 33: return 0x141;
        // This limit has to match the one in OnDamaged, which sends the ball into kStateSpinUp
        // while spins are left and into kStateBursting afterwards.
        case 26: return m_spinCount < kMaxSpins ? 0x141u : 0x41u;
        case 28: return aloft ? 0x40001u : 0u;
        case 27: return aloft ? 0x40001u : 6u;
        default: return 0x41;
    }
}

void GearBall::OnDamaged(HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case 6: case 27:
            m_stateMachine.RequestState(kStateBursting);
            return;
        case 26:
            m_stateMachine.RequestState(m_spinCount < kMaxSpins ? int32_t{kStateSpinUp} : int32_t{kStateBursting});
            return;
        default:
            break;
    }
    PlayOn(m_secondEmitter, kSoundKnock);
    if (hit.desc.attackKind == 5 && m_kind == kKindVersus) {
        FaceLeft();
        Reverse();
    }
    // The speed is read after Reverse(), so x keeps whatever that call set and only y is replaced
    // by the lift. A ball that is already bouncing is lifted again without a new state request.
    qzVec3 v = Velocity();
    SetBodyVelocity(qzVec3(v.x, kKnockLift, v.z));
    if (m_stateMachine.GetState() != kStateBounce) m_stateMachine.RequestState(kStateBounce);
}

void GearBall::OnStateEnter() {
    qzPhysicsCharacter* body = m_pPhysics->AsCharacter();
    switch (m_stateMachine.GetState()) {
        case kStateCharging:
            MagicBall::OnStateEnter();
            if (m_kind == kKindVersus) m_pAnim->m_speed = 1.0f;
            break;
        case kStateActive: {
            const uint32_t hero = PlayerSave::ActiveSlot().uPlayerType;
            // For these two player types the ball rolls at 11 whatever speed it was given, since
            // Roll() copies m_direction.x into the body. A direction of 0 goes right.
            if (hero == 2 || hero == 3) m_direction.x = m_direction.x < 0.0f ? -11.0f : 11.0f;
            m_turnTimer = 0.0f;
            const int32_t from = m_stateMachine.GetPreviousState();
            // Only a ball coming from its charge, or with no earlier state, gets the base entry,
            // gravity and mask. One returning from kStateDrop or kStateBounce keeps what it has,
            // and its animation is not started over.
            if (from == kStateCharging || from < 0) {
                MagicBall::OnStateEnter();
                body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
                m_pPhysics->SetFilter(0, kRollMask);
            }
            break;
        }
        case kStateSpinUp: {
            PlayOn(m_secondEmitter, kSoundSpin);
            m_pAnim->Play("spin", -1, 1.0f, false);
            // Gravity is off while OnStateUpdate sets the vertical speed; kStateDrop turns it on
            // again. The mask is set here as well, because a ball that came straight from charging
            // has not had it from kStateActive, and kStateActive will not set it when entered from
            // kStateDrop.
            body->SetAcceleration(qzVec3());
            m_pPhysics->SetFilter(0, kRollMask);
            // The tween still holds its first setup or the end of an earlier spin, so its time and
            // value are put back to 0 by hand.
            m_riseTween.Init(qzTween::kSine * 4 + qzTween::kIn, 0.25f);
            m_riseTween.m_start = 0.0f;
            m_riseTween.m_change = 1.0f;
            m_riseTween.m_t = 0.0f;
            m_riseTween.m_value = 0.0f;
            const qzVec3 v = Velocity();
            SetBodyVelocity(qzVec3(0.0f, v.y, v.z));
            ++m_spinCount;
            break;
        }
        case kStateDrop: {
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            const qzVec3 v = Velocity();
            // A short upward kick comes before the fall. x is still 0 from the spin-up, so the
            // ball comes down where it rose.
            SetBodyVelocity(qzVec3(v.x, 12.0f, v.z));
            m_pAnim->Play("spin", 2, 1.5f, true);
            break;
        }
        // Nothing is set here because OnDamaged has already given the ball its speed; the default
        // branch would run the base entry.
        case kStateBounce:
            break;
        default:
            MagicBall::OnStateEnter();
            break;
    }
}

void GearBall::Roll() {
    const float dt = m_stateMachine.m_lastDt;
    qzVec3 v = Velocity();
    if (m_kind == kKindVersus) {
        if (v.y <= -26.0f) v.y = -26.0f;
        // Only a lifetime that starts above 0 runs out; with 0 or less the ball has no time limit.
        if (m_lifetime > 0.0f) {
            m_lifetime -= dt;
            if (m_lifetime <= 0.0f) m_stateMachine.RequestState(kStateBursting);
        }
    }
    const bool grounded = Grounded();
    if (grounded) {
        v.x = m_direction.x;
        // Landing clears the pause, so a ball that drops beside a wall can turn at once.
        if (!m_wasGrounded) m_turnTimer = 0.0f;
    } else {
        v.x = 0.0f;  // it drops straight down
    }
    SetBodyVelocity(v);
    if (m_turnTimer > 0.0f) m_turnTimer -= dt;
    // The ball turns only when the pause has run out, and each tick of contact winds the pause up
    // again. Wedged between two walls it therefore turns once and stays, where without the pause
    // it would flip every tick. The new direction reaches the body's x speed on the next grounded
    // tick.
    if (WallAhead()) {
        if (m_turnTimer <= 0.0f) {
            m_direction.x = -m_direction.x;
            SetVelocity(m_direction);
        }
        m_turnTimer = kTurnPause;
    }
    m_wasGrounded = grounded;
}

void GearBall::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            Roll();
            break;
        case kStateSpinUp: {
            m_riseTween.Advance(m_stateMachine.m_lastDt);
            const qzVec3 v = Velocity();
            // The rise starts at 43 and eases to 0 when the tween ends at 0.25 s. From a third of
            // a second on, the sine takes over as a gentle hover with a speed between -1 and 1 and
            // a period of 0.5 s. At 1.25 s it stands at sin(-5 * pi) = 0, so the drop begins
            // without a jerk.
            const float rise = t >= 1.0f / 3.0f ? std::sin(-4.0f * kPi * t) : (1.0f - m_riseTween.m_value) * 43.0f;
            SetBodyVelocity(qzVec3(v.x, rise, v.z));
            if (t >= 1.25f) m_stateMachine.RequestState(kStateDrop);
            break;
        }
        case kStateDrop:
            if (m_pAnim->IsSequence("spin") && !m_pAnim->IsPlaying()) m_pAnim->Play("magicActive", -1, 1.0f, false);
            if (Grounded()) m_stateMachine.RequestState(kStateActive);
            break;
        case kStateBounce:
            if (WallAhead()) Reverse();
            // On the tick of the knock the ball may still be touching the ground, so it must also
            // have stopped rising before this counts as a landing.
            if (Grounded() && Velocity().y <= 0.0f) m_stateMachine.RequestState(kStateActive);
            break;
        default:
            MagicBall::OnStateUpdate();
            break;
    }
}

// --- GoldBall

GoldBall::GoldBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity)
    : MagicBall(env, position, velocity, kKindEnemy) {
    Init(kBank, false, kBallHalf);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kFrontDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // The ball has one second to find a tile; then OnStateUpdate bursts it anyway.
    m_lifetime = 1.0f;
}

// Gives null when the reference is empty, as after a burst that found no tile. The cast holds
// because OnStateUpdate stores only children whose type is OBJECTTYPE_ANIM_TILE.
qzAnimComponent* GoldBall::GildedAnim() const {
    const qzEntity* tile = m_gildedTile.Get();
    return tile ? static_cast<const AnimTile*>(tile)->m_pAnim : nullptr;
}

void GoldBall::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            MagicBall::OnStateEnter();
            FaceByDirection(*this);
            break;
        case kStateBursting:
            m_pAnim->Play("explode", 1, 1.0f, true);
            StrikingMagicBall::Settle(*this);
            break;
        default:
            MagicBall::OnStateEnter();
            break;
    }
}

void GoldBall::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kStateActive: {
            int32_t seen = 0;
            const qzVec3 here = GetPosition();
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                // Returning skips just this child, as the loop goes on. Live tiles count towards
                // kMaxTiles before their distance is tested, so once that many have been seen the
                // rest are ignored, however near they are.
                if (child->m_objectType != OBJECTTYPE_ANIM_TILE || child->IsDead() || seen >= kMaxTiles) return;
                ++seen;
                qzAnimComponent* anim = static_cast<AnimTile*>(child)->m_pAnim;
                if (!anim) return;
                const qzVec3 d = child->GetPosition() - here;
                if (std::sqrt(d.x * d.x + d.y * d.y) >= kReach) return;
                // The number in the sequence name is kept from idle through gilding to gilded
                // idle. A tile in some other sequence, such as one already gilded, is passed over
                // and does not burst the ball.
                if (anim->IsSequence("idle1")) anim->Play("gilding1", 1, 1.0f, true);
                else if (anim->IsSequence("idle2")) anim->Play("gilding2", 1, 1.0f, true);
                else return;
                qzEntityRef::Set(&m_gildedTile, child);
                m_stateMachine.RequestState(kStateBursting);
            });
            if (m_lifetime > 0.0f) {
                m_lifetime -= m_stateMachine.m_lastDt;
                if (m_lifetime <= 0.0f) m_stateMachine.RequestState(kStateBursting);
            }
            break;
        }
        case kStateBursting:
            // It stays, hidden, until the stage ends.
            if (m_pAnim->IsSequence("explode") && !m_pAnim->IsPlaying()) m_pAnim->SetVisible(false);
            // The hidden ball still has a job: the gilding plays once, and this moves the tile on
            // to its looping gilded idle. Removing the ball when its explosion ends could leave
            // the tile without that change.
            if (qzAnimComponent* gilded = GildedAnim(); gilded && !gilded->IsPlaying()) {
                if (gilded->IsSequence("gilding1")) gilded->Play("gildedIdle1", -1, 1.0f);
                else if (gilded->IsSequence("gilding2")) gilded->Play("gildedIdle2", -1, 1.0f);
            }
            break;
        default:
            MagicBall::OnStateUpdate();
            break;
    }
}

// --- LightningMagicBall

LightningMagicBall::LightningMagicBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity)
    : MagicBall(env, position, velocity, kKindEnemy) {
    Init(kBank, false, kBallHalf);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kFrontDepth));
}

uint32_t LightningMagicBall::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // The order of these tests matters. Kind 28 never works, kinds 6 and 2 work even while the
    // ball is charging, and the remaining kinds except 4 work only after the charge.
    if (kind == 28) return 0;
    if (kind == 6 || kind == 2) return kHitDamage;
    if (m_stateMachine.GetState() == kStateCharging || kind == 4) return 0;
    return kHitDamage;
}

// Serves both burst states, whether the ball was struck or came near a hero. The bolts, one up and
// one down, are children of the root entity, so they outlive the ball.
void LightningMagicBall::Burst() {
    m_pPhysics->SetVelocity(qzVec3());
    ProjectileDesc desc;
    desc.anbPath = kBank;
    desc.sequenceName = "lightningBallSmall";
    // A ball struck down by a hero sends its bolts at enemies.
    desc.attackMask = m_combat.GetStateFlag() ? 6u : 1u;
    desc.size = qzVec3(0.2f, 0.2f, 0.0f);
    desc.flags = 0x80c;
    desc.hit = kLightningHit;
    for (const float vy : {kBoltSpeed, -kBoltSpeed}) {
        qzEntity::AddChild(m_env->GetRootEntity(), new Projectile(m_env, GetPosition(), qzVec3(0.0f, vy, 0.0f), desc));
    }
    m_pAnim->Play("lightningBallExplosion", 1, 1.0f, true);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, -5.1f));
    PlayOn(m_sound, kSoundBurst);
    // The explosion itself hurts nobody; only the bolts do.
    m_combat.SetAttackMask(0);
}

void LightningMagicBall::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            MagicBall::OnStateEnter();
            m_combat.SetAttack(kLightningHit);
            // This comes last so that it works on the hit just set and not on the one from the
            // base entry.
            StrikingMagicBall::MirrorAttackForFlight(*this);
            break;
        case kStateBursting:
        case kStateBurst:
            Burst();
            break;
        default:
            MagicBall::OnStateEnter();
            break;
    }
}

void LightningMagicBall::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kStateActive:
            // The delay keeps a ball launched right beside a hero from bursting at once.
            if (m_stateMachine.GetStateTime() > kHeroTestDelay && PlayerUtil::FindPlayerWithinX(GetPosition(), kHeroReach, false)) {
                m_stateMachine.RequestState(kStateBurst);
            }
            MagicBall::OnStateUpdate();
            break;
        case kStateBursting:
        case kStateBurst:
            // The explosion plays a single time, so the end of the animation ends the ball.
            if (!m_pAnim->IsPlaying()) Kill();
            break;
        default:
            MagicBall::OnStateUpdate();
            break;
    }
}

// --- EarthBall

EarthBall::EarthBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity)
    : MagicBall(env, position, velocity, kKindEnemy) {
    Init(kBank, false, kBallHalf);
    // The ball does no harm by touch; kStateActive clears the mask again.
    m_combat.SetAttackMask(0);
}

EarthBall::~EarthBall() = default;

DirtBlock* EarthBall::Block() const { return static_cast<DirtBlock*>(m_block.Get()); }

// Yields the block only while it is still forming, so one that already falls or breaks is not sent
// into another state.
DirtBlock* EarthBall::FormingBlock() const {
    DirtBlock* block = Block();
    return block && block->GetState() == DirtBlock::kStateForm ? block : nullptr;
}

void EarthBall::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kStateCharging: {
            MagicBall::OnStateEnter();
            // The block joins the root entity and the ball keeps just a reference to it, so it can
            // go on falling after the ball is gone.
            auto* block = new DirtBlock(static_cast<tqEnv*>(m_env), nullptr, GetPosition(), kBlockKind, 0, 0);
            qzEntity::AddChild(m_env->GetRootEntity(), block);
            qzEntityRef::Set(&m_block, block);
            break;
        }
        case kStateActive:
            m_combat.SetAttackMask(0);
            m_pAnim->Play("magicActive", -1, 1.0f, false);
            PlayOn(m_sound, kSoundActive);
            m_combat.SetDefenseMask(kDefenseMask);
            // The block is let go here and the reference dropped, so a later burst of the ball
            // cannot break it. The base entry is left out on purpose, as OnStateUpdate removes the
            // ball on its next active tick.
            if (DirtBlock* block = FormingBlock()) block->RequestState(DirtBlock::kStateFall);
            qzEntityRef::Set(&m_block, nullptr);
            break;
        case kStateBursting:
            MagicBall::OnStateEnter();
            // A ball that bursts during its charge takes the unfinished block with it.
            if (DirtBlock* block = FormingBlock()) block->RequestState(DirtBlock::kStateBreak);
            qzEntityRef::Set(&m_block, nullptr);
            break;
        default:
            MagicBall::OnStateEnter();
            break;
    }
}

void EarthBall::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kStateCharging: {
            MagicBall::OnStateUpdate();
            DirtBlock* block = Block();
            const Player* hero = PlayerUtil::GetNearestActivePlayer(GetPosition());
            // With no block, hero or camera the block simply stays where it last was.
            if (!block || !hero || !m_env->m_camera) break;
            const qzBox view = m_env->m_camera->GetViewRect();
            const qzVec3 at = block->GetPosition();
            // The block follows the hero in steps of 1.6: at x 5.0, 5.5 is cut down to 4.8. Its
            // height is a quarter of the view above the centre, so 4 units up when the half height
            // is 8.
            block->SetPosition(qzVec3(qzTruncateToMultiple(hero->GetPosition().x + 0.5f, 1.6f),
                                      view.m_centre.y + 0.25f * (2.0f * view.m_halfExtents.y), at.z));
            break;
        }
        case kStateActive:
            Kill();
            break;
        default:
            MagicBall::OnStateUpdate();
            break;
    }
}
