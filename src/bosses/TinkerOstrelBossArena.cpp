// The machinery under the tinker's travelling arena: the arena moves right through the level at the boss's
// speed (camera, walls and reference points with it), the level shifts back every 1000 units, crumbling floor
// blocks are laid ahead of the view by the health phase's table, and the war machine hovers and swoops.
#include <algorithm>
#include <cmath>

#include "bosses/TinkerOstrelArenaFloor.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TinkerOstrelMobileGear.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"

namespace tinker_ostrel_arena {
constexpr float kShiftAfter = 1000.0f, kShiftBy = -900.0f;
constexpr float kFloorAhead = 8.0f;
constexpr float kTile = 1.6f;
constexpr float kWallTile = 1.6f, kWallThickness = 1.6f;
constexpr float kSlabReach = 1000.0f, kSlabDrop = 6.4f;
constexpr uint32_t kLeftWallCategory = 0x11001, kRightWallCategory = 0x11004, kSlabCategory = 0x20;
constexpr float kSwoopDrop = 9.6f, kRiseTime = 0.72f;
// Both are full widths of the bob, not amplitudes: UpdateHover centres them, giving 1.6 to either
// side and 0.4 up or down.
constexpr float kHoverX = 3.2f, kHoverY = 0.8f;
}  // namespace tinker_ostrel_arena

namespace {
// Every environment of the world travels with the arena, not only the stage's.
void ForEachStageEnv(tqEnv* own, void (*apply)(tqEnv*, float), float value) {
    // The boss's own environment is served first and without the world, so the change still
    // reaches it when TryGet returns null; the walk below skips it so that it is not applied
    // twice.
    apply(own, value);
    if (tqWorld* world = tqWorld::TryGet()) {
        world->m_envs.ForEach([&](qzEnv* env) {
            auto* stage = dynamic_cast<tqEnv*>(env);
            if (stage && stage != own) apply(stage, value);
        });
    }
}
}  // namespace

// Speed is negative while the arena travels right: at -10 with a frame of 0.02, d is +0.2, and the
// odometer and floor distance grow by it. The camera moves first because the floor code further
// down measures from the view box read back here.
void TinkerOstrelBoss::SetArenaSpeed(float speed) {
    using namespace tinker_ostrel_arena;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    m_arenaSpeed = speed;
    ForEachStageEnv(env, [](tqEnv* e, float v) { e->m_scrollVelocity = qzVec3(v, 0.0f, 0.0f); }, speed);
    const float d = -speed * m_frameDt;
    m_frameTo.x += d;
    m_frameHome.x += d;
    env->m_cameraFlag = 0;
    if (qzGameCamera* camera = env->m_camera) {
        // The camera's own room keeps the view: it travels too.
        qzBox bounds = camera->GetOverrideBounds();
        bounds.m_centre.x += d;
        camera->SetOverrideBounds(bounds);
        qzVec3 target = camera->GetTarget();
        target.x += d;
        camera->SetTarget(target);
        camera->SetEye(target);
        // Read back after the move, so viewRight below and viewBottom in LayFloorBlock belong to
        // this frame's view.
        m_arenaBox = camera->GetViewRect();
    }
    for (qzPhysicsCharacter* wall : m_arenaWalls) {
        if (!wall) continue;
        if (m_frameDt == 0.0f) wall->SetPosition(wall->GetPosition() + qzVec3(d, 0.0f, 0.0f));
        else wall->m_extraVelocity.x -= speed;
    }
    // Tested before the travel is added: the call after the odometer passes 1000 orders the shift,
    // restarts the count at zero and leaves its own travel uncounted.
    if (m_scrollOdometer > kShiftAfter) {
        env->m_worldShift = qzVec3(kShiftBy, 0.0f, 0.0f);
        m_scrollOdometer = 0.0f;
    } else {
        m_scrollOdometer += d;
    }
    // After the first block m_floorGap holds a block's width plus the gap behind it, so this waits
    // until a whole block and its gap have gone by.
    if (m_floorDistance >= m_floorGap) {
        const float viewRight = m_arenaBox.m_centre.x + m_arenaBox.m_halfExtents.x;
        // Zero means that no block has been laid yet, and Translate respects the same mark. The
        // first block starts 8 units past the right edge, which also makes the count below come
        // out as one.
        if (m_nextFloorX == 0.0f) m_nextFloorX = viewRight + kFloorAhead;
        // A view that outran the floor gets two blocks at once.
        const int32_t blocks = m_nextFloorX < viewRight + kFloorAhead ? 2 : 1;
        for (int32_t i = 0; i < blocks; ++i) LayFloorBlock();
    }
    m_floorDistance += d;
}

// Draws the block's size and the gap after it from the phase's row, then places it at
// m_nextFloorX. The caller must have set m_nextFloorX and m_arenaBox first.
void TinkerOstrelBoss::LayFloorBlock() {
    // The mask drops the sign bit, so the remainders below cannot be negative and 3 + draw() % 2
    // stays 3 or 4.
    const auto draw = [] { return int32_t(qzRandomInt() & 0x7fffffff); };
    int32_t columns = 3, rows = 2;
    float gap = 0.0f;
    switch (m_variantPhase) {
        case 0:
            columns = 3 + draw() % 2;
            // Blocks 3, 7, 11 and so on are five rows high; the others get 2 to 4.
            rows = m_floorCount % 4 == 3 ? 5 : 2 + draw() % 3;
            // Counts 3, 5, 11 and 13 leave no gap, so the next block joins on directly; otherwise
            // the gap is two or three tiles, 3.2 or 4.8.
            gap = (m_floorCount % 8 == 3 || m_floorCount % 8 == 5) ? 0.0f : tinker_ostrel_arena::kTile * float(2 + draw() % 2);
            break;
        case 1:
            columns = 3 + draw() % 2;
            rows = m_floorCount % 5 == 4 ? 4 : 2 + draw() % 3;
            gap = tinker_ostrel_arena::kTile * float(2 + draw() % 3);
            break;
        case 2:
            columns = 2 + draw() % 4;
            rows = m_floorCount % 6 == 5 ? 4 : 2 + draw() % 3;
            gap = tinker_ostrel_arena::kTile * float(2 + draw() % 2);
            break;
        case 3:
            columns = 3 + draw() % 3;
            rows = 2 + draw() % 2;
            gap = tinker_ostrel_arena::kTile * float(3 + draw() % 2);
            break;
        default:
            columns = 6 + draw() % 4;
            rows = 2;
            gap = tinker_ostrel_arena::kTile * float(2 + draw() % 3);
            break;
    }
    // Overrides the phase's draw: the first block is two rows high whatever the phase.
    if (m_floorCount == 0) rows = 2;
    m_floorGap = gap;
    const float viewBottom = m_arenaBox.m_centre.y - m_arenaBox.m_halfExtents.y;
    auto* block = new TinkerOstrelArenaFloor(m_env, qzVec3(m_nextFloorX, viewBottom, 0.0f),
                                             qzVec3(float(columns), float(rows), 0.0f), this);
    qzEntity::AddChild(m_env->GetRootEntity(), block);
    // The order matters: m_floorGap is still the bare gap here, and the next line turns it into
    // the full spacing. With edges at 100 and 104.8 and a gap of 3.2, the next block starts at 108
    // and the spacing becomes 8.
    m_nextFloorX = block->m_rightEdge.x + m_floorGap;
    m_floorGap += block->m_rightEdge.x - block->m_leftEdge.x;
    ++m_floorCount;
    m_floorDistance = 0.0f;
}

// Builds one wall per call: if several flags are set, left wins over right and right over bottom.
// Without a camera or a known flag nothing changes. Shift counts in tiles of 1.6, while extend and
// thickness are in world units.
void TinkerOstrelBoss::AddArenaWalls(uint32_t flags, float shift, float extend, float thickness) {
    using namespace tinker_ostrel_arena;
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    const qzBox view = camera->GetViewRect();
    const float L = view.m_centre.x - view.m_halfExtents.x, R = view.m_centre.x + view.m_halfExtents.x;
    const float B = view.m_centre.y - view.m_halfExtents.y, T = view.m_centre.y + view.m_halfExtents.y;
    const float w = thickness + kWallThickness, s = kWallTile * shift;
    qzVec3 from, to;
    uint32_t category = 0;
    int32_t slot = -1;
    if (flags & tqEnv::kWall_Left) {
        // The inner face lies on the view's edge moved by the shift, and the thickness goes
        // outward. With thickness 0 and shift 0 the wall spans L - 1.6 to L.
        from = qzVec3(L + s - w, B - extend, 0.0f);
        to = qzVec3(L + s, T + extend, 0.0f);
        category = kLeftWallCategory;
        slot = 0;
    } else if (flags & tqEnv::kWall_Right) {
        from = qzVec3(R + s, B - extend, 0.0f);
        to = qzVec3(R + s + w, T + extend, 0.0f);
        category = kRightWallCategory;
        slot = 1;
    } else if (flags & tqEnv::kWall_Bottom) {
        // The slab reaches 1000 units past both sides of the view, and its top lies 6.4 below the
        // view's bottom when extend is 0.
        from = qzVec3(L + s - kSlabReach, B - w - extend - kSlabDrop, 0.0f);
        to = qzVec3(R + s + kSlabReach, B + extend - kSlabDrop, 0.0f);
        category = kSlabCategory;
        slot = 2;
    }
    if (slot < 0) return;
    const qzVec3 half((to.x - from.x) * 0.5f, (to.y - from.y) * 0.5f, 1.0f);
    // The builder takes the box's bottom centre.
    qzPhysicsCharacter* wall = qzPhysicsUtils::CreateCharacter(
        m_env->m_physicsWorld, qzVec3((from.x + to.x) * 0.5f, from.y, 0.0f), half, nullptr, 0.0f, 0, true);
    wall->m_pOwnerEntity = this;
    wall->SetFilter(category, 0);
    if (slot < 2) wall->m_behaviourFlags |= kPhysicsFlag_OneWayYUpper;
    // A slot holds one wall, so the earlier one leaves the component list before its pointer is
    // overwritten.
    if (m_arenaWalls[slot]) RemoveComponent(m_arenaWalls[slot]);
    AddComponent(wall, true);
    m_arenaWalls[slot] = wall;
}

void TinkerOstrelBoss::StartHover() {
    m_hoverOffset = qzVec3();
    m_hoverFlipX = m_hoverFlipY = false;
    m_hoverStarted = true;
    for (auto [tween, duration] : {std::make_pair(&m_hoverTweenX, 1.6f), std::make_pair(&m_hoverTweenY, 0.8f)}) {
        tween->m_start = 0.0f;
        tween->m_change = 1.0f;
        tween->Init(qzTween::kSine * 4 + qzTween::kInOut, duration);
        // Started where the bob passes its middle.
        tween->m_t = tween->FindTimeForValue(0.5f, 1.0f / 60.0f);
        tween->m_value = tween->m_previous = tween->Evaluate(tween->m_t * tween->m_duration);
    }
}

void TinkerOstrelBoss::UpdateHover() {
    using namespace tinker_ostrel_arena;
    const float dt = m_frameDt;
    m_hoverTweenX.Advance(dt);
    m_hoverTweenY.Advance(dt);
    if (m_hoverTweenX.IsDone()) {
        m_hoverTweenX.Init(qzTween::kSine * 4 + qzTween::kInOut, qzRandomRange(2.4f, 3.2f));
        // Flipping together with the restart keeps the path joined: value 1 unflipped and value 0
        // flipped both give +1.6.
        m_hoverFlipX = !m_hoverFlipX;
    }
    if (m_hoverTweenY.IsDone()) {
        m_hoverTweenY.Init(qzTween::kSine * 4 + qzTween::kInOut, 0.8f);
        m_hoverFlipY = !m_hoverFlipY;
    }
    const float vx = m_hoverTweenX.m_value, vy = m_hoverTweenY.m_value;
    m_hoverOffset.x = m_hoverFlipX ? kHoverX * 0.5f - kHoverX * vx : kHoverX * vx - kHoverX * 0.5f;
    m_hoverOffset.y = m_hoverFlipY ? kHoverY * 0.5f - kHoverY * vy : kHoverY * vy - kHoverY * 0.5f;

    const float travel = m_arenaSpeed * dt;
    // The goals ride along with the arena, by the same sign rule as in SetArenaSpeed. The start
    // point is not carried, but its weight fades to nothing as the swoop tween reaches 1.
    for (qzVec3* point : {&m_machineTarget, &m_machineRight, &m_machineLeft}) point->x -= travel;
    for (qzTween* swoop : {&m_swoopTweenX, &m_swoopTweenY}) {
        swoop->Advance(dt);
        // A boost adds half a step more, so the swoop runs at one and a half times its speed.
        if (m_swoopBoost > 0.0f) swoop->Advance(dt * 0.5f);
    }
    const float x = m_machineFrom.x + (m_machineTarget.x - m_machineFrom.x) * m_swoopTweenX.m_value + m_hoverOffset.x;
    float y;
    if (m_swoopDrop) {
        const float low = m_machineTarget.y - kSwoopDrop;
        y = m_machineFrom.y + (low - m_machineFrom.y) * m_swoopTweenY.m_value + m_hoverOffset.y;
        if (m_swoopTweenY.IsDone()) {
            // The dive is over: it rises back to the hover height, easing in.
            m_swoopTweenY.m_start = 0.0f;
            m_swoopTweenY.m_change = 1.0f;
            m_swoopTweenY.Init(qzTween::kQuad * 4 + qzTween::kIn, kRiseTime);
            m_swoopDrop = false;
            // The rise starts from the depth just reached, so the next update continues from there
            // towards the target's height.
            m_machineFrom.y = low;
        }
    } else {
        y = m_machineFrom.y + (m_machineTarget.y - m_machineFrom.y) * m_swoopTweenY.m_value + m_hoverOffset.y;
    }
    if (TinkerOstrelMobileGear* gear = MobileGear(); gear && gear->m_pCharacter) {
        gear->m_pCharacter->SetPosition(qzVec3(x, y, 0.0f));
    }
}

void TinkerOstrelBoss::Translate(const qzVec3& shift) {
    // Lists the boss's stored absolute positions; one left out would stay behind by the whole
    // shift. Offsets and distances such as m_hoverOffset and m_floorDistance do not depend on the
    // origin and are not moved.
    for (qzVec3* point : {&m_frameFrom, &m_frameTo, &m_frameHome, &m_bodyAnchor, &m_machineFrom, &m_machineTarget,
                          &m_machineRight, &m_machineLeft, &m_transformCopy.m_position, &m_roomCentre,
                          &m_triggerPoint, &m_arenaBox.m_centre}) {
        *point = *point + shift;
    }
    // Zero must stay zero, or SetArenaSpeed would take the shifted value for a real position and
    // not start at the view's edge.
    if (m_nextFloorX != 0.0f) m_nextFloorX += shift.x;
    // The bodies the boss owns beside its own: the frames' and the arena's walls.
    for (qzPhysicsCharacter* body : {m_pTopCollision, m_pRideCollision, m_arenaWalls[0], m_arenaWalls[1], m_arenaWalls[2]}) {
        if (body) body->SetPosition(body->GetPosition() + shift);
    }
}
