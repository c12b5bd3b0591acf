/*
 * All the work is done on construction: the sprite is set up and coloured, mirrored if the node
 * asks for it, and given a head if the reward is still there. ApplyLook is static so that the head
 * can take the same palette from the same node.
 */
#include "objects/StatueIronOstrel.h"

#include "media/PaletteManager.h"
#include "objects/StatueIronOstrelHead.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr int32_t kOldPalette = 18, kTowerPalette = 597;
constexpr float kTowerDepth = 2.9f;
}  // namespace

StatueIronOstrel::StatueIronOstrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("StatueIronOstrel", env, spawnPoint, position) {
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("headOff", -1, 1.0f);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kDepth));
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    // This comes after StoreOffset so that the depth of a "tower" node is the last one written.
    ApplyLook(m_anim, spawnPoint);
    SetCullModeFromSpawn();

    if (scale.x < 0.0f) {
        FaceLeft();
        m_transform.m_scale = scale;
        SetPosition(position + qzVec3(kMirroredShift, 0.0f, 0.0f));
    }

    // The helmet point depends on facing and position, so the head is built only after the
    // mirroring and the 4.8 shift. It is a child of the root entity, not of the statue.
    if (spawnPoint && spawnPoint->m_gameFlag) {
        const qzVec3 helmet = GetPosition() + m_anim->GetPropertyPoint("helmet_point");
        qzEntity::AddChild(env->GetRootEntity(), new StatueIronOstrelHead(env, spawnPoint, helmet, scale));
    }
}

void StatueIronOstrel::ApplyLook(qzAnimComponent* anim, const qzSpawnPoint* node) {
    int32_t palette = -1;
    SaveManager* saves = SaveManager::GetIfExists();
    const uint32_t hero = saves ? saves->GetActiveRecord().uPlayerType : uint32_t(PLAYERTYPE_TOLVIN);
    if (hero == PLAYERTYPE_VOROZER || hero == PLAYERTYPE_KING || (node && node->GetProperty("old"))) {
        palette = kOldPalette;
    }
    // Tested last, so a node with both "old" and "tower" gets palette 597. With neither, and no
    // matching hero, palette stays -1 and the sprite keeps its own.
    if (node && node->GetProperty("tower")) {
        anim->m_localOffset.z = kTowerDepth;
        palette = kTowerPalette;
    }
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (palette >= 0 && palettes) anim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}
