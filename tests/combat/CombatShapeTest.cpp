#include "combat/CombatShape.h"

#include <gtest/gtest.h>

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
    void Play(const char* sequence) {
        m_anim.Play(sequence, -1, 1.0f, true);
        m_core.Update(1.0f / 60.0f);
    }
    qzBox* AttackBox(int i = 0) const { return m_core.m_pAttackShape->m_boxes[i]; }

    std::unique_ptr<qzAnimComponent> m_animOwner = std::make_unique<qzAnimComponent>(nullptr);
    qzAnimComponent& m_anim = *m_animOwner;
    RecordingListener m_listener;
    CombatCore m_core{&m_listener};
};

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
    m_anim.m_scale = qzVec3(-2.0f, 1.0f, 1.0f);
    Play("box");
    EXPECT_EQ(AttackBox()->m_centre, qzVec3(1.0f, 6.0f, 0.0f));
    EXPECT_EQ(AttackBox()->m_halfExtents, qzVec3(1.0f, 0.3f, 1.0f));
    Play("tilt");
    ASSERT_EQ(AttackBox()->m_kind, 1u);
    EXPECT_NEAR(SinOf(AttackBox()), -0.173648f, 1e-5f) << "the angle is negated";
    m_anim.m_scale = qzVec3(1.0f, 1.0f, 1.0f);
    m_core.Update(1.0f / 60.0f);
    EXPECT_NEAR(SinOf(AttackBox()), 0.173648f, 1e-5f);
}

TEST_F(CombatShapeTest, TurnedRectangleKeepsItsOrientedBox) {
    m_folder->Write("upright.anb", fixture::WriteAnb(CombatBankRecipe(0.0f)));
    Play("box");
    ASSERT_EQ(AttackBox()->m_kind, 0u);
    Play("tilt");
    ASSERT_EQ(AttackBox()->m_kind, 1u) << "10 degrees replaces the box with an oriented one";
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
    Play("full");
    for (int n = 0; n < 5; ++n) {
        ASSERT_NE(AttackBox(n), nullptr) << "attack box " << n;
        EXPECT_FLOAT_EQ(AttackBox(n)->m_centre.x, 3.0f + float(n)) << "attack box " << n;
    }
    for (int n = 0; n < 3; ++n) {
        ASSERT_NE(m_core.m_pDefenseShape->m_boxes[n], nullptr) << "defence box " << n;
        EXPECT_FLOAT_EQ(m_core.m_pDefenseShape->m_boxes[n]->m_centre.x, 3.0f + float(n)) << "defence box " << n;
    }
    EXPECT_EQ(m_core.m_pDefenseShape->m_boxes[3], nullptr);
}

TEST_F(CombatShapeTest, MovingWithoutANewFrameMovesBoxesAndTheyKeepAging) {
    Play("box");
    m_core.Update(0.5f);
    const float age = m_core.m_pAttackShape->m_boxAge;
    m_anim.m_position = qzVec3(5.0f, 4.0f, 7.0f);
    m_core.Update(0.25f);
    EXPECT_EQ(m_core.m_pAttackShape->m_changeFlags, uint32_t(kShapeChange_Moved));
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
    const Row rows[] = {{1, -1, -1}, {-1, 1, 1}, {1, 1, 1}, {-1, -1, -1}, {0, -1, 0}, {1, 0, 1}};
    for (const Row& row : rows) {
        HitDesc desc;
        desc.direction = qzVec3(row.directionX, 0.5f, 0.0f);
        owner.m_scale.x = row.facing;
        m_core.SetAttack(desc);
        EXPECT_EQ(m_core.GetAttackHitInfoConst().desc.direction.x, row.expected)
            << "direction " << row.directionX << " facing " << row.facing;
    }
    m_core.m_bSyncFacing = false;
    HitDesc desc;
    desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    owner.m_scale.x = -1.0f;
    m_core.SetAttack(desc);
    EXPECT_EQ(m_core.GetAttackHitInfoConst().desc.direction.x, 1.0f);
}
