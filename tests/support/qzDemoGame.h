#pragma once
// The whole program in process on the demo data, as the executable runs it, with a clock the test drives:
// the demo data beside a stand-in executable folder, the game's hooks, the boot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qzBox.h"
#include "support/qzBootFolder.h"

class qzApp;
class qzLayerManager;

class qzDemoGame {
public:
    // The window the game opens. kBaseSize: the video settings of a player who chose the base render size,
    // 400 x 240 in a window, so that the low-resolution target is one unit; the software rasteriser draws a
    // frame of the off-screen desktop's size (1024 x 768, a target of two units) in about four times the time.
    // kFirstRun: no video settings, as on a first run (the desktop's size).
    enum class Window { kBaseSize, kFirstRun };

    // switches: the program's arguments after its name, e.g. {"-window"}.
    explicit qzDemoGame(const std::vector<std::string>& switches = {}, Window window = Window::kBaseSize);
    // The program's arguments go with the game that set them last, so that no later test reads them freed.
    ~qzDemoGame();

    // One game per process, booted to the splash screen on the first call and kept to the end of the process:
    // for tests that only request states and read what those states build, so that the next test finds nothing
    // of theirs it would read. A test that changes settings, saves, switches or the game's hooks boots its own.
    static qzDemoGame& BootedOnce();

    // Boots and runs frames until the splash screen shows with its opening transition done; false (with
    // the reason as a test failure) when the frame budget runs out first.
    bool RunToSplash();
    // From a running game: requests the state as the developer menu launches one and runs frames until it
    // is current with its transition done; false (with the reason as a test failure) when the budget runs out.
    bool RunToState(int32_t state);
    // Runs frames until the state is current with its transition done; false (with the reason as a test
    // failure) when the budget runs out.
    bool RunUntilSettled(int32_t state);
    // Holds the keyboard key the input map binds to the action for one frame, then runs ten frames.
    void Press(const char* action);
    // The frame after a screenshot request: false when no device could take it.
    bool RunCaptureFrame();
    // "screenshot.png" of the save folder, r g b from the top row; empty when it cannot be read.
    static std::vector<unsigned char> ReadScreenshot(unsigned* width, unsigned* height);
    // A capture frame and its picture (empty, with a test failure, when no device could take it).
    std::vector<unsigned char> Capture();
    // How many pixels differ between two pictures of one size.
    static size_t ChangedPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b);
    // A picture of the camera's view box, read by world points.
    struct ViewPicture {
        std::vector<unsigned char> rgb;
        unsigned width = 0, height = 0;
        qzBox view;
        // r g b of the pixel at a world point (clamped into the picture).
        const unsigned char* At(float x, float y) const;
        // The area (square world units) of the pixels inside the world box (x and y) within slack of the colour
        // on every channel.
        float AreaNear(const qzBox& box, const unsigned char colour[3], int slack) const;
    };
    // A capture frame's picture of the view box (empty, with a test failure, when no device could take it).
    ViewPicture CaptureView(const qzBox& view);
    // How much of a look standing around the box's centre the stage's tile layers leave in sight: the area
    // (square world units) of the box (x and y) that shows the colour the centre shows with every layer hidden.
    // Two capture frames: the layers hidden, then as they were.
    float SeenArea(qzLayerManager& layers, const qzBox& view, const qzBox& box);

    qzBootFolder m_boot{{}};
    qzApp& m_app;

private:
    bool m_drewEveryFrame = true;  // the process's setting before this game
    Window m_window;
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    static inline const qzDemoGame* s_lineOwner = nullptr;  // whose arguments the command line holds
};
