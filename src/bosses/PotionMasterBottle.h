#pragma once
// The spinning potion bottle the potions master throws (POTION_MASTER_BOTTLE, 296); the alchemy lab's ending
// vignette throws plain ones and its belts burst them. It bursts on touching anything (unless struck that
// frame) or when its fuse runs out, into a damaging explosion; heroes can bat it back or pop it upward.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/WindListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class PotionMasterBottle : public qzEntity, public CombatListener {
public:
    static constexpr uint32_t kObjectType = 296;
    static constexpr const char* kBank = "enemies/potionsMaster.anb";
    static constexpr const char* kEndingBank = "enemies/potionsMasterEnding.anb";
    static constexpr int32_t kEndingGameState = 210;
    static constexpr float kPopFuse = 0.13333334f, kKickFuse = 0.2f;
    static constexpr float kGravity = -64.0f;

    // The caller links it under the root entity and sets its velocity.
    PotionMasterBottle(qzEnv* env, const qzVec3& position, uint8_t special);
    ~PotionMasterBottle() override;

    void Update(float dt) override;
    void SetVelocity(float vx, float vy, float vz);
    qzVec3 GetVelocity() const;
    // Does nothing to a bottle already marked dead; only a special bottle in the hard campaigns splits.
    void Burst(bool split);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnAttackLanded(CombatCore*, uint32_t) override { Burst(false); }

    WindListener m_wind;
    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    qzSoundEmitter m_sound;
    qzPhysicsCharacter* m_pBody = nullptr;
    uint8_t m_special;
    bool m_struck = false;
    float m_fuse = 0.0f;
};
