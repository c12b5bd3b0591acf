/*
 * Keeps vertex data twice, in a CPU copy that the owner writes and in a GL buffer that draws read,
 * and moves it from the first to the second. Create allocates both; the owner then fills the
 * memory, sets m_vertexCount for a dynamic buffer and calls Upload or UploadRange. DeleteGL and
 * RecreateGL drop and rebuild only the GL half, while ReleaseGL frees both. A non-null m_buffer[0]
 * marks a created buffer, and the GL calls need a current context.
 */
#include "qzVertexBuffer.h"

#include "qzRenderDevice.h"

namespace {
// Indexed by qzVertexLayoutId, so the rows must keep the enum's order. The texture coordinate
// starts at 12, after three 4-byte floats, and 12 + 8 gives the stride of 20.
const qzVertexLayout kVertexLayouts[kVertexLayout_Count] = {
    {20, {{kAttrib_Float3, 0}, {kAttrib_Float2, 12}, {kAttrib_End, 0}}},
    {16, {{kAttrib_Float3, 0}, {kAttrib_UByte4Norm, 12}, {kAttrib_End, 0}}},
};
}  // namespace

const qzVertexLayout& qzGetVertexLayout(uint32_t layout) {
    QZ_ASSERT(layout < kVertexLayout_Count, "vertex layout %u", layout);
    return kVertexLayouts[layout];
}

void qzGetVertexAttribFormat(uint32_t kind, GLint* components, GLenum* type, GLboolean* normalised) {
    *type = GL_FLOAT;
    *normalised = GL_FALSE;
    // The float kinds run from 0 to 3, so kind + 1 is the component count: kAttrib_Float3 is 2 and
    // gives 3.
    if (kind == kAttrib_UByte4Norm) {
        *components = 4;
        *type = GL_UNSIGNED_BYTE;
        *normalised = GL_TRUE;
    } else {
        *components = static_cast<GLint>(kind) + 1;
    }
}

qzVertexBuffer::qzVertexBuffer() : m_ownerNode(this) {}

qzVertexBuffer::qzVertexBuffer(uint32_t layout, uint32_t count, GLenum usage) : m_ownerNode(this) {
    Create(usage, count, layout);
}

qzVertexBuffer::~qzVertexBuffer() {
    ReleaseGL();
    m_ownerNode.Unlink();
}

void qzVertexBuffer::Create(GLenum usage, uint32_t count, uint32_t layout) {
    QZ_ASSERT(m_buffer[0] == NULL);
    m_layout = layout;
    m_stride = qzGetVertexLayout(layout).stride;
    m_vertexCount = count;
    m_size = m_stride * count;
    m_usage = usage;
    if (usage == GL_DYNAMIC_DRAW) m_vertexCount = 0;
    qzRenderDevice::Get()->RegisterGpuObject(this);

    QZ_ASSERT(m_buffer[1] == NULL);
    m_buffer[0] = m_buffer[1] = qzGpuAlloc(m_size);

    glGenBuffers(1, &m_glBuffer[0]);
    m_glBuffer[1] = m_glBuffer[0];
    glBindBuffer(GL_ARRAY_BUFFER, m_glBuffer[0]);
    // Static buffers get their storage with their data at the first Upload.
    if (usage != GL_STATIC_DRAW) glBufferData(GL_ARRAY_BUFFER, m_size, nullptr, usage);
}

void qzVertexBuffer::Upload() {
    if (m_flags & kFlag_NoUpload) return;
    glBindBuffer(GL_ARRAY_BUFFER, m_glBuffer[0]);
    if (m_usage == GL_STATIC_DRAW) {
        glBufferData(GL_ARRAY_BUFFER, m_size, m_buffer[0], GL_STATIC_DRAW);
    } else {
        uint32_t bytes = m_vertexCount * m_stride;
        QZ_ASSERT(bytes <= m_size, "%u vertices exceed the buffer's %u bytes", m_vertexCount, m_size);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, m_buffer[0]);
    }
}

void qzVertexBuffer::UploadRange(uint32_t first, uint32_t count, bool orphan) {
    // Widened to 64 bits before the sum, so a very large first cannot wrap round and pass the
    // check.
    QZ_ASSERT((uint64_t(first) + count) * m_stride <= m_size, "vertices %u + %u exceed the buffer's %u bytes", first,
              count, m_size);
    glBindBuffer(GL_ARRAY_BUFFER, m_glBuffer[0]);
    if (orphan) glBufferData(GL_ARRAY_BUFFER, m_size, nullptr, m_usage);
    // Tested after the orphan step, so a call without vertices can still renew the storage.
    if (count == 0) return;
    const uint32_t offset = first * m_stride;
    glBufferSubData(GL_ARRAY_BUFFER, offset, count * m_stride, static_cast<const uint8_t*>(m_buffer[0]) + offset);
}

void qzVertexBuffer::ReleaseGL() {
    if (!m_buffer[0]) return;
    m_layout = kVertexLayout_None;
    m_stride = 0;
    // After DeleteGL the name is 0, which glDeleteBuffers ignores.
    glDeleteBuffers(1, &m_glBuffer[0]);
    m_glBuffer[0] = m_glBuffer[1] = 0;
    // Create makes both entries one allocation; without this test it would be freed twice.
    if (m_buffer[1] != m_buffer[0]) qzGpuFree(m_buffer[1]);
    qzGpuFree(m_buffer[0]);
    m_buffer[0] = m_buffer[1] = nullptr;
}

void qzVertexBuffer::DeleteGL() {
    if (m_glBuffer[0]) glDeleteBuffers(1, &m_glBuffer[0]);
    m_glBuffer[0] = m_glBuffer[1] = 0;
}

void qzVertexBuffer::RecreateGL() {
    // Released: nothing to upload, and the destructor would not delete a new name.
    if (!m_buffer[0]) return;
    glGenBuffers(1, &m_glBuffer[0]);
    m_glBuffer[1] = m_glBuffer[0];
    glBindBuffer(GL_ARRAY_BUFFER, m_glBuffer[0]);
    glBufferData(GL_ARRAY_BUFFER, m_size, m_buffer[0], m_usage);
}
