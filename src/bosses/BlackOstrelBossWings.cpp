// The tower rival's flight: the wings open from a jump series' last jump, it sheds feathers, flies legs across
// the arena with a bob, dives onto meteors and heroes, calls down meteors and folds its wings into a dive.
#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "combat/Projectile.h"
#include "objects/Meteor.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace black_ostrel_wings {
constexpr float kWingsPi = 3.14159265f;
constexpr float kShakeTime = 0.2f, kShakeWidth = 0.8f;
constexpr float kVolleyTimes[2] = {0.223333f, 0.4f};
constexpr float kFeatherLow = 0.8f, kFeatherLifetime = 25.0f;
// Legs end kLegReach to either side of m_arenaCentre.x, so a full crossing is 28.8 units: 16 a
// second in kLeg's 1.8 seconds, 24 a second in kLastLeg's 1.2.
constexpr float kLegReach = 14.4f, kFirstLeg = 1.0f, kLegAfterDive = 1.5f, kLeg = 1.8f, kLastLeg = 1.2f;
constexpr float kTurnAt = 0.75f, kBobSpeed = 8.5f, kBobTurnRate = 5.0f, kBobLow = 1.8f, kBobHigh = 5.0f;
constexpr float kDiveReachX = 1.6f, kPlayerDiveX = 1.0f, kPlayerDiveAbove = 0.8f;
constexpr float kSummonBob = 0.25f, kSummonEnd = 5.5f, kFirstMeteor = 0.95f;
constexpr float kRetractShake = 0.5f, kRetractUp = 12.0f, kRetractCd4 = 0.8f;
constexpr int32_t kSoundWings = 223, kSoundWingBeat = 111, kSoundSummon = 106;
const HitDesc kFeatherHit{1.0f, 32.0f, qzVec3(1.0f, 0.0f, 0.0f), 2, 2, 0.0f, 0.25f, 0x2, nullptr, 0.0f};
}  // namespace black_ostrel_wings
using namespace black_ostrel_wings;

// Offsets from the boss (lowered by 0.8) and velocities of one volley; the four diagonals first.
const BlackOstrelBoss::Feather BlackOstrelBoss::kFeathers[7] = {
    {qzVec3(1.6f, -1.2f, 0.0f), qzVec3(33.0f, -33.0f, 0.0f)},  {qzVec3(1.6f, 1.2f, 0.0f), qzVec3(33.0f, 33.0f, 0.0f)},
    {qzVec3(-1.6f, -1.2f, 0.0f), qzVec3(-33.0f, -33.0f, 0.0f)}, {qzVec3(-1.6f, 1.2f, 0.0f), qzVec3(-33.0f, 33.0f, 0.0f)},
    {qzVec3(-3.2f, 0.0f, 0.0f), qzVec3(-33.0f, 0.0f, 0.0f)},    {qzVec3(3.2f, 0.0f, 0.0f), qzVec3(33.0f, 0.0f, 0.0f)},
    {qzVec3(0.0f, -2.4f, 0.0f), qzVec3(0.0f, -33.0f, 0.0f)},
};

// The meteor call, by the count left (6 first): x from the arena centre, direction, meteorite, the wait after.
const BlackOstrelBoss::MeteorCall BlackOstrelBoss::kMeteorCalls[6] = {
    {-14.4f, -1.0f, false, 0.2f}, {1.6f, -1.0f, false, 0.95f}, {14.4f, 1.0f, false, 0.2f},
    {-1.6f, 1.0f, false, 0.95f},  {-8.0f, -1.0f, true, 0.2f},  {8.0f, 1.0f, true, 0.2f},
};

// Fills one descriptor and reuses it for the seven rows of kFeathers. The feathers become children
// of the root entity, not of the boss, so they fly on their own.
std::vector<Projectile*> BlackOstrelBoss::ShedFeathers() {
    ProjectileDesc desc;
    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    desc.anbPath = bank ? bank : kBank;
    desc.sequenceName = "featherProjectile";
    desc.paletteArg = kPalette;
    desc.attackMask = 1;
    desc.collisionCategory = 0;
    desc.collisionMask = 0;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.lifetime = kFeatherLifetime;
    desc.flags = kProjectile_InFront;
    desc.hit = kFeatherHit;
    std::vector<Projectile*> feathers;
    const qzVec3 from = GetEnemyPosition() - qzVec3(0.0f, kFeatherLow, 0.0f);
    for (int32_t i = 0; i < 7; ++i) {
        const Feather& feather = kFeathers[i];
        auto* shot = new Projectile(m_env, from + feather.offset, feather.velocity, desc);
        if (feather.velocity.x < 0.0f) shot->FaceLeft();
        // Row 6 falls straight down and takes -pi/2 in place of a flip. It must be tested first,
        // since its y velocity of -33 would match the next branch as well; of the others, rows 0
        // and 2 are flipped.
        if (i == 6) shot->SetDepthAndFreezeShapes(-kWingsPi * 0.5f);
        else if (feather.velocity.y < 0.0f) shot->FlipVertical();
        qzEntity::AddChild(m_env->GetRootEntity(), shot);
        feathers.push_back(shot);
    }
    return feathers;
}

// Counts live meteors up to kMaxMeteors and can pick a dive target on the same pass. Pass null to
// count alone; otherwise *first must be null on entry, or no meteor replaces it. A return inside
// the lambda skips one child, not the loop.
int32_t BlackOstrelBoss::CountMeteors(qzEntity** first) const {
    int32_t count = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (count >= int32_t(kMaxMeteors) || child->IsDead() || child->m_objectType != OBJECTTYPE_METEOR_PROJECTILE) return;
        // Height plays no part: with the boss at x 10, a meteor at 11.5 is taken and one at 11.7
        // is not. The earliest match in child order wins, not the nearest.
        if (first && std::fabs(child->GetPosition().x - GetEnemyPosition().x) < kDiveReachX && !*first) *first = child;
        ++count;
    });
    return count;
}

bool BlackOstrelBoss::TryDiveOnMeteor() {
    if (!IsCooldownReady(3)) return false;
    qzEntity* meteor = nullptr;
    CountMeteors(&meteor);
    if (!meteor) return false;
    RequestState(kStateDownThrust);
    return true;
}

bool BlackOstrelBoss::TryDiveOnPlayer() {
    if (!IsCooldownReady(3)) return false;
    qzVec3 d;
    VectorToNearestPlayer(d);
    // A player may be 1.0 to the side at most and must be 0.8 or more below: a d of (0.5, -2)
    // dives, (0.5, -0.5) does not. The null test stands first so that d is not judged without a
    // player.
    if (!GetNearestPlayer() || std::fabs(d.x) > kPlayerDiveX || d.y > -kPlayerDiveAbove) return false;
    RequestState(kStateDownThrust);
    return true;
}

Meteor* BlackOstrelBoss::CallMeteor() {
    // Needs m_shotsLeft between 1 and 6: 6 picks row 0 and 1 picks row 5, while 0 would read past
    // the table. UpdateWingState checks the count before calling.
    const MeteorCall& call = kMeteorCalls[6 - m_shotsLeft];
    const qzGameCamera* camera = m_env->m_camera;
    const float bottom = camera ? camera->GetOverrideBounds().GetMin().y : GetEnemyPosition().y;
    auto* meteor = new Meteor(static_cast<tqEnv*>(m_env), qzVec3(m_arenaCentre.x + call.x, bottom, 0.0f),
                              qzVec3(call.direction, 0.0f, 0.0f), call.meteorite);
    qzEntity::AddChild(m_env->GetRootEntity(), meteor);
    // The wait comes from the row just used. Counting from kFirstMeteor, the calls fall at about
    // 0.95, 1.15, 2.1, 2.3, 3.25 and 3.45 seconds, well before kSummonEnd.
    m_spawnTimer = call.next;
    --m_shotsLeft;
    return meteor;
}

// Starts a leg at the boss's present place, with m_flightTween running from 0 to 1 as the fraction
// flown. Both anchors begin at the same point, so the caller must set m_anchor2.x afterwards or
// the boss makes no headway.
void BlackOstrelBoss::StartLeg(float duration) {
    m_anchor = m_anchor2 = GetEnemyPosition();
    m_flightTween.Init(qzTween::kLinear, duration);
    m_flightTween.m_start = 0.0f;
    m_flightTween.m_change = 1.0f;
}

void BlackOstrelBoss::EnterWingState(int32_t state) {
    qzPhysicsCharacter* body = Body();
    switch (state) {
        case kStateWings:
            m_pAnim->Play("wingsOpen", 1, 1.0f, true);
            m_airPhase = true;
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            m_cooldowns[3] = 3.5f;
            m_cooldowns[8] = 6.5f;
            // m_ridePattern counts finished legs. It is cleared here and not in kStateIdleAir, so
            // a flight broken by a dive goes on from its old count.
            m_ridePattern = 0;
            m_diveTimer = 0.0f;
            m_sound.Play(0, kSoundWings);
            StartFlicker();
            break;
        case kStateIdleAir: {
            const int32_t from = m_stateMachine.GetPreviousState();
            m_pAnim->Play("idleAir", -1, 1.0f);
            SetGravity(0.0f);
            m_attackTemplate = nullptr;
            SetAttackTemplate(kContactHit);
            // After a thrust the boss flies to the end away from the player, with a doubled clip
            // speed: a d.x of 1 sends it to the left end. UpdateFlight sets the speed back to 1
            // when this leg ends.
            if (from == kStateDownThrust || from == kStateHoverThrust) {
                FaceNearestPlayer(0.0f);
                qzVec3 d;
                DirectionToNearestPlayer(d);
                StartLeg(kLegAfterDive);
                m_anchor2.x = d.x >= 0.0f ? m_arenaCentre.x - kLegReach : m_arenaCentre.x + kLegReach;
                m_pAnim->m_speed = 2.0f;
            } else {
                StartLeg(kFirstLeg);
                m_anchor2.x = GetEnemyPosition().x > m_arenaCentre.x ? m_arenaCentre.x + kLegReach : m_arenaCentre.x - kLegReach;
                FaceTowardX(CameraCentreX());
            }
            break;
        }
        case kStateAirSummon:
            m_pAnim->Play("idleAirSummon", -1, 1.0f, true);
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            m_cooldowns[8] = 25.0f;
            m_cooldowns[3] = 4.0f;
            m_anchor = GetEnemyPosition();
            m_sound.Play(0, kSoundSummon);
            m_shotsLeft = 6;
            m_spawnTimer = kFirstMeteor;
            break;
        case kStateWingsRetract:
            if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
            m_jumpsLeft = 0;
            m_cooldowns[3] = 8.0f;
            m_pAnim->Play("downThrustAnticWingsRetract", 1, 1.0f, true);
            m_diveTimer = 0.0f;
            break;
        default: break;
    }
}

void BlackOstrelBoss::ShakeAnimX(float t) {
    // The swing grows over the first 0.2 seconds and is added to m_animBase.x, not to the last
    // offset, so it cannot pile up. At t 0.1 the ramp is 0.5 and sin(1.6 pi) is -0.95, which gives
    // -0.38.
    const float progress = std::fmin(t / kShakeTime, 1.0f);
    m_pAnim->m_localOffset.x = m_animBase.x + std::sin(16.0f * kWingsPi * t) * progress * kShakeWidth;
}

void BlackOstrelBoss::UpdateFlight(float dt) {
    m_diveTimer -= dt;
    m_flightTween.Advance(dt);
    const qzVec3 at = GetEnemyPosition();
    PlaceAt(qzVec3(m_anchor.x + (m_anchor2.x - m_anchor.x) * m_flightTween.m_value, at.y, at.z));
    if (m_bobFactor == 0.0f) {
        m_bobFactor = 1.0f;
        m_bobDirection = 1.0f;
    }
    // The limits flip the wanted direction, not the speed. The factor changes by 5 a second, so
    // going from 1 to -1 takes 0.4 seconds and the boss drifts past the limit before it turns.
    if (m_bobDirection < 0.0f && at.y <= m_arenaCentre.y + kBobLow) m_bobDirection = 1.0f;
    else if (m_bobDirection > 0.0f && at.y >= m_arenaCentre.y + kBobHigh) m_bobDirection = -1.0f;
    const float step = kBobTurnRate * dt;
    m_bobFactor = std::fabs(m_bobDirection - m_bobFactor) <= step ? m_bobDirection
                                                                  : m_bobFactor + (m_bobDirection > m_bobFactor ? step : -step);
    SetVerticalSpeed(m_bobFactor * kBobSpeed);
    if (!m_flightTween.IsDone()) {
        if (m_flightTween.m_value > kTurnAt) FaceTowardX(CameraCentreX());
    } else {
        // The fourth finished leg is followed by a shorter one and sets m_nextAction to 3, which
        // opens the way to TryDiveOnPlayer below.
        ++m_ridePattern;
        const bool left = at.x < m_arenaCentre.x;
        StartLeg(m_ridePattern == 4 ? kLastLeg : kLeg);
        m_anchor2.x = left ? m_arenaCentre.x + kLegReach : m_arenaCentre.x - kLegReach;
        if (left) FaceRight();
        else FaceLeft();
        if (m_ridePattern == 4) {
            m_bobDirection = 1.0f;
            m_nextAction = 3;
        }
        m_pAnim->m_speed = 1.0f;
    }
    const int32_t legs = m_ridePattern;
    if (legs >= 3 && legs <= 5) {
        if (TryDiveOnMeteor()) return;
        if ((legs == 4 || legs == 5) && m_nextAction == 3 && TryDiveOnPlayer()) {
            m_nextAction = 12;
            return;
        }
        if (legs == 5 && CountMeteors(nullptr) == 0) {
            RequestState(kStateAirSummon);
            m_diveTimer = float(qzRandomRangeInt(0, 3)) * 20.0f / 60.0f + 1.5f;
        }
    } else if (legs >= 6) {
        if (m_diveTimer > 0.0f && TryDiveOnMeteor()) return;
        // From six legs on the timer decides: above zero the boss keeps flying and looks for a
        // meteor to dive on, at zero or below it folds its wings.
        if (!(m_diveTimer > 0.0f)) RequestState(kStateWingsRetract);
    }
}

void BlackOstrelBoss::UpdateWingState(int32_t state, float dt) {
    const float t = m_stateMachine.GetStateTime();
    switch (state) {
        case kStateWings:
            if (t <= kShakeTime) {
                ShakeAnimX(t);
            } else if (m_stateMachine.HasStateTimeCrossed(kShakeTime + dt * 0.5f) || m_flickerTimer > 0.0f) {
                m_pAnim->m_localOffset.x = m_animBase.x;
                m_flickerTimer = 0.0f;
                SetAnimPalette(kPalette);
            }
            if (m_stateMachine.HasStateTimeCrossed(kShakeTime)) m_sound.Play(0, kSoundWingBeat);
            for (float at : kVolleyTimes) {
                if (m_stateMachine.HasStateTimeCrossed(at)) ShedFeathers();
            }
            if (!m_pAnim->IsPlaying()) RequestState(kStateIdleAir);
            break;
        case kStateIdleAir: UpdateFlight(dt); break;
        case kStateAirSummon: {
            const qzVec3 at = GetEnemyPosition();
            // The height is set from m_anchor.y and not from the last frame, so the bob cannot
            // drift: at t 0.25 the sine is 1 and the boss is 0.25 above the anchor.
            PlaceAt(qzVec3(at.x, m_anchor.y + std::sin(2.0f * kWingsPi * t) * kSummonBob, at.z));
            m_spawnTimer -= dt;
            if (m_spawnTimer <= 0.0f && m_shotsLeft > 0) CallMeteor();
            if (t > kSummonEnd) RequestState(kStateWingsRetract);
            break;
        }
        case kStateWingsRetract:
            if (t <= kRetractShake) ShakeAnimX(t);
            else m_pAnim->m_localOffset.x = m_animBase.x;
            if (!m_pAnim->IsPlaying()) {
                // Reset here too, as a clip that ends within the first 0.5 seconds would leave the
                // shake offset on the sprite.
                m_pAnim->m_localOffset.x = m_animBase.x;
                m_airPhase = false;
                m_nextAction = 12;
                SetVerticalSpeed(kRetractUp);
                m_cooldowns[4] = kRetractCd4;
                RequestState(kStateDownThrust);
            }
            break;
        default: break;
    }
}
