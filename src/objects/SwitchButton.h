#pragma once
// A pressure button that holds its switch channel on while something presses it: counter B of the channel goes
// up by one on the press and down on the release, so buttons of one channel hold it together. It sits on a
// floor, a wall or a ceiling by its rotation and rides the moving room of its spawn point. Built by the object
// factory for SWITCH_BUTTON (231). With "PLATFORM" it rides the entity of that spawn name, looked for each frame
// until found.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/MovingRoomRider.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class SwitchManager;
class qzAnimComponent;
class qzPhysicsComponent;
class qzPhysicsWorld;
class qzTransformComponent;

class SwitchButton : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kStateUp = 0, kStateDown = 2 };
    enum Direction : int32_t { kFloor = 0, kWallFromRight = 1, kWallFromLeft = 2, kCeiling = 3 };
    static constexpr const char* kBank = "objects/switchBlockButton.anb";
    static constexpr int32_t kSoundChange = 146;
    static constexpr int32_t kSoundClick = 250;
    static constexpr float kFreezeTime = 0.10000001f;  // the float next above 0.1
    static constexpr float kReleaseDelay = 1.0f / 60.0f;
    static constexpr float kCeilingReleaseDelay = 0.15f;  // a ceiling button rides out short gaps
    static constexpr uint32_t kCategory = 4;
    static constexpr uint32_t kPlayerCategory = 8;

    // rotation: the node's, in radians.
    SwitchButton(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation);
    ~SwitchButton() override;

    void SetPressed(bool pressed);
    bool IsPressed() const;
    qzBox GetPressBox() const;
    // The side a button of this rotation (radians) is pressed from.
    static int32_t DirectionOf(float rotation);
    // A button's pressed test: its body's contact on the pressing side, or for a wall button a player in the
    // box just outside it.
    static bool IsPressedAt(const qzPhysicsComponent* body, int32_t direction, const qzVec3& position,
                            qzPhysicsWorld* world);
    static qzBox PressBoxAt(const qzPhysicsComponent* body, int32_t direction, const qzVec3& position);
    // A button's sprite on its bank, turned by rotation and following the transform.
    static qzAnimComponent* CreateAnim(const char* bank, float rotation, const qzTransformComponent* transform);
    // The state a button asks for this frame (or its own): down once pressed, up again after the release delay
    // unpressed. releaseTime counts the seconds since it was last found pressed while down.
    static int32_t NextState(int32_t state, bool pressed, int32_t direction, float dt, float& releaseTime);
    void FollowPlatform();

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: a button takes no hits.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }

    int32_t m_direction = kFloor;
    float m_releaseTime = 0.0f;
    SwitchManager* m_pManager = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pPhysics = nullptr;
    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    int32_t m_channel = 0;
    MovingRoomRider m_roomRider{this};
    qzVec3 m_platformOffset;
    qzVec3 m_placement;  // where the level put it: its place on a platform, from the platform's spawn point
    qzEntityRef m_pPlatform;
    const char* m_platformName = nullptr;  // node-owned
};
