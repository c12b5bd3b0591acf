/*
 * Steps a drop cauldron through rest and pour on a test stage and compares what happens with the
 * stage clock. A test builds the cauldron from key and value pairs, advances the stage with Step,
 * and reads IsPouring, m_lastWarn, the log or the magma globs among the root entity's children.
 * Expected times are absolute stage times, not ages of the cauldron, so it matters when the stage
 * was built.
 */
#include "objects/DropCauldron.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/qzTrapBanks.h"
#include "objects/CauldronMagma.h"
#include "objects/TrapStageFixture.h"
#include "support/qzLogCapture.h"

namespace drop_cauldron_test {

class DropCauldronTest : public TrapStageFixture {
protected:
    void SetUp() override {
        TrapStageFixture::SetUp();
        ASSERT_TRUE(fixture::WriteTrapBanks(m_root));
        // Far enough above the view's bottom that every glob of a pour is still falling at its end.
        PlaceCamera(qzVec3(10.0f, 0.0f, 0.0f));
    }
    DropCauldron* Cauldron(const std::vector<std::pair<const char*, const char*>>& keys, float x = 10.0f) {
        auto* cauldron = new DropCauldron(m_env.get(), Point(keys), qzVec3(x, 5.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), cauldron);
        return cauldron;
    }
    int Globs() const {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (dynamic_cast<CauldronMagma*>(child) && !child->IsDead()) ++count;
        });
        return count;
    }
    // The pours' (start, end) on the stage clock over the frames.
    std::vector<std::pair<float, float>> Pours(const DropCauldron* cauldron, int frames) {
        std::vector<std::pair<float, float>> pours;
        // Taken before the first step, so a pour already running is not recorded as a start, and
        // its end is dropped while the list is empty.
        bool was = cauldron->IsPouring();
        for (int i = 0; i < frames; ++i) {
            Step();
            const bool now = cauldron->IsPouring();
            // The end stays 0 until the pour stops, so a pour cut off by the last frame keeps 0
            // there.
            if (now && !was) pours.push_back({m_env->m_totalTime, 0.0f});
            if (!now && was && !pours.empty()) pours.back().second = m_env->m_totalTime;
            was = now;
        }
        return pours;
    }
};

TEST_F(DropCauldronTest, TheTimetableTakesTheDefaultsOfTheMissingKey) {
    // Row one adds a 1 s pour to the default rest of 2.1667 s, a period of 3.1667 s. OFFSET 0.25
    // moves the first pour from 1.0 to 1.25 when both times are given, but from 2.1667 to 1.9167
    // when neither is.
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        float firstPour, pour, period;
    } rows[] = {{{{"TIME_ON", "1"}}, 2.1666667f, 1.0f, 3.1666667f},
                {{{"TIME_OFF", "1"}}, 1.0f, 0.5f, 1.5f},
                {{}, 2.1666667f, 0.5f, 2.6666667f},
                {{{"TIME_ON", "0.5"}, {"TIME_OFF", "1"}, {"OFFSET", "0.25"}}, 1.25f, 0.5f, 1.5f},
                {{{"OFFSET", "0.25"}}, 1.9166667f, 0.5f, 2.6666667f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.firstPour);
        // firstPour is compared with an absolute stage time, so each row needs a freshly built
        // stage.
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        DropCauldron* cauldron = Cauldron(row.keys);
        // 400 frames are about 6.7 s; the slowest row starts its second pour at 2.17 + 3.17 = 5.33
        // s.
        const auto pours = Pours(cauldron, 400);
        ASSERT_GE(pours.size(), 2u);
        EXPECT_NEAR(pours[0].first, row.firstPour, 1.5f / 60.0f);
        EXPECT_NEAR(pours[0].second - pours[0].first, row.pour, 1.5f / 60.0f);
        EXPECT_NEAR(pours[1].first - pours[0].first, row.period, 1.5f / 60.0f);
    }
}

TEST_F(DropCauldronTest, ADefaultPourDropsAGlobEveryFifteenthOfASecond) {
    DropCauldron* cauldron = Cauldron({});
    int frames = 0;
    while (!cauldron->IsPouring() && frames < 300) Step(), ++frames;
    ASSERT_TRUE(cauldron->IsPouring());
    while (cauldron->IsPouring() && frames < 400) Step(), ++frames;
    // Counted at the pour's end while its globs still fall: 0.5 s at 15 a second is 7.5, hence 7
    // or 8.
    const int globs = Globs();
    EXPECT_GE(globs, 7);
    EXPECT_LE(globs, 8) << "about 8 in 0.5 s";
    CauldronMagma* glob = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!glob) glob = dynamic_cast<CauldronMagma*>(child);
    });
    ASSERT_NE(glob, nullptr);
    EXPECT_LT(glob->GetPosition().y, cauldron->GetPosition().y - 1.0f) << "dropped below the cauldron";
}

TEST_F(DropCauldronTest, CauldronsWithEqualKeysPourTogetherWhenBuiltAtDifferentTimes) {
    DropCauldron* first = Cauldron({{"TIME_ON", "0.5"}, {"TIME_OFF", "1.5"}}, 6.0f);
    // 47 frames are 0.78 s, well inside the 2 s period, so cauldrons timed from their own creation
    // would pour out of step.
    Step(47);
    DropCauldron* second = Cauldron({{"TIME_ON", "0.5"}, {"TIME_OFF", "1.5"}}, 14.0f);
    int together = 0;
    for (int i = 0; i < 300; ++i) {
        Step();
        ASSERT_EQ(first->IsPouring(), second->IsPouring()) << "frame " << i;
        together += first->IsPouring() ? 1 : 0;
    }
    // Without this, two cauldrons that stay at rest would pass the comparison.
    EXPECT_GT(together, 0);
}

TEST_F(DropCauldronTest, WarningSpurtsComeOncePerIntervalOfTheRest) {
    DropCauldron* cauldron = Cauldron({{"TIME_OFF", "3"}, {"TIME_ON", "0.5"}, {"TIME_WARNING", "1"}});
    std::vector<std::pair<float, int32_t>> warnings;
    int32_t last = cauldron->m_lastWarn;
    // 210 frames are 3.5 s, a rest of 3 s plus the 0.5 s pour. A return of m_lastWarn to 0 is not
    // counted as a warning.
    for (int i = 0; i < 210; ++i) {
        Step();
        if (cauldron->m_lastWarn != last && cauldron->m_lastWarn != 0) warnings.push_back({m_env->m_totalTime, cauldron->m_lastWarn});
        last = cauldron->m_lastWarn;
    }
    ASSERT_EQ(warnings.size(), 2u) << "none at the rest's start: interval 0 is already used";
    EXPECT_NEAR(warnings[0].first, 1.0f, 1.5f / 60.0f);
    EXPECT_EQ(warnings[0].second, 1);
    EXPECT_NEAR(warnings[1].first, 2.0f, 1.5f / 60.0f);
    EXPECT_EQ(warnings[1].second, 2);
}

TEST_F(DropCauldronTest, ATimetableOfNoLengthRestsAndSaysSo) {
    qzLogCapture::Start();
    DropCauldron* cauldron = Cauldron({{"TIME_ON", "0"}, {"TIME_OFF", "0"}});
    const std::string log = qzLogCapture::Stop();
    EXPECT_NE(log.find("never pours"), std::string::npos) << log;
    // 200 frames are 3.3 s, longer than the default rest of 2.1667 s, so zeros replaced by
    // defaults would show up as a pour.
    for (int i = 0; i < 200; ++i) {
        Step();
        ASSERT_FALSE(cauldron->IsPouring()) << "frame " << i;
    }
    EXPECT_EQ(Globs(), 0);
}

}  // namespace drop_cauldron_test
