/*
 * Runs vats on a flat floor through their cycle of idle, shaking and blowing, in which the lid is
 * launched and lands again. Where a vat stands in its cycle follows from the environment's clock,
 * so the tests choose the clock at creation and then compare the times at which states change. The
 * lid is an object of its own with its own states and body; the vat launches it and goes back to
 * idle when it lands. Build comes first in each test and yields vats to be fetched anew after
 * another Build.
 */
#include "objects/Vat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "fixture/qzMachineBanks.h"
#include "objects/StageObjectFixture.h"
#include "objects/VatLid.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace vat_test {

// Given to each vat node so that the single step in Build is enough to make them all.
constexpr uint16_t kAtOnce = 3;

class VatTest : public StageObjectFixture {
protected:
    void TearDown() override {
        m_boxes.clear();
        StageObjectFixture::TearDown();
    }
    // Vats 8 units apart on a floor at y 0, the first at x 10; clock: the environment's clock when they are made.
    std::vector<Vat*> Build(const std::vector<std::vector<fixture::LevelPropertyDesc>>& keys, float clock = 0.0f) {
        for (const auto& bank : fixture::MachineBanks()) WriteBank(bank.first.c_str(), bank.second);
        fixture::LevelDesc level;
        fixture::LevelLayerDesc floor;
        floor.name = "floor";
        floor.category = 1;
        floor.flags = 0x2;
        floor.rects = {{-200, 0, 1200, 40, 0, 0}};
        level.layers.push_back(floor);
        for (size_t i = 0; i < keys.size(); ++i) {
            // Node positions are in tenths of a unit: the second vat, at x 18, is written as 180.
            level.spawnNodes.push_back(Node(OBJECTTYPE_VAT, (10.0f + 8.0f * float(i)) * 10.0f, -8.0f, keys[i], kAtOnce));
        }
        BuildStage(level, qzVec3(16.0f, 6.0f, 0.0f));
        m_env->m_culling = 0;
        // Set before the step that makes the vats, because they work out their place in the cycle
        // from the clock at that moment.
        m_env->m_totalTime = clock;
        Step();
        return Objects<Vat>(OBJECTTYPE_VAT);
    }
    // Runs until the vat's state becomes state; answers the environment clock then, or -1.
    float RunUntil(Vat* vat, int32_t state, float limit = 8.0f) {
        // The limit is a reading of the clock, not a duration: on a stage built at 41.95 s the
        // default of 8 would give -1 without a single step. Callers that need the state compare
        // the answer with 0.
        while (m_env->m_totalTime < limit) {
            Step();
            if (vat->m_stateMachine.GetState() == state) return m_env->m_totalTime;
        }
        return -1.0f;
    }
    // Includes the height at which the lid rests on the vat, so tests subtract a resting value to
    // get the climb.
    static float LidRise(const Vat* vat) { return vat->m_pLid->GetPosition().y - vat->GetPosition().y; }

    std::vector<std::unique_ptr<qzPhysicsCharacter>> m_boxes;
};

TEST_F(VatTest, TheDefaultCycleLastsThreeNinetyFiveQuietShakingThenTheLidFlies) {
    auto vats = Build({{}});
    ASSERT_EQ(vats.size(), 1u);
    Vat* vat = vats[0];
    EXPECT_EQ(vat->m_stateMachine.GetState(), Vat::kStateIdle);
    // A few steps let the lid settle before its resting height is taken.
    Step(5);
    const float restRise = LidRise(vat);
    constexpr float kFrame = 1.0f / 60.0f + 1e-4f;
    const float shake = RunUntil(vat, Vat::kStateShaking);
    EXPECT_GT(shake, 1.2f);
    EXPECT_LE(shake, 1.2f + kFrame);
    EXPECT_EQ(vat->m_pLid->m_stateMachine.GetState(), VatLid::kStateShaking);
    EXPECT_EQ(Plays(Vat::kSoundShake), 1);
    const float blow = RunUntil(vat, Vat::kStateBlowing);
    // Shaking lasts 0.75 s, from 1.2 s to 1.95 s.
    EXPECT_NEAR(blow, 1.95f, 2 * kFrame);
    EXPECT_EQ(vat->m_pLid->m_stateMachine.GetState(), VatLid::kStateFlying);
    EXPECT_EQ(vat->m_combat.GetAttackMask(), 1u) << "its attack is on while the lid flies";
    float highest = 0.0f;
    // The clock bound ends the loop even if the lid never lands; the state check after it then
    // fails.
    while (vat->m_stateMachine.GetState() == Vat::kStateBlowing && m_env->m_totalTime < 4.0f) {
        Step();
        highest = std::max(highest, LidRise(vat) - restRise);
    }
    // 31.8 under -64 climbs 7.9; the steps of 1/60 s give up a little of it.
    EXPECT_GT(highest, 7.0f);
    EXPECT_LE(highest, 7.9f);
    EXPECT_EQ(vat->m_stateMachine.GetState(), Vat::kStateIdle) << "the lid landed back on the vat";
    EXPECT_EQ(vat->m_combat.GetAttackMask(), 0u);
    EXPECT_NEAR(LidRise(vat), restRise, 0.05f);
    const float again = RunUntil(vat, Vat::kStateShaking);
    // Shake to shake is one full cycle of 3.95 s. The lid is back after about 2 x 31.8 / 64 = 1 s
    // of flight, and the vat then idles until the clock calls for the next shake.
    EXPECT_NEAR(again - shake, 3.95f, 2 * kFrame);
}

TEST_F(VatTest, EqualKeysFireInTheSameFrameAndAnOffsetOfOneFiresASecondEarlier) {
    auto vats = Build({{}, {}, {{"TIMEOFFSET", "1"}}});
    ASSERT_EQ(vats.size(), 3u);
    // The early vat is awaited first, at 1.2 - 1 = 0.2 s, while the other two must still be idle.
    const float early = RunUntil(vats[2], Vat::kStateShaking);
    EXPECT_NEAR(early, 0.2f, 0.02f);
    EXPECT_EQ(vats[0]->m_stateMachine.GetState(), Vat::kStateIdle);
    const float first = RunUntil(vats[0], Vat::kStateShaking);
    // No step is taken since the first vat began to shake, so this compares the two within one
    // frame.
    EXPECT_EQ(vats[1]->m_stateMachine.GetState(), Vat::kStateShaking) << "in the same frame";
    EXPECT_NEAR(first - early, 1.0f, 1e-3f);
}

TEST_F(VatTest, AVatMadeMidFlightStartsWithItsLidAtTheFlightsHeightAndSpeed) {
    // Ten whole cycles, 1.95 s to the launch and half a second of flight: 39.5 + 1.95 + 0.5 =
    // 41.95 s.
    auto vats = Build({{}}, 3.95f * 10.0f + 1.95f + 0.5f);
    ASSERT_EQ(vats.size(), 1u);
    Vat* vat = vats[0];
    EXPECT_EQ(vat->m_stateMachine.GetState(), Vat::kStateBlowing);
    EXPECT_EQ(vat->m_pLid->m_stateMachine.GetState(), VatLid::kStateFlying);
    // Half a second into the flight: 31.8 x 0.5 - 32 x 0.25 = 7.9 up, moving at 31.8 - 32 = -0.2.
    auto built = Build({{}});
    ASSERT_EQ(built.size(), 1u);
    // A vat made at clock 0 supplies the resting height. Building it sets up a new stage, so the
    // vat in mid-flight is then built once more.
    const float rest = LidRise(built[0]);
    vats = Build({{}}, 3.95f * 10.0f + 1.95f + 0.5f);
    ASSERT_EQ(vats.size(), 1u);
    EXPECT_NEAR(LidRise(vats[0]) - rest, 7.9f, 0.6f);
    // Gravity changes the speed by 64 / 60, about 1.07, in one step, so the tolerance allows the
    // lid to be a frame further on.
    EXPECT_NEAR(vats[0]->m_pLid->m_pBody->GetVelocity().y, -0.2f, 1.2f);
}

TEST_F(VatTest, NolidHidesTheLidThatStillFliesAndEndsTheCycle) {
    auto vats = Build({{{"nolid", "1"}}});
    ASSERT_EQ(vats.size(), 1u);
    Vat* vat = vats[0];
    EXPECT_EQ(vat->m_pLid->m_pAnim->m_visible, 0);
    ASSERT_GT(RunUntil(vat, Vat::kStateBlowing), 0.0f);
    const float rest = LidRise(vat);
    float highest = 0.0f;
    // 3.5 s lies after the landing near 2.95 s and before the next shake at 5.15 s, so the vat
    // must be idle when the loop ends.
    while (m_env->m_totalTime < 3.5f) {
        Step();
        highest = std::max(highest, LidRise(vat) - rest);
    }
    EXPECT_GT(highest, 7.0f) << "the lid flew";
    EXPECT_EQ(vat->m_stateMachine.GetState(), Vat::kStateIdle);
}

TEST_F(VatTest, ALidComingDownOnAPlayerDoesNotEndTheCycleOnAnythingElseItDoes) {
    struct Case {
        uint32_t standsOn;  // categories under the landed lid
        int32_t state;
    };
    // The player's category keeps the vat blowing even when something else is touched too; other
    // ground alone ends the flight.
    for (const Case& c : {Case{Vat::kPlayerCategory, Vat::kStateBlowing}, Case{Vat::kPlayerCategory | 0x4, Vat::kStateBlowing},
                          Case{0x4, Vat::kStateIdle}, Case{0x1, Vat::kStateIdle}}) {
        auto vats = Build({{}});
        ASSERT_EQ(vats.size(), 1u);
        Vat* vat = vats[0];
        ASSERT_GT(RunUntil(vat, Vat::kStateBlowing), 0.0f);
        qzPhysicsCharacter* lid = vat->m_pLid->m_pBody;
        // The landing is faked by writing the body's contacts, and the vat's state update is
        // called directly so that no physics step comes in between.
        lid->m_touchingFlags = kTouching_Down;
        lid->m_touchedCategoriesDown = c.standsOn;
        vat->OnStateUpdate();
        vat->m_stateMachine.ProcessTransition();
        // An update of zero seconds carries out a request that is still pending without moving the
        // state's time on.
        if (vat->m_stateMachine.m_requestPending) vat->m_stateMachine.Update(0.0f);
        EXPECT_EQ(vat->m_stateMachine.GetState(), c.state) << "stands on " << c.standsOn;
    }
}

TEST_F(VatTest, DistanceGivesTheLaunchSpeedThatClimbsItsTilesLessATenth) {
    struct Case {
        const char* distance;
        float speed;  // sqrt(2 x 64 x (1.6 d - 0.1))
    };
    // For 5 tiles the climb is 1.6 x 5 - 0.1 = 7.9 and the speed sqrt(128 x 7.9) = 31.8; for 3
    // tiles it is 4.7 and 24.5. Without the key the result is that of 5.
    for (const Case& c : {Case{nullptr, 31.799374f}, Case{"5", 31.799374f}, Case{"3", 24.527536f}}) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (c.distance) keys.push_back({"DISTANCE", c.distance});
        auto vats = Build({keys});
        ASSERT_EQ(vats.size(), 1u);
        EXPECT_NEAR(vats[0]->m_pLid->m_launchSpeed, c.speed, 1e-4f) << (c.distance ? c.distance : "default");
    }
}

TEST_F(VatTest, TheSpawnPointKeepsTheFirstBuildPlaceForARespawn) {
    auto vats = Build({{}});
    ASSERT_EQ(vats.size(), 1u);
    qzSpawnPoint* point = vats[0]->m_spawnPoint;
    ASSERT_NE(point, nullptr);
    const qzVec3 home = vats[0]->m_home;
    // Made from the same spawn point but at a far-off place: its home must come from the point,
    // where the first vat left it, and not from the position passed in.
    Vat again(m_env.get(), point, qzVec3(50.0f, 50.0f, 0.0f));
    EXPECT_FLOAT_EQ(again.m_home.x, home.x);
    EXPECT_FLOAT_EQ(again.m_home.y, home.y);
    again.m_spawnPoint = nullptr;  // the first vat still owns the point
}

}  // namespace vat_test
