// The polar boss's props: the thrown ice and icicles, the arena's snow blocks, the stone pillars, the snowballs
// and the flying spade.
#include <gtest/gtest.h>

#include "bosses/BossFixture.h"
#include "bosses/PolarIceBall.h"
#include "bosses/PolarOstrelBoss.h"
#include "bosses/PolarPillar.h"
#include "bosses/PolarSnowFall.h"
#include "bosses/PolarSnowball.h"
#include "bosses/TolvinSpin.h"
#include "combat/AnimEffect.h"
#include "combat/DepenetrationListener.h"
#include "combat/Debris.h"
#include "fixture/qzPolarOstrelBanks.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"

namespace polar_ostrel_props_test {

using Block = PolarSnowFall;
constexpr float kRight = 40.0f, kTop = 24.0f;

// Most props are added straight to the root and observed alone. Tests about slots or the pillars'
// landing build a boss first, because the blocks are then reached by slot number through him.
// Campaign 2 gives the hard variant with its 38 slots.
class PolarOstrelPropsTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(0);
        for (const auto& bank : fixture::PolarOstrelBanks()) WriteBank(bank.first, bank.second);
        Arena();
    }
    // One room 40 x 24 on a floor at y 0, walls beyond its sides.
    void Arena() {
        LoadKitArena({},
                     {enemy_fixture::Solid(-20.0f, -4.0f, 60.0f, 0.0f), enemy_fixture::Solid(-24.0f, -4.0f, 0.0f, 40.0f),
                      enemy_fixture::Solid(kRight, -4.0f, 64.0f, 40.0f)},
                     {enemy_fixture::Solid(0.0f, 0.0f, kRight, kTop)}, qzVec3(20.0f, 12.0f, 0.0f));
    }
    // Returns the pointer it was given, with its own type, so a test can create and keep a prop in
    // one line. Where a prop may vanish during the test, a qzEntityRef is taken as well, since the
    // plain pointer says nothing about that.
    template <typename T>
    T* Add(T* object) {
        qzEntity::AddChild(m_env->GetRootEntity(), object);
        return object;
    }
    // A boss at the room's right, his 26 (38 hard) snow blocks along its floor.
    PolarOstrelBoss* Boss() { return Add(new PolarOstrelBoss(m_env.get(), nullptr, qzVec3(34.0f, 1.8f, 0.0f))); }
    // The flag fixed to false here is the round-table one; the test for that kind of block
    // constructs its own.
    Block* StageBlock(float x, bool hard = false) {
        return Add(new Block(m_env.get(), qzVec3(x, 3.2f, 0.0f), false, hard));
    }
    static HitInfo Strike(int32_t kind, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
    // Zero means that the top belongs to no collision category and so carries nobody.
    static uint32_t TopCategory(const Block* block) { return block->m_pTop->GetCategoryBits(); }
};

TEST_F(PolarOstrelPropsTest, AnUnarmedIceBallIsHarmlessUntouchableYetFliesAndBreaksOutOfView) {
    auto* ball = Add(new PolarIceBall(m_env.get(), qzVec3(20.0f, 4.0f, 0.0f), qzVec3(30.0f, 10.0f, 0.0f),
                                      PolarIceBall::kKindBall, false));
    // Get() turns null once the ball is gone, whereas the plain pointer must not be used any more
    // after that.
    qzEntityRef alive(ball);
    Frames(2);
    EXPECT_EQ(ball->m_core.GetAttackMask(), 0u);
    EXPECT_EQ(ball->m_core.GetDefenseMask(), 0u);
    // At 30 units a second two frames cover about 1.0, so the ball should be near 21; 20.5 leaves
    // room for a shorter first step.
    EXPECT_GT(ball->GetPosition().x, 20.5f) << "it flies";
    ASSERT_TRUE(RunUntil([&] { return !alive.Get(); }, 120)) << "gone once out of view";

    // The armed counterpart shows that the zero masks above come from the last argument and not
    // from the kind of ice.
    auto* armed = Add(new PolarIceBall(m_env.get(), qzVec3(20.0f, 4.0f, 0.0f), qzVec3(), PolarIceBall::kKindBall, true));
    Frames(1);
    EXPECT_EQ(armed->m_core.GetAttackMask(), 1u);
    EXPECT_EQ(armed->m_core.GetDefenseMask(), 4u);
}

TEST_F(PolarOstrelPropsTest, ADownwardStrikePassesThroughIceExceptForTheCrownedHero) {
    // The response and the breaking are separate rules. Kind 4 gets no response in campaign 0 but
    // breaks the ball in campaign 3. Kind 26 breaks a ball yet leaves an icicle whole although the
    // icicle does respond, and kind 5 breaks that icicle.
    const struct {
        uint32_t campaign;
        int32_t kind;
        int32_t ballKind;
        uint32_t response;
        bool breaks;
    } rows[] = {{0, 4, PolarIceBall::kKindBall, 0u, false}, {3, 4, PolarIceBall::kKindBall, 1u, true},
                {0, 26, PolarIceBall::kKindBall, 1u, true}, {0, 26, PolarIceBall::kKindIcicle, 1u, false},
                {0, 5, PolarIceBall::kKindIcicle, 1u, true}, {0, 28, PolarIceBall::kKindBall, 0u, false}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        auto* ice = Add(new PolarIceBall(m_env.get(), qzVec3(20.0f, 12.0f, 0.0f), qzVec3(), row.ballKind, true));
        Frames(8);  // past the 0.1 s a fresh ball shrugs hits off
        EXPECT_EQ(ice->GetHitResponse(Strike(row.kind)), row.response) << row.campaign << " kind " << row.kind;
        HitInfo hit = Strike(row.kind);
        // Called even when the response was 0, so OnKilled has to refuse the break on its own
        // account.
        ice->OnKilled(hit);
        Frames(1);
        EXPECT_EQ(ice->GetState() == PolarIceBall::kStateBroken, row.breaks) << row.campaign << " kind " << row.kind;
        // Removed by hand, because in half of the rows the ice survives and would otherwise still
        // be around for the next one.
        ice->m_flags |= kEntityFlag_Dead;
        Frames(1);
    }
}

TEST_F(PolarOstrelPropsTest, AnIceBallThatHitsAHeroBreaksAndIsGoneATenthOfASecondLater) {
    auto* ball = Add(new PolarIceBall(m_env.get(), qzVec3(20.0f, 12.0f, 0.0f), qzVec3(), PolarIceBall::kKindBall, true));
    qzEntityRef alive(ball);
    Frames(1);
    // A null target is enough here: a ball breaks on a landed attack whoever was struck.
    ball->OnAttackLanded(nullptr, 1);
    Frames(1);
    EXPECT_EQ(ball->GetState(), PolarIceBall::kStateBroken);
    EXPECT_EQ(ball->m_core.GetAttackMask(), 0u);
    // Five frames after the hit about 0.083 s have passed, less than the tenth of a second; four
    // more make it 0.15 s, and the ball has to be gone.
    Frames(4);
    EXPECT_TRUE(alive.Get()) << "not yet";
    Frames(4);
    EXPECT_FALSE(alive.Get());
}

TEST_F(PolarOstrelPropsTest, OnlyAnIntactBlockWithoutAPillarCanBeDug) {
    Block* free = StageBlock(8.0f);
    Block* held = StageBlock(11.2f);
    Frames(1);
    // The block's own address serves as a dummy. Only its being non-null matters, and nothing may
    // follow it as a real pillar, so it is cleared again at the end of the test.
    held->m_pPillar = reinterpret_cast<PolarPillar*>(held);  // any pillar standing on it
    EXPECT_FALSE(held->Dig(false, false, false, 0));
    EXPECT_TRUE(free->Dig(false, false, false, 0));
    Frames(1);
    EXPECT_EQ(free->GetState(), Block::kStateDug);
    EXPECT_FALSE(free->Dig(false, false, false, 0)) << "not intact";
    held->m_pPillar = nullptr;
}

TEST_F(PolarOstrelPropsTest, ADugBlocksTopStaysSolidForItsTimeThenCarriesNoOne) {
    for (const bool hard : {false, true}) {
        // The plain block from the first pass is still there, so the hard one is placed well away
        // from it.
        Block* block = StageBlock(hard ? 16.0f : 8.0f, hard);
        Frames(1);
        EXPECT_EQ(TopCategory(block), Block::kTopCategory);
        ASSERT_TRUE(block->Dig(true, false, false, 0));
        Frames(1);
        const float solid = hard ? Block::kHardSolidTime : Block::kSolidTime;
        // Stops on the first frame inside the last 0.03 s of the solid time. The three frames that
        // follow add 0.05 s, which carries the block past the limit by at least 0.02 s.
        ASSERT_TRUE(RunUntil([&] { return block->m_stateMachine.GetStateTime() > solid - 0.03f; }, 60));
        EXPECT_EQ(TopCategory(block), Block::kTopCategory) << (hard ? "hard" : "plain") << ": still solid";
        Frames(3);
        EXPECT_EQ(TopCategory(block), 0u) << (hard ? "hard" : "plain");
    }
}

TEST_F(PolarOstrelPropsTest, AFreshBlockShowsItsCoverAndARefillItsIceWithTheLandingSound) {
    Block* block = StageBlock(8.0f);
    Frames(1);
    EXPECT_TRUE(block->m_pAnim->IsSequence("bossCover"));
    EXPECT_EQ(block->m_sound.GetEvents().GetSize(), 0u) << "silent";
    // Unlike the plain digs, which pass false and 0, this one sets the second flag and a count of
    // 2, and the dug snow is thrown as ice balls.
    ASSERT_TRUE(block->Dig(false, true, false, 2));
    Frames(1);
    EXPECT_FALSE(Live<PolarIceBall>().empty()) << "the dug snow flies off";
    block->Refill();
    // Refill only begins the process: an icicle has to fall and land before the block counts as
    // intact again, hence the long limit.
    ASSERT_TRUE(RunUntil([&] { return block->IsIntact(); }, 60 * 5));
    EXPECT_TRUE(block->m_pAnim->IsSequence("onSpikes"));
    EXPECT_EQ(TopCategory(block), Block::kTopCategory);
    EXPECT_GT(block->m_sound.GetEvents().GetSize(), 0u);
}

TEST_F(PolarOstrelPropsTest, AnIcicleStruckOutOfTheAirReturnsItsBlockToDugWithoutAPuff) {
    Block* block = StageBlock(8.0f);
    Frames(1);
    ASSERT_TRUE(block->Dig(false, false, false, 0));
    Frames(1);
    block->Refill();
    ASSERT_TRUE(RunUntil([&] { return block->Ice() != nullptr; }, 60));
    PolarIceBall* icicle = block->Ice();
    EXPECT_TRUE(icicle->m_armed) << "a later icicle is armed";
    // Waits out the first 0.1 s, during which fresh ice shrugs hits off.
    Frames(8);
    // Counted just before the hit, so that the difference is what the strike alone produced. Four
    // pieces belong to the icicle; any more would mean that the block had puffed as well.
    const size_t puffs = Live<Debris>().size();
    HitInfo hit = Strike(5);
    icicle->OnKilled(hit);
    Frames(2);
    EXPECT_EQ(block->GetState(), Block::kStateDug);
    EXPECT_EQ(Live<Debris>().size(), puffs + 4u) << "only the icicle's own puff";
}

TEST_F(PolarOstrelPropsTest, RoundTableBlocksStartEmptyAndTheirFirstIciclesAreUnarmed) {
    auto* block = Add(new Block(m_env.get(), qzVec3(8.0f, 3.2f, 0.0f), true, false));
    // Refill is not called: a round-table block starts without snow and drops its first icicle by
    // itself.
    ASSERT_TRUE(RunUntil([&] { return block->Ice() != nullptr; }, 60));
    EXPECT_FALSE(block->Ice()->m_armed);
    ASSERT_TRUE(RunUntil([&] { return block->IsIntact(); }, 60 * 5));
    EXPECT_TRUE(block->m_pAnim->IsSequence("onSpikesRoundTable"));
    ASSERT_TRUE(block->Dig(false, false, false, 0));
    // Waits until the spikes under the dug block are active before refilling. The icicle that
    // comes next is no longer the block's first, so it must be armed.
    ASSERT_TRUE(RunUntil([&] { return block->m_pSpikes->GetCategoryBits() == Block::kSpikeCategory; }, 60));
    block->Refill();
    ASSERT_TRUE(RunUntil([&] { return block->Ice() != nullptr; }, 60));
    EXPECT_TRUE(block->Ice()->m_armed);
}

TEST_F(PolarOstrelPropsTest, APillarLandsOnAnIntactBlockFallsThroughADugOneAndHurtsOnlyWhileFalling) {
    Campaign(2);
    PolarOstrelBoss* boss = Boss();
    Frames(1);
    // Slot 5 stays intact; slots 9 to 12 are dug out (the pillar's edges reach over its two slots' neighbours).
    for (int32_t slot = 9; slot <= 12; ++slot) ASSERT_TRUE(boss->Block(slot)->Dig(false, false, false, 0));
    // A dug top stays solid for a while, so time has to pass before the pillars fall, or the
    // second could come to rest on a top that is due to vanish.
    Frames(30);
    // 1.6 * 5 + 0.8 = 8.8 lies halfway between 8.0 and 9.6, the offsets of slots 5 and 6, so the
    // pillar rests on both. The other one stands at 16.8, between slots 10 and 11.
    boss->SpawnPillar(0, boss->m_snowOrigin + qzVec3(1.6f * 5 + 0.8f, 12.0f, 0.0f), 0, 5);
    boss->SpawnPillar(1, boss->m_snowOrigin + qzVec3(1.6f * 10 + 0.8f, 12.0f, 0.0f), 0, 10);
    PolarPillar* onSnow = boss->Pillar(0);
    PolarPillar* onFloor = boss->Pillar(1);
    Frames(1);
    EXPECT_EQ(onSnow->m_core.GetAttackMask(), 1u) << "falling, it hurts";
    ASSERT_TRUE(RunUntil([&] {
        return onSnow->GetState() == PolarPillar::kStateStanding && onFloor->GetState() == PolarPillar::kStateStanding;
    }, 60 * 4));
    // The underside is the box's centre less its half height. On snow it should be at 1.6, the
    // block's centre at 0.8 plus the 0.8 up to its top; through the hole it should be at the
    // floor's 0.
    const float snowBottom = onSnow->GetBox().m_centre.y - onSnow->m_halfExtents.y;
    const float floorBottom = onFloor->GetBox().m_centre.y - onFloor->m_halfExtents.y;
    EXPECT_NEAR(snowBottom, 1.6f, 0.1f) << "on the snow";
    EXPECT_FLOAT_EQ(boss->Block(5)->GetPosition().y, 0.8f) << "a block's centre lies 0.8 above the arena's bottom";
    EXPECT_NEAR(floorBottom, 0.0f, 0.1f) << "through the hole to the floor";
    EXPECT_EQ(onSnow->m_core.GetAttackMask(), 0u);
    // The blocker record belongs to the fall only; a standing pillar has to be off the list.
    EXPECT_FALSE(onSnow->IsBlockerListed());
    EXPECT_EQ(boss->Block(5)->m_pPillar, onSnow);
    EXPECT_EQ(boss->Block(6)->m_pPillar, onSnow);
    EXPECT_TRUE(boss->Block(10)->IsIntact()) << "a landed pillar marks its slots intact";
}

TEST_F(PolarOstrelPropsTest, APillarOverTheLastColumnMarksOnlySlotsOneToThirtySeven) {
    Campaign(2);
    PolarOstrelBoss* boss = Boss();
    Frames(1);
    const struct {
        // A pillar marks its column and the next one, cut to slots 1 to 37. Column 37 loses 38,
        // column 0 loses 0, and column 20 keeps both 20 and 21.
        int32_t column;
        std::vector<int32_t> marked;
    } rows[] = {{37, {37}}, {0, {1}}, {20, {20, 21}}};
    for (const auto& row : rows) {
        auto* pillar = Add(new PolarPillar(m_env.get(), qzVec3(20.0f, 12.0f, 0.0f), 0, row.column));
        // Asks for the landed state directly, so the marking is tested without depending on where
        // a fall would have ended.
        pillar->Request(PolarPillar::kStateLanded);
        Frames(1);
        for (int32_t slot = 0; slot < PolarOstrelBoss::kSlots; ++slot) {
            const bool expected = std::find(row.marked.begin(), row.marked.end(), slot) != row.marked.end();
            EXPECT_EQ(boss->Block(slot)->m_pPillar == pillar, expected) << "column " << row.column << " slot " << slot;
        }
        // Breaking the pillar frees its slots before the next row puts another one on the same
        // boss.
        pillar->Request(PolarPillar::kStateBroken);
        Frames(2);
    }
}

TEST_F(PolarOstrelPropsTest, ABrokenPillarThrowsTwoDebrisPerRowAndForgetsItsBlocks) {
    for (const int32_t kind : {0, 3}) {
        auto* pillar = Add(new PolarPillar(m_env.get(), qzVec3(20.0f, 12.0f, 0.0f), kind, 10));
        Frames(1);
        // Effects from the first pass may still be alive, so only the increase counts: 6 is two
        // pieces for each of three rows, and 12 is two for each of six.
        const size_t before = Live<AnimEffect>().size();
        pillar->Request(PolarPillar::kStateBroken);
        Frames(1);
        EXPECT_EQ(Live<AnimEffect>().size() - before, kind == 0 ? 6u : 12u) << "kind " << kind;
        Frames(2);
    }
}

TEST_F(PolarOstrelPropsTest, APillarTornDownWhileFallingLeavesNoBlockerRecord) {
    Campaign(2);
    PolarOstrelBoss* boss = Boss();
    boss->SpawnPillar(0, qzVec3(20.0f, 20.0f, 0.0f), 1, 12);
    PolarPillar* pillar = boss->Pillar(0);
    Frames(1);
    ASSERT_TRUE(pillar->IsBlockerListed());
    // Kept only to compare addresses. After the pillar is gone the record must not be read, and a
    // list that still held it would point into a destroyed object.
    const DepenetrationBlocker* record = &pillar->m_blocker;
    // Killed in mid-fall, so the pillar never reaches the landing that would take it off the list;
    // its removal has to do that as well.
    pillar->m_flags |= kEntityFlag_Dead;
    Frames(2);
    bool listed = false;
    DepenetrationListener::GetBlockerList().ForEach([&](DepenetrationBlocker* b) { listed = listed || b == record; });
    EXPECT_FALSE(listed);
    EXPECT_EQ(boss->Pillar(0), nullptr);
    EXPECT_EQ(boss->StandingPillars(), 0);
}

TEST_F(PolarOstrelPropsTest, AKickedSnowballNeverFallsAndOnlyReversesAtTheSides) {
    auto* ball = Add(new PolarSnowball(m_env.get(), qzVec3(20.0f, 3.0f, 0.0f), qzVec3(30.0f, 0.0f, 0.0f), 0.0f));
    qzEntityRef alive(ball);
    int turns = 0;
    float lastVx = 30.0f;
    // Four seconds at 30 units a second make 120 units. With sides about 40 apart the ball turns
    // near 20, 60 and 100 units, which gives the three turns expected.
    for (int i = 0; i < 240 && alive.Get(); ++i) {
        Frames(1);
        EXPECT_FLOAT_EQ(ball->GetPosition().y, 3.0f);
        // A turn may only flip the sign; any loss of speed or any fall would show on the very next
        // frame.
        EXPECT_FLOAT_EQ(std::fabs(ball->m_velocity.x), 30.0f);
        if (ball->m_velocity.x != lastVx) ++turns;
        lastVx = ball->m_velocity.x;
    }
    EXPECT_TRUE(alive.Get());
    EXPECT_GE(turns, 3);
    const qzBox view = m_env->m_camera->GetViewRect();
    EXPECT_LT(std::fabs(ball->GetPosition().x - view.m_centre.x), view.m_halfExtents.x);
}

TEST_F(PolarOstrelPropsTest, ASnowballBouncingOffASecondPillarWithinATenthBursts) {
    Campaign(2);
    PolarOstrelBoss* boss = Boss();
    boss->SpawnPillar(0, qzVec3(14.0f, 4.0f, 0.0f), 0, 8);
    boss->SpawnPillar(1, qzVec3(24.0f, 4.0f, 0.0f), 0, 14);
    Frames(1);
    // Stops the first pillar's fall, so that it stays in the path of the ball coming from the
    // right.
    boss->Pillar(0)->m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
    auto* ball = Add(new PolarSnowball(m_env.get(), qzVec3(19.0f, 3.0f, 0.0f), qzVec3(-12.0f, 0.0f, 0.0f), 0.0f));
    ASSERT_TRUE(RunUntil([&] { return ball->m_velocity.x > 0.0f; }, 60)) << "the first pillar turns it";
    EXPECT_EQ(ball->GetState(), PolarSnowball::kStateFlying);
    // A pillar right ahead within the guard time: it turns once more and bursts.
    boss->Pillar(1)->m_pBody->SetPosition(ball->GetPosition() + qzVec3(2.0f, 0.0f, 0.0f));
    const float x = ball->GetPosition().x;
    Frames(1);
    EXPECT_EQ(ball->GetState(), PolarSnowball::kStateBurst);
    // At 12 units a second one frame forward would add 0.2, so a margin of 0.01 tells a ball that
    // turned back from one that went on.
    EXPECT_LT(ball->GetPosition().x, x + 0.01f) << "it still turned back on that update";
}

TEST_F(PolarOstrelPropsTest, AFreshKickedSnowballIgnoresTheBossAndTheAlchemistsBurstsOnlyOnTheBoss) {
    PolarOstrelBoss* boss = Boss();
    Frames(1);
    auto* ball = Add(new PolarSnowball(m_env.get(), qzVec3(20.0f, 3.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0.0f));
    Frames(2);
    HitInfo hit = Strike(1);
    hit.desc.source = boss;
    ball->OnKilled(hit);
    Frames(1);
    // Only three frames have passed, about 0.05 s. The 30 frames below bring the ball to about
    // 0.55 s, just beyond the guard, and the same hit then bursts it.
    EXPECT_EQ(ball->GetState(), PolarSnowball::kStateFlying) << "inside its first 0.5 s";
    qzEntityRef alive(ball);
    Frames(30);
    ASSERT_TRUE(alive.Get());
    ball->OnKilled(hit);
    Frames(1);
    EXPECT_EQ(ball->GetState(), PolarSnowball::kStateBurst) << "the boss's blow bursts it after";

    Campaign(1);
    auto* other = Add(new PolarSnowball(m_env.get(), qzVec3(20.0f, 6.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), 0.0f));
    Frames(1);
    // The first ball's combat part stands in for a hero: all that matters is that the target is
    // not the boss's.
    other->OnAttackLanded(&ball->m_core, 1);
    Frames(1);
    EXPECT_EQ(other->GetState(), PolarSnowball::kStateFlying) << "a hero struck: it rolls on";
    other->OnAttackLanded(&boss->m_combat, 1);
    Frames(1);
    EXPECT_EQ(other->GetState(), PolarSnowball::kStateBurst);
}

TEST_F(PolarOstrelPropsTest, ASpadeWithoutAFilterNeverLandsAndIsGoneOutOfView) {
    auto* spade = Add(new TolvinSpin(m_env.get(), qzVec3(20.0f, 6.0f, 0.0f), qzVec3(4.0f, 10.0f, 0.0f)));
    qzEntityRef alive(spade);
    // An empty filter collides with nothing, so the spade falls through the floor and can only end
    // by leaving the view. The second spade, thrown the same way with its filter untouched, has to
    // land.
    spade->m_pBody->SetFilter(0, 0);
    ASSERT_TRUE(RunUntil([&] { return !alive.Get(); }, 60 * 5));

    auto* landing = Add(new TolvinSpin(m_env.get(), qzVec3(20.0f, 6.0f, 0.0f), qzVec3(4.0f, 10.0f, 0.0f)));
    ASSERT_TRUE(RunUntil([&] { return landing->GetState() == TolvinSpin::kStateLanded; }, 60 * 5));
    // A full second after landing, to show that it is not removed on a delay.
    Frames(60);
    EXPECT_FALSE(landing->IsDead()) << "a landed spade stays";
    EXPECT_EQ(landing->m_pAnim->GetFrameIndex(), 12u);
}

}  // namespace polar_ostrel_props_test
