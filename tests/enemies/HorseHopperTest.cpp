/*
 * Checks how a running horse answers hits, other horses and ledges, mostly by which way it faces
 * afterwards. Place loads the given horses, runs one frame and returns them; Hit makes a blow
 * whose origin tells front from back. GetHitResponse does more than answer: it can turn the horse
 * or set its speed within the call, so some checks follow it with no frame between. Changes of
 * state are read after stepping.
 */
#include "enemies/HorseHopper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace horse_hopper_test {

using enemy_fixture::Solid;

class HorseHopperTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoHorseHopperBank, fixture::WriteAnb(fixture::DemoHorseHopperBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A scaleX of -1 makes the horse face and run left.
    static fixture::LevelNodeDesc Horse(float x, float scaleX = 1.0f, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_HORSE_HOPPER, x, 0.0f, std::move(keys));
        node.scaleX = scaleX;
        return node;
    }
    std::vector<HorseHopper*> Place(const std::vector<fixture::LevelNodeDesc>& nodes,
                                    const std::vector<fixture::LevelRectDesc>& solids = {Solid(-40, -2, 40, 0)}) {
        LoadLevel(nodes, solids);
        m_env->m_currentBounds.Set(qzVec3(), 60.0f, 40.0f, 10.0f);  // the camera room
        Frames(1);
        return Objects<HorseHopper>(OBJECTTYPE_HORSE_HOPPER);
    }
    // The side comes from the origin, not from a direction. It is a level position, so callers add
    // their offset to the horse's own x.
    static HitInfo Hit(int32_t kind, float fromX, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 0.5f;
        hit.desc.flags = flags;
        hit.origin = qzVec3(fromX, 1.0f, 0.0f);
        return hit;
    }
};

TEST_F(HorseHopperTest, AHitFromTheFrontTurnsItAwayUnhurtWhileOneFromBehindHurts) {
    struct Case {
        int32_t kind;
        float fromX;  // the horse faces right from about x 0
        uint32_t flags;
        bool damage, blocked, turned;
    };
    // The first two rows differ only in side: kind 1 is blocked and turns the horse from the
    // front, but hurts from behind. Flag 0x400 or 0x20, or kind 28, hurts from the front without a
    // turn. Kind 3 is blocked even from behind, and does not turn it.
    const Case cases[] = {
        {1, 3.0f, 0, false, true, true},     {1, -3.0f, 0, true, false, false},  {1, 3.0f, 0x400, true, false, false},
        {1, 3.0f, 0x20, true, false, false}, {3, -3.0f, 0, false, true, false},  {28, 3.0f, 0, true, false, false},
    };
    for (const Case& c : cases) {
        // Every row needs a new horse, because one turned by an earlier hit would have its front
        // on the other side.
        HorseHopper* horse = Place({Horse(0.0f)}).at(0);
        HitInfo hit = Hit(c.kind, horse->GetPosition().x + c.fromX, c.flags);
        const uint32_t r = horse->GetHitResponse(hit);
        EXPECT_EQ((r & kHitDamage) != 0, c.damage) << "kind " << c.kind << " from " << c.fromX << " flags " << c.flags;
        EXPECT_EQ((r & kHitBlocked) != 0, c.blocked) << "kind " << c.kind << " from " << c.fromX;
        EXPECT_EQ(horse->IsFacingLeft(), c.turned) << "kind " << c.kind << " from " << c.fromX;
    }
}

TEST_F(HorseHopperTest, EarlyInATurnAFrontHitSendsItStraightOff) {
    HorseHopper* horse = Place({Horse(0.0f)}).at(0);
    horse->RequestState(HorseHopper::kStateTurn);
    Frames(3);
    HitInfo hit = Hit(1, horse->GetPosition().x + 3.0f);
    // Called for its effect, so the result is dropped: the facing and the speed change inside the
    // call, and the run state follows on the next frame.
    horse->GetHitResponse(hit);
    EXPECT_TRUE(horse->IsFacingLeft());
    EXPECT_FLOAT_EQ(horse->m_pBody->AsCharacter()->m_velocity.x, -10.0f);
    Frames(1);
    EXPECT_EQ(horse->GetState(), HorseHopper::kStateRun);
}

TEST_F(HorseHopperTest, AStaggerShakesTheSpriteAndLeavesItExactlyAtItsRestOffset) {
    HorseHopper* horse = Place({Horse(0.0f)}).at(0);
    const qzVec3 rest = horse->m_restOffset;
    HitInfo hit = Hit(4, horse->GetPosition().x + 3.0f);
    EXPECT_EQ(horse->GetHitResponse(hit) & kHitDamage, 0u);
    bool shook = false;
    for (int frame = 0; frame < 5; ++frame) {
        Frames(1);
        EXPECT_EQ(horse->GetState(), HorseHopper::kStateStagger);
        const qzVec3 offset = horse->m_pAnim->m_localOffset;
        // Latched, since the shake may pass through the rest offset on some frames.
        shook = shook || offset.x != rest.x || offset.y != rest.y;
        EXPECT_LE(std::fabs(offset.x - rest.x), 0.05f);
        EXPECT_FLOAT_EQ(offset.z, rest.z);
    }
    EXPECT_TRUE(shook);
    Frames(3);
    EXPECT_EQ(horse->GetState(), HorseHopper::kStateRun);
    // Compared exactly and not within a tolerance: the offset has to be put back as it was, as a
    // small remainder left by each stagger could add up.
    EXPECT_EQ(horse->m_pAnim->m_localOffset.x, rest.x);
    EXPECT_EQ(horse->m_pAnim->m_localOffset.y, rest.y);
}

TEST_F(HorseHopperTest, TwoHorsesMeetingHeadOnTurnEachOther) {
    std::vector<HorseHopper*> horses = Place({Horse(-6.0f), Horse(6.0f, -1.0f)});
    ASSERT_EQ(horses.size(), 2u);
    // Sorted by position, so the test does not depend on the order in which the objects are
    // returned.
    HorseHopper* left = horses[0]->GetPosition().x < 0.0f ? horses[0] : horses[1];
    HorseHopper* right = left == horses[0] ? horses[1] : horses[0];
    int frames = 0;
    while (!left->IsFacingLeft() && frames++ < 120) Frames(1);
    EXPECT_TRUE(left->IsFacingLeft());
    // Read on the very frame the left horse is first seen turned, so both must have turned by
    // then.
    EXPECT_FALSE(right->IsFacingLeft());
    EXPECT_LT(left->GetPosition().x, right->GetPosition().x);
    Frames(30);
    // Stops the test here if either horse is gone, before their positions are read.
    ASSERT_TRUE(IsListed(left) && IsListed(right)) << "their touches do not kill each other";
    EXPECT_LT(left->GetPosition().x, -1.0f) << "running apart";
    EXPECT_GT(right->GetPosition().x, 1.0f);
}

TEST_F(HorseHopperTest, APlainHorseRunsOffALedgeAndAnIcyOneTurnsOneAndAHalfBeforeIt) {
    // The ground ends at x 10 and the next floor lies 18 lower.
    const std::vector<fixture::LevelRectDesc> ledge = {Solid(-40, -2, 10, 0), Solid(10, -20, 40, -18)};
    HorseHopper* plain = Place({Horse(0.0f)}, ledge).at(0);
    Frames(120);
    EXPECT_GT(plain->GetPosition().x, 12.0f) << "over the edge and on";
    HorseHopper* icy = Place({Horse(0.0f, 1.0f, {{"ICE", ""}})}, ledge).at(0);
    EXPECT_EQ(icy->m_icy, 1);
    EXPECT_FLOAT_EQ(icy->m_combat.GetAttackHitInfo().desc.damage, 2.0f);
    float maxX = icy->GetPosition().x;
    // The furthest point has to be tracked, because the horse runs back after turning and its last
    // position would not show where it turned. At about 10 units a second a step is 0.17, so the
    // 0.4 allowed below is a little over two frames.
    for (int frame = 0; frame < 120; ++frame) {
        Frames(1);
        maxX = std::max(maxX, icy->GetPosition().x);
    }
    // Its probe 1.5 ahead of its centre leaves the ground at x 10.
    EXPECT_NEAR(maxX, 8.5f, 0.4f);
    EXPECT_TRUE(icy->IsFacingLeft());
    // A step down of one unit is no ledge to it.
    HorseHopper* stepping = Place({Horse(0.0f, 1.0f, {{"ICE", ""}})}, {Solid(-40, -2, 10, 0), Solid(10, -3, 40, -1)}).at(0);
    // Two seconds at about 10 a second is 20 units, so a horse that did not turn is well past 12.
    Frames(120);
    EXPECT_GT(stepping->GetPosition().x, 12.0f);
}

}  // namespace horse_hopper_test
