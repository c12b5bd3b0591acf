#pragma once
// EGL set-up on the game window: display, config, window surface and an OpenGL ES 2.0 context.
#include <EGL/egl.h>

struct SDL_Window;

class qzRenderDeviceAngle {
public:
    // Creates display, surface and context for the window and makes them current. Each failing step is a fatal
    // assertion; the answer is false should it return.
    bool Init(SDL_Window* window, int width, int height, int x, int y, int mode);
    // eglDestroyContext, eglDestroySurface, eglTerminate.
    void Destroy();

    EGLDisplay GetDisplay() const { return m_display; }
    EGLSurface GetSurface() const { return m_surface; }
    EGLContext GetContext() const { return m_context; }
    // True when the window has no native handle (off-screen video driver): the surface is then a pbuffer of the
    // window's size on Mesa's surfaceless platform.
    bool IsOffscreen() const { return m_offscreen; }

    int m_width = 0;
    int m_height = 0;
    int m_x = 0;
    int m_y = 0;
    int m_windowMode = 0;

private:
    bool CreateContext();

    void* m_nativeWindow = nullptr;
    void* m_nativeDisplay = nullptr;
    bool m_offscreen = false;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
};
