#pragma once
// One player's floor button of a two-player goal marker: down while its player stands on it. Built only by the
// goal marker, which reads m_pressed; it rides the moving room its marker's node lies in.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/MovingRoomRider.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class SwitchManager;
class qzAnimComponent;
class qzPhysicsComponent;
class tqEnv;

class GoalMarkerSwitch : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kStateUp = 0, kStateDown = 2 };
    static constexpr const char* kBank = "objects/challengeGoalButton.anb";
    static constexpr int32_t kSoundChange = 146;
    static constexpr int32_t kSoundClick = 250;

    // angle: radians about the view axis; 0 is a floor button.
    GoalMarkerSwitch(tqEnv* env, const qzVec3& position, float angle);
    ~GoalMarkerSwitch() override;

    bool IsPressed() const;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }

    uint8_t m_pressed = 0;
    int32_t m_direction = 0;
    float m_releaseTime = 0.0f;  // seconds since it was last found pressed while down
    SwitchManager* m_pManager = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pPhysics = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    MovingRoomRider m_roomRider{this};
};
