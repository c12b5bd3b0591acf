#include "qzLayerManager.h"

#include <cstddef>

#include "qzAssert.h"

int32_t qzLayerManager::GetLayerCount() const {
    QZ_ASSERT(m_setup);
    return m_layers;
}

qzVec3 qzLayerManager::GetLayerOffset(int32_t index) const {
    QZ_ASSERT(m_setup);
    QZ_ASSERT(index >= 0 && index < (int32_t)m_layers);
    return static_cast<size_t>(index) < m_offsets.size() ? m_offsets[index] : qzVec3();
}

void qzLayerManager::SetLayerOffset(int32_t index, const qzVec3& offset) {
    QZ_ASSERT(m_setup);
    QZ_ASSERT(index >= 0 && index < (int32_t)m_layers);
    if (m_offsets.size() < static_cast<size_t>(m_layers)) m_offsets.resize(m_layers);
    m_offsets[index] = offset;
}
