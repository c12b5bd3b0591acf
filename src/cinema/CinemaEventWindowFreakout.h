#pragma once
// The reaper's armory flyby (220): the enchantress stands at "enchantress_spawn" and fires; the ground shakes, the
// window layer vanishes, the "windowFreak" townsfolk flail and run off to the right, the "panic" ones pace until
// they have been on screen for a second and then flee, and the town layers change palette in five steps.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzEntity.h"
#include "qzVec3.h"

class CinemaEventWindowFreakout : public CinemaEvent {
public:
    static constexpr int32_t kMaxNPC = 24;
    enum FreakPhase : int32_t { kFreak_Still, kFreak_Flail, kFreak_Flee };
    enum PanicMode : int32_t { kPanic_Pace, kPanic_Flee };

    CinemaEventWindowFreakout(CameraController* owner, tqEnv* env);
    ~CinemaEventWindowFreakout() override;
    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    qzEntityRef m_windowFreaks[kMaxNPC];
    int32_t m_windowFreakoutCount = 0;
    qzVec3 m_freakHomes[kMaxNPC];
    float m_freakTimers[kMaxNPC] = {};
    qzEntityRef m_panics[kMaxNPC];
    int32_t m_panicCount = 0;
    qzVec3 m_panicHomes[kMaxNPC];
    float m_panicTimers[kMaxNPC] = {};
    float m_panicInView[kMaxNPC] = {};
    int32_t m_panicModes[kMaxNPC] = {};
    qzEntityRef m_enchantressRef;
    int32_t m_freakPhase = kFreak_Still;

private:
    void Gather();
    void UpdateFreaks(float dt);
    void UpdatePanics(float dt);
    bool InView(const qzVec3& point) const;
    bool m_loggedCrowd = false;
};
