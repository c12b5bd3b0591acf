/*
 * Gives drawn objects an identity transform and a depth bias, and unlinks them from their list on
 * destruction.
 */
#include "qzRenderObject.h"

namespace {
uint32_t s_createdCount = 0;
}

qzRenderObject::qzRenderObject() : m_listNode(this) {
    m_world.SetIdentity();
    const uint32_t step = s_createdCount++ % kDepthBiasCycle;
    // Step 1 gives -0.019 / 64, about -0.0003, and step 63 about -0.0187; the 65th object starts
    // again at 0.
    m_depthBias = float(step) * (1.0f / float(kDepthBiasCycle)) * kDepthBiasRange;
}

qzRenderObject::qzRenderObject(NoBiasStep) : m_listNode(this), m_depthBias(0.0f) { m_world.SetIdentity(); }

qzRenderObject::~qzRenderObject() { m_listNode.Unlink(); }
