/*
 * Checks the ranger's throwing and walking, and the flight of the boomerang on its own. The ranger
 * tests place one ranger on a long floor and count its boomerangs by watching the root entity's
 * children frame by frame. The flight tests skip the ranger's throw: they build a boomerang, call
 * Throw, then add it to the root, and follow its angle, position and cull mode.
 */
#include "enemies/BoomerRanger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "enemies/Boomerang.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace boomer_ranger_test {

constexpr float kPi = 3.14159265f;

class BoomerRangerTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBoomerRangerBank, fixture::WriteAnb(fixture::DemoBoomerRangerBank()));
        m_folder->Write(fixture::kDemoBoomerangGearBank, fixture::WriteAnb(fixture::DemoBoomerangGearBank()));
    }
    BoomerRanger* Place(float x, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BOOMER_RANGER, x, 0.8f, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node}, {enemy_fixture::Solid(-80, -2, 80, 0)});
        Frames(1);
        return Objects<BoomerRanger>(OBJECTTYPE_BOOMER_RANGER).at(0);
    }
    // Looks only at direct children of the root entity and leaves out those marked dead, so a
    // boomerang counts from the frame it is added until it dies.
    std::vector<Boomerang*> Boomerangs() const {
        std::vector<Boomerang*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* boomerang = dynamic_cast<Boomerang*>(child)) {
                if (!child->IsDead()) out.push_back(boomerang);
            }
        });
        return out;
    }
    // Whether each boomerang thrown within the frames went down (it starts 2/3 pi from straight up).
    std::vector<bool> Throws(int frames) {
        std::vector<bool> down;
        // Boomerangs are told apart by address, compared with the frame before only, so an address
        // used again after a gap counts as a new throw. The set starts empty: a boomerang already
        // in flight when Throws is called is counted too.
        std::set<Boomerang*> before;
        for (int frame = 0; frame < frames; ++frame) {
            Frames(1);
            std::set<Boomerang*> now;
            for (Boomerang* boomerang : Boomerangs()) {
                now.insert(boomerang);
                // A downward throw starts at about 2.09 radians either way, by its side. One frame
                // turns it by at most 4.5 / 60 = 0.075, so it is still well past 1.5 when first
                // seen.
                if (!before.count(boomerang)) down.push_back(std::fabs(boomerang->m_angle) > 1.5f);
            }
            before = now;
        }
        return down;
    }
};

TEST_F(BoomerRangerTest, AlternateThrowsUpDownUp) {
    Place(0.0f, {{"shot", "alternate"}});
    AddPlayer(qzVec3(-12.0f, 1.0f, 0.0f));
    const std::vector<bool> down = Throws(3 * 150);
    ASSERT_GE(down.size(), 3u);
    EXPECT_FALSE(down[0]);
    EXPECT_TRUE(down[1]);
    EXPECT_FALSE(down[2]);
    Place(0.0f, {{"shot", "down"}});
    const std::vector<bool> always = Throws(2 * 150);
    ASSERT_GE(always.size(), 2u);
    EXPECT_TRUE(always[0] && always[1]);
}

TEST_F(BoomerRangerTest, AStationaryRangerTurnsAndThrowsButNeverMoves) {
    BoomerRanger* ranger = Place(0.0f, {{"stationary", "TRUE"}});
    EXPECT_TRUE(ranger->IsFacingLeft());
    EXPECT_FALSE(ranger->m_enemyFlags & Enemy::kFlagKnockback);
    // The ranger starts out facing left, so a player on its right forces the turn.
    AddPlayer(qzVec3(12.0f, 1.0f, 0.0f));
    // A few frames pass before the position is noted, so that settling on the floor does not count
    // as movement.
    Frames(5);
    const float x = ranger->GetPosition().x;
    const std::vector<bool> throws = Throws(300);
    EXPECT_GE(throws.size(), 2u);
    EXPECT_FALSE(ranger->IsFacingLeft()) << "turned to the player";
    EXPECT_FLOAT_EQ(ranger->GetPosition().x, x);
    EXPECT_EQ(Plays(BoomerRanger::kThrowSound), int(throws.size()));
}

TEST_F(BoomerRangerTest, AfterAStunItWalksAndThrowsAgain) {
    BoomerRanger* ranger = Place(0.0f);
    ranger->RequestState(Enemy::kStateStunned);
    // The stun needs a frame to be entered before the next request, or the ranger would not come
    // out of a stun at all.
    Frames(1);
    ranger->RequestState(Enemy::kStateNormal);
    Frames(2);
    EXPECT_EQ(ranger->GetState(), BoomerRanger::kStateWalk);
    EXPECT_EQ(Throws(80).size(), 1u);
}

TEST_F(BoomerRangerTest, TheBoomerangSweepsToItsEndAngleInAboutASecondAndDiesAtFive) {
    Place(-40.0f);
    // The last argument is the owner: -1 makes it an enemy's boomerang, while the hero's test
    // below passes player index 0.
    auto* boomerang = new Boomerang(m_env.get(), qzVec3(0.0f, 5.0f, 0.0f), -1);
    boomerang->Throw(1.0f, false);
    qzEntity::AddChild(m_env->GetRootEntity(), boomerang);
    EXPECT_FLOAT_EQ(boomerang->GetPosition().y, 5.2f);
    EXPECT_EQ(boomerang->GetHitResponse(HitInfo()), 0u) << "it cannot be hit";
    EXPECT_EQ(boomerang->m_combat.GetAttackMask(), 1u);
    EXPECT_FLOAT_EQ(boomerang->m_combat.GetAttackHitInfo().desc.damage, 2.0f);
    int frames = 0;
    // The exact comparison works because the angle is set to the end angle when the sweep gets
    // there. The listing is checked after each frame, before the angle is read again.
    while (boomerang->m_angle != boomerang->m_endAngle && frames < 120) {
        Frames(1);
        ASSERT_TRUE(IsListed(boomerang)) << "gone before the end of its sweep";
        ++frames;
    }
    // 3/2 pi at 4.5 radians a second: 1.047 s.
    EXPECT_NEAR(frames / 60.0f, 1.5f * kPi / 4.5f, 1.0f / 60.0f);
    // The loop's displacement: x = 34/4.5 x (1 - cos 3/2 pi) = 7.56, y = 21/4.5 x sin 3/2 pi = -4.67, less what
    // whole frames each taking the angle after its turn leave out (up to a frame's 34/60 sideways).
    EXPECT_NEAR(boomerang->GetPosition().x, 7.56f, 0.5f);
    EXPECT_NEAR(boomerang->GetPosition().y - 5.2f, -4.67f, 0.3f);
    EXPECT_TRUE(boomerang->IsFacingLeft()) << "flying straight back";
    // The count goes on from the sweep, so it measures the whole life since the throw. 400 frames
    // is about 6.7 s, enough to notice one that outlives its 5 s.
    while (frames < 400) {
        Frames(1);
        if (!IsListed(boomerang)) break;
        ++frames;
    }
    EXPECT_NEAR(frames / 60.0f, 5.0f, 2.0f / 60.0f) << "an enemy's boomerang dies at 5 s too";
}

TEST_F(BoomerRangerTest, AHerosBoomerangStrikesForOneWithMask0x82AndIsCulledOutOfViewAfterItsFirstSecond) {
    Place(-40.0f);
    auto* boomerang = new Boomerang(m_env.get(), qzVec3(0.0f, 5.0f, 0.0f), 0);
    boomerang->Throw(-1.0f, true);
    qzEntity::AddChild(m_env->GetRootEntity(), boomerang);
    EXPECT_FLOAT_EQ(boomerang->m_combat.GetAttackHitInfo().desc.damage, 1.0f);
    EXPECT_EQ(boomerang->m_combat.GetAttackMask(), 0x82u);
    EXPECT_EQ(boomerang->m_combat.GetAttackPlayerIndex(), 0);
    EXPECT_EQ(boomerang->m_cullMode, 2);
    // Thrown to the left, the downward start angle is negative: -2.09 radians.
    EXPECT_FLOAT_EQ(boomerang->m_angle, -2.0f * kPi / 3.0f);
    EXPECT_TRUE(boomerang->IsFacingLeft());
    EXPECT_TRUE(boomerang->IsFlippedVertical()) << "heading down";
    // 70 frames are 1.17 s and 75 are 1.25 s, so the two checks enclose the change of cull mode at
    // 1.2 s.
    Frames(70);
    EXPECT_EQ(boomerang->m_cullMode, 2);
    Frames(5);
    EXPECT_EQ(boomerang->m_cullMode, 4) << "after 1.2 s";
}

}  // namespace boomer_ranger_test
