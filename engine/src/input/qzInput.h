#pragma once
// The one input manager: the keyboard and one controller per input channel.
#include <cstdint>

#include "qzController.h"
#include "qzSingleton.h"

#define QZ_CONTROLLERS_MAX 16

class qzKeyboard;

class qzInput : public qzSingleton<qzInput> {
public:
    qzInput();
    ~qzInput();

    void Update(float dt);
    qzController* GetController(uint32_t channel);
    // Single-player mode: every player reads channel 0's controller, which merges all channels.
    void AssignAllPlayersToRecent();
    qzKeyboard* GetKeyboard() const { return m_keyboard; }

    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    qzKeyboard* m_keyboard = nullptr;
    qzController m_controllers[QZ_CONTROLLERS_MAX];
    uint32_t m_updateCount = 0;
};
