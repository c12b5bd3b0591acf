#include "hud/SliderWidget.h"

#include "qzAnimComponent.h"
#include "qzFileReader.h"

namespace {
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kKnobDepth = 5.0f, kBackDepth = 6.0f;

qzAnimComponent* NewPiece(qzRenderPass* pass, const char* sequence, const qzTransformComponent* parent,
                          const qzVec3& offset) {
    qzAnimComponent* piece = new qzAnimComponent(pass);
    // Without the bank the pieces stay empty: the slider still keeps its value and knob place.
    if (qzFileReader::IsInData(SliderWidget::kBank)) {
        piece->SetAnb(SliderWidget::kBank);
        piece->Play(sequence);
    }
    piece->m_rotation = kQuarterTurn;
    piece->SetParent(parent, qzRenderComponent::kSync_Position);
    piece->StoreOffset(offset);
    return piece;
}
}  // namespace

SliderWidget::SliderWidget(qzEnv* env, qzRenderPass* pass, float pieces) : qzEntity(env, nullptr), m_pieces(pieces) {
    m_knob = NewPiece(pass, "slider", &m_transform, qzVec3(0.0f, kKnobTop, kKnobDepth));
    AddComponent(m_knob, true);
    for (int32_t i = 0; float(i) < pieces; ++i) {
        qzAnimComponent* back = NewPiece(pass, "slider_back", &m_transform, qzVec3(0.0f, -float(i) * kSpacing, kBackDepth));
        m_back.push_back(back);
        AddComponent(back, true);
    }
}

void SliderWidget::SetValue(float v) {
    m_value = v;
    m_knob->StoreOffset(qzVec3(0.0f, kKnobTop - v * m_pieces * kSpacing, 0.0f));
}
