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

}  // namespace luan_npc_test
