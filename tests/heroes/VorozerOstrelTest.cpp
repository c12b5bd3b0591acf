// The reaper as the player factory builds it: its darkness capacity, knockback, pit rescue and lava, idle-down,
// attires and the hits it shrugs off while the soul lantern is out.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "combat/AfterImage.h"
#include "combat/HitInfo.h"
#include "fixture/qzRelicBanks.h"
#include "game/ObjectFactory.h"
#include "heroes/VorozerOstrel.h"
#include "objects/LavaGooPool.h"
#include "tables/ObjectType.h"
#include "player/PlayerFixture.h"
#include "qzRandom.h"
#include "support/qzSoundRecorder.h"
#include "support/qzUnlockWatch.h"

namespace vorozer_ostrel_test {

using player_test::kFrame;

class VorozerOstrelTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        m_savedRandom = g_random;
        g_random.Seed(1);
        slot().uPlayerType = PLAYERTYPE_VOROZER;
        slot().uPlayerArmor = VorozerOstrel::kAttireNormal;
        m_sounds = std::make_unique<qzSoundRecorder>();
        m_unlocks = std::make_unique<qzUnlockWatch>();
    }
    void TearDown() override {
        m_reapers.clear();
        m_pools.clear();
        m_unlocks.reset();
        m_sounds.reset();
        std::fill(std::begin(SessionManager::Get()->m_nameCodes), std::end(SessionManager::Get()->m_nameCodes), 0);
        g_random = m_savedRandom;
        PlayerTest::TearDown();
    }
    // A reaper from the player factory, standing at the origin.
    VorozerOstrel* Build(int32_t playerIndex = 0, qzSpawnPoint* node = nullptr) {
        Player* hero = CreatePlayer(PLAYERTYPE_VOROZER, playerIndex, m_env, node, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f));
        auto* reaper = dynamic_cast<VorozerOstrel*>(hero);
        EXPECT_NE(reaper, nullptr);
        m_reapers.emplace_back(reaper);
        return reaper;
    }
    // One whole update with the pad buttons held, logging the state the frame ends in.
    void Step(VorozerOstrel* reaper, std::initializer_list<int> buttons = {}) {
        Frame(reaper, buttons);
        m_log.emplace_back(++m_frame, reaper->GetState());
    }
    static int32_t Requested(const Player* p) {
        return p->m_stateMachine.m_requestPending ? p->m_stateMachine.m_requestedState : -1;
    }
    static void NameCode(uint32_t code, bool on) { SessionManager::Get()->SetNameCode(code, on); }

    std::vector<std::unique_ptr<VorozerOstrel>> m_reapers;
    std::vector<std::unique_ptr<LavaGooPool>> m_pools;
    std::vector<std::pair<int, int32_t>> m_log;  // (frame, state)
    int m_frame = 0;
    qzRandom m_savedRandom{1};
    std::unique_ptr<qzSoundRecorder> m_sounds;
    std::unique_ptr<qzUnlockWatch> m_unlocks;
};

TEST_F(VorozerOstrelTest, TheFactoryBuildsAWholeReaperWithItsBankBodyAndTuning) {
    VorozerOstrel* reaper = Build();
    ASSERT_NE(reaper, nullptr);
    EXPECT_EQ(reaper->m_playerType, PLAYERTYPE_VOROZER);
    ASSERT_NE(reaper->GetAnim(), nullptr);
    EXPECT_TRUE(reaper->GetAnim()->IsAnb("playerVorozer/vorozerOstrel.anb"));
    ASSERT_NE(reaper->GetBody(), nullptr);
    // The extra box is only beside the controller: the entity keeps the controller as its body.
    ASSERT_NE(reaper->m_extraBody, nullptr);
    EXPECT_EQ(reaper->m_physics, static_cast<qzEntityBody*>(reaper->GetBody()));
    EXPECT_FLOAT_EQ(reaper->m_extraBodyValue, 0.5f);
    EXPECT_EQ(reaper->m_stateFlags & 0x1080u, 0x1080u);
    EXPECT_FLOAT_EQ(reaper->m_maxFallSpeed, -27.0f);
    EXPECT_NE(reaper->m_curioOverlay, nullptr);
    EXPECT_NE(reaper->m_dashGlow[0], nullptr);
    EXPECT_NE(reaper->m_dashGlow[1], nullptr);
    EXPECT_NE(reaper->m_afterImage, nullptr);
    EXPECT_FALSE(reaper->m_afterImage->m_enabled) << "only the Garish attire shows the trail";
    // The attire copied the movement table: 18 floats exactly, run speed first.
    const float expected[18] = {11.0f, 55.0f, 55.0f, 55.0f, 0.1f, 18.0f, 29.0f, 14.0f, 0.033333335f,
                                0.38333333f, 0.0f, 29.0f, 0.033333335f, 26.0f, 18.0f, 0.033333335f,
                                0.31666666f, 11.0f};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(reaper->m_tuning[i], expected[i]) << i;
    // A few frames of play with nothing underfoot: the hero falls.
    for (int i = 0; i < 5; ++i) Step(reaper);
    EXPECT_EQ(m_log.back(), std::make_pair(5, int32_t(Player::kStateFall)));
}

TEST_F(VorozerOstrelTest, RunSpeedCodesScaleTheCopiedTable) {
    NameCode(VorozerOstrel::kNameCodeRunFast, true);
    EXPECT_FLOAT_EQ(Build()->m_tuning[0], 16.5f);
    NameCode(VorozerOstrel::kNameCodeRunFast, false);
    NameCode(VorozerOstrel::kNameCodeRunFaster, true);
    EXPECT_FLOAT_EQ(Build()->m_tuning[0], 33.0f);
}

TEST_F(VorozerOstrelTest, ADeadBaseStopsConstructionAfterItsFirstSteps) {
    UseMode(kGameStateMode_Cinematic);
    qzLevelProperty key{qzHashString("killIfCinema"), "TRUE"};
    qzSpawnPoint node;
    node.m_properties = &key;
    node.m_propertyCount = 1;
    VorozerOstrel* reaper = Build(0, &node);
    ASSERT_NE(reaper, nullptr);
    EXPECT_TRUE(reaper->qzEntity::IsDead());
    EXPECT_EQ(reaper->m_playerType, PLAYERTYPE_VOROZER);
    EXPECT_EQ(reaper->m_curioOverlay, nullptr);
    EXPECT_EQ(reaper->m_extraBody, nullptr);
    EXPECT_EQ(reaper->m_stateFlags & 0x1080u, 0u);
}

TEST_F(VorozerOstrelTest, DarknessCapacityByUpgradesAndTheChallengeKeepsARaisedMaximum) {
    struct Case {
        int32_t mode;
        uint32_t upgrades;
        uint8_t maxMagic;
    };
    const Case cases[] = {
        {kGameStateMode_Stage, 0, 40},     {kGameStateMode_Stage, 1, 60},     {kGameStateMode_Stage, 3, 100},
        {kGameStateMode_Stage, 4, 100},    // four counts as three
        {kGameStateMode_Challenge, 4, 70},  // the base's 70 is kept in a challenge
        {kGameStateMode_Challenge, 2, 80},  // the base's default 50 is not
    };
    for (const Case& c : cases) {
        UseMode(c.mode);
        slot().uPlayerMagicUpgrade = c.upgrades;
        VorozerOstrel* reaper = Build();
        EXPECT_EQ(reaper->m_maxMagic, c.maxMagic) << "mode " << c.mode << " upgrades " << c.upgrades;
        EXPECT_EQ(reaper->m_magic, reaper->m_maxMagic);
        m_reapers.clear();
    }
}

TEST_F(VorozerOstrelTest, KnockbackLeansWithTheFacing) {
    VorozerOstrel* reaper = Build();
    qzVec3 out;
    reaper->FaceRight();
    reaper->GetKnockbackVector(out, false);
    EXPECT_FLOAT_EQ(out.x, 2.6f);
    EXPECT_FLOAT_EQ(out.y, 2.2f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    reaper->FaceLeft();
    reaper->GetKnockbackVector(out, true);
    EXPECT_FLOAT_EQ(out.x, -2.4f);
    EXPECT_FLOAT_EQ(out.y, 1.4f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
}

TEST_F(VorozerOstrelTest, ClemencyRescuesFromPitsAndSurvivesLavaThatKillsInOtherAttires) {
    m_folder->Write(fixture::kLavaPoolBank, fixture::WriteAnb(fixture::LavaPoolRecipe()));
    auto* pool = new LavaGooPool(m_env, nullptr, qzVec3(3.0f, 0.0f, 0.0f));
    m_pools.emplace_back(pool);
    pool->m_tileType = 7;
    qzContactInfo contact;
    contact.m_pOther = pool->m_pBody;
    contact.m_normal = qzVec3(0.5f, 0.0f, 0.0f);
    struct Case {
        uint8_t attire;
        float health;
        bool rescued;
        int32_t lavaState;
    };
    const Case cases[] = {
        {VorozerOstrel::kAttireClemency, 4.0f, true, Player::kStateSpikeHurt},
        {VorozerOstrel::kAttireClemency, 0.0f, false, Player::kStateDeathLaunch},
        {VorozerOstrel::kAttireNormal, 4.0f, false, Player::kStateDeathLaunch},
        {VorozerOstrel::kAttireRail, 4.0f, false, Player::kStateDeathLaunch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.attire));
        slot().uPlayerArmor = c.attire;
        VorozerOstrel* reaper = Build();
        reaper->m_combat.m_health = c.health;
        EXPECT_EQ(reaper->TrySavePitFall(), c.rescued);
        EXPECT_EQ(Requested(reaper), c.rescued ? VorozerOstrel::kStateRescueHit : -1);
        reaper->m_stateMachine.m_requestPending = 0;
        EXPECT_FALSE(reaper->AllowPassThrough(contact)) << "the lava contact is switched off";
        EXPECT_EQ(Requested(reaper), c.lavaState);
        if (c.lavaState == Player::kStateSpikeHurt) {
            EXPECT_FLOAT_EQ(reaper->m_bounceDirection.x, 1.0f);
        }
        reaper->m_stateMachine.m_requestPending = 0;
        // A tile facing the other way, or a hero still blinking from a hurt, lets the contact be.
        contact.m_normal.x = -0.5f;
        EXPECT_TRUE(reaper->AllowPassThrough(contact));
        contact.m_normal.x = 0.5f;
        reaper->m_hurtTimer = 1.0f;
        EXPECT_TRUE(reaper->AllowPassThrough(contact));
        EXPECT_EQ(Requested(reaper), -1);
        m_reapers.clear();
    }
}

TEST_F(VorozerOstrelTest, IdleDownWantsMoreThanSixTenthsAndTheFlagOrThePetsHome) {
    struct Case {
        float idle;
        uint32_t flags;
        int32_t gameState;
        bool wants;
    };
    const Case cases[] = {
        {0.6f, VorozerOstrel::kAttireFancyIdle, GAMESTATE_PLAINS, false},
        {0.6f, 0, 24, false},
        {0.61f, VorozerOstrel::kAttireFancyIdle, GAMESTATE_PLAINS, true},
        {0.61f, 0, 24, true},
        {0.61f, 0, GAMESTATE_PLAINS, false},
        {5.0f, VorozerOstrel::kAttireRiskWorn, GAMESTATE_PLAINS, false},
    };
    VorozerOstrel* reaper = Build();
    for (const Case& c : cases) {
        reaper->m_attireFlags = c.flags;
        qzWorldManager::s_currentState = c.gameState;
        EXPECT_EQ(reaper->WantsIdleDown(c.idle), c.wants) << c.idle << " flags " << c.flags << " state " << c.gameState;
    }
}

TEST_F(VorozerOstrelTest, RiskAttireShrinksHealthAndTransformsOnlyOutsideChallenges) {
    struct Case {
        const char* name;
        int32_t mode;
        bool riskCode;
        uint32_t gameCompleted;
        float maxHealth;  // 0: unchanged
        bool transforms;
    };
    const Case cases[] = {
        {"challenge", kGameStateMode_Challenge, false, 0, 8.0f, false},
        {"challenge, combined meter", kGameStateMode_Challenge, false, 1, 52.0f, false},
        {"stage with code 245", kGameStateMode_Stage, true, 0, 8.0f, true},
        {"stage without the code", kGameStateMode_Stage, false, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseMode(c.mode);
        slot().uPlayerArmor = VorozerOstrel::kAttireRisk;
        NameCode(VorozerOstrel::kNameCodeRisk, c.riskCode);
        slot().uGameCompleteCount = c.gameCompleted;
        VorozerOstrel* reaper = Build();
        EXPECT_NE(reaper->m_attireFlags & VorozerOstrel::kAttireRiskWorn, 0u);
        if (c.maxHealth > 0.0f) {
            EXPECT_FLOAT_EQ(reaper->m_combat.m_maxHealth, c.maxHealth);
            EXPECT_LE(reaper->m_combat.m_health, c.maxHealth);
            EXPECT_FALSE(reaper->CanTakeHealthUpgrade());
        } else {
            EXPECT_TRUE(reaper->CanTakeHealthUpgrade());
        }
        EXPECT_EQ(Requested(reaper) == VorozerOstrel::kStateRiskTransform, c.transforms);
        m_reapers.clear();
    }
}

TEST_F(VorozerOstrelTest, TheSoulLanternTurnsAwayShotsAndSortsBites) {
    struct Case {
        int32_t kind;
        uint32_t flags;
        int32_t attacker;
        uint32_t busy, idle;  // hit type with the lantern out, and without
    };
    const Case cases[] = {
        {2, 0, -1, 0, 1},          {2, 1u << 10, -1, 1, 1},  {4, 0, -1, 0x21, 0x21},
        {4, 0, 1, 0x41, 0x41},     {3, 0, -1, 1, 1},
    };
    VorozerOstrel* reaper = Build();
    for (const Case& c : cases) {
        HitInfo hit;
        hit.desc.attackKind = c.kind;
        hit.desc.flags = c.flags;
        hit.playerIndex = c.attacker;
        reaper->m_soulShotLauncher.m_state = SoulShotLauncher::kState_Ready;
        EXPECT_EQ(reaper->GetHitTypeFor(hit), c.busy) << "kind " << c.kind << " flags " << c.flags;
        reaper->m_soulShotLauncher.m_state = SoulShotLauncher::kState_Idle;
        EXPECT_EQ(reaper->GetHitTypeFor(hit), c.idle) << "kind " << c.kind;
    }
    // The lantern out, an attack fires it instead of slashing.
    reaper->m_soulShotLauncher.m_state = SoulShotLauncher::kState_Spawning;
    reaper->StartAttack();
    EXPECT_EQ(Requested(reaper), -1);
    reaper->m_soulShotLauncher.m_state = SoulShotLauncher::kState_Idle;
    SetGrounded(reaper, true);
    reaper->StartAttack();
    EXPECT_EQ(Requested(reaper), VorozerOstrel::kStateSlash);
}

}  // namespace vorozer_ostrel_test
