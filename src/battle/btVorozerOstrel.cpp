/*
 * Adds a standing slash, a diagonal dash slash, wall climbing and a spinning leap to the common
 * battle fighter. Each control update looks for a dash target before the base reads control, and
 * the attack choice then depends on that target and on being airborne. The state callbacks handle
 * the fighter's own states themselves and hand the others to BattleFighter with small additions.
 * The states share one tween, one spin timer and m_wallPush, a sideways push that outlives the
 * climb or dash that set it, so each state must set these up on entry. kReaperWallGrabBit decides
 * when touching a wall may start a climb.
 */
#include "battle/btVorozerOstrel.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/CombatCore.h"
#include "combat/CombatManager.h"
#include "combat/CombatShape.h"
#include "player/PlayerStateTable.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

namespace {
constexpr uint32_t kReaperResponseRecord = 0x40000, kReaperResponseDeflect = 0x80000, kReaperResponseRepelled = 0x02,
                   kReaperResponseLethal = 0x200;
constexpr uint32_t kReaperSlashGroundBit = 1u << 25;
constexpr uint32_t kReaperWallGrabBit = 1u << 31;
// Seconds for which the dash's attack id is put on timeout for the struck victim, chosen by the
// kind of answer it gave.
constexpr float kReaperRecordTime = 0.7f, kReaperReboundTimeout = 0.1333f, kReaperLethalTimeout = 0.5f;
constexpr float kReaperSweepHalfX = 2.0f, kReaperSweepHalfY = 1.7f, kReaperSweepStep = 1.6f;
constexpr int kReaperSweepSteps = 4;
constexpr float kReaperSlashJumpWindow = 1.0f / 15.0f;
constexpr uint32_t kReaperWallRayMask = 0x11a05u, kReaperObjectRayMask = 0x11a07u;
constexpr uint32_t kReaperClimbBodyBits = 0x80000u | 0x20000u;
constexpr uint32_t kReaperGrabKeptFlags = 0x7ffef380u;
constexpr uint32_t kReaperSpikeRight = 0x2000u, kReaperSpikeLeft = 0x4000u;

// Overlap of two boxes in x and y given as centre and half extents; z is ignored. Touching edges
// count: centres 3 apart with half widths 2 and 1 overlap.
bool ReaperOverlap(const qzVec3& c1, const qzVec3& h1, const qzVec3& c2, const qzVec3& h2) {
    return std::fabs(c1.x - c2.x) <= h1.x + h2.x && std::fabs(c1.y - c2.y) <= h1.y + h2.y;
}
}  // namespace

btVorozerOstrel::btVorozerOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc,
                                 int32_t slot, const qzVec3& position, const qzVec3& size, int32_t paletteId)
    : BattleFighter("btVorozerOstrel", env, point, bank, desc, slot, position, size, paletteId) {
    m_playerType = kHeroType;
    m_knockbackScale = 1.1f;
    m_baseDepth = 0.002f;
    // UpdateLeap changes to a fall at -24, just short of this cap. A cap slower than that could
    // leave the leap without its exit in the air.
    m_maxFallSpeed = -25.0f;
    m_savedFallCap = -25.0f;
    m_landSound = kSoundLand;
    SetAttachmentHeight(3.5f);
}

qzVec3 btVorozerOstrel::Centre() const { return m_pPhysics ? m_pPhysics->GetPosition() : GetPosition(); }

// Compares against the same line FindTarget uses to sort targets into upper and lower, so the dash
// goes the way the search was made. A top of 0 counts as not recorded, and the target's centre is
// compared instead.
bool btVorozerOstrel::IsTargetAbove() const {
    const float line = Centre().y - kBelow;
    return m_targetTop != 0.0f ? m_targetTop > line : m_targetPoint.y >= line;
}

bool btVorozerOstrel::TouchingCeiling() const {
    return m_pPhysics && (m_pPhysics->m_touchingFlags & kTouching_Up) != 0;
}

void btVorozerOstrel::FindTarget(float dt) {
    // The target stays fixed during a dash, since UpdateDash still asks whether it is above to
    // pick the next animation. A pending state request lets the search run again.
    if (GetState() == kStateDashSlash && !m_stateMachine.m_requestPending) return;
    // Kept before the fields are cleared, so that a target lost this frame can be restored during
    // the grace time.
    const uint8_t prevHas = m_hasTarget, prevReversed = m_reversed;
    const qzVec3 prevPoint = m_targetPoint;
    const float prevTop = m_targetTop;
    m_hasTarget = 0;
    m_targetKept = 0;
    m_reversed = 0;
    m_targetTop = 0.0f;
    m_targetPoint = qzVec3();

    float dir = IsFacingLeft() ? -1.0f : 1.0f;
    // Holding away from the facing searches behind the fighter. The flag tells the dash to turn on
    // entry, as the fighter itself has not turned yet.
    if ((dir > 0.0f && IsLeftHeld()) || (dir < 0.0f && IsRightHeld())) {
        dir = -dir;
        m_reversed = 1;
    }
    tqEnv* env = GetGameEnv();
    CombatManager* manager = env ? env->m_pCombatManager : nullptr;
    const qzVec3 centre = Centre();
    bool found = false, foundUp = false;
    float best = 0.0f;
    // Walls and objects along the upward dash limit how far ahead a target may lie.
    float wallReach = kReach, objectReach = kReach;
    float front = centre.x;
    if (env && env->m_physicsWorld && m_pPhysics) {
        const qzVec3 half = m_pPhysics->GetHalfExtents();
        front = centre.x + dir * (half.x - 0.2f);
        // The ray spans kReach horizontally, so a hit fraction times kReach is a horizontal
        // distance: a hit halfway along limits the reach to half of kReach. Rays start near the
        // top, middle and bottom of the body, and the nearest hit wins.
        const qzVec3 along(dir * kReach, kDashSlope * kReach, 0.0f);
        for (const float y : {centre.y + half.y - 0.05f, centre.y, centre.y - half.y + 0.05f}) {
            const qzVec3 from(front, y, 0.0f);
            qzRayCastResult wall, object;
            env->m_physicsWorld->RayCast(wall, from, from + along, kReaperWallRayMask, 0);
            env->m_physicsWorld->RayCast(object, from, from + along, kReaperObjectRayMask, 0);
            if (wall.m_hit) wallReach = std::fmin(wallReach, wall.m_closestFraction * kReach);
            if (object.m_hit) objectReach = std::fmin(objectReach, object.m_closestFraction * kReach);
        }
    }
    if (manager) {
        HitInfo probe;  // a fresh attack id each step
        probe.desc = kHits[kHitProbe];
        probe.desc.source = this;
        probe.playerIndex = m_playerIndex;
        const float origin = centre.x;
        // The search box runs from the fighter's centre out to kReach on the chosen side, so boxes
        // lying wholly behind it are not considered.
        const qzVec3 searchCentre(origin + dir * kReach / 2.0f, centre.y - kSearchDrop, 0.0f);
        const qzVec3 searchHalf(kReach / 2.0f, kSearchHalfHeight, 1.0f);
        const uint32_t mask = m_combat.GetAttackMask() | 6u;
        auto scan = [&](const qzList<CombatShape>& list) {
            list.ForEach([&](CombatShape* shape) {
                CombatCore* core = shape->m_pOwner;
                if (!core || core == &m_combat || !(shape->m_teamMask & mask)) return;
                // Skips victims that are on timeout for the probe or whose filter answers 0, so
                // the dash is not aimed at something that would refuse the hit.
                if (core->HasDamageTimeout(probe.attackId) || core->FilterHit(probe) == 0) return;
                for (const qzBox* box : shape->m_boxes) {
                    if (!box || !ReaperOverlap(box->m_centre, box->m_halfExtents, searchCentre, searchHalf)) continue;
                    // Only centre and half extents are compared, which does not describe boxes of
                    // the other kinds, so they are logged and passed over.
                    if (box->m_kind > 1) {
                        qzLog("Warning! Can't Dash slash Target because non-AABB Collision\n");
                        continue;
                    }
                    // Off a wall the blade cannot turn onto a fighter right beside it.
                    if (OnWall() && std::fabs(box->m_centre.x - centre.x) < kNearOnWall) continue;
                    const float top = box->m_centre.y + box->m_halfExtents.y;
                    const bool up = top > centre.y - kBelow;
                    // Distance is the sum of the x and y gaps: a box 3 across and 2 up is at 5.
                    const float distance = std::fabs(box->m_centre.x - centre.x) + std::fabs(box->m_centre.y - centre.y);
                    // A farther box never replaces the chosen one, and a lower box never replaces
                    // an upper one even when nearer: with an upper target at 5, a lower one at 3
                    // is passed over. At equal distance the later box wins, unless that would swap
                    // upper for lower.
                    if (found && (distance > best || (!up && foundUp))) continue;
                    // The sweep of the blade along the diagonal, four steps.
                    const qzVec3 step(dir * kReaperSweepStep, (up ? 1.0f : -1.0f) * kReaperSweepStep * kDashSlope, 0.0f);
                    qzVec3 sweep = centre + (up ? qzVec3(dir * 1.5f, 1.7f, 0.0f) : qzVec3(dir * 1.4f, 0.8f, 0.0f));
                    bool reached = false;
                    for (int i = 0; i < kReaperSweepSteps && !reached; ++i, sweep += step) {
                        reached = ReaperOverlap(sweep, qzVec3(kReaperSweepHalfX, kReaperSweepHalfY, 1.0f), box->m_centre,
                                          box->m_halfExtents);
                    }
                    if (!reached) continue;
                    // Horizontal gap from the body's leading side to the box's near edge: a front
                    // at x 2 and a box centred on 6 with half width 1 give 3. Upper targets are
                    // limited by the wall rays, lower ones by the object rays.
                    const float nearEdge = std::fabs(box->m_centre.x - front) - box->m_halfExtents.x;
                    if (nearEdge > (up ? wallReach : objectReach)) continue;
                    found = true;
                    foundUp = up;
                    best = distance;
                    m_targetPoint = box->m_centre;
                    m_targetTop = top;
                }
            });
        };
        scan(manager->m_firstDefenseList);
        scan(manager->m_secondDefenseList);
    }
    if (found) {
        m_hasTarget = 1;
        // Each frame with a real target refills the grace. When the target is lost, the old one is
        // kept while the grace lasts and marked as kept, so a dash pressed slightly late still
        // works; PlayAirSequence shows no aiming pose for it.
        m_targetGrace = kTargetGrace;
    } else if (prevHas && m_targetGrace > 0.0f) {
        m_hasTarget = 1;
        m_targetKept = 1;
        m_reversed = prevReversed;
        m_targetPoint = prevPoint;
        m_targetTop = prevTop;
        m_targetGrace -= dt;
    } else {
        // The held direction may have set this above although nothing was found, so it is cleared
        // to stop a later dash from turning for no target.
        m_reversed = 0;
    }
}

void btVorozerOstrel::UpdateControl(float dt) {
    if (GetState() != kStateWallClimb) m_offWallTime += dt;
    // Runs before the base update so that a move started there uses this frame's target.
    FindTarget(dt);
    if (IsGrounded()) {
        m_climbCount = 0;
        m_groundFlags = m_pPhysics ? m_pPhysics->m_touchedCategoriesDown : 0u;
        // The categories of the last floor stay known for 0.1 seconds after leaving it, because
        // SpawnJumpSpark needs them when the body may already be in the air.
        m_groundGrace = 0.1f;
    } else if (m_groundGrace > 0.0f) {
        m_groundGrace -= dt;
        if (m_groundGrace <= 0.0f) m_groundFlags = 0;
    }
    BattleFighter::UpdateControl(dt);
}

// Starts a wall climb. It needs the grab bit, a living fighter and a touched wall on the side
// being faced, with that direction held or just pressed.
void btVorozerOstrel::UpdatePhysicsContacts(float dt) {
    BattleFighter::UpdatePhysicsContacts(dt);
    if (!(m_stateFlags & kReaperWallGrabBit) || !m_pPhysics || qzEntity::IsDead()) return;
    qzPhysicsCharacter* body = m_pPhysics;
    const uint8_t touching = body->m_touchingFlags;
    // Refusal wins: a contact with both a wall category and a refused one cannot be climbed.
    auto wall = [](uint32_t categories) { return (categories & kWallCategories) && !(categories & kWallRefused); };
    const bool right = IsFacingRight() && (touching & kTouching_Right) && (IsRightHeld() || IsRightPressed()) &&
                       wall(body->m_touchedCategoriesRight);
    const bool left = IsFacingLeft() && (touching & kTouching_Left) && (IsLeftHeld() || IsLeftPressed()) &&
                      wall(body->m_touchedCategoriesLeft);
    if (!right && !left) return;
    tqEnv* env = GetGameEnv();
    // No grab when the point 3 above the centre is already over the top of the view, so a climb
    // cannot begin out of sight.
    if (env && env->m_camera && env->m_camera->IsAboveView(Centre() + qzVec3(0.0f, 3.0f, 0.0f), 0.0f, 1.0f)) return;
    m_runSpeed = 0.0f;
    SetVelocity(qzVec3());
    body->ClearExtraVelocity();
    // The kept set leaves out bit 31, so the grab bit is dropped with the other flags and the same
    // contact cannot ask for a second climb.
    m_stateFlags = (m_stateFlags & kReaperGrabKeptFlags) | kStateFlagFacingLocked;
    m_stateMachine.RequestState(kStateWallClimb);
}

// Index 0 forces the rising pose and 1 the falling one; other values go by the state. A running
// spin is left alone, so a spinning jump or leap keeps its look.
void btVorozerOstrel::PlayAirSequence(int32_t index) {
    if (!m_pAnim || m_pAnim->IsSequence("spin")) return;
    const int32_t state = GetState();
    const bool rising = index == 0 || (index != 1 && (state == kStateJump || state == kStateJumpResume));
    const char* name = rising ? "jumpRise" : "fall";
    if (m_hasTarget && !m_targetKept) {
        if (IsTargetAbove()) name = rising ? "dashSlashAimUpRise" : "dashSlashAimUpFall";
        else name = rising ? "dashSlashAimDownRise" : "dashSlashAimDownFall";
    }
    PlayAnim(name, -1, 1.0f, false);
}

// Probes a small box just beyond the front of the body, its bottom edge at height up above the
// feet: 0 covers 0 to 0.2 and 1.1 covers 1.1 to 1.3. It also raises m_wallRiseSeen to the fastest
// upward speed among the bodies found, so the caller resets that first.
bool btVorozerOstrel::WallAhead(float up, bool* spiked) const {
    tqEnv* env = GetGameEnv();
    if (!env || !env->m_physicsWorld || !m_pPhysics) return false;
    const qzVec3 centre = Centre();
    const qzVec3 half = m_pPhysics->GetHalfExtents();
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    qzBox probe;
    probe.Set(qzVec3(centre.x + facing * (half.x + 0.1f), centre.y - half.y + up + 0.1f, 0.0f), 0.05f, 0.1f, 1.0f);
    qzAabbQueryResult found;
    env->m_physicsWorld->QueryAABB(probe, kWallCategories, found, true);
    // Written only on a hit, so the caller must start the flag at false. The spike category tested
    // is the one for the side being faced.
    if (spiked && found.m_hit) *spiked = (found.m_categoriesMet & (facing > 0.0f ? kReaperSpikeRight : kReaperSpikeLeft));
    // The count is capped at the array's size before the entries are read.
    for (uint32_t i = 0; i < std::min(found.m_count, qzAabbQueryResult::kMaxFound); ++i) {
        if (found.m_found[i]) m_wallRiseSeen = std::fmax(m_wallRiseSeen, found.m_found[i]->GetLinearVelocity().y);
    }
    return found.m_hit != 0;
}

void btVorozerOstrel::SpawnJumpSpark() {
    tqEnv* env = GetGameEnv();
    if (!env || !env->GetRootEntity() || m_groundGrace <= 0.0f) return;
    // Plague blocks break by their own rule; a secret dirt floor always gives way.
    const int32_t ground = m_groundTypeInteract;
    if (!(((m_groundFlags & kBreakableFloor) && ground != OBJECTTYPE_PLAGUE_BLOCK) ||
          ground == OBJECTTYPE_SECRET_PF_DIRT)) {
        return;
    }
    auto* spark = new AnimEffect(env, GetPosition() - qzVec3(0.0f, kJumpSparkDrop, 0.0f), kJumpSparkBank,
                                 "blockBreak", nullptr);
    // Leaning with the take-off: straight for a jump straight up.
    const qzVec3 v = GetVelocity();
    // The angle is measured from straight up: a velocity of (10, 10) turns the effect by -45
    // degrees and (0, 10) leaves it upright. Without upward speed it is not turned.
    if (spark->m_pAnim && v.y > 0.0f) spark->m_pAnim->m_rotation = -std::atan2(v.x, v.y);
    qzEntity::AddChild(env->GetRootEntity(), spark);
}

void btVorozerOstrel::EnterJump() {
    if (m_enterPrevState != kStateWallClimb) SpawnJumpSpark();
    m_stateFlags &= ~kStateFlagAttack;
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    // No push means an ordinary jump. Straight out of a climb it becomes a spin with its own rise,
    // a nudge away from the faced wall and no hold for extra height.
    if (m_wallPush == 0.0f) {
        if (m_enterPrevState == kStateWallClimb && m_climbCount > 0) {
            PlayAnim("spin", -1, 1.0f, true);
            SetVelocityY(kClimbJumpRise);
            if (m_pPhysics) m_pPhysics->m_pendingMove.x -= facing;
            m_stateFlags &= ~kStateFlagJumpHold;
        }
        return;
    }
    // A jump while a push runs kicks off the wall along the push.
    if (m_wallPush > 0.0f) FaceRight();
    else FaceLeft();
    m_stateFlags &= ~(kStateFlagAirControl | kStateFlagFacingLocked);
    m_stateFlags |= kReaperWallGrabBit;
    // A locked push has had its facing and flags set above but gets no kick rise, no sound and no
    // reset of the climb count.
    if (m_wallPushLock != 0) return;
    m_stateFlags &= ~kStateFlagJumpHold;
    SetVelocityY(kKickRise);
    tqEnv* env = GetGameEnv();
    if (env && env->m_physicsWorld && m_pPhysics) {
        const qzVec3 half = m_pPhysics->GetHalfExtents();
        // Opposite to the push is the wall side. Shifting a box of the body's size 0.1 that way
        // makes it meet the wall just left, to learn whether the kick needs the metal sound.
        const float back = m_wallPush > 0.0f ? -1.0f : 1.0f;
        qzBox box;
        box.Set(Centre() + qzVec3(back * 0.1f, 0.0f, 0.0f), half.x, half.y, 1.0f);
        qzAabbQueryResult found;
        env->m_physicsWorld->QueryAABB(box, kWallCategories, found, true);
        bool metal = false;
        for (uint32_t i = 0; i < std::min(found.m_count, qzAabbQueryResult::kMaxFound); ++i) {
            metal = metal || (found.m_found[i] && found.m_found[i]->HasFlag(0x200u));
        }
        if (metal) PlaySound(kSoundKickMetal);
    }
    // A kick starts the count anew. With the count at 0, OnStateUpdate allows the next grab once
    // the rise slows to 5.
    m_climbCount = 0;
}

// Driven by properties of the animation: climb raises the body, offWall drops away from the wall,
// and neither holds it still. The frame numbers below belong to the wallClimb sequence, so
// changing that sequence means checking them.
void btVorozerOstrel::UpdateClimb(float dt) {
    qzAnimComponent* anim = m_pAnim;
    if (!anim) return;
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    const uint8_t touching = m_pPhysics ? m_pPhysics->m_touchingFlags : 0;
    if (anim->GetPropertyBool("aerial")) m_stateFlags &= ~kStateFlagJump;
    if (anim->IsSequence("wallClimb") && anim->IsPlaying()) {
        m_climbTime += dt;
        if (anim->GetPropertyBool("offWall")) {
            // Fires once, because the speed it sets is no longer zero on the next pass. Armour bit
            // 0x1 lowers the hop from 8 to 2.
            if (GetVelocity().y == 0.0f && !(touching & (kTouching_Down | kTouching_Up))) {
                SetVelocityY((m_armour & 0x1) ? 2.0f : 8.0f);
                PlaySound(kSoundHop);
            }
            m_tween.Advance(dt);
            // The drift off the wall fades with the tween: 12 at value 0, 6 at 0.5 and none at 1.
            if (m_pPhysics) m_pPhysics->m_pendingMove.x -= facing * 12.0f * (1.0f - m_tween.m_value);
            SetGravityY(m_gravity);
            if (IsGrounded()) {
                UpdateRunInput();
                return;
            }
        } else if (anim->GetPropertyBool("climb")) {
            SetVelocityY(kClimbSpeed);
            m_stateFlags |= kStateFlagAttack;
        } else {
            SetVelocityY(0.0f);
        }
        tqEnv* env = GetGameEnv();
        const int32_t frame = anim->GetFrameIndex();
        // Each skip tests that the frame is still earlier, so it only moves the animation forward:
        // a ceiling leads to frame 6, the top of the view to 7 and pressing down to 8.
        if ((touching & kTouching_Up) && frame < 6) {
            anim->SetFrame(6);
        } else if (env && env->m_camera && frame < 7 &&
                   env->m_camera->IsAboveView(Centre() + qzVec3(0.0f, 3.2f, 0.0f), 0.0f, 1.0f)) {
            anim->SetFrame(7);
        }
        if (IsDownPressed() && anim->GetFrameIndex() < 8) anim->SetFrame(8);
    }
    if (anim->IsSequence("wallClimbEnd")) {
        if (IsGrounded()) UpdateRunInput();
        else if (!anim->IsPlaying()) m_stateMachine.RequestState(kStateSpinLeap);
        return;
    }
    if (!anim->IsPlaying()) {
        m_stateMachine.RequestState(kStateFall);
        return;
    }
    if (!anim->GetPropertyBool("climb")) return;
    bool spikedLow = false, spikedHigh = false;
    // Reset because the two probes only raise it. The result is saved in m_wallRise, so a leap off
    // a rising wall keeps that wall's speed.
    m_wallRiseSeen = 0.0f;
    const bool low = WallAhead(0.0f, &spikedLow), high = WallAhead(1.1f, &spikedHigh);
    m_wallRise = m_wallRiseSeen;
    if ((spikedLow || spikedHigh) && IsVulnerable()) {
        m_stateFlags &= kKeptStateFlags;
        // Health above 8 gives the hurt state; 8 or less goes straight to the death launch.
        m_stateMachine.RequestState(m_combat.m_health > 8.0f ? int32_t(kStateSpikeHurt) : int32_t(kStateDeathLaunch));
        return;
    }
    // Both probes missing means the wall has ended. Early in the climb the fighter leaps at once;
    // later the wallClimbEnd animation plays first and its end starts the leap.
    if (low || high) return;
    if (m_climbTime <= kEarlyWallEnd) {
        m_stateMachine.RequestState(kStateSpinLeap);
    } else {
        m_stateFlags &= ~kStateFlagJump;
        PlayAnim("wallClimbEnd", 1, 1.0f, true);
    }
}

void btVorozerOstrel::UpdateLeap(float dt) {
    m_spinTime += dt;
    // Attacks and steering open only after 1/15 second of the leap.
    if (m_spinTime >= 1.0f / 15.0f) m_stateFlags |= kStateFlagAttack | kStateFlagAirControl;
    const float vy = GetVelocity().y;
    if (TouchingCeiling() && vy > 0.0f) {
        // A time of 1 lies beyond the 0.4 second window, so bumping the ceiling ends the driven
        // rise and the next frames leave the speed to gravity.
        m_spinTime = 1.0f;
        m_tween.m_t = 1.0f;
        m_stateFlags |= kReaperWallGrabBit;
    } else if (m_spinTime <= 0.4f) {
        m_tween.Advance(dt);
        // Rise without the armour bit, on a still wall: 30.8 at tween value 0, 15.8 at 0.5 and 0.8
        // at 1. The speed of a moving wall is added throughout.
        SetVelocityY(m_wallRise + 0.8f + (1.0f - m_tween.m_value) * ((m_armour & 0x1) ? 32.0f : 30.0f));
        if (m_tween.IsDone()) m_stateFlags |= kReaperWallGrabBit;
    } else if (vy <= 4.0f) {
        m_stateFlags |= kReaperWallGrabBit;
        if (m_pAnim) m_pAnim->m_speed = 1.0f;
    }
    if (IsGrounded()) {
        UpdateRunInput();
        return;
    }
    if (GetVelocity().y <= -24.0f) {
        m_climbCount = 0;
        m_stateFlags |= kReaperWallGrabBit;
        m_stateMachine.RequestState(kStateFall);
    }
}

void btVorozerOstrel::ShedCloak() {
    tqEnv* env = GetGameEnv();
    // Waits until the body has slowed to 2 or less upward. Playing deathFall ends the getHit
    // sequence, so the cloak comes off once though this is called on each update.
    if (!env || !m_pAnim || !m_pAnim->IsSequence("getHit") || GetVelocity().y > 2.0f) return;
    auto* cloak = new AnimEffect(env, GetPosition() + m_pAnim->m_localOffset, kCloakBank, "deathCloak",
                                 m_pAnim->m_sprite.m_palette);
    if (IsFacingLeft()) cloak->FaceLeft();
    qzEntity::AddChild(env->GetRootEntity(), cloak);
    PlayAnim("deathFall", 1, 1.0f, true);
}

void btVorozerOstrel::StartSpecialMove(int32_t kind) {
    if (kind != kMoveAttack && kind != kMoveSpecial) return;
    // A target kept by the grace time counts too. On the ground the standing slash is used even
    // with a target.
    if (m_hasTarget && !IsGrounded()) {
        m_stateFlags |= kStateFlagFacingLocked;
        m_stateMachine.RequestState(kStateDashSlash);
    } else {
        m_stateMachine.RequestState(kStateSlash);
    }
}

void btVorozerOstrel::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    BattleFighter::OnAttackLanded(victim, flags);
    if (GetState() != kStateDashSlash) return;
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    // The order matters, as an answer may carry several flags: record, deflect and repelled are
    // handled before the lethal bit is looked at. A flag value of 0x1 bounces the fighter off,
    // while 0x200 alone lets the dash carry on through the victim.
    if (flags & kReaperResponseRecord) {
        if (victim) victim->AddDamageTimeout({kReaperRecordTime, m_combat.GetAttackHitInfo().attackId});
        m_knockback.SetVelocity(0.0f);
    } else if (flags & kReaperResponseDeflect) {
        FlipFacing();
        // facing was read before the flip, so its negative is the new direction; the dash
        // continues back the way it came at the same slope.
        m_dashDir.x = -facing;
    } else if (flags & (kReaperResponseRepelled)) {
        m_pPhysics->m_pendingMove.x -= facing * kReboundStep;
        m_stateMachine.RequestState(kStateRebound);
        if (victim) victim->AddDamageTimeout({kReaperReboundTimeout, m_combat.GetAttackHitInfo().attackId});
    } else if (!(flags & kReaperResponseLethal)) {
        if (m_pPhysics) m_pPhysics->m_pendingMove.x -= facing * kReboundStep;
        m_stateMachine.RequestState(kStateRebound);
        m_knockback.SetVelocity(0.0f);
    } else {
        if (victim) victim->AddDamageTimeout({kReaperLethalTimeout, m_combat.GetAttackHitInfo().attackId});
        m_knockback.SetVelocity(0.0f);
    }
}

void btVorozerOstrel::OnStateEnter() {
    const int32_t state = GetState();
    if (!IsOwnState(state)) {
        // The base enters the state first, and the grab, jump and push settings are then applied
        // on top of its result.
        BattleFighter::OnStateEnter();
        if (state == kStateFall) {
            m_stateFlags |= kReaperWallGrabBit;
            PlayAirSequence(1);
            if (m_coyoteTimer > 0.0f) m_stateFlags |= kStateFlagJump;
            // A fall that carries a push starts without steering; UpdateAirPush gives it back on
            // its first pass in the air.
            if (m_wallPush != 0.0f) m_stateFlags &= ~(kStateFlagAirControl | kStateFlagFacingLocked);
        } else if (state == kStateJump) {
            EnterJump();
        }
        return;
    }
    m_enterPrevState = m_stateMachine.m_prevState;
    switch (state) {
        case kStateSlash:
            FaceHeldDirection();
            UpdateHitMask();
            // Assigned, not merged, as in the other own states: permissions from the state before
            // do not carry over.
            m_stateFlags = kSlashFlags;
            PlayAnim("slashStanding", 1, m_attackAnimSpeed, true);
            SetupAttackShape(kHits[kHitSlash], false);
            PlaySound(kSoundSlash);
            break;
        case kStateDashSlash: {
            m_attackBuffer = 0;
            UpdateHitMask();
            m_stateFlags = kDashFlags;
            // The target may lie behind, so the fighter turns toward it before the dash direction
            // is taken from the facing.
            if (m_reversed || m_targetKept) {
                if (m_targetPoint.x < Centre().x) FaceLeft();
                else FaceRight();
            }
            const float facing = IsFacingLeft() ? -1.0f : 1.0f;
            m_dashDir = qzVec3(facing, IsTargetAbove() ? kDashSlope : -kDashSlope, 0.0f);
            PlayAnim("dashSlashStart", 1, 1.0f, true);
            m_tween.Init(17, kDashTween);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            SetupAttackShape(kHits[kHitDash], false);
            // The body hangs still through the wind-up. Gravity comes back in EndDash, and in
            // OnStateExit for dashes that end another way.
            SetVelocity(qzVec3());
            SetGravityY(0.0f);
            PlaySound(kSoundSlash);
            break;
        }
        case kStateRebound:
            m_runSpeed = 0.0f;
            m_stateFlags = kReboundFlags;
            SetVelocityY(18.0f);
            m_tween.Init(qzTween::kLinear, (m_armour & 0x1) ? 0.4333f : 0.3f);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            SetGravityY(m_gravity);
            m_spinTime = 0.0f;
            PlayAnim("spin", -1, 2.0f, true);
            break;
        case kStateWallClimb: {
            ++m_climbCount;
            m_stateFlags = kClimbFlags;
            PlayAnim("wallClimb", 1, 1.0f, true);
            // The push for a possible kick is stored now, pointing away from the wall. OnStateExit
            // clears it unless the climb ends in a jump.
            m_wallPush = IsFacingLeft() ? kClimbPush : -kClimbPush;
            m_wallPushTime = 0.0f;
            m_wallPushLock = 0;
            SetVelocityY(0.0f);
            SetGravityY(0.0f);
            PlaySound(kSoundGrab);
            SetupAttackShape(kHits[kHitClimb], false);
            m_spinTime = 0.0f;
            m_climbTime = 0.0f;
            m_wallRise = 0.0f;
            m_tween.Init(17, kClimbTween);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            // Must be paired with the removal in OnStateExit, or the body would go on meeting
            // these categories after the climb.
            if (m_pPhysics) m_pPhysics->AddMaskBits(kReaperClimbBodyBits);
            break;
        }
        case kStateSpinLeap:
            m_stateFlags = kLeapFlags;
            PlaySound(kSoundHop);
            PlayAnim("spin", -1, 2.0f, true);
            m_wallPush = 0.0f;
            m_wallPushLock = 0;
            m_wallPushTime = 0.0f;
            m_jumpBuffer = 0;
            m_tween.Init(17, (m_armour & 0x1) ? 0.4167f : 0.3f);
            m_tween.m_start = 0.0f;
            m_tween.m_change = 1.0f;
            SetVelocityY(18.0f);
            // Only a leap straight from a climb keeps the measured wall speed; any other would
            // rise with a stale value.
            if (m_enterPrevState != kStateWallClimb) m_wallRise = 0.0f;
            SetGravityY(m_gravity);
            m_spinTime = 0.0f;
            break;
        case kStateDashLand:
            m_stateFlags = kLandFlags;
            PlayAnim("dashSlashLand", 1, -1.0f, true);
            m_runSpeed = IsFacingLeft() ? -m_tuning[0] : m_tuning[0];
            PlaySound(kSoundDashLand);
            m_wallPush = 0.0f;
            break;
        default: break;
    }
}

void btVorozerOstrel::UpdateAirPush(float dt) {
    if (m_wallPush == 0.0f || !m_pPhysics) {
        m_stateFlags |= kStateFlagAirControl;
        return;
    }
    m_wallPushTime += dt;
    if (m_wallPushLock == 0) {
        // Holding against the push makes it fade faster. Both clamps stop at 0, so the decay
        // cannot turn the push around, and a locked push does not fade.
        const bool against = m_wallPush > 0.0f ? IsLeftHeld() : IsRightHeld();
        const float decay = (kPushDecay + (against ? kPushHeldDecay : 0.0f)) * dt;
        m_wallPush = m_wallPush > 0.0f ? std::fmax(0.0f, m_wallPush - decay) : std::fmin(0.0f, m_wallPush + decay);
    }
    const bool blocked = m_pPhysics->IsTouchingX(m_wallPush);
    // The push ends at the speed m_tuning[0] or when the body touches something that way. If
    // m_tuning[0] were 8, a push of 9 would still move the body and one of 8 would end.
    if (std::fabs(m_wallPush) > m_tuning[0] && !blocked) {
        m_pPhysics->m_pendingMove.x += m_wallPush;
    } else {
        m_wallPush = 0.0f;
    }
    m_stateFlags |= kStateFlagAirControl;
}

void btVorozerOstrel::UpdateSlash(float dt) {
    const bool ended = !m_pAnim || !m_pAnim->IsPlaying();
    if (IsGrounded()) {
        ResetRunFlag();
        m_wallPush = 0.0f;
        m_stateFlags &= ~kStateFlagJump;
        if (m_pAnim && m_pAnim->GetPropertyBool("cancel")) m_stateFlags |= kStateFlagJump;
        // A jump buffered just before the slash turns it into a jumping slash: the animation
        // starts again and the jump state takes over. After 1/15 second, or with an air jump
        // already used, this no longer applies.
        if (GetTimeInState() < kReaperSlashJumpWindow && m_jumpBuffer > 0 && m_airJumps == 0) {
            PlayAnim("slashStanding", 1, m_attackAnimSpeed, true);
            m_jumpHeld = 1;
            m_stateFlags |= kStateFlagJumpHold | kStateFlagFacingLocked;
            PlaySound(m_jumpSound);
            m_stateMachine.RequestState(kStateJump);
            return;
        }
        // Written per sixtieth of a second: at dt 1/60 the amount is m_tuning[0] / 18, and it
        // scales with longer or shorter frames.
        ApplyConveyorSpeed(m_tuning[0] / 18.0f * 60.0f * dt);
        m_stateFlags |= kReaperSlashGroundBit;
        m_stateFlags &= ~(kStateFlagAirControl | kReaperWallGrabBit);
        if (ended) {
            m_stateFlags |= kStateFlagRun;
            m_stateMachine.RequestState(kStateIdle);
        }
        return;
    }
    UpdateAirPush(dt);
    m_stateFlags &= ~(kReaperSlashGroundBit | kStateFlagJump);
    if (ended) EndAirMove();
}

// Turns the dash into a fall that keeps its sideways drift as m_wallPush. The grace time is
// cleared as well, or FindTarget would bring the old target straight back.
void btVorozerOstrel::EndDash(float rise) {
    m_wallPush = m_dashDir.x * kDashPush;
    m_wallPushTime = 0.0f;
    SetGravityY(m_gravity);
    SetVelocity(qzVec3(0.0f, rise, 0.0f));
    m_hasTarget = 0;
    m_targetGrace = 0.0f;
    m_stateMachine.RequestState(kStateFall);
}

void btVorozerOstrel::UpdateDash(float dt) {
    const float t = GetTimeInState();
    if (t >= 0.2f) m_stateFlags |= kReaperWallGrabBit;
    if (t > 0.3f) CapAttackBuffer();
    if (m_pAnim && !m_pAnim->IsPlaying() && m_pAnim->IsSequence("dashSlashStart")) {
        PlayAnim(IsTargetAbove() ? "dashSlashUp" : "dashSlashDown", 1, 1.0f, true);
    }
    // Checked before any speed is set, so a dash that meets the floor lands at once, even during
    // the hold.
    if (IsGrounded()) {
        m_stateMachine.RequestState(kStateDashLand);
        return;
    }
    if (t < kDashHold) {
        SetVelocity(qzVec3());
        return;
    }
    if (TouchingCeiling() && m_dashDir.y > 0.0f) {
        EndDash(kCeilingRise);
        return;
    }
    // Speed falls from 36 at tween value 0 through 24 at 0.5 to 12 at 1. The tween waits for
    // kDashTweenDelay, so the dash keeps its full speed until then.
    const float speed = 12.0f + 24.0f * (1.0f - m_tween.m_value);
    SetVelocity(qzVec3(speed * m_dashDir.x, speed * m_dashDir.y, 0.0f));
    if (t > kDashTweenDelay) m_tween.Advance(dt);
    if (m_tween.IsDone()) EndDash(m_dashDir.y > 0.0f ? kEndRise : kEndDrop);
}

void btVorozerOstrel::UpdateRebound(float dt) {
    m_spinTime += dt;
    const float vy = GetVelocity().y;
    if (vy <= 4.0f && m_pAnim) m_pAnim->m_speed = 1.0f;
    if (m_spinTime >= 0.1333f || m_tween.IsDone()) m_stateFlags |= kStateFlagAirControl;
    if (m_spinTime > 0.2833f) CapAttackBuffer();
    if (m_spinTime < 0.3167f && !TouchingCeiling()) {
        m_tween.Advance(dt);
        // The bounce rises at 44.8 at first, 22.8 halfway through the tween and 0.8 at its end. A
        // ceiling or 0.3167 seconds stops this and leaves the rest to gravity.
        SetVelocityY((1.0f - m_tween.m_value) * 44.0f + 0.8f);
        if (m_tween.IsDone()) m_stateFlags |= kReaperWallGrabBit;
    } else if (vy <= 4.0f) {
        m_stateFlags |= kReaperWallGrabBit;
    }
    if (m_spinTime > 0.4667f) m_stateFlags |= kStateFlagAttack | kStateFlagRelic;
    // The first 0.05 seconds are ignored, so a bounce that starts on the floor can leave it.
    if (IsGrounded() && m_spinTime > 0.05f) {
        UpdateRunInput();
        return;
    }
    if (m_spinTime > ((m_armour & 0x1) ? 0.7f : 0.5667f)) {
        m_stateFlags |= kStateFlagAttack | kStateFlagRelic | kReaperWallGrabBit;
        m_stateMachine.RequestState(kStateFall);
    }
}

void btVorozerOstrel::OnStateUpdate() {
    const int32_t state = GetState();
    if (qzEntity::IsDead()) return;
    const float dt = m_stateMachine.m_lastDt;
    if (!IsOwnState(state)) {
        // Falls and jumps carry the push of a dash or a wall kick.
        if ((state == kStateFall || state == kStateJump) && !IsGrounded()) UpdateAirPush(dt);
        if (state == kStateFall) {
            PlayAirSequence(1);
            if (m_coyoteTimer <= 0.0f) m_stateFlags &= ~kStateFlagJump;
        } else if (state == kStateJump) {
            // Early in a jump attacks are held back and the take-off animation is left to play;
            // afterwards the rising pose and attacks are allowed.
            if (GetTimeInState() < 0.1333f) {
                CapAttackBuffer();
                StartChargeTimer();
            } else {
                PlayAirSequence(0);
                m_stateFlags |= kStateFlagAttack;
            }
            // After a climb without a kick the count is above 0, so this line does not reopen the
            // grab until a push runs or the count is reset.
            if ((m_climbCount == 0 && GetVelocity().y <= 5.0f) || m_wallPush != 0.0f) {
                m_stateFlags |= kReaperWallGrabBit;
            }
        }
        BattleFighter::OnStateUpdate();
        // Runs after the base update, so the cloak check sees the speed and animation it has left.
        if (state == kStateKnockedOut || state == kStateDeathLaunch) ShedCloak();
        return;
    }
    switch (state) {
        case kStateSlash: UpdateSlash(dt); break;
        case kStateDashSlash: UpdateDash(dt); break;
        case kStateRebound: UpdateRebound(dt); break;
        case kStateWallClimb: UpdateClimb(dt); break;
        case kStateSpinLeap: UpdateLeap(dt); break;
        case kStateDashLand:
            ApplyConveyorSpeed(m_tuning[0] / 20.0f * 60.0f * dt);
            if (!m_pAnim || !m_pAnim->IsPlaying()) {
                // Holding against the facing when the landing ends goes into a skid; otherwise the
                // fighter returns to idle with running allowed.
                const bool against = IsFacingLeft() ? IsRightHeld() : IsLeftHeld();
                if (against) {
                    m_stateMachine.RequestState(kStateSkid);
                } else {
                    m_stateFlags |= kStateFlagRun;
                    m_stateMachine.RequestState(kStateIdle);
                }
            }
            break;
        default: break;
    }
}

void btVorozerOstrel::OnStateExit() {
    // By now the machine already reports the new state, so the state being left is the previous
    // one.
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateDashSlash) {
        SetGravityY(m_gravity);
        return;
    }
    if (left == kStateSlash) return;
    if (left == kStateWallClimb) {
        // A jump needs the stored push for its kick. With any other exit it would drag the fighter
        // sideways in the air.
        if (GetState() != kStateJump) m_wallPush = 0.0f;
        SetGravityY(m_gravity);
        if (m_pPhysics) m_pPhysics->RemoveMaskBits(kReaperClimbBodyBits);
        m_offWallTime = 0.0f;
        return;
    }
    if (left == kStateSpinLeap) {
        SetGravityY(m_gravity);
        return;
    }
    BattleFighter::OnStateExit();
}
