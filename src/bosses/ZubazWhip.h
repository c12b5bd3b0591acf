#pragma once
// The whip boss's whip: a hook sprite at the grabbed whip marker and twelve segment sprites laid on the straight
// line from the boss's hand to it. Owned by the boss (not a child of the stage) and updated by the boss while it
// swings; frames are chosen by the line's slope, never played.
#include <cstdint>

#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzTransformComponent;

class ZubazWhip : public qzEntity, public StateListener {
public:
    static constexpr uint32_t kSegmentCount = 12;
    static constexpr float kSegmentLength = 0.4f;
    static constexpr float kDepth = 3.0f;
    static constexpr const char* kSequence = "whipSegment";
    enum : int32_t { kStateShown = 0, kStateHidden = 1 };

    // owner: the boss's transform (its position and facing are read); handOffset: the whip's start from it.
    ZubazWhip(qzTransformComponent* owner, const qzVec3& handOffset, const char* bank);
    ~ZubazWhip() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Lays the hook and the segments from the hand to the anchor.
    void Layout();
    void Request(int32_t state);
    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzStateMachine m_stateMachine;
    qzAnimComponent* m_hook = nullptr;
    qzTransformComponent* m_owner;
    qzVec3 m_anchor;
    qzAnimComponent* m_segments[kSegmentCount] = {};
    uint32_t m_segmentCount = kSegmentCount;
    qzVec3 m_handOffset;
};
