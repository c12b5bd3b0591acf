/*
 * Checks who gets a fishing point, which bodies its sensor accepts, how hook contacts raise the
 * spot's count, and when sparkles and catch come and go. The tests take a Spot from the fixture,
 * set the save record or the spot's flag and count, and then build a FishingPoint over it. That
 * order matters, because the point has already made its decisions when Make returns. Results are
 * read from the point and from spot.point, which both sides share through m_objectCount and
 * m_gameFlag.
 */
#include "objects/FishingPoint.h"

#include <gtest/gtest.h>

#include "combat/SparkleComponent.h"
#include "heroes/PlagueBombManager.h"
#include "objects/FishingFixture.h"
#include "objects/FishingLine.h"
#include "tables/ObjectType.h"
#include "qzPhysicsUtils.h"

namespace fishing_point_test {
using fishing_fixture::FishingFixture;
using fishing_fixture::Keys;
using fishing_fixture::Spot;

// A body of the hook category belonging to an entity of the given type.
struct HookHolder : LevelObject {
    HookHolder(tqEnv* env, uint32_t type, const qzVec3& at) : LevelObject("Holder", env, nullptr, at) {
        m_objectType = type;
        body = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, at, qzVec3(0.2f, 0.2f, 0.0f), this);
        body->SetFilter(FishingPoint::kHookCategory, 0);
        AddComponent(body, true);
    }
    qzPhysicsComponent* body;
};

class FishingPointTest : public FishingFixture {
protected:
    // Hands the new point to the root entity, which holds it from then on. The returned point may
    // already be dead, which is how a hero who cannot fish is recognised.
    FishingPoint* Make(Spot& spot, const qzVec3& at = qzVec3(0.0f, 0.0f, 0.0f)) {
        auto* point = new FishingPoint(m_env.get(), &spot.point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), point);
        return point;
    }
    // Describes the contact from the point's side, with the given body as the other party, so a
    // test can call OnContactBegin directly without running physics.
    static qzContactInfo ContactFrom(qzPhysicsComponent* body) {
        qzContactInfo info;
        info.m_pOther = body;
        info.m_pOtherFixture = body->m_primaryShape.Get();
        return info;
    }
};

TEST_F(FishingPointTest, OnlyAHeroWhoCanFishSeesIt) {
    // Hero 0 needs the rod and hero 1 needs the bomb part; holding the other one's tool does not
    // help. Heroes 2 and 3 see nothing even with both.
    const struct {
        uint32_t hero;
        bool rod, part, seen;
    } cases[] = {{0, true, false, true}, {0, false, true, false}, {1, false, true, true},
                 {1, true, false, false}, {2, true, true, false}, {3, true, true, false}};
    for (const auto& c : cases) {
        // Starting again from the saved record keeps one row's unlocks out of the next: the rod of
        // row one would otherwise let hero 0 pass in row two.
        Save() = m_savedRecord;
        Save().uPlayerType = c.hero;
        if (c.rod) Save().uSubWeaponCollected |= 1u << FishingPoint::kRelicFishingRod;
        if (c.part) PlagueBombManager::GrantPart(FishingPoint::kPartFishingBomb, Save());
        Spot& spot = NewSpot(Keys{{"FISH", "small"}});
        FishingPoint* point = Make(spot);
        EXPECT_EQ(!point->IsDead(), c.seen) << "hero " << c.hero << " rod " << c.rod << " part " << c.part;
        EXPECT_EQ(point->m_sensor != nullptr, c.seen);
    }
}

TEST_F(FishingPointTest, TheSensorStandsUpLeftOfTheNodeAndMeetsOnlyHooks) {
    Spot& spot = NewSpot(Keys{{"FISH", "small"}});
    FishingPoint* point = Make(spot, qzVec3(4.0f, 2.0f, 0.0f));
    // The offset from the node is (-0.8, +1.6): 4.0 - 0.8 = 3.2 and 2.0 + 1.6 = 3.6.
    EXPECT_FLOAT_EQ(point->GetPosition().x, 3.2f);
    EXPECT_FLOAT_EQ(point->GetPosition().y, 3.6f);
    // The category starts at a wrong value, so the check below fails if GetFilter writes nothing.
    uint32_t category = 1, mask = 0;
    point->m_sensor->GetFilter(category, mask);
    EXPECT_EQ(category, 0u);
    EXPECT_EQ(mask, FishingPoint::kHookCategory);
    EXPECT_EQ(point->m_cullMode, 2);
}

TEST_F(FishingPointTest, ASecondHookContactCountsTwoAndAFishedOutSpotIgnoresHooks) {
    Spot& spot = NewSpot(Keys{{"FISH", "small"}});
    FishingPoint* point = Make(spot);
    // Any body of the hook category counts (a line or a bomb is also handed the spot).
    auto* line = new HookHolder(m_env.get(), OBJECTTYPE_BOMB, qzVec3());
    qzEntity::AddChild(m_env->GetRootEntity(), line);
    point->OnContactBegin(ContactFrom(line->body));
    EXPECT_EQ(spot.point.m_objectCount, 1);
    point->OnContactBegin(ContactFrom(line->body));
    EXPECT_EQ(spot.point.m_objectCount, 2);
    // The same body is counted twice, so contacts are counted and not distinct bodies; the third
    // leaves the count at its cap of two.
    point->OnContactBegin(ContactFrom(line->body));
    EXPECT_EQ(spot.point.m_objectCount, 2);

    spot.point.m_gameFlag = 0;  // fished out: hooks are ignored
    Spot& other = NewSpot(Keys{{"FISH", "small"}});
    FishingPoint* empty = Make(other);
    // This spot still has a count of 0, so the cap cannot be the reason its contact is ignored.
    other.point.m_gameFlag = 0;
    empty->OnContactBegin(ContactFrom(line->body));
    EXPECT_EQ(other.point.m_objectCount, 0);
}

TEST_F(FishingPointTest, AFishingLinesHookFillsItsSpotOnContact) {
    // The line hangs from a holder above the point; its hook sinks through the sensor.
    auto* holder = new LevelObject("Holder", m_env.get(), nullptr, qzVec3(0.0f, 8.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), holder);
    // The sensor's offset puts it at x 1.8 - 0.8 = 1.0, directly below the line, which hangs 1.0
    // right of a holder at x 0.
    Spot& spot = NewSpot(Keys{{"FISH", "small"}}, qzVec3(1.8f, -6.0f, 0.0f));
    FishingPoint* point = Make(spot, spot.point.GetSpawnPosition());
    auto* line = new FishingLine(m_env.get(), &holder->m_transform, nullptr, qzVec3(1.0f, 2.0f, 0.0f), 1, 0);
    qzEntity::AddChild(holder, line);
    // Stops at the first contact or after 120 frames; a hook that misses shows up as a null spot
    // in the next check.
    for (int frame = 0; frame < 120 && !line->m_pFishingSpot; ++frame) Run(1);
    EXPECT_EQ(line->m_pFishingSpot, &spot.point);
    EXPECT_GE(spot.point.m_objectCount, 1);
    EXPECT_FALSE(point->IsDead());
}

TEST_F(FishingPointTest, SparklesBurstEveryTwoSecondsWhileTheSpotHoldsItsCatch) {
    Spot& spot = NewSpot(Keys{{"FISH", "small"}});
    FishingPoint* point = Make(spot);
    EXPECT_FLOAT_EQ(point->m_sparkles->m_interval, 0.25f);
    // One frame past two seconds at 60 frames a second, when the next burst has just begun.
    Run(2 * 60 + 1);
    EXPECT_GT(point->m_sparkles->m_remaining, 0) << "a new burst";
    spot.point.m_gameFlag = 0;
    Run(1);
    EXPECT_EQ(point->m_sparkles->m_remaining, 0);
    // Longer than the two-second interval, so a spot that still sparkled would have had time to
    // start again.
    Run(3 * 60);
    EXPECT_EQ(point->m_sparkles->m_remaining, 0) << "a fished-out spot stays dark";
}

TEST_F(FishingPointTest, TheAlchemistFindsTheCatchAgainOnlyAtASpotUntouchedInThisVisit) {
    Save().uPlayerType = 1;
    PlagueBombManager::GrantPart(FishingPoint::kPartFishingBomb, Save());
    const struct {
        int32_t count;
        uint8_t flag;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}};
    for (const auto& c : cases) {
        Spot& spot = NewSpot(Keys{{"FISH", "small"}});
        // Flag and count are set before Make because the restoring happens there. With count 0 the
        // flag returns to 1; with 1 or 2 it stays 0.
        spot.point.m_gameFlag = 0;
        spot.point.m_objectCount = c.count;
        Make(spot);
        EXPECT_EQ(spot.point.m_gameFlag, c.flag) << "count " << c.count;
    }
    // The part stays granted and the count is 0 as in the restored row, so the hero type is what
    // makes the difference.
    Save().uPlayerType = 0;
    Spot& fished = NewSpot(Keys{{"FISH", "small"}});
    fished.point.m_gameFlag = 0;
    Make(fished);
    EXPECT_EQ(fished.point.m_gameFlag, 0) << "only the alchemist's spots come back";
}

}  // namespace fishing_point_test
