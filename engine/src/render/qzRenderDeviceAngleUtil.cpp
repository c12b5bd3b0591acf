#include "qzRenderDeviceAngleUtil.h"

#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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
const EGLint kContextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
// Longest surface attribute list: one pair per optional attribute, then EGL_NONE.
constexpr size_t kMaxSurfaceAttribs = 3;

// A failing step stops with the step's text, the video driver and the reason, under the expression "NULL";
// should the stop return, so does the set-up.
#define QZ_EGL_CHECK(cond, text, reason)                                                                   \
    do {                                                                                                   \
        if (!(cond)) {                                                                                     \
            QZ_ASSERT_TEXT(false, "NULL", "%s (video driver %s: %s)", text, VideoDriverName(), reason); \
            return false;                                                                                  \
        }                                                                                                  \
    } while (0)

const char* VideoDriverName() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver ? driver : "none";
}

// The off-screen path's context. Making one builds a whole software renderer and terminating the display
// tears it down; both cost far more than anything a device does at start-up or shutdown, and a process that
// makes many devices (a window-mode change, the tests) would pay them every time. Mesa's surfaceless display is
// one per process anyway, so the context is made once and both are released at exit (before the exit's own
// checks, and with them the software renderer's worker threads).
EGLDisplay s_keptDisplay = EGL_NO_DISPLAY;
EGLContext s_keptContext = EGL_NO_CONTEXT;
// The pbuffer kept once KeepSurface is set, and whether a device holds it.
bool s_keepSurface = false;
EGLSurface s_keptSurface = EGL_NO_SURFACE;
EGLint s_keptSurfaceWidth = 0;
EGLint s_keptSurfaceHeight = 0;
bool s_keptSurfaceInUse = false;

void DestroyKeptSurface() {
    if (s_keptSurface != EGL_NO_SURFACE && s_keptDisplay != EGL_NO_DISPLAY) {
        eglDestroySurface(s_keptDisplay, s_keptSurface);
    }
    s_keptSurface = EGL_NO_SURFACE;
    s_keptSurfaceInUse = false;
}

void ReleaseKeptContext() {
    if (s_keptContext == EGL_NO_CONTEXT) return;
    eglMakeCurrent(s_keptDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    DestroyKeptSurface();
    eglDestroyContext(s_keptDisplay, s_keptContext);
    eglTerminate(s_keptDisplay);
    s_keptContext = EGL_NO_CONTEXT;
    s_keptDisplay = EGL_NO_DISPLAY;
}

// Every GL ES 2.0 setting back to its value in a new context, so a device taking the kept context finds what a
// new one would give it. Objects need no care: the last device deleted its own, and a deleted object's bindings
// fall back to 0.
void ResetContextState(int width, int height) {
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    GLint attributes = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    for (GLint i = 0; i < attributes; ++i) {
        glDisableVertexAttribArray(GLuint(i));
        glVertexAttribPointer(GLuint(i), 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glVertexAttrib4f(GLuint(i), 0.0f, 0.0f, 0.0f, 1.0f);
    }
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    for (GLint i = 0; i < units; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    for (GLenum capability : {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_POLYGON_OFFSET_FILL,
                              GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST}) {
        glDisable(capability);
    }
    glEnable(GL_DITHER);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepthf(1.0f);
    glClearStencil(0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
    glDepthFunc(GL_LESS);
    glDepthRangef(0.0f, 1.0f);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glLineWidth(1.0f);
    glPolygonOffset(0.0f, 0.0f);
    glSampleCoverage(1.0f, GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glHint(GL_GENERATE_MIPMAP_HINT, GL_DONT_CARE);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    while (glGetError() != GL_NO_ERROR) {
    }
}

const char* LastEglError() { return qzRenderDeviceAngle::ErrorName(eglGetError()); }

EGLDisplay GetSurfacelessDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}
}  // namespace

qzRenderDeviceAngle::Path qzRenderDeviceAngle::ChoosePath(const char* videoDriver) {
    if (!videoDriver || strcmp(videoDriver, "offscreen") == 0 || strcmp(videoDriver, "dummy") == 0 ||
        strcmp(videoDriver, "evdev") == 0) {
        return kPath_Surfaceless;
    }
    if (strcmp(videoDriver, "x11") == 0) return kPath_NativeWindow;
    return kPath_SdlContext;
}

qzRenderDeviceAngle::Path qzRenderDeviceAngle::CurrentPath() { return ChoosePath(SDL_GetCurrentVideoDriver()); }

uint32_t qzRenderDeviceAngle::WindowFlags(Path path) { return path == kPath_SdlContext ? SDL_WINDOW_OPENGL : 0; }

void qzRenderDeviceAngle::PrepareWindow(Path path) {
    if (path != kPath_SdlContext) return;
    // The same request as our own config and context: ES 2.0, 565, depth 8, stencil 8, no multisampling.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

bool qzRenderDeviceAngle::HasExtension(const char* extensions, const char* name) {
    if (!extensions || !name || !*name) return false;
    const size_t length = strlen(name);
    for (const char* at = strstr(extensions, name); at; at = strstr(at + 1, name)) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

size_t qzRenderDeviceAngle::BuildSurfaceAttribs(const char* displayExtensions, EGLint* attribs, size_t capacity) {
    if (capacity < kMaxSurfaceAttribs) return 0;
    size_t count = 0;
    // Partial presents stay off; only a display that offers the attribute may be told so (Mesa's X11 and
    // Wayland platforms refuse an attribute they do not know with EGL_BAD_ATTRIBUTE).
    if (HasExtension(displayExtensions, "EGL_NV_post_sub_buffer")) {
        attribs[count++] = EGL_POST_SUB_BUFFER_SUPPORTED_NV;
        attribs[count++] = EGL_FALSE;
    }
    attribs[count++] = EGL_NONE;
    return count;
}

const char* qzRenderDeviceAngle::ErrorName(EGLint error) {
    switch (error) {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
        default: break;
    }
    static char unknown[32];
    snprintf(unknown, sizeof(unknown), "EGL error 0x%04x", unsigned(error));
    return unknown;
}

bool qzRenderDeviceAngle::Init(SDL_Window* window, int width, int height, int x, int y, int mode) {
    m_width = width;
    m_height = height;
    m_x = x;
    m_y = y;
    m_windowMode = mode;
    m_window = window;
    m_path = CurrentPath();
    m_nativeWindow = nullptr;
    m_nativeDisplay = nullptr;
    if (m_path == kPath_SdlContext) return CreateSdlContext();

    if (m_path == kPath_NativeWindow) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
#if defined(SDL_VIDEO_DRIVER_X11)
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            m_nativeDisplay = info.info.x11.display;
            m_nativeWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(info.info.x11.window));
        }
#endif
        QZ_EGL_CHECK(m_nativeWindow != nullptr, " Can't get display", "no native X11 window");
    }
    return CreateContext();
}

EGLDisplay qzRenderDeviceAngle::GetNativeDisplay() const {
    if (m_path == kPath_Surfaceless) return GetSurfacelessDisplay();
    // Named by platform where the client offers it, so the display is never taken for another platform's.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay && HasExtension(client, "EGL_EXT_platform_x11")) {
        return getPlatformDisplay(EGL_PLATFORM_X11_EXT, m_nativeDisplay, nullptr);
    }
    return eglGetDisplay(static_cast<EGLNativeDisplayType>(m_nativeDisplay));
}

bool qzRenderDeviceAngle::CreateContext() {
    m_display = GetNativeDisplay();
    QZ_EGL_CHECK(m_display != EGL_NO_DISPLAY, " Can't get display", LastEglError());

    EGLint major = 0;
    EGLint minor = 0;
    QZ_EGL_CHECK(eglInitialize(m_display, &major, &minor), " Can't initialize egl", LastEglError());

    EGLint count = 0;
    QZ_EGL_CHECK(eglGetConfigs(m_display, nullptr, 0, &count), " Can't get configs", LastEglError());

    EGLConfig config = nullptr;
    const EGLint* attribs = m_path == kPath_Surfaceless ? kOffscreenConfigAttribs : kWindowConfigAttribs;
    const EGLBoolean chosen = eglChooseConfig(m_display, attribs, &config, 1, &count);
    QZ_EGL_CHECK(chosen && count > 0, " Can't choose config", chosen ? "no matching config" : LastEglError());

    // Someone else terminating the display would have taken the kept context, and the kept pbuffer, with it.
    EGLint id = 0;
    const bool kept = m_path == kPath_Surfaceless && s_keptContext != EGL_NO_CONTEXT &&
                      eglQueryContext(m_display, s_keptContext, EGL_CONFIG_ID, &id);
    if (!kept) {
        s_keptSurface = EGL_NO_SURFACE;
        s_keptSurfaceInUse = false;
    }
    m_surfaceReused = false;
    if (m_path == kPath_Surfaceless) {
        if (s_keptSurface != EGL_NO_SURFACE && !s_keptSurfaceInUse && s_keptSurfaceWidth == m_width &&
            s_keptSurfaceHeight == m_height) {
            m_surface = s_keptSurface;
            m_surfaceReused = true;
        } else {
            const EGLint pbufferAttribs[] = {EGL_WIDTH, m_width, EGL_HEIGHT, m_height, EGL_NONE};
            m_surface = eglCreatePbufferSurface(m_display, config, pbufferAttribs);
            if (s_keepSurface && s_keptSurface == EGL_NO_SURFACE && m_surface != EGL_NO_SURFACE) {
                s_keptSurface = m_surface;
                s_keptSurfaceWidth = m_width;
                s_keptSurfaceHeight = m_height;
            }
        }
        if (m_surface != EGL_NO_SURFACE && m_surface == s_keptSurface) s_keptSurfaceInUse = true;
    } else {
        EGLint surfaceAttribs[kMaxSurfaceAttribs];
        BuildSurfaceAttribs(eglQueryString(m_display, EGL_EXTENSIONS), surfaceAttribs, kMaxSurfaceAttribs);
        m_surface = eglCreateWindowSurface(m_display, config,
                                           static_cast<EGLNativeWindowType>(reinterpret_cast<uintptr_t>(m_nativeWindow)),
                                           surfaceAttribs);
    }
    QZ_EGL_CHECK(m_surface != EGL_NO_SURFACE, " Can't create surface", LastEglError());

    if (m_path == kPath_Surfaceless) {
        if (!kept) {
            static const bool s_releasedAtExit = std::atexit(ReleaseKeptContext) == 0;
            (void)s_releasedAtExit;
            s_keptContext = eglCreateContext(m_display, config, EGL_NO_CONTEXT, kContextAttribs);
            s_keptDisplay = m_display;
        }
        m_context = s_keptContext;
    } else {
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, kContextAttribs);
    }
    QZ_EGL_CHECK(m_context != EGL_NO_CONTEXT, " Can't create gl context", LastEglError());

    QZ_EGL_CHECK(eglMakeCurrent(m_display, m_surface, m_surface, m_context), " Can't make context current",
                 LastEglError());
    if (kept) ResetContextState(m_width, m_height);
    if (m_surfaceReused) {
        // The last device's frame, depth and stencil: a new pbuffer's storage reads zeros.
        glClearDepthf(0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glClearDepthf(1.0f);
    }
    return true;
}

bool qzRenderDeviceAngle::CreateSdlContext() {
    // SDL made the display, config and window surface with the window (WindowFlags, PrepareWindow).
    m_sdlContext = SDL_GL_CreateContext(m_window);
    QZ_EGL_CHECK(m_sdlContext, " Can't create gl context", SDL_GetError());
    QZ_EGL_CHECK(SDL_GL_MakeCurrent(m_window, m_sdlContext) == 0, " Can't make context current", SDL_GetError());
    m_display = eglGetCurrentDisplay();
    m_surface = eglGetCurrentSurface(EGL_DRAW);
    m_context = eglGetCurrentContext();
    QZ_EGL_CHECK(m_display != EGL_NO_DISPLAY, " Can't get display", "the context is not an EGL context");
    return true;
}

bool qzRenderDeviceAngle::IsKeptContextCurrent() {
    return s_keptContext != EGL_NO_CONTEXT && eglGetCurrentContext() == s_keptContext;
}

void qzRenderDeviceAngle::KeepSurface(bool keep) {
    s_keepSurface = keep;
    if (!keep && !s_keptSurfaceInUse) DestroyKeptSurface();
}

bool qzRenderDeviceAngle::MakeKeptContextCurrent() {
    return s_keptContext != EGL_NO_CONTEXT &&
           eglMakeCurrent(s_keptDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, s_keptContext) == EGL_TRUE;
}

void qzRenderDeviceAngle::SwapBuffers() {
    if (m_path == kPath_SdlContext) {
        // SDL's swap keeps its own pacing, so a hidden window never blocks the loop.
        if (m_sdlContext) SDL_GL_SwapWindow(m_window);
        return;
    }
    if (m_display != EGL_NO_DISPLAY) eglSwapBuffers(m_display, m_surface);
}

bool qzRenderDeviceAngle::SetSwapInterval(int interval) {
    if (m_path == kPath_SdlContext) return m_sdlContext && SDL_GL_SetSwapInterval(interval) == 0;
    return m_display != EGL_NO_DISPLAY && eglSwapInterval(m_display, interval);
}

void qzRenderDeviceAngle::Destroy() {
    if (m_sdlContext) {
        // The display and the window surface are SDL's and go with the window.
        SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_sdlContext);
        m_sdlContext = nullptr;
    } else if (m_display != EGL_NO_DISPLAY) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        const bool kept = m_context != EGL_NO_CONTEXT && m_context == s_keptContext;
        if (m_context != EGL_NO_CONTEXT && !kept) eglDestroyContext(m_display, m_context);
        if (m_surface != EGL_NO_SURFACE && m_surface == s_keptSurface) {
            s_keptSurfaceInUse = false;
            if (!s_keepSurface) DestroyKeptSurface();
        } else if (m_surface != EGL_NO_SURFACE) {
            eglDestroySurface(m_display, m_surface);
        }
        if (!kept) eglTerminate(m_display);
    }
    m_display = EGL_NO_DISPLAY;
    m_context = EGL_NO_CONTEXT;
    m_surface = EGL_NO_SURFACE;
    m_surfaceReused = false;
}

#undef QZ_EGL_CHECK
