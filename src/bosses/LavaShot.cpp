#include "bosses/LavaShot.h"

#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

LavaShot::LavaShot(qzEnv* env, bool longColumn, int32_t middleCount) : qzEntity(env, nullptr) {
    m_middleCount = middleCount > 0 ? middleCount : (longColumn ? kMaxMiddles : kMaxMiddles - 1);
    if (m_middleCount > kMaxMiddles) m_middleCount = kMaxMiddles;
    if (!qzFileReader::IsInData(kBank)) qzLog("LavaShot: the bank \"%s\" is not in the data; the column has no look\n", kBank);
    m_pBottom = Piece("bottom", qzVec3(kPieceX, kBaseY, 1.8f));
    for (int32_t i = 0; i < m_middleCount; ++i) {
        m_pMiddles[i] = Piece("middle", qzVec3(kPieceX, kBaseY + kMiddleStep * float(i), 1.9f));
    }
    m_pTop = Piece("top", qzVec3(kPieceX, kBaseY + kMiddleStep * float(m_middleCount) - kTopDrop, -0.85f));
    m_cullMode = 0;
    SetActive(false);
}

qzAnimComponent* LavaShot::Piece(const char* sequence, const qzVec3& offset) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kBank)) {
        anim->SetAnb(kBank);
        anim->Play(sequence, -1, 1.0f);
    }
    anim->m_localOffset = offset;
    anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(anim, true);
    return anim;
}

void LavaShot::SetActive(bool on) {
    m_active = on;
    m_pBottom->SetVisible(on);
    for (int32_t i = 0; i < m_middleCount; ++i) m_pMiddles[i]->SetVisible(on);
    m_pTop->SetVisible(on);
}
