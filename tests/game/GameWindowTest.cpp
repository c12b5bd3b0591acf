// The whole program in a real X11 window: what the X server shows is what the game captured, across a
// resize and a mode switch, and closing the window ends the loop. Needs an X server: the window check
// (.ci/window-check) runs it under a virtual one; on the off-screen driver it is skipped.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qzBox.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzRenderDeviceAngleUtil.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "support/qzDemoGame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace game_window_test {

namespace {
constexpr int kCloseFrameBudget = 10;
constexpr int kSettleFrames = 3;
// 0xAABBGGRR
constexpr uint32_t kRed = 0xff0000ffu;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kBlue = 0xffff0000u;

bool OnX11() {
    const char* display = getenv("DISPLAY");
    return display && *display &&
           qzRenderDeviceAngle::ChoosePath(getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "x11") ==
               qzRenderDeviceAngle::kPath_NativeWindow;
}

struct X11Window {
    Display* display = nullptr;
    Window id = 0;
};

X11Window GetX11Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

// One channel of an image pixel as 0-255.
unsigned Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    const unsigned long maximum = mask >> shift;
    return unsigned(((pixel & mask) >> shift) * 255 / maximum);
}

struct ServerImage {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    std::vector<unsigned char> rgb;  // top row first
};

// The window as the X server has it now: its geometry and its pixels, read from the server.
ServerImage ReadServerImage(const X11Window& window) {
    ServerImage result;
    XSync(window.display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(window.display, window.id, &attributes)) return result;
    Window child = 0;
    XTranslateCoordinates(window.display, window.id, attributes.root, 0, 0, &result.x, &result.y, &child);
    result.width = attributes.width;
    result.height = attributes.height;
    result.viewable = attributes.map_state == IsViewable;
    if (!result.viewable) return result;
    XImage* image = XGetImage(window.display, window.id, 0, 0, unsigned(result.width), unsigned(result.height),
                              AllPlanes, ZPixmap);
    if (!image) return result;
    result.rgb.resize(size_t(result.width) * result.height * 3);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char* out = &result.rgb[(size_t(y) * result.width + x) * 3];
            out[0] = (unsigned char)Channel(pixel, image->red_mask);
            out[1] = (unsigned char)Channel(pixel, image->green_mask);
            out[2] = (unsigned char)Channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return result;
}

// Width and height from the window's _NET_WM_ICON, or 0 x 0.
std::pair<long, long> IconSize(const X11Window& window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(window.display, "_NET_WM_ICON", False);
    std::pair<long, long> size{0, 0};
    if (XGetWindowProperty(window.display, window.id, icon, 0, 2, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items == 2) {
        const long* words = reinterpret_cast<const long*>(data);
        size = {words[0], words[1]};
    }
    if (data) XFree(data);
    return size;
}

// What a window manager sends when the user closes the window.
void SendClose(const X11Window& window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window.id;
    event.xclient.message_type = XInternAtom(window.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(window.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(window.display, window.id, False, NoEventMask, &event);
    XFlush(window.display);
}

void PushKey(SDL_EventType type, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnX11()) GTEST_SKIP() << "needs an X server (DISPLAY) and SDL's x11 driver";
    }

    // A key pressed for one frame and released in the next, through the main loop's event handling.
    void PressKey(SDL_Scancode scancode) {
        PushKey(SDL_KEYDOWN, scancode);
        m_game.m_app.RunFrame();
        PushKey(SDL_KEYUP, scancode);
        m_game.m_app.RunFrame();
    }

    // Three coloured boxes so that a picture turned, shifted or cut shows, captured in the frame drawn with
    // them; then what the server shows must be that picture, pixel for pixel.
    void ExpectServerShowsCapture(const char* when) {
        SCOPED_TRACE(when);
        qzShapeDraw marker(qzRenderPass::Get(qzRenderPass::kPass_Overlay), 6, 0);
        qzBox box;
        box.Set(qzVec3(-10.0f, 6.0f, 0.0f), 10.0f, 6.0f, 0.0f);
        marker.DrawBox(box, kRed, true);
        box.Set(qzVec3(8.0f, -5.0f, 0.0f), 6.0f, 3.0f, 0.0f);
        marker.DrawBox(box, kGreen, true);
        box.Set(qzVec3(15.0f, 8.0f, 0.0f), 2.0f, 2.0f, 0.0f);
        marker.DrawBox(box, kBlue, true);
        marker.Update(0.0f);
        ASSERT_TRUE(m_game.RunCaptureFrame());

        unsigned width = 0, height = 0;
        const std::vector<unsigned char> captured = qzDemoGame::ReadScreenshot(&width, &height);
        ASSERT_FALSE(captured.empty());
        const qzRenderDevice* device = qzRenderDevice::Get();
        const ServerImage shown = ReadServerImage(GetX11Window(device->GetWindow()));
        ASSERT_TRUE(shown.viewable);
        EXPECT_EQ(shown.width, device->GetBackBufferWidth());
        EXPECT_EQ(shown.height, device->GetBackBufferHeight());
        ASSERT_EQ(unsigned(shown.width), width);
        ASSERT_EQ(unsigned(shown.height), height);
        ASSERT_EQ(shown.rgb.size(), captured.size());

        size_t differing = 0, firstDiffering = captured.size(), red = 0, green = 0, blue = 0;
        for (size_t i = 0; i < captured.size(); i += 3) {
            if (memcmp(&captured[i], &shown.rgb[i], 3) != 0) {
                if (differing++ == 0) firstDiffering = i / 3;
            }
            red += captured[i] > 200 && captured[i + 1] < 50;
            green += captured[i + 1] > 200 && captured[i] < 50;
            blue += captured[i + 2] > 200 && captured[i] < 50;
        }
        EXPECT_EQ(differing, 0u) << "first at " << firstDiffering % width << ", " << firstDiffering / width;
        EXPECT_GT(red, 0u);
        EXPECT_GT(green, 0u);
        EXPECT_GT(blue, 0u);
        m_shown = shown;
    }

    qzDemoGame m_game{{"-window"}, qzDemoGame::Window::kFirstRun};
    ServerImage m_shown;
};
}  // namespace

TEST_F(GameWindow, ServerShowsTheCapturedFrameAfterResizeAndModeSwitchAndClosingEndsTheLoop) {
    ASSERT_TRUE(m_game.RunToSplash());
    qzRenderDevice* device = qzRenderDevice::Get();
    ASSERT_EQ(device->GetEgl().GetPath(), qzRenderDeviceAngle::kPath_NativeWindow);
    const X11Window first = GetX11Window(device->GetWindow());
    ASSERT_NE(first.display, nullptr);
    EXPECT_EQ(IconSize(first), std::make_pair(32L, 32L));

    // A size chosen in the options: the window is centred at that size. The server's events about the
    // earlier size come in late and must not undo it.
    device->SetWindowSize(800, 480, false);
    for (int frame = 0; frame < kSettleFrames; ++frame) {
        XSync(first.display, False);
        m_game.m_app.RunFrame();
    }
    ExpectServerShowsCapture("window 800 x 480");
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    EXPECT_EQ(m_shown.x, bounds.x + (bounds.w - 800) / 2);
    EXPECT_EQ(m_shown.y, bounds.y + (bounds.h - 480) / 2);

    // F11: fake fullscreen, a new borderless window over the whole display.
    PressKey(SDL_SCANCODE_F11);
    ASSERT_EQ(device->GetWindowMode(), qzRenderDevice::kWindowMode_FakeFullscreen);
    ExpectServerShowsCapture("fake fullscreen");
    EXPECT_EQ(m_shown.x, bounds.x);
    EXPECT_EQ(m_shown.y, bounds.y);
    EXPECT_EQ(m_shown.width, bounds.w);
    EXPECT_EQ(m_shown.height, bounds.h);
    EXPECT_EQ(IconSize(GetX11Window(device->GetWindow())), std::make_pair(32L, 32L)) << "the new window's icon";

    // F11 again: back to the 800 x 480 window.
    PressKey(SDL_SCANCODE_F11);
    ASSERT_EQ(device->GetWindowMode(), qzRenderDevice::kWindowMode_Window);
    ExpectServerShowsCapture("window again");
    EXPECT_EQ(m_shown.width, 800);
    EXPECT_EQ(m_shown.height, 480);

    // Closing the window, as a window manager asks it, ends the loop within a few frames.
    SendClose(GetX11Window(device->GetWindow()));
    bool ended = false;
    for (int frame = 0; frame < kCloseFrameBudget && !ended; ++frame) ended = m_game.m_app.RunFrame();
    EXPECT_TRUE(ended);
    m_game.m_app.Shutdown();
}

}  // namespace game_window_test
