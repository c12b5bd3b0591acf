#pragma once
// Built by the object factory for LUAN_NPC (288), the companion of the sepia scenes. The scenes send it running to
// a point (state 1, back to 0 on arrival); the shield battle also holds its depth and sends it into its back step
// (12), its hurt pose (13) and its death (19). Its own roaming comes with the towns. Its sprite's depth follows
// the level's "luanD" points: the layer a point names lies behind the companion once it has run past the point.
// Its body stands only on the level's own ground for it (the "collision_hard_luan" layer, its group), so that the
// heroes' floor can break away from under it; while hurt it leaves that group for the level's ground.
#include <cstdint>
#include <vector>

#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class LuanNPC : public LevelObject, public StateListener {
public:
    static constexpr float kDefaultRunSpeed = 12.0f;  // units a second
    static constexpr const char* kBank = "NPCs/luan.anb";
    enum : int32_t { kStateIdle = 0, kStateRun = 1, kStateBackStep = 12, kStateGetHit = 13, kStateDeath = 19 };
    static constexpr float kArriveRange = 0.1f;
    static constexpr float kBackStep = 3.2f;  // units stepped back in state 12
    static constexpr float kSpriteDepth = 1.5f;    // in front of the layer it stands on
    static constexpr float kDepthPointLead = 3.2f;  // a depth point applies once this far behind, to the left
    static constexpr uint32_t kDepthPointMax = 128;
    static constexpr const char* kDepthPointKey = "luanD";
    // The body: its size from the look's "world_collision" box, its filter and its pull.
    static constexpr const char* kGroundLayer = "collision_hard_luan";
    static constexpr int16_t kGroundGroup = 1;
    static constexpr uint32_t kBodyCategory = 16, kBodyMask = 1;
    static constexpr float kGravityScale = 3.0f, kGravity = -64.0f, kFriction = 1.0f;

    // Puts the level's ground layer for the companion into its body's group: only it walks there.
    static void SeparateGround(qzEnv* env);

    LuanNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~LuanNPC() override;

    // Runs to the point: the move and run bytes on, roaming off, the target kept, the arrival word cleared, state 1.
    void SetTargetPosition(float x, float y, float z);
    const qzVec3& GetTargetPosition() const { return m_target; }
    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Requests a state unless it is the current one.
    void Request(int32_t state);

    // The sprite's depth (its anim's z offset) and its layer value (its depth bias, as a tile layer's second
    // depth value), which the scenes set while they hold the companion's depth.
    void SetAnimDepth(float depth);
    void SetLayerValue(float value);
    // The named "luanD" points of the level, in level order, read when the companion is built.
    struct DepthPoint {
        float x = 0.0f;
        const char* layerName = nullptr;  // the level's string
        int32_t layer = -2;               // resolved on first use; StageLayer::kNoLayer when the stage lacks it
    };
    const std::vector<DepthPoint>& GetDepthPoints() const { return m_depthPoints; }
    // The point whose layer the sprite takes at x, or -1: the first point unless a later one lies more than
    // kDepthPointLead to the left of x and nearer than the choice so far.
    static int32_t ChooseDepthPoint(const std::vector<DepthPoint>& points, float x);

    qzPhysicsCharacter* GetBody() const { return m_body; }
    // The body's horizontal speed (the stored velocity without a body); its grounded flag (the stored flag).
    void SetVelocityX(float x);
    bool IsGrounded() const;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    bool m_move = false;
    bool m_roam = true;
    bool m_runToTarget = false;
    uint32_t m_arrival = 0;      // 1 once the run reached its target
    bool m_holdDepth = false;    // keeps its sprite depth
    bool m_holdScene = false;    // its update keeps m_runToTarget and m_holdDepth set
    bool m_followLayers = true;  // follows the "luanD" layer points only while set
    float m_runSpeed = kDefaultRunSpeed;
    float m_footOffset = 0.0f;
    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    qzVec3 m_velocity;
    bool m_grounded = true;

private:
    void PlayAnim(const char* name, int32_t loops);
    void BuildBody();
    // Moves at vx along x: by the body's velocity, or by hand without a body.
    void Walk(float vx, float dt);
    void ReadDepthPoints();
    void FollowDepthPoints();
    qzVec3 m_target;
    qzPhysicsCharacter* m_body = nullptr;
    std::vector<DepthPoint> m_depthPoints;
};
