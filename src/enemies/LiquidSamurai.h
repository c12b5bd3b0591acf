#pragma once
// Built by the object factory for LIQUID_SAMURAI (156): a shape-shifting blob. At rest a puddle on the floor or
// hanging from the ceiling; a hero near it draws a bow form that shoots arrows or a sword form that dashes and
// slashes, and after a while it melts back into the blob. Its type decides the forms it may take. It also plays
// scripted parts in the credits.
#include <cstdint>

#include "enemies/Enemy.h"
#include "combat/Knockback.h"
#include "objects/SilhouetteComponent.h"
#include "qzHashString.h"
#include "qzTween.h"

class WaterDetector;

class LiquidSamurai : public Enemy {
public:
    enum : int32_t {
        kStateBlob = Enemy::kStateNormal,
        kStatePatrol = 15,
        kStateRise = 16,
        kStateCeiling = 17,
        kStateCeilingPatrol = 18,
        kStateDrop = 19,
        kStateHop = 20,
        kStateShortHop = 21,
        kStateFall = 22,
        kStateChange = 23,
        kStateBow = 24,
        kStateBowShot = 25,
        kStateHopBack = 26,
        kStateSword = 27,
        kStateDash = 28,
        kStateSlash = 29,
        kStateAdvance = 30,
        kStateBackOff = 31,
        kStateCreditsDash = 32,
        kStateCreditsStand = 33,
        kStateCreditsLeap = 34,
        kStateCreditsWait = 35,
        kStateCreditsPush = 36,
        kStateCreditsHold5 = 37,
        kStateCreditsHold6 = 38,
        kStateWindowBreak = 39,
        kStateWindowLeap = 40,
    };
    enum : int32_t { kFormBlob = 0, kFormBow = 1, kFormSword = 2 };
    // m_formFlags
    enum : uint32_t {
        kEngaged = 0x01,
        kCanBow = 0x02,
        kCanSword = 0x04,
        kPatrols = 0x08,
        kSeeksCeiling = 0x10,
        kMulti = 0x20,
    };
    static constexpr const char* kBank = "enemies/liquidSamurai.anb";
    static constexpr uint16_t kPaletteIndex = 89;
    static constexpr float kHalf = 0.799f;

    // The level property "TYPE" names the form: its index in these tables (no key or another name: row 0).
    static constexpr uint32_t s_formHashes[3] = {qzHashStringConst("BOW"), qzHashStringConst("SWORD"),
                                                 qzHashStringConst("MULTI")};
    static constexpr uint32_t kTypeFlags[3] = {kCanBow, kCanSword, kCanBow | kCanSword | kMulti};
    // The change sequence from each form (row) into each other (column); a form never changes into itself.
    static constexpr const char* kChangeSequences[3][3] = {{nullptr, "blobToBow", "blobToSword"},
                                                            {"bowToBlob", nullptr, "bowToSword"},
                                                            {"swordToBlob", "swordToBow", nullptr}};
    // Per form: the hop and fall sequence and the landing sequence the credits loop.
    static constexpr const char* kJumpFallSequences[3] = {"blobIdle", "bowJumpFall", "swordJumpFall"};
    static constexpr const char* kLandingSequences[3] = {"blobIdle", "bowIdle", "swordIdle"};
    // The credits: each scene's first state (scenes 0 to 6; any other scene waits in 35).
    static constexpr int32_t kCreditsStates[7] = {kStateCreditsDash, kStateCreditsWait, kStateCreditsWait,
                                                  kStateCreditsPush, kStateCreditsPush, kStateCreditsHold5,
                                                  kStateCreditsHold6};
    // The window break's tables by index 0 to 6: the delay after the burst, the push in the air, the wait on
    // landing.
    static constexpr float kWindowDelays[7] = {0.0f, 0.0f, 0.1f, 0.2f, 0.05f, 0.0f, 0.07f};
    static constexpr float kWindowPushes[7] = {10.0f, 12.0f, 14.0f, 13.0f, 5.0f, 10.0f, 8.0f};
    static constexpr float kWindowWaits[7] = {3.0f, 2.0f, 1.0f, 5.0f, 2.0f, 0.0f, 3.0f};
    static int32_t CreditsStateFor(int32_t scene);

    LiquidSamurai(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~LiquidSamurai() override;

    void OnFirstUpdate() override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void TryEngage(bool forced);
    void ChangeForm(int32_t form);
    void EnterFormState();
    void RollAttackCount();
    bool CheckFall();
    void FireArrow(bool angled);
    bool CanDropOnto();
    void StartHop(float direction);

    uint32_t m_formFlags = 0;
    int32_t m_form = kFormBlob;
    int32_t m_previousForm = kFormBlob;
    float m_formTime = 0.0f;
    float m_formBudget = 0.0f;
    float m_shotTime = 0.8f;       // "SHOTTIME"
    float m_dropEngageX = 1.8f;    // "DROP_ENGAGE_X"
    float m_dropEngageY = 14.4f;
    int32_t m_creditsScene = -1;   // "credits"
    bool m_inCredits = false;
    int32_t m_windowBreakIndex = 0;  // "windowBreakIndex"
    float m_walkDir = 0.0f;
    uint8_t m_turnCount = 0;
    float m_turnTimer = 0.0f;
    float m_wanderTimer = 0.0f;
    float m_retreatCooldown = 0.0f;
    uint8_t m_shotsLeft = 0;
    float m_shotTimer = 0.0f;
    bool m_quickShot = false;
    bool m_touchedCeiling = false;
    bool m_entering = false;
    bool m_campaignFlag = false;   // the reaper's and the crowned hero's campaigns
    qzTween m_tween;
    Knockback m_knockback;
    WaterDetector* m_pWater = nullptr;
    SilhouetteComponent m_silhouette;

private:
    qzPhysicsCharacter* Character() const;
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    bool InWater() const;
    bool IsBlockedAhead();
    void Push(float speed);
    void Shove(float speed, bool fromRight);
    void UpdateForm();
    void UpdatePatrol();
    void UpdateHop(float push);
    void UpdateBow();
    void UpdateHopBack();
    void UpdateSword();
    void UpdateSteps(bool advance);
    void UpdateCredits();
    void RestartTween(float duration);
};
