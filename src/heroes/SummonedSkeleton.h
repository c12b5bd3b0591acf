#pragma once
// The reaper's summoned skeleton (VOROZER_SKELETON_SUMMON, 292): thrown out, it lands, rises from the ground,
// turns to its owner and fires volleys of skulls; after its second volley, or when dismissed, it explodes in a
// cross of blasts and its head flies off. Landing on a deadly surface it vanishes in a poof. The rival boss
// builds the same skeleton for the enemy side (MakeHostile).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/Knockback.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class HurtFlashComponent;
class qzAnimComponent;
class qzPhysicsCharacter;
class SilhouetteComponent;
class tqEnv;

class SummonedSkeleton : public LevelObject, public StateListener, public CombatListener {
public:
    static constexpr uint32_t kObjectType = 292;
    enum State : int32_t {
        kStateFalling = 0, kStateRising = 1, kStateActive = 2, kStateAirborne = 3, kStateSinking = 4,
        kStateExploding = 5, kStateVanishing = 6,
    };
    static constexpr const char* kBank = "playerVorozer/skeletonSummon.anb";
    static constexpr int32_t kPalette = 445, kUpgradedPalette = 446;
    static constexpr float kGravity = -96.0f, kFallCap = -34.0f;
    static constexpr uint32_t kBodyCategory = 0x10, kBodyMask = 0x82e7, kDeadlyCategory = 0x20;
    static constexpr float kShotGap = 0.46666667f, kQuickShotGap = 0.23333333f;
    static constexpr float kIdleBetweenVolleys = 3.0f;
    static constexpr uint32_t kNameCodeFrenzy = 239;
    static constexpr int32_t kSoundRise = 700, kSoundShot = 450, kSoundSkullHit = 451, kSoundExplode = 128,
                             kSoundHurt = 191, kSoundPoof = 192;
    static constexpr int32_t kBlastKind = 13;

    SummonedSkeleton(tqEnv* env, const qzVec3& position, const qzVec3& velocity, qzEntity* owner,
                     uint32_t skeletonLevel);
    ~SummonedSkeleton() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (state != GetState()) m_stateMachine.RequestState(state);
    }
    void MakeHostile();
    void FireSkull();
    void RequestExplode() { RequestState(kStateExploding); }
    uint32_t VolleySize() const;
    float ShotGap() const;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo&) override { RequestState(kStateVanishing); }

    qzStateMachine m_stateMachine{this};
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    CombatCore m_combat{this};
    SilhouetteComponent* m_pSilhouette = nullptr;
    HurtFlashComponent* m_pHurtFlash = nullptr;
    Knockback m_knockback;
    qzSoundEmitter m_sound;
    uint32_t m_level;
    float m_timer = 0.0f;
    uint32_t m_shotCount = 0;
    qzEntityRef m_owner;
    int32_t m_secondVolley = 0;
    uint32_t m_sharedAttackId = 0;
    qzAnimComponent* m_pHearts = nullptr;
    uint8_t m_keepFacing = 0;
    uint8_t m_hostile = 0;
    int32_t m_palette;

private:
    bool TouchesDeadly() const;
    void Knock(const HitInfo& hit);
};
