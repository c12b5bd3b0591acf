/*
 * Runs a hover meanie through small simulated levels and checks when it swoops in, which way its
 * wind goes and how it leaves. Place loads a level with one node, steps a frame and hands back the
 * meanie; a player is then put relative to its position, and RunUntil steps frames until a wanted
 * state shows. The tests read the meanie's fields directly, above all its wind source, whose box
 * and direction tell where and how it blows. Frame counts stand for time at 60 frames a second.
 */
#include "enemies/HoverMeanie.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzFloaterBanks.h"
#include "objects/WindListener.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzParticleEffectComponent.h"

namespace hover_meanie_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;

// Membership is read from the node's own list pointer, so the shared list need not be walked.
bool IsWindListed(const WindSource& source) { return source.m_registryNode.list == &WindSource::GetList(); }

class HoverMeanieTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, recipe] : fixture::FloaterBanks()) WriteBank(path.c_str(), recipe);
        WriteBank(fixture::kDemoSparkleParticleBank, fixture::DemoSparkleParticleBank());
    }
    // A meanie whose node stands at (0, 0), built in its first frame; it hangs 2 higher.
    HoverMeanie* Place(Keys keys = {}, bool facingLeft = false) {
        // The keys are moved into the node, so the caller's list is used up by the call.
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_HOVER_MEANIE, 0.0f, 0.0f, std::move(keys));
        node.spawnKind = 3;
        if (facingLeft) node.scaleX = -1.0f;
        // A test may call Place more than once: each load replaces the former level, so meanies
        // from it must not be used afterwards.
        LoadLevel({node});
        Frames(1);
        std::vector<HoverMeanie*> all = Objects<HoverMeanie>(OBJECTTYPE_HOVER_MEANIE);
        // Null when the level produced no meanie, which is why callers assert before the first
        // use.
        return all.empty() ? nullptr : all[0];
    }
    // Steps until the meanie reaches the state (or the frames run out); false when it never did.
    bool RunUntil(HoverMeanie* meanie, int32_t state, int frames) {
        // The state is tested before each step, so a meanie already in it costs no frame. With 120
        // frames there are up to 121 tests, the last one after the loop for a state reached in the
        // final frame.
        for (int i = 0; i < frames; ++i) {
            if (meanie->GetState() == state) return true;
            Frames(1);
        }
        return meanie->GetState() == state;
    }
};

TEST_F(HoverMeanieTest, PlacedFacingRightItBlowsLeftOverATriggerZoneToItsLeft) {
    HoverMeanie* meanie = Place();
    ASSERT_NE(meanie, nullptr);
    EXPECT_EQ(meanie->m_direction, HoverMeanie::kDirLeft);
    EXPECT_EQ(meanie->GetState(), HoverMeanie::kStateWaiting);
    const qzVec3 at = meanie->GetPosition();
    struct Row {
        float dx, dy;
        bool inside;
    };
    // The rows bracket the zone's edges relative to the meanie: the left one lies between 9.9 and
    // 10.1 away, the right one between 0 and 0.5, and the top between 3.9 and 4.1 up.
    const Row rows[] = {{-0.5f, 0.0f, true},  {0.0f, 0.0f, true},   {-9.9f, 3.9f, true}, {-10.1f, 0.0f, false},
                        {0.5f, 0.0f, false},  {-5.0f, 4.1f, false}, {-5.0f, -3.9f, true}};
    enemy_fixture::FixturePlayer* hero = AddPlayer(at + qzVec3(30.0f, 0.0f, 0.0f));
    for (const Row& row : rows) {
        hero->SetPosition(at + qzVec3(row.dx, row.dy, 0.0f));
        // Drops any target held from the row before, so that this row's position alone decides.
        meanie->SetTargetPlayer(nullptr);
        EXPECT_EQ(meanie->IsPlayerInTriggerZone(), row.inside) << row.dx << ", " << row.dy;
    }
    // In the zone it swoops in and blows left, turned with its face to the right.
    hero->SetPosition(at + qzVec3(-5.0f, 0.0f, 0.0f));
    ASSERT_TRUE(RunUntil(meanie, HoverMeanie::kStateGust, 120));
    EXPECT_FLOAT_EQ(meanie->m_windSource.m_direction.x, -1.0f);
    EXPECT_FALSE(meanie->IsFacingLeft());
    EXPECT_NEAR(meanie->GetPosition().x, meanie->m_home.x, 1e-3f);
    EXPECT_NEAR(meanie->GetPosition().y, meanie->m_home.y, 1e-3f);
    EXPECT_LT(meanie->m_windSource.m_box.m_centre.x, meanie->m_home.x) << "the area lies to its left";
}

TEST_F(HoverMeanieTest, SuckingFromTheRightPullsLeftWithParticlesFromTheFarRightEdge) {
    HoverMeanie* meanie = Place({{"SUCK", "1"}, {"RIGHT", "1"}}, true);
    ASSERT_NE(meanie, nullptr);
    EXPECT_EQ(meanie->m_direction, HoverMeanie::kDirRight);
    AddPlayer(meanie->GetPosition() + qzVec3(5.0f, 0.0f, 0.0f));
    ASSERT_TRUE(RunUntil(meanie, HoverMeanie::kStateGust, 120));
    Frames(1);
    const qzBox& area = meanie->m_windSource.m_box;
    const float x = meanie->GetPosition().x;
    // Right of the meanie: from its x to the half-size 0.4 and the distance 6.5 beyond it.
    EXPECT_NEAR(area.m_centre.x - area.m_halfExtents.x, x, 1e-3f);
    // Half-size 0.4 plus distance 6.5 gives the far edge at 6.9.
    EXPECT_NEAR(area.m_centre.x + area.m_halfExtents.x, x + 6.9f, 1e-3f);
    EXPECT_FLOAT_EQ(meanie->m_windSource.m_direction.x, -1.0f) << "toward the meanie";
    ASSERT_NE(meanie->m_pWindEffect, nullptr);
    // The effect sits at the same 6.9 as the area's far edge, because sucked particles start there
    // and travel toward the meanie.
    EXPECT_NEAR(meanie->m_pWindEffect->m_localOffset.x, 6.9f, 1e-3f);
}

TEST_F(HoverMeanieTest, AnIdleOfZeroNeverLeavesAndWithoutRespawnTheRetreatRemovesIt) {
    HoverMeanie* stays = Place({{"IDLE", "0"}});
    ASSERT_NE(stays, nullptr);
    AddPlayer(stays->GetPosition() + qzVec3(-3.0f, 0.0f, 0.0f));
    ASSERT_TRUE(RunUntil(stays, HoverMeanie::kStateGust, 120));
    // Ten seconds of gust, far beyond the 240 frames within which a meanie without the IDLE key
    // has to retreat below.
    Frames(600);
    EXPECT_EQ(stays->GetState(), HoverMeanie::kStateGust);

    struct Row {
        Keys keys;
        bool removed;
    };
    const Row rows[] = {{{}, true}, {{{"RESPAWN", "1"}}, false}};
    for (const Row& row : rows) {
        HoverMeanie* meanie = Place(row.keys);
        ASSERT_NE(meanie, nullptr);
        AddPlayer(meanie->GetPosition() + qzVec3(-3.0f, 0.0f, 0.0f));
        ASSERT_TRUE(RunUntil(meanie, HoverMeanie::kStateRetreat, 240));
        ASSERT_TRUE(RunUntil(meanie, HoverMeanie::kStateGone, 120));
        // The removal is looked for one frame after the gone state shows.
        Frames(1);
        EXPECT_EQ(Objects<HoverMeanie>(OBJECTTYPE_HOVER_MEANIE).empty(), row.removed);
        // Only the respawning meanie may still be touched here; in the other row it has left the
        // level and the pointer is dead.
        if (!row.removed) {
            // 30 frames are 0.5 s, just past the 0.4 s of absence.
            Frames(30);
            EXPECT_NE(meanie->GetState(), HoverMeanie::kStateGone) << "back after 0.4 s";
        }
    }
}

TEST_F(HoverMeanieTest, AStraightMeanieWithoutVelocityHangsStillAndBlowsWhenAHeroEntersItsWind) {
    HoverMeanie* meanie = Place({{"BEHAVIOR", "STRAIGHT"}});
    ASSERT_NE(meanie, nullptr);
    EXPECT_EQ(meanie->m_palette, HoverMeanie::kPaletteRoam);
    enemy_fixture::FixturePlayer* hero = AddPlayer(meanie->GetPosition() + qzVec3(-20.0f, 0.0f, 0.0f));
    const qzVec3 at = meanie->GetPosition();
    Frames(60);
    EXPECT_EQ(meanie->GetState(), HoverMeanie::kStateRoam);
    // Compared exactly, without a tolerance: a straight meanie without velocity may not even bob.
    EXPECT_EQ(meanie->GetPosition(), at);
    hero->SetPosition(at + qzVec3(-6.0f, 0.0f, 0.0f));
    Frames(2);
    EXPECT_EQ(meanie->GetState(), HoverMeanie::kStateGust);
    EXPECT_EQ(meanie->GetPosition(), at);
}

TEST_F(HoverMeanieTest, ItsWindJoinsTheSourceListWithItsFirstGustAndLeavesOnTheRetreat) {
    HoverMeanie* meanie = Place();
    ASSERT_NE(meanie, nullptr);
    // With no player placed yet there is no gust, so the source has to stay out of the list.
    Frames(10);
    EXPECT_FALSE(IsWindListed(meanie->m_windSource)) << "no area yet: nothing is blown";
    AddPlayer(meanie->GetPosition() + qzVec3(-3.0f, 0.0f, 0.0f));
    ASSERT_TRUE(RunUntil(meanie, HoverMeanie::kStateGust, 120));
    EXPECT_TRUE(IsWindListed(meanie->m_windSource));
    ASSERT_TRUE(RunUntil(meanie, HoverMeanie::kStateRetreat, 240));
    EXPECT_FALSE(IsWindListed(meanie->m_windSource));
}

TEST_F(HoverMeanieTest, ABounceIsAnsweredWithSixtyFive) {
    HoverMeanie* meanie = Place({{"BEHAVIOR", "STRAIGHT"}});
    ASSERT_NE(meanie, nullptr);
    HitInfo hit;
    hit.desc.damage = 1.0f;
    hit.desc.attackKind = 4;
    // 65 is 64 + 1: attack kind 4 gets the same bit 1 as an ordinary hit, with bit 64 added.
    EXPECT_EQ(meanie->GetHitResponse(hit), 65u);
    hit.desc.attackKind = 1;
    EXPECT_EQ(meanie->GetHitResponse(hit), 1u);
}

}  // namespace hover_meanie_test
