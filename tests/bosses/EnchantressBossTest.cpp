#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "BossFixture.h"
#include "bosses/EnchantressActor.h"
#include "bosses/EnchantressBoss.h"
#include "bosses/EnchantressEnergyBall.h"
#include "bosses/FlameCover.h"
#include "bosses/GigaKestrinBoss.h"
#include "bosses/GigaEnchantressBoss.h"
#include "bosses/GigaPlagueBoss.h"
#include "bosses/PlagueOstrelBoss.h"
#include "bosses/ShieldOstrelGiga.h"
#include "combat/AnimEffect.h"
#include "combat/Projectile.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoTower4Writer.h"
#include "fixture/qzEndingBanks.h"
#include "fixture/qzEssenceBanks.h"
#include "fixture/qzGigaKestrinBanks.h"
#include "fixture/qzLanternBanks.h"
#include "fixture/qzMagicBallBanks.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "fixture/qzRailBanks.h"
#include "fixture/qzEnchantressBanks.h"
#include "cards/ChallengeRunner.h"
#include "objects/AnimTile.h"
#include "objects/BreakBlock.h"
#include "qzNotificationQueue.h"
#include "objects/DirtBlock.h"
#include "objects/PlagueEssence.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqWorld.h"
#include "support/qzUnlockWatch.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzRandom.h"

namespace {
using B = EnchantressBoss;
// The arena's one camera room: 40 wide, its bottom at -24.8; the window sits high in it.
constexpr float kRoomBottom = -24.8f, kRoomTop = -0.8f;
const qzVec3 kWindow(20.0f, -4.0f, 0.0f);
constexpr float kGridX = 0.8f, kGridY = kRoomBottom + 3.2f;
constexpr float kFloorTop = kGridY + 1.6f;  // the top of the top row's blocks
}  // namespace

class EnchantressBossTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::EnchantressBanks()) WriteBank(bank.first, bank.second);
        // The sparkles of her defeat.
        WriteBank(fixture::kDemoSparkleParticleBank, fixture::DemoSparkleParticleBank());
        WriteBank("effects/pickupSparkle.anb", fixture::SparkleBank());
        for (const auto& bank : fixture::EssenceBanks()) WriteBank(bank.first.c_str(), bank.second);
        // The sparkler burst of the alchemist's ending.
        WriteBank(fixture::kSparklerBank, fixture::SparklerRecipe());
        for (const auto& bank : fixture::MagicBallBanks()) WriteBank(bank.first, bank.second);
        // The giant reaper rival her alternate ending wakes.
        WriteBank(fixture::kGrindRailBank, fixture::GrindRailRecipe());
        ASSERT_TRUE(fixture::WriteLanternBanks(m_folder->GetPath()));
        for (const auto& bank : fixture::GigaKestrinBanks()) WriteBank(bank.first, bank.second);
        LoadDialogue({{B::kIntroLine1, "look"}, {"Enc_Blow", "blow"}, {B::kIntroLine2}, {B::kReunionLine, "2"},
                      {B::kReunionDropLine, "3"}, {B::kReunion2Line}, {B::kDefeatLine}, {B::kReunionLine2},
                      {B::kTossLine}, {B::kTossLastLine}, {B::kAcolyteLine}, {B::kLiftLine}});
        Campaign(0);
    }
    void TearDown() override {
        Campaign(0);
        BossFixture::TearDown();
        m_world.reset();  // after the stage, whose environment it made current
    }
    // The room with the window's layers and the two candles; the candles come into view on the first frame.
    void LoadArena(bool candles = true) {
        // Heroes and traces of an earlier arena go with it.
        m_traces.clear();
        m_players.clear();
        std::vector<fixture::LevelNodeDesc> nodes;
        if (candles) {
            for (float x : {14.0f, 26.0f}) {
                nodes.push_back(fixture::InViewNode("candle", OBJECTTYPE_ANIM_TILE, x, -6.0f,
                                                    {{"animResource", fixture::kEnchantressCandleBank},
                                                     {"animSequence", "idle"}}));
            }
        }
        fixture::LevelDesc desc;
        desc.spawnNodes = nodes;
        desc.layers = {{"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(-4.0f, kRoomBottom - 14.0f, 44.0f,
                                                                           kRoomBottom - 9.6f)}},
                       {"cameraRooms", 0, 0x4, {enemy_fixture::Solid(0.0f, kRoomBottom, 40.0f, kRoomTop)}}};
        desc.layers.back().rects[0].roomId = 1;
        m_layerFile = fixture::DemoTower4Layers();
        BuildStage(desc, qzVec3(20.0f, (kRoomBottom + kRoomTop) / 2.0f, 0.0f), &m_layerFile);
        m_env->m_culling = 0;
        Frames(1);
    }
    B* Build(float phaseValue = 0.0f) {
        m_point = MakeKeyedPoint({});
        m_point->m_objectValues[0] = phaseValue;
        auto* boss = new B(m_env.get(), m_point, kWindow);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // Runs the boss from its window to its fight with start pressed at the window.
    B* ToFight(boss_fixture::BossPlayer*& hero) {
        LoadArena();
        hero = AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
        B* boss = Build(1.0f);
        EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 400));
        return boss;
    }
    std::vector<AnimTile*> Candles() const { return Objects<AnimTile>(OBJECTTYPE_ANIM_TILE); }
    // The alchemist's defeat waits for her essence's flight, which a test cuts short.
    static void EndEssenceFlight(B* boss) {
        if (boss->GetState() == B::kStateDefeated && boss->GetEssence()) {
            boss->GetEssence()->RequestState(PlagueEssence::kStateDelayOver);
        }
    }
    bool LayerShown(const char* name) const {
        const int32_t index = m_layers->FindLayer(name);
        return index >= 0 && m_layers->IsLayerVisible(index);
    }

    fixture::LayerFileDesc m_layerFile;
    qzSpawnPoint* m_point = nullptr;
    std::unique_ptr<tqWorld> m_world;  // a test that reads the world's flags makes one before its stage
};

TEST_F(EnchantressBossTest, HerBodyAndFloorFollowTheCampaign) {
    const struct {
        uint32_t campaign;
        bool twoPlayer;
        float health, contact;
        uint32_t blocks;
    } rows[] = {{0, false, 20.0f, 1.0f, 100}, {1, true, 30.0f, 1.0f, 100}, {2, false, 20.0f, 2.0f, 0},
                {3, true, 30.0f, 2.0f, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.campaign);
        Campaign(row.campaign);
        LoadArena(row.campaign < 2);
        m_env->m_bTwoPlayer = row.twoPlayer;
        B* boss = Build();
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.health);
        EXPECT_FLOAT_EQ(boss->m_combat.GetAttackHitInfo().desc.damage, row.contact);
        EXPECT_EQ(boss->m_combat.GetAttackMask(), 0u);
        EXPECT_EQ(boss->m_combat.GetDefenseMask(), 0u);
        EXPECT_EQ(boss->CountBlocks(), row.blocks);
        if (row.blocks == 0) continue;
        // Row r, column c stands 1.6 apart from the grid origin, centred 0.8 above its base.
        for (const auto& [r, c] : {std::pair{0, 0}, std::pair{3, 24}, std::pair{2, 7}}) {
            const qzVec3 at = boss->FloorCell(r, c).block->GetPosition();
            EXPECT_NEAR(at.x, kGridX + 1.6f * float(c), 1e-3f) << r << "," << c;
            EXPECT_NEAR(at.y, kGridY - 1.6f * float(r) + 0.8f, 1e-3f) << r << "," << c;
        }
    }
    HitInfo hit;
    hit.desc.attackKind = B::kIgnoredKind;
    hit.desc.damage = 1.0f;
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    EXPECT_EQ(boss->GetHitResponse(hit), 0u);
    hit.desc.attackKind = 1;
    EXPECT_NE(boss->GetHitResponse(hit), 0u);
}

TEST_F(EnchantressBossTest, EachHitAdvancesAtMostOnePhase) {
    const struct {
        uint32_t campaign;
        std::vector<float> ratios;
        std::vector<uint32_t> phases;
    } rows[] = {
        {0, {0.85f, 0.75f, 0.65f, 0.55f, 0.1f}, {0, 1, 1, 2, 2}},
        {0, {0.5f, 0.4f}, {1, 2}},  // one hit past both lines
        {2, {0.96f, 0.9f, 0.8f, 0.7f}, {0, 1, 1, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.campaign);
        Campaign(row.campaign);
        LoadArena(row.campaign < 2);
        B* boss = Build();
        for (size_t i = 0; i < row.ratios.size(); ++i) {
            boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.ratios[i];
            HitInfo hit;
            hit.desc.damage = 1.0f;
            boss->OnDamaged(hit);
            EXPECT_EQ(boss->m_phase, row.phases[i]) << "at " << row.ratios[i];
        }
    }
}

TEST_F(EnchantressBossTest, AHeroLongBelowTheFloorEndsTheFirstPhase) {
    LoadArena();
    auto* hero = AddBossPlayer(qzVec3(20.0f, kGridY - 9.0f, 0.0f));
    B* boss = Build();
    Frames(int(3.9f * 60.0f));
    EXPECT_EQ(boss->m_phase, 0u);
    Frames(12);
    EXPECT_EQ(boss->m_phase, 1u);
    EXPECT_TRUE(boss->m_phaseChanged);
    // Back on the floor the time ebbs away instead.
    hero->SetPosition(qzVec3(20.0f, kFloorTop, 0.0f));
    const float before = boss->m_belowFloorTime;
    Frames(30);
    EXPECT_LT(boss->m_belowFloorTime, before);
}

TEST_F(EnchantressBossTest, TheFrameCounterStepsTwelveTimesASecond) {
    LoadArena();
    B* boss = Build();
    std::vector<int32_t> frames;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        if (frames.empty() || frames.back() != boss->m_frame) frames.push_back(boss->m_frame);
    }
    // 30 frames at 60 a second are 6 steps of 1/12 s.
    EXPECT_EQ(frames, std::vector<int32_t>({0, 1, 2, 3, 0, 1, 2}));
}

TEST_F(EnchantressBossTest, ThePhaseValueSkipsTheDialogueOrTheWholeScene) {
    LoadArena();
    AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    B* boss = Build(1.0f);
    auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateReady; }, 200));
    EXPECT_EQ(trace.From(B::kStateWindow), std::vector<int32_t>({B::kStateWindow, B::kStateWalkIn, B::kStateReady}));
    ASSERT_GE(trace.times.size(), 3u);
    const size_t n = trace.times.size();
    EXPECT_NEAR(trace.times[n - 1] - trace.times[n - 2], 1.0f, 0.05f);

    LoadArena();
    AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    boss = Build(2.0f);
    EXPECT_EQ(boss->CountBlocks(), 0u);
    EXPECT_FALSE(LayerShown("stainedGlass"));
    auto& retry = Trace(boss);
    Frames(20);
    // Beaten before: the pillars stand, the companion waits and the giant takes over at once.
    EXPECT_EQ(retry.From(B::kStateWindow), std::vector<int32_t>({B::kStateWindow, B::kStateHandOver, B::kStateHandedOver}));
    EXPECT_EQ(Live<GigaPillar>().size(), 9u);
    EXPECT_EQ(Live<ShieldOstrelGiga>().size(), 1u);
    EXPECT_EQ(Live<GigaEnchantressBoss>().size(), 1u);
}

// A challenge's definition starts her at its boss value when it names one, the node's own value otherwise.
TEST_F(EnchantressBossTest, AChallengesBossValueIsHerStartingPhase) {
    m_stageMode = kGameStateMode_Challenge;
    const uint8_t notify = qzNotificationQueue::Exists() ? qzNotificationQueue::Get()->m_enabled : 1;
    for (const float value : {0.0f, 2.0f}) {
        SCOPED_TRACE(value);
        LoadArena();
        ChallengeRunner* runner = tqEnv::FindChallengeRunner(m_env.get());
        ASSERT_NE(runner, nullptr);
        runner->m_bossValue = value;
        B* boss = Build(0.0f);
        EXPECT_FLOAT_EQ(m_point->m_objectValues[0], value);
        EXPECT_EQ(boss->CountBlocks() == 0u, value == 2.0f) << "beaten before: no floor";
    }
    // The stage's definition turns achievements off until the title's refresh.
    if (qzNotificationQueue::Exists()) qzNotificationQueue::Get()->m_enabled = notify;
}

// Her defeat in the armoured hero's campaign, to the giant's hand-over. The companion is either caught by a hero
// standing under her or lands first, and then the nearest hero walks over and the other first line plays.
TEST_F(EnchantressBossTest, HerDefeatFreesTheCompanionAndHandsOverToTheGiant) {
    const struct {
        bool heroUnder;
        const char* cue;  // the cue of the reunion line that plays
    } rows[] = {{true, "2"}, {false, "3"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heroUnder);
        boss_fixture::BossPlayer* hero = nullptr;
        B* boss = ToFight(hero);
        ASSERT_EQ(boss->CountBlocks(), 100u);
        auto& trace = Trace(boss);
        boss->RequestState(B::kStateDefeated);
        Frames(1);
        // Her blocks are the level's now, and the giant pillars rise.
        EXPECT_EQ(boss->CountBlocks(), 0u);
        EXPECT_GE(Live<DirtBlock>().size(), 100u);
        EXPECT_EQ(Live<GigaPillar>().size(), 9u);
        EXPECT_EQ(m_env->m_bossDefeated, 1);
        EXPECT_EQ(boss->GetHitResponse(HitInfo()), 0u);
        // The HUD stays for her fall's first 0.2 s, goes for the scene and comes back as the companion falls.
        EXPECT_EQ(hero->m_hudDisplay, 1);

        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCracks; }, 60 * 10));
        EXPECT_EQ(hero->m_hudDisplay, 0);
        // The window cracks 2.5 s into the state, then again 1.25 s and 2.6 s later.
        Frames(int(2.45f * 60.0f));
        EXPECT_FALSE(LayerShown("stainedGlassCrack1"));
        Frames(6);
        EXPECT_TRUE(LayerShown("stainedGlassCrack1"));
        Frames(int(1.25f * 60.0f));
        EXPECT_FALSE(LayerShown("stainedGlassCrack1"));
        EXPECT_TRUE(LayerShown("stainedGlassCrack2"));

        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCatchWait; }, 60 * 15));
        EXPECT_EQ(hero->m_hudDisplay, 1);
        auto* companion = ShieldOstrelGiga::s_pInstance;
        ASSERT_NE(companion, nullptr);
        EXPECT_FALSE(boss->m_pAnim->m_visible);
        // The fixture's heroes do not fall: a hero stands where the test puts it.
        const qzVec3 at = companion->GetPosition();
        if (row.heroUnder) {
            // On the top of the pillar under her.
            GigaPillar* under = nullptr;
            for (GigaPillar* pillar : Live<GigaPillar>()) {
                if (!under || std::fabs(pillar->GetPosition().x - at.x) < std::fabs(under->GetPosition().x - at.x)) under = pillar;
            }
            ASSERT_NE(under, nullptr);
            hero->PlaceAt(under->GetTopPosition() + qzVec3(0.0f, 0.01f, 0.0f));
        } else {
            hero->PlaceAt(qzVec3(at.x - 10.0f, hero->GetPosition().y, 0.0f));
            ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWalkToCompanion; }, 60 * 20));
            Frames(2);
            EXPECT_TRUE(hero->HasForced(Player::kForcedRight));
            EXPECT_FALSE(hero->InputOn());
            hero->PlaceAt(companion->GetPosition());
        }
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCaught; }, 60 * 20));
        EXPECT_EQ(boss->m_dropped, !row.heroUnder);
        EXPECT_EQ(boss->m_catcher.Get(), hero);
        EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
        // The caught state waits for the heroes to land, which the fixture's heroes never do.
        boss->RequestState(B::kStateReunion);
        bool cued = false;
        ASSERT_TRUE(RunUntil(
            [&] {
                cued = cued || DialogueManager::Get().HasTrigger(row.cue);
                if (Talking()) DialogueManager::Get().SkipToEnd();
                return boss->GetState() == B::kStateHandedOver;
            },
            60 * 10));
        EXPECT_TRUE(cued);
        EXPECT_EQ(trace.From(B::kStateQuake), std::vector<int32_t>({B::kStateQuake, B::kStateReunion2, B::kStateHandOver,
                                                                     B::kStateHandedOver}));
        EXPECT_EQ(Live<GigaEnchantressBoss>().size(), 1u);
        EXPECT_EQ(m_env->m_bossDefeated, 0);
        EXPECT_FLOAT_EQ(m_point->m_objectValues[0], 2.0f);
    }
}

// In a challenge the defeat goes to the window cracks with the camera left where it is, in the EX campaigns too;
// outside a challenge those campaigns go to their own ending.
TEST_F(EnchantressBossTest, InAChallengeTheDefeatGoesToTheCracksWithoutMovingTheCamera) {
    const struct {
        uint32_t campaign;
        int32_t mode;
        std::vector<int32_t> states;
    } rows[] = {{0, 3, {B::kStateDefeated, B::kStateCracks, B::kStateJewel}},
                {2, 3, {B::kStateDefeated, B::kStateCracks, B::kStateJewel}},
                {3, 3, {B::kStateDefeated, B::kStateCracks, B::kStateJewel}},
                {2, 0, {B::kStateDefeated, B::kStateDefeatFloat}},
                {3, 0, {B::kStateDefeated, B::kStateDefeatFloat}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.campaign << " " << row.mode);
        Campaign(row.campaign);
        boss_fixture::BossPlayer* hero = nullptr;
        B* boss = ToFight(hero);
        m_env->m_mode = row.mode;
        const qzVec3 camera = m_env->m_camera->GetTarget();
        auto& trace = Trace(boss);
        boss->RequestState(B::kStateDefeated);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == row.states.back(); }, 60 * 15));
        EXPECT_EQ(trace.From(B::kStateDefeated), row.states);
        // A challenge's hero plays on through the cracks, and the EX ending's float shows the HUD again.
        EXPECT_EQ(hero->m_hudDisplay, 1);
        if (row.mode == 3) {
            EXPECT_NEAR(m_env->m_camera->GetTarget().y, camera.y, 1e-3f);
        }
    }
}

// The window's first crack comes 2.5 s into the cracks after her fall, but 0.1 s after them when her defeat's words
// came first (the alchemist's campaign).
TEST_F(EnchantressBossTest, TheFirstCrackComesSoonerAfterHerDefeatsWords) {
    const struct {
        uint32_t campaign;
        int32_t from;
        float crack;  // seconds into the cracks
    } rows[] = {{0, B::kStateDefeated, 2.5f}, {1, B::kStateDefeatTalk, 0.1f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.campaign);
        Campaign(row.campaign);
        boss_fixture::BossPlayer* hero = nullptr;
        B* boss = ToFight(hero);
        boss->RequestState(B::kStateDefeated);
        ASSERT_TRUE(RunUntil(
            [&] {
                EndEssenceFlight(boss);
                if (Talking()) DialogueManager::Get().SkipToEnd();
                return boss->GetState() == B::kStateCracks;
            },
            60 * 30))
            << boss->GetState();
        EXPECT_EQ(boss->m_stateMachine.GetPreviousState(), row.from);
        int frames = 0;
        while (!LayerShown("stainedGlassCrack1") && frames < 60 * 4) {
            Frames(1);
            ++frames;
        }
        EXPECT_NEAR(float(frames) / 60.0f, row.crack, 1.5f / 60.0f);
        boss->Kill();
        Frames(1);
    }
}

// A hero who fell through her broken floor is stood back on the arena as the companion falls (the armoured hero's
// ending, state 42) or as she floats up (the reaper's, 37); one still up on the arena is left where he stands.
TEST_F(EnchantressBossTest, AHeroFallenBelowTheArenaIsStoodBackOnIt) {
    const struct {
        uint32_t campaign;
        float below;  // under the arena's bottom as the defeat starts
        int32_t state;
        float standsAt;  // above the arena's bottom afterwards
    } rows[] = {{0, 6.0f, B::kStateCompanionFall, 1.6f + 0.00075f},
                {0, 4.0f, B::kStateCompanionFall, -4.0f},
                {2, 6.0f, B::kStateDefeatFloat, 6.4f + 0.00075f},
                {2, -4.0f, B::kStateDefeatFloat, 6.4f + 0.00075f},
                {2, -5.0f, B::kStateDefeatFloat, 5.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.campaign << " " << row.below);
        Campaign(row.campaign);
        boss_fixture::BossPlayer* hero = nullptr;
        B* boss = ToFight(hero);
        const float bottom = boss->m_arenaBox.GetMin().y;
        const float x = hero->GetPosition().x;
        hero->PlaceAt(qzVec3(x, bottom - row.below, 0.0f));
        boss->RequestState(B::kStateDefeated);
        ASSERT_TRUE(RunUntil(
            [&] {
                if (Talking()) DialogueManager::Get().SkipToEnd();
                return boss->GetState() == row.state;
            },
            60 * 40))
            << boss->GetState();
        EXPECT_NEAR(hero->GetPosition().y, bottom + row.standsAt, 1e-3f);
        EXPECT_NEAR(hero->GetPosition().x, x, 1e-3f);
        boss->Kill();
        Frames(1);
    }
}

// The reaper's and crowned hero's ending: she floats up, calls her acolyte, raises the flame row, strikes and
// wakes the giant far below, the world slowed only for the strike's first 0.45 s.
TEST_F(EnchantressBossTest, TheAltEndingRaisesTheFlameRowStrikesAndWakesTheGiantBelow) {
    for (uint32_t campaign : {2u, 3u}) {
        SCOPED_TRACE(campaign);
        Campaign(campaign);
        boss_fixture::BossPlayer* hero = nullptr;
        B* boss = ToFight(hero);
        // The camera target she holds from her fight's start, which the strike's pan ends below.
        const qzVec3 fightCamera = m_env->m_camera->GetTarget();
        // One of the stage's blocks, which the aftermath throws.
        qzSpawnPoint* blockPoint = MakeKeyedPoint({{"LAYER", "PF"}});
        auto* block = new BreakBlock(m_env.get(), blockPoint,
                                     qzVec3(fixture::OutdoorTileX(152), fixture::body_grid::RowCentreY(11), 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), block);
        ASSERT_FALSE(block->IsDead()) << "the block took its tile";
        auto& trace = Trace(boss);
        boss->RequestState(B::kStateDefeated);
        std::vector<float> covers;
        ASSERT_TRUE(RunUntil([&] {
            if (Talking()) DialogueManager::Get().SkipToEnd();
            if (boss->GetState() == B::kStateLiftTalk && covers.empty()) {
                for (int32_t i = 0; i < boss->m_flameCount; ++i) {
                    if (const qzEntity* cover = boss->m_flameCovers[i].Get()) covers.push_back(cover->GetPosition().x);
                }
            }
            return boss->GetState() == B::kStateStrike;
        }, 60 * 60));
        EXPECT_EQ(trace.From(B::kStateDefeated),
                  (std::vector<int32_t>{B::kStateDefeated, B::kStateDefeatFloat, B::kStateFloatSettle,
                                        B::kStateAcolyteCalled, B::kStateAcolyteTalk, B::kStateLift, B::kStateLiftTalk,
                                        B::kStateLiftBlow, B::kStateStrike}));
        ASSERT_EQ(covers.size(), 9u);
        const float left = boss->m_arenaBox.GetMin().x;
        for (size_t i = 0; i < covers.size(); ++i) EXPECT_NEAR(covers[i], left + 25.6f + 1.6f * float(i), 1e-3f) << i;
        EXPECT_EQ(boss->m_darkAcolyte.Get(), nullptr) << "struck down";
        ASSERT_NE(GigaKestrinBoss::s_instance, nullptr);
        EXPECT_TRUE(GigaKestrinBoss::s_instance->m_rising) << "a first run gets the full rise";
        const qzVec3 heroAt = hero->GetPosition();
        EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.3f);
        EXPECT_NEAR(boss->m_cameraTo.x, fightCamera.x, 1e-3f);
        EXPECT_NEAR(boss->m_cameraTo.y, fightCamera.y - 108.8f, 1e-3f);
        const auto strikeTime = [&] { return boss->m_stateMachine.GetStateTime(); };
        ASSERT_TRUE(RunUntil([&] { return strikeTime() > 0.42f; }, 300));
        EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.3f) << "still inside the first 0.45 s";
        ASSERT_TRUE(RunUntil([&] { return strikeTime() > 0.47f; }, 300));
        EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
        // The throw draws its x, then its y, as two successive values of the generator, seeded on the frame that
        // throws (the frame's sounds and shakes may draw before it).
        ASSERT_TRUE(RunUntil([&] { return strikeTime() + 1.0f / 60.0f > 0.5f; }, 10));
        const qzRandom saved = g_random;
        g_random.Seed(183);
        Frames(1);
        g_random = saved;
        EXPECT_EQ(block->m_cullMode, 5);
        EXPECT_NE(block->GetState(), BreakBlock::kState_Resting) << "thrown";
        int32_t drawsBefore = -1;
        qzRandom byHand(183);
        for (int32_t i = 0; i < 64 && drawsBefore < 0; ++i) {
            qzRandom pair = byHand;
            const float vx = pair.Range(-20.0f, 20.0f);
            const float vy = pair.Range(10.0f, 40.0f);
            // Its y has taken one frame's fall since.
            if (vx == block->m_velocity.x && std::fabs(vy - block->m_velocity.y) < 1.5f) drawsBefore = i;
            byHand.Next();
        }
        EXPECT_GE(drawsBefore, 0) << "thrown at " << block->m_velocity.x << ", " << block->m_velocity.y;
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateHandOverReaper; }, 60 * 6));
        EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
        EXPECT_NEAR(hero->GetPosition().y, heroAt.y, 1.0f) << "the heroes stay in the arena, not sent to the giant";
        GigaKestrinBoss::s_instance->Kill();
        boss->Kill();
        Frames(2);
    }
}

// In the EX mode her fight start marks the session's tracker "no hero hurt since"; beaten with it still set, she
// unlocks the unhurt achievement. A hurt hero clears it, and the normal mode never unlocks it.
TEST_F(EnchantressBossTest, AnExFightWonUnhurtUnlocksItsAchievement) {
    const struct {
        uint32_t campaign;
        bool hurt;
        bool unlocked;
    } kCases[] = {{2u, false, true}, {3u, false, true}, {2u, true, false}, {0u, false, false}};
    SessionManager* session = SessionManager::GetIfExists();
    ASSERT_NE(session, nullptr);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "campaign " << c.campaign << (c.hurt ? ", hurt" : ""));
        qzUnlockWatch watch(80);
        Campaign(c.campaign);
        SessionFields::BossTracker(*session, B::kUnhurtTracker) = 0;  // stale from an earlier fight
        boss_fixture::BossPlayer* hero = nullptr;
        B* boss = ToFight(hero);
        EXPECT_EQ(SessionFields::BossTracker(*session, B::kUnhurtTracker), c.campaign >= 2 ? 1 : 0);
        if (c.hurt) SessionFields::BossTracker(*session, B::kUnhurtTracker) = 0;
        if (c.campaign < 2) SessionFields::BossTracker(*session, B::kUnhurtTracker) = 1;
        boss->RequestState(B::kStateDefeated);
        Frames(2);
        const std::vector<uint32_t>& unlocked = qzUnlockWatch::Unlocked();
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), uint32_t(B::kAchievementUnhurt)), c.unlocked ? 1 : 0);
        boss->Kill();
        Frames(2);
    }
}

// A retry in the reaper's campaign goes from the window straight to the giant, risen, the heroes beside it; she
// stays hidden through its whole chase, comes down when it turns for its outro and brings out the locket at its
// request.
TEST_F(EnchantressBossTest, TheReapersRetryWakesTheGiantRisenAndTheLocketDrawsItsSparks) {
    Campaign(2);
    LoadArena();
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    B* boss = Build(2.0f);
    auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateHandOverReaper; }, 120));
    GigaKestrinBoss* giant = GigaKestrinBoss::s_instance;
    ASSERT_NE(giant, nullptr);
    EXPECT_FALSE(giant->m_rising) << "spawned with its flag";
    const qzVec3 centre = m_env->m_camera->GetOverrideBounds().m_centre;
    EXPECT_NEAR(hero->GetPosition().x, centre.x - 6.4f, 1.0f);
    EXPECT_LT(hero->GetPosition().y, kRoomBottom - 50.0f) << "teleported far below";
    // The giant poses (its state 17) and chases: she waits hidden, however long that takes.
    for (int32_t f = 0; f < 120; ++f) {
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateHandOverReaper) << "frame " << f << ", giant in " << giant->GetState();
        EXPECT_FALSE(boss->m_pAnim->m_visible);
    }
    EXPECT_EQ(giant->GetState(), GigaKestrinBoss::kStateIntroPose);
    giant->RequestState(GigaKestrinBoss::kStateOutroTurn);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateGiantRisen; }, 3));
    EXPECT_EQ(trace.From(B::kStateWindow),
              (std::vector<int32_t>{B::kStateWindow, B::kStateHandOverReaper, B::kStateGiantRisen}));
    EXPECT_TRUE(boss->m_pAnim->m_visible);
    EXPECT_NEAR(boss->GetPosition().x, giant->m_arenaBox.m_centre.x - 12.8f, 0.5f);
    // The rest drives her by hand: the giant's own outro would ask for her locket.
    giant->Kill();
    Frames(1);
    boss->RequestState(B::kStateLocket);
    Frames(2);
    ASSERT_NE(boss->m_locket, nullptr);
    boss->RequestState(B::kStateLocketSparks);
    int32_t most = 0;
    for (int32_t f = 0; f < 60 * 4; ++f) {
        Frames(1);
        int32_t live = 0;
        for (const qzEntityRef& spark : boss->m_sparks) live += spark.Get() ? 1 : 0;
        most = std::max(most, live);
    }
    EXPECT_GT(most, 0);
    EXPECT_LT(most, 12) << "sparks reach the locket and go";
    // With every slot taken the new spark is dropped: the table neither grows nor ends the game.
    for (qzEntityRef& slot : boss->m_sparks) {
        if (qzEntity* spark = slot.Get()) spark->Kill();
        auto* far = new qzEntity(m_env.get(), nullptr);
        far->SetPosition(boss->GetPosition() + qzVec3(5000.0f, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), far);
        qzEntityRef::Set(&slot, far);
    }
    Frames(1);
    const size_t effects = Live<AnimEffect>().size();
    Frames(60);
    int32_t live = 0;
    for (const qzEntityRef& spark : boss->m_sparks) live += spark.Get() ? 1 : 0;
    EXPECT_EQ(live, B::kSparkSlots);
    EXPECT_LE(Live<AnimEffect>().size(), effects) << "no spark beyond the table";
    EXPECT_TRUE(boss->m_sparkTableFullLogged);
    boss->RequestState(B::kStateLocketReturn);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateEndLaugh; }, 60 * 3));
    EXPECT_FALSE(boss->m_locket->m_visible);
}

// A challenge's retry goes to the giant at once: the pause is held from the hand-over's start and given back
// 2.75 s into it.
TEST_F(EnchantressBossTest, AChallengesRetryHoldsThePauseUntilTheGiantIsUnderWay) {
    Campaign(2);
    m_stageMode = kGameStateMode_Challenge;
    const uint8_t notify = qzNotificationQueue::Exists() ? qzNotificationQueue::Get()->m_enabled : 1;
    {
        // The world comes first: the stage's environment becomes the current one when it is built.
        m_world = std::make_unique<tqWorld>(nullptr, 0);
        tqWorld* world = m_world.get();
        LoadArena();
        ChallengeRunner* runner = tqEnv::FindChallengeRunner(m_env.get());
        ASSERT_NE(runner, nullptr);
        runner->m_bossValue = 2.0f;
        Campaign(2);  // the world and the challenge chose their hero
        AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
        B* boss = Build(2.0f);
        ASSERT_TRUE(world->m_bPauseAllowed);
        const bool handedOver = RunUntil([&] { return boss->GetState() == B::kStateHandOverReaper; }, 120);
        EXPECT_TRUE(handedOver) << "in " << boss->GetState();
        EXPECT_FALSE(world->m_bPauseAllowed);
        ASSERT_TRUE(RunUntil([&] { return boss->m_stateMachine.GetStateTime() > 2.7f; }, 60 * 3));
        EXPECT_FALSE(world->m_bPauseAllowed);
        ASSERT_TRUE(RunUntil([&] { return boss->m_stateMachine.GetStateTime() > 2.8f; }, 10));
        EXPECT_TRUE(world->m_bPauseAllowed);
    }
    // The stage's definition turns achievements off until the title's refresh.
    if (qzNotificationQueue::Exists()) qzNotificationQueue::Get()->m_enabled = notify;
}

// The giant's ending with her alive: the outro line sends her to her locket, the giant waits while she lifts it and
// goes on one second after its sparks begin; its redemption sends the locket back and the stage ends.
TEST_F(EnchantressBossTest, TheGiantsEndingWaitsForHerLocketsSparksAndReachesTheStageEnd) {
    using G = GigaKestrinBoss;
    Campaign(2);
    LoadArena();
    AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    B* boss = Build(2.0f);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateHandOverReaper; }, 120));
    G* giant = G::s_instance;
    ASSERT_NE(giant, nullptr);
    giant->m_chaseEnded = true;
    giant->RequestState(G::kStateOutroTurn);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateGiantRisen; }, 3)) << "its outro turn calls her";
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == G::kStateOutroWait; }, 60 * 5));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateLocket; }, 5));
    int32_t lifting = 0;
    while (boss->GetState() == B::kStateLocket && lifting < 60 * 5) {
        EXPECT_EQ(giant->GetState(), G::kStateOutroWait) << "waits while she lifts the locket";
        Frames(1);
        ++lifting;
    }
    ASSERT_EQ(boss->GetState(), B::kStateLocketSparks);
    int32_t sparking = 0;
    while (giant->GetState() == G::kStateOutroWait && sparking < 60 * 5) {
        Frames(1);
        ++sparking;
    }
    EXPECT_EQ(giant->GetState(), G::kStateOutroStun);
    EXPECT_NEAR(sparking, 60, 3) << "one second of sparks";
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == G::kStateRedemption; }, 60 * 10));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateEndLaugh; }, 60 * 3)) << "the locket goes back";
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == G::kStateStageEnd; }, 60 * 40));
    EXPECT_TRUE(m_env->m_bStageCompleteRequest);
    giant->Kill();
}

// The alchemist's campaign: her essence and the eight others ring the hero, are tossed while the last lines run
// (the actors end each line after 4.0 s and 1.7 s), are all gone 1.5 s into the white-out, and the rival's
// encounter begins.
TEST_F(EnchantressBossTest, TheAlchemistsEndingTossesTheEssencesAndHandsTheTowerToTheRival) {
    Campaign(1);
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    auto& trace = Trace(boss);
    boss->RequestState(B::kStateDefeated);
    ASSERT_TRUE(RunUntil(
        [&] {
            EndEssenceFlight(boss);
            if (boss->GetState() != B::kStateOrbToss && boss->GetState() != B::kStateOrbTossLast && Talking()) {
                DialogueManager::Get().SkipToEnd();
            }
            return boss->GetState() == B::kStateOrbToss;
        },
        60 * 60))
        << boss->GetState();
    int32_t orbs = 0;
    for (PlagueEssence* orb : Live<PlagueEssence>()) orbs += orb->m_sourceType != 0 ? 1 : 0;
    EXPECT_EQ(orbs, 8);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWhiteOut; }, 60 * 10));
    const std::vector<int32_t> from = trace.From(B::kStateOrbToss);
    ASSERT_GE(from.size(), 3u);
    const size_t n = trace.times.size();
    EXPECT_NEAR(trace.times[n - 2] - trace.times[n - 3], 4.0f, 0.1f);
    EXPECT_NEAR(trace.times[n - 1] - trace.times[n - 2], 1.7f, 0.1f);
    // No toss after the last line's state: every orb heads for the hero's ring until they all go.
    int tossed = 0;
    for (int i = 0; i < int(1.45f * 60.0f); ++i) {
        Frames(1);
        for (PlagueEssence* orb : Live<PlagueEssence>()) tossed += orb->GetState() == 18 ? 1 : 0;
    }
    EXPECT_EQ(tossed, 0);
    EXPECT_TRUE(Live<PlagueEssence>().size() > 0);
    Frames(6);
    EXPECT_TRUE(Live<PlagueEssence>().empty());
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateHandOverAlchemist; }, 60 * 2));
    const std::vector<PlagueOstrelBoss*> rivals = Live<PlagueOstrelBoss>();
    ASSERT_EQ(rivals.size(), 1u);
    EXPECT_TRUE(rivals[0]->m_bIntroStarted || rivals[0]->GetState() == PlagueOstrelBoss::kStateIntro);
    EXPECT_FALSE(rivals[0]->m_bSkipIntro);
    EXPECT_FLOAT_EQ(m_point->m_objectValues[0], 2.0f);
}

// The round-table guest jumps in, falls, lands and stands as a talking figure turned to the heroes.
TEST_F(EnchantressBossTest, AsTheRoundTableGuestSheJumpsInLandsAndTalks) {
    LoadArena();
    AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    B* boss = Build();
    // She comes in from the room's left edge and lands in it.
    boss->m_pBody->SetPosition(qzVec3(2.0f, -4.0f, 0.0f));
    auto& trace = Trace(boss);
    boss->RequestState(B::kStateGuest);
    Frames(2);
    EXPECT_GT(boss->m_pBody->AsCharacter()->GetVelocity().x, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateGuestTalk; }, 60 * 10)) << boss->GetState();
    EXPECT_EQ(trace.From(B::kStateGuest),
              std::vector<int32_t>({B::kStateGuest, B::kStateGuestJump, B::kStateGuestFall, B::kStateGuestTalk}));
    const auto* talk = boss->FindComponent<NPCTalkComponent>();
    ASSERT_NE(talk, nullptr);
    ASSERT_NE(talk->GetOverrideKey(), nullptr);
    EXPECT_STREQ(talk->GetOverrideKey(), B::kGuestLine);
    Frames(2);
    EXPECT_TRUE(boss->IsFacingLeft()) << "the hero stands to her left";
}

// The alchemist's campaign: a later try goes straight to the dark tower; with 2.0 its rival's fight begins there,
// with 3.0 the giant alchemist comes instead.
TEST_F(EnchantressBossTest, TheAlchemistsRetryBeginsTheRivalOrTheGiant) {
    Campaign(1);
    for (float phase : {2.0f, 3.0f}) {
        SCOPED_TRACE(phase);
        LoadArena();
        AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
        B* boss = Build(phase);
        auto& trace = Trace(boss);
        Frames(20);
        const std::vector<PlagueOstrelBoss*> rivals = Live<PlagueOstrelBoss>();
        if (phase < 3.0f) {
            EXPECT_EQ(trace.From(B::kStateWindow), std::vector<int32_t>({B::kStateWindow, B::kStateHandOverAlchemist}));
            ASSERT_EQ(rivals.size(), 1u);
            EXPECT_TRUE(rivals[0]->m_bIntroStarted);
            EXPECT_TRUE(rivals[0]->m_bSkipIntro);
            EXPECT_TRUE(Live<GigaPlagueBoss>().empty());
        } else {
            EXPECT_EQ(trace.From(B::kStateWindow),
                      std::vector<int32_t>({B::kStateWindow, B::kStateHandOverAlchemist, B::kStateGiantAlchemist}));
            EXPECT_TRUE(rivals.empty());
            EXPECT_EQ(Live<GigaPlagueBoss>().size(), 1u);
        }
    }
}

TEST_F(EnchantressBossTest, StartAnywhereInTheWindowSceneGoesToTheFightsOpening) {
    for (int32_t state : {B::kStatePan, B::kStateLook, B::kStateBlow, B::kStateFloatDown, B::kStateSpeak}) {
        SCOPED_TRACE(state);
        LoadArena();
        AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
        B* boss = Build();
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStatePan; }, 200));
        boss->m_stateMachine.RequestState(state);
        Frames(2);
        ASSERT_EQ(boss->GetState(), state);
        Press({kPadStart});
        Press({});
        EXPECT_EQ(boss->GetState(), B::kStateReady);
        Frames(50);
        for (AnimTile* candle : Candles()) EXPECT_TRUE(candle->m_pAnim->IsSequence("off"));
        EXPECT_EQ(BoundBossHealth(), nullptr);
        Frames(20);
        EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health);
    }
}

TEST_F(EnchantressBossTest, TheCuesTurnHerAndBlowTheCandlesOnce) {
    LoadArena();
    AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    B* boss = Build();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateLook; }, 600));
    Frames(2);
    EXPECT_TRUE(boss->m_pAnim->IsSequence("windowSitting"));
    EXPECT_EQ(boss->GetState(), B::kStateLook);

    // Her first line cueing the candles instead.
    DialogueManager::Get().Close();
    LoadDialogue({{B::kIntroLine1, "blow"}, {B::kIntroLine2}});
    LoadArena();
    AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    boss = Build();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateBlow; }, 600));
    for (AnimTile* candle : Candles()) EXPECT_TRUE(candle->m_pAnim->IsSequence("idle"));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateBlow; }, 400));
    EXPECT_EQ(Plays(B::kSoundBlown), 1);
    for (AnimTile* candle : Candles()) EXPECT_FALSE(candle->m_pAnim->IsSequence("idle"));
}

TEST_F(EnchantressBossTest, TheExModeHasNoCandlesNoPanAndNoFloor) {
    Campaign(2);
    LoadArena(false);
    AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    B* boss = Build();
    auto& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateLook; }, 200));
    EXPECT_EQ(trace.From(B::kStateWindow),
              std::vector<int32_t>({B::kStateWindow, B::kStateWalkInEx, B::kStatePan, B::kStateLook}));
    const size_t n = trace.times.size();
    ASSERT_GE(n, 4u);
    EXPECT_LT(trace.times[n - 1] - trace.times[n - 2], 0.05f);
}

TEST_F(EnchantressBossTest, TheFightStartArmsHerAndTheFloor) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    EXPECT_FLOAT_EQ(m_point->m_objectValues[0], 1.0f);
    EXPECT_EQ(boss->m_combat.GetAttackMask(), 1u);
    EXPECT_EQ(boss->m_combat.GetDefenseMask(), 2u);
    // Her touch in state 1 pushes by its own direction, not away from her.
    EXPECT_EQ(boss->m_combat.GetAttackHitInfo().desc.flags, 0u);
    EXPECT_EQ(boss->FloorCell(0, 12).block->m_combat.GetDefenseMask(), 4u);
    EXPECT_FALSE(LayerShown("PF"));
    EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health);
}

TEST_F(EnchantressBossTest, TheFirstAttackOfAPhaseStartsAtOnceAndLaterOnesWait) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    // Phase 0: N = 0 at once, then 1 s, but 3 s after every fourth and none when N % 3 = 2 and N & 3 = 0.
    const struct {
        uint32_t n;
        float wait;
    } rows[] = {{0, 0.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 3.0f}, {8, 0.0f}, {12, 3.0f}};
    for (const auto& row : rows) {
        boss->m_stateMachine.RequestState(B::kStateMove);
        boss->m_to = boss->GetPosition();
        Frames(1);
        boss->m_attackCount = row.n;
        boss->m_stateMachine.RequestState(B::kStateIdle);
        Frames(1);
        EXPECT_FLOAT_EQ(boss->m_waitTime, row.wait) << "N = " << row.n;
        const bool picked = boss->RequestedState() != B::kStateIdle;
        EXPECT_EQ(picked, row.wait == 0.0f) << "N = " << row.n;
    }
    // EX, last phase, its first idle above the centre: the aimed shot, waiting the upper half's 6 s.
    boss->Kill();
    Frames(1);
    Campaign(2);
    boss = ToFight(hero);
    boss->m_phase = 4;
    boss->m_stateMachine.RequestState(B::kStateMove);
    boss->m_to = boss->GetPosition();
    Frames(1);
    const qzVec3 above = boss->m_arenaBox.m_centre + qzVec3(0.0f, 5.0f, 0.0f);
    boss->m_pBody->SetPosition(above);
    boss->SetPosition(above);
    boss->m_attackCount = 0;
    boss->m_stateMachine.RequestState(B::kStateIdle);
    Frames(1);
    EXPECT_EQ(boss->RequestedState(), B::kStateShotIntro);
    EXPECT_NEAR(boss->m_waitTime, 6.0f, 2.0f / 60.0f);
    EXPECT_FLOAT_EQ(boss->m_aimTime, 0.5f);
}

TEST_F(EnchantressBossTest, ThePickersFollowTheirTables) {
    const struct {
        uint32_t campaign, phase;
        std::vector<int32_t> picks;
    } rows[] = {
        {0, 0, {0, 1, 2, 0, 1, 2}},
        {0, 1, {5, 5, 5, 2, 5, 5, 5, 2}},
        {0, 2, {7, 6, 3, 3, 7, 6, 3, 3}},
        {2, 0, {0, 6, 1, 6}},
        {2, 1, {3, 3, 5, 3}},
        {2, 2, {7, 6, 7, 9, 7, 6, 7, 6}},
        {2, 3, {11, 7, 10, 12}},
        {2, 4, {7, 6, 3, 3}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "campaign " << row.campaign << " phase " << row.phase);
        Campaign(row.campaign);
        LoadArena(row.campaign < 2);
        AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
        B* boss = Build();
        boss->m_phase = row.phase;
        std::vector<int32_t> picks;
        for (uint32_t n = 0; n < row.picks.size(); ++n) {
            boss->m_attackCount = n;
            // Left over from the idle that chose: an aimed shot's timers, which every choice clears.
            boss->m_waitTime = boss->m_aimTime = 0.5f;
            const int32_t state = row.campaign >= 2 ? boss->ChooseAttackEx() : boss->ChooseAttack();
            picks.push_back(boss->m_blockPattern);
            EXPECT_EQ(boss->m_attackCount, n + 1);
            EXPECT_EQ(boss->m_waitTime, 0.0f) << "n " << n;
            EXPECT_EQ(boss->m_aimTime, 0.0f) << "n " << n;
            // Volleys (0, 1, 5, 6), block casts and the dash series.
            const int32_t pick = boss->m_blockPattern;
            const int32_t expected = pick == 7 ? B::kStateDashIntro
                                     : (pick <= 1 || pick == 5 || pick == 6) ? B::kStateShotIntro
                                                                             : B::kStateCastIntro;
            EXPECT_EQ(state, expected) << "pick " << pick;
        }
        EXPECT_EQ(picks, row.picks);
    }
    // EX, phase 2 below half health with blocks still rising: a block waiting under the floor goes up at once.
    Campaign(2);
    LoadArena(false);
    AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    B* boss = Build();
    boss->RaiseBlockColumn(3, 0, 1, 8.0f, 0.0f, false);
    B::BlockCell& cell = boss->m_risingCells[0][3];
    ASSERT_NE(cell.block, nullptr);
    cell.state = B::kCellWaiting;
    cell.wait = 8.0f;
    cell.timer = 3.0f;
    boss->m_phase = 2;
    boss->m_attackCount = 1;
    boss->m_combat.m_health = 0.4f * boss->m_combat.m_maxHealth;
    boss->ChooseAttackEx();
    EXPECT_EQ(boss->m_phase, 2u);
    EXPECT_EQ(cell.state, B::kCellShaking);
    EXPECT_EQ(cell.wait, 0.0f);
    EXPECT_EQ(cell.timer, 0.0f);
}

TEST_F(EnchantressBossTest, AThinFloorEarlyInTheLastPhaseIsRegrownInsteadOfAnAttack) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    // He stands on row 2, under where rows 0 and 1 were.
    const float half = hero->GetBody()->GetHalfExtents().y;
    hero->SetPosition(qzVec3(10.0f, kGridY - 1.6f + half, 0.0f));
    // Break the floor down to 59 blocks.
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 25 && boss->CountBlocks() > 59; ++c) {
            if (DirtBlock* block = boss->FloorCell(r, c).block) block->RequestState(DirtBlock::kStateBreak);
            Frames(1);
        }
    }
    ASSERT_EQ(boss->CountBlocks(), 59u);
    boss->m_phase = 2;
    boss->m_attackCount = 1;
    boss->m_stateMachine.RequestState(B::kStateMove);
    boss->m_to = boss->GetPosition();
    Frames(1);
    boss->m_stateMachine.RequestState(B::kStateIdle);
    Frames(2);
    EXPECT_EQ(boss->RequestedState(), B::kStateCastIntro);
    EXPECT_EQ(boss->m_blockPattern, 4);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCastCharge; }, 120));
    Frames(1);
    EXPECT_GT(boss->CountBlocks(), 59u);
    // Nothing grew at or above the hero's feet in his column.
    const int32_t heroColumn = int32_t(std::floor((10.0f - kGridX) / 1.6f + 0.5f));
    EXPECT_EQ(boss->FloorCell(0, heroColumn).block, nullptr);
    EXPECT_EQ(boss->FloorCell(1, heroColumn).block, nullptr);
}

TEST_F(EnchantressBossTest, AHitDuringAVolleyEndsItAfterTheCurrentShot) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    boss->m_shotPattern = 3;
    boss->m_stateMachine.RequestState(B::kStateShotIntro);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateShot; }, 120));
    EXPECT_EQ(boss->m_shotsLeft, 4);
    Frames(1);
    HitInfo hit;
    hit.desc.damage = 1.0f;
    boss->OnDamaged(hit);
    EXPECT_EQ(boss->m_shotsLeft, 0);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateShot; }, 120));
    EXPECT_EQ(boss->GetState(), B::kStateIdle);
    EXPECT_EQ(Live<EnchantressEnergyBall>().size(), 1u);
}

TEST_F(EnchantressBossTest, AnAimedShotGoesForwardAtALevelHeroOrWaitsForTheDiagonal) {
    const struct {
        float dx, dy;  // the hero from her (she faces him)
        bool shot;
        int32_t direction;
    } rows[] = {{8.0f, -1.0f, true, B::kShotForward}, {6.0f, -6.0f - 2.4f, true, B::kShotDownAngle},
                {12.0f, -6.0f, false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dx);
        boss_fixture::BossPlayer* hero = nullptr;
        B* boss = ToFight(hero);
        boss->m_stateMachine.RequestState(B::kStateShotCharge);
        Frames(1);
        const qzVec3 at = boss->GetPosition();
        hero->SetPosition(at + qzVec3(row.dx, row.dy, 0.0f));
        boss->m_aimTime = 0.01f;
        boss->m_waitTime = 5.0f;
        boss->m_upperHalf = 2;
        Frames(2);
        EXPECT_EQ(boss->RequestedState() == B::kStateShot, row.shot);
        if (row.shot) EXPECT_EQ(boss->m_shotDirection, row.direction);
        else EXPECT_GT(boss->m_aimTime, 0.0f);
    }
}

TEST_F(EnchantressBossTest, RaisedColumnsStayInsideTheGrid) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    // A tracking band of four is pushed inside the grid at either edge.
    const struct {
        float heroX;
        int32_t first, last;
    } bands[] = {{kGridX, 0, 3}, {kGridX + 1.6f * 24.0f, 21, 24}, {kGridX + 1.6f * 12.0f, 10, 13}};
    for (const auto& band : bands) {
        hero->SetPosition(qzVec3(band.heroX, kFloorTop, 0.0f));
        boss->m_retargetTimer = 0.0f;
        for (int32_t c = -2; c < 2; ++c) boss->RaiseBlockColumn(c, 4, 1, 0.0f, 0.0f, false);
        std::vector<int32_t> raised;
        for (int32_t c = 0; c < 25; ++c) {
            if (boss->RisingCell(0, c).block) raised.push_back(c);
        }
        ASSERT_EQ(raised.size(), 4u) << band.heroX;
        EXPECT_EQ(raised.front(), band.first);
        EXPECT_EQ(raised.back(), band.last);
        boss->ReleaseRaisedBlocks();
        ASSERT_TRUE(RunUntil([&] {
            for (int32_t c = 0; c < 25; ++c) {
                if (boss->RisingCell(0, c).block) return false;
            }
            return true;
        }, 240));
    }
    // A column off the grid raises nothing.
    const uint32_t before = boss->CountBlocks();
    boss->RaiseBlockColumn(25, 0, -1, 0.0f, 0.0f, false);
    boss->RaiseBlockColumn(-1, 0, -1, 0.0f, 0.0f, false);
    EXPECT_EQ(boss->CountBlocks(), before);
    // Pattern 2 raises one or two columns in each group of three, all inside 0..24.
    boss->m_blockPattern = 2;
    boss->m_stateMachine.RequestState(B::kStateCastCharge);
    Frames(1);
    std::set<int32_t> columns;
    for (int32_t c = 0; c < 25; ++c) {
        if (boss->RisingCell(0, c).block) columns.insert(c);
    }
    EXPECT_GE(columns.size(), 9u);
    for (int32_t g = 0; g < 25; g += 3) {
        const auto n = std::count_if(columns.begin(), columns.end(), [g](int32_t c) { return c / 3 == g / 3; });
        EXPECT_GE(n, 1) << "group " << g;
    }
}

TEST_F(EnchantressBossTest, ADashWhoseEndLeavesTheViewTurnsToTheOtherSide) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    // Near the left edge and above the centre every dash to the left ends beyond the view, and every dash to the
    // right inside it: every pick turns right.
    for (int i = 0; i < 12; ++i) {
        boss->SetPosition(qzVec3(3.0f, -14.0f, 0.0f));
        boss->m_dashesLeft = boss->m_dashesTotal = 1;
        boss->m_stateMachine.RequestState(B::kStateDashIntro);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateDashIntro);
        EXPECT_NEAR(boss->m_from.x, 3.0f, 1e-3f);
        EXPECT_GT(boss->m_to.x, boss->m_from.x);
        EXPECT_FALSE(m_camera->IsLeftOfView(boss->m_to, -1.0f, 1.0f));
        boss->m_stateMachine.RequestState(B::kStateIdle);
        Frames(1);
    }
}

TEST_F(EnchantressBossTest, AHeroStrikeTakesHerHealthAndBreaksFloorBlocks) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    HitInfo hit;
    hit.desc.attackKind = 1;
    hit.desc.damage = 1.0f;
    hit.desc.source = hero;
    EXPECT_NE(boss->GetHitResponse(hit) & 0x1, 0u);
    DirtBlock* block = boss->FloorCell(0, 3).block;
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block->GetHitResponse(hit), 0u);
    block->RequestState(DirtBlock::kStateBreak);
    Frames(1);
    EXPECT_EQ(boss->FloorCell(0, 3).block, nullptr);
    EXPECT_TRUE(IsListed(block));
}

TEST_F(EnchantressBossTest, ATrackingRowFollowsItsTargetWithWholeCells) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    hero->SetPosition(qzVec3(kGridX + 1.6f * 12.0f, kFloorTop, 0.0f));
    boss->m_retargetTimer = 0.0f;
    for (int32_t c = -2; c < 2; ++c) boss->RaiseBlockColumn(c, 4, 1, 0.0f, 0.0f, false);
    std::vector<B::BlockCell> band;
    for (int32_t c = 10; c < 14; ++c) band.push_back(boss->RisingCell(0, c));
    ASSERT_NE(band.front().block, nullptr);
    // The hero steps two columns right: the band goes with him in one frame, each cell's record whole.
    hero->SetPosition(qzVec3(kGridX + 1.6f * 14.0f, kFloorTop, 0.0f));
    boss->m_retargetTimer = 0.0f;
    for (int frame = 0; frame < 2; ++frame) {
        boss->UpdateBlockGrids();
        EXPECT_EQ(boss->RisingCell(0, 10).block, nullptr);
        EXPECT_EQ(boss->RisingCell(0, 11).block, nullptr);
        for (int32_t i = 0; i < 4; ++i) {
            const B::BlockCell& cell = boss->RisingCell(0, 12 + i);
            ASSERT_EQ(cell.block, band[i].block) << "frame " << frame << " column " << 12 + i;
            EXPECT_FLOAT_EQ(cell.offset, band[i].offset);
            EXPECT_FLOAT_EQ(cell.delay, band[i].delay);
            EXPECT_EQ(cell.state, B::kCellTracking);
            EXPECT_NEAR(cell.block->GetPosition().x, kGridX + 1.6f * float(12 + i), 0.05f);
        }
    }
}

TEST_F(EnchantressBossTest, ABlockWithAWaitSlamsUnderTheFloorRestsAndBreaksThrough) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    hero->SetPosition(qzVec3(kGridX + 1.6f * 20.0f, kFloorTop, 0.0f));
    DirtBlock* above = boss->FloorCell(0, 3).block;
    ASSERT_NE(above, nullptr);
    boss->RaiseBlockColumn(3, 0, 1, 2.0f, 0.0f, false);
    DirtBlock* riser = boss->RisingCell(0, 3).block;
    ASSERT_NE(riser, nullptr);
    boss->ReleaseRaisedBlocks();
    boss->m_frameDt = 1.0f / 60.0f;
    std::vector<int32_t> states;
    float waited = 0.0f;
    for (int frame = 0; frame < 600 && boss->RisingCell(0, 3).block; ++frame) {
        const int32_t state = boss->RisingCell(0, 3).state;
        if (states.empty() || states.back() != state) states.push_back(state);
        if (state == B::kCellWaiting) {
            waited += boss->m_frameDt;
            // Under the floor it stands on a body of its own, a row and a half below the floor's top row.
            EXPECT_NE(riser->m_body, nullptr);
            EXPECT_NEAR(riser->GetPosition().y, kGridY + 0.8f - 6.4f, 0.01f);
            EXPECT_EQ(boss->FloorCell(0, 3).block, above);
        }
        if (state == B::kCellFirstRise || state == B::kCellFinalRise) {
            EXPECT_EQ(riser->m_body, nullptr);
        }
        boss->UpdateBlockGrids();
    }
    const std::vector<int32_t> expected = {B::kCellShaking, B::kCellFirstRise, B::kCellWaiting, B::kCellShaking,
                                           B::kCellFinalRise};
    EXPECT_EQ(states, expected);
    EXPECT_NEAR(waited, 2.0f, 1.5f / 60.0f);
    // It broke the block above on its way and took its place, standing on a body again.
    EXPECT_EQ(boss->FloorCell(0, 3).block, riser);
    EXPECT_NEAR(riser->GetPosition().y, kGridY + 0.8f, 0.01f);
    EXPECT_NE(riser->m_body, nullptr);
    EXPECT_EQ(above->m_parent, m_env->GetRootEntity());
    EXPECT_EQ(above->m_stateMachine.m_requestPending ? above->m_stateMachine.m_requestedState : above->GetState(),
              DirtBlock::kStateBreak);
}

// A volley that tracks the hero follows his x in the EX fight, where the choice sets the chase, and not before
// the chase is set; pattern 2 stops following once its shot leaves.
TEST_F(EnchantressBossTest, ATrackingVolleyFollowsTheHeroWhileTheChaseLasts) {
    const struct {
        uint32_t campaign, phase, counter;  // the choice gives tracking pattern 3 (pick 6) or 2 (pick 5)
        int32_t state;                      // the state she hovers in
        bool follows;
    } rows[] = {
        {2, 0, 1, B::kStateShotIntro, true},   // EX pick 6
        {2, 1, 2, B::kStateShotIntro, true},   // EX pick 5
        {2, 1, 2, B::kStateShot, false},       // pick 5's shot has left
        {0, 2, 1, B::kStateShotIntro, false},  // the normal choice sets no chase
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "campaign " << row.campaign << " phase " << row.phase << " state " << row.state);
        Campaign(row.campaign);
        LoadArena(row.campaign < 2);
        boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
        B* boss = Build();
        boss->m_phase = row.phase;
        boss->m_attackCount = row.counter;
        if (row.campaign >= 2) boss->ChooseAttackEx();
        else boss->ChooseAttack();
        boss->m_stateMachine.RequestState(row.state);
        Frames(1);
        hero->SetPosition(qzVec3(30.0f, kFloorTop, 0.0f));
        boss->m_retargetTimer = 0.0f;
        boss->UpdateHover();
        EXPECT_EQ(boss->m_to.x == 30.0f, row.follows) << boss->m_to.x;
    }
    // The once flag lets the EX chase follow one frame only.
    Campaign(2);
    LoadArena(false);
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(6.0f, kFloorTop, 0.0f));
    B* boss = Build();
    boss->m_attackCount = 1;
    boss->ChooseAttackEx();
    boss->m_chaseOnce = true;
    for (float x : {30.0f, 10.0f}) {
        hero->SetPosition(qzVec3(x, kFloorTop, 0.0f));
        boss->m_retargetTimer = 0.0f;
        boss->UpdateHover();
    }
    EXPECT_FLOAT_EQ(boss->m_to.x, 30.0f);
    EXPECT_FALSE(boss->m_chase);
}

// The burst at the held essence: four sparks crossing it, struck with the campaign's sparkler damage, hit a hero
// standing there once; an EX fight's doubled damage does not outlive it.
TEST_F(EnchantressBossTest, TheSparklerBurstHitsOnceWithTheDamageOfItsCampaign) {
    // The sparks strike the enemies' side: she stands in for a target in the burst's middle.
    for (const auto& [campaign, damage] : {std::pair{2u, 2.0f}, std::pair{0u, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "campaign " << campaign);
        Campaign(campaign);
        boss_fixture::BossPlayer* hero = nullptr;
        B* boss = ToFight(hero);
        EXPECT_FLOAT_EQ(B::s_sparklerDamage, damage);
        const qzVec3 at = boss->GetPosition();
        auto* orb = new PlagueEssence(m_env.get(), at, nullptr, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), orb);
        qzEntityRef::Set(&boss->m_essences[0], orb);
        const size_t before = Live<Projectile>().size();
        boss->SparklerBurst();
        std::vector<Projectile*> sparks = Live<Projectile>();
        ASSERT_EQ(sparks.size(), before + 4);
        std::set<uint32_t> ids;
        for (size_t i = before; i < sparks.size(); ++i) {
            ids.insert(sparks[i]->m_combat.GetAttackHitInfo().attackId);
            EXPECT_FLOAT_EQ(sparks[i]->m_combat.GetAttackHitInfo().desc.damage, damage);
            // Each flies back across the orb.
            const qzVec3 from = sparks[i]->GetPosition() - at, v = sparks[i]->m_startVelocity;
            EXPECT_LT(from.x * v.x, 0.0f);
            EXPECT_LT(from.y * v.y, 0.0f);
        }
        EXPECT_EQ(ids.size(), 1u);
        const float health = boss->m_combat.m_health;
        Frames(12);
        EXPECT_FLOAT_EQ(health - boss->m_combat.m_health, damage);
    }
}

// In her scenes' drifts the body leans back ("idleBackward") only while an unfinished drift runs against her facing.
TEST_F(EnchantressBossTest, HerDriftAgainstHerFacingPlaysTheBackwardIdle) {
    boss_fixture::BossPlayer* hero = nullptr;
    B* boss = ToFight(hero);
    ASSERT_NE(boss->m_pAnim, nullptr);
    const struct {
        bool facingRight;
        float drift;  // m_to.x - m_from.x
        bool done;    // the drift's tween already over
        const char* sequence;
    } rows[] = {{true, 3.0f, false, "idle"},          {true, -3.0f, false, "idleBackward"},
                {false, 3.0f, false, "idleBackward"}, {false, -3.0f, false, "idle"},
                {false, 3.0f, true, "idle"},          {true, 0.0f, false, "idle"}};
    for (const auto& row : rows) {
        if (row.facingRight) boss->FaceRight();
        else boss->FaceLeft();
        boss->m_from = boss->GetPosition();
        boss->m_to = boss->m_from + qzVec3(row.drift, 0.0f, 0.0f);
        boss->m_tweenX.m_start = 0.0f;
        boss->m_tweenX.m_change = 1.0f;
        boss->m_tweenX.Init(qzTween::kLinear, 1.0f);
        if (row.done) boss->m_tweenX.m_t = 1.0f;
        // From the other pose, so that each row must choose its own.
        boss->m_pAnim->Play(std::strcmp(row.sequence, "idle") == 0 ? "idleBackward" : "idle");
        boss->UpdateDriftAnim();
        EXPECT_TRUE(boss->m_pAnim->IsSequence(row.sequence))
            << "facing right " << row.facingRight << " drift " << row.drift << " done " << row.done;
    }
    // Roaming, she crosses to the far side facing the hero (left of her), leaning back on a leg away from him.
    const qzVec3 centre = boss->m_arenaBox.m_centre;
    const struct {
        float x;
        const char* from;
        const char* sequence;
    } legs[] = {{3.0f, "idle", "idle"},
                {3.0f, "idleBackward", "idle"},
                {-3.0f, "idle", "idleBackward"},
                {-3.0f, "idleBackward", "idleBackward"}};
    for (const auto& leg : legs) {
        SCOPED_TRACE(testing::Message() << "x " << leg.x << " from " << leg.from);
        const qzVec3 at = centre + qzVec3(leg.x, 2.0f, 0.0f);
        boss->m_pBody->SetPosition(at);
        boss->SetPosition(at);
        boss->m_upperHalf = 0;
        boss->m_shotPattern = 0;
        boss->m_replanHover = true;
        boss->m_frameDt = 1.0f / 60.0f;
        boss->m_pAnim->Play(leg.from);
        boss->UpdateHover();
        EXPECT_FALSE(boss->IsFacingRight());
        for (int32_t f = 0; f < 40; ++f) boss->UpdateHover();
        EXPECT_TRUE(boss->m_pAnim->IsSequence(leg.sequence));
    }
}

class EnchantressEnergyBallTest : public EnchantressBossTest {
protected:
    EnchantressEnergyBall* Ball(const qzVec3& velocity, const qzVec3& acceleration = qzVec3(), bool armed = true) {
        auto* ball = new EnchantressEnergyBall(m_env.get(), qzVec3(20.0f, -12.0f, 0.0f), velocity, acceleration);
        ball->m_armed = armed ? 1 : 0;
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        return ball;
    }
    static HitInfo Blow(int32_t kind, float directionX) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
};

TEST_F(EnchantressEnergyBallTest, ItFliesAngledUntilOneAxisSlowsBelowThree) {
    LoadArena(false);
    const struct {
        qzVec3 velocity, acceleration;
        float straightensAfter;  // seconds; 0: at once
    } rows[] = {{qzVec3(4.0f, 6.0f, 0.0f), qzVec3(0.0f, -30.0f, 0.0f), 0.1f},
                {qzVec3(-4.0f, -3.0f, 0.0f), qzVec3(), -1.0f},
                {qzVec3(2.9f, 9.0f, 0.0f), qzVec3(), 0.0f}};
    for (const auto& row : rows) {
        EnchantressEnergyBall* ball = Ball(row.velocity, row.acceleration);
        for (int frame = 1; frame <= 30; ++frame) {
            Frames(1);
            const float t = float(frame) / 60.0f;
            const bool straight = row.straightensAfter >= 0.0f && t > row.straightensAfter + 2.5f / 60.0f;
            const bool angled = row.straightensAfter < 0.0f || t < row.straightensAfter;
            if (straight) {
                EXPECT_TRUE(ball->m_anim->IsSequence("energyBall")) << row.velocity.x << " t " << t;
            }
            if (angled) {
                EXPECT_TRUE(ball->m_anim->IsSequence("energyBallAngle")) << row.velocity.x << " t " << t;
            }
        }
        ball->Kill();
        Frames(1);
    }
}

TEST_F(EnchantressEnergyBallTest, AKindFiveBlowSendsItBackFasterOnlyAfterTheGrace) {
    LoadArena(false);
    EnchantressEnergyBall* ball = Ball(qzVec3(-8.0f, -4.0f, 0.0f));
    Frames(2);
    HitInfo early = Blow(5, 1.0f);
    ball->OnKilled(early);
    Frames(1);
    EXPECT_EQ(ball->GetState(), EnchantressEnergyBall::kStateFlying);
    EXPECT_FLOAT_EQ(ball->m_velocity.x, -8.0f);
    Frames(6);
    HitInfo late = Blow(5, 1.0f);
    ball->OnKilled(late);
    Frames(1);
    EXPECT_EQ(ball->GetState(), EnchantressEnergyBall::kStateDeflected);
    EXPECT_NEAR(ball->m_velocity.x, 8.0f * 1.35f, 1e-4f);
    EXPECT_NEAR(ball->m_velocity.y, 4.0f * 1.35f, 1e-4f);
    EXPECT_EQ(ball->m_combat.GetAttackMask(), 2u);
    // Struck again too early in its new state, then late enough: once more, 1.35 times faster again.
    HitInfo again = Blow(5, -1.0f);
    ball->OnKilled(again);
    EXPECT_NEAR(ball->m_velocity.x, 8.0f * 1.35f, 1e-4f);
    Frames(7);
    ball->OnKilled(again);
    EXPECT_NEAR(ball->m_velocity.x, -8.0f * 1.35f * 1.35f, 1e-4f);
    EXPECT_NEAR(ball->m_velocity.y, -4.0f * 1.35f * 1.35f, 1e-4f);
    // Other blows neither turn nor pop a normal ball.
    HitInfo other = Blow(27, 1.0f);
    ball->OnKilled(other);
    Frames(1);
    EXPECT_EQ(ball->GetState(), EnchantressEnergyBall::kStateDeflected);
}

TEST_F(EnchantressEnergyBallTest, AnUnarmedBallNeitherHitsNorIsHitAndStillLeavesTheView) {
    LoadArena(false);
    EnchantressEnergyBall* armed = Ball(qzVec3(30.0f, 0.0f, 0.0f));
    EnchantressEnergyBall* unarmed = Ball(qzVec3(30.0f, 0.0f, 0.0f), qzVec3(), false);
    Frames(1);
    EXPECT_EQ(armed->m_combat.GetAttackMask(), 5u);
    EXPECT_EQ(armed->m_combat.GetDefenseMask(), 4u);
    EXPECT_EQ(unarmed->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(unarmed->m_combat.GetDefenseMask(), 0u);
    EXPECT_TRUE(RunUntil([&] { return Live<EnchantressEnergyBall>().empty(); }, 120));
}

class EnchantressActorTest : public EnchantressBossTest {
protected:
    EnchantressActor* Actor(const qzVec3& at) {
        WriteBank(fixture::kEnchantressBank, fixture::EnchantressActorRecipe());
        LoadArena(false);
        auto* actor = new EnchantressActor(m_env.get(), at);
        actor->FaceRight();
        qzEntity::AddChild(m_env->GetRootEntity(), actor);
        Frames(1);
        return actor;
    }
};

// A volley: five shot animations, the second to fifth at double speed, three balls from each shot frame; then
// she hovers again.
TEST_F(EnchantressActorTest, AVolleyFiresFiveShotsTheLaterOnesAtDoubleSpeed) {
    EnchantressActor* actor = Actor(kWindow);
    ASSERT_NE(actor->m_anim, nullptr);
    actor->RequestState(EnchantressActor::kStateShotIntro);
    Frames(1);
    ASSERT_EQ(actor->GetState(), EnchantressActor::kStateShotIntro);
    std::vector<float> speeds;
    std::set<EnchantressEnergyBall*> balls;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (EnchantressEnergyBall* ball : Live<EnchantressEnergyBall>()) balls.insert(ball);
            if (actor->GetState() == EnchantressActor::kStateShot && actor->m_stateMachine.m_framesInState == 0) {
                speeds.push_back(actor->m_anim->m_speed);
            }
            return actor->GetState() == EnchantressActor::kStateIdle;
        },
        60 * 10));
    EXPECT_EQ(speeds, (std::vector<float>{1.0f, 2.0f, 2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(balls.size(), 15u);
}

// A ball of her volley struck by a hero's blow (kind 5, through its combat) flies back the way it came, faster,
// now striking her side; she takes no hit from it and her volley goes on to its fifth shot.
TEST_F(EnchantressActorTest, AVolleysBallStruckBackFliesBackFasterAndLeavesHerUnharmed) {
    EnchantressActor* actor = Actor(kWindow);
    boss_fixture::BossPlayer* hero = AddBossPlayer(kWindow + qzVec3(6.0f, -4.0f, 0.0f));
    actor->RequestState(EnchantressActor::kStateShotIntro);
    EnchantressEnergyBall* first = nullptr;
    int shots = 0;
    auto countShot = [&] {
        if (actor->GetState() == EnchantressActor::kStateShot && actor->m_stateMachine.m_framesInState == 0) ++shots;
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            countShot();
            for (EnchantressEnergyBall* ball : Live<EnchantressEnergyBall>()) {
                if (!first) first = ball;
            }
            return first && first->m_stateMachine.GetStateTime() > 0.2f;
        },
        60 * 5));
    EXPECT_EQ(first->m_combat.GetDefenseMask(), 4u) << "her shots are open to the heroes' blows";
    const qzVec3 flying = first->m_velocity;
    ASSERT_GT(std::fabs(flying.x) + std::fabs(flying.y), 0.0f);
    HitInfo blow;
    blow.desc.attackKind = 5;
    blow.desc.damage = 1.0f;
    blow.desc.direction = qzVec3(flying.x > 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
    blow.desc.source = hero;
    blow.origin = first->GetPosition();
    first->m_combat.ReceiveHit(0, blow);
    Frames(1);
    countShot();
    ASSERT_EQ(first->GetState(), EnchantressEnergyBall::kStateDeflected);
    EXPECT_NEAR(first->m_velocity.x, -flying.x * EnchantressEnergyBall::kDeflectSpeedUp, 1e-3f);
    EXPECT_NEAR(first->m_velocity.y, -flying.y * EnchantressEnergyBall::kDeflectSpeedUp, 1e-3f);
    EXPECT_EQ(first->m_combat.GetAttackMask(), 2u) << "a struck-back ball strikes the enemy team";
    const float health = actor->m_combat.m_health;
    ASSERT_TRUE(RunUntil(
        [&] {
            countShot();
            return actor->GetState() == EnchantressActor::kStateIdle;
        },
        60 * 10));
    EXPECT_EQ(shots, 5);
    EXPECT_FLOAT_EQ(actor->m_combat.m_health, health);
}

// A shot whose frame has no "shoot" point fires nothing; she takes no hit.
TEST_F(EnchantressActorTest, AShotFrameWithoutItsPointFiresNothingAndNoHitIsTaken) {
    fixture::AnbRecipe bank = fixture::EnchantressActorRecipe();
    for (fixture::AnbSequence& sequence : bank.sequences) {
        for (fixture::AnbFrame& frame : sequence.frames) {
            frame.properties.erase(std::remove_if(frame.properties.begin(), frame.properties.end(),
                                                  [](const fixture::AnbProperty& p) { return p.name == "shoot"; }),
                                   frame.properties.end());
        }
    }
    WriteBank(fixture::kEnchantressBank, bank);
    LoadArena(false);
    auto* actor = new EnchantressActor(m_env.get(), kWindow);
    qzEntity::AddChild(m_env->GetRootEntity(), actor);
    actor->RequestState(EnchantressActor::kStateShotIntro);
    Frames(1);
    ASSERT_EQ(actor->GetState(), EnchantressActor::kStateShotIntro);
    ASSERT_TRUE(RunUntil([&] { return actor->GetState() == EnchantressActor::kStateIdle; }, 60 * 10));
    EXPECT_TRUE(Live<EnchantressEnergyBall>().empty());
    HitInfo hit;
    hit.desc.attackKind = 5;
    EXPECT_EQ(actor->GetHitResponse(hit), 0u);
}

// Idle, she eases back to her home x over 1.5 s and bobs 0.8 down and up about where her legs restarted.
TEST_F(EnchantressActorTest, IdleSheReturnsHomeAndBobsAboutWhereSheStarted) {
    EnchantressActor* actor = Actor(kWindow);
    actor->SetPosition(kWindow + qzVec3(3.0f, 0.0f, 0.0f));
    actor->m_stateMachine.RequestState(EnchantressActor::kStateIdle);
    Frames(1);
    const float centreY = actor->m_bobCentre.y;
    float lowest = centreY, highest = centreY;
    for (int frame = 0; frame < 60 * 3; ++frame) {
        Frames(1);
        if (frame == 92) {
            EXPECT_NEAR(actor->GetPosition().x, kWindow.x, 0.05f);
        }
        lowest = std::min(lowest, actor->GetPosition().y);
        highest = std::max(highest, actor->GetPosition().y);
    }
    EXPECT_NEAR(lowest, centreY - 0.8f, 0.02f);
    EXPECT_NEAR(highest, centreY + 0.8f, 0.02f);
    EXPECT_STREQ(EnchantressActor::BankFor(GAMESTATE_SEPIA_DEATH), EnchantressActor::kSepiaBank);
}

class FlameCoverTest : public EnchantressBossTest {
protected:
    FlameCover* Cover(float delay) {
        auto* cover = new FlameCover(m_env.get(), qzVec3(20.0f, kGridY, 0.0f));
        cover->m_startDelay = delay;
        qzEntity::AddChild(m_env->GetRootEntity(), cover);
        return cover;
    }
    static std::vector<int32_t> Shown(const FlameCover* cover) {
        std::vector<int32_t> shown;
        for (int32_t i = 0; i < FlameCover::kSegments; ++i) {
            if (cover->m_segments[i]->m_visible) shown.push_back(i);
        }
        return shown;
    }
};

TEST_F(FlameCoverTest, ItWaitsItsDelayThenRisesShowingTheSegmentsAboveTheLine) {
    LoadArena(false);
    FlameCover* cover = Cover(0.8f);
    float firstShown = -1.0f;
    for (int frame = 1; frame <= 60 * 2 + 12; ++frame) {
        Frames(1);
        const float t = float(frame) / 60.0f;
        if (t < 0.78f) {
            EXPECT_FALSE(cover->m_bottom->m_visible) << t;
            EXPECT_TRUE(Shown(cover).empty()) << t;
        }
        if (firstShown < 0.0f && !Shown(cover).empty()) firstShown = t;
    }
    EXPECT_NEAR(firstShown, 0.8f + 0.18f, 0.04f);
    EXPECT_TRUE(cover->m_bottom->m_visible);
    EXPECT_TRUE(cover->m_bottom->IsSequence("bottom"));
    std::vector<int32_t> expected;
    for (int32_t i = 0; i <= 13; ++i) expected.push_back(i);
    EXPECT_EQ(Shown(cover), expected);
}

TEST_F(FlameCoverTest, DissipatingMidRiseHidesTheBottomAndBurnsOutTheShownSegments) {
    LoadArena(false);
    FlameCover* cover = Cover(0.0f);
    Frames(30);
    const std::vector<int32_t> shown = Shown(cover);
    ASSERT_FALSE(shown.empty());
    cover->RequestState(FlameCover::kStateDissipating);
    Frames(1);
    EXPECT_FALSE(cover->m_bottom->m_visible);
    for (int32_t i : shown) EXPECT_TRUE(cover->m_segments[i]->IsSequence("dissipate")) << i;
    EXPECT_TRUE(RunUntil([&] { return Live<FlameCover>().empty(); }, 120));
}
