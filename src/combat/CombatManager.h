#pragma once
// The environment's combat tests: every attack shape against the defence lists each frame, fresh attacks
// against each other for clashes where the mode allows it, the same again for box copies shifted across
// screen-wrap seams, and the debug drawing of "drawcombat". It decides nothing about damage: each contact is
// handed to the cores.
#include <cstdint>
#include <vector>

#include "combat/CombatBuckets.h"
#include "combat/CombatShape.h"
#include "qzList.h"
#include "qzObject.h"

class qzShapeDraw;
struct qzBox;
struct qzConsoleArgs;

// Process-wide draw flags.
enum : uint32_t {
    kCombatDraw_Attack = 0x1,
    kCombatDraw_Defense = 0x2,
    kCombatDraw_Filled = 0x4,
};

class CombatManager : public qzComponent {
public:
    static constexpr float kClashWindow = 1.0f / 15.0f;  // seconds a fresh box may clash
    static constexpr uint32_t kDefenseColour = 0x70ff0000u;
    static constexpr uint32_t kAttackColour = 0x700000ffu;
    static constexpr const char* kDrawCommand = "drawcombat";

    CombatManager();
    ~CombatManager() override;

    void Update(float) override { TestAllShapes(); }
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void TestAllShapes();
    // After each physics step, in this order; the first only while a screen-wrap area exists.
    void UpdateWrapOffsets();
    void TestAttacksAgainstSecondList();

    void TestAttackAgainstList(AttackShape* attack, const qzList<CombatShape>& list);
    void TestAttackAgainstListWrapped(AttackShape* attack, const qzList<CombatShape>& list);
    void TestClash(AttackShape* shape, const qzList<CombatShape>& attackList);
    void TestClashWrapped(AttackShape* shape, const qzList<CombatShape>& attackList);
    void DeliverContact(const qzBox* attackBox, const qzBox* defenseBox, AttackShape* attack, CombatShape* defense,
                        uint8_t index, uint8_t defenseIndex = 0);
    // Whether the shape's attack, delivered through the loose box, would kill a target or push it across a
    // health threshold; changes no health.
    bool TestPrimitiveAgainstList(AttackShape* shape, const qzBox* box, const qzList<CombatShape>& list);

    void DebugDraw(float dt);
    static void DrawCommand(const qzConsoleArgs& args);

    static uint32_t s_drawFlags;

    qzList<CombatShape> m_attackList;
    qzList<CombatShape> m_firstDefenseList;
    qzList<CombatShape> m_secondDefenseList;
    bool m_bClashTests = false;
    qzShapeDraw* m_pDrawer = nullptr;
    // Attack boxes of a round that walk the whole list before the grid is built: building it costs about as much
    // as sixteen walks, so a small stage never pays for it.
    uint32_t m_walksBeforeGrid = 16;

private:
    // Box i of the attack may strike: present, the attack active and its mask not 0.
    static bool CanStrike(const AttackShape* attack, uint8_t i);
    static bool CanClash(const AttackShape* shape, uint8_t i);
    static bool IsDefenseTarget(const AttackShape* attack, const CombatShape* defense);
    static bool IsClashTarget(const AttackShape* shape, const CombatShape* other);
    void ClashPair(AttackShape* shape, const qzBox* box, const CombatShape* other, const qzBox* otherBox);
    // pass: 0 plain boxes, 1 this shape's boxes shifted across a seam, 2 the other shapes' boxes shifted.
    void TestAttackPass(AttackShape* attack, const qzList<CombatShape>& list, int pass);
    // The plain pass through the list's grid: only the shapes near each attack box.
    void TestAttackNear(AttackShape* attack, const qzList<CombatShape>& list);
    // Box i against one shape's boxes, and against every shape from node to the list's end.
    void TestBoxAgainstShape(AttackShape* attack, uint8_t i, CombatShape* defense);
    void TestBoxFrom(AttackShape* attack, uint8_t i, qzListNode<CombatShape>* node);
    CombatBuckets& BucketsFor(const qzList<CombatShape>& list);
    // A new round of tests: boxes may have moved since the grids were built.
    void InvalidateBuckets();
    void TestClashPass(AttackShape* shape, const qzList<CombatShape>& attackList, int pass);
    void RunClashes(void (CombatManager::*test)(AttackShape*, const qzList<CombatShape>&));

    CombatBuckets m_buckets[2];  // the first and second defence lists (or another list a caller passes)
    std::vector<CombatShape*> m_near;
    uint32_t m_walks = 0;         // whole-list walks this round
    uint32_t m_contacts = 0;      // contacts handed to a defender so far: its handler may change any list or box
    bool m_bInRound = false;      // inside TestAllShapes or TestAttacksAgainstSecondList
    bool m_bNearBusy = false;     // a handler that tests again walks the list
};
