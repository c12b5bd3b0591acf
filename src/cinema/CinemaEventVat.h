#pragma once
// The alchemist's and crowned hero's lost-city flyby (211): the "mole" shoots a lava column that keeps raining
// flaming rocks and slime clones, while the alchemist "plague" brews a vat and drinks and "mona" is surprised,
// then laughs. The rain is endless, so only so many rocks and clones are alive at once.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzEntity.h"

class LavaShot;

class CinemaEventVat : public CinemaEvent {
public:
    static constexpr float kShotAt = 12.2f;
    static constexpr float kSlimeEvery = 0.8f, kRockEvery = 0.6f;
    static constexpr int32_t kClonesPerDrop = 4;
    static constexpr int32_t kGooType = 57;
    static constexpr int32_t kMaxLive = 16;  // rocks, and clones, alive at once

    CinemaEventVat(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;
    void DropSlimeClones();
    // One clone with its goo at this offset from the mole, facing left unless dx is positive.
    void DropClone(float dx, float dy);

    LavaShot* m_lavaShot = nullptr;
    qzEntity* m_mole = nullptr;
    qzEntity* m_plague = nullptr;
    qzEntity* m_mona = nullptr;
    float m_rockTimer = 0.0f;
    float m_slimeTimer = 0.0f;
    qzEntityRef m_rocks[kMaxLive];
    qzEntityRef m_clones[kMaxLive];

private:
    void Shoot();
    void FireVolley();
    // The mole's position, on the drawing plane.
    qzVec3 MoleAt() const;
    // A slot whose spawn is gone, or null when all are alive.
    qzEntityRef* FreeSlot(qzEntityRef* slots, bool& logged, const char* what);
    // Roots the spawn under the env and tracks it in the slot.
    void Track(qzEntityRef* slot, qzEntity* spawn);

    bool m_loggedRocks = false;
    bool m_loggedClones = false;
};
