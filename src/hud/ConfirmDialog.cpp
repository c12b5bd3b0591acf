/*
 * Makes a one-shot button from a frame, a label and a pointer region that reports to this object.
 * A press arrives through OnPress, which latches m_pressed for the owner to read and hides the
 * picture. Nothing here clears the latch, so showing the button again does not make it pressable
 * again.
 */
#include "hud/ConfirmDialog.h"

#include "hud/InterfaceTables.h"
#include "hud/TiledRectAnim.h"
#include "qzFileReader.h"
#include "qzLocalizedStringTable.h"
#include "qzTextComponent.h"
#include "tables/SoundTables.h"

ConfirmDialog::ConfirmDialog(qzRenderPass* pass, float x, float y, float z, qzLocalizedStringTable* strings,
                             const char* labelKey) {
    m_frame = new TiledRectAnim(0, false);
    m_frame->m_animatable = 1;
    m_frame->m_pass = pass;
    m_frame->Build(4, 2);
    // The frame's depth is fixed at -4; z moves the label and the press rectangle.
    m_frame->m_position = qzVec3(x - 3.2f - 0.8f, m_frame->GetCenterOffset().y + y + 0.8f - 1.6f, -4.0f);
    m_frame->SetVisible(true);
    m_frame->Open();
    m_children.AddComponent(m_frame, true);
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        m_label = new qzTextComponent();
        const char* text = strings ? strings->Get(labelKey) : nullptr;
        m_label->Setup(pass, InterfaceTables::kMenuFont, text ? text : "", 0xFFFFFFFFu, 0, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                       false, false, qzTextBox{});
        m_label->m_position = qzVec3(x - 0.8f, y - 0.4f, z - 5.0f);
        m_label->SetVisible(true);
        m_children.AddComponent(m_label, true);
    }
    m_region = new PointerRegion();
    // The whole 4 x 2 tile frame.
    m_region->AddRect(0, x - 0.8f, y - 0.8f, z, 3.2f, 1.6f, 0.0f, false);
    m_region->m_listener = this;
    m_children.AddComponent(m_region, true);
}

uint32_t ConfirmDialog::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void ConfirmDialog::OnPress(int32_t) {
    if (!m_shown || m_pressed) return;
    // A negative m_pressSound makes the press silent.
    if (m_pressSound >= 0) SoundTables::Play(m_emitter, kSoundScene, m_pressSound);
    m_pressTimer = kPressTime;
    m_pressed = true;
    m_frame->SetVisible(false);
    if (m_label) m_label->SetVisible(false);
}

void ConfirmDialog::SetSelected(bool on) {
    m_shown = on;
    m_frame->SetVisible(on);
    if (m_label) m_label->SetVisible(on);
}

void ConfirmDialog::Update(float dt) {
    // The timer starts at 1/15 s, about four updates at 60 per second, and can end a little below
    // zero, so compare it with <= 0. The emitter is not one of m_children and needs its own
    // update.
    if (m_pressTimer > 0.0f) m_pressTimer -= dt;
    m_emitter.Update(dt);
    m_children.UpdateComponents(dt);
}
