#pragma once
// The D4D flyby (212). For the alchemist the armoured hero, in his boss form, drops in and is steered between the
// level's "first", "third" and "kestrin", strikes twice, fires once and celebrates; for the crowned hero only the
// clock runs.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzVec3.h"

class TolvinOstrelBoss;
class qzEntity;

class CinemaEventKestrin : public CinemaEvent {
public:
    static constexpr int32_t kHiddenState = 17;
    static constexpr int32_t kStrikeState = 31;
    static constexpr int32_t kShotState = 37;
    static constexpr int32_t kLastPhase = 7;

    CinemaEventKestrin(CameraController* owner, tqEnv* env);
    void Update(float dt) override;

    TolvinOstrelBoss* m_boss = nullptr;
    qzEntity* m_first = nullptr;
    qzEntity* m_second = nullptr;
    qzEntity* m_third = nullptr;
    qzEntity* m_kestrin = nullptr;
    // What the script last gave the boss; the boss acts on it by itself (and clears its target on arrival).
    int32_t m_requested = -1;
    qzVec3 m_target;

private:
    void Aim(const qzVec3& target);
    void Stop();
    void Request(int32_t state);
    // The target at the entity's position plus the offset on every axis; skipped when the stage lacks it.
    void Target(const qzEntity* entity, float offset);

    bool m_loggedEntity = false;
};
