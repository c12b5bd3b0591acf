/*
 * Keeps a blinking arrow sprite beside whichever menu item is selected. SetTarget restarts the
 * blink and, with auto-fit on, FitToTarget attaches the arrow to the item and takes its half
 * extents from the item's collision box, its text or a default. Update turns those half extents
 * into the sprite's offset, so a fit ends with one small Update that moves the sprite at once.
 */
#include "hud/ArrowIndicator.h"

#include <algorithm>
#include <cmath>

#include "hud/InterfaceTables.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "tables/SoundTables.h"

namespace {
constexpr uint8_t kAttachFlags = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
constexpr float kFitStep = 1.0f / 60.0f;
}  // namespace

ArrowIndicator::ArrowIndicator(qzRenderPass* pass)
    : m_sprite(new qzAnimComponent(pass ? pass : qzRenderPass::Get(qzRenderPass::kPass_Screen))) {
    if (qzFileReader::IsInData(InterfaceTables::kCursorsBank)) {
        m_sprite->SetAnb(InterfaceTables::kCursorsBank);
        m_sprite->Play("arrow_right", -1, 1.0f);
    }
    m_sprite->SetVisible(true);
    m_sprite->SetParent(this, kAttachFlags);
}

ArrowIndicator::~ArrowIndicator() { delete m_sprite; }

uint32_t ArrowIndicator::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void ArrowIndicator::SetTarget(qzObject* target, bool silent) {
    if (!silent && m_moveSound >= 0) SoundTables::Play(m_emitter, kSoundScene, m_moveSound);
    m_blinkTime = 0.0f;
    m_sprite->SetVisible(true);
    if (m_autoFit) FitToTarget(target);
}

// A null target keeps the last placement. A rectangular collision box wins over text, and an item
// with neither gets half extents of 1.
void ArrowIndicator::FitToTarget(qzObject* target) {
    if (!target) return;
    qzVec3 offset(0.0f, 0.0f, m_localOffset.z);
    qzAnimComponent* anim = target->FindComponent<qzAnimComponent>();
    const qzAnbProperty* box = anim ? anim->FindPropertyByName("world_collision") : nullptr;
    // The arrow goes with the target: it attaches to the target's own transform.
    const qzTransformComponent* parent = target->FindComponent<qzTransformComponent>();
    if (box && box->GetType() == qzAnbBank::kProperty_Rect) {
        offset = anim->GetPropertyRectPosition("world_collision") + anim->m_localOffset;
        const qzVec3 size = anim->GetPropertyRectSize("world_collision");
        // A box with no size at all keeps the previous extents.
        if (size.x != 0.0f || size.y != 0.0f) {
            m_halfExtents.x = size.x;
            m_halfExtents.y = size.y;
        }
    } else if (const qzTextComponent* text = target->FindComponent<qzTextComponent>()) {
        MeasureText(text);
        return;
    } else {
        m_halfExtents = qzVec3(1.0f, 1.0f, 1.0f);
    }
    StoreOffset(offset);
    if (parent) SetParent(parent, kAttachFlags);
    Update(kFitStep);
}

void ArrowIndicator::MeasureText(const qzTextComponent* text) {
    // Text 4 wide gives a half width of 2. Left-aligned, the centre moves 2 right, and Update puts
    // the sprite at 2 - 2.6 = -0.6, just left of the text's start. Centred text needs no such
    // shift.
    m_halfExtents.x = std::max(text->GetTextWidth() * 0.5f, 0.5f);
    m_halfExtents.y = 0.5f;
    qzVec3 offset = text->m_localOffset;
    if (m_addTextPosition) offset = offset + text->m_position;
    const uint32_t align = text->m_renderObject.m_alignment;
    if (!(align & qzRenderObjectFont::kAlign_CentreX)) {
        if (align & qzRenderObjectFont::kAlign_Left) offset.x += m_halfExtents.x;
        if (align & qzRenderObjectFont::kAlign_Right) offset.x -= m_halfExtents.x;
    }
    offset.y += 0.1f;
    // With no font at all the line height is 0, and top or bottom alignment moves nothing.
    const qzFont* font = text->m_renderObject.GetCurrentFont() ? text->m_renderObject.GetCurrentFont()
                                                                 : text->m_renderObject.m_requestedFont;
    const float lineHeight = font ? font->GetLineHeight() : 0.0f;
    if (align & qzRenderObjectFont::kAlign_Bottom) offset.y += lineHeight * 0.5f;
    if (align & qzRenderObjectFont::kAlign_Top) offset.y -= lineHeight * 0.5f;
    StoreOffset(offset);
    SetParent(text, kAttachFlags);
    Update(kFitStep);
}

void ArrowIndicator::Update(float dt) {
    m_emitter.Update(dt);
    qzRenderComponent::Update(dt);
    if (m_blinkRunning) m_blinkTime += dt;
    m_sprite->StoreOffset(qzVec3(-m_halfExtents.x - 0.6f, 0.5f * m_halfExtents.y - 0.6f, 0.0f));
    // Frames 0 to 39 show the arrow and 40 to 79 hide it: 0.75 s is frame 45, hidden, and 1.5 s is
    // frame 90, which wraps to 10, shown.
    const int32_t frame = int32_t(std::floor(m_blinkTime * 60.0f));
    m_sprite->SetVisible(m_shown && frame % kBlinkPeriod < kBlinkPeriod / 2);
    m_sprite->Update(dt);
}
