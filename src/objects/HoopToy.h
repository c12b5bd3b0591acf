#pragma once
// The hoop kid's hoop: it flies from the kid's toss, bounces twice at two thirds of its landing speed and then
// rolls at 4 until a wall turns it, spinning a quarter turn every 0.1 s. Heroes bat it about with light strikes
// and pokes of the pointer; a strong swing knocks it out of the level for good. A hero who strikes it from
// below and keeps off the ground for more than 5 s earns an achievement.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class HoopToy : public LevelObject, public CombatListener {
public:
    static constexpr const char* kBank = "objects/hoopToy.anb";
    static constexpr int32_t kSoundStrongHit = 199, kSoundHit = 374;
    static constexpr uint32_t kAchievementJuggle = 42;
    static constexpr float kJuggleTime = 5.0f;
    static constexpr float kRollSpeed = 4.0f;
    static constexpr uint8_t kBouncesBeforeRolling = 2;
    static constexpr float kSpinStep = 0.1f;
    static constexpr uint32_t kPlayers = 4;

    HoopToy(tqEnv* env, qzSpawnPoint* spawnNode, const qzVec3& position, bool faceLeft);
    ~HoopToy() override;

    void Update(float dt) override;
    // Thrown back by the kid: dir -1 or +1.
    void Toss(float dir);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;

    qzPhysicsCharacter* GetBody() const { return m_body; }

    float m_juggleTimers[kPlayers] = {};  // s airborne since a kind-4 strike, by player index; 0: not counting
    qzPhysicsCharacter* m_body = nullptr;
    qzAnimComponent* m_anim = nullptr;
    uint8_t m_bounceCount = 0;
    qzVec3 m_lastVelocity;
    bool m_knockedAway = false;
    float m_spinTimer = kSpinStep;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;

private:
    void UpdatePointerPoke();
    void UpdateSpin(float dt);
    void UpdateJuggle(float dt);
    void UpdateBounces();
    void SetVelocity(const qzVec3& v);
};
