/*
 * Moves a pod along a zig-zag held as two end points, m_start and m_end, with one tween for the
 * sideways swing and one for the fall. Move() does the work each tick in both the moving and the
 * hidden state: it places the pod, swaps the end points when a leg is done and handles leaving the
 * view. A killed pod that may respawn goes on moving unseen until WrapVertically() shows it again.
 */
#include "enemies/FryFall.h"

#include <cstdlib>

#include "enemies/EnemyTiles.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kNodeOffsetY = 3.2f;
constexpr float kSpawnLift = 0.8f;
constexpr float kFryFallDepth = -4.5f;
}  // namespace

FryFall::FryFall(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("FryFall", env, spawnPoint, position) {
    m_stateMachine.RequestState(kStateMoving);
    m_cullMode = 2;
    AddWorldAnim(kBank, kFryFallDepth);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    RefreshAttackShape(true);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    FaceNearestPlayer(0.0f);
    m_enemyFlags |= kFlagNoCrushState | kFlagIgnoreDeathAreas;
    CreateCharacter();

    if (spawnPoint) {
        m_spawnOffsetY = kNodeOffsetY;
        // A missing property leaves the field's default alone; text that is not a number reads as
        // 0.
        auto number = [spawnPoint](const char* key, float& field, float factor) {
            if (const char* text = spawnPoint->GetProperty(key)) field = float(std::atof(text)) * factor;
        };
        number("SPAWNOFFSET_Y", m_spawnOffsetY, kTileSize);
        number("DISTANCE_X", m_swingDistance, kTileSize);
        number("SPEED_X", m_speedX, 1.0f);
        number("SPEED_Y", m_speedY, 1.0f);
        // A speed of 0 would give the fall no duration: the pod keeps the default.
        if (m_speedY == 0.0f) m_speedY = 1.0f;
        // Only the presence of these two keys counts, so even a value of "0" switches them on.
        m_wraps = spawnPoint->GetProperty("SCREENWRAP_Y") != nullptr;
        m_respawns = spawnPoint->GetProperty("AUTORESPAWN") != nullptr;
        number("SPAWNOFFSET_X", m_startSide, 1.0f);
    }
    const qzVec3 at = position + qzVec3(0.0f, m_spawnOffsetY + kSpawnLift, 0.0f);
    m_start = m_end = at;
    float d = m_swingDistance;
    // With the default distance of 5.6 the legs run from x - 2.8 to x + 2.8. A side of -1 starts
    // on the right, 0 picks a side at random, and other values start on the left.
    if (m_startSide == -1.0f) {
        d = -d;
    } else if (m_startSide == 0.0f) {
        const uint32_t draw = qzRandomInt();
        if (draw % 2 == 0) d = -d;
    }
    m_start.x -= d * 0.5f;
    m_end.x += d * 0.5f;
    SetPosition(m_start);
    m_end.y -= kStep * m_speedY;
}

// The silhouette is a member and is destroyed before the base class's destructor runs, so it is
// taken off the component list first.
FryFall::~FryFall() { RemoveComponent(&m_silhouette); }

// The fall's length and its advance in Move() are both scaled by m_speedY, so the two tweens end
// together: at speed 2 the fall lasts 2.8 but gains 2 * dt, which is again 1.4 s.
void FryFall::RestartTweens() {
    m_swing.m_start = 0.0f;
    m_swing.m_change = 1.0f;
    m_swing.Init(kSwingCurve, kLegTime);
    m_fall.m_start = 0.0f;
    m_fall.m_change = 1.0f;
    m_fall.Init(kFallCurve, kLegTime * m_speedY);
}

void FryFall::OnStateEnter() {
    switch (GetState()) {
        case kStateMoving: {
            m_pAnim->Play("twirl", -1, 1.0f);
            m_pAnim->SetVisible(true);
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(2);
            const int32_t previous = m_stateMachine.GetPreviousState();
            // Coming back from being hidden, the pod is in the middle of a leg that Move() kept
            // running; restarting the tweens would make it jump.
            if (previous != kStateHidden && previous != kStateDying) RestartTweens();
            break;
        }
        case kStateHidden:
            m_pAnim->SetVisible(false);
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        case kStateDying:
            Enemy::OnStateEnter();
            if (m_respawns) {
                RequestState(kStateHidden);
                // Health and hit handling are restored already here, so the pod is ready when a
                // wrap shows it. Without m_wraps it is removed at the edge instead.
                m_combat.m_health = m_combat.m_maxHealth;
                m_combat.m_bIgnoreHits = 0;
            }
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void FryFall::Move() {
    const float dt = m_frameDt;
    m_swing.Advance(dt);
    m_fall.Advance(m_speedY * dt);
    const float dx = m_speedX * dt;
    m_driftTotal += dx;
    m_start.x += dx;
    m_end.x += dx;
    const float f = m_fall.m_value;
    const qzVec3 along = m_start + (m_end - m_start) * f;
    SetPosition(qzVec3(m_start.x + m_swing.m_value * (m_end.x - m_start.x), along.y, along.z));
    // The next leg goes back to the old start's x, one step further on. At speed 1, y runs 0,
    // -2.8, -5.6.
    if (m_swing.IsDone()) {
        const qzVec3 oldStart = m_start;
        m_start = m_end;
        m_end = qzVec3(oldStart.x, m_start.y - kStep * m_speedY, m_start.z);
        RestartTweens();
    }
    const qzGameCamera* camera = m_env->m_camera;
    const qzVec3 at = GetPosition();
    const bool inView = camera && camera->IsRectInView(at, kInViewHalf, kInViewHalf);
    // This replaces the mask set on entry each tick, so a pod outside the view hurts nobody.
    // Without a camera it stays harmless and is never wrapped or removed.
    m_combat.SetAttackMask(inView && GetState() != kStateHidden ? 1 : 0);
    if (!camera) return;
    const float cy = camera->GetTarget().y, h = camera->GetViewHeight();
    const bool gone = m_speedY >= 0.0f ? at.y <= cy - h * 0.5f - kScreenMargin : at.y >= cy + h * 0.5f + kScreenMargin;
    if (!gone) return;
    if (m_wraps) WrapVertically();
    else m_flags |= kEntityFlag_Dead;
}

void FryFall::WrapVertically() {
    const float s = m_speedY >= 0.0f ? 1.0f : -1.0f;
    // Both end points move together, so the leg under way goes on unbroken. With a view 24 high
    // centred on 0, a sinking pod goes from y -16 to 16, and taking off the drift returns it to
    // its first column.
    const qzVec3 shift(-m_driftTotal, kWrapDistance * s, 0.0f);
    m_start = m_start + shift;
    m_end = m_end + shift;
    m_driftTotal = 0.0f;
    if (GetState() == kStateHidden) RequestState(kStateMoving);
}

void FryFall::OnStateUpdate() {
    switch (GetState()) {
        case kStateMoving:
        case kStateHidden: Move(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}
