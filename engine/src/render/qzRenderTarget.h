#pragma once
// Off-screen render targets: a colour texture with a depth-stencil renderbuffer. Target 0 is the
// low-resolution target the world is drawn into.
#include <GLES2/gl2.h>

#include <cstdint>

class qzTexture;

class qzRenderTarget {
public:
    static constexpr uint32_t kTarget_Count = 1;

    static void Setup(uint32_t index, int width, int height);
    static void Release(uint32_t index);
    // On, a target released on the kept off-screen context keeps its texture and buffers for the next Setup of
    // its size, which clears them to what new storage reads (zeros); off, that kept one is freed. Off unless set
    // (the test program sets it: each render device sets up the low-resolution target afresh).
    static void KeepReleased(bool keep);
    // 0xffff: the back buffer; 0xfffe: 0 x 0.
    static void GetSize(uint32_t index, int* width, int* height);
    static void CreateFramebuffer(uint32_t index);
    // Drops framebuffer and renderbuffer before a context re-creation; the colour texture rebuilds itself.
    static void DeleteFramebuffer(uint32_t index);
    static qzRenderTarget* Get(uint32_t index);

    bool IsSetup() const { return m_setup; }
    GLuint GetFramebuffer() const { return m_framebuffer; }
    qzTexture* GetTexture() const { return m_texture; }

    bool m_setup = false;
    int m_width = 0;
    int m_height = 0;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffer = 0;
    qzTexture* m_texture = nullptr;
};
