#pragma once
// The sparkles of the reaper's time slow: while the environment's slowdown runs, a sparkle pops up every 1/12 s
// somewhere on the screen, cycling through its four quarters (those of the last 2 s blink); a warning sound marks
// the last second and another the end, when the effect removes itself. It runs at full speed through the
// slowdown it watches (the environment's hit-stop timer).
#include <cstdint>

#include "qzEntity.h"
#include "qzSoundEmitter.h"

class tqEnv;

class TimeSlowEffect : public qzEntity {
public:
    static constexpr float kSparkleInterval = 0.083333336f;
    static constexpr float kLastSparkle = 0.5f;  // no sparkles once so little is left
    static constexpr float kBlinkFrom = 2.0f;
    static constexpr float kWarningFrom = 1.0f;
    static constexpr float kSparkleDepth = 10.0f;
    static constexpr float kSparkleSpeed = 0.75f;
    static constexpr int32_t kSparkleKind = 7;
    static constexpr int32_t kSoundWarning = 319, kSoundEnd = 318;

    explicit TimeSlowEffect(tqEnv* env);
    ~TimeSlowEffect() override;

    void Update(float dt) override;

    tqEnv* m_tqEnv;
    uint8_t m_quarter;
    float m_spawnTimer = 0.0f;
    float m_sparkleDepth = kSparkleDepth;
    qzSoundEmitter m_sound;
};
