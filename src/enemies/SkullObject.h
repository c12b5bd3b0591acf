#pragma once
// A loose head: lies around, is knocked about by the heroes and, once struck, flies as a projectile that hurts
// enemies until it lands. Levels place it (SKULL_OBJECT, 132; "TYPE" may make it heavy or unbreakable), the
// skeleton leaves its head as one, the super skeleton's pit head carries its treasure out of a pit, and a town
// character throws its paper with it. Whatever built it, it counts as SKELETON_HEAD (179), which caps heads.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzSoundEmitter.h"
#include "stage/LevelObject.h"

class DeathDrop;
class SilhouetteComponent;
class qzAnimComponent;
class qzPhysicsCharacter;

class SkullObject : public LevelObject, public CombatListener {
public:
    enum : int32_t { kKindPlain = 0, kKindHeavy = 1, kKindUnbreakable = 2, kKindPaper = 3, kKindPitHead = 4 };
    static constexpr int32_t kNodePalette = 48;
    static constexpr int32_t kUnbreakablePalette = 33;
    static constexpr uint32_t kObjectType = 179;
    static constexpr uint32_t kEnemyMask = 2;
    static constexpr int32_t kSoundBounce = 374;
    static constexpr int32_t kSoundShatter = 131;
    static constexpr int32_t kMaxWallBounces = 4;  // the fifth shatters it
    static constexpr float kPitHeadLife = 2.75f;
    static constexpr uint32_t kDeadlyCategory = 0x20;

    // With a spawn node the palette is 48 and "TYPE" may set the kind; a placed skull starts at rest, a dropped
    // one hops away. The caller adds it to the root entity.
    SkullObject(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t facingLeft, int32_t palette,
                int32_t kind);
    ~SkullObject() override;

    void Update(float dt) override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    void Shatter();
    // The head a killed body leaves must not take the blow that killed it.
    void CopyDamageTimeouts(const CombatCore& from);
    bool IsArmed() const { return m_combatCore.GetAttackMask() != 0; }

    float m_sinkMarkY = 0.0f;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combatCore;
    qzSoundEmitter m_sound;
    int32_t m_bounceCount = -1;  // -1 until struck, then wall bounces
    qzVec3 m_lastVelocity;
    SilhouetteComponent* m_pSilhouette = nullptr;
    int32_t m_facingLeft;
    int32_t m_palette;
    int32_t m_kind;
    uint16_t m_dropValue = 0;  // the pit head's treasure, set by its creator
    bool m_hasDropped = false;
    DeathDrop* m_pDrop = nullptr;

private:
    void Launch(float speedX, float speedY, const HitInfo& hit);
    void Sink();
};
