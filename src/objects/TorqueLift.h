#pragma once
// A piston-like lift: a shaft of tiles whose body moves along one axis. A player standing on an upright lift
// pushes it down; a lift may pair with another by spawn name ("LIFT") and then work as a seesaw (pressing one
// pushes its partner out along the partner's own direction) or, with "PAIR" "MATCH" on both, in step (pressing
// either lowers both). Once no player stands on either, each waits "TIME_RESET" seconds and returns home.
// Paired lifts of different behaviour are a fatal level error. Built by the object factory for TORQUE_LIFT (279).
#include <cstdint>
#include <vector>

#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class TorqueLift : public LevelObject, public StateListener {
public:
    enum State : int32_t { kStateIdle = 0, kStatePressed = 1, kStatePushed = 2, kStateReturning = 3 };
    enum Orientation : int32_t { kUpsideDown = 0, kUpright = 1, kSidewaysRight = 2, kSidewaysLeft = 3 };
    static constexpr const char* kBank = "objects/torqueLift.anb";
    static constexpr float kTileSize = 1.6f;
    static constexpr float kHalfWidth = 2.4f;
    static constexpr float kLimitSlack = 0.05f;
    static constexpr float kTickInterval = 0.4f;
    static constexpr float kTickVolume = 0.9f;
    static constexpr int32_t kDefaultTiles = 13;
    // Tiles drawn at most; a longer "SIZE" keeps its body length.
    static constexpr int32_t kMaxTiles = 64;
    static constexpr uint32_t kCategory = 0x4 | 0x1000;
    static constexpr int32_t kSoundStop = 170, kSoundPressed = 441, kSoundPushed = 442, kSoundMove = 444,
                             kSoundTick = 453;
    static constexpr const char* kMismatch = "Torque Lifts: Behavior is different between two paired lifts!";

    // rotation: the node's, in radians.
    TorqueLift(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation);
    ~TorqueLift() override;

    int32_t GetLinkBehavior() const { return m_linkBehavior; }
    // Only upright lifts feel players: an active player's ground is the lift's body.
    static bool IsPlayerOn(const TorqueLift* lift);
    bool IsAtTop() const;
    bool IsAtBottom() const;
    void SetSpeed(float v);
    void SetTileSpeed(float s);
    TorqueLift* GetOther() const;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    std::vector<qzAnimComponent*> m_pTiles;  // owned components
    qzPhysicsCharacter* m_pBody = nullptr;
    qzVec3 m_home;
    const char* m_pairName = nullptr;  // node-owned
    qzEntityRef m_other;               // the partner may leave first
    float m_speedFall = 2.0f;
    float m_speedReset = 1.0f;
    float m_maxTile = 1.5f;
    float m_timeReset = 0.5f;
    float m_resetTimer = 0.0f;
    bool m_atHome = true;
    int32_t m_orientation = kUpright;
    qzVec3 m_direction{0.0f, 1.0f, 0.0f};
    int32_t m_linkBehavior = 0;
    int32_t m_tileCount = kDefaultTiles;
    float m_soundTimer = 0.0f;
    qzSoundEmitter m_sound;

private:
    void FindPartner();
    float Travel() const;
};
