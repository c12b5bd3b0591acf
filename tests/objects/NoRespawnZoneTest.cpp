/*
 * Proves two sides of the no-respawn zones: the shared registry exists only while at least one
 * zone lives and answers box overlaps, and a hero standing in a zone gets no new safe position.
 * The first test creates and deletes zones by hand; the second has the level build one and calls
 * the hero's contact update directly.
 */
#include "objects/NoRespawnZone.h"

#include <gtest/gtest.h>

#include "objects/HeroStageFixture.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace no_respawn_zone_test {

class NoRespawnZoneTest : public HeroStageFixture {};

TEST_F(NoRespawnZoneTest, TheRegistryLivesFromTheFirstZoneToTheLastAndAnswersOverlaps) {
    qzBox probe;
    probe.Set(qzVec3(1.4f, 0.0f, 0.0f), 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(NoRespawnZone::IsInZone(probe)) << "no zones";
    fixture::LevelDesc level;
    BuildStage(level);
    auto* a = new NoRespawnZone(m_env.get(), nullptr, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(20.0f, 20.0f, 1.0f));
    auto* b = new NoRespawnZone(m_env.get(), nullptr, qzVec3(10.0f, 0.0f, 0.0f), qzVec3(20.0f, 20.0f, 1.0f));
    EXPECT_EQ(a->m_objectType, uint32_t(OBJECTTYPE_NO_RESPAWN_ZONE));
    EXPECT_FLOAT_EQ(a->m_box.m_halfExtents.x, 1.0f);
    // A scale of 20 gives a half extent of 1, so the zones span -1 to 1 and 9 to 11. The probe at
    // 1.4 reaches down to 0.9 and overlaps; at 5 it misses both, at 9 it meets the second.
    EXPECT_TRUE(NoRespawnZone::IsInZone(probe)) << "touching the first";
    probe.m_centre.x = 5.0f;
    EXPECT_FALSE(NoRespawnZone::IsInZone(probe));
    probe.m_centre.x = 9.0f;
    EXPECT_TRUE(NoRespawnZone::IsInZone(probe));
    delete a;
    EXPECT_TRUE(NoRespawnZoneRegistry::Exists());
    delete b;
    EXPECT_FALSE(NoRespawnZoneRegistry::Exists()) << "gone with the last zone";
    EXPECT_FALSE(NoRespawnZone::IsInZone(probe));
}

TEST_F(NoRespawnZoneTest, AHeroStandingInAZoneKeepsTheSafePositionItHad) {
    fixture::LevelDesc level;
    level.spawnNodes.push_back(Node(OBJECTTYPE_NO_RESPAWN_ZONE, 100.0f, 0.0f, {}));
    level.spawnNodes.back().scaleX = 40.0f;
    level.spawnNodes.back().scaleY = 400.0f;
    BuildStage(level);
    Step();
    auto* hero = AddHero(qzVec3(0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(NoRespawnZoneRegistry::Exists());
    const struct {
        float x;
        bool recorded;
    } rows[] = {{0.0f, true}, {10.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        // -50 matches neither row, so an equal x afterwards can only come from this pass.
        hero->m_lastSafePos = qzVec3(-50.0f, 0.0f, 0.0f);
        hero->PlaceAt(qzVec3(row.x, 0.0f, 0.0f));
        // No physics step runs after the placing, so the ground contact is set by hand.
        hero->GetBody()->m_touchingFlags = kTouching_Down;
        hero->UpdatePhysicsContacts(kStep);
        EXPECT_EQ(hero->m_lastSafePos.x == row.x, row.recorded);
    }
}

}  // namespace no_respawn_zone_test
