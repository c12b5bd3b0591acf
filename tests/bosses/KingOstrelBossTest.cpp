// The crowned boss in a small throne room: his intro, the decision and its bag, the hits that cut his moves
// short, the pits of the coronation, the hover, his defeat; and the crown he loses.
#include "bosses/KingOstrelBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/KingOstrelGround.h"
#include "bosses/KingTrumpeters.h"
#include "bosses/ShineSparkle.h"
#include "bosses/TrumpetCard.h"
#include "enemies/FlyingRat.h"
#include "fixture/qzKingCourtBanks.h"
#include "objects/MoneyValue.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "towns/NPCTalkComponent.h"
#include "qzLayerManager.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace king_ostrel_boss_test {

using B = KingOstrelBoss;
constexpr float kLeft = -30.0f, kRight = 30.0f, kTop = 24.0f;
constexpr float kStand = fixture::kKingOstrelHalfHeight + 0.05f;  // the body's centre just above the floor
constexpr float kOnPillars = kStand + 4.8f;

class KingOstrelBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        WriteBanks();
        Arena();
    }
    void WriteBanks() {
        WriteBank(fixture::kKingOstrelBossBank, fixture::KingOstrelBossBank());
        WriteBank(fixture::kKingOstrelCrownBank, fixture::KingOstrelCrownBank());
        WriteBank(fixture::kKingGroundBank, fixture::KingGroundBank());
        WriteBank(fixture::kTrumpetCardBank, fixture::TrumpetCardBank());
    }
    // A floor across the room, walls at its sides; with pitBelow a solid shelf 6 under the room too.
    void Arena(bool pitBelow = false) {
        std::vector<fixture::LevelRectDesc> solids = {enemy_fixture::Solid(-60.0f, -4.0f, 60.0f, 0.0f),
                                                      enemy_fixture::Solid(-64.0f, -4.0f, kLeft + 1.6f, 40.0f),
                                                      enemy_fixture::Solid(kRight - 1.6f, -4.0f, 64.0f, 40.0f)};
        if (pitBelow) solids[0] = enemy_fixture::Solid(-60.0f, -10.0f, 60.0f, -6.0f);
        LoadKitArena({}, solids, {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(0.0f, kStand, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss past his skipped intro, deciding, with a hero at heroX. In the coronation he stands on the pillars.
    B* Fighting(float heroX, float bossX = 0.0f, float bossY = kStand) {
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = 1.0f;
        hero = AddBossPlayer(qzVec3(heroX, 1.0f, 0.0f));
        B* boss = Build(point, qzVec3(bossX, bossY, 0.0f));
        EXPECT_TRUE(RunUntil([&] { return boss->m_fightStarted; }, 600));
        return boss;
    }
    int32_t NextAfter(B* boss, int32_t from, int frames = 900) {
        for (int i = 0; i < frames && boss->GetState() == from; ++i) Frames(1);
        return boss->GetState();
    }
    static HitInfo Strike(int32_t kind, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }

    boss_fixture::BossPlayer* hero = nullptr;
};

TEST_F(KingOstrelBossTest, HealthAndTheSkippedIntroFollowThePlayersTheRecordAndTheMode) {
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
        WriteBanks();
        Arena();
        m_env->m_bTwoPlayer = row.twoPlayer;
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.value;
        B* boss = Build(point);
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.health);
        EXPECT_EQ(boss->m_skipIntro, row.skip) << row.value << " mode " << row.mode;
        EXPECT_EQ(boss->RequestedState(), B::kStateIntroWait);
        EXPECT_FALSE(boss->m_coronation);
    }
}

// Through the dialogue the door slides down, the bar binds at 0.5 s and the fight opens with a double jump; no
// hit lands on him before the fight starts.
TEST_F(KingOstrelBossTest, TheIntroRunsThroughTheDialogueAndTheDoorIntoTheFightsFirstDoubleJump) {
    LoadDialogue({std::string("DEF_") + B::kIntroLine});
    AddBossPlayer(qzVec3(-8.0f, 1.0f, 0.0f));
    B* boss = Build();
    const auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->m_introStarted; }, 120));
    EXPECT_TRUE(Talking());
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 0u) << "not to be hurt in the intro";
    Frames(60);
    EXPECT_EQ(boss->GetState(), B::kStateIntroWait) << "waits for the dialogue";
    DialogueManager::Get().SkipToEnd();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDoorClose; }, 120));
    Frames(25);
    EXPECT_EQ(BoundBossHealth(), nullptr);
    Frames(10);
    EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health) << "bound at 0.5 s";
    ASSERT_TRUE(RunUntil([&] { return boss->m_fightStarted; }, 240));
    EXPECT_FLOAT_EQ(boss->m_doorPos.y, B::kDoorLow);
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 2u);
    Frames(1);
    const std::vector<int32_t> expected = {B::kStateIntroWait, B::kStateReveal, B::kStateDoorClose,
                                           B::kStateFightStart, B::kStateJumpRise};
    EXPECT_EQ(trace.From(B::kStateIntroWait), expected);
    SessionManager* session = SessionManager::Get();
    for (int32_t i : {0, 1, 2, 3}) EXPECT_EQ(SessionFields::BossTracker(*session, i), 1) << i;
    EXPECT_EQ(session->m_pendingBossReward, uint32_t(MoneyValueOfObject(B::kObjectType, nullptr)));
}

TEST_F(KingOstrelBossTest, ASkippedIntroNeverTalksYetWaitsItsSecondsForTheManager) {
    LoadDialogue({std::string("DEF_") + B::kIntroLine});
    qzSpawnPoint* point = MakeKeyedPoint({});
    point->m_objectValues[0] = 1.0f;
    AddBossPlayer(qzVec3(-8.0f, 1.0f, 0.0f));
    B* boss = Build(point);
    const auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateReveal; }, 240));
    EXPECT_FALSE(boss->m_introStarted);
    EXPECT_FALSE(Talking());
    EXPECT_GT(trace.Now(), 1.3f);
}

// The decisions of a stage fight: double jumps between bag attacks, the leap first (the second decision), then the
// dash; after a dash a second one comes now and then, never a third.
TEST_F(KingOstrelBossTest, TheBagStartsWithTheLeapAfterADoubleJumpAndADashRepeatsAtMostOnce) {
    B* boss = Fighting(-12.0f);
    boss->RequestState(B::kStateDecide);
    Frames(1);
    boss->Decide();
    EXPECT_EQ(boss->RequestedState(), B::kStateJumpRise);
    EXPECT_FALSE(boss->m_leapAfterJumps) << "the first decision is a plain double jump";
    boss->Decide();
    EXPECT_EQ(boss->RequestedState(), B::kStateJumpRise);
    EXPECT_TRUE(boss->m_leapAfterJumps) << "the bag's first entry is the leap";
    // One or two plain double jumps between bag attacks: two here, as the bag's next entry is not the leap.
    for (int i = 0; i < 2; ++i) {
        boss->Decide();
        EXPECT_EQ(boss->RequestedState(), B::kStateJumpRise);
        EXPECT_FALSE(boss->m_leapAfterJumps);
    }
    boss->Decide();
    EXPECT_EQ(boss->RequestedState(), B::kStateSamuraiIntro);

    for (uint32_t seed = 1; seed < 30; ++seed) {
        g_random.Seed(seed);
        boss->m_dashAgain = false;
        int dashes = 0;
        for (int i = 0; i < 3; ++i) {
            boss->RequestState(B::kStateSamuraiOutro);
            Frames(1);
            dashes += boss->m_dashAgain;
            if (!boss->m_dashAgain) break;
        }
        EXPECT_LE(dashes, 1) << "seed " << seed;
    }
}

TEST_F(KingOstrelBossTest, InTheCoronationTheBagsLeapIsTheFirstDecision) {
    Campaign(3);
    B* boss = Fighting(-12.0f, 0.0f, kOnPillars);
    EXPECT_TRUE(boss->m_coronation);
    boss->Decide();
    EXPECT_EQ(boss->RequestedState(), B::kStateJumpRise);
    EXPECT_TRUE(boss->m_leapAfterJumps);
}

// A hit cancels the walk-up; one early in the proclamation does not end it, a later one does and he waits long.
TEST_F(KingOstrelBossTest, HitsCutTheWalkAndALateProclamationShort) {
    B* boss = Fighting(-20.0f);
    boss->RequestState(B::kStateWalk);
    Frames(2);
    HitInfo hit = Strike(1);
    boss->OnDamaged(hit);
    EXPECT_EQ(boss->RequestedState(), B::kStateDecide);

    boss->RequestState(B::kStateProclaim);
    Frames(30);
    hit = Strike(1);
    boss->OnDamaged(hit);
    EXPECT_NE(boss->RequestedState(), B::kStateDecide) << "within the first second it goes on";
    Frames(40);
    ASSERT_EQ(boss->GetState(), B::kStateProclaim);
    hit = Strike(1);
    boss->OnDamaged(hit);
    EXPECT_EQ(boss->RequestedState(), B::kStateDecide);
    EXPECT_TRUE(boss->m_recoil);
    Frames(100);
    EXPECT_EQ(boss->GetState(), B::kStateDecide) << "a recoil waits 2 s";
    EXPECT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateDecide; }, 40));
}

TEST_F(KingOstrelBossTest, PitsPerDiveFollowHisHealth) {
    const std::pair<float, int32_t> rows[] = {{1.0f, 6}, {0.7f, 6}, {0.69f, 4}, {0.36f, 4}, {0.35f, 3},
                                              {0.16f, 3}, {0.15f, 2}, {0.05f, 2}};
    for (const auto& [ratio, group] : rows) EXPECT_EQ(B::PitGroupSize(ratio), group) << ratio;
}

// Solid ground under the room counts as a pit; the room's floor does not.
TEST_F(KingOstrelBossTest, GroundBelowTheRoomIsAPit) {
    B* boss = Fighting(-12.0f);
    EXPECT_FALSE(boss->IsOverPit(qzVec3(5.0f, 4.0f, 0.0f)));
    RebuildEnv(0);
    WriteBanks();
    Arena(true);
    boss = Fighting(-12.0f);
    boss->m_roomBox.m_centre = qzVec3(0.0f, 12.0f, 0.0f);
    boss->m_roomBox.m_halfExtents = qzVec3(30.0f, 12.0f, 0.0f);
    EXPECT_TRUE(boss->IsOverPit(qzVec3(5.0f, 4.0f, 0.0f))) << "the shelf lies below the room";
    EXPECT_TRUE(boss->IsOverPit(qzVec3(90.0f, 4.0f, 0.0f))) << "nothing below";
}

// In the coronation the heralds blow cards on even proclamations and rats on odd ones, but cards whenever the
// room already holds more than eight rats.
TEST_F(KingOstrelBossTest, TheHeraldsBlowCardsWhenTheRoomIsFullOfRats) {
    Campaign(3);
    B* boss = Fighting(-12.0f, 0.0f, kOnPillars);
    const auto kinds = [&] {
        std::vector<int32_t> out;
        for (KingTrumpeters* herald : Live<KingTrumpeters>()) {
            out.push_back(herald->m_burstKind);
            herald->Kill();
        }
        Frames(1);
        return out;
    };
    const auto addRats = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto* rat = new qzEntity(m_env.get(), nullptr);
            rat->m_objectType = OBJECTTYPE_FLYING_RAT;
            qzEntity::AddChild(m_env->GetRootEntity(), rat);
        }
    };
    boss->CallHeralds();
    EXPECT_EQ(kinds(), std::vector<int32_t>(6, KingTrumpeters::kBurstCards));
    addRats(8);
    boss->CallHeralds();
    EXPECT_EQ(kinds(), std::vector<int32_t>(6, KingTrumpeters::kBurstRats)) << "eight rats: more rats";
    boss->CallHeralds();
    EXPECT_EQ(kinds(), std::vector<int32_t>(6, KingTrumpeters::kBurstCards));
    addRats(1);
    boss->CallHeralds();
    EXPECT_EQ(kinds(), std::vector<int32_t>(6, KingTrumpeters::kBurstCards)) << "nine rats: cards";
    EXPECT_EQ(boss->m_proclamationCount, 4);
}

// The hover throws cards in pairs from 0.4-0.5 s, then every 1.1-1.2 s, and ends on the third hit or at 6 s.
TEST_F(KingOstrelBossTest, TheHoverThrowsCardPairsAndEndsOnTheThirdHitOrAfterSixSeconds) {
    for (bool struck : {false, true}) {
        SCOPED_TRACE(struck);
        B* boss = Fighting(-12.0f);
        boss->RequestState(B::kStateRatHover);
        Frames(1);
        const auto& trace = Trace(boss);
        const float start = trace.Now();
        std::vector<float> pairs;
        size_t cards = Live<TrumpetCard>().size();
        while (boss->GetState() == B::kStateRatHover && trace.Now() - start < 7.0f) {
            Frames(1);
            const size_t now = Live<TrumpetCard>().size();
            if (now > cards) {
                EXPECT_EQ(now - cards, 2u);
                pairs.push_back(trace.Now() - start);
            }
            cards = now;
            if (struck && pairs.size() == 2 && boss->m_hitCount < 3) {
                HitInfo hit = Strike(1);
                for (int i = 0; i < 3; ++i) boss->OnDamaged(hit);
            }
        }
        ASSERT_GE(pairs.size(), 2u);
        EXPECT_GE(pairs[0], 0.38f);
        EXPECT_LE(pairs[0], 0.53f);
        EXPECT_GE(pairs[1] - pairs[0], 1.08f);
        EXPECT_LE(pairs[1] - pairs[0], 1.23f);
        EXPECT_EQ(boss->GetState(), B::kStateRatRelease);
        const float ended = trace.Now() - start;
        if (struck) EXPECT_LT(ended, 2.0f);
        else EXPECT_NEAR(ended, 6.0f, 0.1f);
        boss->Kill();
        Frames(1);
    }
}

// Beaten, he is thrown toward the middle of the view with the crown flying the same way half again as fast; then
// he lies down and the stage ends.
TEST_F(KingOstrelBossTest, BeatenHeFliesTowardTheViewsMiddleLosesHisCrownAndEndsTheStage) {
    for (float bossX : {-10.0f, 10.0f}) {
        SCOPED_TRACE(bossX);
        RebuildEnv(0);
        WriteBanks();
        Arena();
        B* boss = Fighting(bossX < 0.0f ? 12.0f : -12.0f, bossX);
        const auto& trace = Trace(boss);
        boss->RequestState(B::kStateDying);
        Frames(1);
        const float side = bossX < 0.0f ? 1.0f : -1.0f;
        EXPECT_NEAR(boss->m_pBody->AsCharacter()->GetVelocity().x * side, 10.0f, 0.5f);
        EXPECT_EQ(boss->IsFacingLeft(), side > 0.0f) << "facing back";
        const std::vector<ShineSparkle*> crowns = Live<ShineSparkle>();
        ASSERT_EQ(crowns.size(), 1u);
        EXPECT_FLOAT_EQ(crowns[0]->m_velocity.x, 15.0f * side);
        HitInfo hit = Strike(1);
        EXPECT_EQ(boss->GetHitResponse(hit), 0u) << "every hit refused";
        const bool ended = RunUntil([&] {
            hero->Update(enemy_fixture::kStep);
            return boss->GetState() == B::kStateStageEnd;
        }, 60 * 14);
        ASSERT_TRUE(ended);
        EXPECT_EQ(trace.From(B::kStateDying),
                  (std::vector<int32_t>{B::kStateDying, B::kStateDeathDown, B::kStateDefeated, B::kStateStageEndWait,
                                        B::kStateStageEnd}));
        EXPECT_TRUE(m_env->m_bStageCompleteRequest);
        EXPECT_EQ(m_env->m_bossDefeated, 1);
    }
}

// The crown: thrown straight up it shines once at its apex, counts a floor bounce at most every 0.1 s and rests
// after the fourth.
TEST_F(KingOstrelBossTest, AThrownCrownShinesOnceAtItsApexAndRestsAfterFourBounces) {
    AddBossPlayer(qzVec3(-12.0f, 1.0f, 0.0f));
    auto* crown = new ShineSparkle(m_env.get(), qzVec3(0.0f, 2.0f, 0.0f), qzVec3(0.0f, 25.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), crown);
    Frames(1);
    int shines = 0, frames = 0;
    bool wasShining = false;
    float apexY = 0.0f, shineY = 0.0f;
    std::vector<int> bounceFrames;
    int32_t bounces = 0;
    while (crown->GetState() == ShineSparkle::kStateBounce && frames < 60 * 10) {
        Frames(1);
        ++frames;
        apexY = std::max(apexY, crown->GetPosition().y);
        const bool shining = crown->GetAnim()->IsSequence("shine");
        if (shining && !wasShining) ++shines, shineY = crown->GetPosition().y;
        wasShining = shining;
        if (crown->m_bounceCount != bounces) bounceFrames.push_back(frames);
        bounces = crown->m_bounceCount;
    }
    EXPECT_EQ(shines, 1);
    EXPECT_NEAR(shineY, apexY, 0.3f) << "at the top of the arc";
    EXPECT_EQ(crown->GetState(), ShineSparkle::kStateRest);
    EXPECT_EQ(crown->m_bounceCount, ShineSparkle::kRestingBounces);
    for (size_t i = 1; i < bounceFrames.size(); ++i) EXPECT_GE(bounceFrames[i] - bounceFrames[i - 1], 6);
    Frames(10);
    EXPECT_FLOAT_EQ(crown->GetBody()->GetVelocity().y, 0.0f);
}

// At the round table the guest is sent into the fight without his door (6 -> 20 -> 21 -> 18 -> 22), his defeat
// skips lying down and hands him back to the table (4 -> 44 -> 7), and each fling seats him again to talk through
// the one talk component he keeps.
TEST_F(KingOstrelBossTest, TheRoundTableGuestFightsWithoutHisDoorAndIsSeatedAgainToTalk) {
    // A hero within 2.4 of the point 5.6 to his right, where he would land, makes the seat jump higher and further.
    const struct {
        float heroX, vx, vy;
    } jumps[] = {{5.6f, 21.0f, 30.0f}, {1.0f, 14.0f, 25.0f}};
    for (const auto& row : jumps) {
        SCOPED_TRACE(row.heroX);
        Arena();
        AddBossPlayer(qzVec3(row.heroX, 1.0f, 0.0f));
        B* jumper = Build();
        Frames(1);
        jumper->RequestState(B::kStateSeatJump);
        Frames(1);
        ASSERT_EQ(jumper->GetState(), B::kStateSeatJump);
        EXPECT_NEAR(jumper->m_pBody->AsCharacter()->GetVelocity().x, row.vx, 0.01f);
        EXPECT_NEAR(jumper->m_pBody->AsCharacter()->GetVelocity().y, row.vy, 2.0f) << "less a frame's gravity";
    }
    Arena();
    AddRoundTable();
    B* guest = Build();
    s_enemyFreeze = 0;  // the table's freeze let go of, as a boss's death flash does: the guest moves
    hero = AddBossPlayer(qzVec3(-12.0f, 1.0f, 0.0f));
    const auto& trace = Trace(guest);
    guest->RequestState(B::kStateLeaveSeat);
    ASSERT_TRUE(RunUntil([&] { return guest->m_fightStarted; }, 600));
    const std::vector<int32_t> sent = trace.From(B::kStateLeaveSeat);
    EXPECT_EQ(std::vector<int32_t>(sent.begin(), sent.begin() + std::min<size_t>(sent.size(), 5)),
              (std::vector<int32_t>{B::kStateLeaveSeat, B::kStateSeatJump, B::kStateSeatFall, B::kStateDoorClose,
                                    B::kStateFightStart}));
    EXPECT_FLOAT_EQ(guest->m_doorPos.y, 0.0f) << "the table has no door to slide";

    guest->RequestState(B::kStateDying);
    ASSERT_TRUE(RunUntil([&] { return guest->GetState() == B::kStateTableEnd; }, 60 * 20));
    EXPECT_EQ(trace.From(B::kStateDying), (std::vector<int32_t>{B::kStateDying, B::kStateDefeated, B::kStateTableEnd}));
    EXPECT_FALSE(m_env->m_bStageCompleteRequest) << "a guest's defeat ends no stage";

    NPCTalkComponent* talk = nullptr;
    for (int fling = 0; fling < 2; ++fling) {
        SCOPED_TRACE(fling);
        guest->RequestState(B::kStateFlingRequest);
        ASSERT_TRUE(RunUntil([&] { return guest->GetState() == B::kStateSeated; }, 60 * 5))
            << ::testing::PrintToString(trace.From(B::kStateFlingRequest)) << " at " << guest->GetPosition().y;
        const std::vector<int32_t> flung = trace.From(B::kStateFlingRequest);
        ASSERT_GE(flung.size(), 4u);
        EXPECT_EQ(std::vector<int32_t>(flung.end() - 4, flung.end()),
                  (std::vector<int32_t>{B::kStateFlingRequest, B::kStateFlung, B::kStateFlungFall, B::kStateSeated}));
        ASSERT_NE(guest->m_pTalk, nullptr);
        EXPECT_STREQ(guest->m_pTalk->GetOverrideKey(), B::kGuestTalkKey);
        if (talk) {
            EXPECT_EQ(guest->m_pTalk, talk) << "seated again he keeps his talk component";
        }
        talk = guest->m_pTalk;
    }
    size_t talks = 0;
    guest->GetComponents().ForEach([&](qzComponent* component) { talks += dynamic_cast<NPCTalkComponent*>(component) != nullptr; });
    EXPECT_EQ(talks, 1u);
}

// Fallen below his room in the coronation, a rat lifts him to 5.6 under the room's top at a pace of 16 a second
// (0.4 s at least), where he hovers.
TEST_F(KingOstrelBossTest, FallenIntoAPitARatLiftsHimUnderTheRoomsTopToHover) {
    Campaign(3);
    B* boss = Fighting(-12.0f, 0.0f, kOnPillars);
    ASSERT_TRUE(boss->m_coronation);
    // On the floor beside the row of pillars (his lift would carry him into one), his room taken 6 higher: he
    // stands below it, as in a pit.
    ASSERT_NE(boss->Pillar(B::kPillarCount - 1), nullptr);
    const float x = boss->Pillar(B::kPillarCount - 1)->GetPosition().x + 4.0f;
    ASSERT_LT(x, kRight - 3.0f);
    boss->SetPosition(qzVec3(x, kStand, 0.0f));
    Frames(1);
    EXPECT_NE(boss->GetState(), B::kStateRatLift) << "on the room's floor";
    boss->m_roomBox.m_centre.y += 6.0f;
    const float top = boss->m_roomBox.m_centre.y + boss->m_roomBox.m_halfExtents.y;
    const auto& trace = Trace(boss);
    Frames(2);
    ASSERT_EQ(boss->GetState(), B::kStateRatLift);
    const qzVec3 from = boss->m_pathFrom;
    const float start = trace.Now();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRatHover; }, 240));
    EXPECT_NEAR(trace.Now() - start, (top - 5.6f - from.y) / 16.0f, 0.05f);
    EXPECT_NEAR(boss->GetPosition().y, top - 5.6f, boss->m_bobAmplitude + 0.05f);
    EXPECT_NEAR(boss->GetPosition().x, from.x, 0.5f) << "straight up (the hover's first step drifts him aside)";
    EXPECT_NEAR(from.x, x, 1.0f);
}

// The coronation's throne picture falls once the fifth pillar leaves its home: 32 units under a pull of 32, and no
// further. A row missing that pillar leaves the throne where it is.
TEST_F(KingOstrelBossTest, TheThroneFallsAndHidesOnceTheFifthPillarMoves) {
    for (bool fifth : {true, false}) {
        SCOPED_TRACE(fifth);
        RebuildEnv(0);
        WriteBanks();
        Arena();
        fixture::LayerFileDesc tiles = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 2 : -1; });
        tiles.layers[1].name = "THRONE";
        LoadLayers(tiles);
        Campaign(3);
        B* boss = Fighting(-12.0f, 0.0f, kOnPillars);
        const int32_t throne = m_layers->FindLayer("THRONE");
        ASSERT_EQ(boss->m_throneLayer, throne);
        Frames(30);
        EXPECT_FALSE(boss->m_throneFalling) << "the pillars stand";
        if (!fifth) {
            if (KingOstrelGround* pillar = boss->Pillar(5)) pillar->Kill();
            qzEntityRef::Set(&boss->m_pillars[5], nullptr);
        }
        boss->RaisePillars();
        // The fall runs on his own clock (his updates' scaled steps).
        float fallTime = 0.0f, lowest = 0.0f;
        int fallenFrames = 0;
        for (int frame = 0; frame < 60 * 6 && fallenFrames < 30; ++frame) {
            Frames(1);
            const float y = boss->m_thronePos.y;
            EXPECT_FLOAT_EQ(m_layers->GetLayerPosition(throne).y, y);
            if (boss->m_throneFalling && y > -32.0f) fallTime += boss->m_frameDt;
            if (y <= -32.0f) ++fallenFrames;
            lowest = std::min(lowest, y);
        }
        if (fifth) {
            EXPECT_NEAR(fallTime, std::sqrt(2.0f), 0.05f) << "32 units at 32 a second squared";
            EXPECT_LE(lowest, -32.0f);
            EXPECT_GT(lowest, -33.5f);
        } else {
            EXPECT_FALSE(boss->m_throneFalling);
            EXPECT_FLOAT_EQ(lowest, 0.0f);
        }
    }
}

}  // namespace king_ostrel_boss_test
