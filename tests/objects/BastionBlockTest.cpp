/*
 * Tests BastionBlock, a tile block that waits hidden beyond the room's edge and flies to its cell
 * when a hero or a coin comes near. The tests place one node on a stone tile, let the block take
 * that tile out of the layer, then put heroes or coins at set distances and step the stage.
 * Results are read from the block itself: its state, its positions, its quad, and its body and
 * pusher. Tests that loop over cases build a new block in each pass, so a block pointer holds for
 * one pass.
 */
#include "objects/BastionBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "objects/TileBlockFixture.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzSpawnPoint.h"

namespace bastion_block_test {

// The stage's one camera room spans y -80 to 80: a block from below hides mirrored about y = -80.
constexpr float kRoomBottom = -80.0f, kRoomTop = 80.0f;

class BastionBlockTest : public TileBlockFixture {
protected:
    static constexpr uint32_t kColumn = 10;

    // Builds the stage with a single node on the tile at kColumn. Null comes back unless exactly
    // one block exists, so the tests assert the result before they use it.
    BastionBlock* Build(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        BuildWithTiles({TileNode(OBJECTTYPE_BASTION_BLOCK, kColumn, kRow, std::move(keys))});
        const auto blocks = Objects<BastionBlock>(OBJECTTYPE_BASTION_BLOCK);
        return blocks.size() == 1 ? blocks[0] : nullptr;
    }
    // A thrown coin's stand-in: an entity of the coin's type.
    LevelObject* AddCoin(float x) {
        auto* coin = new LevelObject("Coin", m_env.get(), nullptr, qzVec3(x, TileY(kRow), 0.0f));
        coin->m_objectType = OBJECTTYPE_MIDAS_COIN;
        qzEntity::AddChild(m_env->GetRootEntity(), coin);
        return coin;
    }
    static float Place() { return TileX(kColumn); }
};

TEST_F(BastionBlockTest, ABlockHidesMirroredBelowTheRoomAndFliesInOverPointFourSecondsWhenAHeroComesNear) {
    player_test::TestPlayer* hero = nullptr;
    BastionBlock* block = Build();
    ASSERT_NE(block, nullptr);
    // The tile's cell: 0.8 above the node's spawn position.
    EXPECT_NEAR(block->m_placePos.x, Place(), 1e-4f);
    EXPECT_NEAR(block->m_placePos.y, TileY(kRow), 1e-4f);
    EXPECT_EQ(TileCode(kColumn), 0) << "the tile left the layer";
    EXPECT_NEAR(block->m_hiddenPos.y, 2.0f * kRoomBottom - TileY(kRow), 1e-3f);
    EXPECT_NEAR(block->m_hiddenPos.x, Place(), 1e-4f);
    EXPECT_FALSE(block->GetQuad().IsPlaced()) << "not drawn while hidden";

    // The default range is 4.8, so ten frames at 4.9 must leave the block hidden, and the move 0.1
    // closer must start it on the next step.
    hero = AddHero(qzVec3(Place() + 4.9f, TileY(kRow), 0.0f));
    Step(10);
    EXPECT_EQ(block->GetState(), BastionBlock::kState_Hidden) << "4.9 away is out of range";
    hero->SetPosition(qzVec3(Place() + 4.8f, TileY(kRow), 0.0f));
    Step();
    ASSERT_EQ(block->GetState(), BastionBlock::kState_Entering);
    EXPECT_TRUE(block->GetQuad().IsPlaced());
    const qzVec3 from = block->m_hiddenPos, to = block->m_placePos;
    // A flight takes 0.4 s, which is 24 frames at 60 a second. Halfway, at frame 12, t is 0.5 and
    // the block has covered 1 - 0.25 = 0.75 of the way.
    for (int frame = 1; frame <= 24; ++frame) {
        Step();
        // Quadratic ease-out: 1 - (1 - t)^2 of the way.
        const float t = std::fmin(float(frame) / 24.0f, 1.0f);
        const float eased = 1.0f - (1.0f - t) * (1.0f - t);
        ASSERT_NEAR(block->GetPosition().y, from.y + (to.y - from.y) * eased, 0.05f) << "frame " << frame;
    }
    Step();
    EXPECT_EQ(block->GetState(), BastionBlock::kState_InPlace);
    EXPECT_NEAR(block->GetPosition().y, to.y, 1e-4f);
}

TEST_F(BastionBlockTest, AHeroWalkingAwayMidFlightReversesItWithoutAJumpAndNoExitKeepsItComing) {
    for (const bool noExit : {false, true}) {
        SCOPED_TRACE(noExit ? "NOEXIT" : "plain");
        BastionBlock* block = Build(noExit ? std::vector<fixture::LevelPropertyDesc>{{"NOEXIT", "1"}}
                                           : std::vector<fixture::LevelPropertyDesc>{});
        ASSERT_NE(block, nullptr);
        player_test::TestPlayer* hero = AddHero(qzVec3(Place(), TileY(kRow), 0.0f));
        // The first step starts the flight, so after twelve the block is about halfway and still
        // entering when the hero is moved far out of range.
        Step(12);
        ASSERT_EQ(block->GetState(), BastionBlock::kState_Entering);
        hero->SetPosition(qzVec3(Place() + 20.0f, TileY(kRow), 0.0f));
        float last = block->GetPosition().y;
        float biggest = 0.0f;
        // Forty frames outlast a whole 24-frame flight, so both the way back and the way in have
        // ended when the state is checked.
        for (int frame = 0; frame < 40; ++frame) {
            Step();
            // The flight's own moves; the hidden block is put back on its mark out of view.
            if (block->GetState() != BastionBlock::kState_Hidden) {
                biggest = std::fmax(biggest, std::fabs(block->GetPosition().y - last));
            }
            last = block->GetPosition().y;
        }
        // The fastest frame of a 0.4 s flight over the whole drop moves it about 2 x distance / 24.
        const float drop = block->m_placePos.y - block->m_hiddenPos.y;
        // The ease-out is steepest at its start: the first frame covers 1 - (23/24)^2 = 0.082 of
        // the drop, just under the 2/24 = 0.083 allowed here. A reversal that restarted from the
        // far end would move the block much further in one frame.
        EXPECT_LT(biggest, 2.0f * drop / 24.0f + 0.1f) << "no jump";
        if (noExit) {
            EXPECT_EQ(block->GetState(), BastionBlock::kState_InPlace);
            Step(60);
            EXPECT_EQ(block->GetState(), BastionBlock::kState_InPlace) << "it stays";
        } else {
            EXPECT_EQ(block->GetState(), BastionBlock::kState_Hidden) << "back out";
            EXPECT_FALSE(block->GetQuad().IsPlaced());
        }
        m_heroes.clear();
    }
}

TEST_F(BastionBlockTest, DistanceIsGivenInTiles) {
    // Two tiles of 1.6 make 3.2 units, and without the key the range is 4.8, three tiles. The
    // heroes stand 0.05 inside or outside these limits, to the block's left.
    const struct {
        const char* distance;
        float heroAt;
        bool enters;
    } rows[] = {{"2", 3.15f, true}, {"2", 3.25f, false}, {nullptr, 4.75f, true}, {nullptr, 4.85f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heroAt);
        BastionBlock* block = Build(row.distance ? std::vector<fixture::LevelPropertyDesc>{{"DISTANCE", row.distance}}
                                                 : std::vector<fixture::LevelPropertyDesc>{});
        ASSERT_NE(block, nullptr);
        EXPECT_FLOAT_EQ(block->m_distance, row.distance ? 3.2f : 4.8f);
        AddHero(qzVec3(Place() - row.heroAt, TileY(kRow), 0.0f));
        Step(2);
        EXPECT_EQ(block->GetState() != BastionBlock::kState_Hidden, row.enters);
        m_heroes.clear();
    }
}

TEST_F(BastionBlockTest, OnlyTheFirstFourMidasCoinsAreLookedAt) {
    // No hero is added, so a coin alone has to bring the block in. The near coin is 1.0 away, well
    // within 4.8, and the others 30 or more; the passes differ in whether it is added fourth or
    // fifth.
    for (const bool nearIsFifth : {true, false}) {
        SCOPED_TRACE(nearIsFifth ? "the near coin is the fifth" : "the near coin is the fourth");
        BastionBlock* block = Build();
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 3; ++i) AddCoin(Place() + 30.0f + float(i));
        if (!nearIsFifth) AddCoin(Place() + 1.0f);
        AddCoin(Place() + 40.0f);
        if (nearIsFifth) AddCoin(Place() + 1.0f);
        Step(2);
        EXPECT_EQ(block->GetState() != BastionBlock::kState_Hidden, !nearIsFifth);
    }
}

TEST_F(BastionBlockTest, ARebuiltBlockTakesBackTheTileItsPointKept) {
    BastionBlock* block = Build();
    ASSERT_NE(block, nullptr);
    const uint16_t stone = fixture::TileCode(kStone);
    EXPECT_EQ(block->GetQuad().GetCode(), stone);
    qzSpawnPoint* point = block->m_spawnPoint;
    // The point keeps the tile's code as a float, which holds a 16-bit code exactly. The rebuilt
    // block gets its tile from here, as the layer's cell stays empty after the first one is
    // killed.
    EXPECT_EQ(point->m_objectValues[0], float(stone));
    block->Kill();
    Step();
    EXPECT_EQ(TileCode(kColumn), 0);
    auto* again = new BastionBlock(m_env.get(), point, point->GetSpawnPosition());
    qzEntity::AddChild(m_env->GetRootEntity(), again);
    EXPECT_FALSE(again->IsDead()) << "the kept tile came back before it was read";
    EXPECT_EQ(again->GetQuad().GetCode(), stone);
    EXPECT_EQ(TileCode(kColumn), 0);
}

TEST_F(BastionBlockTest, ASolidBlockCollidesOnlyOnceInAndItsPusherFollowsIt) {
    BastionBlock* block = Build({{"PHYSICS", "1"}});
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->GetBody(), nullptr);
    ASSERT_NE(block->GetPusher(), nullptr);
    EXPECT_EQ(block->GetBody()->GetCategoryBits(), 0u) << "hidden";
    AddHero(qzVec3(Place(), TileY(kRow), 0.0f));
    // Two steps are enough to start the flight. While it lasts the pusher has the category; once
    // the block is in place the body has it and the pusher's drops to 0.
    Step(2);
    EXPECT_EQ(block->GetPusher()->GetCategoryBits(), BastionBlock::kCategory) << "shoves while it flies in";
    Step(30);
    ASSERT_EQ(block->GetState(), BastionBlock::kState_InPlace);
    EXPECT_EQ(block->GetBody()->GetCategoryBits(), BastionBlock::kCategory);
    EXPECT_EQ(block->GetPusher()->GetCategoryBits(), 0u);
    EXPECT_NEAR(block->GetPusher()->GetPosition().y, block->m_placePos.y, 0.01f);
    EXPECT_NEAR(block->GetBody()->GetPosition().y, block->m_placePos.y, 1e-4f);
}

TEST_F(BastionBlockTest, TheReapersAndTheCrownedHerosBoundsAreCutToTwentyPointEightFromTheNearerEdge) {
    const struct {
        uint32_t playerType;
        bool top;
        float hiddenY;
    } rows[] = {
        {0, false, 2.0f * kRoomBottom - TileY(kRow)},
        {0, true, 2.0f * (kRoomTop + 6.4f) - TileY(kRow)},
        // Nearer the bottom: the top comes down to -80 + 20.8.
        {2, true, 2.0f * (kRoomBottom + 20.8f + 6.4f) - TileY(kRow)},
        {3, false, 2.0f * kRoomBottom - TileY(kRow)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.playerType);
        // Set before Build, since the bounds and the hidden position are checked straight after
        // it. For type 2 with TOP the cut top is -80 + 20.8 = -59.2, the mirror line lies 6.4
        // above it at -52.8, and the block hides at -105.6 - TileY(kRow). For type 3 the bottom,
        // being the nearer edge, stays at -80.
        SaveManager::Get()->GetActiveRecord().uPlayerType = row.playerType;
        BastionBlock* block = Build(row.top ? std::vector<fixture::LevelPropertyDesc>{{"TOP", "1"}}
                                            : std::vector<fixture::LevelPropertyDesc>{});
        ASSERT_NE(block, nullptr);
        EXPECT_NEAR(block->m_hiddenPos.y, row.hiddenY, 1e-3f);
        const float height = 2.0f * block->m_bounds.m_halfExtents.y;
        EXPECT_NEAR(height, row.playerType >= 2 ? 20.8f : kRoomTop - kRoomBottom, 1e-3f);
    }
}

}  // namespace bastion_block_test
