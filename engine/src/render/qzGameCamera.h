#pragma once
// The world passes' camera: follows targets, keeps the view inside the level's camera rooms, zooms and shakes.
#include <cstdint>

#include "qzBox.h"
#include "qzCamera.h"
#include "qzCameraShake.h"
#include "qzCameraTarget.h"
#include "qzList.h"

class qzGameCamera : public qzCamera {
public:
    static constexpr uint32_t kMaxRoomCount = 128;
    // Align flags: where a room is narrower (lower) than the view at minimum zoom, which edges meet.
    static constexpr uint8_t kAlignLeft = 0x1;
    static constexpr uint8_t kAlignBottom = 0x2;

    struct Room {
        Room() : node(this) {}
        qzBox box;
        uint32_t id = 0;
        uint8_t enabled = 0;
        qzListNode<Room> node;
    };

    qzGameCamera();
    ~qzGameCamera() override;

    void Update(float dt) override;
    virtual void Reset();
    // eye = target - view direction x (distance x zoom)
    virtual void UpdateEye();
    // Records eye and target (the layers read them), then rebuilds the matrices.
    void UpdateMatrices();

    // Stores the zoom target clamped to the zoom limits.
    void SetZoom(float zoom);
    float GetZoomTarget() const { return m_zoomTarget; }
    void SetZoomLimits(float minZoom, float maxZoom) {
        m_minZoom = minZoom;
        m_maxZoom = maxZoom;
    }
    float GetMinZoom() const { return m_minZoom; }
    float GetMaxZoom() const { return m_maxZoom; }

    void AddFollowTarget(qzCameraTarget* target);
    // Unlinks the targets; their owners keep them.
    void ClearFollowTargets();
    bool IsFollowEnabled() const { return m_followEnabled != 0; }
    void SetFollowEnabled(bool on) { m_followEnabled = on ? 1 : 0; }
    // x glides to the desired target at this speed (units per second) while the transition is active.
    void SetTransitionSpeedX(float unitsPerSecond) { m_transitionSpeedX = unitsPerSecond; }
    bool IsTransitionActiveX() const { return m_transitionActiveX != 0; }
    void SetTransitionActiveX(bool on) { m_transitionActiveX = on ? 1 : 0; }
    const qzVec3& GetDesiredTarget() const { return m_desiredTarget; }
    // The point the update aims at while no follow target leads it (follow off or no targets).
    void SetFocus(const qzVec3& position) {
        m_focus = position;
        m_hasFocus = 1;
    }
    // What the follow step of Update would aim at now, read only: the centre of the active follow targets
    // (the current target when follow is off or none is active) and the zoom clamped to its limits.
    void GetTargetsCentre(qzVec3& centre, float& zoom) const;

    void AddRoom(const qzBox& box, uint32_t id, bool disabled);
    uint32_t GetRoomCount() const { return m_boundsIndex; }
    // Centre 0 and half extents (-1, -1, -1) when there is no such room.
    qzBox GetRoom(uint32_t index) const;
    // The id the level gave the room; 0 when there is no such room.
    uint32_t GetRoomId(uint32_t index) const;
    // 0 when no room has exactly this centre and these half extents (as for the first room).
    uint32_t FindRoomIndex(const qzBox& box) const;
    // The first enabled room containing the point, or null.
    const qzBox* FindRoomAt(const qzVec3& point) const;
    // The same room, writable: a scene may reshape it in place.
    qzBox* FindRoomAt(const qzVec3& point) {
        return const_cast<qzBox*>(static_cast<const qzGameCamera*>(this)->FindRoomAt(point));
    }
    void ToggleRooms();
    bool AreRoomsToggled() const { return m_roomsToggled != 0; }
    // The override box when active (and not ignored), else the union of the enabled rooms containing the
    // point, else the nearest enabled room, else a box of half extents 0 at the origin.
    qzBox GetBoundsAt(const qzVec3& point, bool ignoreOverride) const;
    // Narrows the zoom and moves the target so that the view stays inside the bounds at the target.
    void FitToBounds(qzVec3& target, float& zoom) const;

    // Callers set the override-active flag themselves.
    void SetOverrideBounds(const qzBox& box) { m_overrideBox = box; }
    const qzBox& GetOverrideBounds() const { return m_overrideBox; }
    bool IsOverrideActive() const { return m_overrideActive != 0; }
    void SetOverrideActive(bool on) { m_overrideActive = on ? 1 : 0; }
    // While locked the view is fitted to no bounds.
    bool IsBoundsLocked() const { return m_boundsLocked != 0; }
    void SetBoundsLocked(bool locked) { m_boundsLocked = locked ? 1 : 0; }
    uint8_t GetAlignFlags() const { return m_alignFlags; }
    void SetAlignFlags(uint8_t flags) { m_alignFlags = flags; }
    float GetDeadZoneY() const { return m_deadZoneY; }
    void SetDeadZoneY(float deadZone) { m_deadZoneY = deadZone; }
    // Extra room above the bounds when clamping y.
    void SetTopAllowance(float allowance) { m_topAllowance = allowance; }
    // Eye distance at zoom 1.
    void SetDistance(float distance) { m_distance = distance; }
    float GetDistance() const { return m_distance; }

    // A negative duration lasts until ClearShakes.
    qzCameraShake* AddShake(float intensity, float duration);
    void ClearShakes();
    const qzCameraShake* GetStrongestShake() const { return m_strongestShake; }
    const qzVec3& GetShakeOffset() const { return m_shakeOffset; }
    void RemoveShakeOffset();
    void ApplyShakeOffset();

    // Centre = target, half extents (zoom x view width / 2, zoom x view height / 2, 1).
    qzBox GetViewRect() const;
    // The view grown by the margins; z always passes.
    bool IsPointInViewMargins(const qzVec3& point, float marginX, float marginY) const;
    bool IsPointInView(const qzVec3& point, float margin) const;
    // The box (centre, half extents) overlaps the view; a negative half extent asks for the box to lie that
    // far inside the view.
    bool IsRectInView(const qzVec3& centre, float halfX, float halfY) const;
    // The box grown by the margin on both axes overlaps the view.
    bool IsRectInView(const qzBox& box, float margin = 0.0f) const;
    // viewScale scales the view's extent before the margin is added.
    bool IsRightOfView(const qzVec3& point, float margin, float viewScale) const;
    bool IsLeftOfView(const qzVec3& point, float margin, float viewScale) const;
    bool IsAboveView(const qzVec3& point, float margin, float viewScale) const;
    bool IsBelowView(const qzVec3& point, float margin, float viewScale) const;

    // Empties the rooms, the shakes and the follow targets.
    void Clear();

    // Settings the gameplay world and its rooms write; the camera only keeps them.
    float GetFitMargin() const { return m_fitMargin; }
    void SetFitMargin(float margin) { m_fitMargin = margin; }
    // Half extents below 0 until set: it then contains no point.
    const qzBox& GetTransitionBox() const { return m_transitionBox; }
    void SetTransitionBox(const qzBox& box) { m_transitionBox = box; }
    float GetLookLimitY() const { return m_lookLimitY; }
    void SetLookLimitY(float limit) { m_lookLimitY = limit; }
    float GetFollowSpeed() const { return m_followSpeed; }
    void SetFollowSpeed(float speed) { m_followSpeed = speed; }
    bool IsFollowSpeedChanged() const { return m_followSpeedChanged != 0; }
    void SetFollowSpeedChanged(bool changed) { m_followSpeedChanged = changed ? 1 : 0; }
    // A y below which the view is not to go.
    bool HasLowerLimit() const { return m_hasLowerLimit != 0; }
    float GetLowerLimit() const { return m_lowerLimit; }
    void SetLowerLimit(float y) {
        m_lowerLimit = y;
        m_hasLowerLimit = 1;
    }
    void ClearLowerLimit() { m_hasLowerLimit = 0; }

    // The static camera the world passes use when no world put its own in.
    static qzGameCamera& GetDefault();

private:
    void FollowTargets();
    qzVec3 ActiveTargetsCentre() const;
    void MoveTargetX(float dt);
    void MoveTargetY();
    void UpdateShakes(float dt);

    qzVec3 m_shakeOffset;
    uint8_t m_followEnabled = 1;
    float m_transitionSpeedX = 1.0f;
    uint8_t m_transitionActiveX = 0;
    qzList<qzCameraTarget> m_followTargets;
    float m_lastFrameTime = 0.0f;
    float m_distance = 0.0f;
    float m_topAllowance = 0.0f;
    qzVec3 m_desiredTarget;
    qzVec3 m_focus;
    uint8_t m_hasFocus = 0;
    float m_zoomTarget = 1.0f;
    float m_minZoom = 0.0f;
    float m_maxZoom = 0.0f;
    qzList<Room> m_rooms;
    Room m_roomTable[kMaxRoomCount];
    uint32_t m_boundsIndex = 0;  // rooms in use
    uint8_t m_boundsLocked = 0;
    qzBox m_overrideBox;
    uint8_t m_overrideActive = 0;
    uint8_t m_roomsToggled = 0;
    uint8_t m_alignFlags = 0;
    float m_deadZoneY = 0.0f;
    qzList<qzCameraShake> m_shakes;
    qzCameraShake* m_strongestShake = nullptr;

    float m_fitMargin = 0.0f;
    qzBox m_transitionBox;
    float m_lookLimitY = 0.0f;
    float m_followSpeed = 0.0f;
    uint8_t m_followSpeedChanged = 0;
    uint8_t m_hasLowerLimit = 0;
    float m_lowerLimit = 0.0f;
};
