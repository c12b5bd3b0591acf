#pragma once
// The countdown of the timed switches, bound to the stage's layers and level. (Its switches come with the stage
// objects; every gameplay environment carries one.)
#include <cstdint>

#include "qzObject.h"

class qzLayerManager;
class qzLevel;

class SwitchCountdown : public qzComponent {
public:
    SwitchCountdown(qzLayerManager* layers, qzLevel* level, int32_t value)
        : m_pLayerManager(layers), m_pLevel(level), m_value(value) {}

    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    qzLayerManager* m_pLayerManager;
    qzLevel* m_pLevel;
    int32_t m_value;  // -1: no countdown runs
    float m_time = 0.0f;   // seconds run
    float m_total = 0.0f;  // seconds to run
};
