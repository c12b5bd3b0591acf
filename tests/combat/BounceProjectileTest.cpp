/*
 * Checks how a BounceProjectile turns at surfaces and at the edge of the view, what a landed
 * attack does to it, how it vanishes and how its tails follow it. Fire adds one to the
 * environment; the tests then either call its contact and attack handlers directly or let Run move
 * it. The velocity is kept twice, in m_velocity and in the physics body, and the handlers have to
 * keep both alike.
 */
#include "combat/BounceProjectile.h"

#include <gtest/gtest.h>

#include "combat/BlastFixture.h"
#include "stage/BounceStreakCounter.h"
#include "stage/tqEnv.h"
#include "hud/RelicUsage.h"
#include "qzAnimComponent.h"

namespace {
class BounceProjectileTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        // The usage mask is static and outlives a test; a bit left by an earlier one would break
        // the exact comparison with 1 << 10.
        RelicUsage::Reset();
        static_cast<tqEnv*>(m_env.get())->AttachComponents();
    }
    BounceProjectile* Fire(const qzVec3& at = qzVec3(), const qzVec3& velocity = qzVec3(10.0f, 0.0f, 0.0f),
                           uint32_t flags = 0) {
        ProjectileDesc desc;
        desc.anbPath = kShotBank;
        desc.sequenceName = "fly";
        desc.size = qzVec3(0.4f, 0.4f, 0.4f);
        desc.attackMask = 2;
        desc.flags = flags;
        desc.lifetime = 0.0f;
        desc.hit.damage = 1.0f;
        auto* p = new BounceProjectile(m_env.get(), at, velocity, desc);
        qzEntity::AddChild(m_env->GetRootEntity(), p);
        return p;
    }
};
}  // namespace

TEST_F(BounceProjectileTest, BouncesAtFixedSpeeds) {
    struct Row {
        qzVec3 before, normal, after;
    };
    // Only the component along the normal changes, to a fixed speed pointing away from the
    // surface: 21 vertically, 24 sideways. A projectile already rising from a floor keeps its
    // velocity.
    const Row rows[] = {
        {qzVec3(10.0f, -5.0f, 0.0f), qzVec3(0.0f, 1.0f, 0.0f), qzVec3(10.0f, 21.0f, 0.0f)},    // floor
        {qzVec3(10.0f, 3.0f, 0.0f), qzVec3(0.0f, 1.0f, 0.0f), qzVec3(10.0f, 3.0f, 0.0f)},      // floor while rising
        {qzVec3(10.0f, -5.0f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f), qzVec3(-24.0f, -5.0f, 0.0f)},  // right wall
        {qzVec3(-3.0f, -5.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), qzVec3(24.0f, -5.0f, 0.0f)},    // left wall
        {qzVec3(10.0f, 5.0f, 0.0f), qzVec3(0.0f, -1.0f, 0.0f), qzVec3(10.0f, -21.0f, 0.0f)},   // ceiling
    };
    for (const Row& row : rows) {
        BounceProjectile* p = Fire();
        // Only the member is set; the body still has the firing velocity (10, 0, 0). The rising
        // row therefore also shows that the handler writes the body when no bounce happens.
        p->m_velocity = row.before;
        qzContactInfo contact;
        contact.m_normal = row.normal;
        p->OnContactBegin(contact);
        EXPECT_EQ(p->m_pPhysics->GetLinearVelocity(), row.after) << row.normal.x << ", " << row.normal.y;
        EXPECT_EQ(p->m_velocity, row.after);
    }
}

TEST_F(BounceProjectileTest, TurnsBackAtTheEdgeOfTheView) {
    BounceProjectile* p = Fire(qzVec3(19.0f, 0.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f));
    Run(1);
    EXPECT_FALSE(p->IsLeavingView(-1.0f));
    // At 10 units/s a frame covers 1/6 unit, so the 10 frames give it 1.67 units from x = 19, past
    // half the view's width of 20. The loop stops in the frame of the turn.
    for (int i = 0; i < 10 && p->m_pPhysics->GetLinearVelocity().x > 0.0f; ++i) Run(1);
    EXPECT_FLOAT_EQ(p->m_pPhysics->GetLinearVelocity().x, -BounceProjectile::kSpeedX);
    EXPECT_EQ(p->m_combat.GetAttackHitInfo().desc.direction, qzVec3(-1.0f, 0.0f, 0.0f)) << "the push follows the velocity";
    EXPECT_FALSE(p->IsDead());
}

TEST_F(BounceProjectileTest, KillsCountAndBlocksReverse) {
    BounceProjectile* p = Fire();
    p->OnAttackLanded(nullptr, kHitBlocked);
    // A block mirrors the speed it had, 10, instead of setting the 24 of a wall.
    EXPECT_FLOAT_EQ(p->m_pPhysics->GetLinearVelocity().x, -10.0f);
    p->OnAttackLanded(nullptr, kHitDamage | kHitLethal);
    EXPECT_EQ(RelicUsage::GetUsedMask(), 1u << 10);
    EXPECT_EQ(m_env->FindComponent<BounceStreakCounter>()->m_count, 1);
    EXPECT_FALSE(p->IsDead());
    p->OnAttackLanded(nullptr, BounceProjectile::kResponseVanish);
    EXPECT_TRUE(p->IsDead());
}

TEST_F(BounceProjectileTest, DeathAreaMakesItVanishWithAPoof) {
    BounceProjectile* p = Fire();
    auto* area = new qzPhysicsComponent(m_env->m_physicsWorld);
    qzBodyDef def;
    area->CreateBody(def);
    area->AddBox(qzVec3(1.0f, 1.0f, 1.0f), 0, nullptr, 0.0f, 1.0f, BounceProjectile::kDeathAreaCategory, 0xffffffffu);
    m_env->AddComponent(area, true);
    qzContactInfo contact;
    // The area is recognised by the category of the fixture it touches; the upward normal alone
    // would make this a floor.
    contact.m_pOtherFixture = area->m_primaryShape.Get();
    contact.m_normal = qzVec3(0.0f, 1.0f, 0.0f);
    p->OnContactBegin(contact);
    EXPECT_TRUE(p->IsDead());
    int poofs = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        const qzAnimComponent* anim = child->FindComponent<qzAnimComponent>();
        poofs += anim && anim->IsSequence("omniPoof") && child->GetComponents().GetSize() == 2;  // and the silhouette
    });
    EXPECT_EQ(poofs, 1) << "a poof with the lightning silhouette";
}

TEST_F(BounceProjectileTest, TailsFollowTheTrailAndBlink) {
    BounceProjectile* p = Fire(qzVec3(), qzVec3(6.0f, 0.0f, 0.0f));
    // Without gravity it flies straight along x, so comparing x is enough to tell the order of the
    // trail.
    p->m_pPhysics->SetGravityScale(0.0f);
    Run(12);
    // Tail 0 sits on trail entry 3 and tail 2 on entry 9; 12 frames are enough to have filled
    // both.
    EXPECT_FLOAT_EQ(p->m_pTails[0]->m_position.x, p->m_vPosTrail[3].x);
    EXPECT_FLOAT_EQ(p->m_pTails[2]->m_position.x, p->m_vPosTrail[9].x);
    EXPECT_LT(p->m_vPosTrail[9].x, p->m_vPosTrail[3].x) << "older entries lie behind";
    EXPECT_FLOAT_EQ(p->m_vPosTrail[5].z, BounceProjectile::kTrailDepth);
    // The tail toggles its visibility each frame, so a single step has to flip it.
    const bool visible = p->m_pTails[1]->m_visible;
    Run(1);
    EXPECT_NE(p->m_pTails[1]->m_visible, visible);
}
