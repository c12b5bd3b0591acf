/*
 * Checks how a CombatCore turns the named rectangles of an animation into attack and defence
 * boxes, and how it fills in the hit record of an attack. The fixture writes an animation bank,
 * gives it to one animation component and ties one core to that component. The box tests start a
 * sequence through Play, which also updates the core, and then read the slots of the two shapes.
 * The hit record tests go through SetAttack instead, and the last one strikes separate cores that
 * have no animation.
 */
#include "combat/CombatShape.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "combat/CombatCore.h"
#include "combat/CombatFixture.h"
#include "qzAnimComponent.h"
#include "qzOrientedBox.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Sprite sets need the render device.
class CombatShapeTest : public qzRenderTestEnv {
protected:
    // The order matters: the device and the bank file have to exist before SetAnb asks for the
    // bank. The animation stands at (3, 4), away from the origin, so a box left in local
    // coordinates would fail the position checks.
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        m_folder->Write("fighter.anb", fixture::WriteAnb(CombatBankRecipe()));
        m_anim.SetAnb("fighter.anb");
        m_anim.m_position = qzVec3(3.0f, 4.0f, 0.0f);
        m_core.Init(nullptr, &m_anim, 1.0f, 1, 2);
    }
    void TearDown() override {
        m_animOwner.reset();  // its sprite set goes before the device
        qzRenderTestEnv::TearDown();
    }
    // The core picks up the new sequence in its own Update, so the boxes can be read only after
    // that step. The animation itself is not advanced here.
    void Play(const char* sequence) {
        m_anim.Play(sequence, -1, 1.0f, true);
        m_core.Update(1.0f / 60.0f);
    }
    // An empty slot gives null. An update can free or replace a box, so fetch the pointer again
    // after each step unless the test is about the object staying the same.
    qzBox* AttackBox(int i = 0) const { return m_core.m_pAttackShape->m_boxes[i]; }

    // Declared before the reference, which binds to the object during construction. Holding it by
    // pointer lets TearDown destroy it early, and m_anim must not be used after that.
    std::unique_ptr<qzAnimComponent> m_animOwner = std::make_unique<qzAnimComponent>(nullptr);
    qzAnimComponent& m_anim = *m_animOwner;
    RecordingListener m_listener;
    CombatCore m_core{&m_listener};
};

// The cast is unchecked, so the box must already be an oriented one, with m_kind 1. Element [1][0]
// of the rotation holds the sine of the angle.
float SinOf(const qzBox* box) { return static_cast<const qzOrientedBox*>(box)->m_rotation.m[1][0]; }
}  // namespace

TEST_F(CombatShapeTest, RectangleBecomesABoxAtTheAnimation) {
    Play("box");
    ASSERT_NE(AttackBox(), nullptr);
    EXPECT_EQ(AttackBox()->m_kind, 0u) << "an upright rectangle is an axis-aligned box";
    EXPECT_EQ(AttackBox()->m_centre, qzVec3(4.0f, 6.0f, 0.0f));
    EXPECT_EQ(AttackBox()->m_halfExtents, qzVec3(0.5f, 0.3f, 1.0f));
    ASSERT_NE(m_core.m_pDefenseShape->m_boxes[0], nullptr);
    EXPECT_EQ(m_core.m_pDefenseShape->m_boxes[0]->m_halfExtents, qzVec3(0.8f, 0.8f, 1.0f));
    EXPECT_EQ(m_core.GetAttackHitInfoConst().origin, m_anim.m_position);
}

TEST_F(CombatShapeTest, MirroredAnimationMirrorsOffsetAndAngle) {
    // With a scale of -2 the x offset of 1 becomes -2, so the centre lands at 3 - 2 = 1. The half
    // width takes the size of the scale without its sign, 0.5 * 2 = 1, so extents stay positive
    // under a mirror.
    m_anim.m_scale = qzVec3(-2.0f, 1.0f, 1.0f);
    Play("box");
    EXPECT_EQ(AttackBox()->m_centre, qzVec3(1.0f, 6.0f, 0.0f));
    EXPECT_EQ(AttackBox()->m_halfExtents, qzVec3(1.0f, 0.3f, 1.0f));
    Play("tilt");
    ASSERT_EQ(AttackBox()->m_kind, 1u);
    EXPECT_NEAR(SinOf(AttackBox()), -0.173648f, 1e-5f) << "the angle is negated";
    // Only the scale changes and the sequence is not restarted, so the core's update alone has to
    // notice it and turn the angle back. 0.173648 is the sine of 10 degrees.
    m_anim.m_scale = qzVec3(1.0f, 1.0f, 1.0f);
    m_core.Update(1.0f / 60.0f);
    EXPECT_NEAR(SinOf(AttackBox()), 0.173648f, 1e-5f);
}

TEST_F(CombatShapeTest, TurnedRectangleKeepsItsOrientedBox) {
    // The recipe's argument sets the angle of "tilt", so this second bank offers the same sequence
    // at 0 degrees.
    m_folder->Write("upright.anb", fixture::WriteAnb(CombatBankRecipe(0.0f)));
    Play("box");
    ASSERT_EQ(AttackBox()->m_kind, 0u);
    Play("tilt");
    ASSERT_EQ(AttackBox()->m_kind, 1u) << "10 degrees replaces the box with an oriented one";
    // Kept to compare addresses later: the same kind alone would not show that the existing object
    // was reused.
    const qzBox* oriented = AttackBox();
    m_anim.SetAnb("upright.anb");
    Play("tilt");
    EXPECT_EQ(AttackBox(), oriented) << "going back to 0 keeps the oriented box";
    EXPECT_EQ(AttackBox()->m_kind, 1u);
    EXPECT_FLOAT_EQ(SinOf(AttackBox()), 0.0f);
}

TEST_F(CombatShapeTest, EveryBoxNameFillsItsSlot) {
    m_core.SetAttackBoxCount(5);
    m_core.m_defenseBoxCount = 3;
    // Rectangle n of "full" lies n units to the right of the animation, so the centre tells which
    // name filled a slot: slot 2 has to be at 3 + 2 = 5.
    Play("full");
    for (int n = 0; n < 5; ++n) {
        ASSERT_NE(AttackBox(n), nullptr) << "attack box " << n;
        EXPECT_FLOAT_EQ(AttackBox(n)->m_centre.x, 3.0f + float(n)) << "attack box " << n;
    }
    for (int n = 0; n < 3; ++n) {
        ASSERT_NE(m_core.m_pDefenseShape->m_boxes[n], nullptr) << "defence box " << n;
        EXPECT_FLOAT_EQ(m_core.m_pDefenseShape->m_boxes[n]->m_centre.x, 3.0f + float(n)) << "defence box " << n;
    }
    // The count is 3, so the slots in use are 0 to 2 and the next one stays empty.
    EXPECT_EQ(m_core.m_pDefenseShape->m_boxes[3], nullptr);
}

TEST_F(CombatShapeTest, MovingWithoutANewFrameMovesBoxesAndTheyKeepAging) {
    Play("box");
    m_core.Update(0.5f);
    const float age = m_core.m_pAttackShape->m_boxAge;
    m_anim.m_position = qzVec3(5.0f, 4.0f, 7.0f);
    m_core.Update(0.25f);
    // The flags must equal Moved exactly; any other change bit set beside it would fail the test.
    EXPECT_EQ(m_core.m_pAttackShape->m_changeFlags, uint32_t(kShapeChange_Moved));
    // The box follows x and y, giving 5 + 1 and 4 + 2, but its z stays 0 although the animation
    // went to 7.
    EXPECT_EQ(AttackBox()->m_centre, qzVec3(6.0f, 6.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_core.m_pAttackShape->m_boxAge, age + 0.25f);
    m_anim.m_position.z = 1.0f;
    EXPECT_FALSE(m_core.m_pAttackShape->DetectChange(0.0f)) << "a change of depth alone is ignored";
}

TEST_F(CombatShapeTest, MissingOrNonRectanglePropertyFreesTheBox) {
    m_core.SetAttackBoxCount(2);
    Play("box");
    EXPECT_NE(AttackBox(0), nullptr);
    EXPECT_EQ(AttackBox(1), nullptr);
    Play("second");
    EXPECT_EQ(AttackBox(0), nullptr);
    EXPECT_NE(AttackBox(1), nullptr) << "slot 1 holds a box while slot 0 is empty";
    Play("point");
    EXPECT_EQ(AttackBox(0), nullptr) << "a point is not a box";
    // Fills slot 1 again so that the null check below proves a box was freed. No update runs in
    // between: SetAttackBoxCount has to free it at once.
    Play("second");
    m_core.SetAttackBoxCount(1);
    EXPECT_EQ(AttackBox(1), nullptr) << "lowering the count frees the boxes above it";
}

TEST_F(CombatShapeTest, NewAttackDrawsAnIdAndKeepsThePlayer) {
    m_core.SetAttackPlayerIndex(2);
    HitDesc desc;
    desc.rehitTime = 0.25f;
    desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    m_core.SetAttack(desc);
    const uint32_t first = m_core.GetAttackHitInfoConst().attackId;
    m_core.SetAttack(desc);
    EXPECT_EQ(m_core.GetAttackHitInfoConst().attackId, first + 1);
    EXPECT_EQ(m_core.GetAttackPlayerIndex(), 2);
    EXPECT_FLOAT_EQ(m_core.GetAttackHitInfoConst().rehitTime, 0.25f);
}

TEST_F(CombatShapeTest, AttackDirectionFollowsTheOwnerFacing) {
    qzTransformComponent owner;
    m_anim.SetParent(&owner, qzRenderComponent::kSync_Position);
    struct Row {
        float directionX, facing, expected;
    };
    // The result has the size of the template's x and the sign of the facing, so -1 facing right
    // becomes 1. An x of 0 stays 0, and a facing of 0 leaves 1 as it is.
    const Row rows[] = {{1, -1, -1}, {-1, 1, 1}, {1, 1, 1}, {-1, -1, -1}, {0, -1, 0}, {1, 0, 1}};
    for (const Row& row : rows) {
        HitDesc desc;
        desc.direction = qzVec3(row.directionX, 0.5f, 0.0f);
        owner.m_scale.x = row.facing;
        m_core.SetAttack(desc);
        EXPECT_EQ(m_core.GetAttackHitInfoConst().desc.direction.x, row.expected)
            << "direction " << row.directionX << " facing " << row.facing;
    }
    // With the sync off the template's x is kept, even for an owner facing left.
    m_core.m_bSyncFacing = false;
    HitDesc desc;
    desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    owner.m_scale.x = -1.0f;
    m_core.SetAttack(desc);
    EXPECT_EQ(m_core.GetAttackHitInfoConst().desc.direction.x, 1.0f);
}

namespace combat_shape_test {
struct Defender {
    // The listener is declared before the core, so it is built first and outlives the core that
    // points to it.
    explicit Defender(float health) : core(&listener) { core.Init(nullptr, nullptr, health, 1, 2); }
    RecordingListener listener;
    CombatCore core;
};
}  // namespace combat_shape_test

// The hit record's rules that the combat system relies on, one row each.
TEST_F(CombatShapeTest, TheHitRecordsRules) {
    using combat_shape_test::Defender;
    HitDesc slash;
    slash.damage = 1.0f;
    slash.rehitTime = 0.5f;
    // Each row returns its own result, so a failure names the rule and the values involved. The
    // rows share m_core, which is why they compare ids with ones they have just read and never
    // with fixed numbers.
    const struct {
        const char* rule;
        std::function<::testing::AssertionResult()> holds;
    } rows[] = {
        {"two default records have ids one apart",
         [] {
             const HitInfo first, second;
             if (second.attackId == first.attackId + 1) return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << first.attackId << " then " << second.attackId;
         }},
        {"a template applied twice strikes again in the same frame",
         [&] {
             Defender target(10.0f);
             m_core.SetAttack(slash);
             const uint32_t first = m_core.GetAttackHitInfoConst().attackId;
             target.core.ReceiveHit(0, m_core.GetAttackHitInfo());
             m_core.SetAttack(slash);
             if (m_core.GetAttackHitInfoConst().attackId == first) return ::testing::AssertionFailure() << "same id";
             const uint32_t again = target.core.ReceiveHit(0, m_core.GetAttackHitInfo());
             // Both strikes have to land: 10 - 1 - 1 = 8. With a re-hit time of 0.5 s and no time
             // passing, it is the new id that lets the second one through.
             if (!(again & kHitDamage) || target.core.m_health != 8.0f) {
                 return ::testing::AssertionFailure() << "second strike answered " << again << ", health " << target.core.m_health;
             }
             return ::testing::AssertionSuccess();
         }},
        {"re-hit time 0 leaves a timeout that the next ageing removes",
         [] {
             Defender target(10.0f);
             HitInfo hit;
             hit.desc.damage = 1.0f;
             target.core.ReceiveHit(0, hit);
             if (!target.core.HasDamageTimeout(hit.attackId)) return ::testing::AssertionFailure() << "no entry";
             // An elapsed time of 0 is enough, so the entry blocks repeats only until the next
             // ageing.
             target.core.AgeDamageTimeouts(0.0f);
             if (target.core.HasDamageTimeout(hit.attackId)) return ::testing::AssertionFailure() << "still held";
             return ::testing::AssertionSuccess();
         }},
        {"a default record of damage 100000 kills any core",
         [] {
             for (float health : {1.0f, 5000.0f, 99999.0f}) {
                 Defender target(health);
                 HitInfo kill;
                 kill.desc.damage = 100000.0f;
                 // Health is clamped at exactly 0 and does not go negative, however large the
                 // damage.
                 if (!(target.core.ReceiveHit(0, kill) & kHitLethal) || target.core.m_health != 0.0f) {
                     return ::testing::AssertionFailure() << "health " << health << " survived";
                 }
             }
             return ::testing::AssertionSuccess();
         }},
        {"the player index survives three template applications",
         [&] {
             m_core.SetAttackPlayerIndex(3);
             for (int i = 0; i < 3; ++i) m_core.SetAttack(slash);
             if (m_core.GetAttackPlayerIndex() == 3) return ::testing::AssertionSuccess();
             return ::testing::AssertionFailure() << "player index " << m_core.GetAttackPlayerIndex();
         }},
    };
    for (const auto& row : rows) EXPECT_TRUE(row.holds()) << row.rule;
}
