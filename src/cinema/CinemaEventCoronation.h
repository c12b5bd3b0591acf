#pragma once
// The reaper's coronation (219): every figure is a lightning silhouette; after 12 s the "towerOstreling" figures
// kneel one by one, "vorozer" sinks to a knee, "enchantress" stands and raises her arms, and lightning flickers
// with a camera jolt. States run 0, 3, 4, 1, 2.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class NPC;

class CinemaEventCoronation : public CinemaEventStateDriven {
public:
    enum State : int32_t { kState_Gather = 0, kState_Stand = 1, kState_Raise = 2, kState_Kneel = 3, kState_Sink = 4 };
    static constexpr int32_t kMaxKneelers = 12;

    CinemaEventCoronation(CameraController* owner, tqEnv* env);
    void OnStateEnter() override;
    void OnStateUpdate() override;

    NPC* m_kneelers[kMaxKneelers] = {};
    float m_kneelDelays[kMaxKneelers] = {};
    int32_t m_kneelerCount = 0;
    NPC* m_enchantress = nullptr;
    NPC* m_vorozer = nullptr;
    qzTween m_kneelTween;
    qzVec3 m_vorozerStart;

private:
    void Gather();
    void Request(int32_t state);
    void UpdateFlicker(float t);
    bool m_loggedEnchantress = false;
    bool m_loggedVorozer = false;
};
