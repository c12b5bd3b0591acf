#pragma once
// The stone pillar the polar boss's hard-variant stomps drop into his arena (POLAR_PILLAR, 284). Its lower end
// hurts while it falls; it lands on an intact snow block or, through a dug one, on the floor beneath, and stands
// over two block slots until the boss smashes it or a new pillar takes its slot. Kind 0 to 3 sets its height.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/DepenetrationListener.h"
#include "qzBox.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
struct qzOrientedBox;
class qzPhysicsCharacter;

class PolarPillar : public qzEntity, public StateListener, public CombatListener {
public:
    static constexpr uint32_t kObjectType = 284;
    enum : int32_t { kStateFalling = 0, kStateLanded = 1, kStateStanding = 2, kStateBroken = 3 };
    static constexpr const char* kBank = "enemies/polarOstrelPillar.anb";
    static constexpr uint32_t kCategory = 0x4, kMask = 0x1;
    static constexpr int32_t kMaxSegments = 5;
    static constexpr float kSegmentStep = 1.592f;
    static const HitDesc kHit;

    PolarPillar(qzEnv* env, const qzVec3& position, int32_t kind, int32_t column);
    // A pillar torn down before it landed takes its blocker record out of the list.
    ~PolarPillar() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzBox GetBox() const;
    int32_t GetState() const { return m_stateMachine.GetState(); }
    void Request(int32_t state);
    bool IsBlockerListed() const { return m_blocker.m_node.IsListed(); }
    uint32_t DebrisCount() const { return (m_segmentCount + 1) * 2; }

    int32_t m_column;
    DepenetrationBlocker m_blocker;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzVec3 m_halfExtents;
    CombatCore m_core;
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_segments[kMaxSegments] = {};
    uint32_t m_segmentCount = 0;
    qzCameraShake m_shake;
    qzVec3 m_shakeOffset;
    qzSoundEmitter m_sound;

private:
    void PlaceParts();
    void ShowSegments(bool shown);
    // Each block of the boss's slots column and column + 1 (1 to 37 only) records this pillar, or forgets it.
    void MarkBlocks(bool standing);
    qzOrientedBox* m_pHitBox = nullptr;
    float m_dt = 0.0f;
    bool m_segmentsShown = true;
};
