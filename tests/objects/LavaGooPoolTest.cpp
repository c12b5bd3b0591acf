/*
 * Checks lava tiles that harden to goo when goo touches them, spread this to the tiles beside them
 * and melt back after a while. Tile builds a tile from a column, a row and optional node keys, and
 * DropGooOn lets a goo body fall onto one. Other tests skip the fall and call SetGoo or set the
 * request flag, so that the clock starts at a known frame. The state shows in the body's collision
 * category, the palette and the time of hardening: lava is 0x420, the short hand-over before
 * melting is 0x600, and goo has a category of its own.
 */
#include "objects/LavaGooPool.h"

#include <gtest/gtest.h>

#include "objects/FishingFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

namespace lava_goo_pool_test {
using fishing_fixture::FishingFixture;
using fishing_fixture::Keys;
using fishing_fixture::Spot;

constexpr float kTile = 1.6f;

class LavaGooPoolTest : public FishingFixture {
protected:
    // A tile whose node stands at column, row (tiles).
    LavaGooPool* Tile(int column, int row, Keys keys = {}) {
        // The pool gets the address of the point inside the Spot, so that address must not move.
        // Holding each Spot through a unique_ptr keeps it in place while the vector grows.
        m_spots.push_back(std::make_unique<Spot>(std::move(keys)));
        auto* pool = new LavaGooPool(m_env.get(), &m_spots.back()->point,
                                     qzVec3(kTile * float(column), kTile * float(row), 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), pool);
        return pool;
    }
    // A goo body dropped onto a tile: a falling box of the goo category.
    void DropGooOn(const LavaGooPool* pool) {
        auto* goo = new LevelObject("Goo", m_env.get(), nullptr, pool->GetPosition() + qzVec3(0.0f, 1.3f, 0.0f));
        qzPhysicsComponent* body = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.3f, 0.3f, 0.0f),
                                                             pool->GetPosition() + qzVec3(0.0f, 1.0f, 0.0f), goo, 1.0f,
                                                             0, false);
        // The filter replaces the category given at creation. The mask 0x400 meets a lava tile
        // because that tile's category 0x420 contains the same bit, and the tile in turn looks for
        // goo.
        body->SetFilter(LavaGooPool::kGooCategory, 0x400);
        goo->AttachPhysics(body);
        qzEntity::AddChild(m_env->GetRootEntity(), goo);
    }
    static uint32_t Category(const LavaGooPool* pool) { return pool->m_pBody->GetCategoryBits(); }

    std::vector<std::unique_ptr<Spot>> m_spots;
};

TEST_F(LavaGooPoolTest, ATileStartsAsLavaHalfATileUpWithItsTypesSequence) {
    LavaGooPool* pool = Tile(2, 0, {{"TYPE", "9"}});
    EXPECT_EQ(pool->m_objectType, uint32_t(OBJECTTYPE_LAVA_GOO_POOL));
    // The node is at row 0, so the 0.8 is half of the 1.6 tile, added by the pool itself.
    EXPECT_FLOAT_EQ(pool->GetPosition().y, 0.8f);
    EXPECT_TRUE(pool->IsPlainLava());
    uint32_t category = 0, mask = 0;
    pool->m_pBody->GetFilter(category, mask);
    EXPECT_EQ(category, 0x420u);
    EXPECT_EQ(mask, 0x200u);
    EXPECT_TRUE(pool->m_pAnim->IsSequence("lavaRightTop"));
    EXPECT_FLOAT_EQ(pool->m_transform.m_scale.x, 1.005f);
}

TEST_F(LavaGooPoolTest, ATypeOutsideTheTableShowsTypeZero) {
    // 11 lies just past the highest type used in these tests, -1 lies below the range and 999 far
    // above it. They all fall back to type 0 and its sequence.
    for (const char* type : {"11", "-1", "999"}) {
        LavaGooPool* pool = Tile(0, 0, {{"TYPE", type}});
        EXPECT_EQ(pool->m_tileType, 0) << type;
        EXPECT_TRUE(pool->m_pAnim->IsSequence("lavaLeftBottom")) << type;
    }
}

TEST_F(LavaGooPoolTest, ReduceYPutsTheTopOneTwoAboveTheNode) {
    LavaGooPool* reduced = Tile(0, 0, {{"REDUCEY", "1"}});
    LavaGooPool* full = Tile(3, 0);
    // The top is the centre plus half the height. A reduced tile is 1.2 high with its centre at
    // 0.6, and a full one is 1.6 high with its centre at 0.8.
    EXPECT_NEAR(reduced->GetPosition().y + 0.6f, 1.2f, 1e-5f);
    EXPECT_NEAR(full->GetPosition().y + 0.8f, 1.6f, 1e-5f);
}

TEST_F(LavaGooPoolTest, GooLandingOnOneTileHardensEveryRowOrColumnConnectedTileInThatFrameButNoDiagonalOne) {
    // Row 0: columns 0-3; column 3 goes down to row -2; (4, 1) touches only diagonally; (6, 0) is apart.
    LavaGooPool* row[4] = {Tile(0, 0), Tile(1, 0), Tile(2, 0), Tile(3, 0)};
    LavaGooPool* down[2] = {Tile(3, -1), Tile(3, -2)};
    // It meets the tile at (3, 0) at a corner. Neither (4, 0) nor (3, 1) exists, so no path along
    // a row or column leads to it.
    LavaGooPool* diagonal = Tile(4, 1);
    LavaGooPool* apart = Tile(6, 0);
    DropGooOn(row[0]);
    int frames = 0;
    // The loop stops in the frame in which the struck tile hardens. Nothing is stepped between
    // that and the checks, so the whole chain must have changed in the same frame.
    while (row[0]->IsPlainLava() && frames < 60) {
        Run(1);
        ++frames;
    }
    ASSERT_LT(frames, 60) << "the goo never landed";
    for (LavaGooPool* pool : row) EXPECT_FALSE(pool->IsPlainLava());
    for (LavaGooPool* pool : down) EXPECT_FALSE(pool->IsPlainLava());
    EXPECT_EQ(Category(row[3]), LavaGooPool::kGooCategory);
    EXPECT_TRUE(diagonal->IsPlainLava()) << "diagonal neighbours stay lava";
    EXPECT_TRUE(apart->IsPlainLava());
    EXPECT_FLOAT_EQ(row[2]->m_pAnim->m_speed, 0.0f) << "goo is frozen";
}

TEST_F(LavaGooPoolTest, GooMeltsTwoUpdatesAfterTheFirstUpdateAtOrAfterFiveAndAHalfSeconds) {
    LavaGooPool* pool = Tile(0, 0);
    // A few steps first, so that the goo forms at a time other than the stage's first instant, a
    // case that has its own test.
    Run(3);
    const float start = m_env->m_totalTime;
    pool->SetGoo(true);
    int handOver = -1, melted = -1;
    // Melting is due after 5.5 s, or about 330 frames, so 400 leave room for it and still end the
    // loop if it never comes.
    for (int frame = 1; frame <= 400 && melted < 0; ++frame) {
        Run(1);
        if (handOver < 0 && pool->IsHandingOver()) {
            handOver = frame;
            EXPECT_GE(m_env->m_totalTime - start, LavaGooPool::kMeltTime);
            // One step earlier the time must still be short of the limit. Together with the check
            // above this pins the hand-over to a single update.
            EXPECT_LT(m_env->m_totalTime - start - kStep, LavaGooPool::kMeltTime) << "the first update at or after";
            EXPECT_EQ(Category(pool), 0x600u);
        }
        if (pool->IsPlainLava()) melted = frame;
    }
    ASSERT_GT(handOver, 0);
    EXPECT_EQ(melted, handOver + 2);
    EXPECT_EQ(Category(pool), 0x420u);
}

TEST_F(LavaGooPoolTest, BlinksFromFourAndAQuarterSeconds) {
    LavaGooPool* pool = Tile(0, 0);
    Run(1);
    pool->SetGoo(true);
    bool changedEarly = false, changedLate = false;
    for (int frame = 1; frame <= 5 * 60; ++frame) {
        Run(1);
        const bool changed = pool->m_palette != LavaGooPool::kGooPalette;
        // 4.25 s are 255 frames, and the dividing line is 254 to allow for rounding of the clock.
        // The loop ends at 5 s, before the tile melts at 5.5 s, so a palette change seen late is
        // the blink and not the return to lava.
        if (frame < 4 * 60 + 14) changedEarly |= changed;
        else changedLate |= changed;
    }
    EXPECT_FALSE(changedEarly);
    EXPECT_TRUE(changedLate) << "the warning blink";
}

TEST_F(LavaGooPoolTest, AGooContactDuringTheHandOverRenewsTheGoo) {
    LavaGooPool* pool = Tile(0, 0);
    Run(1);
    pool->SetGoo(true);
    for (int frame = 0; frame < 400 && !pool->IsHandingOver(); ++frame) Run(1);
    ASSERT_TRUE(pool->IsHandingOver());
    // Sets the request directly in place of a real contact, so that it falls exactly within the
    // hand-over, which lasts just two updates.
    pool->m_regooRequest = true;
    Run(1);
    EXPECT_FALSE(pool->IsHandingOver());
    EXPECT_FALSE(pool->IsPlainLava());
    // The hardening time must be the present one, give or take a step, which shows that the clock
    // started over instead of running on.
    EXPECT_NEAR(pool->m_hardenTime, m_env->m_totalTime, kStep + 1e-4f) << "renewed for another 5.5 s";
}

TEST_F(LavaGooPoolTest, AGooNodeNeverMeltsNorBlinks) {
    // Built at the stage's first instant: the goo formed then must not read as lava.
    LavaGooPool* before = Tile(1, 0);
    LavaGooPool* pool = Tile(0, 0, {{"GOO", "TRUE"}});
    // Comes after the goo tile on purpose: building a goo node hardens the neighbours already
    // there, and a lava tile added later does not take it over.
    LavaGooPool* after = Tile(-1, 0);
    EXPECT_FLOAT_EQ(pool->m_hardenTime, LavaGooPool::kPlacedAsGoo);
    EXPECT_FALSE(before->IsPlainLava()) << "an existing neighbour hardens with it";
    EXPECT_TRUE(after->IsPlainLava()) << "one built later does not";
    // Eight seconds go past both the start of the blink at 4.25 s and the melting at 5.5 s of
    // ordinary goo.
    for (int frame = 0; frame < 8 * 60; ++frame) {
        Run(1);
        ASSERT_EQ(pool->m_palette, LavaGooPool::kGooPalette) << "frame " << frame;
    }
    EXPECT_FALSE(pool->IsPlainLava());
    EXPECT_EQ(Category(pool), LavaGooPool::kGooCategory);
}

TEST_F(LavaGooPoolTest, OuterSideByWall) {
    const struct {
        const char* type;
        float normalX;
        // The rows cover three things: a normal pointing to the tile's outer side counts once it
        // is steep enough (-0.31 does for type 3, -0.3 does not for type 1), one pointing the
        // other way does not, as with type 9, and types 4 and 10 have no outer side even at 0.9.
        bool outer;
    } cases[] = {{"0", -0.5f, true}, {"3", -0.31f, true}, {"2", 0.5f, false}, {"1", -0.3f, false},
                 {"6", 0.5f, true},  {"9", -0.5f, false}, {"4", -0.9f, false}, {"10", 0.9f, false}};
    for (const auto& c : cases) {
        LavaGooPool* pool = Tile(0, 0, {{"TYPE", c.type}});
        EXPECT_EQ(pool->IsOuterSide(qzVec3(c.normalX, 0.0f, 0.0f)), c.outer) << c.type << " " << c.normalX;
    }
}

}  // namespace lava_goo_pool_test
