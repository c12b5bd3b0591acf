#pragma once
// The one input manager: the PC controller device, the keyboard and one controller per input channel.
// Players map to channels; game code asks a channel's controller about named actions.
#include <cstdint>

#include "qzController.h"
#include "qzSingleton.h"

#define QZ_CONTROLLERS_MAX 16

class qzKeyboard;
class qzControllerDevicePC;

// What the input layer needs of higher layers, installed by the application.
struct qzInputHooks {
    // The game picture in window pixels (left, top, width, height); false while there is none.
    bool (*m_getViewport)(float* left, float* top, float* width, float* height) = nullptr;
    // True while the console takes the keyboard's input for itself.
    bool (*m_consoleHasKeyboard)() = nullptr;
};

class qzInput : public qzSingleton<qzInput> {
public:
    static qzInputHooks s_hooks;

    qzInput();
    ~qzInput();

    void Update(float dt);
    qzControllerDevicePC* GetDevice() const { return m_device; }
    qzKeyboard* GetKeyboard() const { return m_keyboard; }
    qzController* GetController(uint32_t channel);
    // Null for a player of 16 or more or without a channel.
    qzController* GetPlayerController(uint32_t player);
    // A negative channel means the player has none.
    void SetPlayerChannel(uint32_t player, int32_t channel);
    int32_t GetPlayerChannel(uint32_t player) const;
    int32_t FindMostRecentChannel() const;
    int32_t FindMostRecentChannelExcept(int32_t count, const int32_t* channels) const;
    // How long the channel's longest-held button has been down; the keyboard's channel reads its keys.
    float GetLongestHeldTime(int32_t channel);
    bool IsMostRecentDeviceConnected() const;
    int32_t FindDisconnectedChannel() const;
    // Separate-channel mode: no merging, only channel 15 keeps the keyboard.
    void ResetPlayerChannels();
    // Single-player mode: every player reads channel 0's controller, which merges all channels.
    void AssignAllPlayersToRecent();
    void ClearAll();

    static bool ConsoleHasKeyboard() { return s_hooks.m_consoleHasKeyboard && s_hooks.m_consoleHasKeyboard(); }

    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    // The scan of FindMostRecentChannel: the channel with the least idle time, and that time.
    int32_t ScanMostRecentPad(float* idle) const;

    qzControllerDevicePC* m_device = nullptr;
    qzController m_controllers[QZ_CONTROLLERS_MAX];
    int32_t m_playerChannel[QZ_CONTROLLERS_MAX] = {};
    qzKeyboard* m_keyboard = nullptr;
    uint32_t m_updateCount = 0;
};
