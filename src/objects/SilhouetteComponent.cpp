/*
 * Tints a set of sprites while a live, dark lightning area exists. m_bBlackThisFrame is worked out
 * anew on each enabled update and m_bBlack remembers the tint between updates; comparing the two
 * finds the moment to restore the colours.
 */
#include "objects/SilhouetteComponent.h"

#include "objects/LightningArea.h"
#include "qzAnimComponent.h"

uint32_t SilhouetteComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void SilhouetteComponent::Update(float) {
    if (!m_bEnabled) return;
    m_bBlackThisFrame = false;
    // Callers without lightning areas must not reach the registry: it asserts when there is none.
    if (LightningArea::HasRegistry() && m_pEntity && (m_pAnim || m_pAnimList)) {
        for (LightningArea* area = LightningArea::GetSingleton().GetFirst(); area; area = LightningArea::GetNext(area)) {
            if (area->m_bDark && area->m_bLive) {
                m_bBlack = m_bBlackThisFrame = true;
                m_bRestored = false;
                SetDark();
                break;
            }
        }
    }
    // Normal colour is written only on the change out of black, so colours set by others are left
    // alone while there is no lightning.
    if (m_bBlack && !m_bBlackThisFrame) {
        SetNormal();
        m_bBlack = false;
        m_bRestored = true;
    }
}

void SilhouetteComponent::Paint(qzAnimComponent* anim, uint32_t colour) {
    // The lowest byte goes to the first channel: kDark becomes 0, 0, 0, 255.
    for (int k = 0; k < 4; ++k) anim->m_sprite.m_colour[k] = static_cast<uint8_t>(colour >> (8 * k));
}

void SilhouetteComponent::SetColour(uint32_t colour) {
    if (m_pAnim) Paint(m_pAnim, colour);
    for (uint32_t i = 0; m_pAnimList && i < m_animCount; ++i) {
        if (m_pAnimList[i]) Paint(m_pAnimList[i], colour);
    }
}

void SilhouetteComponent::SetDark() { SetColour(kDark); }

void SilhouetteComponent::SetNormal() { SetColour(kNormal); }

void SilhouetteComponent::Suspend() {
    m_bEnabled = false;
    if (!m_bBlack) return;
    SetNormal();
    m_bBlack = false;
    m_bBlackThisFrame = false;
}

void SilhouetteComponent::Resume() {
    m_bEnabled = true;
    // Run at once so that a present lightning tint does not wait for the next update; the time
    // step is not used.
    Update(1.0f / 60.0f);
}
