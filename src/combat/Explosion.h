#pragma once
// A one-shot blast: an animation of one of 24 kinds, optionally damaging through its own combat core,
// optionally delayed (hidden, frozen and harmless until the delay runs out) and optionally blinking. The
// spawn functions lay out rings, crosses and rows of explosions with staggered delays; each adds its
// explosions to the environment's root entity.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzParticleEmitter.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;

class Explosion : public qzEntity, public CombatListener {
public:
    struct Kind {
        const char* bank;
        const char* sequence;
    };
    static constexpr Kind kKinds[] = {
        {"effects/explosionSmall.anb", "Default"},
        {"effects/explosionSmall.anb", "Default"},
        {"effects/poisonExplode.anb", "Default"},
        {"effects/bombPillar.anb", "bombExplode"},
        {"effects/bombPillar.anb", "bombExplodeCascade"},
        {"effects/bombPillar.anb", "bombExplodeRep2"},
        {"effects/plagueExplosion.anb", "bombExplosion"},
        {"effects/plagueExplosion.anb", "bombExplosion"},
        {"effects/poisonExplode.anb", "UpgradeBomb"},
        {"playerPlague/component.anb", "component3"},
        {"effects/plagueOstrelEffects.anb", "teleportExplosion"},
        {"playerPlague/clusterExplosion.anb", "Default"},
        {"effects/explosionPurple.anb", "breakLargeAtk"},
        {"effects/poisonExplode.anb", "UpgradeBomb"},
        {"objects/lightningBall.anb", "lightningBallExplosion"},
        {"playerPlague/miniExplosions.anb", "mini1"},
        {"playerPlague/miniExplosions.anb", "mini2"},
        {"effects/flareoExplosion.anb", "Default"},
        {"effects/flareoExplosionVorozer.anb", "Default"},
        {"effects/earthRazer.anb", "explosion"},
        {"effects/earthRazer.anb", "explosion3Rep"},
        {"effects/moneyPoof.anb", "small"},
        {"playerKing/cardBottle.anb", "burst"},
        {"playerKing/cardBottle.anb", "burst2"},
    };
    static constexpr int32_t kKindCount = int32_t(sizeof(kKinds) / sizeof(kKinds[0]));

    static constexpr uint32_t kObjectType = 225;  // EXPLOSION
    static constexpr float kDepth = -1.0f;
    static constexpr float kDeepDepth = 0.9f;    // kinds 5 and 19
    static constexpr int32_t kPurpleKind = 13;   // drawn with kPurplePalette
    static constexpr int32_t kPurplePalette = 287;
    static constexpr int32_t kFirstPlayerBombKind = 7;  // 7 to 13: the alchemist's bombs
    static constexpr int32_t kLastPlayerBombKind = 13;
    static constexpr float kBlinkInterval = 1.0f / 60.0f;
    // The attack id every follower of a cross carries (the global counter starts at 1).
    static constexpr uint32_t kFollowerAttackId = 0;
    static constexpr uint32_t kNameCodeDoubleBomb = 227;
    static constexpr uint32_t kNameCodeQuadBomb = 228;
    static constexpr uint32_t kNameCodeBigBlast = 219;   // spawned columns and crosses drawn twice as large
    static constexpr uint32_t kNameCodeHugeBlast = 220;  // four times
    static constexpr int32_t kSoundBurst = 199;
    static constexpr int32_t kSoundBurstLast = 200;

    static const HitDesc kAttack;
    static const HitDesc kHalfAttack;

    // The team mask a damaging explosion of the kind strikes.
    static uint32_t AttackMaskOfKind(int32_t kind);

    // A kind outside 0 to 23 is fatal. The caller adds it to the environment's root entity.
    Explosion(qzEnv* env, const qzVec3& position, int32_t kind, bool damaging, float delay, bool halfDamage,
              int32_t playerIndex);
    ~Explosion() override = default;

    void Update(float dt) override;

    // The alchemist's bomb: strikes enemies and hittable objects rather than players.
    void MakePlayerBomb();
    void SetAttackPlayerIndex(int32_t index) { m_combat.SetAttackPlayerIndex(index); }
    // Pushes along x whatever way the explosion faces.
    void SetKnockback(float x);
    void Hide();

    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    float m_delay;             // seconds hidden, frozen and harmless
    float m_blinkTimer = -1.0f;  // -1: no blinking
    int32_t m_soundEvent = -1;   // played when the delay ends; -1 none
    qzSoundEmitter m_sound;
    int32_t m_kind;
    bool m_bDamaging;

    // Five kind-0 explosions, a cross of four with staggered delays and one at the point; they strike a target
    // once between them. Without strikeEnemies they leave enemies alone.
    static void SpawnBombCross(qzEnv* env, const qzVec3& position, bool damaging, bool halfDamage,
                               int32_t playerIndex, bool strikeEnemies);
    // A harmless ring of four and one at the point; offset is added to every animation's offset.
    static void SpawnForAlchemist(qzEnv* env, const qzVec3& position, int32_t kind, const qzVec3& offset);
    // A column of count kind-7 player bombs going up, one frame apart; offset is added to every animation's offset.
    static void SpawnForFish(qzEnv* env, const qzVec3& position, int32_t count, int32_t playerIndex,
                             bool strikeEnemies, const qzVec3& offset = qzVec3());
    // Six blinking explosions on a circle and one at the point.
    static void SpawnBarrelExplosion(qzEnv* env, const qzVec3& position, int32_t kind, bool damaging,
                                     int32_t playerIndex);
    // Eight kind-9 explosions on an ellipse and one at the point, sharing one attack id: the first one's, or
    // attackId when it is not 0.
    static void SpawnComponentRing(qzEnv* env, const qzVec3& position, uint32_t attackId = 0);
    // Three at the point and three rings of six, 21 in all; offset is added to every animation's offset.
    static void SpawnPlayerBurst(qzEnv* env, const qzVec3& position, int32_t kind, int32_t playerIndex,
                                 float directionX, const qzVec3& offset);
    static void SpawnMapBurst(qzEnv* env, const qzVec3& position);
    static void SpawnMapBurstLarge(qzEnv* env, const qzVec3& position);
    // A cross of 4 count + 1; nothing when count has kNoDelayedCross.
    static void SpawnDelayed(qzEnv* env, const qzVec3& position, int32_t kind, uint32_t count, int32_t playerIndex);
    static constexpr uint32_t kNoDelayedCross = 0x20000000;
    // A 3 by 3 grid over half extents (w, h) in a shuffled order.
    static void SpawnCardBurst(qzEnv* env, const qzVec3& position, float w, float h, bool damaging,
                               bool pierce);

private:
    static Explosion* Add(qzEnv* env, const qzVec3& position, int32_t kind, bool damaging, float delay,
                          bool halfDamage, int32_t playerIndex);
    void ShareAttackId(const Explosion* first);
    void JoinFollowers();
    void ScaleByNameCodes();
};

// The animation-renderer module of a particle recipe: frame mode 0, 24 frames per second, every other field
// cleared.
struct ParticleAnimSetup {
    ParticleAnimSetup();
    qzParticleModule m_module;
};
