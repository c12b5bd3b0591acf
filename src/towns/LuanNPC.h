#pragma once
// Built by the object factory for LUAN_NPC (288), the companion of the sepia scenes. The scenes send it running to
// a point (state 1, back to 0 on arrival); the shield battle also holds its depth and sends it into its back step
// (12), its hurt pose (13) and its death (19). Its own roaming comes with the towns. Its sprite's depth follows
// the level's "luanD" points: the layer a point names lies behind the companion once it has run past the point.
// Its body stands only on the level's own ground for it (the "collision_hard_luan" layer, its group), so that the
// heroes' floor can break away from under it; while hurt it leaves that group for the level's ground.
#include <cstdint>
#include <vector>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class LuanNPC : public LevelObject, public CombatListener, public StateListener {
public:
    static constexpr float kDefaultRunSpeed = 13.0f;  // units a second
    static constexpr const char* kBank = "NPCs/luan.anb";
    enum : int32_t {
        kStateIdle = 0,
        kStateRun = 1,
        kStateReenterBelow = 2,
        kStateReenterAbove = 3,
        kStateJump = 4,
        kStateFall = 5,
        kStateGrab = 6,
        kStateHang = 7,
        kStateKnockedOff = 8,
        kStateLeapOff = 9,
        kStateScriptedBackStep = 10,
        kStateWatching = 11,
        kStateBackStep = 12,
        kStateGetHit = 13,
        kStateHitWall = 14,
        kStateSlideDown = 15,
        kStateLand = 16,
        kStateMourn = 17,
        kStateCampFire = 18,
        kStateDeath = 19
    };
    static constexpr float kArriveRange = 0.1f;   // a scene's run snaps this close
    static constexpr float kArriveRadius = 1.6f;  // its own runs brake this close
    // Trailing a hero: an offset of 3.2 to 4.8 on a random side, renewed every 2 to 3 s.
    static constexpr float kFollowNear = 3.2f, kFollowFar = 4.8f;
    static constexpr float kStayNear = 6.4f, kStayFar = 14.4f;  // idle holds while a hero is this near
    static constexpr float kJumpRange = 8.0f;                   // to an active target point
    static constexpr float kMournDelay = 0.6f;
    static constexpr const char* kTargetKey = "luanTarget";
    static constexpr const char* kCampFireKey = "CAMPFIRE";
    static constexpr float kBackStep = 3.2f;  // units stepped back in state 12
    static constexpr float kSpriteDepth = 1.5f;    // in front of the layer it stands on
    static constexpr float kDepthPointLead = 3.2f;  // a depth point applies once this far behind, to the left
    static constexpr uint32_t kDepthPointMax = 128;
    static constexpr const char* kDepthPointKey = "luanD";
    // The body: its size from the look's "world_collision" box, its filter and its pull.
    static constexpr const char* kGroundLayer = "collision_hard_luan";
    static constexpr int16_t kGroundGroup = 1;
    static constexpr uint32_t kBodyCategory = 16, kBodyMask = 1;
    static constexpr float kGravityScale = 3.0f, kGravity = -64.0f, kTargetGravity = -100.0f, kFriction = 1.0f;
    static constexpr uint32_t kWallDefenceMask = 4;  // only on the wall can heroes strike it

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

    // The named "luanTarget" points of the level: spots on walls it leaps to when a hero comes within range.
    struct TargetPoint {
        qzVec3 at;
        float runScale = 1.0f;
        float left = 16.0f;  // x ranges about the point, units (the data gives tiles of 1.6)
        float right = 4.8f;
        float leave = 3.2f;
        uint8_t facing = 0;  // 0 as it came, 1 right, 2 left
        bool noExit = false;
    };
    const std::vector<TargetPoint>& GetTargetPoints() const { return m_targets; }
    int32_t GetActiveTarget() const { return m_targetActive ? m_activeTarget : -1; }
    // The first point (in level order) whose x ranges strictly hold heroX and whose spot lies in the view, or -1.
    static int32_t ChooseTarget(const std::vector<TargetPoint>& points, float heroX, const qzBox& view);
    // How the hanging companion asks a hero that strikes it to face: 0 either way, 1 right, 2 left.
    uint8_t GetWallFacing() const;
    const qzVec3& GetRunTarget() const { return m_target; }
    CombatCore& GetCombat() { return m_core; }

    static constexpr float kReentryGravity = -92.0f;
    static constexpr int32_t kLandingRays = 19;
    // Rays down from 0.8, 1.6, ... 4.8 ahead (on to 9.6 once a scan has met a gap): 0 while the ground stays
    // level, 1 at a rise or drop of more than 0.48 (the run target becomes that ground point), 2 + the ray's index
    // where no ground is found.
    int32_t ScanGroundAhead();
    static constexpr int32_t kScanRays = 6, kScanRaysAfterGap = 12;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    qzPhysicsCharacter* GetBody() const { return m_body; }
    // The body's horizontal speed (the stored velocity without a body); its grounded flag (the stored flag).
    void SetVelocityX(float x);
    bool IsGrounded() const;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    bool m_move = false;
    bool m_roam = true;  // clear while a scene steers it
    bool m_runToTarget = false;
    uint32_t m_arrival = 0;      // 1 once the run reached its target
    bool m_holdDepth = false;    // keeps its sprite depth
    bool m_holdScene = false;    // its update keeps m_runToTarget and m_holdDepth set
    bool m_followLayers = true;  // follows the "luanD" layer points only while set
    // A scene's watch: its trigger sets both bytes; scripted with the back step, the idle steps back (10) and,
    // with the trigger, watches (11).
    bool m_scriptedBackStep = false;
    bool m_watchTrigger = false;
    static constexpr float kScriptedStep = 0.64f, kScriptedStepTime = 0.5f, kDepthTweenTime = 0.15f;
    static constexpr float kWatchDepth = 10.0f, kWatchLayerValue = 9.0f;
    static constexpr int32_t kWatchPalette = 583, kOwnPalette = 582;
    float m_runSpeed = kDefaultRunSpeed;
    float m_footOffset = 0.0f;
    qzAnimComponent* m_anim = nullptr;
    qzStateMachine m_stateMachine;
    qzVec3 m_velocity;
    bool m_grounded = true;
    // Black while a lightning area is dark.
    SilhouetteComponent m_silhouette;

private:
    void PlayAnim(const char* name, int32_t loops, float speed = 1.0f);
    bool AnimEnded(const char* name) const;
    bool IsScripted() const { return !m_roam; }
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    float GetVelocityX() const;
    float GetVelocityY() const;
    void SnapToTarget();
    void FaceAsTargetSays();
    void ChooseFollowOffset(float heroX);
    void Brake(float dt);
    // The run target's x as the nearest hero's plus the follow offset.
    void UpdatePrelude();
    void UpdateIdle();
    void UpdateRun(float dt);
    void UpdateScriptedRun(float dt);
    void BuildBody();
    // Moves at vx along x: by the body's velocity, or by hand without a body.
    void Walk(float vx, float dt);
    // The level's "luanD" and "luanTarget" points, read when the companion is built.
    void ReadPoints();
    void FollowDepthPoints();
    qzVec3 m_target;
    qzPhysicsCharacter* m_body = nullptr;
    std::vector<DepthPoint> m_depthPoints;
    std::vector<TargetPoint> m_targets;
    CombatCore m_core;
    qzSoundEmitter m_sound;
    qzBox m_view;                // the camera's view, taken at each state update
    int32_t m_activeTarget = -1;
    bool m_targetActive = false;
    bool m_wallJump = false;     // leaping onto the active target's spot
    float m_followOffset = 0.0f;
    float m_retargetTimer = 0.0f;
    float m_pause = 0.0f;        // idle's least stay
    uint32_t m_updates = 0;      // state updates so far: the first few count as standing
    bool m_mourned = false;
    bool m_gapSeen = false;      // a scan met a gap: later scans look twice as far
    void SetPalette(int32_t index);
    // Re-entering the room a hero moved to: a landing spot on the ground beside the first active hero becomes the
    // run target and Luan leaps (from below) or drops (from above) to it, through the level's ground.
    void StartReentry(bool fromBelow);
    bool PlaceOnGround(const qzVec3& hero, bool fromBelow);
    void UpdateScriptedBackStep(float stateTime);
    void UpdateWatching(float dt);
    float m_stepFromX = 0.0f;    // the scripted back step's start
    float m_depthFrom = 0.0f, m_layerValueFrom = 0.0f;
    float m_watchPause = 0.0f;
};
