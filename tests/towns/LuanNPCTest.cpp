// The companion's sprite depth taken from the level's "luanD" points: which point applies where, the layer's
// depth and second value it takes, and the holds that keep it.
#include "towns/LuanNPC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture/qzShieldOstrelBossBanks.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"

namespace luan_npc_test {

using Points = std::vector<LuanNPC::DepthPoint>;

Points At(std::initializer_list<float> xs) {
    Points points;
    for (float x : xs) {
        LuanNPC::DepthPoint point;
        point.x = x;
        points.push_back(point);
    }
    return points;
}

TEST(LuanDepthPointTest, TheFirstPointAppliesUntilALaterOneLiesFarEnoughLeftAndNearer) {
    const struct {
        const char* what;
        Points points;
        float x;
        int32_t chosen;
    } rows[] = {
        {"no points", {}, 0.0f, -1},
        {"left of every point: the first", At({0.0f, 10.0f}), -5.0f, 0},
        {"the second only 3.2 behind: not yet", At({0.0f, 10.0f}), 13.2f, 0},
        {"the second just past 3.2 behind", At({0.0f, 10.0f}), 13.3f, 1},
        {"the nearest of those far enough behind", At({0.0f, 10.0f, 20.0f, 40.0f}), 30.0f, 2},
        {"a later point must be nearer than the first", At({5.0f, -10.0f}), 0.0f, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LuanNPC::ChooseDepthPoint(row.points, row.x), row.chosen) << row.what;
    }
}

class LuanNPCTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kLuanBank, fixture::StillsBank({"idle", "run"}));
    }
    // A stage of the kit's outdoor layers, "hills" at depth 5 with second value 0.5 and "ground" at 0 with 0.25,
    // whose named points carry the given "luanD" layer names at x (units); the companion stands at luanX.
    LuanNPC* Build(const std::vector<std::pair<float, std::string>>& points, float luanX) {
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        layers.layers[1].drawScale = 0.5f;
        layers.layers[2].drawScale = 0.25f;
        fixture::LevelDesc level;
        for (const auto& [x, layer] : points) {
            fixture::LevelNodeDesc point;
            point.name = "depth_" + std::to_string(level.namedPoints.size());
            point.x = x * 10.0f;
            point.properties = {{LuanNPC::kDepthPointKey, layer}};
            level.namedPoints.push_back(point);
        }
        BuildStage(level, qzVec3(), &layers);
        auto* luan = new LuanNPC(m_env.get(), nullptr, qzVec3(luanX, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), luan);
        return luan;
    }
    static float Depth(const LuanNPC* luan) { return luan->m_anim->m_localOffset.z; }
    static float Bias(LuanNPC* luan) { return luan->m_anim->GetSprite().m_depthBias; }
    void MoveTo(LuanNPC* luan, float x) {
        luan->SetPosition(qzVec3(x, 0.0f, 0.0f));
        Step();
    }
};

TEST_F(LuanNPCTest, ItsSpriteTakesTheDepthOfThePointsLayerBehindItUnlessHeldOrNotFollowing) {
    LuanNPC* luan = Build({{0.0f, "hills"}, {10.0f, "ground"}}, -5.0f);
    ASSERT_NE(luan->m_anim, nullptr);
    ASSERT_EQ(luan->GetDepthPoints().size(), 2u);
    Step();
    EXPECT_FLOAT_EQ(Depth(luan), 5.0f + 1.5f) << "the first point's layer before any lies behind";
    EXPECT_FLOAT_EQ(Bias(luan), 0.5f);
    MoveTo(luan, 14.0f);
    EXPECT_FLOAT_EQ(Depth(luan), 0.0f + 1.5f) << "the ground's point is 4 behind";
    EXPECT_FLOAT_EQ(Bias(luan), 0.25f);

    // Not following, or holding its depth, it keeps what the scene gave it.
    const struct {
        bool follow, hold;
    } holds[] = {{false, false}, {true, true}};
    for (const auto& row : holds) {
        luan->m_followLayers = row.follow;
        luan->m_holdDepth = row.hold;
        luan->SetAnimDepth(3.0f);
        luan->SetLayerValue(8.0f);
        MoveTo(luan, -5.0f);
        EXPECT_FLOAT_EQ(Depth(luan), 3.0f) << row.follow << row.hold;
        EXPECT_FLOAT_EQ(Bias(luan), 8.0f) << row.follow << row.hold;
    }
    luan->m_followLayers = true;
    luan->m_holdDepth = false;
    Step();
    EXPECT_FLOAT_EQ(Depth(luan), 6.5f) << "followed again";
}

TEST_F(LuanNPCTest, APointNamingALayerTheStageLacksLeavesTheDepthAndTheCountIsBounded) {
    LuanNPC* luan = Build({{0.0f, "nowhere"}}, 5.0f);
    luan->SetAnimDepth(2.0f);
    Step(2);
    EXPECT_FLOAT_EQ(Depth(luan), 2.0f);

    std::vector<std::pair<float, std::string>> many;
    for (uint32_t i = 0; i <= LuanNPC::kDepthPointMax; ++i) many.emplace_back(float(i), "ground");
    EXPECT_EQ(Build(many, 0.0f)->GetDepthPoints().size(), size_t(LuanNPC::kDepthPointMax));
}

// Its body stands on its own ground only, not on the heroes' floor below; hurt, it is knocked back and up out of
// its ground's group and comes down on the level's floor.
TEST_F(LuanNPCTest, ItsBodyStandsOnItsOwnGroundAndHurtFallsToTheLevelsFloor) {
    fixture::LevelDesc level;
    // The floor's top at y -4 everywhere; the companion's ground from x -20 to 0, its top at y 0 (pixels, y down).
    level.layers = {{"collision_hard1", 0x1, 0x2, {{-400, 40, 800, 40, 0, 0}}},
                    {LuanNPC::kGroundLayer, 0x1, 0x2, {{-200, 0, 200, 10, 0, 0}}}};
    BuildStage(level);
    m_env->m_culling = 0;
    auto* onGround = new LuanNPC(m_env.get(), nullptr, qzVec3(-5.0f, 0.0f, 0.0f));
    auto* overFloor = new LuanNPC(m_env.get(), nullptr, qzVec3(10.0f, 0.0f, 0.0f));
    for (LuanNPC* luan : {onGround, overFloor}) qzEntity::AddChild(m_env->GetRootEntity(), luan);
    ASSERT_NE(onGround->GetBody(), nullptr);
    Step(60);
    EXPECT_TRUE(onGround->IsGrounded());
    EXPECT_NEAR(onGround->GetPosition().y, onGround->m_footOffset, 0.05f);
    EXPECT_FALSE(overFloor->IsGrounded());
    EXPECT_LT(overFloor->GetPosition().y, -8.0f) << "through the heroes' floor";

    onGround->FaceRight();
    onGround->Request(LuanNPC::kStateGetHit);
    Step(2);
    EXPECT_EQ(onGround->GetBody()->GetGroupIndex(), 0);
    EXPECT_LT(onGround->GetBody()->m_velocity.x, -30.0f) << "knocked away from where it faces";
    EXPECT_GT(onGround->GetPosition().y, onGround->m_footOffset) << "and up";
    Step(120);
    EXPECT_TRUE(onGround->IsGrounded());
    EXPECT_NEAR(onGround->GetPosition().y, -4.0f + onGround->m_footOffset, 0.05f) << "on the floor below its ground";
}

}  // namespace luan_npc_test
