/*
 * Runs one bug at a time in a small stage and checks its speed limits, its squish reaction and its
 * end after a fall. SetUp writes the animation bank first, then each test calls Place, which loads
 * the level, steps one frame and returns the bug built in it. From there the tests drive the bug
 * by state requests, a hand-made contact or a hit, step more frames and read its fields directly.
 */
#include "enemies/BigBug.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace big_bug_test {

class BigBugTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBigBeetleBank, fixture::WriteAnb(fixture::DemoBigBeetleBank()));
    }
    BigBug* Place(std::vector<fixture::LevelPropertyDesc> keys, std::vector<fixture::LevelRectDesc> solids) {
        // Its body (half height 1.2) stands on the ground's top at 0.
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BIG_BUG, 0, 0.0f, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node}, solids);
        Frames(1);
        // at(0) throws when no bug was built, so a failed spawn ends the test here instead of
        // handing out a bad pointer.
        return Objects<BigBug>(OBJECTTYPE_BIG_BUG).at(0);
    }
};

TEST_F(BigBugTest, SpeedsAreHeldBetweenOneAndFifteen) {
    const struct {
        const char* walk;
        const char* run;
        float walkSpeed, runSpeed;
    } rows[] = {{"0.5", "40", 1.0f, 15.0f}, {"0", "0", 3.0f, 4.0f}, {"7", "12", 7.0f, 12.0f}};
    for (const auto& row : rows) {
        BigBug* bug = Place({{"WALK_SPEED", row.walk}, {"RUN_SPEED", row.run}}, {enemy_fixture::Solid(-40, -2, 40, 0)});
        EXPECT_FLOAT_EQ(bug->m_walkSpeed, row.walkSpeed) << row.walk;
        EXPECT_FLOAT_EQ(bug->m_runSpeed, row.runSpeed) << row.run;
    }
}

TEST_F(BigBugTest, ATouchOnTheGooBoxTogglesTheSquishSixTimesAHundredthApartAndHitsNeverKill) {
    BigBug* bug = Place({}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    Frames(1);  // the sensor's first touch of the floor it stands on passes while idle
    bug->RequestState(BigBug::kStateWalk);
    Frames(2);
    ASSERT_EQ(bug->GetState(), BigBug::kStateWalk);
    // A contact of a player fixture (category 0x8) with the goo box (category 0x200).
    qzPhysicsComponent* goo = qzPhysicsUtils::CreateSensorBox(m_env->m_physicsWorld, qzVec3(50, 50, 0), qzVec3(1, 1, 1), nullptr);
    goo->SetFilter(BigBug::kGooCategory, 0);
    qzPhysicsComponent* hero = qzPhysicsUtils::CreateSensorBox(m_env->m_physicsWorld, qzVec3(60, 50, 0), qzVec3(1, 1, 1), nullptr);
    hero->SetFilter(BigBug::kPlayerCategory, 0);
    qzContactInfo touch;
    touch.m_pThis = goo;
    touch.m_pOther = hero;
    bug->OnContactBegin(touch);
    std::vector<bool> squished;
    for (int i = 0; i < 24; ++i) {
        Frames(1);
        squished.push_back(bug->m_pAnim->IsSequence("idleSquish") || bug->m_pAnim->IsSequence("walkSquish"));
    }
    // Each change between neighbouring samples is one toggle. A squish already present in the
    // first sample began before there was anything to compare it with, so it is added below: on,
    // off, on, off, on, off gives 5 changes plus 1.
    int toggles = 0;
    for (size_t i = 1; i < squished.size(); ++i) toggles += squished[i] != squished[i - 1] ? 1 : 0;
    EXPECT_EQ(toggles + (squished[0] ? 1 : 0), 6) << "six toggles";
    EXPECT_FALSE(squished.back()) << "an even count ends plain";
    EXPECT_EQ(bug->GetState(), BigBug::kStateWalk);
    delete goo;
    delete hero;

    HitInfo hit;
    hit.desc.damage = 100.0f;
    bug->m_combat.ReceiveHit(0, hit);
    // A hit of 100 leaves exactly 1 health, and the two frames after it give a death state time to
    // show if one had been requested.
    EXPECT_FLOAT_EQ(bug->m_combat.m_health, 1.0f);
    Frames(2);
    EXPECT_NE(bug->GetState(), Enemy::kStateDying);
}

TEST_F(BigBugTest, ABugThatLosesTheGroundIsGoneOnceBelowTheRoom) {
    Place({}, {});
    m_env->m_currentBounds.Set(qzVec3(0, 0, 0), 40.0f, 10.0f, 10.0f);  // the room's bottom at y -10
    // The bug is deleted in the frame that marks it: read it only while it is listed.
    int lastState = -1;
    // The list is asked again before every read because the pointer from an earlier frame may be
    // gone. The limit of 600 frames ends the loop if the bug is never removed.
    for (int frames = 0; frames < 600 && !Objects<BigBug>(OBJECTTYPE_BIG_BUG).empty(); ++frames) {
        lastState = Objects<BigBug>(OBJECTTYPE_BIG_BUG).at(0)->m_stateMachine.GetState();
        Frames(1);
    }
    EXPECT_TRUE(Objects<BigBug>(OBJECTTYPE_BIG_BUG).empty()) << "cull mode 2 never removes it";
    EXPECT_EQ(lastState, BigBug::kStateFall);
}

}  // namespace big_bug_test
