#pragma once
// Built by the object factory for AMPHIBIAN_ENEMY (131): a frog that sits deciding, then hops toward the
// nearest player, away from one too close, or croaks with a glow before a long leap; "SLEEP" keeps it asleep
// until a hit, which knocks it back.
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"

class AmphibianEnemy : public Enemy {
public:
    enum : int32_t {
        kStateHopToward = 15,
        kStateHopAway = 16,
        kStateLeap = 17,
        kStateCroak = 18,
        kStateKnockedBack = 19,
        kStateAsleepFrog = 20,
    };
    static constexpr const char* kBank = "enemies/amphibian.anb";
    static constexpr int32_t kAnimCount = 4;
    // Jump animations: plain and lit variants, index 0 to 3.
    static constexpr const char* kJumpAnims[kAnimCount][2] = {{"jumpRise", "jumpRiseLit"},
                                                              {"jumpRiseToFall", "jumpRiseToFallLit"},
                                                              {"jumpFall", "jumpFallLit"},
                                                              {"jumpLand", "jumpLandLit"}};
    static constexpr uint16_t kPaletteIndex = 72;
    static constexpr int32_t kCroakSound = 207;

    AmphibianEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~AmphibianEnemy() override;

    void PlayJumpAnim(int32_t index, int32_t loops);
    bool IsPlayingJumpAnim(int32_t index) const;
    void UpdateLitPulse();
    void Decide();

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    float m_actionTimer = 0.0f;
    bool m_lit = false;
    SilhouetteComponent m_silhouette;

private:
    void EnterHop();
    void HopStep();
    qzPhysicsCharacter* Character() const;
};
