/*
 * Runs the render device against a real window or off-screen context and reads the results back
 * from GL, SDL and the save folder. A test writes "render.bin" or sets the arguments first,
 * because CreateDevice reads both; DestroyDevice writes the settings out again. In between, Render
 * and Present make up a frame, and deferred deletes wait for Present. The later tests destroy one
 * device and create the next in the same process, to show that GL state, buffers and surfaces come
 * back as a new device expects them.
 */
#include "qzRenderDevice.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qzFileSettings.h"
#include "qzIndexBuffer.h"
#include "qzMatrix4.h"
#include "qzRenderTarget.h"
#include "qzShader.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"
#include "support/qzRenderTestEnv.h"

namespace {
using qzRenderDeviceTest = qzRenderTestEnv;

// Asks SDL for display 0, so it is called after CreateDevice, once SDL's video is running. If the
// query fails, mode keeps its zeros and the result is 0.
int DesktopWidth() {
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    return mode.w;
}

int DesktopHeight() {
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    return mode.h;
}

// A "render.bin" text with every key; overrides replace or drop lines ("key=" alone drops the key).
std::string RenderSettingsText(const std::vector<std::string>& overrides) {
    std::vector<std::string> lines = {"version=1", "width=640",     "height=480",        "posX=10",
                                      "posY=20",   "fullscreen=0",  "monitor=0",         "vsync=1",
                                      "variableVSync=0", "gamma=X3F000000", "border=1", "screenSizeMultiplier=X3F800000"};
    for (const std::string& override : overrides) {
        // The key keeps its '=', so "width=12" gives "width=" and replaces "width=640". An
        // override needs that '=': without one, find returns npos, adding 1 wraps it to 0, and the
        // empty key matches every line.
        std::string key = override.substr(0, override.find('=') + 1);
        for (std::string& line : lines) {
            // An override that is nothing but its key empties the line, and the loop below leaves
            // empty lines out. An override whose key is not in the list has no effect.
            if (line.compare(0, key.size(), key) == 0) line = override == key ? "" : override;
        }
    }
    std::string text = "QZFS=1\n";
    for (const std::string& line : lines) {
        if (!line.empty()) text += line + "\n";
    }
    return text;
}


// Records the order in which deferred objects are destroyed.
class RecordingGpuObject : public qzGpuObject {
public:
    // The vector is borrowed and has to outlive the object, since the destructor writes to it.
    RecordingGpuObject(int id, std::vector<int>* deleted) : m_id(id), m_deleted(deleted) {}
    ~RecordingGpuObject() override { m_deleted->push_back(m_id); }
    void ReleaseGL() override {}
    void DeleteGL() override {}
    void RecreateGL() override {}

private:
    int m_id;
    std::vector<int>* m_deleted;
};
}  // namespace

TEST_F(qzRenderDeviceTest, StartsFullscreenAtDesktopSizeWithoutSettings) {
    qzRenderDevice* device = CreateDevice();
    // With no settings file the device falls back to its defaults, which are also what an ignored
    // file leads to in the cases below.
    EXPECT_EQ(device->GetWindowMode(), qzRenderDevice::kWindowMode_Fullscreen);
    EXPECT_TRUE(device->GetVsync());
    EXPECT_FALSE(device->GetVariableVsync());
    EXPECT_EQ(device->GetDisplayIndex(), 0);
    EXPECT_EQ(device->GetBackBufferWidth(), DesktopWidth());
    EXPECT_EQ(device->GetBackBufferHeight(), DesktopHeight());
    EXPECT_TRUE(device->IsReady());
}

// One settings file and the values the device should hold after loading it.
struct SettingsCase {
    const char* name;
    std::vector<std::string> overrides;
    // 0 is a window, 1 fake fullscreen and 2 fullscreen.
    int mode;
    bool vsync;
    bool variableVsync;
    int storedWidth;  // 0: the desktop width
    int storedPosX;  // -1: not checked (fullscreen windows are centred and read their position back)
};
// GoogleTest finds this overload by argument type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class qzRenderSettingsTest : public qzRenderTestEnv, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(qzRenderSettingsTest, StoredValuesAreRepairedOnLoad) {
    const SettingsCase& c = GetParam();
    // The file has to be there before CreateDevice, which loads and repairs it.
    WriteSaveFile("render.bin", RenderSettingsText(c.overrides));
    qzRenderDevice* device = CreateDevice(false);
    const qzVideoSettings& stored = device->GetStoredSettings();
    EXPECT_EQ(device->GetWindowMode(), c.mode) << c.name;
    EXPECT_EQ(device->GetVsync(), c.vsync) << c.name;
    EXPECT_EQ(device->GetVariableVsync(), c.variableVsync) << c.name;
    // The desktop size is known only at run time, so the table holds 0 for it.
    EXPECT_EQ(stored.width, c.storedWidth ? c.storedWidth : DesktopWidth()) << c.name;
    if (c.storedPosX != -1) {
        EXPECT_EQ(stored.posX, c.storedPosX) << c.name;
    }
}

// A file with a wrong or missing version is ignored as a whole and gives the defaults, while a bad
// value in a good file is repaired alone: "fullscreen=7" becomes mode 2 and the width stays 640.
// An unset width becomes the desktop's, but 12 is raised to the minimum of 400. Tests are named by
// index because the case names contain spaces, which GoogleTest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, qzRenderSettingsTest,
    ::testing::Values(SettingsCase{"plain window", {}, 0, true, false, 640, 10},
                      SettingsCase{"other version ignored", {"version=2"}, 2, true, false, 0, -1},
                      SettingsCase{"missing version ignored", {"version="}, 2, true, false, 0, -1},
                      SettingsCase{"variable vsync turns vsync off", {"variableVSync=1"}, 0, false, true, 640, 10},
                      SettingsCase{"variable vsync above 1 is off", {"variableVSync=5"}, 0, true, false, 640, 10},
                      SettingsCase{"unset width is the desktop's", {"width=-100"}, 0, true, false, 0, 10},
                      SettingsCase{"unset position is 100", {"posX=-1000"}, 0, true, false, 640, 100},
                      SettingsCase{"width below the minimum", {"width=12"}, 0, true, false, 400, 10},
                      SettingsCase{"width above the desktop", {"width=100000"}, 0, true, false, 0, 10},
                      SettingsCase{"unknown window mode", {"fullscreen=7"}, 2, true, false, 640, -1},
                      SettingsCase{"missing monitor outside window mode", {"monitor=5", "fullscreen=1"}, 1, true,
                                   false, 640, 100}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(qzRenderDeviceTest, RenderSettingsRoundTripInKeyOrder) {
    WriteSaveFile("render.bin", RenderSettingsText({"vsync=0", "border=0", "gamma=X3F400000",
                                                    "screenSizeMultiplier=X3F000000"}));
    CreateDevice(false);
    // The settings are written while the device is destroyed, so the file is read after this.
    DestroyDevice();

    std::string text = ReadSaveFile("render.bin");
    const char* keys[] = {"QZFS",   "version", "width", "height",        "posX",  "posY",  "fullscreen",
                          "monitor", "vsync",  "variableVSync", "gamma", "border", "screenSizeMultiplier"};
    size_t at = 0;
    for (const char* key : keys) {
        size_t found = text.find(std::string(key) + "=", at);
        ASSERT_NE(found, std::string::npos) << key << " missing or out of order in:\n" << text;
        // The next search starts behind this key, so a key that is present but stands too early is
        // reported as well.
        at = found + 1;
    }
    qzFileSettings settings;
    settings.Parse(text.c_str(), uint32_t(text.size()));
    EXPECT_EQ(settings.GetInt("version", -1), 1);
    EXPECT_EQ(settings.GetInt("width", -1), 640);
    EXPECT_EQ(settings.GetInt("height", -1), 480);
    EXPECT_EQ(settings.GetInt("fullscreen", -1), 0);
    EXPECT_EQ(settings.GetInt("vsync", -1), 0);
    EXPECT_EQ(settings.GetInt("border", -1), 0);
    EXPECT_FLOAT_EQ(settings.GetFloat("gamma", -1.0f), 0.75f);
    EXPECT_FLOAT_EQ(settings.GetFloat("screenSizeMultiplier", -1.0f), 0.5f);
    // Floats are stored as the hexadecimal bits of the value, X3F400000 being 0.75. This checks
    // the text itself, which the parser's answer above could not show.
    EXPECT_NE(text.find("gamma=X3F400000\n"), std::string::npos) << text;
}

TEST_F(qzRenderDeviceTest, UnwritableSaveFolderLosesSettingsWithLoggedError) {
    CreateDevice(false);
    // A folder in the file's place cannot be opened for writing, whoever runs the test.
    std::filesystem::create_directory(SavePath("render.bin"));
    // The capture covers the destruction alone, so a match has to come from the failed save and
    // not from loading.
    StartLogCapture();
    DestroyDevice();
    std::string log = StopLogCapture();
    EXPECT_NE(log.find("render.bin"), std::string::npos) << "log was: " << log;
    // The save must not clear the folder away to make room for the file.
    EXPECT_TRUE(std::filesystem::is_directory(SavePath("render.bin")));
}

// A command line and the window mode it should lead to.
struct SwitchCase {
    std::vector<std::string> switches;
    int mode;
};
void PrintTo(const SwitchCase& c, std::ostream* os) {
    for (const std::string& s : c.switches) *os << s << ' ';
    *os << "-> mode " << c.mode;
}

class qzRenderSwitchTest : public qzRenderTestEnv, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(qzRenderSwitchTest, SwitchesOverrideStoredModeInPrecedence) {
    // Mode 1 is stored so that the case without switches shows the stored value coming through and
    // "-window" shows it being replaced.
    WriteSaveFile("render.bin", RenderSettingsText({"fullscreen=1"}));
    SetArguments(GetParam().switches);
    EXPECT_EQ(CreateDevice(false)->GetWindowMode(), GetParam().mode);
}

// Where switches are combined, fake fullscreen wins over window, and fullscreen over both. The
// cases also cover one dash or two, and capitals.
INSTANTIATE_TEST_SUITE_P(Cases, qzRenderSwitchTest,
                         ::testing::Values(SwitchCase{{}, 1}, SwitchCase{{"-window"}, 0},
                                           SwitchCase{{"-window", "--fakefullscreen"}, 1},
                                           SwitchCase{{"-window", "-fakefullscreen", "-FULLSCREEN"}, 2}));

TEST_F(qzRenderDeviceTest, ScreenSizeMultiplierIsClampedAndIgnoresTinyChanges) {
    qzRenderDevice* device = CreateDevice(false);
    device->SetScreenSizeMultiplier(2.0f);
    // The multiplier is held between 0.1 and 1, so 2 becomes 1 and 0.05 becomes 0.1.
    EXPECT_FLOAT_EQ(device->GetScreenSizeMultiplier(), 1.0f);
    device->SetScreenSizeMultiplier(0.05f);
    EXPECT_FLOAT_EQ(device->GetScreenSizeMultiplier(), 0.1f);
    device->SetScreenSizeMultiplier(0.10005f);
    // A change of 0.00005 is too small to be taken; the jump to 0.5 is.
    EXPECT_FLOAT_EQ(device->GetScreenSizeMultiplier(), 0.1f);
    device->SetScreenSizeMultiplier(0.5f);
    EXPECT_FLOAT_EQ(device->GetScreenSizeMultiplier(), 0.5f);
}

TEST_F(qzRenderDeviceTest, BorderOffsetFollowsBorderMode) {
    qzRenderDevice* device = CreateDevice(false);
    // Border mode is on when no settings file says otherwise.
    EXPECT_FLOAT_EQ(device->GetBorderOffset().y, -1.5f);
    device->SetBorderMode(false);
    EXPECT_FLOAT_EQ(device->GetBorderOffset().y, 0.0f);
}

TEST_F(qzRenderDeviceTest, DeferredDeletesWaitForPresentAndRunInOrder) {
    qzRenderDevice* device = CreateDevice(false);
    std::vector<int> deleted;
    // The device takes the objects over and deletes them itself, so nothing here frees them.
    for (int id = 1; id <= 3; ++id) device->DeferDelete(qzGpuObject::kDefer_Single, new RecordingGpuObject(id, &deleted));
    device->Render(0.0f);
    // Render must leave them alone; Present is the point where they go, first in, first out.
    EXPECT_TRUE(deleted.empty());
    device->Present();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
    device->Present();
    // Still three: the queue was emptied, and a second Present does not delete the objects again.
    EXPECT_EQ(deleted.size(), 3u);
}

TEST_F(qzRenderDeviceTest, DeferredTextureArrayDestroysEveryElement) {
    qzRenderDevice* device = CreateDevice(false);
    // The device has GPU objects of its own, so the test compares against this count and not
    // against zero.
    uint32_t before = device->GetGpuObjectCount();
    qzTexture* textures = new qzTexture[3];
    const uint32_t pixel = 0xff0000ff;
    for (int i = 0; i < 3; ++i) textures[i].Create(qzTexture::kFormat_RGBA, &pixel, 1, 1);
    EXPECT_EQ(device->GetGpuObjectCount(), before + 3);
    // The kind has to fit how the memory was allocated. These textures come from new[], so they
    // need delete[], which runs all three destructors; a plain delete would be undefined
    // behaviour.
    device->DeferDelete(qzGpuObject::kDefer_TextureArray, textures);
    device->Present();
    EXPECT_EQ(device->GetGpuObjectCount(), before);
}

// x, y, width and height are fractions of the target; expected holds pixels in the order GL
// returns them.
struct ViewportCase {
    float x, y, width, height;
    GLint expected[4];
};
void PrintTo(const ViewportCase& c, std::ostream* os) {
    *os << "(" << c.x << ", " << c.y << ", " << c.width << ", " << c.height << ")";
}

class qzRenderViewportTest : public qzRenderTestEnv, public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(qzRenderViewportTest, FractionsBecomeRoundedPixelsOfTheTarget) {
    const ViewportCase& c = GetParam();
    qzRenderDevice* device = CreateDevice(false);
    // Gives the fractions a known size to work on: 400 x 240 pixels, whatever the window is.
    qzRenderTarget::Setup(0, 400, 240);
    device->SetCurrentTarget(0);
    device->SetViewport(c.x, c.y, c.width, c.height);
    GLint viewport[4] = {};
    GLint scissor[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(viewport[i], c.expected[i]) << "viewport component " << i;
        // The scissor box has to follow the viewport, or a smaller view would still be cut to the
        // old rectangle.
        EXPECT_EQ(scissor[i], c.expected[i]) << "scissor component " << i;
    }
    qzRenderTarget::Release(0);
}

// 0.25 x 400 = 100 and 0.5 x 400 = 200. The last case has a width of 0.00125 x 400 = 0.5, which
// becomes one pixel and not none.
INSTANTIATE_TEST_SUITE_P(Cases, qzRenderViewportTest,
                         ::testing::Values(ViewportCase{0, 0, 1, 1, {0, 0, 400, 240}},
                                           ViewportCase{0.25f, 0, 0.5f, 1, {100, 0, 200, 240}},
                                           ViewportCase{0.5f, 0.5f, 0.00125f, 0.5f, {200, 120, 1, 120}}));

TEST_F(qzRenderDeviceTest, SwitchingVertexLayoutDisablesAttributesFirst) {
    qzRenderDevice* device = CreateDevice();
    qzVertexBuffer posTex(kVertexLayout_PosTex, 4, GL_STATIC_DRAW);
    qzVertexBuffer posColour(kVertexLayout_PosColour, 4, GL_STATIC_DRAW);
    // Attribute 5 serves as a marker: it is switched on by hand, and only a change of layout
    // should switch it off again.
    glEnableVertexAttribArray(5);
    device->BindVertexBuffer(&posTex);
    GLint enabled = 0;
    glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE) << "the first bind changes the layout";

    glEnableVertexAttribArray(5);
    device->BindVertexBuffer(&posTex);
    glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE) << "the same layout again disables nothing";

    // Another layout, so the marker goes off once more and the attributes are set up afresh.
    device->BindVertexBuffer(&posColour);
    glGetVertexAttribiv(5, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
    GLint normalised = 0;
    // Attribute 1 is the colour in this layout. Normalised, a byte of 255 reaches the shader as
    // 1.0.
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    EXPECT_EQ(normalised, GL_TRUE) << "colours are normalised bytes";
}

TEST_F(qzRenderDeviceTest, DrawOfWholeQuadBufferLessTheLastQuadIsAllowed) {
    qzRenderDevice* device = CreateDevice();
    device->Render(0.0f);
    // The quad index buffer holds 65532 indices, six for each of 10922 quads, and each quad has
    // four vertices.
    qzVertexBuffer vertices(kVertexLayout_PosColour, 4 * 10922, GL_STATIC_DRAW);
    // With every vertex at the same point the triangles have no area, so the draw is valid but
    // paints nothing.
    memset(vertices.GetBuffer(), 0, vertices.GetSize());
    vertices.Upload();
    qzShader::GetSlot(qzShader::kSlot_Basic)->Use();
    device->BindVertexBuffer(&vertices);
    device->BindIndexBuffer(device->GetQuadIndexBuffer());
    // 65526 is 65532 - 6, one quad short of the end, the longest draw of whole quads that passes
    // the range check.
    device->DrawIndexed(0, 65526);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(qzRenderDeviceTest, DrawReachingTheLastIndexIsFatal) {
    // The device is made inside the statement and so lives in the child process that dies; the
    // test's own process has none to clean up.
    EXPECT_DEATH(
        {
            qzRenderDevice* device = CreateDevice();
            device->BindIndexBuffer(device->GetQuadIndexBuffer());
            device->DrawIndexed(0, 65532);
        },
        "0 \\+ 65532 < 65532");
}

TEST_F(qzRenderDeviceTest, DrawOfNoIndicesIsFatal) {
    EXPECT_DEATH(
        {
            qzRenderDevice* device = CreateDevice();
            device->BindIndexBuffer(device->GetQuadIndexBuffer());
            device->DrawIndexed(0, 0);
        },
        "vertCount > 0");
}

TEST_F(qzRenderDeviceTest, ClearWithNothingToClearIsFatal) {
    // With both flags off no buffer is chosen, the mask stays zero, and the device treats that as
    // an error.
    EXPECT_DEATH(CreateDevice(false)->Clear(0, false, false, 1.0f), "mask");
}

TEST_F(qzRenderDeviceTest, TextureSurvivesContextRecreations) {
    SetArguments({"-window"});
    qzRenderDevice* device = CreateDevice();
    device->Render(0.0f);
    device->Present();
    // Four different values, one of them with an alpha of 0x80, so that swapped channels, swapped
    // pixels or lost alpha would show.
    const uint32_t pixels[4] = {0xff0000ff, 0xff00ff00, 0xffff0000, 0x80ffffff};
    qzTexture texture;
    texture.Create(qzTexture::kFormat_RGBA, pixels, 2, 2);

    // A mode switch makes a new context in which the old texture and program names mean nothing.
    // The device has to build both again from what it kept.
    device->SetWindowMode(-1, qzRenderDevice::kWindowMode_Fullscreen);
    device->Render(0.0f);
    device->Present();
    device->SetWindowMode(-1, qzRenderDevice::kWindowMode_Window);
    device->Render(0.0f);

    EXPECT_NE(device->GetEgl().GetContext(), EGL_NO_CONTEXT);
    std::vector<uint8_t> read = ReadTexture(texture);
    ASSERT_EQ(read.size(), sizeof(pixels));
    EXPECT_EQ(memcmp(read.data(), pixels, sizeof(pixels)), 0);
    GLint linked = GL_FALSE;
    glGetProgramiv(qzShader::GetSlot(qzShader::kSlot_Basic)->GetProgram(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << "programs are linked again in the new context";

    // Two mode keys handled in one frame: no frame is prepared between the re-creations.
    device->SetWindowMode(-1, qzRenderDevice::kWindowMode_Fullscreen);
    device->SetWindowMode(-1, qzRenderDevice::kWindowMode_Window);
    device->Render(0.0f);
    // Checked before reading, so that a failure tells a missing texture from one with the wrong
    // contents.
    EXPECT_TRUE(glIsTexture(texture.GetGLTexture())) << "texture " << texture.GetGLTexture() << " after two re-creations";
    read = ReadTexture(texture);
    ASSERT_EQ(read.size(), sizeof(pixels));
    EXPECT_EQ(memcmp(read.data(), pixels, sizeof(pixels)), 0);
}

TEST_F(qzRenderDeviceTest, LeavingFullscreenRestoresSavedSizeCentredThenLower) {
    // Starts as a 640 x 480 window, the size that has to come back after fullscreen.
    WriteSaveFile("render.bin", RenderSettingsText({}));
    qzRenderDevice* device = CreateDevice();
    device->Render(0.0f);
    device->SetWindowMode(-1, qzRenderDevice::kWindowMode_Fullscreen);
    EXPECT_EQ(device->GetBackBufferWidth(), DesktopWidth());
    // A frame is prepared between the two switches here, unlike at the end of the texture test.
    device->Render(0.0f);
    device->SetWindowMode(-1, qzRenderDevice::kWindowMode_Window);
    EXPECT_EQ(device->GetWindowMode(), qzRenderDevice::kWindowMode_Window);
    EXPECT_EQ(device->GetBackBufferWidth(), 640);
    EXPECT_EQ(device->GetBackBufferHeight(), 480);
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(device->GetWindow(), &x, &y);
    // On a display of 1920 x 1080 at the origin this is (1920 - 640) / 2 = 640 across and (1080 -
    // 480) / 2 + 16 = 316 down.
    EXPECT_EQ(x, bounds.x + (bounds.w - 640) / 2) << "centred on its display";
    EXPECT_EQ(y, bounds.y + (bounds.h - 480) / 2 + 16) << "then 16 pixels lower";
    // The new position replaces the 20 from the file, so it is what the next save writes.
    EXPECT_EQ(device->GetStoredSettings().posY, y);
}

TEST_F(qzRenderDeviceTest, ResizeIgnoresEmptySizesAndKeepsTheMinimum) {
    WriteSaveFile("render.bin", RenderSettingsText({}));
    qzRenderDevice* device = CreateDevice(false);
    device->Render(0.0f);
    // One side of zero is enough for the whole size to be ignored.
    device->OnResize(0, 300);
    EXPECT_FALSE(device->IsWindowChanged());
    device->OnResize(800, 600);
    EXPECT_TRUE(device->IsWindowChanged());
    EXPECT_EQ(device->GetWindowWidth(), 800);
    EXPECT_EQ(device->GetBackBufferHeight(), 600);
    device->Render(0.0f);
    device->SetWindowSize(200, 100, false);
    // 200 x 100 is below the minimum on both sides and is raised to 400 x 240.
    EXPECT_EQ(device->GetBackBufferWidth(), 400);
    EXPECT_EQ(device->GetBackBufferHeight(), 240);
}

TEST_F(qzRenderDeviceTest, NextDeviceFindsEveryGLSettingAtItsDefault) {
    CreateDevice();
    // What a device's drawing leaves behind, beyond what the window set-up sets again.
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glDisable(GL_DITHER);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Green and alpha are shut off, and these are the two channels checked after the restart.
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnableVertexAttribArray(3);
    // The value a shader reads while the attribute's array is off. It belongs to the context, not
    // to a buffer, and its default is (0, 0, 0, 1).
    glVertexAttrib4f(2, 0.5f, 0.5f, 0.5f, 0.5f);
    glActiveTexture(GL_TEXTURE3);
    qzShader::GetSlot(qzShader::kSlot_Basic)->Use();
    // Where the context is kept for the next device, all of the state above would carry over
    // unless it is reset.
    DestroyDevice();

    CreateDevice(false);
    GLint value = -1;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    // GL's initial blend source factor is GL_ONE; the initial unpack alignment, checked below, is
    // 4.
    EXPECT_EQ(value, GL_ONE);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[1] && mask[3]);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 4);
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
    EXPECT_EQ(value, GL_FALSE);
    GLfloat attribute[4] = {};
    glGetVertexAttribfv(2, GL_CURRENT_VERTEX_ATTRIB, attribute);
    EXPECT_EQ(attribute[0], 0.0f);
    EXPECT_EQ(attribute[3], 1.0f);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    // Putting the state back must not leave an error behind for the next check to find.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace render_device_test {
// The address sanitizer's own query, there only in the sanitizer build (the test files are not instrumented).
extern "C" int __asan_address_is_poisoned(const volatile void* address) __attribute__((weak));

// What the last test left in the bound framebuffer: a colour, depth and stencil a new one never holds.
void ClearToLeftovers() {
    // Values that differ from a fresh buffer's in colour, depth and stencil, so that leftovers can
    // be told from cleared storage. The clear goes to whichever framebuffer is bound, so the
    // caller binds first.
    glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
    glClearDepthf(0.5f);
    glClearStencil(7);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}
}  // namespace render_device_test

TEST_F(qzRenderDeviceTest, NextDeviceTakesTheKeptSurfaceBuffersAndTargetBackAsNewOnesStart) {
    using namespace render_device_test;
    qzRenderDevice* first = CreateDevice();
    // A context tied to a window has nothing to hand on, and the comparisons below would not hold.
    if (!first->GetEgl().IsOffscreen()) GTEST_SKIP() << "only the off-screen context and its objects are kept";
    // The handles and addresses are noted now, because they are compared after the first device is
    // gone.
    const EGLSurface surface = first->GetEgl().GetSurface();
    const qzIndexBuffer* indices = first->GetQuadIndexBuffer();
    const qzVertexBuffer* quad = first->GetFullWindowQuad(1);
    const qzTexture* lowRes = qzRenderTarget::Get(0)->GetTexture();
    const uint32_t objects = first->GetGpuObjectCount();
    uint32_t firstVertex = 0;
    // Moves the stream position on by ten quads, so that a second device starting at vertex 0
    // proves it was rewound.
    ASSERT_NE(first->ReserveStreamQuads(10, &firstVertex), nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearToLeftovers();
    glBindFramebuffer(GL_FRAMEBUFFER, qzRenderTarget::Get(0)->GetFramebuffer());
    ClearToLeftovers();
    glBindTexture(GL_TEXTURE_2D, lowRes->GetGLTexture());
    // Changes a setting stored in the texture object itself, which a reset of the context's state
    // would not reach.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    DestroyDevice();
    // The function is declared weak, so its address is null in a build without the sanitizer and
    // has to be tested before the call. The query looks at the address alone and does not touch
    // the object.
    if (__asan_address_is_poisoned) {
        EXPECT_TRUE(__asan_address_is_poisoned(indices)) << "a kept buffer must be reported when touched";
        EXPECT_TRUE(__asan_address_is_poisoned(lowRes)) << "a kept target must be reported when touched";
    }

    qzRenderDevice* second = CreateDevice();
    EXPECT_TRUE(second->GetEgl().IsSurfaceReused());
    EXPECT_EQ(second->GetEgl().GetSurface(), surface);
    EXPECT_EQ(second->GetQuadIndexBuffer(), indices);
    EXPECT_EQ(second->GetFullWindowQuad(1), quad);
    // Stops the test on a mismatch, since the pointer is used for reading below.
    ASSERT_EQ(qzRenderTarget::Get(0)->GetTexture(), lowRes);
    // Objects taken back are counted once, neither lost nor added a second time.
    EXPECT_EQ(second->GetGpuObjectCount(), objects);
    if (__asan_address_is_poisoned) {
        EXPECT_FALSE(__asan_address_is_poisoned(indices));
        EXPECT_FALSE(__asan_address_is_poisoned(lowRes));
    }
    ASSERT_NE(second->ReserveStreamQuads(1, &firstVertex), nullptr);
    // The first reservation starts at 0 and not behind the ten quads of the first device.
    EXPECT_EQ(firstVertex, 0u);

    // The window as a new device shows it (cleared opaque black), the target as new storage reads: zeros.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(ReadPixels(0, 0, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
    const std::vector<uint8_t> target = ReadTexture(*lowRes);
    ASSERT_FALSE(target.empty());
    // The bytes are added as int, so the sum cannot wrap round, and zero means all four are zero.
    EXPECT_EQ(target[0] + target[1] + target[2] + target[3], 0);
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, lowRes->GetGLTexture());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(qzRenderDeviceTest, AWindowOfAnotherSizeGetsASurfaceOfItsOwnAndLeavesTheKeptOne) {
    const qzRenderDeviceAngle& first = CreateDevice()->GetEgl();
    if (!first.IsOffscreen()) GTEST_SKIP() << "only the off-screen context's pbuffer is kept";
    // Copied out before the device goes, because first refers to an object inside it.
    const EGLSurface kept = first.GetSurface();
    DestroyDevice();
    // Written after DestroyDevice, which saves its own settings and would otherwise replace this
    // file.
    WriteSaveFile("render.bin", RenderSettingsText({}));  // a 640 x 480 window

    const qzRenderDeviceAngle& own = CreateDevice()->GetEgl();
    EXPECT_FALSE(own.IsSurfaceReused());
    EXPECT_NE(own.GetSurface(), kept);
    EGLint width = 0;
    eglQuerySurface(own.GetDisplay(), own.GetSurface(), EGL_WIDTH, &width);
    // Asks EGL for the real size, to show that the window did not get the kept surface with
    // another size noted beside it.
    EXPECT_EQ(width, 640);
    DestroyDevice();

    // The device destroyed above has just saved 640 x 480 again. Removing the file after that lets
    // the next window take the first one's size.
    std::filesystem::remove(SavePath("render.bin"));
    const qzRenderDeviceAngle& again = CreateDevice()->GetEgl();
    EXPECT_TRUE(again.IsSurfaceReused());
    // The surface of the other size in between has not pushed out the kept one.
    EXPECT_EQ(again.GetSurface(), kept);
}
