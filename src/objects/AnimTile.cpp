/*
 * Shows a sprite chosen by the spawn point's keys and keeps it fixed to a tile layer. The
 * constructor reads the keys into flags, and Update uses those flags to refresh palette, frame,
 * tint, language and visibility. The position is always derived from m_offset plus the layer's
 * current offset, so nothing accumulates. OnPostTransform derives it again once the layers have
 * moved for the frame.
 */
#include "objects/AnimTile.h"

#include <cstdlib>

#include "media/PaletteManager.h"
#include "objects/EntityTreeActive.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzEntityBody.h"
#include "qzLayerManager.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const char* Key(const qzSpawnPoint* point, const char* key) { return point ? point->GetProperty(key) : nullptr; }

// The lowest byte comes first: 0x44332211 becomes 11, 22, 33, 44 in hex.
void ColourBytes(uint8_t out[4], uint32_t colour) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(colour >> (8 * i));
}
}  // namespace

AnimTile::AnimTile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex,
                   const char* className)
    : LevelObject(className, env, spawnPoint, position, kUnitScale, 0.0f, layerIndex),
      m_offset(position.x - kOffsetX, position.y, position.z) {
    SetCullModeFromSpawn();
    const qzLayerManager* layers = Layers();
    // LayerPosition already subtracts kDepthLift, so adding the difference leaves the new tile
    // only 0.001 nearer than its offset. The first Update moves it to the full 0.02. Layer 0 and
    // missing layers start at the plain offset.
    if (m_layerIndex != 0 && layers) {
        qzVec3 at = LayerPosition(layers);
        at.z += kDepthLift - kBuildDepthLift;
        SetPosition(at);
    } else {
        SetPosition(m_offset);
    }

    const char* bank = Key(spawnPoint, "animResource");
    if (!bank) {
        m_flags |= kEntityFlag_Dead;
    } else {
        // "palWorld" banks keep their own colours under the override (the sepia remap) while they are set up.
        PaletteManager* palettes = PaletteManager::GetIfExists();
        const bool suspend = Key(spawnPoint, "palWorld") && palettes;
        // A counter, not a flag: the decrement at the end of this branch must be reached on each
        // path, or the override would stay suspended for everyone else.
        if (suspend) ++palettes->m_overrideSuspend;
        qzTexture* palette = nullptr;
        // An explicit palette path wins over the layer's palette, even when the path yields no
        // palette.
        if (const char* path = Key(spawnPoint, "paletteResource")) {
            palette = palettes ? palettes->GetPaletteByPath(path) : nullptr;
        } else if (Key(spawnPoint, "paletteLayer")) {
            m_paletteFromLayer = true;
            if (layers) palette = const_cast<qzTexture*>(layers->GetLayerPalette(m_layerIndex));
        }
        m_useTint = Key(spawnPoint, "useTint") != nullptr;
        m_hasJapaneseSequence = Key(spawnPoint, "animSequenceJPN") != nullptr;
        if (const char* rate = Key(spawnPoint, "animPlayrate")) m_playRate = float(std::atof(rate));
        m_hasPalette = palette != nullptr;

        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->SetAnb(bank, palette, false);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation |
                                             qzRenderComponent::kSync_Scale);
        m_pAnim->GetSprite().m_stencilMask = 1;
        if (layers) m_pAnim->GetSprite().m_drawFactor = layers->GetLayerScroll(m_layerIndex).y;
        AddComponent(m_pAnim, true);
        if (const char* sequence = Key(spawnPoint, "animSequence")) m_pAnim->Play(sequence, -1, m_playRate, false);
        m_gear = m_pAnim->HasProperty("gear");
        if (m_pAnim->HasProperty("scaleHack")) {
            m_transform.m_scale.x *= kScaleHack;
            m_transform.m_scale.y *= kScaleHack;
        }
        if (suspend) --palettes->m_overrideSuspend;
    }

    // Dead tiles register too: their post-transform step only places them.
    if (env) env->AddPostTransformObject(this);
    if (env && env->m_mode == kGameStateMode_Battle) SetEntityTreeActive(this, false);
}

// Returns null unless m_layerIndex is valid, so callers may index with it after a null check
// alone.
qzLayerManager* AnimTile::Layers() const {
    qzLayerManager* layers = m_env ? m_env->m_layerManager : nullptr;
    return layers && m_layerIndex >= 0 && m_layerIndex < layers->GetLayerCount() ? layers : nullptr;
}

qzVec3 AnimTile::LayerPosition(const qzLayerManager* layers) const {
    qzVec3 at = (layers ? layers->GetLayerOffset(m_layerIndex) : qzVec3()) + m_offset;
    at.z -= kDepthLift;
    return at;
}

void AnimTile::TakeLayerColours(const qzLayerManager* layers) {
    if (!m_useTint || !m_pAnim || !layers) return;
    ColourBytes(m_pAnim->GetSprite().m_colour, layers->GetLayerTint(m_layerIndex));
    ColourBytes(m_pAnim->GetSprite().m_addColour, layers->GetLayerAddColor(m_layerIndex));
}

const char* AnimTile::GetSequenceName() const {
    const char* name = Key(m_spawnPoint, "animSequence");
    return name ? name : "";
}

bool AnimTile::IsOnVisibleLayer() const {
    const qzLayerManager* layers = Layers();
    return !layers || layers->IsLayerVisible(m_layerIndex);
}

void AnimTile::Update(float dt) {
    const qzLayerManager* layers = Layers();
    if (m_pAnim) {
        // A play rate of exactly 1 leaves the palette where it is.
        if (m_hasPalette && m_playRate != 1.0f) {
            // The play rate also drives the palette: at rate 0.5, two seconds advance the row
            // value by 1.
            m_paletteTime += dt * m_playRate;
            m_pAnim->GetSprite().m_paletteRow = m_paletteTime;
        }
        if (m_gear && m_env) {
            // The frame comes from the stage's shared phase instead of the sprite's own clock,
            // which keeps gears in step whenever they were created.
            m_pAnim->m_frameIndex = m_pAnim->WrapFrameIndex(uint32_t(static_cast<const tqEnv*>(m_env)->m_animPhase7));
            m_pAnim->m_sequenceTime = 0.0f;
            m_pAnim->m_newFrame = 1;
            m_pAnim->SetFrameTimeLeft(0.0f);
        }
        if (m_paletteFromLayer && layers) {
            m_pAnim->GetSprite().m_palette = const_cast<qzTexture*>(layers->GetLayerPalette(m_layerIndex));
        }
        TakeLayerColours(layers);
    }
    if (m_env) {
        const bool japanese = IsJapaneseText();
        // The sequence is restarted only when the language changes; playing it each frame would
        // hold it at its start. The change is noted even if the key is missing, so the lookup is
        // not repeated.
        if (m_pAnim && m_hasJapaneseSequence && japanese != m_japaneseShown) {
            const char* sequence = Key(m_spawnPoint, japanese ? "animSequenceJPN" : "animSequence");
            if (sequence) m_pAnim->Play(sequence, -1, 1.0f, false);
            m_japaneseShown = japanese;
        }
        if (m_pAnim) m_pAnim->SetVisible(IsOnVisibleLayer());
        SetPosition(LayerPosition(layers));
    }
    qzEntity::Update(dt);
}

// Moves the body and the transform straight to the layer's new place. The sprite is then updated
// with a time of zero, so it picks up the position without advancing its animation a second time.
// A tile without a sprite stops after the placement.
void AnimTile::OnPostTransform(float) {
    const qzVec3 at = LayerPosition(Layers());
    if (m_physics) m_physics->SetPosition(at);
    m_transform.m_position = at;
    if (!m_pAnim) return;
    m_pAnim->Update(0.0f);
    TakeLayerColours(Layers());
}
