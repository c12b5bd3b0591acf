/*
 * An enemy column slides out of a wall, floor or ceiling, stays out, shoots and slides back,
 * either on a timetable of phase lengths or when a hero comes near. Each living update takes off
 * last frame's sway, moves the column, lets the state logic act, adds new sway and only then
 * refits the hit boxes and the solid body. Time overshot in one timed phase is carried into the
 * next, so the timetable does not drift. The head has a combat core of its own, while hits on the
 * body have their damage zeroed. The bullet flies a waving line and can be sent back.
 */
#include "enemies/Tentacle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzOrientedBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kTentacleHalfPi = 1.5707964f;
constexpr float kTentacleCeilingShift = 5.6f;
constexpr float kTentacleTravelBeyondRoom = 7.0f;
constexpr float kTentacleWallInset = 4.16f;
constexpr uint32_t kTentacleWallRayMask = 7;
constexpr uint32_t kTentacleStandCategory = 0x10004;
constexpr float kTentacleHeadDepth = 2.0f, kTentacleSegmentDepthStep = 0.1f;
constexpr float kTentacleVerticalSegmentCount = 0.8f;  // the column's count runs in steps of this, its sprites in 3.2
// Added before the segment count is truncated, so a gap that is a hair under a whole number of
// steps still counts as whole.
constexpr float kTentacleCountSlack = 0.1f;
constexpr float kTentacleBodyHalfWidth = 0.7f, kTentacleHeadOverhang = 3.0f, kTentacleBodyHalfDepth = 2.0f;
constexpr float kTentacleSideHeadOverhang = 4.0f, kTentacleSideWallOverhang = 2.0f;
constexpr float kTentacleDefenseShrink = 0.9f;
// The gap is taken off only the height handed to the physics body, not the size remembered for
// comparison.
constexpr float kTentacleStandShrinkY = 0.2f, kTentacleStandRebuildGap = 0.001f;
constexpr int32_t kTentacleKindUnblockable = 29, kTentacleKindIgnoredA = 28, kTentacleKindIgnoredB = 27;
constexpr uint32_t kTentacleResponseBodyBlocked = 0x4a;
constexpr float kTentaclePoofStep = 1.6f, kTentaclePoofDelayMax = 0.2f;
const HitDesc kTentacleBulletHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};
constexpr int32_t kTentacleBulletKindSendBack = 5, kTentacleBulletKindDown = 4;
constexpr uint32_t kTentacleBulletReturnedFlag = 0x80000;
constexpr float kTentacleBulletSparkDelay = 0.1f;
constexpr float kTentacleBulletViewHalf = 1.5f;
constexpr float kTentacleBulletDepth = -0.75f;

// The fallback is used when there is no spawn point, no such key or an empty text. Text that is
// present but not a number goes through atof and gives 0, not the fallback.
float TentacleKey(qzSpawnPoint* spawnPoint, const char* key, float fallback) {
    const char* text = spawnPoint ? spawnPoint->GetProperty(key) : nullptr;
    return text && *text ? float(std::atof(text)) : fallback;
}
}  // namespace

Tentacle::Tentacle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation)
    : Enemy("Tentacle", env, spawnPoint, position), m_headCore(this) {
    // The node's rotation picks the wall: about a quarter turn one way is the right wall, the
    // other way the left. The narrow ranges take in rounded values such as 1.57.
    if (rotation > 1.5f && rotation < 1.6f) m_orientation = kFromRightWall;
    else if (rotation > -1.6f && rotation < -1.5f) m_orientation = kFromLeftWall;
    qzVec3 at = position;
    // The shift is made before anything is measured, so the travel ends, the home position and the
    // hit boxes all start from the shifted point.
    if (scale.y < 0.0f) at.y += kTentacleCeilingShift;
    SetPosition(at);
    m_transform.m_scale = scale;
    m_enemyFlags |= kFlagNoDeathEffect;
    m_objectType = OBJECTTYPE_TENTACLE;
    m_stateMachine.RequestState(kStateHidden);

    // The ends of its travel: beyond the room's top and bottom, or from the node into the wall it comes out of.
    qzBox room;
    // This box serves only when there is no camera to give the room's real bounds.
    room.Set(at, 20.0f, 12.0f, 10.0f);
    if (env->m_camera) room = env->m_camera->GetBoundsAt(at, false);
    if (m_orientation == kVertical) {
        m_outerPos = qzVec3(at.x, room.GetMax().y + kTentacleTravelBeyondRoom, at.z);
        m_innerPos = qzVec3(at.x, room.GetMin().y - kTentacleTravelBeyondRoom, at.z);
    } else {
        // A side column moves along x only, so both ends start at the node and just the inner x is
        // changed below.
        m_outerPos = m_innerPos = at;
        const bool right = m_orientation == kFromRightWall;
        const qzVec3 edge(right ? room.GetMax().x : room.GetMin().x, at.y, at.z);
        // Without a physics world, or when the ray meets nothing, the room's edge stands in for
        // the wall.
        float wallX = edge.x;
        if (env->m_physicsWorld) {
            qzRayCastResult ray;
            env->m_physicsWorld->RayCast(ray, at, edge, kTentacleWallRayMask, 0);
            // The fraction runs from the node to the room's edge. With the node at x 10, the edge
            // at 20 and a hit at 0.5, the wall is at 15 and a right-wall column hides at 19.16.
            if (ray.m_hit) wallX = at.x + (edge.x - at.x) * ray.m_closestFraction;
        }
        m_innerPos.x = right ? wallX + kTentacleWallInset : wallX - kTentacleWallInset;
    }

    // The sprites are drawn for the upright column, so the side ones are turned a quarter. The
    // parent link passes on position and scale but not rotation, which is why it is set by hand on
    // the head and on each segment.
    const float spriteTurn =
        m_orientation == kFromRightWall ? kTentacleHalfPi : (m_orientation == kFromLeftWall ? -kTentacleHalfPi : 0.0f);
    PaletteManager* palettes = PaletteManager::GetIfExists();
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("head", -1, 1.0f);
    m_pAnim->SetFrame(2);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kTentacleHeadDepth);
    m_pAnim->m_rotation = spriteTurn;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (palettes) m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPaletteIndex, true);
    AddComponent(m_pAnim, true);

    // The head's core is tied to the head sprite. The body's core gets no sprite, because its
    // boxes are built below and fitted by UpdateShapes.
    m_headCore.m_pHitSource = this;
    m_headCore.Init(env, m_pAnim, 1.0f, 2, 0);
    AddComponent(&m_headCore, false);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, nullptr, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    // One oriented box each for the body's attack and defence, resized every frame.
    for (CombatShape* shape : {static_cast<CombatShape*>(m_combat.m_pAttackShape),
                               static_cast<CombatShape*>(m_combat.m_pDefenseShape)}) {
        if (!shape) continue;
        shape->m_bKeepBoxes = 1;
        // Slot 0 is emptied before the new box goes in. m_attackBox and m_defenseBox then point at
        // the very boxes the shapes hold, so resizing through them changes the live shapes.
        shape->FreePrimitive(0);
        auto* box = new qzOrientedBox();
        box->Set(qzVec3(2.0f, 2.0f, 2.0f), at, qzQuat());
        shape->m_boxes[0] = box;
        (shape == m_combat.m_pAttackShape ? m_attackBox : m_defenseBox) = box;
    }

    // Key reads come before the shapes are sized: none of them moves the column.
    m_cycleTime = TentacleKey(spawnPoint, "TIME_CYCLE", m_cycleTime);
    // Each field is its own fallback, so a missing key leaves the default in place.
    m_cycleOffset = TentacleKey(spawnPoint, "TIME_CYCLE_OFFSET", m_cycleOffset);
    m_shotTime = TentacleKey(spawnPoint, "SHOT_TIME", m_shotTime);
    m_triggerRangeX = TentacleKey(spawnPoint, "TRIGGER_RANGE_X", m_triggerRangeX);
    m_triggerRangeY = TentacleKey(spawnPoint, "TRIGGER_RANGE_Y", m_triggerRangeY);
    m_enterSpeed = TentacleKey(spawnPoint, "VEL_ENTER", m_enterSpeed);
    m_exitSpeed = TentacleKey(spawnPoint, "VEL_EXIT", m_exitSpeed);
    m_timeEnter = TentacleKey(spawnPoint, "TIME_ENTER", m_timeEnter);
    m_timeExit = TentacleKey(spawnPoint, "TIME_EXIT", m_timeExit);
    m_timeIdle = TentacleKey(spawnPoint, "TIME_IDLE", m_timeIdle);
    m_timeOff = TentacleKey(spawnPoint, "TIME_OFF", m_timeOff);
    m_timeOffset = TentacleKey(spawnPoint, "TIME_OFFSET", m_timeOffset);
    m_swaySpeedX = TentacleKey(spawnPoint, "SIN_SPEED_X", m_swaySpeedX);
    m_swayDistX = TentacleKey(spawnPoint, "SIN_DISTANCE_X", m_swayDistX);
    m_swaySpeedY = TentacleKey(spawnPoint, "SIN_SPEED_Y", m_swaySpeedY);
    m_swayDistY = TentacleKey(spawnPoint, "SIN_DISTANCE_Y", m_swayDistY);
    m_idleVelX = TentacleKey(spawnPoint, "VEL_OVERRIDE_X", m_idleVelX);
    // For these two keys only presence counts; their value is never read.
    if (spawnPoint && spawnPoint->GetProperty("SHOOT")) m_canShoot = false;
    if (spawnPoint && spawnPoint->GetProperty("CANT_EXIT")) m_canExit = false;

    m_lastPos = at;
    // The boxes have to be fitted before the solid body is made, since its centre and size are
    // taken from the attack box.
    UpdateShapes();
    const qzVec3 standCentre = m_attackBox ? m_attackBox->m_centre : at;
    const qzVec3 attackHalf = m_attackBox ? m_attackBox->m_halfExtents : qzVec3(2.0f, 2.0f, 2.0f);
    // The same formula as in UpdateBodyBox, so the first update does not rebuild the body for
    // nothing. For an upright column the half width 0.7 becomes 0.35, and the height loses 0.2 at
    // each end.
    m_bodyBoxHalf = m_orientation == kVertical
                        ? qzVec3(attackHalf.x * 0.5f, attackHalf.y - kTentacleStandShrinkY, attackHalf.z)
                        : qzVec3(attackHalf.x, attackHalf.y * 0.5f, attackHalf.z);
    if (env->m_physicsWorld) {
        m_bodyBox = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, standCentre, m_bodyBoxHalf, nullptr, 0.0f, 0,
                                                    false);
        m_bodyBox->SetFilter(kTentacleStandCategory, 0);
        // Without gravity the body stays where UpdateBodyBox steers it instead of dropping away
        // from the column.
        m_bodyBox->m_gravity = qzVec3();
        m_bodyBox->m_pContactListener = this;
        AddComponent(m_bodyBox, true);
    }
    CreateCharacter();
    m_cullMode = 2;

    for (int32_t i = 0; i < kSegments; ++i) {
        auto* segment = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        segment->SetAnb(kBank);
        segment->Play("body", -1, 1.0f);
        if (palettes) segment->m_sprite.m_palette = palettes->GetPalette(kPaletteIndex, true);
        // The first segment sits one step behind the head, and each later one a step further
        // toward the hiding place. For the vertical column the sign of scale.y decides whether
        // that is down or up.
        const float step = kSegmentStep * float(i + 1);
        qzVec3 offset = m_pAnim->m_localOffset;
        if (m_orientation == kVertical) offset.y -= step * scale.y;
        else offset.x += m_orientation == kFromRightWall ? step : -step;
        // The offset is copied afresh from the head each time, so all segments share one depth, a
        // single step away from the head's, rather than stacking up.
        offset.z += kTentacleSegmentDepthStep;
        segment->m_localOffset = offset;
        segment->m_rotation = spriteTurn;
        segment->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(segment, true);
        m_segments[i] = segment;
    }
    UpdateSegments();
    // Cleared before the start state is chosen, because entering the out state adds the carried
    // time to it.
    m_shotPause = 0.0f;

    m_homePos = at;
    m_swayOffset = qzVec3();
    // Every tentacle keeps the level clock's timetable; the period leaves the hidden time out, as the shared
    // timetables have always been laid. Every time 0 leaves no period: it starts hidden.
    const float period = m_timeExit + m_timeEnter + m_timeIdle;
    // The remainder is walked through hidden, entering, out and exiting in turn. With off 2, enter
    // 1, idle 3 and exit 1 the period is 5; a clock sum of 9.5 leaves 4.5, less 2 and 1 is 1.5, so
    // the column starts out with 1.5 already spent.
    float r = period > 0.0f ? std::fmod(env->m_totalTime + m_timeOffset, period) : 0.0f;
    if (r <= m_timeOff) {
        m_timeOffset = r;
    } else {
        r -= m_timeOff;
        if (r <= m_timeEnter) {
            m_stateMachine.RequestState(kStateEntering);
        } else {
            r -= m_timeEnter;
            if (r <= m_timeIdle) {
                m_stateMachine.RequestState(kStateOut);
            } else {
                r -= m_timeIdle;
                m_stateMachine.RequestState(kStateExiting);
            }
        }
        // Up to here m_timeOffset was the node's shift against the level clock. From now on it is
        // the time already spent in the current phase, which PhaseTime adds to the state's own
        // time.
        m_timeOffset = r;
    }
    // Only a hanging column hides at the outer end, above the room; the upright one and both side
    // ones hide at the inner end.
    m_hiddenPos = (m_orientation == kVertical && IsHanging()) ? m_outerPos : m_innerPos;
}

// The head's core is a member of this class, so it is taken off the component list before it is
// destroyed.
Tentacle::~Tentacle() { RemoveComponent(&m_headCore); }

// The two reaches cancel at scale.y 1, leaving the position itself; at -1 they add up, and the
// point lies two reaches below. A side column's point is one reach out from its wall.
void Tentacle::GetTargetPoint(qzVec3& out) const {
    out = GetPosition();
    if (m_orientation == kVertical) out.y += kHeadReach * m_transform.m_scale.y - kHeadReach;
    else out.x += m_orientation == kFromRightWall ? -kHeadReach : kHeadReach;
}

// A tick is the frame in which the remainder of the clock wraps round. With a cycle of 2, going
// from 3.95 to 4.05 takes the remainder from 1.95 to 0.05, which is a tick; 4.05 to 4.15 is not.
// As the level clock is used, columns with equal cycle and offset tick together, and a frame of no
// length never ticks.
bool Tentacle::IsCycleTick() const {
    if (m_cycleTime <= 0.0f) return false;
    const float t0 = m_env->m_totalTime + m_cycleOffset;
    const float t1 = t0 + m_frameDt;
    return std::fmod(t1, m_cycleTime) < std::fmod(t0, m_cycleTime);
}

// The box is centred on the home position, not on where the column is now, so a hidden column
// watches the place it would come out at.
bool Tentacle::IsHeroPresent() const {
    return PlayerUtil::FindPlayerWithinBox(m_homePos + m_swayOffset, m_triggerRangeX, m_triggerRangeY) != nullptr;
}

float Tentacle::PhaseTime() const { return m_stateMachine.GetStateTime() + m_timeOffset; }

// The overshoot is stored before the next state is asked for, so that state finds it on entry. A
// phase of length 1 that ends at 1.03 hands on 0.03.
void Tentacle::EndPhase(float length, int32_t next) {
    m_timeOffset = std::max(PhaseTime() - length, 0.0f);
    RequestState(next);
}

// Tells how far the column has come out past the point: positive beyond it, negative while still
// short of it. For the right wall, out means smaller x, so a point at 10 and a column at 9.5 give
// 0.5. The untimed states use it to notice arrival at either end of the travel.
float Tentacle::AxisBeyond(const qzVec3& point) const {
    const qzVec3 at = GetPosition();
    switch (m_orientation) {
        case kFromRightWall: return point.x - at.x;
        case kFromLeftWall: return at.x - point.x;
        default: return IsHanging() ? point.y - at.y : at.y - point.y;
    }
}

qzVec3 Tentacle::MuzzleOffset() const {
    if (m_orientation == kVertical) return qzVec3(0.0f, kHeadReach * m_transform.m_scale.y, 0.0f);
    return qzVec3(m_orientation == kFromRightWall ? -kHeadReach : kHeadReach, 0.0f, 0.0f);
}

void Tentacle::Shoot() {
    // The bullet is hung on the root entity and not on the column, so it does not move with it.
    qzEntity::AddChild(m_env->GetRootEntity(), new TentacleBullet(m_env, GetPosition() + MuzzleOffset()));
}

void Tentacle::OnStateEnter() {
    const float ys = m_transform.m_scale.y;
    switch (GetState()) {
        case kStateHidden:
            m_velocity = qzVec3();
            SetPosition(m_hiddenPos);
            break;
        case kStateEntering:
            PlayCombatSound(&m_sound, kEnterSound);
            // These speeds carry an untimed column. In a timed one UpdateState overwrites the
            // position from the phase time, so they have no lasting effect there.
            if (m_orientation == kFromRightWall) m_velocity = qzVec3(-m_enterSpeed, 0.0f, 0.0f);
            else if (m_orientation == kFromLeftWall) m_velocity = qzVec3(m_enterSpeed, 0.0f, 0.0f);
            else m_velocity = qzVec3(0.0f, m_enterSpeed * ys, 0.0f);
            break;
        case kStateOut:
            m_velocity = qzVec3(m_idleVelX, 0.0f, 0.0f);
            // The sway is included because the next update starts by taking it off again. The out
            // state is also entered after each shot, so any drift from m_idleVelX goes back to the
            // home position then.
            SetPosition(m_homePos + m_swayOffset);
            PlayCombatSound(&m_sound, kOutSound);
            // The time carried into a timed stay counts as time already out.
            m_shotPause += m_timeOffset;
            m_timeOffset = 0.0f;
            break;
        // The shot state lasts no longer than its entry: it fires and asks for the out state
        // again. The time spent out survives in m_shotPause.
        case kStateShot:
            Shoot();
            RequestState(kStateOut);
            break;
        case kStateExiting:
            PlayCombatSound(&m_sound, kExitSound);
            if (m_orientation == kFromRightWall) m_velocity = qzVec3(m_exitSpeed, 0.0f, 0.0f);
            else if (m_orientation == kFromLeftWall) m_velocity = qzVec3(-m_exitSpeed, 0.0f, 0.0f);
            else m_velocity = qzVec3(0.0f, -m_exitSpeed * ys, 0.0f);
            break;
        case kStateDying:
            SpawnDeathPoofs();
            Enemy::OnStateEnter();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

// Poofs run from the head toward the hiding place: three at once at 0, 1.6 and 3.2 from the head,
// then two for each segment still showing, each with a random delay of up to 0.2. It relies on the
// count left by the last UpdateSegments.
void Tentacle::SpawnDeathPoofs() {
    qzVec3 along(0.0f, -m_transform.m_scale.y, 0.0f);
    if (m_orientation == kFromRightWall) along = qzVec3(1.0f, 0.0f, 0.0f);
    else if (m_orientation == kFromLeftWall) along = qzVec3(-1.0f, 0.0f, 0.0f);
    const qzVec3 head = GetPosition();
    auto poof = [this](const qzVec3& at, float delay) {
        AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, at, 0);
        effect->m_cullMode = 0;
        effect->m_delay = delay;
        qzEntity::AddChild(m_env->GetRootEntity(), effect);
    };
    for (float step : {0.0f, kTentaclePoofStep, 2.0f * kTentaclePoofStep}) poof(head + along * step, 0.0f);
    for (int32_t i = 0; i < m_visibleSegments && i < kSegments; ++i) {
        const qzVec3 at = m_segments[i]->m_position;
        poof(at, qzRandomRange(0.0f, kTentaclePoofDelayMax));
        poof(at + along * kTentaclePoofStep, qzRandomRange(0.0f, kTentaclePoofDelayMax));
    }
}

void Tentacle::UpdateFacing() {
    qzVec3& scale = m_transform.m_scale;
    if (m_orientation == kVertical) {
        FaceNearestPlayer(0.0f);
        FlipFacing();
        return;
    }
    const Player* hero = GetNearestPlayer();
    const float y = GetPosition().y;
    // A turned sprite's own x axis runs up and down the screen, so mirroring it in x makes it look
    // up or down. The two walls turn the sprite opposite ways, hence the opposite tests. With no
    // hero, or one at the same height, it stays unmirrored.
    const bool turned = hero && (m_orientation == kFromRightWall ? hero->GetPosition().y > y : hero->GetPosition().y < y);
    scale = qzVec3(turned ? -1.0f : 1.0f, 1.0f, 1.0f);
}

void Tentacle::UpdateSegments() {
    const qzVec3 at = GetPosition();
    float count = 0.0f;
    switch (m_orientation) {
        case kFromRightWall: count = (m_innerPos.x - at.x + kTentacleCountSlack) / kSegmentStep; break;
        case kFromLeftWall: count = (at.x - m_innerPos.x - kTentacleCountSlack) / kSegmentStep; break;
        default:
            // The count is the distance from the hidden end over the step. An upright column 8
            // above its inner end gives 8.1 / 0.8, about 10.1, so 10 segments show, or all of them
            // if there are fewer.
            count = IsHanging() ? (m_outerPos.y - at.y + kTentacleCountSlack) / kTentacleVerticalSegmentCount
                                : (at.y - m_innerPos.y + kTentacleCountSlack) / kTentacleVerticalSegmentCount;
            break;
    }
    // Nothing is clamped here. A negative count hides all segments, and one above kSegments just
    // shows them all, so other users of the count must bound it themselves.
    m_visibleSegments = int32_t(count);
    for (int32_t i = 0; i < kSegments; ++i) {
        qzAnimComponent* segment = m_segments[i];
        if (!segment) continue;
        // Palette and parameters are copied each time, so whatever colour effect the head shows
        // runs down the whole column.
        segment->m_sprite.m_palette = m_pAnim->m_sprite.m_palette;
        segment->m_paletteParams[0] = m_pAnim->m_paletteParams[0];
        segment->m_paletteParams[1] = m_pAnim->m_paletteParams[1];
        segment->SetVisible(i < m_visibleSegments);
    }
}

// Timed columns go by PhaseTime alone and ignore the hero; untimed ones go by the hero's presence
// and by the distance travelled.
void Tentacle::UpdateState() {
    const bool timed = IsTimed();
    switch (GetState()) {
        case kStateHidden:
            if (timed ? PhaseTime() >= m_timeOff : IsHeroPresent()) {
                if (timed) EndPhase(m_timeOff, kStateEntering);
                else RequestState(kStateEntering);
            }
            break;
        case kStateEntering:
            if (timed) {
                // A phase of no length counts as finished, which also avoids dividing by zero.
                // With an enter time of 2, a phase time of 0.5 puts the column a quarter of the
                // way out, so one that starts in mid-phase appears in the right place.
                const float k = m_timeEnter > 0.0f ? std::clamp(PhaseTime() / m_timeEnter, 0.0f, 1.0f) : 1.0f;
                SetPosition(m_hiddenPos + (m_homePos - m_hiddenPos) * k);
                if (PhaseTime() >= m_timeEnter) EndPhase(m_timeEnter, kStateOut);
            } else if (AxisBeyond(m_homePos) >= 0.0f) {
                RequestState(kStateOut);
            }
            break;
        case kStateOut: {
            const float t = m_stateMachine.GetStateTime();
            const bool shotDue = m_canShoot && m_shotTime > 0.0f && t > m_shotTime;
            if (timed) {
                // Leaving is tested before shooting, so a shot due in the last frame of the stay
                // is dropped. State time restarts after every shot, so the pause is added to get
                // the whole stay: with an idle time of 3 and shots at 1.02 and 1.02 again, the
                // column leaves 0.96 later.
                if (t + m_shotPause >= m_timeIdle) {
                    // EndPhase would not do here, as it knows nothing of the time kept in
                    // m_shotPause.
                    m_timeOffset = t + m_shotPause - m_timeIdle;
                    m_shotPause = 0.0f;
                    RequestState(kStateExiting);
                } else if (shotDue) {
                    m_shotPause += t;
                    RequestState(kStateShot);
                }
            } else if (m_canExit && !IsHeroPresent()) {
                m_shotPause = 0.0f;
                RequestState(kStateExiting);
            } else if (m_canShoot) {
                // An untimed column with a cycle shoots on the shared clock and ignores its shot
                // time. Without one, it shoots once its time out passes the shot time.
                if (m_cycleTime > 0.0f) {
                    if (IsCycleTick()) RequestState(kStateShot);
                } else if (shotDue) {
                    m_shotPause += t;
                    RequestState(kStateShot);
                }
            }
            break;
        }
        case kStateShot: break;
        case kStateExiting:
            if (timed) {
                const float k = m_timeExit > 0.0f ? std::clamp(PhaseTime() / m_timeExit, 0.0f, 1.0f) : 1.0f;
                SetPosition(m_homePos + (m_hiddenPos - m_homePos) * k);
                if (PhaseTime() >= m_timeExit) EndPhase(m_timeExit, kStateHidden);
            } else if (IsHeroPresent()) {
                // A hero coming back turns the column round from where it stands, without its
                // having to hide first.
                RequestState(kStateEntering);
            } else if (AxisBeyond(m_hiddenPos) <= 0.0f) {
                RequestState(kStateHidden);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

// The boxes reach from a little past the head to the hidden end, so they lengthen as the column
// comes out. An upright head at y 10 with its inner end at -5 gives a span from -5 to 13: centre
// 4, half height 9. UpdateBodyBox reads the result and must run afterwards.
void Tentacle::UpdateShapes() {
    if (!m_attackBox) return;
    const qzVec3 p = GetPosition();
    qzVec3 lo, hi;
    switch (m_orientation) {
        case kFromRightWall:
            lo = qzVec3(p.x - kTentacleSideHeadOverhang, p.y - kTentacleBodyHalfWidth, p.z - kTentacleBodyHalfDepth);
            hi = qzVec3(m_innerPos.x + kTentacleSideWallOverhang, p.y + kTentacleBodyHalfWidth, p.z + kTentacleBodyHalfDepth);
            break;
        case kFromLeftWall:
            lo = qzVec3(m_innerPos.x - kTentacleSideWallOverhang, p.y - kTentacleBodyHalfWidth, p.z - kTentacleBodyHalfDepth);
            hi = qzVec3(p.x + kTentacleSideHeadOverhang, p.y + kTentacleBodyHalfWidth, p.z + kTentacleBodyHalfDepth);
            break;
        default:
            if (IsHanging()) {
                lo = qzVec3(p.x - kTentacleBodyHalfWidth, p.y - kTentacleHeadOverhang, p.z - kTentacleBodyHalfDepth);
                hi = qzVec3(p.x + kTentacleBodyHalfWidth, m_outerPos.y, p.z + kTentacleBodyHalfDepth);
            } else {
                lo = qzVec3(p.x - kTentacleBodyHalfWidth, m_innerPos.y, p.z - kTentacleBodyHalfDepth);
                hi = qzVec3(p.x + kTentacleBodyHalfWidth, p.y + kTentacleHeadOverhang, p.z + kTentacleBodyHalfDepth);
            }
            break;
    }
    const qzVec3 centre = (lo + hi) * 0.5f;
    const qzVec3 half(std::fabs(hi.x - lo.x) * 0.5f, std::fabs(hi.y - lo.y) * 0.5f, std::fabs(hi.z - lo.z) * 0.5f);
    m_attackBox->Set(half, centre, qzQuat());
    if (m_defenseBox) {
        const bool vertical = m_orientation == kVertical;
        // The defence box is narrower than the attack box. The upright column keeps its full
        // length; a side one shrinks in length as well as thickness.
        const qzVec3 defense(half.x * kTentacleDefenseShrink, vertical ? half.y : half.y * kTentacleDefenseShrink, half.z);
        m_defenseBox->Set(defense, centre, qzQuat());
    }
}

void Tentacle::UpdateBodyBox() {
    if (!m_bodyBox || !m_attackBox) return;
    const qzVec3 target = m_attackBox->m_centre;
    const qzVec3 ah = m_attackBox->m_halfExtents;
    const qzVec3 half = m_orientation == kVertical ? qzVec3(ah.x * 0.5f, ah.y - kTentacleStandShrinkY, ah.z)
                                                   : qzVec3(ah.x, ah.y * 0.5f, ah.z);
    const float dt = m_frameDt;
    if (dt == 0.0f) m_bodyBox->SetPosition(target);
    else m_bodyBox->m_extraVelocity += (target - m_bodyBox->GetPosition()) * (1.0f / dt);
    if (half.x != m_bodyBoxHalf.x || half.y != m_bodyBoxHalf.y || half.z != m_bodyBoxHalf.z) {
        m_bodyBox->SetBoxHalfExtents(qzVec3(half.x, half.y - kTentacleStandRebuildGap, half.z));
        // The size is kept without the small gap taken off, because the test above compares it
        // with an untrimmed one. Storing the trimmed height would rebuild the box every frame.
        m_bodyBoxHalf = half;
    }
}

void Tentacle::OnStateUpdate() {
    // The mark lives from the hit until the next update, and GetHitResponse reads it to let the
    // body ignore a blow the head has taken.
    m_headHit = false;
    if (GetState() == kStateDying) {
        // The column went up in poofs with the head.
        for (qzAnimComponent* segment : m_segments) {
            if (segment) segment->SetVisible(false);
        }
        Enemy::OnStateUpdate();
        return;
    }
    // Last frame's sway comes off first so that the state logic compares the bare position with
    // the home and hidden ones. Left on, it would pile up frame after frame.
    SetPosition(GetPosition() + m_velocity * m_frameDt - m_swayOffset);
    UpdateFacing();
    UpdateSegments();
    UpdateState();
    const float t = m_localTime;
    m_swayOffset = qzVec3(std::sin(m_swaySpeedX * t) * m_swayDistX, std::sin(m_swaySpeedY * t) * m_swayDistY, 0.0f);
    SetPosition(GetPosition() + m_swayOffset);
    // Both fits come after the new sway, so the boxes and the solid body match the position that
    // is drawn.
    UpdateShapes();
    UpdateBodyBox();
    m_lastPos = GetPosition();
}

uint32_t Tentacle::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    // This kind gets no response from head or body unless the column is fully out.
    if (kind == kTentacleKindUnblockable && GetState() != kStateOut) return 0;
    if (hit.target == &m_headCore) {
        const uint32_t response = Enemy::GetHitResponse(hit);
        // The mark is set only if the base's response has its lowest bit, and not for these two
        // kinds, so after them the body goes on turning hits aside.
        if ((response & 1u) && kind != kTentacleKindIgnoredA && kind != kTentacleKindUnblockable) m_headHit = true;
        return response;
    }
    if (kind == kTentacleKindIgnoredA || kind == kTentacleKindIgnoredB) return 0;
    // The body turns hits aside while the head lives, unless the head took this frame's blow.
    if (m_headCore.GetHealthRatio() > 0.0f && !m_headHit) return kTentacleResponseBodyBlocked;
    return 0;
}

void Tentacle::AdjustDamage(HitInfo& hit) {
    // Damage to the body is zeroed before the base makes its own adjustments, so the base already
    // works from nothing.
    if (hit.target != &m_headCore) hit.desc.damage = 0.0f;
    Enemy::AdjustDamage(hit);
}

void Tentacle::OnKilled(HitInfo& hit) {
    // The solid body's filter and both cores' masks are cleared before the base handles the death,
    // so the column no longer blocks, strikes or is struck while it dies.
    if (m_bodyBox) m_bodyBox->SetFilter(0, 0);
    for (CombatCore* core : {&m_combat, &m_headCore}) {
        core->SetAttackMask(0);
        core->SetDefenseMask(0);
    }
    Enemy::OnKilled(hit);
}

// ---- The bullet ----

TentacleBullet::TentacleBullet(qzEnv* env, const qzVec3& position)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    SetPosition(position);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(Tentacle::kBank);
    m_pAnim->Play("bullet", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(Tentacle::kPaletteIndex, true);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kTentacleBulletDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    // These masks hold for the outward flight; the reflected state replaces both.
    m_combat.SetAttackMask(13);
    m_combat.SetDefenseMask(4);
    AddComponent(&m_combat, false);
    m_cullMode = 0;
    m_stateMachine.RequestState(kStateFlying);
}

// The three are members, so they are taken off the component list before they are destroyed, in
// the reverse of the order they were added.
TentacleBullet::~TentacleBullet() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void TentacleBullet::Update(float dt) {
    qzEntity::Update(dt);
    // A straight flight with a sideways wave: last frame's wave comes off before this frame's goes on.
    const float t = m_localTime, step = m_frameDt;
    qzVec3 at = GetPosition();
    // This needs the local time to have grown by exactly m_frameDt, and the wave axis to stay the
    // same between frames. Otherwise what is taken off is not what was put on, and the bullet
    // drifts from its line.
    at = at - m_waveAxis * (kWave * std::sin(kWaveRate * (t - step)));
    at = at + m_velocity * step;
    at = at + m_waveAxis * (kWave * std::sin(kWaveRate * t));
    SetPosition(at);
}

void TentacleBullet::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: {
            m_combat.SetAttack(kTentacleBulletHit);
            m_combat.m_pHitSource = this;
            qzVec3 toward(1.0f, 0.0f, 0.0f);
            // The aim is taken once, at a randomly picked active hero, and is not corrected in
            // flight. With no hero the bullet goes right. Only x and y count, so a difference in
            // depth does not slow it.
            if (const Player* hero = PlayerUtil::GetRandomActivePlayer()) toward = hero->GetPosition() - GetPosition();
            m_angle = std::atan2(toward.y, toward.x);
            const qzVec3 direction(std::cos(m_angle), std::sin(m_angle), 0.0f);
            m_velocity = direction * kSpeed;
            // The wave runs at right angles to the flight within the x-y plane: for a bullet
            // flying along x, it goes up and down.
            qzVec3CrossNormalized(direction, qzVec3(0.0f, 0.0f, 1.0f), m_waveAxis, qzVec3(0.0f, 1.0f, 0.0f));
            break;
        }
        case kStateReflected:
            // Only the velocity changes. The wave axis is kept, so Update still takes off the same
            // wave it put on.
            m_velocity = m_velocity * kReflectFactor;
            m_combat.SetAttackMask(3);
            m_combat.SetDefenseMask(0);
            break;
        case kStateGone: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}

void TentacleBullet::OnStateUpdate() {
    // The view and age limits below hold for the flying state only; a reflected bullet passes them
    // by.
    if (GetState() != kStateFlying) return;
    const qzGameCamera* camera = m_env->m_camera;
    const bool outOfView = camera && !camera->IsRectInView(GetPosition(), kTentacleBulletViewHalf, kTentacleBulletViewHalf);
    if (outOfView || m_stateMachine.GetStateTime() > TentacleBullet::kLife) m_stateMachine.RequestState(kStateGone);
}

uint32_t TentacleBullet::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (GetState() == kStateGone || kind == kTentacleBulletKindDown) return 0;
    if (kind == kTentacleBulletKindSendBack && GetState() != kStateReflected) {
        // A send-back hit gets the extra bit 0x100 only once the bullet has flown for more than
        // 0.1; before that it is answered like an ordinary hit.
        return m_stateMachine.GetStateTime() > kTentacleBulletSparkDelay ? 0x101u : 0x1u;
    }
    return 0x1u;
}

void TentacleBullet::OnKilled(HitInfo& hit) {
    // Only a send-back kill after kReflectDelay, on a bullet not yet reflected, turns it round.
    // Its health is filled again because it has just been used up, and its own attack is flagged
    // as returned so that whatever it hits next can tell.
    if (hit.desc.attackKind == kTentacleBulletKindSendBack && GetState() != kStateReflected &&
        m_stateMachine.GetStateTime() > kReflectDelay) {
        m_combat.GetAttackHitInfo().desc.flags |= kTentacleBulletReturnedFlag;
        m_combat.m_health = 1.0f;
        m_stateMachine.RequestState(kStateReflected);
    }
}

void TentacleBullet::OnAttackLanded(CombatCore*, uint32_t) {
    // The first landed attack ends the bullet, flying or reflected. The test keeps a second
    // landing from asking for the same state again.
    if (GetState() != kStateGone) m_stateMachine.RequestState(kStateGone);
}
