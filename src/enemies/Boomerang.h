#pragma once
// A body-less boomerang flying a fixed looping path from a turning angle: thrown up it rises, curls forward,
// comes down and flies straight back; thrown down it starts forward and down and sweeps round to fly straight
// down. The boomer ranger throws it (player index -1), and so does a hero with the item (player index 0 to 3).
// It cannot be hit and lives at most 5 s; a hero's is culled once out of view after 1.2 s.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"

class qzAnimComponent;
class qzEnv;

class Boomerang : public qzEntity, public CombatListener {
public:
    static constexpr const char* kEnemyBank = "enemies/boomerRanger.anb";
    static constexpr const char* kPlayerBank = "playerCustom/boomerangGear.anb";
    static constexpr const char* kSequence = "boomerGear";
    static constexpr uint16_t kPaletteIndex = 54;
    static constexpr float kTurnRate = 4.5f;   // radians per second
    static constexpr float kSpeedX = 34.0f;
    static constexpr float kSpeedY = 21.0f;
    static constexpr float kLifetime = 5.0f;
    static constexpr float kPlayerCullAge = 1.2f;
    static constexpr float kRaise = 0.2f;

    Boomerang(qzEnv* env, const qzVec3& position, int32_t playerIndex);
    ~Boomerang() override;

    // direction: the thrower's facing (+1 or -1); down picks the downward path.
    void Throw(float direction, bool down);
    void FaceAlong(const qzVec3& vector);
    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }

    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    int32_t m_playerIndex;
    float m_angle = 0.0f;
    float m_endAngle = 0.0f;
    bool m_increasing = false;
};
