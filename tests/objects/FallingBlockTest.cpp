/*
 * Builds small tile levels holding falling blocks and steps them frame by frame to check how a
 * block rests, shakes, falls and is removed. A typical test calls Build, finds the block with
 * BlockAt, drops a Stander on it with StandOn, waits in StepUntilStanding and only then counts
 * frames, because the stand time starts with the contact and not with the build. Frame counts
 * assume 60 steps a second. Single or co-op play is chosen through the SessionManager singleton,
 * which has to be set before Build and returned to 0 afterwards.
 */
#include "objects/FallingBlock.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "objects/Stander.h"
#include "objects/TileBlockFixture.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace falling_block_test {

using stage_object_test::Stander;

class FallingBlockTest : public TileBlockFixture {
protected:
    static fixture::LevelNodeDesc Block(uint32_t column, uint32_t row, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        return TileNode(OBJECTTYPE_FALLING_BLOCK, column, row, std::move(keys));
    }
    void Build(const std::vector<fixture::LevelNodeDesc>& nodes) { BuildWithTiles(nodes); }
    // Matches on the start position, not the current one, so a block that has moved is still found
    // under the tile it was built on. A null result therefore means gone, not fallen.
    FallingBlock* BlockAt(uint32_t column, uint32_t row = kRow) const {
        return OnTile<FallingBlock>(OBJECTTYPE_FALLING_BLOCK, column, row,
                                    [](const FallingBlock* b) -> const qzVec3& { return b->m_startPosition; });
    }
    // Places the stander 1.61 above the block's start position: two heights of 0.8 and a gap of
    // 0.01 that the first steps have to close. Call it while the block is still at its start,
    // since the current position is not used.
    Stander* StandOn(const FallingBlock* block) {
        const qzVec3 at = block->m_startPosition + qzVec3(0.0f, 0.8f + 0.8f + 0.01f, 0.0f);
        auto* stander = new Stander(m_env.get(), at);
        qzEntity::AddChild(m_env->GetRootEntity(), stander);
        return stander;
    }
    // Steps until the block first counts stand time; false when it never does.
    bool StepUntilStanding(const FallingBlock* block) {
        // Gives up after 60 steps, one second. It stops right after the step in which the stand
        // time leaves zero, so callers begin counting close to the first contact.
        for (int i = 0; i < 60 && block->m_standTime == 0.0f; ++i) Step();
        return block->m_standTime > 0.0f;
    }
};

TEST_F(FallingBlockTest, AnUngroupedBlockShakesAfterItsStandTimeThenFalls) {
    // At 60 frames a second the shake lasts 18 / 60 = 0.3 s alone and 54 / 60 = 0.9 s in co-op,
    // three times as long.
    const struct {
        bool coop;
        int shakeFrames;
    } rows[] = {{false, 18}, {true, 54}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.coop ? "co-op" : "single");
        SessionManager::Get()->m_multiplayer = row.coop ? 1 : 0;
        Build({Block(10, kRow)});
        FallingBlock* block = BlockAt(10);
        ASSERT_NE(block, nullptr);
        StandOn(block);
        ASSERT_TRUE(StepUntilStanding(block));
        while (block->m_standTime < 0.15f) {
            EXPECT_EQ(block->GetState(), FallingBlock::kState_Resting) << block->m_standTime;
            Step();
        }
        EXPECT_EQ(block->GetState(), FallingBlock::kState_Resting) << "0.15 s of standing does nothing";
        // Holds the stand time seen just before the step that starts the shake. It must already
        // exceed 0.2 and stay below 0.2 + 2.5 / 60, about 0.242. Ten steps from 0.15 reach about
        // 0.317, enough to cross the limit.
        float shookAt = 0.0f;
        for (int i = 0; i < 10 && block->GetState() == FallingBlock::kState_Resting; ++i) {
            shookAt = block->m_standTime;
            Step();
        }
        ASSERT_EQ(block->GetState(), FallingBlock::kState_Shaking);
        EXPECT_GT(shookAt, 0.2f);
        EXPECT_LT(shookAt, 0.2f + 2.5f / 60.0f) << "shakes by 0.21 s";
        int frames = 0;
        // The bound of 100 frames lies above the longer shake of 54, so a block that never stops
        // shaking fails the count instead of hanging the test.
        while (block->GetState() == FallingBlock::kState_Shaking && frames < 100) {
            Step();
            ++frames;
        }
        EXPECT_NEAR(frames, row.shakeFrames, 1);
        EXPECT_EQ(block->GetState(), FallingBlock::kState_Falling);
        const float before = block->GetPosition().y;
        Step(10);
        EXPECT_LT(block->GetPosition().y, before - 0.1f);
        SessionManager::Get()->m_multiplayer = 0;
    }
}

TEST_F(FallingBlockTest, StandingInAGroupShakesTheWholeRowInOneFrameWithOneSound) {
    // Standing on the second of four: the fourth is reached only along the chain, not as a neighbour.
    Build({Block(5, kRow, {{"GROUP", "1"}}), Block(6, kRow, {{"GROUP", "1"}}), Block(7, kRow, {{"GROUP", "1"}}),
           Block(8, kRow, {{"GROUP", "1"}})});
    const std::vector<FallingBlock*> row = {BlockAt(5), BlockAt(6), BlockAt(7), BlockAt(8)};
    for (FallingBlock* block : row) ASSERT_NE(block, nullptr);
    FallingBlock* stoodOn = row[1];
    EXPECT_EQ(stoodOn->GetLeft(), row[0]);
    EXPECT_EQ(stoodOn->GetRight(), row[2]);
    StandOn(stoodOn);
    ASSERT_TRUE(StepUntilStanding(stoodOn));
    // The state of the four blocks is checked before each step, so they are known to rest right up
    // to the step in which the stood-on block changes. Finding them shaking straight after the
    // loop proves that they switched in that same step.
    for (int i = 0; i < 30 && stoodOn->GetState() == FallingBlock::kState_Resting; ++i) {
        for (FallingBlock* block : row) EXPECT_EQ(block->GetState(), FallingBlock::kState_Resting) << "the first touch starts nothing";
        Step();
    }
    for (FallingBlock* block : row) {
        EXPECT_EQ(block->GetState(), FallingBlock::kState_Shaking);
        // The stood-on block leads the row and is its own leader too.
        EXPECT_EQ(block->GetLeader(), stoodOn);
    }
    EXPECT_EQ(Plays(FallingBlock::kShakeSound), 1);
    // Thirty frames outlast the 18 frame shake of single play and leave about twelve frames of
    // fall in which the blocks could drift apart.
    Step(30);
    for (FallingBlock* block : row) {
        EXPECT_EQ(block->GetState(), FallingBlock::kState_Falling);
        EXPECT_NEAR(block->GetPosition().y, stoodOn->GetPosition().y, 1e-4f) << "the row falls as one";
    }
}

TEST_F(FallingBlockTest, AStackedPairFallsTogetherAndACapHoldsTheSpeed) {
    // The upper block's node comes first, so the lower one finds it when it is built.
    Build({Block(13, kRow - 1, {{"CAP", "-5"}}), Block(13, kRow, {{"CAP", "-5"}})});
    FallingBlock* upper = BlockAt(13, kRow - 1);
    FallingBlock* lower = BlockAt(13, kRow);
    ASSERT_TRUE(upper && lower);
    ASSERT_EQ(lower->GetAbove(), upper);
    // The two blocks rest on different bodies: the lower one is static until the fall makes it
    // dynamic, while the upper one uses a character body from the start.
    EXPECT_EQ(lower->GetBody()->m_pPhysicsBody->GetType(), b2_staticBody);
    EXPECT_TRUE(qzPhysicsCharacter::IsInstance(upper->GetBody()));
    StandOn(upper);
    ASSERT_TRUE(StepUntilStanding(upper));
    // The rest of the 0.2 s stand time and the 18 shake frames take about 30 steps, so 90 leaves
    // ample room.
    for (int i = 0; i < 90 && upper->GetState() != FallingBlock::kState_Falling; ++i) Step();
    ASSERT_EQ(upper->GetState(), FallingBlock::kState_Falling);
    EXPECT_EQ(lower->GetState(), FallingBlock::kState_Falling);
    EXPECT_EQ(lower->GetBody()->m_pPhysicsBody->GetType(), b2_dynamicBody);
    Step(30);  // the fall reaches its cap; the frame that passes it overshoots by one step of gravity
    for (int i = 0; i < 30; ++i) {
        const float before[2] = {upper->GetPosition().y, lower->GetPosition().y};
        Step();
        // The drop in one frame times 60 is the speed per second, so a CAP of -5 must show as 5:
        // about 0.083 a frame.
        EXPECT_NEAR((before[0] - upper->GetPosition().y) * 60.0f, 5.0f, 0.01f) << "upper, frame " << i;
        EXPECT_NEAR((before[1] - lower->GetPosition().y) * 60.0f, 5.0f, 0.01f) << "lower, frame " << i;
    }
    EXPECT_GT(upper->GetPosition().y, lower->GetPosition().y + 1.5f) << "the upper one stays on top";
}

TEST_F(FallingBlockTest, TheBlockKeepsItsTileOnItsPointAndARebuiltBlockPutsItBackFirst) {
    Build({Block(10, kRow)});
    FallingBlock* block = BlockAt(10);
    ASSERT_NE(block, nullptr);
    const uint16_t stone = fixture::TileCode(kStone);
    EXPECT_EQ(TileCode(10), 0) << "the tile left the layer";
    EXPECT_EQ(block->GetQuad().GetCode(), stone);
    // The point outlives the block and keeps the tile code in a float. A 16 bit code fits a float
    // exactly, so comparing with equality is sound.
    qzSpawnPoint* point = block->m_spawnPoint;
    EXPECT_EQ(point->m_objectValues[0], float(stone));
    EXPECT_TRUE(block->GetQuad().IsPlaced());

    // The step after Kill lets the stage deal with the dead block before a second one is built
    // from the same point.
    block->Kill();
    Step();
    auto* again = new FallingBlock(m_env.get(), point, point->GetSpawnPosition());
    qzEntity::AddChild(m_env->GetRootEntity(), again);
    // A block that finds no tile is dead at once, so being alive shows that the tile was there to
    // take. The cell then reads 0 again because the new block has taken it.
    EXPECT_FALSE(again->IsDead()) << "the kept tile came back before it was read";
    EXPECT_EQ(again->GetQuad().GetCode(), stone);
    EXPECT_EQ(TileCode(10), 0);
}

TEST_F(FallingBlockTest, ABlockWithoutATileOrLayerIsGoneAtOnce) {
    // Capturing has to begin before Build, because the blocks are created there and the missing
    // layer is logged at that moment.
    StartLogCapture();
    Build({Block(19, kRow), Node(OBJECTTYPE_FALLING_BLOCK, TileX(10) * 10.0f, NodeY(kRow), {{"LAYER", "nowhere"}})});
    const std::string log = StopLogCapture();
    EXPECT_TRUE(Objects<FallingBlock>(OBJECTTYPE_FALLING_BLOCK).empty());
    EXPECT_NE(log.find("nowhere"), std::string::npos);
    EXPECT_EQ(TileCode(10), fixture::TileCode(kStone)) << "a block of a missing layer leaves the tiles alone";
}

TEST_F(FallingBlockTest, AFallenBlockIsRemovedBelowTheViewAndAMirroredTileDrawsMirrored) {
    Build({Block(10, kRow), Block(16, kRow)});
    FallingBlock* plain = BlockAt(10);
    FallingBlock* mirrored = BlockAt(16);
    ASSERT_TRUE(plain && mirrored);
    EXPECT_LT(plain->GetQuad().GetFirstX(), 0.0f);
    EXPECT_GT(mirrored->GetQuad().GetFirstX(), 0.0f) << "x-flipped: the first corner lies right";
    StandOn(plain);
    ASSERT_TRUE(StepUntilStanding(plain));
    bool gone = false;
    // Taken before each step, as the block must not be read once it may have been removed. The
    // loop then asks BlockAt instead of using the old pointer.
    float lowest = 0.0f;
    for (int i = 0; i < 400 && !gone; ++i) {
        lowest = plain->GetPosition().y;
        Step();
        gone = BlockAt(10) == nullptr;
    }
    ASSERT_TRUE(gone);
    // The view's bottom edge is at -8 - 12 = -20; removal comes more than 2.4 below it.
    EXPECT_LT(lowest, -22.4f + 0.25f);
    // The last position seen may lie a little to either side of -20 - 2.4 = -22.4. A margin of
    // 0.25 covers one step of travel at up to 15 units a second.
    EXPECT_GT(lowest, -22.4f - 0.25f);
}

TEST_F(FallingBlockTest, APlayModeOnlyBlockOutsideItsModeTakesItsTileAwayAndIsGone) {
    const struct {
        const char* key;
        bool coop;
        bool exists;
    } rows[] = {{"SINGLE_ONLY", false, true}, {"SINGLE_ONLY", true, false}, {"COOP_ONLY", true, true},
                {"COOP_ONLY", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.key << (row.coop ? " in co-op" : " alone"));
        // No step follows the build, so whether the block exists is settled during Build and the
        // mode has to be set first.
        SessionManager::Get()->m_multiplayer = row.coop ? 1 : 0;
        Build({Block(10, kRow, {{row.key, "1"}})});
        EXPECT_EQ(BlockAt(10) != nullptr, row.exists);
        EXPECT_EQ(TileCode(10), 0) << "the tile is out of the layer either way";
    }
    // The singleton outlives this test, so co-op left on would reach the next one.
    SessionManager::Get()->m_multiplayer = 0;
}

}  // namespace falling_block_test
