// The rival's ground fight: the run state's decision chain, the run, the dig slash, the dirt slash with its
// clods, the taunt and the dark-wave ball.
#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BlackOstrelTurtle.h"
#include "combat/DirtProjectile.h"
#include "combat/Projectile.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace {
// A threat counts only when its horizontal distance lies in [4.8, 6.4) and its height difference
// in [-1.6, 1.6). The near limit is inclusive and the far one is not, so something 4.5 away is
// already too close to answer.
constexpr float kReactNear = 4.8f, kReactFar = 6.4f, kReactHalfHeight = 1.6f;
constexpr uint32_t kReactScanLimit = 10;
constexpr uint32_t kProjectileSlashable = 0x10;
// The order is a priority list: ReactToProjectile scans the root's children once per entry and
// stops at the first type with a match, so a magic projectile is answered before a coin even if
// the coin is closer.
constexpr int32_t kReactTypes[] = {OBJECTTYPE_MAGIC_PROJECTILE, OBJECTTYPE_PROJECTILE,       OBJECTTYPE_MIDAS_COIN,
                                   OBJECTTYPE_MOBILE_GEAR,      OBJECTTYPE_GROUND_SPARK,     OBJECTTYPE_PLAGUE_OSTREL_BOMB,
                                   OBJECTTYPE_THROWING_SCYTHE};
constexpr float kSlashCooldown = 1.0f;
constexpr float kRetreatJumpRange = 8.0f;
constexpr float kSeriesTurnRange = 15.2f, kRiderSeriesTurnRange = 13.6f;
constexpr float kSeriesEndCooldown = 8.0f, kSeriesEndRaise = 2.0f;
constexpr float kSeriesReach = 16.0f;
constexpr float kCloseRange = 8.0f;
constexpr float kDodgeCooldown = 6.0f, kDodgeCooldownLater = 4.0f;
constexpr float kRunStartGuard = 0.25f;
constexpr float kShotCooldown = 3.0f;
constexpr float kTurtleClearance = 1.6f;
constexpr float kDodgeReach = 6.4f, kDodgeFallReach = 4.0f;
constexpr float kDigReach = 5.12f, kDigHeight = 4.8f;
constexpr float kDirtSlashRange = 14.4f;
constexpr float kStrikeCountReset = 0.5f;
constexpr float kFarTurn = 18.4f, kTurnWait = 2.0f, kTauntTurnWait = 0.25f;
constexpr float kAwayFromCentre = 13.6f;
constexpr float kTauntNear = 5.0f;
constexpr float kRiderRecover = 0.25f, kHitSettle = 0.15f, kHitNear = 6.4f, kHitRunSpeed = 14.0f, kHitTurnRange = 14.4f;
constexpr int32_t kSoundDigSlash = 312, kSoundClods = 314, kSoundDarkWave = 100, kSoundDarkWaveHit = 102;
constexpr int32_t kSoundLaugh = 104;
constexpr float kDigSoundTime = 1.0f / 12.0f;
constexpr float kLaughSoundTimes[] = {0.133333f, 0.266667f, 0.4f};
constexpr float kWaveAhead = 3.5f, kWaveLow = 1.2f, kWaveAngledLow = 0.8f;
constexpr float kWaveSpeed = 16.0f, kWaveAngled = 10.0f, kWaveFast = 6.0f, kWaveFastAngledDrop = 8.0f;
constexpr float kWaveLifetime = 60.0f;
constexpr uint32_t kWaveFlags = 0x419;
constexpr uint32_t kWaveMask = 5, kWaveRiderMask = 7;
constexpr float kClodAhead = 1.4f, kClodStep = 0.1f, kClodLow = 1.2f;
constexpr float kClodSecond = 0.8f, kClodThirdX = 0.6f, kClodThirdY = 0.4f;
constexpr float kClodRise = 38.0f;

uint32_t HeroType() { return PlayerSave::ActiveSlot().uPlayerType; }
}  // namespace

const HitDesc BlackOstrelBoss::kContactHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};
const HitDesc BlackOstrelBoss::kDigSlashHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 3, 5, 0.0f, 1.25f, 0x1000, nullptr, 0.0f};
const HitDesc BlackOstrelBoss::kDarkWaveHit{1.0f, 32.0f, qzVec3(1.0f, 0.0f, 0.0f), 2, 2, 0.0f, 0.25f, 0x1002, nullptr, 0.0f};

// ---- Helpers ----

void BlackOstrelBoss::MoveAt(float speed) {
    // The speed is added, not assigned, so a second call in the same tick would stack on the
    // first. Without a physics body the call does nothing.
    if (qzPhysicsCharacter* body = Body()) body->m_extraVelocity.x += speed;
}

// Without a camera the centre falls back to world x 0, and the range checks that use it then
// measure from there.
float BlackOstrelBoss::CameraCentreX() const { return m_env->m_camera ? m_env->m_camera->GetTarget().x : 0.0f; }

// With a range of 13.6 and the view centred on x 100, a rival at 115 is 15 away and faces 100. At
// 110 it faces the nearest player and then flips, which leaves its back to them.
void BlackOstrelBoss::TurnAwayFromNearestPlayer(float centreRange) {
    // Far from the view's centre it turns back toward it instead.
    const float centre = CameraCentreX();
    if (std::fabs(GetEnemyPosition().x - centre) >= centreRange) {
        FaceTowardX(centre);
    } else {
        FaceNearestPlayer(0.0f);
        FlipFacing();
    }
}

// Flipping the sign of d and multiplying by the facing gives a distance that is positive in front.
// Facing right at x 10 with the player at 14, d.x is -4 and ahead is 4; facing left it is -4 and
// fails. Both ends of the range are inclusive, so a player at the same x counts as ahead either
// way.
bool BlackOstrelBoss::IsNearestPlayerAhead(float range) {
    qzVec3 d;
    if (!GetNearestPlayer()) return false;
    VectorToNearestPlayer(d);  // from the player to the boss
    const float ahead = -d.x * Facing();
    return ahead >= 0.0f && ahead <= range;
}

void BlackOstrelBoss::SetAttackTemplate(const HitDesc& desc) {
    // Templates are told apart by attackKind alone, so a new template that shares a kind with the
    // current one would not replace it. The early return lets UpdateDigSlash call this every tick
    // without setting the same attack again.
    if (m_attackTemplate && m_attackTemplate->attackKind == desc.attackKind) return;
    // The address is kept, so the desc must outlive its use here; the callers in this file pass
    // the static templates above. The source is written into the combat component's own hit info
    // because the shared templates are const.
    m_attackTemplate = &desc;
    m_combat.SetAttack(desc);
    m_combat.GetAttackHitInfo().desc.source = this;
}

// ---- Decisions ----

bool BlackOstrelBoss::RunDecisionChain() {
    // The order is the priority. The first call that returns true has requested a state, and the
    // rest are not evaluated, so their cooldowns and counters stay untouched. While m_jumpsLeft is
    // above zero, ReactToProjectile declines and TryJump accepts, so nothing after TryJump runs in
    // the middle of a jump series.
    return ReactToProjectile() || TryJump() || TryRangedAttack() || TryRemount() || TryMountedDirtSlash() ||
           TryDodge() || TryDigSlash() || TryDirtSlash();
}

bool BlackOstrelBoss::ReactToProjectile() {
    // A type 0 rival facing hero type 0 ignores projectiles, and a running jump series is not
    // broken off for one.
    if ((m_bossType == 0 && HeroType() == 0) || m_jumpsLeft != 0) return false;
    const qzVec3 at = GetEnemyPosition();
    for (int32_t type : kReactTypes) {
        qzEntity* found = nullptr;
        uint32_t seen = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // ForEach has no early exit here, so once something is found the remaining children
            // fall through this test. The counter starts again for each type and counts live
            // entities of that type, near or far, so the eleventh is not examined.
            if (found || seen >= kReactScanLimit || child->IsDead() || int32_t(child->m_objectType) != type) return;
            ++seen;
            const qzVec3 d = at - child->GetPosition();
            const float ax = std::fabs(d.x);
            if (d.y < -kReactHalfHeight || d.y >= kReactHalfHeight || ax < kReactNear || ax >= kReactFar) return;
            // An ordinary projectile is answered if it carries the slashable flag, or if a rider
            // has already struck once, because then it will be jumped over and not cut. The type
            // is compared first, which is what makes the cast to Projectile valid.
            if (type == OBJECTTYPE_PROJECTILE && !(m_riderMode && m_strikeCount != 0) &&
                !(static_cast<Projectile*>(child)->m_flags & kProjectileSlashable)) {
                return;
            }
            found = child;
        });
        if (!found) continue;
        // Magic projectiles are slashed, and so are ordinary ones unless a rider already has a
        // strike counted. The remaining types are jumped. For a rider, the first slashable
        // projectile is therefore cut, and the next one is jumped if the strike count has not been
        // reset by then.
        const bool jumps = type != OBJECTTYPE_MAGIC_PROJECTILE &&
                           (type != OBJECTTYPE_PROJECTILE || (m_riderMode && m_strikeCount != 0));
        if (jumps) {
            RequestState(kStateJumpRise);
            return true;
        }
        FaceTowardX(found->GetPosition().x);
        // Starting cooldown 0 keeps TryDigSlash from adding a slash of its own for a second. The
        // strike count and m_reactiveSlash are read when UpdateDigSlash chooses what follows the
        // swing.
        m_cooldowns[0] = kSlashCooldown;
        ++m_strikeCount;
        m_reactiveSlash = true;
        RequestState(kStateDigSlash);
        return true;
    }
    return false;
}

// Either continues a jump series, when m_jumpsLeft is above zero, or tries to start one. The
// continuing half returns true on each path, so the series holds the decision chain until the
// counter runs out.
bool BlackOstrelBoss::TryJump() {
    if (m_jumpsLeft > 0) {
        // After a jump that hit, with the player still within 8, it makes an extra jump with
        // action 0. The counter is left alone, so this does not use up a jump of the series, and
        // clearing m_jumpHit limits it to one per hit.
        if (m_jumpHit && IsNearestPlayerInRangeX(kRetreatJumpRange, false)) {
            m_jumpHit = false;
            m_nextAction = 0;
            RequestState(kStateJumpRise);
            return true;
        }
        --m_jumpsLeft;
        m_nextAction = 3;
        m_jumpHit = false;
        // From 4 the counter steps through 3, 2, 1 and 0 with a jump each time. The steps to 1 and
        // to 0 both set cooldown 3 to 8 and raise the cooldowns, so the wait is counted from the
        // last jump.
        if (m_jumpsLeft < 2) {
            m_cooldowns[3] = kSeriesEndCooldown;
            RaiseCooldowns(kSeriesEndRaise);
        }
        const float centre = CameraCentreX();
        // A rider turns back sooner than one on foot: 14 from the centre is past the rider's 13.6
        // but still inside 15.2. Nearer than that, the jump keeps the current facing.
        if (std::fabs(GetEnemyPosition().x - centre) > (m_riderMode ? kRiderSeriesTurnRange : kSeriesTurnRange)) {
            FaceTowardX(centre);
        }
        RequestState(kStateJumpRise);
        return true;
    }
    // A new series needs a strike count of zero, which UpdateRun restores after half a second of
    // running. The reach passed below is signed by the facing, so the search goes to the side the
    // rival looks toward.
    if (!IsCooldownReady(3) || m_strikeCount != 0) return false;
    if (!PlayerUtil::FindPlayerWithinX(GetEnemyPosition(), Facing() * kSeriesReach, true)) return false;
    m_nextAction = 3;
    // Cooldown 3 is not started here, but in the last two steps of the countdown above. Until then
    // the counter itself prevents a second start.
    m_jumpsLeft = m_bossType == 2 ? uint8_t(qzRandomRangeInt(3, 4)) : 4;
    RequestState(kStateJumpRise);
    return true;
}

bool BlackOstrelBoss::TryRangedAttack() {
    if (!IsCooldownReady(4) || !GetNearestPlayer()) return false;
    qzVec3 d;
    VectorToNearestPlayer(d);
    // At less than 8 the rival dodges and does not shoot. If the dodge is cooling down, or it is
    // dodging already, false lets the chain go on to the close-range moves.
    if (std::fabs(d.x) < kCloseRange) {
        if (!IsCooldownReady(1) || GetState() == kStateDodge) return false;
        RequestDodge();
        return true;
    }
    // Type 2 leaves here, so the run-start delay, the taunt roll and the turtle test below do not
    // apply to it.
    if (m_bossType == 2) {
        RequestState(kStateDarkWaveCharge);
        return true;
    }
    // In the first quarter second of a run neither a taunt nor a shot is chosen, so a state that
    // returns to running is followed by at least a short stretch of it.
    if (GetState() == kStateRun && m_stateMachine.GetStateTime() < kRunStartGuard) return false;
    if (IsCooldownReady(2) && Chance(5, 10)) {
        RequestState(kStateTaunt);
        // The taunt takes the place of a shot and charges cooldown 4 for it, so a shot cannot
        // follow straight after the laugh.
        m_cooldowns[4] = kShotCooldown;
        return true;
    }
    const BlackOstrelTurtle* turtle = GetTurtle();
    if (!m_riderMode || !turtle) {
        RequestState(kStateDarkWaveCharge);
        return true;
    }
    // The vector points from the player to the rival, so subtracting it gives the player's x: with
    // the rival at 20 and d.x at 12, the player stands at 8.
    const float px = GetEnemyPosition().x - d.x, bx = GetEnemyPosition().x, tx = turtle->GetEnemyPosition().x;
    bool fires;
    if (px > bx) fires = turtle->IsFacingRight() || !(tx > px + kTurtleClearance && tx < bx - kTurtleClearance);
    else fires = turtle->IsFacingLeft() || !(tx > px - kTurtleClearance && tx < bx + kTurtleClearance);
    if (!fires) return false;
    RequestState(kStateDarkWaveCharge);
    return true;
}

// Shared by TryDodge and the too-close case of TryRangedAttack, so both draw on cooldown 1. Type 0
// waits 6 between dodges and the others 4, and type 2 teleports instead of using the ordinary
// dodge.
void BlackOstrelBoss::RequestDodge() {
    m_cooldowns[1] = m_bossType == 0 ? kDodgeCooldown : kDodgeCooldownLater;
    m_nextAction = 12;
    RequestState(m_bossType == 2 ? kStateTeleportDodge : kStateDodge);
}

bool BlackOstrelBoss::TryDodge() {
    // A rider's third counted hit forces a dodge whatever the cooldown says. It does not go
    // through RequestDodge, so neither cooldown 1 nor the next action changes, and clearing the
    // counter means three more hits are needed.
    if (m_riderMode && m_hitCounter > 2) {
        m_hitCounter = 0;
        RequestState(kStateDodge);
        return true;
    }
    if (m_jumpsLeft != 0 || !IsCooldownReady(1) || !GetNearestPlayer()) return false;
    qzVec3 d;
    VectorToNearestPlayer(d);
    // Two threats trigger a dodge: a special starting up to 6.4 ahead, or a player falling within
    // 6.4 in height and 4 ahead. A player behind the rival sets off neither.
    const bool special = NearestPlayerSpecialStarting() && IsNearestPlayerAhead(kDodgeReach);
    const bool falling = IsNearestPlayerFalling() && std::fabs(d.y) <= kDodgeReach && IsNearestPlayerAhead(kDodgeFallReach);
    if (!special && !falling) return false;
    RequestDodge();
    return true;
}

bool BlackOstrelBoss::TryDigSlash() {
    if (m_jumpsLeft != 0 || !IsCooldownReady(0) || !IsNearestPlayerAhead(kDigReach) || !IsNearestPlayerWithinY(kDigHeight)) {
        return false;
    }
    m_cooldowns[0] = kSlashCooldown;
    RequestState(kStateDigSlash);
    return true;
}

bool BlackOstrelBoss::TryDirtSlash() {
    if (m_bossType == 0 || m_bossType == 3 || !IsCooldownReady(5)) return false;
    const float centre = CameraCentreX(), x = GetEnemyPosition().x;
    // It digs when near the view's centre or when facing it. With the centre at 50 and the rival
    // at 70 it is 20 away, past 14.4, so it must be facing left.
    if (!(std::fabs(x - centre) < kDirtSlashRange || IsFacingX(centre))) return false;
    // Two repeats after the first swing make three swings. Cooldown 5 is not started here;
    // UpdateDirtSlash does that when the last one is over.
    m_shotsLeft = 2;
    FaceNearestPlayer(0.0f);
    RequestState(kStateDirtSlash);
    return true;
}

// ---- Shots ----

Projectile* BlackOstrelBoss::FireDarkWave(bool fast, bool angled, float yOffset) {
    m_sound.Play(0, kSoundDarkWave);
    ProjectileDesc desc;
    // A body swap can supply another animation bank; a null path means there is none and the
    // default bank is used.
    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    desc.anbPath = bank ? bank : kBank;
    desc.sequenceName = angled ? "darkWaveBall45" : "darkWaveBall";
    desc.paletteArg = kPalette;
    desc.attackMask = (m_riderMode && !angled) ? kWaveRiderMask : kWaveMask;
    desc.collisionCategory = 0;
    desc.collisionMask = angled ? 1 : 0;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.soundEvent = kSoundDarkWaveHit;
    desc.lifetime = kWaveLifetime;
    desc.flags = kWaveFlags;
    desc.hit = kDarkWaveHit;
    qzVec3 velocity = angled ? qzVec3(kWaveAngled, -kWaveAngled, 0.0f) : qzVec3(kWaveSpeed, 0.0f, 0.0f);
    if (fast) {
        velocity.x += kWaveFast;
        if (angled) velocity.y -= kWaveFastAngledDrop;
    }
    // Mirroring has to come after the fast bonus. Applied the other way round, a fast ball thrown
    // to the left would go from -16 to -10 and slow down, where it should reach -22.
    velocity.x *= Facing();
    qzVec3 offset(kWaveAhead * Facing(), yOffset - kWaveLow, 0.0f);
    // The angled ball starts from the animation's own point, which replaces the offset above, so
    // yOffset has no effect on it.
    if (angled) {
        offset = m_pAnim->m_localOffset + m_pAnim->GetPropertyPoint("proj_point");
        offset.y -= kWaveAngledLow;
    }
    auto* ball = new Projectile(m_env, GetEnemyPosition() + offset, velocity, desc);
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    return ball;
}

std::vector<DirtProjectile*> BlackOstrelBoss::ThrowDirtClods() {
    m_sound.Play(0, kSoundClods);
    // Drawn once per volley, so the clods share one shift in speed and one in height and keep
    // their spacing; r3 picks the index that spins.
    const int32_t r1 = qzRandomRangeInt(0, 3), r2 = qzRandomRangeInt(0, 3), r3 = qzRandomRangeInt(0, 3);
    // Type 2 throws three groups of three, nine clods in all. Type 4 throws three single ones and
    // the other types four.
    const int32_t count = (m_bossType == 2 || m_bossType == 4) ? 3 : 4;
    const int32_t perIndex = m_bossType == 2 ? 3 : 1;
    const HitInfo& swing = m_combat.GetAttackHitInfoConst();
    const qzVec3 at = GetEnemyPosition();
    std::vector<DirtProjectile*> clods;
    for (int32_t i = 0; i < count; ++i) {
        const bool spin = HeroType() == 0 && i == r3;
        const qzVec3 spawn = at + qzVec3((kClodAhead + kClodStep * float(i)) * Facing(), -kClodLow, 0.0f);
        // Each later index starts 0.1 further out and flies 5 faster, which spreads the volley.
        // For i = 2 and r2 = 1 the speed is 10 + 1.5 + 4 = 15.5 toward the facing side, and with
        // r1 = 2 the rise is 42.
        const float vx = (float(i % 4) * 5.0f + float(r2 % 3) * 1.5f + 4.0f) * Facing();
        const float vy = kClodRise + 2.0f * float(r1 % 3);
        // Clods of one index share a velocity, so only their starting points keep them apart: the
        // second is 0.8 ahead, and the third is shifted by 0.6 and 0.4 with random signs.
        for (int32_t k = 0; k < perIndex; ++k) {
            qzVec3 where = spawn;
            if (k == 1) where.x += kClodSecond * Facing();
            if (k == 2) {
                where.x += qzRandomRangeInt(0, 1) ? kClodThirdX : -kClodThirdX;
                where.y += qzRandomRangeInt(0, 1) ? kClodThirdY : -kClodThirdY;
            }
            auto* clod = new DirtProjectile(m_env, where, spin, DirtProjectile::kKindBoss, -1.0f);
            clod->SetVelocity(vx, vy, 0.0f);
            qzEntity::AddChild(m_env->GetRootEntity(), clod);
            // The swing that throws the clod must not strike it.
            clod->m_combat.AddDamageTimeout({swing.desc.rehitTime, swing.attackId});
            clods.push_back(clod);
        }
    }
    return clods;
}

// ---- States ----

void BlackOstrelBoss::EnterGroundState(int32_t state) {
    const int32_t from = m_stateMachine.GetPreviousState();
    qzPhysicsCharacter* body = Body();
    switch (state) {
        case kStateRun:
            m_pAnim->Play("run", -1, 1.0f);
            SetAttackTemplate(kContactHit);
            m_timeSinceTurn = 0.0f;
            break;
        case kStateGetHit:
            m_pAnim->Play("getHit", 1, 1.0f, true);
            m_runSpeed = 0.0f;
            m_strikeCount = 0;
            break;
        case kStateDigSlash:
            m_pAnim->Play("digSlash", 1, 1.0f, true);
            m_chainSlash = false;
            // A slash begun in the air turns to the player first; one begun on the ground keeps
            // its facing, which ReactToProjectile may just have set toward the projectile.
            if (from == kStateJumpRise || from == kStateJumpRise + 1) FaceNearestPlayer(0.0f);
            break;
        case kStateDirtSlash: m_pAnim->Play("dirtDigSlash", 1, 1.0f, true); break;
        case kStateTaunt: {
            // Above the health ratio and with fewer than three strikes it laughs. Otherwise it
            // stands idle as if winded and its strike count starts over. UpdateTaunt tells these
            // cases apart by the sequence name, so the names must match there. Type 2 laughs in
            // its own way regardless.
            const bool strong = m_combat.GetHealthRatio() > kTauntHealthRatio && m_strikeCount < 3;
            if (m_bossType == 2) {
                m_sound.Play(0, kSoundLaugh);
                m_pAnim->Play("laughCrazy", 7, 1.0f, true);
            } else if (strong) {
                m_pAnim->Play("laugh", 6, 1.0f, true);
            } else {
                m_strikeCount = 0;
                m_pAnim->Play("idle", 3, 1.0f, true);
            }
            m_runSpeed = 0.0f;
            if (body) body->m_velocity.x = 0.0f;
            FaceNearestPlayer(0.0f);
            break;
        }
        default:
            if (IsTowerRiderState(state)) EnterTowerRiderState(state);
            else if (IsRiderState(state)) EnterRiderState(state);
            else if (IsWingState(state)) EnterWingState(state);
            else EnterAirState(state);
            break;
    }
}

void BlackOstrelBoss::UpdateGroundState(int32_t state, float dt) {
    switch (state) {
        case kStateRun: UpdateRun(dt); break;
        case kStateGetHit: UpdateGetHit(); break;
        case kStateDigSlash: UpdateDigSlash(dt); break;
        case kStateDirtSlash: UpdateDirtSlash(); break;
        case kStateTaunt: UpdateTaunt(); break;
        default:
            if (IsTowerRiderState(state)) UpdateTowerRiderState(state, dt);
            else if (IsRiderState(state)) UpdateRiderState(state, dt);
            else if (IsWingState(state)) UpdateWingState(state, dt);
            else UpdateAirState(state, dt);
            break;
    }
}

void BlackOstrelBoss::UpdateRun(float dt) {
    if (IsRiding()) {
        RequestState(kStateMountedRun);
        return;
    }
    const float t = m_stateMachine.GetStateTime();
    // The strike count survives only the first half second of a run, so slashes count as a streak
    // when they follow closely. It is cleared before the decision chain because TryJump needs it
    // at zero.
    if (t > kStrikeCountReset) m_strikeCount = 0;
    m_runSpeed = std::fmax(-kTopSpeed, std::fmin(kTopSpeed, m_runSpeed + kRunAcceleration * dt * Facing()));
    // A type 4 rider down to its last point of health makes no decisions and just keeps running
    // and turning. In other cases, a decision taken ends the tick before any movement is added.
    if (!(m_riderMode && m_bossType == 4 && m_combat.m_health <= 1.0f) && RunDecisionChain()) return;
    m_timeSinceTurn += dt;
    qzVec3 d;
    const bool player = GetNearestPlayer() != nullptr;
    if (player) VectorToNearestPlayer(d);
    const bool wall = m_pBody && m_pBody->IsTouchingSide(IsFacingLeft());
    // With its back to the player it runs on until it is more than 18.4 away or 2 seconds have
    // passed since the last turn, so it passes the player before coming back. d is read only when
    // a player was found.
    const bool away = player && !IsFacingNearestPlayer() && (std::fabs(d.x) > kFarTurn || m_timeSinceTurn > kTurnWait);
    if (wall || away) {
        if (player && IsCooldownReady(2) && Chance(3, 10) && std::fabs(d.x) >= kCloseRange && m_timeSinceTurn > kTauntTurnWait) {
            FaceNearestPlayer(0.0f);
            m_runSpeed = Facing();
            RequestState(kStateTaunt);
        } else {
            FlipFacing();
            // The speed flips along with the facing, so a run at 10 to the right continues at 10
            // to the left without building up again.
            m_runSpeed = -m_runSpeed;
            m_timeSinceTurn = 0.0f;
        }
    }
    MoveAt(m_runSpeed);
}

void BlackOstrelBoss::UpdateGetHit() {
    const float t = m_stateMachine.GetStateTime();
    if (IsRiding()) {
        const BlackOstrelTurtle* turtle = GetTurtle();
        // The turtle is used without a null check, so IsRiding() must imply that there is one. Its
        // state decides whether the rider returns to the shell ride or the mounted run.
        if (t > kRiderRecover) RequestState(turtle->IsShellState(turtle->GetState()) ? kStateShellRide : kStateMountedRun);
        return;
    }
    qzPhysicsCharacter* body = Body();
    const bool grounded = m_pBody && m_pBody->IsGrounded();
    if (grounded && t > kHitSettle && body) body->SetVelocity(0.0f, 0.0f, 0.0f);
    if (t <= m_hurtTime) return;
    // This comes before the ground check, so type 2 with one jump left can take to its wings in
    // mid-air. The others stay in this state until they land, even after the hurt time is over.
    if (m_bossType == 2 && m_jumpsLeft == 1) {
        RequestState(kStateWings);
        return;
    }
    if (!grounded) return;
    const bool near = GetNearestPlayer() && IsNearestPlayerInRangeX(kHitNear, false);
    if (m_riderMode && near && TryDodge()) return;
    // With a player within 6.4 and no series running, it turns away and leaves at 14, usually
    // running and sometimes jumping. With jumps left it goes back to the run, where TryJump takes
    // the series up again.
    if (m_jumpsLeft == 0 && near) {
        TurnAwayFromNearestPlayer(kHitTurnRange);
        m_runSpeed = kHitRunSpeed * Facing();
        if (m_nextAction == 4) m_nextAction = 12;
        RequestState(Chance(1, 4) ? kStateJumpRise : kStateRun);
        return;
    }
    RequestState(kStateRun);
}

void BlackOstrelBoss::UpdateDigSlash(float dt) {
    DecaySpeed(dt);
    MoveAt(m_runSpeed);
    SetAttackTemplate(m_pAnim->GetPropertyBool("active") ? kDigSlashHit : kContactHit);
    const float t = m_stateMachine.GetStateTime();
    // True only in the tick that crosses 1/12 s. With steps of 0.02, t = 0.10 came from 0.08 and
    // plays the sound; at 0.12 the previous time is 0.10 and it stays silent.
    if (t >= kDigSoundTime && t - dt < kDigSoundTime) m_sound.Play(0, kSoundDigSlash);
    if (m_pAnim->IsPlaying()) return;
    if (!(m_pBody && m_pBody->IsGrounded())) {
        RequestState(kStateJumpRise + 1);
    } else if (m_reactiveSlash) {
        // Reaching three strikes in a chained reactive slash leads to the taunt state, where that
        // count selects the idle pause over the laugh, except for type 2.
        RequestState(m_chainSlash && m_strikeCount > 2 ? kStateTaunt : kStateRun);
    } else if (m_chainSlash) {
        TurnAwayFromNearestPlayer(kAwayFromCentre);
        RequestState(Chance(1, 2) ? kStateJumpRise : kStateRun);
    } else {
        RequestState(kStateRun);
    }
}

void BlackOstrelBoss::UpdateDirtSlash() {
    const bool active = m_pAnim->GetPropertyBool("active");
    // The active window can last several ticks, so m_shotFired limits each swing to one volley.
    // The slash template is set before the throw because ThrowDirtClods reads the swing's attack
    // id and rehit time from it.
    if (active && !m_shotFired) {
        m_sound.Play(0, kSoundDigSlash);
        m_shotFired = true;
        SetAttackTemplate(kDigSlashHit);
        ThrowDirtClods();
    } else if (!active) {
        SetAttackTemplate(kContactHit);
    }
    if (m_pAnim->IsPlaying()) return;
    if (m_shotsLeft > 0) {
        --m_shotsLeft;
        m_stateMachine.RequestState(kStateDirtSlash);
        return;
    }
    // After the last swing the idle sequence plays once as a pause. When this point is reached
    // again with idle finished, the cooldowns are set and it jumps away.
    if (!m_pAnim->IsSequence("idle")) {
        m_pAnim->Play("idle", 1, 1.0f, true);
        return;
    }
    m_cooldowns[5] = 18.0f;
    RaiseCooldowns(4.0f);
    m_nextAction = 6;
    RequestState(kStateJumpRise);
}

void BlackOstrelBoss::UpdateTaunt() {
    const float t = m_stateMachine.GetStateTime(), dt = m_stateMachine.m_lastDt;
    if (m_pAnim->IsSequence("laugh")) {
        for (float at : kLaughSoundTimes) {
            if (t >= at && t - dt < at) {
                // Stopping the previous laugh first keeps the three from overlapping, as they
                // start only about 0.13 s apart.
                m_sound.StopByKey(kSoundLaugh, false);
                m_sound.Play(0, kSoundLaugh);
            }
        }
    } else if (m_pAnim->IsSequence("idle")) {
        // The idle pause is the player's opening, yet it still answers projectiles. If it does,
        // the player test is skipped; otherwise a player within the box ends the pause early.
        if (!ReactToProjectile() && PlayerUtil::FindPlayerWithinBox(GetEnemyPosition(), kTauntNear, kTauntNear)) {
            RequestState(kStateRun);
            return;
        }
    }
    if (!m_pAnim->IsPlaying()) RequestState(kStateRun);
}
