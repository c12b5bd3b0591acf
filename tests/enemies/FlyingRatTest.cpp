/*
 * Spawns a flying rat from a level node and checks its death, its count with an endless spawner,
 * its bob and dart, and its answers to hits. Place loads a fresh level for each rat, so pointers
 * from an earlier call must not be used again. Kills go straight through OnKilled; the body and
 * the dropped propeller are then followed as two separate entities with lifetimes of their own.
 * Times are checked by counting frames at 60 a second.
 */
#include "enemies/FlyingRat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/FlyingRatPropeller.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "objects/EndlessSpawner.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace flying_rat_test {

class FlyingRatTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoFlyingRatBank, fixture::DemoFlyingRatBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());  // its loot
    }
    FlyingRat* Place(float x, float y) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_FLYING_RAT, x, y + 0.8f);
        node.spawnKind = 3;
        LoadLevel({node});
        Frames(1);
        // The node spawns the rat while the frame runs. If none appeared, at(0) throws here
        // instead of handing back a bad pointer.
        return Objects<FlyingRat>(OBJECTTYPE_FLYING_RAT).at(0);
    }
    // Propellers are looked up among the root's children, not under the rat, because they outlive
    // it.
    std::vector<FlyingRatPropeller*> Propellers() const {
        std::vector<FlyingRatPropeller*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* propeller = dynamic_cast<FlyingRatPropeller*>(child)) out.push_back(propeller);
        });
        return out;
    }
    static HitInfo Strike(float dirX, int32_t kind = 1) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(dirX, 0.0f, 0.0f);
        return hit;
    }
};

TEST_F(FlyingRatTest, KilledItKeepsItsKnockThenFallsWhileItsPropellerFliesTheOtherWayForFiveSeconds) {
    struct Row {
        float dirX;
        bool facingLeft;
        float knockX;
        float propellerX;
    };
    // The first two rows strike a rat that faces against the blow, which shows that the blow's
    // direction wins over the facing. With no sideways direction the facing decides: a rat facing
    // left is knocked to -3 and its propeller flies off at 4.5.
    const Row rows[] = {{-1.0f, false, -3.0f, 4.5f}, {1.0f, true, 3.0f, -4.5f}, {0.0f, true, -3.0f, 4.5f},
                        {0.0f, false, 3.0f, -4.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.dirX << (row.facingLeft ? " left" : " right"));
        FlyingRat* rat = Place(0.0f, 5.0f);
        if (row.facingLeft) rat->FaceLeft();
        else rat->FaceRight();
        HitInfo hit = Strike(row.dirX);
        rat->OnKilled(hit);
        // The sound plays within OnKilled, before any frame has run.
        EXPECT_EQ(Plays(FlyingRat::kSoundKilled), 1);
        Frames(1);
        ASSERT_EQ(rat->GetState(), Enemy::kStateDying);
        EXPECT_TRUE(rat->m_pAnim->m_visible);
        EXPECT_TRUE(rat->m_pAnim->IsSequence("deathRat"));
        EXPECT_FLOAT_EQ(rat->m_pBody->GetLinearVelocity().x, row.knockX);
        ASSERT_EQ(Propellers().size(), 1u);
        FlyingRatPropeller* propeller = Propellers()[0];
        EXPECT_FLOAT_EQ(propeller->m_velocityX, row.propellerX);
        const float startX = propeller->GetPosition().x;
        Frames(60);
        EXPECT_FLOAT_EQ(rat->m_pBody->GetLinearVelocity().x, row.knockX) << "the body is left alone";
        EXPECT_LT(rat->m_pBody->GetLinearVelocity().y, 5.0f - 5.0f) << "falling under gravity";
        // The product is positive only when the distance moved and the expected velocity have the
        // same sign, so one check serves both directions.
        EXPECT_GT((propeller->GetPosition().x - startX) * row.propellerX, 0.0f);
        // Together with the 61 frames already run this makes 181, one past the body's 3 s.
        Frames(120);
        EXPECT_FALSE(IsListed(rat)) << "gone 3 s after its death";
        EXPECT_TRUE(IsListed(propeller));
        // 306 frames since the kill, just past the propeller's 5 s.
        Frames(125);
        EXPECT_FALSE(IsListed(propeller)) << "5 s";
        // Plays counts from the last clear, so without this the next row would find two kill
        // sounds.
        m_sounds->Clear();
    }
}

TEST_F(FlyingRatTest, AKillOfCauseKind10RemovesItAtOnceButStillDropsThePropeller) {
    FlyingRat* rat = Place(0.0f, 5.0f);
    HitInfo hit = Strike(1.0f, 10);
    rat->OnKilled(hit);
    // One frame is enough here, whereas an ordinary kill leaves the body falling for 3 s.
    Frames(1);
    EXPECT_FALSE(IsListed(rat));
    EXPECT_EQ(Propellers().size(), 1u);
}

TEST_F(FlyingRatTest, ARatOfAnEndlessSpawnerCountsItselfOutExactlyOnce) {
    for (bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "destroyed");
        FlyingRat* rat = Place(0.0f, 5.0f);
        auto* spawner = new EndlessSpawner(m_env.get(), nullptr, qzVec3(), qzVec3(1, 1, 1), 0.0f,
                                           OBJECTTYPE_FLYING_RAT, 3, 1.0f, 0.0f, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), spawner);
        FlyingRat::SetSpawner(rat, spawner);
        // Starting at 2 exposes both mistakes: a rat that never counts itself out leaves 2, and
        // one that does so twice leaves 0.
        spawner->m_liveCount = 2;
        EXPECT_EQ(rat->m_spawnPoint, nullptr);
        if (killed) {
            HitInfo hit = Strike(1.0f);
            rat->OnKilled(hit);
            // The count drops at the kill, not at the removal. The check after the branches then
            // proves that the removal did not take off a second one.
            EXPECT_EQ(spawner->m_liveCount, 1);
            Frames(200);  // removed after its fall
            EXPECT_FALSE(IsListed(rat));
        } else {
            // This path skips OnKilled, so the removal itself has to count the rat out. The
            // pointer is not used after this.
            rat->DetachAndDelete();
        }
        EXPECT_EQ(spawner->m_liveCount, 1);
    }
}

TEST_F(FlyingRatTest, ItBobsInPlaceThenDartsAtFiveWithinFortyFiveDegreesOfThePlayer) {
    FlyingRat* rat = Place(0.0f, 5.0f);
    AddPlayer(qzVec3(10.0f, 5.0f, 0.0f));
    // Entering the bob stops whatever velocity it had.
    rat->m_pBody->SetVelocity(qzVec3(7.0f, 0.0f, 0.0f));
    rat->m_stateMachine.RequestState(FlyingRat::kStateBob);
    Frames(1);
    const float x = rat->GetPosition().x;
    float low = 99.0f, high = -99.0f;
    while (rat->GetState() == FlyingRat::kStateBob) {
        EXPECT_EQ(rat->GetPosition().x, x);
        // The starting values of 99 and -99 lie outside the heights reached, so the first frame
        // replaces both.
        low = std::fmin(low, rat->GetPosition().y);
        high = std::fmax(high, rat->GetPosition().y);
        Frames(1);
    }
    EXPECT_NEAR(high - low, 0.5f, 0.01f);
    ASSERT_EQ(rat->GetState(), FlyingRat::kStateDart);
    const qzVec3 v = rat->m_pBody->GetLinearVelocity();
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 5.0f, 1e-3f);
    // The player is off to the right. A dart of speed 5 turned at most 45 degrees keeps a
    // horizontal part of at least 5 * cos(45), about 3.54.
    EXPECT_GE(v.x, 5.0f * std::cos(45.0f * 0.0174533f) - 1e-3f);
    EXPECT_FALSE(rat->IsFacingLeft());
}

TEST_F(FlyingRatTest, EveryAcceptedHitIsPlainDamageOrTheFireAndHookAnswer) {
    FlyingRat* rat = Place(0.0f, 5.0f);
    HitInfo hit = Strike(1.0f, 1);
    EXPECT_EQ(rat->GetHitResponse(hit), 0x01u);
    hit.desc.damage = 0.25f;  // not lethal: the base's other bits are dropped all the same
    EXPECT_EQ(rat->GetHitResponse(hit), 0x01u);
    // The damage is still 0.25 here, so the extra 0x40 depends on the attack kind alone.
    for (int32_t kind : {4, 35}) {
        hit.desc.attackKind = kind;
        EXPECT_EQ(rat->GetHitResponse(hit), 0x41u) << kind;
    }
}

}  // namespace flying_rat_test
