#include "qzRenderDeviceAngleUtil.h"

#include <EGL/eglext.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

#include "qzAssert.h"

namespace {
// Asks for 565 with depth 8; the implementation may give more. Nothing may assume the format it picks.
const EGLint kWindowConfigAttribs[] = {
    EGL_RED_SIZE, 5, EGL_GREEN_SIZE, 6, EGL_BLUE_SIZE, 5, EGL_ALPHA_SIZE, EGL_DONT_CARE, EGL_DEPTH_SIZE, 8,
    EGL_STENCIL_SIZE, 8, EGL_SAMPLE_BUFFERS, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE,
};
const EGLint kOffscreenConfigAttribs[] = {
    EGL_RED_SIZE, 5, EGL_GREEN_SIZE, 6, EGL_BLUE_SIZE, 5, EGL_ALPHA_SIZE, EGL_DONT_CARE, EGL_DEPTH_SIZE, 8,
    EGL_STENCIL_SIZE, 8, EGL_SAMPLE_BUFFERS, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE,
};
const EGLint kSurfaceAttribs[] = {EGL_POST_SUB_BUFFER_SUPPORTED_NV, EGL_FALSE, EGL_NONE};
const EGLint kContextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

// A failing step stops with the step's text and the expression "NULL"; should the stop return, so does Init.
#define QZ_EGL_CHECK(cond, text)                 \
    do {                                         \
        if (!(cond)) {                           \
            QZ_ASSERT_TEXT(false, "NULL", text); \
            return false;                        \
        }                                        \
    } while (0)

EGLDisplay GetSurfacelessDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}
}  // namespace

bool qzRenderDeviceAngle::Init(SDL_Window* window, int width, int height, int x, int y, int mode) {
    m_width = width;
    m_height = height;
    m_x = x;
    m_y = y;
    m_windowMode = mode;

    m_nativeWindow = nullptr;
    m_nativeDisplay = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        m_nativeDisplay = info.info.x11.display;
        m_nativeWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(info.info.x11.window));
    }
#else
    (void)window;
#endif
    m_offscreen = m_nativeWindow == nullptr;
    return CreateContext();
}

bool qzRenderDeviceAngle::CreateContext() {
    m_display = m_offscreen ? GetSurfacelessDisplay() : eglGetDisplay(static_cast<EGLNativeDisplayType>(m_nativeDisplay));
    QZ_EGL_CHECK(m_display != EGL_NO_DISPLAY, " Can't get display");

    EGLint major = 0;
    EGLint minor = 0;
    QZ_EGL_CHECK(eglInitialize(m_display, &major, &minor), " Can't initialize egl");

    EGLint count = 0;
    QZ_EGL_CHECK(eglGetConfigs(m_display, nullptr, 0, &count), " Can't get configs");

    EGLConfig config = nullptr;
    const EGLint* attribs = m_offscreen ? kOffscreenConfigAttribs : kWindowConfigAttribs;
    QZ_EGL_CHECK(eglChooseConfig(m_display, attribs, &config, 1, &count) && count > 0, " Can't choose config");

    if (m_offscreen) {
        const EGLint pbufferAttribs[] = {EGL_WIDTH, m_width, EGL_HEIGHT, m_height, EGL_NONE};
        m_surface = eglCreatePbufferSurface(m_display, config, pbufferAttribs);
    } else {
        m_surface = eglCreateWindowSurface(m_display, config,
                                           static_cast<EGLNativeWindowType>(reinterpret_cast<uintptr_t>(m_nativeWindow)),
                                           kSurfaceAttribs);
    }
    QZ_EGL_CHECK(m_surface != EGL_NO_SURFACE, " Can't create surface");

    m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, kContextAttribs);
    QZ_EGL_CHECK(m_context != EGL_NO_CONTEXT, " Can't create gl context");

    QZ_EGL_CHECK(eglMakeCurrent(m_display, m_surface, m_surface, m_context), " Can't make context current");
    return true;
}

void qzRenderDeviceAngle::Destroy() {
    if (m_display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
    if (m_surface != EGL_NO_SURFACE) eglDestroySurface(m_display, m_surface);
    eglTerminate(m_display);
    m_display = EGL_NO_DISPLAY;
    m_context = EGL_NO_CONTEXT;
    m_surface = EGL_NO_SURFACE;
}
