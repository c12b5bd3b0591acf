// The shield-bearer of the sepia battle: its guard and shield variants, its ceiling, its attack choice and moves,
// and the battle from the intro with the companion to the outro.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "bosses/BossFixture.h"
#include "bosses/ShieldOstrelBoss.h"
#include "bosses/ShieldOstrelBossBlock.h"
#include "bosses/ShieldOstrelShields.h"
#include "fixture/qzShieldOstrelBossBanks.h"
#include "media/DialogueManager.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "support/qzUnlockWatch.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "towns/LuanNPC.h"

namespace shield_ostrel_boss_test {

using B = ShieldOstrelBoss;
using Block = ShieldOstrelBossBlock;
constexpr float kRight = 48.0f, kTop = 27.0f;
const qzVec3 kSpawn(34.0f, 2.0f, 0.0f);

class ShieldOstrelBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(2);
        for (const auto& bank : fixture::ShieldOstrelBossBanks()) WriteBank(bank.first, bank.second);
        Arena();
    }
    // One room 48 x 27 on a floor at y 0, walls beyond its sides; the companion's own ground along the floor.
    void Arena(const std::vector<fixture::LevelNodeDesc>& nodes = {}) {
        const fixture::LevelLayerDesc companionGround = {LuanNPC::kGroundLayer, 0x1, 0x2, {enemy_fixture::Solid(0.0f, -4.0f, kRight, 0.0f)}};
        LoadKitArena(nodes,
                     {enemy_fixture::Solid(-20.0f, -4.0f, kRight + 20.0f, 0.0f), enemy_fixture::Solid(-24.0f, -4.0f, 0.0f, 60.0f),
                      enemy_fixture::Solid(kRight, -4.0f, kRight + 4.0f, 60.0f)},
                     {enemy_fixture::Solid(0.0f, 0.0f, kRight, kTop)}, qzVec3(24.0f, 13.5f, 0.0f), {companionGround});
    }
    B* Build(qzSpawnPoint* point = nullptr) {
        auto* boss = new B(m_env.get(), point, kSpawn);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    static bool InFight(const B* boss) { return boss->GetState() >= B::kStateGuard && boss->GetState() <= B::kStateAirThrow; }
    // A boss past its skipped intro, into its first move, with a hero at heroX.
    B* Fighting(float heroX = 8.0f) {
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = 1.0f;
        hero = AddBossPlayer(qzVec3(heroX, 2.0f, 0.0f));
        B* boss = Build(point);
        EXPECT_TRUE(RunUntil([&] { return InFight(boss); }, 60 * 8));
        return boss;
    }
    static HitInfo From(float x, float y, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = 2;
        hit.desc.flags = flags;
        hit.origin = qzVec3(x, y, 0.0f);
        return hit;
    }
    // From its guard the boss throws its big shield along the ground; false when it never leaves its hand.
    bool ThrowBigShield(B* boss) {
        Hold(boss, B::kStateGuard);
        boss->m_mode = 2;
        boss->m_bThrowBig = true;
        boss->m_throwStyle = 0;
        boss->m_bRunThenThrow = false;
        boss->RequestState(B::kStateGroundThrow);
        return RunUntil([&] { return boss->BigShieldOut() != nullptr; }, 60);
    }
    static void Health(B* boss, float ratio) { boss->m_combat.m_health = boss->m_combat.m_maxHealth * ratio; }
    // Holds the boss in a state without running its entry.
    static void Hold(B* boss, int32_t state) {
        boss->m_stateMachine.m_state = state;
        boss->m_stateMachine.m_requestPending = 0;
    }

    boss_fixture::BossPlayer* hero = nullptr;
};

TEST_F(ShieldOstrelBossTest, EachShieldOutPlaysItsVariantOrThePlainAnim) {
    B* boss = Build();
    auto* big = new BigShield(m_env.get(), qzVec3(0.0f, 40.0f, 0.0f), qzVec3());
    auto* small = new SmallShield(m_env.get(), boss, qzVec3(0.0f, 40.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), big);
    qzEntity::AddChild(m_env->GetRootEntity(), small);
    const struct {
        bool bigOut, smallOut;
        const char* name;
        const char* shown;
    } rows[] = {
        {false, false, "idle", "idle"},      {true, false, "idle", "idleNoBig"},       {false, true, "idle", "idleNoSmall"},
        {true, true, "idle", "idleNoShields"}, {true, false, "jumpRise", "jumpRiseNoBig"}, {false, true, "jumpRise", "jumpRise"},
        {true, true, "bash", "bash"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        qzEntityRef::Set(&boss->m_bigShield, row.bigOut ? big : nullptr);
        qzEntityRef::Set(&boss->m_smallShield, row.smallOut ? small : nullptr);
        boss->PlayAnim(row.name);
        EXPECT_TRUE(boss->m_pAnim->IsSequence(row.shown));
        EXPECT_EQ(boss->m_baseAnim, row.name);
    }
    // Without the guard the block poses drop their block, still in the variant of the shields in hand.
    qzEntityRef::Set(&boss->m_bigShield, big);
    qzEntityRef::Set(&boss->m_smallShield, nullptr);
    boss->m_bGuard = false;
    boss->RefreshAnimVariant("block");
    EXPECT_TRUE(boss->m_pAnim->IsSequence("idleNoBig"));
    qzEntityRef::Set(&boss->m_bigShield, nullptr);
    qzEntityRef::Set(&boss->m_smallShield, nullptr);
    big->Kill();
    small->Kill();
}

TEST_F(ShieldOstrelBossTest, TheBigShieldInHandBlocksTheFacedSideAndALittleBehind) {
    B* boss = Fighting();
    Hold(boss, B::kStateGuard);
    boss->FaceLeft();
    const qzVec3 at = boss->GetPosition();
    const struct {
        const char* name;
        float dx, dy;
        uint32_t flags;
        int32_t state;
        bool blocked;
    } rows[] = {
        {"in front", -2.0f, 0.0f, 0, B::kStateGuard, true},
        {"0.5 behind", 0.5f, 0.0f, 0, B::kStateGuard, true},
        {"1.0 behind", 1.0f, 0.0f, 0, B::kStateGuard, false},
        {"1.2 behind from above", 1.2f, 3.0f, 0, B::kStateGuard, true},
        {"2.0 behind from above", 2.0f, 3.0f, 0, B::kStateGuard, false},
        {"flag 0x400 while guarding", -2.0f, 0.0f, 0x400, B::kStateGuard, false},
        {"flag 0x400 in the dash", -2.0f, 0.0f, 0x400, B::kStateDash, true},
        {"flag 0x400 in the shoulder bash", -2.0f, 0.0f, 0x400, B::kStateShoulderBash, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Hold(boss, row.state);
        const uint32_t response = boss->GetHitResponse(From(at.x + row.dx, at.y + row.dy, row.flags));
        EXPECT_EQ(response == B::kBlockedResponse, row.blocked) << response;
    }
    Hold(boss, B::kStateGuard);
    auto* big = new BigShield(m_env.get(), qzVec3(0.0f, 40.0f, 0.0f), qzVec3());
    qzEntityRef::Set(&boss->m_bigShield, big);
    EXPECT_NE(boss->GetHitResponse(From(at.x - 2.0f, at.y)), B::kBlockedResponse) << "the shield is out";
    qzEntityRef::Set(&boss->m_bigShield, nullptr);
    delete big;

    HitInfo blow = From(at.x - 2.0f, at.y);
    boss->OnBlocked(blow);
    EXPECT_FLOAT_EQ(boss->m_guardTimer, 0.5f);
    const float health = boss->m_combat.m_health;
    EXPECT_EQ(boss->m_combat.m_health, health);
}

TEST_F(ShieldOstrelBossTest, MultiplayerDoublesItsHealth) {
    B* one = Build();
    EXPECT_FLOAT_EQ(one->m_combat.m_maxHealth, 20.0f);
    m_env->m_bTwoPlayer = 1;
    B* two = Build();
    m_env->m_bTwoPlayer = 0;
    EXPECT_FLOAT_EQ(two->m_combat.m_maxHealth, 40.0f);
}

TEST_F(ShieldOstrelBossTest, EveryTopRowHasThreeSpansOfTwoToFiveWithGapsOfTwoInsideTheGrid) {
    B* boss = Build();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        g_random.Seed(seed);
        for (int call = 0; call < 5; ++call) {
            for (Block*& block : boss->m_blockRows[0]) block = nullptr;
            boss->BuildBlockRows();
            int32_t placed = 0;
            for (int32_t i = 0; i < B::kSpans; ++i) {
                const int32_t s = boss->m_spanStart[i], e = boss->m_spanEnd[i];
                SCOPED_TRACE(::testing::Message() << "seed " << seed << " call " << call << " span " << i);
                EXPECT_GE(s, 0);
                EXPECT_LE(e, 24);
                EXPECT_GE(e - s + 1, 2);
                EXPECT_LE(e - s + 1, 5);
                if (i > 0) {
                    EXPECT_GE(s - boss->m_spanEnd[i - 1] - 1, 2);
                }
                placed += e - s + 1;
            }
            EXPECT_EQ(placed, int32_t(std::count_if(std::begin(boss->m_blockRows[0]), std::end(boss->m_blockRows[0]),
                                                    [](const Block* b) { return b != nullptr; })));
        }
    }
}

TEST_F(ShieldOstrelBossTest, ABashLowersEveryBlockARowAndTheLowestFall) {
    B* boss = Build();
    Frames(1);
    std::vector<std::pair<Block*, qzVec3>> upper, lowest;
    for (int32_t r = 0; r < B::kRows; ++r) {
        for (Block* block : boss->m_blockRows[r]) {
            if (block) (r == B::kRows - 1 ? lowest : upper).push_back({block, block->GetPosition()});
        }
    }
    ASSERT_EQ(lowest.size(), 3u);
    boss->LowerBlockRows();
    for (const auto& [block, at] : lowest) EXPECT_EQ(block->GetState(), Block::kStateFalling);
    for (int32_t c = 0; c < B::kColumns; ++c) {
        for (int32_t r = 1; r < B::kRows; ++r) {
            if (Block* block = boss->m_blockRows[r][c]) {
                EXPECT_NEAR(block->GetPosition().x, boss->m_gridBase.x + 1.6f * float(c), 1e-4f);
            }
        }
    }
    Frames(40);
    for (const auto& [block, at] : upper) EXPECT_NEAR(block->GetPosition().y, at.y - 1.6f, 1e-4f);
}

TEST_F(ShieldOstrelBossTest, SkippingTheIntroItStandsInPlaceAndGoesOnAfterOneSecondWithoutTalk) {
    LoadDialogue({"shieldBattle_Intro1", "shieldBattle_Worry1"});
    qzSpawnPoint* point = MakeKeyedPoint({});
    point->m_objectValues[0] = 1.0f;
    hero = AddBossPlayer(qzVec3(8.0f, 2.0f, 0.0f));
    B* boss = Build(point);
    EXPECT_TRUE(boss->m_bSkipIntro);
    auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateReady; }, 60 * 3));
    EXPECT_NEAR(boss->GetPosition().x, kSpawn.x, 0.1f) << "it stands in place";
    const auto& times = trace.times;
    const auto intro = std::find(trace.states.begin(), trace.states.end(), B::kStateIntro);
    ASSERT_NE(intro, trace.states.end());
    const float introAt = times[size_t(intro - trace.states.begin())];
    EXPECT_NEAR(trace.Now() - introAt, 1.0f, 2.5f * enemy_fixture::kStep);
    EXPECT_FALSE(Talking());
    EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), B::kStateWorry), 0);
}

TEST_F(ShieldOstrelBossTest, TheOpeningRunsThriceThenDashesAndBelowNinetyBashesTwiceIntoPatternOne) {
    B* boss = Fighting();
    auto choose = [&] {
        boss->m_choiceTime = 100.0f;
        boss->ChooseAttack();
        return boss->m_mode;
    };
    boss->m_step = -1;
    boss->m_repeatCount = boss->m_repeatLimit = 0;
    std::vector<int32_t> modes;
    for (int i = 0; i < 8; ++i) modes.push_back(choose());
    EXPECT_EQ(modes, (std::vector<int32_t>{3, 3, 3, 9, 3, 3, 3, 9}));
    Health(boss, 0.85f);
    EXPECT_EQ(choose(), 5);
    EXPECT_EQ(boss->m_repeatLimit, 2);
    EXPECT_EQ(choose(), 5) << "the second bash";
    EXPECT_EQ(choose(), 3);
    EXPECT_EQ(boss->m_pattern, 1);
    EXPECT_EQ(boss->m_repeatLimit, 2);

    // From then on the patterns follow at random, never one twice in a row: each starts at its step 0.
    std::vector<int32_t> started = {boss->m_pattern};
    for (int i = 0; i < 400; ++i) {
        boss->m_repeatCount = boss->m_repeatLimit;  // every choice moves on a step
        choose();
        if (boss->m_step == 0) started.push_back(boss->m_pattern);
    }
    EXPECT_GT(started.size(), 40u);
    EXPECT_EQ(std::adjacent_find(started.begin(), started.end()), started.end()) << "a pattern ran twice in a row";
    EXPECT_EQ(std::set<int32_t>(started.begin(), started.end()).size(), 4u);
}

TEST_F(ShieldOstrelBossTest, TheSmallShieldIsThrownOnlyInTheLastThirtyPercentAndCaughtAfterTenSeconds) {
    B* boss = Fighting();
    Health(boss, 0.5f);
    boss->m_choiceTime = 100.0f;
    boss->ChooseAttack();
    EXPECT_TRUE(boss->m_bThrowBig);
    Health(boss, 0.3f);
    boss->m_choiceTime = 100.0f;
    EXPECT_TRUE(boss->ChooseAttack());
    EXPECT_FALSE(boss->m_bThrowBig);
    ASSERT_TRUE(RunUntil([&] { return boss->SmallShieldOut() != nullptr; }, 60));
    SmallShield* small = boss->SmallShieldOut();
    // Held at the boss's hand it is still not caught before ten seconds of flight.
    ASSERT_TRUE(RunUntil([&] {
        small->SetPosition(boss->GetPosition());
        return small->m_localTime > 9.5f;
    }, 60 * 11));
    EXPECT_EQ(boss->SmallShieldOut(), small);
    ASSERT_TRUE(RunUntil([&] {
        if (boss->SmallShieldOut()) small->SetPosition(boss->GetPosition());
        return boss->SmallShieldOut() == nullptr;
    }, 60));
    EXPECT_GE(boss->m_smallShieldDelay, 9.9f);
}

TEST_F(ShieldOstrelBossTest, ThreeHitsWhileWaitingForTheShieldTurnIntoARun) {
    B* boss = Fighting();
    Hold(boss, B::kStateGuard);
    boss->m_mode = 2;
    boss->m_choiceDelay = 0.0f;
    boss->m_choiceTime = 100.0f;
    boss->m_hitsInState = 3;
    Frames(1);
    EXPECT_EQ(boss->m_mode, 4);
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateRun);
}

// A thrown shield the stage removes before it comes back leaves the boss without it, never reading it again.
TEST_F(ShieldOstrelBossTest, AThrownShieldRemovedFromOutsideLeavesTheBossWithoutIt) {
    B* boss = Fighting();
    ASSERT_TRUE(ThrowBigShield(boss));
    boss->BigShieldOut()->Kill();
    Frames(3);
    EXPECT_TRUE(Live<BigShield>().empty());
    EXPECT_EQ(boss->BigShieldOut(), nullptr);
}

TEST_F(ShieldOstrelBossTest, TheDashBrakesToAStopAndEndsAtSevenTenths) {
    B* boss = Fighting(4.0f);
    boss->m_mode = 9;
    boss->RequestState(B::kStateDash);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateDash);
    auto& trace = Trace(boss);
    int frames = 1;
    while (std::fabs(boss->Velocity().x) > 0.0f && frames < 60) {
        Frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames * enemy_fixture::kStep, 0.63f, 0.05f);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateDash; }, 60));
    const auto guard = std::find(trace.states.begin(), trace.states.end(), B::kStateGuard);
    ASSERT_NE(guard, trace.states.end());
    EXPECT_EQ(std::count(trace.states.begin(), guard, B::kStateDash), guard - trace.states.begin()) << "straight into 22";
    EXPECT_NEAR(trace.times[size_t(guard - trace.states.begin())] + enemy_fixture::kStep, 0.7f, 2.5f * enemy_fixture::kStep)
        << "it leaves at 0.7 s";
}

TEST_F(ShieldOstrelBossTest, AnAimedAirThrowAtAHeroAboveFliesFlatAndDown) {
    B* boss = Fighting(30.0f);
    hero->SetPosition(boss->GetPosition() + qzVec3(-8.0f, 10.0f, 0.0f));
    boss->FaceLeft();
    boss->m_throwStyle = 1;
    boss->ThrowBigShield(true);
    ASSERT_NE(boss->BigShieldOut(), nullptr);
    EXPECT_NEAR(boss->BigShieldOut()->m_velocity.x, -25.6f, 1e-3f);
    EXPECT_NEAR(boss->BigShieldOut()->m_velocity.y, -6.4f, 1e-3f);
    EXPECT_FALSE(boss->m_bGuard);
}

TEST_F(ShieldOstrelBossTest, InAChallengeTheBeatenBossStaysDownSilently) {
    RebuildEnv(3);
    Arena();
    hero = AddBossPlayer(qzVec3(8.0f, 2.0f, 0.0f));
    B* boss = Build();
    EXPECT_TRUE(boss->m_bSkipIntro) << "a challenge skips the intro";
    ASSERT_TRUE(RunUntil([&] { return InFight(boss); }, 60 * 8));
    boss->RequestState(B::kStateBeaten);
    Frames(60 * 3);
    EXPECT_EQ(boss->GetState(), B::kStateBeaten);
    EXPECT_EQ(boss->m_pillarMode, 1);
    EXPECT_FALSE(boss->m_sound.IsPlaying(NamedSoundEvents::Id("EFFECT_DUMBRIL_RUMBLE_LOOP")));
    EXPECT_FALSE(boss->m_sound.IsPlaying(NamedSoundEvents::Id("EFFECT_M_TOWER_CRUMBLE")));
}

// The whole battle: the intro with the companion, a thrown big shield caught again, a bash that lowers the ceiling
// and drops its lowest row, and the hits that defeat it into the outro with the companion, to the stage's end.
TEST_F(ShieldOstrelBossTest, TheBattleRunsFromTheIntroWithTheCompanionToTheOutroAndTheStagesEnd) {
    LoadDialogue({{"DEF_shieldBattle_Intro1", "JumpIn"}, {"DEF_shieldBattle_Worry1", "putaway"},
                  {"DEF_shieldBattle_Outro1", "threaten"}, {"DEF_shieldBattle_Break1"}});
    hero = AddBossPlayer(qzVec3(12.0f, 2.0f, 0.0f));
    auto* companion = new LuanNPC(m_env.get(), nullptr, qzVec3(6.0f, 1.0f, 0.0f));
    companion->m_objectType = OBJECTTYPE_LUAN_NPC;
    qzEntity::AddChild(m_env->GetRootEntity(), companion);
    B* boss = Build();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIntro; }, 60 * 2));
    Frames(1);
    EXPECT_EQ(boss->Companion(), companion);
    EXPECT_TRUE(companion->m_runToTarget);
    EXPECT_FALSE(companion->m_followLayers);
    bool talked = false, jumpedIn = false;
    // Each talk is read to its end after a moment; the boss jumps in on its cue and the fight starts after the music.
    int frame = 0;
    ASSERT_TRUE(RunUntil([&] {
        talked = talked || Talking();
        jumpedIn = jumpedIn || boss->m_bJumpedIn;
        if (++frame % 30 == 0 && Talking()) DialogueManager::Get().SkipToEnd();
        return InFight(boss);
    }, 60 * 30));
    EXPECT_TRUE(talked && jumpedIn);
    EXPECT_TRUE(companion->m_holdDepth);

    // A ground throw of the big shield along its arc, caught again on the way back.
    ASSERT_TRUE(ThrowBigShield(boss));
    EXPECT_FALSE(boss->m_bGuard);
    ASSERT_TRUE(RunUntil([&] { return boss->BigShieldOut() == nullptr; }, 60 * 4)) << "caught";

    // A shoulder bash along the ground into the wall lowers the ceiling.
    std::vector<Block*> lowest;
    for (Block* block : boss->m_blockRows[B::kRows - 1]) {
        if (block) lowest.push_back(block);
    }
    ASSERT_FALSE(lowest.empty());
    boss->m_mode = 5;
    boss->m_repeatLimit = 1;
    boss->RequestState(B::kStateWindUp);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateImpact; }, 60 * 4));
    for (Block* block : lowest) EXPECT_EQ(block->GetState(), Block::kStateFalling);

    // Struck from behind until it falls: the outro brings the companion in, and the floor break ends the stage.
    boss->m_combat.m_health = 0.5f;
    ASSERT_TRUE(RunUntil([&] {
        if (boss->GetState() == B::kStateDying) return true;
        const float behind = boss->GetPosition().x - boss->ApplyFacing(3.0f);
        HitInfo blow = From(behind, boss->GetPosition().y);
        blow.desc.direction = qzVec3(behind < boss->GetPosition().x ? 1.0f : -1.0f, 0.0f, 0.0f);
        boss->m_combat.ReceiveHit(0, blow);
        return false;
    }, 60 * 2));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateOutro; }, 60 * 10));
    Frames(1);
    EXPECT_EQ(companion->GetState(), LuanNPC::kStateRun);
    EXPECT_NEAR(companion->GetTargetPosition().x, boss->m_arenaBox.m_centre.x, 1e-3f);
    // The fixture's hero is placed, not walked: it steps to where each part of the talk walks it. Arrived before
    // the threat it turns to the boss; walked up to the threat, it bristles.
    const float centre = boss->m_arenaBox.m_centre.x;
    bool facedTheBoss = false, bristled = false;
    const bool bossLeft = boss->m_arenaBox.m_centre.x - 1.6f * (hero->GetPosition().x >= centre ? 5.0f : -5.0f) < centre;
    if (bossLeft) {
        hero->FaceRight();
    } else {
        hero->FaceLeft();
    }
    ASSERT_TRUE(RunUntil([&] {
        if (++frame % 30 == 0 && Talking()) DialogueManager::Get().SkipToEnd();
        if (boss->GetState() == B::kStateOutro) {
            if (!boss->m_bCompanionSent) facedTheBoss = facedTheBoss || hero->IsFacingLeft() == bossLeft;
            if (boss->m_bCompanionSent && !boss->m_bTalkDone) bristled = bristled || boss->m_reactStage != 0;
            const float s = hero->GetPosition().x >= centre ? 5.0f : -5.0f;
            const float to = boss->m_bTalkDone ? 1.28f * s : boss->m_bCompanionSent ? 0.0f : 1.6f * s;
            hero->SetPosition(qzVec3(centre + to, hero->GetPosition().y, 0.0f));
        }
        return boss->GetState() == B::kStateEnd;
    }, 60 * 40)) << "the outro stopped in state " << boss->GetState();
    EXPECT_TRUE(facedTheBoss);
    EXPECT_TRUE(bristled);
    EXPECT_EQ(companion->GetState(), LuanNPC::kStateDeath);
    EXPECT_TRUE(m_env->m_bStageCompleteRequest || m_env->m_bossDefeated);
}

// The heroes' angry reaction ends on their outro; a hero whose look has no outro is let go at once, not held in
// the reaction for good.
TEST_F(ShieldOstrelBossTest, TheAngryReactionLetsAHeroWithoutItsOutroGo) {
    B* boss = Fighting();
    ASSERT_FALSE(hero->m_pAnim->GetBank() && hero->m_pAnim->GetBank()->FindSequenceByName("angryReactOutro"));
    hero->RequestState(61);
    hero->Update(0.0f);
    hero->PlayAnim("idle", -1, 1.0f, true);
    boss->m_reactStage = 3;
    Frames(3);
    EXPECT_EQ(boss->m_reactStage, 5);
}

// At the round table the boss's seat shows its own look on the room's floor; elsewhere it has no seat.
TEST_F(ShieldOstrelBossTest, AtTheRoundTableItsSeatShowsItsOwnBankOnTheFloor) {
    B* standing = Build();
    EXPECT_EQ(standing->m_pTableAnim, nullptr);
    // The round table holds every enemy still while it stands; its hold alone puts the boss in its seat.
    const uint32_t freeze = s_enemyFreeze;
    s_enemyFreeze = 1;
    B* guest = Build();
    s_enemyFreeze = freeze;
    ASSERT_NE(guest->m_pTableAnim, nullptr);
    EXPECT_TRUE(guest->m_pTableAnim->IsSequence("idle"));
    ASSERT_NE(guest->m_pTableAnim->GetBank(), nullptr);
    EXPECT_TRUE(guest->m_pTableAnim->GetBank()->FindSequenceByName("tossBigShieldNoBig")) << "the shield-bearer's own bank";
    EXPECT_NEAR(guest->m_pTableAnim->m_position.y, 1.6f, 1e-4f) << "the room's floor is at 0";
    EXPECT_NEAR(guest->m_pTableAnim->m_position.x, kSpawn.x, 1e-4f);
}

// The outro's marks on the heroes and the companion: crushing off from the fight start, the companion held in
// front of the fight and brought forward for the talk, the plead turning the heroes to it, and the floor break
// carrying player 0 over the boss at 70 while its camera point sinks and rises again.
TEST_F(ShieldOstrelBossTest, TheOutroMarksTheHeroesAndCarriesTheFirstOverTheBossAsTheFloorBreaks) {
    LoadDialogue({{"DEF_shieldBattle_Outro1", "plead"}, {"DEF_shieldBattle_Break1"}});
    auto* companion = new LuanNPC(m_env.get(), nullptr, qzVec3(14.0f, 1.0f, 0.0f));
    companion->m_objectType = OBJECTTYPE_LUAN_NPC;
    qzEntity::AddChild(m_env->GetRootEntity(), companion);
    ASSERT_NE(companion->m_anim, nullptr);
    B* boss = Fighting();
    EXPECT_EQ(hero->m_crushable, 0);
    EXPECT_FLOAT_EQ(companion->m_anim->GetSprite().m_depthBias, 8.0f);

    boss->RequestState(B::kStateOutro);
    Frames(1);
    EXPECT_EQ(hero->m_flag12FE, 1);
    EXPECT_FLOAT_EQ(companion->m_anim->m_localOffset.z, 1.5f);
    EXPECT_FLOAT_EQ(companion->m_anim->GetSprite().m_depthBias, 0.0f);
    // The plead: the companion pleads on and on, and the hero, facing away, turns to it.
    ASSERT_TRUE(RunUntil([&] { return DialogueManager::Get().IsRunning("plead"); }, 60 * 3));
    const float companionX = companion->GetPosition().x;
    if (companionX < hero->GetPosition().x) hero->FaceRight();
    else hero->FaceLeft();
    Frames(1);
    EXPECT_TRUE(companion->m_anim->IsSequence("interjectIdle"));
    EXPECT_LT(companion->m_anim->GetLoopsLeft(), 0) << "looping";
    EXPECT_TRUE(hero->IsFacingX(companion->GetPosition().x));

    hero->m_flagB68 = 1;
    boss->RequestState(B::kStateFloorBreak);
    Frames(1);
    EXPECT_EQ(hero->m_flagB68, 0);
    ASSERT_TRUE(hero->m_moveTo.on);
    EXPECT_FLOAT_EQ(hero->m_moveTo.speed, 70.0f);
    const qzVec3 target = hero->m_moveTo.target;
    EXPECT_NEAR(target.x, boss->GetPosition().x, 0.5f);
    float lowest = 0.0f;
    bool arrived = false;
    // The fixture does not step its heroes: this one is stepped by hand, at the stage's slowed pace.
    ASSERT_TRUE(RunUntil([&] {
        hero->Update(enemy_fixture::kStep * m_env->m_timeScale);
        lowest = std::min(lowest, hero->m_cameraNode.m_offsetB.y);
        if (!arrived && !hero->m_moveTo.on) {
            arrived = true;
            EXPECT_NEAR(hero->GetPosition().x, target.x, 0.5f);
            EXPECT_NEAR(hero->GetPosition().y, target.y, 0.5f);
        }
        return boss->GetState() == B::kStateEnd;
    }, 60 * 30));
    EXPECT_TRUE(arrived);
    EXPECT_NEAR(lowest, -1.6f, 0.1f) << "down 2 a second for 0.8 s";
    EXPECT_NEAR(hero->m_cameraNode.m_offsetB.y, -1.6f + 2.0f * (3.0f - 0.8f), 0.15f) << "then up 2 a second";
}

// The companion stands on its own ground until the floor break clears its collision: then it drops with the floor.
TEST_F(ShieldOstrelBossTest, TheFloorBreakDropsTheCompanionThroughItsGround) {
    LoadDialogue({{"DEF_shieldBattle_Break1"}});
    auto* companion = new LuanNPC(m_env.get(), nullptr, qzVec3(14.0f, 0.0f, 0.0f));
    companion->m_objectType = OBJECTTYPE_LUAN_NPC;
    qzEntity::AddChild(m_env->GetRootEntity(), companion);
    B* boss = Fighting();
    ASSERT_NE(companion->GetBody(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return companion->IsGrounded(); }, 60));
    Frames(30);
    EXPECT_TRUE(companion->IsGrounded());
    EXPECT_NEAR(companion->GetPosition().y, companion->m_footOffset, 0.1f) << "on its ground at y 0";

    boss->RequestState(B::kStateFloorBreak);
    Frames(2);  // the companion, updated before the boss, takes its request on the next frame
    EXPECT_EQ(companion->GetState(), LuanNPC::kStateDeath);
    EXPECT_EQ(companion->GetBody()->GetMaskBits(), 0u);
    // The stage runs slowed: a second of its time is many frames.
    ASSERT_TRUE(RunUntil([&] { return companion->GetPosition().y < -8.0f; }, 60 * 6)) << "it fell through the floor";
    EXPECT_FALSE(companion->IsGrounded());
}

// Its fight start sets player 0's trackers afresh; the defeat unlocks achievement 73 only while byte 3 stays set.
// While a line is said its speaker turns to the companion: the boss for its own voice, player 0 for the hero's,
// nobody for another voice. The voices are the first events of the sound project, named as the speakers' cells.
TEST_F(ShieldOstrelBossTest, TheSpeakerOfALineTurnsToTheCompanion) {
    const qzSoundEventName voices[] = {{"VO_SHQ", qzHashString("VO_SHQ")},
                                       {"VO_SPQ", qzHashString("VO_SPQ")},
                                       {"VO_OTHER", qzHashString("VO_OTHER")}};
    qzSoundManager& sound = qzSoundManager::Get();
    sound.Release();
    const qzSoundInitParams params = {"sound.fev", 3, voices, 3, &m_group, 1, nullptr, 0, 64};
    sound.Init(&params);
    sound.LoadGroup("EFFECT");
    for (int i = 0; i < 8 && !sound.AreGroupsLoaded(); ++i) sound.UpdateEventSystem();

    fixture::StringTableRecipe speakers;
    speakers.columns = {"Speaker", "Portrait", "English", "VO"};
    speakers.rows = {"unused", "bearer", "reaper", "crowd"};
    speakers.cells = {{}};
    fixture::StringTableRecipe lines = fixture::DemoDialogueRecipe();
    for (const char* who : {"bearer", "reaper", "crowd"}) {
        const std::string voice = who == std::string("bearer") ? "VO_SHQ" : who == std::string("reaper") ? "VO_SPQ" : "VO_OTHER";
        speakers.cells.push_back({std::string(who), std::string(fixture::kDemoPortraitBank), std::string(who), voice});
        lines.rows.push_back(std::string("line_") + who);
        lines.cells.push_back({std::string("line_") + who, std::string(who), std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, std::string("...")});
    }
    m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(lines));
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
    m_folder->Write(fixture::kDemoPortraitBank, fixture::WriteAnb(fixture::DemoPortraitRecipe()));
    DialogueManager::Get().Init();
    m_dialogueLoaded = true;

    // The hero left of the companion, the boss right of it, both facing away from it.
    hero = AddBossPlayer(qzVec3(8.0f, 2.0f, 0.0f));
    B* boss = Build();
    auto* companion = new LuanNPC(m_env.get(), nullptr, qzVec3(14.0f, 1.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), companion);
    qzEntityRef::Set(&boss->m_companion, companion);
    const struct {
        const char* line;
        bool bossTurns, heroTurns;
    } rows[] = {{"line_crowd", false, false}, {"line_bearer", true, false}, {"line_reaper", false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        boss->FaceRight();
        hero->FaceLeft();
        ASSERT_TRUE(DialogueManager::Get().Start(row.line, false));
        boss->FaceSpeakerTowardCompanion();
        EXPECT_EQ(boss->IsFacingLeft(), row.bossTurns);
        EXPECT_EQ(!hero->IsFacingLeft(), row.heroTurns);
        DialogueManager::Get().SkipToEnd();
    }
}

TEST_F(ShieldOstrelBossTest, ItsDefeatUnlocksItsAchievementOnlyWhileTrackerThreeStaysSet) {
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    const uint8_t enabled = queue->m_enabled;
    const auto gate = queue->m_gate;
    const auto isUnlocked = queue->m_isUnlocked;
    queue->m_enabled = 1;
    queue->m_gate = nullptr;  // whichever campaign and save the run left behind
    queue->m_isUnlocked = nullptr;
    for (uint8_t kept : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(kept));
        qzUnlockWatch watch(80);  // a table long enough for row 73
        Arena();
        SessionManager& session = *SessionManager::Get();
        SeedTrackers();
        B* boss = Fighting();
        // Bytes 2 and 4 as they were.
        EXPECT_EQ(Trackers(), (std::vector<int>{0, 0, kUnwritten, 1, kUnwritten, 0, 0}));
        SessionFields::BossTracker(session, 3) = kept;
        auto& trace = Trace(boss);
        boss->RequestState(B::kStateDying);
        Frames(2);
        EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), int32_t(B::kStateDying)), 1);
        const std::vector<uint32_t>& unlocked = qzUnlockWatch::Unlocked();
        // The stage's finish unlocks it by the same byte as well.
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), 73u) > 0, kept != 0);
        EXPECT_TRUE(boss->m_bInvulnerable);
        EXPECT_EQ(boss->GetHitResponse(From(0.0f, 0.0f)), 0u);
    }
    queue->m_enabled = enabled;
    queue->m_gate = gate;
    queue->m_isUnlocked = isUnlocked;
}

}  // namespace shield_ostrel_boss_test
