#pragma once
// A headless GL test bed: a temporary folder as data directory and save-folder root, SDL video on the
// off-screen driver, and helpers to create the render device and read pixels back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/qzTempFolder.h"

class qzRenderDevice;
class qzTexture;

class qzRenderTestEnv : public ::testing::Test {
public:
    // RGBA bytes of the pixels of the current framebuffer, rows bottom first.
    static std::vector<uint8_t> ReadPixels(int x, int y, int width, int height);
    // The texture's GL contents, read through a framebuffer it is attached to.
    static std::vector<uint8_t> ReadTexture(const qzTexture& texture);
    // The screen's viewport as GL holds it: x, y, width, height.
    struct Viewport {
        int x = 0, y = 0, width = 0, height = 0;
    };

protected:
    void SetUp() override;
    void TearDown() override;

    // Arguments after the program name, e.g. {"-window"}; call before CreateDevice.
    void SetArguments(const std::vector<std::string>& switches);
    // Creates the device (window and context) and, when init is set, its shaders and shared buffers.
    qzRenderDevice* CreateDevice(bool init = true);
    // Runs the device's shutdown, which writes "render.bin".
    void DestroyDevice();
    // Draws one frame on the device and binds the screen target, for its pixels to be read back.
    Viewport DrawFrame();

    std::string SavePath(const char* name) const;
    void WriteSaveFile(const char* name, const std::string& text) const;
    std::string ReadSaveFile(const char* name) const;

    // Collects everything logged between the two calls.
    static void StartLogCapture();
    static std::string StopLogCapture();

    std::unique_ptr<qzTempFolder> m_folder;
    std::string m_root;  // the temporary folder, also the working directory
    qzRenderDevice* m_device = nullptr;

private:
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    bool m_fontsBefore = false;  // fonts were loaded before this test began
};
