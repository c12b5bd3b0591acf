#include "cards/ClimbGameHud.h"
#include "cards/ClimbGameLightning.h"

#include <gtest/gtest.h>

#include "combat/Debris.h"
#include "objects/HeroStageFixture.h"
#include "qzAnimComponent.h"
#include "qzCamera.h"
#include "qzRenderPass.h"

namespace climb_game_test {

fixture::AnbRecipe Bank(std::initializer_list<const char*> sequences) {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    for (const char* name : sequences) recipe.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
    return recipe;
}

class ClimbGameHudTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(ClimbGameHud::kBank, Bank({"tower", "horaceBottom", "horaceTop", "horaceRope"}));
        m_hudPass = qzRenderPass::Get(qzRenderPass::kPass_Hud);
        m_savedHudCamera = m_hudPass->GetCamera(0);
        m_view.SetViewSize(40.0f, 24.0f);
        m_view.SetTarget(qzVec3(0.0f, 0.0f, 0.0f));
        m_hudPass->SetCamera(0, &m_view);
    }
    void TearDown() override {
        m_hudPass->SetCamera(0, m_savedHudCamera);
        HeroStageFixture::TearDown();
    }
    static uint32_t ShownRope(const ClimbGameHud& hud) {
        uint32_t shown = 0;
        for (const qzAnimComponent* rope : hud.m_pRope) shown += rope->m_visible;
        return shown;
    }

    qzRenderPass* m_hudPass = nullptr;
    qzCamera* m_savedHudCamera = nullptr;
    qzCamera m_view;
};

TEST_F(ClimbGameHudTest, MarkersStandOnTheBarAndTheRopeRunsFromTheHostUp) {
    ClimbGameHud hud;
    EXPECT_FALSE(hud.IsShown());
    EXPECT_FALSE(hud.m_pHeroIcon->m_visible);
    EXPECT_EQ(ShownRope(hud), 0u);
    hud.SetVisible(true);
    EXPECT_TRUE(hud.m_pHeroIcon->m_visible && hud.m_pHostMarker->m_visible && hud.m_pTopMarker->m_visible &&
                hud.m_pTower->m_visible);
    EXPECT_EQ(ShownRope(hud), 0u) << "no rope before the next progress";

    struct Case {
        float hero, host, heroY, hostY;
        uint32_t rope;  // pieces strictly above the host marker
    };
    const Case cases[] = {
        {0.0f, 0.0f, -9.8f, -9.8f, 36},
        {1.0f, 1.0f, 7.2f, 7.2f, 1},     // the last piece, 7.48, stands above the top marker
        {0.5f, 0.25f, -1.3f, -5.55f, 28},
        {0.2f, 1.5f, -6.4f, 15.7f, 0},   // a host past the top hides the rope
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hero << " " << c.host);
        hud.SetProgress(c.hero, c.host);
        EXPECT_NEAR(hud.m_pHeroIcon->m_position.y, c.heroY, 1e-4f);
        EXPECT_EQ(hud.m_pHeroIcon->m_position.z, 0.0f);
        EXPECT_NEAR(hud.m_pHostMarker->m_position.y, c.hostY, 1e-4f);
        EXPECT_EQ(hud.m_pHostMarker->m_position.x, -19.2f);
        EXPECT_EQ(ShownRope(hud), c.rope);
        if (c.rope > 0) EXPECT_TRUE(hud.m_pRope[35]->m_visible);
    }
    hud.SetVisible(true);
    EXPECT_EQ(ShownRope(hud), 0u);
    hud.SetVisible(false);
    hud.SetProgress(0.0f, 0.0f);
    EXPECT_EQ(ShownRope(hud), 0u) << "hidden: progress shows no rope";
}

TEST_F(ClimbGameHudTest, TheStripIsDrawnOnlyWhileShown) {
    ClimbGameHud hud;
    hud.Update(kStep);
    EXPECT_EQ(hud.m_pStrip->GetLastTriangleVertCount(), 0u);
    hud.SetVisible(true);
    hud.Update(kStep);
    ASSERT_EQ(hud.m_pStrip->GetLastTriangleVertCount(), 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (uint32_t i = 0; i < 6; ++i) {
        const qzShapeVertex& v = hud.m_pStrip->GetTriangleVerts()[i];
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        EXPECT_EQ(v.colour, ClimbGameHud::kStripColour);
        EXPECT_EQ(v.z, 1.0f);
    }
    EXPECT_FLOAT_EQ(minX, -20.0f);
    EXPECT_FLOAT_EQ(maxX, -16.8f);
    EXPECT_FLOAT_EQ(minY, -12.0f);
    EXPECT_FLOAT_EQ(maxY, 12.0f);
    hud.SetVisible(false);
    hud.Update(kStep);
    EXPECT_EQ(hud.m_pStrip->GetLastTriangleVertCount(), 0u);
}

class ClimbGameLightningTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(ClimbGameLightning::kBank, Bank({"lightningBolt"}));
        WriteBank("objects/lightningBall.anb", Bank({"lightningWarn"}));
        BuildStage(fixture::LevelDesc{});
    }
    // Each bolt follows a host of its own.
    ClimbGameLightning* Build(float facing) {
        m_hosts.emplace_back(new qzTransformComponent());
        qzTransformComponent& host = *m_hosts.back();
        host.m_position = qzVec3(10.0f, 4.0f, 0.0f);
        host.m_scale.x = facing;
        auto* bolt = new ClimbGameLightning(m_env.get(), host, qzVec3(-0.8f, 1.6f, 0.0f), qzVec3(facing, 0, 0));
        qzEntity::AddChild(m_env->GetRootEntity(), bolt);
        return bolt;
    }
    int CountSparks() const {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            count += dynamic_cast<Debris*>(child) != nullptr && !child->IsDead();
        });
        return count;
    }

    std::vector<std::unique_ptr<qzTransformComponent>> m_hosts;
};

TEST_F(ClimbGameLightningTest, ReachShowsSegmentsAlongTheFacing) {
    ClimbGameLightning* right = Build(1.0f);
    ClimbGameLightning* left = Build(-1.0f);
    right->Update(kStep);
    left->Update(kStep);
    EXPECT_EQ(right->CountShownSegments(), 1u) << "segment 0 from the first update";
    EXPECT_TRUE(right->m_pSegments[0]->m_visible);
    EXPECT_EQ(left->CountShownSegments(), 4u);
    for (int i = 0; i < 80; ++i) right->Update(kStep);
    EXPECT_NEAR(right->m_travel.x, 30.6f, 0.6f);
    EXPECT_EQ(right->CountShownSegments(), 20u);
    EXPECT_TRUE(right->m_pSegments[19]->m_visible);
    EXPECT_FALSE(right->m_pSegments[20]->m_visible);
    EXPECT_NEAR(right->GetPosition().x, 10.0f - 0.8f + right->m_travel.x, 1e-4f);
    EXPECT_NEAR(right->GetPosition().y, 5.6f, 1e-4f);
    // The same reach for both: the bolt along -x shows three more.
    for (float reach : {5.0f, 12.3f, 20.0f}) {
        right->m_travel = qzVec3(reach, 0, 0);
        left->m_travel = qzVec3(-reach, 0, 0);
        right->UpdateBolt();
        left->UpdateBolt();
        EXPECT_EQ(left->CountShownSegments(), right->CountShownSegments() + 3) << reach;
    }
}

TEST_F(ClimbGameLightningTest, TheBoltTurnsWithItsHost) {
    ClimbGameLightning* bolt = Build(1.0f);
    bolt->Update(kStep);
    EXPECT_NEAR(bolt->GetPosition().x, 10.0f - 0.8f, 0.6f);
    m_hosts[0]->m_scale.x = -1.0f;
    bolt->UpdateBolt();
    EXPECT_EQ(bolt->m_offset.x, 0.8f);
    EXPECT_LT(bolt->m_transform.m_scale.x, 0.0f);
    bolt->UpdateBolt();
    EXPECT_EQ(bolt->m_offset.x, 0.8f) << "turned once";
}

TEST_F(ClimbGameLightningTest, SparksComeAfterTheReachThenEveryThirdOfASecondOrSo) {
    ClimbGameLightning* bolt = Build(1.0f);
    std::vector<int> burstFrames;
    int seen = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        bolt->Update(kStep);
        const int now = CountSparks();
        if (now > seen) {
            burstFrames.push_back(frame);
            EXPECT_GE(now - seen, 9);
            EXPECT_LE(now - seen, 12);
        }
        seen = now;
    }
    ASSERT_GE(burstFrames.size(), 4u);
    // The first update whose time in the state reaches 0.9 s (54 steps of 1/60 s add up to just under it).
    EXPECT_EQ(burstFrames[0], 55);
    for (size_t i = 1; i < burstFrames.size(); ++i) {
        EXPECT_GE(burstFrames[i] - burstFrames[i - 1], 20);
        EXPECT_LE(burstFrames[i] - burstFrames[i - 1], 25);
    }
}

}  // namespace climb_game_test
