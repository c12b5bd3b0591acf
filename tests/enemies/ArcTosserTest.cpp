/*
 * Checks an enemy that hops near its anchor and throws bombs in arcs, and then the bombs on their
 * own. Place builds a tosser on a long floor and runs its first frame, after which the tests
 * either let it act or request a state. Throws are noticed by comparing the live bombs of one
 * frame with those of the frame before. The bomb tests add a bomb to the stage by hand, so its
 * position and touches are known exactly.
 */
#include "enemies/ArcTosser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "combat/Explosion.h"
#include "enemies/ArcTosserBomb.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace arc_tosser_test {

class ArcTosserTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoArcTosserBank, fixture::WriteAnb(fixture::DemoArcTosserBank()));
    }
    // A tosser on a long floor (top at y 0), built in the first frame; a positive scale faces it left.
    ArcTosser* Place(float x, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_ARC_TOSSER, x, 0.8f, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node}, {enemy_fixture::Solid(-80, -2, 80, 0), enemy_fixture::Solid(40, 0, 42, 20)});
        Frames(1);
        return Objects<ArcTosser>(OBJECTTYPE_ARC_TOSSER).at(0);
    }
    template <typename T>
    std::vector<T*> Children() const {
        // Collects the children of the root that have type T and are not dead. An entity can be
        // dead and still be a child, and counting it would show bombs that have already exploded.
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (T* typed = dynamic_cast<T*>(child)) {
                if (!child->IsDead()) out.push_back(typed);
            }
        });
        return out;
    }
};

TEST_F(ArcTosserTest, TheFirstThrowComesAfterTwelveTenthsLongThenShortThenAPause) {
    struct Row {
        float playerX;
        float longSpeed, shortSpeed;
    };
    // The drift starts left (-1.5): facing left it moves forward (14.5 and 5.5), facing right it does not.
    for (const Row row : {Row{-12.0f, -14.5f, -5.5f}, Row{12.0f, 12.0f, 3.0f}}) {
        ArcTosser* tosser = Place(0.0f);
        AddPlayer(qzVec3(row.playerX, 1.0f, 0.0f));
        // A bomb is new when it was not listed in the frame before (a freed bomb's address may come back).
        std::set<ArcTosserBomb*> before;
        std::vector<std::pair<int, float>> throws;  // frame, horizontal speed
        // The third throw is due after 1.2 + 0.2 + 2.2 = 3.6 s, or 216 frames, so 260 leave some
        // room.
        for (int frame = 1; frame <= 260 && throws.size() < 3; ++frame) {
            Frames(1);
            std::set<ArcTosserBomb*> now;
            for (ArcTosserBomb* bomb : Children<ArcTosserBomb>()) {
                now.insert(bomb);
                // The speed is read in the frame in which the bomb first appears, before anything
                // later in its flight can change it.
                if (!before.count(bomb)) throws.push_back({frame, bomb->m_pBody->m_velocity.x});
            }
            before = now;
        }
        ASSERT_EQ(throws.size(), 3u);
        EXPECT_NEAR(throws[0].first / 60.0f, 1.2f, 1.5f / 60.0f) << "1.2 s after spawning";
        EXPECT_FLOAT_EQ(throws[0].second, row.longSpeed);
        EXPECT_NEAR((throws[1].first - throws[0].first) / 60.0f, 0.2f, 1.5f / 60.0f);
        EXPECT_FLOAT_EQ(throws[1].second, row.shortSpeed);
        EXPECT_NEAR((throws[2].first - throws[1].first) / 60.0f, 2.2f, 1.5f / 60.0f);
        // Long again (by then the drift may have turned back toward the anchor: 12 or 14.5).
        EXPECT_GE(std::fabs(throws[2].second), 12.0f);
        (void)tosser;
    }
}

TEST_F(ArcTosserTest, FarFromItsAnchorItDriftsBackOnEveryHop) {
    struct Row {
        float offset, drift;
    };
    for (const Row row : {Row{6.0f, -1.5f}, Row{-6.0f, 1.5f}, Row{4.0f, -1.5f}}) {
        ArcTosser* tosser = Place(0.0f);
        // Starts the drift pointing away from the anchor, so that the hop has to reverse it: 1.5
        // at offset 6 and -1.5 at offset -6.
        tosser->m_drift = 1.5f * (row.offset > 5.0f ? 1.0f : -1.0f);
        // At offset 4 the drift also points outward, but this is within the 5 units, so the hop
        // must leave it as it is.
        if (row.offset == 4.0f) tosser->m_drift = 1.5f;
        // Measured from the anchor and not from the node, with the height kept so that it still
        // stands on the floor.
        tosser->SetPosition(qzVec3(tosser->m_anchor.x + row.offset, tosser->GetPosition().y, 0.0f));
        tosser->m_stateMachine.RequestState(ArcTosser::kStateHop);
        Frames(1);
        const float expected = row.offset == 4.0f ? 1.5f : row.drift;  // within 5 units the drift stays
        EXPECT_FLOAT_EQ(tosser->m_drift, expected) << "offset " << row.offset;
        // A hop adds the drift to 3 units a second toward its side. With a hop side of 1 and a
        // drift of -1.5 the body moves at 1.5.
        EXPECT_FLOAT_EQ(tosser->m_pBody->AsCharacter()->m_velocity.x, tosser->m_hopSide * 3.0f + expected);
    }
}

TEST_F(ArcTosserTest, AHitSetsTheDriftTheWayTheKnockbackPushesAndAStunResumesTheHops) {
    ArcTosser* tosser = Place(0.0f);
    for (const float fromX : {5.0f, -5.0f}) {
        HitInfo hit;
        hit.desc.damage = 0.5f;
        hit.desc.attackKind = 1;
        // With this flag the push comes from the hit's origin and not from its direction. A hit
        // from 5 units to the right drives the tosser left, so the drift becomes -2.
        hit.desc.flags = Enemy::kHitFlagPushFromPosition;
        hit.origin = tosser->GetPosition() + qzVec3(fromX, 0.0f, 0.0f);
        tosser->OnDamaged(hit);
        EXPECT_FLOAT_EQ(tosser->m_drift, fromX > 0.0f ? -2.0f : 2.0f);
        EXPECT_FLOAT_EQ(tosser->m_pBody->AsCharacter()->m_velocity.x, 0.0f);
    }
    tosser->RequestState(Enemy::kStateStunned);
    Frames(1);
    tosser->RequestState(Enemy::kStateNormal);
    // Normal is a step on the way here: two frames after it is requested, the tosser is already
    // hopping again.
    Frames(2);
    EXPECT_EQ(tosser->GetState(), ArcTosser::kStateHop);
}

TEST_F(ArcTosserTest, ABattedBombDoesNotExplodeInTheFrameItIsBattedEvenAgainstAWall) {
    Place(0.0f);
    auto* bomb = new ArcTosserBomb(m_env.get(), qzVec3(10.0f, 5.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    // Kind 5 gets the block bit 0x2 along with 0x100, while an ordinary kind 1 hit gets no answer
    // at all and passes the bomb by.
    EXPECT_EQ(bomb->GetHitResponse([] { HitInfo h; h.desc.attackKind = 5; return h; }()), 0x102u);
    EXPECT_EQ(bomb->GetHitResponse([] { HitInfo h; h.desc.attackKind = 1; return h; }()), 0u);
    HitInfo bat;
    bat.desc.attackKind = ArcTosserBomb::kKindBat;
    bat.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    // The bat sends the bomb at 34 across, with the sign of the hit's direction, and 34 up, so it
    // leaves at 45 degrees.
    bomb->OnBlocked(bat);
    EXPECT_FLOAT_EQ(bomb->m_pBody->m_velocity.x, -34.0f);
    EXPECT_FLOAT_EQ(bomb->m_pBody->m_velocity.y, 34.0f);
    EXPECT_TRUE(bomb->m_combat.GetAttackHitInfo().desc.flags & 0x80000u);
    // Its body touches a wall in the frame it is batted: the bat wins that frame, the touch the next.
    bomb->m_pBody->m_touchingFlags = kTouching_Right;
    // Update is called directly, without a full stage frame, so the bomb sees exactly the touch
    // set by hand.
    bomb->Update(1.0f / 60.0f);
    EXPECT_FALSE(bomb->IsDead());
    EXPECT_TRUE(bomb->m_armed);
    // Sets the touch again for the second update, where no fresh bat stands in the way and the
    // bomb must explode.
    bomb->m_pBody->m_touchingFlags = kTouching_Right;
    bomb->Update(1.0f / 60.0f);
    EXPECT_TRUE(bomb->IsDead());
    EXPECT_FALSE(bomb->m_armed);
}

TEST_F(ArcTosserTest, ABombLandingOnTheGroundExplodesAtOnceHalfAUnitAboveItself) {
    Place(-30.0f);
    auto* bomb = new ArcTosserBomb(m_env.get(), qzVec3(0.0f, 3.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    float lastY = 0.0f;
    int frames = 0;
    while (Children<Explosion>().empty() && frames++ < 120) {
        // The height is noted before each frame because the bomb may no longer exist after it.
        // When the loop ends, lastY is from just before the blast and the bomb pointer is not used
        // again.
        lastY = bomb->GetPosition().y;
        Frames(1);
    }
    std::vector<Explosion*> explosions = Children<Explosion>();
    ASSERT_EQ(explosions.size(), 1u);
    // No live bomb may remain in the frame in which the blast appears, so it explodes on touching
    // the floor, with no delay.
    EXPECT_EQ(Children<ArcTosserBomb>().size(), 0u);
    EXPECT_EQ(Plays(ArcTosserBomb::kExplodeSound), 1);
    EXPECT_GT(lastY, 0.4f) << "still falling the frame before";
    // On the ground its centre stands 0.4 above the floor top (y 0): the blast is centred at 0.9.
    EXPECT_NEAR(explosions[0]->GetPosition().y, 0.9f, 0.02f);
    EXPECT_NEAR(explosions[0]->GetPosition().x, 0.0f, 0.01f);
}

}  // namespace arc_tosser_test
