#include "frontend/SplashEnv.h"

#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

SplashEnv::SplashEnv() {
    if (!qzFileReader::Exists(kLogoBank)) return;
    m_logo = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_Screen));
    m_logo->SetAnb(kLogoBank, nullptr, true);
    m_logo->m_scale = qzVec3(2.0f, 2.0f, 1.0f);
    m_logo->Play("idle");
    AddComponent(m_logo, true);
}
