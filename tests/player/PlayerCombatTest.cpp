#include "player/PlayerFixture.h"
#include "player/PlayerUtil.h"
#include "qzAssert.h"

using namespace player_test;

namespace {
struct PlayerCombatTest : PlayerTest {
    // Two co-op players in the environment's lists, both active.
    void TwoPlayers() {
        SessionManager::Get()->m_playerCount = 2;
        SessionManager::Get()->m_multiplayer = 1;
        p0 = Make(nullptr, 0, kArmouredTuning, qzVec3(0.0f, 0.0f, 0.0f));
        p1 = Make(nullptr, 1, kArmouredTuning, qzVec3(10.0f, 0.0f, 0.0f));
        for (Player* p : {static_cast<Player*>(p0), static_cast<Player*>(p1)}) {
            m_env->AddPlayer(p, true);
            p->Activate();
        }
    }
    static HitInfo Hit(int32_t kind, int32_t fromPlayer = -1, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 2.0f;
        hit.desc.flags = flags;
        hit.playerIndex = fromPlayer;
        return hit;
    }
    TestPlayer* p0 = nullptr;
    TestPlayer* p1 = nullptr;
};
}  // namespace

TEST_F(PlayerCombatTest, CoopHitDoesNoDamageButPushes) {
    TwoPlayers();
    HitInfo hit = Hit(3, 1);
    hit.desc.force = 20.0f;
    hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(p0->GetHitResponse(hit), 1u);
    p0->AdjustDamage(hit);
    EXPECT_FLOAT_EQ(hit.desc.damage, 0.0f);
    p0->OnDamaged(hit);
    EXPECT_EQ(p0->m_stateMachine.m_requestedState, Player::kStatePushed);
    EXPECT_FLOAT_EQ(p0->m_pushDuration, 0.13333334f);

    UseMode(kGameStateMode_Battle);  // versus: the hit hurts
    TwoPlayers();
    HitInfo versus = Hit(3, 1);
    p0->AdjustDamage(versus);
    EXPECT_FLOAT_EQ(versus.desc.damage, 2.0f);
}

TEST_F(PlayerCombatTest, PlayersOnTheSameLadderCannotHitEachOther) {
    TwoPlayers();
    qzPhysicsComponent ladderA, ladderB;
    p0->m_pLadder = &ladderA;
    p1->m_pLadder = &ladderA;
    p0->m_stateMachine.m_state = Player::kStateLadder;  // set directly: no ladder body to climb here
    p1->m_stateMachine.m_state = Player::kStateLadder;
    EXPECT_EQ(p0->GetHitResponse(Hit(3, 1)), 0u);
    p1->m_pLadder = &ladderB;
    EXPECT_EQ(p0->GetHitResponse(Hit(3, 1)), 1u);
}

TEST_F(PlayerCombatTest, HitResponseRulesInOrder) {
    TwoPlayers();
    struct Row {
        const char* what;
        float hurt;
        int32_t kind, from;
        float originDy;
        uint32_t expected;
    };
    const Row rows[] = {
        {"blink: a player's kind 4", 1.0f, 4, 1, 5.0f, 0x40},
        {"blink: other kinds", 1.0f, 3, -1, 5.0f, 0},
        {"blink: kind 15 goes on", 1.0f, 15, -1, 5.0f, 1},
        {"crush far enough away", 0.0f, 9, -1, 0.75f, 1},
        {"crush too near", 0.0f, 9, -1, 0.5f, 0},
        {"kind 4 from an enemy", 0.0f, 4, -1, 5.0f, 0x21},
    };
    for (const Row& row : rows) {
        p0->m_hurtTimer = row.hurt;
        HitInfo hit = Hit(row.kind, row.from);
        hit.origin = p0->GetPosition() + qzVec3(0.0f, row.originDy, 0.0f);
        EXPECT_EQ(p0->GetHitResponse(hit), row.expected) << row.what;
    }
    p0->m_hurtTimer = 0.0f;
    p0->m_ignoreNextHit = 1;
    p0->m_forceHits = 1;
    EXPECT_EQ(p0->GetHitResponse(Hit(3)), 0u);
    p0->m_ignoreNextHit = 0;
    p0->m_inputEnabled = 0;
    EXPECT_EQ(p0->GetHitResponse(Hit(3)), 1u) << "forced hits pass the input test";
}

TEST_F(PlayerCombatTest, ReaperDamageScale) {
    Player* player = Make();
    player->m_playerType = 2;
    player->m_damageScaleOn = 1;
    player->m_damageScale = 16.0f;
    for (auto [in, out] : {std::pair{1.0f, 20.0f}, {3.0f, 45.0f}, {0.5f, 0.5f}}) {
        HitInfo hit = Hit(3);
        hit.desc.damage = in;
        player->AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, out) << in;
    }
}

TEST_F(PlayerCombatTest, FourthStunInAStateDoesNotFreeze) {
    Player* player = Make();
    for (int i = 0; i < 3; ++i) {
        player->SetVelocity(qzVec3(3.0f, 4.0f, 0.0f));
        player->OnStunStart();
        EXPECT_FLOAT_EQ(player->GetVelocity().x, 0.0f);
        player->OnStunEnd();
        EXPECT_FLOAT_EQ(player->GetVelocity().x, 3.0f) << "restored";
    }
    player->OnStunStart();
    EXPECT_FLOAT_EQ(player->GetVelocity().x, 3.0f);
    EXPECT_EQ(player->m_stunFrozen, 0);
}

TEST_F(PlayerCombatTest, LethalHitFacingLeftKnocksRight) {
    Player* player = Make();
    player->FlipFacing();
    ASSERT_TRUE(player->IsFacingLeft());
    HitInfo hit = Hit(3);
    player->OnKilled(hit);
    EXPECT_FLOAT_EQ(player->GetVelocity().x, 12.0f);
    EXPECT_FLOAT_EQ(player->GetVelocity().y, 30.0f);
    EXPECT_EQ(player->m_stateMachine.m_requestedState, 17);
}

TEST_F(PlayerCombatTest, SecondPlayersMoneyGoesToTheCampaignPurse) {
    slot().uPlayerMoney = 100;
    TwoPlayers();
    p0->m_money = 100;
    p1->AddMoney(50, true, false, false, false);
    EXPECT_EQ(p0->m_money, 150u);
    EXPECT_EQ(p1->GetMoney(), 150u);
    EXPECT_EQ(slot().uPlayerMoney, 150u);
    EXPECT_EQ(SessionManager::Get()->m_stageRecords[1].m_money, 50);
    EXPECT_EQ(SessionManager::Get()->m_stageRecords[0].m_money, 0) << "not counted twice";
}

TEST_F(PlayerCombatTest, DeathDropsAQuarterOfTheMoney) {
    struct Row {
        uint32_t money;
        bool reduced;
        uint32_t dropped;
    };
    for (const Row& row : {Row{99, false, 24}, Row{99, true, 12}, Row{3, false, 0}}) {
        slot().uMoneyLost = 0;
        Player* player = Make();
        player->m_money = row.money;
        player->m_reducedMoneyLoss = row.reduced;
        player->DropMoneyOnDeath(false);
        EXPECT_EQ(player->m_money, row.money - row.dropped) << row.money << " reduced " << row.reduced;
        EXPECT_EQ(slot().uMoneyLost, row.dropped);
    }
    Player* player = Make();
    slot().uMoneyLost = 24;
    const uint32_t gold = slot().rStats[1];
    player->AddMoney(20, false, true, false, false);
    EXPECT_EQ(slot().uMoneyLost, 4u) << "reclaimed";
    EXPECT_EQ(slot().rStats[1], gold) << "reclaimed money is not collected gold";
}

TEST_F(PlayerCombatTest, VersusFighterDropsGems) {
    UseMode(kGameStateMode_Battle);
    for (auto [gems, dropped] : {std::pair{6u, 2u}, {1u, 1u}, {0u, 0u}}) {
        Player* player = Make();
        player->m_money = gems;
        player->DropMoneyOnDeath(false);
        EXPECT_EQ(player->m_money, gems - dropped) << gems;
    }
}

TEST_F(PlayerCombatTest, MagicHealthAndRelicCaps) {
    Player* player = Make();
    player->m_maxMagic = 200;
    player->m_magic = 100;
    player->AddMagic(255);
    EXPECT_EQ(player->m_magic, 200);
    player->m_magic = 30;
    player->SpendMagic(50);
    EXPECT_EQ(player->m_magic, 0);

    for (bool refill : {false, true}) {
        player->m_combat.m_maxHealth = 20.0f;
        player->m_combat.m_health = 18.0f;
        player->RaiseMaxHealth(4, refill, false);
        EXPECT_FLOAT_EQ(player->m_combat.m_maxHealth, 20.0f);
        EXPECT_FLOAT_EQ(player->m_combat.m_health, 20.0f);
    }
    player->SetMaxHealth(6);
    EXPECT_FLOAT_EQ(player->m_combat.m_maxHealth, 6.0f);

    slot().uSubWeaponCollected = 0xffffffffu;
    EXPECT_TRUE(player->HasRelic(24));
    EXPECT_FALSE(player->HasRelic(25));
    EXPECT_FALSE(player->HasRelic(31));
}

TEST_F(PlayerCombatTest, SubWeaponBeyondTheTableStopsWhenSaved) {
    Player* player = Make();
    player->SetSubWeapon(14, false, false, true);
    EXPECT_EQ(slot().uPlayerSubWeaponCurrent, 14u);
    EXPECT_EQ(slot().uPlayerSubWeaponSlotCurrent, 1u);
    EXPECT_DEATH(player->SetSubWeapon(25, false, false, true), "m_subWeaponType < kSubWeaponCount");
}

TEST_F(PlayerCombatTest, TargetChoice) {
    Player* single = Make();
    m_env->AddPlayer(single, true);
    int32_t index = -1;
    float timer = 0.7f;
    EXPECT_EQ(PlayerUtil::PickTargetPlayer(index, timer, qzVec3(), false), single);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(timer, 0.7f);

    UseMode(kGameStateMode_Stage);
    TwoPlayers();
    const qzVec3 nearP1(9.0f, 0.0f, 0.0f);
    Enter(p0, 17);  // p0 can no longer be hit
    index = 0;
    timer = 0.3f;
    EXPECT_EQ(PlayerUtil::PickTargetPlayer(index, timer, nearP1, false), p0);
    EXPECT_FLOAT_EQ(timer, 0.3f);
    timer = 0.2f;
    EXPECT_EQ(PlayerUtil::PickTargetPlayer(index, timer, nearP1, false), p1);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(timer, 0.5f);
}

TEST_F(PlayerCombatTest, PlayerListQueries) {
    EXPECT_EQ(PlayerUtil::GetRandomActivePlayer(), nullptr);
    EXPECT_FLOAT_EQ(PlayerUtil::GetLowestPlayerY().x, 3.4028235e38f);
    TwoPlayers();
    EXPECT_EQ(PlayerUtil::GetNearestActivePlayer(qzVec3(5.0f, 0.0f, 0.0f)), p0) << "ties go to the first";
    EXPECT_EQ(PlayerUtil::FindPlayerWithinX(qzVec3(2.0f, 0.0f, 0.0f), -3.0f, true), p0);
    EXPECT_EQ(PlayerUtil::FindPlayerWithinX(qzVec3(8.0f, 0.0f, 0.0f), -3.0f, true), nullptr) << "2 to the right";
    EXPECT_DEATH(PlayerUtil::GetPlayer(-1), "index > -1");
}

TEST_F(PlayerCombatTest, DeathBookkeepingRunsOncePerSequence) {
    Player* player = Make();
    player->m_money = 99;
    Enter(player, 17);  // the death states run the bookkeeping on entry
    EXPECT_FLOAT_EQ(player->m_combat.m_health, 0.0f);
    EXPECT_EQ(player->m_money, 75u);
    EXPECT_EQ(player->m_battleLives, 1);
    Enter(player, 18);  // the fall that follows the hit
    EXPECT_EQ(player->m_money, 75u);
    EXPECT_EQ(player->m_battleLives, 1);
}
