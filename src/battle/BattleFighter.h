#pragma once
// The base of every versus fighter: a player with the versus damage rule (any ordinary hit costs one heart, 100
// or more is a finishing blow), hurt launches, knock-out credit for the last attacker, the knock-out and respawn
// sequence, team hit masks, the pre-attack flash that ends post-hurt invulnerability, gems dropped on death and
// the random-input mode. A fighter numbers its own moves from 74 and answers StartSpecialMove.
#include <cstdint>

#include "battle/BattleManager.h"
#include "combat/Knockback.h"
#include "player/Player.h"

class HealthHUD;
class PaletteAnimComponent;
class PlayerTrail;
class qzAnimInstanced;

class BattleFighter : public Player {
public:
    // States the base adds to the player's 0 to 71; fighters number theirs from kFirstMoveState.
    enum : int32_t { kStatePreAttackFlash = 72, kStateIntroPose = 73, kFirstMoveState = 74 };
    enum : int32_t { kStateHurt = 8, kStateHurtPushed = 9, kStateStunned = 14, kStateKnockedOut = 17,
                     kStateKnockedOutGround = 18, kStateDeadBlink = 23, kStateRespawnDrop = 34,
                     kStateIntroWait = 31 };
    // Move kinds of StartSpecialMove.
    enum : int32_t { kMoveAttack = 0, kMoveSpecial = 1, kMoveDown = 2 };
    static constexpr float kHeartDamage = 2.0f;
    static constexpr float kFinishingDamage = 100.0f;
    static constexpr float kRespawnDelay = 4.2f;
    static constexpr float kSuddenDeathRespawnDelay = 0.5f;
    static constexpr float kAttackerMemory = 6.0f;
    static constexpr float kGroundedForgetBelow = 5.0f;
    static constexpr float kStunTime = 3.25f;
    static constexpr float kMashStep = 0.1f;
    static constexpr float kFlashTime = 1.0f / 15.0f;
    static constexpr float kShowTime = 3.0f;
    static constexpr float kFlyerFlash = 2.0f;
    static constexpr float kSettleTime = 0.15f;
    static constexpr float kKnockOutGravity = -96.0f;
    static constexpr float kFallCap = -34.0f;
    static constexpr int32_t kGemValue = 50;
    // The overhead displays.
    static constexpr float kHealthShowTime = 2.0f;
    static constexpr int32_t kHudInstances = 20;
    static constexpr int32_t kCrownPalette = 544;
    static constexpr int32_t kCrownEffect = 21;
    static constexpr int32_t kFlashPalette = 9;
    static constexpr float kFlashPhaseRate = 0.75f;
    static constexpr float kClashStop = 0.2333f;
    static constexpr int32_t kClashEffect = 16;
    static constexpr int32_t kSoundClash = 0x17d;
    // The dig slash the armoured fighters share.
    static constexpr uint32_t kDigSlashFlags = 0x2c00080u;
    static constexpr uint32_t kDigSlashAirFlags = 0x1c90080u;
    static constexpr float kDigSlashSoundTime = 1.0f / 12.0f;
    static constexpr float kDigSlashSlowdown = 39.0f;
    static constexpr int32_t kSoundDigSlash = 0x138;
    static constexpr int32_t kSoundStrikeBounce = 0x136;

    BattleFighter(const char* className, tqEnv* env, qzSpawnPoint* point, const char* bank,
                  const BattleFighterDesc& desc, int32_t slot, const qzVec3& position, const qzVec3& size,
                  int32_t paletteId);
    ~BattleFighter() override;

    BattleFighter* AsBattleFighter() override { return this; }
    // Kind 0 the attack press, 1 the special press, 2 "down" in a state that allows a down move.
    virtual void StartSpecialMove(int32_t) {}
    virtual void ResetForBattle() { ResetForBattleRound(); }

    // Player slots.
    void TranslateBody(const qzVec3& delta) override;
    void PreUpdate(float dt) override;
    bool QueryEnabled() override { return false; }
    bool IsActionReady(const qzEntity* object) const override;
    void OnFallIntoPit() override;
    void HandleAttackInput(float dt) override;
    void UpdatePhysicsContacts(float dt) override;
    void ResetExternalVelocity() override;
    void DropMoneyOnDeath(bool alongBody) override;
    void ClearActiveEffects() override;

    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnAttackClash(CombatCore* other, uint32_t flags) override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void SetLeader(bool leader);
    float GetRespawnTimeLeft() const;
    void ReleaseFromIntro();
    void SetDrawDepth(float offset);
    void HurtFlash(float duration);
    void LaunchFromHit(const HitInfo& hit, bool keepTimer);
    // The credit of a knock-out goes to the fighter of that slot.
    static void CreditKnockOut(tqEnv* env, int32_t slot);

    uint8_t m_isReady = 1;
    float m_baseDepth = 0.0f;
    float m_depthTimer = 0.0f;
    float m_randomInputTimer = 2.0f;
    uint32_t m_randomInputBits = 0;
    uint8_t m_inchOutAllowed = 0;
    float m_savedFallCap = kFallCap;
    float m_attackAnimSpeed = 1.0f;
    float m_chargeRate = 1.0f;
    float m_knockbackScale = 1.0f;
    float m_extraVelocityX = 0.0f;
    float m_healthShowTime = 0.0f;
    uint8_t m_isLeader = 0;
    uint8_t m_isFlyer = 0;
    int32_t m_savedMoveState = -1;
    float m_damageDealt = 0.0f;
    int32_t m_koCount = 0;
    int32_t m_lastAttacker = -1;
    float m_lastAttackerTime = 0.0f;
    uint8_t m_suspendedForKo = 0;
    float m_hurtDuration = 0.0f;  // seconds the hurt and knock-out launches last
    uint8_t m_hitTypeByte = 0;  // 0 full hurt reaction, 1 a flash only, other values none
    // While it runs the input handler stops after the buffers: no move, jump, ladder or steering.
    float m_inputFreezeTimer = 0.0f;

    // Over the fighter: health pips, its team's gems or its lives left, the leader's crown and trail.
    BattleDelayedImpulse m_delayedImpulse;  // a timed kick a fighter's move may arm on a target
    qzAnimComponent* m_crown = nullptr;
    PaletteAnimComponent* m_crownPalette = nullptr;
    qzAnimInstanced* m_hudAnims = nullptr;
    HealthHUD* m_healthBar = nullptr;
    qzTextComponent* m_gemText = nullptr;
    qzAnimComponent* m_gemIcon = nullptr;
    qzTextComponent* m_livesText = nullptr;
    qzAnimComponent* m_heartIcon = nullptr;
    PlayerTrail* m_trail = nullptr;
    // A sensor box that follows the body and hears pits (category 0x20) for the player's contact steps.
    qzPhysicsComponent* m_contactSensor = nullptr;
    // Palette effects of the main sprite; null without a palette (or a palette table).
    PaletteAnimComponent* m_paletteAnim = nullptr;
    uint8_t m_flashPaletteOn = 0;  // the main sprite draws with the flash palette

protected:
    // The slot's random-input flag of the session.
    bool RandomInputOn() const;
    void UpdateRandomInput(float dt);
    // A move request through the pre-attack flash while the hurt invulnerability runs.
    void GuardMoveRequest();
    bool IsRespawnAllowed() const;
    // The end of a move in the air: the jump goes on while it is held with the jump-hold flag under armour bit 1,
    // else a fall.
    void EndAirMove();
    void Respawn();
    BattleManager* Manager() const;
    // The fighter whose attack the hit is, or null (a hazard).
    BattleFighter* AttackerOf(const HitInfo& hit) const;
    // A fighter's hit with a hit-stop time shakes the sprite and stops it that long.
    void HitStopFrom(const HitInfo& hit);
    // A knocked-out flyer flashes and hangs where it is.
    void HangAsFlyer(bool playHit);
    // The sprite's frame holds that long (its offset saved for the shake).
    void StopSprite(float seconds);
    // The main sprite draws through the flash palette at that row, or its own palette again.
    void ShowFlashPalette(float phase);
    void ShowOwnPalette();
    void BuildOverhead();
    // Health pips, gems or lives, marker and label, crown: stacked upward over the fighter.
    void LayOutOverhead(float dt);
    void UpdateTrail();
    // The armoured fighters' dig slash: on the ground it slows to a stop, in the air it steers (or, under armour
    // bit 2, slows and holds its height); it ends in idle, a fall or the held jump. Under armour bit 2 the height
    // is held always, or with keepRiseOnLanded only until the slash connects.
    void EnterDigSlash(bool air, const HitDesc& hit);
    void UpdateDigSlash(float dt, bool keepRiseOnLanded);
    // A down strike that connected bounces the fighter by the response (strong, weak or medium), a strong one
    // pushed aside when the target says so; a repelled one does not. True when it bounced.
    bool BounceOffStrike(uint32_t responseFlags, float strong, float medium, float weak);
    // A charge held that long glows with the palette effect while the combat core's state byte is clear; the
    // glow stops as soon as either fails.
    void UpdateChargeGlow(int32_t effect, float chargeTime);
    // The main sprite changes to another sequence where it stands: frame, frame time, loops and speed kept.
    void SwitchSequenceInPlace(const char* name);

private:
    void EnterHurt(int32_t state);
    void UpdateHurt(float dt);
    void UpdateStunned(float dt);
    void UpdateKnockedOut(float dt);
    void UpdatePreAttackFlash(float dt);
    // The grey added over the main sprite (red, green and blue alike, full alpha).
    void SetFlashGrey(uint8_t grey);
    int32_t m_lastMash = -1;
};
