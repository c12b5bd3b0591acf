/*
 * Creates, parks, revives and frees the colour texture, framebuffer and depth-stencil renderbuffer
 * behind an off-screen target, and answers size queries. Live targets sit in s_targets; with
 * keeping on, Release moves one into s_kept, and a later Setup of equal size moves it back instead
 * of allocating. A set of objects belongs to one table at a time, so the side that gives it up is
 * reset to defaults. Around a context re-creation DeleteFramebuffer comes first, and
 * CreateFramebuffer follows once the colour texture exists again, since it attaches that texture's
 * current GL name.
 */
#include "qzRenderTarget.h"

#include <GLES2/gl2ext.h>

#include "qzAssert.h"
#include "qzPoison.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"

namespace {
qzRenderTarget s_targets[qzRenderTarget::kTarget_Count];
// What Release kept of each target once KeepReleased is set: its texture and buffers, none while m_texture is null.
bool s_keepReleased = false;
qzRenderTarget s_kept[qzRenderTarget::kTarget_Count];

// A new target's texture filters and wraps as qzTexture makes it: nearest, repeating.
void ResetTextureParameters(GLuint texture) {
    // The active unit's earlier binding is read first and put back at the end, so code that relies
    // on it sees no change.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
}

// Release poisons a texture when it parks it, so the texture is unpoisoned here before its
// destructor reads it. Resetting the slot stops a second call from deleting the same GL names
// again.
void FreeKept(uint32_t index) {
    qzRenderTarget& kept = s_kept[index];
    if (kept.m_framebuffer) glDeleteFramebuffers(1, &kept.m_framebuffer);
    if (kept.m_renderbuffer) glDeleteRenderbuffers(1, &kept.m_renderbuffer);
    delete qzUnpoison(kept.m_texture);
    kept = qzRenderTarget();
}

// Clears the framebuffer's colour, depth and stencil to zeros and puts back every setting the clear used.
void ClearToZeros(GLuint framebuffer) {
    GLint bound = 0;
    GLfloat colour[4] = {};
    GLfloat depth = 1.0f;
    GLint stencil = 0;
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
    GLint stencilMask = ~0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencil);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // glClear obeys the scissor box and the write masks, so one left set by earlier drawing would
    // keep old contents in the revived target.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepthf(0.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMask(GLuint(stencilMask));
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearDepthf(depth);
    glClearStencil(stencil);
}
}  // namespace

qzRenderTarget* qzRenderTarget::Get(uint32_t index) {
    QZ_ASSERT(index < kTarget_Count);
    // A debugger may resume past the assertion: never index past the table even then.
    return &s_targets[index < kTarget_Count ? index : 0];
}

// Expects a target that is not set up. A kept set of another size stays parked while a new one is
// built: with 480 x 270 kept, a request for 960 x 540 allocates afresh, and the old set lives
// until the next parking Release or KeepReleased(false) frees it.
void qzRenderTarget::Setup(uint32_t index, int width, int height) {
    qzRenderTarget* target = Get(index);
    QZ_ASSERT(!target->m_setup);
    qzRenderTarget& kept = s_kept[index < kTarget_Count ? index : 0];
    if (kept.m_texture && kept.m_width == width && kept.m_height == height &&
        qzRenderDeviceAngle::IsKeptContextCurrent()) {
        *target = kept;
        // The live table owns the objects now; an emptied slot keeps a later FreeKept from
        // deleting them while in use.
        kept = qzRenderTarget();
        target->m_setup = true;
        // Reverses what Release did: the texture must be accessible before anything touches it,
        // and then goes back into the device's registry.
        qzUnpoison(target->m_texture);
        qzRenderDevice::Get()->RegisterGpuObject(target->m_texture);
        ResetTextureParameters(target->m_texture->GetGLTexture());
        ClearToZeros(target->m_framebuffer);
        return;
    }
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
    // The packed format holds depth and stencil together, so one renderbuffer serves both
    // attachment points.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target->m_renderbuffer);
    // Leaves the default framebuffer bound; a caller that was drawing elsewhere must bind its own
    // again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glStencilMask(0xff);
}

// The zeroed names make a second call return early and send a following Release down its deleting
// path. m_setup and the size stay, which is what lets CreateFramebuffer rebuild.
void qzRenderTarget::DeleteFramebuffer(uint32_t index) {
    qzRenderTarget* target = Get(index);
    if (!target->m_framebuffer) return;
    glDeleteFramebuffers(1, &target->m_framebuffer);
    glDeleteRenderbuffers(1, &target->m_renderbuffer);
    target->m_framebuffer = 0;
    target->m_renderbuffer = 0;
}

void qzRenderTarget::KeepReleased(bool keep) {
    s_keepReleased = keep;
    if (keep) return;
    for (uint32_t index = 0; index < kTarget_Count; ++index) FreeKept(index);
}

void qzRenderTarget::Release(uint32_t index) {
    qzRenderTarget* target = Get(index);
    if (!target->m_setup) return;
    // Kept only with its framebuffer: one dropped for a context re-creation has no GL objects worth keeping.
    // Out of the device's registry while kept: a context re-creation meanwhile must not rebuild its texture
    // under the kept framebuffer.
    if (s_keepReleased && target->m_framebuffer && qzRenderDeviceAngle::IsKeptContextCurrent()) {
        qzRenderTarget& kept = s_kept[index < kTarget_Count ? index : 0];
        // There is one kept set per index, so an older one is freed first; overwriting it would
        // leak its texture and buffers.
        FreeKept(index < kTarget_Count ? index : 0);
        kept = *target;
        kept.m_setup = false;
        kept.m_texture->m_registryNode.Unlink();
        // Poisoned last, because unlinking the registry node still works inside the texture
        // object.
        qzPoison(kept.m_texture);
        *target = qzRenderTarget();
        return;
    }
    DeleteFramebuffer(index);
    delete target->m_texture;
    target->m_texture = nullptr;
    target->m_setup = false;
}

void qzRenderTarget::GetSize(uint32_t index, int* width, int* height) {
    // The two special indices lie outside the table, so they are answered before Get, which would
    // assert on them.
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
