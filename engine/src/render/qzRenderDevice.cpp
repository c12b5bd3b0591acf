#include "qzRenderDevice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzIndexBuffer.h"
#include "qzPoison.h"
#include "qzRenderObjectCapture.h"
#include "qzRenderPass.h"
#include "qzRenderTarget.h"
#include "qzShader.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"

namespace {
// Saves land in the per-user save folder.
constexpr int kSettingsReadMode = 2;
constexpr int kSettingsWriteMode = 3;
constexpr float kMinScreenSizeMultiplier = 0.1f;
constexpr float kMaxScreenSizeMultiplier = 1.0f;
constexpr float kScreenSizeMultiplierEpsilon = 0.0001f;
constexpr float kBorderOffsetY = -1.5f;

// The keys of "render.bin" in the order they are written; each names an int or a float of the stored values.
struct qzVideoSettingsKey {
    const char* name;
    int32_t qzVideoSettings::*intValue;
    float qzVideoSettings::*floatValue;
};
const qzVideoSettingsKey kVideoSettingsKeys[] = {
    {"version", &qzVideoSettings::version, nullptr},
    {"width", &qzVideoSettings::width, nullptr},
    {"height", &qzVideoSettings::height, nullptr},
    {"posX", &qzVideoSettings::posX, nullptr},
    {"posY", &qzVideoSettings::posY, nullptr},
    {"fullscreen", &qzVideoSettings::fullscreen, nullptr},
    {"monitor", &qzVideoSettings::monitor, nullptr},
    {"vsync", &qzVideoSettings::vsync, nullptr},
    {"variableVSync", &qzVideoSettings::variableVSync, nullptr},
    {"gamma", nullptr, &qzVideoSettings::gamma},
    {"border", &qzVideoSettings::border, nullptr},
    {"screenSizeMultiplier", nullptr, &qzVideoSettings::screenSizeMultiplier},
};

struct qzQuadVertex {
    float x, y, z;
    float u, v;
};
// Two triangles over clip space, v = 1 at the top.
const qzQuadVertex kFullWindowQuad[qzRenderDevice::kFullWindowQuadVertices] = {
    {-1, 1, 0, 0, 1}, {1, 1, 0, 1, 1}, {-1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0}, {1, 1, 0, 1, 1}, {1, -1, 0, 1, 0},
};
}  // namespace

qzRenderDevice::Hooks qzRenderDevice::s_hooks;

namespace {
// The shared quad buffers a device handed back once KeepForProcess is set, made on the kept context. Poisoned
// while kept: an object that held on to them past its device's end is reported, as it was when they were freed.
bool s_keepForProcess = false;
struct KeptBuffers {
    qzIndexBuffer* quadIndices = nullptr;
    qzVertexBuffer* fullWindowQuad[2] = {nullptr, nullptr};
    qzVertexBuffer* quadStream = nullptr;
};
KeptBuffers s_keptBuffers;

void FreeKeptBuffers() {
    if (!s_keptBuffers.quadIndices) return;
    delete qzUnpoison(s_keptBuffers.quadIndices);
    for (qzVertexBuffer* quad : s_keptBuffers.fullWindowQuad) delete qzUnpoison(quad);
    delete qzUnpoison(s_keptBuffers.quadStream);
    s_keptBuffers = KeptBuffers();
}

// Frees what the devices kept, on the kept context (no device holds it at exit), before the exit's leak check.
// Registered at the first hand-back, after the context's own release: so it runs first.
void ReleaseKeptAtExit() {
    s_keepForProcess = false;
    // A device still open at exit keeps the context it has.
    const bool madeCurrent = !qzRenderDevice::Exists() && qzRenderDeviceAngle::MakeKeptContextCurrent();
    if (qzRenderDeviceAngle::IsKeptContextCurrent()) {
        FreeKeptBuffers();
        qzRenderTarget::KeepReleased(false);
    }
    qzRenderDeviceAngle::KeepSurface(false);
    if (madeCurrent) eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
}  // namespace

void qzRenderDevice::KeepForProcess(bool keep) {
    s_keepForProcess = keep;
    qzRenderDeviceAngle::KeepSurface(keep);
    if (keep) {
        qzRenderTarget::KeepReleased(true);
        return;
    }
    // Freed on the kept context only: off it their GL names may be another context's.
    if (!qzRenderDeviceAngle::IsKeptContextCurrent()) return;
    FreeKeptBuffers();
    qzRenderTarget::KeepReleased(false);
}

qzRenderDevice::qzRenderDevice() : m_currentVertexLayout(kVertexLayout_None) { InitWindow(); }

qzRenderDevice::~qzRenderDevice() { Destroy(); }

void qzRenderDevice::Init() {
    qzShader::CompileAll();
    CreateSharedBuffers();
    qzRenderPass::SetupStatic();
    m_initialised = true;
}

void qzRenderDevice::CreateSharedBuffers() {
    m_quadStreamUsed = 0;
    m_quadStreamOrphan = true;
    if (s_keptBuffers.quadIndices && qzRenderDeviceAngle::IsKeptContextCurrent()) {
        m_quadIndexBuffer = qzUnpoison(s_keptBuffers.quadIndices);
        for (int i = 0; i < 2; ++i) m_fullWindowQuad[i] = qzUnpoison(s_keptBuffers.fullWindowQuad[i]);
        m_quadStream = qzUnpoison(s_keptBuffers.quadStream);
        s_keptBuffers = KeptBuffers();
        RegisterGpuObject(m_quadIndexBuffer);
        for (qzVertexBuffer* quad : m_fullWindowQuad) RegisterGpuObject(quad);
        RegisterGpuObject(m_quadStream);
        return;
    }
    for (qzVertexBuffer*& quad : m_fullWindowQuad) {
        quad = new qzVertexBuffer(kVertexLayout_PosTex, kFullWindowQuadVertices, GL_STATIC_DRAW);
        if (quad->GetBuffer()) memcpy(quad->GetBuffer(), kFullWindowQuad, sizeof(kFullWindowQuad));
        quad->Upload();
    }

    m_quadStream = new qzVertexBuffer(kVertexLayout_PosTex, kStreamQuads * 4, GL_DYNAMIC_DRAW);

    m_quadIndexBuffer = new qzIndexBuffer;
    m_quadIndexBuffer->CreateQuadIndices(kQuadIndexCount);
    uint16_t* indices = m_quadIndexBuffer->GetBuffer();
    if (indices) {
        // Quad q: vertices 4q..4q+3 laid out top-left, top-right, bottom-left, bottom-right.
        for (uint32_t q = 0; q < kQuadIndexCount / 6; ++q) {
            uint16_t v = uint16_t(q * 4);
            uint16_t* out = indices + q * 6;
            out[0] = v;
            out[1] = uint16_t(v + 1);
            out[2] = uint16_t(v + 2);
            out[3] = uint16_t(v + 2);
            out[4] = uint16_t(v + 3);
            out[5] = uint16_t(v + 1);
        }
    }
    m_quadIndexBuffer->Upload();
}

void qzRenderDevice::Destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    // Handed back whole (the buffers of a device that never ran Init are not all there).
    KeptBuffers handedBack;
    const bool keep = s_keepForProcess && !s_keptBuffers.quadIndices && m_quadIndexBuffer && m_fullWindowQuad[0] &&
                      m_fullWindowQuad[1] && m_quadStream && qzRenderDeviceAngle::IsKeptContextCurrent();
    if (keep) {
        static const bool s_releasedAtExit = std::atexit(ReleaseKeptAtExit) == 0;
        (void)s_releasedAtExit;
        handedBack = {m_quadIndexBuffer, {m_fullWindowQuad[0], m_fullWindowQuad[1]}, m_quadStream};
        if (s_boundIndexBuffer == m_quadIndexBuffer) s_boundIndexBuffer = nullptr;
    } else {
        if (m_quadIndexBuffer) DeferDelete(qzGpuObject::kDefer_Single, m_quadIndexBuffer);
        for (qzVertexBuffer* quad : m_fullWindowQuad) {
            if (quad) DeferDelete(qzGpuObject::kDefer_Single, quad);
        }
        if (m_quadStream) DeferDelete(qzGpuObject::kDefer_Single, m_quadStream);
    }
    m_quadIndexBuffer = nullptr;
    m_quadStream = nullptr;
    m_fullWindowQuad[0] = m_fullWindowQuad[1] = nullptr;
    qzRenderPass::ShutdownStatic();
    qzGameCamera::GetDefault().Clear();
    qzRenderTarget::Release(0);
    qzShader::ReleaseAll();
    // No present follows: delete what is still listed while the context that owns it exists.
    FlushDeferredDeletes();
    ShutdownWindow();
    m_settings.Clear();

    // Objects their owners never handed back outlive the registry: detach them so their destructors stay safe.
    while (qzListNode<qzGpuObject>* node = m_gpuObjects.GetHead()) node->Unlink();
    m_initialised = false;
    if (handedBack.quadIndices) {
        s_keptBuffers = handedBack;
        qzPoison(handedBack.quadIndices);
        for (qzVertexBuffer* quad : handedBack.fullWindowQuad) qzPoison(quad);
        qzPoison(handedBack.quadStream);
    }
}

void qzRenderDevice::Render(float dt) {
    ++m_renderCount;
    PrepareFrame();
    BeginCountedFrame();
    const bool draw = !s_drawCapturesOnly || qzRenderObjectCapture::IsRequested() ||
                      (s_drawEveryNth > 0 && m_renderCount % s_drawEveryNth == 0);
    qzRenderPass::RenderAll(dt, draw);
    m_caching = false;
    m_countedPass = kCountedPasses;
    m_windowChanged = false;
}

float* qzRenderDevice::ReserveStreamQuads(uint32_t quads, uint32_t* firstVertex) {
    if (!m_quadStream || !m_quadStream->GetBuffer() || quads == 0 || quads > kStreamQuads) return nullptr;
    if (m_quadStreamUsed + quads > kStreamQuads) {
        m_quadStreamUsed = 0;
        m_quadStreamOrphan = true;
    }
    *firstVertex = m_quadStreamUsed * 4;
    m_quadStreamUsed += quads;
    return static_cast<float*>(m_quadStream->GetBuffer()) + size_t(*firstVertex) * kPosTexFloats;
}

void qzRenderDevice::CommitStreamQuads(uint32_t firstVertex, uint32_t quads) {
    m_quadStream->UploadRange(firstVertex, quads * 4, m_quadStreamOrphan);
    m_quadStreamOrphan = false;
    BindVertexBuffer(m_quadStream);
}

void qzRenderDevice::Present() {
    ++m_presentCount;
    m_egl.SwapBuffers();
    FlushDeferredDeletes();
}

void qzRenderDevice::SetScreenSizeMultiplier(float multiplier) {
    if (multiplier < kMinScreenSizeMultiplier) multiplier = kMinScreenSizeMultiplier;
    if (multiplier > kMaxScreenSizeMultiplier) multiplier = kMaxScreenSizeMultiplier;
    if (std::fabs(multiplier - m_screenSizeMultiplier) > kScreenSizeMultiplierEpsilon) {
        m_screenSizeMultiplier = multiplier;
    }
}

void qzRenderDevice::GetBaseRenderSize(int* width, int* height) {
    const qzRenderDevice* device = GetIfExists();
    *width = device ? device->m_baseRenderWidth : kBaseRenderWidth;
    *height = device ? device->m_baseRenderHeight : kBaseRenderHeight;
}

qzVec3 qzRenderDevice::GetBorderOffset() const {
    return m_borderMode ? qzVec3{0.0f, kBorderOffsetY, 0.0f} : qzVec3{0.0f, 0.0f, 0.0f};
}

// GPU objects and deferred deletion.

void qzRenderDevice::RegisterGpuObject(qzGpuObject* object) {
    if (!object->IsRegistered()) m_gpuObjects.PushBack(&object->m_registryNode);
}

void qzRenderDevice::DeferDelete(int kind, qzGpuObject* object) {
    if (!object) return;
    if (!m_freeListHead) {
        QZ_ASSERT(m_freeListTail == NULL);
        m_freeListHead = m_freeListTail = object;
    } else {
        QZ_ASSERT(m_freeListTail);
        m_freeListTail->m_deferNext = object;
        m_freeListTail = object;
    }
    object->m_deferKind = kind;
    object->m_deferNext = nullptr;
}

void qzRenderDevice::DeferDeleteGlobal(int kind, qzGpuObject* object) { Get()->DeferDelete(kind, object); }

void qzRenderDevice::FlushDeferredDeletes() {
    for (qzGpuObject* object = m_freeListHead; object;) {
        qzGpuObject* next = object->m_deferNext;
        switch (object->m_deferKind) {
            case qzGpuObject::kDefer_TextureArray:
                delete[] static_cast<qzTexture*>(object);
                break;
            case qzGpuObject::kDefer_VertexBufferArray:
                delete[] static_cast<qzVertexBuffer*>(object);
                break;
            default:
                delete object;
                break;
        }
        object = next;
    }
    m_freeListHead = m_freeListTail = nullptr;
}

void qzRenderDevice::ReleaseGLResources() {
    m_gpuObjects.ForEach([](qzGpuObject* object) { object->DeleteGL(); });
    qzRenderTarget::DeleteFramebuffer(0);
    qzShader::ReleaseAllLinked();
}

void qzRenderDevice::RestoreGLResources() {
    m_gpuObjects.ForEach([](qzGpuObject* object) { object->RecreateGL(); });
    qzRenderTarget::CreateFramebuffer(0);
    qzShader::RelinkAllListed();
}

// "render.bin".

void qzRenderDevice::LoadVideoSettings() {
    int result = m_settings.Load(kVideoSettingsFile, kSettingsReadMode);
    if (result != 0 || m_settings.GetInt("version", 0) != kVideoSettingsVersion) SaveVideoSettings();
    for (const qzVideoSettingsKey& key : kVideoSettingsKeys) {
        if (key.intValue) m_stored.*key.intValue = m_settings.GetInt(key.name, m_stored.*key.intValue);
        else m_stored.*key.floatValue = m_settings.GetFloat(key.name, m_stored.*key.floatValue);
    }
    m_settings.Clear();
}

void qzRenderDevice::SaveVideoSettings() {
    m_settings.Clear();
    for (const qzVideoSettingsKey& key : kVideoSettingsKeys) {
        if (key.intValue) m_settings.SetInt(key.name, m_stored.*key.intValue);
        else m_settings.SetFloat(key.name, m_stored.*key.floatValue);
    }
}

void qzRenderDevice::WriteVideoSettings() {
    // Without a save folder (no edition set it up) there is nowhere to write, and the file layer says so.
    if (qzFileReader::GetSaveFolder()[0] == '\0') return;
    // A save folder that cannot be written loses the settings for this run; it must not stop the shutdown.
    int result = m_settings.Save(kVideoSettingsFile, kSettingsWriteMode, false);
    if (result != 0) qzLog("qzRenderDevice: could not write \"%s\" (code %d); video settings not saved\n", kVideoSettingsFile, result);
}
