#include "bosses/GigaKestrinBoss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture/qzGigaKestrinBanks.h"
#include "fixture/qzLanternBanks.h"
#include "fixture/qzRailBanks.h"
#include "objects/GrindRail.h"
#include "objects/StageObjectFixture.h"
#include "qzRandom.h"
#include "stage/tqWorld.h"

namespace giga_kestrin_boss_test {

using Lane = GigaKestrinRailLane;

// A view 40 x 24 around the origin, which is also the arena box: lane 0 starts at y -8.8, lane 1 at -0.8.
class GigaKestrinBossTest : public StageObjectFixture {
protected:
    static constexpr float kViewBottom = -12.0f;

    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kGrindRailBank, fixture::GrindRailRecipe());
        ASSERT_TRUE(fixture::WriteLanternBanks(m_folder->GetPath()));
        for (const auto& bank : fixture::GigaKestrinBanks()) WriteBank(bank.first, bank.second);
        Arena();
    }
    void Arena() {
        BuildStage(fixture::LevelDesc{});
        m_camera->SetOverrideBounds(m_camera->GetViewRect());
        m_camera->SetOverrideActive(true);
    }
    GigaKestrinBoss* Giant(const qzVec3& at = qzVec3(), const qzVec3& home = qzVec3()) {
        return GigaKestrinBoss::SpawnIn(m_env.get(), nullptr, at, home, true);
    }
    // Far enough right that every lane update lays a piece.
    void ViewFarAhead() { PlaceCamera(qzVec3(1.0e5f, 0.0f, 0.0f)); }
};

TEST_F(GigaKestrinBossTest, ItRisesFromBelowItsSpawnAndAZeroHomeIsTheSpawnPosition) {
    const struct {
        qzVec3 home, target;
    } cases[] = {
        {qzVec3(), qzVec3(4.0f, 6.0f, 0.0f)},
        {qzVec3(1.0f, -100.0f, 0.0f), qzVec3(1.0f, -100.0f, 0.0f)},
        {qzVec3(0.0f, 0.0f, 0.5f), qzVec3(0.0f, 0.0f, 0.5f)},  // only exactly zero stands for "none"
    };
    for (const auto& c : cases) {
        Arena();
        GigaKestrinBoss* boss = Giant(qzVec3(4.0f, 6.0f, 0.0f), c.home);
        EXPECT_EQ(boss->m_target, c.target);
        EXPECT_EQ(boss->GetPosition(), qzVec3(4.0f, 2.8f, 0.0f));
        EXPECT_EQ(GigaKestrinBoss::s_instance, boss);
    }
}

TEST_F(GigaKestrinBossTest, EachLaneStartsWithAStraightLeftOfTheArena) {
    GigaKestrinBoss* boss = Giant();
    for (int32_t i = 0; i < 2; ++i) {
        const Lane& lane = boss->m_lanes[i];
        ASSERT_NE(lane.m_lastRail, nullptr);
        EXPECT_EQ(lane.m_partner, &boss->m_lanes[1 - i]);
        EXPECT_NEAR(lane.m_baseY, kViewBottom + 3.2f + 8.0f * float(i), 1e-4f);
        // 40 flat pieces from 6.8 left of the box
        EXPECT_NEAR(lane.GetAnchor().x, -26.8f + 40 * 3.2f, 0.05f);
        EXPECT_NEAR(lane.GetAnchor().y, lane.m_baseY, 1e-4f);
        EXPECT_EQ(lane.m_lastRail->m_cullMode, 0);
        EXPECT_TRUE(lane.m_lastRail->m_bossLaid);
        EXPECT_EQ(lane.m_lastRail->m_lane, i);
    }
}

TEST_F(GigaKestrinBossTest, AGapRunEndsWithAHalfGapOnlyBelowAFractionOfFiftyOneHundredths) {
    const struct {
        float count;
        int32_t lastKind;
        std::vector<int32_t> kinds;
    } cases[] = {
        {2.3f, Lane::kFlat, {Lane::kGap, Lane::kGap, Lane::kHalfGap}},
        {2.5f, Lane::kFlat, {Lane::kGap, Lane::kGap, Lane::kHalfGap}},
        {2.6f, Lane::kFlat, {Lane::kGap, Lane::kGap, Lane::kGap}},
        {3.0f, Lane::kFlat, {Lane::kGap, Lane::kGap, Lane::kGap}},
        {1.0f, Lane::kFalling, {Lane::kFlat}},  // a falling piece is first given a flat landing
    };
    GigaKestrinBoss* boss = Giant();
    ViewFarAhead();
    Lane& lane = boss->m_lanes[1];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        lane.m_gapCount = c.count;
        lane.m_lastKind = c.lastKind;
        std::vector<int32_t> laid;
        while (lane.m_gapCount > 0.0f) {
            ASSERT_TRUE(lane.Update());
            laid.push_back(lane.m_lastKind);
        }
        EXPECT_EQ(laid, c.kinds);
    }
}

// Over long seeded runs, lane 1 never falls and lane 0 never rises toward the other when their
// ends are 3.2 or less apart, and lane 0 never falls from below the view's bottom + 4.8.
TEST_F(GigaKestrinBossTest, TheLanesKeepApartAndLaneZeroKeepsAboveTheViewsFoot) {
    const struct {
        int32_t patternMax;  // 9: no script, the bands stay as given
        float shift0, shift1;
    } cases[] = {
        {6, 0.0f, 0.0f},    // the patterns that end no lane
        {9, 3.2f, -3.2f},   // bands overlapping by 4.8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patternMax);
        Arena();
        g_random.Seed(kSeed);
        GigaKestrinBoss* boss = Giant();
        boss->m_patternMin = c.patternMax == 9 ? 9 : 0;
        boss->m_patternMax = c.patternMax;
        boss->m_lanes[0].m_shift = c.shift0;
        boss->m_lanes[1].m_shift = c.shift1;
        ViewFarAhead();
        const float lowest = m_camera->GetViewRect().GetMin().y + 4.8f;
        int turns[2] = {0, 0};
        for (int frame = 0; frame < 4000; ++frame) {
            boss->RunSpawns();
            boss->m_segmentMade = false;
            for (int32_t i = 0; i < 2; ++i) {
                Lane& lane = boss->m_lanes[i];
                const float y = lane.GetAnchor().y, other = lane.m_partner->GetAnchor().y;
                const bool turnable = lane.m_gapCount <= 0.0f && lane.m_pendingY == 0.0f;
                ASSERT_TRUE(lane.Update());
                boss->m_segmentMade = true;
                if (!turnable) continue;
                const int32_t kind = lane.m_lastKind;
                if (kind == Lane::kRising || kind == Lane::kFalling) ++turns[i];
                if (std::fabs(y - other) <= 3.2f) {
                    ASSERT_NE(kind, i == 1 ? Lane::kFalling : Lane::kRising) << "frame " << frame << " lane " << i;
                }
                if (i == 0 && kind == Lane::kFalling) {
                    ASSERT_GE(y, lowest) << "frame " << frame;
                }
            }
        }
        EXPECT_GT(turns[0], 50);
        EXPECT_GT(turns[1], 50);
    }
}

TEST_F(GigaKestrinBossTest, ScriptDelaysCountLaidPiecesNotTime) {
    GigaKestrinBoss* boss = Giant();
    boss->PickPattern(1);  // a band, then a gap for both lanes 2 pieces later
    for (int frame = 0; frame < 600; ++frame) boss->UpdateTrack();
    EXPECT_EQ(boss->m_spawnRead, 1) << "the standing view lays nothing";
    EXPECT_EQ(boss->m_spawns[1].m_delay, 2.0f);
    EXPECT_EQ(boss->m_lanes[0].m_gapCount, 0.0f);

    ViewFarAhead();
    for (int frame = 0; frame < 3; ++frame) boss->UpdateTrack();
    EXPECT_EQ(boss->m_spawnRead, 1);
    boss->UpdateTrack();
    EXPECT_EQ(boss->m_spawnRead, 2);
    EXPECT_GE(boss->m_lanes[0].m_gapCount, 1.0f) << "laid as it fell due";
    EXPECT_EQ(boss->m_lanes[0].m_gapCount, boss->m_lanes[1].m_gapCount);
}

TEST_F(GigaKestrinBossTest, EachPatternBuildsItsScript) {
    // kinds: Gap, Lantern, Wait, Jump, End; lanes 0, 1, B(oth); the script's records from the start
    const struct {
        int32_t pattern;
        const char* kinds;
        const char* lanes;
    } cases[] = {
        {0, "WW", "BB"},
        {1, "WGGGLW", "BB111B"},
        {2, "WGGLLW", "B0110B"},
        {3, "WWGG", "1001"},
        {4, "WW", "10"},
        {5, "WLLLLW", "BBBBBB"},
        {6, "WWGWGGGGGGWGW", "BBBB"},
        {7, "WWWGLLLLLLWJEW", "011B1111111101"},
        {8, "WGWGW", "11111"},
        {9, "", ""},
        {12, "", ""},
    };
    GigaKestrinBoss* boss = Giant();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        boss->PickPattern(c.pattern);
        std::string kinds, lanes;
        for (int32_t i = 0; i < boss->m_spawnCount; ++i) {
            kinds += "GLWJE"[boss->m_spawns[i].m_kind];
            lanes += "01B"[boss->m_spawns[i].m_lane];
        }
        EXPECT_EQ(boss->m_pattern, c.pattern);
        EXPECT_EQ(kinds.substr(0, std::string(c.kinds).size()), c.kinds);
        EXPECT_EQ(lanes.substr(0, std::string(c.lanes).size()), c.lanes);
        if (c.kinds[0] == '\0') {
            EXPECT_EQ(kinds, "");
        }
    }
    // The ninth ends with one of its two lantern runs, then its wait.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        g_random.Seed(seed);
        boss->PickPattern(8);
        std::string tail;
        for (int32_t i = 5; i < boss->m_spawnCount; ++i) tail += "GLWJE"[boss->m_spawns[i].m_kind];
        EXPECT_TRUE(tail == "GLW" || tail == "GLLLW") << tail;
    }
}

TEST_F(GigaKestrinBossTest, RecordsApplyTheirBandsAndLaneCommands) {
    GigaKestrinBoss* boss = Giant();
    boss->PickPattern(7);  // ends lane 0 and sends lane 1 to a height of its own
    ViewFarAhead();
    const int32_t jump = 11;
    ASSERT_EQ(boss->m_spawns[jump].m_kind, GigaKestrinBoss::kSpawn_Jump);
    for (int frames = 0; boss->m_spawnRead <= jump; ++frames) {
        ASSERT_LT(frames, 400);
        boss->UpdateTrack();
    }
    const Lane& lane0 = boss->m_lanes[0];
    const Lane& lane1 = boss->m_lanes[1];
    // the piece laid in the frame of the jump starts at its band's shift above its base
    EXPECT_NEAR(lane1.m_lastRail->GetPosition().y, lane1.m_baseY - 3.2f, 1e-4f);
    EXPECT_EQ(lane1.m_pendingY, 0.0f);
    EXPECT_TRUE(lane0.m_ended);
    EXPECT_FALSE(lane1.m_ended);
    EXPECT_EQ(lane0.m_shift, 1.6f);
    EXPECT_EQ(lane0.m_range, 0.0f);
    EXPECT_EQ(lane1.m_range, -1000.0f) << "a band that forbids turning";
    for (int frame = 0; frame < 12; ++frame) {  // within the closing wait of 15 pieces
        boss->UpdateTrack();
        EXPECT_EQ(lane0.m_lastKind, Lane::kGap) << "an ended lane lays only gaps";
        EXPECT_TRUE(lane1.m_lastKind != Lane::kRising && lane1.m_lastKind != Lane::kFalling);
    }
}

// Each 1000 units scrolled ask for a shift of -900; the shift moves the giant, the points it keeps and its track.
TEST_F(GigaKestrinBossTest, ScrollingAThousandUnitsShiftsTheWorldBackWithEveryPointItKeeps) {
    GigaKestrinBoss* boss = Giant(qzVec3(10.0f, 3.2f, 0.0f), qzVec3(10.0f, 2.0f, 0.0f));
    GrindRail* rail = boss->m_lanes[0].m_lastRail;
    const float railX = rail->GetEndPosition().x;
    for (int i = 0; i < 99; ++i) boss->SetScrollSpeed(-600.0f, kStep);  // 10 units a call
    EXPECT_EQ(m_env->m_worldShift, qzVec3());
    EXPECT_NEAR(boss->m_home.x, 1000.0f, 0.05f);
    EXPECT_NEAR(m_camera->GetTarget().x, 990.0f, 0.05f);
    EXPECT_NEAR(m_camera->GetOverrideBounds().m_centre.x, 990.0f, 0.05f) << "the arena scrolls along";
    boss->SetScrollSpeed(-600.0f, kStep);
    boss->SetScrollSpeed(-600.0f, kStep);
    EXPECT_EQ(m_env->m_worldShift, qzVec3(-900.0f, 0.0f, 0.0f));
    EXPECT_LT(boss->m_scrolled, 10.5f) << "counted again from the shift";
    boss->m_playerStart = qzVec3(5.0f, 0.0f, 0.0f);
    const qzVec3 at = boss->GetPosition(), home = boss->m_home, target = boss->m_target, start = boss->m_playerStart;
    boss->m_chaseEnded = true;  // the shift alone
    Step(1);
    EXPECT_NEAR(boss->GetPosition().x, at.x - 900.0f, 0.05f);
    EXPECT_NEAR(boss->m_home.x, home.x - 900.0f, 0.05f);
    EXPECT_NEAR(boss->m_target.x, target.x - 900.0f, 0.05f);
    EXPECT_NEAR(boss->m_playerStart.x, start.x - 900.0f, 0.05f);
    EXPECT_NEAR(rail->GetEndPosition().x, railX - 900.0f, 0.05f);
}

// Spawned already risen it scrolls at once at full speed; with the full rise ahead the world stands.
// The chase draws through the world's secondary camera: built risen it takes one at once, rising 4.75 s in.
TEST_F(GigaKestrinBossTest, TheRisenBuildAndTheRisesEndTakeTheSecondaryCamera) {
    for (const bool risen : {true, false}) {
        SCOPED_TRACE(risen);
        // The world comes first: the stage's environment becomes the current one when it is built.
        auto world = std::make_unique<tqWorld>(nullptr, 0);
        Arena();
        GigaKestrinBoss* boss = GigaKestrinBoss::SpawnIn(m_env.get(), nullptr, qzVec3(), qzVec3(), risen);
        EXPECT_EQ(world->m_pSecondaryCamera != nullptr, risen);
        if (!risen) {
            Step(int(4.7f * 60.0f));
            ASSERT_EQ(boss->GetState(), GigaKestrinBoss::kStateIntroRise);
            EXPECT_EQ(world->m_pSecondaryCamera, nullptr);
            Step(6);
            EXPECT_NE(world->m_pSecondaryCamera, nullptr);
        }
        DeleteStage();
    }
}

TEST_F(GigaKestrinBossTest, SpawnedRisenTheChaseScrollsTheWorldAtOnce) {
    for (const bool risen : {true, false}) {
        SCOPED_TRACE(risen);
        Arena();
        GigaKestrinBoss* boss = GigaKestrinBoss::SpawnIn(m_env.get(), nullptr, qzVec3(), qzVec3(), risen);
        const float bossX = boss->GetPosition().x;
        Step(60);
        const float moved = risen ? 20.0f : 0.0f;
        EXPECT_NEAR(boss->m_scrollSpeed, -moved, 1e-4f);
        EXPECT_NEAR(m_camera->GetTarget().x, moved, 0.05f);
        EXPECT_NEAR(boss->GetPosition().x, bossX + moved, 0.05f);
        EXPECT_NEAR(boss->m_arenaBox.m_centre.x, moved, 0.05f);
    }
}

}  // namespace giga_kestrin_boss_test
