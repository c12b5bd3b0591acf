#pragma once
// The chest the treasure boss tosses: it lands, opens and for 5.75 s whirls every hero toward itself. A hero it
// touches while open is shut inside (player state 44: hidden and held) and after 1 s robbed of up to 500. It
// closes and vanishes after its time, or with a prisoner after 15 s or at the boss's defeat; only the boss's
// anchor (a kind-1 hit with flag 0x1000) smashes it. Whatever ends the prisoner's stay hands the prisoner the
// release hit first, so no hero is left hidden in a chest that is gone.
#include <cstdint>

#include "bosses/TreasureProp.h"

class Player;

class VortexChest : public TreasureProp {
public:
    enum : int32_t { kStateThrown = 0, kStateOpening = 1, kStateWhirl = 2, kStateClosing = 3, kStatePrisoner = 4, kStateVanish = 5 };
    static constexpr const char* kBank = "objects/vortexChest.anb";
    static constexpr uint32_t kMask = 0x82c5;
    static constexpr float kThrowX = 15.0f, kThrowY = 14.0f;
    static constexpr float kLandDelay = 0.1f;
    static constexpr float kWhirlTime = 5.75f;
    static constexpr float kRobTime = 1.0f;
    static constexpr float kPrisonTime = 15.0f;
    static constexpr uint32_t kMaxTheft = 500;
    static constexpr float kPull = 8.25f, kReaperPull = 9.75f;
    static constexpr float kPrisonerRise = 1.4f;
    static constexpr int32_t kPlayerStateHeld = 44;
    static constexpr uint32_t kPrisonerStateFlags = 0x7ffff380;
    static constexpr int32_t kSoundOpen = 152, kSoundWhirl = 431, kSoundClose = 196, kSoundTrap = 153;
    static constexpr int32_t kSoundSmash = 154, kSoundVanishA = 349, kSoundVanishB = 137;
    static const HitDesc kChestHit;
    static const HitDesc kChestReleaseHit;

    VortexChest(qzEnv* env, const qzVec3& position, float facing);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // At the boss's defeat: a prisoner is released and the chest vanishes; otherwise it closes.
    void ReleaseOrClose();
    void PullPlayers();
    Player* GetTrappedPlayer() const;
    float GetStateTime() const { return m_stateMachine.GetStateTime(); }

    uint8_t m_bossDead = 0;
    qzEntityRef m_trappedPlayer;  // reads empty once the hero is gone
    qzAnimComponent* m_pVortexAnim = nullptr;

private:
    void Play(qzAnimComponent* anim, const char* sequence, int32_t loops);
    bool IsDone(const qzAnimComponent* anim) const;
    void ReleasePrisoner();
    void CloseLid();
};
