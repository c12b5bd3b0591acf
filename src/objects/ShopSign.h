#pragma once
// The hanging store sign of the towns: a strike or a pointer tap swings it and shakes a magic jar out of it, five
// in all, the last a large one. It never takes damage. The armourer's shop and the armoury ending use a fancier
// look. Built by the object factory for SHOP_SIGN (191).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class ShopSign : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Idle = 0, kState_Struck = 1 };
    static constexpr const char* kBank = "objects/storeSign.anb";
    static constexpr const char* kFancyBank = "objects/storeSignFancy.anb";
    static constexpr int32_t kSoundSwing = 146;
    static constexpr float kSwingVolume = 0.75f;
    static constexpr uint8_t kJars = 5;
    static constexpr int32_t kSmallJar = 4, kLargeJar = 5;  // item kinds
    static constexpr float kTapReach = 3.2f;                // half size of the tap box

    ShopSign(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~ShopSign() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo&) override { return 0x45; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzAnimComponent* GetAnim() const { return m_anim; }

    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    bool m_fancy = false;
    bool m_sparkOnHit = false;  // the last strike was a kind-5 attack: the swing shows a hit spark
    float m_hitDirX = 0.0f;
    uint8_t m_dropsLeft = kJars;

private:
    void DropJar();
    bool IsTapped() const;
};
