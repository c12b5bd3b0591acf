/*
 * Gives each test its own folder, command line, SDL video and save folder, and on request a render
 * device whose pixels it can read back. SetUp builds these in order and leaves the device to the
 * test, since switches must be set before CreateDevice. TearDown goes the other way: the device
 * shuts down while video and the folder it writes to still exist.
 */
#include "qzRenderTestEnv.h"

#include <GLES2/gl2.h>
#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qzAssert.h"
#include "support/qzLogCapture.h"
#include "qzCommandLine.h"
#include "qzFileReader.h"
#include "qzFont.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"

namespace {
const char kTestTitle[] = "Render Test: Device";
}  // namespace

void qzRenderTestEnv::StartLogCapture() { qzLogCapture::Start(); }

std::string qzRenderTestEnv::StopLogCapture() { return qzLogCapture::Stop(); }

void qzRenderTestEnv::SetUp() {
    m_folder = std::make_unique<qzTempFolder>();
    m_root = m_folder->GetPath();
    SetArguments({});
    // A failure here leaves SetUp at once; the test body is then skipped, but TearDown still runs
    // and finds m_device null.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    qzFileReader::SetSaveFolderTitle(kTestTitle);
    qzFileReader::InitSaveFolder();
    // Remembered so that DestroyDevice clears fonts only when none were loaded before this test.
    m_fontsBefore = !qzFont::GetFonts().IsEmpty();
}

void qzRenderTestEnv::TearDown() {
    DestroyDevice();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_folder.reset();
    // The command line points into this fixture's arguments, which go with it.
    qzCommandLine::Set(0, nullptr);
}

void qzRenderTestEnv::SetArguments(const std::vector<std::string>& switches) {
    m_arguments = {"qz_tests"};
    m_arguments.insert(m_arguments.end(), switches.begin(), switches.end());
    // The pointers lead into the strings of m_arguments, so they are gathered anew once that
    // vector has stopped growing; growth could move the strings.
    m_argv.clear();
    for (std::string& argument : m_arguments) m_argv.push_back(&argument[0]);
    qzCommandLine::Set(int32_t(m_argv.size()), m_argv.data());
}

qzRenderDevice* qzRenderTestEnv::CreateDevice(bool init) {
    // The fixture owns the device through a bare pointer, so a test that wants a second one calls
    // DestroyDevice first.
    m_device = new qzRenderDevice();
    if (init) m_device->Init();
    return m_device;
}

void qzRenderTestEnv::DestroyDevice() {
    // Fonts the test loaded go with their device: a font stays cached by its path, and one whose textures died
    // with an earlier device would draw nothing for the next test of the process.
    if (m_device && !m_fontsBefore) {
        qzFont::DestroyAll();
        qzFont::ResetPoolsForTests();
    }
    delete m_device;
    m_device = nullptr;
}

std::string qzRenderTestEnv::SavePath(const char* name) const {
    return std::string(qzFileReader::GetSaveFolder()) + "/" + name;
}

void qzRenderTestEnv::WriteSaveFile(const char* name, const std::string& text) const {
    std::ofstream(SavePath(name), std::ios::binary) << text;
}

std::string qzRenderTestEnv::ReadSaveFile(const char* name) const {
    std::ifstream in(SavePath(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> qzRenderTestEnv::ReadPixels(int x, int y, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // Rows must follow each other without padding to fit the vector: at a width of 3 a row is 12
    // bytes, which an alignment of 8 would stretch to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

qzRenderTestEnv::Viewport qzRenderTestEnv::DrawFrame() {
    m_device->Render(0.0f);
    m_device->BindRenderTarget(0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return {viewport[0], viewport[1], viewport[2], viewport[3]};
}

std::vector<uint8_t> qzRenderTestEnv::ReadTexture(const qzTexture& texture) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GetGLTexture(), 0);
    std::vector<uint8_t> pixels;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        pixels = ReadPixels(0, 0, int(texture.GetWidth()), int(texture.GetHeight()));
    }
    // Framebuffer 0 is bound afterwards, whatever was bound before the call. An incomplete
    // framebuffer gives an empty result.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}
