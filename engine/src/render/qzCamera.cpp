/*
 * Builds the view and projection matrices from the camera's fields and multiplies them when first
 * asked. UpdateMatrices and UpdateProjection mark the product stale, and GetViewProjection
 * rebuilds it. The setters do not, so a new eye, target or view size shows only after the matrices
 * are updated. The screen camera sets itself up again when the render device reports a changed
 * window.
 */
#include "qzCamera.h"

#include "qzRenderDevice.h"

namespace {

// The static cameras are built before the render device and outlive it: without a device they take the
// fixed base size and no border.
bool DeviceBorderMode() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device && device->IsBorderMode();
}

class qzScreenCamera : public qzCamera {
public:
    void Update(float) override { UpdateScreen(); }
};

qzScreenCamera s_screenCamera;

}  // namespace

qzCamera::qzCamera() : m_up(0.0f, 1.0f, 0.0f), m_viewDirection(0.0f, 0.0f, 1.0f) {
    m_projection.SetIdentity();
    m_view.SetIdentity();
    m_viewProjection.SetIdentity();
}

void qzCamera::Update(float) {}

void qzCamera::GetBaseRenderSize(int& width, int& height) {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    width = device ? device->GetBaseRenderWidth() : qzRenderDevice::kBaseRenderWidth;
    height = device ? device->GetBaseRenderHeight() : qzRenderDevice::kBaseRenderHeight;
}

qzCamera& qzCamera::GetScreen() { return s_screenCamera; }

void qzCamera::UpdateMatrices() {
    m_viewProjectionValid = 0;
    m_view.LookAt(m_eye, m_target, m_up);
    UpdateProjection(DeviceBorderMode());
}

void qzCamera::UpdateProjection(bool borderMode) {
    m_viewProjectionValid = 0;
    // Zoom scales the visible area: at zoom 2 a 40 unit wide view covers 80 units, so things look
    // smaller.
    const float width = m_viewWidth * m_zoom;
    const float height = m_viewHeight * m_zoom;
    if (m_orthographic) {
        // Forced after the view is built: a changed up vector still turns the view once.
        m_up = qzVec3(0.0f, 1.0f, 0.0f);
        m_projection.Ortho(width, borderMode ? height * kBorderHeightScale : height, m_near, m_far);
        m_projection.m[1][3] = borderMode ? kBorderClipOffsetY : 0.0f;
    } else {
        // Zoom cancels out of this ratio, and border mode has no effect here.
        m_projection.Perspective(m_fieldOfView, width / height, m_near, m_far);
    }
}

const qzMatrix4& qzCamera::GetViewProjection() {
    if (!m_viewProjectionValid) {
        qzMatrix4::Multiply(m_viewProjection, m_projection, m_view);
        // A pixel scale set from outside lasts only until the next rebuild.
        m_pixelScale = 0.0f;
        m_viewProjectionValid = 1;
    }
    return m_viewProjection;
}

void qzCamera::SetupScreen(int width, int height) {
    // Both must be 0 for the base size to be used; 400 x 240 pixels then give a view of 40 x 24
    // units.
    if (width == 0 && height == 0) GetBaseRenderSize(width, height);
    m_orthographic = 1;
    m_eye = qzVec3(0.0f, 0.0f, -100.0f);
    m_target = qzVec3(0.0f, 0.0f, 0.0f);
    m_up = qzVec3(0.0f, 1.0f, 0.0f);
    m_zoom = 1.0f;
    m_viewWidth = static_cast<float>(width) * kUnitsPerPixel;
    m_viewHeight = static_cast<float>(height) * kUnitsPerPixel;
    // From an eye at z = -100 these planes cover z from -98 to 200.
    m_near = 2.0f;
    m_far = 300.0f;
    UpdateMatrices();
}

void qzCamera::UpdateScreen() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    if (device && device->IsWindowChanged()) SetupScreen(0, 0);
}
