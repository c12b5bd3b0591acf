#include "frontend/SplashEnv.h"

#include "media/DialogueManager.h"
#include "hud/CornerCursor.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

SplashEnv::SplashEnv() {
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    if (qzFileReader::IsInData(kLogoBank)) {
        m_logo = new qzAnimComponent(pass);
        m_logo->SetAnb(kLogoBank, nullptr, true);
        m_logo->m_scale = qzVec3(2.0f, 2.0f, 1.0f);
        m_logo->Play("idle");
        AddComponent(m_logo, true);
    }
    if (qzFileReader::IsInData(kMenuLayout)) {
        m_cursor = new CornerCursor(pass);
        m_cursor->m_moveSound = CornerCursor::kMenuMoveSound;
        m_menu = new qzMenuManager(this);
        m_menu->m_listener = m_cursor;
        m_menu->Load(kMenuLayout);
        m_menu->Build(nullptr);
        AddComponent(m_menu, true);
        AddComponent(m_cursor, true);
    }
    if (qzFileReader::IsInData(DialogueManager::kDialoguePath) && qzFileReader::IsInData(DialogueManager::kSpeakersPath)) {
        DialogueManager& dialogue = DialogueManager::Get();
        dialogue.Init();
        m_dialogueOpen = true;
        m_dialogue = dialogue.HasLine(kWelcomeLine) && dialogue.Start(kWelcomeLine, false);
    }
}

SplashEnv::~SplashEnv() {
    if (m_dialogueOpen) DialogueManager::Get().Close();
}

void SplashEnv::Update(float dt) {
    qzEnv::Update(dt);
    if (m_dialogue) DialogueManager::Get().Update(dt);
}
