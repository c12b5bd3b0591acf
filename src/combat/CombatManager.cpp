/*
 * Tests attack boxes against defence boxes and hands each overlap to the cores that own the
 * shapes. A round drops the cached grids, tests attacks against each other if clashes are enabled,
 * then takes the attack list against one defence list; while a screen-wrap area exists the tests
 * are repeated with boxes moved for a moment by their wrap offsets. The plain attack pass goes
 * through a grid and falls back to walking the list once a contact handler has disturbed the boxes
 * or the list. A separate query predicts decisive hits without delivering them, and a console
 * command switches the debug drawing.
 */
#include "combat/CombatManager.h"

#include <cstring>

#include "combat/CombatCore.h"
#include "objects/ScreenWrapArea.h"
#include "qzConsole.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"

// The console command is static and changes only this word; a manager creates or frees its drawer
// to match at its next DebugDraw.
uint32_t CombatManager::s_drawFlags = 0;

namespace {
constexpr uint32_t kDrawerLines = 256;
constexpr uint32_t kDrawerTriangles = 128;

// An unchecked downcast: it relies on m_attackList holding nothing but AttackShape objects.
AttackShape* AsAttack(CombatShape* shape) { return static_cast<AttackShape*>(shape); }
}  // namespace

CombatManager::CombatManager() { qzConsole::RegisterCommand(kDrawCommand, &CombatManager::DrawCommand); }

CombatManager::~CombatManager() {
    if (!qzConsole::RemoveValue(kDrawCommand)) qzConsole::RemoveCommand(kDrawCommand);
    delete m_pDrawer;
    // Shapes of cores that outlive the manager must not point into its lists.
    while (qzListNode<CombatShape>* node = m_attackList.GetHead()) node->Unlink();
    while (qzListNode<CombatShape>* node = m_firstDefenseList.GetHead()) node->Unlink();
    while (qzListNode<CombatShape>* node = m_secondDefenseList.GetHead()) node->Unlink();
}

uint32_t CombatManager::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// The member pointer lets the plain and the wrapped clash tests share one filter. A core with stun
// time left starts no clash, though IsClashTarget still accepts it as the other side.
void CombatManager::RunClashes(void (CombatManager::*test)(AttackShape*, const qzList<CombatShape>&)) {
    m_attackList.ForEach([&](CombatShape* shape) {
        const CombatCore* core = shape->m_pOwner;
        if (core && core->m_bCanClash && core->m_stunTime <= 0.0f) (this->*test)(AsAttack(shape), m_attackList);
    });
}

void CombatManager::InvalidateBuckets() {
    // The walk count restarts with the grids, so a new round again spends its first boxes on plain
    // walks.
    m_walks = 0;
    for (CombatBuckets& buckets : m_buckets) buckets.Invalidate();
}

CombatBuckets& CombatManager::BucketsFor(const qzList<CombatShape>& list) {
    // Chosen by address: slot 1 belongs to the second defence list, slot 0 to whatever else is
    // passed, so TestAttackNear asks IsBuiltFor before it uses a slot.
    return m_buckets[&list == &m_secondDefenseList ? 1 : 0];
}

void CombatManager::TestAllShapes() {
    InvalidateBuckets();
    // While this is set TestAttackAgainstList keeps the grids, so the attacks of one round share
    // them.
    m_bInRound = true;
    if (m_bClashTests) RunClashes(&CombatManager::TestClash);
    m_attackList.ForEach([this](CombatShape* shape) { TestAttackAgainstList(AsAttack(shape), m_firstDefenseList); });
    // Wrap offsets are refreshed only while an area exists. Once the last one is gone the stored
    // states may be stale, and this check keeps them out of the tests.
    if (ScreenWrapArea::GetCount() != 0) {
        if (m_bClashTests) RunClashes(&CombatManager::TestClashWrapped);
        m_attackList.ForEach(
            [this](CombatShape* shape) { TestAttackAgainstListWrapped(AsAttack(shape), m_firstDefenseList); });
    }
    m_bInRound = false;
}

// Runs after a physics step, when boxes may have moved, so it starts by dropping the grids too.
// Clashes are left to TestAllShapes.
void CombatManager::TestAttacksAgainstSecondList() {
    InvalidateBuckets();
    m_bInRound = true;
    m_attackList.ForEach([this](CombatShape* shape) { TestAttackAgainstList(AsAttack(shape), m_secondDefenseList); });
    if (ScreenWrapArea::GetCount() != 0) {
        m_attackList.ForEach(
            [this](CombatShape* shape) { TestAttackAgainstListWrapped(AsAttack(shape), m_secondDefenseList); });
    }
    m_bInRound = false;
}

// Attack shapes need offsets as well as defence shapes, because the wrapped passes shift each side
// in turn.
void CombatManager::UpdateWrapOffsets() {
    m_attackList.ForEach([](CombatShape* shape) { shape->UpdateWrapOffsets(); });
    m_secondDefenseList.ForEach([](CombatShape* shape) { shape->UpdateWrapOffsets(); });
    m_firstDefenseList.ForEach([](CombatShape* shape) { shape->UpdateWrapOffsets(); });
}

// Re-read for every box: a listener may switch the attack off while a contact is delivered.
bool CombatManager::CanStrike(const AttackShape* attack, uint8_t i) {
    return attack->m_boxes[i] && attack->m_bActive && attack->m_teamMask;
}

bool CombatManager::CanClash(const AttackShape* shape, uint8_t i) {
    // The age returns to 0 when a box is created or resized, so the window of 1/15 s, four frames
    // at 60 per second, counts from then.
    return CanStrike(shape, i) && shape->m_boxAge <= kClashWindow;
}

bool CombatManager::IsDefenseTarget(const AttackShape* attack, const CombatShape* defense) {
    // One common bit is enough: masks 0x3 and 0x2 match, 0x1 and 0x2 do not. The owner comparison
    // keeps a core's attack off its own defence shapes.
    return (defense->m_teamMask & attack->m_teamMask) && defense->m_pOwner != attack->m_pOwner;
}

// The other attack's mask is held against what this shape's core defends, so the relation need not
// be mutual. A missing core gives mask 0 and matches nothing, which lets ClashPair use both owners
// unchecked.
bool CombatManager::IsClashTarget(const AttackShape* shape, const CombatShape* other) {
    const CombatCore* core = shape->m_pOwner;
    const uint32_t defenseMask = core ? core->GetDefenseMask() : 0;
    return other != shape && (other->m_teamMask & defenseMask) && other->m_pOwner != core && other->m_pOwner &&
           other->m_pOwner->m_bCanClash && other->m_boxAge <= kClashWindow;
}

namespace {
// Which copies a pass tests: the plain boxes, the shape's box shifted by its wrap offset, or each other box
// shifted by its own.
enum class WrapPass { kPlain, kShiftOwn, kShiftOther };

// Box i of the shape against every box j of each target of the list. canTest is asked again before each box i
// (a listener may switch the shape off meanwhile) and ends the test when it fails.
template <typename CanTest, typename IsTarget, typename Pair>
void ForEachPair(AttackShape* shape, const qzList<CombatShape>& list, WrapPass pass, CanTest canTest,
                 IsTarget isTarget, Pair pair) {
    for (uint8_t i = 0; i < CombatShape::kMaxBoxes; ++i) {
        if (!canTest(i)) return;
        const bool shiftOwn = pass == WrapPass::kShiftOwn;
        // State 0 means that no copy lies across a seam; testing the box anyway would repeat the
        // plain pass.
        if (shiftOwn && shape->m_wrapOffsets[i].state == 0.0f) continue;
        // The real box is moved, not a copy, so handlers see it at the shifted place. The opposite
        // shift after the walk must always be reached, or the box would stay displaced.
        if (shiftOwn) shape->ShiftByWrapOffset(i, 1.0f);
        list.ForEach([&](CombatShape* other) {
            if (!isTarget(other)) return;
            for (uint8_t j = 0; j < CombatShape::kMaxBoxes; ++j) {
                if (pass != WrapPass::kShiftOther) {
                    pair(i, other, j);
                    continue;
                }
                // Box j has not been looked at yet, so its presence is checked here; box i has
                // already passed canTest.
                if (!other->m_boxes[j] || other->m_wrapOffsets[j].state == 0.0f) continue;
                other->ShiftByWrapOffset(j, 1.0f);
                pair(i, other, j);
                other->ShiftByWrapOffset(j, -1.0f);
            }
        });
        if (shiftOwn) shape->ShiftByWrapOffset(i, -1.0f);
    }
}
}  // namespace

void CombatManager::TestAttackPass(AttackShape* attack, const qzList<CombatShape>& list, int pass) {
    // The shifted passes move boxes about, which the grid knows nothing of, so only the plain pass
    // may use it.
    if (WrapPass(pass) == WrapPass::kPlain && !m_bNearBusy) {
        TestAttackNear(attack, list);
        return;
    }
    ForEachPair(
        attack, list, WrapPass(pass), [attack](uint8_t i) { return CanStrike(attack, i); },
        [attack](const CombatShape* defense) { return IsDefenseTarget(attack, defense); },
        [this, attack](uint8_t i, CombatShape* defense, uint8_t j) {
            // Both boxes are fetched anew for each pair, since the handler of the previous contact
            // may have replaced or freed one; Overlaps accepts null.
            DeliverContact(attack->m_boxes[i], defense->m_boxes[j], attack, defense, i, j);
        });
}

void CombatManager::TestClashPass(AttackShape* shape, const qzList<CombatShape>& attackList, int pass) {
    ForEachPair(
        shape, attackList, WrapPass(pass), [shape](uint8_t i) { return CanClash(shape, i); },
        [shape](const CombatShape* other) { return IsClashTarget(shape, other); },
        [this, shape](uint8_t i, CombatShape* other, uint8_t j) {
            ClashPair(shape, shape->m_boxes[i], other, other->m_boxes[j]);
        });
}

void CombatManager::TestBoxAgainstShape(AttackShape* attack, uint8_t i, CombatShape* defense) {
    // The masks are compared again for each shape, but m_bActive only between attack boxes: an
    // attack deactivated by a contact still finishes its current box against the list.
    if (!IsDefenseTarget(attack, defense)) return;
    for (uint8_t j = 0; j < CombatShape::kMaxBoxes; ++j)
        DeliverContact(attack->m_boxes[i], defense->m_boxes[j], attack, defense, i, j);
}

// As the list's own walk reads the next node before it visits one.
void CombatManager::TestBoxFrom(AttackShape* attack, uint8_t i, qzListNode<CombatShape>* node) {
    // A null start is valid and tests nothing; it occurs when the contact that spoiled the grid
    // was with the list's last shape.
    while (node) {
        qzListNode<CombatShape>* next = node->next;
        TestBoxAgainstShape(attack, i, node->owner);
        node = next;
    }
}

// The same contacts in the same order as a walk of the whole list: a shape outside the grid's answer cannot
// overlap the box. A defender's handler may move boxes or change the list; after each contact the grid is
// checked against the list, and when it no longer matches the rest of the list is walked from where the
// walk would have gone on, and the grid is built afresh for the next box.
void CombatManager::TestAttackNear(AttackShape* attack, const qzList<CombatShape>& list) {
    // m_near is one shared buffer that the loop below iterates. A handler that starts another test
    // must not refill it, and this flag sends that test down the walking path.
    m_bNearBusy = true;
    CombatBuckets& buckets = BucketsFor(list);
    for (uint8_t i = 0; i < CombatShape::kMaxBoxes; ++i) {
        if (!CanStrike(attack, i)) break;
        if (!buckets.IsBuiltFor(list)) {
            // Counts attack boxes, not shapes: at the default of 16, the seventeenth box that
            // needs a grid builds it. The count is kept when a contact spoils the grid, so the
            // next box rebuilds it at once.
            if (m_walks < m_walksBeforeGrid) {
                ++m_walks;
                TestBoxFrom(attack, i, list.GetHead());
                continue;
            }
            buckets.Build(list);
        }
        const CombatBuckets::Bounds reach = CombatBuckets::BoxBounds(attack->m_boxes[i]);
        // Without an answer from the grid the box walks the whole list, so no contact is lost.
        if (!buckets.Query(reach, m_near)) {
            TestBoxFrom(attack, i, list.GetHead());
            continue;
        }
        for (CombatShape* defense : m_near) {
            // Read before the contact, because the handler may unlink this shape and the walk
            // would lose its place.
            qzListNode<CombatShape>* next = defense->m_listNode.next;
            const uint32_t contacts = m_contacts;
            TestBoxAgainstShape(attack, i, defense);
            // An unchanged counter shows that no defender was called, so the costlier comparison
            // can be skipped.
            if (m_contacts == contacts) continue;
            if (buckets.Matches(list) && CombatBuckets::BoxBounds(attack->m_boxes[i]) == reach) continue;
            buckets.Invalidate();
            // Goes on through the full list rather than m_near, as a shape that was out of reach
            // may have moved into it. Shapes already passed are not tested twice.
            TestBoxFrom(attack, i, next);
            break;
        }
    }
    m_bNearBusy = false;
}

void CombatManager::TestAttackAgainstList(AttackShape* attack, const qzList<CombatShape>& list) {
    // Called on its own, boxes may have moved since the last round built the grids.
    if (!m_bInRound) InvalidateBuckets();
    TestAttackPass(attack, list, int(WrapPass::kPlain));
}

// Only shifted copies: the plain pairs were tested already.
void CombatManager::TestAttackAgainstListWrapped(AttackShape* attack, const qzList<CombatShape>& list) {
    // Each pass shifts one side only; a pair is not tested with both sides shifted.
    TestAttackPass(attack, list, int(WrapPass::kShiftOwn));
    TestAttackPass(attack, list, int(WrapPass::kShiftOther));
}

// The defender hears which of its defence boxes was struck (an enemy may block on one); the attacker which of
// its attack boxes landed.
void CombatManager::DeliverContact(const qzBox* attackBox, const qzBox* defenseBox, AttackShape* attack,
                                   CombatShape* defense, uint8_t index, uint8_t defenseIndex) {
    if (!CollisionPrimitive::Overlaps(attackBox, defenseBox)) return;
    // Counted before the defender is called and even if it turns the hit down, because its handler
    // may have changed things either way.
    ++m_contacts;
    CombatCore* attacker = attack->m_pOwner;
    CombatCore* victim = defense->m_pOwner;
    // The attack's own record is passed, so one attack keeps its id across victims while the
    // target is rewritten for each contact.
    HitInfo& hit = attack->m_hitInfo;
    if (attacker && attacker->m_pHitSource) hit.desc.source = attacker->m_pHitSource;
    hit.sourceShape = attack;
    hit.target = victim;
    uint32_t flags;
    if (hit.desc.flags & kAttackContactOnly) {
        flags = victim->ReceiveHitNoDamage(defenseIndex, hit);
        if (!flags) return;
    } else {
        flags = victim->ReceiveHit(defenseIndex, hit);
        // Only kHitRepelled on its own, 0x400, goes unreported; together with kHitDamage, 0x401,
        // the hit still counts as landed. The contact-only branch reports any answer but 0.
        if (!flags || flags == kHitRepelled) return;
    }
    if (attacker) attacker->OnAttackLanded(victim, flags, hit, index);
}

void CombatManager::ClashPair(AttackShape* shape, const qzBox* box, const CombatShape* other, const qzBox* otherBox) {
    if (!CollisionPrimitive::Overlaps(box, otherBox)) return;
    CombatCore* otherCore = other->m_pOwner;
    shape->m_hitInfo.sourceShape = shape;
    shape->m_hitInfo.target = otherCore;
    if (shape->m_hitInfo.desc.flags & kAttackContactOnly) return;
    // Only this shape's core is told. The other core can hear of the clash when its own attack has
    // its turn in the list.
    shape->m_pOwner->OnAttackClash(otherCore->GetAttackHitInfoConst(), otherCore);
}

void CombatManager::TestClash(AttackShape* shape, const qzList<CombatShape>& attackList) {
    TestClashPass(shape, attackList, int(WrapPass::kPlain));
}

void CombatManager::TestClashWrapped(AttackShape* shape, const qzList<CombatShape>& attackList) {
    TestClashPass(shape, attackList, int(WrapPass::kShiftOwn));
    TestClashPass(shape, attackList, int(WrapPass::kShiftOther));
}

bool CombatManager::TestPrimitiveAgainstList(AttackShape* shape, const qzBox* box, const qzList<CombatShape>& list) {
    if (!box || !shape->m_bActive || !shape->m_teamMask) return false;
    for (qzListNode<CombatShape>* node = list.GetHead(); node; node = node->next) {
        CombatShape* defense = node->owner;
        if (!IsDefenseTarget(shape, defense)) continue;
        CombatCore* core = defense->m_pOwner;
        for (uint8_t j = 0; j < CombatShape::kMaxBoxes; ++j) {
            if (!CollisionPrimitive::Overlaps(box, defense->m_boxes[j])) continue;
            // ModifyHit may rewrite the hit, so each overlap starts from a fresh copy and the
            // attack's record stays as it was.
            HitInfo copy = shape->m_hitInfo;
            copy.sourceShape = shape;
            copy.target = core;
            core->ModifyHit(copy);
            core->m_hitByBoxIndex = j;
            // While the target's timeout for this attack id runs, the response is 0 and FilterHit
            // is not asked. The response matters only in the branch for targets of at most 3
            // maximum health.
            const uint32_t response = core->HasDamageTimeout(copy.attackId) ? 0 : core->FilterHit(copy);
            const float damage = copy.desc.damage;
            if (core->m_maxHealth > 3.0f) {
                const float ratio = core->GetHealthRatio();
                const float after = (core->m_health - damage) / core->m_maxHealth;
                // With maximum 10, health 8 and damage 1, the fraction afterwards is 0.7, so a
                // ratio of 0.8 crosses the 0.75 mark. The half mark counts from a maximum of 8: a
                // maximum of 6 falling from 3 to 2 crosses nothing.
                if (ratio >= 0.75f && after < 0.75f) return true;
                if (core->m_maxHealth >= 8.0f && ratio >= 0.5f && after < 0.5f) return true;
                if (ratio >= 0.25f && after < 0.25f) return true;
            } else if (response && !(response & kHitNoPrediction) && shape->m_pOwner) {
                // Ends the search even with false: the first overlap to get here decides. Damage
                // equal to health is enough, 2 against 2, unless the attack carries
                // kAttackToOneHealth.
                return damage > 0.0f && damage >= core->m_health && !(copy.desc.flags & kAttackToOneHealth);
            }
        }
    }
    return false;
}

void CombatManager::DrawCommand(const qzConsoleArgs& args) {
    if (args.argc < 2) {
        // Without an argument the command is a single switch: any bit left set counts as on, and
        // everything is cleared.
        if (s_drawFlags == 0) {
            s_drawFlags = kCombatDraw_Attack | kCombatDraw_Defense | kCombatDraw_Filled;
            qzConsole::Printf("Combat collision draw: ON");
        } else {
            s_drawFlags = 0;
            qzConsole::Printf("Combat collision draw: OFF");
        }
        return;
    }
    // Set for any argument and never cleared by the toggles. From 0, "attack" gives 0x5 and a
    // second "attack" gives 0x4, so the drawer stays and a bare command then prints OFF.
    s_drawFlags |= kCombatDraw_Filled;
    if (strcmp(args.argv[1], "attack") == 0) {
        s_drawFlags ^= kCombatDraw_Attack;
        qzConsole::Printf((s_drawFlags & kCombatDraw_Attack) ? "Combat collision draw: attack enabled"
                                                            : "Combat collision draw: attack disabled");
    } else if (strcmp(args.argv[1], "defense") == 0) {
        s_drawFlags ^= kCombatDraw_Defense;
        qzConsole::Printf((s_drawFlags & kCombatDraw_Defense) ? "Combat collision draw: defense enabled"
                                                             : "Combat collision draw: defense disabled");
    }
}

void CombatManager::DebugDraw(float dt) {
    // The drawer follows the flags here rather than in the command, which has no manager at hand.
    if (s_drawFlags && !m_pDrawer) {
        m_pDrawer = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_WorldDebug), kDrawerTriangles, kDrawerLines);
    } else if (!s_drawFlags && m_pDrawer) {
        delete m_pDrawer;
        m_pDrawer = nullptr;
    }
    if (!m_pDrawer || !s_drawFlags) return;
    const bool filled = (s_drawFlags & kCombatDraw_Filled) != 0;
    if (s_drawFlags & kCombatDraw_Defense) {
        auto drawDefense = [this, filled](CombatShape* shape) {
            if (shape->m_teamMask) shape->DebugDraw(m_pDrawer, kDefenseColour, filled);
        };
        m_firstDefenseList.ForEach(drawDefense);
        m_secondDefenseList.ForEach(drawDefense);
    }
    if (s_drawFlags & kCombatDraw_Attack) {
        m_attackList.ForEach([this, filled](CombatShape* shape) {
            // Mask and active state are the conditions of CanStrike, so an attack that cannot
            // strike is not drawn.
            if (shape->m_teamMask && AsAttack(shape)->m_bActive) shape->DebugDraw(m_pDrawer, kAttackColour, filled);
        });
    }
    m_pDrawer->Update(dt);
}
