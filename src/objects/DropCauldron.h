#pragma once
// A cauldron that tips and pours magma on a timetable phased on the stage clock, so that cauldrons with equal
// keys pour together: it rests ("TIME_OFF", warning spurts every "TIME_WARNING"), then pours a glob every 1/15 s
// for "TIME_ON". Without either key it rests 2.1666667 s and pours 0.5 s. Built by the object factory for
// DROP_CAULDRON (27).
#include <cstdint>

#include "stage/LevelObject.h"

class qzAnimComponent;

class DropCauldron : public LevelObject {
public:
    static constexpr const char* kBank = "objects/cauldron.anb";
    static constexpr float kDefaultOff = 2.1666667f, kDefaultOn = 0.5f;
    static constexpr float kDefaultCycle = 2.6666667f;
    static constexpr float kDropInterval = 1.0f / 15.0f;
    static constexpr float kWarnWindow = 0.1f;

    DropCauldron(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void Update(float dt) override;

    bool IsPouring() const { return m_pouring; }

    qzAnimComponent* m_anim = nullptr;
    float m_offset = 0.0f;
    float m_timeOn = -1.0f;   // below 0: not given
    float m_timeOff = -1.0f;  // below 0: not given
    float m_warnInterval = 0.0f;
    int32_t m_lastWarn = 0;
    bool m_noTimetable = false;  // both times given and summing to 0
    bool m_pouring = false;

private:
    void Pour(float now, float dt);
    void Rest(float t);
};
