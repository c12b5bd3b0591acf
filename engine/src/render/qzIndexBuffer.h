#pragma once
// 16-bit indices with a CPU copy; in practice only the render device's shared quad index buffer.
#include <GLES2/gl2.h>

#include <cstdint>

#include "qzGpuObject.h"

class qzIndexBuffer : public qzGpuObject {
public:
    qzIndexBuffer() = default;
    ~qzIndexBuffer() override;

    // Reserves count indices on the CPU and in GL; the owner fills GetBuffer() and calls Upload.
    void CreateQuadIndices(uint32_t count);
    void Upload();

    void ReleaseGL() override;
    void DeleteGL() override;
    void RecreateGL() override;

    uint32_t GetCount() const { return m_count; }
    GLenum GetIndexType() const { return m_indexType; }
    uint32_t GetIndexSize() const { return m_indexSize; }
    GLuint GetGLBuffer() const { return m_glBuffer; }
    uint16_t* GetBuffer() const { return m_buffer; }

private:
    GLenum m_indexType = GL_UNSIGNED_SHORT;
    uint32_t m_indexSize = 2;
    uint32_t m_count = 0;
    uint16_t* m_buffer = nullptr;
    GLuint m_glBuffer = 0;
};
