#pragma once
// The armoured hero's village flyby (205): the townsfolk run home from the left under a swelling rumble, the
// castle on the hill sinks with a shudder, the town brightens in five palette steps, everybody celebrates, and
// the hooded merchant appears at the end.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class ChesterNPC;
class NPC;
class qzCameraShake;

class CinemaEventChester : public CinemaEvent {
public:
    static constexpr int32_t kMaxRunners = 15;
    static constexpr int32_t kArrivalSound = 721;
    static constexpr int32_t kFirstSwap = 4;

    CinemaEventChester(CameraController* owner, tqEnv* env);
    void Update(float dt) override;

    qzTween m_castleSink;
    qzTween m_rumble;
    int32_t m_runnerCount = 0;
    NPC* m_runners[kMaxRunners] = {};
    qzVec3 m_homePos[kMaxRunners];
    float m_delay[kMaxRunners] = {};
    int32_t m_runnerState[kMaxRunners] = {};
    bool m_homeFacingLeft[kMaxRunners] = {};
    qzVec3 m_runVelocity[kMaxRunners];
    qzCameraShake* m_pShake = nullptr;
    qzVec3 m_castleOffset;
    bool m_celebrated = false;
    float m_paletteTimer = 0.0f;
    int32_t m_paletteStep = 0;
    bool m_chesterAppeared = false;
    ChesterNPC* m_pChester = nullptr;

private:
    void CollectRunners();
    void MoveRunners(float dt);
    void SetAllPaletteSwaps(uint32_t swap);
    void SinkCastle(float dt);

    int32_t m_castleLayer = -1;
    bool m_castleLooked = false;
    bool m_loggedPoint = false;
    bool m_loggedRunners = false;
};
