#pragma once
// Built by the object factory for BASTION_BLOCK (164): one tile taken out of its layer that flies into its place
// from outside the screen when a hero (or a thrown Midas coin) comes within range along x, and flies back out
// when nobody is near any more. It draws the tile it took, is solid while in view ("PHYSICS") and shoves
// characters out of its way while it flies in. The spawn point keeps the tile's code, so a block rebuilt after
// leaving the screen takes the same tile back. In the last tower it may wait for the moving room to stop.
#include <cstdint>

#include "objects/TileQuad.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzPhysicsCharacter;
class qzPhysicsComponent;

class BastionBlock : public LevelObject, public StateListener {
public:
    enum State : int32_t {
        kState_Hidden = 0,
        kState_Entering = 1,
        kState_InPlace = 2,
        kState_Leaving = 3,
        kState_WaitForElevator = 4,
    };
    static constexpr float kTileHalf = 0.8f;
    static constexpr float kTileSize = 1.6f;
    static constexpr float kDefaultDistance = 3.0f * kTileSize;
    static constexpr float kDefaultSpeed = 0.4f;
    static constexpr float kTopLine = 6.4f;        // a block from above hides mirrored about this far over the top
    static constexpr float kLateBoundsHeight = 20.8f;  // the reaper's and the crowned hero's screens
    static constexpr uint32_t kMaxCoins = 4;       // Midas coins looked at, in list order
    static constexpr float kLeaveHeight = 0.75f;   // side blocks: view heights from the centre before they go
    static constexpr uint32_t kCategory = 0x1;
    static constexpr uint32_t kPusherPriority = 3;

    BastionBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~BastionBlock() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // A hero within range along x, or one of the first four Midas coins.
    bool ShouldEnter() const;
    int32_t GetState() const { return m_stateMachine.GetState(); }
    const qzTween& GetTween() const { return m_tween; }
    const TileQuad& GetQuad() const { return m_quad; }
    qzPhysicsComponent* GetBody() const { return m_body; }
    qzPhysicsCharacter* GetPusher() const { return m_pusher; }

    qzVec3 m_hiddenPos;
    float m_distance = kDefaultDistance;
    qzTween m_tween;
    bool m_fromBelow = true;
    qzVec3 m_placePos;
    qzBox m_bounds;
    bool m_canRetract = true;
    bool m_fromLeft = false;
    bool m_fromRight = false;
    float m_speed = kDefaultSpeed;  // seconds per flight
    bool m_elevatorBusy = false;
    bool m_waitForElevator = false;

private:
    void PlaceHidden();
    // Restarts the flight; reversing picks it up at the mirrored progress so that the block does not jump.
    void RestartTween(uint32_t curve);
    void ReverseTween(uint32_t curve);
    void CutLateBounds();
    // Kills the block once it has left the screen; answers whether it did.
    bool LeaveScreen();
    void UpdatePusher(float dt);
    void TestElevator();

    qzStateMachine m_stateMachine;
    qzPhysicsComponent* m_body = nullptr;
    qzPhysicsCharacter* m_pusher = nullptr;
    TileQuad m_quad;
};
