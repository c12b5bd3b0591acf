/*
 * Refreshes the keyboard and the pad device, lets sixteen controllers work on the fresh readings,
 * and answers which channel a player uses and which input was touched last. The keyboard and
 * device belong to the manager; controllers only borrow the keyboard pointer, and whether they
 * hold it decides if key presses reach them. Players reach a controller through the
 * player-to-channel table, while the recency queries skip that table and compare the idle times of
 * the device and keyboard.
 */
#include "qzInput.h"

#include "qzAssert.h"
#include "qzControllerDevicePC.h"
#include "qzKeyboard.h"

namespace {
// Equal to the device's kIdleCapConnected and one below kIdleCapDisconnected, so a strict
// comparison passes over both caps while "<=" still admits the first.
constexpr float kNoRecentInput = 1000000.0f;
constexpr int32_t kKeyboardChannel = qzController::kKeyboardChannel;
}  // namespace

qzInputHooks qzInput::s_hooks;

qzInput::qzInput() {
    for (qzController& controller : m_controllers) controller.Reset();
    m_keyboard = new qzKeyboard();
    m_device = new qzControllerDevicePC();
    // Until told otherwise, all players share channel 0.
    for (int32_t& channel : m_playerChannel) channel = 0;
    for (int32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        qzController& controller = m_controllers[channel];
        if (channel == kKeyboardChannel) controller.m_padInputIgnored = 1;
        controller.m_channel = channel;
        controller.LoadInputMap();
        controller.m_keyboard = m_keyboard;
    }
}

qzInput::~qzInput() {
    delete m_keyboard;
    m_keyboard = nullptr;
    delete m_device;
    m_device = nullptr;
    // The keyboard is already deleted here, so each borrowed pointer is dropped before the
    // controller's map is freed.
    for (int32_t channel = QZ_CONTROLLERS_MAX - 1; channel >= 0; --channel) {
        qzController& controller = m_controllers[channel];
        controller.m_keyboard = nullptr;
        controller.FreeInputMap();
        if (controller.m_reader.IsValid()) controller.m_reader.Close();
    }
}

void qzInput::Update(float dt) {
    ++m_updateCount;
    // Keyboard and device are read before the controllers update, so those work on this frame's
    // values.
    m_keyboard->Update(dt);
    const bool keyPressed = m_keyboard->IsAnyKeyDown();
    m_device->Update(dt);
    for (qzController& controller : m_controllers) {
        // A controller whose keyboard pointer was taken away keeps its input kind when a key goes
        // down.
        if (keyPressed && controller.m_keyboard) controller.m_inputKind = qzController::kInputKindKeyboard;
        controller.Update(dt);
    }
}

qzController* qzInput::GetController(uint32_t channel) {
    // The range is a precondition: the index is used directly after the assert.
    QZ_ASSERT(channel < QZ_CONTROLLERS_MAX);
    return &m_controllers[channel];
}

qzController* qzInput::GetPlayerController(uint32_t player) {
    if (player >= QZ_CONTROLLERS_MAX || m_playerChannel[player] < 0) return nullptr;
    return GetController(static_cast<uint32_t>(m_playerChannel[player]));
}

void qzInput::SetPlayerChannel(uint32_t player, int32_t channel) {
    QZ_ASSERT_TEXT(player < QZ_CONTROLLERS_MAX, "index < QZ_CONTROLLERS_MAX");
    QZ_ASSERT(channel < QZ_CONTROLLERS_MAX);
    if (player >= QZ_CONTROLLERS_MAX || channel >= QZ_CONTROLLERS_MAX) return;
    m_playerChannel[player] = channel < 0 ? -1 : channel;
}

int32_t qzInput::GetPlayerChannel(uint32_t player) const {
    QZ_ASSERT_TEXT(player < QZ_CONTROLLERS_MAX, "index < QZ_CONTROLLERS_MAX");
    return player < QZ_CONTROLLERS_MAX ? m_playerChannel[player] : -1;
}

// Ties go to the lowest channel. With no idle time below the limit it returns -1 and hands back
// the limit itself.
int32_t qzInput::ScanMostRecentPad(float* idle) const {
    int32_t best = -1;
    float least = kNoRecentInput;
    for (int32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        if (m_device->m_idleTime[channel] < least) {
            least = m_device->m_idleTime[channel];
            best = channel;
        }
    }
    *idle = least;
    return best;
}

int32_t qzInput::FindMostRecentChannel() const {
    float idle;
    const int32_t best = ScanMostRecentPad(&idle);
    // The keyboard must be strictly more recent: at 3.0 seconds each, the pad's channel wins.
    return m_keyboard->m_idleTime < idle ? kKeyboardChannel : best;
}

float qzInput::GetLongestHeldTime(int32_t channel) {
    if (channel == qzController::kKeyboardChannel && m_keyboard) return m_keyboard->GetLongestHeldKey();
    if (channel < 0 || channel >= QZ_CONTROLLERS_MAX) return 0.0f;
    qzController* controller = GetController(uint32_t(channel));
    return controller ? controller->GetLongestHeldButton() : 0.0f;
}

int32_t qzInput::FindMostRecentChannelExcept(int32_t count, const int32_t* channels) const {
    auto excluded = [&](int32_t channel) {
        for (int32_t i = 0; i < count; ++i) {
            if (channels[i] == channel) return true;
        }
        return false;
    };
    int32_t best = -1;
    float least = kNoRecentInput;
    for (int32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        if (excluded(channel)) continue;
        // Unlike the plain scan, this accepts the limit itself and lets later channels win ties:
        // with channels 0 and 1 at 1000000 and the rest at 1000001, it picks 1 where the scan
        // gives -1.
        if (m_device->m_idleTime[channel] <= least) {
            least = m_device->m_idleTime[channel];
            best = channel;
        }
    }
    if (m_keyboard->m_idleTime < least && !excluded(kKeyboardChannel)) return kKeyboardChannel;
    return best;
}

bool qzInput::IsMostRecentDeviceConnected() const {
    float idle;
    const int32_t best = ScanMostRecentPad(&idle);
    if (m_keyboard->m_idleTime < idle) return true;
    // No recent pad counts as connected, so only a pad that was used last and has since gone gives
    // false.
    return best < 0 || m_device->HasController(best);
}

int32_t qzInput::FindDisconnectedChannel() const {
    for (int32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        if (m_device->m_connectedBefore[channel] && !m_device->HasController(channel)) return channel;
    }
    return -1;
}

// The player table stays as it is. Merging is switched off through that table, so call this while
// some player still maps to the merging controller.
void qzInput::ResetPlayerChannels() {
    if (qzController* first = GetPlayerController(0)) first->m_merge = 0;
    for (int32_t channel = 0; channel < QZ_CONTROLLERS_MAX; ++channel) {
        if (channel != kKeyboardChannel) m_controllers[channel].m_keyboard = nullptr;
        if (qzController* player = GetPlayerController(static_cast<uint32_t>(channel))) player->m_merge = 0;
        m_controllers[channel].m_inputEnabled = 1;
    }
}

void qzInput::AssignAllPlayersToRecent() {
    const int32_t recent = FindMostRecentChannel();
    for (int32_t player = 0; player < QZ_CONTROLLERS_MAX; ++player) {
        m_playerChannel[player] = 0;
        m_controllers[player].m_keyboard = m_keyboard;
    }
    m_controllers[0].m_merge = 1;
    // The recent channel only picks the input kind; -1, meaning nothing recent, counts as a pad.
    m_controllers[0].m_inputKind =
        recent == kKeyboardChannel ? qzController::kInputKindKeyboard : qzController::kInputKindPad;
}

void qzInput::ClearAll() {
    for (qzController& controller : m_controllers) controller.Clear();
    if (m_keyboard) m_keyboard->Clear();
}
