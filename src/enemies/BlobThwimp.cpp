/*
 * Moves a geode round a fixed loop: wait one, segments 0 and 1 to the far spot, wait two, segments
 * 2 and 3 home again. The constructor turns level keys into four offsets and durations;
 * JoinTimetable then turns the running time into a place on that loop and leaves the time already
 * spent there in m_catchUp for the first state entered. From then on OnStateEnter and
 * OnStateUpdate alternate between resting and hopping. Each segment starts from a point rebuilt
 * from m_home, so a knock only has to shift that point.
 */
#include "enemies/BlobThwimp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combat/CombatSound.h"
#include "enemies/EnemyAttackKinds.h"
#include "enemies/EnemyBody.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kBlobThwimpBodyCategory = 0x400;
constexpr float kHopPitch = -0.02f;
// The range brackets a quarter turn, about 1.571 radians.
constexpr float kWallMin = 1.4f, kWallMax = 1.6f;
const qzVec3 kBlobThwimpSpriteOffset(0.0f, 0.0f, 2.0f);
const qzVec3 kBodyRaise(0.0f, 0.4f, 0.0f);

// Turns v about z by an angle in radians and leaves z alone: (0, 0.4) at a quarter turn becomes
// (-0.4, 0).
qzVec3 Rotated(const qzVec3& v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return qzVec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// The tween runs from 0 to 1, so m_value is the fraction of a span covered and callers multiply it
// by their own distance.
void StartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}
}  // namespace

BlobThwimp::BlobThwimp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation)
    : Enemy("BlobThwimp", env, spawnPoint, position) {
    m_palette = kPaletteIndex;
    m_stateMachine.RequestState(kStateNormal);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = kBlobThwimpSpriteOffset;
    m_pAnim->m_rotation = rotation;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // The raise follows the mounting angle, so the body shifts 0.4 along the geode's own up
    // direction. m_home takes this raised point, not the spawn position.
    const qzVec3 at = position + Rotated(kBodyRaise, rotation);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", at,
                                                                  env->m_physicsWorld, nullptr, 1.0f, 0);
    body->SetFilter(kBlobThwimpBodyCategory, kEnemyBodyMask);
    body->SetAcceleration(qzVec3());  // the geode ignores gravity
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(at);
    AddComponent(m_pAnim, true);
    m_home = at;
    m_combat.Init(env, m_pAnim, 5.0f, 2, 1);
    m_combat.SetRotateWithAnim(true);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_BLOB_THWIMP;
    if (scale.x < 0.0f) {
        FaceLeft();
        m_facesLeft = true;
        // Mirrors the sideways part of all four hops, so it must be set before the offsets are
        // computed below.
        m_hopScale.x = -0.5f;
    }
    ReadLevelKeys();
    // The share of each move spent on its first segment. With every distance 0 the ratio would be 0/0: the
    // segments then split the move time evenly. Distances of opposite signs can put the ratio outside 0..1, and
    // a negative time would give a segment that never ends: both are held.
    const float total = std::fabs(m_side + m_above + m_side2 + m_above2);
    const float r = total > 0.0f ? std::clamp(std::fabs(m_side + m_above) / total, 0.0f, 1.0f) : 0.5f;
    m_moveTime = std::max(m_moveTime, 0.0f);
    m_moveTime2 = std::max(m_moveTime2, 0.0f);
    // The way back covers the legs in reverse, so segment 2 takes the share of segment 1, and
    // segment 3 that of segment 0. With the default distances r is 18.4 / 36.8 = 0.5, and each
    // segment lasts 0.75 seconds.
    m_segmentTimes[0] = r * m_moveTime;
    m_segmentTimes[1] = (1.0f - r) * m_moveTime;
    m_segmentTimes[2] = (1.0f - r) * m_moveTime2;
    m_segmentTimes[3] = r * m_moveTime2;
    const float sx = m_hopScale.x, sy = m_hopScale.y;
    // Offsets 0 and 3 cancel, as do 1 and 2, so the loop ends where it began. Unrotated defaults
    // give (4, 10.4), (4, -10.4), (-4, 10.4) and (-4, -10.4), which puts the far spot 8 units to
    // the side.
    m_hopOffsets[0] = Rotated(qzVec3(m_side * sx, m_above * sy, 0.0f), rotation);
    m_hopOffsets[1] = Rotated(qzVec3(m_side2 * sx, -m_above2 * sy, 0.0f), rotation);
    m_hopOffsets[2] = Rotated(qzVec3(-m_side2 * sx, m_above2 * sy, 0.0f), rotation);
    m_hopOffsets[3] = Rotated(qzVec3(-m_side * sx, -m_above * sy, 0.0f), rotation);
    // Turned only after the offsets have used the plain factors; the hit code reads the turned
    // vector to tell how the geode is mounted.
    m_hopScale = Rotated(m_hopScale, rotation);
    m_onWall = (rotation >= kWallMin && rotation <= kWallMax) || (rotation >= -kWallMax && rotation <= -kWallMin);
    CreateCharacter();
    JoinTimetable();
}

void BlobThwimp::ReadLevelKeys() {
    if (!m_spawnPoint) return;
    // An absent key leaves the field's default untouched. Distances are given in tiles: "5"
    // becomes 5 * 1.6 = 8.
    auto number = [this](const char* key, float& out, float factor) {
        const char* text = m_spawnPoint->GetProperty(key);
        if (text) out = static_cast<float>(std::atof(text)) * factor;
        return text != nullptr;
    };
    // A first-leg key also sets the second leg. The second-leg keys are read afterwards, so that
    // they can override the copy.
    if (number("DIST_SIDE", m_side, kTile)) m_side2 = m_side;
    if (number("DIST_ABOVE", m_above, kTile)) m_above2 = m_above;
    number("DIST_SIDE2", m_side2, kTile);
    number("DIST_ABOVE2", m_above2, kTile);
    number("TIME_WAIT_ONE", m_waitOne, 1.0f);
    number("TIME_WAIT_TWO", m_waitTwo, 1.0f);
    if (number("MOVE_TIME", m_moveTime, 1.0f)) m_moveTime2 = m_moveTime;
    number("MOVE_TIME2", m_moveTime2, 1.0f);
    number("TIME_OFFSET", m_catchUp, 1.0f);
    if (m_spawnPoint->GetProperty("ROOM")) m_cullMode = 2;
    m_spawnPoint->GetProperty("LEVEL_TIME");  // looked up; it changes nothing
}

float* BlobThwimp::SpawnTimeOffset() const { return m_spawnPoint ? &m_spawnPoint->m_objectValues[0] : nullptr; }

void BlobThwimp::JoinTimetable() {
    if (const float* offset = SpawnTimeOffset()) m_catchUp += *offset;
    const float period = Period();
    // From here m_catchUp changes meaning, from an offset on the running time to the time already
    // spent in the chosen state. With the defaults the period is 5.5, and t = 3.0 falls in the
    // second wait (2.75 to 4.0), giving segment 2 and a catch-up of 0.25. The period test avoids
    // fmod by 0.
    const float t = period > 0.0f ? std::fmod(m_env->m_totalTime + m_catchUp, period) : 0.0f;
    const float seg0End = m_waitOne + m_segmentTimes[0];
    const float move1End = m_waitOne + m_moveTime;
    const float wait2End = move1End + m_waitTwo;
    const float seg2End = wait2End + m_segmentTimes[2];
    int32_t state = kStateHopSegment;
    bool flipped = false;
    if (t <= m_waitOne) {
        state = kStateNormal;
        m_segmentIndex = 0;
        m_catchUp = t;
    } else if (t <= seg0End) {
        m_segmentIndex = 0;
        m_catchUp = t - m_waitOne;
        // Entering a wait flips m_waitSelector, so it is preset to the opposite of what the next
        // wait needs: true here leads to m_waitTwo.
        m_waitSelector = true;
    } else if (t <= move1End) {
        m_segmentIndex = 1;
        m_catchUp = t - seg0End;
        m_waitSelector = true;
    } else if (t <= wait2End) {
        state = kStateNormal;
        m_segmentIndex = 2;
        m_catchUp = t - move1End;
        m_waitSelector = true;
        flipped = true;
    } else if (t <= seg2End) {
        m_segmentIndex = 2;
        m_catchUp = t - wait2End;
        flipped = true;  // on its way back, as at the far spot it turned
    } else {
        m_segmentIndex = 3;
        m_catchUp = t - seg2End;
        flipped = true;
    }
    if (flipped) FlipFacing();
    m_stateMachine.RequestState(state);
    PlaceAtSegment();
}

void BlobThwimp::PlaceAtSegment() {
    // Adds up the offsets of the segments already done: index 2 gives home plus offsets 0 and 1,
    // the far spot. Starting from m_home keeps tween rounding from building up over many loops.
    qzVec3 at = m_home;
    for (int32_t i = 0; i < m_segmentIndex && i < 3; ++i) at = at + m_hopOffsets[i];
    SetPosition(at);
}

void BlobThwimp::OnStateEnter() {
    switch (GetState()) {
        case kStateNormal:
            m_waitSelector = !m_waitSelector;
            m_pAnim->Play("idle", -1, 1.0f);
            if (m_stateMachine.GetPreviousState() == kStateHopSegment) {
                m_pAnim->Play("land", 1, 1.0f, true);
                PlayCombatSound(&m_sound, kLandSound);
            }
            if (m_catchUp > 0.0f) {
                // Starts the wait partway through. Clearing m_catchUp afterwards lets later states
                // run their full length.
                m_stateMachine.m_timeInState = m_catchUp;
                m_catchUp = 0.0f;
            }
            break;
        case kStateHopSegment: {
            PlaceAtSegment();
            const int32_t index = m_segmentIndex;
            m_pAnim->Play(index % 2 == 0 ? "jump" : "fall", -1, 1.0f, true);
            m_moveStart = GetPosition();
            m_moveEnd = m_moveStart + m_hopOffsets[index];
            const uint32_t eased = index % 2 == 0 ? 5u : 4u;  // cubic out rising, cubic in falling
            const float duration = m_segmentTimes[index];
            // On a wall the long axis of the hop is x, so the easing goes there and y runs evenly;
            // otherwise it is the reverse.
            StartTween(m_tweenA, m_onWall ? eased : qzTween::kLinear, duration);
            StartTween(m_tweenB, m_onWall ? qzTween::kLinear : eased, duration);
            // While the segment runs, the index already names the one after it, so OnStateUpdate
            // sees 1 to 4.
            ++m_segmentIndex;
            if (m_catchUp > 0.0f) {
                m_tweenA.Advance(m_catchUp);
                m_tweenB.Advance(m_catchUp);
                const qzVec3 span = m_moveEnd - m_moveStart;
                SetPosition(m_moveStart + qzVec3(span.x * m_tweenA.m_value, span.y * m_tweenB.m_value, 0.0f));
                m_catchUp = 0.0f;
            }
            if (qzSoundEventHandle handle = m_sound.Play(0, kHopSound)) handle->SetPitch(kHopPitch);
            break;
        }
        case kStateKnocked:
            // Entering the wait after the knock flips this again, so the interrupted wait is
            // repeated from its start with the same length.
            m_waitSelector = !m_waitSelector;
            if (float* offset = SpawnTimeOffset()) *offset += m_knockTime;
            m_pAnim->Play("idle", -1, 1.0f);
            StartTween(m_tweenA, 1u, kKnockTime);  // quadratic out
            m_moveStart = m_moveEnd = GetPosition();
            m_moveEnd.x += m_knockDirection > 0.0f ? kKnockDistance : -kKnockDistance;
            break;
        case kStateIdle: break;
        default: Enemy::OnStateEnter(); break;
    }
}

void BlobThwimp::OnStateUpdate() {
    const float dt = m_frameDt;
    switch (GetState()) {
        case kStateNormal:
            if (!m_pAnim->IsPlaying()) m_pAnim->Play("idle", -1, 1.0f);
            if (m_stateMachine.GetStateTime() > (m_waitSelector ? m_waitOne : m_waitTwo)) {
                m_stateMachine.RequestState(kStateHopSegment);
            }
            break;
        case kStateHopSegment: {
            m_tweenA.Advance(dt);
            m_tweenB.Advance(dt);
            const qzVec3 span = m_moveEnd - m_moveStart;
            SetPosition(m_moveStart + qzVec3(span.x * m_tweenA.m_value, span.y * m_tweenB.m_value, 0.0f));
            if (!m_tweenA.IsDone()) break;
            // 1 and 3 mean the first half of a move has ended, and the second follows at once. 2
            // is the far spot and 4 is home, where the index returns to 0; at both the geode turns
            // round and rests.
            if (m_segmentIndex == 1 || m_segmentIndex == 3) {
                m_stateMachine.RequestState(kStateHopSegment);
            } else {
                if (m_segmentIndex >= 4) m_segmentIndex = 0;
                FlipFacing();
                m_stateMachine.RequestState(kStateNormal);
            }
            break;
        }
        case kStateKnocked: {
            m_tweenA.Advance(dt);
            const qzVec3 at = GetPosition();
            SetPosition(qzVec3(m_moveStart.x + (m_moveEnd.x - m_moveStart.x) * m_tweenA.m_value, at.y, at.z));
            if (float* offset = SpawnTimeOffset()) *offset += dt;
            if (m_tweenA.IsDone()) m_stateMachine.RequestState(kStateNormal);
            break;
        }
        case kStateIdle: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void BlobThwimp::OnStateExit() {
    // The state being left is read here as the previous one. Without this shift of m_home,
    // PlaceAtSegment would snap the next hop back to the old spot.
    if (m_stateMachine.GetPreviousState() == kStateKnocked) m_home = m_home + (GetPosition() - m_moveStart);
    Enemy::OnStateExit();
}

uint32_t BlobThwimp::GetHitResponse(const HitInfo& hit) {
    if (GetState() == kStateDying || m_combat.GetStateFlag()) return 0;
    if (hit.desc.attackKind != kAttackKindBreaker) return 0x49;
    // Unrotated, m_hopScale.y is 1 and a resting geode answers 9. Turned half round it is -1, so
    // even at rest the answer is 0x40009.
    return GetState() == kStateNormal && m_hopScale.y > -0.5f ? 9u : 0x40009u;
}

void BlobThwimp::OnBlocked(HitInfo& hit) {
    // The geode must be resting and hop mainly along y: the x factor is 0.5 in size when upright
    // or upside down, but 1 on a wall, which fails the 0.6 limit.
    if (hit.desc.attackKind != kKindKnock || GetState() != kStateNormal || !(std::fabs(m_hopScale.x) < 0.6f)) return;
    m_knockDirection = hit.desc.direction.x;
    m_knockTime = m_stateMachine.GetStateTime();
    m_stateMachine.RequestState(kStateKnocked);
}
