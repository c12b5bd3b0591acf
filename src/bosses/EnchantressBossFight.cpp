// The enchantress's fight: hovering and choosing when to attack (state 1), and her three attacks: the energy
// shot (27 to 29), the block cast (30 to 32) and the dash series (33 to 35), with the move before a volley (26).
#include <algorithm>
#include <cmath>

#include "bosses/EnchantressBoss.h"
#include "bosses/EnchantressEnergyBall.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"

namespace enchantress_fight {
// One row per shot direction, with the sequence for a plain ball and the one for a lantern ball.
// EnterFight indexes the table with m_shotDirection, so the rows must stay in the order of the
// kShot constants.
struct ShotAnims {
    const char* normal;
    const char* lantern;
};
constexpr ShotAnims kShotAnims[] = {
    {"energyShotForward", "energyShotLanternForward"},     {"energyShotDownAngle", "energyShotLanternDownAngle"},
    {"energyShotDown", "energyShotLanternDown"},           {"energyShotUp", "energyShotLanternUp"},
    {"energyShotUpAngle", "energyShotLanternUpAngle"},
};
}  // namespace enchantress_fight

void EnchantressBoss::EnterFight(int32_t state) {
    switch (state) {
        case kStateIdle:
            Play("idle");
            SetContactAttack();
            // Drops the 2 that AimVolley leaves here, so the next UpdateHover sees the change of
            // mode and goes back to roaming.
            m_upperHalf = 0;
            break;
        case kStateMove:
            Play("idle");
            SetContactAttack();
            m_from = GetPosition();
            m_replanHover = true;
            StartTween(m_moveTween, kQuadInOut, 1.25f);
            break;
        case kStateShotIntro: {
            m_shotsTotal = 0;
            switch (m_shotPattern) {
                // Pattern 0 fires in pairs and pattern 1 in threes, because UpdateFight holds
                // after the last shot of each group. These counts therefore have to stay multiples
                // of 2 and 3.
                case 0: m_shotsLeft = m_altMode ? 4 : ((qzRandomInt() & 1) ? 6 : 4); break;
                case 1: m_shotsLeft = m_altMode ? 6 : ((qzRandomInt() & 1) ? 9 : 6); break;
                case 2: m_shotsLeft = 3; break;
                case 3: m_shotsLeft = 4; break;
                default: break;
            }
            m_shotsTotal = m_shotsLeft;
            Sound(kSoundCharge);
            const bool lantern = IsLanternShot(true);
            SetExBank(lantern);
            Play(lantern ? "energyShotLanternChargeIntro" : "energyShotIntro", 1);
            break;
        }
        case kStateShotCharge:
            Play(IsLanternShot(true) && IsAbove() ? "energyShotLanternChargeLoop" : "energyChargeShotLoop");
            break;
        case kStateShot: {
            Sound(kSoundShot);
            float speed = 1.0f;
            switch (m_shotPattern) {
                case 0:
                    m_shotDirection = kShotForward;
                    speed = 0.8f;
                    break;
                case 1:
                    m_shotDirection = kShotForward;
                    speed = m_altMode ? 1.8f : 1.5f;
                    break;
                // These two shoot across the arena, down from above or up from below. The aimed
                // pattern 4 falls to the default and keeps the direction that UpdateCharge or
                // AimAt has set.
                case 2:
                case 3: m_shotDirection = IsAbove() ? kShotDown : kShotUp; break;
                default: break;
            }
            const int32_t direction = std::clamp(m_shotDirection, 0, 4);
            Play(IsLanternShot(false) ? enchantress_fight::kShotAnims[direction].lantern : enchantress_fight::kShotAnims[direction].normal, 1, speed);
            if (direction == kShotDownAngle) ++m_downAngleShots;
            break;
        }
        case kStateCastIntro:
            Play("dirtCastIntro", 1);
            Sound(kSoundCharge);
            break;
        case kStateCastCharge:
            Play("dirtCastChargeLoop");
            m_blockSpread = 0;
            // New columns wait below the floor, parked or following the player, until the cast
            // state releases them. Pattern 4 sets m_blockSpread to -1 in here, so the reset to 0
            // has to come first.
            CastPattern();
            break;
        case kStateCast:
            Play("dirtCast", 1);
            Sound(kSoundCast);
            ReleaseRaisedBlocks();
            break;
        case kStateDashIntro: {
            Play("idle");
            m_savedAnimOffset = m_pAnim->m_localOffset;
            m_spriteShake.SetIntensity(40.0f);
            // The shake's length is also the length of the windup, since UpdateFight starts the
            // dash when it runs out. In alt mode the first dash of a series, before m_dashesLeft
            // has dropped, winds up for 0.5 s and the later ones for 0.2 s.
            m_spriteShake.SetDuration(m_altMode && m_dashesLeft == m_dashesTotal ? 0.5f : 0.2f);
            // PickDash draws its line from m_from, so this has to be set before the call.
            m_from = GetPosition();
            PickDash();
            break;
        }
        case kStateDash: {
            const qzVec3 d = m_to - m_from;
            const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
            // The time grows with the squared length of the dash, between 0.4 and 0.7 s. A squared
            // length of 500 gives (500 - 250) / 500 = 0.5, so 0.5 * 0.3 + 0.4 = 0.55 s; 250 or
            // less gives 0.4 and 750 or more gives 0.7.
            StartTween(m_moveTween, qzTween::kLinear, std::clamp((lengthSq - 250.0f) / 500.0f, 0.0f, 1.0f) * 0.3f + 0.4f);
            Play(m_to.y < m_from.y ? "dashDown" : "dashUp");
            Sound(kSoundDash);
            break;
        }
        case kStateDashOutro: Play(m_to.y < m_from.y ? "dashDownOutro" : "dashUpOutro"); break;
        default: break;
    }
}

void EnchantressBoss::UpdateFight(int32_t state) {
    const float t = T(), dt = Dt();
    switch (state) {
        case kStateIdle:
            if (m_altMode) UpdateIdleEx();
            else UpdateIdle();
            break;
        case kStateMove:
            m_moveTween.Advance(dt);
            PlaceAt(m_from + (m_to - m_from) * m_moveTween.m_value);
            if (m_moveTween.IsDone()) RequestState(kStateShotIntro);
            break;
        case kStateShotIntro:
            UpdateHover();
            // The wait set while idle keeps running here and in the charge and shot states, so
            // aimed shots are paid for out of the same time as the pause between attacks.
            m_waitTime -= dt;
            if (AnimEnded()) RequestState(kStateShotCharge);
            break;
        case kStateShotCharge:
            UpdateHover();
            UpdateCharge();
            break;
        case kStateShot: {
            m_waitTime -= dt;
            UpdateHover();
            if (m_pAnim->IsPlaying() && m_pAnim->IsNewFrame()) FireShot();
            // The last shot of each group lasts until 0.85 s instead of ending with its sequence.
            // With 6 shots of pattern 1 the hold falls at 4 and 1 left; with 4 shots of pattern 0
            // it falls at 3 and 1 left.
            const float hold = (m_shotPattern == 0 && (m_shotsLeft & 1)) || (m_shotPattern == 1 && m_shotsLeft % 3 == 1)
                                   ? 0.85f
                                   : 0.0f;
            // During a hold the finished shot sequence is replaced by "idle", so "idle" has to
            // count as ended too.
            const bool ended = AnimEnded() || m_pAnim->IsSequence("idle");
            bool done = hold > 0.0f ? t > hold : ended;
            if (!done && ended && !m_pAnim->IsSequence("idle")) Play("idle");
            if (!done) break;
            --m_shotsLeft;
            if (m_shotsLeft > 0) {
                m_stateMachine.RequestState(kStateShot);
            } else {
                m_shotPattern = 0;
                // A volley gets here with its wait already zeroed by UpdateCharge and goes back to
                // idle. An aimed shot may have wait left, and then she charges and aims again for
                // another 0.5 s.
                if (m_waitTime > 0.0f) {
                    m_aimTime = 0.5f;
                    RequestState(kStateShotCharge);
                } else {
                    RequestState(kStateIdle);
                }
            }
            break;
        }
        case kStateCastIntro:
            UpdateHover();
            if (AnimEnded()) RequestState(kStateCastCharge);
            break;
        case kStateCastCharge:
            if (m_altMode) UpdateHover();
            if (t > 1.0f) RequestState(kStateCast);
            break;
        case kStateCast:
            UpdateHover();
            if (AnimEnded()) RequestState(kStateIdle);
            break;
        case kStateDashIntro:
            m_spriteShake.Update(dt);
            m_pAnim->m_localOffset = m_savedAnimOffset + m_spriteShake.GetOffset() * 0.04f;
            if (m_spriteShake.GetTimeLeft() <= 0.0f) RequestState(kStateDash);
            break;
        case kStateDash:
            m_moveTween.Advance(dt);
            PlaceAt(m_from + (m_to - m_from) * m_moveTween.m_value);
            if (m_moveTween.IsDone()) RequestState(kStateDashOutro);
            break;
        case kStateDashOutro:
            if (Crossed(0.1f)) {
                --m_dashesLeft;
                if (m_dashesLeft < 1) {
                    // The dash has overwritten m_from and m_to, so the hover must plan new legs
                    // from where she landed instead of using the dash line.
                    m_replanHover = true;
                    RequestState(kStateIdle);
                } else {
                    RequestState(kStateDashIntro);
                }
            }
            break;
        default: break;
    }
}

// In the last phase she keeps to the half of the arena she is in, waiting longer above, and below after an
// aimed shot late in a round of four.
float EnchantressBoss::KeepHalf(float w) {
    if (IsAbove()) {
        m_upperHalf = 1;
        return 6.0f;
    }
    m_upperHalf = 0;
    return m_hasAimedShot && (m_attackCount & 3) >= 3 ? 6.0f : w;
}

void EnchantressBoss::UpdateIdle() {
    const uint32_t n = m_attackCount;
    float w = 3.0f;
    if (m_phase == 2) w = KeepHalf(w);
    UpdateHover();
    if (n == 0) w = 0.0f;
    if (m_phase == 0) {
        // True for n = 8, 20, 32 and so on, where the pick table gives the block cast: it then
        // follows without a pause. Other multiples of four keep 3 s and the remaining counts wait
        // 1 s.
        if (n % 3 == 2 && (n & 3) == 0) w = 0.0f;
        else if ((n & 3) != 0) w = 1.0f;
    } else if (m_phase == 1) {
        if ((n & 3) != 0) w = 1.0f;
    }
    IdleWaitAndAim(w, 2, 60, true);
}

// Normal-mode steps from the last phase's waits on: the floor refill, the aimed shot and the attack choice.
void EnchantressBoss::IdleWaitAndAim(float w, uint32_t lastPhase, uint32_t floorLimit, bool bNeedsPhase) {
    const uint32_t n = m_attackCount;
    const float t = T();
    const bool above = IsAbove();
    if (m_phase == lastPhase) {
        // The 6 s that KeepHalf gives below for the aimed shot is over 3 and so survives this
        // test, while above it is cut in the second half of each round of four. A zero wait for
        // the first attack becomes 3 s, or 1.5 s at low health, when she is below.
        if (((n & 3) >= 2 && above) || (!above && w <= 3.0f)) {
            w = 3.0f;
            if (m_combat.GetHealthRatio() <= 0.3f) w = 1.5f;
        }
        // The refill goes through the cast states without TakePick, so it does not use up an
        // attack. It is considered just after idle begins, in the first two attacks of a round,
        // and not before the first attack of the phase.
        if (t < 0.5f && n != 0 && (n & 3) <= 1 && CountBlocks() < floorLimit) {
            m_blockPattern = 4;
            RequestState(kStateCastIntro);
            return;
        }
    }
    // Case a is the upper half early in a round and aims at once; case b is the lower half on the
    // round's last attack and aims after 1 s. With neither, she just waits out w.
    const bool a = m_phase == lastPhase && m_upperHalf == 1 && (n & 3) < 2;
    const bool b = m_hasAimedShot && (!bNeedsPhase || m_phase == lastPhase) && m_upperHalf == 0 && (n & 3) >= 3;
    if (!a && !b) {
        m_waitTime = w;
    } else if (!a && t <= 1.0f) {
        m_waitTime = w;
        return;
    } else {
        m_aimTime = 0.5f;
        RequestState(kStateShotIntro);
        // Coming back from a shot keeps what is left of the wait, so repeated aimed shots cannot
        // stretch it. The exception is pattern 6, a volley pick, after which a full wait starts.
        // The 13 set here marks the wait as started.
        if (!(m_stateMachine.GetPreviousState() == kStateShot && m_blockPattern != 6)) {
            m_blockPattern = 13;
            m_waitTime = w;
        }
    }
    if (m_waitTime < t) {
        if (m_altMode) ChooseAttackEx();
        else ChooseAttack();
    }
}

void EnchantressBoss::UpdateIdleEx() {
    const uint32_t n = m_attackCount;
    float w = 3.0f;
    if (m_phase >= 1) {
        w = 5.0f;
        m_upperHalf = 0;
    }
    if (m_phase >= 2) {
        w = n < 3 ? 1.0f : 5.0f;
        m_upperHalf = 1;
    }
    if (m_phase == 4) w = KeepHalf(w);
    UpdateHover();
    bool aim = false;
    switch (m_phase) {
        case 0:
            if (n & 1) {
                aim = true;
                m_waitTime = w;
            } else {
                w = 0.0f;
            }
            break;
        case 1:
            aim = true;
            // The wait is refilled before every third attack. For the other counts it is normally
            // used up, so the test at the end of the method picks the next attack at once despite
            // the aim request.
            if (!m_phaseChanged && n % 3 == 0 && m_waitTime <= 0.0f) m_waitTime = w;
            break;
        case 2:
            if ((n & 7) == 3) {
                w = m_waitTime = 0.0f;
            } else if (n >= 4) {
                aim = true;
                if (!m_phaseChanged && (n & 1) && m_waitTime <= 0.0f) m_waitTime = w;
            }
            break;
        case 3:
            // At a count of 4 the wait is zero so that ChooseAttackEx is reached at once, which is
            // where phase 3 turns into phase 4.
            if (n == 4) w = m_waitTime = 0.0f;
            else w = m_waitTime = n == 3 ? 3.0f : 1.0f;
            break;
        default:
            // The first attack of the last phase starts at once, but the aimed shot keeps its wait.
            if (n == 0) m_waitTime = 0.0f;
            IdleWaitAndAim(w, 4, 50, false);
            return;
    }
    if (n == 0) w = m_waitTime = 0.0f;
    if (aim) {
        m_aimTime = 0.5f;
        RequestState(kStateShotIntro);
    } else {
        m_waitTime = w;
    }
    if (m_waitTime < T()) ChooseAttackEx();
}

void EnchantressBoss::UpdateCharge() {
    const float dt = Dt();
    // No aim time means a volley chosen by ChooseAttack or ChooseAttackEx: it charges for half a
    // second and fires. With aim time left, the rest of the method runs the aimed shot instead. In
    // alt mode pattern 1 also waits until she has reached its height.
    if (m_aimTime <= 0.0f) {
        const bool ready = m_altMode ? T() > 0.5f && (m_shotPattern != 1 || m_tweenY.IsDone()) : T() > 0.5f;
        if (ready) {
            m_waitTime = 0.0f;
            RequestState(kStateShot);
        }
        return;
    }
    m_waitTime -= dt;
    m_aimTime -= dt;
    if (m_waitTime <= 0.0f) {
        // Out of time to aim: the shot is dropped and the next attack chosen.
        m_aimTime = 0.0f;
        if (m_altMode) ChooseAttackEx();
        else ChooseAttack();
        return;
    }
    const float reach = kTile * (m_altMode ? 1.0f : 3.0f);
    const bool level = IsNearestPlayerWithinY(reach);
    if (m_exBank && level) {
        SetExBank(false);
        Play("energyChargeShotLoop");
    } else if (!m_exBank && IsAbove() && IsLanternShot(true)) {
        SetExBank(true);
        Play("energyShotLanternChargeLoop");
    }
    if (m_aimTime > 0.0f) return;
    m_hasAimedShot = true;
    m_shotPattern = 4;
    // UpdateFight takes this to -1 after the shot, so an aimed shot is a single one.
    m_shotsLeft = 0;
    m_shotDirection = kShotForward;
    // A level player is shot at straight ahead without calling AimAt, which would change the
    // direction. When the aim fails, the tiny positive time keeps the next frame in the aiming
    // branch; zero would be read as a volley.
    if (level || AimAt()) RequestState(kStateShot);
    else m_aimTime = 0.0001f;
}

// Whether the nearest player stands on her front diagonal (down when she is above, up when below); sets the
// direction of the shot when so.
bool EnchantressBoss::AimAt() {
    Player* player = GetNearestPlayer();
    if (!player) return false;
    const bool above = IsAbove();
    const qzVec3 aim = player->GetPosition() + qzVec3(0.0f, above ? 2.4f : 0.08f, 0.0f);
    const qzVec3 v = GetPosition() - aim;
    const float refX = ApplyFacing(20.0f), refY = above ? -20.0f : 20.0f;
    // The offset is compared as fractions of 20, so 0.3 allows 6 units off the diagonal and 0.6
    // allows 12. With refX = 20 and refY = -20, v = (-12, 10) gives -0.6 + 0.5 = -0.1 and is a
    // hit, while v = (12, 10) gives 1.1 and is not.
    const float tolerance = above ? 0.3f : 0.6f;
    const bool side = above ? v.y > 0.0f : v.y < 0.0f;
    if (!side || std::fabs(v.x / refX - v.y / refY) >= tolerance) return false;
    m_shotDirection = above ? kShotDownAngle : kShotUpAngle;
    return true;
}

// A ball leaves on each frame whose "shoot" point is set, flying along the point's angle.
void EnchantressBoss::FireShot() {
    float angle = 0.0f;
    const qzVec3 point = m_pAnim->GetPropertyPointValue("shoot", &angle);
    if (point.x == 0.0f && point.y == 0.0f) return;
    const qzVec3 at = GetPosition() + qzVec3(ApplyFacing(point.x), point.y, 0.0f);
    // Angle 0 flies straight up and positive angles turn counter-clockwise. Only x is mirrored for
    // her facing.
    qzVec3 velocity(std::sin(-angle) * kBallSpeed, std::cos(-angle) * kBallSpeed, 0.0f);
    velocity.x = ApplyFacing(velocity.x);
    const bool lantern = IsLanternShot(false);
    if (lantern) velocity = velocity * kLanternBallScale;
    if (EnchantressEnergyBall* ball = EnchantressEnergyBall::Spawn(m_env, at, velocity, lantern)) {
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
    }
}

void EnchantressBoss::CastPattern() {
    const float ratio = m_combat.GetHealthRatio();
    // A spread of 4 passes the offsets -2 to 1, which RaiseBlockColumn places around the player's
    // column. The columns helper passes a track width of 0, so its numbers are fixed grid columns.
    auto band = [&](int32_t spread, int32_t rows, float hold) {
        for (int32_t c = -spread / 2; c < spread / 2; ++c) RaiseBlockColumn(c, spread, rows, hold, 0.0f, false);
    };
    auto columns = [&](std::initializer_list<int32_t> list, int32_t rows, float hold, float delay, bool flag) {
        for (int32_t c : list) RaiseBlockColumn(c, 0, rows, hold, delay, flag);
    };
    switch (m_blockPattern) {
        case 2:
            // Each group of three columns gets one column and, on a coin toss, a second one. The
            // last group starts at 24 and both picks are cut to 24, so it raises a single column.
            for (int32_t g = 0; g < kColumns; g += 3) {
                const int32_t first = std::min(kColumns - 1, g + int32_t(qzRandomInt() % 3));
                RaiseBlockColumn(first, 0, -1, 0.0f, 0.0f, false);
                if (qzRandomInt() & 1) {
                    const int32_t second = std::min(kColumns - 1, g + int32_t(qzRandomInt() % 3));
                    if (second != first) RaiseBlockColumn(second, 0, -1, 0.0f, 0.0f, false);
                }
            }
            break;
        case 3:
            if (m_altMode) band(m_phase == 4 ? 10 : 6, m_phase == 4 ? 3 : 1, 0.0f);
            else band(ratio > 0.5f ? 4 : ratio > 0.25f ? 8 : 12, -1, 0.0f);
            break;
        case 4:
            m_trackWidth = -1;
            RegrowFloor(0.65f);
            m_blockSpread = -1;
            break;
        case 8: band(4, 2, 3.0f); break;
        case 9: columns({4, 5, 6, 11, 12, 13, 18, 19, 20}, 2, 8.0f, 0.0f, false); break;
        case 10:
            // The growing delays make a wave that runs from right to left, with gaps of three
            // columns between the groups. Pattern 11 is its mirror image, column c becoming 24 -
            // c.
            columns({22, 21, 20, 19}, 2, 0.0f, 0.0f, true);
            columns({15, 14, 13, 12}, 2, 0.0f, 0.6f, true);
            columns({8, 7, 6, 5}, 2, 0.0f, 1.2f, true);
            columns({1, 0}, 2, 0.0f, 1.8f, true);
            break;
        case 11:
            columns({2, 3, 4, 5}, 2, 0.0f, 0.0f, true);
            columns({9, 10, 11, 12}, 2, 0.0f, 0.6f, true);
            columns({16, 17, 18, 19}, 2, 0.0f, 1.2f, true);
            columns({23, 24}, 2, 0.0f, 1.8f, true);
            break;
        case 12: columns({0, 1, 2, 3, 7, 8, 9, 10, 14, 15, 16, 17, 21, 22, 23, 24}, 2, 2.0f, 0.0f, false); break;
        default: break;
    }
}

// The end of a dash: where the line from her start through the far point meets her end height. An end beyond
// the view on the chosen side turns her to the other side once.
void EnchantressBoss::PickDash() {
    bool left = (qzRandomInt() & 1) != 0;
    const bool above = IsAbove();
    const float h = above ? m_arenaCentre.y - 10.0f : m_arenaCentre.y + (m_altMode ? 8.25f : 5.0f);
    const float lo = m_arenaBox.GetMin().x - 50.0f, hi = m_arenaBox.GetMax().x + 50.0f;
    const qzGameCamera* camera = m_env->m_camera;
    for (int32_t tries = 0; tries < 2; ++tries) {
        // r tilts the dash around 45 degrees. For a height change of 15, r = 0 moves her 15
        // sideways, r = 0.2 about 6.4 and r = -0.2 exactly 35 before the clamp.
        const float r = qzRandomRange(-0.2f, 0.2f);
        qzVec3 d(0.5f - r, 0.5f + r, 0.0f);
        if (above) d.y = -d.y;
        if (left) d.x = -d.x;
        const float x = m_from.x + (h - m_from.y) * d.x / d.y;
        m_to = qzVec3(std::clamp(x, lo, hi), h, m_from.z);
        const bool outside = camera && (left ? camera->IsLeftOfView(m_to, -1.0f, 1.0f)
                                             : camera->IsRightOfView(m_to, -1.0f, 1.0f));
        if (!outside) break;
        left = !left;
    }
    FaceTowardX(m_to.x);
    Play(m_to.y < m_from.y ? "dashDownIntro" : "dashUpIntro");
}
