#pragma once
// A short-lived entity that plays one of the spark animations once, optionally after a delay, then removes
// itself. The caller adds it to the environment's root entity.
#include <cstdint>

#include "qzEntity.h"
#include "qzVec3.h"

class qzAnimComponent;

class HitSpark : public qzEntity {
public:
    struct Kind {
        const char* bank;
        const char* sequence;
    };
    static constexpr Kind kKinds[] = {
        {"effects/flipSpak.anb", "flip"},
        {"effects/downThrustSpak.anb", "downThrust"},
        {"objects/lightningBall.anb", "lightningBallExplosion"},
        {"effects/toadFX.anb", "spak"},
        {"playerPlague/component.anb", "projectileContact"},
        {"playerPlague/miniExplosions.anb", "mini1"},
        {"playerPlague/miniExplosions.anb", "mini2"},
        {"effects/downThrustSpak.anb", "downThrust"},
        {"playerVorozer/vorozerOstrelJSActor.anb", "scytheSpak"},
        {"effects/battleSpaks.anb", "small"},
        {"effects/battleSpaks.anb", "Default"},
        {"effects/battleSpaks.anb", "large"},
        {"effects/railForm.anb", "top"},
        {"effects/railForm.anb", "bottom"},
    };
    static constexpr int32_t kKindCount = int32_t(sizeof(kKinds) / sizeof(kKinds[0]));
    static constexpr int32_t kKindTurned = 7;      // turned a quarter instead of mirrored
    static constexpr int32_t kKindFast = 12;       // plays at 1.5 times the speed
    static constexpr float kDepth = -1.0f;

    // The kind must lie in [0, kKindCount).
    HitSpark(qzEnv* env, const qzVec3& position, float facing, int32_t kind, float delay);

    void Update(float dt) override;

    qzAnimComponent* m_pAnim;
    float m_delay;  // seconds
    int32_t m_kind;
};
