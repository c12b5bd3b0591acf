// The polar boss: intro and fight start, blocking, the charges of the first hit and of phase two, the slot walks,
// the decisions' timing, the stomp's conditions and refill, and the dives.
#include <gtest/gtest.h>

#include "bosses/BossFixture.h"
#include "bosses/PolarOstrelBoss.h"
#include "bosses/PolarPillar.h"
#include "bosses/PolarSnowFall.h"
#include "bosses/TolvinSpin.h"
#include "fixture/qzPolarOstrelBanks.h"
#include "objects/MoneyValue.h"
#include "stage/tqEnv.h"
#include "player/Player.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "qzSpawnPoint.h"

namespace polar_ostrel_boss_test {

using B = PolarOstrelBoss;
constexpr float kRight = 40.0f, kTop = 24.0f;

// Each test gets a fresh arena holding the boss's banks. It either calls Build to watch him from
// his first frame or takes him from Fighting, already deciding. From there it writes his fields
// and requests states by hand. A request shows in RequestedState at once but in GetState only
// after a frame, which is why most requests are followed by Frames.
class PolarOstrelBossTest : public BossFixture {
protected:
    // The variant is chosen before the banks and the arena. A test that calls RebuildEnv repeats
    // these three calls itself, in this order.
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(0);
        WriteBanks();
        Arena();
    }
    void WriteBanks() {
        for (const auto& bank : fixture::PolarOstrelBanks()) WriteBank(bank.first, bank.second);
    }
    void Arena() {
        LoadKitArena({},
                     {enemy_fixture::Solid(-20.0f, -4.0f, 60.0f, 0.0f), enemy_fixture::Solid(-24.0f, -4.0f, 0.0f, 40.0f),
                      enemy_fixture::Solid(kRight, -4.0f, 64.0f, 40.0f)},
                     {enemy_fixture::Solid(0.0f, 0.0f, kRight, kTop)}, qzVec3(20.0f, 12.0f, 0.0f));
    }
    // Hands the new boss to the root entity, so tests hold only a plain pointer and never delete
    // him. Without a point there is no stored record that could skip his intro.
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(32.0f, 2.0f, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss past his skipped intro, deciding, with a hero at heroX on the snow.
    B* Fighting(float heroX = 8.0f) {
        qzSpawnPoint* point = MakeKeyedPoint({});
        // A record of 1 skips the spoken line, so no dialogue has to be loaded for a fight.
        point->m_objectValues[0] = 1.0f;
        hero = AddBossPlayer(qzVec3(heroX, 2.0f, 0.0f));
        B* boss = Build(point);
        // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function
        // that returns a value. On a timeout the boss is still returned, in whatever state he has
        // reached.
        EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDecide; }, 60 * 8));
        return boss;
    }
    // The kind is what the hit rules look at: here 2 is a sideways blow, while 4 and 27 count as
    // downward ones. The direction is to the right for all of them.
    static HitInfo Strike(int32_t kind, float damage = 1.0f) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
    // Sets his health to the ratio.
    static void Health(B* boss, float ratio) { boss->m_combat.m_health = boss->m_combat.m_maxHealth * ratio; }

    // Null until Fighting or the test itself adds a hero; tests that only call Build may leave it
    // so.
    boss_fixture::BossPlayer* hero = nullptr;
};

TEST_F(PolarOstrelBossTest, TheVariantSetsHisBlocksAndThresholdAndTheRecordSkipsTheIntro) {
    // The record has to reach 1: 0.9 still plays the intro. Mode 3 skips it even with a record of
    // 0. Campaign 1 raises only the threshold, while 2 and 3 raise both the threshold and the
    // number of blocks.
    const struct {
        uint32_t campaign;
        float value;
        int32_t mode;
        bool skip;
        int32_t blocks;
        float threshold;
    } rows[] = {{0, 0.0f, 0, false, 26, 0.7f}, {0, 1.0f, 0, true, 26, 0.7f}, {0, 0.9f, 0, false, 26, 0.7f},
                {0, 0.0f, 3, true, 26, 0.7f},  {1, 0.0f, 0, false, 26, 0.8f}, {2, 0.0f, 0, false, 38, 0.95f},
                {3, 0.0f, 0, false, 38, 0.95f}};
    for (const auto& row : rows) {
        RebuildEnv(row.mode);
        Campaign(row.campaign);
        WriteBanks();
        Arena();
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.value;
        B* boss = Build(point);
        // Before the first frame the waiting state is only requested. The fields that depend on
        // the variant are checked after that frame has run.
        EXPECT_EQ(boss->RequestedState(), B::kStateWaiting);
        Frames(1);
        EXPECT_EQ(boss->m_skipIntro, row.skip) << row.value << " mode " << row.mode;
        EXPECT_EQ(boss->m_snowCount, row.blocks) << "campaign " << row.campaign;
        EXPECT_EQ(boss->CountIntactBlocks(), row.blocks);
        EXPECT_FLOAT_EQ(boss->m_healthThreshold, row.threshold);
        EXPECT_EQ(B::s_instance, boss);
    }
}

TEST_F(PolarOstrelBossTest, ARebuiltBossSkipsHisLineButWalksTheHeroInStartsTheMusicAndResetsTheTrackers) {
    // The line is loaded although he must not speak it; otherwise the silence checked below could
    // come merely from missing dialogue.
    LoadDialogue({std::string("DEF_") + B::kIntroLine});
    SessionManager* session = SessionManager::GetIfExists();
    ASSERT_NE(session, nullptr);
    // All three session values are seeded with something other than what is expected later (0
    // becomes 1, 7 becomes 0, 3 becomes -2), so a match proves that the fight's start wrote them.
    SessionFields::BossTracker(*session, 0) = 0;
    SessionFields::BossTracker(*session, 5) = 7;
    SessionFields::ProgressCheckpoint(*session) = 3;
    qzSpawnPoint* point = MakeKeyedPoint({});
    point->m_objectValues[0] = 1.0f;
    hero = AddBossPlayer(qzVec3(4.0f, 2.0f, 0.0f));
    B* boss = Build(point);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIntro; }, 60 * 2));
    Frames(10);
    EXPECT_TRUE(hero->HasForced(Player::kForcedRight)) << "walked in";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateMusic; }, 60 * 4));
    EXPECT_FALSE(boss->m_lineStarted) << "no line";
    EXPECT_FALSE(Talking());
    EXPECT_FALSE(hero->HasForced(Player::kForcedRight));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDecide; }, 60 * 4));
    EXPECT_EQ(SessionFields::BossTracker(*session, 0), 1);
    EXPECT_EQ(SessionFields::BossTracker(*session, 5), 0);
    EXPECT_EQ(SessionFields::ProgressCheckpoint(*session), -2);
    // The record is still 1 once the fight runs, so a boss built from this point again would skip
    // his line again.
    EXPECT_FLOAT_EQ(point->m_objectValues[0], 1.0f);
    // 5 is bits 0 and 2, and 2 is bit 1; both masks are in place by the time he decides.
    EXPECT_EQ(boss->m_combat.GetAttackMask(), 5u);
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 2u);
}

TEST_F(PolarOstrelBossTest, AFreshBossSpeaksHisLineBeforeTheFight) {
    LoadDialogue({std::string("DEF_") + B::kIntroLine});
    hero = AddBossPlayer(qzVec3(20.0f, 2.0f, 0.0f));
    // No point, hence no record: the same dialogue that stayed silent for a rebuilt boss has to
    // play here.
    B* boss = Build();
    ASSERT_TRUE(RunUntil([&] { return boss->m_lineStarted; }, 60 * 4));
    EXPECT_EQ(boss->GetState(), B::kStateIntro);
    EXPECT_TRUE(Talking());
}

TEST_F(PolarOstrelBossTest, ADownwardStrikeOnTheBlockingBossIsBlockedASidewaysOneHurts) {
    B* boss = Fighting();
    boss->RequestState(B::kStateBlock);
    Frames(2);
    for (const int32_t kind : {4, 27}) {
        // Set above zero for each kind, so that the zero read afterwards can only come from the
        // blocked hit resetting it.
        boss->m_blockTimer = 0.5f;
        EXPECT_EQ(boss->GetHitResponse(Strike(kind)), 14u) << kind;
        EXPECT_FLOAT_EQ(boss->m_blockTimer, 0.0f) << kind;
    }
    // Only bit 0 is compared, since the response is a set of flags and others may be set with it.
    EXPECT_EQ(boss->GetHitResponse(Strike(2)) & 1u, 1u) << "a sideways hit lands";
    boss->RequestState(B::kStateKick);
    Frames(1);
    EXPECT_NE(boss->GetHitResponse(Strike(4)), 14u) << "only the block turns it";
    // This flag outranks the kind: the sideways strike that landed a moment ago now gets no
    // response at all.
    boss->m_ignoreHits = true;
    EXPECT_EQ(boss->GetHitResponse(Strike(2)), 0u);
}

// The hard kick keeps the hit it came in with (a hero just struck is not struck again at once) and arms a fresh one
// on each frame after its second.
TEST_F(PolarOstrelBossTest, TheHardKickKeepsItsEntryHitUntilPastItsSecondFrame) {
    B* boss = Fighting();
    boss->m_hardVariant = true;
    // Taken before the kick is requested, so a new hit armed on entry would show up as a changed
    // id on the very next frame.
    const uint32_t entryId = boss->m_combat.GetAttackHitInfo().attackId;
    boss->RequestState(B::kStateKick);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateKick);
    EXPECT_EQ(boss->m_combat.GetAttackHitInfo().attackId, entryId);
    EXPECT_EQ(boss->m_combat.GetAttackHitInfo().desc.source, boss);
    // Stops on the first frame with a new id, which lets the checks below pin the animation frame
    // at which the re-arming happens.
    ASSERT_TRUE(RunUntil([&] { return boss->m_combat.GetAttackHitInfo().attackId != entryId; }, 60));
    EXPECT_EQ(boss->GetState(), B::kStateKick);
    EXPECT_EQ(boss->m_pAnim->GetFrameIndex(), 3) << "re-armed as the third frame comes in";
}

TEST_F(PolarOstrelBossTest, AHeroHoveringAboveKeepsHimBlockingThenHeDeflectsForTwo) {
    B* boss = Fighting(31.0f);
    hero->bouncing = true;
    hero->SetPosition(boss->GetPosition() + qzVec3(0.0f, 5.0f, 0.0f));
    // Together with the bouncing hero five units overhead this satisfies CanBlockPlayerAbove,
    // which is asserted first so that a failure there is not mistaken for a fault in the block
    // itself.
    boss->m_blockTimer = 1.0f;
    ASSERT_TRUE(boss->CanBlockPlayerAbove());
    boss->RequestState(B::kStateBlock);
    int32_t after = B::kStateBlock;
    float held = 0.0f;
    for (int i = 0; i < 120 && after == B::kStateBlock; ++i) {
        // The hero is put back overhead before every frame, or his own movement could end the
        // block early.
        hero->SetPosition(boss->GetPosition() + qzVec3(0.0f, 5.0f, 0.0f));
        Frames(1);
        after = boss->GetState();
        // The state time starts over with each state, so the last value read while still blocking
        // is kept. Reading it after the change would give the deflection's time instead.
        if (after == B::kStateBlock) held = boss->m_stateMachine.GetStateTime();
    }
    EXPECT_EQ(after, B::kStateDeflect);
    EXPECT_NEAR(held, 1.0f, 0.05f);
    EXPECT_FLOAT_EQ(boss->m_combat.GetAttackHitInfo().desc.damage, 2.0f);
}

TEST_F(PolarOstrelBossTest, TheFirstHitAndTheHitBelowTheThresholdEachStartACharge) {
    B* boss = Fighting();
    HitInfo first = Strike(2);
    // OnDamaged is called directly and the health is set by hand, so the ratio at each call is
    // known exactly. At full health it is the pending first hit, not the threshold, that starts
    // the charge.
    boss->OnDamaged(first);
    EXPECT_FALSE(boss->m_firstHitPending);
    EXPECT_EQ(boss->RequestedState(), B::kStateCharge);
    EXPECT_FALSE(boss->m_phaseTwo);
    Frames(2);
    // He is moved out of the charge first; otherwise a leftover charge request could not be told
    // from a new one.
    boss->RequestState(B::kStateBlock);
    Frames(1);
    // Campaign 0 has a threshold of 0.7: 0.8 lies above it and starts nothing, 0.6 below lies
    // under it and starts phase two.
    Health(boss, 0.8f);
    HitInfo second = Strike(2);
    boss->OnDamaged(second);
    EXPECT_FALSE(boss->m_phaseTwo);
    EXPECT_EQ(boss->RequestedState(), B::kStateBlock) << "above the threshold a hit in the block starts nothing";
    Health(boss, 0.6f);
    HitInfo third = Strike(2);
    boss->OnDamaged(third);
    EXPECT_TRUE(boss->m_phaseTwo);
    EXPECT_TRUE(boss->m_chargePending);
    EXPECT_EQ(boss->RequestedState(), B::kStateCharge);
}

TEST_F(PolarOstrelBossTest, TheSlotWalksNeverTouchBlockZeroWhichTheCountStillCounts) {
    B* boss = Build();
    Frames(1);
    ASSERT_NE(boss->Block(0), nullptr);
    boss->FaceLeft();
    // Slots are 1.6 wide. A point 0.7 past x1 is 2.3 from the origin, and 2.3 / 1.6 = 1.44, which
    // is still slot 1.
    const float x0 = boss->m_snowOrigin.x, x1 = x0 + 1.6f;
    EXPECT_EQ(boss->BlockIndex(x0), 0);
    EXPECT_EQ(boss->BlockIndex(x1 + 0.7f), 1);
    EXPECT_EQ(boss->CountIntactBlocksAhead(x1), 1) << "slots 1, 0 and -1: only 1 counts";
    EXPECT_EQ(boss->CountIntactBlocks(), 26);
    // Facing left, the three slots are 1, 0 and -1. Digging slot 1 alone is enough for true,
    // whereas the later dig at x0 reaches only slot 0 and returns false.
    EXPECT_TRUE(boss->DigSnowBlocks(x1, 3, false));
    Frames(1);
    EXPECT_TRUE(boss->Block(0)->IsIntact());
    EXPECT_FALSE(boss->Block(1)->IsIntact());
    EXPECT_EQ(boss->CountIntactBlocks(), 25) << "block 0 still counts";
    EXPECT_FALSE(boss->DigSnowBlocks(x0, 1, false));
    boss->FaceRight();
    // The walk begins at slot 1 again, which is now dug, so of slots 1, 2 and 3 only the last two
    // count.
    EXPECT_EQ(boss->CountIntactBlocksAhead(x1), 2) << "slots 2 and 3";
}

TEST_F(PolarOstrelBossTest, AtFullHealthTheFirstKickIsAtOnceAndLaterOnesWaitFourTenths) {
    B* boss = Fighting();
    // Accepts the request as well as the state, since two frames leave little room for the one to
    // become the other.
    ASSERT_TRUE(RunUntil([&] { return boss->RequestedState() == B::kStateKick || boss->GetState() == B::kStateKick; }, 2));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDecide; }, 120));
    float waited = 0.0f;
    ASSERT_TRUE(RunUntil([&] {
        // Overwritten on every deciding frame, so it ends as the length of the wait just before
        // the kick. The tolerance of 0.03 s is a little under two frames.
        if (boss->GetState() == B::kStateDecide) waited = boss->m_stateMachine.GetStateTime();
        return boss->GetState() == B::kStateKick;
    }, 120));
    EXPECT_NEAR(waited, 0.4f, 0.03f);
}

TEST_F(PolarOstrelBossTest, TheWalkStompsOnlyPastItsTimerAndTheHardVariantNotAmongFourPillars) {
    const struct {
        uint32_t campaign;
        float timer;
        int32_t pillars;
        bool stomps;
    } rows[] = {{0, 1.0f, 0, false}, {0, 1.2f, 0, true}, {2, 1.2f, 3, true}, {2, 1.2f, 4, false}};
    for (const auto& row : rows) {
        RebuildEnv(0);
        Campaign(row.campaign);
        WriteBanks();
        Arena();
        B* boss = Fighting();
        Health(boss, 0.5f);
        boss->m_phaseTwo = true;
        boss->m_refillPending = true;
        // The count is written without any pillar behind it, which isolates the limit: three
        // pillars still allow the stomp in campaign 2, four do not. It goes back to 0 at the end
        // of the row.
        boss->m_pillarCount = row.pillars;
        boss->RequestState(B::kStateWalk);
        Frames(1);
        // For the 1.2 row this starts the timer at about 0.583, so that it arrives near 1.2 when
        // the wait is over; the 1.0 row starts at about 0.383.
        boss->m_stompTimer = row.timer - 0.6f - 1.0f / 60.0f;  // it grows with the walk's 0.6 s wait
        // Pushed so far down that neither a slash nor a block can come due within the 60 frames
        // and be chosen ahead of the stomp.
        boss->m_slashTimer = -10.0f;
        boss->m_blockTimer = -10.0f;
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateWalk; }, 60));
        EXPECT_EQ(boss->GetState() == B::kStateStomp, row.stomps) << "campaign " << row.campaign << " timer " << row.timer;
        boss->m_pillarCount = 0;
    }
}

TEST_F(PolarOstrelBossTest, TheRefillEndsWhenNoPassCanRaiseTheCount) {
    Campaign(2);
    B* boss = Build();
    Frames(1);
    // The round-table range of 23 blocks, all intact, against the hard limit of 25.
    for (int32_t i = 0; i < B::kSlots; ++i) {
        // Clears the blocks he started with, skipping empty slots, so that only the range spawned
        // next is counted.
        if (boss->Block(i)) boss->Block(i)->m_flags |= kEntityFlag_Dead;
    }
    Frames(1);
    boss->SpawnSnowBlocks(2, 23);
    Frames(1);
    ASSERT_EQ(boss->CountIntactBlocks(), 23);
    // The target of 25 cannot be met, because all 23 blocks are intact and no cell is open. The
    // refill has to give up when a pass gains nothing instead of looping until the count is
    // reached.
    boss->RefillSnow(25);
    EXPECT_EQ(boss->CountIntactBlocks(), 23);
    // Six dug blocks leave 17 intact. Eight more are wanted but only six cells are open, so the
    // refill must take all six and then stop.
    for (int32_t i = 2; i < 8; ++i) ASSERT_TRUE(boss->Block(i)->Dig(false, false, false, 0));
    Frames(1);
    boss->RefillSnow(25);
    Frames(1);
    int32_t waiting = 0;
    for (int32_t i = 2; i < 8; ++i) waiting += boss->Block(i)->GetState() == PolarSnowFall::kStateWaiting;
    EXPECT_EQ(waiting, 6) << "every open cell refilled";
}

TEST_F(PolarOstrelBossTest, BelowATenthADiveLandingLeadsToASecondJumpButNotAThird) {
    B* boss = Fighting();
    Health(boss, 0.05f);
    // Already in phase two, so the low health cannot start that phase's charge and disturb the
    // count of jumps.
    boss->m_phaseTwo = true;
    boss->m_jumpCount = 0;
    boss->RequestState(B::kStateTremble);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateTremble);
    int jumps = 0;
    int32_t last = -1;
    ASSERT_TRUE(RunUntil([&] {
        // Counts entries into the jump, not frames spent in it; last starts at -1 so that the
        // first state seen also counts as a change.
        if (boss->GetState() != last && boss->GetState() == B::kStateJump) ++jumps;
        last = boss->GetState();
        return boss->GetState() == B::kStateDecide || boss->GetState() == B::kStateWalk;
    }, 60 * 12));
    EXPECT_EQ(jumps, 2);
    EXPECT_EQ(boss->m_jumpCount, 2);
}

TEST_F(PolarOstrelBossTest, ALethalHitFlingsHimAndHisSpadeIntoHisDefeatWithHisRewardSettled) {
    B* boss = Fighting();
    SessionManager* session = SessionManager::GetIfExists();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->m_pendingBossReward, uint32_t(MoneyValueOfObject(int32_t(B::kObjectType), nullptr)));
    Health(boss, 0.05f);
    HitInfo hit = Strike(2, 5.0f);
    // Goes through ReceiveHit rather than OnDamaged, so the combat part itself takes the health
    // away and sets off the death.
    boss->m_combat.ReceiveHit(0, hit);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDying; }, 10));
    Frames(1);
    EXPECT_TRUE(boss->m_ignoreHits);
    EXPECT_EQ(boss->m_combat.GetAttackMask(), 0u);
    EXPECT_FALSE(Live<TolvinSpin>().empty()) << "his spade flies off";
    auto* env = static_cast<tqEnv*>(m_env.get());
    EXPECT_EQ(env->m_bossDefeated, 1);
    // Landed, he lies down while the heroes celebrate; the stage's end waits for their poses (the booted run's).
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDown; }, 60 * 10)) << boss->GetState();
    // Requested by hand in place of that wait, to check that the end state asks for the stage's
    // completion.
    boss->RequestState(B::kStateEnd);
    Frames(1);
    EXPECT_TRUE(env->m_bStageCompleteRequest);
}

}  // namespace polar_ostrel_boss_test
