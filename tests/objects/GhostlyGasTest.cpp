/*
 * Drives a gas block through its cycle on a small built stage: solid, gone after a strike, puffed
 * if the empty spot is struck, then forming and solid again. SetUp writes the sprite bank, Build
 * places one block, Strike hands it a hit and FramesUntil counts the steps to a state. Durations
 * are checked as frame counts at 60 a second, give or take two. Further cases cover the rotation
 * key and the frame counter that the blocks of a stage share.
 */
#include "objects/GhostlyGas.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzGooGasBanks.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace ghostly_gas_test {

class GhostlyGasTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kGasBlockBank, fixture::GasBlockRecipe());
    }
    // Returns null unless the stage holds exactly one block, so a test has to assert the result
    // before using it. The step is needed to spawn the block from its node.
    GhostlyGas* Build(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_GHOSTLY_GAS, 40, -40, std::move(keys))};
        BuildStage(level);
        Step();
        const std::vector<GhostlyGas*> blocks = Objects<GhostlyGas>(OBJECTTYPE_GHOSTLY_GAS);
        return blocks.size() == 1 ? blocks[0] : nullptr;
    }
    // The hit goes straight to the combat part, so nothing has to overlap the block. The tests
    // step once before they read the new state.
    static void Strike(GhostlyGas* gas, int32_t attackKind = 1) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = attackKind;
        gas->m_combat.ReceiveHit(0, hit);
    }
    // Frames until the block is in the state, or -1 past the budget.
    int FramesUntil(GhostlyGas* gas, int32_t state, int budget) {
        for (int i = 0; i < budget; ++i) {
            Step();
            if (gas->GetState() == state) return i + 1;
        }
        return -1;
    }
};

TEST_F(GhostlyGasTest, AStruckBlockBurstsAndIsSolidAgainAfterItsRespawnTimeAndItsForming) {
    GhostlyGas* gas = Build();
    ASSERT_NE(gas, nullptr);
    Step();
    EXPECT_EQ(gas->m_combat.GetAttackMask(), GhostlyGas::kStrikesHeroes);
    EXPECT_FALSE(gas->m_breakAnim->m_visible);
    EXPECT_EQ(gas->GetHitResponse(HitInfo()), 0x40081u);
    for (int32_t ignored : {28, 29}) {
        HitInfo hit;
        hit.desc.attackKind = ignored;
        EXPECT_EQ(gas->GetHitResponse(hit), 0u) << ignored;
    }

    Strike(gas);
    EXPECT_EQ(gas->m_combat.m_health, 1.0f) << "the block never loses health";
    Step();
    ASSERT_EQ(gas->GetState(), GhostlyGas::kState_Gone);
    EXPECT_EQ(Plays(GhostlyGas::kSoundBurst), 1);
    EXPECT_TRUE(gas->m_breakAnim->m_visible);
    EXPECT_TRUE(gas->m_breakAnim->IsSequence("break"));
    EXPECT_EQ(gas->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(gas->m_combat.GetDefenseMask(), 0u) << "the empty spot cannot be struck at once";
    Step(6);
    EXPECT_EQ(gas->m_combat.GetDefenseMask(), GhostlyGas::kStruckByHeroes) << "after 0.1 s it can";
    Step(30);
    EXPECT_FALSE(gas->m_breakAnim->m_visible) << "hidden once the burst has played";

    // 2.0 s in all, then "form" (0.3 s).
    const int forming = FramesUntil(gas, GhostlyGas::kState_Forming, 300);
    // The frames stepped since the strike are 1 + 6 + 30 = 37. With those counted here they make
    // 2.0 s x 60 = 120, so the respawn time includes the burst and the 0.1 s in which the spot
    // cannot be struck.
    EXPECT_NEAR(37 + forming, 120, 2);
    EXPECT_EQ(Plays(GhostlyGas::kSoundForm), 1);
    const int solid = FramesUntil(gas, GhostlyGas::kState_Solid, 60);
    EXPECT_NEAR(solid, 18, 2);
    EXPECT_EQ(gas->m_combat.GetAttackMask(), GhostlyGas::kStrikesHeroes);
}

TEST_F(GhostlyGasTest, ABankWithFewerFramesThanTheSharedCounterCyclesWithinThem) {
    fixture::AnbRecipe recipe = fixture::GasBlockRecipe();
    // Replaces the bank from SetUp before Build uses it. With two frames against a counter of four
    // values, an index taken straight from the counter would reach 2 and 3.
    recipe.sequences[0] = fixture::StillAnbSequence("idle", 2);
    WriteBank(fixture::kGasBlockBank, recipe);
    GhostlyGas* gas = Build();
    ASSERT_NE(gas, nullptr);
    ASSERT_TRUE(gas->m_anim->IsSequence("idle"));
    bool shown[2] = {};
    for (int frame = 0; frame < 64; ++frame) {  // the counter runs 0 to 3 twice
        Step();
        const uint32_t index = gas->m_anim->GetFrameIndex();
        ASSERT_LT(index, 2u) << "frame " << frame;
        gas->m_anim->GetFrameImageIndex();
        shown[index] = true;
    }
    EXPECT_TRUE(shown[0] && shown[1]);
}

TEST_F(GhostlyGasTest, ARotationThatIsNoNumberOrPastAnyTurnLeavesTheBlockUnturned) {
    // Converting a NaN or a float this large to a 32-bit integer is undefined in C++, so such
    // values must be turned away before any conversion.
    for (const char* rotation : {"nan", "1e20", "-1e20"}) {
        GhostlyGas* gas = Build({{"rotation", rotation}});
        ASSERT_NE(gas, nullptr) << rotation;
        EXPECT_EQ(gas->m_anim->m_rotation, 0.0f) << rotation;
        EXPECT_EQ(gas->m_anim->m_localOffset.y, 0.0f) << rotation;
    }
}

TEST_F(GhostlyGasTest, StrikingTheEmptySpotKeepsTheBlockAway) {
    GhostlyGas* gas = Build({{"respawn", "1.0"}});
    ASSERT_NE(gas, nullptr);
    Step();
    Strike(gas);
    Step();
    ASSERT_EQ(gas->GetState(), GhostlyGas::kState_Gone);
    // Each round lasts 31 frames, so the five take 155, far past the 1.0 s respawn time of 60
    // frames. The block stays away because every strike starts a new puff and a new wait.
    for (int i = 0; i < 5; ++i) {
        Step(30);
        Strike(gas);
        Step();
        EXPECT_EQ(gas->GetState(), GhostlyGas::kState_Puffed);
        EXPECT_EQ(gas->m_combat.GetDefenseMask(), 0u);
        EXPECT_TRUE(gas->m_anim->IsSequence("destroyedHit"));
    }
    EXPECT_EQ(Plays(GhostlyGas::kSoundBurst), 6) << "every puff sounds";
    // After the puff (0.3 s) the wait is 0.45 s shorter, and no second burst is shown.
    const int gone = FramesUntil(gas, GhostlyGas::kState_Gone, 60);
    EXPECT_NEAR(gone, 18, 2);
    EXPECT_FALSE(gas->m_breakAnim->m_visible);
    EXPECT_EQ(Plays(GhostlyGas::kSoundBurst), 6);
    const int forming = FramesUntil(gas, GhostlyGas::kState_Forming, 120);
    // (1.0 - 0.45) s x 60 = 33 frames, counted from the end of the puff.
    EXPECT_NEAR(forming, 33, 2);
}

TEST_F(GhostlyGasTest, TheRotationTurnsTheSpriteInQuarterTurns) {
    // The offsets make the sprite turn about a point 0.8 above its origin: the point minus its
    // turned self. For -pi/2, (0, 0.8) turns to (0.8, 0), and the difference is (-0.8, 0.8). A
    // value of 5 gives no turn.
    const struct {
        const char* rotation;
        float angle, x, y;
    } rows[] = {{"1", -1.5707964f, -0.8f, 0.8f}, {"2", 3.1415927f, 0.0f, 1.6f}, {"3", 1.5707964f, 0.8f, 0.8f},
                {"5", 0.0f, 0.0f, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rotation);
        GhostlyGas* gas = Build({{"rotation", row.rotation}});
        ASSERT_NE(gas, nullptr);
        EXPECT_FLOAT_EQ(gas->m_anim->m_rotation, row.angle);
        EXPECT_FLOAT_EQ(gas->m_anim->m_localOffset.x, row.x);
        EXPECT_FLOAT_EQ(gas->m_anim->m_localOffset.y, row.y);
        EXPECT_FLOAT_EQ(gas->m_breakAnim->m_rotation, 0.0f) << "the burst is not turned";
    }
}

TEST_F(GhostlyGasTest, BlocksBuiltAtDifferentTimesShowTheSameFrame) {
    GhostlyGas* first = Build();
    ASSERT_NE(first, nullptr);
    Step(11);
    // Made without a node and 11 steps after Build returned, so frame timing kept per block would
    // differ between the two.
    auto* second = new GhostlyGas(m_env.get(), nullptr, qzVec3(10.0f, 0.0f, 0.0f), LevelObject::kUnitScale);
    qzEntity::AddChild(m_env->GetRootEntity(), second);
    for (int i = 0; i < 40; ++i) {
        Step();
        if (i < 2) continue;  // the new block's first state takes a frame
        ASSERT_EQ(second->m_anim->GetFrameIndex(), first->m_anim->GetFrameIndex()) << i;
        ASSERT_FLOAT_EQ(second->m_anim->GetFrameTime(), first->m_anim->GetFrameTime()) << i;
    }
    // The frames do step, following the stage's counter.
    EXPECT_EQ(first->m_anim->GetFrameIndex(), uint32_t(m_env->m_animPhase8));
}

}  // namespace ghostly_gas_test
