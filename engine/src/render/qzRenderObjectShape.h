#pragma once
// The render object of a shape drawer: draws its uploaded triangles, then its lines, with the basic program.
#include <cstdint>

#include "qzRenderObject.h"

class qzVertexBuffer;

class qzRenderObjectShape : public qzRenderObject {
public:
    qzRenderObjectShape();
    void Draw() override;

    qzVertexBuffer* m_triangleBuffer = nullptr;
    qzVertexBuffer* m_lineBuffer = nullptr;
    // Draw only where the stencil buffer holds 0.
    uint8_t m_stencilMasked = 0;
};
