#pragma once
// Built by the object factory for OSTREL_MACE_ENEMY (241) and BIRDER_HERDER (262): an armoured soldier swinging
// a chain mace (its child) who keeps the nearest hero at a middle distance while the mace does the hurting; by
// its type it patrols or stands still. The herder's "mace" carries the bird it leads, which flies free when the
// herder dies.
#include <cstdint>

#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzHashString.h"

class ChainMace;
class WaterDetector;
class qzPhysicsCharacter;

class OstrelMaceEnemy : public Enemy {
public:
    enum : int32_t {
        kStateKeepDistance = 15,
        kStateGuard = 17,
        kStatePatrol = 18,
        kStateJumpIn = 19,
        kStateFall = 21,
    };
    // m_mode
    enum : int32_t { kModePatrol = 2, kModeStationary = 4 };
    struct TypeRow {
        int32_t palette;
        int32_t mode;
        int32_t firstState;
        float engageDistance;  // when "engageX" is absent
    };
    // The level property "type" names the variant: its index in these tables; no key or any other name is row 0.
    static constexpr uint32_t s_typeHashes[5] = {qzHashStringConst("normal"), qzHashStringConst("patrolStart"),
                                                 qzHashStringConst("patrol"), qzHashStringConst("stationary"),
                                                 qzHashStringConst("noHit")};
    static constexpr TypeRow kTypes[5] = {{15, 0, kStateNormal, 16.0f},
                                          {15, 0, kStatePatrol, 6.0f},
                                          {18, kModePatrol, kStatePatrol, 6.0f},
                                          {18, kModeStationary, kStateNormal, 16.0f},
                                          {16, 0, kStateNormal, 16.0f}};
    static constexpr int32_t kHerderPalette = 33;
    static constexpr const char* kBank = "enemies/ironOstrelMace.anb";
    static constexpr const char* kHerderBank = "enemies/birderHerder.anb";
    static constexpr float kPi = 3.14159265358979f;
    static constexpr float kDefaultSwingAngle = kPi / 2.0f;
    static constexpr float kDefaultLength = 6.4f, kDefaultSwingSpeed = 3.75f;
    static constexpr float kTurnWalkTime = 1.1f;  // walked after a blocked turn before the distance counts again
    static constexpr int32_t kSoundJump = 198, kSoundHerderFree = 99;

    OstrelMaceEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~OstrelMaceEnemy() override;

    void OnFirstUpdate() override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    void CheckFall();
    // The mace lets go of what it holds; the herder's mace then lives on in the level without it.
    void ReleaseMace();
    ChainMace* GetMace() const { return m_chainMace; }

    bool m_isHerder = false;
    int32_t m_mode = 0;
    float m_walkDir = 1.0f;
    float m_walkTimer = 0.0f;
    float m_engageDistance = 16.0f;
    Knockback m_knockback;
    WaterDetector* m_pWater = nullptr;
    SilhouetteComponent m_silhouette;
    int32_t m_guardMode = 0;
    bool m_entering = false;
    ChainMace* m_chainMace = nullptr;
    // The chain's values as read from the node (the swing angle in radians from straight ahead).
    float m_swingDir = 1.0f;
    float m_swingAngle = kDefaultSwingAngle;
    float m_chainLength = kDefaultLength;
    float m_swingSpeed = kDefaultSwingSpeed;

private:
    qzPhysicsCharacter* Character() const;
    // The chain mace on the sprite's chain point, its child; none when the mace's bank is missing.
    void CreateMace();
    bool IsInWater() const;
    bool IsBlocked(float direction);
    void KeepDistance();
    void Patrol();
};
