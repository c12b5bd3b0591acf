#pragma once
// The world camera. (Filled in with the camera work; for now it answers the view box that culling reads.)
#include "qzBox.h"
#include "qzVec3.h"

class qzGameCamera {
public:
    // Centre = target, half extents (zoom x view width / 2, zoom x view height / 2, 1).
    qzBox GetViewRect() const {
        qzBox box;
        box.Set(m_target, m_zoom * m_viewWidth * 0.5f, m_zoom * m_viewHeight * 0.5f, 1.0f);
        return box;
    }

    qzVec3 m_target;
    float m_viewWidth = 40.0f;  // world units: the base render size x 0.1
    float m_viewHeight = 24.0f;
    float m_zoom = 1.0f;
};
