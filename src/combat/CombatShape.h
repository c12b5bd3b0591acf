#pragma once
// Up to five collision boxes that follow named rectangles of the owner's current animation frame: rebuilt when
// the animation, sequence, frame or scale changes, only moved when the owner moves. The attack shape also
// carries the current attack.
#include <cstdint>

#include "combat/HitInfo.h"
#include "qzList.h"
#include "qzVec3.h"

class CombatCore;
class CombatManager;
class qzAnimComponent;
class qzShapeDraw;
struct qzAnbSequenceNode;
struct qzBox;

// Change flags of the last change test.
enum : uint32_t {
    kShapeChange_Moved = 0x1,
    kShapeChange_Rebuilt = 0x2,
    kShapeChange_NoAnim = 0x4,
    kShapeChange_Frozen = 0x8,  // set by owners: the shape never changes
};

// Boxes are qzBox (kind 0) or qzOrientedBox (kind 1).
namespace CollisionPrimitive {
// False when either is missing or of another kind.
bool Overlaps(const qzBox* a, const qzBox* b);
}  // namespace CollisionPrimitive

struct CombatWrapOffset {
    float x = 0.0f, y = 0.0f;
    float state = 0.0f;  // 0 none, 1 overlaps a wrap area, 2 the offset is vertical
};

class CombatShape {
public:
    static constexpr uint32_t kMaxBoxes = 5;
    static constexpr float kRectScale = 0.1f;  // ten animation pixels are one world unit

    explicit CombatShape(CombatCore* owner);
    virtual ~CombatShape();
    CombatShape(const CombatShape&) = delete;
    CombatShape& operator=(const CombatShape&) = delete;

    bool DetectChange(float dt);
    void BuildPrimitive(const char* name, uint8_t index);
    void MovePrimitive(uint8_t index, const qzVec3& delta);
    void FreePrimitive(uint8_t index);
    void UpdateWrapOffsets();
    void DebugDraw(qzShapeDraw* drawer, uint32_t colour, bool filled);
    static void LinkToManagerList(CombatManager* manager, CombatShape* attackShape);
    // Moves box index by its wrap offset (sign +1) or back (-1); the centre's z returns to 0.
    void ShiftByWrapOffset(uint8_t index, float sign);

    CombatCore* m_pOwner;
    uint8_t m_bRotateWithAnim = 0;
    float m_boxAge = 0.0f;  // seconds since a box was created, freed or resized
    uint8_t m_bKeepBoxes = 0;
    qzAnimComponent* m_pAnim = nullptr;
    qzBox* m_boxes[kMaxBoxes] = {};
    const qzAnimComponent* m_cachedAnim = nullptr;
    const qzAnbSequenceNode* m_cachedSequence = nullptr;
    int32_t m_cachedFrame = -1;
    qzVec3 m_cachedPosition;
    qzVec3 m_cachedScale;
    qzVec3 m_moveDelta;
    uint32_t m_changeFlags = 0;
    float m_sizeScale = 1.0f;  // box 0 only
    CombatWrapOffset m_wrapOffsets[kMaxBoxes];
    qzListNode<CombatShape> m_listNode;
    uint32_t m_teamMask = 0;
    uint32_t m_shapeFlags = 0;  // the owner's word; on a defence shape 0x10 marks a springy target
    uint8_t m_userValue = 0;    // the owner's byte: 1 on a digging boss's vertical pass and on its projectiles
};

class AttackShape : public CombatShape {
public:
    explicit AttackShape(CombatCore* owner) : CombatShape(owner) {}
    // A new attack: a fresh id, no target or origin, the player index kept.
    void SetHit(const HitDesc& desc);

    uint8_t m_bActive = 1;
    HitInfo m_hitInfo;
};

class DefenseShape : public CombatShape {
public:
    explicit DefenseShape(CombatCore* owner) : CombatShape(owner) {}
};
