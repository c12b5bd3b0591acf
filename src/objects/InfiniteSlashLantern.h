#pragma once
// Built by the object factory for INFINITE_SLASH (246), and without a node by the reaper-rival boss: a lantern a
// hero may strike again and again. It hangs still, hangs on a chain, or swings on a chain in step with every
// lantern of the same phase, or floats and patrols on water; a breakable one cracks over three hits and lets its fire drop fall. Goo attacks
// coat it for a few seconds, and kind 27 lets a named platform pass the hero for a moment.
#include <cstdint>
#include <memory>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class PathMotionComponent;
class SilhouetteComponent;
class WaterDetector;
class qzAnimComponent;
class qzPhysicsCharacter;

class InfiniteSlashLantern : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Idle = 0, kState_GetHit = 1, kState_Broken = 2 };
    static constexpr const char* kBank = "objects/infiniteSlashLantern.anb";
    static constexpr const char* kCrackedBank = "objects/infiniteSlashLanternCracked.anb";
    static constexpr const char* kWaterBank = "objects/infiniteSlashLanternWater.anb";
    static constexpr const char* kGooBank = "objects/infiniteSlashLanternGoo.anb";
    static constexpr uint32_t kMaxChainPieces = 20;
    static constexpr uint32_t kMaxLinks = kMaxChainPieces - 1;  // the top piece takes the last slot
    static constexpr float kTile = 1.6f;
    static constexpr float kLinkSpacing = 0.6f;
    static constexpr float kBreakableHealth = 3.0f;
    static constexpr float kPi = 3.14159265358979f;
    static constexpr float kAngledBelow = 4.24115f, kAngledAbove = 5.183628f;  // 1.35 pi and 1.65 pi
    static constexpr float kGooBlinkFrom = 4.25f, kGooFastBlinkFrom = 5.0f, kGooEnd = 5.5f;
    static constexpr float kGooBlink = 0.2f, kGooFastBlink = 0.15f;
    static constexpr float kCheatPlatTime = 0.2f;
    static constexpr uint32_t kPassThroughBit = 0x200000;  // bit 21 of the platform body's behaviour flags
    static constexpr uint32_t kStoryBitNoBreak = 21;

    // Its own path motion, outside its component list (null without a path).
    PathMotionComponent* GetPathMotion() const { return m_pathMotion; }
    static constexpr int32_t kHitSound = 683;
    static constexpr int32_t kBreakSound = 151;
    static constexpr uint32_t kWaterCategory = 0x100;
    static constexpr uint32_t kWaterBodyMask = 0x82c7;
    static constexpr float kWaterRaise = 0.8f;  // a lantern built in water starts this far up
    static constexpr float kFloatBelow = 0.3f, kFloatAbove = 0.1f;  // the band about the surface where it floats
    static constexpr float kAirFall = -64.0f, kWaterSink = 10.0f, kWaterSpeedLimit = 10.0f;
    static constexpr float kRecoilSpeed = 15.0f, kRecoilBrake = 25.0f, kRecoilTime = 0.6f;
    static constexpr float kBounceSpeed = 0.5f, kBounceBrake = 25.0f;
    static constexpr float kSplashesAfter = 0.25f;
    // Palettes by the highest of story bits 20/19, 18, 17 that is set: intact and already broken.
    struct PaletteRow {
        uint32_t storyMask;
        int32_t intact;
        int32_t broken;
    };
    static constexpr PaletteRow kPalettes[] = {
        {(1u << 20) | (1u << 19), 568, 565},
        {1u << 18, 565, 566},
        {1u << 17, 566, 567},
        {0u, 567, 567},
    };

    // A null node gives every default: a still lantern that never breaks.
    InfiniteSlashLantern(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~InfiniteSlashLantern() override;

    // Follows a world shift: the anchor, the chain top and the path move with the world.
    void Translate(const qzVec3& offset) override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    qzAnimComponent* GetAnim() const { return m_anim; }
    qzPhysicsCharacter* GetBody() const { return m_body; }
    WaterDetector* GetWaterDetector() const { return m_waterDetector; }
    qzAnimComponent* GetLink(uint32_t slot) const { return slot < kMaxChainPieces ? m_chainLinks[slot] : nullptr; }
    CombatCore& GetCombat() { return m_combat; }
    const qzStateMachine& GetStateMachine() const { return m_stateMachine; }

    uint32_t m_linkCount = 0;
    float m_chainHeight = 3.0f;
    float m_swingWidth = 5.0f;
    float m_swingHeight = 0.0f;
    float m_swingRise = 0.5f;  // SWING_HEIGHT
    qzTween m_swingTween;
    float m_halfCycle = 1.5f;
    float m_swingFrom = kPi, m_swingTo = 2.0f * kPi;
    float m_swingAngle = 1.5f * kPi;
    float m_swingAmplitude = 1.0f;
    bool m_angled = false;
    float m_phaseOffset = 0.0f;
    qzVec3 m_chainTop;
    qzVec3 m_anchor;
    bool m_hasChain = false;
    bool m_isWater = false;
    bool m_isGoo = false;
    bool m_isBreakable = false;
    bool m_halfTile = false;
    bool m_chainBack = false;
    bool m_blockResponse = true;
    bool m_hittable = true;
    bool m_sparkOnHit = false;
    float m_sparkDir = 0.0f;
    float m_knockDir = -1.0f;
    float m_gooTimer = 0.0f;
    const char* m_cheatPlatName = nullptr;  // the level's text
    qzEntityRef m_cheatPlat;
    float m_cheatPlatTimer = 0.0f;
    float m_patrolWidth = 0.0f;
    float m_patrolTime = 8.0f;
    float m_patrolTimer = 0.0f;
    float m_lifeTime = 0.0f;
    bool m_bossSpawned = false;
    int32_t m_palette = -1;

private:
    void ReadKeys(const qzSpawnPoint* node);
    void BuildChain();
    void UpdateCheatPlat();
    void UpdateGoo();
    void UpdatePath();
    void BuildWaterBody();
    void UpdateWater();
    void SetRecoil(float speed, float acceleration);
    void UpdateSwing();
    void PlaceChain();
    void SwapBank(const char* bank);
    void PlayIdle();
    const char* NormalBank() const;

    qzAnimComponent* m_anim = nullptr;
    qzAnimComponent* m_gooBankHolder = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    qzPhysicsCharacter* m_body = nullptr;         // WATER only
    WaterDetector* m_waterDetector = nullptr;     // WATER only; owned by the entity
    SilhouetteComponent* m_silhouette = nullptr;  // WATER only; owned by the entity
    PathMotionComponent* m_pathMotion = nullptr;  // owned; updated by the lantern itself
    qzAnimComponent* m_chainLinks[kMaxChainPieces] = {};
    qzVec3 m_pathOffset;
};
