#pragma once
// The reaper's village-of-death flyby: the groom (and the bride, when the player helped them) dance while a horde
// of skeletons and two zombies marches left, a headless skeleton runs into a house wall, ghosts phase in and the
// super skeleton leaps; six townsfolk flee, then the horde chases them while two undead vanish in puffs.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzVec3.h"

class GhostEncroacher;
class NPC;
class SuperSkeleton;
class qzActorComponent;

class CinemaEventUndeadWedding : public CinemaEventStateDriven {
public:
    enum State : int32_t { kState_March, kState_Flight, kState_Chase };
    static constexpr uint32_t kHelpedCouple = 0x200;  // of the save slot's dialogue flags
    static constexpr int32_t kUndead = 8, kGhosts = 3, kTownActors = 6;
    static constexpr int32_t kHeadless = 3;

    CinemaEventUndeadWedding(CameraController* owner, tqEnv* env);
    void OnStateEnter() override;
    void OnStateUpdate() override;

    NPC* m_groom = nullptr;
    NPC* m_bride = nullptr;
    SuperSkeleton* m_superSkeleton = nullptr;
    GhostEncroacher* m_ghosts[kGhosts] = {};
    qzActorComponent* m_undead[kUndead] = {};
    qzActorComponent* m_townActors[kTownActors] = {};

private:
    float Time() const { return m_stateMachine.GetStateTime(); }
    bool Crossed(float t) const { return m_stateMachine.HasStateTimeCrossed(t); }
    bool Helped() const;
    void FindCouple();
    void SpawnUndead();
    void UpdateMarch();
    void March();
    void EnterFlight();
    void UpdateFlight();
    void UpdateChase();
    void Leap();
    void Vanish(int32_t index);
    void Walk(int32_t index, float dx, float rate, const char* sequence);
    qzVec3 Point(const char* name, bool& logged) const;

    bool m_loggedGroom = false;
    bool m_loggedSkeleton = false;
    bool m_loggedPoints[4] = {};
};
