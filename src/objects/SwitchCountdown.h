#pragma once
// The one countdown of the timed switches of a stage: a hit lever sets it, switch blocks stand while it runs.
// It ticks audibly during its last four seconds and sounds its end. Every gameplay environment carries one.
#include <cstdint>

#include "qzObject.h"

class qzLayerManager;
class qzLevel;

class SwitchCountdown : public qzComponent {
public:
    static constexpr int32_t kSoundTick = 132;
    static constexpr int32_t kSoundEnd = 134;
    static constexpr float kTickTime = 4.0f;  // seconds left when the ticking starts

    SwitchCountdown(qzLayerManager* layers, qzLevel* level, int32_t owner)
        : m_owner(owner), m_layerManager(layers), m_level(level) {}

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    // Within a frame of the time it was last set to: the countdown (re)started this frame.
    bool IsAtPausePoint() const;
    bool IsRunning() const { return m_remaining > 0.0f; }
    // Runs the countdown for seconds from now.
    void Start(float seconds) {
        m_remaining = seconds;
        m_pauseAt = seconds;
    }

    float m_remaining = 0.0f;  // seconds left; 0: not running
    int32_t m_owner;           // -1: no owner; kept for the switches
    qzLayerManager* m_layerManager;
    qzLevel* m_level;
    bool m_flagA = false;      // kept for the switches
    float m_pauseAt = 0.0f;    // the time it was set to: a restart silences the ticking
    bool m_flagB = false;      // kept for the switches
};
