#pragma once
// EGL set-up on the game window: display, config, window surface and an OpenGL ES 2.0 context.
#include <EGL/egl.h>

#include <cstddef>
#include <cstdint>

struct SDL_Window;

class qzRenderDeviceAngle {
public:
    // How the context reaches the screen, chosen by SDL's video driver.
    enum Path : int {
        // No window system (off-screen or dummy driver): a pbuffer of the window's size on Mesa's surfaceless
        // platform.
        kPath_Surfaceless,
        // X11: our own EGL display, window surface and context on the native window.
        kPath_NativeWindow,
        // Wayland and every other driver: the window's EGL surface belongs to SDL, which sizes it with the
        // window, so the context is SDL's too and frames go through SDL's swap.
        kPath_SdlContext,
    };
    static Path ChoosePath(const char* videoDriver);
    // The path for the driver SDL runs on now.
    static Path CurrentPath();
    // Window flags the path needs on top of the window mode's own.
    static uint32_t WindowFlags(Path path);
    // Sets SDL's GL attributes for the SDL context path; they must be in place before the window is made.
    static void PrepareWindow(Path path);
    // The window-surface attribute list for a display with these extensions: only what the display offers,
    // ended by EGL_NONE. Answers the number of entries written, EGL_NONE included.
    static size_t BuildSurfaceAttribs(const char* displayExtensions, EGLint* attribs, size_t capacity);
    // True when the space-separated list holds the name as a whole word.
    static bool HasExtension(const char* extensions, const char* name);
    // "EGL_BAD_ATTRIBUTE" and the like; a number for an unknown code.
    static const char* ErrorName(EGLint error);

    // Creates display, surface and context for the window (made with WindowFlags(CurrentPath()) and after
    // PrepareWindow) and makes them current. Each failing step is a fatal assertion that names the video
    // driver and the error; the answer is false should it return.
    bool Init(SDL_Window* window, int width, int height, int x, int y, int mode);
    // Releases context, surface and display (eglDestroyContext, eglDestroySurface, eglTerminate on our own
    // display; the context alone on SDL's). Off-screen, the pbuffer alone: the display and the context stay for
    // the process, and the next device on this path takes the context back with every GL setting at its default.
    void Destroy();
    // True while the kept off-screen context is current: GL objects released on it may be kept for the next
    // device instead of being deleted.
    static bool IsKeptContextCurrent();
    // Off-screen, keeps the pbuffer a device releases for the next device of the same size, which finds it
    // cleared to what a new one reads (zeros). One is kept at a time; another size gets a pbuffer of its own.
    // Off unless set (the test program sets it: a new pbuffer's pages were much of a render test's set-up).
    static void KeepSurface(bool keep);
    // Makes the kept context current without a surface, for releasing what was kept on it; false without one.
    static bool MakeKeptContextCurrent();
    // True when this device's pbuffer is the kept one, taken back from an earlier device.
    bool IsSurfaceReused() const { return m_surfaceReused; }
    // Shows the back buffer in the window.
    void SwapBuffers();
    // eglSwapInterval, or SDL's on its own context; false when refused.
    bool SetSwapInterval(int interval);

    EGLDisplay GetDisplay() const { return m_display; }
    EGLSurface GetSurface() const { return m_surface; }
    EGLContext GetContext() const { return m_context; }
    Path GetPath() const { return m_path; }
    bool IsOffscreen() const { return m_path == kPath_Surfaceless; }

    int m_width = 0;
    int m_height = 0;
    int m_x = 0;
    int m_y = 0;
    int m_windowMode = 0;

private:
    bool CreateContext();
    bool CreateSdlContext();
    EGLDisplay GetNativeDisplay() const;

    SDL_Window* m_window = nullptr;
    void* m_nativeWindow = nullptr;
    void* m_nativeDisplay = nullptr;
    Path m_path = kPath_Surfaceless;
    void* m_sdlContext = nullptr;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    EGLSurface m_surface = EGL_NO_SURFACE;
    bool m_surfaceReused = false;
};
