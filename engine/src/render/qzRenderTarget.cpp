#include "qzRenderTarget.h"

#include <GLES2/gl2ext.h>

#include "qzAssert.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"

namespace {
qzRenderTarget s_targets[qzRenderTarget::kTarget_Count];
}

qzRenderTarget* qzRenderTarget::Get(uint32_t index) {
    QZ_ASSERT(index < kTarget_Count);
    // A debugger may resume past the assertion: never index past the table even then.
    return &s_targets[index < kTarget_Count ? index : 0];
}

void qzRenderTarget::Setup(uint32_t index, int width, int height) {
    qzRenderTarget* target = Get(index);
    QZ_ASSERT(!target->m_setup);
    target->m_setup = true;
    target->m_width = width;
    target->m_height = height;
    target->m_texture = new qzTexture(uint32_t(width), uint32_t(height));
    CreateFramebuffer(index);
}

void qzRenderTarget::CreateFramebuffer(uint32_t index) {
    qzRenderTarget* target = Get(index);
    if (!target->m_setup) return;
    glGenFramebuffers(1, &target->m_framebuffer);
    glGenRenderbuffers(1, &target->m_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, target->m_renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, target->m_width, target->m_height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, target->m_framebuffer);
    glStencilMask(0xff);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->m_texture->GetGLTexture(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target->m_renderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target->m_renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glStencilMask(0xff);
}

void qzRenderTarget::DeleteFramebuffer(uint32_t index) {
    qzRenderTarget* target = Get(index);
    if (!target->m_framebuffer) return;
    glDeleteFramebuffers(1, &target->m_framebuffer);
    glDeleteRenderbuffers(1, &target->m_renderbuffer);
    target->m_framebuffer = 0;
    target->m_renderbuffer = 0;
}

void qzRenderTarget::Release(uint32_t index) {
    qzRenderTarget* target = Get(index);
    if (!target->m_setup) return;
    DeleteFramebuffer(index);
    delete target->m_texture;
    target->m_texture = nullptr;
    target->m_setup = false;
}

void qzRenderTarget::GetSize(uint32_t index, int* width, int* height) {
    if (index == qzRenderDevice::kTarget_Window) {
        *width = qzRenderDevice::Get()->GetBackBufferWidth();
        *height = qzRenderDevice::Get()->GetBackBufferHeight();
        return;
    }
    if (index == qzRenderDevice::kTarget_None) {
        *width = *height = 0;
        return;
    }
    const qzRenderTarget* target = Get(index);
    *width = target->m_width;
    *height = target->m_height;
}
