#pragma once
// Built by the object factory for CROW_BOMBER (96): a crow that flies straight across the screen carrying a
// potion bomb and lets it fall once the nearest player is within its drop distance horizontally. A crow whose
// potion was destroyed while carried dives at the player instead. It keeps no spawn record.
#include <cstdint>

#include "enemies/Enemy.h"

class CrowBomberPotion;

class CrowBomber : public Enemy {
public:
    enum : int32_t {
        kStateFly = 15,
        kStateDive = 16,
    };
    static constexpr const char* kBank = "enemies/crowBomber.anb";
    static constexpr float kFlySpeed = 18.0f;
    static constexpr float kDropRange = 7.2f;
    static constexpr float kDiveRange = 11.2f;
    static constexpr float kReleaseSpeed = 6.0f;
    static constexpr int32_t kSoundDrop = 460;

    CrowBomber(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~CrowBomber() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;

    CrowBomberPotion* GetPotion() const;

    qzEntityRef m_potionRef;  // the carried potion; clears itself when the potion is destroyed
    bool m_canDive = true;
    qzVec3 m_diveStart;
    float m_dropRangeX = kDropRange;

private:
    void Fly();
    void Dive();
    void ReleasePotion();
    // Horizontal distance to the nearest player; false when there is none.
    bool NearestPlayerDistanceX(float& out) const;
};
