/*
 * Builds a slider from animation pieces that follow the entity's transform: one knob and a row of
 * back pieces one step deeper. Both public ways of making one end in the private constructor,
 * where the turned flag picks the direction of the row. SetValue afterwards moves only the knob,
 * by rewriting its offset.
 */
#include "hud/SliderWidget.h"

#include "qzAnimComponent.h"
#include "qzFileReader.h"

namespace {
constexpr float kSliderWidgetQuarterTurn = 1.5707964f;
constexpr float kKnobDepth = 5.0f, kBackDepth = 6.0f;

// The piece follows the parent's position only; its rotation is its own. The caller must add it to
// the entity.
qzAnimComponent* NewPiece(qzRenderPass* pass, const char* sequence, const qzTransformComponent* parent,
                          const qzVec3& offset, bool turned) {
    qzAnimComponent* piece = new qzAnimComponent(pass);
    // Without the bank the pieces stay empty: the slider still keeps its value and knob place.
    if (qzFileReader::IsInData(SliderWidget::kBank)) {
        piece->SetAnb(SliderWidget::kBank);
        piece->Play(sequence);
    }
    piece->m_rotation = turned ? kSliderWidgetQuarterTurn : 0.0f;
    piece->SetParent(parent, qzRenderComponent::kSync_Position);
    piece->StoreOffset(offset);
    return piece;
}
}  // namespace

SliderWidget::SliderWidget(qzEnv* env, qzRenderPass* pass, float pieces) : SliderWidget(env, pass, pieces, true) {}

SliderWidget::SliderWidget(qzEnv* env, qzRenderPass* pass, float pieces, bool turned)
    : qzEntity(env, nullptr), m_pieces(pieces) {
    m_knob = NewPiece(pass, "slider", &m_transform, qzVec3(0.0f, kKnobTop, kKnobDepth), turned);
    AddComponent(m_knob, true);
    // A fractional count rounds up here: 2.5 gives three back pieces, while SetValue still uses
    // 2.5 for the knob's travel.
    for (int32_t i = 0; float(i) < pieces; ++i) {
        const float along = float(i) * kSpacing;
        const qzVec3 at = turned ? qzVec3(0.0f, -along, kBackDepth) : qzVec3(along, 0.0f, kBackDepth);
        qzAnimComponent* back = NewPiece(pass, "slider_back", &m_transform, at, turned);
        m_back.push_back(back);
        AddComponent(back, true);
    }
}

SliderWidget* SliderWidget::CreateAlt(qzEnv* env, qzRenderPass* pass, float pieces) {
    return new SliderWidget(env, pass, pieces, false);
}

void SliderWidget::SetVisible(bool on) {
    m_knob->SetVisible(on);
    for (qzAnimComponent* back : m_back) back->SetVisible(on);
}

void SliderWidget::SetValue(float v) {
    m_value = v;
    // With 10 pieces, a value of 0.5 gives 1.5 - 0.5 x 10 x 1.6 = -6.5. The value isn't clamped,
    // so the caller keeps it within 0 to 1.
    m_knob->StoreOffset(qzVec3(0.0f, kKnobTop - v * m_pieces * kSpacing, 0.0f));
}
