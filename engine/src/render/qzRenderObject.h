#pragma once
// Everything that is drawn: an object in one render pass's list, drawn under that pass's state and camera.
#include <cstdint>

#include "qzList.h"
#include "qzMatrix4.h"

class qzRenderObject {
public:
    // Objects created one after another step their depth bias down by this over 64 objects, so that
    // objects at one depth do not fight.
    static constexpr uint32_t kDepthBiasCycle = 64;
    static constexpr float kDepthBiasRange = -0.019f;
    // Keeps the object out of the wrap duplicate of its pass.
    static constexpr uint32_t kFlag_NoWrap = 0x10;

    qzRenderObject();
    // Unlinks the object from its pass.
    virtual ~qzRenderObject();
    // Draws the object under the current pass and its camera.
    virtual void Draw() = 0;
    // Whether next, drawn right after this object, may share its draw call: DrawBatch then draws both.
    virtual bool BatchesWith(const qzRenderObject& /*next*/) const { return false; }
    // Draws objects[0..count), this first and each one batching with the one before it, as Draw would one by one.
    virtual void DrawBatch(qzRenderObject* const* /*objects*/, uint32_t /*count*/) {}
    // Whether Draw switches blending off itself (its texels cover what lies below): the pass then leaves it off
    // between such objects rather than switching it on and off again for each.
    virtual bool DrawsUnblended() const { return false; }

    float GetX() const { return m_world.m[0][3]; }
    float GetY() const { return m_world.m[1][3]; }
    // The depth the passes sort by.
    float GetZ() const { return m_world.m[2][3]; }
    void SetTranslation(float x, float y, float z) {
        m_world.m[0][3] = x;
        m_world.m[1][3] = y;
        m_world.m[2][3] = z;
    }
    bool IsInPass() const { return m_listNode.IsListed(); }

    qzMatrix4 m_world;  // identity at construction; translation in the fourth column
    qzListNode<qzRenderObject> m_listNode;
    uint8_t m_cameraIndex = 0;  // which of the pass's four cameras draws the object
    float m_scale = 0.0f;       // draw-scale factor some subclasses hand to the device
    float m_depthBias;
    uint32_t m_flags = 0;  // bits 5 and 6 belong to the wrap-offset function's owner
    // 0: no bounds, no wrap duplicate. Subclasses that know their size follow it with the rest.
    float m_boundsHalfWidth = 0.0f;
    float m_boundsHalfHeight = 0.0f;
    // The bounds' centre from the translation.
    float m_boundsOffsetX = 0.0f;
    float m_boundsOffsetY = 0.0f;

    qzRenderObject(const qzRenderObject&) = delete;
    qzRenderObject& operator=(const qzRenderObject&) = delete;

protected:
    // An object drawn on behalf of another takes no step of the depth-bias cycle: the objects made after it keep
    // the biases they had without it.
    struct NoBiasStep {};
    explicit qzRenderObject(NoBiasStep);
};
