/*
 * Runs destructible and falling blocks inside a simulated stage and checks how they answer hits,
 * break, respawn, fall, change palette and affect what stands near them. A test writes its
 * animation banks first, builds the stage, adds blocks by hand or from level nodes, then strikes
 * them and advances time with Step, one sixtieth of a second at a time. A strike or a requested
 * state shows its result after a following Step, so the step counts encode the timing under test.
 * Static state, namely the count of breaking puyos, the current world state and the random seed,
 * outlives a single block and has to be set or reset deliberately.
 */
#include "objects/DirtBlock.h"

#include <gtest/gtest.h>

#include <set>

#include "bosses/PlagueOstrelBoss.h"
#include "combat/AnimEffect.h"
#include "enemies/EnemyFixture.h"
#include "objects/HeroStageFixture.h"
#include "media/PaletteAnimComponent.h"
#include "enemies/ShadowKid.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzPlagueBossBanks.h"
#include "fixture/qzTowerHubBanks.h"
#include "qzPhysicsCharacter.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace dirt_block_test {

using fixture::AnbProperty;

// Every block bank: "idle", "cracked", "form" and the directions with a defence box of the block's square,
// a three-frame "break" whose burst box reaches the next block of a row, "noclimb" and "idleBirder".
fixture::AnbRecipe BlockBank(float half) {
    // One world unit is ten pixels here, and the last two sizes of a rectangle act as half
    // extents: a big block has px 16, so its defence box reaches 15 px, or 1.5 units, each way.
    // The tests that compare box sizes rely on that one pixel less than the square.
    const float px = half * 10.0f;
    const AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, -px, px - 1, px - 1, 0}};
    // The burst is 2.2 times the half square sideways: 35.2 px, or 3.52 units, for a big block. A
    // neighbour 3.2 units away has its defence box starting 1.7 units from the centre, so the
    // burst overlaps it and a chain can pass along a row.
    const AnbProperty burst{"attack_collision", fixture::kAnbProperty_Rect, {0, -px, 2.2f * px, px, 0}};
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    for (const char* name : {"idle", "cracked", "up", "left", "right", "default", "noclimb", "idleBirder"}) {
        bank.sequences.push_back({name, {{0, 0.1f, {defense}}}, {}});
    }
    bank.sequences.push_back({"form", {{0, 0.05f, {defense}}, {0, 0.05f, {defense}}}, {}});
    // Three frames of 0.05 s make a break of 0.15 s, or nine steps. The last frame carries no box,
    // so tests that read the burst's box must look within the first 0.1 s.
    bank.sequences.push_back({"break", {{0, 0.05f, {burst}}, {0, 0.05f, {burst}}, {0, 0.05f, {}}}, {}});
    return bank;
}

// Supplies a stage in which each block kind has a bank in both sizes, plus helpers to create, find
// and strike blocks. Tests needing other frames overwrite a bank before they call Build.
class DirtBlockTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        for (int32_t kind = 0; kind < DirtBlock::kKindCount; ++kind) {
            // Size 0 is the big block with a half square of 1.6 units, size 1 the small one with
            // 0.8.
            WriteBank(DirtBlock::BankOf(kind, 0), BlockBank(1.6f));
            WriteBank(DirtBlock::BankOf(kind, 1), BlockBank(0.8f));
        }
        // The counter is static and would carry over from an earlier test, which would upset the
        // checks on when the puyo loop ends.
        DirtBlock::s_breakingPuyos = 0;
    }
    void TearDown() override {
        HeroStageFixture::TearDown();
        // Reset after the base class has torn the stage down, so that nothing done to the counter
        // during that teardown reaches the next test.
        DirtBlock::s_breakingPuyos = 0;
    }
    // Replaces the stage with one made from the given nodes and solid rectangles, then runs one
    // step so that blocks placed by nodes are already present when a test calls Blocks. Without
    // solids no collision layer is added, and unsupported blocks have nothing to land on.
    void Build(std::vector<fixture::LevelNodeDesc> nodes, std::vector<fixture::LevelRectDesc> solids = {}) {
        fixture::LevelDesc level;
        level.spawnNodes = std::move(nodes);
        if (!solids.empty()) level.layers = {{"collision_hard1", 0x1, 0x2, solids}};
        BuildStage(level);
        Step();
    }
    // Creates a block with no spawn point and a fall argument of 0, and adds it to the root
    // without stepping. The caller can therefore still set fields, or read what construction alone
    // decided, before the block's first update.
    DirtBlock* Make(int32_t kind, int32_t size, const qzVec3& at) {
        auto* block = new DirtBlock(m_env.get(), nullptr, at, kind, size, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), block);
        return block;
    }
    // Looks only at direct children of the root and skips those already marked dead, so an empty
    // result means that no live block remains.
    std::vector<DirtBlock*> Blocks() const {
        std::vector<DirtBlock*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* block = dynamic_cast<DirtBlock*>(child); block && !block->IsDead()) out.push_back(block);
        });
        return out;
    }
    // Tests the state before each step, so a block already there costs no step. After the budget
    // is used up the state is read once more, and false means it was not reached at that point.
    bool RunUntilState(DirtBlock* block, int32_t state, int budget) {
        for (int i = 0; i < budget && block->GetState() != state; ++i) Step();
        return block->GetState() == state;
    }
    // Builds a hit that always points along positive x. The origin matters for one-way blocks,
    // which judge the side from it; the default is enough where only the attack kind counts.
    static HitInfo Hit(int32_t attackKind, float damage = 1.0f, const qzVec3& origin = qzVec3()) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = attackKind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.origin = origin;
        return hit;
    }
    // Delivers the hit straight to the block's combat component from the block's own centre,
    // without needing an overlap of shapes. It returns the response at once, while tests read the
    // resulting state after the next Step.
    static uint32_t Strike(DirtBlock* block, int32_t attackKind, float damage = 1.0f) {
        HitInfo hit = Hit(attackKind, damage, block->GetPosition());
        return block->m_combat.ReceiveHit(0, hit);
    }
};

// The factory builds a block at its node's spawn position, the node (x, y) lowered by 0.8.
TEST_F(DirtBlockTest, ABigBlockStandsUpRightOfItsNodeASmallOneOnIt) {
    Build({});
    const qzVec3 node(4.0f, 2.0f, 0.0f);
    const qzVec3 spawnAt = node - qzVec3(0.0f, 0.8f, 0.0f);
    // With the spawn position at (4, 1.2), a big dirt block is centred on (4.8, 2.8) and a small
    // one on (4, 2). Taking away the half squares 1.6 and 0.8 gives the same lower left corner,
    // (3.2, 1.2), for both.
    const struct { int32_t kind; int32_t size; qzVec3 centre; } cases[] = {
        {DirtBlock::kDirt, 0, node + qzVec3(0.8f, 0.8f, 0.0f)},
        {DirtBlock::kDirt, 1, node},
        {DirtBlock::kObsidian, 0, node + qzVec3(0.8f, 0.807f, 0.0f)},  // falling kinds stand 0.007 higher
        {DirtBlock::kObsidian, 1, node + qzVec3(0.0f, 0.007f, 0.0f)},
    };
    for (const auto& c : cases) {
        DirtBlock* block = Make(c.kind, c.size, spawnAt);
        EXPECT_NEAR(block->GetPosition().x, c.centre.x, 1e-4f) << "kind " << c.kind << " size " << c.size;
        EXPECT_NEAR(block->GetPosition().y, c.centre.y, 1e-4f) << "kind " << c.kind << " size " << c.size;
        // The cases share one spot, so each block is removed before the next is made.
        block->Kill();
        Step();
    }
}

TEST_F(DirtBlockTest, HitResponseByKindAndAttack) {
    Build({});
    // Each row is a kind, an attack kind and the exact response bits expected. The same attack can
    // give different answers by kind: attack 1 gives 0xa1 on dirt but 6 on a bomb block, which
    // gives 0x21 for attacks 6 and 7.
    const struct { int32_t kind; int32_t attack; uint32_t response; } cases[] = {
        {DirtBlock::kDirt, 1, 0xa1},     {DirtBlock::kDirt, 2, 0x2},       {DirtBlock::kDirt, 13, 0},
        {DirtBlock::kDirt, 11, 0},       {DirtBlock::kDirt, 32, 0},        {DirtBlock::kDirt, 28, 0},
        {DirtBlock::kBomb, 1, 6},        {DirtBlock::kBomb, 6, 0x21},      {DirtBlock::kBomb, 7, 0x21},
        {DirtBlock::kSand, 1, 0x81},     {DirtBlock::kDoubleDig, 1, 0x21}, {DirtBlock::kBubble, 1, 0x21},
        {DirtBlock::kBubble, 4, 0},      {DirtBlock::kPuyo, 13, 0xa1},     {DirtBlock::kSlash, 28, 0xa1},
        {DirtBlock::kTower, 1, 0},       {DirtBlock::kTowerNoClimb, 6, 0}, {DirtBlock::kGoo, 1, 0xa1},
    };
    for (const auto& c : cases) {
        // A fresh block for each row keeps a state change from one case out of the next, as the
        // response can depend on the state.
        DirtBlock* block = Make(c.kind, 0, qzVec3(0, 0, 0));
        Step();
        EXPECT_EQ(block->GetHitResponse(Hit(c.attack)), c.response) << "kind " << c.kind << " attack " << c.attack;
        block->Kill();
        Step();
    }
    // A bomb block breaks from a blast only while idle.
    DirtBlock* bomb = Make(DirtBlock::kBomb, 0, qzVec3(0, 0, 0));
    Step();
    // The cracked state has to be in force before the query: the same attack 6 that gave 0x21 on
    // the idle bomb block now gives 6.
    bomb->RequestState(DirtBlock::kStateCracked);
    Step();
    EXPECT_EQ(bomb->GetHitResponse(Hit(6)), 6u);
}

TEST_F(DirtBlockTest, OneWayBlockLeftBreaksOnlyFromTheLeftAndFlashesWhenBlocked) {
    Build({});
    DirtBlock* block = Make(DirtBlock::kOneWay, 0, qzVec3(0, 0, 0));
    // Set before the first step, as the direction is a property of the block and not of its kind.
    block->m_oneWayDir = DirtBlock::kDirLeft;
    Step();
    const qzVec3 p = block->GetPosition();  // half extents 1.6
    // The left edge lies 1.6 from the centre. An origin at -1.7 is beyond it and breaks the block,
    // while -1.5 is still inside the square and is merely blocked. In the last case the origin is
    // left of the block too, but 1.7 up is above the top edge, and that decides.
    EXPECT_EQ(block->GetHitResponse(Hit(1, 1.0f, p + qzVec3(-1.7f, 0.0f, 0.0f))), 0x21u);
    EXPECT_EQ(block->GetHitResponse(Hit(1, 1.0f, p + qzVec3(-1.5f, 0.0f, 0.0f))), 0x2u);
    EXPECT_EQ(block->GetHitResponse(Hit(1, 1.0f, p + qzVec3(2.0f, 0.0f, 0.0f))), 0x2u);
    EXPECT_EQ(block->GetHitResponse(Hit(1, 1.0f, p + qzVec3(-3.0f, 1.7f, 0.0f))), 0u) << "from above: ignored";
    HitInfo blocked = Hit(1, 1.0f, p + qzVec3(2.0f, 0.0f, 0.0f));
    block->m_combat.ReceiveHit(0, blocked);
    Step(2);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateCracked);
    ASSERT_NE(block->m_combat.m_pDefenseShape, nullptr);
    const uint32_t flashing = DirtBlock::kFlashingShapeFlag;
    // Comparing the masked value with the whole flag, and not with zero, requires each of its bits
    // to be set.
    EXPECT_EQ(block->m_combat.m_pDefenseShape->m_shapeFlags & flashing, flashing) << "the flash marks its defence shape";
    // Two steps have passed since the hit, so this makes eight, or 0.133 s, just past the 0.1 s
    // flash.
    Step(6);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateIdle) << "back after 0.1 s";
    EXPECT_EQ(block->m_combat.m_pDefenseShape->m_shapeFlags & flashing, 0u);
    EXPECT_TRUE(block->m_anim->IsSequence("default")) << "a one-way block keeps its sequence";
}

TEST_F(DirtBlockTest, DoubleDigCracksOnExactlyOneDamageAndBreaksOnTheNextOrOnTwo) {
    Build({});
    DirtBlock* block = Make(DirtBlock::kDoubleDig, 0, qzVec3(0, 0, 0));
    Step();
    // One point of damage equals the threshold for cracking, so the block survives. Two points,
    // used on the second block further down, skip the cracked state and go straight to breaking.
    Strike(block, 1, 1.0f);
    Step();
    EXPECT_EQ(block->GetState(), DirtBlock::kStateCracked);
    EXPECT_EQ(Plays(DirtBlock::kSoundCrack), 1);
    Step(2);  // 0.05 s into the bump: its peak, 0.2 along the hit
    EXPECT_NEAR(block->m_anim->m_localOffset.x, 0.2f, 0.02f);
    // Nine steps after the hit, 0.15 s, the bump must be over and the sprite exactly back on its
    // block, with no remainder left in the offset.
    Step(6);
    EXPECT_FLOAT_EQ(block->m_anim->m_localOffset.x, 0.0f);
    EXPECT_EQ(block->GetHitResponse(Hit(1)), 0xa1u) << "cracked: any hit breaks it";
    Strike(block, 1, 1.0f);
    Step();
    EXPECT_EQ(block->GetState(), DirtBlock::kStateBreak);

    // Placed well clear of the first block, which is breaking: a burst from there ends at x 4.32,
    // while this block's defence box starts at 9.3. Its state can thus come only from its own
    // strike.
    DirtBlock* strong = Make(DirtBlock::kDoubleDig, 0, qzVec3(10, 0, 0));
    Step();
    Strike(strong, 1, 2.0f);
    Step();
    EXPECT_EQ(strong->GetState(), DirtBlock::kStateBreak);
}

// A block whose node holds others (the level nests a reward under it) leaves a money poof in the stage.
TEST_F(DirtBlockTest, ABlockHoldingOtherNodesLeavesAPoofInTheStage) {
    WriteBank("effects/moneyPoof.anb", fixture::StillsBank({"small", "big"}));
    Build({Node(OBJECTTYPE_DIRT_BLOCK, 0, 0)});
    std::vector<DirtBlock*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    // Stands in for a level that nests another node under this one. The link is set before the
    // strike because the block looks at it when it breaks.
    blocks[0]->m_spawnPoint->m_linkTarget = 1;
    const auto poofs = [&] {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* effect = dynamic_cast<AnimEffect*>(child); effect && !effect->IsDead()) ++count;
        });
        return count;
    };
    // Counted relative to what is already in the stage, so that effects unrelated to the break do
    // not matter.
    const int before = poofs();
    Strike(blocks[0], 1);
    Step();
    EXPECT_EQ(poofs(), before + 1);
}

TEST_F(DirtBlockTest, ThreeDirtBlocksBrokenInOneFramePlayTheirSoundOnceAndLeave) {
    Build({Node(OBJECTTYPE_DIRT_BLOCK, 0, 0), Node(OBJECTTYPE_DIRT_BLOCK, 40, 0), Node(OBJECTTYPE_DIRT_BLOCK, 80, 0)});
    std::vector<DirtBlock*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    // All three are struck before any step, so their breaks start in the same frame and compete
    // for one sound.
    for (DirtBlock* block : blocks) Strike(block, 1);
    Step();
    EXPECT_EQ(Plays(115), 1);
    // The spawn point lets go as soon as breaking starts, although the block itself stays in the
    // stage until its animation ends. Code that goes through the point must not expect to find the
    // breaking block there.
    for (qzSpawnPoint* point : Points()) {
        EXPECT_EQ(point->m_record.m_state, static_cast<uint32_t>(kSpawnState_Gone)) << "released when breaking starts";
        EXPECT_EQ(point->m_entity, nullptr);
    }
    // Twelve steps are 0.2 s, enough for the 0.15 s break. The sound is counted again afterwards
    // to catch a late second play.
    Step(12);
    EXPECT_TRUE(Blocks().empty()) << "gone when the break has played";
    EXPECT_EQ(Plays(115), 1);
}

TEST_F(DirtBlockTest, ThreePuyosBreakInAChainAndTheLoopEndsWithTheLast) {
    Build({});
    DirtBlock* first = Make(DirtBlock::kPuyo, 0, qzVec3(0, 0, 0));
    // The row has a spacing of 3.2, within the burst's reach of 3.52. The third burst ends at x
    // 10.72 and the far block's defence box starts at 15.3, so the chain has to stop there.
    Make(DirtBlock::kPuyo, 0, qzVec3(3.2f, 0, 0));
    Make(DirtBlock::kPuyo, 0, qzVec3(6.4f, 0, 0));
    Make(DirtBlock::kPuyo, 0, qzVec3(16.0f, 0, 0));  // far away: stays
    Step();
    Strike(first, 1);
    Step(40);
    EXPECT_EQ(Blocks().size(), 1u) << "the chain broke the row and left the far block";
    // The loop and the end sound belong to the whole chain, not to a block: the shared counter
    // starts the one and, on returning to zero, allows the other.
    EXPECT_EQ(Plays(DirtBlock::kSoundPuyoLoop), 1);
    EXPECT_EQ(Plays(DirtBlock::kSoundPuyoEnd), 1);
    EXPECT_EQ(DirtBlock::s_breakingPuyos, 0u);
}

TEST_F(DirtBlockTest, ARespawningPuyoCountsItsBreakOutOnce) {
    Build({Node(OBJECTTYPE_PUYO_BLOCK, 0, 0, {{"respawn", "1"}})});
    DirtBlock* block = Blocks()[0];
    // The same object goes through both rounds, so a flag or count left over from the first break
    // would show up in the second.
    for (int round = 1; round <= 2; ++round) {
        Strike(block, 1);
        Step(20);
        EXPECT_EQ(block->GetState(), DirtBlock::kStateWait) << "round " << round;
        EXPECT_EQ(DirtBlock::s_breakingPuyos, 0u) << "round " << round;
        EXPECT_EQ(Plays(DirtBlock::kSoundPuyoEnd), round);
        // Together with the 20 steps before, this gives 80 steps, or 1.33 s, which has to cover
        // the 0.15 s break, the 1 s wait and the 0.1 s of forming.
        Step(60);
        EXPECT_EQ(block->GetState(), DirtBlock::kStateIdle) << "round " << round;
    }
}

TEST_F(DirtBlockTest, ARespawningBlockFormsAfterItsTimeButNotUnderAHero) {
    Build({Node(OBJECTTYPE_DIRT_BLOCK, 0, 0, {{"respawn", "3"}})});
    DirtBlock* block = Blocks()[0];
    Strike(block, 1);
    Step(12);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateWait);
    EXPECT_FALSE(block->IsDead());
    // The hero arrives while the block is waiting, after the break, and stands exactly where it
    // would form again.
    player_test::TestPlayer* hero = AddHero(block->GetPosition());
    Step(180);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateWait) << "3 s passed, but the hero stands in its square";
    EXPECT_EQ(Plays(DirtBlock::kSoundFormAgain), 0);
    // Once the square is free the block forms without starting its wait over: two steps are enough
    // for the sound, and eight more cover the 0.1 s of the form animation.
    hero->SetPosition(block->GetPosition() + qzVec3(10.0f, 0.0f, 0.0f));
    Step(2);
    EXPECT_EQ(Plays(DirtBlock::kSoundFormAgain), 1);
    Step(8);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateIdle);
    EXPECT_TRUE(block->IsAlive());
    // The defence mask is checked as well as the state, because a block that looks whole but has
    // no mask could not be hit again.
    EXPECT_EQ(block->m_combat.GetDefenseMask(), 4u);
}

TEST_F(DirtBlockTest, ObsidianWithoutSupportWobblesFallsAtFourteenAndLands) {
    // A floor under x 10..14 at y -6; the block stands on nothing at x 10.
    Build({}, {enemy_fixture::Solid(8.0f, -8.0f, 16.0f, -6.0f)});
    DirtBlock* block = Make(DirtBlock::kObsidian, 0, qzVec3(10.4f, 0.0f, 0.0f));
    Step(5);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateWobble) << "unsupported for 0.05 s";
    // This brings the total to 85 steps, or 1.417 s. The wobble began only after 0.05 s without
    // support, so its 1.4 s end near 1.45 s; the next six steps reach 1.517 s and cross that
    // point.
    Step(80);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateWobble);
    Step(6);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateFall) << "after 1.4 s of wobbling";
    const float y0 = block->GetPosition().y;
    Step(6);
    // Six steps at 14 units a second make a drop of 1.4 units.
    EXPECT_NEAR(y0 - block->GetPosition().y, 14.0f * 6.0f / 60.0f, 0.1f);
    Step(60);
    EXPECT_EQ(block->GetState(), DirtBlock::kStateIdle) << "landed";
    // The block comes to rest with its centre half a square above the floor: -6 + 1.6 = -4.4.
    EXPECT_NEAR(block->GetPosition().y, -6.0f + 1.6f, 0.05f);
}

// A falling block strikes with its defence box shrunk to 0.9 about the same centre, and only while it moves; a
// falling puyo that breaks bursts with the break frames' box instead.
TEST_F(DirtBlockTest, AFallingBlockStrikesWithNineTenthsOfItsSquareWhileItMoves) {
    Build({}, {enemy_fixture::Solid(-4.0f, -8.0f, 4.0f, -6.0f)});
    // Built directly instead of through Make, because the fall mode is a constructor argument that
    // Make fixes at 0.
    DirtBlock* block = new DirtBlock(m_env.get(), nullptr, qzVec3(0, 0, 0), DirtBlock::kDirt, 0, DirtBlock::kFallThrown);
    qzEntity::AddChild(m_env->GetRootEntity(), block);
    Step(3);
    ASSERT_NE(block->m_combat.m_pAttackShape->m_boxes[0], nullptr) << "made once the block has a defence box";
    EXPECT_EQ(block->m_combat.GetAttackMask(), 1u) << "falling";
    const float y = block->m_combat.m_pAttackShape->m_boxes[0]->m_centre.y;
    Step(3);
    // Falling more than 0.5 in three steps shows that the attack box is moved with the block each
    // frame and not left where it was made.
    EXPECT_LT(block->m_combat.m_pAttackShape->m_boxes[0]->m_centre.y, y - 0.5f) << "the box falls with the block";
    Step(60);
    EXPECT_EQ(block->m_combat.GetAttackMask(), 0u) << "at rest on the floor";
    // The attack box still exists at rest although its mask is 0, so the two can be compared. The
    // defence box has half extents of 1.5, which makes the attack box 1.35 each way.
    const qzBox* defence = block->m_combat.m_pDefenseShape->m_boxes[0];
    const qzBox* attack = block->m_combat.m_pAttackShape->m_boxes[0];
    ASSERT_NE(defence, nullptr);
    ASSERT_NE(attack, nullptr);
    EXPECT_NEAR(attack->m_centre.x, defence->m_centre.x, 1e-4f);
    EXPECT_NEAR(attack->m_centre.y, defence->m_centre.y, 1e-4f);
    EXPECT_NEAR(attack->m_halfExtents.x, 0.9f * 1.5f, 1e-4f);
    EXPECT_NEAR(attack->m_halfExtents.y, 0.9f * 1.5f, 1e-4f);

    // The floor ends at x 4, so this small puyo has nothing below it and is still falling when it
    // is struck. Its box is first 0.9 * 0.7 = 0.63 wide each way and then becomes the burst's
    // 1.76.
    DirtBlock* puyo = new DirtBlock(m_env.get(), nullptr, qzVec3(20, 0, 0), DirtBlock::kPuyo, 1, DirtBlock::kFallThrown);
    qzEntity::AddChild(m_env->GetRootEntity(), puyo);
    Step(3);
    ASSERT_NE(puyo->m_combat.m_pAttackShape->m_boxes[0], nullptr);
    EXPECT_NEAR(puyo->m_combat.m_pAttackShape->m_boxes[0]->m_halfExtents.x, 0.9f * 0.7f, 1e-4f);
    Strike(puyo, 1);
    // Two steps keep the break within its first frames, which still carry a burst box.
    Step(2);
    ASSERT_EQ(puyo->GetState(), DirtBlock::kStateBreak);
    ASSERT_NE(puyo->m_combat.m_pAttackShape->m_boxes[0], nullptr);
    EXPECT_NEAR(puyo->m_combat.m_pAttackShape->m_boxes[0]->m_halfExtents.x, 2.2f * 0.8f, 1e-4f) << "the burst's box";
}

TEST_F(DirtBlockTest, ObsidianFallingIntoADeathAreaDropsThroughAndIsGone) {
    fixture::LevelDesc level;
    level.layers = {{"collision_pit", 0x20, 0x2, {enemy_fixture::Solid(8.0f, -8.0f, 16.0f, -6.0f)}}};
    BuildStage(level);
    Step();
    DirtBlock* block = Make(DirtBlock::kObsidian, 0, qzVec3(10.4f, 0.0f, 0.0f));
    // After 100 steps the wobble is over, but the block has fallen for only about 0.2 s and is
    // still above the area, whose top is 6 units below its start.
    Step(100);
    ASSERT_EQ(block->GetState(), DirtBlock::kStateFall);
    ASSERT_TRUE(RunUntilState(block, DirtBlock::kStatePitFall, 120)) << "it never met the death area";
    const float y = block->GetPosition().y;
    // Ten steps at 14 a second are 2.33 units, so passing 2.0 proves that the area did not stop
    // it. Eight more steps make 0.3 s, past the 0.25 s after which it is removed.
    Step(10);
    EXPECT_LT(block->GetPosition().y, y - 2.0f) << "through the floor at 14 a second";
    Step(8);
    EXPECT_TRUE(Blocks().empty()) << "gone after 0.25 s";
}

TEST_F(DirtBlockTest, BreakableTypes) {
    // The argument is an object type from the level, not one of the block kinds used in the other
    // tests.
    EXPECT_TRUE(DirtBlock::IsBreakableBlockType(OBJECTTYPE_ONEWAY_BLOCK));
    EXPECT_TRUE(DirtBlock::IsBreakableBlockType(OBJECTTYPE_ENCHANTRESS_BLOCK));
    EXPECT_FALSE(DirtBlock::IsBreakableBlockType(OBJECTTYPE_DIRT_BLOCK_DOUBLE_TARGETABLE));
    EXPECT_FALSE(DirtBlock::IsBreakableBlockType(OBJECTTYPE_GOO_BLOCK));
}

// Dirt takes palette 147 in the ship and relic stages and 148 in the tower; the enchantress's blocks 102 (and
// 591 in the second form) and 101 while they form.
TEST_F(DirtBlockTest, BlockKindsTakeTheirPalettes) {
    LoadPalettes();
    Build({});
    const struct { int32_t kind; int32_t size; int32_t state; int32_t palette; } cases[] = {
        {DirtBlock::kDirt, 0, GAMESTATE_STRANDED_SHIP, 147},  {DirtBlock::kDirt, 1, GAMESTATE_RELIC_3, 147},
        {DirtBlock::kDirt, 0, GAMESTATE_CHALLENGE_25, 147},   {DirtBlock::kDirt, 0, GAMESTATE_TOWER_OF_END_1, 148},
        {DirtBlock::kDirt, 1, GAMESTATE_TOWER_OF_END_4, 148}, {DirtBlock::kEnchantress, 1, GAMESTATE_PLAINS, 102},
        {DirtBlock::kEnchantressEx, 1, GAMESTATE_PLAINS, 591},
    };
    for (const auto& c : cases) {
        // Set before the block is made, because the palette is read back without a step in between
        // and so must be chosen during creation.
        qzWorldManager::s_currentState = c.state;
        DirtBlock* block = Make(c.kind, c.size, qzVec3(0, 0, 0));
        // Without this check a palette that failed to load would be null and could match a sprite
        // that has none.
        ASSERT_NE(Palette(c.palette), nullptr);
        EXPECT_EQ(block->m_anim->m_sprite.m_palette, Palette(c.palette)) << "kind " << c.kind << " state " << c.state;
        block->Kill();
        Step();
    }
    qzWorldManager::s_currentState = GAMESTATE_PLAINS;
    DirtBlock* plain = Make(DirtBlock::kDirt, 0, qzVec3(0, 0, 0));
    EXPECT_NE(plain->m_anim->m_sprite.m_palette, Palette(147));
    EXPECT_NE(plain->m_anim->m_sprite.m_palette, Palette(148));

    DirtBlock* forming = Make(DirtBlock::kEnchantress, 0, qzVec3(10, 0, 0));
    // The rows above saw palette 102 on a small block before its first step. After a step a new
    // block of this kind is in its forming state, and the palette follows that state.
    Step();
    ASSERT_EQ(forming->GetState(), DirtBlock::kStateForm);
    EXPECT_EQ(forming->m_anim->m_sprite.m_palette, Palette(101));
    forming->RequestState(DirtBlock::kStateIdle);
    Step();
    EXPECT_EQ(forming->m_anim->m_sprite.m_palette, Palette(102)) << "idle again";
}

// The spectral block shimmers through seven blues of palette 460, 0.4 s each.
TEST_F(DirtBlockTest, ASpectralBlockShimmers) {
    LoadPalettes();
    Build({});
    DirtBlock* block = Make(DirtBlock::kSpectral, 0, qzVec3(0, 0, 0));
    ASSERT_NE(block->m_paletteAnim, nullptr);
    EXPECT_EQ(block->m_paletteAnim->GetEffectId(), 10);
    // Collects distinct palette textures. In 3 s at 0.4 s each about seven changes are due, and
    // asking for three leaves room for the exact timing.
    std::set<const qzTexture*> shown;
    for (int i = 0; i < 180; ++i) {
        Step();
        shown.insert(block->m_anim->m_sprite.m_palette);
    }
    EXPECT_GE(shown.size(), 3u) << "the colours change over three seconds";
    EXPECT_EQ(Make(DirtBlock::kDirt, 0, qzVec3(10, 0, 0))->m_paletteAnim, nullptr);
}

// The second form reads its attack from "attack_collision_ex"; a small black plague block's defence box is
// 1.3 times the square (and its sprite 1.005).
TEST_F(DirtBlockTest, TheSecondEnchantressFormAttacksWithItsOwnBoxAndTheBlackPlagueDefendsWider) {
    // The frames hold this box under the "_ex" name and none under "attack_collision", so a block
    // that reads the plain name finds nothing. Its 12 px give the half extent of 1.2 checked
    // below.
    const AnbProperty attackEx{"attack_collision_ex", fixture::kAnbProperty_Rect, {0, -8, 12, 8, 0}};
    const AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, -8, 7, 7, 0}};
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    for (const char* name : {"idle", "fireIntro", "fire", "fireOutro", "break", "form"}) {
        bank.sequences.push_back({name, {{0, 0.1f, {attackEx, defense}}}, {}});
    }
    // Written over the banks from SetUp for size 1 only, and before Build, so the small blocks
    // made below use these frames.
    WriteBank(DirtBlock::BankOf(DirtBlock::kEnchantress, 1), bank);
    WriteBank(DirtBlock::BankOf(DirtBlock::kEnchantressEx, 1), bank);
    WriteBank(DirtBlock::BankOf(DirtBlock::kPlague, 1), bank);
    WriteBank(DirtBlock::BankOf(DirtBlock::kBlackPlague, 1), bank);
    Build({});
    DirtBlock* first = Make(DirtBlock::kEnchantress, 1, qzVec3(0, 0, 0));
    DirtBlock* second = Make(DirtBlock::kEnchantressEx, 1, qzVec3(10, 0, 0));
    for (DirtBlock* block : {first, second}) block->RequestState(DirtBlock::kStateFireIntro);
    Step(2);
    ASSERT_NE(second->m_combat.m_pAttackShape, nullptr);
    const qzBox* ex = second->m_combat.m_pAttackShape->m_boxes[0];
    ASSERT_NE(ex, nullptr) << "the second form's attack box";
    EXPECT_NEAR(ex->m_halfExtents.x, 1.2f, 1e-4f);
    EXPECT_EQ(first->m_combat.m_pAttackShape->m_boxes[0], nullptr) << "the first form has no such box";

    DirtBlock* plague = Make(DirtBlock::kPlague, 1, qzVec3(-10, 0, 0));
    DirtBlock* black = Make(DirtBlock::kBlackPlague, 1, qzVec3(15, 0, 0));
    Step(12);
    ASSERT_NE(plague->m_combat.m_pDefenseShape->m_boxes[0], nullptr);
    ASSERT_NE(black->m_combat.m_pDefenseShape->m_boxes[0], nullptr);
    EXPECT_NEAR(plague->m_combat.m_pDefenseShape->m_boxes[0]->m_halfExtents.x, 0.7f, 1e-4f);
    // The defence box is scaled by the sprite as well as by its own factor: 0.7 * 1.3 * 1.005 is
    // about 0.915.
    EXPECT_NEAR(black->m_combat.m_pDefenseShape->m_boxes[0]->m_halfExtents.x, 0.7f * 1.3f * 1.005f, 1e-4f);
}

// A big plague block's burst tells the alchemist boss (its lights flash); in the tower the burst stops reaching
// out after 0.3 s, on the stage it lasts its whole animation.
TEST_F(DirtBlockTest, ABigPlagueBlockFlashesTheAlchemistAndBurstsBrieflyInHisTower) {
    fixture::AnbRecipe burst;
    burst.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    // Twelve frames of 0.05 s last 0.6 s, so the explosion is still playing at the moment the 0.3
    // s limit is checked.
    burst.sequences.push_back({"break", std::vector<fixture::AnbFrame>(12, fixture::AnbFrame{0, 0.05f, {}}), {}});
    WriteBank("effects/explosionPurple.anb", burst);
    WriteBank(fixture::kPlagueBossBank, fixture::PlagueBossRecipe());
    Build({});
    for (int32_t mode : {PlagueOstrelBoss::kModeStage, PlagueOstrelBoss::kModeTower}) {
        SCOPED_TRACE(mode == PlagueOstrelBoss::kModeTower ? "tower" : "stage");
        auto* boss = new PlagueOstrelBoss(m_env.get(), nullptr, qzVec3(0, 20, 0), mode);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        DirtBlock* block = Make(DirtBlock::kPlague, 0, qzVec3(30, 0, 0));
        block->m_cullMode = 0;  // the tower's boss moves the view away
        // The block must be idle before the strike, and the boss's flash is checked while still
        // off, so that the later flash can be put down to the burst.
        ASSERT_TRUE(RunUntilState(block, DirtBlock::kStateIdle, 30));
        EXPECT_FALSE(boss->m_bLightFlash);
        Strike(block, 6);
        Step();
        ASSERT_EQ(block->GetState(), DirtBlock::kStateBreak);
        EXPECT_TRUE(boss->m_bLightFlash) << "told of the burst";
        EXPECT_EQ(block->m_combat.GetAttackMask(), 13u);
        // Counted from the strike this is step 15, or 0.25 s; the six steps after it reach 0.35 s.
        // The two checks thus lie on either side of the 0.3 s limit.
        Step(14);
        EXPECT_EQ(block->m_combat.GetAttackMask(), 13u) << "before 0.3 s";
        Step(6);
        ASSERT_EQ(block->GetState(), DirtBlock::kStateBreak);
        EXPECT_EQ(block->m_combat.GetAttackMask(), mode == PlagueOstrelBoss::kModeTower ? 0u : 13u) << "after 0.3 s";
        for (qzEntity* entity : {static_cast<qzEntity*>(boss), static_cast<qzEntity*>(block)}) {
            // Either entity may have left the stage by itself, so the pointer is looked up in the
            // list before it is used. Clearing both leaves the next mode with a single boss to
            // notify.
            if (IsListed(entity)) entity->Kill();
        }
        Step();
    }
}

// A breaking spectral block lets out 2 + a draw % 3 shadow kids: after Seed(1) the first draw, 575746804, gives
// three. The first stands right of the block by the second draw, 519702369, as a fraction of [-0.2, 1.6]: 0.2356,
// and is thrown to the right; the others stand left of it and are thrown to the left.
TEST_F(DirtBlockTest, ABreakingSpectralBlockLetsOutShadowKids) {
    WriteBank(fixture::kShadowKidBank, fixture::ShadowKidRecipe());
    Build({});
    DirtBlock* block = Make(DirtBlock::kSpectral, 0, qzVec3(0, 0, 0));
    Step();
    const qzVec3 at = block->GetPosition();
    Strike(block, 1);
    // Seeded after the strike and directly before the step in which the block breaks, so that its
    // draws are the first of the sequence. 575746804 % 3 is 1, which gives 2 + 1 = 3 kids; an
    // extra draw in between would shift the count and the positions.
    g_random.Seed(1);
    Step();
    ASSERT_EQ(block->GetState(), DirtBlock::kStateBreak);
    std::vector<ShadowKid*> kids;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (auto* kid = dynamic_cast<ShadowKid*>(child)) kids.push_back(kid);
    });
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_TRUE(kids[0]->IsFacingRight());
    EXPECT_GE(kids[0]->GetBody()->GetVelocity().x, 0.0f);
    // The later kids use the mirrored range: from 1.6 left of the block's centre to 0.2 right of
    // it.
    for (size_t i = 1; i < kids.size(); ++i) {
        EXPECT_TRUE(kids[i]->IsFacingLeft()) << "kid " << i;
        EXPECT_LE(kids[i]->GetBody()->GetVelocity().x, 0.0f) << "kid " << i;
        EXPECT_LE(kids[i]->GetPosition().x, at.x + 0.2f) << "kid " << i;
        EXPECT_GE(kids[i]->GetPosition().x, at.x - 1.6f) << "kid " << i;
    }
    for (ShadowKid* kid : kids) {
        EXPECT_NEAR(kid->GetPosition().y, at.y, 1.6f);
        EXPECT_EQ(kid->m_spawnPoint, nullptr);
        EXPECT_GE(kid->GetBody()->GetVelocity().y, 8.0f);
        EXPECT_LE(kid->GetBody()->GetVelocity().y, 12.0f);
    }
    // The kids were made during the block's update, and they are checked for the launched state
    // only after a further step.
    Step();
    for (ShadowKid* kid : kids) EXPECT_EQ(kid->GetState(), ShadowKid::kStateLaunched);
}

}  // namespace dirt_block_test
