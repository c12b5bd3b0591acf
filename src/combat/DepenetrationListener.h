#pragma once
// Pushes a character out of solid objects that move into its space without the physics world stopping them
// (switch blocks, water blocks, pillars). Blockers register a record in one process-wide list; each frame the
// character is pushed out along one axis per overlapping blocker, at most kMaxSpeed units per second, through
// its controller's extra velocity; what is cut off is carried to the next frame.
#include <cstdint>

#include "qzList.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzPhysicsComponent;

// Owned by the blocking object, which lists it at construction and unlists it at destruction.
struct DepenetrationBlocker {
    DepenetrationBlocker() : m_node(this) {}
    qzListNode<DepenetrationBlocker> m_node;
    qzPhysicsComponent* m_pPhysics = nullptr;
    qzVec3 m_margin;          // grows the blocker's box on every side
    uint8_t m_bVertical = 0;  // pushes up or down instead of left or right
};

class DepenetrationListener : public qzComponent {
public:
    static constexpr float kMaxSpeed = 30.0f;  // units per second
    static constexpr float kClearance = 0.5f;  // units beyond the blocker's edge

    static qzList<DepenetrationBlocker>& GetBlockerList();

    void Update(float dt) override;
    void PushX(float x);
    void PushY(float y);

    float m_leftoverX = 0.0f;
    float m_leftoverY = 0.0f;
    qzPhysicsComponent* m_pPhysics = nullptr;
    float m_dt = 0.0f;
    uint8_t m_bPushedRight = 0;
    uint8_t m_bPushedLeft = 0;

private:
    // Cuts the push to the frame's limit and keeps the rest.
    float Limit(float push, float& leftover) const;
};
