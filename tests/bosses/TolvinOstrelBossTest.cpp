// The armoured hero boss in a kit room: its banks by game state, intro skipping, protections, the propeller
// bounce count, quick hits and the camping clock, the fight start, the defeat in a challenge, and its brain's
// attack modes.
#include "bosses/TolvinOstrelBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bosses/BossFixture.h"
#include "combat/Debris.h"
#include "enemies/FireBall.h"
#include "media/PaletteAnimComponent.h"
#include "objects/MusicNote.h"
#include "objects/PlagueEssence.h"
#include "objects/SlideSpark.h"
#include "fixture/qzTolvinBossBanks.h"
#include "objects/DirtBlock.h"
#include "player/TolvinOstrel.h"
#include "support/qzUnlockWatch.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzStateMachine.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace tolvin_ostrel_boss_test {

using B = TolvinOstrelBoss;
constexpr float kFloorTop = 0.0f;
constexpr uint32_t kNameCodeOneHealth = 78;

class TolvinOstrelBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        m_savedState = qzWorldManager::s_currentState;
        for (const auto& bank : fixture::TolvinBossBanks()) WriteBank(bank.first.c_str(), bank.second);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    }
    void TearDown() override {
        qzWorldManager::s_currentState = m_savedState;
        if (SessionManager* session = SessionManager::GetIfExists()) session->SetNameCode(kNameCodeOneHealth, false);
        BossFixture::TearDown();
    }
    B* Build(qzSpawnPoint* node = nullptr, float x = 0.0f) {
        auto* boss = new B(m_env.get(), node, qzVec3(x, kFloorTop + fixture::kTolvinHalfHeight + 0.05f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // Lets the boss drop onto the floor and stand idle there.
    void Land(B* boss) {
        Frames(1);
        boss->m_stateMachine.RequestState(B::kStateFall);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle && boss->IsGrounded(); }, 60));
    }
    // Enters the state at the next frame.
    void Enter(B* boss, int32_t state) {
        boss->m_stateMachine.RequestState(state);
        Frames(1);
        ASSERT_EQ(boss->GetState(), state);
    }
    // In the fight, in the jump-attack mode for long, with no intention: only what the test sets acts.
    static void InQuietFight(B* boss) {
        boss->m_bFightActive = true;
        boss->m_attackMode = 3;
        boss->m_modeTime = 20.0f;
        boss->m_intent = 0;
    }
    static HitInfo Hit(int32_t kind) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
    int32_t m_savedState = 0;
};

TEST_F(TolvinOstrelBossTest, ScenesGameStatesGiveTheActorBankWithoutPulseOrChallengeHealth) {
    SessionManager::Get()->SetNameCode(kNameCodeOneHealth, true);
    const struct {
        int32_t state;
        bool actor;
    } rows[] = {{GAMESTATE_VILLAGE, true},      {GAMESTATE_ARMORER, true}, {GAMESTATE_CINEMA_ENDING_D4D, true},
                {GAMESTATE_ALCHEMY_LAB, false}, {0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        qzWorldManager::s_currentState = row.state;
        B* boss = Build();
        EXPECT_TRUE(boss->m_pAnim->IsAnb(row.actor ? B::kActorBank : B::kBank));
        EXPECT_EQ(boss->m_bLayerPulse, !row.actor);
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.actor ? 19.0f : 1.0f) << "the actor is one weaker, unscaled";
        uint32_t category = 0, mask = 0;
        boss->m_pBody->GetFilter(category, mask);
        EXPECT_EQ(category, 16u);
        EXPECT_EQ(mask, row.actor ? 0x82c5u & ~0x10u : 0x82c5u);
        boss->Kill();
        Frames(1);
    }
}

TEST_F(TolvinOstrelBossTest, AMetBossOrAChallengeSkipsTheIntroDialogues) {
    const struct {
        const char* value;  // the node's persistent value; null: no node
        int32_t mode;
        bool skip;
    } rows[] = {{nullptr, 0, false}, {"0", 0, false}, {"0.99", 0, false}, {"1", 0, true}, {"2.5", 0, true},
                {nullptr, 3, true},  {"0", 3, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << (row.value ? row.value : "no node") << " mode " << row.mode);
        RebuildEnv(row.mode);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        qzSpawnPoint* node = nullptr;
        if (row.value) {
            node = MakeKeyedPoint({});
            node->m_objectValues[0] = float(std::atof(row.value));
        }
        EXPECT_EQ(Build(node)->m_bSkipIntro, row.skip);
    }
}

// A boss met for the first time with no dialogue table loaded: its set-up line cannot be shown, so the intro goes
// on without it rather than starting a line on an empty dialogue manager.
TEST_F(TolvinOstrelBossTest, ASetUpLineThatCannotBeShownIsPassedOver) {
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    B* boss = Build();
    ASSERT_FALSE(boss->m_bSkipIntro);
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-8.0f, 1.0f, 0.0f));
    hero->FindGroundUnderPlayer();
    const enemy_fixture::StateTrace& trace = Trace(boss);
    for (int i = 0; i < 60 * 2 && boss->GetState() != B::kStateIntroDialogue; ++i) {
        Frames(1);
        hero->Update(enemy_fixture::kStep);
    }
    const std::vector<int32_t> intro = trace.From(B::kStateWaiting);
    EXPECT_NE(std::find(intro.begin(), intro.end(), B::kStateIntroSetup), intro.end());
    EXPECT_EQ(boss->GetState(), B::kStateIntroDialogue);
}

TEST_F(TolvinOstrelBossTest, SkippingDropsTheBossInAfterAHundredthOfASecond) {
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Build();
        boss->m_bSkipIntro = skip;
        Frames(1);
        boss->HideSprite();
        Enter(boss, B::kStateIntroDialogue);
        Frames(2);
        EXPECT_EQ(boss->IsSpriteHidden(), !skip) << "dropped in at 0.01 s only when skipping";
        Frames(30);
        EXPECT_FALSE(boss->IsSpriteHidden()) << "at 0.5 s either way";
    }
}

TEST_F(TolvinOstrelBossTest, ProtectionsRefuseEveryKindBut15AndThePhaseLocketEveryKind) {
    B* boss = Build();
    Land(boss);
    const struct {
        const char* name;
        float blink, drink;
        int32_t state;
        bool kind1, kind15;
    } rows[] = {
        {"open", 0.0f, 0.0f, B::kStateIdle, true, true},
        {"blink after a hurt", 0.5f, 0.0f, B::kStateIdle, false, true},
        {"drink", 0.0f, 1.2f, B::kStateIdle, false, true},
        {"phase locket", 0.0f, 0.0f, B::kStatePhaseOut, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (boss->GetState() != row.state) Enter(boss, row.state);
        boss->m_blinkTime = row.blink;
        boss->m_drinkTime = row.drink;
        EXPECT_EQ(boss->GetHitResponse(Hit(1)) != 0, row.kind1);
        EXPECT_EQ(boss->GetHitResponse(Hit(15)) != 0, row.kind15);
    }
    boss->m_blinkTime = boss->m_drinkTime = 0.0f;
    Land(boss);
    boss->m_bStandby = true;
    EXPECT_EQ(boss->GetHitResponse(Hit(15)), 0u) << "standby takes no hits";
}

TEST_F(TolvinOstrelBossTest, TheThirdPropellerOutroInARowBouncesLow) {
    B* boss = Build();
    Land(boss);
    const float bounces[] = {13.0f, 13.0f, 4.0f, 13.0f};
    for (float expected : bounces) {
        Enter(boss, B::kStatePropellerOutro);
        EXPECT_FLOAT_EQ(boss->GetVelocity().y, expected) << "bounce " << int(boss->m_propellerBounces);
        Enter(boss, B::kStateFall);
    }
    Enter(boss, B::kStatePropellerOutro);
    Land(boss);
    EXPECT_EQ(boss->m_propellerBounces, 2);
    Enter(boss, B::kStateSkid);
    EXPECT_EQ(boss->m_propellerBounces, 0) << "idling resets the count";
    Enter(boss, B::kStatePropellerOutro);
    Enter(boss, B::kStateRun);
    EXPECT_EQ(boss->m_propellerBounces, 1);
    Enter(boss, B::kStateSkid);
    EXPECT_EQ(boss->m_propellerBounces, 0) << "running resets it too";
}

TEST_F(TolvinOstrelBossTest, QuickHitsStartTheCampingClockAndAPauseResetsThem) {
    B* boss = Build();
    AddBossPlayer(qzVec3(-6.0f, 1.0f, 0.0f));
    Land(boss);
    HitInfo hit = Hit(1);
    boss->m_timeSinceHurt = 5.0f;
    boss->OnDamaged(hit);
    EXPECT_EQ(boss->m_quickHits, 0);
    Frames(10);
    EXPECT_FLOAT_EQ(boss->m_campTime, 0.0f) << "one hit alone starts no clock";
    boss->m_blinkTime = 0.0f;
    boss->m_timeSinceHurt = 0.5f;
    boss->OnDamaged(hit);
    EXPECT_EQ(boss->m_quickHits, 1);
    EXPECT_EQ(boss->RequestedState(), B::kStateHurt);
    Frames(10);
    EXPECT_GT(boss->m_campTime, 0.1f) << "two hits less than a second apart start it";
    boss->m_timeSinceHurt = 1.0f;
    boss->OnDamaged(hit);
    EXPECT_EQ(boss->m_quickHits, 0) << "a pause of a second resets the count";
}

TEST_F(TolvinOstrelBossTest, TheFightStartResetsTheTrackersAndMarksTheNode) {
    SessionManager& session = *SessionManager::Get();
    for (int32_t i = 0; i < 7; ++i) SessionFields::BossTracker(session, i) = 9;
    qzSpawnPoint* node = MakeKeyedPoint({});
    B* boss = Build(node);
    Land(boss);
    Player* hero = AddBossPlayer(qzVec3(-8.0f, kFloorTop + 1.0f, 0.0f));
    auto& trace = Trace(boss);
    boss->m_stateMachine.RequestState(B::kStateBeginFight);
    Frames(1);
    const std::vector<int32_t> entered = trace.From(B::kStateBeginFight);
    ASSERT_GE(entered.size(), 2u);
    EXPECT_EQ(entered[1], B::kStateIdle) << "the fight starts from 1";
    EXPECT_EQ(hero->m_crushable, 0) << "player 0's crush check is off";
    const uint8_t expected[7] = {0, 0, 9, 1, 9, 0, 0};
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(SessionFields::BossTracker(session, i), expected[i]) << "byte " << i;
    EXPECT_EQ(SessionFields::ProgressCheckpoint(session), -2);
    EXPECT_FLOAT_EQ(node->m_objectValues[0], 1.0f) << "later tries skip the intro";
    EXPECT_TRUE(boss->m_bFightActive);
    EXPECT_EQ(boss->m_combat.GetAttackMask(), 1u);
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 2u);

    B* sceneBoss = Build(nullptr, 10.0f);  // without a node nothing is written and nothing breaks
    Land(sceneBoss);
    sceneBoss->m_stateMachine.RequestState(B::kStateBeginFight);
    Frames(1);
    EXPECT_TRUE(sceneBoss->m_bFightActive);
}

TEST_F(TolvinOstrelBossTest, TheDefeatInAChallengeStopsLyingDown) {
    RebuildEnv(B::kChallengeMode);
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    B* boss = Build();
    Frames(1);
    Enter(boss, B::kStateDefeatedDown);
    Frames(600);
    EXPECT_EQ(boss->GetState(), B::kStateDefeatedDown);
}

TEST_F(TolvinOstrelBossTest, TheDrinkSparklesAboveThenAroundTheBoss) {
    B* boss = Build();
    Land(boss);
    const size_t before = Live<Debris>().size();
    Enter(boss, B::kStateDrink);
    const std::vector<Debris*> first = Live<Debris>();
    ASSERT_EQ(first.size(), before + 1) << "one sparkle on drinking";
    EXPECT_NEAR(first.back()->GetPosition().y, boss->GetPosition().y + 2.8f, 0.1f);
    // At 0.2 s, in one frame, a ring of four and a pair of three-sparkle arcs (the first sparkle lives 0.2 s).
    size_t last = first.size();
    std::vector<int32_t> bursts;
    for (int frame = 1; frame <= 20; ++frame) {
        Frames(1);
        const size_t now = Live<Debris>().size();
        if (now > last) bursts.push_back(int32_t(now - last));
        last = now;
    }
    EXPECT_EQ(bursts, std::vector<int32_t>{4 + 6});
}

TEST_F(TolvinOstrelBossTest, TheLastChargeGlowsUntilReleasedAndTheStrikeSilencesTheCoinCounter) {
    B* boss = Build();
    Land(boss);
    boss_fixture::BossPlayer* hero = AddBossPlayer(boss->GetPosition() + qzVec3(6.0f, 0.0f, 0.0f));
    ASSERT_NE(boss->m_pPaletteAnim, nullptr);
    Enter(boss, B::kStateChargeApproach);
    EXPECT_EQ(boss->m_pPaletteAnim->GetEffectId(), 2);
    Enter(boss, B::kStateChargeRelease);
    EXPECT_FALSE(boss->m_pPaletteAnim->IsRunning());
    HUD* hud = PlayerHud();
    ASSERT_NE(hud, nullptr);
    // The counter still climbing toward a large sum when the strike comes.
    hero->m_money = 50000;
    hud->m_shownGold = 0;
    hud->StartMoneyCountSound();
    Enter(boss, B::kStateFinalStrike);
    EXPECT_FALSE(hud->m_goldCounting);
}

TEST_F(TolvinOstrelBossTest, TheFactoryAndTheScenesBuildTheBossInItsFirstState) {
    B* boss = Build();
    EXPECT_EQ(boss->RequestedState(), B::kStateWaiting);
    const enemy_fixture::StateTrace& trace = Trace(boss);
    Frames(1);
    const std::vector<int32_t> entered = trace.From(B::kStateWaiting);
    ASSERT_FALSE(entered.empty());
    EXPECT_EQ(entered[0], B::kStateWaiting);
    EXPECT_TRUE(boss->IsSpriteHidden());
    EXPECT_EQ(boss->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 0u);
    // In view, it sets up the intro with the hero.
    EXPECT_EQ(boss->GetState(), B::kStateIntroSetup);
}

TEST_F(TolvinOstrelBossTest, AttackModesStartWithJumpAttacksAndNarrowAsHealthFalls) {
    B* boss = Build();
    Frames(1);
    boss->ChooseAttackMode();
    EXPECT_EQ(boss->m_attackMode, 3) << "the first mode: jump attacks";
    EXPECT_FLOAT_EQ(boss->m_modeTime, 10.0f);
    EXPECT_EQ(boss->m_intent, uint32_t(B::kIntentApproach));
    for (int i = 0; i < 20; ++i) {
        const int32_t before = boss->m_attackMode;
        boss->ChooseAttackMode();
        EXPECT_NE(boss->m_attackMode, before) << "never the same mode twice";
        EXPECT_GE(boss->m_attackMode, 0);
        EXPECT_LE(boss->m_attackMode, 3);
    }
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.35f;
    int32_t previous = boss->m_attackMode == 3 ? 3 : 4;
    boss->m_attackMode = previous;
    for (int i = 0; i < 4; ++i) {
        boss->ChooseAttackMode();
        EXPECT_EQ(boss->m_attackMode, previous == 3 ? 4 : 3) << "melee-only and jump attacks alternate";
        EXPECT_FLOAT_EQ(boss->m_modeTime, 5.0f);
        EXPECT_EQ(boss->m_intent, uint32_t(B::kIntentMelee));
        previous = boss->m_attackMode;
    }
    // Below 0.7 the brain adds melee to whatever mode runs.
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.6f;
    boss->m_bPhaseTwo = true;
    boss->m_bFightActive = true;
    boss->m_attackMode = 0;
    boss->m_modeTime = 0.0f;
    Frames(1);
    EXPECT_NE(boss->m_intent & B::kIntentMelee, 0u);
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

// A stand-in danger: an entity of the type whose machine sits in the state.
struct Danger : qzEntity {
    Danger(qzEnv* env, uint32_t type, int32_t state, const qzVec3& at) : qzEntity(env, nullptr) {
        m_objectType = type;
        m_machine.m_state = state;
        AddComponent(&m_machine, false);
        SetPosition(at);
    }
    qzStateMachine m_machine;
};

TEST_F(TolvinOstrelBossTest, ALitBombWithinATileAndAHalfIsDodged) {
    B* boss = Build();
    Land(boss);
    const qzVec3 at = boss->GetPosition();
    const struct {
        const char* name;
        uint32_t type;
        int32_t state;
        float dx, dy;
        bool threat;
    } rows[] = {
        {"lit bomb, 1.4 tiles", OBJECTTYPE_PLAGUE_OSTREL_BOMB, 5, 1.4f * 1.6f, 0.0f, true},
        {"lit bomb behind, 1.4 tiles", OBJECTTYPE_PLAGUE_OSTREL_BOMB, 5, -1.4f * 1.6f, 0.0f, true},
        {"lit bomb, 1.6 tiles", OBJECTTYPE_PLAGUE_OSTREL_BOMB, 5, 1.6f * 1.6f, 0.0f, false},
        {"unlit bomb", OBJECTTYPE_PLAGUE_OSTREL_BOMB, 0, 1.0f, 0.0f, false},
        {"lit bomb far above", OBJECTTYPE_PLAGUE_OSTREL_BOMB, 5, 0.5f, 5.0f, false},
        {"explosion chain, 2.1 tiles", OBJECTTYPE_EXPLOSION_CHAIN, 0, 2.1f * 1.6f, 0.0f, true},
        {"tracer, 2.9 tiles", OBJECTTYPE_PLAGUE_TRACER, 0, 2.9f * 1.6f, 0.0f, true},
        {"tracer in its state 1", OBJECTTYPE_PLAGUE_TRACER, 1, 1.0f, 0.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* danger = new Danger(m_env.get(), row.type, row.state, at + qzVec3(row.dx, row.dy, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), danger);
        uint32_t type = 0;
        EXPECT_EQ(boss->FindThreat(type), row.threat);
        if (row.threat) {
            EXPECT_EQ(type, row.type);
        }
        boss->m_blinkTime = 0.5f;
        EXPECT_FALSE(boss->FindThreat(type)) << "not while blinking past 0.3 s";
        boss->m_blinkTime = 0.0f;
        danger->Kill();
        Frames(1);
    }
    // In the fight a lit bomb makes it jump.
    boss->m_bFightActive = true;
    boss->m_attackMode = 3;
    boss->m_modeTime = 10.0f;
    qzEntity::AddChild(m_env->GetRootEntity(),
                       new Danger(m_env.get(), OBJECTTYPE_PLAGUE_OSTREL_BOMB, 5, at + qzVec3(1.0f, 0.0f, 0.0f)));
    Frames(1);
    EXPECT_EQ(boss->RequestedState(), B::kStateJump);
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

class TolvinOstrelBossRangedTest : public TolvinOstrelBossTest {
protected:
    void SetUp() override {
        TolvinOstrelBossTest::SetUp();
        const fixture::AnbRecipe still = fixture::StillsBank({"idle", "orb", "magicCharge", "magicChargeBattle", "magicActive", "explode"});
        for (const char* bank : {"player/anchor.anb", "player/chaosOrb.anb", FireBall::kBank}) WriteBank(bank, still);
    }
    // A boss in the fight, idle on the floor, in the attack mode, with the hero at dx.
    B* Fighting(int32_t mode, float dx) {
        B* boss = Build();
        Land(boss);
        AddBossPlayer(boss->GetPosition() + qzVec3(dx, 0.0f, 0.0f));
        boss->m_bFightActive = true;
        boss->m_attackMode = mode;
        boss->m_intent = mode == 1 ? uint32_t(B::kIntentAnchorArmed) : mode == 0 ? 0x20u : uint32_t(B::kIntentWand);
        boss->m_modeTime = 20.0f;
        return boss;
    }
};

TEST_F(TolvinOstrelBossRangedTest, TheThirdAnchorEndsTheBarrage) {
    B* boss = Fighting(1, -4.0f);
    ASSERT_TRUE(RunUntil([&] { return boss->m_modeCount == 3; }, 600));
    EXPECT_FLOAT_EQ(boss->m_modeTime, 0.6f) << "the mode ends 0.6 s after the third throw";
    EXPECT_FLOAT_EQ(boss->m_moveHold, 0.0f);
    EXPECT_EQ(boss->RequestedState(), B::kStateAnchorThrow);
    Frames(1);
    EXPECT_EQ(boss->m_moveMode, 1) << "the cleared hold sends it chasing again";
    Frames(59);
    EXPECT_NE(boss->m_attackMode, 1) << "a new mode took over";
}

TEST_F(TolvinOstrelBossRangedTest, TheSecondWandShotEndsTheModeAndFullSlotsBlockShots) {
    B* boss = Fighting(2, -4.0f);
    ASSERT_TRUE(RunUntil([&] { return boss->m_modeCount == 2; }, 600));
    EXPECT_FLOAT_EQ(boss->m_modeTime, 1.0f);
    EXPECT_EQ(boss->m_spawnSlots.HasFreeSlotA(), false) << "two of its own balls fill the slots";
    Frames(1);
    EXPECT_EQ(boss->m_moveMode, 1) << "the cleared hold ends its stand";

    // With both slots full no third shot comes, whatever the timer says.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 120));
    ASSERT_FALSE(boss->m_spawnSlots.HasFreeSlotA());
    boss->m_modeCount = 0;
    boss->m_actionTime = 0.0f;
    boss->m_modeTime = 20.0f;
    boss->m_intent = B::kIntentWand;
    Frames(1);
    EXPECT_EQ(boss->m_modeCount, 0);
}

TEST_F(TolvinOstrelBossRangedTest, TheSecondChaosOrbEndsTheMode) {
    B* boss = Fighting(0, -12.0f);
    ASSERT_TRUE(RunUntil([&] { return boss->m_modeCount == 2; }, 600));
    EXPECT_FLOAT_EQ(boss->m_modeTime, 1.5f);
    EXPECT_FALSE(boss->m_spawnSlots.HasFreeSlotB());
    EXPECT_FLOAT_EQ(boss->m_moveHold, 2.0f) << "the second orb keeps its stand";
    EXPECT_EQ(boss->m_moveMode, 4);
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

TEST_F(TolvinOstrelBossRangedTest, TheDigSlashThrowsASparkOnlyAtFullHealthAndWithNoneAlive) {
    WriteBank(SlideSpark::kBank, fixture::StillsBank({"idle"}));
    B* boss = Build();
    Land(boss);
    boss->m_combat.m_health = boss->m_combat.m_maxHealth - 1.0f;
    Enter(boss, B::kStateDigSlash);
    Frames(2);
    EXPECT_EQ(boss->m_spawnSlots.GetHeld(), nullptr) << "hurt: no spark";
    Land(boss);
    boss->m_combat.m_health = boss->m_combat.m_maxHealth;
    Enter(boss, B::kStateDigSlash);
    Frames(2);
    qzEntity* spark = boss->m_spawnSlots.GetHeld();
    ASSERT_NE(spark, nullptr) << "at full health the slash throws one";
    Land(boss);
    Enter(boss, B::kStateDigSlash);
    Frames(2);
    EXPECT_EQ(boss->m_spawnSlots.GetHeld(), spark) << "not while its spark is alive";
}

TEST_F(TolvinOstrelBossRangedTest, QuickDeflectionsEndInAJumpOrThePhaseLocket) {
    const struct {
        const char* name;
        bool locket;  // phase two, health above 0.4, the hero above 4 health
        int32_t deflections;
        int32_t state;  // -1: neither a jump nor the locket
    } rows[] = {
        {"three, no locket", false, 3, B::kStateJump},
        {"two, no locket", false, 2, -1},
        {"four, locket", true, 4, B::kStatePhaseOut},
        {"three, locket", true, 3, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Fighting(3, -20.0f);
        boss->m_intent = 0;
        boss->m_bPhaseTwo = row.locket;
        m_players.back()->m_combat.m_health = row.locket ? 6.0f : 3.0f;
        boss->m_quickDeflects = row.deflections - 1;
        Frames(1);
        if (row.state >= 0) {
            EXPECT_EQ(boss->RequestedState(), row.state);
        } else {
            EXPECT_NE(boss->RequestedState(), B::kStateJump);
            EXPECT_NE(boss->RequestedState(), B::kStatePhaseOut);
        }
    }
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

TEST_F(TolvinOstrelBossRangedTest, BelowThreeTenthsItTurnsInMidAirAtMostOnceIn0Point4Seconds) {
    for (float ratio : {0.5f, 0.25f}) {
        SCOPED_TRACE(ratio);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Fighting(3, 0.0f);
        boss->m_intent = 0;
        boss->m_bPhaseTwo = true;  // no drink at low health
        boss->m_combat.m_health = boss->m_combat.m_maxHealth * ratio;
        boss->SetPosition(qzVec3(0.0f, 20.0f, 0.0f));
        boss->FaceRight();
        boss->m_stateMachine.RequestState(B::kStateFall);
        Frames(1);
        boss->m_playerMemory = qzVec3(-10.0f, 0.0f, 0.0f);
        boss->m_playerMemoryTime = 5.0f;
        Frames(1);
        EXPECT_EQ(boss->IsFacingLeft(), ratio < 0.3f) << "it turns toward the target behind it only when weak";
        if (ratio < 0.3f) {
            EXPECT_FLOAT_EQ(boss->m_airTurnCooldown, 0.4f);
            boss->m_playerMemory = qzVec3(10.0f, 0.0f, 0.0f);
            Frames(3);
            EXPECT_TRUE(boss->IsFacingLeft()) << "the cooldown holds the second turn";
        }
    }
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

// Lets every achievement through, whichever campaign plays, and puts the queue back as it was (a finished
// stage switches it off for the rest of the run).
struct AnyCampaign {
    AnyCampaign()
        : gate(qzNotificationQueue::Get()->m_gate),
          unlocked(qzNotificationQueue::Get()->m_isUnlocked),
          enabled(qzNotificationQueue::Get()->m_enabled) {
        qzNotificationQueue::Get()->m_gate = nullptr;
        qzNotificationQueue::Get()->m_isUnlocked = nullptr;
        qzNotificationQueue::Get()->m_enabled = 1;
    }
    ~AnyCampaign() {
        qzNotificationQueue::Get()->m_gate = gate;
        qzNotificationQueue::Get()->m_isUnlocked = unlocked;
        qzNotificationQueue::Get()->m_enabled = enabled;
    }
    qzNotificationQueue::GateFn gate;
    qzNotificationQueue::UnlockedFn unlocked;
    uint8_t enabled;
};

TEST_F(TolvinOstrelBossTest, TheDefeatGetsUpOnceMoreAndStrikesTheHeroDown) {
    AnyCampaign queue;
    B* boss = Build();
    Land(boss);
    boss_fixture::BossPlayer* hero = AddBossPlayer(boss->GetPosition() + qzVec3(6.0f, 0.0f, 0.0f));
    // The fixture's hero runs no states, so it would never end a victory pose; nor does an orb draw one.
    boss->m_bVictoryWait = false;
    boss->m_dropsEssence = false;
    const enemy_fixture::StateTrace& trace = Trace(boss);
    boss->m_stateMachine.RequestState(B::kStateDefeated);
    // The death flash slows the stage's clock.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateGetUp; }, 60 * 30));
    EXPECT_FLOAT_EQ(boss->m_combat.m_health, 1.0f) << "it gets up with one point of health";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFinalStrike; }, 60 * 30));
    // (Its health goes to 0; the death flash, on again, lifts a hero at 0 back to 1.)
    EXPECT_GT(hero->GetVelocity().y, 0.0f) << "the strike throws the hero up";
    EXPECT_FLOAT_EQ(hero->GetBody()->m_gravity.y, -68.8f);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateStageEnd; }, 60 * 40));
    const std::vector<int32_t> expected = {B::kStateDefeated,      B::kStateDefeatedDown,   B::kStateGetUp,
                                           B::kStateChargeApproach, B::kStateChargeRelease, B::kStateFinalStrike,
                                           B::kStateAftermath,     B::kStateStageEnd};
    EXPECT_EQ(trace.From(B::kStateDefeated), expected);
    EXPECT_TRUE(m_env->m_bStageCompleteRequest);
    EXPECT_FALSE(EntitiesOfType(OBJECTTYPE_MONEY_BAG).empty()) << "the defeat spills money";
}

// A grid whose columns the test stacks; it counts its refreshes.
struct FakeGrid : TolvinBlockGrid {
    int32_t CountFreeRows(int32_t* freeRows, int32_t maxColumns) const override {
        for (int32_t i = 0; i < maxColumns && i < kColumns; ++i) freeRows[i] = free[i];
        return kColumns;
    }
    void GetColumnSpan(const qzVec3& centre, const qzVec3& half, int32_t& first, int32_t& last) const override {
        first = int32_t(std::floor((centre.x - half.x - originX) / 1.6f));
        last = int32_t(std::floor((centre.x + half.x - originX) / 1.6f));
    }
    void RefreshBlocks() override { ++refreshes; }
    bool WasBlockLost() const override { return lost; }
    static constexpr int32_t kColumns = 25;
    int32_t free[kColumns] = {};
    float originX = 0.0f;
    int32_t refreshes = 0;
    bool lost = false;
};

TEST_F(TolvinOstrelBossTest, TheLabIsDefendedOnlyWhileNoBlockOfTheGridBroke) {
    enum Grid { kNone, kFake, kOwnField };
    const struct {
        const char* name;
        Grid grid;
        bool lost;
        bool achievement;
    } rows[] = {{"no grid", kNone, false, true},
                {"grid whole", kFake, false, true},
                {"a block broke", kFake, true, false},
                {"its own field whole", kOwnField, false, true},
                {"a tile of its own field broke", kOwnField, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qzUnlockWatch watch(64);
        AnyCampaign any;
        FakeGrid grid;
        grid.lost = row.lost;
        B* boss = Build();
        // The boss lays the alchemist's tiles over its room and reads them as its grid.
        ASSERT_EQ(boss->m_pBlockGrid, &boss->m_fieldGrid);
        DirtBlock* tile = boss->m_blockField.GetCell(PlagueBlockManager::kFirstTileRow, 0).block;
        ASSERT_NE(tile, nullptr);
        Land(boss);
        if (row.grid == kNone) boss->m_pBlockGrid = nullptr;
        if (row.grid == kFake) boss->m_pBlockGrid = &grid;
        if (row.grid == kOwnField && row.lost) {
            tile->RequestState(DirtBlock::kStateBreak);
            tile->Update(0.0f);
            Frames(1);
        }
        Enter(boss, B::kStateDefeated);
        const std::vector<uint32_t>& unlocked = qzUnlockWatch::Unlocked();
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), 56u), row.achievement ? 1 : 0);
        EXPECT_EQ(grid.refreshes, row.grid == kFake ? 1 : 0) << "the defeat refreshes the grid";
        if (row.grid == kOwnField) {
            EXPECT_EQ(boss->m_blockField.GetCell(PlagueBlockManager::kFirstTileRow, 1).block, nullptr)
                << "the defeat breaks the field's tiles";
        }
        boss->m_pBlockGrid = nullptr;
        boss->Kill();
        Frames(1);
    }
}

TEST_F(TolvinOstrelBossTest, ItClimbsOnlyToAHigherColumnTowardTheHero) {
    const struct {
        const char* name;
        int32_t here, next;  // free rows from the grid's top in the boss's column and the next toward the hero
        bool grid;
        bool climbs;
    } rows[] = {
        {"next column higher", 8, 6, true, true},
        {"next column level", 8, 8, true, false},
        {"next column lower", 6, 8, true, false},
        {"no grid", 8, 6, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Build();
        Land(boss);
        AddBossPlayer(boss->GetPosition() + qzVec3(4.0f, 6.0f, 0.0f));
        FakeGrid grid;
        // Column 0 starts 0.8 left of the boss, so its body (0.6 each side) spans column 0 alone; the next
        // toward the hero is 1.
        grid.originX = boss->GetPosition().x - 0.8f;
        const float gridTop = boss->m_room.m_centre.y + boss->m_room.m_halfExtents.y - 4.8f;
        // The boss's column reaches up to the floor it stands on; the test raises or lowers the columns beyond.
        const int32_t floorRows = int32_t(std::ceil((gridTop - kFloorTop) / 1.6f));
        for (int32_t& f : grid.free) f = floorRows + (row.next - row.here);
        grid.free[0] = floorRows;
        if (row.grid) boss->m_pBlockGrid = &grid;
        InQuietFight(boss);
        boss->m_moveMode = 3;
        boss->m_moveHold = 20.0f;
        boss->m_holdPoint = boss->GetPosition() + qzVec3(4.0f, 6.0f, 0.0f);
        // It sets off running, then jumps from the run.
        const bool jumped = RunUntil([&] { return boss->GetState() == B::kStateJump; }, 6);
        EXPECT_EQ(jumped, row.climbs);
        if (row.climbs) {
            EXPECT_FLOAT_EQ(boss->m_stepHeight, gridTop - float(grid.free[1]) * 1.6f + 0.8f) << "held to 0.8 over the next top";
        }
        boss->m_pBlockGrid = nullptr;
    }
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

TEST_F(TolvinOstrelBossTest, TheEntryLeapClearsAHeroWhereItWouldLand) {
    const struct {
        const char* name;
        float heroDx;  // the hero's place right of the boss
        float vx, vy;
    } rows[] = {{"hero far", 20.0f, 14.0f, 20.0f}, {"hero at the landing", 5.6f, 21.0f, 30.0f}, {"hero near it", 7.0f, 21.0f, 30.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Build(nullptr, -20.0f);
        Land(boss);
        AddBossPlayer(boss->GetPosition() + qzVec3(row.heroDx, 0.0f, 0.0f));
        boss->m_stateMachine.RequestState(B::kStateEnterLeap);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateEntryLeap; }, 3));
        EXPECT_TRUE(boss->m_bIntroStarted);
        EXPECT_NEAR(boss->GetVelocity().x, row.vx, 0.01f);
        EXPECT_NEAR(boss->GetVelocity().y, row.vy, 2.0f);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateStartBattle; }, 240)) << "lands into the battle start";
        EXPECT_FLOAT_EQ(boss->GetVelocity().x, 0.0f);
    }
}

TEST_F(TolvinOstrelBossTest, KnockedAwayItLandsAndSitsDown) {
    B* boss = Build();
    Land(boss);
    boss->FaceLeft();
    const enemy_fixture::StateTrace& trace = Trace(boss);
    Enter(boss, B::kStateKnockedAway);
    EXPECT_TRUE(boss->IsFacingRight());
    EXPECT_NEAR(boss->GetVelocity().x, -15.0f, 0.01f);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSeated; }, 240));
    EXPECT_EQ(trace.From(B::kStateKnockedAway), (std::vector<int32_t>{B::kStateKnockedAway, B::kStateKnockedLanded, B::kStateSeated}));
}

TEST_F(TolvinOstrelBossTest, TheHornBlastsNotesAndComesDownAfterwards) {
    WriteBank(MusicNote::kBank, fixture::StillsBank({"idle", "note"}));
    const struct {
        const char* name;
        float height;  // of the boss's feet over the floor
    } rows[] = {{"on the floor", 0.0f}, {"high up", 12.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Build();
        Land(boss);
        boss->SetPosition(boss->GetPosition() + qzVec3(0.0f, row.height, 0.0f));
        Enter(boss, B::kStateHornBlow);
        EXPECT_EQ(boss->m_combat.GetAttackMask(), 5u);
        EXPECT_EQ(boss->m_combat.GetAttackHitInfoConst().desc.attackKind, B::kHornHit.attackKind);
        const float y0 = boss->GetPosition().y;
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateHornBlow; }, 600));
        EXPECT_EQ(boss->GetState(), B::kStateFall) << "gravity back: it falls, or settles from a fall onto the floor";
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 240));
        EXPECT_NEAR(boss->GetPosition().y, y0 - row.height, 0.1f);
        EXPECT_GE(boss->m_noteCount, 2) << "notes on both sides";
        EXPECT_LE(boss->m_noteCount, 8) << "only in the blast's first half second";
    }
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

TEST_F(TolvinOstrelBossRangedTest, ItStopsBeforeABlastAheadAndJumpsOnlyMarkedShots) {
    B* boss = Build();
    Land(boss);
    boss->FaceRight();
    const qzVec3 at = boss->GetPosition();
    const struct {
        const char* name;
        int32_t state;
        float dx, dy;
        bool ahead;
    } rows[] = {
        {"going off ahead", 5, 6.0f, 0.0f, true},
        {"going off behind", 5, -2.0f, 0.0f, false},
        {"too far", 5, 6.5f, 0.0f, false},
        {"far below", 5, 3.0f, -4.9f, false},
        {"not going off", 0, 3.0f, 0.0f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* blast = new Danger(m_env.get(), OBJECTTYPE_EXPLOSION, row.state, at + qzVec3(row.dx, row.dy, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), blast);
        EXPECT_EQ(boss->IsExplosionAhead(), row.ahead);
        blast->Kill();
        Frames(1);
    }

    // A projectile counts as a danger only when its descriptor says so.
    for (int32_t id : {0, 102}) {
        SCOPED_TRACE(id);
        ProjectileDesc desc = B::ChaosOrbDesc();
        desc.id = id;
        auto* shot = new Projectile(m_env.get(), at + qzVec3(2.0f, 0.0f, 0.0f), qzVec3(), desc);
        qzEntity::AddChild(m_env->GetRootEntity(), shot);
        uint32_t type = 0;
        EXPECT_EQ(boss->FindThreat(type), id == 102);
        shot->Kill();
        Frames(1);
    }
}

TEST_F(TolvinOstrelBossRangedTest, AHeroAboveMakesItHopAndOneInReachMakesItSlash) {
    const struct {
        const char* name;
        float dx, dy;
        int32_t state;  // requested, -1: neither
        float cooldown;
    } rows[] = {
        {"in reach", 3.0f, 0.0f, B::kStateDigSlash, 1.5f},
        {"above", 3.0f, 3.0f, B::kStateJump, 2.0f},
        {"far above", 3.0f, 7.0f, -1, 0.0f},
        {"above, too far across", 5.2f, 3.0f, -1, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Fighting(3, 0.0f);
        boss->FaceRight();
        m_players.back()->SetPosition(boss->GetPosition() + qzVec3(row.dx, row.dy, 0.0f));
        boss->m_intent = B::kIntentMelee;
        boss->m_meleeCooldown = 0.0f;
        boss->m_moveMode = 4;  // stands, so no run or turn gets in first
        boss->m_moveHold = 5.0f;
        Frames(1);
        if (row.state >= 0) {
            EXPECT_EQ(boss->RequestedState(), row.state);
        } else {
            EXPECT_NE(boss->RequestedState(), B::kStateJump);
            EXPECT_NE(boss->RequestedState(), B::kStateDigSlash);
        }
        EXPECT_NEAR(boss->m_meleeCooldown, row.cooldown, 0.02f);
    }
}

// The jump attacks: the approach leaps at a hero within 8 (within 4.8 while he holds a charged slash), the jump
// attack records its hold time as the down thrust starts, and the thrust wants the hold once the jump has been held
// 0.25 s past that time, never while falling.
TEST_F(TolvinOstrelBossRangedTest, TheJumpAttacksApproachLeapAndHoldTheThrustByTheirTimes) {
    const struct {
        const char* name;
        uint32_t intent;
        float dx;
        int32_t heroState;
        float thrustTime, holdTime, vy;
        int32_t requested;  // -1: no jump
        bool holdWanted;
        float recorded;  // the thrust's hold time afterwards
    } rows[] = {
        {"approach at 6", B::kIntentApproach, 6.0f, 0, 0.0f, 0.0f, 0.0f, B::kStateJump, false, 0.0f},
        {"approach at 6, hero charging", B::kIntentApproach, 6.0f, TolvinOstrel::kStateChargeSlashHold, 0.0f, 0.0f, 0.0f, -1,
         false, 0.0f},
        {"approach at 4, hero charging", B::kIntentApproach, 4.0f, TolvinOstrel::kStateChargeSlashHold, 0.0f, 0.0f, 0.0f,
         B::kStateJump, false, 0.0f},
        {"jump attack held past 0.15", B::kIntentJumpAttack, 0.5f, 0, 0.0f, 0.2f, 0.0f, B::kStateDownThrust, true, 0.2f},
        {"thrust held 0.3 past", B::kIntentDownThrust, 6.0f, 0, 0.1f, 0.4f, 0.0f, -1, true, 0.1f},
        {"thrust held 0.2 past", B::kIntentDownThrust, 6.0f, 0, 0.1f, 0.3f, 0.0f, -1, false, 0.1f},
        {"thrust falling", B::kIntentDownThrust, 6.0f, 0, 0.1f, 0.4f, -5.0f, -1, false, 0.1f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Fighting(3, row.dx);
        boss->FaceRight();
        m_players.back()->m_stateMachine.m_state = row.heroState;
        boss->m_intent = row.intent;
        boss->m_meleeCooldown = 10.0f;
        boss->m_moveMode = 4;  // stands, so no run or turn gets in first
        boss->m_moveHold = 5.0f;
        boss->m_thrustJumpTime = row.thrustTime;
        boss->m_jumpHoldTime = row.holdTime;
        if (row.vy < 0.0f) boss->SetPosition(boss->GetPosition() + qzVec3(0.0f, 4.0f, 0.0f));  // falling in the air
        boss->m_pBody->SetVelocity(qzVec3(0.0f, row.vy, 0.0f));
        Frames(1);
        if (row.requested >= 0) EXPECT_EQ(boss->RequestedState(), row.requested);
        else EXPECT_NE(boss->RequestedState(), B::kStateJump);
        EXPECT_EQ(boss->m_bHoldWanted, row.holdWanted);
        EXPECT_FLOAT_EQ(boss->m_thrustJumpTime, row.recorded);
    }
}

TEST_F(TolvinOstrelBossTest, AScenesBossWalksToTheMarkers) {
    std::vector<fixture::LevelNodeDesc> markers;
    for (int32_t i = 1; i <= 4; ++i) {
        fixture::LevelNodeDesc point;
        point.name = "marker_" + std::to_string(i);
        point.x = 16.0f * (4.0f * float(i));  // 4, 8, 12 and 16 to the right
        point.y = -16.0f * 1.0f;
        markers.push_back(point);
    }
    LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)}, markers);
    B* boss = Build(nullptr, -10.0f);
    Land(boss);
    boss->m_bScripted = true;
    boss->m_bFightActive = true;
    boss->m_markerWait = 0.0f;
    Frames(1);
    const qzVec3 target = boss->m_scriptTarget;
    qzVec3 marker;
    bool known = false;
    for (int32_t i = 1; i <= 4; ++i) {
        ASSERT_TRUE(m_env->m_pSpawnManager->GetNamedPointPosition(("marker_" + std::to_string(i)).c_str(), marker));
        known = known || marker == target;
    }
    EXPECT_TRUE(known) << "the target is one of the markers";
    EXPECT_GE(boss->m_markerWait, 3.0f);
    EXPECT_LE(boss->m_markerWait, 6.0f);
    ASSERT_TRUE(RunUntil([&] { return std::fabs(boss->GetPosition().x - target.x) < 1.2f; }, 600)) << "it runs there";
    Frames(1);
    EXPECT_EQ(boss->m_scriptTarget, qzVec3()) << "arrived, the target is cleared";
}

TEST_F(TolvinOstrelBossTest, WanderPointsKeepADistanceInsideTheRoom) {
    const struct {
        const char* name;
        float boss, hero;  // x, in a room from -40 to 40
        float low, high;   // where the first wander point may lie
    } rows[] = {
        {"boss right of the hero", 0.0f, -20.0f, -20.0f + 6.0f * 1.6f, -20.0f + 10.0f * 1.6f},
        {"boss left of the hero", -5.0f, 10.0f, 10.0f - 16.0f, 10.0f - 9.6f},
        {"near the right fifth", 30.0f, 20.0f, 24.0f - 0.8f, 24.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Build(nullptr, row.boss);
        Land(boss);
        boss->m_room.m_centre = qzVec3(0.0f, 10.0f, 0.0f);
        boss->m_room.m_halfExtents = qzVec3(40.0f, 10.0f, 0.0f);
        InQuietFight(boss);
        boss->m_prevMoveMode = 1;
        boss->m_wanderRefresh = 0.0f;
        boss->m_playerMemory = qzVec3(row.hero, 1.0f, 0.0f);
        boss->m_playerMemoryTime = 5.0f;
        AddBossPlayer(qzVec3(row.hero, 1.0f, 0.0f));
        Frames(1);
        ASSERT_TRUE(boss->m_bHasWanderPoint);
        EXPECT_GE(boss->m_wanderX, row.low - 0.01f);
        EXPECT_LE(boss->m_wanderX, row.high + 0.01f);
        EXPECT_GE(boss->m_wanderRefresh, 1.5f - 0.02f);
    }
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

TEST_F(TolvinOstrelBossTest, TheFightStartPaysOnlyForAStageNotYetBeatenAndClosesTheRoom) {
    ASSERT_TRUE(SaveManager::Exists());
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const uint32_t savedFlags = slot.uProgressFlags;
    qzWorldManager::s_currentState = GAMESTATE_ALCHEMY_LAB;
    const uint32_t bit = tqEnv::GetStageBit(GAMESTATE_ALCHEMY_LAB);
    ASSERT_NE(bit, 0u);
    const struct {
        const char* name;
        uint32_t flags;
        bool pays;
    } rows[] = {{"not beaten", 0u, true}, {"beaten", bit, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        slot.uProgressFlags = row.flags;
        SessionManager& session = *SessionManager::Get();
        session.m_pendingBossReward = 12345;
        B* boss = Build(MakeKeyedPoint({}));
        Land(boss);
        ASSERT_EQ(boss->m_pLidBox, nullptr);
        boss->m_stateMachine.RequestState(B::kStateBeginFight);
        Frames(1);
        EXPECT_EQ(session.m_pendingBossReward != 0, row.pays);
        EXPECT_NE(session.m_pendingBossReward, 12345u);
        ASSERT_NE(boss->m_pLidBox, nullptr) << "a lid closes the room's top";
        const float roomTop = boss->m_room.m_centre.y + boss->m_room.m_halfExtents.y;
        EXPECT_NEAR(boss->m_pLidBox->GetPosition().y, roomTop + (9.6f + 2000.0f) * 0.5f, 0.5f);
    }
    slot.uProgressFlags = savedFlags;
    SessionManager::Get()->m_pendingBossReward = 0;
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

TEST_F(TolvinOstrelBossTest, AtTheRoundTableItSitsEatingAndItsDefeatEndsInItsSeat) {
    WriteBank("enemies/tolvinOstrelEating.anb", fixture::StillsBank({"idle"}));
    struct Freeze {  // the table's freeze, as while a round-table room lives
        Freeze() : saved(s_enemyFreeze) { s_enemyFreeze = 1; }
        ~Freeze() { s_enemyFreeze = saved; }
        uint32_t saved;
    } freeze;
    B* boss = Build();
    EXPECT_TRUE(boss->m_bRoundTable);
    ASSERT_NE(boss->m_pTableAnim, nullptr);
    EXPECT_TRUE(boss->m_pTableAnim->IsAnb("enemies/tolvinOstrelEating.anb"));
    EXPECT_NEAR(boss->m_pTableAnim->m_localOffset.y, boss->m_room.m_centre.y - boss->m_room.m_halfExtents.y + 1.6f, 0.01f);
    EXPECT_FALSE(boss->m_bLayerPulse);
    Land(boss);
    boss->m_stateMachine.RequestState(B::kStateBeginFight);
    Frames(1);
    EXPECT_EQ(boss->m_pLidBox, nullptr) << "no lid at the table";
    Enter(boss, B::kStateAftermath);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateAftermath; }, 60 * 3)) << "2 s at the table, not 8";
    EXPECT_EQ(boss->GetState(), B::kStatePaused) << "back to its seat, not the stage's end";
    EXPECT_FALSE(m_env->m_bStageCompleteRequest);
}

}  // namespace tolvin_ostrel_boss_test

namespace tolvin_ostrel_boss_test {

// The factory's boss met again (its node marked): intro, fight start, then its brain alone makes it jump, slash
// and throw at the hero within ten seconds.
TEST_F(TolvinOstrelBossRangedTest, AMetBossIntroducesItselfAndFightsByItsBrain) {
    WriteBank(SlideSpark::kBank, fixture::StillsBank({"idle"}));
    qzSpawnPoint* node = MakeKeyedPoint({});
    node->m_objectValues[0] = 1.0f;
    B* boss = Build(node);
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-8.0f, 1.0f, 0.0f));
    hero->FindGroundUnderPlayer();
    const enemy_fixture::StateTrace& trace = Trace(boss);
    // The hero stands still but runs its own update, so it lands and takes the scene's requests.
    auto play = [&](int frames, const std::function<bool()>& until) {
        for (int i = 0; i < frames && !until(); ++i) {
            Frames(1);
            hero->Update(enemy_fixture::kStep);
        }
        return until();
    };
    ASSERT_TRUE(play(60 * 10, [&] { return boss->m_bFightActive; })) << "the intro reaches the fight";
    const std::vector<int32_t> intro = trace.From(B::kStateWaiting);
    for (int32_t state : {B::kStateIntroSetup, B::kStateIntroDialogue, B::kStateReveal, B::kStateStartBattle, B::kStateBeginFight}) {
        EXPECT_NE(std::find(intro.begin(), intro.end(), state), intro.end()) << "the intro passes " << state;
    }
    EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health) << "the bar shows the boss";
    play(60 * 10, [] { return false; });
    const std::vector<int32_t> fight = trace.From(B::kStateBeginFight);
    auto any = [&](std::initializer_list<int32_t> states) {
        for (int32_t s : states) {
            if (std::find(fight.begin(), fight.end(), s) != fight.end()) return true;
        }
        return false;
    };
    EXPECT_TRUE(any({B::kStateJump})) << "it jumps";
    EXPECT_TRUE(any({B::kStateDigSlash, B::kStateAirDigSlash, B::kStateDownThrust})) << "it strikes";
    EXPECT_TRUE(any({B::kStateRun})) << "it runs";
}

}  // namespace tolvin_ostrel_boss_test
