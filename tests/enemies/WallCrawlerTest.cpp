/*
 * Runs a crawler that clings to floors, walls and ceilings through small levels made of solid
 * boxes, and checks how it picks its next surface. Place loads the boxes and the node's keys,
 * parks a hero out of range and returns the crawler already crawling. Tests then move the hero or
 * wait, and read the state, velocity, orientation and gravity. Orientation and gravity change
 * together: the crawler turns by quarters, and its pull is redirected into the surface it holds.
 */
#include "enemies/WallCrawler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzBurrowBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace wall_crawler_test {

using enemy_fixture::kStep;
using enemy_fixture::Solid;
// Half of pi, in radians. Orientation is 0 on the floor, one quarter on a wall to the right and
// two quarters on the ceiling.
constexpr float kQuarter = 1.5707964f;

class WallCrawlerTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kWallCrawlerBank, fixture::WriteAnb(fixture::WallCrawlerBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
    }
    // A floor crawler at x on the solids (its node at its centre, half 0.7 above the floor), facing right, built in its
    // first frame; a hero far below, out of reach.
    WallCrawler* Place(float x, const std::vector<fixture::LevelRectDesc>& solids,
                       std::vector<fixture::LevelPropertyDesc> keys = {}) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_WALL_CRAWLER, x, 0.7f, std::move(keys))}, solids);
        m_env->m_currentBounds.Set(qzVec3(0.0f, 10.0f, 0.0f), 60.0f, 30.0f, 10.0f);
        m_hero = AddPlayer(qzVec3(0.0f, -40.0f, 0.0f));
        Frames(2);
        std::vector<WallCrawler*> crawlers = Objects<WallCrawler>(OBJECTTYPE_WALL_CRAWLER);
        return crawlers.empty() ? nullptr : crawlers[0];
    }
    // The hero of the latest Place, which sets it again for each level.
    enemy_fixture::FixturePlayer* m_hero = nullptr;
};

TEST_F(WallCrawlerTest, AWallAheadIsClimbedAQuarterTurnCounterClockwiseOrTurnsItBack) {
    const struct {
        bool noSwitch;
    } rows[] = {{false}, {true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.noSwitch);
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.noSwitch) keys.push_back({"NO_WALL_SWITCH", "1"});
        // The wall's face is at x 4. With half extent 0.7 the crawler meets it near x 3.3, about
        // 0.66 s away at speed 5 and well within the 120 frames allowed below.
        WallCrawler* crawler = Place(0.0f, {Solid(-30, -2, 30, 0), Solid(4, 0, 8, 20)}, keys);
        ASSERT_NE(crawler, nullptr);
        ASSERT_EQ(crawler->GetState(), WallCrawler::kStateCrawl);
        EXPECT_NEAR(crawler->m_velocity.x, 5.0f, 1e-4f);
        if (row.noSwitch) {
            ASSERT_TRUE(RunUntil([&] { return crawler->IsFacingLeft(); }, 120));
            Frames(2);
            EXPECT_FLOAT_EQ(crawler->Orientation(), 0.0f);
            EXPECT_NEAR(crawler->m_velocity.x, -5.0f, 1e-4f);
            continue;
        }
        ASSERT_TRUE(RunUntil([&] { return crawler->Orientation() != 0.0f; }, 120));
        EXPECT_NEAR(crawler->Orientation(), kQuarter, 1e-4f);
        EXPECT_NEAR(crawler->m_velocity.y, 5.0f, 1e-4f) << "it climbs";
        EXPECT_NEAR(crawler->m_pBody->AsCharacter()->m_gravity.x, WallCrawler::kSurfacePull, 1e-3f)
            << "pulled into the wall on its right";
        const float y = crawler->GetPosition().y;
        // At speed 5, 20 frames climb about 1.67, so the demand for more than 1 shows that it
        // keeps moving instead of sticking at the corner.
        Frames(20);
        EXPECT_EQ(crawler->GetState(), WallCrawler::kStateCrawl);
        EXPECT_GT(crawler->GetPosition().y, y + 1.0f);
        // On the wall its centre stays one half extent from the face, so the pull neither lets it
        // drift off nor presses it in.
        EXPECT_NEAR(crawler->GetPosition().x, 4.0f - crawler->m_pBody->GetHalfExtents().x, 0.15f);
    }
}

TEST_F(WallCrawlerTest, AtAPlatformsEndItTurnsBackAndOnABarePillarItGlides) {
    // It starts 4 units short of the edge at x 10, which takes 0.8 s at speed 5.
    WallCrawler* crawler = Place(6.0f, {Solid(-10, -2, 10, 0)});
    ASSERT_NE(crawler, nullptr);
    ASSERT_TRUE(RunUntil([&] { return crawler->IsFacingLeft(); }, 120));
    EXPECT_GT(crawler->GetPosition().x, 9.0f);
    EXPECT_LT(crawler->GetPosition().x, 10.5f);
    Frames(3);
    EXPECT_EQ(crawler->GetState(), WallCrawler::kStateCrawl) << "the way back is floor";
    EXPECT_LT(crawler->m_velocity.x, 0.0f);

    // A pillar narrower than the crawler: bare ahead both ways, and nothing to cling to ahead.
    WallCrawler* stranded = Place(0.0f, {Solid(-0.4f, -10, 0.4f, 0)});
    ASSERT_NE(stranded, nullptr);
    ASSERT_TRUE(RunUntil([&] { return stranded->GetState() == WallCrawler::kStateGlide; }, 4));
}

TEST_F(WallCrawlerTest, ItGlidesAtAHeroAboveWithinRangeOrOnItsTimerAlone) {
    // "RANGE" 2: 3.2 units along the floor, at any height above; never one to the side or below.
    const struct {
        float dx, dy;
        bool glides;
    } rows[] = {{3.1f, 2.0f, true}, {-3.1f, 15.0f, true}, {3.3f, 2.0f, false}, {1.0f, -2.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dx << ", " << row.dy);
        // Speed 0 holds the crawler still, so the hero's offset stays as the row gives it. No
        // RANGE key is set, so the default is what the 3.1 and 3.3 rows bracket.
        WallCrawler* crawler = Place(0.0f, {Solid(-30, -2, 30, 0), Solid(-30, -30, 30, -20)}, {{"SPEED", "0"}});
        ASSERT_NE(crawler, nullptr);
        const qzVec3 at = crawler->GetPosition();
        m_hero->SetPosition(at + qzVec3(row.dx, row.dy, 0.0f));
        Frames(3);
        EXPECT_EQ(crawler->GetState() == WallCrawler::kStateGlide, row.glides);
    }
    // "JUMP" 2: every 2 s of crawling, a hero overhead or not.
    WallCrawler* timed = Place(0.0f, {Solid(-30, -2, 30, 0), Solid(-30, 12, 30, 14)}, {{"JUMP", "2"}, {"SPEED", "0"}});
    ASSERT_NE(timed, nullptr);
    // Without the JUMP key this offset, 0.5 across and 3 up, would draw a glide at once; with it,
    // only the timer counts.
    m_hero->SetPosition(timed->GetPosition() + qzVec3(0.5f, 3.0f, 0.0f));
    enemy_fixture::StateTrace& trace = Trace(timed);
    // 100 frames are about 1.67 s, still short of the 2 s timer; the 40 allowed next reach 2.33 s.
    Frames(100);
    EXPECT_EQ(timed->GetState(), WallCrawler::kStateCrawl) << "the hero overhead is ignored";
    ASSERT_TRUE(RunUntil([&] { return timed->GetState() == WallCrawler::kStateGlide; }, 40));
    // The crawler had already run Place's two frames when the trace began, so the trace reads
    // about 1.97 s when the timer ends.
    EXPECT_NEAR(trace.Now(), 2.0f - 2.0f * kStep, 3.0f * kStep);
}

TEST_F(WallCrawlerTest, AGlideFromTheFloorRisesAtTwelveAndLandsUpsideDownOnTheCeiling) {
    // The ceiling's underside at 8 leaves the centre near 7.3. Rising 6.6 units at 12 a second
    // takes about 0.55 s, inside the 60 frames allowed for the landing.
    WallCrawler* crawler = Place(0.0f, {Solid(-30, -2, 30, 0), Solid(-30, 8, 30, 10)}, {{"JUMP", "0.5"}});
    ASSERT_NE(crawler, nullptr);
    ASSERT_TRUE(RunUntil([&] { return crawler->GetState() == WallCrawler::kStateGlide; }, 60));
    Frames(1);
    const qzPhysicsCharacter* body = crawler->m_pBody->AsCharacter();
    // The crawl speed is dropped on leaving the floor, so it goes straight up.
    EXPECT_NEAR(body->m_velocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(body->m_velocity.y, 12.0f, 1e-4f);
    // In flight it is turned one quarter, midway between the floor's 0 and the ceiling's two.
    EXPECT_NEAR(crawler->Orientation(), kQuarter, 1e-4f);
    ASSERT_TRUE(RunUntil([&] { return crawler->GetState() == WallCrawler::kStateCrawl; }, 60));
    EXPECT_NEAR(crawler->Orientation(), 2.0f * kQuarter, 1e-4f);
    EXPECT_NEAR(body->m_gravity.y, WallCrawler::kSurfacePull, 1e-3f) << "pulled up into the ceiling";
    EXPECT_GT(crawler->GetPosition().y, 6.0f);
}

TEST_F(WallCrawlerTest, ItsSpeedKeyTakesZeroButNotANegative) {
    const struct {
        const char* speed;
        float kept;
        const char* sequence;
    } rows[] = {{"0", 0.0f, "idle"}, {"-3", 5.0f, "crawl"}, {"2.5", 2.5f, "crawl"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.speed);
        WallCrawler* crawler = Place(0.0f, {Solid(-30, -2, 30, 0)}, {{"SPEED", row.speed}});
        ASSERT_NE(crawler, nullptr);
        EXPECT_FLOAT_EQ(crawler->m_speed, row.kept);
        EXPECT_TRUE(crawler->m_pAnim->IsSequence(row.sequence));
        const float x = crawler->GetPosition().x;
        Frames(30);
        // 30 frames are half a second, so speed 2.5 should cover 1.25 and the refused -3 should
        // cover 2.5.
        EXPECT_NEAR(crawler->GetPosition().x - x, row.kept * 0.5f, 0.1f);
    }
}

}  // namespace wall_crawler_test
