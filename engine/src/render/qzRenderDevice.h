#pragma once
// The render device: the game window, the OpenGL ES 2.0 context on it, the video settings document
// "render.bin", the registry of GPU objects and their deferred deletion, and the cached GL draw state.
// Window and context code lives in qzRenderDeviceGL.cpp, the EGL set-up in qzRenderDeviceAngleUtil.cpp.
#include <GLES2/gl2.h>

#include <cstdint>

#include "qzFileSettings.h"
#include "qzGpuObject.h"
#include "qzList.h"
#include "qzRenderDeviceAngleUtil.h"
#include "qzSingleton.h"
#include "qzVec3.h"

struct SDL_Window;
struct qzMatrix4;
constexpr uint32_t kOpaqueBlack = 0xff000000u;  // ARGB

class qzIndexBuffer;
class qzTexture;
class qzVertexBuffer;

// What the device sent to GL: draw calls, changes of the draw state (program, blending, depth test, stencil test,
// render target) and texture binds. A value set again unchanged within a frame is not sent and not counted.
struct qzRenderCounters {
    uint32_t drawCalls = 0;
    uint32_t stateChanges = 0;
    uint32_t textureBinds = 0;
    uint32_t vertices = 0;  // indices of indexed draws, vertices of the others: what the rasteriser sets up
};

// The values "render.bin" holds, in the order they are written.
struct qzVideoSettings {
    int32_t version = 1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t posX = -1000;  // -1000: unset
    int32_t posY = -1000;
    int32_t border = 1;
    int32_t fullscreen = 2;  // window mode
    int32_t monitor = 0;
    int32_t vsync = 1;
    int32_t variableVSync = 0;
    float gamma = 0.5f;
    float screenSizeMultiplier = 1.0f;
};

class qzRenderDevice : public qzSingleton<qzRenderDevice> {
public:
    // Installed by the application layer, which the device cannot reach itself.
    struct Hooks {
        void (*m_windowRecreated)() = nullptr;    // a window change lost the key states
        void (*m_windowModeChanged)() = nullptr;  // the window mode is about to change
    };
    static Hooks s_hooks;

    enum WindowMode : int { kWindowMode_Window = 0, kWindowMode_FakeFullscreen = 1, kWindowMode_Fullscreen = 2 };

    static constexpr int kBaseRenderWidth = 400;
    static constexpr int kBaseRenderHeight = 240;
    static constexpr uint32_t kTarget_Window = 0xffff;
    static constexpr uint32_t kTarget_None = 0xfffe;
    static constexpr int kVideoSettingsVersion = 1;
    static constexpr const char* kVideoSettingsFile = "render.bin";
    // 10922 quads of six indices; one draw must end before the last index.
    static constexpr uint32_t kQuadIndexCount = 65532;
    static constexpr uint32_t kFullWindowQuadVertices = 6;

    // Creates the window and its context.
    qzRenderDevice();
    ~qzRenderDevice();

    // A test process makes a device for each test. On, the off-screen pbuffer, the shared quad buffers and the
    // low-resolution target of a device that ends are kept for the next device on the kept context, which takes
    // them back as new ones would start (each device still reads and writes "render.bin", makes its window and
    // sets up the passes); while kept they are poisoned for the address sanitizer, and at exit they are released
    // before the leak check. Off unless set: the test program sets it, the game never does.
    static void KeepForProcess(bool keep);

    // Compiles the shaders and creates the shared quad buffers.
    void Init();
    // Frees everything the device owns, writes "render.bin" and closes the window. Run once; the destructor
    // runs it when nobody did.
    void Destroy();

    bool IsInitialised() const { return m_initialised; }
    bool IsReady() const { return m_ready; }
    // False while the device changes the window mode itself.
    bool AcceptsResize() const { return m_acceptResize; }
    bool GetVsync() const { return m_vsync; }
    bool GetVariableVsync() const { return m_variableVsync; }
    // 0 window, 1 fake fullscreen, 2 fullscreen.
    int GetWindowMode() const { return m_windowMode; }

    // display -1 keeps the window's current display.
    void SetWindowMode(int display, int mode);
    void SetWindowSize(int width, int height, bool fromEvent);
    void OnResize(int width, int height);
    // Prepares the frame and renders every pass.
    void Render(float dt);
    // Swaps buffers, then releases GPU objects whose deletion was deferred.
    void Present();
    // Vsync on through eglSwapInterval; falls back to vsync off with a warning when refused.
    void ApplyVsync();
    // Sets the vsync flag and its stored value; ApplyVsync (on) or GetEgl().SetSwapInterval(0) (off) follows.
    void SetVsync(bool on) {
        m_vsync = on;
        m_stored.vsync = on ? 1 : 0;
    }
    void SetScreenSizeMultiplier(float multiplier);
    qzVec3 GetBorderOffset() const;

    // The title edition detection chose; read when the window is created. The text must outlive the device.
    static void SetWindowTitle(const char* title);
    static const char* GetWindowTitle();

    // GPU objects and deferred deletion.
    void RegisterGpuObject(qzGpuObject* object);
    // kind: qzGpuObject::DeferKind.
    void DeferDelete(int kind, qzGpuObject* object);
    static void DeferDeleteGlobal(int kind, qzGpuObject* object);
    void FlushDeferredDeletes();
    void ReleaseGLResources();
    void RestoreGLResources();
    uint32_t GetGpuObjectCount() const { return m_gpuObjects.GetSize(); }

    // Draw operations; viewport and scissor take fractions of the current render target.
    void SetViewport(float x, float y, float width, float height);
    void SetScissor(float x, float y, float width, float height);
    // colour is 0xAABBGGRR.
    void Clear(uint32_t colour, bool clearColour, bool clearDepthStencil, float depth);
    void BindIndexBuffer(const qzIndexBuffer* indexBuffer);
    void BindVertexBuffer(const qzVertexBuffer* vertexBuffer);
    void BindRenderTarget(uint32_t index);
    void SetMatrixWVP(const qzMatrix4& matrix);
    void SetUniformColour(uint32_t colour, const char* name);
    void BindTexture(uint32_t unit, const qzTexture* texture);
    void SetTextureFilter(uint32_t unit, GLint filter);
    void ClearPaletteTexture();
    void DrawIndexed(uint32_t startIndex, uint32_t indexCount);
    // Active texture unit through the cache.
    void SetActiveTextureUnit(uint32_t unit);
    // Culling through the cache: false disables GL_CULL_FACE.
    void SetCullFace(bool enabled);
    bool GetCullFace() const { return m_cullFaceEnabled; }

    // The counts of the frame drawn last (or being drawn), in total and for one render pass.
    static constexpr uint32_t kCountedPasses = 16;
    static constexpr uint32_t kTextureUnits = 4;
    const qzRenderCounters& GetFrameCounters() const { return m_frameCounters; }
    const qzRenderCounters& GetPassCounters(uint32_t pass) const;
    // The render pass whose draws are counted from now on; kCountedPasses: none.
    void SetCountedPass(uint32_t pass) { m_countedPass = pass; }
    // A draw of non-indexed vertices (the post-scale quad, shapes).
    void DrawArrays(GLenum mode, uint32_t first, uint32_t count);
    // Draw state. Within a frame the device remembers what it set and sends only changes; outside one every call
    // reaches GL.
    void UseProgram(GLuint program);
    void SetBlend(bool enabled);
    void SetDepthTest(bool enabled);
    void SetStencilTest(bool enabled);
    // Counts a render-target switch; the pass binds the framebuffer itself.
    void NoteTarget(uint32_t target);
    // A texture was bound or deleted behind the device's back: the next bind on every unit is sent.
    static void ForgetTextureBindings();

    // On, only frames with a screenshot request are drawn; the others still step the world and the game camera
    // and are presented undrawn. For in-process runs of the whole game whose frames nobody looks at but their
    // pictures: there the software rasteriser took nearly all the time. Process-wide, outliving any one device.
    // everyNth > 0 also draws every that many frames, so that what the run meets is still drawn at times.
    static void SetDrawCapturesOnly(bool on, uint32_t everyNth = 0) {
        s_drawCapturesOnly = on;
        s_drawEveryNth = everyNth;
    }
    static bool GetDrawCapturesOnly() { return s_drawCapturesOnly; }
    static uint32_t GetDrawEveryNth() { return s_drawEveryNth; }

    // Frames rendered and presented since creation.
    uint32_t GetRenderCount() const { return m_renderCount; }
    uint32_t GetPresentCount() const { return m_presentCount; }

    qzIndexBuffer* GetQuadIndexBuffer() const { return m_quadIndexBuffer; }
    qzVertexBuffer* GetFullWindowQuad(int which) const { return m_fullWindowQuad[which]; }
    // Quads written while a frame is drawn (position and texture coordinate), for draws that gather many small
    // quads into one: each reservation takes the next free quads of one dynamic buffer, frame after frame, which
    // starts over with fresh storage only when it is full (fresh storage each frame cost a large allocation per
    // frame). Returns where to write (null when more quads are asked for than one draw may take) and the first
    // vertex; CommitStreamQuads sends them and binds the buffer, and DrawIndexed(firstVertex / 4 * 6, quads * 6)
    // draws them with the quad indices, whose last quad DrawIndexed's range check leaves out.
    static constexpr uint32_t kStreamQuads = kQuadIndexCount / 6 - 1;
    float* ReserveStreamQuads(uint32_t quads, uint32_t* firstVertex);
    void CommitStreamQuads(uint32_t firstVertex, uint32_t quads);

    // State other parts read.
    int GetWindowWidth() const { return m_windowWidth; }
    int GetWindowHeight() const { return m_windowHeight; }
    int GetBackBufferWidth() const { return m_backBufferWidth; }
    int GetBackBufferHeight() const { return m_backBufferHeight; }
    int GetBaseRenderWidth() const { return m_baseRenderWidth; }
    int GetBaseRenderHeight() const { return m_baseRenderHeight; }
    // The device's base render size, or 400 x 240 while no device exists.
    static void GetBaseRenderSize(int* width, int* height);
    // Worlds with a wider view change it (then rebuild the low-resolution target) and put it back on leaving.
    void SetBaseRenderSize(int width, int height) {
        m_baseRenderWidth = width;
        m_baseRenderHeight = height;
    }
    int GetDisplayIndex() const { return m_displayIndex; }
    // The display modes the window may take, for the console's "resolution" listing and the resolution page.
    int GetDisplayModeCount() const { return m_displayModeCount; }
    // Replaces the modes read from SDL with these (width, height) pairs on the current display: the off-screen
    // driver lists one mode, and tests need the lists of other displays.
    void SetDisplayModes(const int32_t (*sizes)[2], int count);
    void GetDisplayModeSize(int index, int* width, int* height) const {
        *width = m_displayModes[index].width;
        *height = m_displayModes[index].height;
    }
    // The "render.bin" border value: whether a window in window mode keeps its frame.
    int32_t GetBorder() const { return m_stored.border; }
    void SetBorder(int32_t border) { m_stored.border = border; }
    // The one way the window's frame is switched, so the last value asked for can be read back.
    void SetWindowBordered(bool bordered);
    bool IsWindowBordered() const { return m_windowBordered; }
    void SetDisplayIndex(int display) { m_displayIndex = display; }
    // A driver that refuses a swap interval of 1 (ApplyVsync then falls back to off); the headless drivers
    // accept every interval, so tests switch this on to see the fallback.
    void SetVsyncRefused(bool refused) { m_vsyncRefused = refused; }
    // Sets the variable-vsync flag and its stored value.
    void SetVariableVsync(bool on) {
        m_variableVsync = on;
        m_stored.variableVSync = on ? 1 : 0;
    }
    float GetGamma() const { return m_gamma; }
    void SetGamma(float gamma) { m_gamma = gamma; }
    // Writes "render.bin" now with the current window, brightness and screen size (a settings screen confirmed).
    void WriteVideoSettingsNow();
    float GetScreenSizeMultiplier() const { return m_screenSizeMultiplier; }
    // Border mode draws the internal image 225 rather than 240 pixels high.
    bool IsBorderMode() const { return m_borderMode; }
    void SetBorderMode(bool on) { m_borderMode = on; }
    bool IsWindowChanged() const { return m_windowChanged; }
    // Asked for by screens that want the next frame drawn again; stored only.
    uint8_t m_redrawRequest = 0;
    uint32_t GetCurrentTarget() const { return m_currentTarget; }
    void SetCurrentTarget(uint32_t index) { m_currentTarget = index; }
    SDL_Window* GetWindow() const { return m_window; }
    const qzRenderDeviceAngle& GetEgl() const { return m_egl; }
    qzRenderDeviceAngle& GetEgl() { return m_egl; }
    const qzVideoSettings& GetStoredSettings() const { return m_stored; }

    // The index buffer DrawIndexed reads; cleared when that buffer is destroyed.
    static const qzIndexBuffer* s_boundIndexBuffer;
    // The silhouette switch: while on, the sprites and particles of the world passes (3 and 4) draw opaque
    // black. Process-wide, as the game's flash that sets it.
    static bool s_silhouettes;
    static bool IsSilhouettePass(uint32_t passIndex) { return s_silhouettes && (passIndex == 3 || passIndex == 4); }

protected:
    // The main loop's tests drive these directly.
    bool m_initialised = false;
    bool m_acceptResize = true;
    bool m_vsync = true;
    bool m_variableVsync = false;

private:
    struct DisplayMode {
        int32_t width;
        int32_t height;
        int32_t display;
    };

    // Window side (qzRenderDeviceGL.cpp).
    void InitWindow();
    void ApplyWindowMode();
    void StoreWindowPlacement();
    void ShutdownWindow();
    void PrepareFrame();
    void BuildDisplayModes();
    void FindDisplayMode(int width, int height);
    void ClearBackBuffer();
    void CreateWindowAndContext(uint32_t flags);
    void ResizeWindow(int width, int height, bool fromEvent, bool isResizeEvent);
    void ResetStateCaches();
    enum StateKind : uint32_t { kState_Program, kState_Blend, kState_DepthTest, kState_StencilTest, kState_Target, kState_Count };
    // True when the value must reach GL: it differs from the one set earlier in the frame, or none is known.
    bool ChangeState(StateKind kind, uint32_t value);
    void SetCapability(StateKind kind, GLenum capability, bool enabled);
    // Starts a frame's counts with nothing known of the GL state.
    void BeginCountedFrame();
    qzRenderCounters* CountedPass();
    // One draw of so many vertices, in the frame's and the counted pass's counters.
    void Count(uint32_t vertices);
    int GetDesktopWidth(int display) const;
    int GetDesktopHeight(int display) const;

    // Settings and resources (qzRenderDevice.cpp).
    void LoadVideoSettings();
    void SaveVideoSettings();
    void WriteVideoSettings();
    void CreateSharedBuffers();

    SDL_Window* m_window = nullptr;
    qzRenderDeviceAngle m_egl;
    uint32_t m_currentTarget = kTarget_Window;
    bool m_ready = true;
    bool m_destroyed = false;
    float m_gamma = 0.5f;
    bool m_windowCreated = false;
    bool m_firstSizeApplied = false;
    int m_displayIndex = 0;
    DisplayMode* m_displayModes = nullptr;
    int m_displayModeCount = 0;
    const DisplayMode* m_currentDisplayMode = nullptr;
    int m_windowMode = kWindowMode_Window;
    int m_previousWindowMode = kWindowMode_Window;
    bool m_recreateRequested = false;
    bool m_windowChanged = false;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    int m_baseRenderWidth = kBaseRenderWidth;
    int m_baseRenderHeight = kBaseRenderHeight;
    int m_backBufferWidth = 0;
    int m_backBufferHeight = 0;
    int m_savedWindowWidth = 0;
    int m_savedWindowHeight = 0;
    bool m_glStateDirty = false;
    float m_screenSizeMultiplier = 1.0f;

    qzList<qzGpuObject> m_gpuObjects;
    qzGpuObject* m_freeListHead = nullptr;
    qzGpuObject* m_freeListTail = nullptr;
    qzIndexBuffer* m_quadIndexBuffer = nullptr;
    qzVertexBuffer* m_fullWindowQuad[2] = {nullptr, nullptr};
    qzVertexBuffer* m_quadStream = nullptr;
    uint32_t m_quadStreamUsed = 0;  // quads taken since the buffer's storage was last renewed
    bool m_quadStreamOrphan = true;  // the next commit renews the storage first
    bool m_cullFaceEnabled = false;
    uint32_t m_activeTextureUnit = 0;
    GLint m_maxVertexAttribs = 0;
    uint32_t m_currentVertexLayout;

    static inline bool s_drawCapturesOnly = false;
    static inline uint32_t s_drawEveryNth = 0;
    uint32_t m_renderCount = 0;
    uint32_t m_presentCount = 0;
    qzRenderCounters m_frameCounters;
    qzRenderCounters m_passCounters[kCountedPasses];
    uint32_t m_countedPass = kCountedPasses;
    // The state cache: on only while a frame is drawn.
    bool m_caching = false;
    uint32_t m_knownStates = 0;  // bits of StateKind
    uint32_t m_stateValues[kState_Count] = {};
    static constexpr GLuint kUnknownTexture = ~GLuint(0);
    GLuint m_boundTextures[kTextureUnits] = {kUnknownTexture, kUnknownTexture, kUnknownTexture, kUnknownTexture};
    bool m_borderMode = true;
    bool m_windowBordered = true;
    bool m_vsyncRefused = false;
    qzFileSettings m_settings;
    qzVideoSettings m_stored;
};
