#pragma once
// A headless GL test bed: a private save folder (XDG_DATA_HOME in a temporary folder), SDL video on the
// off-screen driver, and helpers to create the render device and read pixels back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class qzRenderDevice;
class qzTexture;

class qzRenderTestEnv : public ::testing::Test {
public:
    // RGBA bytes of the pixels of the current framebuffer, rows bottom first.
    static std::vector<uint8_t> ReadPixels(int x, int y, int width, int height);
    // The texture's GL contents, read through a framebuffer it is attached to.
    static std::vector<uint8_t> ReadTexture(const qzTexture& texture);

protected:
    void SetUp() override;
    void TearDown() override;

    // Arguments after the program name, e.g. {"-window"}; call before CreateDevice.
    void SetArguments(const std::vector<std::string>& switches);
    // Creates the device (window and context) and, when init is set, its shaders and shared buffers.
    qzRenderDevice* CreateDevice(bool init = true);
    // Runs the device's shutdown, which writes "render.bin".
    void DestroyDevice();

    std::string SavePath(const char* name) const;
    void WriteSaveFile(const char* name, const std::string& text) const;
    std::string ReadSaveFile(const char* name) const;

    // Collects everything logged between the two calls.
    static void StartLogCapture();
    static std::string StopLogCapture();

    std::string m_root;
    qzRenderDevice* m_device = nullptr;

private:
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
};
