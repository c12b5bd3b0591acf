/*
 * Checks a soldier that swings a mace on a chain, and the herder, which is the same class built
 * from another object type with a bird on its mace. Place loads one of them over a floor, sets the
 * view and runs the frame that builds it. The tests then move a hero about or strike the enemy,
 * and read its state, walking direction and chain settings. The two death tests form a pair: they
 * follow what becomes of the mace through entity references that outlast the owner.
 */
#include "enemies/OstrelMaceEnemy.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/AngleBouncer.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzLanternBanks.h"
#include "objects/ChainMace.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace ostrel_mace_enemy_test {

using enemy_fixture::Solid;

class OstrelMaceEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kIronMaceBank, fixture::WriteAnb(fixture::MaceRecipe()));
        // Soldier and herder read different bank paths, so the same recipe is written under both.
        m_folder->Write(fixture::kBirderHerderBank, fixture::WriteAnb(fixture::MaceRecipe()));
        m_folder->Write(fixture::kDemoAngleBouncerBank, fixture::WriteAnb(fixture::DemoAngleBouncerBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A soldier whose feet are at (x, y) over a floor from x -30 to 30 (top 0), with extra solids, built in its first frame.
    OstrelMaceEnemy* Place(std::vector<fixture::LevelPropertyDesc> keys, float x = 0.0f, float y = 0.0f,
                           std::vector<fixture::LevelRectDesc> solids = {}, uint16_t type = OBJECTTYPE_OSTREL_MACE_ENEMY) {
        // The floor is added to whatever solids the caller gives, so a test passes only its extra
        // walls.
        solids.push_back(Solid(-30, -2, 30, 0));
        LoadLevel({enemy_fixture::Node(type, x, y, std::move(keys))}, solids);
        m_env->m_currentBounds.Set(qzVec3(0.0f, 8.0f, 0.0f), 40.0f, 20.0f, 10.0f);
        Frames(1);
        // Searched by class name rather than object type, because two object types build this
        // class.
        std::vector<OstrelMaceEnemy*> found = OfClass<OstrelMaceEnemy>("OstrelMaceEnemy");
        return found.empty() ? nullptr : found[0];
    }
    // Gives the landing up to two seconds and returns false if it never comes, so callers assert
    // on it.
    bool Grounded(OstrelMaceEnemy* enemy) {
        return RunUntil([&] { return enemy->m_pBody->IsGrounded(); }, 120);
    }
};

TEST_F(OstrelMaceEnemyTest, TheChainKeysAreClampedAndZeroCountsAsAbsent) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        float length, speed, engage, angle;
    } rows[] = {
        {{}, 6.4f, 3.75f, 16.0f, 1.5707964f},
        {{{"length", "10"}}, 9.6f, 3.75f, 16.0f, 1.5707964f},
        {{{"length", "1"}, {"swingSpeed", "-20"}}, 3.2f, -10.0f, 16.0f, 1.5707964f},
        {{{"length", "0"}, {"swingSpeed", "0"}, {"engageX", "0"}}, 6.4f, 3.75f, 16.0f, 1.5707964f},
        {{{"engageX", "50"}, {"swingAngle", "90"}}, 6.4f, 3.75f, 40.0f, 0.0f},
        {{{"engageX", "1"}, {"type", "patrolStart"}}, 6.4f, 3.75f, 1.6f, 1.5707964f},
        {{{"type", "patrol"}}, 6.4f, 3.75f, 6.0f, 1.5707964f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys.empty() ? "no keys" : row.keys[0].name + "=" + row.keys[0].value);
        OstrelMaceEnemy* enemy = Place(row.keys);
        ASSERT_NE(enemy, nullptr);
        ChainMace* mace = enemy->GetMace();
        ASSERT_NE(mace, nullptr);
        // The mace hangs below the soldier in the entity tree, which is why its fate at the
        // soldier's death is tested further down.
        EXPECT_EQ(mace->GetParent(), enemy);
        EXPECT_NEAR(mace->m_length, row.length, 1e-5f);
        EXPECT_FLOAT_EQ(mace->m_speed, row.speed);
        EXPECT_FLOAT_EQ(enemy->m_engageDistance, row.engage);
        EXPECT_NEAR(enemy->m_swingAngle, row.angle, 1e-5f);
    }
}

TEST_F(OstrelMaceEnemyTest, AStationarySoldierNeverTurnsOrLeavesItsWaitButFallsAndLandsBackInIt) {
    // Placed 5 units up, so it has to fall first.
    OstrelMaceEnemy* enemy = Place({{"type", "stationary"}}, 0.0f, 5.0f);
    ASSERT_NE(enemy, nullptr);
    enemy_fixture::StateTrace& trace = Trace(enemy);
    AddPlayer(qzVec3(-5.0f, 1.5f, 0.0f));  // behind it and within reach
    Frames(180);
    // The list starts at the fall and must end with the wait, so any reaction to the hero in these
    // three seconds would show up as a further state.
    EXPECT_EQ(trace.From(OstrelMaceEnemy::kStateFall), (std::vector<int32_t>{OstrelMaceEnemy::kStateFall, OstrelMaceEnemy::kStateNormal}));
    EXPECT_EQ(enemy->GetState(), OstrelMaceEnemy::kStateNormal);
    EXPECT_FALSE(enemy->IsFacingLeft()) << "it never turns to the hero";
    EXPECT_EQ(enemy->m_enemyFlags, 0x102u);
}

TEST_F(OstrelMaceEnemyTest, APatrolSoldierKeepsPatrollingWhenHitAndNeverEngages) {
    OstrelMaceEnemy* enemy = Place({{"type", "patrol"}});
    ASSERT_NE(enemy, nullptr);
    ASSERT_TRUE(Grounded(enemy));
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(3.0f, 1.5f, 0.0f));
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.damage = 1.0f;
    // The hit names the hero as its source, so a soldier that went after its attacker would have a
    // target.
    hit.desc.source = hero;
    enemy->m_combat.ReceiveHit(0, hit);
    for (int frame = 0; frame < 120; ++frame) {
        const qzVec3 at = enemy->GetPosition();
        // The hero is moved along each frame, 2 units to the soldier's right and well within the
        // patrol distance of 6, so the patrol cannot simply walk away from it.
        hero->SetPosition(qzVec3(at.x + 2.0f, 1.5f, 0.0f));
        Frames(1);
        ASSERT_EQ(enemy->GetState(), OstrelMaceEnemy::kStatePatrol) << "frame " << frame;
    }
    // Rules out that the soldier patrolled on only because the hit was turned aside.
    EXPECT_LT(enemy->m_combat.m_health, 3.0f) << "the hit landed";
}

TEST_F(OstrelMaceEnemyTest, APatrolStartSoldierEngagesAHeroWithinSix) {
    OstrelMaceEnemy* enemy = Place({{"type", "patrolStart"}});
    ASSERT_NE(enemy, nullptr);
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(20.0f, 1.5f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return enemy->GetState() == OstrelMaceEnemy::kStatePatrol; }, 10));
    Frames(60);
    EXPECT_EQ(enemy->GetState(), OstrelMaceEnemy::kStatePatrol) << "far off";
    // Measured from where the patrol has taken the soldier by now; 5.5 is just inside the 6 at
    // which it engages.
    hero->SetPosition(enemy->GetPosition() + qzVec3(5.5f, 0.0f, 0.0f));
    EXPECT_TRUE(RunUntil([&] { return enemy->GetState() == OstrelMaceEnemy::kStateKeepDistance; }, 10));
}

TEST_F(OstrelMaceEnemyTest, AfterABlockedTurnItWalks1Point1SecondsBeforeLookingAgain) {
    // A wall at x 3 stands between the soldier and a hero 20 away: it walks to the wall, turns, walks away for
    // 1.1 s, then turns toward the hero again.
    OstrelMaceEnemy* enemy = Place({}, 0.0f, 0.0f, {Solid(3, 0, 4, 10)});
    ASSERT_NE(enemy, nullptr);
    ASSERT_TRUE(Grounded(enemy));
    // At 14 the hero is within the default engage distance of 16. At 20 it would not be, so it is
    // moved there only after the soldier has engaged.
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(14.0f, 1.5f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return enemy->GetState() == OstrelMaceEnemy::kStateKeepDistance; }, 30));
    hero->SetPosition(qzVec3(20.0f, 1.5f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return enemy->m_walkDir < 0.0f; }, 120)) << "the wall turned it";
    // State time can serve as the clock as long as the soldier stays in this state; a change of
    // state would start it afresh.
    const float turnedAt = enemy->m_stateMachine.GetStateTime();
    EXPECT_FLOAT_EQ(enemy->m_walkTimer, OstrelMaceEnemy::kTurnWalkTime);
    const float x = enemy->GetPosition().x;
    ASSERT_TRUE(RunUntil([&] { return enemy->m_walkDir > 0.0f; }, 120));
    // 1.1 s are 66 frames, and one and a half frames either way are allowed.
    EXPECT_NEAR(enemy->m_stateMachine.GetStateTime() - turnedAt, 1.1f, 1.5f / 60.0f);
    EXPECT_LT(enemy->GetPosition().x, x - 2.0f) << "it walked away from the wall meanwhile";
}

TEST_F(OstrelMaceEnemyTest, TheHerdersBirdStaysInTheLevelAfterTheHerderDies) {
    OstrelMaceEnemy* herder = Place({}, 0.0f, 1.5f, {}, OBJECTTYPE_BIRDER_HERDER);
    ASSERT_NE(herder, nullptr);
    EXPECT_TRUE(herder->m_isHerder);
    EXPECT_EQ(herder->m_palette, 33);
    EXPECT_FLOAT_EQ(herder->m_combat.m_health, 2.0f);
    ChainMace* mace = herder->GetMace();
    ASSERT_NE(mace, nullptr);
    AngleBouncer* bird = mace->GetBird();
    ASSERT_NE(bird, nullptr);
    Frames(5);
    // References instead of the raw pointers, because Get returns null once an entity is gone, and
    // that can be asked safely after the herder's death.
    qzEntityRef birdRef(bird), maceRef(mace);
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.damage = 5.0f;
    // A damage of 5 against a health of 2 kills with one blow.
    herder->m_combat.ReceiveHit(0, hit);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(herder); }, 30));
    EXPECT_EQ(Plays(OstrelMaceEnemy::kSoundHerderFree), 1);
    ASSERT_NE(birdRef.Get(), nullptr);
    // Bird and mace have both moved from the herder's branch to the root, so removing the herder
    // does not take them along.
    EXPECT_EQ(bird->GetParent(), m_env->GetRootEntity());
    EXPECT_EQ(bird->GetState(), AngleBouncer::kStateFly);
    ASSERT_NE(maceRef.Get(), nullptr) << "the chain falls apart in the level";
    EXPECT_EQ(mace->GetParent(), m_env->GetRootEntity());
    EXPECT_EQ(mace->GetState(), ChainMace::kState_Collapsing);
    // One more second, during which the bird must outlast its herder; the mace is not looked at
    // again.
    Frames(60);
    EXPECT_NE(birdRef.Get(), nullptr);
}

TEST_F(OstrelMaceEnemyTest, ASoldiersIronMaceGoesWithItInAPoof) {
    OstrelMaceEnemy* enemy = Place({});
    ASSERT_NE(enemy, nullptr);
    qzEntityRef maceRef(enemy->GetMace());
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.damage = 5.0f;
    enemy->m_combat.ReceiveHit(0, hit);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(enemy); }, 30));
    // The counterpart to the herder: a plain soldier's mace is gone together with it, and the
    // sound of the herder's death is not played.
    EXPECT_EQ(maceRef.Get(), nullptr);
    EXPECT_EQ(Plays(OstrelMaceEnemy::kSoundHerderFree), 0);
}

}  // namespace ostrel_mace_enemy_test
