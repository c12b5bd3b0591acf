// The treasure boss's attacks: the anchor shots (pulled along the chain or reeling the anchor back), the ground
// slam with its coin waves, the diamond shot, the chest toss, and the drained arena's cycle on foot.
#include <algorithm>
#include <cmath>

#include "bosses/CoinWave.h"
#include "bosses/DiamondBubble.h"
#include "bosses/TreasureAnchor.h"
#include "bosses/TreasureCoinShot.h"
#include "bosses/TreasureOstrelBoss.h"
#include "bosses/VortexChest.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

namespace treasure_ostrel_attacks {
// Curve numbers pack the shape and the ease direction into one value, four times the shape plus
// the direction, which is the form RestartTween takes.
constexpr uint32_t kQuadIn = 4 * qzTween::kQuad + qzTween::kIn;
constexpr uint32_t kCubicOut = 4 * qzTween::kCubic + qzTween::kOut;
constexpr uint32_t kSineOut = 4 * qzTween::kSine + qzTween::kOut;
// Damage for the heavy moves. A state that sets it calls RestoreAttack before it requests its
// follow-up, or the raised damage would carry over into the next state.
constexpr float kHeavy = 2.0f;
constexpr float kRunSpeed = 10.5f;

// One anchor shot's row: its anims, direction, pull and hold time.
struct AnchorShot {
    // Its "shoot" frame releases the anchor, and the end of its play starts the hold anim.
    const char* shot;
    const char* airShot;  // the forward shot's in the air
    const char* hold;
    const char* airHold;
    const char* pull;
    qzVec3 direction;  // x is turned by the boss's facing
    qzVec3 pullSpeed;  // x is turned by the boss's facing
    // Seconds the anchor has been pulling before the boss itself starts to move. At 0 it moves on
    // the first pulling frame.
    float pullDelay;
    // Seconds the anchor stays hooked before DecideAnchor runs. UpdateAnchorShot replaces it for
    // some campaign types and in the arena variant.
    float holdTime;
};

// Returns null for a state that is no anchor shot. EnterAttack and UpdateAttack use that null to
// split the anchor shots from the other attacks.
const AnchorShot* Shot(int32_t state) {
    static const AnchorShot kUp{"shootUpAnchor", nullptr, "shootUpHold", nullptr, "moveUp", {0, 1, 0}, {0, 34, 0}, 0.2f, 0.3f};
    static const AnchorShot kDown{"shootDownAnchor", nullptr, "shootDownHold", nullptr, "moveDown", {0, -1, 0}, {0, -34, 0}, 0.0f, 0.3f};
    static const AnchorShot kForward{"shootFwdAnchor", "shootFwdAirAnchor", "shootFwdHold", "shootFwdAirHold",
                                     "shootFwdAirHold", {1, 0, 0}, {34, 0, 0}, 0.2f, 1.33334f};
    // Same as the opening's row except for the hold, 0.6667 s against 0.3 s, which leaves the
    // heroes longer to react to the hooked anchor.
    static const AnchorShot kShotUp{"shootUpAnchor", nullptr, "shootUpHold", nullptr, "moveUp", {0, 1, 0}, {0, 34, 0}, 0.2f, 0.6667f};
    static const AnchorShot kShotDown{"shootDownAnchor", nullptr, "shootDownHold", nullptr, "moveDown", {0, -1, 0}, {0, -34, 0}, 0.0f, 0.6667f};
    // The air columns stay null because they are read for kStateShotForward alone. This row has
    // the air anims in its ordinary columns.
    static const AnchorShot kAir{"shootFwdAirAnchor", nullptr, "shootFwdAirHold", nullptr, "shootFwdAirHold",
                                 {1, 0, 0}, {38, 0, 0}, 0.2f, 0.1333f};
    switch (state) {
        case TreasureOstrelBoss::kStateOpeningUp: return &kUp;
        case TreasureOstrelBoss::kStateOpeningDown: return &kDown;
        case TreasureOstrelBoss::kStateShotForward: return &kForward;
        case TreasureOstrelBoss::kStateShotUp: return &kShotUp;
        case TreasureOstrelBoss::kStateShotDown: return &kShotDown;
        case TreasureOstrelBoss::kStateAirShot: return &kAir;
        default: return nullptr;
    }
}

int32_t CampaignType() { return int32_t(PlayerSave::ActiveSlot().uPlayerType); }

// The radius is inclusive, null players are skipped, and with no active player the answer is
// false.
bool AnyPlayerWithin(const qzVec3& at, float radius) {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        const Player* player = PlayerUtil::GetPlayerActive(i);
        if (player && qzVec3Distance(player->GetPosition(), at) <= radius) return true;
    }
    return false;
}
}  // namespace treasure_ostrel_attacks
namespace tra = treasure_ostrel_attacks;

// ---- Entries ----

void TreasureOstrelBoss::EnterAttack(int32_t state) {
    const float camX = CamX(), w = ViewWidth();
    const qzVec3 at = GetPosition();
    // Anchor shots share this setup and return early. The flags and the pull clock must be reset
    // here, since UpdateAnchorShot reads them to tell which phase the shot is in.
    if (const tra::AnchorShot* shot = tra::Shot(state)) {
        m_shotDone = m_decided = false;
        m_pullTime = -1.0f;
        const bool air = !OnGround();
        // A forward shot from the floor keeps its velocity and gravity. The others stop dead and
        // hang weightless, so that only the chain moves them.
        if (state != kStateShotForward || air) {
            SetVelocity(0.0f, 0.0f);
            SetGravity(0.0f);
        }
        switch (state) {
            case kStateShotForward:
                // Turns the boss only when it stands 12 or more units from the camera's centre and
                // faces outward. At camX - 13 facing left it turns, facing right it keeps its
                // direction.
                if ((IsFacingLeft() && at.x <= camX - 12.0f) || (IsFacingRight() && at.x >= camX + 12.0f)) Player::FaceTowardX(this);
                Sound(428);
                m_airShot = air;
                break;
            case kStateShotDown: {
                Sound(428);
                // The turning zone starts 5 units inside the view's edge. With a view 40 wide, m
                // is 15, so at camX - 15 or further left the boss faces right.
                const float m = w * 0.5f - 5.0f;
                if (at.x <= camX - m) FaceRight();
                else if (at.x >= camX + m) FaceLeft();
                break;
            }
            case kStateShotUp: Sound(428); break;
            case kStateAirShot:
                SetDamage(tra::kHeavy);
                Sound(428);
                break;
            default: break;
        }
        // EnterAttack writes m_airShot for the forward shot alone, so in other states it may hold
        // an old value. The state test keeps their null airShot from reaching Play.
        Play(m_airShot && state == kStateShotForward ? shot->airShot : shot->shot, 1, true);
        return;
    }
    switch (state) {
        case kStateSlam:
            m_slamImpact = false;
            Sound(298);
            Sound(245);
            Play("groundSlamIntro", -1);
            // This tween times the hover before the drop. UpdateAttack lets the boss fall once it
            // is done, so the arena variant's slam comes 0.3 s sooner.
            RestartTween(m_moveTween, tra::kQuadIn, m_arenaVariant ? 0.7f : 1.0f);
            break;
        case kStateDiamonds:
            if (m_arenaVariant) FaceNearestPlayer(0.0f);
            Play("shootFwd", 1, true);
            break;
        case kStateChestToss:
            Play("chestToss", 1, true);
            Sound(427);
            FaceTowardX(camX);
            break;
        case kStateChestDiamonds: Play("shootUp", 1, true); break;
        case kStateChestWait:
            Play("idle", -1);
            // The toss and the diamonds both lead here, so one chest attack sets the cooldown
            // twice and it counts from the second wait.
            m_chestCooldown = kChestCooldown;
            break;
        case kStateRun: Play("run", -1); break;
        case kStateSkid: Play("skid", -1); break;
        case kStateJump:
            Play("jumpRise", -1);
            SetVelocityY(29.0f);
            if (m_jumpKind == kJumpThenShoot) FaceNearestPlayer(0.0f);
            if (m_jumpKind == kJumpAcross) {
                // The tween carries the boss sideways through the jump and on through kStateFall,
                // which must not restart it for this jump kind.
                RestartTween(m_moveTween, tra::kCubicOut, 1.5f);
                m_moveFrom = m_moveTo = at;
                qzVec3 cam, player;
                GetCameraPosition(cam);
                NearestPlayerPosition(player);
                // Lands on the side of the camera's centre away from the player: a hero left of
                // centre sends the boss to cam.x + 15.2. Facing the target and then flipping makes
                // it leap backwards, so it lands facing inward.
                m_moveTo.x = player.x < cam.x ? cam.x + 15.2f : cam.x - 15.2f;
                FaceTowardX(m_moveTo.x);
                FlipFacing();
            }
            break;
        case kStateFall:
            m_slamBounces = 0;
            m_slamImpact = false;
            // After the air shot the fall becomes a forward dive that lands as a slam. Here the
            // tween is kept for the slide after the landing, and the anchor is reeled in during
            // the dive.
            if (m_stateMachine.GetPreviousState() == kStateAirShot) {
                SetDamage(tra::kHeavy);
                RestartTween(m_moveTween, tra::kSineOut, 0.8f);
                Play("slamFall", -1);
                if (m_pAnchor) {
                    m_pAnchor->m_offset = FacingVector(2.8f, 3.2f);
                    m_pAnchor->Retract(60.0f);
                }
                SetVelocityY(-8.0f);
            } else {
                Play("fall", -1);
            }
            break;
        case kStateJumpSlam: {
            FaceNearestPlayer(0.0f);
            Sound(245);
            Play("jumpRise", -1);
            SetVelocityY(30.0f);
            // Two tweens run one after the other: m_jumpTween moves the boss sideways while it
            // rises, and m_moveTween starts counting only in the hover that follows.
            RestartTween(m_moveTween, tra::kQuadIn, 0.5666667f);
            RestartTween(m_jumpTween, tra::kCubicOut, 1.25f);
            m_shotsLeft = 0;
            m_slamImpact = m_jumpHovered = false;
            // Stronger than kGravity to make the rise short. UpdateAttack puts kGravity back when
            // the hover begins.
            SetGravity(-96.0f);
            m_moveFrom = m_moveTo = at;
            const Player* player = GetNearestPlayer();
            const float px = player ? player->GetPosition().x : at.x;
            // Aims 0.8 past the player, seen from the boss. If that lies within 3.2 of the view's
            // edge, the near side is taken: with camX 0, width 40, the boss at 5 and the player at
            // -16.5, -17.3 passes the limit of -16.8 and becomes -15.7.
            float target = at.x < px ? px + 0.8f : px - 0.8f;
            if (target <= camX - (w * 0.5f - 3.2f)) target = px + 0.8f;
            if (target >= camX + (w * 0.5f - 3.2f)) target = px - 0.8f;
            m_moveTo.x = target;
            break;
        }
        case kStateCoinVolley:
            Play("shootReady", -1);
            m_shotsLeft = 3;
            FaceNearestPlayer(0.0f);
            SetDamage(tra::kHeavy);
            break;
        default: break;
    }
}

// ---- The anchor shots ----

void TreasureOstrelBoss::DecideAnchor(int32_t state) {
    // Chooses between pulling the boss and reeling the anchor in. The flag keeps UpdateAnchorShot
    // from asking again while the anchor comes back, which would spend further moves or draw a new
    // random choice.
    m_decided = true;
    float reel = 34.0f;
    switch (state) {
        case kStateShotForward: {
            qzVec3 v;
            VectorToNearestPlayer(v);
            if (m_airShot) {
                // An air shot pulls in every case. Clearing the count also makes the next down
                // shot pull, unless the count is refilled first.
                m_pullBoss = true;
                m_movesBeforeAttack = 0;
            } else if (m_wasHit || std::fabs(v.x) > 8.0f || tra::CampaignType() != 0) {
                // An even chance once the boss was hit, the player is more than 8 away sideways,
                // or the campaign type is not 0.
                m_pullBoss = (qzRandomInt() % 2u) == 0;
            } else {
                // At close range the height difference decides: a player 5 across and 1 up gets
                // the anchor reeled in, one 5 across and 6 up sees the boss pulled away.
                m_pullBoss = std::fabs(v.y) >= 4.0f;
            }
            if (m_arenaVariant) m_pullBoss = true;
            break;
        }
        // Seven chances in ten to pull. In the arena variant the pull is certain.
        case kStateShotUp: m_pullBoss = m_arenaVariant || qzRandomInt() % 10u < 7u; break;
        case kStateShotDown:
            // Spends one of the moves left and reels in faster than usual, after which
            // EndAnchorShot dashes. With a count of 1 this shot reels, and the next one pulls if
            // nothing refills the count.
            if (m_movesBeforeAttack > 0 && !m_arenaVariant) {
                --m_movesBeforeAttack;
                m_pullBoss = false;
                reel = 42.0f;
            } else {
                m_pullBoss = true;
            }
            break;
        default: m_pullBoss = true; break;
    }
    // The choice stays in m_pullBoss even without an anchor, because EndAnchorShot picks the
    // follow-up from it.
    if (!m_pAnchor) return;
    if (m_pullBoss) m_pAnchor->StartPull();
    else m_pAnchor->Retract(reel);
}

// Picks the state after a finished shot from m_pullBoss, m_airShot and the player's distance, so
// it relies on DecideAnchor having run for the up and down shots.
void TreasureOstrelBoss::EndAnchorShot(int32_t state) {
    qzVec3 v;
    VectorToNearestPlayer(v);
    // A player less than 3.2 away sideways gets the plain dash, since there is hardly any distance
    // left to close.
    const int32_t dash = std::fabs(v.x) < 3.2f ? kStateDash : kStateDashToPlayer;
    switch (state) {
        case kStateOpeningUp:
            // A player within 3 units of the top of the opening's climb makes the boss dash at
            // once and skip the down shot.
            if (tra::AnyPlayerWithin(GetPosition(), 3.0f)) {
                m_movesBeforeAttack = 1;
                RequestState(kStateDash);
            } else {
                RequestState(kStateOpeningDown);
            }
            break;
        case kStateOpeningDown:
            m_movesBeforeAttack = 0;
            RequestState(kStateMusic);
            break;
        case kStateShotForward: RequestState(m_airShot ? kStateSink : kStateDecide); break;
        case kStateShotUp:
            if (!m_pullBoss) {
                RequestState(kStateDecide);
            } else {
                // The count is for the down shot to come: 1 makes it reel in and dash once more, 0
                // makes it pull.
                m_movesBeforeAttack = m_arenaVariant ? 0 : 1;
                RequestState(dash);
            }
            break;
        case kStateShotDown: RequestState(m_pullBoss ? int32_t(kStateDecide) : dash); break;
        default: break;
    }
}

// Runs a shot in phases: the shot anim with the anchor's release, the hold while it flies and
// hooks, DecideAnchor, then the pull or the reeling until the anchor reports kStateDone. The state
// must have a row in Shot, as the result is dereferenced unchecked.
void TreasureOstrelBoss::UpdateAnchorShot(int32_t state, float t) {
    const tra::AnchorShot& shot = *tra::Shot(state);
    const bool air = state == kStateShotForward && m_airShot;
    if (!m_shotDone) {
        // The null test allows one anchor per shot, even if the "shoot" property spans several
        // frames.
        if (!m_pAnchor && NextFrameCarries("shoot")) {
            qzVec3 direction = shot.direction;
            direction.x = ApplyFacing(direction.x);
            m_pAnchor = new TreasureAnchor(m_env, this, GunPoint(), direction);
            if (state == kStateAirShot) m_pAnchor->m_speed = TreasureAnchor::kAirSpeed;
            // The opening's anchor and its splash hurt nobody.
            if (state == kStateOpeningUp || state == kStateOpeningDown) m_pAnchor->m_combatCore.SetAttackMask(0);
            qzEntity::AddChild(m_env->GetRootEntity(), m_pAnchor);
            // Cleared as the anchor leaves, so the tests of m_wasHit further down react only to
            // what happens while this anchor is out.
            m_wasHit = false;
        }
        if (!IsDone(air ? shot.airShot : shot.shot)) return;
        m_shotDone = true;
        Play(air ? shot.airHold : shot.hold, -1);
    }

    const int32_t anchorState = m_pAnchor ? m_pAnchor->GetState() : -1;
    if (state == kStateAirShot) {
        qzVec3 v;
        VectorToNearestPlayer(v);
        const bool near = IsFacingNearestPlayer() && std::fabs(v.x) <= 6.72f;
        const bool close = m_pAnchor && qzVec3Distance(m_pAnchor->GetPosition(), GetPosition()) <= 9.6f;
        // The air shot ends here and not in EndAnchorShot. After 1.3 s it drops when a player is
        // ahead within 6.72, the boss is within 9.6 of the anchor, or the anchor is finished or
        // gone; this may cut a running pull short.
        if (t > 1.3f && (near || close || anchorState == TreasureAnchor::kStateDone || !m_pAnchor)) {
            RequestState(kStateFall);
            return;
        }
        // Too early to fall and nothing left to pull on, so the boss hangs until the time test
        // above passes.
        if (!m_pAnchor || anchorState == TreasureAnchor::kStateDone) return;
    } else if (!m_pAnchor) {
        // Without an anchor, m_pullBoss may still hold the previous shot's choice. The forward
        // shot's end does not read it and can run as usual, while the up and down shots go to
        // fixed states.
        if (state == kStateShotForward) EndAnchorShot(state);
        else if (state == kStateShotUp) RequestState(kStateDecide);
        else if (state == kStateShotDown) RequestState(kStateSink);
        return;
    } else if (anchorState == TreasureAnchor::kStateDone) {
        EndAnchorShot(state);
        return;
    }

    if (anchorState == TreasureAnchor::kStatePulling) {
        // The negative value marks the first pulling frame, which starts the anim once and the
        // clock at 0. Later frames add their time.
        if (m_pullTime < 0.0f) {
            m_pullTime = 0.0f;
            Play(shot.pull, -1);
        } else {
            m_pullTime += m_frameDt;
        }
        if (m_pullTime >= shot.pullDelay) {
            const qzVec3 pull(ApplyFacing(shot.pullSpeed.x), shot.pullSpeed.y, 0.0f);
            qzPhysicsCharacter* body = m_pBody ? m_pBody->AsCharacter() : nullptr;
            // Added again on each pulling frame and not assigned, so it joins whatever else has
            // put into the extra velocity.
            if (body) body->m_extraVelocity += pull;
            // An anchor hooked in a wall the boss cannot get past would hold it here for good: a pull the
            // boss's body is stopped in ends as if it had reached the anchor.
            const bool stopped = body && m_pullTime > shot.pullDelay &&
                                 (pull.x != 0.0f ? body->IsTouchingX(pull.x) : body->IsTouchingY(pull.y));
            if (stopped) m_pAnchor->m_stateMachine.RequestState(TreasureAnchor::kStateDone);
        }
        // The floor can stop the boss while the anchor is still 4.8 or more away in height. It
        // then dashes off without reaching the anchor.
        if (state == kStateShotDown && OnGround() &&
            std::fabs(m_pAnchor->GetPosition().y - GetPosition().y) >= 4.8f) {
            RequestState(kStateDash);
        }
        return;
    }
    // The anchor is being reeled in. Nothing is left to do until it reports kStateDone above.
    if (m_decided) return;
    float hold = shot.holdTime;
    const int32_t type = tra::CampaignType();
    // Type 1 waits 1.1 s, type 2 only 0.1333 s, and other types the row's 1.33334 s.
    if (state == kStateShotForward) hold = type == 1 ? 1.1f : type == 2 ? 0.1333f : hold;
    if ((state == kStateShotUp || state == kStateShotDown) && m_arenaVariant) hold = 0.1667f;
    const float hooked = m_pAnchor->GetHookedTime();
    bool early = false;
    // An airborne forward shot decides as soon as its anim has run, hooked or not. On the floor,
    // and for the up shot, a hit on the boss cuts the hold short once the anchor is hooked. The
    // down shot has no early way out.
    if (state == kStateShotForward) early = air || (OnGround() && hooked > 0.0f && m_wasHit);
    if (state == kStateShotUp) early = hooked > 0.0f && m_wasHit;
    if (early || (anchorState == TreasureAnchor::kStateHooked && hooked >= hold)) DecideAnchor(state);
}

// ---- Updates ----

bool TreasureOstrelBoss::UpdateAttack(int32_t state) {
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_frameDt;
    const qzVec3 at = GetPosition();
    if (tra::Shot(state)) {
        UpdateAnchorShot(state, t);
        return true;
    }
    switch (state) {
        case kStateSlam: {
            if (m_arenaVariant) {
                // Rattles the picture as a warning before the drop: from 0.4 s to 0.7 s the anim's
                // offset jumps between 0.2 and -0.2 on every second frame. Outside that window it
                // goes back to 0, or the sprite would stay shifted.
                const bool shaking = t >= 0.4f && t <= 0.7f;
                float& x = m_pAnim->m_localOffset.x;
                if (!shaking) x = 0.0f;
                else if (m_stateMachine.m_framesInState % 2 == 0) x = x > 0.0f ? -0.2f : 0.2f;
            }
            if (!m_moveTween.IsDone()) {
                // The lift fades out as the tween runs. In the arena variant it starts at 9 and,
                // with the quadratic ease-in at 0.25 halfway through, is 6.75 there and 0 at the
                // end.
                SetVelocityY((1.0f - m_moveTween.m_value) * (m_arenaVariant ? 9.0f : 6.0f));
                m_moveTween.Advance(dt);
            } else if (!m_slamImpact) {
                if (m_arenaVariant) SetDamage(tra::kHeavy);
                SetVelocityY(-34.0f);
                if (OnGround()) {
                    // Set at the first touch of the floor so that the waves, the shake and the
                    // water switch happen once. The last branch then waits out the impact anim.
                    m_slamImpact = true;
                    Shake(7.0f, 0.6f);
                    Play("groundSlamImpact", -1, true);
                    Sound(246);
                    const qzVec3 foot(at.x, at.y - HalfHeight(), at.z);
                    if (m_arenaVariant) {
                        Sound(573);
                        // Each slam in the arena variant flips the water, so slams alternate
                        // between draining and refilling.
                        SetWaterMode(m_waterMode == kWaterUp ? kWaterDrained : kWaterUp);
                        qzEntity::AddChild(m_env->GetRootEntity(), new CoinWave(m_env, foot, 0));
                        // Two more waves 6.4 to either side burst 0.2 s after the middle one. The
                        // ordinary arena gets one wave each for the directions -1, 0 and 1
                        // instead.
                        for (float side : {6.4f, -6.4f}) {
                            auto* splash = new CoinWave(m_env, foot + qzVec3(side, 0.0f, 0.0f), 0);
                            splash->SetDelay(0.2f);
                            qzEntity::AddChild(m_env->GetRootEntity(), splash);
                        }
                    } else {
                        Sound(432);
                        for (int32_t direction : {-1, 0, 1}) {
                            qzEntity::AddChild(m_env->GetRootEntity(), new CoinWave(m_env, foot, direction));
                        }
                    }
                }
            } else if (!m_pAnim->GetBank() || m_pAnim->GetSequenceTime() >= 0.6f) {
                RestoreAttack();
                RequestState(kStateDecide);
            }
            return true;
        }
        case kStateDiamonds: {
            const bool drained = m_waterMode == kWaterDrained;
            // Passes on the single frame where the time mark is crossed, so the volley is fired
            // once: two bubbles at 0.4 s when drained, else four at 0.2 s.
            if (m_stateMachine.HasStateTimeCrossed(drained ? 0.4f : 0.2f)) {
                Sound(282);
                const qzVec3 gun = at + GunPoint();
                for (int32_t i = 0; i < (drained ? 2 : 4); ++i) {
                    DiamondBubble* bubble;
                    if (m_arenaVariant && drained) {
                        bubble = new DiamondBubble(m_env, gun, ApplyFacing(1.0f), float(i) + 0.1667f, true);
                    } else {
                        // The fixed parts 0.05, 0.25, 0.45 and 0.65 spread the four bubbles, and
                        // the random part keeps the volley from looking the same each time.
                        const float rise = qzRandomFloat(0.2f) + 0.2f * float(i) + 0.05f;
                        const float lift = qzRandomFloat(1.6f) - 1.2f;
                        bubble = new DiamondBubble(m_env, gun + qzVec3(0.0f, lift, 0.0f), ApplyFacing(1.0f), rise, false);
                    }
                    qzEntity::AddChild(m_env->GetRootEntity(), bubble);
                }
            }
            // Without a bank IsDone is true at once. The time test keeps the state alive until the
            // bubbles have been fired.
            if (IsDone("shootFwd") && t >= (drained ? 0.4f : 0.2f)) {
                m_longPause = true;
                RequestState(kStateDecide);
            }
            return true;
        }
        case kStateChestToss:
            // The first test stops a second chest from being thrown while the property is still
            // showing.
            if (!Chest() && NextFrameCarries("chest_toss")) {
                const qzVec3 point = m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("chest_point") : qzVec3();
                auto* chest = new VortexChest(m_env, at + point, ApplyFacing(1.0f));
                qzEntity::AddChild(m_env->GetRootEntity(), chest);
                qzEntityRef::Set(&m_chest, chest);
            }
            if (IsDone("chestToss")) RequestState(kStateChestWait);
            return true;
        case kStateChestDiamonds:
            if (m_stateMachine.HasStateTimeCrossed(0.2f)) {
                Sound(282);
                const qzVec3 gun = at + GunPoint() - qzVec3(ApplyFacing(0.8f), 0.0f, 0.0f);
                for (int32_t i = 0; i < 4; ++i) {
                    // The values run down from 0.8 to 0.2. A chest still in the stage gives the
                    // bubbles its position at this moment as their target; with none they keep
                    // their own default.
                    auto* bubble = new DiamondBubble(m_env, gun, ApplyFacing(1.0f), 0.8f - 0.2f * float(i), false);
                    if (const VortexChest* chest = Chest()) bubble->m_target = chest->GetPosition();
                    qzEntity::AddChild(m_env->GetRootEntity(), bubble);
                }
            }
            if (IsDone("shootUp") && t >= 0.2f) RequestState(kStateChestWait);
            return true;
        case kStateChestWait: {
            VortexChest* chest = Chest();
            const bool trapped = chest && chest->GetState() == VortexChest::kStatePrisoner;
            // A hero held for more than 2 s gets the forward anchor shot, aimed at the chest.
            // Until then a prisoner also blocks the timeout below, so the boss does not wander off
            // before the shot.
            if (trapped && chest->GetStateTime() > 2.0f) {
                FaceToward(this, chest);
                RequestState(kStateShotForward);
            } else if (m_stateMachine.GetPreviousState() == kStateChestToss) {
                if (t > 0.8f) RequestState(kStateChestDiamonds);
            } else if (t > 5.5f && !trapped) {
                RequestState(kStateDecide);
            }
            return true;
        }
        case kStateRun: {
            MoveBy(FacingVector(tra::kRunSpeed, 0.0f));
            // Turns round at a wall it is running against, so the run goes on between the walls
            // until one of the tests below ends it.
            if (m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) FlipFacing();
            qzVec3 v;
            VectorToNearestPlayer(v);
            // Runs for at least 0.8 s, then attacks when the player is 12.8 or more away. Steps 1,
            // 6 and 7 of the pattern do not wait for that distance.
            if (t >= 0.8f && (std::fabs(v.x) >= 12.8f || m_drainedPatternIndex == 1 || m_drainedPatternIndex == 6 ||
                              m_drainedPatternIndex == 7)) {
                NextDrainedAttack();
            }
            // A long run, or a hit after 0.8 s, ends in a leap to the other side. The jump kind
            // must be set first, as the skid reads it to choose what follows.
            if (t >= 1.8f || (t >= 0.8f && m_wasHit)) {
                m_jumpKind = kJumpAcross;
                RequestState(kStateSkid);
            }
            return true;
        }
        case kStateSkid: {
            const float p = m_stateMachine.GetStateProgress(0.2f, 0.0f);
            // Braking: the speed falls with the progress, from 10.5 to 5.25 at half. The state
            // ends at 0.1667 s, shortly before the full 0.2 s.
            MoveBy(FacingVector((1.0f - p) * tra::kRunSpeed, 0.0f));
            if (t >= 0.1667f) {
                FlipFacing();
                if (m_jumpKind == kJumpAcross) RequestState(kStateJump);
                else NextDrainedAttack();
            }
            return true;
        }
        case kStateJump:
            if (m_jumpKind == kJumpAcross) {
                m_moveTween.Advance(dt);
                MoveToX(qzVec3Lerp(m_moveFrom, m_moveTo, m_moveTween.m_value).x);
                // Holding the take-off speed against gravity sets the height. The leap across
                // holds it for 1/30 s, other jumps for 0.11667 s, so those rise higher.
                if (t <= 1.0f / 30.0f) SetVelocityY(29.0f);
            } else if (t <= 0.11667f) {
                SetVelocityY(29.0f);
            }
            // Leaves just before the top, while still rising at up to 2, so the air shot or the
            // fall starts near the highest point.
            if (Velocity().y <= 2.0f) RequestState(m_jumpKind == kJumpThenShoot ? kStateAirShot : kStateFall);
            return true;
        case kStateFall:
            if (m_stateMachine.GetPreviousState() == kStateAirShot) {
                if (!m_slamImpact) {
                    if (!OnGround()) {
                        MoveBy(FacingVector(14.0f, 0.0f));
                        if (m_pAnchor && m_pAnchor->GetState() == TreasureAnchor::kStateDone) KillAnchor();
                    } else {
                        // Ends the dive. The small hop set below overlaps the slide, which slows
                        // from 13 to 0 while the impact anim plays.
                        m_slamImpact = true;
                        Shake(4.0f, 0.5f);
                        Play("groundSlamImpact", -1, true);
                        Sound(138);
                        KillAnchor();
                        if (m_slamBounces <= 0) {
                            ++m_slamBounces;
                            SetVelocityY(14.0f);
                        }
                    }
                } else {
                    m_moveTween.Advance(dt);
                    MoveBy(FacingVector((1.0f - m_moveTween.m_value) * 13.0f, 0.0f));
                    if (!m_pAnim->GetBank() || m_pAnim->GetSequenceTime() >= 0.56667f) {
                        RestoreAttack();
                        RequestState(kStateRun);
                    }
                }
            } else if (m_jumpKind == kJumpAcross) {
                // Carries on the tween the jump began, so the boss keeps heading for m_moveTo
                // without a break between the two states.
                m_moveTween.Advance(dt);
                MoveToX(qzVec3Lerp(m_moveFrom, m_moveTo, m_moveTween.m_value).x);
                if (OnGround()) NextDrainedAttack();
            } else if (OnGround()) {
                RequestState(kStateDecide);
            }
            return true;
        case kStateJumpSlam:
            // The rise anim marks the first phase. Without a bank no anim can be asked, so
            // m_jumpHovered and m_slamImpact mark it instead.
            if (IsPlaying("jumpRise") || (!m_pAnim->GetBank() && !m_slamImpact && !m_jumpHovered)) {
                if (!m_jumpTween.IsDone()) {
                    m_jumpTween.Advance(dt);
                    MoveToX(qzVec3Lerp(m_moveFrom, m_moveTo, m_jumpTween.m_value).x);
                }
                if (t <= 0.15f) SetVelocityY(30.0f);
                // Waits until the boss is already sinking at 2 or more before it hovers. Changing
                // the anim is what ends this phase.
                if (Velocity().y <= -2.0f) {
                    SetGravity(kGravity);
                    Play("groundSlamIntro", -1);
                    Sound(298);
                    m_jumpHovered = true;
                }
            } else if (!m_moveTween.IsDone()) {
                SetVelocityY((1.0f - m_moveTween.m_value) * 6.0f);
                m_moveTween.Advance(dt);
            } else if (!m_slamImpact) {
                SetDamage(tra::kHeavy);
                SetVelocityY(-42.0f);
                if (OnGround()) {
                    m_slamImpact = true;
                    Shake(7.0f, 0.6f);
                    Play("groundSlamImpact", -1, true);
                    Sound(246);
                    Sound(432);
                    const float foot = at.y - HalfHeight();
                    for (float s : {-1.0f, 1.0f}) {
                        for (int32_t k = 0; k < 2; ++k) {
                            // Four coins, two a side: k = 0 starts 3.2 out and 0.4 up with speed
                            // 15 across and 26 up, k = 1 starts 1.6 out and 0.8 up with 8 across
                            // and 36 up. The outer ones fly flat and the inner ones steep.
                            const qzVec3 from(at.x + ApplyFacing(0.8f) + s * 1.6f * float(2 - k), foot + 0.4f * float(1 + k), at.z);
                            const qzVec3 velocity(s * (15.0f - 7.0f * float(k)), 26.0f + 10.0f * float(k), 0.0f);
                            qzEntity::AddChild(m_env->GetRootEntity(), new TreasureCoinShot(m_env, from, velocity));
                        }
                    }
                }
            } else if (!m_pAnim->GetBank() || m_pAnim->GetSequenceTime() >= 0.55f) {
                RestoreAttack();
                RequestState(kStateDecide);
            }
            return true;
        case kStateCoinVolley: {
            // Must come before the early return, so that the loop is already playing when the test
            // for it runs on the same frame.
            if (m_stateMachine.HasStateTimeCrossed(0.25f)) Play("shootFwdLoop", 3, true);
            if (t < 0.25f) return true;
            const bool banked = m_pAnim->GetBank() != nullptr;
            if (!banked || IsPlaying("shootFwdLoop")) {
                // One coin for each shown frame that carries "shoot".
                if (m_shotsLeft > 0 && (!banked || (m_pAnim->IsNewFrame() && m_pAnim->GetPropertyBool("shoot")))) {
                    // Counted down before n is taken, so n runs 3, 2, 1 and the coins leave at 22
                    // across and 25 up, then 15 and 17, then 8 and 9, each landing shorter than
                    // the last.
                    --m_shotsLeft;
                    Sound(271);
                    const float n = float(m_shotsLeft + 1);
                    const qzVec3 from = at + GunPoint() + qzVec3(ApplyFacing(0.2f), -2.2f, 0.0f);
                    qzEntity::AddChild(m_env->GetRootEntity(),
                                       new TreasureCoinShot(m_env, from, FacingVector(7.0f * n + 1.0f, 8.0f * n + 1.0f)));
                }
                // With a bank the state waits for the loop's three plays to end. Without one it
                // throws a coin per update and drops through to the finish after the last.
                if (banked || m_shotsLeft > 0) return true;
            }
            // The loop is still the current sequence but no longer playing, so its closing anim is
            // started once. The next updates wait for that to end.
            if (banked && m_pAnim->IsSequence("shootFwdLoop")) {
                Play("shootFwdLoopDone", 1, true);
                return true;
            }
            if (banked && IsPlaying("shootFwdLoopDone")) return true;
            RestoreAttack();
            RequestState(kStateDecide);
            return true;
        }
        default: return false;
    }
}
