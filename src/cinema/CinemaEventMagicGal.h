#pragma once
// The armoured hero's alchemy-lab flyby (210): once "plague" is in view, "caprimage" eats, "magicGal" bows,
// "plague" swings his cane, and "potionMaster" turns into his clone in a flicker of palettes, shaking the camera
// and throwing two potion bottles.
#include <cstdint>

#include "cinema/CinemaEvent.h"

class NPC;

class CinemaEventMagicGal : public CinemaEvent {
public:
    enum Cast : int32_t { kMagicGal, kPlague, kPotionMaster, kCaprimage, kClone, kCastSize };
    static constexpr float kSpent = 10000.0f;  // a cue timer that never fires again

    CinemaEventMagicGal(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;

    float m_flipTimer = 0.0f;
    float m_swapTimer = 0.0f;
    int32_t m_transformStep = 0;
    NPC* m_cast[kCastSize] = {};
    float m_bowTimer = 0.0f;
    float m_caneTimer = 0.0f;
    float m_transformTimer = 0.0f;
    float m_eatTimer = 0.0f;
    int32_t m_castCount = 0;
    bool m_started = false;

private:
    void Search();
    void Transform(float dt);
    void SetPaletteCycle(float value);
};
