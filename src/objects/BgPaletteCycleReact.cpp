#include "objects/BgPaletteCycleReact.h"

#include <cmath>
#include <cstring>

#include "cards/ChallengeRunner.h"
#include "media/ControllerLight.h"
#include "stage/NodeKeys.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzLayerManager.h"
#include "qzRenderObjectTiles.h"
#include "qzSpawnPoint.h"
#include "qzTexture.h"

namespace {
constexpr float kShiftSteps = 256.0f;  // the drawn shift moves in 1/256 steps
constexpr uint32_t kOpaque = 0xff000000u;
constexpr uint32_t kBytesPerColour = 4;
}  // namespace

BgPaletteCycleReact::BgPaletteCycleReact(tqEnv* env, qzSpawnPoint* spawnPoint)
    : LevelObject("BgPaletteCycleReact", env, spawnPoint, qzVec3()) {
    m_cullMode = 2;
    if (!spawnPoint) return;
    m_layerIndex = StageLayer::Find(env, spawnPoint->GetProperty("layer"), spawnPoint);
    const qzLayerManager* layers = env->m_layerManager;
    if (layers && m_layerIndex != StageLayer::kNoLayer && layers->HasBatches(m_layerIndex))
        m_batch = layers->GetLayerBatch(m_layerIndex);
}

BgPaletteCycleReact::~BgPaletteCycleReact() {
    // Asked of the base environment: while the stage is torn down its gameplay part is already gone.
    if (m_env->FindComponent<ChallengeRunner>()) ControllerLight::SetAll(ControllerLight::GetDefault());
}

int32_t BgPaletteCycleReact::CycleIndex(const qzRenderObjectTiles& batch, int32_t* paletteEntry) {
    const qzTexture* palette = batch.m_paletteTexture;
    if (!palette || palette->GetWidth() == 0) return -1;
    const float width = float(palette->GetWidth());
    const float end = palette->m_paletteEntryCount != 0.0f ? palette->m_paletteEntryCount : width;
    const float start = batch.m_paletteStart;
    const float n = end - start;
    // No cycle without entries: a cycle end at or before its start would divide by zero below.
    if (!(n > 0.0f)) return -1;
    const float f = n / width;
    const float p = batch.m_paletteCyclePosition;
    float g = std::floor(p * kShiftSteps) / kShiftSteps;
    if (p < 0.0f) g = std::fabs(g);
    const float along = std::trunc(n * (g - f * std::floor(g / f)) / f);
    // Layer-file values: NaN, an infinity or a number past any palette gives an entry that is never read (-1 or
    // the bound), never an undefined cast.
    constexpr int32_t kPastAnyPalette = 1 << 24;
    const int32_t k = ClampToInt(p >= 0.0f ? along : n - 1.0f - along, -1, kPastAnyPalette, -1);
    *paletteEntry = ClampToInt(std::trunc(start) + float(k), -1, kPastAnyPalette, -1);
    return k;
}

void BgPaletteCycleReact::Update(float dt) {
    if (m_batch) {
        int32_t entry = 0;
        const int32_t k = CycleIndex(*m_batch, &entry);
        const qzTexture* palette = m_batch->m_paletteTexture;
        // Only entries inside the palette's first row are read.
        const bool inside = k >= 0 && entry >= 0 && uint32_t(entry) < (palette ? palette->GetWidth() : 0u) &&
                            palette->GetPixels() && palette->GetFormat() == qzTexture::kFormat_RGBA;
        if (inside && k != m_lastIndex) {
            uint32_t colour = 0;
            std::memcpy(&colour, palette->GetPixels() + uint32_t(entry) * kBytesPerColour, sizeof(colour));
            ControllerLight::SetAll(colour | kOpaque);
            m_lastIndex = k;
        }
    }
    LevelObject::Update(dt);
}
