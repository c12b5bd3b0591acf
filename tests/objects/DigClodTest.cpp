/*
 * Strikes a dig clod in open air and follows what comes of it: the flight after a first hit, the
 * break into gems after a second, the burst from a single special hit, and the timed spurts of the
 * water variant. Build makes the stage and its one clod from a spawn node, and Strike sends a hit
 * through the clod's combat part. The hit only shows in the clod's state at the next Step, so each
 * strike is followed by one.
 */
#include "objects/DigClod.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "fixture/qzDigBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/TreasurePickup.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"

namespace dig_clod_test {

class DigClodTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The clod has two banks, one for each variant; the WATERSPURT test checks that the one
        // without gold is chosen.
        WriteBank(fixture::kDigClodBank, fixture::DigClodRecipe(false));
        WriteBank(fixture::kDigClodNoGoldBank, fixture::DigClodRecipe(true));
        WriteBank(fixture::kDirtPileBank, fixture::DirtPileRecipe());
    }
    // One clod in open air at the origin, facing right unless the node is mirrored.
    DigClod* Build(std::vector<fixture::LevelPropertyDesc> keys = {}, float scaleX = 1.0f) {
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_DIG_CLOD, 0.0f, -8.0f, std::move(keys), 3));
        level.spawnNodes.back().scaleX = scaleX;
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        std::vector<DigClod*> clods = Objects<DigClod>(OBJECTTYPE_DIG_CLOD);
        // Null unless exactly one clod was spawned, which the tests assert before going on.
        return clods.size() == 1 ? clods[0] : nullptr;
    }
    static uint32_t Strike(DigClod* clod, int32_t kind = 1) {
        HitInfo hit;
        // Deliberately more than the clod takes: the first test shows that 3 points of damage cost
        // it only 1 health.
        hit.desc.damage = 3.0f;
        hit.desc.attackKind = kind;
        return clod->m_combat.ReceiveHit(0, hit);
    }
    // Sums the worth of the gems in the stage, so the checks do not depend on how a payout is
    // divided into gems.
    int GemValue() const {
        int total = 0;
        for (TreasurePickup* gem : Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP)) total += TreasurePickup::ValueOfKind(gem->m_kind);
        return total;
    }
    // Read from the running world, so the check for double gravity follows whatever gravity the
    // stage uses.
    float Gravity() const { return m_env->m_physicsWorld->GetBox2DWorld()->GetGravity().y; }
};

TEST_F(DigClodTest, AClodHitOnceFliesAtTwelveAndSlowsToAStopUnderDoubleGravityThenBreaksIntoFortyFive) {
    DigClod* clod = Build();
    ASSERT_NE(clod, nullptr);
    EXPECT_NEAR(clod->GetPosition().x, -0.8f, 1e-4f) << "set back from its node";
    EXPECT_EQ(Strike(clod), 0x41u);
    // One point is left after one hit, so the next one breaks the clod.
    EXPECT_FLOAT_EQ(clod->m_combat.m_health, 1.0f) << "every hit does exactly 1";
    // Taken before the step, because the clod gives up its pointer to the point as soon as it
    // flies.
    qzSpawnPoint* point = Points().front();
    Step();
    EXPECT_EQ(clod->GetState(), DigClod::kStateFlying);
    EXPECT_EQ(Plays(DigClod::kLooseSound), 1);
    EXPECT_EQ(point->m_gameFlag, 0);
    EXPECT_EQ(clod->m_spawnPoint, nullptr) << "let go of its point at once";
    // The first step may already have slowed it a little, hence a bound just below 12.
    EXPECT_GT(clod->m_body->GetLinearVelocity().x, 11.0f);
    const float vy0 = clod->m_body->GetLinearVelocity().y;
    Step(30);
    const float half = clod->m_body->GetLinearVelocity().x;
    EXPECT_GT(half, 0.5f);
    EXPECT_LT(half, 6.0f);
    // 30 steps are half a second, so the fall speed changes by 2 * gravity * 0.5.
    EXPECT_NEAR(clod->m_body->GetLinearVelocity().y - vy0, 2.0f * Gravity() * 0.5f, 0.5f) << "twice the gravity";
    Step(40);  // 7/6 s in all
    EXPECT_NEAR(clod->m_body->GetLinearVelocity().x, 0.0f, 0.05f);

    Strike(clod);
    Step();
    EXPECT_FALSE(IsListed(clod));
    EXPECT_EQ(GemValue(), DigClod::kDefaultMoney);
}

TEST_F(DigClodTest, AMirroredClodFliesLeftAndABurstSendsItsGemsStraightUp) {
    DigClod* clod = Build({}, -1.0f);
    ASSERT_NE(clod, nullptr);
    // The setback follows the facing: -0.8 for a clod facing right, +0.8 for a mirrored one.
    EXPECT_NEAR(clod->GetPosition().x, 0.8f, 1e-4f);
    Strike(clod);
    Step();
    EXPECT_LT(clod->m_body->GetLinearVelocity().x, -11.0f);

    clod = Build({{"MONEYDROP", "20"}});
    ASSERT_NE(clod, nullptr);
    // Kind 27 breaks a fresh clod at once, with no flight in between; an ordinary strike needs two
    // hits.
    EXPECT_EQ(Strike(clod, 27), 0x40001u);
    Step();
    EXPECT_FALSE(IsListed(clod));
    const std::vector<TreasurePickup*> gems = Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP);
    // The whole 20 comes as one gem here, so a single velocity is enough to check the throw.
    ASSERT_EQ(gems.size(), 1u);
    EXPECT_GT(gems[0]->m_pPhysics->GetLinearVelocity().y, 25.0f);
    EXPECT_NEAR(gems[0]->m_pPhysics->GetLinearVelocity().x, 0.0f, 1e-4f);
}

TEST_F(DigClodTest, AWaterSpurtClodSpurtsAfterFourSecondsAndCarriesNoGold) {
    DigClod* clod = Build({{"WATERSPURT", ""}});
    ASSERT_NE(clod, nullptr);
    EXPECT_TRUE(clod->m_anim->IsAnb(fixture::kDigClodNoGoldBank));
    // One counter runs through all three loops; its caps of 600 and 900 end a loop whose sequence
    // never changes.
    int frame = 0;
    while (!clod->m_anim->IsSequence("spurt") && frame < 600) Step(), ++frame;
    EXPECT_NEAR(frame, 240, 2) << "4 s stuck first";
    while (clod->m_anim->IsSequence("spurt") && frame < 600) Step(), ++frame;
    EXPECT_TRUE(clod->m_anim->IsSequence("stuck")) << "then stuck again";
    // The second wait is measured from here: 4 s at 60 steps a second is again 240 frames.
    const int stuckAgain = frame;
    while (!clod->m_anim->IsSequence("spurt") && frame < 900) Step(), ++frame;
    EXPECT_NEAR(frame - stuckAgain, 240, 2);

    Strike(clod);
    Step();
    Strike(clod);
    Step();
    EXPECT_FALSE(IsListed(clod));
    EXPECT_EQ(GemValue(), 0);
}

TEST_F(DigClodTest, HitsAreSortedByKindStateAndCooldown) {
    DigClod* clod = Build();
    ASSERT_NE(clod, nullptr);
    const struct {
        int32_t kind;
        uint32_t flags;
        uint32_t answer;
    } rows[] = {{1, 0, 0x41u}, {32, 0, 0u}, {9, 0, 0x41u}, {9, 1, 0u}, {9, 2, 0u}, {5, 3, 0x41u}, {28, 0, 0u}, {27, 0, 0x40001u}};
    for (const auto& row : rows) {
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.flags = row.flags;
        // Asked directly instead of struck, so the clod loses no health and one clod serves every
        // row.
        EXPECT_EQ(clod->GetHitResponse(hit), row.answer) << row.kind << " " << row.flags;
    }
    HitInfo cooled;
    cooled.desc.attackKind = 1;
    cooled.desc.flags = 1u << 25;
    EXPECT_EQ(clod->GetHitResponse(cooled), 0x41u);
    // The first question alone started the cooldown. A twelfth of a second is 5 steps, so after 6
    // the same hit is taken again.
    EXPECT_EQ(clod->GetHitResponse(cooled), 0u) << "a twelfth of a second apart";
    Step(6);
    EXPECT_EQ(clod->GetHitResponse(cooled), 0x41u);
}

}  // namespace dig_clod_test
