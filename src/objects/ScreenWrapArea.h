#pragma once
// An area at an edge of the playfield whose partner, at the opposite edge, is where things that pass through it
// come back in. Once both partners exist the pair is listed once in a global list, which three things read every
// frame: the environment's post-update moves entities inside an area to the partner edge, two render passes draw
// sprites that overlap an area a second time shifted to the partner edge, and the combat shapes test their boxes
// a second time at the wrapped place. Built by the object factory for SCREEN_WRAP_AREA (299) with the node's
// size in pixels.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzList.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

struct qzOrientedBox;
class qzRenderObject;

class ScreenWrapArea : public LevelObject, public StateListener {
public:
    enum Side : int32_t { kSideNone = 0, kSideLeft = 1, kSideRight = 2, kSideTop = 3, kSideBottom = 4 };
    enum State : int32_t { kStateSeeking = 0, kStateActive = 1 };
    static constexpr uint32_t kObjectType = 299;
    // Entity flags: no wrapping for the entity and its subtree; suspended; the last wrap was vertical.
    static constexpr uint32_t kEntityNoWrap = 0x4;
    static constexpr uint32_t kEntitySuspended = 0x8;
    static constexpr uint32_t kEntityWrappedVertically = 0x10;
    // Render-object flags: no second draw; the last second draw was vertical; suspended.
    static constexpr uint32_t kRenderNoWrap = 0x10;
    static constexpr uint32_t kRenderWrappedVertically = 0x20;
    static constexpr uint32_t kRenderSuspended = 0x40;
    // Components switched or tested per entity.
    static constexpr uint32_t kMaxComponents = 128;
    static constexpr float kDrawDepthHalfExtent = 20.0f;
    static constexpr float kAreaDepthHalfExtent = 100.0f;

    ScreenWrapArea(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size);
    ~ScreenWrapArea() override;

    static const qzList<ScreenWrapArea>& GetList() { return s_list; }
    static uint32_t GetCount() { return s_list.GetSize(); }

    // Brings a point inside an area that wraps everything to the partner edge (z raised by 1.0); unchanged
    // outside. outOffset, when given, receives the offset added.
    static void WrapPoint(const qzVec3& point, qzVec3& outResult, qzVec3* outOffset = nullptr);
    // Whether a point last seen at `from` and now at `to` was just carried across by an area that wraps
    // everything: the move happens in the physics step, before watchers update and could see it inside.
    // outOffset receives that area's offset.
    static bool FindCrossing(const qzVec3& from, const qzVec3& to, qzVec3* outOffset = nullptr);
    // The summed partner offset of the areas the box overlaps (x 0 when y is not); false when none.
    static bool GetWrapOffset(const qzBox& box, bool marked, bool free, qzVec3& outOffset);
    static bool GetWrapOffsetOriented(const qzOrientedBox& box, bool marked, bool free, qzVec3& outOffset);
    // Moves every child of root (and their children) that lies inside an area to the partner edge.
    static void WrapEntityTree(qzEntity* root);
    // The render passes' per-object hook: the offset of the second draw; z 0 draws once.
    static void DrawWrapHook(qzVec3* outOffset, qzRenderObject* object);
    // Whether an animation of the entity's subtree was last drawn wrapped vertically.
    static bool IsTreeWrappedVertically(const qzEntity* entity);

    // Whether the area acts on an object with the vertical mark and the suspended state given.
    bool Accepts(bool marked, bool free) const { return (m_bCanWrap || marked) && (free || m_bWrapsSuspended); }
    ScreenWrapArea* GetPartner() const { return static_cast<ScreenWrapArea*>(m_partner.Get()); }

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    qzBox m_box;
    int32_t m_side = kSideNone;
    qzListNode<ScreenWrapArea> m_listNode;
    qzEntityRef m_partner;
    const char* m_partnerName = nullptr;
    bool m_bActive = false;
    bool m_bListed = false;
    qzVec3 m_offset;
    bool m_bCanWrap = true;
    bool m_bWrapsSuspended = true;

private:
    // Walks the pairs: for each listed area the area itself, else its partner, when test accepts it; hands
    // onHit the listed area and the hit one. Answers whether any area was hit.
    template <typename Test, typename OnHit>
    static bool ForEachHit(Test&& test, OnHit&& onHit);
    // As ForEachHit, adding each hit area's offset to sum.
    template <typename Test>
    static bool SumOffsets(Test&& test, qzVec3& sum);
    void Unlist();
    static void InstallHooks(bool on);

    static qzList<ScreenWrapArea> s_list;
};
