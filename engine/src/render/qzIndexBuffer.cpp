/*
 * Pairs a CPU array of indices with a GL element buffer of the same size. Creation reserves both,
 * the owner fills the array, and Upload copies it over. The array outlives DeleteGL, so RecreateGL
 * can fill a new buffer from it; ReleaseGL gives up both.
 */
#include "qzIndexBuffer.h"

#include "qzRenderDevice.h"

qzIndexBuffer::~qzIndexBuffer() {
    ReleaseGL();
    // The device's static pointer must not go on naming a dead object.
    if (qzRenderDevice::s_boundIndexBuffer == this) qzRenderDevice::s_boundIndexBuffer = nullptr;
}

void qzIndexBuffer::CreateQuadIndices(uint32_t count) {
    QZ_ASSERT(m_count == 0 && count > 0);
    qzRenderDevice::Get()->RegisterGpuObject(this);
    m_indexSize = sizeof(uint16_t);
    m_indexType = GL_UNSIGNED_SHORT;
    m_count = count;
    QZ_ASSERT(m_buffer == NULL);
    m_buffer = static_cast<uint16_t*>(qzGpuAlloc(count * m_indexSize));
    glGenBuffers(1, &m_glBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_glBuffer);
    // Null data only reserves the storage, which Upload's glBufferSubData fills but cannot grow.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, count * m_indexSize, nullptr, GL_STATIC_DRAW);
}

void qzIndexBuffer::Upload() {
    if (!m_buffer) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_glBuffer);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, m_count * m_indexSize, m_buffer);
}

void qzIndexBuffer::ReleaseGL() {
    DeleteGL();
    qzGpuFree(m_buffer);
    m_buffer = nullptr;
}

void qzIndexBuffer::DeleteGL() {
    if (m_glBuffer) glDeleteBuffers(1, &m_glBuffer);
    // Zeroing the name makes a repeated call harmless, as when the destructor follows a ReleaseGL.
    m_glBuffer = 0;
}

void qzIndexBuffer::RecreateGL() {
    glGenBuffers(1, &m_glBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_glBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, m_count * m_indexSize, m_buffer, GL_STATIC_DRAW);
}
