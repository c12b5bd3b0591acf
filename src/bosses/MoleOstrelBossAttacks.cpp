// The digging boss's attacks: the slide, the wall passes and the re-emerge, the dive and the floor reveal, the
// lava shot and the block drop with its sequencer.
#include <cmath>
#include <vector>

#include "bosses/LavaShot.h"
#include "bosses/MoleDigPile.h"
#include "bosses/MoleFlamingRock.h"
#include "bosses/MoleOstrelBoss.h"
#include "objects/DirtBlock.h"
#include "objects/EndlessSpawner.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"

namespace mole_ostrel_attacks {
constexpr float kGravity = MoleOstrelBoss::kGravity;
// Used both ways by LinesOf: added beyond the view edges for the outer lines, and taken off inside
// them for the inner x lines that bound the vertical passes.
constexpr float kPassMargin = 3.0f;
// In seconds. The spark interval paces sparks on plain floor; the hop pause is the grounded time
// that must run out before the next hop on slime.
constexpr float kSparkInterval = 0.4f, kHopPause = 0.032f;
constexpr int32_t kDirtBlock = 0, kSmallDirtBlock = 4;
constexpr uint32_t kPunchableFlag = 2;
constexpr float kBlockStep = 1.8f;
// A dropped block must be older than this, in seconds, before a punch launches it, so a block from
// a newer wave is left alone.
constexpr float kPunchAge = 1.0f;
constexpr uint32_t kCurveQuadIn = 0, kCurveQuadOut = 1, kCurveCubicOut = 5;
}  // namespace mole_ostrel_attacks
using namespace mole_ostrel_attacks;

namespace {
bool Coin() { return (qzRandomInt() & 1u) == 0u; }
}  // namespace

// ---- Slide ----

void MoleOstrelBoss::EnterSlide() {
    m_combat.SetDefenseMask(2);
    if (m_pSlideSparkAnim->GetBank()) m_pSlideSparkAnim->Play("slide", -1, 1.0f);
    Play("slide", -1);
    qzVec3 camera;
    GetCameraPosition(camera);
    FaceTowardX(camera.x);
    // The arena variant overrides both other choices: 28 with or without pinch. Elsewhere pinch
    // raises 22 to 30, or 25 to 32 with the alternate tuning.
    float speed = m_pinch ? 30.0f : 22.0f;
    if (m_arenaVariant) speed = 28.0f;
    else if (m_altTuning) speed = m_pinch ? 32.0f : 25.0f;
    // The upward 12 opens the slide with a short arc, so the floor effects in UpdateSlide wait for
    // the first landing.
    SetVelocity(Facing() * speed, 12.0f);
    SetGravity(kGravity);
    m_hopTimer = m_sparkTimer = m_slideStopTimer = 0.0f;
    m_bounced = false;
    m_sparkCount = 0;
    SetHit(kMoleHit);
    if (m_arenaVariant) {
        m_combat.SetAttackMask(5);
        m_pAnim->m_sprite.m_stencilMask = 0;
    }
    // The slide can begin on a pass line outside the view, so the filter starts with an empty
    // mask; UpdateSlide fills it in after 0.2 s.
    if (m_pBody) m_pBody->SetFilter(kCategory, 0);
    Sound(269);
    Sound(274);
    m_slideStopLanding = false;
    // A slide straight out of the re-emerge follows the gap columns, so those blocks are left
    // standing. Any other arena slide clears what was dropped.
    if (m_arenaVariant && m_stateMachine.GetPreviousState() != kStateReemerge) BreakDroppedBlocks();
}

void MoleOstrelBoss::UpdateSlide() {
    const float t = m_stateMachine.GetStateTime();
    const float f = Facing();
    const qzVec3 at = GetPosition();
    if (t > 0.2f && m_pBody) m_pBody->SetFilter(kCategory, m_arenaVariant ? 1u : 0x82c7u);
    if (OnGround()) {
        // Two floor behaviours: on plain floor the boss stays down and throws a spark every 0.4 s,
        // while in goo mode or on slime each landing leads to a hop with two sparks.
        if (!m_gooMode && !IsOnSlimeFloor()) {
            m_hopTimer = 0.0f;
            ShowEffect(m_pSlideSparkAnim, true);
            if (m_sparkTimer > 0.0f) {
                m_sparkTimer -= m_frameDt;
            } else {
                qzEntity::AddChild(m_env->GetRootEntity(), new MoleSlideSpark(m_env, at + qzVec3(3.0f * f, -1.5f, 0.0f),
                                                                             qzVec3(-15.0f * f, 20.0f, 0.0f)));
                ++m_sparkCount;
                m_sparkTimer = kSparkInterval;
                Sound(270);
            }
        } else {
            m_sparkTimer = kSparkInterval;
            // The hop timer runs down only while grounded. At 60 frames per second 0.032 s covers
            // two grounded frames, and the next one hops. A pending stop also holds the boss down,
            // so it can't hop away while the stop timer runs.
            if (m_hopTimer > 0.0f || m_slideStopTimer > 0.0f) {
                ShowEffect(m_pSlideSparkAnim, true);
                m_hopTimer -= m_frameDt;
            } else {
                ShowEffect(m_pSlideSparkAnim, false);
                SetVelocity(Velocity().x, qzRandomRange(23.0f, 32.0f));
                Sound(325);
                qzEntity::AddChild(m_env->GetRootEntity(), new MoleSlideSpark(m_env, at + qzVec3(2.0f * f, -1.5f, 0.0f),
                                                                             qzVec3(-15.0f * f, 32.0f, 0.0f)));
                qzEntity::AddChild(m_env->GetRootEntity(), new MoleSlideSpark(m_env, at + qzVec3(1.0f * f, -1.5f, 0.0f),
                                                                             qzVec3(-15.0f * f, 21.0f, 0.0f)));
                m_sparkCount += 2;
                m_hopTimer = kHopPause;
                Sound(270);
            }
        }
    } else {
        // Airborne with no hop pending, the spark timer is cleared so that touching plain floor
        // sparks at once. After a hop the timer is kept full, as the hop has already thrown its
        // two sparks.
        m_sparkTimer = m_hopTimer > 0.0f ? kSparkInterval : 0.0f;
    }
    // Wall contact is ignored for the first half second, which leaves time to enter from outside
    // the view. The first touch normally just turns the boss round; a later one also starts the
    // stop timer. An arena slide out of the re-emerge stops on its first touch.
    if (t > 0.5f && m_pBody && (m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false))) {
        if (m_bounced || (m_arenaVariant && m_stateMachine.GetPreviousState() == kStateReemerge)) {
            m_slideStopTimer = 0.1f;
            if (m_gooMode) SetVelocity(Velocity().x * 0.5f, Velocity().y);
        }
        FlipFacing();
        SetVelocity(-Velocity().x, Velocity().y);
        Sound(269);
        m_bounced = true;
    }
    if (m_slideStopTimer > 0.0f) {
        m_slideStopTimer -= m_frameDt;
        if (m_slideStopTimer <= 0.0f) {
            SetVelocity(0.0f, Velocity().y);
            // The arena slide may run out of time in mid-air, so it drops its horizontal speed now
            // and leaves the change to idle for the landing check below. Elsewhere idle is
            // requested at once.
            if (m_arenaVariant) m_slideStopLanding = true;
            else RequestState(kStateIdle);
        }
    }
    if (m_slideStopLanding && OnGround()) RequestState(kStateIdle);
}

// ---- Wall passes ----

namespace {
// Lines the wall passes run between. XL, XR, YB and YT lie outside the view; xl and xr lie inside
// it. With the room centre at x = 0 and a view 40 wide, XL and XR are -23 and 23, and xl and xr
// are -17 and 17.
struct PassLines {
    float XL, XR, xl, xr, YB, YT;
};
}  // namespace

static PassLines LinesOf(const qzVec3& centre, const qzVec3& view) {
    PassLines lines;
    lines.XL = centre.x - view.x * 0.5f - kPassMargin;
    lines.XR = centre.x + view.x * 0.5f + kPassMargin;
    lines.xl = centre.x - view.x * 0.5f + kPassMargin;
    lines.xr = centre.x + view.x * 0.5f - kPassMargin;
    lines.YB = centre.y - view.y * 0.5f - kPassMargin;
    lines.YT = centre.y + view.y * 0.5f + kPassMargin;
    return lines;
}

// Sets up one crossing from m_moveFrom to m_moveTo. UpdatePass plays it, then UpdatePassEnd waits
// and re-enters this state until m_passCount reaches m_passLimit. m_passCount still holds the
// number of earlier passes here until it is raised near the end, so 0 means the first pass of a
// set.
void MoleOstrelBoss::EnterPass() {
    Play("slide", -1);
    m_pAnim->m_rotation = 0.0f;
    const qzVec3 at = GetPosition();
    m_moveFrom = at;
    const PassLines lines = LinesOf(m_roomCentre, ViewSize());
    // Facing is used below as a scratch value to pick the target side, so the direction on entry
    // has to be saved first.
    const bool wasLeft = IsFacingLeft();
    qzVec3 camera;
    GetCameraPosition(camera);
    FaceTowardX(camera.x);
    m_moveTo.z = at.z;
    const bool inView = m_env->m_camera && m_env->m_camera->IsPointInView(at, 0.0f);
    // A boss in view leaves by the side it is already nearer to, behind its back once it faces the
    // camera. One that is out of view crosses to the far side: left of the camera it faces right
    // and heads for XR.
    if (inView) m_moveTo.x = IsFacingLeft() ? lines.XR : lines.XL;
    else m_moveTo.x = IsFacingRight() ? lines.XR : lines.XL;
    // Counted once per set, not per pass. m_passRounds therefore stays fixed through a set, and so
    // does the choice between vertical and horizontal passes.
    if (m_passCount == 0) {
        ++m_passRounds;
        ++m_passesSinceLava;
    }
    // Goo mode lasts for the first set of passes after a lava shot, which EnterLava marks by
    // resetting m_passesSinceLava to 0. The next set switches it off before the vertical test
    // reads it.
    if (m_gooMode && m_passCount == 0 && m_passesSinceLava != 1) SetGooMode(false);
    const bool vertical = m_gooMode && m_passRounds % 2 == 0;
    FaceTowardX(m_moveTo.x);
    // T is the time for a full trip from XL to XR. The alternate tuning replaces the pinch values
    // altogether.
    float T = m_pinch ? 0.8f : 1.1f;
    if (m_altTuning) {
        T = 1.0f;
        if (m_arenaVariant && !vertical) T = 0.9f;
        else if (m_pinch && !m_arenaVariant) T = 0.75f;
    }
    // Scaling by distance keeps the speed equal for short and long trips. With T at 1.1, a start
    // halfway between the lines takes 0.55 s.
    m_moveTween.Init(qzTween::kLinear, std::fabs(m_moveTo.x - at.x) / (lines.XR - lines.XL) * T);
    m_moveTo.y = m_homePosition.y + 0.5f + qzRandomFloat(3.0f);
    m_passDelay = 0.0f;
    if (vertical) {
        m_passLimit = 4;
        qzVec3 player;
        NearestPlayerPosition(player);
        const float c = qzClamp(player.x, lines.xl, lines.xr);
        float rotation = 0.0f;
        // Pass 0 keeps the horizontal exit worked out above, taking the boss out of the room. Then
        // it goes down, up and down again at the player's x, clamped to the inner lines. Passes 2
        // and 3 replace just the x of the start, since the previous pass already ended at the
        // right height.
        switch (m_passCount) {
            case 1:
                m_moveFrom = qzVec3(c, lines.YT, m_moveFrom.z);
                m_moveTo = qzVec3(c, lines.YB, m_moveTo.z);
                rotation = -kPi / 2.0f;
                break;
            case 2:
                m_moveFrom.x = c;
                m_moveTo = qzVec3(c, lines.YT, m_moveTo.z);
                rotation = kPi / 2.0f;
                break;
            case 3:
                m_moveFrom.x = c;
                m_moveTo = qzVec3(c, lines.YB, m_moveTo.z);
                rotation = -kPi / 2.0f;
                break;
            default: break;
        }
        m_pAnim->m_rotation = rotation;
        if (rotation != 0.0f) {
            m_passDelay = 0.15f;
            m_combat.SetShapeUserValue(1);
            // This comes before m_passFacingLeft is recorded, so the vertical passes are flown
            // facing right, with the rotation alone giving up or down.
            FaceRight();
            m_moveTween.Init(qzTween::kLinear, 0.9f * T);
        }
    } else if (m_afterReemerge) {
        // After a re-emerge the passes climb by 1.25 each: 0, 1.25, 2.5, 3.75. The fourth also
        // rolls its height again with a floor of 1, which puts it between 5.25 and 7.25 above the
        // home height.
        if (m_passCount > 2) m_moveTo.y = m_homePosition.y + 0.5f + qzRandomRange(1.0f, 3.0f);
        m_moveTo.y += float(m_passCount) * 1.25f;
    }
    // In the arena a pass that follows another starts without attack bit 1; UpdatePass adds it
    // after 0.15 s, giving the same mask of 5 as the other passes.
    m_combat.SetAttackMask(m_arenaVariant && m_stateMachine.GetPreviousState() == kStatePassEnd ? 4u : 5u);
    SetHit(kMoleHit);
    ++m_passCount;
    m_passFacingLeft = IsFacingLeft();
    SetPosition(m_moveFrom);
    // The entry facing is put back before the wall impact is shown, and the pass's own facing is
    // applied after it. A delayed pass keeps the old facing until UpdatePass makes the same two
    // steps.
    if (wasLeft) FaceLeft();
    else FaceRight();
    if (m_passDelay <= 0.0f) {
        ShowWallImpact(false);
        m_wallBurstShown = false;
        if (m_passFacingLeft) FaceLeft();
        else FaceRight();
    } else {
        ShowWallImpact(true);
    }
}

void MoleOstrelBoss::UpdatePass() {
    if (m_passDelay > 0.0f) {
        m_moveTo.z = GetPosition().z;
        StepMove(false);
        m_passDelay -= m_frameDt;
        if (m_passDelay <= 0.0f) {
            // The end point is moved once, when the delay runs out, while the start stays over the
            // player's earlier x. For a player moving right the end shifts left by up to 8, and
            // the reverse for left, so the path slants against the movement. A still player, or
            // none, gives a shift of at most 1.
            const float d = qzRandomRange(0.0f, 8.0f);
            float vx = 0.0f, extra = 0.0f;
            if (Player* player = GetNearestPlayer()) {
                if (const qzPhysicsCharacter* body = player->GetBody()) {
                    vx = body->GetVelocity().x;
                    extra = body->m_extraVelocity.x;
                }
            }
            if (vx > 0.0f || extra > 0.0f) m_moveTo.x -= d;
            else if (vx < 0.0f || extra < 0.0f) m_moveTo.x += d;
            else m_moveTo.x += qzRandomRange(-1.0f, 1.0f);
            ShowWallImpact(false);
            m_wallBurstShown = false;
            if (m_passFacingLeft) FaceLeft();
            else FaceRight();
        }
    } else {
        m_moveTo.z = GetPosition().z;
        // A horizontal pass asks for the burst straight away, a vertical one only past the middle
        // of its path. The flag cleared at the start of the pass keeps the request open until it
        // is set.
        if (!m_wallBurstShown && (m_pAnim->m_rotation == 0.0f || m_moveTween.m_value > 0.5f)) ShowWallImpact(false);
        if (m_arenaVariant && m_stateMachine.GetStateTime() > 0.15f) m_combat.AddAttackMask(1);
        StepMove();
    }
    if (m_moveTween.IsDone()) RequestState(kStatePassEnd);
}

void MoleOstrelBoss::UpdatePassEnd() {
    StepMove(false);
    if (!(m_stateMachine.GetStateTime() > 0.5f)) return;
    // m_passCount was raised on entering the pass, so it counts passes begun: with a limit of 4,
    // the check fails after the fourth and the set ends.
    if (m_passCount < m_passLimit) {
        RequestState(kStatePass);
        return;
    }
    const qzVec3 view = ViewSize();
    const PassLines lines = LinesOf(m_roomCentre, view);
    const qzVec3 at = GetPosition();
    // A vertical set ends 3 below the view and still rotated. The slide needs a sideways entry, so
    // the boss is moved to the outer line on its own side at normal pass height and the rotation
    // is cleared.
    if (at.y >= m_roomCentre.y + view.y * 0.5f - 4.0f || at.y <= m_roomCentre.y - view.y * 0.5f + 4.0f ||
        m_pAnim->m_rotation != 0.0f) {
        m_pAnim->m_rotation = 0.0f;
        const bool left = at.x < m_roomCentre.x;
        SetPosition(qzVec3(left ? lines.XL : lines.XR, m_homePosition.y + 0.5f + qzRandomFloat(3.0f), at.z));
        if (left) FaceLeft();
        else FaceRight();
    }
    ShowWallImpact(false);
    qzVec3 camera;
    GetCameraPosition(camera);
    FaceTowardX(camera.x);
    RequestState(kStateSlide);
}

// Follows the dive after a rain or gap-column drop. It puts the boss on the outer line of its own
// side, looking away from the camera, and resets the counters so that EnterPass starts a new set
// with climbing heights.
void MoleOstrelBoss::UpdateReemerge() {
    if (!(m_stateMachine.GetStateTime() > (m_arenaVariant ? 0.4f : 0.15f))) return;
    const PassLines lines = LinesOf(m_roomCentre, ViewSize());
    qzVec3 camera;
    GetCameraPosition(camera);
    const qzVec3 at = GetPosition();
    SetPosition(qzVec3(camera.x < at.x ? lines.XR : lines.XL, m_homePosition.y + 2.0f, at.z));
    FaceTowardX(camera.x);
    FlipFacing();
    m_passLimit = 4;
    m_passCount = 0;
    m_afterReemerge = true;
    // The coin is tossed only after gap columns, where a slide is possible too. After rain the
    // passes always follow.
    RequestState(m_dropKind == kDropGapColumns && Coin() ? kStateSlide : kStatePass);
}

// ---- Dive and floor reveal ----

void MoleOstrelBoss::EnterDive(int32_t state) {
    const qzVec3 at = GetPosition();
    // The dive moves by offsets from wherever the last step ended: up 3, down 3.5, then down 2.5
    // after the landing pause, which leaves the boss 3 below its start.
    switch (state) {
        case kStateDiveRise:
            Play(m_arenaVariant ? "diveRiseEX" : "diveRise", -1);
            Sound(264);
            StartMove(kCurveCubicOut, m_altTuning ? 0.5f : 0.7f, at + qzVec3(0.0f, 3.0f, 0.0f));
            // Gravity and speed are cleared so the body doesn't pull against the tween. Later
            // states such as the slide and the reveal landing set gravity again.
            if (qzPhysicsCharacter* body = Body()) {
                body->m_gravity = qzVec3();
                body->SetVelocity(0.0f, 0.0f, 0.0f);
            }
            if (m_arenaVariant) SetHit(kMoleHitHeavy);
            break;
        case kStateDiveFall:
            Play("diveFall", -1);
            StartMove(kCurveCubicOut, 0.2f, at - qzVec3(0.0f, 3.5f, 0.0f));
            if (m_arenaVariant) SetHit(kMoleHitHeavy);
            break;
        case kStateDiveLand:
            Play("diveLand", -1);
            ShowEffectAt(m_pWallBurstAnim, at - qzVec3(0.0f, 1.35f, 0.0f), "floor", 1);
            m_pWallBurstAnim->m_rotation = 0.0f;
            ShowEffectAt(m_pRubbleAnim, at - qzVec3(0.0f, 1.35f, 0.0f), "idle", 1);
            Sound(266);
            if (m_arenaVariant) SetHit(kMoleHitHeavy);
            break;
        case kStateDiveWiggle:
            Play("diveWiggle", -1);
            StartMove(kCurveQuadIn, m_arenaVariant ? 0.5f : 0.7f, at - qzVec3(0.0f, 2.5f, 0.0f));
            if (m_pRubbleAnim->GetBank()) m_pRubbleAnim->Play("idle", -1, 1.0f, true);
            break;
        default:  // under the floor
            // The boss has sunk 2.5 since the rubble was placed 1.35 below it, so 1.1 above its
            // present position is within 0.05 of the same spot.
            ShowEffectAt(m_pRubbleAnim, at + qzVec3(0.0f, 1.1f, 0.0f), "outro", 1);
            break;
    }
}

void MoleOstrelBoss::UpdateDive(int32_t state) {
    const float t = m_stateMachine.GetStateTime();
    switch (state) {
        case kStateDiveRise:
        case kStateDiveFall:
        case kStateDiveWiggle:
            StepMove();
            // Rise leads to fall, fall to land, and wiggle to the stay under the floor. Landing
            // has no tween and is timed below.
            if (m_moveTween.IsDone()) RequestState(state == kStateDiveRise ? kStateDiveFall
                                                   : state == kStateDiveFall ? kStateDiveLand : kStateUnder);
            break;
        case kStateDiveLand:
            if (t > 0.5f) RequestState(kStateDiveWiggle);
            break;
        default:
            if (t > 0.05f) {
                m_combat.SetAttackMask(0);
                m_combat.SetDefenseMask(0);
            }
            // Waits for the rubble's outro as well as 0.7 s. Without a loaded bank there is no
            // animation to wait for and the time alone decides.
            if ((!m_pRubbleAnim->GetBank() || !m_pRubbleAnim->IsPlaying()) && t > 0.7f) {
                ShowEffect(m_pRubbleAnim, false);
                // After rain or gap columns the boss returns through the walls; other drop kinds
                // lead to the piles.
                RequestState(m_dropKind == kDropRain || m_dropKind == kDropGapColumns ? kStateReemerge : kStateRevealPiles);
            }
            break;
    }
}

void MoleOstrelBoss::EnterReveal(int32_t state) {
    switch (state) {
        case kStateRevealPiles: {
            SetGooMode(false);
            m_quickReveal = false;
            const float W = ViewSize().x;
            // The four piles are spread evenly between points 6 inside the view edges, then
            // shifted by up to 3 either way. With a view 42 wide centred on 0, the base positions
            // are -15, -5, 5 and 15.
            const float L = m_roomCentre.x - W * 0.5f + 6.0f, R = m_roomCentre.x + W * 0.5f - 6.0f;
            const int32_t truePile = int32_t(qzRandomInt() % 4u);
            const qzVec3 at = GetPosition();
            for (int32_t i = 0; i < 4; ++i) {
                const qzVec3 pile(L + float(i) / 3.0f * (R - L) + qzRandomRange(-3.0f, 3.0f), at.y + 1.0f, at.z);
                int32_t kind = MoleDigPile::kTruePile;
                // The true pile's position, shift included, is kept because kStateRevealUp brings
                // the boss up exactly there. The others are split at random between the two decoy
                // kinds.
                if (i == truePile) m_revealPoint = pile;
                else kind = Coin() ? MoleDigPile::kMarkedDecoy : MoleDigPile::kDecoy;
                qzEntity::AddChild(m_env->GetRootEntity(), new MoleDigPile(m_env, pile, kind));
            }
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            Sound(272);
            break;
        }
        case kStateRevealUp:
            Play("floorRevealIntro", -1);
            SetPosition(m_revealPoint);
            StartMove(kCurveQuadOut, 0.25f, m_revealPoint + qzVec3(0.0f, 3.4f, 0.0f));
            if (m_arenaVariant) SetHit(kMoleHit);
            Sound(267);
            break;
        default:
            Play("floorRevealLand", -1);
            // The dive turned gravity off and the rise was a tween, so without this the boss would
            // hang in the air and the grounded test in UpdateReveal would not pass.
            SetGravity(kGravity);
            if (m_arenaVariant) SetHit(kMoleHit);
            break;
    }
}

void MoleOstrelBoss::UpdateReveal(int32_t state) {
    const float t = m_stateMachine.GetStateTime();
    switch (state) {
        case kStateRevealPiles:
            // m_quickReveal is cleared when the piles appear; once set, it ends the 2.5 s wait
            // early.
            if (m_quickReveal || t > 2.5f) RequestState(kStateRevealUp);
            break;
        case kStateRevealUp:
            StepMove();
            if (m_moveTween.IsDone()) RequestState(kStateRevealLand);
            break;
        default:
            if (t > 0.35f && OnGround()) RequestState(kStateIdle);
            break;
    }
}

// ---- Lava shot ----

void MoleOstrelBoss::EnterLava(int32_t state) {
    if (state == kStateLavaIntro) {
        Play("lavaShotIntro", 1, true);
        SetGravity(kGravity);
        // The next set of passes raises this to 1, the value that lets goo mode survive into that
        // set.
        m_passesSinceLava = 0;
        return;
    }
    if (m_arenaVariant) {
        SetGooMode(true);
        // Flips between 0 and 1, so successive arena lava shots alternate between the two slime
        // sets.
        m_slimeSet = 1 - m_slimeSet;
    }
    Play("lavaShotIdle", -1);
    SetGravity(kGravity);
    Shake(2.0f, 8.0f);
    Shake(5.0f, 0.5f);
    m_volleyTimer = 0.5f;
    m_dripsPlaced = 0;
    if (m_pLavaShot) m_pLavaShot->SetActive(true);
    m_dripTimer = 11.0f;
    m_volleyCount = 0;
    Sound(268);
    Sound(105);
}

void MoleOstrelBoss::UpdateLava(int32_t state) {
    if (state == kStateLavaIntro) {
        if (AnimFinished()) RequestState(kStateLava);
        return;
    }
    // The first volley comes after 0.5 s, then one each time ThrowVolley's timer runs out: about
    // eight in the normal 5 s, about four in the arena's 4 s.
    if (m_volleyTimer > 0.0f) m_volleyTimer -= m_frameDt;
    else ThrowVolley();
    if (m_stateMachine.GetStateTime() > (m_arenaVariant ? 4.0f : 5.0f)) RequestState(kStateIdle);
}

void MoleOstrelBoss::ThrowVolley() {
    const int32_t n = m_arenaVariant ? 3 : 4;
    const qzVec3 at = GetPosition();
    // Each volley also places one drip spawner, left to right, until n are placed. With n = 4 they
    // sit at 0, 1/3, 2/3 and 1 of the span from M to N, each shifted by up to 3.
    if (m_dripsPlaced < n) {
        const qzBox room = Room();
        const float M = room.m_centre.x - room.m_halfExtents.x + kRoomInset + 3.0f;
        const float N = room.m_centre.x + room.m_halfExtents.x - kRoomInset - 3.0f;
        const int32_t i = m_dripsPlaced;
        if (EndlessSpawner* drip = DripSpawner(i)) {
            drip->SetPosition(qzVec3(M + float(i) / float(n - 1) * (N - M) + qzRandomRange(-3.0f, 3.0f), RoomTop() - kRoomInset, at.z));
            drip->m_active = true;
            drip->m_spawnedType = m_gooMode ? OBJECTTYPE_LAVAGOO_DROP : OBJECTTYPE_LAVA_DROP;
        }
        ++m_dripsPlaced;
    }
    // Read before the count goes up, so outside the arena the second, fourth and later even
    // volleys are returnable, and in the arena none are.
    const bool returnable = (m_volleyCount % 2) == 1 && !m_arenaVariant;
    // Timer and count move on before the player check, so a volley without a target still uses up
    // its turn and is not retried on the next frame.
    m_volleyTimer = m_arenaVariant ? 0.9f : 0.6f;
    ++m_volleyCount;
    // Without an active player the volley is skipped.
    const Player* target = PlayerUtil::GetNearestActivePlayer(at);
    if (!target) return;
    const qzVec3 from = at + qzVec3(0.0f, 1.5f, 0.0f);
    qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(from, target->GetPosition(), kGravity, qzRandomRange(25.0f, 32.0f), true);
    v.z = 0.0f;
    // Flat arena shots are lifted, for example from 4 to 14, which makes them fly higher and
    // longer than the solved arc to the player.
    if (m_arenaVariant && v.y < 10.0f) v.y += 10.0f;
    qzEntity::AddChild(m_env->GetRootEntity(), new MoleFlamingRock(m_env, from, v, returnable));
    // The second rock mirrors the first, so one flies at the player and the other away on the
    // opposite side.
    qzEntity::AddChild(m_env->GetRootEntity(), new MoleFlamingRock(m_env, from, qzVec3(-v.x, v.y, 0.0f), returnable));
    Sound(271);
}

// ---- Block drop ----

qzEntity* MoleOstrelBoss::DropBlock(const qzVec3& at, int32_t size) {
    const int32_t kind = m_arenaVariant ? kGooBlockKind : (size == 0 ? kDirtBlock : kSmallDirtBlock);
    auto* block = new DirtBlock(static_cast<tqEnv*>(m_env), nullptr, at, kind, size, kPunchableFlag);
    // Blocks are added as children of the boss, since the punch in UpdateDrop finds them by
    // walking m_children.
    qzEntity::AddChild(this, block);
    block->m_cullMode = 0;
    return block;
}

// Stacks upward from the lowest block in steps of 1.8; six blocks span 9 from first to last.
void MoleOstrelBoss::DropColumn(float x, float lowest, int32_t count, int32_t size) {
    for (int32_t i = 0; i < count; ++i) DropBlock(qzVec3(x, lowest + kBlockStep * float(i), GetPosition().z), size);
}

void MoleOstrelBoss::DropRain() {
    m_rainDone = true;
    Shake(12.0f, 3.0f);
    qzVec3 player;
    NearestPlayerPosition(player);
    const float x0 = player.x - 1.0f, y0 = RoomTop() + 1.4f, z = GetPosition().z;
    struct Drop {
        float dx;
        bool landing;
    };
    // Offsets from the aim point, each used on both sides, listed from the lowest row up. The rows
    // start wide and close in: the lowest leaves the middle open and the third has the innermost
    // pair. Seven offsets give 14 blocks, and the arena adds one in the centre.
    static const std::vector<Drop> kRows[2][3] = {
        {{{4.8f, false}, {8.0f, false}, {11.2f, false}}, {{4.8f, false}, {8.0f, false}}, {{1.6f, true}, {4.8f, false}}},
        {{{6.4f, false}, {9.6f, false}, {12.8f, false}}, {{6.4f, false}, {9.6f, false}}, {{3.2f, true}, {6.4f, false}}},
    };
    const auto& rows = kRows[m_arenaVariant ? 1 : 0];
    for (int32_t row = 0; row < 3; ++row) {
        const float y = y0 + 3.6f * float(row);
        for (const Drop& drop : rows[row]) {
            SpawnDropBlock(qzVec3(x0 - drop.dx, y, z), drop.landing);
            SpawnDropBlock(qzVec3(x0 + drop.dx, y, z), drop.landing);
        }
    }
    // The arena's last row also drops one straight above the aim.
    if (m_arenaVariant) SpawnDropBlock(qzVec3(x0, y0 + 7.2f, z), true);
    ++m_dropCount;
}

void MoleOstrelBoss::DropGapColumns() {
    Shake(12.0f, 3.0f);
    m_combat.SetAttackMask(1);
    qzVec3 player;
    NearestPlayerPosition(player);
    const float px = player.x;
    const qzBox room = Room();
    const float a = room.m_centre.x - room.m_halfExtents.x + 4.8f, b = room.m_centre.x + room.m_halfExtents.x - 4.8f;
    const float w = (b - a) / 4.0f;
    bool gapLeft = false;
    for (int32_t j = 0; j < 4; ++j) {
        const float lo = a + float(j) * w, hi = a + float(j + 1) * w;
        // The quarter holding the player gets no column. With a and b at -20 and 20 and the player
        // at 3, the quarter from 0 to 10 stays open. gapLeft limits this to one quarter when the
        // player stands on a shared edge; a player outside the span leaves no gap, and four
        // columns fall.
        if (!gapLeft && lo <= px && px <= hi) {
            gapLeft = true;
            continue;
        }
        float c = qzRandomRange(lo + kRoomInset, hi - kRoomInset);
        // A player near a quarter's edge, or outside the span, could still be under a neighbouring
        // column. Up to five new picks over the whole quarter try to clear them; after that the
        // last pick stands.
        for (int32_t tries = 0; tries < 5 && px >= c - kRoomInset && px < c + kRoomInset; ++tries) c = qzRandomRange(lo, hi);
        DropColumn(c, RoomTop() - 0.6f, 6, 1);
    }
    ++m_dropCount;
}

// Starts each step of the block drop. The first wave falls here on entering kStateDrop; for pairs
// and columns, setting m_dropTimer hands the later waves to RunDropSequencer, which runs beside
// the punch states.
void MoleOstrelBoss::EnterDrop(int32_t state) {
    const float f = Facing();
    const qzVec3 at = GetPosition();
    switch (state) {
        case kStateDropJump: {
            Play("blockDrop", -1);
            SetVelocity(Velocity().x, m_altTuning ? 13.0f : 20.0f);
            SetGravity(kGravity);
            m_dropTimer = 0.0f;
            m_dropCount = m_punchCount = m_dropHits = m_dropRounds = 0;
            qzVec3 camera;
            GetCameraPosition(camera);
            FaceTowardX(camera.x);
            Sound(264);
            if (m_arenaVariant) SetHit(kMoleHitHeavy);
            break;
        }
        case kStateDrop: {
            Play(m_arenaVariant ? "blockDropEX" : "blockDrop", 1, true);
            SetVelocity(Velocity().x, 0.0f);
            if (m_arenaVariant) SetHit(kMoleHitHeavy);
            else m_dropHits = 0;
            Sound(273);
            m_dropRounds = 0;
            // The arena keeps m_dropHits from the jump, so one hit there cancels the drop before a
            // block falls. Elsewhere the count was just reset. The deep kinds still leave by the
            // dive.
            if (m_arenaVariant && m_dropHits >= 1) {
                RequestState(m_dropKind == kDropRain || m_dropKind == kDropGapColumns ? kStateDiveRise : kStateIdle);
                break;
            }
            const float top = RoomTop();
            switch (m_dropKind) {
                case kDropPair:
                    Shake(7.0f, 1.0f);
                    DropBlock(qzVec3(at.x + 3.0f * f, top + 1.4f, at.z), 0);
                    DropBlock(qzVec3(at.x + 3.0f * f, top + 4.8f, at.z), 0);
                    m_dropTimer = 1.0f;
                    ++m_dropCount;
                    break;
                case kDropColumns:
                    Shake(7.0f, 1.0f);
                    DropColumn(at.x + 3.0f * f, top + 1.4f, m_arenaVariant ? 6 : 7, 1);
                    ++m_dropCount;
                    m_dropTimer = 0.9f;
                    break;
                case kDropGapColumns: DropGapColumns(); break;
                case kDropRain: DropRain(); break;
                default: break;
            }
            break;
        }
        case kStatePunch:
            Play(m_arenaVariant ? "blockPunchEX" : "blockPunch", 1, true);
            Sound(265);
            if (m_arenaVariant) SetHit(kMoleHitHeavy);
            break;
        default: Play("idle", -1); break;
    }
}

void MoleOstrelBoss::UpdateDrop(int32_t state) {
    const float t = m_stateMachine.GetStateTime();
    const bool deep = m_dropKind == kDropRain || m_dropKind == kDropGapColumns;
    switch (state) {
        case kStateDropJump:
            if (t > 0.1f && OnGround()) RequestState(kStateDrop);
            break;
        case kStateDrop:
            if (m_stateMachine.HasStateTimeCrossed(0.4f) && deep) {
                Sound(119);
                Sound(201);
            }
            if (t > 0.9f) RequestState(deep ? kStateDiveRise : kStatePunch);
            break;
        case kStatePunch: {
            // Runs on every update while animation frame 1 is showing, so a block can be launched
            // more than once in one punch. Columns are hit harder than pairs.
            if (m_pAnim->GetBank() && m_pAnim->GetFrameIndex() == 1) {
                float force = m_dropKind == kDropColumns ? 30.0f : 20.0f;
                if (m_altTuning) force = m_dropKind == kDropColumns ? 32.0f : 26.0f;
                const float vx = force * Facing();
                m_children.ForEach([&](qzEntity* child) {
                    auto* block = dynamic_cast<DirtBlock*>(child);
                    if (block && block->m_localTime > kPunchAge) block->Launch(vx, 0.0f, 0.0f);
                });
            }
            if (AnimFinished()) RequestState(kStatePunchPause);
            break;
        }
        default: {
            const float wait = m_altTuning ? 0.25f : 0.5f;
            // The first punch comes from kStateDrop and isn't in m_punchCount, hence the + 1.
            // m_dropRounds stays 0 unless the sequencer stopped early; with 3 waves dropped, the
            // boss goes idle once m_punchCount is 2.
            if (m_dropRounds != 0 && m_punchCount + 1 >= m_dropRounds) {
                if (t > 0.1f) RequestState(kStateIdle);
            } else if (m_dropKind == kDropPair && m_punchCount == 0) {
                if (t > 0.5f) {
                    RequestState(kStatePunch);
                    ++m_punchCount;
                }
            } else if (m_dropKind == kDropColumns && m_punchCount < 4) {
                // The pauses shorten as the punches go on: 0.4, 0.34, 0.28, 0.22 s. These four and
                // the uncounted first punch match the five column waves.
                if (t > 0.4f - float(m_punchCount) / 5.0f * 0.3f) {
                    RequestState(kStatePunch);
                    ++m_punchCount;
                }
            } else if (t > wait) {
                RequestState(kStateIdle);
            }
            break;
        }
    }
}

// Acts on the one frame where m_dropTimer runs out, then either sets it for another wave or leaves
// it at 0, which keeps the sequencer idle. Rain and gap columns never set it.
void MoleOstrelBoss::RunDropSequencer() {
    if (!(m_dropTimer > 0.0f)) return;
    m_dropTimer -= m_frameDt;
    if (m_dropTimer > 0.0f) return;
    const float f = Facing();
    const qzVec3 at = GetPosition();
    const float top = RoomTop();
    // One hit stops the waves in the arena, two elsewhere. Storing the waves dropped so far tells
    // the punch pause when the boss has punched enough.
    if (m_dropHits > (m_arenaVariant ? 0 : 1)) {
        m_dropRounds = m_dropCount;
        m_dropTimer = 0.0f;
        return;
    }
    if (m_dropKind == kDropPair && m_dropCount == 1) {
        DropBlock(qzVec3(at.x + 3.0f * f, top + 1.4f, at.z), 0);
        DropBlock(qzVec3(at.x + 3.0f * f, top + 4.8f, at.z), 0);
        m_dropCount = 2;
        m_dropTimer = 0.0f;
    } else if (m_dropKind == kDropColumns && m_dropCount < 5) {
        const int32_t k = m_dropCount;
        DropColumn(at.x + 3.0f * f, top + 1.4f, 6, 1);
        // The fifth and last wave is two columns thick, the second 1.7 further out in the facing
        // direction.
        if (k == 4) DropColumn(at.x + 3.0f * f + 1.7f * f, top + 1.4f, 6, 1);
        // The gaps between waves shrink: 0.84, 0.78, then 0.72 s. The value for k = 4 is replaced
        // by 0 below, as the fifth wave is the last.
        m_dropTimer = 0.9f - float(k) / 5.0f * 0.3f;
        m_dropCount = k + 1;
        if (m_dropCount == 5) m_dropTimer = 0.0f;
    } else {
        m_dropTimer = 0.0f;
    }
}
