#pragma once
// A modal message box. (Its frame, text and input come with the prompt work; until then it opens and stays
// shown until something closes it.)
#include <cstdint>

class qzEntity;

class MessagePrompt {
public:
    enum State : int32_t { kState_Opening = 0, kState_Shown = 1, kState_Closed = 5 };

    MessagePrompt(qzEntity* owner, float x, float y, float z, int32_t messageId);
    virtual ~MessagePrompt() = default;
    virtual void Update(float dt);

    bool IsFinished() const { return m_state == kState_Closed; }
    // The message of the modal prompt for a save result or load status: 6 -> 38, 7 -> 37, 8 -> 39, else 0.
    static int32_t MessageForKind(int32_t kind);

    int32_t GetMessageId() const { return m_messageId; }
    int32_t m_state = kState_Opening;

private:
    int32_t m_messageId;
};
