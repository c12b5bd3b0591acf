// The window side of the render device: window creation and modes, resizing, the per-frame GL state, and the
// draw operations over the cached GL state.
#include <SDL.h>

#include <cmath>

#include "qzCommandLine.h"
#include "qzIndexBuffer.h"
#include "qzMatrix4.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzRenderTarget.h"
#include "qzShader.h"
#include "qzSystem.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"

// BindIndexBuffer records the buffer here and DrawIndexed reads its count, index type and index
// size. The pointer is borrowed, and ResetStateCaches clears it because a new context has no
// buffer bound.
const qzIndexBuffer* qzRenderDevice::s_boundIndexBuffer = nullptr;
bool qzRenderDevice::s_silhouettes = false;

namespace {
// Holds the caller's pointer, not a copy, so the string must outlive later window creations. It is
// read when CreateWindowAndContext makes a window; changing it here does not retitle an open one.
const char* s_windowTitle = "";

// The minimum also stands in for the desktop size when SDL cannot report one.
constexpr int kMinWindowWidth = qzRenderDevice::kBaseRenderWidth;
constexpr int kMinWindowHeight = qzRenderDevice::kBaseRenderHeight;
// Stored sizes and positions at or below this mean "unset".
constexpr int kUnsetThreshold = -100;
constexpr int kDefaultPosition = 100;
// Leaving a fullscreen mode puts the window this much lower so its title bar stays on screen.
constexpr int kTitleBarDrop = 16;
// Ties the name table to the device's unit count, since BindTexture indexes the table by unit.
// Raising kTextureUnits without adding names would leave null entries at the end.
constexpr uint32_t kSamplerUnits = qzRenderDevice::kTextureUnits;
const char* const kSamplerNames[kSamplerUnits] = {
    "g_textureSampler0", "g_textureSampler1", "g_textureSampler2", "g_textureSampler3"};

bool IsFullscreenKind(int mode) {
    return mode == qzRenderDevice::kWindowMode_FakeFullscreen || mode == qzRenderDevice::kWindowMode_Fullscreen;
}

// Any mode other than the two fullscreen kinds gets a resizable window. With high DPI allowed the
// drawable may have more pixels than the window has units, so the back buffer size is read back
// after creation.
uint32_t WindowFlags(int mode) {
    switch (mode) {
        case qzRenderDevice::kWindowMode_FakeFullscreen:
            return SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI;
        case qzRenderDevice::kWindowMode_Fullscreen:
            return SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_ALLOW_HIGHDPI;
        default:
            return SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    }
}

// The window's icon is drawn here rather than loaded: an amber lattice on a dark tile.
void SetGeneratedIcon(SDL_Window* window) {
    constexpr int kSize = 32;
    constexpr int kSpacing = 8;
    constexpr uint32_t kAmber = 0xffffb000u;  // ARGB
    constexpr uint32_t kDark = 0xff201810u;
    uint32_t pixels[kSize * kSize];
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool edge = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            // Diagonals run both ways every 8 pixels. Adding kSize keeps the difference positive
            // and, as 32 is a multiple of 8, does not shift the pattern: (3, 5) has sum 8 and is
            // amber, while (3, 4) gives 7 and 31 and is dark.
            const bool lattice = (x + y) % kSpacing == 0 || (x - y + kSize) % kSpacing == 0;
            pixels[y * kSize + x] = edge || lattice ? kAmber : kDark;
        }
    }
    // The surface borrows the local pixel array, so it must not outlive this function. SDL keeps
    // its own copy of the icon, which is why the surface can be freed straight after.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, kSize, kSize, 32, kSize * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// SDL_SetWindowMinimumSize also sets the window to the size SDL last heard of, which on X11 may be an
// older size than the one just asked for: set the minimum only while it is not in place.
void EnsureMinimumSize(SDL_Window* window) {
    int width = 0;
    int height = 0;
    SDL_GetWindowMinimumSize(window, &width, &height);
    if (width != kMinWindowWidth || height != kMinWindowHeight) {
        SDL_SetWindowMinimumSize(window, kMinWindowWidth, kMinWindowHeight);
    }
}

// Rounds to the nearest pixel with halves going up: 721 * 0.5 is 360.5 and gives 361. Using floor
// instead of a plain cast makes negative values round the same way.
int ToPixels(int size, float fraction) { return int(std::floor(float(size) * fraction + 0.5f)); }

// Byte `shift / 8` of a colour word (0xAABBGGRR) as a fraction of 255.
float ColourChannel(uint32_t colour, int shift) { return float((colour >> shift) & 0xff) / 255.0f; }
}  // namespace

void qzRenderDevice::SetWindowTitle(const char* title) { s_windowTitle = title ? title : ""; }
const char* qzRenderDevice::GetWindowTitle() { return s_windowTitle; }

int qzRenderDevice::GetDesktopWidth(int display) const {
    SDL_DisplayMode mode{};
    return SDL_GetDesktopDisplayMode(display, &mode) == 0 ? mode.w : kMinWindowWidth;
}

int qzRenderDevice::GetDesktopHeight(int display) const {
    SDL_DisplayMode mode{};
    return SDL_GetDesktopDisplayMode(display, &mode) == 0 ? mode.h : kMinWindowHeight;
}

// Fills m_stored with defaults, lets LoadVideoSettings replace them, then corrects the result
// before anything is derived from it. The window and context come into being near the end, inside
// SetWindowSize.
void qzRenderDevice::InitWindow() {
    // No frame has been prepared for the window about to be made.
    m_glStateDirty = true;
    // Keeps monitor 0 acceptable in the range check below even when SDL reports no display or an
    // error.
    int displays = SDL_GetNumVideoDisplays();
    if (displays < 1) displays = 1;

    // A reference, so each correction below also lands in the settings that are saved later.
    qzVideoSettings& s = m_stored;
    s = qzVideoSettings{};
    s.fullscreen = qzSystemIsDebuggerPresent() ? kWindowMode_Window : kWindowMode_Fullscreen;
    s.width = GetDesktopWidth(0);
    s.height = GetDesktopHeight(0);
    LoadVideoSettings();

    // Only values of -100 or less count as unset. A position of -50 is kept, while a width of -50
    // passes here and is raised by the minimum check below.
    if (s.width <= kUnsetThreshold) s.width = GetDesktopWidth(0);
    if (s.height <= kUnsetThreshold) s.height = GetDesktopHeight(0);
    if (s.posX <= kUnsetThreshold) s.posX = kDefaultPosition;
    if (s.posY <= kUnsetThreshold) s.posY = kDefaultPosition;
    // The desktop limit comes before the minimum, so on a desktop smaller than the minimum the
    // minimum wins.
    if (s.width > GetDesktopWidth(0)) s.width = GetDesktopWidth(0);
    if (s.height > GetDesktopHeight(0)) s.height = GetDesktopHeight(0);
    // A damaged file must not ask for a window smaller than the minimum (or of no size at all).
    if (s.width < kMinWindowWidth) s.width = kMinWindowWidth;
    if (s.height < kMinWindowHeight) s.height = kMinWindowHeight;

    m_vsync = s.vsync != 0;
    if (s.variableVSync > 1) s.variableVSync = 0;
    m_variableVsync = s.variableVSync != 0;
    // The two vsync settings exclude each other and the variable one wins. With m_vsync off,
    // CreateWindowAndContext asks for swap interval 0 and stores vsync as 0.
    if (m_variableVsync) m_vsync = false;

    if (s.fullscreen < kWindowMode_Window || s.fullscreen > kWindowMode_Fullscreen) {
        s.fullscreen = qzSystemIsDebuggerPresent() ? kWindowMode_Window : kWindowMode_Fullscreen;
    }
    m_windowMode = s.fullscreen;
    // A command-line switch overrides the stored mode. If several are given, fullscreen beats fake
    // fullscreen, which beats window.
    if (qzCommandLine::HasSwitch(qzSwitch::kFullscreen)) m_windowMode = kWindowMode_Fullscreen;
    else if (qzCommandLine::HasSwitch(qzSwitch::kFakeFullscreen)) m_windowMode = kWindowMode_FakeFullscreen;
    else if (qzCommandLine::HasSwitch(qzSwitch::kWindow)) m_windowMode = kWindowMode_Window;

    m_gamma = s.gamma;
    SetScreenSizeMultiplier(s.screenSizeMultiplier);
    // Equal modes tell ApplyWindowMode that no mode change is under way, so the first window is
    // not moved down by kTitleBarDrop.
    m_previousWindowMode = m_windowMode;
    if (s.monitor < 0 || s.monitor >= displays) {
        s.monitor = 0;
        if (m_windowMode != kWindowMode_Window) s.posX = s.posY = kDefaultPosition;
    }
    m_displayIndex = s.monitor;

    BuildDisplayModes();

    int width = s.width;
    int height = s.height;
    // Both fullscreen kinds render at the desktop size of the chosen monitor. A stored 1280x720 on
    // a 1920x1080 desktop therefore becomes 1920x1080; one larger desktop dimension is enough to
    // replace both.
    if (IsFullscreenKind(m_windowMode)) {
        m_backBufferWidth = GetDesktopWidth(m_displayIndex);
        m_backBufferHeight = GetDesktopHeight(m_displayIndex);
        if (m_backBufferWidth > width || m_backBufferHeight > height) {
            width = m_backBufferWidth;
            height = m_backBufferHeight;
        }
    }
    // SetWindowMode returns to this size when it leaves a fullscreen kind for a window.
    m_savedWindowWidth = width;
    m_savedWindowHeight = height;
    // With no window yet, this runs through ResizeWindow to ApplyWindowMode, which creates the
    // window and context. The display modes must be listed by now because ResizeWindow looks the
    // size up in them.
    SetWindowSize(width, height, false);

    // ApplyWindowMode has just set this flag. Clearing it keeps the creation itself from counting
    // as a change that makes PrepareFrame set up the low-res target.
    m_windowChanged = false;
    m_baseRenderWidth = kBaseRenderWidth;
    m_baseRenderHeight = kBaseRenderHeight;
}

// Works in two passes: count the modes of all displays, then fill an array of that size.
// m_currentDisplayMode points into the old array, so it is dropped together with it.
void qzRenderDevice::BuildDisplayModes() {
    delete[] m_displayModes;
    m_displayModes = nullptr;
    m_displayModeCount = 0;
    m_currentDisplayMode = nullptr;
    int displays = SDL_GetNumVideoDisplays();
    int total = 0;
    // SDL answers a negative number on failure; such a display adds nothing instead of lowering
    // the total.
    for (int d = 0; d < displays; ++d) total += SDL_GetNumDisplayModes(d) > 0 ? SDL_GetNumDisplayModes(d) : 0;
    if (total == 0) return;
    m_displayModes = new DisplayMode[total];
    for (int d = 0; d < displays; ++d) {
        int count = SDL_GetNumDisplayModes(d);
        // The check against total keeps the writes inside the array should a display report more
        // modes now than in the first pass. Modes that cannot be read are skipped, so the final
        // count may be below total.
        for (int i = 0; i < count && m_displayModeCount < total; ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(d, i, &mode) != 0) continue;
            m_displayModes[m_displayModeCount++] = {mode.w, mode.h, d};
        }
    }
}

// Replaces the list with the given width and height pairs, all assigned to the current display. A
// count of zero or less leaves the list empty, and sizes is then not read.
void qzRenderDevice::SetDisplayModes(const int32_t (*sizes)[2], int count) {
    delete[] m_displayModes;
    m_displayModes = nullptr;
    m_currentDisplayMode = nullptr;
    m_displayModeCount = count > 0 ? count : 0;
    if (m_displayModeCount == 0) return;
    m_displayModes = new DisplayMode[m_displayModeCount];
    for (int i = 0; i < m_displayModeCount; ++i) m_displayModes[i] = {sizes[i][0], sizes[i][1], m_displayIndex};
}

void qzRenderDevice::SetWindowBordered(bool bordered) {
    m_windowBordered = bordered;
    if (m_window) SDL_SetWindowBordered(m_window, bordered ? SDL_TRUE : SDL_FALSE);
}

// The first entry of the right size wins, whichever display it belongs to. Without a match the
// current mode stays null. The pointer is valid only until the list is next rebuilt.
void qzRenderDevice::FindDisplayMode(int width, int height) {
    m_currentDisplayMode = nullptr;
    for (int i = 0; i < m_displayModeCount; ++i) {
        if (m_displayModes[i].width == width && m_displayModes[i].height == height) {
            m_currentDisplayMode = &m_displayModes[i];
            return;
        }
    }
}

void qzRenderDevice::StoreWindowPlacement() {
    if (!m_window) return;
    // The window's own display is asked for only when neither the current nor the previous mode is
    // real fullscreen; otherwise the display already chosen is kept.
    if (m_windowMode != kWindowMode_Fullscreen && m_previousWindowMode != kWindowMode_Fullscreen) {
        m_displayIndex = SDL_GetWindowDisplayIndex(m_window);
    }
    SDL_GetWindowPosition(m_window, &m_stored.posX, &m_stored.posY);
    // Covers a failed SDL query, which answers a negative index, and a display that is no longer
    // connected.
    if (m_displayIndex < 0 || m_displayIndex >= SDL_GetNumVideoDisplays()) m_displayIndex = 0;
    m_stored.fullscreen = m_windowMode;
    m_stored.monitor = m_displayIndex;
    m_stored.width = m_windowWidth;
    m_stored.height = m_windowHeight;
    m_stored.gamma = m_gamma;
    m_stored.screenSizeMultiplier = m_screenSizeMultiplier;
}

// Brings the window in line with m_windowMode, creating or re-creating it when needed. On
// re-creation the order matters: read the placement from the old window, release GL objects while
// their context exists, build the new context, then restore them.
void qzRenderDevice::ApplyWindowMode() {
    m_acceptResize = false;
    m_windowChanged = true;
    bool released = false;
    // The flag is clear only once PrepareFrame has run since the last creation, so neither the
    // placement nor the hook is handled for a window that has not yet had a frame.
    if (!m_glStateDirty) {
        StoreWindowPlacement();
        if (s_hooks.m_windowRecreated) s_hooks.m_windowRecreated();
    }
    // Not only after a frame: a second re-creation before the next frame would otherwise strand every GPU
    // object with names of the destroyed context.
    if (m_window && m_recreateRequested) {
        ReleaseGLResources();
        released = true;
    }

    if (!m_window || m_recreateRequested) CreateWindowAndContext(WindowFlags(m_windowMode));

    EnsureMinimumSize(m_window);
    if (m_windowMode == kWindowMode_Fullscreen) {
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN);
    } else {
        if (m_windowMode == kWindowMode_Window && IsFullscreenKind(m_previousWindowMode)) m_stored.posY += kTitleBarDrop;
        SDL_SetWindowFullscreen(m_window, 0);
        // Only window mode may have a border, and then only if the stored setting asks for it.
        SetWindowBordered(m_windowMode == kWindowMode_Window && m_stored.border != 0);
        SDL_SetWindowPosition(m_window, m_stored.posX, m_stored.posY);
    }

    if (released) {
        // Needs the new context to be current. Marking the state dirty afterwards makes the next
        // PrepareFrame set the base GL state again, which the old context took with it.
        RestoreGLResources();
        m_glStateDirty = true;
    }
    m_recreateRequested = false;
    m_ready = true;
    // Ends the mode change. A later call, such as one caused by a resize, then sees equal modes
    // and does not repeat the steps meant for a change.
    m_previousWindowMode = m_windowMode;
    m_acceptResize = true;
}

void qzRenderDevice::CreateWindowAndContext(uint32_t flags) {
    if (m_window) {
        m_ready = false;
        // The surface is built on the window, so EGL has to let go of it before the window is
        // destroyed.
        m_egl.Destroy();
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }

    // Centring applies to fullscreen, to leaving it, and to going from fake fullscreen to a
    // window. The centred position also carries the display index, which opens the window on the
    // chosen monitor.
    bool centred = m_windowMode == kWindowMode_Fullscreen || m_previousWindowMode == kWindowMode_Fullscreen ||
                   (m_windowMode == kWindowMode_Window && m_previousWindowMode == kWindowMode_FakeFullscreen);
    int x = centred ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(m_displayIndex)) : m_stored.posX;
    int y = centred ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(m_displayIndex)) : m_stored.posY;
    const qzRenderDeviceAngle::Path path = qzRenderDeviceAngle::CurrentPath();
    // SDL reads its GL attributes while creating a window, so this must come before
    // SDL_CreateWindow.
    qzRenderDeviceAngle::PrepareWindow(path);
    flags |= qzRenderDeviceAngle::WindowFlags(path);
    m_window = SDL_CreateWindow(s_windowTitle, x, y, m_backBufferWidth, m_backBufferHeight, flags);
    QZ_ASSERT(m_window, "SDL_CreateWindow failed: %s", SDL_GetError());
    m_windowCreated = true;

    // From here the back buffer size is in pixels. On a display scaled by 2, a 1280x720 window may
    // answer 2560x1440.
    SDL_GL_GetDrawableSize(m_window, &m_backBufferWidth, &m_backBufferHeight);
    SDL_DisableScreenSaver();
    // A centred position is a special SDL value, not a coordinate, so the real position is read
    // back for storing and for Init.
    if (centred) SDL_GetWindowPosition(m_window, &m_stored.posX, &m_stored.posY);
    SetGeneratedIcon(m_window);
    EnsureMinimumSize(m_window);

    bool success = m_egl.Init(m_window, m_backBufferWidth, m_backBufferHeight, m_stored.posX, m_stored.posY,
                              m_windowMode);
    QZ_ASSERT(success);
    // Must follow Init, because it queries GL and needs the new context to be current.
    ResetStateCaches();

    // Stored before the attempt, since ApplyVsync sets it back to 0 if the swap interval is
    // refused.
    m_stored.vsync = m_vsync ? 1 : 0;
    if (m_vsync) ApplyVsync();
    else m_egl.SetSwapInterval(0);
    m_stored.variableVSync = m_variableVsync ? 1 : 0;

    // Shows a black frame at once; the contents of a new back buffer are undefined.
    ClearBackBuffer();
    m_egl.SwapBuffers();
    SDL_ShowCursor(SDL_DISABLE);
}

void qzRenderDevice::ResetStateCaches() {
    // A new context starts with GL's defaults.
    m_caching = false;
    // With caching off and no state known, every call through ChangeState reaches GL until
    // BeginCountedFrame turns caching on again.
    m_knownStates = 0;
    ForgetTextureBindings();
    m_cullFaceEnabled = false;
    m_activeTextureUnit = 0;
    m_currentVertexLayout = kVertexLayout_None;
    s_boundIndexBuffer = nullptr;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &m_maxVertexAttribs);
}

// Once m_vsyncRefused is set, interval 1 is not even requested. A refusal turns off both the live
// and the stored setting, so vsync is not asked for again at the next window creation.
void qzRenderDevice::ApplyVsync() {
    if (!m_vsyncRefused && m_egl.SetSwapInterval(1)) return;
    QZ_WARNING("Vsync is failing, Switching to non v-sync mode");
    m_vsync = false;
    m_stored.vsync = 0;
    m_egl.SetSwapInterval(0);
}

void qzRenderDevice::ClearBackBuffer() {
    // glClear obeys the scissor box, and PrepareFrame leaves the scissor test on, so the box is
    // opened to the full buffer first. The viewport does not limit a clear.
    glScissor(0, 0, m_backBufferWidth, m_backBufferHeight);
    glViewport(0, 0, m_backBufferWidth, m_backBufferHeight);
    glDepthRangef(0.0f, 1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Switches mode, display or both. Invalid modes are ignored, and a negative display means the one
// the window is on, or 0 if that is unknown. Sizes and positions are settled first, then
// ApplyWindowMode carries out the change.
void qzRenderDevice::SetWindowMode(int display, int mode) {
    if (mode < kWindowMode_Window || mode > kWindowMode_Fullscreen) return;
    if (display < 0) display = m_window ? SDL_GetWindowDisplayIndex(m_window) : 0;
    if (display < 0) display = 0;
    m_displayIndex = display;
    m_previousWindowMode = m_windowMode;
    m_windowMode = mode;
    int previous = m_previousWindowMode;

    if (mode != previous && s_hooks.m_windowModeChanged) s_hooks.m_windowModeChanged();

    // Pre-filled so that a failed SDL_GetDisplayBounds still leaves a usable rectangle: the
    // desktop size at the origin.
    SDL_Rect bounds{0, 0, GetDesktopWidth(display), GetDesktopHeight(display)};
    SDL_GetDisplayBounds(display, &bounds);
    if (mode == kWindowMode_FakeFullscreen) {
        m_stored.monitor = display;
        m_stored.posX = bounds.x;
        m_stored.posY = bounds.y;
        // A repeated call in the same mode, for instance to change display, must not replace the
        // saved window size with the desktop size.
        if (previous != mode) {
            m_savedWindowWidth = m_backBufferWidth;
            m_savedWindowHeight = m_backBufferHeight;
        }
        m_backBufferWidth = m_windowWidth = bounds.w;
        m_backBufferHeight = m_windowHeight = bounds.h;
        SDL_SetWindowPosition(m_window, bounds.x, bounds.y);
    } else if (mode == kWindowMode_Fullscreen) {
        m_stored.monitor = display;
        m_stored.posX = bounds.x;
        m_stored.posY = bounds.y;
        SetWindowBordered(false);
        m_backBufferWidth = GetDesktopWidth(display);
        m_backBufferHeight = GetDesktopHeight(display);
        if (previous == kWindowMode_Window) {
            m_windowWidth = m_backBufferWidth;
            m_windowHeight = m_backBufferHeight;
        }
    } else if (previous == kWindowMode_FakeFullscreen) {
        SetWindowBordered(m_stored.border != 0);
        m_backBufferWidth = m_windowWidth = m_savedWindowWidth;
        m_backBufferHeight = m_windowHeight = m_savedWindowHeight;
        SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        // Replaces the centring request with the real coordinates, which ApplyWindowMode needs if
        // it positions the window again.
        SDL_GetWindowPosition(m_window, &m_stored.posX, &m_stored.posY);
    } else if (previous == kWindowMode_Fullscreen) {
        m_backBufferWidth = m_windowWidth = m_savedWindowWidth;
        m_backBufferHeight = m_windowHeight = m_savedWindowHeight;
        m_stored.posY += kTitleBarDrop;
        SDL_SetWindowPosition(m_window, m_stored.posX, m_stored.posY);
    }

    // Entering, leaving or repeating a fullscreen kind rebuilds the window and context, and with
    // them all GL objects. Only a window-to-window call keeps the existing ones.
    if (IsFullscreenKind(mode) || IsFullscreenKind(previous)) m_recreateRequested = true;
    m_windowChanged = true;
    ApplyWindowMode();
}

void qzRenderDevice::SetWindowSize(int width, int height, bool fromEvent) {
    ResizeWindow(width, height, fromEvent, false);
}

void qzRenderDevice::OnResize(int width, int height) {
    // A zero dimension is no usable size, so the last one stays. The next check drops events that
    // merely echo the size already in use.
    if (width == 0 || height == 0) return;
    if (width == m_backBufferWidth && height == m_backBufferHeight) return;
    ResizeWindow(width, height, true, true);
}

// Common path for requested sizes and size events. Only window mode takes its back buffer size
// from the arguments; fullscreen keeps the desktop size and just records the window size.
void qzRenderDevice::ResizeWindow(int width, int height, bool fromEvent, bool isResizeEvent) {
    // SDL keeps the window at its minimum size; the back buffer must not claim less.
    const bool belowMinimum = width < kMinWindowWidth || height < kMinWindowHeight;
    if (width < kMinWindowWidth) width = kMinWindowWidth;
    if (height < kMinWindowHeight) height = kMinWindowHeight;
    FindDisplayMode(width, height);
    // In fake fullscreen the size follows the desktop, so sizes reported by events are not taken
    // over.
    bool keepFakeFullscreen = m_windowMode == kWindowMode_FakeFullscreen && (isResizeEvent || fromEvent);
    if (!keepFakeFullscreen) {
        m_windowWidth = width;
        m_windowHeight = height;
        if (m_windowMode == kWindowMode_Window) {
            m_backBufferWidth = width;
            m_backBufferHeight = height;
            if (m_window) {
                bool centre = !fromEvent || m_previousWindowMode == kWindowMode_FakeFullscreen;
                if (centre) SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
                // An event reports a size the window has already. The window system may deliver it after
                // a newer size was asked for (X11 does): setting it again would undo that newer size and
                // start a resize loop.
                if (!fromEvent || belowMinimum) SDL_SetWindowSize(m_window, width, height);
                // Centred again because the size has changed since the first call: a window grown
                // from 800 to 1200 wide would otherwise stay 200 units too far right.
                if (centre) {
                    SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
                    SDL_GetWindowPosition(m_window, &m_stored.posX, &m_stored.posY);
                }
            }
        }
        ApplyWindowMode();
    }
    // The first fullscreen call is left out here; creating the window has already cleared its
    // buffer.
    if (m_windowMode == kWindowMode_FakeFullscreen || (m_windowMode == kWindowMode_Fullscreen && m_firstSizeApplied)) {
        ClearBackBuffer();
    }
    m_firstSizeApplied = true;
}

void qzRenderDevice::PrepareFrame() {
    if (m_windowChanged) qzRenderPass::SetupLowResTarget();
    // Base state that is set once per context, not once per frame. The scissor test then stays
    // enabled, which is why SetViewport and ClearBackBuffer set the scissor box as well.
    if (m_glStateDirty) {
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &m_maxVertexAttribs);
        glActiveTexture(GL_TEXTURE0);
        m_activeTextureUnit = 0;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glEnable(GL_SCISSOR_TEST);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }
    m_glStateDirty = false;
}

void qzRenderDevice::WriteVideoSettingsNow() {
    StoreWindowPlacement();
    // Without a window the placement keeps its stored values; the two picture settings are taken all the same.
    m_stored.gamma = m_gamma;
    m_stored.screenSizeMultiplier = m_screenSizeMultiplier;
    SaveVideoSettings();
    WriteVideoSettings();
}

void qzRenderDevice::ShutdownWindow() {
    StoreWindowPlacement();
    SaveVideoSettings();
    WriteVideoSettings();
    delete[] m_displayModes;
    m_displayModes = nullptr;
    m_displayModeCount = 0;
    m_currentDisplayMode = nullptr;
    m_egl.Destroy();
    if (m_window) SDL_DestroyWindow(m_window);
    m_window = nullptr;
    m_ready = false;
}

// Draw operations.

void qzRenderDevice::SetViewport(float x, float y, float width, float height) {
    int targetWidth = 0;
    int targetHeight = 0;
    qzRenderTarget::GetSize(m_currentTarget, &targetWidth, &targetHeight);
    // Arguments are fractions of the current render target: on a 1280-wide target, x 0.25 and
    // width 0.5 give pixels 320 and 640. The scissor gets the same rectangle, so clears stay
    // inside the viewport too.
    int px = ToPixels(targetWidth, x);
    int py = ToPixels(targetHeight, y);
    int pw = ToPixels(targetWidth, width);
    int ph = ToPixels(targetHeight, height);
    glScissor(px, py, pw, ph);
    glViewport(px, py, pw, ph);
    glDepthRangef(0.0f, 1.0f);
}

// Narrows drawing without touching the viewport, so the geometry keeps its scale. The next
// SetViewport replaces this box.
void qzRenderDevice::SetScissor(float x, float y, float width, float height) {
    int targetWidth = 0;
    int targetHeight = 0;
    qzRenderTarget::GetSize(m_currentTarget, &targetWidth, &targetHeight);
    glScissor(ToPixels(targetWidth, x), ToPixels(targetHeight, y), ToPixels(targetWidth, width),
              ToPixels(targetHeight, height));
}

// Colour is 0xAABBGGRR, so 0xff0000ff clears to opaque red. Depth and stencil are cleared
// together, stencil to 0. At least one of the two flags must be set, and the scissor box limits
// the cleared area.
void qzRenderDevice::Clear(uint32_t colour, bool clearColour, bool clearDepthStencil, float depth) {
    GLbitfield mask = 0;
    if (clearColour) {
        glClearColor(ColourChannel(colour, 0), ColourChannel(colour, 8), ColourChannel(colour, 16),
                     ColourChannel(colour, 24));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (clearDepthStencil) {
        glClearDepthf(depth);
        glClearStencil(0);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    QZ_ASSERT(mask);
    glClear(mask);
}

void qzRenderDevice::BindIndexBuffer(const qzIndexBuffer* indexBuffer) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer->GetGLBuffer());
    s_boundIndexBuffer = indexBuffer;
}

void qzRenderDevice::BindVertexBuffer(const qzVertexBuffer* vertexBuffer) {
    uint32_t layoutId = vertexBuffer->GetLayout();
    if (layoutId != m_currentVertexLayout) {
        // The new layout may use fewer attributes than the last one, and a leftover enabled array
        // would still be read from its old buffer.
        for (GLint i = 0; i < m_maxVertexAttribs; ++i) glDisableVertexAttribArray(GLuint(i));
        m_currentVertexLayout = layoutId;
    }
    // Bound before the pointers are set, because glVertexAttribPointer captures the buffer bound
    // at that moment. For the same reason the pointers are set again even when the layout has not
    // changed.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer->GetGLBuffer());
    const qzVertexLayout& layout = qzGetVertexLayout(layoutId);
    // The position in the layout is also the attribute location in the shader, so the order of
    // entries must match the locations the shaders use.
    for (GLuint i = 0; layout.attribs[i].kind != kAttrib_End; ++i) {
        GLint components = 0;
        GLenum type = GL_FLOAT;
        GLboolean normalised = GL_FALSE;
        qzGetVertexAttribFormat(layout.attribs[i].kind, &components, &type, &normalised);
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, components, type, normalised, GLsizei(layout.stride),
                              reinterpret_cast<const void*>(uintptr_t(layout.attribs[i].offset)));
    }
}

void qzRenderDevice::BindRenderTarget(uint32_t index) {
    QZ_ASSERT(index < qzRenderTarget::kTarget_Count);
    glBindFramebuffer(GL_FRAMEBUFFER, qzRenderTarget::Get(index)->GetFramebuffer());
    // Stencil clears honour the write mask, so a narrower mask left by earlier drawing would keep
    // old bits in this target.
    glStencilMask(0xff);
}

void qzRenderDevice::SetMatrixWVP(const qzMatrix4& matrix) {
    // Untransposed: the shaders multiply the row vector by it, which applies the engine matrix to a column vector.
    glUniformMatrix4fv(qzShader::GetUniformLocation("g_matWVP"), 1, GL_FALSE, &matrix.m[0][0]);
}

// Uniforms go to the program in use, so UseProgram has to come first. A colour of 0x80ff0000
// arrives as (0, 0, 1, 0.502).
void qzRenderDevice::SetUniformColour(uint32_t colour, const char* name) {
    glUniform4f(qzShader::GetUniformLocation(name), ColourChannel(colour, 0), ColourChannel(colour, 8),
                ColourChannel(colour, 16), ColourChannel(colour, 24));
}

void qzRenderDevice::SetActiveTextureUnit(uint32_t unit) {
    // This record is kept whether or not m_caching is on, so a direct glActiveTexture elsewhere
    // must update it, as PrepareFrame does.
    if (unit == m_activeTextureUnit) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    m_activeTextureUnit = unit;
}

void qzRenderDevice::SetCullFace(bool enabled) {
    if (enabled == m_cullFaceEnabled) return;
    if (enabled) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    m_cullFaceEnabled = enabled;
}

void qzRenderDevice::BindTexture(uint32_t unit, const qzTexture* texture) {
    QZ_ASSERT(unit < kSamplerUnits, "texture unit %u", unit);
    SetActiveTextureUnit(unit);
    const GLuint name = texture ? texture->GetGLTexture() : 0;
    // Outside counted frames the bind is always issued and not recorded. A null texture binds name
    // 0 and is not counted as a bind.
    if (!m_caching || m_boundTextures[unit] != name) {
        glBindTexture(GL_TEXTURE_2D, name);
        if (m_caching) m_boundTextures[unit] = name;
        if (name) ++CountedPass()->textureBinds, ++m_frameCounters.textureBinds;
    }
    // The sampler uniform belongs to the program, not to the unit, so it is set even when the bind
    // was skipped; the program may have changed since.
    glUniform1i(qzShader::GetUniformLocation(kSamplerNames[unit]), GLint(unit));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// GL keeps the filter in the bound texture, not in the unit. Call this after BindTexture; the
// filter then stays with that texture until it is set again.
void qzRenderDevice::SetTextureFilter(uint32_t unit, GLint filter) {
    SetActiveTextureUnit(unit);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

void qzRenderDevice::ClearPaletteTexture() {
    SetActiveTextureUnit(1);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Unit 1 was unbound without BindTexture, so its record has to follow. Outside caching it is
    // marked unknown, which makes the next cached bind go through.
    m_boundTextures[1] = m_caching ? 0 : kUnknownTexture;
}

void qzRenderDevice::DrawIndexed(uint32_t startIndex, uint32_t indexCount) {
    QZ_ASSERT_TEXT(indexCount > 0, "vertCount > 0");
    QZ_ASSERT_TEXT(s_boundIndexBuffer, "s_boundIndexBuffer");
    QZ_ASSERT_TEXT(uint64_t(startIndex) + indexCount < s_boundIndexBuffer->GetCount(),
                   "(startIndex + vertCount) < s_boundIndexBuffer->GetCount()", "%u + %u < %u", startIndex, indexCount,
                   s_boundIndexBuffer->GetCount());
    // With an index buffer bound, the last argument is a byte offset: start index 300 with
    // two-byte indices gives 600.
    glDrawElements(GL_TRIANGLES, GLsizei(indexCount), s_boundIndexBuffer->GetIndexType(),
                   reinterpret_cast<const void*>(uintptr_t(startIndex) * s_boundIndexBuffer->GetIndexSize()));
    Count(indexCount);
}

void qzRenderDevice::DrawArrays(GLenum mode, uint32_t first, uint32_t count) {
    QZ_ASSERT(count > 0);
    glDrawArrays(mode, GLint(first), GLsizei(count));
    Count(count);
}

// Adds to both the current pass and the whole frame. Indexed draws count indices, so a quad drawn
// as two triangles adds 6 even if it has four vertices.
void qzRenderDevice::Count(uint32_t vertices) {
    qzRenderCounters* pass = CountedPass();
    ++pass->drawCalls;
    ++m_frameCounters.drawCalls;
    pass->vertices += vertices;
    m_frameCounters.vertices += vertices;
}

// Counts and state cache.

const qzRenderCounters& qzRenderDevice::GetPassCounters(uint32_t pass) const {
    QZ_ASSERT(pass < kCountedPasses, "render pass %u", pass);
    // Falls back to pass 0 if the assertion returns, so the read stays inside the array.
    return m_passCounters[pass < kCountedPasses ? pass : 0];
}

qzRenderCounters* qzRenderDevice::CountedPass() {
    // Outside a pass the counts go to a record nobody reads.
    static qzRenderCounters s_outsidePasses;
    // Never null, so callers can count without a check. An index of kCountedPasses or more means
    // that no pass is active.
    return m_countedPass < kCountedPasses ? &m_passCounters[m_countedPass] : &s_outsidePasses;
}

void qzRenderDevice::BeginCountedFrame() {
    m_frameCounters = qzRenderCounters();
    for (qzRenderCounters& counters : m_passCounters) counters = qzRenderCounters();
    m_countedPass = kCountedPasses;
    // GL state may have been changed directly since the last frame. Forgetting it before caching
    // starts means the first use of each state and texture unit reaches GL.
    m_knownStates = 0;
    ForgetTextureBindings();
    m_caching = true;
}

// Answers true when the caller has to issue the GL call. In a counted frame, SetBlend(true) twice
// gives true and then false, with one change counted. Without caching it always answers true and
// counts, but remembers nothing. Each kind needs its own bit, so its value must be below 32.
bool qzRenderDevice::ChangeState(StateKind kind, uint32_t value) {
    const uint32_t bit = 1u << kind;
    if (m_caching && (m_knownStates & bit) && m_stateValues[kind] == value) return false;
    if (m_caching) {
        m_knownStates |= bit;
        m_stateValues[kind] = value;
    }
    ++CountedPass()->stateChanges;
    ++m_frameCounters.stateChanges;
    return true;
}

void qzRenderDevice::SetCapability(StateKind kind, GLenum capability, bool enabled) {
    if (!ChangeState(kind, enabled ? 1u : 0u)) return;
    if (enabled) glEnable(capability);
    else glDisable(capability);
}

void qzRenderDevice::UseProgram(GLuint program) {
    if (ChangeState(kState_Program, program)) glUseProgram(program);
}

void qzRenderDevice::SetBlend(bool enabled) { SetCapability(kState_Blend, GL_BLEND, enabled); }

void qzRenderDevice::SetDepthTest(bool enabled) { SetCapability(kState_DepthTest, GL_DEPTH_TEST, enabled); }

void qzRenderDevice::SetStencilTest(bool enabled) { SetCapability(kState_StencilTest, GL_STENCIL_TEST, enabled); }

// Called only for the count, so the answer is ignored; the framebuffer itself is bound in
// BindRenderTarget.
void qzRenderDevice::NoteTarget(uint32_t target) { ChangeState(kState_Target, target); }

// Works on the existing device, if there is one. Marking the units unknown forces the next
// BindTexture on each to reach GL, which is needed after textures are bound or deleted behind the
// cache's back.
void qzRenderDevice::ForgetTextureBindings() {
    qzRenderDevice* device = GetIfExists();
    if (!device) return;
    for (GLuint& name : device->m_boundTextures) name = kUnknownTexture;
}
