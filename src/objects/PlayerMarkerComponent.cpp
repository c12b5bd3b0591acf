/*
 * Points a screen-edge sprite toward a hero who has left the camera's view. The constructor loads
 * the sprite hidden; after that, each Update of an active marker either hides it or works out its
 * place and visibility afresh, so no position carries over between frames. Update returns at once
 * while m_active is false, so clearing that flag leaves a visible sprite standing until Hide is
 * called.
 */
#include "objects/PlayerMarkerComponent.h"

#include <algorithm>

#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "tables/HeroInfoTable.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"

PlayerMarkerComponent::PlayerMarkerComponent(Player* player)
    : m_player(player), m_anim(new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_Screen))), m_owner(player) {
    // Heroes past the four campaign rows wear the armoured hero's marker.
    const char* bank = HeroInfoTable::Get(player->m_playerType).m_mapMarkerAnim;
    const char* path = BodySwap::RemapAnimBankPath(uint32_t(player->m_playerIndex), bank);
    // Without the bank in the data no animation is loaded, but m_anim exists all the same, so the
    // other methods use it unchecked.
    if (qzFileReader::IsInData(path)) {
        m_anim->SetAnb(path);
        m_anim->Play("idle", -1, 1.0f);
    }
    m_anim->m_localOffset.z = kDepth;
    m_anim->SetVisible(false);
}

PlayerMarkerComponent::~PlayerMarkerComponent() { delete m_anim; }

uint32_t PlayerMarkerComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void PlayerMarkerComponent::Hide() { m_anim->SetVisible(false); }

void PlayerMarkerComponent::Update(float dt) {
    if (!m_active) return;
    qzVec3 p = m_owner->GetPosition();
    if (m_owner->m_physics) p.z = 0.0f;
    const qzGameCamera* camera = m_owner->m_env ? m_owner->m_env->m_camera : nullptr;
    // Having no camera counts as being in view, since there is then no centre to measure the
    // direction from.
    if (!camera || camera->IsRectInView(p, kSeenHalfSize, kSeenHalfSize)) {
        Hide();
    } else {
        const qzVec3 d = p - camera->GetTarget();
        int width = 0, height = 0;
        qzRenderDevice::GetBaseRenderSize(&width, &height);
        // At 1280 by 720, halfX is 0.05 * 1280 - 1.2 = 62.8 and top is 0.04 * 720 - 2.2 = 26.6.
        // std::clamp needs halfX not to be negative, so the width must be at least about 24
        // pixels.
        const float halfX = kWidthFactor * float(width) - kSideInset;
        const float top = kHeightFactor * float(height) - kVerticalInset;
        const float bottom = -kVerticalInset - kHeightFactor * float(height);
        m_anim->m_position = qzVec3(std::clamp(d.x, -halfX, halfX), std::clamp(d.y, bottom, top), 0.0f);
        const int32_t paletteId = PlayerUtil::GetPlayerPaletteId(true, m_player->m_playerIndex,
                                                                 uint32_t(m_player->m_playerType), m_player->m_armour);
        if (const PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_anim->GetSprite().m_palette = palettes->GetPalette(paletteId, true);
        }
        m_anim->SetVisible(true);
    }
    m_anim->Update(dt);
}
