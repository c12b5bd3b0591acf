/*
 * Runs a 2D-style camera that follows targets, stays inside rooms and shakes. Each Update takes
 * off the last shake, picks a desired point from the focus or the active follow targets, moves the
 * target towards it, fits target and zoom to the room bounds, places the eye, and adds the new
 * shake before building the matrices. Rooms sit in a fixed table and are linked into a list,
 * follow targets are linked through their own nodes, and shakes are heap objects the camera
 * deletes.
 */
#include "qzGameCamera.h"

#include <cmath>

#include "qzMath.h"

namespace {

qzGameCamera s_defaultCamera;

qzBox MakeBox(const qzVec3& centre, float half) {
    qzBox box;
    box.Set(centre, half, half, half);
    return box;
}

// Grows from the first box added; empty until then.
struct BoxUnion {
    qzBox box;
    bool any = false;

    void Add(const qzBox& other) {
        if (any) {
            other.Merge(box);
        } else {
            // Copied rather than merged, so that the default box does not count towards the union.
            box = other;
            any = true;
        }
    }
};

}  // namespace

qzGameCamera& qzGameCamera::GetDefault() { return s_defaultCamera; }

qzGameCamera::qzGameCamera() {
    m_transitionBox = MakeBox(qzVec3(), -1.0f);
    Reset();
}

qzGameCamera::~qzGameCamera() { Clear(); }

void qzGameCamera::Reset() {
    Clear();
    m_followEnabled = 1;
    m_hasFocus = 0;
    m_transitionSpeedX = 1.0f;
    m_transitionActiveX = 0;
    m_orthographic = 1;
    m_shakeOffset = qzVec3();
    m_deadZoneY = 0.0f;
    m_topAllowance = 0.0f;
    m_boundsLocked = 0;
    m_overrideActive = 0;
    // With these defaults the eye is 16 units from the target at zoom 0.5 and 128 at zoom 4, which
    // are the near and far planes.
    m_distance = 32.0f;
    m_near = 16.0f;
    m_far = 128.0f;
    m_eye = qzVec3();
    m_target = qzVec3();
    m_up = qzVec3(0.0f, 1.0f, 0.0f);
    m_viewDirection = qzVec3(0.0f, 0.0f, 1.0f);
    m_minZoom = 0.5f;
    m_maxZoom = 4.0f;
    m_zoom = 1.0f;
    // Clamps against the zoom limits, so it must come after they are set.
    SetZoom(1.0f);
    m_fieldOfView = 0.785398f;  // pi / 4
    // The room list is empty by now, so this only turns the flag off.
    if (m_roomsToggled) ToggleRooms();
    int width = 0;
    int height = 0;
    GetBaseRenderSize(width, height);
    m_viewWidth = static_cast<float>(width) * kUnitsPerPixel;
    m_viewHeight = static_cast<float>(height) * kUnitsPerPixel;
}

// Rooms and follow targets are only unlinked, since the table and other objects hold them, while
// shakes are deleted. The room index may return to 0 only because no table slot is linked any
// more.
void qzGameCamera::Clear() {
    m_rooms.ForEach([](Room* room) { room->node.Unlink(); });
    m_boundsIndex = 0;
    ClearShakes();
    ClearFollowTargets();
}

// Stores a wish: the next Update applies it, and the room bounds may still lower it. With the
// default limits a request for 5 is stored as 4.
void qzGameCamera::SetZoom(float zoom) { m_zoomTarget = qzClamp(zoom, m_minZoom, m_maxZoom); }

void qzGameCamera::AddFollowTarget(qzCameraTarget* target) { m_followTargets.PushBack(&target->m_node); }

void qzGameCamera::ClearFollowTargets() {
    m_followTargets.ForEach([](qzCameraTarget* target) { target->m_node.Unlink(); });
}

void qzGameCamera::AddRoom(const qzBox& box, uint32_t id, bool disabled) {
    QZ_ASSERT(m_boundsIndex < kMaxRoomCount);
    // Slots are handed out in order and come back only through Clear.
    Room& room = m_roomTable[m_boundsIndex++];
    room.box = box;
    room.id = id;
    room.enabled = disabled ? 0 : 1;
    m_rooms.PushBack(&room.node);
}

// Indexes follow the order of adding and count disabled rooms too. An index past the end gives a
// box with half extents of -1.
qzBox qzGameCamera::GetRoom(uint32_t index) const {
    uint32_t i = 0;
    for (const qzListNode<Room>* node = m_rooms.GetHead(); node; node = node->next, ++i)
        if (i == index) return node->owner->box;
    qzBox none;
    none.Set(qzVec3(), -1.0f, -1.0f, -1.0f);
    return none;
}

uint32_t qzGameCamera::GetRoomId(uint32_t index) const {
    uint32_t i = 0;
    for (const qzListNode<Room>* node = m_rooms.GetHead(); node; node = node->next, ++i)
        if (i == index) return node->owner->id;
    return 0;
}

uint32_t qzGameCamera::FindRoomIndex(const qzBox& box) const {
    uint32_t i = 0;
    for (const qzListNode<Room>* node = m_rooms.GetHead(); node; node = node->next, ++i)
        if (!(node->owner->box != box)) return i;
    // 0 stands both for the first room and for no match.
    return 0;
}

// With overlapping rooms the one added first wins. The pointer leads into the room table, so its
// contents change once Clear lets the slot be used again.
const qzBox* qzGameCamera::FindRoomAt(const qzVec3& point) const {
    for (const qzListNode<Room>* node = m_rooms.GetHead(); node; node = node->next)
        if (node->owner->enabled && node->owner->box.ContainsPoint(point)) return &node->owner->box;
    return nullptr;
}

// Inverts each room, so rooms added as disabled become enabled. A room added while the toggle is
// on starts as its own argument says.
void qzGameCamera::ToggleRooms() {
    m_roomsToggled = m_roomsToggled ? 0 : 1;
    m_rooms.ForEach([](Room* room) { room->enabled = room->enabled ? 0 : 1; });
}

// Joins all enabled rooms that contain the point, or takes the nearest enabled one if none does.
// With rooms spanning x 0 to 40 and 30 to 80, x = 35 gives 0 to 80, while x = 20 gives just 0 to
// 40, provided the other axes match.
qzBox qzGameCamera::GetBoundsAt(const qzVec3& point, bool ignoreOverride) const {
    if (m_overrideActive && !ignoreOverride) return m_overrideBox;

    BoxUnion containing;
    const Room* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const qzListNode<Room>* node = m_rooms.GetHead(); node; node = node->next) {
        const Room& room = *node->owner;
        if (!room.enabled) continue;
        if (room.box.ContainsPoint(point)) {
            // Once one room contains the point, distances no longer matter and the nearest room is
            // ignored.
            containing.Add(room.box);
        } else if (!containing.any) {
            const float distance = qzVec3Distance(point, room.box.ClosestPoint(point));
            if (!nearest || distance < nearestDistance) {
                nearest = &room;
                nearestDistance = distance;
            }
        }
    }
    if (containing.any) return containing.box;
    if (nearest) return nearest->box;
    // A box of zero size tells FitToBounds that there is nothing to limit.
    return MakeBox(qzVec3(), 0.0f);
}

void qzGameCamera::FitToBounds(qzVec3& target, float& zoom) const {
    const qzBox bounds = GetBoundsAt(target, false);
    const qzVec3& c = bounds.m_centre;
    const qzVec3& h = bounds.m_halfExtents;
    if (m_boundsLocked || (h.x == 0.0f && h.y == 0.0f && h.z == 0.0f)) return;

    // The zoom at which the view is exactly as wide as the bounds: a 60 unit room and a 40 unit
    // view give 1.5, so a zoom of 2 is cut to 1.5.
    const float fitX = 2.0f * h.x / m_viewWidth;
    const float fitY = 2.0f * h.y / m_viewHeight;
    // The minimum zoom wins over the fit. A 16 unit room fits at 0.4, but the zoom stays at 0.5
    // and the view is 20 units wide, more than the room.
    zoom = qzClamp(qzMinf(qzMinf(zoom, fitX), fitY), m_minZoom, m_maxZoom);
    const float halfW = m_viewWidth * zoom / 2.0f;
    const float halfH = m_viewHeight * zoom / 2.0f;

    // Where the room is no wider than the view at minimum zoom, the flag pins the view's left edge
    // to the room's left edge.
    if (fitX <= m_minZoom && (m_alignFlags & kAlignLeft)) {
        target.x = c.x - h.x + halfW;
    } else {
        // Keeps the view's edges inside the bounds: for a room from 0 to 60 and a half width of
        // 20, x stays between 20 and 40.
        const float lo = c.x - h.x + halfW;
        const float hi = c.x + h.x - halfW;
        if (target.x < lo) target.x = lo;
        else if (target.x > hi) target.x = hi;
    }
    if (fitY <= m_minZoom && (m_alignFlags & kAlignBottom)) {
        target.y = c.y - h.y + halfH;
    } else {
        const float lo = c.y - h.y + halfH;
        // The allowance raises only the upper limit, letting the view rise that far above the
        // room.
        const float hi = c.y + h.y - halfH + m_topAllowance;
        if (target.y < lo) target.y = lo;
        else if (target.y > hi) target.y = hi;
    }
}

void qzGameCamera::Update(float dt) {
    m_lastFrameTime = dt;
    // Must come first, or following and clamping would start from the shaken position and the
    // offsets would add up.
    RemoveShakeOffset();
    m_desiredTarget = m_hasFocus ? m_focus : m_target;
    if (m_followEnabled && !m_followTargets.IsEmpty()) FollowTargets();
    // Taken from the wish each time, because FitToBounds may have lowered m_zoom in the last
    // update.
    m_zoom = qzClamp(m_zoomTarget, m_minZoom, m_maxZoom);
    MoveTargetX(dt);
    MoveTargetY();
    m_target.z = m_desiredTarget.z;
    FitToBounds(m_target, m_zoom);
    UpdateEye();
    UpdateShakes(dt);
    // Added after the fit, so a shake may briefly show what lies past the bounds.
    ApplyShakeOffset();
    UpdateMatrices();
}

void qzGameCamera::FollowTargets() { m_desiredTarget = ActiveTargetsCentre(); }

qzVec3 qzGameCamera::ActiveTargetsCentre() const {
    BoxUnion active;
    for (const qzListNode<qzCameraTarget>* node = m_followTargets.GetHead(); node; node = node->next) {
        if (node->owner->IsActive()) active.Add(node->owner->GetBox());
    }
    // If no target is active the result is the origin, not the last position.
    return active.any ? active.box.m_centre : qzVec3();
}

// Gives the zoom before any fit to the rooms. Where m_target is the fallback, it still carries the
// current shake offset.
void qzGameCamera::GetTargetsCentre(qzVec3& centre, float& zoom) const {
    centre = m_followEnabled && !m_followTargets.IsEmpty() ? ActiveTargetsCentre() : m_target;
    zoom = qzClamp(m_zoomTarget, m_minZoom, m_maxZoom);
}

void qzGameCamera::MoveTargetX(float dt) {
    if (!m_transitionActiveX) {
        m_target.x = m_desiredTarget.x;
        return;
    }
    // A target already on the desired x keeps the transition running.
    if (m_target.x == m_desiredTarget.x) return;
    // Constant speed, with a snap on arrival: at speed 10 and dt 0.1 the step is 1, so a move from
    // 4.5 towards 5 reaches 5.5, ends the transition and is set to 5.
    const float step = m_transitionSpeedX * dt;
    if (m_target.x < m_desiredTarget.x) {
        m_target.x += step;
        if (m_target.x >= m_desiredTarget.x) m_transitionActiveX = 0;
    } else {
        m_target.x -= step;
        if (m_target.x <= m_desiredTarget.x) m_transitionActiveX = 0;
    }
    if (!m_transitionActiveX) m_target.x = m_desiredTarget.x;
}

void qzGameCamera::MoveTargetY() {
    const float d = m_deadZoneY;
    if (d <= 0.0f) {
        m_target.y = m_desiredTarget.y;
        return;
    }
    if (std::fabs(m_target.y - m_desiredTarget.y) < d) return;
    // Moves just far enough to trail by the dead zone: with d = 2 and a desired y of 10, a target
    // at 9 stays, while one at 5 goes to 8.
    m_target.y = m_target.y < m_desiredTarget.y ? m_desiredTarget.y - d : m_desiredTarget.y + d;
}

void qzGameCamera::UpdateShakes(float dt) {
    // Cleared first, as the shake it points to may be deleted in this pass.
    m_strongestShake = nullptr;
    qzVec3 offset;
    m_shakes.ForEach([&](qzCameraShake* shake) {
        // Time is checked before it is reduced, so even a shake shorter than one frame gets one
        // update and is deleted in the next.
        if (shake->m_timeLeft <= 0.0f && !shake->m_untilCleared) {
            delete shake;
            return;
        }
        // Ties go to the earlier shake.
        if (m_strongestShake && shake->m_intensity <= m_strongestShake->m_intensity) {
            // Weaker shakes add no offset but still use up their time.
            shake->Update(dt);
            return;
        }
        m_strongestShake = shake;
        shake->Update(dt);
        offset = shake->GetOffset();
    });
    m_shakeOffset = offset;
}

// The camera owns the shake. The returned pointer is good only until the shake runs out or the
// shakes are cleared.
qzCameraShake* qzGameCamera::AddShake(float intensity, float duration) {
    qzCameraShake* shake = new qzCameraShake(intensity, duration);
    m_shakes.PushBack(&shake->m_node);
    return shake;
}

void qzGameCamera::ClearShakes() {
    m_shakes.ForEach([](qzCameraShake* shake) { delete shake; });
    m_strongestShake = nullptr;
}

void qzGameCamera::RemoveShakeOffset() {
    m_eye -= m_shakeOffset;
    m_target -= m_shakeOffset;
    // Zeroed so that a second removal would subtract nothing.
    m_shakeOffset = qzVec3();
}

void qzGameCamera::ApplyShakeOffset() {
    m_eye += m_shakeOffset;
    m_target += m_shakeOffset;
}

// At distance 32 and zoom 2 the eye sits 64 units back. In perspective this is how zoom takes
// effect.
void qzGameCamera::UpdateEye() { m_eye = m_target - m_viewDirection * (m_distance * m_zoom); }

void qzGameCamera::UpdateMatrices() {
    m_recordedEye = m_eye;
    m_recordedTarget = m_target;
    qzCamera::UpdateMatrices();
}

qzBox qzGameCamera::GetViewRect() const {
    qzBox box;
    box.Set(m_target, m_zoom * m_viewWidth / 2.0f, m_zoom * m_viewHeight / 2.0f, 1.0f);
    return box;
}

// Edges count as inside and z is ignored. At zoom 1 with a 40 unit wide view and a margin of 2, a
// point 22 units to the side is in view.
bool qzGameCamera::IsPointInViewMargins(const qzVec3& point, float marginX, float marginY) const {
    return std::fabs(point.x - m_target.x) <= m_zoom * m_viewWidth / 2.0f + marginX &&
           std::fabs(point.y - m_target.y) <= m_zoom * m_viewHeight / 2.0f + marginY;
}

bool qzGameCamera::IsPointInView(const qzVec3& point, float margin) const {
    return IsPointInViewMargins(point, margin, margin);
}

bool qzGameCamera::IsRectInView(const qzVec3& centre, float halfX, float halfY) const {
    // Half extents used as margins make this an overlap test: a rectangle that only touches the
    // view counts.
    return IsPointInViewMargins(centre, halfX, halfY);
}

bool qzGameCamera::IsRectInView(const qzBox& box, float margin) const {
    return IsPointInViewMargins(box.m_centre, box.m_halfExtents.x + margin, box.m_halfExtents.y + margin);
}

// The scale shrinks or widens the view but not the margin: a 40 unit view at zoom 1, scale 0.5 and
// margin 1 puts the limit 11 units from the centre. A point exactly on the limit is not outside.
bool qzGameCamera::IsRightOfView(const qzVec3& point, float margin, float viewScale) const {
    return point.x > m_target.x + m_zoom * m_viewWidth * viewScale / 2.0f + margin;
}

bool qzGameCamera::IsLeftOfView(const qzVec3& point, float margin, float viewScale) const {
    return point.x < m_target.x - m_zoom * m_viewWidth * viewScale / 2.0f - margin;
}

bool qzGameCamera::IsAboveView(const qzVec3& point, float margin, float viewScale) const {
    return point.y > m_target.y + m_zoom * m_viewHeight * viewScale / 2.0f + margin;
}

bool qzGameCamera::IsBelowView(const qzVec3& point, float margin, float viewScale) const {
    return point.y < m_target.y - m_zoom * m_viewHeight * viewScale / 2.0f - margin;
}
