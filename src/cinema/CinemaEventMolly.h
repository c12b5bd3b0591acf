#pragma once
// The armoured hero's flying-machine flyby (213): once "pq" is in view it poses, hearts pop up over the band, and
// the band dances: "molly" whistles one note while "flower", "lady" and "horse" dance back and forth.
#include <cstdint>

#include "cinema/CinemaEvent.h"

class NPC;

class CinemaEventMolly : public CinemaEvent {
public:
    enum Band : int32_t { kFlower, kLady, kMolly, kMary, kHorse, kBandSize };
    static constexpr int32_t kPoseSound = 361;
    static constexpr int32_t kLaughSound = 365;
    static constexpr int32_t kWhistleSound = 204;
    static constexpr int32_t kLastStep = 3;

    CinemaEventMolly(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;

    bool m_noteSent = false;
    bool m_dancing = false;
    int32_t m_step = 0;
    NPC* m_band[kBandSize] = {};
    NPC* m_leader = nullptr;
    float m_turnTimer[kBandSize] = {};
    float m_danceSpeed[kBandSize] = {};
    int32_t m_bandCount = 0;  // band slots filled: one member per name
    bool m_posed = false;

private:
    void Search();
    void Pose();
    void Dance(float dt, bool first);
    void Whistle(NPC* molly, bool first);
};
