#pragma once
// The line and hook of the armoured hero's fishing rod (FISHING_LINE, 189), a child of the hero. The hook drops
// from the rod tip and sinks on a line of up to 20 pieces. On solid ground it lands with a thud and comes back
// empty; sunk below the view it waits for a bite, and a reel inside the bite window lands the catch, which
// hangs on the hook while the line comes up. The hook also strikes what it passes through (attack kind 17).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class qzSpawnPoint;

class FishingLine : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t {
        kStateCast = 0,
        kStateSinking = 1,
        kStateLanded = 2,
        kStateWaiting = 3,
        kStateReeling = 4,
        kStateDone = 5,
    };

    static constexpr uint32_t kObjectType = 189;
    static constexpr const char* kBank = "objects/fishingRod.anb";
    static constexpr uint32_t kSegmentCount = 20;
    static constexpr float kSegmentSpacing = 1.6f;  // also the hook's rest below the rod tip
    static constexpr float kSegmentDepth = 1.19f;
    static constexpr float kSegmentShowHeight = 0.8f;
    static constexpr float kSteering = 60.0f;
    static constexpr float kSinkSpeed = 24.0f;
    static constexpr float kSinkSpeedRise = 12.0f;
    static constexpr float kReelSpeed = 20.0f;
    static constexpr float kBiteMarkHeight = 2.4f;
    static constexpr float kBiteMarkJitter = 0.2f;
    static constexpr uint32_t kSolidMask = 0x285;
    static constexpr uint32_t kHookCategory = 0x2000;  // fishing points react to it
    static constexpr uint32_t kReelTeamBit = 0x10;
    static constexpr uint32_t kReelAttackFlag = 0x800;
    static constexpr float kShowHookTime = 0.0833334f;
    static constexpr float kCastTime = 0.5f;
    static constexpr float kLandedTime = 0.6f;
    static constexpr float kFastCastTime = 0.1f;  // name code 184, also the thud's time and shake
    static constexpr float kGroundRestTime = 0.2f;
    static constexpr float kBelowViewMargin = 4.0f;
    static constexpr float kLavaReachX = 1.6f;
    static constexpr float kLavaReachY = 6.4f;
    static constexpr uint32_t kMaxLavaPools = 256;
    static constexpr uint32_t kCodeFast = 184;
    static constexpr uint32_t kCodeSmallCatch = 249;
    static constexpr int32_t kSoundCast = 333;
    static constexpr int32_t kSoundThud = 373;
    static constexpr int32_t kSoundBite = 326;
    static constexpr int32_t kSoundReel = 320;
    static constexpr int32_t kRelicFishingRod = 9;
    static const HitDesc kHookHit;

    FishingLine(tqEnv* env, qzTransformComponent* owner, qzAnimComponent* ownerAnim, const qzVec3& origin,
                uint32_t ownerMask, int32_t playerIndex);
    ~FishingLine() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Reels the line in: only while waiting for a bite, and with the catch when the bite window is open.
    void Reel();

    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    // CombatListener: the line is never struck.
    uint32_t GetHitResponse(const HitInfo&) override { return kHitDamage; }
    void AdjustDamage(HitInfo&) override {}
    void OnDamaged(HitInfo&) override {}
    void OnKilled(HitInfo&) override {}
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    void UpdateTether();
    void UpdateLineSprites();

    qzStateMachine m_stateMachine{this};
    qzAnimComponent* m_pHookAnim = nullptr;
    qzPhysicsCharacter* m_pHookBody = nullptr;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzTransformComponent* m_pOwner;
    qzVec3 m_origin;  // the rod tip from the owner's position; its x follows the owner's facing
    qzAnimComponent* m_pOwnerAnim;
    qzAnimComponent** m_pSegments = nullptr;
    qzAnimComponent* m_pBiteMark = nullptr;
    uint32_t m_segmentCount = 0;
    float m_groundTime = 0.0f;
    float m_hookOffset = 0.0f;  // of the hook's target below its rest point: negative while the line is out
    float m_biteDelay = 0.0f;
    float m_biteWindow = 0.0f;
    bool m_bBiteTaken = false;
    qzSpawnPoint* m_pFishingSpot = nullptr;  // written by the fishing point the hook touched
    int32_t m_catchKind = 0;

private:
    void Request(int32_t state) {
        if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
    }
    float StepDt() const { return m_stateMachine.m_lastDt; }
    qzVec3 HookPosition() const;
    void RemoveHookCategory();
    void ChooseCatch();
    void CopyOwnerTint(qzAnimComponent* anim) const;
};
