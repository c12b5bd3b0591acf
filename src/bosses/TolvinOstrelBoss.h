#pragma once
// The armoured hero fought as a boss (TOLVIN_OSTREL_BOSS, 194), with the hero's whole move set: run, jump, dig
// slash, down thrust, propeller dagger, phase locket, flare wand, anchor, chaos orb, war horn and a healing
// drink. Its brain (Think) runs at the end of every state update and turns targets
// and an attack mode into state requests; its defeat (TolvinOstrelBossDefeat.cpp) gets up once more for a last
// charge slash that strikes the hero down. Scenes use the same hero as a scripted actor: the armory battle and
// the raised-camera trigger park it in standby (16), the ending vignette as an ally (17); they set m_bScripted
// and steer it through m_scriptTarget.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Projectile.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "tables/NamedSoundEvents.h"
#include "objects/SilhouetteComponent.h"
#include "player/PlayerSpawnSlots.h"
#include "combat/LayerPalettePulse.h"
#include "heroes/PlagueBlockManager.h"
#include "qzBox.h"
#include "qzTween.h"

class PaletteAnimComponent;
class qzPhysicsCharacter;
class qzTexture;

// The alchemist's block grid over the boss room, as the boss reads it: free cells per column from the top
// (cells 1.6 square, the grid's top 4.8 below the room top), the columns an area spans, the grid's refresh and
// whether a block broke since the fight began. The grid's owner connects it; without one the boss never climbs.
class TolvinBlockGrid {
public:
    virtual ~TolvinBlockGrid() = default;
    // Writes up to maxColumns counts; answers the grid's column count.
    virtual int32_t CountFreeRows(int32_t* freeRows, int32_t maxColumns) const = 0;
    virtual void GetColumnSpan(const qzVec3& centre, const qzVec3& halfExtent, int32_t& first, int32_t& last) const = 0;
    virtual void RefreshBlocks() = 0;
    virtual bool WasBlockLost() const = 0;
};

// The alchemist's block field read as the boss's grid.
class PlagueBlockGrid final : public TolvinBlockGrid {
public:
    explicit PlagueBlockGrid(PlagueBlockManager* manager) : m_pManager(manager) {}
    int32_t CountFreeRows(int32_t* freeRows, int32_t maxColumns) const override;
    void GetColumnSpan(const qzVec3& centre, const qzVec3& halfExtent, int32_t& first, int32_t& last) const override {
        m_pManager->GetColumnRange(centre, halfExtent, first, last);
    }
    void RefreshBlocks() override { m_pManager->RefreshBlocks(); }
    bool WasBlockLost() const override { return m_pManager->HasLostBlock(); }

private:
    PlagueBlockManager* m_pManager;
};

// The lab's background layers "bossBG1" to "bossBG5" set up to pulse (resting on swap 2, pulsing through 0 and 1);
// answers how many the level has.
int32_t SetUpBossLayerPulse(LayerPalettePulse& pulse, qzEnv* env);
// The controller light of a broken-block flash: magenta at 0, the default colour at 1.
uint32_t MagentaFlashColour(float v);

class TolvinOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 194;
    static constexpr const char* kBank = "player/TolvinOstrelBoss.anb";
    static constexpr const char* kActorBank = "player/TolvinOstrelActor.anb";
    static constexpr const char* kFieldTileBank = "objects/plagueBlockSmall.anb";
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 40.0f;
    static constexpr float kGravity = -96.0f;
    static constexpr float kRunSpeed = 9.75f;
    static constexpr float kBlinkAfterHurt = 0.5f, kDrinkProtection = 1.2f, kPhaseTime = 2.0f;
    static constexpr float kQuickHitGap = 1.0f;
    static constexpr int32_t kUnblockableKind = 15;
    static constexpr int32_t kChallengeMode = 3;
    enum : int32_t {
        kStateIdle = 1,
        kStateDefeated = 4,
        kStateSeated = 5,
        kStateEnterLeap = 6,
        kStatePaused = 7,
        kStatePausedBase = 8,
        kStateParkedAbove = 10,
        kStateDropIn = 11,
        kStateKnockedAway = 12,
        kStateKnockedLanded = 13,
        kStateStandby = 16,
        kStateAllyStrike = 17,
        kStateWaiting = 18,
        kStateIntroSetup = 19,
        kStateIntroDialogue = 20,
        kStateReveal = 21,
        kStateStartBattle = 22,
        kStateEntryLeap = 23,
        kStateEntryFall = 24,
        kStateBeginFight = 25,
        kStateJump = 26,
        kStateAirRise = 27,
        kStateFall = 28,
        kStateRun = 29,
        kStateSkid = 30,
        kStateDigSlash = 31,
        kStateAirDigSlash = 32,
        kStateDownThrust = 33,
        kStatePropeller = 34,
        kStatePropellerOutro = 35,
        kStatePhaseOut = 36,
        kStateWandShot = 37,
        kStateAnchorThrow = 38,
        kStateChaosOrb = 39,
        kStateDrink = 40,
        kStateHornBlow = 41,
        kStateHurt = 42,
        kStateDefeatedDown = 43,
        kStateGetUp = 44,
        kStateChargeApproach = 45,
        kStateChargeRelease = 46,
        kStateFinalStrike = 47,
        kStateAftermath = 48,
        kStateStageEnd = 49,
    };
    // Attack intention bits of the brain.
    enum : uint32_t {
        kIntentMelee = 0x1,
        kIntentHop = 0x2,
        kIntentApproach = 0x4,
        kIntentJumpAttack = 0x8,
        kIntentDownThrust = 0x10,
        kIntentOrbs = 0x20,
        kIntentWand = 0x40,
        kIntentAnchorArmed = 0x100,
        kIntentBarrage = 0x200,
        kIntentRetreat = 0x400,
    };
    // Movement and action bits of m_stateFlags.
    enum : uint32_t {
        kFlagRunToTarget = 0x1,
        kFlagSkidToTurn = 0x2,
        kFlagFallWhenDone = 0x4,
        kFlagInterruptible = 0x8,
        kFlagIntentions = 0x10,
        kFlagGroundSpeed = 0x80,
        kFlagAirControl = 0x100,
        kFlagJumpHold = 0x200,
        kFlagNoAirTurn = 0x400,
    };
    static constexpr int32_t kSoundBounce = NamedSoundEvents::Id("EFFECT_PLAYER_BOUNCE");
    static constexpr int32_t kSoundPhaseWarn = NamedSoundEvents::Id("EFFECT_PLAYER_PHASELOCKET_WARN");
    static constexpr int32_t kSoundPhaseEnd = NamedSoundEvents::Id("EFFECT_PLAYER_PHASELOCKET_END");
    static constexpr int32_t kSoundOwnDie = NamedSoundEvents::Id("EFFECT_PLAGUEOSTREL_DIE");
    static constexpr int32_t kSoundHurt = NamedSoundEvents::Id("EFFECT_PLAYER_HURT");
    static constexpr int32_t kSoundDie = NamedSoundEvents::Id("EFFECT_PLAYER_DIE");
    static constexpr int32_t kSoundLand = NamedSoundEvents::Id("EFFECT_PLAYER_LAND");
    static constexpr int32_t kSoundJump = NamedSoundEvents::Id("EFFECT_PLAYER_JUMP");
    static constexpr int32_t kMusicBoss = NamedSoundEvents::Id("PLAGUE_MUSIC_BOSS_TOLVINOSTREL");
    static constexpr int32_t kSoundSlash = NamedSoundEvents::Id("EFFECT_PLAYER_SLASH");
    static constexpr int32_t kSoundPropeller = NamedSoundEvents::Id("EFFECT_PLAYER_PROPELLER_DAGGER_THRUST");
    static constexpr int32_t kSoundPropellerFlip = NamedSoundEvents::Id("EFFECT_PLAYER_PROPELLER_DAGGER_FLIP");
    static constexpr int32_t kSoundPhaseUse = NamedSoundEvents::Id("EFFECT_PLAYER_PHASELOCKET_USE");
    static constexpr int32_t kSoundAnchor = NamedSoundEvents::Id("EFFECT_PLAYER_THROW_ANCHOR");
    static constexpr int32_t kSoundCoin = NamedSoundEvents::Id("EFFECT_PICKUP_COIN");
    static constexpr int32_t kSoundMagic = NamedSoundEvents::Id("EFFECT_PICKUP_MAGIC");
    static constexpr int32_t kSoundHorn = NamedSoundEvents::Id("EFFECT_PLAYER_HORN");
    static constexpr int32_t kSoundChargeReady = NamedSoundEvents::Id("EFFECT_PLAYER_CHARGE_READY");
    static constexpr int32_t kSoundChargeSlash = NamedSoundEvents::Id("EFFECT_PLAYER_CHARGE_SLASH");
    static constexpr int32_t kSoundOrb = NamedSoundEvents::Id("EFFECT_WIZARD_FIRE");
    static constexpr int32_t kSoundReveal = NamedSoundEvents::Id("EFFECT_EXPLODE_MEDIUM");
    static const HitDesc kConstructHit, kContactHit, kDigSlashHit, kDigSlashLateHit, kDownThrustHit, kPropellerHit,
        kHornHit, kChaosOrbHit, kAnchorHit;
    static ProjectileDesc AnchorDesc();
    static ProjectileDesc ChaosOrbDesc();

    // node may be null (scenes); without it the intro is not skipped and nothing is written back.
    TolvinOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~TolvinOstrelBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t response) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // Scenes hide the sprite until their script shows it.
    void HideSprite();
    // The state a request waits for, else the current one.
    int32_t RequestedState() const {
        return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
    }
    bool IsSpriteHidden() const;
    void SetVelocityX(float x);
    qzVec3 GetVelocity() const;
    void FaceTowardPlayerInRoom();
    void ReturnToNeutral();
    bool IsFalling() const;
    bool IsGrounded() const;
    // The brain, run at the end of every state update.
    void Think();
    // The first lit bomb, explosion chain, projectile or tracer within reach; writes its object type.
    bool FindThreat(uint32_t& type);
    bool FindIncomingBomb(float& x);
    void ChooseAttackMode();
    // An explosion in its state 5 that the boss faces, within 6.4 across and 4.8 up or down.
    bool IsExplosionAhead();
    bool IsAhead(const qzVec3& point) const;
    // Background layers pulse and the controller lights flash magenta (outside the round table).
    void StartBackgroundPulse();

    PlayerSpawnSlots m_spawnSlots;
    uint32_t m_stateFlags = 0;
    BossDeathFlash m_deathFlash;
    Knockback m_knockback;
    SilhouetteComponent m_silhouette;
    qzVec3 m_homePos;
    qzBox m_room;
    bool m_bActorBank = false;
    bool m_bRoundTable = false;
    bool m_bLayerPulse = false;
    bool m_bSkipIntro = false;
    bool m_bFightActive = false;
    bool m_bIntroStarted = false;
    bool m_bDefeated = false;
    bool m_bScripted = false;
    bool m_bStandby = false;
    bool m_bAlly = false;
    bool m_bDigSlashActive = false;
    uint8_t m_propellerBounces = 0;
    float m_phaseTime = 0.0f, m_blinkTime = 0.0f, m_blinkStep = 0.0f, m_drinkTime = 0.0f;
    float m_timeSinceHurt = 0.0f;
    int32_t m_quickHits = 0;
    float m_campX = 0.0f, m_campTime = 0.0f;
    float m_jingleTime = 0.0f;
    bool m_bCelebrating = false;
    bool m_bFanfarePlayed = false;
    bool m_bVictoryWait = true;  // the defeat waits for the hero's victory pose
    bool m_bDownPlayed = false;  // the defeat's "death" pose ran once
    bool m_bLanded = false;      // the defeat's first landing
    float m_twitchA = 0.0f, m_twitchB = 0.0f;
    float m_chargeHold = 0.0f;  // time the charge has stood within reach of the hero
    LayerPalettePulse m_layerPulse;
    qzTween m_lightTween;
    bool m_bLightTween = false;
    uint8_t m_noteCount = 0;
    float m_noteTime = 0.0f;
    float m_hornTime = -1.0f;  // time since the horn's blast began; below 0 before it
    // The alchemist's block field over the boss room (tiles only where the boss fights in its own bank) and the
    // grid the boss reads; null: no grid, nothing climbed or refreshed.
    PlagueBlockManager m_blockField;
    PlagueBlockGrid m_fieldGrid{&m_blockField};
    TolvinBlockGrid* m_pBlockGrid = nullptr;
    qzPhysicsComponent* m_pLidBox = nullptr;
    PaletteAnimComponent* m_pPaletteAnim = nullptr;  // owned; null while no palettes are loaded
    qzAnimComponent* m_pTableAnim = nullptr;  // at the round table: the hero eating at its seat  // closes the room's top during the fight

    // The brain's members.
    float m_deflectClock = 0.0f;
    int32_t m_quickDeflects = 0;
    float m_dodgeHold = 0.0f;
    float m_wanderX = 0.0f;
    float m_wanderPause = 0.0f;
    bool m_bHasWanderPoint = false;
    float m_wanderRefresh = 2.0f;
    float m_meleeCooldown = 0.0f;
    float m_markerWait = 0.0f;
    bool m_bArrived = true;
    qzVec3 m_scriptTarget;  // the zero vector: none
    int32_t m_attackMode = -1;
    float m_modeTime = 0.0f;
    int32_t m_modeCount = 0;
    float m_actionTime = 0.0f;
    float m_moveHold = 0.0f;
    bool m_bPhaseTwo = false;
    uint32_t m_intent = kIntentMelee;
    qzVec3 m_playerMemory;
    float m_playerMemoryTime = 0.0f;
    int32_t m_moveMode = 1;
    int32_t m_prevMoveMode = 1;
    qzVec3 m_holdPoint;
    float m_stepHeight = 0.0f;
    float m_airTurnCooldown = 0.0f;
    float m_jumpHoldTime = 0.0f;
    float m_thrustJumpTime = 0.0f;  // the jump's hold time as the down thrust began
    bool m_bHoldWanted = false;
    bool m_bWallBlocked = false;  // this frame the boss pushes into a wall on the target's side

    // The single current instance (null when none); the friendly companion's rival scan reads it.
    static inline TolvinOstrelBoss* s_pInstance = nullptr;

private:
    qzPhysicsCharacter* Body() const;
    void SetGravity(float g);
    void SetPalette(const char* path);
    static qzTexture* PaletteByPath(const char* path);
    void SetVelocityY(float y);
    void Decelerate(float rate);
    void SetAttack(const HitDesc& desc);
    void Play(const char* sequence, int32_t loops = -1, bool restart = false);
    bool SequenceOver() const;
    void SetUpLayerPulse();
    void CreateTableAnim(const qzVec3& position);
    void EnterDefeat();
    void EnterDefeatState(int32_t state);
    void UpdateDefeatState(int32_t state, float t);
    void HoldMoneyBags(bool stop);
    void SendMoneyBagsToCollect();
    void ThrowTowardCameraCentre(qzPhysicsCharacter* body);
    float Forward() const { return IsFacingRight() ? 1.0f : -1.0f; }
    void LandThrownPlayer(Player* player);
    // After a float in the air: neutral over ground within 2.0 below, else the fall.
    void SettleByGroundRay();
    void UpdateHorn();
    void BindBossBar(float timing);
    void UpdateLightTween(float dt);
    void BeginFight();
    void UpdatePreamble(float dt);
    float HealthRatio() const { return m_combat.GetHealthRatio(); }
    void EnterThrow(int32_t state);
    void ThrowSpark();
    void ThinkPressure(Player* player);
    void ThinkJumpAttack(Player* player);
    void ThinkRanged(Player* player, float dt);
    qzVec3 RetreatPoint(const qzVec3& player, float back) const;
    void HoldAt(const qzVec3& point, float seconds);
    void EndModeIn(float seconds);
    qzVec3 Target(Player* player);
    float WanderTarget(const qzVec3& player);
    float WanderPoint(const qzVec3& player, float nearTiles, float farTiles, bool flipOutsideMiddle) const;
    qzVec3 ScriptedTarget();
    void ThinkMelee(Player* player);
    void ThinkClimb(Player* player, const qzVec3& target);
};
