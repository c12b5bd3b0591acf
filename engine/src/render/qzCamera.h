#pragma once
// Turns world units (ten pixels of the internal image each, y up) into clip space for the render passes.
#include <cstdint>

#include "qzMatrix4.h"
#include "qzVec3.h"

class qzCamera {
public:
    // Border mode shows 225 of the 240 rows and lifts the picture by this much of clip space.
    static constexpr float kBorderHeightScale = 0.9375f;
    static constexpr float kBorderClipOffsetY = 0.0625f;
    static constexpr float kUnitsPerPixel = 0.1f;

    qzCamera();
    virtual ~qzCamera() = default;
    // Empty for a plain camera; the screen camera sets itself up again after a window change.
    virtual void Update(float dt);

    // view = LookAt(eye, target, up), then the projection; the view-projection is rebuilt on demand.
    void UpdateMatrices();
    // The projection step of UpdateMatrices, for a given border mode.
    void UpdateProjection(bool borderMode);
    const qzMatrix4& GetViewProjection();
    const qzMatrix4& GetProjection() const { return m_projection; }
    const qzMatrix4& GetView() const { return m_view; }

    // The fixed orthographic camera of the interface; 0 x 0 means the base render size.
    void SetupScreen(int width, int height);
    void UpdateScreen();

    const qzVec3& GetTarget() const { return m_target; }
    const qzVec3& GetEye() const { return m_eye; }
    void SetTarget(const qzVec3& target) { m_target = target; }
    void SetEye(const qzVec3& eye) { m_eye = eye; }
    const qzVec3& GetRecordedEye() const { return m_recordedEye; }
    const qzVec3& GetRecordedTarget() const { return m_recordedTarget; }
    const qzVec3& GetUp() const { return m_up; }
    void SetUp(const qzVec3& up) { m_up = up; }
    const qzVec3& GetViewDirection() const { return m_viewDirection; }
    void SetViewDirection(const qzVec3& direction) { m_viewDirection = direction; }

    bool IsOrthographic() const { return m_orthographic != 0; }
    void SetOrthographic(bool on) { m_orthographic = on ? 1 : 0; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    void SetViewSize(float width, float height) {
        m_viewWidth = width;
        m_viewHeight = height;
    }
    float GetZoom() const { return m_zoom; }
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    void SetClipPlanes(float nearPlane, float farPlane) {
        m_near = nearPlane;
        m_far = farPlane;
    }
    // Vertical, in radians.
    float GetFieldOfView() const { return m_fieldOfView; }
    void SetFieldOfView(float radians) { m_fieldOfView = radians; }
    float GetPixelScale() const { return m_pixelScale; }
    void SetPixelScale(float scale) { m_pixelScale = scale; }

    // The two static cameras, built before main: the interface passes' screen camera and the default
    // camera of the world passes (qzGameCamera::GetDefault).
    static qzCamera& GetScreen();

    qzCamera(const qzCamera&) = delete;
    qzCamera& operator=(const qzCamera&) = delete;

protected:
    // The render device's base render size in pixels (400 x 240 without a device).
    static void GetBaseRenderSize(int& width, int& height);

    uint8_t m_viewProjectionValid = 0;
    uint8_t m_orthographic = 0;
    qzVec3 m_up;
    float m_viewWidth = 0.0f;
    float m_viewHeight = 0.0f;
    qzVec3 m_viewDirection;  // from the eye towards the scene
    qzMatrix4 m_projection;
    qzMatrix4 m_view;
    qzMatrix4 m_viewProjection;
    float m_pixelScale = 0.0f;  // of camera-matrix set 0, the only set the passes use
    qzVec3 m_eye;
    qzVec3 m_target;
    qzVec3 m_recordedEye;
    qzVec3 m_recordedTarget;
    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_zoom = 1.0f;
    float m_fieldOfView = 0.0f;
};
