#include "towns/NPCTalkComponent.h"

#include "media/DialogueManager.h"

uint32_t NPCTalkComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

bool StartNPCDialogue(NPCTalkComponent* talk, const char* key, bool keyFlag) {
    if (!talk || !key) return false;
    talk->Setup(key, keyFlag);
    talk->m_active = true;
    return DialogueManager::Get().Start(key, keyFlag);
}
