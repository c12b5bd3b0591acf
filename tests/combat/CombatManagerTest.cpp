/*
 * Runs whole rounds of CombatManager over cores with hand-placed boxes and checks who meets whom,
 * in what order and who is told. A core joins its manager's attack and defence lists when it is
 * initialised with the environment, so the manager has to be there first, and it leaves them when
 * destroyed. Update takes the attack boxes against the defence shapes with a matching team mask;
 * the victim's listener answers, and the answer decides what the attacker hears. The later tests
 * hold the grid to the results of a plain walk of the list, also when handlers change it during
 * the round.
 */
#include "combat/CombatManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat/CombatCore.h"
#include "combat/CombatFixture.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzBox.h"
#include "qzEnv.h"
#include "qzOrientedBox.h"
#include "qzQuat.h"
#include "qzShapeDraw.h"
#include "support/qzRenderTestEnv.h"

namespace {
// A core whose boxes the test places itself.
struct Fighter {
    // Joins the manager's lists at once, so the order in which a test declares its fighters is the
    // order in which they are met. The rehit time of 0.5 s outlasts the few frames a test runs:
    // one attack hurts a victim once unless SetAttack starts a new one.
    Fighter(qzEnv* env, uint32_t defenseMask, uint32_t attackMask, float health = 10.0f) : core(&listener) {
        core.Init(env, nullptr, health, defenseMask, attackMask);
        HitDesc desc;
        desc.damage = 1.0f;
        desc.rehitTime = 0.5f;
        desc.stunTime = 0.1f;
        core.SetAttack(desc);
    }
    // The sizes are half extents: a box at x = 7 reaches from 6 to 8, and two boxes touch when
    // their centres are 2 apart.
    static qzBox* Box(float x, float y) {
        qzBox* box = new qzBox();
        box->Set(qzVec3(x, y, 0.0f), 1.0f, 1.0f, 1.0f);
        return box;
    }
    void Attack(int slot, float x, float y) { core.m_pAttackShape->m_boxes[slot] = Box(x, y); }
    void Defend(int slot, float x, float y) { core.m_pDefenseShape->m_boxes[slot] = Box(x, y); }

    RecordingListener listener;
    CombatCore core;
};

// Records the victims an attacker lands on, in order.
struct LandingOrder : RecordingListener {
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override {
        victims.push_back(victim);
        // The base call keeps the call log and the onLanded hook working for this listener too.
        RecordingListener::OnAttackLanded(victim, flags);
    }
    std::vector<CombatCore*> victims;
};

// The update after Execute makes sure the command has run before the caller looks at the flags.
void RunLine(const char* line) {
    qzConsole::Execute(line);
    qzConsole::Update(1.0f / 60.0f);
}

class CombatManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_env = std::make_unique<qzEnv>();
        m_manager = new CombatManager();
        // The grid from the first attack box: these scenes are smaller than a stage.
        m_manager->m_walksBeforeGrid = 0;
        m_env->AddComponent(m_manager, true);
    }
    // The flags are static and would otherwise switch on drawing in the next test's manager.
    void TearDown() override { CombatManager::s_drawFlags = 0; }

    std::unique_ptr<qzEnv> m_env;
    CombatManager* m_manager = nullptr;
};
}  // namespace

TEST_F(CombatManagerTest, CoresJoinTheListsOfTheirEnvironment) {
    Fighter a(m_env.get(), 1, 2);
    Fighter b(m_env.get(), 1, 2);
    // Init has already put b into the first list, so the manager pointer is cleared to let it
    // attach again with the new setting. Attaching moves b rather than adding it twice: the attack
    // list still counts 2 and the first defence list only a.
    b.core.m_bSecondDefenseList = true;
    b.core.m_pCombatManager = nullptr;
    b.core.AttachToCombatManager(m_env.get());
    EXPECT_EQ(m_manager->m_attackList.GetSize(), 2u);
    EXPECT_EQ(m_manager->m_firstDefenseList.GetSize(), 1u);
    EXPECT_EQ(m_manager->m_secondDefenseList.GetSize(), 1u);
    {
        // Its end of scope is the point of this block: the destructor has to take the core out of
        // the attack and defence lists.
        Fighter c(m_env.get(), 1, 2);
        EXPECT_EQ(m_manager->m_attackList.GetSize(), 3u);
    }
    EXPECT_EQ(m_manager->m_attackList.GetSize(), 2u) << "a destroyed core leaves the lists";
    EXPECT_EQ(m_manager->m_firstDefenseList.GetSize(), 1u);
}

TEST_F(CombatManagerTest, TeamMasksDecideWhoMeetsAndAnAttackNeverTouchesItsOwnDefence) {
    struct Row {
        uint32_t attackMask, defenseMask;
        bool hits;
    };
    // A hit needs a common bit: 2 & 1 is 0, 2 & 3 and 2 & 2 are 2, and an attack mask of 0 meets
    // nobody.
    const Row rows[] = {{2, 1, false}, {2, 3, true}, {2, 2, true}, {0, 3, false}};
    for (const Row& row : rows) {
        // The attacker's own defence gets the attack's bit as well, so the masks would let it
        // strike itself; only the rule about its own shape prevents that.
        Fighter attacker(m_env.get(), row.attackMask | row.defenseMask, row.attackMask);
        Fighter victim(m_env.get(), row.defenseMask, 0);
        attacker.Attack(0, 0.0f, 0.0f);
        attacker.Defend(0, 0.0f, 0.0f);
        victim.Defend(0, 0.5f, 0.0f);
        m_manager->Update(1.0f / 60.0f);
        EXPECT_EQ(victim.listener.Count("damaged"), row.hits ? 1 : 0) << row.attackMask << " on " << row.defenseMask;
        EXPECT_EQ(attacker.listener.Count("damaged"), 0) << "struck its own defence";
        EXPECT_EQ(attacker.listener.Count("landed"), row.hits ? 1 : 0);
        // The mark is set only when the attack reached somebody.
        EXPECT_EQ(attacker.core.m_bAttackLanded, row.hits ? 1 : 0);
    }
}

// Sprite sets need the render device.
class CombatManagerAnimTest : public qzRenderTestEnv {};

TEST_F(CombatManagerAnimTest, EmptyFirstSlotEndsTheBoxLoop) {
    CreateDevice();
    m_folder->Write("fighter.anb", fixture::WriteAnb(CombatBankRecipe()));
    qzEnv env;
    CombatManager* manager = new CombatManager();
    env.AddComponent(manager, true);
    qzEnv* envPtr = &env;
    qzAnimComponent anim(nullptr);
    anim.SetAnb("fighter.anb");
    anim.Play("second");
    Fighter attacker(envPtr, 0, 2);
    attacker.core.Init(nullptr, &anim, 10.0f, 0, 2);
    // The sequence has only "attack_collision2", so with two boxes slot 1 is filled and slot 0
    // stays null.
    attacker.core.SetAttackBoxCount(2);
    attacker.core.Update(0.0f);
    ASSERT_NE(attacker.core.m_pAttackShape->m_boxes[1], nullptr);
    Fighter victim(envPtr, 2, 0);
    // (1, 2) is the bank's (10, 20) px at 10 px a unit, so the victim stands where the attack box
    // in slot 1 is. It hears nothing because the walk over the attack boxes stops at the empty
    // slot 0.
    victim.Defend(0, 1.0f, 2.0f);
    manager->Update(1.0f / 60.0f);
    EXPECT_TRUE(victim.listener.calls.empty());
}

TEST_F(CombatManagerTest, ContactOnlyAttackReportsEveryBoxEveryFrame) {
    Fighter sensor(m_env.get(), 0, 2);
    sensor.core.GetAttackHitInfo().desc.flags = kAttackContactOnly;
    sensor.Attack(0, 0.0f, 0.0f);
    Fighter victim(m_env.get(), 2, 0);
    victim.Defend(0, 0.5f, 0.0f);
    victim.Defend(1, -0.5f, 0.0f);
    m_manager->Update(1.0f / 60.0f);
    m_manager->Update(1.0f / 60.0f);
    // Two defence boxes in two frames make four answers. An ordinary attack would stop after the
    // first, but a contact-only one deals no damage and leaves no timeout.
    EXPECT_EQ(victim.listener.Count("response"), 4);
    EXPECT_EQ(victim.listener.Count("damaged"), 0);
    EXPECT_EQ(victim.core.m_damageTimeoutCount, 0);
    EXPECT_EQ(sensor.listener.Count("landed"), 4);

    victim.listener.response = 0;
    m_manager->Update(1.0f / 60.0f);
    EXPECT_EQ(sensor.listener.Count("landed"), 4) << "a zero answer is not reported";
}

TEST_F(CombatManagerTest, RepelledAloneIsNotReportedToTheAttacker) {
    Fighter attacker(m_env.get(), 0, 2);
    attacker.Attack(0, 0.0f, 0.0f);
    Fighter victim(m_env.get(), 2, 0, 3.0f);
    victim.Defend(0, 0.0f, 0.0f);
    victim.listener.response = kHitRepelled;
    m_manager->Update(1.0f / 60.0f);
    EXPECT_EQ(victim.listener.Count("repelled"), 1);
    EXPECT_EQ(attacker.listener.Count("landed"), 0);

    victim.listener.response = kHitRepelled | kHitDamage;
    // Setting the same description again starts a new attack; without it the timeout of the first
    // round would still refuse the hit, as only 1/60 s has passed.
    attacker.core.SetAttack(attacker.core.GetAttackHitInfoConst().desc);
    m_manager->Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(victim.core.m_health, 2.0f);
    EXPECT_EQ(victim.listener.Count("repelled"), 2);
    // With damage in the answer the attacker's listener is told, but the repelled bit still keeps
    // the landed mark and the stun off the attacker.
    EXPECT_EQ(attacker.listener.Count("landed"), 1);
    EXPECT_EQ(attacker.listener.landedFlags, kHitRepelled | kHitDamage);
    EXPECT_EQ(attacker.core.m_bAttackLanded, 0);
    EXPECT_EQ(attacker.core.m_stunTime, 0.0f);
}

TEST_F(CombatManagerTest, AttackSwitchedOffWhileLandingStrikesNothingMore) {
    Fighter attacker(m_env.get(), 0, 2);
    attacker.Attack(0, 0.0f, 0.0f);
    attacker.Attack(1, 0.0f, 0.0f);
    // The handler runs in the middle of the round, so the mask has to be looked at again after
    // each landing. Otherwise the first box would go on to the second victim, and the second box
    // would still be tried.
    attacker.listener.onLanded = [&attacker]() { attacker.core.ClearAttackMask(); };
    Fighter first(m_env.get(), 2, 0);
    Fighter second(m_env.get(), 2, 0);
    first.Defend(0, 0.0f, 0.0f);
    second.Defend(0, 0.0f, 0.0f);
    m_manager->Update(1.0f / 60.0f);
    EXPECT_EQ(first.listener.Count("damaged"), 1);
    EXPECT_EQ(second.listener.Count("response"), 0);
}

TEST_F(CombatManagerTest, ClashIsReportedOncePerAttackAndOnlyForFreshBoxes) {
    // Clashes are tested only with this switch on and between cores that allow them. The fighters
    // have no defence boxes, so nothing but a clash can happen here.
    m_manager->m_bClashTests = true;
    Fighter a(m_env.get(), 1, 2);
    Fighter b(m_env.get(), 2, 1);
    for (Fighter* f : {&a, &b}) {
        f->core.m_bCanClash = true;
        f->Attack(0, 0.0f, 0.0f);
    }
    m_manager->Update(1.0f / 60.0f);
    m_manager->Update(1.0f / 60.0f);
    EXPECT_EQ(a.listener.Count("clash"), 1);
    EXPECT_EQ(b.listener.Count("clash"), 1);
    EXPECT_EQ(a.listener.clashFlags, kHitClash);

    // New attacks, but b's boxes are older than 1/15 s.
    a.core.SetAttack(a.core.GetAttackHitInfoConst().desc);
    b.core.SetAttack(b.core.GetAttackHitInfoConst().desc);
    // 0.07 s is just over 1/15 s = 0.0667 s. One side with old boxes is enough: neither fighter
    // hears of a clash, though a's are fresh.
    b.core.m_pAttackShape->m_boxAge = 0.07f;
    m_manager->Update(1.0f / 60.0f);
    EXPECT_EQ(a.listener.Count("clash"), 1);
    EXPECT_EQ(b.listener.Count("clash"), 1);

    // A stunned core's attack is not tested, but it can still be clashed with.
    b.core.m_pAttackShape->m_boxAge = 0.0f;
    b.core.m_stunTime = 1.0f;
    m_manager->Update(1.0f / 60.0f);
    // No new attack was set for this: the round refused for the age of the boxes did not use up
    // a's attack. Only a's count rises, since each attack reports to its own side.
    EXPECT_EQ(a.listener.Count("clash"), 2);
    EXPECT_EQ(b.listener.Count("clash"), 1);
}

TEST_F(CombatManagerTest, DecisiveHitPredictionChangesNoHealth) {
    Fighter attacker(m_env.get(), 0, 2);
    attacker.core.GetAttackHitInfo().desc.damage = 2.5f;
    Fighter small(m_env.get(), 2, 0, 2.5f);
    small.Defend(0, 0.0f, 0.0f);
    qzBox probe;
    probe.Set(qzVec3(0.0f, 0.0f, 0.0f), 1.0f, 1.0f, 1.0f);
    // 2.5 damage on a health of 2.5 would kill, which counts as decisive. The call only predicts,
    // so the health has to be the same afterwards.
    EXPECT_TRUE(m_manager->TestPrimitiveAgainstList(attacker.core.m_pAttackShape, &probe, m_manager->m_firstDefenseList));
    EXPECT_FLOAT_EQ(small.core.m_health, 2.5f);
    small.core.m_health = 3.0f;
    // With 3.0 health the victim would survive with 0.5, and the answer is no.
    EXPECT_FALSE(m_manager->TestPrimitiveAgainstList(attacker.core.m_pAttackShape, &probe, m_manager->m_firstDefenseList));

    Fighter big(m_env.get(), 2, 0, 8.0f);  // 8 -> 5.5 crosses 0.75
    big.Defend(0, 0.0f, 0.0f);
    // A team mask of 0 takes the small fighter out, so the answers below come from the big one
    // alone.
    small.core.m_pDefenseShape->m_teamMask = 0;
    // 5.5 of 8 is a ratio of 0.6875, so the hit passes the threshold of 0.75.
    EXPECT_TRUE(m_manager->TestPrimitiveAgainstList(attacker.core.m_pAttackShape, &probe, m_manager->m_firstDefenseList));
    big.core.m_health = 1.9f;  // below every threshold already
    // 1.9 of 8 is 0.2375. The answer is no although 2.5 damage exceeds the health left: this
    // defender is judged by the thresholds it would pass.
    EXPECT_FALSE(m_manager->TestPrimitiveAgainstList(attacker.core.m_pAttackShape, &probe, m_manager->m_firstDefenseList));
    EXPECT_FALSE(m_manager->TestPrimitiveAgainstList(attacker.core.m_pAttackShape, nullptr, m_manager->m_firstDefenseList));
}

TEST_F(CombatManagerTest, DrawCommandTogglesTheDrawFlags) {
    RunLine("drawcombat");
    // Without a word the command sets all flags when none is set. A known word flips one bit:
    // "attack" turns 7 into 6, "defense" turns 6 into 4.
    EXPECT_EQ(CombatManager::s_drawFlags, 7u);
    RunLine("drawcombat attack");
    EXPECT_EQ(CombatManager::s_drawFlags, 6u);
    RunLine("drawcombat Defense");
    EXPECT_EQ(CombatManager::s_drawFlags, 6u) << "the words are case-sensitive";
    RunLine("drawcombat defense");
    EXPECT_EQ(CombatManager::s_drawFlags, 4u);
    // With some flags still set, here 4, the bare command clears them instead of completing them
    // to 7.
    RunLine("drawcombat");
    EXPECT_EQ(CombatManager::s_drawFlags, 0u);
    // Destroying the environment destroys the manager, which has to take its console command with
    // it; a command left behind would set the flags to 7 here.
    m_env.reset();
    RunLine("drawcombat");
    EXPECT_EQ(CombatManager::s_drawFlags, 0u) << "the command went with its manager";
}

TEST_F(CombatManagerTest, DebugDrawFollowsTheFlags) {
    Fighter f(m_env.get(), 1, 2);
    f.Attack(0, 0.0f, 0.0f);
    f.Defend(0, 0.0f, 0.0f);
    m_manager->DebugDraw(0.0f);
    // The drawer is made only when something is to be drawn, and it is dropped again once the
    // flags are back at 0.
    EXPECT_EQ(m_manager->m_pDrawer, nullptr);
    CombatManager::s_drawFlags = kCombatDraw_Attack | kCombatDraw_Defense;
    m_manager->DebugDraw(0.0f);
    ASSERT_NE(m_manager->m_pDrawer, nullptr);
    // An outline has 4 edges of 2 vertices each, so a box takes 8 and the attack and defence box
    // together 16.
    EXPECT_EQ(m_manager->m_pDrawer->GetLastLineVertCount(), 16u) << "two outlined boxes";
    f.core.SetAttackActive(false);
    m_manager->DebugDraw(0.0f);
    EXPECT_EQ(m_manager->m_pDrawer->GetLastLineVertCount(), 8u) << "an inactive attack is not drawn";
    CombatManager::s_drawFlags = 0;
    m_manager->DebugDraw(0.0f);
    EXPECT_EQ(m_manager->m_pDrawer, nullptr);
}

TEST_F(CombatManagerTest, TheDefenderHearsWhichOfItsDefenceBoxesWasStruck) {
    Fighter attacker(m_env.get(), 0, 2);
    attacker.Attack(0, 10.0f, 0.0f);
    Fighter victim(m_env.get(), 2, 0);
    victim.Defend(0, 0.0f, 0.0f);
    // Reaches from 9.5 to 11.5 and meets the attack at 9 to 11, while box 0 lies far off. The
    // attacker strikes with its slot 0, so an index of 1 can only be the defender's.
    victim.Defend(1, 10.5f, 0.0f);
    m_manager->Update(1.0f / 60.0f);
    EXPECT_EQ(victim.listener.Count("damaged"), 1);
    EXPECT_EQ(victim.core.m_hitByBoxIndex, 1) << "its second box, struck by the attacker's first";
}

// The stage's shapes are sorted into cells; the contacts must be those of a walk of the whole list, in its order,
// wherever the boxes lie: across a cell edge, over many cells, turned, or larger than the grid keeps in cells.
TEST_F(CombatManagerTest, AnAttackMeetsTheShapesItOverlapsInListOrderWhereverTheyLie) {
    LandingOrder order;
    // A bare core instead of a Fighter, because the landings have to go to the listener that
    // records the victims in order.
    CombatCore attacker(&order);
    attacker.Init(m_env.get(), nullptr, 10.0f, 0, 2);
    HitDesc desc;
    desc.damage = 1.0f;
    attacker.SetAttack(desc);
    // Its box reaches x 6..8 and y 2..4: its right edge is a cell edge.
    attacker.m_pAttackShape->m_boxes[0] = Fighter::Box(7.0f, 3.0f);

    auto turned = [](float x, float y) {
        qzOrientedBox* box = new qzOrientedBox();
        // Turned by 45 degrees, a half size of 1 reaches 1.414 along the axes. At (9.2, 3) the
        // corner comes to x = 7.786, inside the attack's edge at 8. At (9.2, 5.2) the bounds
        // overlap the attack box, but its corner (8, 4) is 1.2 + 1.2 = 2.4 from the centre along
        // the axes, more than the 1.414 the turned box covers.
        box->Set(qzVec3(1.0f, 1.0f, 1.0f), qzVec3(x, y, 0.0f), qzQuat::FromAxisAngle(qzVec3(0, 0, 1), 0.785398f));
        return box;
    };
    struct Row {
        const char* what;
        std::function<void(Fighter&)> place;
        bool hit;
    };
    // Touching counts as a hit: a centre at x = 9 puts the left edge on 8, exactly the attack's
    // right edge, and 9.01 leaves a gap of 0.01.
    const Row rows[] = {
        {"far away", [](Fighter& f) { f.Defend(0, 60.0f, 3.0f); }, false},
        {"overlapping", [](Fighter& f) { f.Defend(0, 8.5f, 3.5f); }, true},
        {"touching across the cell edge", [](Fighter& f) { f.Defend(0, 9.0f, 3.0f); }, true},
        {"a near miss in the next cell", [](Fighter& f) { f.Defend(0, 9.01f, 3.0f); }, false},
        {"its third box reaches",
         [](Fighter& f) {
             f.Defend(0, -40.0f, 3.0f);
             // Slot 1 stays empty on purpose: a gap in the defence slots does not end the search,
             // unlike an empty first attack slot. The lower edge at 3.9 reaches under the attack's
             // upper edge at 4.
             f.Defend(2, 7.0f, 4.9f);
         },
         true},
        {"turned, its corner inside", [&](Fighter& f) { f.core.m_pDefenseShape->m_boxes[0] = turned(9.2f, 3.0f); },
         true},
        {"turned, only its bounds meet", [&](Fighter& f) { f.core.m_pDefenseShape->m_boxes[0] = turned(9.2f, 5.2f); },
         false},
        {"larger than the grid keeps",
         [](Fighter& f) {
             f.Defend(0, 0.0f, 0.0f);
             // Centred on the origin it covers the attack although it is kept out of the cells, so
             // it has to be met at its place in the list too.
             f.core.m_pDefenseShape->m_boxes[0]->m_halfExtents = qzVec3(900.0f, 900.0f, 1.0f);
         },
         true},
        {"no box", [](Fighter&) {}, false},
    };
    // Held by pointer because the cores keep the address of their listener and the manager's lists
    // refer to the cores; growing the vector must not move them.
    std::vector<std::unique_ptr<Fighter>> victims;
    std::vector<CombatCore*> expected;
    for (const Row& row : rows) {
        victims.push_back(std::make_unique<Fighter>(m_env.get(), 2, 0));
        row.place(*victims.back());
        // Fighters join the defence list as they are made, so the rows that hit, in row order, are
        // the expected list order.
        if (row.hit) expected.push_back(&victims.back()->core);
    }
    m_manager->Update(1.0f / 60.0f);
    // The sizes have to agree before the loop below indexes both vectors.
    ASSERT_EQ(order.victims.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(order.victims[i], expected[i]) << "contact " << i;
    for (size_t i = 0; i < victims.size(); ++i)
        EXPECT_EQ(victims[i]->listener.Count("damaged"), rows[i].hit ? 1 : 0) << rows[i].what;
    // The fifth row was struck on its third box, so the index is the slot and not a count of the
    // boxes present.
    EXPECT_EQ(victims[4]->core.m_hitByBoxIndex, 2);

    // Everything moves between frames: the next round sees the boxes where they are now.
    victims[0]->core.m_pDefenseShape->m_boxes[0]->m_centre = qzVec3(7.0f, 3.0f, 0.0f);
    attacker.SetAttack(desc);
    order.victims.clear();
    m_manager->Update(1.0f / 60.0f);
    ASSERT_FALSE(order.victims.empty());
    // It is first in the defence list and so has to be the first contact, before those that were
    // already in reach.
    EXPECT_EQ(order.victims[0], &victims[0]->core) << "moved into reach since the last round";
}

// A defender's handler may move or remove other shapes while the round runs; the shapes after it are met as a
// walk of the list would meet them, and a removed one is never visited.
TEST_F(CombatManagerTest, AHandlerThatMovesOrRemovesLaterShapesIsFollowedByTheRestOfTheRound) {
    Fighter attacker(m_env.get(), 0, 2);
    attacker.Attack(0, 0.0f, 0.0f);
    Fighter first(m_env.get(), 2, 0);
    first.Defend(0, 0.5f, 0.0f);
    Fighter between(m_env.get(), 2, 0);
    between.Defend(0, 80.0f, 0.0f);
    // On the heap so that the handler can destroy it during the round. At -0.5 it overlaps the
    // attack and would be struck if it were still visited.
    auto removed = std::make_unique<Fighter>(m_env.get(), 2, 0);
    removed->Defend(0, -0.5f, 0.0f);
    Fighter moved(m_env.get(), 2, 0);
    moved.Defend(0, 90.0f, 0.0f);
    // Runs at both landings; the second call sets the same position again and resets an empty
    // pointer, which does nothing.
    attacker.listener.onLanded = [&]() {
        moved.core.m_pDefenseShape->m_boxes[0]->m_centre = qzVec3(0.0f, 0.5f, 0.0f);
        removed.reset();
    };
    m_manager->Update(1.0f / 60.0f);
    EXPECT_EQ(first.listener.Count("damaged"), 1);
    // Lies between the contacts in the list but out of reach, so it must not even be asked.
    EXPECT_EQ(between.listener.Count("response"), 0);
    EXPECT_EQ(moved.listener.Count("damaged"), 1) << "moved into reach by the first contact's handler";
    // The first and the moved fighter; a third landing would mean that the removed one was struck.
    EXPECT_EQ(attacker.listener.Count("landed"), 2);
}
