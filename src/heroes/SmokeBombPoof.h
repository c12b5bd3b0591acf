#pragma once
// The drifting smoke cloud a burst smoke bubble leaves: harmless, it keeps the alchemist hidden while the env's
// first player stands inside it. It lives 4.5 s and then plays its "outro".
#include "stage/LevelObject.h"

class qzAnimComponent;
class tqEnv;

class SmokeBombPoof : public LevelObject {
public:
    static constexpr const char* kBank = "playerPlague/smokeBombPoof.anb";
    static constexpr float kHalfSize = 3.2f;
    static constexpr float kDriftSpeed = 1.5f;
    static constexpr float kSoundAge = 2.75f, kLifetime = 4.5f;
    static constexpr int32_t kSoundFade = 577;

    // Faces left when direction x < 0. The caller adds it under the root.
    SmokeBombPoof(tqEnv* env, const qzVec3& position, const qzVec3& direction);

    void Update(float dt) override;
    // Whether the box (centre, half extents) overlaps the cloud.
    bool Covers(const qzVec3& centre, const qzVec3& half) const;

    qzVec3 m_boxCentre;
    qzAnimComponent* m_pAnim = nullptr;
    float m_age = 0.0f;
    uint8_t m_soundPlayed = 0;
};
