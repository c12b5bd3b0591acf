#include "objects/LayerLauncher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "objects/TileBlockFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace layer_launcher_test {

class LayerLauncherTest : public TileBlockFixture {
protected:
    void SetUp() override {
        TileBlockFixture::SetUp();
        WriteBank(fixture::kDemoPoofBank, fixture::DemoPoofBank());
    }
    LayerLauncher* Build(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        BuildWithTiles({TileNode(OBJECTTYPE_LAYER_LAUNCHER, 10, kRow, std::move(keys))});
        std::vector<LayerLauncher*> all = Objects<LayerLauncher>(OBJECTTYPE_LAYER_LAUNCHER);
        return all.size() == 1 ? all[0] : nullptr;
    }
    bool HasPoof() const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const qzAnimComponent* anim = child->FindComponent<qzAnimComponent>();
            found = found || (anim && anim->IsAnb(fixture::kDemoPoofBank) && anim->IsSequence("omniPoof"));
        });
        return found;
    }
    // Steps until the block leaves the state, at most the given frames; answers the frames stepped.
    int StepWhile(const LayerLauncher* block, int32_t state, int most) {
        int frames = 0;
        while (block->GetState() == state && frames < most) {
            Step();
            ++frames;
        }
        return frames;
    }
};

TEST_F(LayerLauncherTest, ADistanceStartsTheBlockWhenAHeroIsWithinRangeAcrossAtAnyHeight) {
    // "DISTANCE" 4 is 6.4 units; the block stands at x = 16.8.
    const struct {
        float dx, dy;
        bool starts;
    } rows[] = {{6.2f, 0.0f, true}, {-6.2f, 12.0f, true}, {6.6f, 0.0f, false}, {-6.6f, -5.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dx << ", " << row.dy);
        LayerLauncher* block = Build({{"DISTANCE", "4"}});
        ASSERT_NE(block, nullptr);
        EXPECT_FLOAT_EQ(block->m_range, 6.4f);
        player_test::TestPlayer* hero = AddHero(block->GetPosition() + qzVec3(row.dx, row.dy, 0.0f));
        hero->SetPosition(block->GetPosition() + qzVec3(row.dx, row.dy, 0.0f));
        // Past the default delay the range alone decides; a started block may fly off and be deleted.
        bool started = false;
        for (int frame = 0; frame < 150 && !started; ++frame) {
            Step(1);
            started = !IsListed(block) || block->GetState() != LayerLauncher::kState_Waiting;
        }
        EXPECT_EQ(started, row.starts);
        m_heroes.clear();
    }
}

TEST_F(LayerLauncherTest, WithoutADistanceItShakesAfterASecondThenFliesAtAHero) {
    LayerLauncher* block = Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(TileCode(10), 0);
    const qzVec3 start = block->GetPosition();
    player_test::TestPlayer* hero = AddHero(start + qzVec3(-6.0f, 8.0f, 0.0f));
    hero->SetPosition(start + qzVec3(-6.0f, 8.0f, 0.0f));
    EXPECT_NEAR(StepWhile(block, LayerLauncher::kState_Waiting, 120), 60, 2) << "one second";
    EXPECT_EQ(block->GetState(), LayerLauncher::kState_Shaking);
    EXPECT_EQ(Plays(LayerLauncher::kShakeSound), 1);
    EXPECT_NEAR(StepWhile(block, LayerLauncher::kState_Shaking, 120), 30, 2) << "half a second";
    ASSERT_EQ(block->GetState(), LayerLauncher::kState_Flying);
    EXPECT_EQ(Plays(LayerLauncher::kLaunchSound), 1);
    EXPECT_EQ(block->GetCombat().GetAttackMask(), 1u);
    const qzVec3 from = block->GetPosition();
    Step(6);
    const qzVec3 moved = block->GetPosition() - from;
    // Straight at the hero (-6, 8) from the start: (-0.6, 0.8) at 20 units per second.
    EXPECT_NEAR(moved.x, -0.6f * 20.0f * 0.1f, 0.05f);
    EXPECT_NEAR(moved.y, 0.8f * 20.0f * 0.1f, 0.05f);
}

TEST_F(LayerLauncherTest, AnEarlyContactDoesNotBurstItButLeavingTheViewDoes) {
    LayerLauncher* block = Build({{"TIME", "0.1"}});
    ASSERT_NE(block, nullptr);
    player_test::TestPlayer* hero = AddHero(block->GetPosition() + qzVec3(30.0f, 0.0f, 0.0f));
    hero->SetPosition(block->GetPosition() + qzVec3(30.0f, 0.0f, 0.0f));
    StepWhile(block, LayerLauncher::kState_Waiting, 60);
    StepWhile(block, LayerLauncher::kState_Shaking, 60);
    ASSERT_EQ(block->GetState(), LayerLauncher::kState_Flying);
    Step(3);
    block->OnContactBegin(qzContactInfo());
    Step();
    EXPECT_EQ(block->GetState(), LayerLauncher::kState_Flying) << "a contact in the first 0.1 s";
    EXPECT_FALSE(HasPoof());
    // It flies right at 20 units per second: the view ends at x = 40, 23 units away.
    float lastX = 0.0f;
    for (int i = 0; i < 120 && IsListed(block); ++i) {
        lastX = block->GetPosition().x;
        Step();
    }
    EXPECT_FALSE(IsListed(block));
    EXPECT_TRUE(HasPoof());
    // It bursts as its centre nears the view's edge, not before it has flown to it.
    EXPECT_GT(lastX, 36.0f);
    EXPECT_LE(lastX, 40.0f);
}

TEST_F(LayerLauncherTest, ALateContactBurstsIt) {
    LayerLauncher* block = Build({{"TIME", "0.1"}});
    ASSERT_NE(block, nullptr);
    player_test::TestPlayer* hero = AddHero(block->GetPosition() + qzVec3(0.0f, 10.0f, 0.0f));
    hero->SetPosition(block->GetPosition() + qzVec3(0.0f, 10.0f, 0.0f));
    StepWhile(block, LayerLauncher::kState_Waiting, 60);
    StepWhile(block, LayerLauncher::kState_Shaking, 60);
    ASSERT_EQ(block->GetState(), LayerLauncher::kState_Flying);
    Step(8);
    block->OnContactBegin(qzContactInfo());
    Step(2);
    EXPECT_FALSE(IsListed(block));
    EXPECT_TRUE(HasPoof());
}

}  // namespace layer_launcher_test
