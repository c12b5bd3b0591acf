#pragma once
// The rainbow pieces of the rainbow bird's levels: the bridge segment a barfing creature lays behind itself, the
// bird's rainbow balls, and the stone bird statue (RAINBOW_BRIDGE, 141) that slides when pushed and barfs a
// segment into its wake.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzList.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class qzPhysicsComponent;

// A temporary platform spanning two ends: the creator fixes one end and drags the other; a rainbow piece fades
// in per 1.6 of length (16 at most) and, when the life runs out, the pieces fade out 0.2 s apart, each
// shortening the platform from its starting end, and the segment removes itself.
class RainbowBridgeSegment : public qzEntity {
public:
    static constexpr const char* kBank = "objects/rainbowBridge.anb";
    static constexpr uint32_t kMaxPieces = 16;
    static constexpr float kPieceLength = 1.6f;
    static constexpr float kMinWidth = 3.2f;
    static constexpr float kHalfHeight = 0.8f;
    static constexpr float kFadeGap = 0.2f;
    static constexpr uint32_t kPlatformCategory = 2;

    // The creator is only remembered; the segment's body answers for the segment itself.
    RainbowBridgeSegment(qzEnv* env, qzEntity* creator);
    // Leaves its creator's list.
    ~RainbowBridgeSegment() override;

    void Update(float dt) override;
    // now: relayout at once; otherwise the end fixes the direction of growth (from this end).
    void SetMinEnd(const qzVec3& point, bool now);
    void SetMaxEnd(const qzVec3& point, bool now);
    // Only while the life is still positive: a fading segment keeps fading.
    void ShortenLife(float seconds);
    void Relayout();
    // Joins the creator's list (one list at a time).
    void JoinList(qzList<RainbowBridgeSegment>& list) { list.PushBack(&m_node); }
    // A creator's death: its segments live on unlisted.
    static void ReleaseAll(qzList<RainbowBridgeSegment>& list);
    // Whether the list holds the segment, found by its address alone: safe to ask of one already deleted.
    static bool Holds(const qzList<RainbowBridgeSegment>& list, const RainbowBridgeSegment* segment);

    qzPhysicsCharacter* GetBody() const { return m_pBody; }
    qzAnimComponent* GetPiece(uint32_t i) const { return i < kMaxPieces ? m_pieces[i] : nullptr; }

    qzVec3 m_maxEnd;
    qzVec3 m_minEnd;
    qzVec3 m_lastBodyPos;
    qzBox m_lastBox;
    bool m_hasLastBox = false;
    uint8_t m_growFromMin = 0;
    uint32_t m_pieceCount = 0;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzAnimComponent* m_pieces[kMaxPieces] = {};
    qzListNode<RainbowBridgeSegment> m_node;
    float m_life = 1.0f;
    qzEntity* m_creator;

private:
    void ShapeBody(float halfWidth);
};

// The rainbow bird's projectile: a cluster (mode 0) that bursts at 2 s into eight balls, or a single ball
// (mode 1) that flies on its own velocity and acceleration and bursts on contact.
class RainbowBall : public qzEntity, public CombatListener {
public:
    static constexpr const char* kBank = "enemies/birdBossRainbows.anb";
    enum : int32_t { kModeCluster = 0, kModeBall = 1 };
    static constexpr float kTrembleAt = 1.8f, kBurstAt = 2.0f, kPopWindow = 0.5f;
    static constexpr int32_t kClusterBalls = 8;
    static constexpr float kRingRadius = 0.5f, kRingSpeed = 15.0f;

    RainbowBall(qzEnv* env, const qzVec3& position, int32_t mode, const qzVec3& acceleration, const qzVec3& velocity);
    ~RainbowBall() override;

    void Update(float dt) override;
    void OrientToVelocity();
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    bool IsBursting() const;

    qzAnimComponent* m_pAnim = nullptr;
    CombatCore m_combat;
    uint8_t m_poppable = 0;
    qzVec3 m_startPos;
    float m_age = 0.0f;
    int32_t m_mode;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    qzSoundEmitter m_sound;

private:
    void StartBurst();
};

// The stone bird statue: floats and carries a hero on its deck, sinking under one and rising again; a side
// strike slides it and it barfs a bridge segment into its wake; a downward strike fades its bridges and drops it.
class RainbowBridge : public LevelObject, public StateListener, public CombatListener {
public:
    static constexpr uint32_t kObjectType = 141;
    static constexpr const char* kBank = "objects/rainbowBridgeBird.anb";
    enum : int32_t { kStateFloat = 0, kStateSlide = 1, kStateDropCheck = 2, kStateFall = 3, kStateBumpDown = 4,
                     kStateBumpUp = 5 };
    static constexpr float kDefaultLife = 1.3f, kDefaultDistance = 9.6f, kDefaultDrop = 4.8f;
    static constexpr float kSlideAccel = 20.0f;
    static constexpr float kWallWindow = 0.1f, kWallShake = 0.2f;
    static constexpr float kNoRoom = 1.7f;
    static constexpr uint32_t kPlayerCategory = 8, kDeckCategory = 4;

    RainbowBridge(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~RainbowBridge() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override { hit.desc.damage = 0.0f; }
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override { OnDamaged(hit); }

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // A spawn value in bridge pieces; a missing, unreadable or negative one keeps the default.
    static float ReadPieces(qzSpawnPoint* spawnPoint, const char* key, float fallback);

    qzVec3 m_deckOffset;
    qzVec3 m_pusherOffset;
    CombatCore m_combat;
    qzVec3 m_pushDir{1.0f, 1.0f, 1.0f};
    qzAnimComponent* m_pAnim = nullptr;
    qzAnimComponent* m_barfAnim = nullptr;
    qzList<RainbowBridgeSegment> m_segments;
    qzPhysicsCharacter* m_statueBody = nullptr;
    qzPhysicsCharacter* m_deckBody = nullptr;
    qzPhysicsCharacter* m_pusherBody = nullptr;
    qzVec3 m_deckHalf;
    qzVec3 m_pusherHalf;
    qzStateMachine m_stateMachine;
    qzVec3 m_lastPosition;
    float m_risingSpeed = 0.0f;
    float m_riseCooldown = 0.0f;
    uint8_t m_riseEnabled = 0;
    float m_life = kDefaultLife;
    float m_distance = kDefaultDistance;
    float m_dropDistance = kDefaultDrop;
    float m_dropRatio = 0.0f;
    int32_t m_nextState = kStateFloat;
    float m_bumpFromY = 0.0f;
    RainbowBridgeSegment* m_currentSegment = nullptr;
    qzCameraShake m_shaker;
    float m_shakeTimer = 0.0f;
    qzVec3 m_baseOffset;
    int32_t m_lastAttacker = -1;
    qzSoundEmitter m_sound;

private:
    // The attack's kind word (and, for a push or strike, who did it), once the core has its attack shape.
    void SetAttackWord(int32_t kind, bool byAttacker);
    void EnterStill();
    void FollowStatue(float dt);
    void UpdateFloating(float dt);
    bool PlayerBlocksRise() const;
    bool HasCurrentSegment() const;
};
