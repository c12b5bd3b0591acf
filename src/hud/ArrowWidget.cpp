/*
 * Blinks a looping sprite for a menu that places it itself. SetTarget only sounds the move and
 * adjusts the blink, and Update turns the running time into shown or hidden.
 */
#include "hud/ArrowWidget.h"

#include <cmath>

#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"
#include "tables/SoundTables.h"

ArrowWidget::ArrowWidget(const char* bankPath, const char* sequenceName, qzRenderPass* pass)
    : m_sprite(new qzAnimComponent(pass ? pass : qzRenderPass::Get(qzRenderPass::kPass_Screen))) {
    if (qzFileReader::IsInData(bankPath)) {
        PaletteManager* palettes = PaletteManager::GetIfExists();
        m_sprite->SetAnb(bankPath, palettes ? palettes->GetPalette(0, true) : nullptr);
        m_sprite->Play(sequenceName, -1, 1.0f);
    }
    m_sprite->SetVisible(true);
    m_sprite->SetParent(this, kSync_Position | kSync_Scale);
}

ArrowWidget::~ArrowWidget() { delete m_sprite; }

uint32_t ArrowWidget::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void ArrowWidget::SetVisible(bool on) {
    m_blinkTime = 0.0f;
    m_shown = on;
    m_sprite->SetVisible(on);
}

void ArrowWidget::SetTarget(qzObject*, bool silent) {
    if (!silent && m_moveSound >= 0) SoundTables::Play(m_emitter, kSoundScene, m_moveSound);
    // Without the restart the blink keeps its rhythm, and the hold bridges a hidden phase so that
    // the sprite stays in view after a move.
    if (m_restartOnMove) m_blinkTime = 0.0f;
    else m_holdVisible = true;
}

void ArrowWidget::SetSequence(const char* name) {
    if (m_sprite->GetBank() && m_sprite->HasSequence(name)) m_sprite->Play(name, -1, 1.0f);
}

void ArrowWidget::Update(float dt) {
    m_emitter.Update(dt);
    qzRenderComponent::Update(dt);
    if (m_blinkEnabled && m_shown) {
        m_blinkTime += dt;
        const int32_t frame = int32_t(std::floor((m_blinkTime + m_phase) * 60.0f));
        // With a half-period of 30, frames 0 to 29 show and 30 to 59 hide. The test for a positive
        // half-period also prevents a division by zero.
        const bool on = m_halfPeriod > 0 && frame % (2 * m_halfPeriod) < m_halfPeriod;
        if (m_holdVisible && on) m_holdVisible = false;
        m_sprite->SetVisible(on || m_holdVisible);
    }
    m_sprite->Update(dt);
}
