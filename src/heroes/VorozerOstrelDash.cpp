// The reaper's dash-slash targeting: every control step the defence shapes ahead are scanned for one the dash
// slash could strike along its diagonal, the chosen one is marked with a glow, and a lost target is kept for a
// moment so that a press just after it flickered out still dashes.
#include <algorithm>
#include <cmath>

#include "bosses/GigaEnchantressBoss.h"
#include "bosses/GigaKestrinBoss.h"
#include "combat/AnimEffect.h"
#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/CombatManager.h"
#include "heroes/VorozerOstrel.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

namespace {
constexpr uint32_t kUpMask = 5, kDownMask = 0x11a07, kGiantMask = 0x8000;
constexpr float kSearchAbove = 4.0f, kSearchBelow = 7.2f;
constexpr float kFastRise = 10.0f;
constexpr float kGroundProbeDepth = 2.2f, kGroundProbeHalfHeight = 1.6f;
constexpr float kNearGroundMaxY = 4.0f, kNearGroundTopMargin = 3.45f;
constexpr float kStrikeStep = 1.6f;
constexpr int kStrikeSteps = 4;
const qzVec3 kStrikeHalf(2.0f, 1.7f, 1.0f);
constexpr float kViewMargin = 1.6f;
constexpr int32_t kProbeKind = 28;
constexpr float kGlowAngle = 1.134464f;
constexpr float kGlowMinHalfWidth = 0.6f, kGlowGap = 0.8f;
constexpr float kWideGlowDepth = -2.0f;
constexpr int32_t kGlowOutroKind = 28;

// Touching edges count as overlap, because both comparisons are inclusive. Depth is ignored, so
// the z half extents of 1.0 used by the callers have no effect here.
bool Overlap(const qzVec3& c1, const qzVec3& h1, const qzVec3& c2, const qzVec3& h2) {
    return std::fabs(c1.x - c2.x) <= h1.x + h2.x && std::fabs(c1.y - c2.y) <= h1.y + h2.y;
}

// Three parallel rays from the body's corners along the path: the smallest fraction that meets level collision.
struct PathTrace {
    // Keeps the rays from being cast again for later boxes in the same scan. A fraction of 1.0
    // means the whole reach is free, which is also the answer when there is no physics world.
    bool done = false;
    float fraction = 1.0f;
};
}  // namespace

bool VorozerOstrel::IsDashGlowVisible() const { return m_glowShown != 0; }

// Runs in a fixed order: save the old lock, clear it, scan both defence lists, update the glow,
// then fall back on the old lock if nothing was found. The glow is decided before the fallback, so
// it goes out at once while the lock itself lingers.
void VorozerOstrel::FindDashSlashTarget(float dt) {
    const int32_t state = GetState();
    // Returning before anything is cleared leaves the target, the aim and the remaining grace time
    // frozen while the slash is under way.
    if (state == kStateDashSlash && !m_stateMachine.m_requestPending) return;
    if (state == kStateBlinkSlash && !Playing("blinkSlashIntro")) return;

    // These copies must be taken before the reset below: they tell a new target from a kept one,
    // and they are what the grace period restores.
    const uint8_t prevLocked = m_dashTargetLocked, prevUp = m_dashTargetUp;
    const qzVec3 prevTarget = m_dashTarget, prevHalf = m_dashTargetHalfExtents;
    const float prevTop = m_dashTargetTop, prevAim = m_dashAimX;
    CombatCore* const prevId = m_dashTargetId;
    m_dashGraceUsed = 0;
    // The direction is not cleared along with the lock, so when a target is lost HideDashSlashGlow
    // still picks the outro for the way it was marked.
    m_dashTargetLocked = 0;
    m_dashTarget = qzVec3();
    m_dashTargetTop = 0.0f;

    // Holding the direction opposite to the facing wins, so the search can look behind the hero
    // before he turns. With both directions held, the opposite one is still taken.
    float aim = IsFacingLeft() ? -1.0f : 1.0f;
    if (IsLeftHeld() && !IsFacingLeft()) aim = -1.0f;
    else if (IsRightHeld() && IsFacingLeft()) aim = 1.0f;
    m_dashAimX = aim;

    tqEnv* env = GetGameEnv();
    CombatManager* manager = env ? env->m_pCombatManager : nullptr;
    qzPhysicsWorld* world = env ? env->m_physicsWorld : nullptr;
    const qzVec3 pos = GetPosition();
    const qzVec3 feet(pos.x, pos.y - SpriteHeight(), pos.z);
    // The manager comes from env, so env is non-null throughout this block. The world and the
    // camera may still be null and are checked where they are used.
    if (manager) {
        HitInfo probe;  // a fresh attack id
        probe.desc.attackKind = kProbeKind;
        probe.playerIndex = m_playerIndex;
        probe.desc.source = this;
        // The search box extends only to the side aimed at. Vertically its centre is 1.6 below pos
        // with a half height of 5.6, which gives 4.0 above and 7.2 below.
        const float searchMinX = aim > 0.0f ? pos.x : pos.x - kDashReach;
        const qzVec3 searchCentre(searchMinX + kDashReach / 2.0f, pos.y + (kSearchAbove - kSearchBelow) / 2.0f, 0.0f);
        const qzVec3 searchHalf(kDashReach / 2.0f, (kSearchAbove + kSearchBelow) / 2.0f, 1.0f);
        const qzVec3 bodyHalf = m_pPhysics ? m_pPhysics->GetHalfExtents() : qzVec3(0.8f, 1.6f, 1.0f);
        // Rays start slightly inside the body's corners: the fallback extents of 0.8 by 1.6 give
        // 0.6 by 1.55.
        const float w = bodyHalf.x - 0.2f, h = bodyHalf.y - 0.05f;
        const float vy = GetVelocity().y;

        // Ground probe and traces run on first need and at most once per call. Position and aim
        // stay fixed during the scan, so their results hold for every box.
        bool groundProbed = false, nearGround = false;
        PathTrace upTrace, downTrace, nearTrace;
        // A giant boss's body stands in the way of a dash like level collision.
        const uint32_t giant = GigaKestrinBoss::s_instance || GigaEnchantressBoss::GetIfExists() ? kGiantMask : 0;
        // The cached fraction ignores later arguments, so each PathTrace must always be used with
        // the same mask and direction.
        auto trace = [&](PathTrace& t, uint32_t mask, bool up) {
            mask |= giant;
            if (t.done) return t.fraction;
            t.done = true;
            if (!world) return t.fraction;
            const qzVec3 end(kDashReach * aim, up ? kDashReach * kDashSlope : -kDashReach * kDashSlope, 0.0f);
            // Two corners on the side the dash moves towards, plus the leading corner on the other
            // side. The trailing corner opposite them gets no ray.
            const qzVec3 offsets[3] = {up ? qzVec3(w, h, 0.0f) : qzVec3(w, -h, 0.0f),
                                       up ? qzVec3(-w, h, 0.0f) : qzVec3(-w, -h, 0.0f),
                                       up ? qzVec3(w * aim, -h, 0.0f) : qzVec3(w * aim, h, 0.0f)};
            for (const qzVec3& o : offsets) {
                qzRayCastResult hit;
                world->RayCast(hit, pos + o, pos + o + end, mask, 0);
                // The most obstructed ray decides: hits at 0.8 and 0.5 leave 0.5, so the body
                // stops where its first corner would.
                if (hit.m_hit) t.fraction = std::min(t.fraction, hit.m_closestFraction);
            }
            return t.fraction;
        };
        auto freeEnd = [&](float f, bool up) {
            return pos + qzVec3(f * kDashReach * aim, (up ? 1.0f : -1.0f) * f * kDashReach * kDashSlope, 0.0f);
        };
        // The empty box is only a placeholder; the view tests further down run only when there is
        // a camera.
        const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : qzBox();

        float bestDistance = 0.0f;
        auto scan = [&](const qzList<CombatShape>& list) {
            list.ForEach([&](CombatShape* shape) {
                if (!(shape->m_teamMask & 0x6) || !shape->m_pOwner) return;
                CombatCore* core = shape->m_pOwner;
                if (core == &m_combat) return;
                for (const qzBox* box : shape->m_boxes) {
                    // A box is skipped only when both centre coordinates are exactly zero; one at
                    // x 0 and y 5 is still considered.
                    if (!box || (box->m_centre.x == 0.0f && box->m_centre.y == 0.0f)) continue;
                    if (!Overlap(box->m_centre, box->m_halfExtents, searchCentre, searchHalf)) continue;
                    if (core->HasDamageTimeout(probe.attackId) || core->FilterHit(probe) == 0) continue;
                    if (box->m_kind > 1) {
                        qzLog("Warning! Can't Dash slash Target because non-AABB Collision\n");
                        continue;
                    }
                    const qzVec3& c = box->m_centre;
                    const qzVec3& he = box->m_halfExtents;
                    const float top = c.y + he.y, bottom = c.y - he.y;
                    bool up = true;
                    bool useNear = false;
                    qzVec3 nearEnd;
                    // Anything whose top is not at least kBelowThreshold under the hero starts as
                    // an upward candidate. The near-ground case below can still turn it downward,
                    // unless he is rising at 10 or faster.
                    if (top <= pos.y - kBelowThreshold) {
                        up = false;
                    } else if (vy < kFastRise) {
                        if (!groundProbed) {
                            groundProbed = true;
                            if (world) {
                                qzBox probeBox;
                                // Covers from 3.8 to 0.6 below pos at half the body's width, so
                                // ground beside the hero does not count.
                                probeBox.Set(qzVec3(pos.x, pos.y - kGroundProbeDepth, 0.0f), bodyHalf.x / 2.0f,
                                             kGroundProbeHalfHeight, 1.0f);
                                nearGround = world->TestAABB(probeBox, kUpMask);
                            }
                        }
                        if (nearGround) {
                            const float f = trace(nearTrace, kDownMask, false);
                            nearEnd = pos + qzVec3(f * kDashReach * aim, f * kDashReach * kDashSlope, 0.0f);
                            if (nearEnd.y < kNearGroundMaxY && top < nearEnd.y + kNearGroundTopMargin) {
                                up = false;
                                // Makes the reach tests below measure against nearEnd instead of
                                // the end of the ordinary downward path.
                                useNear = true;
                            }
                        }
                    }
                    // Measured from the middle of the search box, not from the hero, so the
                    // preferred target lies about half the reach ahead and a little below him.
                    const float d = std::hypot(c.x - searchCentre.x, c.y - searchCentre.y);
                    if (m_dashTargetLocked) {
                        // Distance only ranks candidates of the same direction, and a tie goes to
                        // the later one. An upward box at 3.0 replaces a downward one at 1.0,
                        // after which another upward box must be within 3.0. The best distance
                        // changes only once a box passes every test below, so a rejected near box
                        // never blocks a farther one.
                        if (up == (m_dashTargetUp != 0)) {
                            if (d > bestDistance) continue;
                        } else if (!up) {
                            continue;  // a downward candidate never replaces an upward one
                        }
                    }
                    // The strike box along the path must touch it.
                    const qzVec3 base = feet + (up ? qzVec3(1.5f * aim, 1.7f, 0.0f) : qzVec3(1.4f * aim, 0.8f, 0.0f));
                    bool strikes = false;
                    // Samples lie 0, 1.6, 3.2 and 4.8 further ahead. The box is 4.0 wide, so
                    // neighbouring samples overlap horizontally and leave no gap in x.
                    for (int step = 0; step < kStrikeSteps && !strikes; ++step) {
                        const float s = kStrikeStep * float(step);
                        const qzVec3 at = base + qzVec3(s * aim, (up ? 1.0f : -1.0f) * s * kDashSlope, 0.0f);
                        strikes = Overlap(at, kStrikeHalf, c, he);
                    }
                    if (!strikes) continue;
                    if (env->m_camera) {
                        const qzVec3 vmin = view.GetMin(), vmax = view.GetMax();
                        // A downward target must show at least 1.6 above the lower view edge, and
                        // any target must start at least 1.6 below the upper one. Sideways, the
                        // slightest overlap with the view is enough.
                        if (!up && top - kViewMargin < vmin.y) continue;
                        if (bottom + kViewMargin > vmax.y) continue;
                        if (c.x + he.x < vmin.x || c.x - he.x > vmax.x) continue;
                    }
                    const qzVec3 end = useNear ? nearEnd : freeEnd(trace(up ? upTrace : downTrace, up ? kUpMask : kDownMask, up), up);
                    const float nearEdge = aim > 0.0f ? c.x - he.x : c.x + he.x;
                    // Multiplying by aim makes overshoot positive on both sides: aiming left with
                    // the near edge at -6 and the path ending at -5 gives 1, so the box lies 1
                    // past the end.
                    if ((nearEdge - end.x) * aim > kReachMarginX) continue;
                    if (up && bottom > end.y + kReachMarginY) continue;
                    if (!up && top < end.y - kReachMarginY) continue;
                    m_dashTarget = c;
                    m_dashTargetHalfExtents = he;
                    m_dashTargetTop = top;
                    m_dashTargetUp = up ? 1 : 0;
                    m_dashTargetId = core;
                    m_dashStart = pos;
                    // Set inside the scan because the next candidate reads it to know that there
                    // is a target to beat. Each accepted box also refills the grace time.
                    m_dashTargetLocked = 1;
                    m_dashGraceTime = kDashGrace;
                    bestDistance = d;
                }
            });
        };
        // Both lists share the lock and the best distance, so a box in the second list has to beat
        // the winner of the first.
        scan(manager->m_firstDefenseList);
        scan(manager->m_secondDefenseList);
    }

    // Gates only the glow, sound and listener call. A target found while grounded, for instance,
    // stays locked without being marked.
    const bool show = m_dashTargetLocked && !IsGrounded() && (m_dashEnabled || (m_stateFlags & 0x10)) &&
                      m_inputEnabled && !(m_stateFlags & (1u << 20)) && !m_soulShotLauncher.IsBusy();
    if (show) {
        // After a grace frame the previous id is null, so finding the same target again counts as
        // new and replays the sound and intro.
        const bool newTarget = !prevLocked || prevId != m_dashTargetId || prevUp != m_dashTargetUp;
        if (m_dashTargetId && m_dashTargetId->m_pListener) m_dashTargetId->m_pListener->OnTargeted(&m_combat, 0);
        if (newTarget) {
            PlaySound(kSoundNewTarget);
            // Hiding has to come before showing: the outro copies are placed where the parts stand
            // now, and ShowDashSlashGlow then moves those parts.
            if (IsDashGlowVisible()) HideDashSlashGlow();
        }
        ShowDashSlashGlow(newTarget, m_dashTargetUp != 0, m_dashTarget, m_dashAimX, m_dashTargetHalfExtents);
    } else if (IsDashGlowVisible()) {
        HideDashSlashGlow();
    }

    // Each call passes the old lock on to the next until the time runs out: with 0.05 left and a
    // dt of 0.02, three calls keep it and the fourth drops it. The old aim returns too, even if
    // the player has since turned.
    if (!m_dashTargetLocked && m_dashGraceTime > 0.0f) {
        m_dashTargetLocked = prevLocked;
        m_dashTargetUp = prevUp;
        m_dashTarget = prevTarget;
        m_dashTargetHalfExtents = prevHalf;
        m_dashTargetTop = prevTop;
        m_dashAimX = prevAim;
        // Only the copied geometry outlives the loss. The core may no longer exist, so its pointer
        // is not carried over.
        m_dashTargetId = nullptr;
        m_dashGraceUsed = 1;
        m_dashGraceTime -= dt;
    }
}

// A new or hidden part starts with its intro, and the loop begins only once that has stopped
// playing. Calling this every step therefore does not restart either one. The part must not be
// null.
void VorozerOstrel::PlayGlowPart(qzAnimComponent* part, const char* intro, const char* loop, bool newTarget) {
    if (newTarget || !part->m_visible) {
        part->Play(intro, 1, 1.0f, true);
    } else if (!part->IsPlaying()) {
        part->Play(loop, -1, 1.0f, false);
    }
    part->SetVisible(true);
}

void VorozerOstrel::ShowDashSlashGlow(bool newTarget, bool up, const qzVec3& centre, float aimX,
                                      const qzVec3& halfExtents) {
    qzAnimComponent* first = m_dashGlow[0];
    qzAnimComponent* second = m_dashGlow[1];
    if (!first || !second) return;
    for (qzAnimComponent* part : m_dashGlow) {
        // Taking the absolute value first keeps the mirroring stable; otherwise the sign already
        // stored would flip it back on the next call.
        part->m_scale.x = -aimX * std::fabs(part->m_scale.x);
        if (m_pAnim) part->m_sprite.m_palette = m_pAnim->m_sprite.m_palette;
    }
    m_glowShown = 1;
    // A wide target gets one part at its centre. The second part is hidden without an outro, as it
    // may still be visible from a narrower box.
    if (halfExtents.x > kWideGlow) {
        m_glowParts = 1;
        first->m_position = centre;
        first->m_localOffset.z = kWideGlowDepth;
        PlayGlowPart(first, up ? "upIntro" : "downIntro", up ? "up" : "down", newTarget);
        second->SetVisible(false);
        return;
    }
    m_glowParts = 2;
    // A half width of 0.3 is raised to 0.6 and gives a radius of 1.4, so the two parts keep their
    // distance even around tiny targets.
    const float r = std::clamp(halfExtents.x, kGlowMinHalfWidth, kWideGlow) + kGlowGap;
    const float a = kGlowAngle * (-aimX) * (up ? 1.0f : -1.0f);
    // A unit vector, so the two parts sit on opposite sides of the centre, exactly twice r apart.
    const qzVec3 u(std::sin(a), std::cos(a), 0.0f);
    first->m_position = centre + u * r;
    second->m_position = centre - u * r;
    PlayGlowPart(first, up ? "upEndIntro" : "downTipIntro", up ? "upEnd" : "downTip", newTarget);
    PlayGlowPart(second, up ? "upTipIntro" : "downEndIntro", up ? "upTip" : "downEnd", newTarget);
}

void VorozerOstrel::HideDashSlashGlow() {
    m_glowShown = 0;
    tqEnv* env = GetGameEnv();
    const bool up = m_dashTargetUp != 0;
    // The names must pair with the intros chosen in ShowDashSlashGlow, which is why the part count
    // it stored is consulted here.
    const char* outros[2] = {m_glowParts == 1 ? (up ? "upOutro" : "downOutro") : (up ? "upEndOutro" : "downTipOutro"),
                             up ? "upTipOutro" : "downEndOutro"};
    for (int i = 0; i < 2; ++i) {
        qzAnimComponent* part = m_dashGlow[i];
        // With a wide glow the second part is already invisible, so it leaves no outro behind.
        if (!part || !part->m_visible) continue;
        part->SetVisible(false);
        if (!env) continue;
        // The outro plays on as a copy left where the part was.
        AnimEffect* fade = AnimEffect::AnimEffectOfKind(env, part->m_position, kGlowOutroKind);
        if (!fade) continue;
        if (fade->m_pAnim) {
            fade->m_pAnim->Play(outros[i], 1, 1.0f, true);
            fade->m_pAnim->m_scale.x = part->m_scale.x;
            if (m_pAnim) fade->m_pAnim->m_sprite.m_palette = m_pAnim->m_sprite.m_palette;
        }
        qzEntity::AddChild(env->GetRootEntity(), fade);
    }
}

// A negative variant lets the state choose: 0, the rising pose, in the two jump states and 1, the
// falling pose, otherwise. The lock is read with its grace period, so the aiming pose outlasts the
// glow.
void VorozerOstrel::PlayAirAnim(int32_t variant) {
    if (!m_pAnim || !m_inputEnabled) return;
    for (const char* busy : {"spin", "railGrindTrick1", "railGrindTrick2", "railGrindTrick3"}) {
        if (m_pAnim->IsSequence(busy)) return;
    }
    if (variant < 0) variant = GetState() == kStateJump || GetState() == kStateJumpResume ? 0 : 1;
    const bool locked = m_dashTargetLocked != 0;
    const char* name;
    if (!locked) name = variant == 0 ? "jumpRise" : "fall";
    else if (m_dashTargetUp) name = variant == 0 ? "dashSlashAimUpRise" : "dashSlashAimUpFall";
    else name = variant == 0 ? "dashSlashAimDownRise" : "dashSlashAimDownFall";
    // Starting only a different sequence lets repeated calls leave the running animation alone
    // instead of resetting it to its first frame.
    if (!m_pAnim->IsSequence(name)) PlayAnim(name, -1, 1.0f, false);
}
