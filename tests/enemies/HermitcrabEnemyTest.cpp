/*
 * Drives a crab through its crawl, fall, shell, kicked and stunned states in a room 20 wide and 12
 * high. Place builds the room and runs the first frame; OnFloor is the common case of a crab set
 * on a flat floor. Hits are not dealt by another object: the tests build them with Hit and call
 * GetHitResponse, OnBlocked or OnKilled directly. GetHitResponse gives its answer at once, while a
 * change of state or a removal is looked for after a further frame.
 */
#include "enemies/HermitcrabEnemy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace hermitcrab_enemy_test {

using enemy_fixture::Solid;

class HermitcrabEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoHermitCrabBank, fixture::WriteAnb(fixture::DemoHermitCrabBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A camera room from (-10, 0) to (10, 12) around the given solids; a crab's node at y 0.8 stands just above
    // the floor top 0 (the crab lowers itself by 0.1 and is 0.66 high).
    HermitcrabEnemy* Place(float x, float y, const std::vector<fixture::LevelRectDesc>& solids,
                           std::vector<fixture::LevelPropertyDesc> keys = {}, float scaleX = 1.0f) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_HERMITCRAB_ENEMY, x, y, std::move(keys));
        node.scaleX = scaleX;
        LoadLevel({node}, solids);
        PlaceCamera(qzVec3(0.0f, 6.0f, 0.0f));
        // The sizes are half extents: 10 and 6 about (0, 6) give the room from (-10, 0) to (10,
        // 12). They are set after the level is loaded and before the first frame, so the crab's
        // first update already has them.
        m_env->m_currentBounds.Set(qzVec3(0.0f, 6.0f, 0.0f), 10.0f, 6.0f, 10.0f);
        Frames(1);
        return Objects<HermitcrabEnemy>(OBJECTTYPE_HERMITCRAB_ENEMY).at(0);
    }
    HermitcrabEnemy* OnFloor(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        // The floor runs to 20 on both sides, past the room's edge at 10, so it is the room and
        // not the end of the floor that turns the crab.
        return Place(0.0f, 0.8f, {Solid(-20, -2, 20, 0)}, std::move(keys));
    }
    // The direction has only an x part; passing 0 makes the straight kick that the shell test
    // needs.
    static HitInfo Hit(int32_t kind, float damage = 1.0f, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = damage;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
};

TEST_F(HermitcrabEnemyTest, InAnEmptyRoomItCrawlsRoundJustInsideTheOutlineAndBackToItsStart) {
    HermitcrabEnemy* crab = OnFloor();
    ASSERT_EQ(crab->GetState(), HermitcrabEnemy::kStateCrawl);
    // Makes sure the room is still as Place set it after a frame has run, since the distances
    // below are worked out from it.
    ASSERT_TRUE(m_env->m_currentBounds.ContainsPoint(qzVec3(9.0f, 11.0f, 0.0f)));
    const qzVec3 start = crab->GetPosition();
    float minX = start.x, maxX = start.x, maxY = start.y;
    bool fell = false, back = false;
    // A lap is about 58 units, some 21 seconds at the default crawl of 2.75 a second, so a limit
    // of one minute leaves plenty over.
    for (int frame = 0; frame < 60 * 60 && !back; ++frame) {
        Frames(1);
        const qzVec3 at = crab->GetPosition();
        minX = std::min(minX, at.x);
        maxX = std::max(maxX, at.x);
        maxY = std::max(maxY, at.y);
        // Latched, so a single frame outside the crawl state is enough to fail the test.
        fell = fell || crab->GetState() != HermitcrabEnemy::kStateCrawl;
        // Being near the start counts only after the crab has been well out to the left, or the
        // first frame would already match. The height check rules out passing over the start along
        // the ceiling.
        back = minX < -5.0f && std::fabs(at.x - start.x) < 0.1f && std::fabs(at.y - start.y) < 0.2f;
    }
    EXPECT_TRUE(back) << "round to " << minX << ".." << maxX << ", up to " << maxY;
    EXPECT_FALSE(fell) << "it never loses its way";
    // It turns once its probe, 0.7 ahead of its front (0.662 from its centre), passes 0.64 beyond the room:
    // its centre then stands 10.64 - 1.362 = 9.278 from the middle (12.64 - 1.362 = 11.278 up), give or
    // take a frame's step of 0.046.
    EXPECT_NEAR(maxX, 9.278f, 0.05f);
    EXPECT_NEAR(minX, -9.278f, 0.05f);
    EXPECT_NEAR(maxY, 11.278f, 0.05f);
    // With no gravity on its body, the crab can keep to the walls and ceiling.
    EXPECT_FLOAT_EQ(crab->m_pBody->AsCharacter()->m_gravity.y, 0.0f);
}

TEST_F(HermitcrabEnemyTest, WithNothingUnderItItFallsAtOnceLandsRevivesAndCrawlsOn) {
    HermitcrabEnemy* crab = Place(0.0f, 8.0f, {Solid(-20, -2, 20, 0)});
    Frames(1);
    ASSERT_EQ(crab->GetState(), HermitcrabEnemy::kStateFall);
    EXPECT_FLOAT_EQ(crab->m_pBody->AsCharacter()->m_gravity.y, HermitcrabEnemy::kShellGravity);
    // One counter serves both loops: the fall may take up to 120 frames, and fall and revival
    // together up to 600.
    int frames = 0;
    while (crab->GetState() != HermitcrabEnemy::kStateRevive && frames++ < 120) Frames(1);
    ASSERT_EQ(crab->GetState(), HermitcrabEnemy::kStateRevive);
    EXPECT_EQ(Plays(HermitcrabEnemy::kSoundLand), 1);
    while (crab->GetState() == HermitcrabEnemy::kStateRevive && frames++ < 600) Frames(1);
    EXPECT_EQ(crab->GetState(), HermitcrabEnemy::kStateCrawl);
    // Half a second at 2.75 a second is 1.375 units, which clears the 1.0 asked for below.
    const float x = crab->GetPosition().x;
    Frames(30);
    EXPECT_GT(crab->GetPosition().x, x + 1.0f) << "crawling again";
}

TEST_F(HermitcrabEnemyTest, SpeedAboveZeroSetsTheCrawlAndSteelNeedsOnlyItsName) {
    struct Case {
        const char* speed;
        float crawl;
    };
    // Zero, a negative number and text that is no number all leave the default of 2.75. Each row
    // loads its own level and so gets a new crab.
    for (const Case& c : {Case{"0", 2.75f}, Case{"-3", 2.75f}, Case{"fast", 2.75f}, Case{"4.5", 4.5f}}) {
        HermitcrabEnemy* crab = OnFloor({{"SPEED", c.speed}});
        EXPECT_FLOAT_EQ(crab->m_crawlSpeed, c.crawl) << c.speed;
        EXPECT_FALSE(crab->m_steel);
    }
    EXPECT_TRUE(OnFloor({{"STEEL", ""}})->m_steel);
}

TEST_F(HermitcrabEnemyTest, ASteelCrabBlocksEveryKindButTwentySevenAndThirtyOneWhichAloneKillsIt) {
    HermitcrabEnemy* crab = OnFloor({{"STEEL", "1"}});
    for (int32_t kind : {1, 2, 4, 5, 10, 16, 20}) {
        HitInfo hit = Hit(kind, 5.0f);
        // The whole value is compared, so one extra or missing bit fails.
        EXPECT_EQ(crab->GetHitResponse(hit), 0x46u) << kind;
    }
    HitInfo ignored = Hit(HermitcrabEnemy::kKindSteelIgnored, 5.0f);
    EXPECT_EQ(crab->GetHitResponse(ignored) & kHitDamage, 0u);
    EXPECT_EQ(crab->GetHitResponse(ignored) & kHitBlocked, 0u) << "no block, no sound";
    HitInfo blocked = Hit(1, 5.0f);
    // One sound is expected although seven kinds were queried above: asking for the response is
    // silent, and the sound belongs to OnBlocked.
    crab->OnBlocked(blocked);
    EXPECT_EQ(Plays(HermitcrabEnemy::kSoundBlocked), 1);
    HitInfo killer = Hit(HermitcrabEnemy::kKindSteelKiller, 5.0f);
    EXPECT_TRUE(crab->GetHitResponse(killer) & kHitDamage);
    crab->OnKilled(killer);
    EXPECT_EQ(Plays(HermitcrabEnemy::kSoundKilled), 1);
    Frames(1);
    EXPECT_FALSE(IsListed(crab)) << "removed, not a shell";
}

TEST_F(HermitcrabEnemyTest, KilledItLeavesAShellThatOnlyKickKindsMoveAndAStraightKickGoesLeft) {
    // Walls, floor and ceiling enclose the same space as the camera room, so a kicked shell has a
    // solid to bounce off on every side.
    HermitcrabEnemy* crab = Place(0.0f, 0.8f,
                                  {Solid(-20, -2, 20, 0), Solid(-20, 12, 20, 14), Solid(-12, 0, -10, 12), Solid(10, 0, 12, 12)});
    HitInfo lethal = Hit(1, 5.0f);
    crab->OnKilled(lethal);
    Frames(1);
    ASSERT_EQ(crab->GetState(), HermitcrabEnemy::kStateShell);
    EXPECT_TRUE(IsListed(crab));
    Frames(20);
    for (int32_t kind : {1, 2, 16}) EXPECT_EQ(crab->GetHitResponse(Hit(kind, 5.0f)), 0u) << kind;
    for (int32_t kind : {4, 5, 19, 20, 26, 34}) EXPECT_NE(crab->GetHitResponse(Hit(kind, 5.0f)), 0u) << kind;
    // A nonzero response does not mean a kick: kind 4 gets one, yet OnKilled leaves the shell in
    // its state.
    HitInfo push = Hit(4, 5.0f);
    crab->OnKilled(push);
    Frames(1);
    EXPECT_EQ(crab->GetState(), HermitcrabEnemy::kStateShell) << "kind 4 reaches it but does not kick";
    HitInfo kick = Hit(5, 5.0f, 0.0f);
    crab->OnKilled(kick);
    Frames(2);
    ASSERT_EQ(crab->GetState(), HermitcrabEnemy::kStateKicked);
    const qzPhysicsCharacter* body = crab->m_pBody->AsCharacter();
    EXPECT_FLOAT_EQ(body->m_velocity.x, -32.0f) << "a direction of exactly 0 goes left";
    EXPECT_FLOAT_EQ(body->m_velocity.y, 32.0f);
    EXPECT_EQ(crab->m_combat.GetAttackMask(), 6u);
    bool bouncedX = false, bouncedY = false;
    float lowest = crab->GetPosition().y;
    // Starts at 2 for the two frames already run since the kick, so that the total can be held
    // against the 1.8 seconds, or 108 frames.
    int frames = 2;
    while (crab->GetState() == HermitcrabEnemy::kStateKicked && frames < 600) {
        Frames(1);
        ++frames;
        // The steady speed is checked only for about the first second. At 32 a second the shell
        // moves 0.53 a frame, so it meets the left wall and the ceiling after some 20 frames, well
        // inside this span.
        if (frames < 58) {
            EXPECT_FLOAT_EQ(std::fabs(body->m_velocity.x), 32.0f) << frames;
            EXPECT_FLOAT_EQ(std::fabs(body->m_velocity.y), 32.0f) << frames;
            // It set off left and up, so a velocity to the right or downwards can only follow a
            // bounce. The fixed speed of 32 rules out gravity as the cause of the downward one.
            bouncedX = bouncedX || body->m_velocity.x > 0.0f;
            bouncedY = bouncedY || body->m_velocity.y < 0.0f;
        }
        lowest = std::min(lowest, crab->GetPosition().y);
    }
    EXPECT_TRUE(bouncedX) << "off the left wall";
    EXPECT_TRUE(bouncedY) << "off the ceiling";
    EXPECT_GE(frames, 108) << "it lands as a shell only after 1.8 s";
    EXPECT_EQ(crab->GetState(), HermitcrabEnemy::kStateShell);
    EXPECT_GE(lowest, 0.5f) << "stayed in its box";
    EXPECT_GT(Plays(HermitcrabEnemy::kSoundBounce), 2);
}

TEST_F(HermitcrabEnemyTest, AStunnedCrabPopsUpLandsAndIsRemovedATenthLater) {
    HermitcrabEnemy* crab = OnFloor();
    crab->RequestState(Enemy::kStateStunned);
    Frames(2);
    EXPECT_EQ(Plays(HermitcrabEnemy::kSoundPop), 1);
    EXPECT_LT(crab->m_pBody->AsCharacter()->m_velocity.x, 0.0f) << "thrown back";
    int frames = 0;
    while (crab->GetState() == Enemy::kStateStunned && frames++ < 240) Frames(1);
    ASSERT_EQ(crab->GetState(), Enemy::kStateDying);
    // A tenth of a second is 6 frames; two more allow for rounding and for the removal itself.
    Frames(8);
    EXPECT_FALSE(IsListed(crab));
}

}  // namespace hermitcrab_enemy_test
