#pragma once
// On request, reads the finished window image back and writes it as "screenshot.png" in the save folder.
// Drawn after the post-scale object, so the picture includes the bars. The image clipboard of the desktop is
// not served here: the file is the only output.
#include <cstdint>

#include "qzFileReader.h"
#include "qzRenderObject.h"

class qzRenderObjectCapture : public qzRenderObject {
public:
    static constexpr uint32_t kMaxFileName = 256;
    static constexpr const char* kScreenshotFile = "screenshot.png";

    // Made by the render passes at device start-up, deleted at device destruction.
    qzRenderObjectCapture();
    ~qzRenderObjectCapture() override;

    // The device's capture object; null while no device runs.
    static qzRenderObjectCapture* GetInstance() { return s_instance; }
    // What the console command "capture" runs: a screenshot at the end of the next rendered frame. False
    // when no device runs.
    static bool RequestCapture();
    // A screenshot waits for the next rendered frame.
    static bool IsRequested() { return s_instance && s_instance->m_screenshotRequested != 0; }

    void Draw() override;

    uint32_t m_screenshotRequested = 0;
    qzFileReader m_file;
    char m_fileName[kMaxFileName];
    uint32_t m_sourceTarget;

private:
    void WriteScreenshot(const uint8_t* rgba, int width, int height);

    static qzRenderObjectCapture* s_instance;
};
