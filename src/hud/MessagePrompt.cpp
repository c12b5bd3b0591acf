#include "hud/MessagePrompt.h"

MessagePrompt::MessagePrompt(qzEntity*, float, float, float, int32_t messageId) : m_messageId(messageId) {}

void MessagePrompt::Update(float) {
    if (m_state == kState_Opening) m_state = kState_Shown;
}

int32_t MessagePrompt::MessageForKind(int32_t kind) {
    switch (kind) {
    case 6: return 38;  // the save could not be written
    case 7: return 37;  // the save file could not be opened
    case 8: return 39;  // the save file could not be read
    default: return 0;
    }
}
