#pragma once
// Vertices in one of two fixed layouts, with a CPU copy that the owner fills directly.
#include <GLES2/gl2.h>

#include <cstdint>

#include "qzGpuObject.h"

enum qzVertexLayoutId : uint32_t {
    kVertexLayout_PosTex = 0,     // 20 bytes: position (3 floats), texture coordinate (2 floats)
    kVertexLayout_PosColour = 1,  // 16 bytes: position (3 floats), colour (4 normalised bytes)
    kVertexLayout_Count = 2,
    kVertexLayout_None = 2,       // 2 and 3 both mean "none"
};
constexpr uint32_t kPosTexFloats = 5;  // floats per vertex of kVertexLayout_PosTex

enum qzVertexAttribKind : uint32_t {
    kAttrib_Float1 = 0,
    kAttrib_Float2 = 1,
    kAttrib_Float3 = 2,
    kAttrib_Float4 = 3,
    kAttrib_UByte4Norm = 4,
    kAttrib_End = 5,
};

struct qzVertexAttrib {
    uint32_t kind;
    uint32_t offset;
};

struct qzVertexLayout {
    uint32_t stride;
    qzVertexAttrib attribs[3];  // ends with kAttrib_End
};

// Layout number -> stride and attributes; attribute i feeds GL attribute location i.
const qzVertexLayout& qzGetVertexLayout(uint32_t layout);
// Component count, GL type and normalisation of an attribute kind.
void qzGetVertexAttribFormat(uint32_t kind, GLint* components, GLenum* type, GLboolean* normalised);

class qzVertexBuffer : public qzGpuObject {
public:
    enum Flags : uint32_t { kFlag_NoUpload = 4 };

    qzVertexBuffer();
    qzVertexBuffer(uint32_t layout, uint32_t count, GLenum usage);
    ~qzVertexBuffer() override;

    void Create(GLenum usage, uint32_t count, uint32_t layout);
    // Sends the CPU copy to GL: the whole capacity for a static buffer, the first vertex-count vertices otherwise.
    void Upload();
    // Sends vertices [first, first + count) of the CPU copy to the same place of the GL buffer; orphan first gives
    // the buffer fresh storage, so that a driver never waits for draws that read the old contents.
    void UploadRange(uint32_t first, uint32_t count, bool orphan);

    void ReleaseGL() override;
    void DeleteGL() override;
    void RecreateGL() override;

    uint32_t GetLayout() const { return m_layout; }
    uint32_t GetStride() const { return m_stride; }
    uint32_t GetSize() const { return m_size; }
    GLuint GetGLBuffer() const { return m_glBuffer[0]; }
    void* GetBuffer() const { return m_buffer[0]; }

    uint32_t m_layout = kVertexLayout_None;
    uint32_t m_stride = 0;
    // Vertices to upload. A dynamic buffer starts at 0; its owner sets it each time it fills the buffer.
    uint32_t m_vertexCount = 0;
    uint32_t m_size = 0;  // bytes: stride x the count given at creation
    GLenum m_usage = 0;
    uint32_t m_flags = 0;
    void* m_buffer[2] = {nullptr, nullptr};  // both point at the one CPU copy
    GLuint m_glBuffer[2] = {0, 0};           // both the same GL buffer; 0 when none
    // Lets an owner keep its buffers in a list of its own.
    qzListNode<qzVertexBuffer> m_ownerNode;
};
