#pragma once
// The ten switch channels of a stage. Buttons and toggles stage their writes; the once-per-frame update commits
// them, so every reader in a frame sees the same state whatever order the objects run in.
#include <cstdint>

#include "qzObject.h"

class SwitchManager : public qzComponent {
public:
    // Channel numbers come from level properties: one outside 0 to 9 is logged once and drives nothing.
    static constexpr int32_t kChannels = 10;

    SwitchManager() = default;

    // Commits the staged writes, unless the current environment holds its entities still.
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Flips the staged toggle at most once per frame, however many toggles are hit.
    void Toggle(int32_t channel) {
        if (!IsChannel(channel)) return;
        if (m_toggleState[channel] == m_pendingToggleState[channel]) {
            m_pendingToggleState[channel] = 1 - m_pendingToggleState[channel];
        }
    }
    void Press(int32_t channel) {
        if (IsChannel(channel)) ++m_pendingHoldCount[channel];
    }
    void Release(int32_t channel) {
        if (IsChannel(channel)) --m_pendingHoldCount[channel];
    }
    // On when exactly one of the committed toggle and hold is set: a held button inverts the toggles.
    bool IsOn(int32_t channel) const { return IsChannel(channel) && IsOn(m_toggleState[channel], m_holdCount[channel]); }
    // Counter values as the last commit left them (the previous frame's).
    int32_t GetCommittedHold(int32_t channel) const { return IsChannel(channel) ? m_holdCount[channel] : 0; }
    bool HasChanged(int32_t channel) const { return IsChannel(channel) && m_bChanged[channel]; }

    bool m_bChanged[kChannels] = {};
    int32_t m_toggleState[kChannels] = {};
    int32_t m_pendingToggleState[kChannels] = {};
    int32_t m_holdCount[kChannels] = {};
    int32_t m_pendingHoldCount[kChannels] = {};

private:
    static bool IsOn(int32_t toggle, int32_t hold) { return (toggle >= 1) != (hold >= 1); }
    bool IsChannel(int32_t channel) const {
        if (channel >= 0 && channel < kChannels) return true;
        LogBadChannel(channel);
        return false;
    }
    void LogBadChannel(int32_t channel) const;

    mutable bool m_badChannelLogged = false;
};
