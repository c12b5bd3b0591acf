/*
 * Checks how a water mine hangs its chain and what sets it off: a hit on its anchor, a neighbour's
 * blast, leaving the water while rising, or a fuse. Mines are created directly and added under the
 * root, and the stage is then stepped. An explosion is seen from outside, as the mine leaving the
 * stage and nine Explosion objects appearing. A freed mine rises first and explodes once its box
 * is out of the water, so the tests allow it some frames.
 */
#include "objects/WaterMine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "objects/TrapStageFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderPass.h"

namespace water_mine_test {

// An attacker of the players' side (attack mask 2) with a box of half size 0.8 around it.
class Striker : public qzEntity, public CombatListener {
public:
    // Borrows the mine's own bank and animation for its box. The attack is set before
    // SyncAttackToOwner, and the combat core is added last, once it is ready to strike.
    Striker(tqEnv* env, const qzVec3& at) : qzEntity(env, nullptr), m_combat(this) {
        SetPosition(at);
        m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_anim->SetAnb(WaterMine::kBank);
        m_anim->Play("mine");
        m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        AddComponent(m_anim, true);
        m_combat.Init(env, m_anim, 1.0f, 0, 2);
        HitDesc sword;
        sword.damage = 1.0f;
        sword.attackKind = 1;
        sword.rehitTime = 0.5f;
        m_combat.SetAttack(sword);
        m_combat.SyncAttackToOwner();
        // The core is a member of this object, so it is added with false, unlike the animation
        // made with new.
        AddComponent(&m_combat, false);
    }
    // Members are destroyed before the base class's destructor runs, so the core must be taken out
    // of the entity's components first.
    ~Striker() override { RemoveComponent(&m_combat); }
    qzAnimComponent* m_anim;
    CombatCore m_combat;
};

class WaterMineTest : public TrapStageFixture {
protected:
    // A mine whose node sits at (x, y): it hangs 1.6 higher.
    WaterMine* Mine(float x, float y, const std::vector<std::pair<const char*, const char*>>& keys = {}) {
        auto* mine = new WaterMine(m_env.get(), Point(keys), qzVec3(x, y, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), mine);
        return mine;
    }
};

TEST_F(WaterMineTest, TheChainHangsDownToTheGroundAndTheAnchorEndsIt) {
    // Centre -1 and half height 1 put the top of the ground at y 0.
    AddBox(qzVec3(10.0f, -1.0f, 0.0f), qzVec3(20.0f, 1.0f, 1.0f), 1);  // ground at y 0
    const struct {
        float above;  // the mine's height over the ground
        bool bottom;
        std::vector<float> links;
        // Height relative to the mine, like the links; read just for the rows with an anchor.
        float anchor;
    } rows[] = {
        {10.0f, false, {-4.0f, -5.6f, -7.2f, -8.8f, -10.4f}, 0.0f},
        {10.0f, true, {-4.0f, -5.6f, -7.2f, -8.8f}, -10.4f},
        {1.6f, false, {}, 0.0f},
        {1.6f, true, {}, -4.0f},
    };
    float x = 0.0f;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.above << (row.bottom ? " with BOTTOM" : ""));
        x += 4.0f;
        // The 1.6 taken off here cancels the height the mine adds to its node, so it ends up
        // exactly row.above over the ground.
        WaterMine* mine = row.bottom ? Mine(x, row.above - 1.6f, {{"BOTTOM", ""}}) : Mine(x, row.above - 1.6f);
        EXPECT_NEAR(mine->GetPosition().y, row.above, 0.001f);
        EXPECT_NEAR(mine->m_groundY, 0.0f, 0.01f);
        // The number of places is trunc((height - 1.8 + 0.1) / 1.6): at 10 that is trunc(5.19) =
        // 5, from -4.0 down in steps of 1.6. An anchor takes the last place, leaving four links.
        // At 1.6 there is no place, and the anchor goes to -4.0 by itself.
        ASSERT_EQ(mine->m_chainLinks.size(), row.links.size());
        for (size_t i = 0; i < row.links.size(); ++i) {
            EXPECT_NEAR(mine->m_chainLinks[i]->m_localOffset.y, row.links[i], 0.001f) << "link " << i;
        }
        ASSERT_EQ(mine->GetAnchor() != nullptr, row.bottom);
        if (row.bottom) {
            // The anchor is an entity with a world position, so the mine's height is subtracted to
            // compare it with an offset.
            EXPECT_NEAR(mine->GetAnchor()->GetPosition().y - row.above, row.anchor, 0.001f);
        }
    }
}

TEST_F(WaterMineTest, WithNoGroundTheChainReachesTheRoomsBottom) {
    // The stage's one room ends at y -80.
    WaterMine* mine = Mine(10.0f, 8.4f);
    EXPECT_NEAR(mine->m_groundY, -80.0f, 0.001f);
    ASSERT_EQ(mine->m_chainLinks.size(), 55u);  // trunc((10 - 1.8 + 80 + 0.1) / 1.6)
    // The first link hangs at -4.0 and 54 more steps of 1.6 follow: -4.0 - 86.4 = -90.4.
    EXPECT_NEAR(mine->m_chainLinks.back()->m_localOffset.y, -90.4f, 0.001f);
}

TEST_F(WaterMineTest, AHeightFarPastAnyRoomHangsTheBoundedChainOrNone) {
    const struct {
        // 1e20 / 1.6 is more than a 64-bit integer can hold, so the link count has to be bounded
        // as a float before it is converted.
        float y;
        size_t links;
    } rows[] = {{1e20f, WaterMine::kMaxChainLinks}, {-1e20f, 0}};
    for (const auto& row : rows) {
        WaterMine* mine = Mine(10.0f, row.y);
        EXPECT_EQ(mine->m_chainLinks.size(), row.links) << row.y;
        mine->Kill();
        Step();
    }
}

TEST_F(WaterMineTest, ASwordLeavesTheMineAloneAndFreesItThroughTheAnchor) {
    AddBox(qzVec3(10.0f, -1.0f, 0.0f), qzVec3(20.0f, 1.0f, 1.0f), 1);
    WaterMine* mine = Mine(10.0f, 6.4f, {{"BOTTOM", ""}});
    Step();
    auto* striker = new Striker(m_env.get(), mine->GetPosition());
    qzEntity::AddChild(m_env->GetRootEntity(), striker);
    Step(3);
    EXPECT_EQ(mine->GetState(), WaterMine::kState_Waiting) << "the sword reaches no mine";
    EXPECT_EQ(Explosions(), 0);
    qzEntity* anchor = mine->GetAnchor();
    ASSERT_NE(anchor, nullptr);
    // The anchor hangs several units below the mine, so the striker's box of half size 0.8 now
    // reaches the anchor and no longer the mine.
    striker->SetPosition(anchor->GetPosition());
    // Freed outside any water: it explodes at its first rising update.
    for (int i = 0; i < 4 && IsListed(mine); ++i) Step();
    EXPECT_FALSE(IsListed(mine));
    EXPECT_FALSE(IsListed(anchor));
    EXPECT_EQ(Explosions(), 9);
}

TEST_F(WaterMineTest, AMineInsideAnothersSquareGoesOffTooAndAFarOneStays) {
    WaterMine* first = Mine(10.0f, 4.0f);
    // 3 units from the first mine, near enough for its blast; the far one is 10 units away.
    WaterMine* near = Mine(13.0f, 4.0f);
    WaterMine* far = Mine(20.0f, 4.0f);
    Step();
    first->Detonate();
    Step(4);
    EXPECT_FALSE(IsListed(first));
    EXPECT_FALSE(IsListed(near));
    EXPECT_TRUE(IsListed(far));
    EXPECT_EQ(far->GetState(), WaterMine::kState_Waiting);
}

TEST_F(WaterMineTest, AFreedMineRisesAndExplodesInTheUpdateItsBoxLeavesTheWater) {
    AddBox(qzVec3(10.0f, -1.0f, 0.0f), qzVec3(20.0f, 1.0f, 1.0f), 1);
    const float surface = 20.0f;
    // Half height 10 around y 10 makes water from the ground at y 0 up to the surface at 20.
    AddBox(qzVec3(10.0f, 10.0f, 0.0f), qzVec3(20.0f, surface - 10.0f, 1.0f), 0x100);
    WaterMine* mine = Mine(10.0f, 4.0f, {{"BOTTOM", ""}});
    Step();
    auto* anchor = static_cast<WaterMineAnchor*>(mine->GetAnchor());
    ASSERT_NE(anchor, nullptr);
    HitInfo hit;
    // Calling the handler directly frees the mine without needing an attacker on the stage.
    anchor->OnDamaged(hit);
    float top = 0.0f, lastY = 0.0f;
    for (int i = 0; i < 300 && IsListed(mine); ++i) {
        // Read before the step, because the mine may be gone after it. The last values kept are
        // those from just before the explosion.
        lastY = mine->GetBody()->GetPosition().y;
        top = std::max(top, mine->GetBody()->GetVelocity().y);
        EXPECT_LE(lastY - 0.16f, surface) << "still under water at frame " << i;
        Step();
    }
    ASSERT_FALSE(IsListed(mine));
    EXPECT_GT(top, 15.0f);
    // Speed may pass 15 by one frame's gain, 10 / 60 or about 0.17.
    EXPECT_LE(top, 15.0f + 10.0f / 60.0f + 0.001f) << "about 15 at most";
    // The middle explosion stands where the mine was: its box's bottom had just left the surface.
    const std::vector<Explosion*> blasts = Objects<Explosion>(Explosion::kObjectType);
    ASSERT_EQ(blasts.size(), 9u);
    const float at = blasts[4]->GetPosition().y;
    EXPECT_GT(at - 0.16f, surface);
    // At about 15.17 a second the mine moves 0.25 in a frame, so the box's bottom cannot be more
    // than 0.3 past the surface.
    EXPECT_LT(at - 0.16f, surface + 0.3f);
}

TEST_F(WaterMineTest, AFuseOfThreeSecondsExplodesTheMineUntouched) {
    // Nobody strikes it and no other mine is near, so the fuse is the one thing that can set it
    // off.
    WaterMine* mine = Mine(10.0f, 4.0f, {{"DEATHTIME", "3"}});
    Step(174);  // 2.9 s
    EXPECT_TRUE(IsListed(mine));
    Step(12);  // 3.1 s
    EXPECT_FALSE(IsListed(mine));
    EXPECT_EQ(Explosions(), 9);
}

}  // namespace water_mine_test
