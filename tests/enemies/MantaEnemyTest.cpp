#include "enemies/MantaEnemy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzTowerLabBanks.h"
#include "tables/ObjectType.h"
#include "qzPhysicsComponent.h"

namespace manta_enemy_test {

using enemy_fixture::Solid;

class MantaEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kMantaBank, fixture::MantaBank());
    }
    // A manta facing right from x 0 in open water, with a wall from x 20 on when asked.
    MantaEnemy* Place(std::vector<fixture::LevelPropertyDesc> keys, bool wall) {
        std::vector<fixture::LevelRectDesc> solids;
        if (wall) solids.push_back(Solid(20, -10, 24, 10));
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_MANTA_ENEMY, 0.0f, 1.0f, keys)}, solids);
        Frames(1);
        std::vector<MantaEnemy*> mantas = Objects<MantaEnemy>(OBJECTTYPE_MANTA_ENEMY);
        return mantas.empty() ? nullptr : mantas[0];
    }
    // Frames until its facing turns; the farthest x it reached and whether it banked before turning.
    struct Swim {
        bool turned = false, bankedFirst = false;
        float farthest = -1e9f, bankAt = 0.0f;
    };
    Swim SwimToTurn(MantaEnemy* manta, int maxFrames) {
        Swim swim;
        for (int i = 0; i < maxFrames && !swim.turned; ++i) {
            const bool wasBanking = manta->m_banking;
            Frames(1);
            const float x = manta->m_pBody->GetPosition().x;
            swim.farthest = std::fmax(swim.farthest, x);
            if (!wasBanking && manta->m_banking) swim.bankAt = x;
            swim.bankedFirst = swim.bankedFirst || manta->m_banking;
            swim.turned = manta->IsFacingLeft();
        }
        return swim;
    }
};

// Without a range only blocked water turns it: it banks short of the wall (the box ahead reaches 3.44 + half
// its width past its centre) and never touches it; with "tileRange" 5 it banks once 4.8 past its start.
TEST_F(MantaEnemyTest, ItBanksAndTurnsAtBlockedWaterOrAtTheEndOfItsRange) {
    MantaEnemy* manta = Place({}, true);
    ASSERT_NE(manta, nullptr);
    EXPECT_FLOAT_EQ(manta->m_swimRange, 0.0f);
    Swim swim = SwimToTurn(manta, 300);
    ASSERT_TRUE(swim.turned);
    EXPECT_TRUE(swim.bankedFirst);
    EXPECT_GT(swim.bankAt, 20.0f - 3.44f - 1.6f - 0.3f);
    EXPECT_LT(swim.farthest + 1.6f, 20.0f) << "it never reaches the wall";

    manta = Place({{"tileRange", "5"}}, false);
    ASSERT_NE(manta, nullptr);
    EXPECT_FLOAT_EQ(manta->m_swimRange, 8.0f);
    const float start = manta->m_start.x;
    swim = SwimToTurn(manta, 300);
    ASSERT_TRUE(swim.turned);
    EXPECT_GT(swim.bankAt - start, 4.8f);
    EXPECT_LT(swim.bankAt - start, 4.8f + 14.0f / 60.0f + 0.01f) << "the first frame past 4.8";
}

// After a turn it starts from rest and reaches full speed over a third of a second on the quadratic-in curve.
TEST_F(MantaEnemyTest, AfterATurnItSpeedsUpFromRestOnAQuadraticCurve) {
    MantaEnemy* manta = Place({{"tileRange", "5"}}, false);
    ASSERT_NE(manta, nullptr);
    ASSERT_TRUE(SwimToTurn(manta, 300).turned);
    EXPECT_FLOAT_EQ(manta->m_pBody->GetLinearVelocity().x, 0.0f);
    std::vector<float> speeds;
    for (int i = 0; i < 22; ++i) {
        Frames(1);
        speeds.push_back(-manta->m_pBody->GetLinearVelocity().x);
    }
    // Frame k swims at 14 (k/20)^2 (the tween moves after the speed is read).
    for (int k : {5, 10, 15}) EXPECT_NEAR(speeds[size_t(k)], 14.0f * (k / 20.0f) * (k / 20.0f), 0.05f) << k;
    EXPECT_NEAR(speeds[21], 14.0f, 1e-3f);
}

}  // namespace manta_enemy_test
