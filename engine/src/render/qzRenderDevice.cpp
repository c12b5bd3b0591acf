#include "qzRenderDevice.h"

void qzRenderDevice::SetWindowMode(int, int mode) { m_windowMode = mode; }
void qzRenderDevice::OnResize(int, int) {}
void qzRenderDevice::Render(float) { ++m_renderCount; }
void qzRenderDevice::Present() { ++m_presentCount; }

void qzRenderDevice::GetBaseRenderSize(int* width, int* height) {
    const qzRenderDevice* device = GetIfExists();
    *width = device ? device->m_baseRenderWidth : kBaseRenderWidth;
    *height = device ? device->m_baseRenderHeight : kBaseRenderHeight;
}
