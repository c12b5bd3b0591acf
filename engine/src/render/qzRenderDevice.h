#pragma once
// The render device over SDL2, EGL and OpenGL ES 2.0. (Filled in with the render device work.)
#include <cstdint>

#include "qzSingleton.h"

class qzRenderDevice : public qzSingleton<qzRenderDevice> {
public:
    qzRenderDevice() = default;

    void Init() { m_initialised = true; }
    // The title edition detection chose; read when the window is created. The text must outlive the device.
    static void SetWindowTitle(const char* title) { s_windowTitle = title; }
    static const char* GetWindowTitle() { return s_windowTitle; }

    bool IsInitialised() const { return m_initialised; }
    // False while the device changes the window mode itself.
    bool AcceptsResize() const { return m_acceptResize; }
    bool GetVsync() const { return m_vsync; }
    bool GetVariableVsync() const { return m_variableVsync; }
    // 0 window, 1 fake fullscreen, 2 fullscreen.
    int GetWindowMode() const { return m_windowMode; }

    static constexpr int kBaseRenderWidth = 400;
    static constexpr int kBaseRenderHeight = 240;
    // The internal image size in pixels (the cameras show a tenth of it in world units).
    int GetBaseRenderWidth() const { return m_baseRenderWidth; }
    int GetBaseRenderHeight() const { return m_baseRenderHeight; }
    // Border mode draws the internal image 225 rather than 240 pixels high.
    bool IsBorderMode() const { return m_borderMode; }
    void SetBorderMode(bool on) { m_borderMode = on; }
    // Set when the window mode was applied, until the next rendered frame.
    bool IsWindowChanged() const { return m_windowChanged; }
    // The device's base render size, or 400 x 240 while no device exists.
    static void GetBaseRenderSize(int* width, int* height);

    // display -1 keeps the window's current display.
    void SetWindowMode(int display, int mode);
    void OnResize(int width, int height);
    // Flips the double-buffer indices, prepares the frame and renders every pass.
    void Render(float dt);
    // Swaps buffers, then releases GPU objects whose deletion was deferred.
    void Present();

    uint32_t GetRenderCount() const { return m_renderCount; }
    uint32_t GetPresentCount() const { return m_presentCount; }

protected:
    bool m_initialised = false;
    bool m_acceptResize = true;
    bool m_vsync = true;
    bool m_variableVsync = false;
    int m_windowMode = 0;
    bool m_windowChanged = false;
    bool m_borderMode = true;
    int m_baseRenderWidth = kBaseRenderWidth;
    int m_baseRenderHeight = kBaseRenderHeight;
    uint32_t m_renderCount = 0;
    uint32_t m_presentCount = 0;

private:
    static inline const char* s_windowTitle = nullptr;
};
