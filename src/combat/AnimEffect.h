#pragma once
// A fire-and-forget entity that plays one animation sequence at a point and removes itself when it has
// played out: poofs, splashes, sparkles. Built from a bank and a sequence or from a row of the kind table;
// a few kinds carry a small motion of their own. The caller attaches it with qzEntity::AddChild and may then
// delay it or make it blink.
#include <cstdint>

#include "qzEntity.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;
class qzTexture;

class AnimEffect : public qzEntity {
public:
    struct Kind {
        const char* bank;
        const char* sequence;
        float depth;    // the animation's z offset from the entity
        int32_t plays;  // -1: forever
        int32_t palette;  // palette row, or -1 for the bank's own
    };
    static constexpr Kind kKinds[] = {
        {"effects/poofs.anb", "omniPoof", -1.0f, 1, -1},
        {"effects/splash.anb", "splash", 0.9f, 1, -1},
        {"objects/buriedPlatform.anb", "uncover", -1.0f, 1, -1},
        {"effects/moneyPoof.anb", "small", -1.0f, 1, 131},
        {"effects/moneyPoof.anb", "big", -1.0f, 1, 131},
        {"effects/moneyPoof.anb", "small", -1.0f, 1, 132},
        {"effects/moneyPoof.anb", "big", -1.0f, 1, 132},
        {"effects/pickupSparkle.anb", "sparkle", -1.0f, 1, -1},
        {"objects/grave.anb", "headStonePoof", -1.0f, 1, -1},
        {"enemies/darkKestrinEffect.anb", "fireBallToBallContact", -1.0f, 1, -1},
        {"enemies/gigaEnchantressFireball.anb", "fireBallToBallContact", -1.0f, 1, -1},
        {"objects/fishingRod.anb", "exclamation", -1.0f, 1, -1},
        {"effects/splashSmall.anb", "splash", -1.0f, 1, -1},
        {"effects/explosionPurple.anb", "break", -1.0f, 1, -1},
        {"effects/plagueOstrelEffects.anb", "teleportExplosion", -1.0f, 1, -1},
        {"HUD/tapBubble.anb", "tap", -1.0f, 1, -1},
        {"battle/lightningBolt.anb", "lightningBoltAngle", -1.0f, 2, -1},
        {"enemies/propellerOstrelHearts.anb", "mediumLong", -1.0f, 2, -1},
        {"enemies/phantomMonaBomb.anb", "phantomMonaExplode", -5.0f, 1, -1},
        {"effects/switchBlockSplash.anb", "splash", -2.0f, 1, -1},
        {"effects/poofs.anb", "omniPoof", -1.0f, 1, -1},
        {"playerCustom/flamePath.anb", "flamePath", 1.25f, 1, -1},
        {"player/midasCoin.anb", "poof", -1.0f, 1, -1},
        {"effects/splashSmallPink.anb", "splash", -1.0f, 1, -1},
        {"effects/poofsDark.anb", "omniPoof", -1.0f, 1, -1},
        {"battle/battlePoof.anb", "omniPoof", -1.0f, 1, -1},
        {"battle/battlePoof.anb", "omniPoof", -1.0f, 1, -1},
        {"playerVorozer/locket.anb", "locketEnergy", -1.0f, -1, -1},
        {"effects/dashSlashableGlow.anb", "downOutro", -1.0f, 1, -1},
        {"effects/redemptionFlames.anb", "dissipate", -1.0f, 1, -1},
    };
    static constexpr int32_t kKindCount = int32_t(sizeof(kKinds) / sizeof(kKinds[0]));

    // Kinds with behaviour of their own.
    static constexpr int32_t kKindSplash = 1;      // settles on the water surface
    static constexpr int32_t kKindFastPoof = 20;   // double speed
    static constexpr int32_t kKindRisingPoof = 25;
    static constexpr int32_t kKindSinkingPoof = 26;
    static constexpr int32_t kKindFlames = 29;     // rises at a speed drawn once

    static constexpr float kDepth = -1.0f;
    static constexpr float kBlinkInterval = 1.0f / 30.0f;
    static constexpr float kFastSpeed = 2.0f;
    static constexpr float kRiseSpeed = 3.0f;   // units per second
    static constexpr float kSinkSpeed = -2.0f;
    static constexpr float kFlamesMinSpeed = 0.05f;
    static constexpr float kFlamesMaxSpeed = 5.0f;
    static constexpr uint32_t kWaterCategory = 256;
    static constexpr float kWaterProbeHalfX = 1.0f;
    static constexpr float kWaterProbeHalfY = 1.0f;
    static constexpr float kWaterProbeHalfZ = 0.5f;

    // Plays the sequence of the bank once; palette may be null.
    AnimEffect(qzEnv* env, const qzVec3& position, const char* anbPath, const char* sequence, qzTexture* palette);
    // One row of the kind table; the kind must lie in [0, kKindCount).
    static AnimEffect* AnimEffectOfKind(qzEnv* env, const qzVec3& position, int32_t kind);

    void Update(float dt) override;
    // Mirrors the entity when the animation follows its scale, else only the animation.
    void FaceLeft();
    // While seconds > 0 the animation is hidden at speed 0 and seconds run down by dt; once they are out
    // it shows again at speed 1 whatever speed it had. Debris pieces wait the same way.
    static void RunHiddenDelay(qzAnimComponent* anim, float& seconds, float dt);

    qzAnimComponent* m_pAnim;
    float m_delay = 0.0f;  // seconds hidden and frozen before it plays
    bool m_blink = false;
    float m_blinkTimer = 0.0f;
    float m_blinkInterval = kBlinkInterval;
    int32_t m_kind = -1;   // -1: built from a bank and a sequence
    float m_riseSpeed = 0.0f;  // units per second up: the flames draw theirs; any kind moves at a speed set

private:
    AnimEffect(qzEnv* env, const qzVec3& position, int32_t kind);
    void Build(const qzVec3& position, const char* anbPath, const char* sequence, qzTexture* palette, int32_t plays,
               float depth);
    void SettleOnWater();
};

// Makes the entity's first animation component turn into a black silhouette while lightning flashes.
void AttachLightningSilhouette(qzEntity* entity);

// out = (a.x b.x, a.y b.y, a.z b.z)
qzVec3& qzVec3MulComponents(qzVec3& out, const qzVec3& a, const qzVec3& b);
