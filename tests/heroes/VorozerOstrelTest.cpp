// The reaper as the player factory builds it: its darkness capacity, knockback, pit rescue and lava, idle-down,
// attires and the hits it shrugs off while the soul lantern is out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bosses/GigaKestrinBoss.h"
#include "cinema/TowerHubScene.h"
#include "combat/AfterImage.h"
#include "combat/AnimEffect.h"
#include "combat/Projectile.h"
#include "combat/CombatCore.h"
#include "combat/HitInfo.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzGigaKestrinBanks.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzPaletteWriter.h"
#include "fixture/qzRailBanks.h"
#include "fixture/qzRelicBanks.h"
#include "fixture/qzTownPropBanks.h"
#include "game/ObjectFactory.h"
#include "combat/Debris.h"
#include "heroes/ThrownScythe.h"
#include "heroes/TimeSlowEffect.h"
#include "heroes/VorozerOstrel.h"
#include "heroes/VorozerOstrelShared.h"
#include "hud/HUD.h"
#include "hud/HudTables.h"
#include "hud/MeterHUD.h"
#include "towns/LuanNPC.h"
#include "media/ControllerLight.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "player/ShadowAfterImage.h"
#include "objects/CamAutoScroller.h"
#include "objects/CoinSack.h"
#include "objects/DirtBlock.h"
#include "objects/GrindRail.h"
#include "objects/LavaGooPool.h"
#include "objects/LightningArea.h"
#include "save/SessionFields.h"
#include "support/qzStateRequest.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "tables/ObjectType.h"
#include "tables/PalettePaths.h"
#include "player/PlayerFixture.h"
#include "qzBox.h"
#include "qzLayerManager.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "qzTexture.h"
#include "stage/LevelObject.h"
#include "stage/SceneGlobals.h"
#include "support/qzSoundRecorder.h"
#include "support/qzUnlockWatch.h"

namespace vorozer_ostrel_test {

using player_test::kFrame;
using vorozer::Bit;

class VorozerOstrelTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        m_savedRandom = g_random;
        g_random.Seed(1);
        slot().uPlayerType = PLAYERTYPE_VOROZER;
        slot().uPlayerArmor = VorozerOstrel::kAttireNormal;
        // The sparks of rails and wall kicks.
        m_folder->Write("effects/downThrustSpak.anb", fixture::WriteAnb(fixture::DemoSparkBank({"downThrust"})));
        m_folder->Write("effects/flipSpak.anb", fixture::WriteAnb(fixture::DemoSparkBank({"flip", "wallKickOut"})));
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
    // The reaper's own movement sounds replace the base's.
    EXPECT_EQ(reaper->m_jumpSound, 688);
    EXPECT_EQ(reaper->m_landSound, 713);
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

namespace vorozer_ostrel_test {

// The reaper in the air at (0, 2) before a wide view, with dash targets as bare defence boxes the test places.
class ReaperStatesTest : public VorozerOstrelTest {
protected:
    // Counts the marks a hero's targeting gives it.
    struct MarkedListener : CombatListener {
        void OnTargeted(CombatCore* by, uint32_t flags) override {
            ++marks;
            markedBy = by;
            markFlags = flags;
        }
        int marks = 0;
        CombatCore* markedBy = nullptr;
        uint32_t markFlags = 1;
    };
    struct Target {
        Target(tqEnv* env, const qzVec3& centre, const qzVec3& half) : core(&listener) {
            core.Init(env, nullptr, 1.0f, 4, 0);
            box = new qzBox();
            box->Set(centre, half.x, half.y, 1.0f);
            core.m_pDefenseShape->m_boxes[0] = box;
        }
        MarkedListener listener;
        CombatCore core;
        qzBox* box;
    };
    VorozerOstrel* Airborne() {
        m_camera->SetViewSize(40.0f, 24.0f);
        m_camera->SetTarget(qzVec3());
        VorozerOstrel* reaper = Build();
        reaper->PlaceAt(qzVec3(0.0f, 2.0f, 0.0f));
        reaper->FaceRight();
        SetGrounded(reaper, false);
        reaper->m_stateFlags |= 0x10;  // an attack may start: the glow shows
        return reaper;
    }
    Target& AddTarget(const qzVec3& centre, const qzVec3& half = qzVec3(0.5f, 0.5f, 1.0f)) {
        m_targets.emplace_back(std::make_unique<Target>(m_env, centre, half));
        return *m_targets.back();
    }
    // The state machine alone, one frame: no control step, no scan.
    static void StateFrame(Player* p) { p->m_stateMachine.Update(kFrame); }
    // What the reaper left in the world's root, live, of that type (any type for 0).
    template <typename T>
    std::vector<T*> Made(uint32_t objectType = 0) const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* object = dynamic_cast<T*>(child);
            if (object && !child->IsDead() && (objectType == 0 || child->m_objectType == objectType)) {
                out.push_back(object);
            }
        });
        return out;
    }
    void TearDown() override {
        m_targets.clear();
        VorozerOstrelTest::TearDown();
    }
    std::vector<std::unique_ptr<Target>> m_targets;
};

TEST_F(ReaperStatesTest, EveryOwnStateEntersWithItsFlagWord) {
    struct Row {
        int32_t state;
        int64_t flags;
    };
    const Row rows[] = {{72, 0x2c00080}, {73, 0x1c90080}, {74, 0x500080}, {77, 0xc00000},  {78, 0xc00000},
                        {79, 0xc10080},  {80, 0x2c00098}, {81, -1},       {82, 0x400048},  {84, -1},
                        {92, 0x2400000}, {99, 0x3000},    {101, 0x480880}, {133, 0x403000}, {135, 0x4003000}};
    for (const Row& row : rows) EXPECT_EQ(VorozerOstrel::EntryFlags(row.state, false), row.flags) << row.state;
    EXPECT_EQ(VorozerOstrel::EntryFlags(76, true), 0x2c00080);
    EXPECT_EQ(VorozerOstrel::EntryFlags(76, false), 0x1c90080);
    EXPECT_EQ(VorozerOstrel::EntryFlags(136, false), -1);

    // Entered (and one frame of time 0 run), the built states carry their words.
    for (const Row& row : rows) {
        if (row.state > 80) continue;
        SCOPED_TRACE(row.state);
        VorozerOstrel* reaper = Airborne();
        SetGrounded(reaper, row.state == 72 || row.state == 80);
        Enter(reaper, row.state);
        EXPECT_EQ(reaper->GetState(), row.state);
        EXPECT_EQ(reaper->m_stateFlags, uint32_t(row.flags));
    }
}

TEST_F(ReaperStatesTest, OnlyTheSlashesMarkTheAttackAndOnlyFourCountIt) {
    for (int32_t state = 72; state <= 80; ++state) {
        SCOPED_TRACE(state);
        VorozerOstrel* reaper = Airborne();
        int32_t& attacks = SessionManager::Get()->m_stageRecords[0].m_attacks;
        const int32_t before = attacks;
        reaper->m_attackStarted = 1;
        Enter(reaper, state);
        EXPECT_EQ(reaper->m_attackStarted, state <= 78 ? 1 : 0);
        EXPECT_EQ(attacks - before, state <= 75 ? 1 : 0);
    }
}

TEST_F(ReaperStatesTest, TheFrameSwapsFancyLooksRailSpeedAndCapsOnlyRisingAtACeiling) {
    slot().uPlayerArmor = VorozerOstrel::kAttireGarish;
    VorozerOstrel* garish = Airborne();
    SetGrounded(garish, true);
    Enter(garish, Player::kStateIdle);
    StateFrame(garish);
    EXPECT_TRUE(garish->Playing("idleFancy")) << "a base state ends with the fancy swap too";
    slot().uPlayerArmor = VorozerOstrel::kAttireNormal;
    VorozerOstrel* plain = Airborne();
    SetGrounded(plain, true);
    Enter(plain, Player::kStateIdle);
    StateFrame(plain);
    EXPECT_TRUE(plain->Playing("idle"));

    NameCode(VorozerOstrel::kNameCodeFastRails, true);
    StateFrame(plain);
    EXPECT_FLOAT_EQ(plain->m_rail.m_speedScale, 2.0f);
    plain->SetInputEnabled(false);
    StateFrame(plain);
    EXPECT_FLOAT_EQ(plain->m_rail.m_speedScale, 1.0f) << "input off drops the factor at once";

    VorozerOstrel* reaper = Airborne();
    reaper->ApplyMovementTuning();
    Enter(reaper, Player::kStateFall);
    reaper->GetBody()->m_touchingFlags |= kTouching_Up;
    reaper->SetVelocity(qzVec3(0.0f, 9.0f, 0.0f));
    StateFrame(reaper);
    EXPECT_LE(reaper->GetVelocity().y, 2.0f);
    reaper->GetBody()->m_touchingFlags |= kTouching_Up;
    reaper->SetVelocity(qzVec3(0.0f, -9.0f, 0.0f));
    StateFrame(reaper);
    EXPECT_LT(reaper->GetVelocity().y, -8.0f) << "a fall is left alone";
}

TEST_F(ReaperStatesTest, ClemencyHurtGoesToTheRescueAndLeavingAFallKeepsALaunchOnlyForListedStates) {
    slot().uPlayerArmor = VorozerOstrel::kAttireClemency;
    VorozerOstrel* kind = Airborne();
    Enter(kind, Player::kStateSpikeHurt);
    kind->m_stateMachine.Update(0.0f);
    EXPECT_EQ(kind->GetState(), VorozerOstrel::kStateRescueHit) << "the base hurt rule never runs";
    slot().uPlayerArmor = VorozerOstrel::kAttireNormal;

    struct Row {
        int32_t from, to;
        bool keeps;
    };
    const Row rows[] = {{4, 73, true}, {4, 76, true}, {6, 97, true}, {6, 4, true}, {4, 68, true},
                        {4, 72, false}, {6, 77, false}, {4, 0, false}, {6, 79, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to));
        VorozerOstrel* reaper = Airborne();
        Enter(reaper, row.from);
        reaper->SetLaunch(3, 8.0f);
        Enter(reaper, row.to);
        EXPECT_EQ(reaper->m_launchSpeed, row.keeps ? 8.0f : 0.0f);
    }
}

TEST_F(ReaperStatesTest, TheScanAimsChoosesUpwardTargetsAndKeepsALostOneForItsGrace) {
    VorozerOstrel* reaper = Airborne();
    const float y = reaper->GetPosition().y;
    // Holding left while facing right aims left.
    Press(0, {player_test::kLeft});
    reaper->FindDashSlashTarget(kFrame);
    EXPECT_EQ(reaper->m_dashAimX, -1.0f);
    Press(0, {});

    // A top exactly 0.6 below is a downward target; a hair higher is upward.
    Target& low = AddTarget(qzVec3(3.0f, y - 1.1f, 0.0f));
    ASSERT_EQ(low.box->m_centre.y + 0.5f, y - 0.6f);
    reaper->FindDashSlashTarget(kFrame);
    ASSERT_TRUE(reaper->m_dashTargetLocked);
    EXPECT_EQ(reaper->m_dashTargetUp, 0);
    low.box->m_centre.y += 0.01f;
    reaper->FindDashSlashTarget(kFrame);
    EXPECT_EQ(reaper->m_dashTargetUp, 1);

    // Below at 2 and above at 6: the upper one locks, whatever the list's order.
    low.box->Set(qzVec3(1.2f, y - 1.6f, 0.0f), 0.5f, 0.5f, 1.0f);
    Target& high = AddTarget(qzVec3(4.8f, y + 3.6f, 0.0f));
    qzTexture bodyColours(1, 1);
    qzTexture* ownColours = reaper->GetAnim()->m_sprite.m_palette;
    reaper->GetAnim()->m_sprite.m_palette = &bodyColours;
    reaper->FindDashSlashTarget(kFrame);
    EXPECT_EQ(reaper->m_dashTargetId, &high.core);
    EXPECT_EQ(reaper->m_dashTargetUp, 1);
    // A narrow target gets two glow parts, drawn in the body's colours; the target is told it is marked.
    EXPECT_TRUE(reaper->m_dashGlow[0]->m_visible);
    EXPECT_TRUE(reaper->m_dashGlow[1]->m_visible);
    for (qzAnimComponent* part : reaper->m_dashGlow) {
        EXPECT_EQ(part->m_sprite.m_palette, &bodyColours);
        part->m_sprite.m_palette = ownColours;
    }
    reaper->GetAnim()->m_sprite.m_palette = ownColours;
    EXPECT_GT(high.listener.marks, 0);
    EXPECT_EQ(high.listener.markedBy, &reaper->m_combat);
    EXPECT_EQ(high.listener.markFlags, 0u);
    const int marks = high.listener.marks;
    // No attack may start: no glow, no mark; each glow part leaves its outro behind in the body's colours.
    const std::vector<AnimEffect*> fadesBefore = Made<AnimEffect>();
    reaper->m_stateFlags &= ~0x10u;
    reaper->GetAnim()->m_sprite.m_palette = &bodyColours;
    reaper->FindDashSlashTarget(kFrame);
    reaper->GetAnim()->m_sprite.m_palette = ownColours;
    EXPECT_EQ(high.listener.marks, marks);
    EXPECT_FALSE(reaper->m_dashGlow[0]->m_visible);
    int newFades = 0;
    for (AnimEffect* fade : Made<AnimEffect>()) {
        if (std::find(fadesBefore.begin(), fadesBefore.end(), fade) != fadesBefore.end()) continue;
        ++newFades;
        EXPECT_EQ(fade->m_pAnim->m_sprite.m_palette, &bodyColours);
        fade->m_pAnim->m_sprite.m_palette = ownColours;
    }
    EXPECT_EQ(newFades, 2);
    reaper->m_stateFlags |= 0x10u;

    // The targets gone: one frame later still locked, three frames later dropped.
    low.box->m_centre.x = high.box->m_centre.x = 100.0f;
    reaper->FindDashSlashTarget(kFrame);
    EXPECT_TRUE(reaper->m_dashTargetLocked);
    EXPECT_TRUE(reaper->m_dashGraceUsed);
    EXPECT_EQ(reaper->m_dashTargetId, nullptr);
    reaper->FindDashSlashTarget(kFrame);
    reaper->FindDashSlashTarget(kFrame);
    EXPECT_FALSE(reaper->m_dashTargetLocked);
    EXPECT_FALSE(reaper->m_dashGlow[0]->m_visible);

    // A target wider than 2.24 gets one part.
    AddTarget(qzVec3(4.0f, y + 1.0f, 0.0f), qzVec3(2.5f, 0.5f, 1.0f));
    reaper->FindDashSlashTarget(kFrame);
    ASSERT_TRUE(reaper->m_dashTargetLocked);
    EXPECT_TRUE(reaper->m_dashGlow[0]->m_visible);
    EXPECT_FALSE(reaper->m_dashGlow[1]->m_visible);
}

TEST_F(ReaperStatesTest, AWallShortensThePathAndATargetBeyondItsFreeEndIsRefused) {
    VorozerOstrel* reaper = Airborne();
    const float y = reaper->GetPosition().y;
    Target& target = AddTarget(qzVec3(5.5f, y + 1.0f, 0.0f));
    reaper->FindDashSlashTarget(kFrame);
    EXPECT_TRUE(reaper->m_dashTargetLocked) << "the open path reaches it";
    // A wall at x = 3 ends the upward path at about x = 2.4: a near edge at 5.0 lies more than 2.0 beyond it.
    std::unique_ptr<qzPhysicsComponent> wall(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(0.25f, 10.0f, 1.0f), qzVec3(3.25f, y, 0.0f), nullptr, 0.0f, 1, true));
    for (int i = 0; i < 3; ++i) reaper->FindDashSlashTarget(kFrame);  // past the grace
    EXPECT_FALSE(reaper->m_dashTargetLocked);
    target.box->Set(qzVec3(4.0f, y + 1.0f, 0.0f), 0.5f, 0.5f, 1.0f);
    reaper->FindDashSlashTarget(kFrame);
    EXPECT_TRUE(reaper->m_dashTargetLocked) << "a near edge 1.1 past the free end is within reach";
}

// While a giant boss is about, what it is made of (category 0x8000) shortens the dash's path like level walls.
TEST_F(ReaperStatesTest, WithAGiantBossAboutItsBodyCategoryShortensThePath) {
    m_folder->Write(fixture::kGrindRailBank, fixture::WriteAnb(fixture::GrindRailRecipe()));  // the giant's track
    for (const auto& bank : fixture::GigaKestrinBanks()) m_folder->Write(bank.first, fixture::WriteAnb(bank.second));
    for (const bool giant : {false, true}) {
        SCOPED_TRACE(giant);
        VorozerOstrel* reaper = Airborne();
        const float y = reaper->GetPosition().y;
        AddTarget(qzVec3(5.5f, y + 1.0f, 0.0f));
        std::unique_ptr<qzPhysicsComponent> wall(qzPhysicsUtils::CreateBox(
            m_env->m_physicsWorld, qzVec3(0.25f, 10.0f, 1.0f), qzVec3(3.25f, y, 0.0f), nullptr, 0.0f, 0x8000, true));
        std::unique_ptr<GigaKestrinBoss> boss;
        if (giant) boss = std::make_unique<GigaKestrinBoss>(m_env, nullptr, qzVec3(40.0f, 0.0f, 0.0f));
        reaper->FindDashSlashTarget(kFrame);
        EXPECT_EQ(reaper->m_dashTargetLocked, giant ? 0 : 1);
        m_targets.clear();
    }
}

TEST_F(ReaperStatesTest, DashSlashCountsChainsAndRunsItsDiagonalWhenTheTargetVanishes) {
    m_unlocks.reset();
    m_unlocks = std::make_unique<qzUnlockWatch>(128);
    VorozerOstrel* reaper = Airborne();
    SaveSlotRecord& record = slot();
    record.rStats[VorozerOstrel::kChainedDashStatistic] = 498;
    reaper->m_dashChainCount = 1;
    reaper->m_dashTargetUp = 1;
    Enter(reaper, VorozerOstrel::kStateDashSlash);
    EXPECT_EQ(record.rStats[VorozerOstrel::kChainedDashStatistic], 499u);
    EXPECT_TRUE(m_unlocks->Unlocked().empty());
    Enter(reaper, VorozerOstrel::kStateDashSlashSpin);
    Enter(reaper, VorozerOstrel::kStateDashSlash);
    EXPECT_EQ(m_unlocks->Unlocked(), std::vector<uint32_t>{VorozerOstrel::kAchievementChainedDashes});
    Enter(reaper, VorozerOstrel::kStateDashSlashSpin);
    Enter(reaper, VorozerOstrel::kStateDashSlash);
    EXPECT_EQ(m_unlocks->Unlocked().size(), 1u) << "the 501st unlocks nothing";
    EXPECT_EQ(record.rStats[VorozerOstrel::kDashStatistic], 3u);

    // No target any more: still still for 0.05 s, then up the diagonal, and after the tween a fall.
    StateFrame(reaper);
    EXPECT_EQ(reaper->GetVelocity().x, 0.0f);
    int frames = 1;
    while (reaper->GetState() == VorozerOstrel::kStateDashSlash && frames < 60) {
        StateFrame(reaper);
        ++frames;
        if (frames == 5) {
            EXPECT_GT(reaper->GetVelocity().x, 0.0f);
            EXPECT_FLOAT_EQ(reaper->GetVelocity().y, reaper->GetVelocity().x * 0.75f);
        }
    }
    EXPECT_EQ(reaper->GetState(), Player::kStateFall);
    EXPECT_NEAR(frames * kFrame, 0.05f + 0.06666667f + 0.25f, 2.5f * kFrame);
    EXPECT_FLOAT_EQ(reaper->m_launchSpeed, 12.5f);

    // From a blink: no statistics, no chain, no start delay.
    VorozerOstrel* blink = Airborne();
    Enter(blink, Player::kStateFall);
    blink->m_stateMachine.m_state = VorozerOstrel::kStateBlinkSlash;  // its family is not built: set it outright
    const uint32_t dashes = record.rStats[VorozerOstrel::kDashStatistic];
    Enter(blink, VorozerOstrel::kStateDashSlash);
    EXPECT_EQ(record.rStats[VorozerOstrel::kDashStatistic], dashes);
    EXPECT_EQ(blink->m_dashChainCount, 0);
    StateFrame(blink);
    EXPECT_GT(blink->GetVelocity().x, 0.0f);
    EXPECT_GT(blink->GetVelocity().y, 0.0f) << "always up";
}

// The reaper's additions to base states: hurt ends a slide's boost, death cries out, a ladder or a bounce ends
// the launch and the climbs, a ladder left into the air remembers its way, the room change drops the dash grace.
TEST_F(ReaperStatesTest, BaseStatesEndLaunchesRememberTheLadderWayAndCryOutAtDeath) {
    StartSound();
    VorozerOstrel* reaper = Airborne();
    reaper->m_slideBoost = 3.0f;
    Enter(reaper, 8);
    EXPECT_EQ(reaper->m_slideBoost, 0.0f);
    Enter(reaper, Player::kStateDeathHit);
    EXPECT_EQ(CountSounds(reaper, VorozerOstrel::kSoundDeath), 1);

    for (const int32_t state : {Player::kStateLadder, Player::kStateBounce}) {
        SCOPED_TRACE(state);
        VorozerOstrel* climber = Airborne();
        climber->SetLaunch(3, 8.0f);
        climber->m_wallClimbCount = 2;
        Enter(climber, state);
        EXPECT_EQ(climber->m_launchSpeed, 0.0f);
        EXPECT_EQ(climber->m_wallClimbCount, 0);
    }

    struct Way {
        int held;  // -1 none
        bool facingRight;
        float kick;
    };
    for (const Way& way : {Way{-1, true, 1.0f}, Way{-1, false, -1.0f}, Way{player_test::kLeft, true, -1.0f},
                           Way{player_test::kRight, false, 1.0f}}) {
        VorozerOstrel* climber = Airborne();
        if (way.facingRight) climber->FaceRight();
        else climber->FaceLeft();
        for (int i = 0; i < 2; ++i) {  // held from the second frame on
            if (way.held >= 0) Press(0, {way.held});
            else Press(0, {});
        }
        Enter(climber, Player::kStateLadder);  // no ladder here: it lets go into the fall at once
        ASSERT_EQ(climber->GetState(), Player::kStateFall);
        EXPECT_EQ(climber->m_kickSpeed, way.kick) << way.held << " " << way.facingRight;
    }

    VorozerOstrel* mover = Airborne();
    Enter(mover, Player::kStateRoomTransit);
    mover->m_dashGraceUsed = 1;
    mover->SetLaunch(0, 5.0f);
    StateFrame(mover);
    EXPECT_EQ(mover->m_dashGraceUsed, 0);
    EXPECT_EQ(mover->m_launchSpeed, 0.0f);
}

// At the view's edge a dash goes on only upward and ends with no launch to carry it out of the view.
TEST_F(ReaperStatesTest, TheViewsEdgeStopsTheDashsSidewaysMoveAndItsLaunch) {
    for (const float x : {0.0f, 20.5f}) {  // the view is 40 wide about 0
        SCOPED_TRACE(x);
        const bool atEdge = x > 20.0f;
        VorozerOstrel* reaper = Airborne();
        reaper->PlaceAt(qzVec3(x, 2.0f, 0.0f));
        reaper->m_dashTargetUp = 1;
        Enter(reaper, VorozerOstrel::kStateDashSlash);
        float sideways = 0.0f, rising = 0.0f;
        for (int i = 0; i < 60 && reaper->GetState() == VorozerOstrel::kStateDashSlash; ++i) {
            StateFrame(reaper);
            if (reaper->GetState() != VorozerOstrel::kStateDashSlash) break;
            sideways = std::max(sideways, reaper->GetVelocity().x);
            rising = std::max(rising, reaper->GetVelocity().y);
        }
        EXPECT_EQ(reaper->GetState(), Player::kStateFall);
        EXPECT_GT(rising, 0.0f);
        EXPECT_EQ(sideways > 0.0f, !atEdge);
        EXPECT_FLOAT_EQ(reaper->m_launchSpeed, atEdge ? 0.0f : 12.5f);
    }
}

// After a dash the trail runs out 0.13333334 s later, except with the Garish attire, whose trail takes the
// body's palette and stays.
TEST_F(ReaperStatesTest, TheTrailRunsOutShortlyAfterARefreshUnlessGarish) {
    for (const bool garish : {false, true}) {
        SCOPED_TRACE(garish);
        VorozerOstrel* reaper = Airborne();
        reaper->m_armour = garish ? VorozerOstrel::kAttireGarish : VorozerOstrel::kAttireNormal;
        AfterImage* trail = reaper->m_afterImage;
        ASSERT_NE(trail, nullptr);
        trail->Enable(true);
        reaper->RefreshAfterImagePalette();
        for (int i = 0; i < 7; ++i) trail->Update(kFrame);
        EXPECT_TRUE(trail->m_enabled) << "0.1166 s";
        for (int i = 0; i < 2; ++i) trail->Update(kFrame);
        EXPECT_EQ(trail->m_enabled, garish) << "0.15 s";
    }
}

// The charged dash starts its trail at once; the Garish trail goes off while the dash moves and comes back in
// the spin after a hit, 0.05 s in.
TEST_F(ReaperStatesTest, TheChargedDashTrailsAndTheGarishTrailRestsWhileTheDashMoves) {
    VorozerOstrel* charged = Airborne();
    ASSERT_FALSE(charged->m_afterImage->m_enabled);
    Enter(charged, VorozerOstrel::kStateDashSlashCharged);
    EXPECT_TRUE(charged->m_afterImage->m_enabled);

    VorozerOstrel* garish = Airborne();
    garish->m_armour = VorozerOstrel::kAttireGarish;
    AfterImage* trail = garish->m_afterImage;
    trail->Enable(true);
    Enter(garish, VorozerOstrel::kStateDashSlash);
    for (int i = 0; i < 5 && trail->m_enabled; ++i) StateFrame(garish);
    EXPECT_FALSE(trail->m_enabled) << "off once the dash moves";
    garish->m_dashHitPause = 0.01f;
    garish->m_dashHitFlag = 1;
    StateFrame(garish);
    ASSERT_EQ(garish->GetState(), VorozerOstrel::kStateDashSlashSpin);
    StateFrame(garish);
    StateFrame(garish);
    EXPECT_FALSE(trail->m_enabled) << "0.033 s into the spin";
    StateFrame(garish);
    StateFrame(garish);
    EXPECT_TRUE(trail->m_enabled) << "0.067 s into the spin";
}

TEST_F(ReaperStatesTest, HitPausesSpinsRatesAndTheAirSlashChain) {
    // A hit pause while the animation is still on its first frame ends at once, into the spin.
    VorozerOstrel* reaper = Airborne();
    Enter(reaper, VorozerOstrel::kStateDashSlash);
    for (int i = 0; i < 4; ++i) StateFrame(reaper);
    reaper->GetAnim()->SetFrame(0);
    reaper->m_dashHitPause = 1.0f / 12.0f;
    reaper->m_dashHitFlag = 1;
    StateFrame(reaper);
    EXPECT_EQ(reaper->m_dashHitPause, 0.0f);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateDashSlashSpin);

    // A slash rate of 2 clears the attack buffer every frame of the dash.
    VorozerOstrel* fast = Airborne();
    fast->m_slashRate = 2.0f;
    Enter(fast, VorozerOstrel::kStateDashSlash);
    for (int i = 0; i < 6; ++i) {
        fast->m_attackBuffer = 5;
        StateFrame(fast);
        if (i >= 3) {
            EXPECT_EQ(fast->m_attackBuffer, 0) << i;
        }
    }

    // An air slash with a locked target chains into the dash on its first frame.
    VorozerOstrel* chain = Airborne();
    chain->m_dashTargetLocked = 1;
    Enter(chain, VorozerOstrel::kStateAirSlash);
    StateFrame(chain);
    EXPECT_EQ(chain->GetState(), VorozerOstrel::kStateDashSlash);

    // A kill makes the reaper immune to the victim's attack for half a second.
    VorozerOstrel* killer = Airborne();
    Target& victim = AddTarget(qzVec3(3.0f, 3.0f, 0.0f));
    Enter(killer, VorozerOstrel::kStateDashSlash);
    killer->OnAttackLanded(&victim.core, kHitDamage | kHitLethal);
    const uint32_t id = victim.core.GetAttackHitInfo().attackId;
    EXPECT_TRUE(killer->m_combat.HasDamageTimeout(id));
    EXPECT_FALSE(killer->m_dashHitFlag) << "a kill does not pause";
    killer->m_combat.AgeDamageTimeouts(0.49f);
    EXPECT_TRUE(killer->m_combat.HasDamageTimeout(id));
    killer->m_combat.AgeDamageTimeouts(0.02f);
    EXPECT_FALSE(killer->m_combat.HasDamageTimeout(id));
}

// A dash landing on Luan holds the reaper beside him, then spins him up; a dash landing on anything else does not.
TEST_F(ReaperStatesTest, ADashLandingOnLuanHoldsTheReaperThenSpinsHim) {
    VorozerOstrel* reaper = Airborne();
    Target& other = AddTarget(qzVec3(3.0f, 3.0f, 0.0f));
    Enter(reaper, VorozerOstrel::kStateDashSlash);
    reaper->OnAttackLanded(&other.core, kHitDamage);
    StateFrame(reaper);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateDashSlash);
    EXPECT_FALSE(reaper->m_luanSpin);

    auto* luan = new LuanNPC(m_env, nullptr, qzVec3(3.0f, 2.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), luan);
    reaper->m_dashHitFlag = 0;
    reaper->OnAttackLanded(&luan->GetCombat(), kHitDamage);
    StateFrame(reaper);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateLuanDashHit);
    EXPECT_TRUE(reaper->m_luanSpin);
    EXPECT_FALSE(reaper->m_dashHitFlag) << "no hit pause";
    for (int i = 0; i < 10; ++i) StateFrame(reaper);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateDashSlashSpin);
}

// ---------------------------------------------------------------------------------------------------------------
// The curio states.

class ReaperCurioStatesTest : public ReaperStatesTest {
protected:
    void SetUp() override {
        ReaperStatesTest::SetUp();
        // The time slow tosses a coin.
        for (const auto& [path, recipe] : fixture::TossedPropBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
    }
    // The healing skulls lying about: full ones and empty husks.
    int Skulls(const char* sequence) const {
        int n = 0;
        for (Debris* piece : Made<Debris>()) {
            n += std::string(Debris::kTypes[piece->m_type].bank) == "playerVorozer/healingSkull.anb" &&
                 std::string(Debris::kTypes[piece->m_type].sequence) == sequence;
        }
        return n;
    }
    // Frames of play until the reaper leaves the state (at most limit).
    int RunState(VorozerOstrel* reaper, int32_t state, int limit = 200) {
        int frames = 0;
        while (reaper->GetState() == state && frames < limit) {
            Step(reaper);
            ++frames;
        }
        return frames;
    }
};

TEST_F(ReaperCurioStatesTest, TheSickleLeavesOnItsFrameExactlyOnceEvenPastALongFrameAndIsPaidThen) {
    for (const float longFrame : {kFrame, 0.25f}) {
        SCOPED_TRACE(longFrame);
        VorozerOstrel* reaper = Airborne();
        ASSERT_EQ(reaper->m_magic, 40);
        reaper->UseSubWeapon(13);
        Step(reaper);
        ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateSickleThrow);
        EXPECT_EQ(reaper->m_magic, 40) << "nothing paid at the press";
        EXPECT_TRUE(Made<ThrownScythe>(ThrownScythe::kObjectType).empty());
        Frame(reaper, {}, longFrame);  // may step over the frame that looses it
        size_t most = 0;
        for (int i = 0; i < 60 && reaper->GetState() == VorozerOstrel::kStateSickleThrow; ++i) {
            const size_t out = Made<ThrownScythe>(ThrownScythe::kObjectType).size();
            EXPECT_EQ(reaper->m_magic, out ? 30 : 40) << "paid when the sickle leaves the hand";
            most = std::max(most, out);
            Step(reaper);
        }
        EXPECT_EQ(most, 1u);
        const std::vector<ThrownScythe*> made = Made<ThrownScythe>(ThrownScythe::kObjectType);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(reaper->m_spawnSlots.m_slotA[0].Get(), made[0]);
        EXPECT_EQ(reaper->GetState(), Player::kStateFall);
        for (ThrownScythe* scythe : Made<ThrownScythe>(ThrownScythe::kObjectType)) scythe->Kill();
        m_env->Update(kFrame);
    }
}

TEST_F(ReaperCurioStatesTest, ASecondMirrorRenewsTheFirst) {
    StartSound();
    VorozerOstrel* reaper = Airborne();
    reaper->m_subWeapon = 18;
    Enter(reaper, VorozerOstrel::kStateMirror);
    ShadowAfterImage* mirror = reaper->m_mirror;
    ASSERT_NE(mirror, nullptr);
    EXPECT_FLOAT_EQ(mirror->m_lifeTimer, 4.8f);
    RunState(reaper, VorozerOstrel::kStateMirror);
    EXPECT_EQ(reaper->m_mirror, mirror) << "it outlives the state";
    mirror->m_lifeTimer = 0.1f;
    Enter(reaper, VorozerOstrel::kStateMirror);
    EXPECT_EQ(reaper->m_mirror, mirror) << "renewed, not a second one";
    EXPECT_EQ(mirror->m_mode, ShadowAfterImage::kModeSlideBack);
    EXPECT_FLOAT_EQ(mirror->m_lifeTimer, 0.3f);
    EXPECT_EQ(m_sounds->Count(660), 1);
    EXPECT_EQ(m_sounds->Count(212), 1);
}

TEST_F(ReaperCurioStatesTest, AHealingSkullCutShortDropsAFullSkullOrItsHuskByWhetherTheHealthCame) {
    struct Row {
        int frames;  // played before a hurt cuts the state short; 0 plays it out
        float health;
        int full, husks;
    };
    // Health comes at 0.6333 s, the skull is tossed at 0.9333 s.
    for (const Row& row : {Row{20, 1.0f, 1, 0}, Row{45, 5.0f, 0, 1}, Row{0, 5.0f, 0, 1}}) {
        SCOPED_TRACE(row.frames);
        VorozerOstrel* reaper = Airborne();
        reaper->m_combat.m_maxHealth = 8.0f;
        reaper->m_combat.m_health = 1.0f;
        Enter(reaper, VorozerOstrel::kStateHealingSkull);
        if (row.frames > 0) {
            for (int i = 0; i < row.frames; ++i) Step(reaper);
            ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateHealingSkull);
            Enter(reaper, Player::kStateFall);
        } else {
            RunState(reaper, VorozerOstrel::kStateHealingSkull);
        }
        EXPECT_FLOAT_EQ(reaper->m_combat.m_health, row.health);
        EXPECT_EQ(Skulls("held"), row.full);
        EXPECT_EQ(Skulls("husk"), row.husks);
        EXPECT_EQ(reaper->m_curioReady, 1);
        for (Debris* piece : Made<Debris>()) piece->Kill();
        m_env->Update(kFrame);
    }
}

TEST_F(ReaperCurioStatesTest, ABlinkWithoutATargetCostsAQuarterAndWithOneTheRestOnTheMove) {
    struct Row {
        bool target;
        int atStart, atEnd;
        int32_t endState;
    };
    for (const Row& row : {Row{false, 35, 35, Player::kStateFall}, Row{true, 35, 20, VorozerOstrel::kStateDashSlash}}) {
        SCOPED_TRACE(row.target);
        VorozerOstrel* reaper = Airborne();
        reaper->m_dashTargetLocked = row.target;
        reaper->m_dashTarget = qzVec3(8.0f, 2.0f, 0.0f);
        Enter(reaper, VorozerOstrel::kStateBlinkSlash);
        EXPECT_EQ(reaper->m_magic, row.atStart);
        // The machine and the animation alone: no scan drops the target the test locked.
        for (int i = 0; i < 120 && reaper->GetState() == VorozerOstrel::kStateBlinkSlash; ++i) {
            reaper->GetAnim()->Update(kFrame);
            StateFrame(reaper);
        }
        EXPECT_EQ(reaper->GetState(), row.endState);
        EXPECT_EQ(reaper->m_magic, row.atEnd);
    }
}

// A scrolling screen holds the blink 2.0 inside its edges; held there, it arrives once half its sideways time
// is gone, at the edge rather than beyond the view.
TEST_F(ReaperCurioStatesTest, UnderAScrollingScreenTheBlinkStaysTwoInsideTheEdgeAndArrivesThere) {
    int plainFrames = 0;
    for (const bool scrolling : {false, true}) {
        SCOPED_TRACE(scrolling);
        VorozerOstrel* reaper = Airborne();
        m_camera->SetViewSize(12.0f, 24.0f);  // edges at -6 and 6
        std::unique_ptr<CamAutoScroller> scroller;
        if (scrolling) {
            scroller = std::make_unique<CamAutoScroller>(m_env, nullptr);
            scroller->m_hold = true;
            scroller->Update(0.0f);
            ASSERT_EQ(CamAutoScroller::GetCurrent(), scroller.get());
            m_camera->SetTarget(qzVec3());
        }
        reaper->m_dashTargetLocked = 1;
        reaper->m_dashTarget = qzVec3(8.0f, 2.0f, 0.0f);  // lands 2.08 short of it, at 5.92
        Enter(reaper, VorozerOstrel::kStateBlinkSlash);
        float furthest = 0.0f;
        int frames = 0;
        while (reaper->GetState() == VorozerOstrel::kStateBlinkSlash && frames < 120) {
            furthest = std::max(furthest, reaper->GetPosition().x);
            reaper->GetAnim()->Update(kFrame);
            StateFrame(reaper);
            ++frames;
        }
        ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateDashSlash);
        EXPECT_NEAR(furthest, scrolling ? 4.0f : 5.92f, 1e-3f) << "the furthest reached is where it lands";
        if (scrolling) {
            EXPECT_LT(frames, plainFrames) << "arrives at half the sideways time";
        } else {
            plainFrames = frames;
        }
    }
}

TEST_F(ReaperCurioStatesTest, OnlyTheUpgradedClawThrowsItsSlashOnceAtItsEffectsFrame) {
    for (const bool upgraded : {false, true}) {
        SCOPED_TRACE(upgraded);
        slot().rSubWeaponUpgradeLevel[15] = upgraded ? 1 : 0;
        VorozerOstrel* reaper = Airborne();
        reaper->FaceLeft();
        Enter(reaper, VorozerOstrel::kStateDeathTouch);
        EXPECT_EQ(reaper->m_auraOverlay->m_visible != 0, upgraded) << "the charge's aura shows on the upgrade";
        for (int i = 0; i < 90 && reaper->GetState() == VorozerOstrel::kStateDeathTouch; ++i) {
            reaper->GetAnim()->Update(kFrame);
            reaper->m_auraOverlay->Update(kFrame);
            StateFrame(reaper);
        }
        const std::vector<Projectile*> claws = Made<Projectile>();
        ASSERT_EQ(claws.size(), upgraded ? 1u : 0u);
        if (upgraded) {
            EXPECT_FLOAT_EQ(claws[0]->m_startVelocity.x, -20.0f);
            EXPECT_EQ(claws[0]->m_combat.GetAttackPlayerIndex(), reaper->m_playerIndex);
        }
        for (Projectile* claw : claws) claw->Kill();
    }
    slot().rSubWeaponUpgradeLevel[15] = 0;
}

TEST_F(ReaperCurioStatesTest, TheUpgradedBlinkGlowsInItsWindUpMovesWithItsAfterImageAndTheFeatherEndsHoldingTheJump) {
    slot().rSubWeaponUpgradeLevel[21] = 1;
    struct Row {
        float targetX;
        bool near;  // under 3.2 away the sideways move takes the vertical one's time
    };
    for (const Row& row : {Row{8.0f, false}, Row{2.5f, true}}) {
        SCOPED_TRACE(row.targetX);
        VorozerOstrel* reaper = Airborne();
        reaper->m_dashTargetLocked = 1;
        reaper->m_dashTarget = qzVec3(row.targetX, 2.0f, 0.0f);
        reaper->m_dashTargetHalfExtents = qzVec3(0.5f, 0.5f, 1.0f);
        Enter(reaper, VorozerOstrel::kStateBlinkSlash);
        EXPECT_TRUE(reaper->m_auraOverlay->m_visible);
        EXPECT_FALSE(reaper->m_afterImage->m_enabled);
        bool moved = false;
        for (int i = 0; i < 120 && reaper->GetState() == VorozerOstrel::kStateBlinkSlash; ++i) {
            reaper->GetAnim()->Update(kFrame);
            const bool wasMoving = reaper->m_blinkMoving != 0;
            StateFrame(reaper);
            if (wasMoving && reaper->GetState() == VorozerOstrel::kStateBlinkSlash) {
                EXPECT_TRUE(reaper->m_glowShown) << "the target's glow stays on through the move";
            }
            if (reaper->m_blinkMoving && !moved) {
                moved = true;
                EXPECT_FALSE(reaper->m_auraOverlay->m_visible) << "the wind-up's glow goes with the move";
                EXPECT_TRUE(reaper->m_afterImage->m_enabled);
                EXPECT_EQ(reaper->m_blinkTweenX.m_duration == reaper->m_blinkTweenY.m_duration, row.near);
            }
        }
        EXPECT_TRUE(moved);
        EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateDashSlash);
        EXPECT_FALSE(reaper->m_afterImage->m_enabled) << "the after-image ends with the blink";
    }
    slot().rSubWeaponUpgradeLevel[21] = 0;

    VorozerOstrel* feather = Airborne();
    Enter(feather, VorozerOstrel::kStateFeather);
    for (int i = 0; i < 90 && feather->GetState() == VorozerOstrel::kStateFeather; ++i) StateFrame(feather);
    EXPECT_EQ(feather->GetState(), Player::kStateFall);
    EXPECT_FLOAT_EQ(feather->m_airJumpHoldTime, 10.0f);
}

TEST_F(ReaperCurioStatesTest, NameCodesDoubleFeatherClawAndBlinkAndDeepenTheTimeSlow) {
    // The feather's lift in its first frame.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        NameCode(183, on);
        VorozerOstrel* reaper = Airborne();
        Enter(reaper, VorozerOstrel::kStateFeather);
        StateFrame(reaper);
        EXPECT_NEAR(reaper->GetVelocity().y, on ? 22.0f : 12.0f, on ? 1e-3f : 0.5f);
        NameCode(183, false);
    }
    // The claw's charge before the lunge.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        NameCode(181, on);
        VorozerOstrel* reaper = Airborne();
        Enter(reaper, VorozerOstrel::kStateDeathTouch);
        int frames = 0;
        while (!reaper->Playing("deathTouch") && frames < 60) {
            StateFrame(reaper);
            ++frames;
        }
        EXPECT_NEAR(frames * kFrame, on ? 0.09166667f : 0.36666667f, kFrame);
        EXPECT_EQ(reaper->m_magic, 40 - 18) << "paid at the lunge";
        NameCode(181, false);
    }
    // The blink's wind-up.
    for (const bool on : {false, true}) {
        NameCode(184, on);
        VorozerOstrel* reaper = Airborne();
        Enter(reaper, VorozerOstrel::kStateBlinkSlash);
        EXPECT_FLOAT_EQ(reaper->GetAnim()->GetSpeed(), on ? 4.0f : 1.0f);
        NameCode(184, false);
    }
    // The time slow's rate.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        NameCode(177, on);
        VorozerOstrel* reaper = Airborne();
        Enter(reaper, VorozerOstrel::kStateTimeSlow);
        for (int i = 0; i < 30; ++i) StateFrame(reaper);
        EXPECT_FLOAT_EQ(m_env->qzEnv::m_timeScale, on ? 0.1f : 0.5f);
        EXPECT_FLOAT_EQ(m_env->m_hitStopTime, 4.0f);
        EXPECT_EQ(reaper->m_magic, 0) << "the whole 40 paid at the slowdown";
        EXPECT_EQ(Made<TimeSlowEffect>().size(), 1u);
        for (TimeSlowEffect* effect : Made<TimeSlowEffect>()) effect->Kill();
        m_env->m_hitStopTime = 0.0f;
        m_env->qzEnv::m_timeScale = 1.0f;
        m_env->Update(kFrame);
        NameCode(177, false);
    }
}

// The claw's and the wheel's overlay turns black with the body's lightning silhouette, and white again after.
// Entering the state keeps the overlay through the control step; leaving it, the next control step hides it and
// gives it its colours back.
TEST_F(ReaperCurioStatesTest, TheCurioOverlayIsBlackWhileTheBodyIsASilhouetteAndGoesWithItsState) {
    auto colour = [](const qzAnimComponent* anim) {
        uint32_t c = 0;
        for (int k = 0; k < 4; ++k) c |= uint32_t(anim->m_sprite.m_colour[k]) << (8 * k);
        return c;
    };
    for (const int32_t state : {VorozerOstrel::kStateScytheWheel, VorozerOstrel::kStateDeathTouch}) {
        SCOPED_TRACE(state);
        VorozerOstrel* reaper = Airborne();
        ASSERT_NE(reaper->m_pSilhouette, nullptr);
        Enter(reaper, state);
        qzAnimComponent* overlay = reaper->m_curioOverlay;
        ASSERT_NE(overlay, nullptr);
        reaper->UpdateSubWeapon(kFrame);
        EXPECT_TRUE(overlay->m_visible) << "the state entered took it up";
        reaper->m_pSilhouette->m_bBlack = true;
        StateFrame(reaper);
        EXPECT_EQ(colour(overlay), 0xff000000u);
        reaper->m_pSilhouette->m_bBlack = false;
        StateFrame(reaper);
        EXPECT_EQ(colour(overlay), 0xffffffffu);
        reaper->m_pSilhouette->m_bBlack = true;
        StateFrame(reaper);
        reaper->m_stateMachine.RequestState(Player::kStateFall);
        StateFrame(reaper);
        ASSERT_EQ(reaper->GetState(), Player::kStateFall);
        reaper->UpdateSubWeapon(kFrame);
        EXPECT_FALSE(overlay->m_visible);
        EXPECT_EQ(colour(overlay), 0xffffffffu);
        reaper->m_pSilhouette->m_bBlack = false;
    }
}

// Any state left loosens the object fastened to the reaper, a base state as well as its own; with none fastened
// leaving a state touches nothing.
TEST_F(ReaperCurioStatesTest, LeavingAnyStateLoosensTheObjectFastenedToTheReaper) {
    VorozerOstrel* reaper = Airborne();
    Player::AttachedObject fastened;
    reaper->m_pAttachedObject = &fastened;
    for (const int32_t next : {int32_t(VorozerOstrel::kStateScytheWheel), int32_t(Player::kStateFall)}) {
        SCOPED_TRACE(next);
        fastened.m_linkWord = 7;
        reaper->m_stateMachine.RequestState(next);
        StateFrame(reaper);
        ASSERT_EQ(reaper->GetState(), next);
        EXPECT_EQ(fastened.m_linkWord, 0u);
    }
    reaper->m_pAttachedObject = nullptr;
    reaper->m_stateMachine.RequestState(VorozerOstrel::kStateScytheWheel);
    StateFrame(reaper);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateScytheWheel);
}

// Only a curio is restored from the save; any other sub-weapon id leaves the reaper without one.
TEST_F(ReaperCurioStatesTest, OnlyASavedCurioIsRestored) {
    constexpr int32_t kNone = Player::kNoSubWeapon;
    for (const auto& [saved, restored] : {std::pair{13u, 13}, {24u, 24}, {12u, kNone}, {25u, kNone}, {0u, kNone}}) {
        slot().uPlayerSubWeaponCurrent = saved;
        EXPECT_EQ(Build()->m_subWeapon, restored) << saved;
    }
    slot().uPlayerSubWeaponCurrent = 0;
}

// The use decision as a table: a meter short of the price refuses with a sound, full slots and a second air
// skull refuse silently, and the combined meter counts only for the feather, blink and time slow.
TEST_F(ReaperCurioStatesTest, TheUseDecisionRefusesShortMetersAloudAndFullSlotsSilently) {
    StartSound();
    struct Row {
        const char* name;
        int32_t curio;
        int magic;
        bool combined;
        float health;
        int out;         // objects of the curio's kind already out
        uint32_t level;  // the curio's saved level
        int32_t code;    // a name code on, or -1
        bool airUsed;
        int32_t state;   // requested, -1 none
        bool refusedAloud;
    };
    const Row rows[] = {
        {"sickle, darkness 9", 13, 9, false, 8.0f, 0, 0, -1, false, -1, true},
        {"sickle, darkness 10", 13, 10, false, 8.0f, 0, 0, -1, false, 84, false},
        {"third sickle", 13, 40, false, 8.0f, 2, 0, -1, false, -1, false},
        {"third sickle under its code", 13, 40, false, 8.0f, 2, 0, 179, false, 84, false},
        {"third stone at level 0", 19, 40, false, 8.0f, 2, 0, -1, false, -1, false},
        {"third stone at level 1", 19, 40, false, 8.0f, 2, 1, -1, false, 90, false},
        {"fifth stone at level 1", 19, 40, false, 8.0f, 4, 1, -1, false, -1, false},
        {"second skull in one airtime", 16, 40, false, 8.0f, 0, 0, -1, true, -1, false},
        {"skull, fresh airtime", 16, 40, false, 8.0f, 0, 0, -1, false, 87, false},
        {"combined: time slow at 3.9 health", 22, 0, true, 3.9f, 0, 0, -1, false, -1, true},
        {"combined: wheel at 1 health", 14, 0, true, 1.0f, 0, 0, -1, false, 85, false},
        {"combined: no skull at all", 16, 40, true, 50.0f, 0, 0, -1, false, -1, true},
        {"not a curio", 40, 40, false, 8.0f, 0, 0, -1, false, -1, false},
    };
    std::vector<std::unique_ptr<LevelObject>> things;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.code >= 0) NameCode(uint32_t(row.code), true);
        slot().rSubWeaponUpgradeLevel[row.curio % 25] = row.level;
        VorozerOstrel* reaper = Airborne();
        reaper->m_magic = uint8_t(row.magic);
        reaper->m_combinedMeter = row.combined ? 1 : 0;
        reaper->m_combat.m_health = row.health;
        reaper->m_airCurioUsed = row.airUsed ? 1 : 0;
        for (int i = 0; i < row.out; ++i) {
            things.push_back(std::make_unique<LevelObject>("Thing", m_env, nullptr, qzVec3()));
            if (row.curio == 13) reaper->m_spawnSlots.AttachToSlotA(things.back().get());
            else reaper->m_spawnSlots.AttachToSlotC(things.back().get());
        }
        reaper->UseSubWeapon(row.curio);
        EXPECT_EQ(Requested(reaper), row.state);
        EXPECT_EQ(CountSounds(reaper, 316), row.refusedAloud ? 1 : 0);
        EXPECT_EQ(reaper->m_magic, row.magic) << "the decision never pays";
        if (row.refusedAloud) {
            reaper->UseSubWeapon(row.curio);
            EXPECT_EQ(CountSounds(reaper, 316), 1) << "not restarted while it plays";
        }
        if (row.code >= 0) NameCode(uint32_t(row.code), false);
        slot().rSubWeaponUpgradeLevel[row.curio % 25] = 0;
    }
}

// In the combined-meter mode health is the meter: darkness pickups add health (30 and 60 trade places), curios
// cost half and a spend leaves at least a sliver.
TEST_F(ReaperCurioStatesTest, TheCombinedMeterTradesPickupsForHealthHalvesCostsAndNeverEmpties) {
    VorozerOstrel* reaper = Build();
    reaper->m_combinedMeter = 1;
    reaper->m_combat.m_maxHealth = 169.0f;
    const struct { int32_t added; float gained; } pickups[] = {{30, 60.0f}, {60, 30.0f}, {12, 12.0f}, {4, 6.0f},
                                                              {1, 1.0f}};
    for (const auto& p : pickups) {
        reaper->m_combat.m_health = 10.0f;
        reaper->m_meterTimer = 0.0f;
        reaper->AddMagic(p.added);
        EXPECT_FLOAT_EQ(reaper->m_combat.m_health, 10.0f + p.gained) << p.added;
        EXPECT_FLOAT_EQ(reaper->m_meterTimer, 1.8f);
    }
    const struct { float health; int32_t curio; float left; } spends[] = {
        {20.0f, 14, 15.0f},  // the wheel's 10 halved
        {6.5f, 22, 1.5f},    // the time slow's 20 would empty it: 5 of the 6 whole points
        {1.0f, 14, 1.0f},    // nothing left to give
        {1.9f, 14, 1.9f},
    };
    for (const auto& s : spends) {
        reaper->m_combat.m_health = s.health;
        reaper->SpendAbilityCost(s.curio);
        EXPECT_FLOAT_EQ(reaper->m_combat.m_health, s.left) << s.health << " paying " << s.curio;
    }
    // Darkness stays where it was: the meter is health.
    EXPECT_EQ(reaper->m_magic, reaper->m_maxMagic);
}

// The regenerating attire refills one point every 0.8666667 s from an empty meter, and a curio press holds the
// next point back 2 s; the combined meter drains a point every 0.8333333 s while the hero plays.
TEST_F(ReaperCurioStatesTest, DarknessRegeneratesAPointAtATimeAndACurioPressHoldsItBack) {
    auto framesToNextPoint = [](VorozerOstrel* reaper) {
        const uint8_t before = reaper->m_magic;
        int frames = 0;
        while (reaper->m_magic == before && frames < 600) {
            reaper->UpdateDarknessRegen(kFrame);
            ++frames;
        }
        return frames;
    };
    VorozerOstrel* reaper = Build();
    reaper->UpdateDarknessRegen(kFrame);
    reaper->m_magic = 0;
    framesToNextPoint(reaper);
    EXPECT_EQ(reaper->m_magic, 0) << "no regeneration without the attire";
    reaper->m_attireFlags |= VorozerOstrel::kAttireRegenerates;
    reaper->m_magic = reaper->m_maxMagic;
    reaper->UpdateDarknessRegen(kFrame);  // full: the timer waits
    reaper->m_magic = 0;
    // A point comes on the first step that takes the timer below zero.
    EXPECT_NEAR(framesToNextPoint(reaper) * kFrame, 0.8666667f + kFrame, 0.5f * kFrame);
    EXPECT_NEAR(framesToNextPoint(reaper) * kFrame, 0.8666667f + kFrame, 0.5f * kFrame);
    reaper->m_magic = 20;
    reaper->UseSubWeapon(13);
    EXPECT_NEAR(framesToNextPoint(reaper) * kFrame, 2.0f + kFrame, 0.5f * kFrame);

    VorozerOstrel* combined = Build();
    combined->m_combinedMeter = 1;
    combined->m_combat.m_maxHealth = 52.0f;
    combined->m_combat.m_health = 20.0f;
    combined->m_meterTimer = 0.0f;
    combined->UpdateDarknessRegen(kFrame);
    EXPECT_FLOAT_EQ(combined->m_combat.m_health, 19.0f);
    int frames = 0;
    while (combined->m_combat.m_health == 19.0f && frames < 600) {
        combined->UpdateDarknessRegen(kFrame);
        ++frames;
    }
    EXPECT_NEAR(frames * kFrame, 0.8333333f + kFrame, 0.5f * kFrame);
    combined->m_inputEnabled = 0;
    for (int i = 0; i < 120; ++i) combined->UpdateDarknessRegen(kFrame);
    EXPECT_FLOAT_EQ(combined->m_combat.m_health, 18.0f) << "held while input is off";
    EXPECT_FLOAT_EQ(combined->m_meterTimer, 1.0f);
    combined->m_inputEnabled = 1;
    combined->m_attireFlags |= VorozerOstrel::kAttireRegenerates;
    for (int i = 0; i <= 60; ++i) combined->UpdateDarknessRegen(kFrame);
    EXPECT_FLOAT_EQ(combined->m_combat.m_health, 19.0f) << "the attire turns the drain into a refill";
}

// The mirror lives on darkness: each slash beside it pays its price, it warns below twice its upkeep and goes
// below the upkeep once no slash is under way; a curio change takes it away.
TEST_F(ReaperCurioStatesTest, TheMirrorIsPaidForEachSlashWarnsWhenShortAndGoesOnceNoSlashRuns) {
    StartSound();
    VorozerOstrel* reaper = Airborne();
    reaper->m_subWeapon = 18;
    Enter(reaper, VorozerOstrel::kStateMirror);
    RunState(reaper, VorozerOstrel::kStateMirror);
    ASSERT_NE(reaper->m_mirror, nullptr);
    EXPECT_EQ(reaper->m_magic, 40) << "the mirror itself is free";
    const uint32_t statistic = slot().rStats[19];
    SetGrounded(reaper, true);
    Enter(reaper, VorozerOstrel::kStateSlash);
    EXPECT_EQ(reaper->m_magic, 33) << "the slash pays the mirror's 7";
    EXPECT_EQ(slot().rStats[19], statistic + 7);
    Step(reaper);
    EXPECT_EQ(m_sounds->Count(718), 0);
    reaper->m_magic = 13;
    Step(reaper);
    EXPECT_EQ(reaper->m_mirrorWarning, 1);
    Step(reaper);
    EXPECT_EQ(m_sounds->Count(718), 1) << "once as the warning turns on";
    reaper->m_magic = 6;
    Step(reaper);
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateSlash);
    EXPECT_NE(reaper->m_mirror, nullptr) << "kept while the slash runs";
    RunState(reaper, VorozerOstrel::kStateSlash);
    Step(reaper);
    EXPECT_EQ(reaper->m_mirror, nullptr);
    EXPECT_EQ(m_sounds->Count(212), 1);

    VorozerOstrel* other = Airborne();
    other->m_subWeapon = 18;
    Enter(other, VorozerOstrel::kStateMirror);
    RunState(other, VorozerOstrel::kStateMirror);
    ASSERT_NE(other->m_mirror, nullptr);
    other->m_subWeapon = 13;
    Step(other);
    EXPECT_EQ(other->m_mirror, nullptr) << "another curio takes it away";
}

}  // namespace vorozer_ostrel_test

namespace vorozer_ostrel_test {

// The reaper on a rail piece of the test's own and against a wall box, driven frame by frame through its
// state machine with the pad held as each row says.
class ReaperRailWallTest : public ReaperStatesTest {
protected:
    void SetUp() override {
        ReaperStatesTest::SetUp();
        m_folder->Write(fixture::kGrindRailBank, fixture::WriteAnb(fixture::GrindRailRecipe()));
    }
    void TearDown() override {
        m_walls.clear();
        m_rails.clear();
        ReaperStatesTest::TearDown();
    }
    GrindRail* AddRail(bool reversed) {
        m_rails.emplace_back(new GrindRail(m_env, nullptr, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0,
                                           GrindRail::kPiece_Flat));
        m_rails.back()->m_reversed = reversed;
        return m_rails.back().get();
    }
    // A solid wall whose left face is at x: level collision unless other categories (and an owner) are given.
    qzPhysicsComponent* AddWall(float x, float bottom = -10.0f, float top = 10.0f, uint32_t categories = 1,
                                qzEntity* owner = nullptr) {
        const float half = (top - bottom) * 0.5f;
        m_walls.emplace_back(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.5f, half, 1.0f),
                                                       qzVec3(x + 0.5f, bottom + half, 0.0f), owner, 0.0f,
                                                       categories, true));
        return m_walls.back().get();
    }
    // A reaper riding the rail: the listener holds it, its own updates are left out.
    VorozerOstrel* Rider(GrindRail* rail) {
        VorozerOstrel* reaper = Airborne();
        reaper->m_rail.SetRail(rail);
        return reaper;
    }
    // Frames of the state machine and the animation alone (no physics step, no rail listener).
    void Frames(VorozerOstrel* reaper, int n, std::initializer_list<int> buttons = {}) {
        for (int i = 0; i < n; ++i) {
            Press(reaper->m_playerIndex, buttons);
            StateFrame(reaper);
            reaper->GetAnim()->Update(kFrame);
        }
    }
    std::vector<std::unique_ptr<GrindRail>> m_rails;
    std::vector<std::unique_ptr<qzPhysicsComponent>> m_walls;
};

// A jump on a launch turns along it and keeps it; the hub keeper's spin jump spins on into its fall; a jump's
// first frames hold a buffered attack and start the charge.
TEST_F(ReaperRailWallTest, AJumpTurnsAlongItsLaunchAndASpinJumpsFallKeepsSpinning) {
    VorozerOstrel* reaper = Airborne();
    reaper->SetLaunch(3, -8.0f);
    reaper->m_boostTimer = 0.5f;
    reaper->m_stateFlags |= Bit(4) | Bit(16) | Bit(19);
    Enter(reaper, Player::kStateJump);
    EXPECT_TRUE(reaper->IsFacingLeft());
    EXPECT_EQ(reaper->m_stateFlags & (Bit(4) | Bit(16) | Bit(19)), 0u);
    EXPECT_NE(reaper->m_stateFlags & Bit(31), 0u);
    EXPECT_EQ(reaper->m_boostTimer, -1.0f);

    reaper->m_attackBuffer = 20;
    reaper->m_chargeHeld = 0.5f;
    reaper->m_chargeTimer = 0.0f;
    Frames(reaper, 1);
    EXPECT_EQ(reaper->m_attackBuffer, Player::kBufferFrames);
    EXPECT_EQ(reaper->m_chargeTimer, 0.5f);

    VorozerOstrel* spinner = Airborne();
    spinner->m_spinJumpPending = 1;
    Enter(spinner, Player::kStateJump);
    EXPECT_TRUE(spinner->Playing("spin"));
    EXPECT_EQ(spinner->m_spinJumpPending, 0);
    EXPECT_EQ(spinner->m_launchKind, 4);
    Enter(spinner, Player::kStateFall);
    EXPECT_TRUE(spinner->Playing("spin"));
    EXPECT_EQ(spinner->m_launchKind, 4) << "the fall keeps the launch";
}

// The attack-denied pose freezes the blink's first frame under palette effect 15 until it ends; a death's fall
// tears the cloak off once; the idle-down poses run on into their loops, and the dance steps only onto floor.
TEST_F(ReaperRailWallTest, TheDeniedPoseTheDeathsCloakAndTheSpecialIdles) {
    auto palettes = std::make_unique<PaletteManager>();
    VorozerOstrel* denied = Airborne();
    SetGrounded(denied, true);
    Enter(denied, Player::kStateAttackDenied);
    EXPECT_TRUE(denied->Playing("blinkSlashIntro"));
    EXPECT_EQ(denied->GetAnim()->GetSpeed(), 0.0f);
    ASSERT_NE(denied->m_paletteAnim, nullptr);
    EXPECT_EQ(denied->m_paletteAnim->GetEffectId(), 15);
    Frames(denied, 60);
    EXPECT_NE(denied->GetState(), Player::kStateAttackDenied);
    EXPECT_NE(denied->m_paletteAnim->GetEffectId(), 15);

    VorozerOstrel* dying = Airborne();
    dying->SetVelocity(qzVec3(0.0f, 6.0f, 0.0f));
    Enter(dying, Player::kStateDeathHit);
    ASSERT_TRUE(dying->Playing("getHit"));
    auto cloaks = [&] {
        int n = 0;
        for (AnimEffect* e : Made<AnimEffect>()) n += e->m_pAnim && e->m_pAnim->IsSequence("deathCloak") ? 1 : 0;
        return n;
    };
    StateFrame(dying);
    EXPECT_EQ(cloaks(), 0) << "still rising";
    dying->SetVelocity(qzVec3(0.0f, 1.0f, 0.0f));
    StateFrame(dying);
    StateFrame(dying);
    EXPECT_EQ(cloaks(), 1);
    EXPECT_TRUE(dying->Playing("deathFall"));

    for (const auto& [intro, loop] : {std::pair{"petIntro", "pet"}, std::pair{"idleDownArmsCrossedIntro", "idleDownArmsCrossed"}}) {
        VorozerOstrel* idler = Airborne();
        SetGrounded(idler, true);
        Enter(idler, Player::kStateIdle);
        idler->GetAnim()->Play(intro, 1, 1.0f, true);
        idler->m_idleDownActive = 1;
        Frames(idler, 40, {player_test::kDown});  // down held keeps the idle-down pose
        EXPECT_TRUE(idler->Playing(loop)) << intro;
    }

    // At the pet's home, crouched for more than six tenths with the pet within reach ahead, the reaper plays with
    // it; turned away from it, the plain crouch goes on.
    const int32_t savedState = qzWorldManager::s_currentState;
    qzWorldManager::s_currentState = 24;
    auto* pet = new qzEntity(m_env, nullptr);
    pet->m_objectType = OBJECTTYPE_MIMIC_NPC;
    qzEntity::AddChild(m_env->GetRootEntity(), pet);
    for (const bool facing : {true, false}) {
        VorozerOstrel* crouched = Airborne();
        SetGrounded(crouched, true);
        Enter(crouched, Player::kStateIdle);
        pet->SetPosition(crouched->GetPosition() + qzVec3(facing ? 2.0f : -2.0f, 0.3f, 0.0f));
        crouched->m_frameDt = kFrame;
        Frames(crouched, 35, {player_test::kDown});
        EXPECT_FALSE(crouched->Playing("petIntro")) << "not before six tenths";
        Frames(crouched, 2, {player_test::kDown});
        EXPECT_EQ(crouched->Playing("petIntro"), facing) << (facing ? "facing the pet" : "turned away");
    }
    pet->Kill();
    qzWorldManager::s_currentState = savedState;

    // Floor ahead of the dancer (right), none behind.
    VorozerOstrel* dancer = Airborne();
    SetGrounded(dancer, true);
    const float feet = dancer->GetPosition().y - dancer->GetBody()->GetHalfExtents().y;
    AddWall(0.5f, feet - 1.0f, feet);
    Enter(dancer, Player::kStateIdle);
    dancer->m_specialDanceOn = 1;
    dancer->PlayAnim("dance", -1, 1.0f, true);
    std::vector<float> forward, back;
    for (int i = 0; i < 48; ++i) {
        dancer->GetBody()->m_extraVelocity.x = 0.0f;
        const int32_t frame = int32_t(dancer->GetAnim()->GetFrameIndex());
        Frames(dancer, 1, {player_test::kDown});
        if (frame == 1) forward.push_back(dancer->GetBody()->m_extraVelocity.x);
        if (frame == 3) back.push_back(dancer->GetBody()->m_extraVelocity.x);
    }
    ASSERT_GT(forward.size(), 2u);
    EXPECT_GT(forward.front(), 5.0f);
    EXPECT_LT(forward.back(), forward.front()) << "slowing with the step's tween";
    EXPECT_GT(forward.back(), 0.0f);
    ASSERT_FALSE(back.empty());
    for (const float v : back) EXPECT_EQ(v, 0.0f) << "no floor behind";
}

TEST_F(ReaperRailWallTest, TheRideStartsAtTheDashOrLaunchSpeedAndNeverRunsSlowerThanTheRun) {
    // Entering: a dash slash against the rail rides at 12.5 its own way, with the rail at the rail's speed; a
    // launch carries its speed onto the rail.
    struct Entry {
        int32_t from;
        bool reversed;
        float dashX, launch, ride;
    };
    const Entry entries[] = {{VorozerOstrel::kStateDashSlash, false, -1.0f, 0.0f, -12.5f},
                             {VorozerOstrel::kStateDashSlash, true, 1.0f, 0.0f, 12.5f},
                             {VorozerOstrel::kStateDashSlash, false, 1.0f, 0.0f, 20.0f},
                             {Player::kStateJump, false, 1.0f, 9.0f, 9.0f}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::to_string(e.from) + (e.reversed ? " reversed" : ""));
        VorozerOstrel* reaper = Rider(AddRail(e.reversed));
        Enter(reaper, e.from);
        reaper->m_dashBounceFacing.x = e.dashX;
        reaper->m_launchSpeed = e.launch;
        Enter(reaper, VorozerOstrel::kStateRailGrind);
        ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateRailGrind);
        EXPECT_FLOAT_EQ(reaper->m_rail.m_rideVelocity.x, e.ride);
        EXPECT_EQ(reaper->IsFacingLeft(), e.reversed) << "the rider faces the rail's way";
    }
    // Riding, the launch a jump keeps: with the rail at least the run speed (11), against it the run the rail's
    // way.
    struct Ride {
        bool reversed;
        float before, after;
    };
    const Ride rides[] = {{false, 3.0f, 11.0f}, {false, 15.0f, 15.0f}, {false, -15.0f, 11.0f},
                          {true, 5.0f, -11.0f}, {true, -4.0f, -11.0f}, {true, -30.0f, -30.0f}};
    for (const Ride& r : rides) {
        SCOPED_TRACE(std::to_string(r.before) + (r.reversed ? " reversed" : ""));
        VorozerOstrel* reaper = Rider(AddRail(r.reversed));
        Enter(reaper, VorozerOstrel::kStateRailGrind);
        reaper->m_rail.m_rideVelocity.x = r.before;
        Frames(reaper, 1);
        EXPECT_EQ(reaper->m_launchKind, 1);
        EXPECT_FLOAT_EQ(reaper->m_launchSpeed, r.after) << "a jump keeps the ride's speed";
    }
}

TEST_F(ReaperRailWallTest, TheRailsEndHoldsForAThirtiethAndOnlyTheRailAttireSlidesOnTheGround) {
    struct Row {
        float timeOnRail;
        bool grounded;
        uint8_t attire;
        int32_t next;  // -1: still riding
    };
    const Row rows[] = {
        {0.02f, false, VorozerOstrel::kAttireNormal, -1},
        {0.033f, true, VorozerOstrel::kAttireRail, -1},
        {0.04f, false, VorozerOstrel::kAttireNormal, Player::kStateFall},
        {0.04f, true, VorozerOstrel::kAttireNormal, Player::kStateRun},
        {0.04f, true, VorozerOstrel::kAttireStriker, Player::kStateRun},
        {0.04f, true, VorozerOstrel::kAttireRail, VorozerOstrel::kStateRailSlide},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.timeOnRail) + (row.grounded ? " ground " : " air ") +
                     std::to_string(row.attire));
        slot().uPlayerArmor = row.attire;
        VorozerOstrel* reaper = Rider(AddRail(false));
        Enter(reaper, VorozerOstrel::kStateRailGrind);
        SetGrounded(reaper, row.grounded);
        reaper->m_rail.m_progress = 1.0f;  // at the far end
        reaper->m_rail.m_timeOnRail = row.timeOnRail;
        Frames(reaper, 1);
        EXPECT_EQ(reaper->GetState(), row.next < 0 ? int32_t(VorozerOstrel::kStateRailGrind) : row.next);
        if (row.next >= 0) {
            EXPECT_EQ(reaper->m_rail.GetRail(), nullptr) << "leaving the grind leaves the rail";
        }
    }
}

// Leaving a rail in the air lets A jump for the base's fall-cancel thirtieth only: later falls have no jump.
TEST_F(ReaperRailWallTest, ARailsFallCancelLastsAThirtiethAndNoLaterFallJumps) {
    VorozerOstrel* reaper = Rider(AddRail(false));
    Enter(reaper, VorozerOstrel::kStateRailGrind);
    reaper->m_rail.m_progress = 1.0f;
    reaper->m_rail.m_timeOnRail = 0.04f;
    Frames(reaper, 1);
    ASSERT_EQ(reaper->GetState(), Player::kStateFall);
    EXPECT_NE(reaper->m_stateFlags & kStateFlagJump, 0u) << "just off the rail";
    for (int i = 0; i < 3; ++i) Frame(reaper);
    ASSERT_EQ(reaper->GetState(), Player::kStateFall);
    EXPECT_EQ(reaper->m_stateFlags & kStateFlagJump, 0u) << "the window is over";
    Enter(reaper, Player::kStateIdle);
    Enter(reaper, Player::kStateFall);
    EXPECT_EQ(reaper->m_stateFlags & kStateFlagJump, 0u) << "a later fall";
}

// A rail jump's fall keeps the trick playing, time and all; other falls and jumps drop an aim pose with its
// target.
TEST_F(ReaperRailWallTest, ARailJumpsFallKeepsItsTrickAndAnAimPoseGoesWithItsTarget) {
    VorozerOstrel* reaper = Airborne();
    reaper->SetLaunch(1, 16.0f);
    Press(0, {player_test::kUp});
    Enter(reaper, Player::kStateJump);
    ASSERT_TRUE(reaper->Playing("railGrindTrick1"));
    Frames(reaper, 10, {player_test::kUp});
    const float played = reaper->GetAnim()->GetSequenceTime();
    Enter(reaper, Player::kStateFall);
    EXPECT_TRUE(reaper->Playing("railGrindTrick1"));
    EXPECT_FLOAT_EQ(reaper->GetAnim()->GetSequenceTime(), played);
    EXPECT_EQ(reaper->m_stateFlags & ~(Bit(3) | Bit(31)), 0x4104f0u & ~(Bit(16) | Bit(19)))
        << "the launch frees the air control";

    for (const int32_t state : {int32_t(Player::kStateFall), int32_t(Player::kStateJump)}) {
        SCOPED_TRACE(state);
        VorozerOstrel* aimer = Airborne();
        Enter(aimer, state);
        aimer->m_dashTargetLocked = 1;
        Frames(aimer, 12);
        ASSERT_TRUE(aimer->Playing(state == Player::kStateFall ? "dashSlashAimDownFall" : "dashSlashAimDownRise"));
        aimer->m_dashTargetLocked = 0;
        Frames(aimer, 1);
        EXPECT_TRUE(aimer->Playing(state == Player::kStateFall ? "fall" : "jumpRise"));
    }
}

// The Rail attire slides and ducks unhurt: in (or sent to) the slide, or holding down in the air or on a
// spiked floor, unless spikes touch a side or the top; other attires answer as the base.
TEST_F(ReaperRailWallTest, TheRailAttireIsUnhurtSlidingOrDuckingUnlessSpikesTouchItsSides) {
    constexpr uint32_t kSpikes = 0x80;
    struct Row {
        const char* name;
        uint8_t attire;
        int32_t state, requested;
        bool down;
        uint32_t floor, side;
        bool vulnerable;
    };
    const Row rows[] = {
        {"sliding", VorozerOstrel::kAttireRail, VorozerOstrel::kStateRailSlide, -1, false, 0, 0, false},
        {"sent to the slide", VorozerOstrel::kAttireRail, Player::kStateRun, VorozerOstrel::kStateRailSlide, false, 0, 0,
         false},
        {"sliding, spikes at the side", VorozerOstrel::kAttireRail, VorozerOstrel::kStateRailSlide, -1, false, 0, kSpikes,
         true},
        {"ducking in a fall", VorozerOstrel::kAttireRail, Player::kStateFall, -1, true, 0, 0, false},
        {"ducking in an air slash", VorozerOstrel::kAttireRail, VorozerOstrel::kStateAirSlash, -1, true, 0, 0, false},
        {"ducking on spikes", VorozerOstrel::kAttireRail, Player::kStateRun, -1, true, kSpikes, 0, false},
        {"falling, down not held", VorozerOstrel::kAttireRail, Player::kStateFall, -1, false, 0, 0, true},
        {"running, down held", VorozerOstrel::kAttireRail, Player::kStateRun, -1, true, 0, 0, true},
        {"the Normal attire sliding", VorozerOstrel::kAttireNormal, VorozerOstrel::kStateRailSlide, -1, true, kSpikes, 0,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        slot().uPlayerArmor = row.attire;
        VorozerOstrel* reaper = Airborne();
        reaper->m_stateFlags = 0;
        reaper->m_stateMachine.m_state = row.state;
        if (row.requested >= 0) reaper->m_stateMachine.RequestState(row.requested);
        Press(0, row.down ? std::initializer_list<int>{player_test::kDown} : std::initializer_list<int>{});
        qzPhysicsCharacter* body = reaper->GetBody();
        body->m_touchedCategoriesDown = row.floor;
        body->m_touchedCategoriesLeft = row.side;
        EXPECT_EQ(reaper->IsVulnerable(), row.vulnerable);
    }
}

// A room change lets go of a rail being ground (caught again at once where the change has ended); with the input
// off a running time slow ends at the next update.
TEST_F(ReaperRailWallTest, ARoomChangeLetsGoOfTheRailAndInputOffEndsATimeSlow) {
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        VorozerOstrel* reaper = Rider(AddRail(false));
        Enter(reaper, VorozerOstrel::kStateRailGrind);
        reaper->m_rail.m_reattachDelay = 0.5f;
        reaper->UpdateScreenTransition(kFrame, active, qzVec3(), qzVec3(10.0f, 0.0f, 0.0f), 0.5f);
        EXPECT_EQ(reaper->m_rail.GetRail(), nullptr);
        EXPECT_FLOAT_EQ(reaper->m_rail.m_reattachDelay, active ? RailListener::kReattachDelay : 0.0f);
        EXPECT_EQ(reaper->m_rail.m_attachOnOverlap, active ? 0 : 1);
    }
    VorozerOstrel* reaper = Airborne();
    qzEnv* base = m_env;
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input);
        m_env->m_hitStopTime = 3.0f;
        base->m_timeScale = 0.5f;
        reaper->m_inputEnabled = input ? 1 : 0;
        reaper->UpdateSubWeapon(kFrame);
        EXPECT_FLOAT_EQ(m_env->m_hitStopTime, input ? 3.0f : 0.0f);
        EXPECT_FLOAT_EQ(base->m_timeScale, input ? 0.5f : 1.0f);
    }
    m_env->m_hitStopTime = 0.0f;
    base->m_timeScale = 1.0f;
}

TEST_F(ReaperRailWallTest, TheSlideRunsSevenOverTheRunBoostsToTwelveAndBrakesAfterATenth) {
    slot().uPlayerArmor = VorozerOstrel::kAttireRail;
    VorozerOstrel* reaper = Airborne();
    SetGrounded(reaper, true);
    Enter(reaper, VorozerOstrel::kStateRailSlide);
    Frames(reaper, 1);
    EXPECT_EQ(reaper->m_launchKind, 2);
    EXPECT_FLOAT_EQ(reaper->m_launchSpeed, 11.0f + 7.0f);
    Frames(reaper, 12, {player_test::kRight});  // 0.2 s: half way
    EXPECT_NEAR(reaper->m_launchSpeed, 18.0f + 13.0f * 0.2f, 0.01f);
    Frames(reaper, 12, {player_test::kRight});  // 0.4 s: the boost is full
    EXPECT_FLOAT_EQ(reaper->m_launchSpeed, 23.0f);
    // Held back for five frames the slide goes on; the sixth (a tenth of a second) brakes.
    Frames(reaper, 5, {player_test::kLeft});
    EXPECT_FALSE(reaper->Playing("railGrindUp"));
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateRailSlide);
    Frames(reaper, 1, {player_test::kLeft});
    EXPECT_TRUE(reaper->Playing("railGrindUp"));
    Frames(reaper, 25, {player_test::kLeft});
    EXPECT_EQ(reaper->GetState(), Player::kStateIdle) << "braked to a stop";
}

TEST_F(ReaperRailWallTest, TheGrabNeedsBit31AWallThatAllowsItAndTheHeldDirection) {
    AddWall(0.5f);
    struct Row {
        const char* name;
        bool bit31;
        uint32_t categories;
        bool held;
        bool grabs;
    };
    const Row rows[] = {{"grab", true, 0x1, true, true},          {"no bit 31", false, 0x1, true, false},
                        {"0x800 refuses", true, 0x801, true, false}, {"0x10000 refuses", true, 0x10001, true, false},
                        {"not a wall", true, 0x2, true, false},      {"not held", true, 0x1, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VorozerOstrel* reaper = Airborne();
        reaper->PlaceAt(qzVec3(0.0f, 2.0f, 0.0f));
        Enter(reaper, Player::kStateFall);
        reaper->m_stateFlags = row.bit31 ? reaper->m_stateFlags | (1u << 31) : reaper->m_stateFlags & ~(1u << 31);
        Press(0, row.held ? std::initializer_list<int>{player_test::kRight} : std::initializer_list<int>{});
        qzPhysicsCharacter* body = reaper->GetBody();
        body->m_touchingFlags = kTouching_Right;
        body->m_touchedCategoriesRight = row.categories;
        reaper->UpdatePhysicsContacts(kFrame);
        EXPECT_EQ(Requested(reaper), row.grabs ? VorozerOstrel::kStateWallClimb : -1);
    }
    // Each grab counts; leaving by a jump keeps the kick, every other way clears it.
    struct Exit {
        int32_t to;
        float launch;
    };
    const Exit exits[] = {{Player::kStateJump, -15.0f}, {Player::kStateFall, 0.0f},
                          {VorozerOstrel::kStateWallClimbHop, 0.0f}, {Player::kStateSpikeHurt, 0.0f}};
    for (const Exit& e : exits) {
        SCOPED_TRACE(e.to);
        VorozerOstrel* reaper = Airborne();
        Enter(reaper, VorozerOstrel::kStateWallClimb);
        EXPECT_EQ(reaper->m_wallClimbCount, 1);
        EXPECT_FLOAT_EQ(reaper->m_launchSpeed, -15.0f) << "facing right, the kick pushes left";
        Enter(reaper, e.to);
        EXPECT_FLOAT_EQ(reaper->m_launchSpeed, e.launch);
        if (e.to == Player::kStateJump) {
            EXPECT_TRUE(reaper->IsFacingLeft()) << "the jump faces the kick";
        }
    }
    VorozerOstrel* twice = Airborne();
    Enter(twice, VorozerOstrel::kStateWallClimb);
    Enter(twice, Player::kStateFall);
    Enter(twice, VorozerOstrel::kStateWallClimb);
    EXPECT_EQ(twice->m_wallClimbCount, 2);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().rStats[VorozerOstrel::kWallClimbStatistic], 2u + 4u);
}

TEST_F(ReaperRailWallTest, TheClimbStopsAtACeilingEndsWithItsAnimationAndTheWallSlideLetsGoAfterATenth) {
    AddWall(0.5f);
    VorozerOstrel* reaper = Airborne();
    Enter(reaper, VorozerOstrel::kStateWallClimb);
    Frames(reaper, 2, {player_test::kRight});
    EXPECT_GT(reaper->GetVelocity().y, 0.0f) << "climbing";
    reaper->GetBody()->m_touchingFlags |= kTouching_Up;
    Frames(reaper, 1, {player_test::kRight});
    EXPECT_EQ(reaper->GetAnim()->GetFrameIndex(), 6u);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateWallClimb) << "the ceiling does not end the state";
    reaper->GetBody()->m_touchingFlags = 0;
    uint32_t lastFrame = 0;
    for (int i = 0; i < 120 && reaper->GetState() == VorozerOstrel::kStateWallClimb; ++i) {
        lastFrame = std::max(lastFrame, reaper->GetAnim()->GetFrameIndex());
        Frames(reaper, 1, {player_test::kRight});
    }
    EXPECT_EQ(reaper->GetState(), Player::kStateFall) << "no climbing past the last frame";
    EXPECT_LE(lastFrame, 9u);

    // The wall slide: released, the hero holds on for a tenth of a second and drops after it.
    NameCode(244, true);
    VorozerOstrel* slider = Airborne();
    Enter(slider, VorozerOstrel::kStateWallClimb);
    Frames(slider, 3, {player_test::kRight});
    EXPECT_LT(slider->GetVelocity().y, 0.0f) << "sliding down";
    Frames(slider, 6);
    EXPECT_EQ(slider->GetState(), VorozerOstrel::kStateWallClimb);
    Frames(slider, 1);
    EXPECT_EQ(slider->GetState(), Player::kStateFall);
    EXPECT_TRUE(slider->IsFacingLeft()) << "pushed away from the wall";
}

}  // namespace vorozer_ostrel_test

namespace vorozer_ostrel_test {

// The rescue, the locket seat and the poses scenes request, frame by frame with the animation running.
// A ghost platform as the climb sees it: its type, its passable sides on its body, and the touch it hears.
struct GhostStub : qzEntity, PhysicsContactListener {
    explicit GhostStub(qzEnv* env) : qzEntity(env, nullptr) { m_objectType = OBJECTTYPE_GHOST_PLATFORM; }
    void OnContactBegin(const qzContactInfo& info) override {
        ++touches;
        toucher = info.m_pOther;
    }
    int touches = 0;
    const qzPhysicsComponent* toucher = nullptr;
};

TEST_F(ReaperRailWallTest, TheClimbHoldsOnlyRealWallsTouchesGhostsAndIsHurtBySpikesOnTheSideFaced) {
    struct Row {
        const char* name;
        uint32_t categories;
        uint32_t ghostSides;  // 0: no ghost platform
        float health;
        int32_t next;  // -1: still climbing
        int touches;
    };
    const Row rows[] = {
        {"plain wall", 0x1, 0, 10.0f, -1, 0},
        {"ghost passable to the right: no hold", 0x4, 0x400000, 10.0f, VorozerOstrel::kStateWallClimbHop, 0},
        {"ghost passable both ways", 0x4, 0xc00000, 10.0f, VorozerOstrel::kStateWallClimbHop, 0},
        {"ghost passable to the left holds and shows", 0x4, 0x800000, 10.0f, -1, 1},
        {"spikes facing the hero", 0x80 | 0x2000, 0, 10.0f, Player::kStateSpikeHurt, 0},
        {"spikes, last health", 0x80 | 0x2000, 0, 0.0f, Player::kStateDeathLaunch, 0},
        {"spikes on the other side", 0x80 | 0x4000, 0, 10.0f, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<GhostStub> ghost(row.ghostSides ? new GhostStub(m_env) : nullptr);
        qzPhysicsComponent* wall = AddWall(0.5f, -10.0f, 10.0f, row.categories, ghost.get());
        if (ghost) {
            wall->m_behaviourFlags = row.ghostSides;
            wall->m_pContactListener = ghost.get();
        }
        VorozerOstrel* reaper = Airborne();
        reaper->m_combat.m_health = row.health;
        Enter(reaper, VorozerOstrel::kStateWallClimb);
        Frames(reaper, 2, {player_test::kRight});
        EXPECT_EQ(reaper->GetState(), row.next < 0 ? int32_t(VorozerOstrel::kStateWallClimb) : row.next);
        if (ghost) {
            EXPECT_EQ(ghost->touches > 0 ? 1 : 0, row.touches);
            if (row.touches) {
                EXPECT_EQ(ghost->toucher, reaper->GetBody());
            }
        }
        m_walls.clear();
    }
}

TEST_F(ReaperRailWallTest, AWallKickAndTheWallSlidePuffAndAHopOffARisingWallRisesWithIt) {
    // The kick off the wall: one puff behind the hero, turned as it.
    AddWall(0.5f);
    VorozerOstrel* reaper = Airborne();
    Enter(reaper, VorozerOstrel::kStateWallClimb);
    Frames(reaper, 2, {player_test::kRight});
    Enter(reaper, Player::kStateJump);
    std::vector<AnimEffect*> puffs = Made<AnimEffect>();
    ASSERT_EQ(puffs.size(), 1u);
    EXPECT_TRUE(reaper->IsFacingLeft());
    EXPECT_NEAR(puffs[0]->GetPosition().x, reaper->GetPosition().x + 0.6f, 1e-4f) << "behind, the wall's side";
    EXPECT_NEAR(puffs[0]->GetPosition().y, reaper->GetPosition().y - 1.4f, 1e-4f);
    for (AnimEffect* puff : puffs) puff->Kill();

    // Sliding down a wall, a puff every ninth frame.
    NameCode(244, true);
    VorozerOstrel* slider = Airborne();
    Enter(slider, VorozerOstrel::kStateWallClimb);
    const uint64_t start = m_env->m_frameCount;
    int expected = int(Made<AnimEffect>().size());  // the entry's frame may have puffed
    for (int i = 0; i < 27; ++i) {
        m_env->m_frameCount = start + uint64_t(i) + 1;
        expected += (m_env->m_frameCount % 9) == 0;
        Frames(slider, 1, {player_test::kRight});
    }
    ASSERT_EQ(slider->GetState(), VorozerOstrel::kStateWallClimb);
    EXPECT_EQ(int(Made<AnimEffect>().size()), expected);
    NameCode(244, false);

    // A hop over the top of a wall that rises at 3 rises with it; over a still wall, without.
    for (float rise : {3.0f, 0.0f}) {
        SCOPED_TRACE(rise);
        m_walls.clear();
        m_walls.emplace_back(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.5f, 10.0f, 1.0f),
                                                       qzVec3(1.0f, 0.0f, 0.0f), nullptr, 0.0f, 1, false));
        m_walls.back()->SetVelocity(qzVec3(0.0f, rise, 0.0f));
        VorozerOstrel* hopper = Airborne();
        Enter(hopper, VorozerOstrel::kStateWallClimb);
        Frames(hopper, 1, {player_test::kRight});
        ASSERT_EQ(hopper->GetState(), VorozerOstrel::kStateWallClimb);
        m_walls.clear();  // the wall ends under the hands: over the top
        Frames(hopper, 2, {player_test::kRight});
        ASSERT_EQ(hopper->GetState(), VorozerOstrel::kStateWallClimbHop);
        EXPECT_FLOAT_EQ(hopper->m_hopLift, rise);
    }
}

// A launch's air control, one step at a time: each kind drags at its rate from its time, steers by the held
// direction, drives the controller while faster than the run or inside its window, and never into a wall.
TEST_F(ReaperRailWallTest, ALaunchDragsByItsKindHandsOverAfterItsWindowAndNeverDrivesIntoAWall) {
    struct Row {
        const char* name;
        int32_t kind;
        float speed;
        int held;         // a pad button held, -1 none
        bool wallAhead;   // the controller touches a wall on the speed's side
        float at;         // seconds of air control
        float speedAt;    // the launch speed then (0 once handed over)
        bool drivesAt;    // the last step still added the launch to the extra velocity
    };
    const float kFrames19 = 19 * kFrame;
    const Row rows[] = {
        {"kind 2 holds its speed before 0.2 s", 2, 20.0f, -1, false, 0.18333334f, 20.0f, true},
        {"kind 2 drags at 13 from 0.2 s", 2, 20.0f, -1, false, 0.5f, 20.0f - 13.0f * (0.5f - 0.2f), true},
        {"kind 2 within the run hands over as its window closes", 2, 12.0f, -1, false, 0.36666667f + kFrame, 0.0f,
         false},
        {"kind 2 within the run drives through its window", 2, 12.0f, -1, false, 0.35f, 12.0f - 13.0f * 0.15f, true},
        {"kind 3 held its way keeps its speed", 3, 8.0f, player_test::kRight, false, 0.6f, 11.0f, true},
        {"kind 3 released drags at 6.5", 3, 8.0f, -1, false, 0.6f, 8.0f - 6.5f * (0.6f - 0.36666667f), true},
        {"a launch into a wall stops driving", 2, 20.0f, -1, true, kFrames19, 20.0f - 13.0f * (kFrames19 - 0.2f), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VorozerOstrel* reaper = Airborne();
        qzPhysicsCharacter* body = reaper->GetBody();
        reaper->SetLaunch(row.kind, row.speed);
        const int steps = int(std::lround(row.at / kFrame));
        float extra = 0.0f, handOver = 0.0f, handOverAt = 0.0f;
        for (int i = 0; i < steps; ++i) {
            if (row.held >= 0) Press(0, {row.held});
            else Press(0, {});
            body->m_extraVelocity.x = 0.0f;
            if (row.wallAhead) body->m_touchingFlags |= kTouching_Right;
            const float before = reaper->m_launchSpeed;
            reaper->UpdateLaunchAirControl(kFrame);
            extra = body->m_extraVelocity.x;
            if (before != 0.0f && reaper->m_launchSpeed == 0.0f) {
                handOver = extra;
                handOverAt = float(i + 1) * kFrame;
            }
        }
        EXPECT_NEAR(reaper->m_launchSpeed, row.speedAt, 0.25f);
        if (row.drivesAt) {
            EXPECT_FLOAT_EQ(extra, reaper->m_launchSpeed);
        }
        if (row.wallAhead) {
            EXPECT_EQ(extra, 0.0f);
        }
        if (row.speedAt == 0.0f) {
            EXPECT_FLOAT_EQ(handOver, 11.0f) << "the run takes over along the facing";
            EXPECT_NEAR(handOverAt, 0.36666667f, kFrame);
        }
    }
}

// The three tricks of one rail jump, each held 0.4 s, unlock the achievement.
TEST_F(ReaperRailWallTest, ThreeTricksInOneRailJumpUnlockTheirAchievement) {
    m_unlocks.reset();
    m_unlocks = std::make_unique<qzUnlockWatch>(128);
    VorozerOstrel* reaper = Airborne();
    reaper->SetLaunch(1, 16.0f);
    auto play = [&](int frames, std::initializer_list<int> held) {
        for (int i = 0; i < frames; ++i) {
            Press(0, held);
            reaper->GetAnim()->Update(kFrame);
            reaper->UpdateLaunchAirControl(kFrame);
        }
    };
    reaper->PlayAnim("railGrindTrick3", -1, 1.0f, true);
    play(25, {});
    play(1, {player_test::kDown});
    ASSERT_TRUE(reaper->Playing("railGrindTrick2"));
    play(25, {});
    reaper->PlayAnim("railGrindTrick3", -1, 1.0f, true);
    play(1, {player_test::kUp});
    ASSERT_TRUE(reaper->Playing("railGrindTrick1"));
    EXPECT_TRUE(m_unlocks->Unlocked().empty()) << "two tricks so far";
    play(25, {});
    ASSERT_FALSE(m_unlocks->Unlocked().empty());
    for (uint32_t index : m_unlocks->Unlocked()) EXPECT_EQ(index, 82u);
}

TEST_F(ReaperRailWallTest, TheSlashWaveFliesAtSixteenPlusTheRailOrTheLaunchAndTheRailSlashThrowsIt) {
    m_folder->Write(VorozerOstrel::kSlashProjectileBank,
                    fixture::WriteAnb(fixture::DemoSparkBank({"projectile"})));
    struct Row {
        bool fromRail, reversed, facingLeft;
        int32_t launchKind;
        float launch, speed;
    };
    // The test rail runs at 20.
    const Row rows[] = {{false, false, false, 0, 9.0f, 16.0f},  {false, false, true, 0, 0.0f, -16.0f},
                        {false, false, false, 1, 9.0f, 25.0f},  {false, false, true, 2, -9.0f, -25.0f},
                        {true, false, false, 1, 9.0f, 36.0f},   {true, true, true, 1, 9.0f, -36.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.speed));
        VorozerOstrel* reaper = Rider(AddRail(row.reversed));
        if (!row.fromRail) reaper->m_rail.Reset();
        if (row.facingLeft) reaper->FaceLeft();
        reaper->m_launchKind = row.launchKind;
        reaper->m_launchSpeed = row.launch;
        Projectile* wave = reaper->SpawnSlashProjectile(row.fromRail);
        ASSERT_NE(wave, nullptr);
        EXPECT_FLOAT_EQ(wave->m_startVelocity.x, row.speed);
        EXPECT_NEAR(wave->GetPosition().x, reaper->GetPosition().x + reaper->GetSpriteOffset().x +
                                               (row.facingLeft ? -2.9f : 2.9f), 1e-4f);
        EXPECT_EQ(wave->m_combat.GetAttackPlayerIndex(), reaper->m_playerIndex);
        EXPECT_EQ(wave->m_combat.GetAttackHitInfoConst().desc.attackKind, 26);
        wave->Kill();
    }
    // On the rail with the Risk attire's flag, a slash throws one wave as it reaches its second frame; without
    // the flag, none.
    for (bool regenerates : {true, false}) {
        SCOPED_TRACE(regenerates);
        VorozerOstrel* reaper = Rider(AddRail(false));
        Enter(reaper, VorozerOstrel::kStateRailGrind);
        reaper->m_attireFlags = regenerates ? uint32_t(VorozerOstrel::kAttireRegenerates) : 0u;
        reaper->m_attackBuffer = 4;
        Frames(reaper, 30);
        EXPECT_EQ(Made<Projectile>().size(), regenerates ? 1u : 0u);
        for (Projectile* wave : Made<Projectile>()) wave->Kill();
    }
}

TEST_F(ReaperRailWallTest, AGooLandingLeavesOneBlockBreakerUnderTheFeet) {
    for (const bool goo : {true, false}) {
        SCOPED_TRACE(goo);
        VorozerOstrel* reaper = Airborne();
        reaper->FaceLeft();
        reaper->m_gooLanding = goo ? 1 : 0;
        reaper->UpdateControl(kFrame);
        reaper->UpdateControl(kFrame);
        const std::vector<Projectile*> breakers = Made<Projectile>();
        ASSERT_EQ(breakers.size(), goo ? 1u : 0u);
        if (goo) {
            EXPECT_EQ(breakers[0]->m_combat.GetAttackHitInfoConst().desc.attackKind, 30);
            EXPECT_NEAR(breakers[0]->GetPosition().x, reaper->GetPosition().x + 0.1f, 1e-4f) << "behind the facing";
            // Built 2.46 below (2.3 and the 0.16 of a goo landing); a projectile stands a half height (1) above
            // the point it is built at.
            EXPECT_NEAR(breakers[0]->GetPosition().y, reaper->GetPosition().y - 2.46f + 1.0f, 1e-4f);
        }
        for (Projectile* breaker : breakers) breaker->Kill();
    }
}

// A hard landing on sand breaks the block under the feet and falls on through it, the contact swallowed; one on an
// enchantress block marks the landing, so that the jump off it leaves the block whole; a soft one does neither.
TEST_F(ReaperRailWallTest, AHardLandingBreaksSandAndMarksAnEnchantressBlock) {
    for (const int32_t kind : {int32_t(DirtBlock::kSand), int32_t(DirtBlock::kEnchantress)}) {
        m_folder->Write(DirtBlock::BankOf(kind, 1), fixture::WriteAnb(fixture::DemoBlockBank(8, 200, 180, 100)));
    }
    struct Row {
        int32_t kind;
        uint32_t type;
        float vy;
        bool breaks, marked;
    };
    const Row rows[] = {{DirtBlock::kSand, OBJECTTYPE_SAND_BLOCK_SMALL, -5.0f, true, false},
                        {DirtBlock::kSand, OBJECTTYPE_SAND_BLOCK, -1.0f, false, false},
                        {DirtBlock::kEnchantress, OBJECTTYPE_ENCHANTRESS_BLOCK, -5.0f, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " at " + std::to_string(row.vy));
        VorozerOstrel* reaper = Airborne();
        auto* block = new DirtBlock(m_env, nullptr, qzVec3(0.0f, 1.0f, 0.0f), row.kind, 1, 0);
        block->m_objectType = row.type;
        qzEntity::AddChild(m_env->GetRootEntity(), block);
        block->m_stateMachine.Update(0.0f);  // standing in its first state
        reaper->SetVelocityY(row.vy);
        qzPhysicsCharacter* body = reaper->GetBody();
        body->m_touchingFlags |= kTouching_Down;
        body->m_touchedCategoriesDown |= 0x8000;
        qzContactInfo landing;
        landing.m_pOther = block->m_body;
        landing.m_pThis = body;
        landing.m_normal = qzVec3(0.0f, 1.0f, 0.0f);
        reaper->OnContactBegin(landing);
        const qzStateMachine& machine = block->m_stateMachine;
        EXPECT_EQ(machine.m_requestPending && machine.m_requestedState == DirtBlock::kStateBreak, row.breaks);
        EXPECT_EQ(reaper->m_sandFall != 0, row.breaks);
        EXPECT_EQ((body->m_touchingFlags & kTouching_Down) == 0, row.breaks) << "the ground bit";
        EXPECT_EQ((body->m_touchedCategoriesDown & 0x8000) == 0, row.breaks);
        EXPECT_EQ(reaper->m_hardBlockLanding != 0, row.marked);
        block->Kill();
    }
}

// A jump off breakable ground leaves a breaker under the feet, or where the ground was a moment ago; plague and
// tile blocks are left to their own rules, a secret dirt floor always breaks, a hard-block landing never.
TEST_F(ReaperRailWallTest, AJumpOffBreakableGroundLeavesABreakerUnderTheFeetOrWhereTheGroundWas) {
    struct Row {
        const char* name;
        uint32_t floor;       // categories under the feet now
        int32_t current;      // the ground object's type now, -1 none
        uint32_t remembered;  // categories of the ground just left
        int32_t rememberedType;
        bool hardLanding;
        int breakers;
        bool atRememberedPoint;
    };
    const Row rows[] = {
        {"dirt underfoot", 0x8000, 0, 0, 0, false, 1, false},
        {"a plague block underfoot", 0x8000, OBJECTTYPE_PLAGUE_BLOCK, 0, OBJECTTYPE_PLAGUE_BLOCK, false, 0, false},
        {"a tile block underfoot", 0x8000, OBJECTTYPE_TILE_BLOCK, 0x8000, 0, false, 0, false},
        {"secret dirt underfoot", 0x1, OBJECTTYPE_SECRET_PF_DIRT, 0, 0, false, 1, false},
        {"after a hard-block landing", 0x8000, 0, 0, 0, true, 0, false},
        {"plain ground", 0x1, 0, 0, 0, false, 0, false},
        {"dirt just left", 0, -1, 0x8000, 0, false, 1, true},
        {"a plague block just left", 0, -1, 0x8000, OBJECTTYPE_PLAGUE_BLOCK, false, 0, false},
    };
    qzPhysicsComponent* ground = AddWall(-20.0f, -30.0f, -25.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VorozerOstrel* reaper = Airborne();
        reaper->GetBody()->m_touchedCategoriesDown = row.floor;
        reaper->m_groundComp = row.current >= 0 ? ground : nullptr;
        reaper->m_groundType = std::max(row.current, 0);
        reaper->m_groundFlags = row.remembered;
        reaper->m_groundTypeInteract = row.rememberedType;
        reaper->m_hardBlockLanding = row.hardLanding ? 1 : 0;
        reaper->m_lastGroundPos = qzVec3(-1.5f, 0.5f, 0.0f);
        Enter(reaper, Player::kStateJump);
        const std::vector<Projectile*> breakers = Made<Projectile>();
        ASSERT_EQ(int(breakers.size()), row.breakers);
        if (row.breakers) {
            EXPECT_EQ(breakers[0]->m_combat.GetAttackHitInfoConst().desc.attackKind, 30);
            const float x = row.atRememberedPoint ? -1.5f : reaper->GetPosition().x;
            EXPECT_NEAR(breakers[0]->GetPosition().x, x - 0.1f, 1e-4f);
        }
        for (Projectile* breaker : breakers) breaker->Kill();
    }
}

TEST_F(ReaperRailWallTest, WithTheLanternHeldTheAttackOnTheRailSendsItsShotsInsteadOfSlashing) {
    for (bool held : {true, false}) {
        SCOPED_TRACE(held);
        VorozerOstrel* reaper = Rider(AddRail(false));
        Enter(reaper, VorozerOstrel::kStateRailGrind);
        if (held) reaper->m_soulShotLauncher.m_state = SoulShotLauncher::kState_Ready;
        reaper->m_attackBuffer = 4;
        Frames(reaper, 1);
        EXPECT_EQ(reaper->m_soulShotLauncher.m_state, held ? int32_t(SoulShotLauncher::kState_Released)
                                                           : int32_t(SoulShotLauncher::kState_Idle));
        EXPECT_EQ(reaper->Playing("slashRail"), !held);
        EXPECT_EQ(reaper->m_attackBuffer, 0);
    }
}

// Leaving a slide into the air the listener may catch a rail the feet overlap (the left-rail byte); in the
// grind, a lost rail with that byte still set waits one frame for it.
TEST_F(ReaperRailWallTest, ASlidesTakeOffCatchesAnOverlappedRailAndAGrindWaitsAFrameForIt) {
    slot().uPlayerArmor = VorozerOstrel::kAttireRail;
    VorozerOstrel* reaper = Airborne();
    SetGrounded(reaper, true);
    Enter(reaper, VorozerOstrel::kStateRailSlide);
    SetGrounded(reaper, false);
    Frames(reaper, 1);
    EXPECT_EQ(reaper->m_rail.m_attachOnOverlap, 1) << "nothing overlapped: the byte stays for the fall";
    EXPECT_EQ(reaper->GetState(), Player::kStateFall);

    for (bool waiting : {true, false}) {
        SCOPED_TRACE(waiting);
        VorozerOstrel* grinder = Airborne();
        grinder->m_rail.m_attachOnOverlap = waiting ? 1 : 0;
        Enter(grinder, VorozerOstrel::kStateRailGrind);  // its first frame finds no rail
        EXPECT_EQ(grinder->GetState(), waiting ? int32_t(VorozerOstrel::kStateRailGrind) : int32_t(Player::kStateFall));
        Frames(grinder, 1);
        EXPECT_EQ(grinder->GetState(), Player::kStateFall) << "a single frame's wait";
    }
}

class ReaperScriptedTest : public ReaperRailWallTest {
protected:
    void SetUp() override {
        ReaperRailWallTest::SetUp();
        fixture::AnbRecipe coin;
        coin.images = {fixture::SolidAnbImage(2, 2, 0xff40e0ffu)};
        coin.sequences = {{"coinFlip", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("effects/coinFlip.anb", fixture::WriteAnb(coin));
    }
    // Frames until the state has run the given time: the first frame at or past it.
    void RunTo(VorozerOstrel* reaper, float seconds, std::initializer_list<int> buttons = {}) {
        while (reaper->GetTimeInState() < seconds - 1e-4f) Frames(reaper, 1, buttons);
    }
};

TEST_F(ReaperScriptedTest, TheRescueCostsHealthAndDarknessInStepsAndDiesOnlyAtNineTenthsWhenHealthRunsOut) {
    struct Row {
        float health;
        float healthAfter;
        int32_t stateAfter;
    };
    const Row rows[] = {{10.0f, 2.0f, VorozerOstrel::kStateRescueTeleportIn}, {6.0f, 0.0f, Player::kStateDeathHit}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.health);
        slot().uPlayerArmor = VorozerOstrel::kAttireClemency;
        VorozerOstrel* reaper = Airborne();
        reaper->m_combat.m_health = row.health;
        reaper->m_magic = 50;
        reaper->m_lastSafePos = qzVec3(-6.0f, 4.0f, 0.0f);
        Enter(reaper, Player::kStateSpikeHurt);
        Frames(reaper, 1);
        ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateRescueHit) << "hurt with Clemency goes straight on";
        // The four steps at 0.4 .. 0.7 s: 2 health and 10 darkness each.
        struct Step {
            float at;
            float health;
            int magic;
        };
        for (const Step& s : {Step{0.38f, row.health, 50}, Step{0.41f, row.health - 2.0f, 40},
                              Step{0.71f, std::max(0.0f, row.health - 8.0f), 10}}) {
            RunTo(reaper, s.at);
            EXPECT_FLOAT_EQ(reaper->m_combat.m_health, s.health) << s.at;
            EXPECT_EQ(int(reaper->m_magic), s.magic) << s.at;
        }
        // The lifted hero whitens with the time, unless its health is gone.
        const float whiten = row.health > 8.0f ? reaper->GetTimeInState() * 0.8f * 255.0f : 0.0f;
        EXPECT_NEAR(reaper->GetAnim()->m_sprite.m_addColour[0], whiten, 1.0f);
        // A pit or a second hurt meanwhile does not start it again.
        EXPECT_TRUE(reaper->TrySavePitFall());
        EXPECT_FALSE(reaper->IsVulnerable());
        Frames(reaper, 1);
        EXPECT_GT(reaper->GetTimeInState(), 0.71f);
        RunTo(reaper, 0.88f);
        EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateRescueHit) << "no death before 0.9 s";
        RunTo(reaper, 1.8f);
        if (row.stateAfter == Player::kStateDeathHit) {
            EXPECT_EQ(reaper->GetState(), Player::kStateDeathHit);
            EXPECT_NE(reaper->GetPosition().x, -6.0f) << "never a teleport";
            continue;
        }
        for (int i = 0; i < 30 && reaper->GetState() == VorozerOstrel::kStateRescueHit; ++i) Frames(reaper, 1);
        EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateRescueTeleportIn);
        EXPECT_EQ(reaper->GetAnim()->m_sprite.m_addColour[0], 0) << "the teleport shows its own colours";
        EXPECT_FLOAT_EQ(reaper->GetPosition().x, -6.0f) << "back at the last safe ground";
        EXPECT_FLOAT_EQ(reaper->m_combat.m_health, row.healthAfter);
    }
}

// The rescue's point: under an auto-scroller its safe marker (1.40075 over the node), else the last safe ground,
// also under a scroller without a marker, whose answer is where the hurt came.
TEST_F(ReaperScriptedTest, TheRescueReturnsToTheScrollersSafeMarkerElseToTheLastSafeGround) {
    struct Row {
        const char* name;
        bool scroller;
        bool marker;
    };
    const Row rows[] = {{"no scroller", false, false}, {"a scroller without markers", true, false},
                        {"a scroller's marker", true, true}};
    const qzVec3 lastSafe(-6.0f, 4.0f, 0.0f);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        slot().uPlayerArmor = VorozerOstrel::kAttireClemency;
        VorozerOstrel* reaper = Airborne();
        std::unique_ptr<CamAutoScroller> scroller;
        qzSpawnPoint marker;
        marker.m_record.m_x = 10.0f;
        marker.m_record.m_y = 20.0f;
        if (row.scroller) {
            scroller = std::make_unique<CamAutoScroller>(m_env, nullptr);
            scroller->m_hold = true;
            scroller->Update(0.0f);
            ASSERT_EQ(CamAutoScroller::GetCurrent(), scroller.get());
            if (row.marker) {
                scroller->m_safeMarkers[0] = &marker;
                scroller->m_safeMarkerCount = 1;
            }
            m_camera->SetTarget(qzVec3());
        }
        reaper->m_combat.m_health = 10.0f;
        reaper->m_lastSafePos = lastSafe;
        Enter(reaper, Player::kStateSpikeHurt);
        Frames(reaper, 1);
        ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateRescueHit);
        RunTo(reaper, 1.8f);
        for (int i = 0; i < 30 && reaper->GetState() == VorozerOstrel::kStateRescueHit; ++i) Frames(reaper, 1);
        ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateRescueTeleportIn);
        const qzVec3 expected = row.marker ? qzVec3(10.0f, 20.0f + 1.40075f, 0.0f) : lastSafe;
        EXPECT_NEAR(reaper->GetPosition().x, expected.x, 1e-3f);
        EXPECT_NEAR(reaper->GetPosition().y, expected.y, 1e-3f);
    }
}

// The stage's darkness swaps the palettes of the play layers (others keep theirs), darkens the reaper through the
// step's sepia palette, gives its HUD pieces that palette and moves the controllers' light toward the HUD's tint;
// step 0 puts each back. The darkness palettes are released with the reaper.
TEST_F(ReaperScriptedTest, TheStageDarknessSwapsThePlayLayersTheBodyTheHudAndTheLight) {
    fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
    const std::vector<fixture::LayerDesc> base = layers.layers;
    layers.layers.clear();
    const char* names[] = {"PF", "BG", "EMO7", "waterFG"};
    for (size_t i = 0; i < std::size(names); ++i) {
        fixture::LayerDesc layer = base[i % base.size()];
        layer.name = names[i];
        layers.layers.push_back(layer);
    }
    m_folder->Write("levels/test/dark.ltb", fixture::WriteLayerFile(layers));
    qzLayerManager manager;
    ASSERT_TRUE(manager.Setup("levels/test/dark.ltb"));
    m_env->m_layerManager = &manager;
    // The environment lets go of the test's layers and HUD however the test ends.
    struct Release {
        tqEnv* env;
        ~Release() {
            env->m_pHud[0] = nullptr;
            env->m_layerManager = nullptr;
            ControllerLight::SetDefault(0);
        }
    } const release{m_env};
    // White sits in the interface's source palette, so each step gives it a colour of its own.
    ASSERT_TRUE(fixture::WritePalettes(m_root));
    std::vector<uint32_t> source = fixture::PaletteColours(450);
    constexpr uint32_t kWhiteAt = 1;
    source[kWhiteAt] = 0xFFFFFFFFu;
    m_folder->Write(kPalettePaths[450], fixture::WritePalettePng(source));
    auto palettes = std::make_unique<PaletteManager>();
    auto pixel = [](const qzTexture* t, uint32_t i) { return reinterpret_cast<const uint32_t*>(t->GetPixels())[i]; };

    for (const char* bank : {HudTables::kBorderBanks[kHudModeVorozer], HudTables::kBorderBanks5x3[kHudModeVorozer]}) {
        m_folder->Write(bank, fixture::WriteAnb(fixture::DemoSparkBank({"Border", "Border_3DS"})));
    }
    VorozerOstrel* reaper = Build();
    auto hud = std::make_unique<HUD>(reaper, kHudModeVorozer, true, 0);
    m_env->m_pHud[0] = hud.get();
    m_env->m_stageColour = fixture::Rgba(240, 60, 0);
    const qzTexture* own = palettes->GetPalette(reaper->m_paletteId, true);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(hud->m_pBorderAnim, nullptr);
    ASSERT_NE(hud->m_pMeter, nullptr);

    // Before it darkens, the long seat gives the HUD's pieces the reaper's own palette and renews the item icon.
    const uint32_t iconRefreshes = hud->m_itemIconImmediateRefreshes;
    reaper->RefreshHudPalettes();
    EXPECT_EQ(hud->m_itemIconImmediateRefreshes, iconRefreshes + 1);
    EXPECT_EQ(hud->m_pBorderAnim->m_sprite.m_palette, own);
    EXPECT_EQ(hud->m_pMeter->GetPiece(0)->m_sprite.m_palette, own);
    EXPECT_EQ(hud->m_tint, 0xFFFFFFFFu) << "the tint is the darkness's alone";

    reaper->SetStageDarkness(3);
    for (const char* name : {"PF", "BG", "EMO7"}) EXPECT_EQ(manager.GetPaletteSwap(manager.FindLayer(name)), 3u) << name;
    EXPECT_EQ(manager.GetPaletteSwap(manager.FindLayer("waterFG")), 0u);
    const qzTexture* dark = reaper->m_darknessPalettes[2];
    ASSERT_NE(dark, nullptr) << "made on first use";
    EXPECT_EQ(reaper->GetAnim()->m_sprite.m_palette, dark);
    // A colour of the body found at k in the source palette takes step 3's colour k.
    const std::vector<uint32_t> step3 = fixture::PaletteColours(588);
    uint32_t mapped = 0;
    for (uint32_t j = 1; j < PaletteManager::GetColourCount(own); ++j) {
        const auto at = std::find(source.begin(), source.end(), pixel(own, j));
        if (at == source.end()) continue;
        EXPECT_EQ(pixel(dark, j), step3[size_t(at - source.begin())]) << "colour " << j;
        ++mapped;
    }
    EXPECT_GT(mapped, 0u);
    EXPECT_EQ(hud->m_heroPiecesPalette, 588);
    EXPECT_EQ(hud->m_tint, step3[kWhiteAt]);
    EXPECT_EQ(hud->m_pBorderAnim->m_sprite.m_palette, palettes->GetPalette(588, false));
    EXPECT_EQ(hud->m_pMeter->GetPiece(0)->m_sprite.m_palette, palettes->GetPalette(588, false));
    // Half way (3 of 6) from the stage's colour to the tint, channel by channel, rounded.
    uint32_t half = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float from = float((m_env->m_stageColour >> shift) & 0xffu), to = float((step3[kWhiteAt] >> shift) & 0xffu);
        half |= uint32_t(std::lround((from + to) / 2.0f)) << shift;
    }
    EXPECT_EQ(ControllerLight::GetDefault(), half);

    reaper->SetStageDarkness(6);
    EXPECT_EQ(hud->m_heroPiecesPalette, 451);
    EXPECT_EQ(ControllerLight::GetDefault(), hud->m_tint) << "the whole way at the last step";
    // The long locket seat renews the item icon on its way into the whole darkness.
    const uint32_t seatRefreshes = hud->m_itemIconImmediateRefreshes;
    Enter(reaper, VorozerOstrel::kStateLocketSeatStory);
    EXPECT_EQ(hud->m_itemIconImmediateRefreshes, seatRefreshes + 1);
    EXPECT_EQ(hud->m_heroPiecesPalette, 451);

    reaper->SetStageDarkness(0);
    EXPECT_EQ(manager.GetPaletteSwap(manager.FindLayer("PF")), 0u);
    EXPECT_EQ(reaper->GetAnim()->m_sprite.m_palette, own);
    EXPECT_EQ(hud->m_heroPiecesPalette, 450);
    EXPECT_EQ(hud->m_tint, 0xFFFFFFFFu);
    EXPECT_EQ(ControllerLight::GetDefault(), m_env->m_stageColour);
    reaper->ReleaseDarknessPalettes();
    EXPECT_EQ(reaper->m_darknessPalettes[2], nullptr);
}

TEST_F(ReaperScriptedTest, TheLocketSeatWaitsForAButtonAndTheDarknessFallsInSixStepsAfterTheLongSeat) {
    VorozerOstrel* reaper = Airborne();
    SetGrounded(reaper, true);
    Enter(reaper, VorozerOstrel::kStateLocketSeatStory);
    EXPECT_EQ(reaper->m_stageDarkness, 6);
    Frames(reaper, 600);
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeatStory) << "ten seconds: still seated";
    Frames(reaper, 1, {player_test::kA});
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeatOutro);
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        RunTo(reaper, 0.4f * float(step) - 0.02f);
        EXPECT_EQ(reaper->m_stageDarkness, 7 - step);
        RunTo(reaper, 0.4f * float(step) + 0.001f);
        EXPECT_EQ(reaper->m_stageDarkness, 6 - step);
    }
    Frames(reaper, 2);
    EXPECT_EQ(reaper->GetState(), Player::kStateIdle);
}

// With a sepia flashback owed the seat's outro is the way to it: no outro, no lightening, and half a second
// after getting up the hub's exit leads to the flashback with the session's stage state wiped.
TEST_F(ReaperScriptedTest, AnOwedFlashbackTakesTheRisingReaperThereHalfASecondAfterTheLongSeat) {
    const int32_t savedState = qzWorldManager::s_currentState;
    qzWorldManager::s_currentState = GAMESTATE_TOWER_HUB;
    slot().uProgressFlags = 0x6;  // two stages cleared, the first flashback unseen
    SessionManager& session = *SessionManager::Get();
    SessionFields::NextState(session) = GAMESTATE_PLAINS;
    session.m_arrivalValue = 3;
    VorozerOstrel* reaper = Airborne();
    SetGrounded(reaper, true);
    Enter(reaper, VorozerOstrel::kStateLocketSeat);
    StateFrame(reaper);
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeatStory);
    EXPECT_EQ(reaper->m_pendingStory, 1);
    Frames(reaper, 1, {player_test::kA});
    ASSERT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeatOutro);
    EXPECT_FALSE(reaper->Playing("locketSitOutroLong"));
    RunTo(reaper, 0.48f);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
    RunTo(reaper, 2.0f);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_SEPIA_INTRO);
    EXPECT_EQ(SessionFields::NextState(session), GAMESTATE_BLANK);
    EXPECT_EQ(session.m_arrivalValue, 0);
    EXPECT_EQ(reaper->m_stageDarkness, 6) << "the darkness stays for the flashback";
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeatOutro);
    DropStateRequest();
    qzWorldManager::s_currentState = savedState;
    slot().uProgressFlags = 0;
}

// The locket seat becomes the long one in the reaper's sepia tower, in its locket challenge, while a sepia
// flashback is owed (two, five or seven stages cleared, that flashback unseen), and in its tower hub on the
// arrival the hub's introduction follows; elsewhere it stays short.
TEST_F(ReaperScriptedTest, TheSeatTurnsLongInTheSepiaTowerTheLocketChallengeWithAStoryOwedOrBeforeTheHubsIntroduction) {
    constexpr uint32_t kIntroSeen = TowerHubScene::kIntroBit;
    constexpr int32_t kHub = GAMESTATE_TOWER_HUB;
    struct Row {
        const char* name;
        int32_t gameState, previous;
        uint32_t playerType, progress;
        int32_t cutscene;
        uint32_t scenesSeen;  // the flashbacks' bits 0x10, 0x20, 0x40
        bool longSeat;
    } const rows[] = {
        {"sepia tower", GAMESTATE_SEPIA_SHIELD, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0, -1, 0, true},
        {"sepia tower, another hero's file", GAMESTATE_SEPIA_SHIELD, GAMESTATE_PLAINS, 0, 0, -1, 0, false},
        {"locket challenge", GAMESTATE_CHALLENGE_49, GAMESTATE_PLAINS, 0, 0, -1, 0, true},
        {"a gym", GAMESTATE_VOROZER_GYM, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0, -1, 0, false},
        {"two stages, the first flashback owed", GAMESTATE_VOROZER_GYM, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0x6, -1, 0,
         true},
        {"two stages, the first flashback seen", GAMESTATE_VOROZER_GYM, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0x6, -1,
         0x10, false},
        {"three stages", GAMESTATE_VOROZER_GYM, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0xe, -1, 0x10, false},
        {"five stages, the second owed", GAMESTATE_VOROZER_GYM, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0x3e, -1, 0x50,
         true},
        {"seven stages, the third owed", GAMESTATE_VOROZER_GYM, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0x1fc, -1, 0x30,
         true},
        {"seven stages, all seen", GAMESTATE_VOROZER_GYM, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0x1fc, -1, 0x70, false},
        {"bit 0 is no stage", GAMESTATE_VOROZER_GYM, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0x3, -1, 0, false},
        {"hub from the plains, introduction due", kHub, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, 0, -1, 0, true},
        {"hub from the plains, introduction seen", kHub, GAMESTATE_PLAINS, PLAYERTYPE_VOROZER, kIntroSeen, -1, 0,
         false},
        {"hub from another stage", kHub, GAMESTATE_LOST_CITY, PLAYERTYPE_VOROZER, 0, -1, 0, false},
        {"hub from the plains, another hero's file", kHub, GAMESTATE_PLAINS, 0, 0, -1, 0, false},
        {"hub, the console's introduction", kHub, GAMESTATE_LOST_CITY, PLAYERTYPE_VOROZER, kIntroSeen, 102, 0,
         true},
        {"hub, the console's introduction after a file load", kHub, GAMESTATE_MENU_FILE_SELECT, PLAYERTYPE_VOROZER, 0,
         102, 0, false},
        {"hub, the console's introduction after a death", kHub, GAMESTATE_MENU_DEATHTALLY, PLAYERTYPE_VOROZER, 0, 102,
         0, false},
        {"hub, the console's introduction from the developer menu", kHub, GAMESTATE_DEVINIT, PLAYERTYPE_VOROZER, 0,
         102, 0, false},
    };
    const int32_t savedState = qzWorldManager::s_currentState, savedPrevious = qzWorldManager::s_previousState;
    const int32_t savedCutscene = g_debugSceneIndex;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qzWorldManager::s_currentState = row.gameState;
        qzWorldManager::s_previousState = row.previous;
        g_debugSceneIndex = row.cutscene;
        slot().uPlayerType = row.playerType;
        slot().uProgressFlags = row.progress;
        slot().uDialogueFlags = row.scenesSeen;
        VorozerOstrel* reaper = Airborne();
        SetGrounded(reaper, true);
        Enter(reaper, VorozerOstrel::kStateLocketSeat);
        StateFrame(reaper);
        EXPECT_EQ(reaper->GetState(), row.longSeat ? VorozerOstrel::kStateLocketSeatStory : VorozerOstrel::kStateLocketSeat);
        EXPECT_EQ(reaper->m_stageDarkness, row.longSeat ? 6 : 0);
    }
    qzWorldManager::s_currentState = savedState;
    qzWorldManager::s_previousState = savedPrevious;
    g_debugSceneIndex = savedCutscene;
    slot().uPlayerType = PLAYERTYPE_VOROZER;
    slot().uProgressFlags = 0;
    slot().uDialogueFlags = 0;
}

TEST_F(ReaperScriptedTest, EachScriptedPoseEntersAloneByRequestAndEndsAsItsRowSays) {
    ASSERT_EQ(g_scenePartnerEntity, nullptr);
    struct Row {
        int32_t state;
        const char* anim;
        float endsBy;  // seconds; 0: stays (two seconds are run)
        int32_t next;
    };
    const Row rows[] = {
        {106, "death", 0.0f, 106},          {107, "deathRiseGetUp", 0.0f, 107},
        {108, "deathRiseLift", 6.6f, 109},  {110, "deathRiseFall", 0.0f, 110},
        {111, "idle", 2.1f, 112},           {113, "introIdle", 0.0f, 113},
        {114, "jumpRise", 0.0f, 114},       {116, "teleportOut", 0.0f, 116},
        {117, "getHit", 0.0f, 117},         {118, "stunned", 0.0f, 118},
        {119, "angryReactFromSitIntro", 0.0f, 119}, {120, "surprise", 0.0f, 120},
        {121, "blinkSlashMove", 0.0f, 121}, {122, "idleDefiantIntro", 0.0f, 122},
        {123, "summonLocketIntro", 1.6f, 124}, {126, "liftKestrin", 0.5f, 127},
        {130, "throwCoin", 0.5f, Player::kStateIdle}, {131, "kissed", 0.5f, 132},
        {132, "kissedRecover", 1.1f, Player::kStateIdle}, {133, "getHit", 0.0f, 133},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        VorozerOstrel* reaper = Airborne();
        SetGrounded(reaper, row.state == 130 || row.state == 132);
        reaper->m_stateMachine.RequestState(row.state);
        Frames(reaper, 1);
        ASSERT_EQ(reaper->GetState(), row.state);
        EXPECT_TRUE(reaper->Playing(row.anim));
        const int64_t flags = VorozerOstrel::EntryFlags(row.state, true);
        if (flags >= 0) {
            EXPECT_EQ(reaper->m_stateFlags & 0xffffu, uint32_t(flags) & 0xffffu);
        }
        const float endsBy = row.endsBy > 0.0f ? row.endsBy : 2.0f;
        for (int i = 0; i < int(endsBy * 60.0f) && reaper->GetState() == row.state; ++i) Frames(reaper, 1);
        EXPECT_EQ(reaper->GetState(), row.next);
    }
    EXPECT_EQ(g_reaperLook, 1u) << "the blink slash set the look last";
    g_reaperLook = 0;
}

// The stunned and the defiant poses shake the sprite sideways in bursts of 0.075 s within their amplitude, at
// rest for a random time of their range between bursts; a pose left mid-burst stands the sprite straight.
TEST_F(ReaperScriptedTest, ShakingPosesShakeInShortBurstsWithinTheirReachAndRestBetween) {
    struct Row {
        int32_t state;
        float amplitude, minPause, maxPause;
    };
    for (const Row& row : {Row{118, 0.1f, 0.3f, 0.7f}, Row{122, 0.4f, 0.15f, 0.3f}}) {
        SCOPED_TRACE(row.state);
        VorozerOstrel* reaper = Airborne();
        Enter(reaper, row.state);
        const float baseY = reaper->GetAnim()->m_localOffset.y;
        std::vector<float> xs;
        float largest = 0.0f;
        for (int i = 0; i < 600; ++i) {
            Frames(reaper, 1);
            const float x = reaper->GetAnim()->m_localOffset.x;
            EXPECT_LE(std::fabs(x), row.amplitude + 1e-6f);
            EXPECT_FLOAT_EQ(reaper->GetAnim()->m_localOffset.y, baseY);
            largest = std::max(largest, std::fabs(x));
            xs.push_back(x);
        }
        EXPECT_GT(largest, row.amplitude * 0.5f) << "the whole reach is used";
        // Runs of shaken and straight frames; the first rest and the run cut off at the end are partial.
        std::vector<std::pair<bool, int>> runs;
        for (const float x : xs) {
            if (runs.empty() || runs.back().first != (x != 0.0f)) runs.push_back({x != 0.0f, 0});
            ++runs.back().second;
        }
        ASSERT_GE(runs.size(), 6u);
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            const float seconds = float(runs[i].second) * kFrame;
            if (runs[i].first) {
                EXPECT_NEAR(seconds, VorozerOstrel::kSpriteShakeBurst, kFrame * 1.01f) << "burst " << i;
            } else {
                EXPECT_GE(seconds, row.minPause - kFrame * 1.01f) << "rest " << i;
                EXPECT_LE(seconds, row.maxPause + kFrame * 1.01f) << "rest " << i;
            }
        }
        while (reaper->GetAnim()->m_localOffset.x == 0.0f) Frames(reaper, 1);
        reaper->m_stateMachine.RequestState(Player::kStateFall);
        StateFrame(reaper);
        EXPECT_EQ(reaper->GetAnim()->m_localOffset.x, 0.0f);
    }
}

TEST_F(ReaperScriptedTest, ArmsCrossedPlaysItsIntroOnceAndOneThrowReleasesTwelveCoinsAHundredthApart) {
    VorozerOstrel* reaper = Airborne();
    SetGrounded(reaper, true);
    Enter(reaper, VorozerOstrel::kStateArmsCrossed);
    int intros = 0;
    bool wasIntro = false;
    for (int i = 0; i < 180; ++i) {
        const bool intro = reaper->Playing("idleDownArmsCrossedIntro") && reaper->GetAnim()->GetFrameIndex() == 0;
        intros += intro && !wasIntro;
        wasIntro = intro;
        Frames(reaper, 1);
    }
    EXPECT_EQ(intros, 1);
    EXPECT_TRUE(reaper->Playing("idleDownArmsCrossed"));
    // The pose holds while input is off and gives way to a step once it is back on.
    reaper->SetInputEnabled(false);
    Frames(reaper, 2, {player_test::kRight});
    EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateArmsCrossed);
    reaper->SetInputEnabled(true);
    Frames(reaper, 2, {player_test::kRight});
    EXPECT_NE(reaper->GetState(), VorozerOstrel::kStateArmsCrossed);

    VorozerOstrel* thrower = Airborne();
    SetGrounded(thrower, true);
    Enter(thrower, VorozerOstrel::kStateThrowCoin);
    RunTo(thrower, 0.15f);
    EXPECT_TRUE(thrower->m_thrownCoins.empty());
    RunTo(thrower, 0.3f);
    ASSERT_EQ(thrower->m_thrownCoins.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        auto* coin = static_cast<CoinSack*>(thrower->m_thrownCoins[i]);
        EXPECT_FLOAT_EQ(coin->m_hideTime, 0.01f * float(i)) << i;
        EXPECT_EQ(coin->m_kind, CoinSack::kKind_DelayedCoin);
    }
}

// The stage intro: the reaper waits unseen, then stands in its intro pose while the storm flashes, shows itself
// at 0.7 s, sends the storm to rest at 0.8 s and waits for B or A (a challenge goes on by itself at 2.5 s).
TEST_F(ReaperScriptedTest, TheStageIntroShowsTheBodyAfterTheFlashesAndWaitsForBOrA) {
    struct Row {
        const char* name;
        int32_t mode;
        std::initializer_list<int> press;  // pressed from 1.45 s
        bool posed;                        // "intro" played and the state ended in idle
    } const rows[] = {
        {"pressed", kGameStateMode_Stage, {player_test::kB}, true},
        {"not pressed", kGameStateMode_Stage, {}, false},
        {"challenge", kGameStateMode_Challenge, {}, true},
    };
    StartSound();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UseMode(row.mode);
        m_sounds->Clear();
        auto area = std::make_unique<LightningArea>(m_env, nullptr, qzVec3(), qzVec3(100.0f, 100.0f, 0.0f));
        auto requested = [&] {
            return area->m_stateMachine.m_requestPending ? area->m_stateMachine.m_requestedState : -1;
        };
        VorozerOstrel* reaper = Airborne();
        SetGrounded(reaper, true);
        Enter(reaper, 31);
        EXPECT_EQ(reaper->GetAnim()->m_visible, 0) << "unseen while it waits";
        Enter(reaper, 32);
        EXPECT_EQ(reaper->m_stateFlags, 0x3000u);
        EXPECT_TRUE(reaper->Playing("introIdle"));
        EXPECT_EQ(reaper->GetAnim()->m_visible, 0) << "31 into 32 keeps the body hidden";
        EXPECT_EQ(m_env->m_reaperIntro, 0) << "only the tower's first floor marks the wait";
        Frames(reaper, 1);
        EXPECT_EQ(requested(), LightningArea::kLightningStrike) << "the storm flashes";
        RunTo(reaper, 0.68f);
        EXPECT_EQ(reaper->GetAnim()->m_visible, 0);
        RunTo(reaper, 0.7f);
        EXPECT_EQ(reaper->GetAnim()->m_visible, 1);
        RunTo(reaper, 0.81f);
        EXPECT_EQ(requested(), LightningArea::kLightningDisabled) << "the storm rests";
        Frames(reaper, 1, {player_test::kA});
        EXPECT_TRUE(reaper->Playing("introIdle")) << "no press counts before 1.4 s";
        RunTo(reaper, 1.45f);
        for (int i = 0; i < 150 && reaper->GetState() == 32; ++i) Frames(reaper, 1, row.press);
        EXPECT_EQ(reaper->GetState(), row.posed ? Player::kStateIdle : 32);
        EXPECT_EQ(m_sounds->Count(393), row.posed ? 1 : 0);
        if (!row.posed) {
            EXPECT_TRUE(reaper->Playing("introIdle"));
        }
        area.reset();
        // The next row's mode replaces the environment this reaper lives in.
        m_reapers.clear();
    }
}

// The arrival in the tower hub seats the reaper on its locket: always when it comes from elsewhere, within the
// hub only when its seat word asks; a boss fight begun or lost and name code 394 keep it standing.
TEST_F(ReaperScriptedTest, ArrivingInTheTowerHubSeatsTheReaperOnItsLocketAsItsSeatWordAndTheFightsAllow) {
    struct Row {
        const char* name;
        int32_t state, previous, seat, progress;
        bool code394, seated;
    } const rows[] = {
        {"from the plains", GAMESTATE_TOWER_HUB, GAMESTATE_PLAINS, 0, 0, false, true},
        {"within the hub, asked", GAMESTATE_TOWER_HUB, GAMESTATE_TOWER_HUB, 1, 0, false, true},
        {"within the hub, not asked", GAMESTATE_TOWER_HUB, GAMESTATE_TOWER_HUB, 0, 0, false, false},
        {"a boss fight begun", GAMESTATE_TOWER_HUB, GAMESTATE_PLAINS, 1, -2, false, false},
        {"marked -4", GAMESTATE_TOWER_HUB, GAMESTATE_PLAINS, 1, -4, false, false},
        {"a still start", GAMESTATE_TOWER_HUB, GAMESTATE_PLAINS, 1, -3, false, true},
        {"name code 394", GAMESTATE_TOWER_HUB, GAMESTATE_PLAINS, 1, 0, true, false},
        {"another stage", GAMESTATE_PLAINS, GAMESTATE_TOWER_HUB, 1, 0, false, false},
    };
    const int32_t savedPrevious = qzWorldManager::s_previousState;
    SessionManager& session = *SessionManager::Get();
    slot().uProgressFlags = TowerHubScene::kIntroBit;  // the hub's introduction seen: the seat stays the short one
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qzWorldManager::s_currentState = row.state;
        qzWorldManager::s_previousState = row.previous;
        SessionFields::LocketSeat(session, 0) = row.seat;
        SessionFields::ProgressCheckpoint(session) = row.progress;
        NameCode(394, row.code394);
        VorozerOstrel* reaper = Airborne();
        SetGrounded(reaper, true);
        const qzVec3 start = reaper->GetPosition();
        Enter(reaper, Player::kStateSpawn);
        if (!row.seated) {
            EXPECT_EQ(reaper->GetState(), Player::kStateSpawn);
            EXPECT_FLOAT_EQ(reaper->GetPosition().y, start.y);
            EXPECT_EQ(SessionFields::LocketSeat(session, 0), row.seat);
            continue;
        }
        EXPECT_EQ(reaper->GetState(), VorozerOstrel::kStateLocketSeat);
        EXPECT_TRUE(reaper->IsFacingLeft());
        EXPECT_FLOAT_EQ(reaper->GetPosition().x, start.x - 1.3f);
        EXPECT_FLOAT_EQ(reaper->GetPosition().y, start.y + 4.8f);
        EXPECT_EQ(SessionFields::LocketSeat(session, 0), 0) << "the seat word is spent";
    }
    NameCode(394, false);
    qzWorldManager::s_previousState = savedPrevious;
}

// The victory ends launches and boosts, stands idle, then celebrates: intro, three celebrations, outro, held. On
// the tower's first floor it starts at 0.75 s and goes from the intro straight to the outro.
TEST_F(ReaperScriptedTest, TheVictoryCelebratesInItsStepsAndTheTowersFirstFloorCutsItShort) {
    struct Row {
        int32_t gameState;
        float start;
        std::vector<std::string> steps;
    } const rows[] = {
        {GAMESTATE_PLAINS, 1.5f, {"idle", "celebrateIntro", "celebrate", "celebrateOutro", "celebrateOutroHold"}},
        {GAMESTATE_TOWER_OF_END_1, 0.75f, {"idle", "celebrateIntro", "celebrateOutro", "celebrateOutroHold"}},
    };
    const char* names[] = {"idle", "celebrateIntro", "celebrate", "celebrateOutro", "celebrateOutroHold"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gameState);
        qzWorldManager::s_currentState = row.gameState;
        VorozerOstrel* reaper = Airborne();
        SetGrounded(reaper, true);
        reaper->SetLaunch(1, 20.0f);
        reaper->m_slideBoost = 3.0f;
        reaper->m_railTrickBits = 5;
        Enter(reaper, Player::kStateVictory);
        EXPECT_EQ(reaper->m_launchKind, 0);
        EXPECT_EQ(reaper->m_slideBoost, 0.0f);
        EXPECT_EQ(reaper->m_railTrickBits, 0u);
        std::vector<std::string> seen;
        int celebrateFrames = 0;
        float started = -1.0f;
        for (int i = 0; i < 600; ++i) {
            Frames(reaper, 1);
            for (const char* name : names) {
                if (!reaper->Playing(name)) continue;
                if (seen.empty() || seen.back() != name) seen.emplace_back(name);
                if (started < 0.0f && std::string(name) == "celebrateIntro") started = reaper->GetTimeInState();
            }
            celebrateFrames += reaper->Playing("celebrate");
        }
        EXPECT_EQ(seen, row.steps);
        EXPECT_NEAR(started, row.start, 0.02f);
        // "celebrate" lasts 0.45 s in the kit: three plays.
        if (row.gameState == GAMESTATE_PLAINS) {
            EXPECT_NEAR(float(celebrateFrames) * kFrame, 1.35f, 0.05f);
        }
        EXPECT_EQ(reaper->GetState(), Player::kStateVictory);
    }
}

// On the tower's first floor the intro neither flashes the storm nor shows the reaper by itself: a press spins it
// in, rising and pushed along while the spin's lift runs, and once it stands it strikes its pose.
TEST_F(ReaperScriptedTest, OnTheTowersFirstFloorAPressSpinsTheHiddenReaperInAndItPosesOnTheGround) {
    StartSound();
    qzWorldManager::s_currentState = GAMESTATE_TOWER_OF_END_1;
    auto area = std::make_unique<LightningArea>(m_env, nullptr, qzVec3(), qzVec3(100.0f, 100.0f, 0.0f));
    VorozerOstrel* reaper = Airborne();
    SetGrounded(reaper, true);
    Enter(reaper, 31);
    EXPECT_EQ(m_env->m_reaperIntro, 1) << "the environment knows the reaper waits";
    Enter(reaper, 32);
    EXPECT_EQ(m_env->m_reaperIntro, 1);
    EXPECT_FALSE(reaper->Playing("introIdle"));
    RunTo(reaper, 1.0f);
    EXPECT_EQ(reaper->GetAnim()->m_visible, 0) << "unseen until a press";
    EXPECT_FALSE(area->m_stateMachine.m_requestPending) << "no storm here";
    const float y = reaper->GetPosition().y;
    Frames(reaper, 1, {player_test::kA});
    EXPECT_TRUE(reaper->Playing("spin"));
    EXPECT_EQ(reaper->GetAnim()->m_visible, 1);
    EXPECT_FLOAT_EQ(reaper->GetPosition().y, y - 0.8f);
    EXPECT_EQ(m_sounds->Count(198), 1);
    Frames(reaper, 1);
    EXPECT_GT(reaper->GetVelocity().y, 25.0f) << "the lift starts near 32";
    EXPECT_FLOAT_EQ(reaper->GetBody()->m_extraVelocity.x, 4.0f);
    Frames(reaper, 30);
    EXPECT_EQ(m_sounds->Count(393), 1) << "the lift has run out on the ground: the pose";
    EXPECT_TRUE(reaper->Playing("intro"));
    for (int i = 0; i < 60 && reaper->GetState() == 32; ++i) Frames(reaper, 1);
    EXPECT_EQ(reaper->GetState(), Player::kStateIdle);
    EXPECT_EQ(m_env->m_reaperIntro, 0);
    EXPECT_FALSE(area->m_stateMachine.m_requestPending) << "leaving sends no storm to rest here";
}

}  // namespace vorozer_ostrel_test
