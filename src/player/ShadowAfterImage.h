#pragma once
// A shadow double of its owner: a second sprite that slides out beside the owner, copies the owner's
// animation frame by frame, strikes with the owner's attacks (never for more than 1.0), and flickers between
// two palettes. The armoured hero toggles it with a special move; a boss uses the form without an owner player.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzObject.h"
#include "qzVec3.h"

class Player;
class qzAnimComponent;
class qzEntity;
class qzEnv;
class qzPhysicsCharacter;

class ShadowAfterImage : public qzComponent, public CombatListener {
public:
    enum Mode : int32_t { kModeFollow = 0, kModeSlideOut = 2, kModeSlideBack = 3 };

    static constexpr float kStep = 1.0f / 60.0f;
    static constexpr float kFlickerPeriod = 0.1333f;
    static constexpr float kDistance = 6.4f;
    static constexpr float kDepth = -2.2f;
    static constexpr float kTurnSpeed = 6.5f;   // side per second while following
    static constexpr float kSlideSpeed = 3.0f;  // side per second sliding out or back
    static constexpr float kHealth = 256.0f;
    static constexpr float kMaxDamage = 1.0f;
    static constexpr uint32_t kMirroredHitFlags = 0x48000000u;
    static constexpr uint32_t kNameCodeFreshIds = 176;
    static constexpr int32_t kPropertyOwnerArmoured = 0;  // reads "shadowOstrel": sit out frames without it
    static constexpr int32_t kPropertyOther = 1;          // reads "shadowExclude": sit out frames with it
    // Treasure collecting: the box above the shadow, and how many pickups of each type are looked at.
    static constexpr float kCollectRise = 1.6f;
    static constexpr float kCollectHalfX = 1.6f;
    static constexpr float kCollectHalfY = 3.2f;
    static constexpr float kCollectHalfZ = 1.6f;
    static constexpr uint32_t kCollectExamined = 24;

    // A hero's shadow: the owner's sprite, combat block and controller.
    ShadowAfterImage(const char* bankPath, Player* owner, CombatCore* ownerCombat, qzPhysicsCharacter* ownerPhysics,
                     qzEnv* env, qzAnimComponent* ownerAnim);
    // The boss form: no owner player.
    ShadowAfterImage(const char* bankPath, qzEntity* owner, CombatCore* ownerCombat, qzPhysicsCharacter* ownerPhysics,
                     qzEnv* env, qzAnimComponent* ownerAnim);
    ~ShadowAfterImage() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    virtual void SetEnabled(bool on);

    void PlayOwnSequence(const char* name);
    // The shadow strikes with its body from now on and can be struck.
    void StartFadeOut();
    // Sets the shadow's palette row now.
    void SetPalette(int32_t row);
    // At its side and striking.
    bool IsOut() const;

    // Sends the pickups in the box above the shadow to their collect state for the owner.
    void CollectTreasure();

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    qzEnv* m_pEnv;
    qzAnimComponent* m_pOwnerAnim;
    qzAnimComponent* m_pAnim = nullptr;
    uint8_t m_enabled = 0;
    uint8_t m_paletteLocked = 0;
    uint8_t m_frameVisible = 1;
    uint8_t m_animDriven = 0;
    int32_t m_mode = kModeFollow;
    uint8_t m_ownSequence = 0;
    float m_stepTimer = 0.0f;
    float m_lifeTimer = 0.0f;
    float m_side = 0.0f;
    Player* m_pOwnerPlayer;
    qzEntity* m_pOwner;
    CombatCore m_combat{this};
    CombatCore* m_pOwnerCombat;
    uint32_t m_lastAttackId = 0;
    float m_flickerTimer = 0.0f;
    float m_distance = kDistance;
    uint8_t m_collecting = 0;
    int32_t m_propertyMode;
    qzPhysicsCharacter* m_pOwnerPhysics;
    int32_t m_paletteA = 0;
    int32_t m_paletteB = 0;
    uint8_t m_fading = 0;
    uint8_t m_struckWhileFading = 0;
    int32_t m_palette = -1;  // the row shown, -1 none set

private:
    void Build(const char* bankPath);
    void Step(float dt);
    void MirrorAttack();
    bool OwnerGrounded() const;
};
