/*
 * Drives a versus fighter through three own states, ready, cast and aura, and hands the rest to
 * BattleFighter. An attack press enters ready, where ConjureBall makes a ball and keeps it in
 * m_heldBall; UpdateControl carries it at the hand until the cast launches it, the aura kills it
 * or OnStateExit lets it fizzle. m_school is the index into kSchools that picks the ball class,
 * its speed, the palettes and how long ready and cast last. m_heldBall is cleared as soon as the
 * ball is thrown or given up, so later steps no longer move or end it.
 */
#include "battle/btCaster.h"

#include <cmath>

#include "combat/CombatShape.h"
#include "combat/Debris.h"
#include "combat/Projectile.h"
#include "enemies/FireBall.h"
#include "enemies/GearBall.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace {
constexpr uint32_t kCasterReadyFlags = 0x2480090u, kCasterCastFlags = 0x2480080u, kCasterAuraFlags = 0x2481080u;
constexpr float kCasterReadySlowdown = 33.333336f, kCasterShapeAfter = 1.0f / 15.0f;
constexpr int32_t kSoundAura = 100, kSoundAuraLoop = 102;
}  // namespace

btCaster::btCaster(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                   const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btCaster", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_inchOutAllowed = 0;
    m_isFlyer = 1;
    // The palette picks the school, and ApplySchool then writes that school's palette back to
    // m_paletteId, so a palette found in no row of kSchools ends up as 10, the fire one.
    m_school = SchoolOfPalette(paletteId);
    ApplySchool();
    m_knockbackScale = 1.1f;
}

// Drops the reference and leaves the ball alone: ConjureBall made it a child of the root entity,
// not of the caster.
btCaster::~btCaster() { qzEntityRef::Set(&m_heldBall, nullptr); }

// Searches kSchools in order: 416 gives 1, 13 gives 2, and an unlisted number falls back to 0. The
// result is thus a valid index into the table.
int32_t btCaster::SchoolOfPalette(int32_t palette) {
    for (int32_t s = 0; s < kSchoolCount; ++s) {
        if (kSchools[s].palette == palette) return s;
    }
    return kSchoolFire;
}

MagicBall* btCaster::HeldBall() const { return static_cast<MagicBall*>(m_heldBall.Get()); }

// m_paletteId is set first because both steps below read it. If the palette manager or the texture
// is missing, the sprite keeps the palette it had.
void btCaster::ApplySchool() {
    m_paletteId = kSchools[m_school].palette;
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    if (m_pAnim && palettes) {
        if (qzTexture* palette = palettes->GetPalette(m_paletteId, true)) m_pAnim->m_sprite.m_palette = palette;
    }
    if (m_paletteAnim) {
        m_paletteAnim->m_basePalette = m_paletteId;
        // The frames are uploaded again after the base palette changes, so a current effect is
        // rebuilt on the new colours.
        if (m_paletteAnim->m_currentId >= 0) m_paletteAnim->UploadFrames();
    }
}

void btCaster::SwitchSchool() {
    // The remainder wraps the last school round to the first: 0, 1, 2, then 0 again.
    m_school = (m_school + 1) % kSchoolCount;
    ApplySchool();
    if (tqEnv* env = GetGameEnv()) {
        const PaletteManager* palettes = PaletteManager::GetIfExists();
        Debris::SpawnSparkleCross(env, GetPosition(), 0.0f, 0.0f,
                                  palettes ? palettes->GetPalette(m_paletteId, true) : nullptr, false);
    }
    // OnStateUpdate counts this down and StartSpecialMove refuses a switch until it is used up:
    // 1/15 s, about four updates at 60 a second.
    m_schoolCooldown = kSchoolCooldown;
}

// The point belongs to the animation's current frame, so a caller that has just changed the
// sequence must update the animation first. Without an animation the caster's own position is
// used.
qzVec3 btCaster::GetHandPoint() const {
    return GetPosition() + (m_pAnim ? m_pAnim->GetPropertyPoint("fireball_point") : qzVec3());
}

qzEntity* btCaster::FindTarget(const qzVec3& from) const {
    tqEnv* env = GetGameEnv();
    if (!env) return nullptr;
    // Squared distance is enough to compare candidates and saves the square root.
    const auto distance = [&from](const qzEntity* e) {
        const qzVec3 d = e->GetPosition() - from;
        return d.x * d.x + d.y * d.y;
    };
    qzEntity* best = nullptr;
    for (Player* player : env->m_pPlayer) {
        if (!player || player == this || !player->IsActive() || player->m_teamIndex == m_teamIndex) continue;
        if (!best || distance(player) < distance(best)) best = player;
    }
    // A player wins over a gem however far away it is; gems are searched when no opposing player
    // qualifies.
    if (best) return best;
    int32_t gems = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // Stops counting after kMaxGems live gems, so the choice is the nearest of the first ten
        // in child order.
        if (gems >= kMaxGems || child->IsDead() || child->m_objectType != OBJECTTYPE_FLOATING_GEM_PICKUP) return;
        ++gems;
        if (!best || distance(child) < distance(best)) best = child;
    });
    return best;
}

void btCaster::ReleaseAura() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    PlaySound(kSoundAura);
    ProjectileDesc desc;
    desc.anbPath = kAuraBank;
    desc.sequenceName = "aura";
    desc.paletteArg = kSchools[m_school].auraPalette;
    desc.attackMask = 6;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.soundEvent = kSoundAuraLoop;
    desc.lifetime = 0.0f;
    desc.flags = 0x600c;
    desc.hit = kHits[kHitAura];
    qzVec3 at;
    // The spawn point, 0.1 ahead and 2.4 below the caster, may lie past a wrapping edge, so it is
    // wrapped before use.
    ScreenWrapArea::WrapPoint(GetPosition() + qzVec3(0.1f * Facing(), -2.4f, 0.0f), at);
    auto* aura = new Projectile(env, at, qzVec3(), desc);
    if (aura->m_pAnim) aura->m_pAnim->Play("aura", 1, 1.0f, true);
    // The aura is a separate entity, so it needs the caster's player index and team masks copied
    // over for its hits to count as the caster's.
    aura->m_combat.SetAttackPlayerIndex(m_playerIndex);
    if (aura->m_combat.m_pAttackShape) aura->m_combat.m_pAttackShape->m_teamMask |= m_attackHitMask | 2u;
    if (aura->m_combat.m_pDefenseShape) aura->m_combat.m_pDefenseShape->m_teamMask |= m_defenseMask;
    if (IsFacingLeft() != aura->IsFacingLeft()) aura->FlipFacing();
    qzEntity::AddChildFront(env->GetRootEntity(), aura);
}

void btCaster::UpdateControl(float dt) {
    // The held ball hangs under the root entity and does not follow the caster by itself, so it is
    // moved to the hand here.
    if (MagicBall* ball = HeldBall()) ball->SetPosition(GetHandPoint());
    Player::UpdateControl(dt);
}

void btCaster::StartSpecialMove(int32_t kind) {
    if (kind == kMoveAttack) {
        // The first press goes to ready; a press during ready goes to the aura. From any other
        // state, cast and aura included, the request is for ready.
        m_stateMachine.RequestState(GetState() == kStateReady ? kStateAura : kStateReady);
    } else if (kind == kMoveSpecial && m_schoolCooldown <= 0.0f) {
        SwitchSchool();
        // Cleared when a switch happens; a press refused by the cooldown leaves the buffer as it
        // was.
        m_relicBuffer = 0;
    }
}

// Arms the close-range hit shared by ready and aura, and clears the landed mark so that an earlier
// hit does not count for this move.
void btCaster::StartReadyingHit() {
    SetupAttackShape(kHits[kHitReady], false);
    m_combat.m_bAttackLanded = 0;
}

void btCaster::ConjureBall() {
    tqEnv* env = GetGameEnv();
    if (!env) return;
    const School& school = kSchools[m_school];
    const qzVec3 at = GetHandPoint();
    // The velocity follows the facing at this moment: a fire ball conjured while facing left gets
    // -18. The ball does not set off until Launch in the cast state.
    const qzVec3 velocity(school.ballSpeed * Facing(), 0.0f, 0.0f);
    MagicBall* ball = nullptr;
    switch (m_school) {
        case kSchoolDark:
            ball = new DarkBall(env, at, velocity, MagicBall::kKindVersus);
            if (IsFacingLeft() && !ball->IsFacingLeft()) ball->FlipFacing();
            break;
        case kSchoolGear: ball = new GearBall(env, at, velocity, MagicBall::kKindVersus); break;
        default: ball = new FireBall(env, at, velocity, MagicBall::kKindVersus); break;
    }
    ball->m_lifetime = m_school == kSchoolGear ? kGearBallLifetime : kBallLifetime;
    if (m_school != kSchoolGear) SetEntityTreeActive(ball, false);
    ApplyAttackOwner(&ball->m_combat, true, false);
    if (ball->m_combat.m_pDefenseShape) ball->m_combat.m_pDefenseShape->m_teamMask |= 4u;
    ball->m_combat.GetAttackHitInfo().desc.flags |= 0x2000u;
    qzEntity::AddChild(env->GetRootEntity(), ball);
    qzEntityRef::Set(&m_heldBall, ball);
}

void btCaster::FollowGround(const char* ground, const char* air) {
    if (!m_pAnim) return;
    const char* name = IsGrounded() ? ground : air;
    // Called on each update of a cast, so the sequence is set just when the name differs; setting
    // it every time would start it over.
    if (!m_pAnim->IsSequence(name)) m_pAnim->SetSequence(name);
}

void btCaster::EndCast() {
    // The jump goes on if A is still held, the state carries the jump-hold flag and armour bit 0x2
    // is set. If one is missing, the cast ends in idle or fall.
    const bool keepJumping = IsButtonAHeld() && (m_stateFlags & kStateFlagJumpHold) && (m_armour & 0x2);
    if (keepJumping) m_stateMachine.RequestState(kStateJumpResume);
    else m_stateMachine.RequestState(IsGrounded() ? kStateIdle : kStateFall);
}

void btCaster::OnStateEnter() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateEnter();
        return;
    }
    const int32_t prev = m_stateMachine.m_prevState;
    m_enterPrevState = prev;
    const bool grounded = IsGrounded();
    switch (state) {
        case kStateReady:
            m_chargeTimer = 0.0f;
            FaceHeldDirection();
            StartReadyingHit();
            // The hit is set up but kept off; OnStateUpdate turns it on once the state is older
            // than 1/15 s.
            m_combat.SetAttackActive(false);
            m_attackBuffer = 0;
            m_stateFlags = kCasterReadyFlags;
            PlayAnim(grounded ? "readyCast" : "readyCastAir", -1, 1.0f, false);
            if (prev == kStateJump) m_stateFlags |= kStateFlagJumpHold;
            // A zero-length update applies the new sequence now, so that ConjureBall reads the
            // hand point from it and not from the previous pose.
            if (m_pAnim) m_pAnim->Update(0.0f);
            ConjureBall();
            break;
        case kStateCast:
            m_stateFlags = kCasterCastFlags;
            PlayAnim(grounded ? "cast" : "castAir", -1, 1.0f, false);
            if (prev == kStateJump) m_stateFlags |= kStateFlagJumpHold;
            if (MagicBall* ball = HeldBall()) {
                if (m_school == kSchoolDark) {
                    if (qzEntity* target = FindTarget(GetPosition())) {
                        const bool left = target->GetPosition().x < GetPosition().x;
                        // Turning comes before the hand point is read, so the aim is measured with
                        // the final facing.
                        if (left != IsFacingLeft()) FlipFacing();
                        qzVec3 d = target->GetPosition() - GetHandPoint();
                        const float length = std::sqrt(d.x * d.x + d.y * d.y);
                        // Aimed at the school's speed: the ball's direction is its flight velocity.
                        const float speed = kSchools[m_school].ballSpeed / length;
                        // An offset of (3, 4) has length 5, so the factor is 11 / 5 = 2.2 and the
                        // direction (6.6, 8.8), of length 11. At length zero there is no direction
                        // to take, and the ball keeps the one it had.
                        if (length > 0.0f) ball->SetDirection(qzVec3(d.x * speed, d.y * speed, 0.0f));
                    }
                }
                ball->Launch();
                // Letting go here stops UpdateControl from dragging the flying ball back to the
                // hand and OnStateExit from fizzling it.
                qzEntityRef::Set(&m_heldBall, nullptr);
            }
            break;
        case kStateAura:
            m_stateFlags = kCasterAuraFlags;
            StartReadyingHit();
            ResetExternalVelocity();
            // The tremble shifts the sprite around this saved offset, so the random shifts do not
            // add up.
            m_savedSpriteOffset = m_spriteOffset;
            PlayAnim(grounded ? "readyCast" : "readyCastAir", -1, 1.0f, false);
            if (m_pAnim) m_pAnim->Update(0.0f);
            if (MagicBall* ball = HeldBall()) {
                ball->SetPosition(GetHandPoint());
                ball->Kill();
                qzEntityRef::Set(&m_heldBall, nullptr);
            }
            break;
        default: break;
    }
}

void btCaster::OnStateUpdate() {
    if (m_schoolCooldown > 0.0f) m_schoolCooldown -= m_stateMachine.m_lastDt;
    if (qzEntity::IsDead()) return;
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        BattleFighter::OnStateUpdate();
        return;
    }
    const float dt = m_stateMachine.m_lastDt;
    const float t = GetTimeInState();
    const School& school = kSchools[m_school];
    switch (state) {
        case kStateReady:
        case kStateCast:
            // Checked on each update because the caster can land or leave the ground in the middle
            // of a cast.
            if (IsGrounded()) {
                ApplyConveyorSpeed(kCasterReadySlowdown * dt);
                m_stateFlags &= ~kStateFlagAirControl;
            } else {
                m_stateFlags |= kStateFlagAirControl;
            }
            if (state == kStateReady) {
                FollowGround("readyCast", "readyCastAir");
                if (t > kCasterShapeAfter) m_combat.SetAttackActive(true);
                if (t >= school.readyTime) m_stateMachine.RequestState(kStateCast);
            } else {
                FollowGround("cast", "castAir");
                if (t > kCasterShapeAfter) m_combat.SetAttackActive(true);
                if (t >= school.castTime) EndCast();
            }
            break;
        case kStateAura:
            SetVelocityY(0.0f);
            if (t < kAuraTremble) {
                m_spriteOffset.x = m_savedSpriteOffset.x + qzRandomRange(-0.2f, 0.2f);
                m_stateFlags |= kStateFlagInvulnerable;
            }
            // True on the one step that passes 0.1 s, so a single aura is released however the
            // frame times fall.
            if (m_stateMachine.HasStateTimeCrossed(kAuraTremble)) {
                ResetSpriteOffset();
                PlayAnim(IsGrounded() ? "cast" : "castAir", -1, 1.0f, false);
                ReleaseAura();
            }
            // Protection set during the tremble lasts until 0.133 s; from there to the end at
            // 0.417 s the caster can be hit again.
            if (t > kAuraGuard) {
                m_stateFlags &= ~kStateFlagInvulnerable;
                FollowGround("cast", "castAir");
            }
            if (t > kAuraEnd) EndCast();
            break;
        default: break;
    }
}

void btCaster::OnStateExit() {
    // By now the machine has moved on: m_prevState is the state being left and GetState the one
    // being entered.
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    if (IsOwnState(left)) {
        // Only the cast throws the ball; anything else lets it fizzle.
        if (entered != kStateCast && entered != kStateAura) {
            // After a cast the reference is already null, so this reaches a ball whose readying
            // was broken off, for instance by a blow.
            if (MagicBall* ball = HeldBall()) ball->Fizzle();
            qzEntityRef::Set(&m_heldBall, nullptr);
        }
        // The aura can be cut short in mid-tremble, so the sideways shift is removed here while
        // the height is kept.
        if (left == kStateAura) m_spriteOffset = qzVec3(0.0f, m_spriteOffset.y, 0.0f);
        BattleFighter::OnStateExit();
        return;
    }
    BattleFighter::OnStateExit();
}
