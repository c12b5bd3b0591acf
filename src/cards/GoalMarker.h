#pragma once
// The finish of a "reachGoal" challenge: a brazier that lights a fire for each player who reaches it and clears
// the challenge once every player has. Alone, a player reaches it by walking into the column above it or by
// striking it; in two-player play it places a floor button per player, and a player reaches it by standing on
// his. Outside a challenge it only records who reached it (and takes their input). Built by the object factory
// for GOAL_MARKER (103).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

class GoalMarkerSwitch;
class Player;
class qzAnimComponent;
class qzPhysicsCharacter;

class GoalMarker : public LevelObject, public CombatListener {
public:
    static constexpr const char* kBank = "objects/challengeGoal.anb";
    static constexpr const char* kCoopBank = "objects/challengeGoalCoop.anb";
    static constexpr int32_t kSoundReached = 150;
    static constexpr int32_t kReachedState = 4;
    static constexpr int32_t kStrikeKind = 4;
    static constexpr uint32_t kStrikeResponse = 33;
    static constexpr uint32_t kMaxPlayers = 4;

    GoalMarker(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~GoalMarker() override;

    void Update(float dt) override;
    // index: the player's (4 and above only take the input of the player given); player may be null.
    void OnReached(int32_t index, Player* player);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;

    bool IsFireLit(int32_t player) const;

    uint8_t m_done = 0;
    uint8_t m_reached[kMaxPlayers] = {};
    // The buttons of two-player play; a stage's teardown may take them first.
    GoalMarkerSwitch* GetSwitch(int32_t i) const;
    qzEntityRef m_pSwitches[2];
    qzAnimComponent* m_pAnim = nullptr;
    qzAnimComponent* m_pFires[2] = {};
    qzPhysicsCharacter* m_pPhysics = nullptr;
    qzSoundEmitter m_sound;
    CombatCore m_combat{this};
    bool m_bMultiplayer = false;

private:
    void ShowFire(int32_t index, bool shown);
    void UpdateSwitches();
    void UpdateReach();
};
