/*
 * Drives the boss frame by frame in a walled arena and checks the states he passes through, their
 * timing and what he leaves in the stage. Most tests start from Fighting, which skips the intro
 * through the spawn point's record and leaves him in his decision state with a hero placed at a
 * chosen distance. They then request a state or set a counter, and NextAfter runs frames until he
 * leaves it. A requested state is taken only when a frame runs, so a request is followed by at
 * least one frame before the state is read. Two tests instead build him directly and follow the
 * short and the full intro.
 */
#include "bosses/KingZavodudovBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/ShineSparkle.h"
#include "combat/Debris.h"
#include "enemies/PerchFlyer.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzKingZavodudovBanks.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace king_zavodudov_boss_test {

using B = KingZavodudovBoss;
// The room is 60 wide, but the side walls reach 1.6 into it, so their inner faces are at -28.4 and
// 28.4.
constexpr float kLeft = -30.0f, kRight = 30.0f, kTop = 24.0f;
constexpr float kStand = 2.05f;  // the body's centre just above the floor

class KingZavodudovBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::KingZavodudovBanks()) WriteBank(bank.first, bank.second);
        WriteBank(fixture::kDemoGryphonBank, fixture::DemoGryphonBank());
        WriteBank(fixture::kDemoGryphonBallBank, fixture::DemoGryphonBallBank());
        LoadKitArena({},
                     {enemy_fixture::Solid(-60.0f, -4.0f, 60.0f, 0.0f), enemy_fixture::Solid(-64.0f, -4.0f, kLeft + 1.6f, 40.0f),
                      enemy_fixture::Solid(kRight - 1.6f, -4.0f, 64.0f, 40.0f)},
                     {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    // No frame is run here, so the boss still has only his requested state, and a caller can
    // attach a trace before the first state is entered.
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(0.0f, kStand, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // An armoured boss deciding, past his skipped intro, with a hero at heroX on the floor.
    B* Fighting(float heroX, float bossX = 0.0f) {
        // A record value of 1 makes the constructor skip the intro and lower him by kArmouredDrop.
        // The start height below adds the same amount, so he ends up at kStand.
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = 1.0f;
        hero = AddBossPlayer(qzVec3(heroX, 1.0f, 0.0f));
        B* boss = Build(point, qzVec3(bossX, kStand + B::kArmouredDrop, 0.0f));
        EXPECT_TRUE(RunUntil([&] { return boss->m_fightStarted; }, 600));
        // Pinned so that every test begins at the same point of the alternation: with this value
        // the first decision out of staff range is a hop series, and the one after it a walk.
        boss->m_nextMove = B::kStateWalk;
        boss->RequestState(B::kStateDecide);
        Frames(2);
        return boss;
    }
    // Runs until the boss leaves `from`; answers the state it went to.
    int32_t NextAfter(B* boss, int32_t from, int frames = 900) {
        // If he never leaves, the loop runs out and `from` itself is returned, so a comparison
        // with the expected state fails. If he is already in another state, that state is returned
        // without a frame being run.
        for (int i = 0; i < frames && boss->GetState() == from; ++i) Frames(1);
        return boss->GetState();
    }
    // The kind is what the head cover test varies: 4 is a downward strike and 2 a side strike.
    static HitInfo Strike(int32_t kind) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
    // Looks only at direct children of the root and passes over dead ones, so pieces that have
    // already expired are not counted.
    int32_t DebrisOfType(int32_t type) const {
        int32_t count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* piece = dynamic_cast<Debris*>(child);
            if (piece && !child->IsDead() && piece->m_type == type) ++count;
        });
        return count;
    }

    boss_fixture::BossPlayer* hero = nullptr;
};

TEST_F(KingZavodudovBossTest, HealthArmourAndASkippedIntroFollowTheRecordAndTheMode) {
    // The record value has to reach 1 to skip the intro: 0.9 does not. Mode 3 skips it even with a
    // value of 0. Two players double the health from 20 to 40.
    const struct {
        uint8_t twoPlayer;
        float value;
        int32_t mode;
        float health;
        bool skip;
    } rows[] = {{0, 0.0f, 0, 20.0f, false}, {1, 0.0f, 0, 40.0f, false}, {0, 1.0f, 0, 20.0f, true},
                {0, 0.9f, 0, 20.0f, false}, {0, 0.0f, 3, 20.0f, true}};
    for (const auto& row : rows) {
        RebuildEnv(row.mode);
        for (const auto& bank : fixture::KingZavodudovBanks()) WriteBank(bank.first, bank.second);
        m_env->m_bTwoPlayer = row.twoPlayer;
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.value;
        B* boss = Build(point, qzVec3(3.0f, 10.0f, 0.0f));
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.health);
        EXPECT_EQ(boss->m_skipIntro, row.skip) << row.value << " mode " << row.mode;
        EXPECT_FLOAT_EQ(boss->GetPosition().y, row.skip ? 10.0f - B::kArmouredDrop : 10.0f);
        // The skip does not change the first state. Both kinds of start ask for the intro wait,
        // and the choice to go straight to the door is taken from there.
        EXPECT_EQ(boss->RequestedState(), B::kStateIntroWait);
    }
}

TEST_F(KingZavodudovBossTest, ASkippedIntroGoesStraightToTheDoorAndTheFight) {
    qzSpawnPoint* point = MakeKeyedPoint({});
    point->m_objectValues[0] = 1.0f;
    AddBossPlayer(qzVec3(-8.0f, 1.0f, 0.0f));
    // Seeded before the boss is built, so a tracker byte that the fight start does not write still
    // reads kUnwritten in the comparison below.
    SeedTrackers();
    B* boss = Build(point);
    auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->m_fightStarted; }, 600));
    // The fight's tracker bytes: 2 and 4 as they were.
    EXPECT_EQ(Trackers(), (std::vector<int>{0, 0, kUnwritten, 1, kUnwritten, 0, 0}));
    const std::vector<int32_t> expected = {B::kStateIntroWait, B::kStateDoorClose, B::kStateFightStart, B::kStateWalk};
    const std::vector<int32_t> entered = trace.From(B::kStateIntroWait);
    // Guards the iterator arithmetic on the next line. Only the first four states are compared,
    // because he may already have moved on from the walk.
    ASSERT_GE(entered.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(entered.begin(), entered.begin() + 4), expected);
    EXPECT_EQ(boss->m_pAnim->GetBank() != nullptr, true);
    EXPECT_FLOAT_EQ(point->m_objectValues[0], 1.0f);
}

TEST_F(KingZavodudovBossTest, HisBearersBringTheArmourPieceByPieceBeforeTheDoorShutsAndTheFightStarts) {
    AddBossPlayer(qzVec3(-8.0f, 1.0f, 0.0f));
    // Without a spawn point there is no record to skip the intro, so the whole sequence plays. He
    // begins kArmouredDrop above his standing height, and here the constructor does not lower him.
    B* boss = Build(nullptr, qzVec3(0.0f, kStand + B::kArmouredDrop, 0.0f));
    auto& trace = Trace(boss);
    // The pieces take their marks from where he sat (x 0) as he rose.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateBearersIn; }, 60 * 10));
    const float x = 0.0f;
    // Piece 0 is the crown piece. It has to be down by the time the bearers enter, hence a check
    // at the start of that state and not at its end.
    EXPECT_NEAR(boss->m_introPieces[0].anim->m_position.x, x, 0.01f);
    EXPECT_LT(boss->m_introPieces[0].anim->m_position.y, 5.0f) << "the crown piece fell from above the view";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateBearersIn; }, 60 * 10));
    // Pieces 3 and 4 are the bearers, who stop 4 to either side of him. They are read on the frame
    // he leaves the state, with 0.3 of slack for where the walk ends.
    EXPECT_NEAR(boss->m_introPieces[3].anim->m_position.x, x - 4.0f, 0.3f) << "the left bearer walked in";
    EXPECT_NEAR(boss->m_introPieces[4].anim->m_position.x, x + 4.0f, 0.3f);
    ASSERT_TRUE(RunUntil([&] { return boss->m_fightStarted; }, 60 * 20));
    const std::vector<int32_t> expected = {B::kStateIntroWait,    B::kStateArming,   B::kStateHop,
                                           B::kStateBearersIn,    B::kStateBearersAgain, B::kStateDoorClose,
                                           B::kStateFightStart,   B::kStateWalk};
    EXPECT_EQ(trace.From(B::kStateIntroWait), expected);
    EXPECT_TRUE(boss->m_pAnim->IsSequence("walk")) << "he fights in the armoured bank";
    // The intro pieces are separate animations. Once he wears the armour in his own bank they must
    // all be hidden, or it would be drawn twice.
    for (const auto& piece : boss->m_introPieces) EXPECT_FALSE(piece.anim->m_visible);
    EXPECT_FLOAT_EQ(boss->m_pAnim->m_localOffset.y, boss->m_savedSpriteOffset.y) << "lifted back to his standing offset";
}

TEST_F(KingZavodudovBossTest, OutOfStaffRangeDecisionsAlternateHopSeriesAndWalksAndAHopSeriesHasThreeHops) {
    B* boss = Fighting(20.0f);
    ASSERT_EQ(boss->GetState(), B::kStateDecide);
    EXPECT_EQ(NextAfter(boss, B::kStateDecide), B::kStateHopWindUp);
    // The trace starts once the wind-up has been entered, before the first rise, so all three
    // rises are recorded.
    auto& trace = Trace(boss);
    // The hero stands 12.8 or more away: the series ends in the shoulder bash.
    EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateBashWindUp; }, 900));
    EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), int32_t(B::kStateHopRise)), 3);
    EXPECT_EQ(boss->m_hopCount, 3);

    // The whole series of three hops counts as one decision, so the next one is a walk and the one
    // after that a hop series again.
    boss->RequestState(B::kStateDecide);
    Frames(1);
    EXPECT_EQ(NextAfter(boss, B::kStateDecide), B::kStateWalk);
    boss->RequestState(B::kStateDecide);
    Frames(1);
    EXPECT_EQ(NextAfter(boss, B::kStateDecide), B::kStateHopWindUp);
}

TEST_F(KingZavodudovBossTest, AHeroInStaffRangeMeetsTheStaffAndTheRangeClosesAfterIt) {
    B* boss = Fighting(-10.0f);
    EXPECT_EQ(NextAfter(boss, B::kStateDecide), B::kStateStaff);
    // The staff's damage is set for the length of the state only. It must be back at 1 afterwards,
    // or his other attacks would hit with 2.
    EXPECT_FLOAT_EQ(boss->m_combat.GetAttackHitInfo().desc.damage, 2.0f);
    EXPECT_EQ(NextAfter(boss, B::kStateStaff), B::kStateDecide);
    EXPECT_FLOAT_EQ(boss->m_combat.GetAttackHitInfo().desc.damage, 1.0f);
    // The range is closed by raising its near limit beyond 12, which is more than the distance of
    // 10 at which the staff was just chosen.
    EXPECT_GT(boss->m_minStaffDistance, 12.0f);
    EXPECT_FALSE(boss->IsInStaffRange()) << "for a while after a lunge no hero is in range";
}

TEST_F(KingZavodudovBossTest, TheFirstWalkNeverThrowsAndLaterWalksThrowWithinSevenFootfalls) {
    // The throw depends on a random countdown, so eight seeds are tried, each in a fresh
    // environment.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        RebuildEnv(0);
        for (const auto& bank : fixture::KingZavodudovBanks()) WriteBank(bank.first, bank.second);
        // Only a floor 400 wide and no side walls, with the hero 150 away: neither a wall nor the
        // staff range can cut the walks short.
        LoadKitArena({}, {enemy_fixture::Solid(-200.0f, -4.0f, 200.0f, 0.0f)}, {enemy_fixture::Solid(-200.0f, 0.0f, 200.0f, kTop)},
                     qzVec3(0.0f, 12.0f, 0.0f));
        g_random.Seed(seed);
        B* boss = Fighting(-150.0f);
        // Fighting has already taken him through a walk at the fight start, so the count is
        // cleared to make the next walk the first one again.
        boss->m_walkCount = 0;
        boss->RequestState(B::kStateWalk);
        Frames(1);
        ASSERT_EQ(boss->m_walkCount, 1);
        // 3.9 s of the first walk: many footfalls, no throw.
        for (int i = 0; i < 230; ++i) {
            Frames(1);
            ASSERT_NE(boss->GetState(), B::kStateThrow) << "seed " << seed;
        }
        boss->RequestState(B::kStateDecide);
        Frames(1);
        boss->RequestState(B::kStateWalk);
        Frames(1);
        ASSERT_EQ(boss->m_walkCount, 2);
        // A footfall is seen as a change of m_throwCountdown. The throw itself is counted through
        // the state, since the countdown has been reset by then. Stopping at 10 instead of 7 lets
        // a late throw show up as a failed check.
        int footfalls = 0, countdown = boss->m_throwCountdown;
        while (boss->GetState() == B::kStateWalk && footfalls < 10) {
            Frames(1);
            if (boss->m_throwCountdown != countdown || boss->GetState() == B::kStateThrow) {
                ++footfalls;
                countdown = boss->m_throwCountdown;
            }
        }
        EXPECT_EQ(boss->GetState(), B::kStateThrow) << "seed " << seed;
        EXPECT_GE(footfalls, 1);
        EXPECT_LE(footfalls, 7) << "seed " << seed;
        EXPECT_EQ(boss->m_throwCountdown, B::kThrowChance);
        // The throw makes a pair of maces, throws them and resumes the same walk.
        EXPECT_EQ(NextAfter(boss, B::kStateThrow), B::kStateWalk);
        // Coming back from a throw resumes the walk and does not count as a new one.
        EXPECT_EQ(boss->m_walkCount, 2);
        EXPECT_EQ(Live<Projectile>().size(), 2u);
        // The boss lets go of his references once the maces are thrown, while the two projectiles
        // live on in the stage.
        EXPECT_FALSE(boss->m_heldMaces[0].Get());
        for (Projectile* mace : Live<Projectile>()) EXPECT_NE(mace->m_pPhysics->GetLinearVelocity().y, 0.0f);
    }
}

TEST_F(KingZavodudovBossTest, AWalkOfFourSecondsEndsInTheShoulderBashWhichReboundsOffTheWall) {
    B* boss = Fighting(-25.0f, 4.0f);
    boss->m_walkCount = 0;
    boss->FaceRight();
    boss->RequestState(B::kStateWalk);
    Frames(1);
    EXPECT_EQ(NextAfter(boss, B::kStateWalk), B::kStateBashWindUp);
    EXPECT_GE(boss->m_walkTimer, 4.0f);
    EXPECT_EQ(NextAfter(boss, B::kStateBashWindUp), B::kStateBash);
    EXPECT_EQ(NextAfter(boss, B::kStateBash), B::kStateBashRebound);
    // Both answers are right: after the rebound he either decides anew or goes directly to the
    // staff.
    const int32_t after = NextAfter(boss, B::kStateBashRebound);
    EXPECT_TRUE(after == B::kStateDecide || after == B::kStateStaff) << after;
}

TEST_F(KingZavodudovBossTest, DownwardStrikesOnTheArmourOrTheHeadCountTowardTheHeadCoverAndResetAfterFourSeconds) {
    B* boss = Fighting(20.0f);
    HitInfo strike = Strike(4);
    // Box 1 is the armour and box 0 the head. The armour's answer is a block and the head's is
    // not, yet OnBlocked and OnDamaged feed the same strike count, which gives the 2 below.
    boss->m_combat.m_hitByBoxIndex = 1;
    EXPECT_EQ(boss->GetHitResponse(strike), 0x46u) << "the armour's box blocks";
    boss->OnBlocked(strike);
    boss->m_combat.m_hitByBoxIndex = 0;
    EXPECT_NE(boss->GetHitResponse(strike), 0x46u);
    boss->OnDamaged(strike);
    HitInfo side = Strike(2);
    boss->OnDamaged(side);
    EXPECT_EQ(boss->m_headStrikeCount, 2) << "only downward strikes count";
    // At 60 frames a second 239 frames are 3.98 s, just short of the reset, and two more make 4.02
    // s.
    Frames(239);
    EXPECT_EQ(boss->m_headStrikeCount, 2);
    Frames(2);
    EXPECT_EQ(boss->m_headStrikeCount, 0);

    // Three strikes and a bouncing hero on him: the head cover, from the decision wait and from a walk.
    for (int32_t from : {int32_t(B::kStateDecide), int32_t(B::kStateWalk)}) {
        boss->RequestState(from);
        Frames(1);
        // Three strikes alone are not enough. The cover also needs a hero above him who is
        // bouncing, so the state is checked once without that and once with it.
        for (int i = 0; i < 3; ++i) boss->OnBlocked(strike);
        Frames(1);
        EXPECT_EQ(boss->GetState(), from) << "no hero above yet";
        hero->SetPosition(boss->GetPosition() + qzVec3(0.5f, 4.5f, 0.0f));
        hero->bouncing = true;
        Frames(1);
        EXPECT_EQ(boss->GetState(), B::kStateCoverHead) << from;
        hero->bouncing = false;
        hero->SetPosition(qzVec3(20.0f, 1.0f, 0.0f));
        const int32_t next = NextAfter(boss, B::kStateCoverHead);
        // The cover returns to what it interrupted only for a walk. From the decision state it
        // goes on to the shoulder bash.
        EXPECT_EQ(next, from == B::kStateWalk ? int32_t(B::kStateWalk) : int32_t(B::kStateBashWindUp)) << from;
        boss->m_headStrikeCount = 0;
    }
    boss->m_invulnerable = true;
    EXPECT_EQ(boss->GetHitResponse(strike), 0u);
}

TEST_F(KingZavodudovBossTest, LowOnHealthAWalkLeapsOnceAndTheLeapAlwaysCallsTheGryphon) {
    B* boss = Fighting(-150.0f);
    // Of 20 health this is 9, and the 8 set below is exactly 0.4 of it. The limit itself already
    // counts as low.
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.45f;
    boss->RequestState(B::kStateWalk);
    Frames(20);
    EXPECT_EQ(boss->GetState(), B::kStateWalk) << "above 0.4 no leap";
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.4f;
    EXPECT_EQ(NextAfter(boss, B::kStateWalk), B::kStateLeap);
    EXPECT_EQ(NextAfter(boss, B::kStateLeap), B::kStateHopLand);
    EXPECT_EQ(NextAfter(boss, B::kStateHopLand), B::kStateGryphon);
    EXPECT_TRUE(boss->m_gryphonCalled);
    Frames(30);
    ASSERT_EQ(Live<PerchFlyer>().size(), 1u);
    EXPECT_EQ(Live<PerchFlyer>()[0], boss->m_gryphon.Get());
    EXPECT_EQ(NextAfter(boss, B::kStateGryphon, 60 * 25), B::kStateDecide);
    EXPECT_TRUE(boss->m_longWait);

    // His health is still at the limit here, so it is the earlier call that keeps him from leaping
    // again.
    boss->RequestState(B::kStateWalk);
    Frames(30);
    EXPECT_NE(boss->GetState(), B::kStateLeap);
    EXPECT_EQ(Live<PerchFlyer>().size(), 1u) << "he calls it once";
}

TEST_F(KingZavodudovBossTest, AtDefeatTheArmourBurstsOnlyAfterThreeSecondsOfDeathAndTheStageEnds) {
    B* boss = Fighting(-20.0f);
    // The flyer is linked by hand, so the defeat has a gryphon to send away without first playing
    // the low health leap.
    auto* gryphon = new PerchFlyer(m_env.get(), qzVec3(0.0f, 12.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), gryphon);
    qzEntityRef::Set(&boss->m_gryphon, gryphon);
    boss->RequestState(B::kStateDying);
    Frames(2);
    EXPECT_TRUE(boss->m_invulnerable);
    EXPECT_TRUE(gryphon->m_leave);
    EXPECT_EQ(boss->GetHitResponse(Strike(2)), 0u);
    EXPECT_TRUE(boss->m_pAnim->IsSequence("death"));
    // With the two frames above this is 172 frames, or 2.87 s, so the armour must still be whole.
    // The next check allows 30 more frames for the burst at 3 s.
    Frames(170);
    EXPECT_EQ(boss->GetState(), B::kStateDying);
    EXPECT_EQ(DebrisOfType(69), 0);
    EXPECT_EQ(NextAfter(boss, B::kStateDying, 30), B::kStateDeathFall);
    EXPECT_EQ(DebrisOfType(69), 9);
    EXPECT_EQ(Live<ShineSparkle>().size(), 1u) << "the crown flies off";
    EXPECT_TRUE(boss->m_pAnim->IsSequence("deathFall"));
    EXPECT_EQ(NextAfter(boss, B::kStateDeathFall), B::kStateDefeated);
    auto& trace = Trace(boss);
    // The heroes pose; the stage ends once they are done and 9 s have passed in the victory wait.
    bool ended = false;
    for (int i = 0; i < 60 * 20 && !ended; ++i) {
        // The stage end waits for the hero's pose, so the hero is updated by the loop as well as
        // by the frames.
        hero->Update(enemy_fixture::kStep);
        Frames(1);
        ended = m_env->m_bStageCompleteRequest || m_env->m_bStageCompleted;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(trace.From(B::kStateVictoryWait), (std::vector<int32_t>{B::kStateVictoryWait, B::kStateStageEnd}));
}

}  // namespace king_zavodudov_boss_test
