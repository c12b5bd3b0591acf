#include "qzInput.h"

#include "qzAssert.h"
#include "qzKeyboard.h"

qzInput::qzInput() {
    for (qzController& controller : m_controllers) controller.Reset();
    m_keyboard = new qzKeyboard();
    for (int32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) m_controllers[channel].m_channel = channel;
}

qzInput::~qzInput() { delete m_keyboard; }

void qzInput::Update(float dt) {
    ++m_updateCount;
    m_keyboard->Update(dt);
}

qzController* qzInput::GetController(uint32_t channel) {
    QZ_ASSERT(channel < QZ_CONTROLLERS_MAX);
    return &m_controllers[channel];
}

void qzInput::AssignAllPlayersToRecent() { m_controllers[0].m_merge = 1; }
