// The bosses' arenas in the demo data, the whole program in process: the final tower's giants built in the
// enchantress's arena (tower4) as her hand-over builds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "bosses/GigaEnchantressBoss.h"
#include "bosses/KingOstrelBoss.h"
#include "bosses/GigaPlagueBoss.h"
#include "bosses/PlagueOstrelBoss.h"
#include "bosses/PolarOstrelBoss.h"
#include "bosses/PolarSnowFall.h"
#include "bosses/PropellerOstrelBoat.h"
#include "bosses/PropellerOstrelBoss.h"
#include "bosses/PropellerOstrelDeckFloor.h"
#include "bosses/TreasureAnchor.h"
#include "bosses/TreasureOstrelBoss.h"
#include "combat/Explosion.h"
#include "fixture/qzDemoStageWriter.h"
#include "fixture/qzFixtureKit.h"
#include "fixture/qzKingCourtBanks.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "objects/MoneyValue.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "bosses/ShieldOstrelGiga.h"
#include "objects/FlyingSkiff.h"
#include "objects/LayerMoveComponent.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzMain.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "support/qzDemoGame.h"
#include "support/qzDemoGameSuite.h"

namespace boss_rooms_test {

// The Steam stand-in runs: the giants' defeats count a statistic.
class BossRooms : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite() { BootSuite({}, true); }
    static int32_t GigaDeaths() {
        int32_t count = 0;
        if (qzSteamUserStats* stats = SteamUserStats()) stats->GetStat("GigaDeath", &count);
        return count;
    }
    // Runs to the stage's state; its environment and hero.
    void Enter(int32_t state, tqEnv*& env, Player*& hero) {
        ASSERT_TRUE(m_game.RunToState(state));
        env = tqWorld::TryGetEnv();
        ASSERT_NE(env, nullptr);
        hero = env->m_pPlayer[0];
        ASSERT_NE(hero, nullptr);
    }
    // The active file's hero type for one test, restored at its end.
    struct HeroTypeFor {
        explicit HeroTypeFor(uint32_t type) : record(SaveManager::Get()->GetActiveRecord()), saved(record.uPlayerType) {
            record.uPlayerType = type;
        }
        ~HeroTypeFor() { record.uPlayerType = saved; }
        SaveSlotRecord& record;
        uint32_t saved;
    };
    // Player 0 kept alive through whatever the giants throw, so that the fight, not a death, ends the stage.
    static void KeepHeroAlive(tqEnv* env) {
        if (Player* hero = env->m_pPlayer[0]) hero->m_combat.m_health = hero->m_combat.m_maxHealth;
    }
    // A sideways blow of player 0 through the combat manager.
    static void StrikeFromPlayerZero(Enemy& boss, float damage) {
        HitInfo hit;
        hit.target = &boss.m_combat;
        hit.desc.attackKind = 2;
        hit.desc.damage = damage;
        hit.playerIndex = 0;
        hit.origin = boss.m_pBody ? boss.m_pBody->GetPosition() : boss.GetPosition();
        boss.m_combat.ReceiveHit(0, hit);
    }
    // Where a stage's level places its node of the type (world units), the origin without one.
    static qzVec3 NodeOf(const fixture::LevelDesc& level, int32_t type) {
        for (const fixture::LevelNodeDesc& desc : level.spawnNodes) {
            if (desc.objectType == type) {
                return qzVec3(desc.x / fixture::kPixelsPerUnit, -desc.y / fixture::kPixelsPerUnit, 0.0f);
            }
        }
        return qzVec3();
    }
    // The stranded ship: enters the stage with the hero on the arena's left blocks and runs the polar boss's intro
    // (his line pressed through) into the fight; the boss (null when he was never built), the states he went through
    // in m_polarStates.
    PolarOstrelBoss* IntoPolarFight(tqEnv*& env, Player*& hero, float* walkedIn = nullptr) {
        using B = PolarOstrelBoss;
        std::vector<int32_t>& states = m_polarStates;
        states.clear();
        Enter(GAMESTATE_STRANDED_SHIP, env, hero);
        if (!hero) return nullptr;
        const qzVec3 node = NodeOf(fixture::DemoStrandedShipLevel(), OBJECTTYPE_POLAR_OSTREL_BOSS);
        EXPECT_NE(node.x, 0.0f) << "the arena holds his node";
        hero->SetPosition(node + qzVec3(-24.0f, 1.0f, 0.0f));
        float introX = 0.0f;
        for (int i = 0; i < 60 * 20 && !(B::s_instance && B::s_instance->GetState() == B::kStateDecide); ++i) {
            KeepHeroAlive(env);
            if (!DialogueManager::Get().IsFinished()) DialogueManager::Get().SkipToEnd();
            m_game.m_app.RunFrame();
            if (!B::s_instance) continue;
            const int32_t state = B::s_instance->GetState();
            if (states.empty() || states.back() != state) {
                states.push_back(state);
                if (state == B::kStateIntro) introX = hero->GetPosition().x;
                if (state == B::kStateMusic && walkedIn) *walkedIn = hero->GetPosition().x - introX;
            }
        }
        return B::s_instance;
    }
    std::vector<int32_t> m_polarStates;
};

// Pixels within a few steps of the colour.
bool Near(const unsigned char* rgb, const unsigned char colour[3], int slack) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(rgb[i]) - int(colour[i])) > slack) return false;
    }
    return true;
}

TEST_F(BossRooms, TheGiantEnchantressTakesHerArenaOverTheNinePillarsAndTheShieldBlocksABeam) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_TOWER_OF_END_4));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    ASSERT_NE(env->m_camera, nullptr);
    const qzVec3 centre = env->m_camera->GetViewRect().m_centre;

    GigaPillar::SpawnRow(true, false);
    ShieldOstrelGiga* bearer = ShieldOstrelGiga::Spawn(qzVec3(centre.x - 4.0f, centre.y, 0.0f), false);
    GigaEnchantressBoss* giant = GigaEnchantressBoss::Spawn(centre.x + 2.0f, centre.y + 8.0f, 0.0f, true);
    ASSERT_NE(giant, nullptr);
    for (int i = 0; i < 600 && giant->GetState() != GigaEnchantressBoss::kStateHover; ++i) m_game.m_app.RunFrame();
    ASSERT_EQ(giant->GetState(), GigaEnchantressBoss::kStateHover);
    for (int i = 0; i < 30; ++i) m_game.m_app.RunFrame();
    ASSERT_GE(bearer->GetState(), ShieldOstrelGiga::kStateStand) << "in the fight";

    // A mouth beam of kind 0 sweeping from her left down to below her, the shield-bearer off to her left.
    giant->m_emissionSource = GigaEnchantressBoss::kSourceMouth;
    giant->m_emissionKind = 0;
    giant->StartEmission();
    bool blocked = false, shieldUp = false;
    for (int i = 0; i < 60 * 6 && !blocked; ++i) {
        giant->UpdateEmission();
        m_game.m_app.RunFrame();
        const int32_t state = bearer->GetState();
        const bool up = state >= ShieldOstrelGiga::kStateBlockRise && state <= ShieldOstrelGiga::kStateBlockFall;
        shieldUp = shieldUp || up;
        std::vector<qzEntity*> balls(64);
        balls.resize(env->GetEntitiesByType(OBJECTTYPE_ENCHANTRESS_BOSS_PROJ, balls.data(), 64));
        for (qzEntity* ball : balls) {
            const qzVec3 d = ball->GetPosition() - bearer->GetPosition();
            const bool atShield = std::fabs(d.x) < 3.0f && std::fabs(d.y) < 4.0f;
            blocked = blocked || (up && atShield && static_cast<GigaFireball*>(ball)->IsBursting());
        }
    }
    EXPECT_TRUE(shieldUp) << "her block request sends the shield up";
    EXPECT_TRUE(blocked) << "the shield bursts a ball of the beam";

    giant->m_emissionKind = 3;  // no more beams
    giant->m_blockRequest = 0;
    for (int i = 0; i < 90; ++i) m_game.m_app.RunFrame();
    const qzBox view = env->m_camera->GetViewRect();
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    // The picture's pixel at a world point of the view.
    auto at = [&](const qzVec3& p) {
        const float u = (p.x - (view.m_centre.x - view.m_halfExtents.x)) / (2.0f * view.m_halfExtents.x);
        const float v = ((view.m_centre.y + view.m_halfExtents.y) - p.y) / (2.0f * view.m_halfExtents.y);
        const unsigned x = std::min(width - 1, unsigned(std::max(0.0f, u * float(width))));
        const unsigned y = std::min(height - 1, unsigned(std::max(0.0f, v * float(height))));
        return &rgb[(size_t(y) * width + x) * 3];
    };
    const unsigned char* hers = at(giant->GetPosition());
    const unsigned char* stone = at(giant->Pillar(4)->GetPosition());
    ASSERT_FALSE(Near(hers, stone, 12)) << "her body and the pillars differ";
    for (uint32_t i = 0; i < kGroundCount; ++i) {
        EXPECT_TRUE(Near(at(giant->Pillar(i)->GetPosition()), stone, 12)) << "pillar " << i << " shows";
    }
    double herY = 0.0, stoneY = 0.0;
    int herPixels = 0, stonePixels = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
            if (Near(p, hers, 12)) herY += y, ++herPixels;
            if (Near(p, stone, 12)) stoneY += y, ++stonePixels;
        }
    }
    EXPECT_GT(herPixels, 60 * 60) << "her body, 9.6 units square";
    EXPECT_LT(herY / herPixels, stoneY / stonePixels) << "she hovers over the pillars";
}

TEST_F(BossRooms, TheGiantEnchantressFoughtDownByHitsEndsTheStageAndTheRivalCarriesPlayerZeroAway) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_TOWER_OF_END_4));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    const qzVec3 centre = env->m_camera->GetViewRect().m_centre;
    GigaPillar::SpawnRow(true, false);
    ShieldOstrelGiga::Spawn(qzVec3(centre.x - 4.0f, centre.y, 0.0f), false);
    GigaEnchantressBoss* giant = GigaEnchantressBoss::Spawn(centre.x + 2.0f, centre.y + 8.0f, 0.0f, true);
    for (int i = 0; i < 600 && giant->GetState() != GigaEnchantressBoss::kStateHover; ++i) m_game.m_app.RunFrame();
    ASSERT_EQ(giant->GetState(), GigaEnchantressBoss::kStateHover);

    // The hero's bombs go off on her, one every half second, through the combat manager.
    const int32_t deaths = GigaDeaths();
    GigaEnchantressBoss::s_endingPlayer = -1;
    for (int i = 0; i < 60 * 60 && giant->GetState() != GigaEnchantressBoss::kStateDying; ++i) {
        KeepHeroAlive(env);
        if (i % 30 == 0) {
            auto* bomb = new Explosion(env, giant->GetPosition(), 0, true, 0.0f, false, 0);
            bomb->MakePlayerBomb();
            qzEntity::AddChild(env->GetRootEntity(), bomb);
        }
        m_game.m_app.RunFrame();
    }
    ASSERT_EQ(giant->GetState(), GigaEnchantressBoss::kStateDying);
    EXPECT_TRUE(env->m_bStageFinished);
    EXPECT_EQ(GigaDeaths(), deaths + 1);
    EXPECT_EQ(GigaEnchantressBoss::s_endingPlayer, 0);

    bool carried = false;
    for (int i = 0; i < 60 * 90 && giant->GetState() != GigaEnchantressBoss::kStateFade; ++i) {
        KeepHeroAlive(env);
        if (!DialogueManager::Get().IsFinished()) DialogueManager::Get().SkipToEnd();
        m_game.m_app.RunFrame();
        if (giant->m_carrying && giant->m_pRival && giant->m_rival.Get()) {
            const qzVec3 d = env->m_pPlayer[0]->GetPosition() - giant->m_pRival->GetOwnerPosition();
            carried = carried || (std::fabs(d.x) < 2.0f && std::fabs(d.y) < 3.0f);
        }
    }
    ASSERT_EQ(giant->GetState(), GigaEnchantressBoss::kStateFade);
    EXPECT_TRUE(carried) << "the rival carries player 0";
    EXPECT_TRUE(env->m_bStageCompleteRequest);
    m_game.m_app.RunFrame();
    EXPECT_TRUE(env->m_bStageCompleted);
    EXPECT_EQ(GigaDeaths(), deaths + 1) << "once";
    // The last stage cleared: the ending chain's flybys follow.
    EXPECT_TRUE(m_game.RunUntilSettled(GAMESTATE_CINEMA_ENDING_FLYBY_START));
}

TEST_F(BossRooms, TheGiantAlchemistSpawnedInAFreshArenaTakesItsFightAndStruckDownIsDefeated) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_TOWER_OF_END_4));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    const qzVec3 centre = env->m_camera->GetViewRect().m_centre;
    GigaPillar::SpawnRow(true, false);
    GigaPlagueBoss* giant = GigaPlagueBoss::Spawn(centre.x, centre.y + 4.0f, 0.0f, true, 0.0f);
    ASSERT_NE(giant, nullptr);
    for (int i = 0; i < 600 && giant->GetState() != GigaPlagueBoss::kStateFight; ++i) m_game.m_app.RunFrame();
    ASSERT_EQ(giant->GetState(), GigaPlagueBoss::kStateFight);
    EXPECT_EQ(giant->GetState(), GigaPlagueBoss::kStateFight);
    const int32_t deaths = GigaDeaths();
    giant->m_topAnim->Play("stunned", -1, 1.0f);
    HitInfo hit;
    hit.target = &giant->m_combat;
    hit.desc.attackKind = 2;
    hit.desc.damage = 100.0f;
    giant->m_combat.ReceiveHit(0, hit);
    for (int i = 0; i < 3; ++i) m_game.m_app.RunFrame();
    EXPECT_EQ(giant->GetState(), GigaPlagueBoss::kStateDefeated);
    EXPECT_TRUE(env->m_bStageFinished);
    EXPECT_EQ(GigaDeaths(), deaths + 1);
}

// The lab's alchemist: the hero set down before its node, the intro's line closed, it takes its fight with its
// bar bound; the hero's bombs through the combat manager take it down to the stage's end.
TEST_F(BossRooms, TheLabsAlchemistTakesItsFightAndBombedDownEndsTheStage) {
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_ALCHEMY_LAB, env, hero));
    const qzVec3 node = NodeOf(fixture::DemoAlchemyLabLevel(), OBJECTTYPE_PLAGUE_OSTREL_BOSS);
    ASSERT_NE(node.x, 0.0f) << "the lab holds the boss's node";
    hero->SetPosition(node + qzVec3(-8.0f, 0.0f, 0.0f));
    using B = PlagueOstrelBoss;
    std::vector<int32_t> states;
    auto track = [&] {
        const B* boss = B::s_pMain;
        if (boss && (states.empty() || states.back() != boss->GetState())) states.push_back(boss->GetState());
    };
    for (int i = 0; i < 60 * 20 && !(B::s_pMain && B::s_pMain->GetState() == B::kStateIdle); ++i) {
        KeepHeroAlive(env);
        if (B::s_pMain && B::s_pMain->m_bIntroStarted && !DialogueManager::Get().IsFinished()) {
            DialogueManager::Get().SkipToEnd();
        }
        m_game.m_app.RunFrame();
        track();
    }
    B* boss = B::s_pMain;
    ASSERT_NE(boss, nullptr);
    ASSERT_EQ(boss->GetState(), B::kStateIdle) << ::testing::PrintToString(states);
    // Seen once a frame: the wait (16) ends in the frame that builds the boss and the set-up (22) hands on to 1
    // as it is entered; the set-up's reward below shows it ran.
    EXPECT_EQ(states, (std::vector<int32_t>{B::kStateIntro, B::kStateAppear, B::kStateFightStart, B::kStateIdle}));
    HUD* hud = env->m_pHud[0];
    ASSERT_TRUE(hud && hud->m_pBossHealth);
    EXPECT_EQ(hud->m_pBossHealth->m_pSource, &boss->m_combat.m_health) << "the bar bound to its health";
    const uint32_t reward = uint32_t(MoneyValueOfObject(OBJECTTYPE_PLAGUE_OSTREL_BOSS, boss->m_spawnPoint));
    EXPECT_EQ(SessionManager::Get()->m_pendingBossReward, reward);
    // The room's left side, down the steps, is walled while he fights: the hero walking that way stays in it.
    const float roomLeft = node.x - fixture::demo_lab::kBossX;
    hero->m_forcedInput[Player::kForcedLeft] = 1;
    float leftmost = hero->GetPosition().x;
    for (int i = 0; i < 60 * 5; ++i) {
        KeepHeroAlive(env);
        m_game.m_app.RunFrame();
        leftmost = std::min(leftmost, hero->GetPosition().x);
    }
    hero->m_forcedInput[Player::kForcedLeft] = 0;
    EXPECT_GE(leftmost, roomLeft) << "the hero walked out of the fight's room";
    EXPECT_LT(leftmost, roomLeft + 2.0f) << "the hero never reached the room's side";

    states.clear();
    for (int i = 0; i < 60 * 90 && !env->m_bStageCompleteRequest; ++i) {
        KeepHeroAlive(env);
        if (i % 30 == 0 && B::s_pMain && B::s_pMain->GetState() != B::kStateDefeated &&
            B::s_pMain->GetState() != B::kStateDown) {
            auto* bomb = new Explosion(env, B::s_pMain->GetPosition(), 0, true, 0.0f, false, 0);
            bomb->MakePlayerBomb();
            qzEntity::AddChild(env->GetRootEntity(), bomb);
        }
        m_game.m_app.RunFrame();
        track();
    }
    EXPECT_TRUE(env->m_bStageCompleteRequest);
    const auto defeat = std::find(states.begin(), states.end(), int32_t(B::kStateDefeated));
    EXPECT_EQ(std::vector<int32_t>(defeat, states.end()),
              (std::vector<int32_t>{B::kStateDefeated, B::kStateDown, B::kStateEnd}));
}

// Zavodudov's throne room: the crowned boss greets the hero, slides his door shut and binds the bar at 0.5 s;
// the picture shows him where he stands; a lethal hit from player 0 lays him down and ends the stage with his
// reward.
TEST_F(BossRooms, TheCrownedBossClosesHisThroneRoomShowsAndHisDefeatEndsZavodudovWithHisReward) {
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_ZAVODUDOV, env, hero));
    // A first win: the demo file has zavodudov beaten, which would pay nothing.
    uint32_t& progress = SaveManager::Get()->GetActiveRecord().uProgressFlags;
    const uint32_t savedProgress = progress;
    progress &= ~tqEnv::GetStageBit(GAMESTATE_ZAVODUDOV);
    struct Restore {
        uint32_t& flags;
        uint32_t value;
        ~Restore() { flags = value; }
    } restore{progress, savedProgress};
    const qzVec3 node = NodeOf(fixture::DemoZavodudovLevel(), OBJECTTYPE_KING_OSTREL_BOSS);
    ASSERT_NE(node.x, 0.0f) << "the throne room holds his node";
    using B = KingOstrelBoss;
    hero->SetPosition(node + qzVec3(-14.0f, 0.0f, 0.0f));
    B* boss = nullptr;
    std::vector<int32_t> states;
    float doorClosing = -1.0f, bound = -1.0f, clock = 0.0f;
    auto track = [&] {
        if (!boss) {
            env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (auto* king = dynamic_cast<B*>(child); king && !child->IsDead()) boss = king;
            });
        }
        if (!boss) return;
        const int32_t state = boss->GetState();
        if (states.empty() || states.back() != state) states.push_back(state);
        if (state == B::kStateDoorClose && doorClosing < 0.0f) doorClosing = clock;
        HUD* hud = env->m_pHud[0];
        if (bound < 0.0f && hud && hud->m_pBossHealth && hud->m_pBossHealth->m_pSource == &boss->m_combat.m_health) {
            bound = clock;
        }
    };
    // A second into the door's slide, as the route's picture has him, he stands between his throne's arms, drawn
    // behind them, in front of its back and the hills: around his drawn box (his feet may sink into the ground's
    // grass) most of his look shows.
    float seen = -1.0f;
    for (int i = 0; i < 60 * 20 && !(boss && boss->m_fightStarted); ++i) {
        KeepHeroAlive(env);
        if (boss && boss->GetState() == B::kStateIntroWait && boss->m_lineStarted && !DialogueManager::Get().IsFinished()) {
            DialogueManager::Get().SkipToEnd();
        }
        m_game.m_app.RunFrame();
        clock += 1.0f / 60.0f;
        track();
        if (doorClosing >= 0.0f && seen < 0.0f && clock - doorClosing >= 1.0f) {
            qzBox around;
            around.Set(boss->m_pAnim->m_position + qzVec3(0.0f, fixture::kKingOstrelHalfHeight, 0.0f),
                       fixture::kKingOstrelHalfWidth + 0.4f, fixture::kKingOstrelHalfHeight + 1.0f, 0.0f);
            seen = m_game.SeenArea(*env->GetLayerManager(), env->m_camera->GetViewRect(), around);
        }
    }
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(boss->m_fightStarted) << ::testing::PrintToString(states);
    EXPECT_TRUE(boss->m_lineStarted) << "he greets the hero";
    const uint32_t pending = SessionManager::Get()->m_pendingBossReward;
    const uint32_t reward = uint32_t(MoneyValueOfObject(OBJECTTYPE_KING_OSTREL_BOSS, boss->m_spawnPoint));
    // The fight's start passes on to its first double jump within its frame.
    EXPECT_EQ(std::vector<int32_t>(states.begin(), states.begin() + std::min<size_t>(states.size(), 4)),
              (std::vector<int32_t>{B::kStateIntroWait, B::kStateReveal, B::kStateDoorClose, B::kStateJumpRise}));
    EXPECT_NEAR(bound - doorClosing, 0.5f, 0.05f) << "the bar binds half a second into the door's slide";
    qzLayerManager* layers = env->GetLayerManager();
    ASSERT_NE(layers, nullptr);
    const int32_t door = layers->FindLayer("PF_DOOR");
    ASSERT_GE(door, 0);
    EXPECT_FLOAT_EQ(layers->GetLayerPosition(door).y, B::kDoorLow);

    // The picture: his body's colour (as his palette draws it) around where he stands, and not the empty room's.
    for (int i = 0; i < 20; ++i) m_game.m_app.RunFrame();
    const qzBox view = env->m_camera->GetViewRect();
    const qzVec3 at = boss->GetPosition() + qzVec3(0.0f, 0.9f, 0.0f);
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    const float ppu = float(width) / (2.0f * view.m_halfExtents.x);
    auto pixel = [&](const qzVec3& p) {
        const float x = (p.x - (view.m_centre.x - view.m_halfExtents.x)) * ppu;
        const float y = ((view.m_centre.y + view.m_halfExtents.y) - p.y) * ppu;
        return &rgb[(size_t(std::clamp(y, 0.0f, float(height - 1))) * width + size_t(std::clamp(x, 0.0f, float(width - 1)))) * 3];
    };
    const unsigned char* body = pixel(at);
    ASSERT_FALSE(Near(body, pixel(at - qzVec3(8.0f, 0.0f, 0.0f)), 12)) << "he stands out from the room";
    int near = 0, far = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            if (!Near(&rgb[(size_t(y) * width + x) * 3], body, 12)) continue;
            const float wx = view.m_centre.x - view.m_halfExtents.x + float(x) / ppu;
            const float wy = view.m_centre.y + view.m_halfExtents.y - float(y) / ppu;
            (std::fabs(wx - at.x) < 2.0f && std::fabs(wy - at.y) < 3.0f ? near : far) += 1;
        }
    }
    EXPECT_GT(near, 200) << "his body shows where he stands";
    EXPECT_LT(far, near / 4) << "and nowhere else";
    EXPECT_GT(seen, 0.6f * 4.0f * fixture::kKingOstrelHalfWidth * fixture::kKingOstrelHalfHeight)
        << "he is seen on his throne as the door slides";
    // Until his fight he is drawn behind his throne's arms; once it is on and his look has come forward, in front of
    // them, wherever he stands.
    const int32_t throne = layers->FindLayer("THRONE");
    ASSERT_GE(throne, 0);
    for (int i = 0; i < 60 && !boss->m_depthTween.IsDone(); ++i) m_game.m_app.RunFrame();
    ASSERT_TRUE(boss->m_depthTween.IsDone()) << "his look comes forward within a second of the fight's start";
    const qzAnimComponent& anim = *boss->m_pAnim;
    EXPECT_LT(anim.m_position.z + anim.m_sprite.m_depthBias, layers->GetLayerDepth(throne))
        << "the world pass draws the farther first: he lies nearer than his throne";

    // A lethal hit from player 0 through the combat manager.
    StrikeFromPlayerZero(*boss, 100.0f);
    states.clear();
    for (int i = 0; i < 60 * 30 && !env->m_bStageCompleteRequest; ++i) {
        KeepHeroAlive(env);
        m_game.m_app.RunFrame();
        track();
    }
    EXPECT_TRUE(env->m_bStageCompleteRequest) << ::testing::PrintToString(states);
    EXPECT_EQ(states, (std::vector<int32_t>{B::kStateDying, B::kStateDeathDown, B::kStateDefeated,
                                            B::kStateStageEndWait, B::kStateStageEnd}));
    EXPECT_EQ(reward, 1500u) << "the armoured hero's reward";
    EXPECT_EQ(pending, reward) << "the reward his fight's start set";
}

// The airship's deck: the hero walked in, the propeller boss wakes as its node comes into view, hovers in and
// takes its fight on its two deck halves with its bar bound; struck down, its defeat ends the stage.
TEST_F(BossRooms, TheDecksPropellerBossWakesInViewFightsOnItsDeckAndItsDefeatEndsTheStage) {
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_FLYING_MACHINE, env, hero));
    const qzVec3 node = NodeOf(fixture::DemoFlyingMachineLevel(), OBJECTTYPE_PROPELLER_OSTREL_BOSS);
    ASSERT_NE(node.x, 0.0f) << "the deck holds the boss's node";
    using B = PropellerOstrelBoss;
    hero->SetPosition(node + qzVec3(-14.0f, 0.0f, 0.0f));
    std::vector<int32_t> states;
    auto track = [&] {
        const B* boss = B::Get();
        if (boss && (states.empty() || states.back() != boss->GetState())) states.push_back(boss->GetState());
    };
    for (int i = 0; i < 60 * 20 && !(B::Get() && B::Get()->GetState() == B::kStateIdle); ++i) {
        KeepHeroAlive(env);
        if (B::Get() && B::Get()->GetState() == B::kStateIntroHover && !DialogueManager::Get().IsFinished()) {
            DialogueManager::Get().SkipToEnd();
        }
        m_game.m_app.RunFrame();
        track();
    }
    B* boss = B::Get();
    ASSERT_NE(boss, nullptr);
    ASSERT_EQ(boss->GetState(), B::kStateIdle) << ::testing::PrintToString(states);
    EXPECT_EQ(states.front(), B::kStateIntroHover) << ::testing::PrintToString(states);
    EXPECT_TRUE(std::count(states.begin(), states.end(), int32_t(B::kStateFightStart)) ||
                std::count(states.begin(), states.end(), int32_t(B::kStateLaughIntro)))
        << ::testing::PrintToString(states);
    int32_t floors = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        floors += dynamic_cast<PropellerOstrelDeckFloor*>(child) && !child->IsDead() ? 1 : 0;
    });
    EXPECT_EQ(floors, 2) << "the deck's two halves";
    HUD* hud = env->m_pHud[0];
    ASSERT_TRUE(hud && hud->m_pBossHealth);
    EXPECT_EQ(hud->m_pBossHealth->m_pSource, &boss->m_combat.m_health) << "the bar bound to its health";

    states.clear();
    for (int i = 0; i < 60 * 60 && !env->m_bStageCompleteRequest; ++i) {
        KeepHeroAlive(env);
        B* live = B::Get();
        if (i % 30 == 0 && live && live->GetState() != B::kStateDefeated && live->GetState() != B::kStateStageEnd) {
            HitInfo hit;
            hit.target = &live->m_combat;
            hit.desc.attackKind = 2;
            hit.desc.damage = 5.0f;
            hit.origin = live->m_pBody ? live->m_pBody->GetPosition() : live->GetPosition();
            live->m_combat.ReceiveHit(0, hit);
        }
        m_game.m_app.RunFrame();
        track();
    }
    EXPECT_TRUE(env->m_bStageCompleteRequest) << ::testing::PrintToString(states);
    EXPECT_TRUE(std::count(states.begin(), states.end(), int32_t(B::kStateDefeated)))
        << ::testing::PrintToString(states);
}

// The background airship over the entry room patrols its two markers and fires on a hero standing in the first
// one's area, short of the pit.
TEST_F(BossRooms, TheFlyingMachinesEntryRoomLiesUnderTheBackgroundAirshipsPatrol) {
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_FLYING_MACHINE, env, hero));
    const qzVec3 area(fixture::demo_deck::kShipMarkerX[0], fixture::demo_stage::kFloorY + 1.6f, 0.0f);
    PropellerOstrelBoat* ship = nullptr;
    bool volley = false;
    for (int i = 0; i < 60 * 15 && !volley; ++i) {
        KeepHeroAlive(env);
        hero->SetPosition(area);
        m_game.m_app.RunFrame();
        if (!ship) ship = static_cast<PropellerOstrelBoat*>(env->FindEntityByType(OBJECTTYPE_BG_PROPELLER_SHIP));
        volley = ship && ship->GetState() == PropellerOstrelBoat::kStateMovingVolley;
    }
    ASSERT_NE(ship, nullptr) << "the airship spawns over the entry room";
    EXPECT_EQ(ship->m_markerCount, 2);
    EXPECT_TRUE(volley) << "it fires on the hero in its first marker's area";
    EXPECT_LT(ship->GetPosition().x, fixture::demo_stage::kPitLeft + 10.4f);
}

// On the deck the armoured hero's boss opens with its cycle: three lunge series, a blow-away, then a fly-up to
// the volleys its airship fires.
TEST_F(BossRooms, TheDecksPropellerBossLungesThriceBlowsOnceAndFliesUpWhileItsAirshipFires) {
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_FLYING_MACHINE, env, hero));
    using B = PropellerOstrelBoss;
    hero->SetPosition(NodeOf(fixture::DemoFlyingMachineLevel(), OBJECTTYPE_PROPELLER_OSTREL_BOSS) + qzVec3(-14.0f, 0.0f, 0.0f));
    std::vector<int32_t> opened;  // the states that open a move, in order
    int32_t last = -1;
    bool fired = false;
    // Where the wind's particles emit: the blow-away's stream, and nowhere else.
    std::set<int32_t> windStates;
    float streamFromBoss = 0.0f;
    for (int i = 0; i < 60 * 40 && !fired; ++i) {
        KeepHeroAlive(env);
        if (!DialogueManager::Get().IsFinished()) DialogueManager::Get().SkipToEnd();
        m_game.m_app.RunFrame();
        const B* boss = B::Get();
        if (!boss) continue;
        const int32_t state = boss->GetState();
        const bool opens = state == B::kStateLungeSeries || state == B::kStateWindIntro || state == B::kStateFlyUp;
        if (opens && state != last) opened.push_back(state);
        last = state;
        const qzParticleEffect* wind = boss->m_windParticles ? boss->m_windParticles->GetEffect() : nullptr;
        if (wind && wind->m_running) {
            windStates.insert(state);
            streamFromBoss = std::fabs(boss->m_windParticles->m_position.x - boss->GetPosition().x);
        }
        const PropellerOstrelBoat* ship = boss->GetShip();
        fired = state == B::kStateVolleys && ship && ship->m_isPresent && ship->m_firing;
    }
    EXPECT_TRUE(fired) << ::testing::PrintToString(opened);
    EXPECT_EQ(opened, (std::vector<int32_t>{B::kStateLungeSeries, B::kStateLungeSeries, B::kStateLungeSeries,
                                            B::kStateWindIntro, B::kStateFlyUp}));
    EXPECT_EQ(windStates, (std::set<int32_t>{B::kStateWind})) << "the stream blows through the blow-away only";
    EXPECT_GT(streamFromBoss, 12.0f) << "a pulling stream starts at its far edge, 24 out";
}

// The crowned hero's harder variant, from the stage's start to the deck's collapse: the boss's states in order,
// the frames the fight began and the deck collapsed (-1 when they never came).
struct CrownedDeckRun {
    std::vector<int32_t> states;
    int fightFrame = -1, collapseFrame = -1;
    float deckY = 0.0f;
};

// The crowned hero meets the harder variant: the airship opens fire, the deck collapses five and a half seconds
// into the fight and its floor layer stops carrying; the hero falls into the sky below. `atCollapse` places the
// falling hero; the run goes on while `goOn` says so (or until the world is gone).
template <typename AtCollapse, typename GoOn>
CrownedDeckRun RunCrownedDeck(qzDemoGame& game, AtCollapse atCollapse, GoOn goOn, bool keepAlive) {
    CrownedDeckRun run;
    tqEnv* env = tqWorld::TryGetEnv();
    Player* hero = env->m_pPlayer[0];
    using B = PropellerOstrelBoss;
    for (int i = 0; i < 60 * 60 && tqWorld::TryGetEnv() == env; ++i) {
        if (keepAlive || run.collapseFrame < 0) hero->m_combat.m_health = hero->m_combat.m_maxHealth;
        if (!DialogueManager::Get().IsFinished()) DialogueManager::Get().SkipToEnd();
        game.m_app.RunFrame();
        if (tqWorld::TryGetEnv() != env) break;
        const B* boss = B::Get();
        if (!boss) continue;
        if (run.states.empty() || run.states.back() != boss->GetState()) run.states.push_back(boss->GetState());
        // The fight's start passes on to the idle state within its frame.
        if (run.fightFrame < 0 && boss->GetState() == B::kStateIdle) {
            run.fightFrame = i;
            run.deckY = hero->GetPosition().y;
        }
        if (run.collapseFrame < 0 && boss->GetState() == B::kStateCollapse) {
            run.collapseFrame = i;
            atCollapse(env, hero);
        }
        if (!goOn(boss)) break;
    }
    return run;
}

TEST_F(BossRooms, WithTheCrownedHeroTheDeckCollapsesIntoTheSkyAndTheHeroAndTheBossLandOnSkiffs) {
    const HeroTypeFor crowned(3);
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_FLYING_MACHINE, env, hero));
    using B = PropellerOstrelBoss;
    hero->SetPosition(NodeOf(fixture::DemoFlyingMachineLevel(), OBJECTTYPE_PROPELLER_OSTREL_BOSS) + qzVec3(-14.0f, 0.0f, 0.0f));
    // The falling hero steered over the skiff nearest the room's middle; the lowest skiff's height kept.
    const FlyingSkiff* below = nullptr;
    float lowestSkiff = 0.0f;
    auto overASkiff = [&](tqEnv* e, Player* h) {
        const float middle = B::Get()->m_lowerRoom.m_centre.x;
        e->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->IsDead() || child->m_objectType != OBJECTTYPE_FLYING_SKIFF) return;
            const auto* skiff = static_cast<const FlyingSkiff*>(child);
            lowestSkiff = std::min(lowestSkiff, skiff->GetPosition().y);
            if (!below || std::fabs(skiff->GetPosition().x - middle) < std::fabs(below->GetPosition().x - middle)) below = skiff;
        });
        ASSERT_NE(below, nullptr) << "skiffs wait below the deck";
        h->SetPosition(qzVec3(below->GetPosition().x, h->GetPosition().y, h->GetPosition().z));
    };
    const CrownedDeckRun run = RunCrownedDeck(m_game, overASkiff, [](const B* boss) { return boss->GetState() != B::kStateSkiffIdle; }, true);
    ASSERT_EQ(tqWorld::TryGetEnv(), env) << "the hero lived through the fall";
    B* boss = B::Get();
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(boss->m_exVariant);
    ASSERT_GE(run.fightFrame, 0) << ::testing::PrintToString(run.states);
    ASSERT_GE(run.collapseFrame, 0) << ::testing::PrintToString(run.states);
    EXPECT_NEAR(float(run.collapseFrame - run.fightFrame) / 60.0f, 5.5f, 0.1f);
    ASSERT_EQ(boss->GetState(), B::kStateSkiffIdle) << ::testing::PrintToString(run.states);
    EXPECT_TRUE(boss->OnGround());
    // The hero stands on a skiff inside the lower room and in view.
    const qzBox view = env->m_camera->GetViewRect();
    const float bottom = boss->m_lowerRoom.GetMin().y;
    EXPECT_TRUE(hero->IsGrounded()) << hero->GetPosition().y;
    EXPECT_GT(hero->GetPosition().y, bottom) << "above the lower room's bottom and its deadly floor";
    EXPECT_LT(hero->GetPosition().y, run.deckY - 16.0f) << "the hero fell with the deck";
    EXPECT_GT(hero->GetPosition().y, view.GetMin().y) << "in view";
    EXPECT_FALSE(hero->IsDead());
    // Every first skiff waits inside the room: under it lies the deadly catch floor, below the view.
    EXPECT_GT(lowestSkiff, bottom);
    EXPECT_GT(below->GetPosition().y, view.GetMin().y + 1.6f) << "the hero's skiff in view";
    const int32_t slot = env->GetLevel()->FindCollisionLayer(fixture::demo_deck::kDeckLayer);
    ASSERT_GE(slot, 0) << "the stage's deck layer";
    ASSERT_GT(env->GetLevel()->m_collisionBodyCount[slot], 0);
    EXPECT_EQ(env->GetLevel()->m_pCollisionBodies[slot][0]->GetCategoryBits(), 0u) << "it no longer carries";
    qzLayerManager* layers = env->GetLayerManager();
    ASSERT_NE(layers, nullptr);
    const int32_t deckTiles = layers->FindLayer(fixture::demo_deck::kDeckTileLayer);
    ASSERT_GE(deckTiles, 0) << "the layer drawing the deck";
    EXPECT_FALSE(layers->IsLayerVisible(deckTiles)) << "the deck's floor is no longer drawn";
    const int32_t sky = layers->FindLayer(fixture::demo_deck::kLowerSkyLayer);
    ASSERT_GE(sky, 0) << "the sky under the deck";
    EXPECT_TRUE(layers->IsLayerVisible(sky));
    EXPECT_GT(layers->GetLayerPosition(sky).y, 0.0f) << "lifted while the fight goes on in the sky";
}

// A hero who misses every skiff falls onto the deadly catch floor under the lower room and comes back at the
// stage's checkpoint, before the deck.
TEST_F(BossRooms, WithTheCrownedHeroAFallPastTheSkiffsDiesAndReturnsAtTheCheckpoint) {
    const HeroTypeFor crowned(3);
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_FLYING_MACHINE, env, hero));
    using B = PropellerOstrelBoss;
    // The checkpoint touched on the way in.
    hero->SetPosition(qzVec3(fixture::demo_stage::kCheckpointX, fixture::demo_stage::kFloorY + 1.6f, 0.0f));
    for (int i = 0; i < 30; ++i) m_game.m_app.RunFrame();
    hero->SetPosition(NodeOf(fixture::DemoFlyingMachineLevel(), OBJECTTYPE_PROPELLER_OSTREL_BOSS) + qzVec3(-14.0f, 0.0f, 0.0f));
    // Between the first two skiffs, clear of both.
    auto pastTheSkiffs = [](tqEnv*, Player* h) {
        h->SetPosition(qzVec3(B::Get()->m_lowerRoom.GetMin().x + 10.0f, h->GetPosition().y, h->GetPosition().z));
    };
    bool died = false;
    const CrownedDeckRun run = RunCrownedDeck(m_game, pastTheSkiffs, [&](const B*) {
        died = died || hero->IsDead();
        return true;
    }, false);
    ASSERT_GE(run.collapseFrame, 0) << ::testing::PrintToString(run.states);
    EXPECT_TRUE(died);
    ASSERT_NE(tqWorld::TryGetEnv(), env) << "the stage starts again";
    ASSERT_TRUE(m_game.RunUntilSettled(GAMESTATE_FLYING_MACHINE));
    tqEnv* again = tqWorld::TryGetEnv();
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->m_pPlayer[0], nullptr);
    EXPECT_NEAR(again->m_pPlayer[0]->GetPosition().x, fixture::demo_stage::kCheckpointX, 3.2f);
    EXPECT_FALSE(again->m_pPlayer[0]->IsDead());
}

// The iron whale: the hero walked in, the treasure boss greets, sinks its floor, opens with a forward anchor shot
// that hooks the arena's wall and pulls itself along; struck down, its defeat ends the stage. The arena holds the
// water the reaper's and the crowned hero's fight drains.
TEST_F(BossRooms, TheIronWhalesTreasureBossOpensWithItsAnchorAndItsDefeatEndsTheStage) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_IRON_WHALE));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    EXPECT_NE(StageLayer::Find(env, LayerMoveComponent::kTileLayerName, nullptr), StageLayer::kNoLayer);
    ASSERT_NE(env->GetLevel(), nullptr);
    EXPECT_NE(env->GetLevel()->FindCollisionLayer(LayerMoveComponent::kCollisionLayerName), -1);
    Player* hero = env->m_pPlayer[0];
    ASSERT_NE(hero, nullptr);
    const qzVec3 node = NodeOf(fixture::DemoIronWhaleLevel(), OBJECTTYPE_TREASURE_OSTREL_BOSS);
    ASSERT_NE(node.x, 0.0f) << "the arena holds the boss's node";
    using B = TreasureOstrelBoss;
    hero->SetPosition(node + qzVec3(-20.0f, 0.0f, 0.0f));
    B* boss = nullptr;
    std::vector<int32_t> states;
    bool hooked = false, pulled = false;
    auto track = [&] {
        boss = static_cast<B*>(env->FindEntityByType(OBJECTTYPE_TREASURE_OSTREL_BOSS));
        if (!boss) return;
        if (states.empty() || states.back() != boss->GetState()) states.push_back(boss->GetState());
        if (const TreasureAnchor* anchor = boss->Anchor()) {
            hooked = hooked || anchor->GetState() == TreasureAnchor::kStateHooked;
            pulled = pulled || anchor->GetState() == TreasureAnchor::kStatePulling;
        }
    };
    for (int i = 0; i < 60 * 30 && !(pulled && boss && boss->GetState() != B::kStateShotForward); ++i) {
        KeepHeroAlive(env);
        if (boss && boss->GetState() == B::kStateIntro && !DialogueManager::Get().IsFinished()) {
            DialogueManager::Get().SkipToEnd();
        }
        m_game.m_app.RunFrame();
        track();
    }
    ASSERT_NE(boss, nullptr);
    // The fight's start (20) asks for the shot on its entry, within the frame.
    const std::vector<int32_t> opening = {B::kStateWalkIn, B::kStateIntro, B::kStateMusic, B::kStateShotForward};
    ASSERT_GE(states.size(), opening.size()) << ::testing::PrintToString(states);
    EXPECT_EQ(std::vector<int32_t>(states.begin(), states.begin() + 4), opening) << ::testing::PrintToString(states);
    EXPECT_TRUE(hooked) << "the opening anchor hooks";
    EXPECT_TRUE(pulled) << "and the boss pulls itself along";
    EXPECT_EQ(boss->m_hiddenLayerPos.y, B::kHiddenLayerLow);
    HUD* hud = env->m_pHud[0];
    ASSERT_TRUE(hud && hud->m_pBossHealth);
    EXPECT_EQ(hud->m_pBossHealth->m_pSource, &boss->m_combat.m_health) << "the bar bound to its health";

    states.clear();
    for (int i = 0; i < 60 * 60 && !env->m_bStageCompleteRequest; ++i) {
        KeepHeroAlive(env);
        track();
        if (i % 30 == 0 && boss && boss->GetState() != B::kStateDefeat && boss->GetState() < B::kStateDefeatLanding) {
            HitInfo hit;
            hit.target = &boss->m_combat;
            hit.desc.attackKind = 2;
            hit.desc.damage = 5.0f;
            hit.origin = boss->m_pBody ? boss->m_pBody->GetPosition() : boss->GetPosition();
            boss->m_combat.ReceiveHit(0, hit);
        }
        m_game.m_app.RunFrame();
    }
    EXPECT_TRUE(env->m_bStageCompleteRequest) << ::testing::PrintToString(states);
    EXPECT_TRUE(std::count(states.begin(), states.end(), int32_t(B::kStateDefeat))) << ::testing::PrintToString(states);
}

// With the crowned hero the iron whale is the boss's drained arena: its ground slam lowers the water into the floor
// and it fights on on foot, until the slam that ends its cycle raises the water again.
TEST_F(BossRooms, WithTheCrownedHeroTheIronWhalesSlamDrainsItsArenaAndTheNextRefillsIt) {
    const HeroTypeFor crowned(3);
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_IRON_WHALE, env, hero));
    using B = TreasureOstrelBoss;
    hero->SetPosition(NodeOf(fixture::DemoIronWhaleLevel(), OBJECTTYPE_TREASURE_OSTREL_BOSS) + qzVec3(-20.0f, 0.0f, 0.0f));
    std::vector<int32_t> states;
    bool drained = false, onFoot = false, refilled = false;
    for (int i = 0; i < 60 * 240 && !refilled; ++i) {
        KeepHeroAlive(env);
        if (!DialogueManager::Get().IsFinished()) DialogueManager::Get().SkipToEnd();
        m_game.m_app.RunFrame();
        auto* boss = static_cast<B*>(env->FindEntityByType(OBJECTTYPE_TREASURE_OSTREL_BOSS));
        if (!boss) continue;
        ASSERT_TRUE(boss->m_arenaVariant);
        ASSERT_NE(boss->m_pWaterMover, nullptr) << "the stage holds both water layers";
        if (states.empty() || states.back() != boss->GetState()) states.push_back(boss->GetState());
        const float water = boss->m_pWaterMover->m_current.y;
        if (!drained) {
            drained = boss->m_waterMode == B::kWaterDrained && water <= B::kDrainDrop + 0.01f;
        } else {
            onFoot = onFoot || (boss->GetState() >= B::kStateRun && boss->GetState() <= B::kStateCoinVolley);
            refilled = boss->m_waterMode == B::kWaterUp && water >= -0.01f;
        }
    }
    EXPECT_TRUE(drained) << ::testing::PrintToString(states);
    EXPECT_TRUE(onFoot) << "the drained arena's cycle ran";
    EXPECT_TRUE(refilled) << ::testing::PrintToString(states);
}

// The stranded ship: the intro walks the hero in and the fight starts over the variant's row of intact blocks, the
// boss standing on them, his bar bound.
TEST_F(BossRooms, ThePolarArenaTheIntroWalksTheHeroInAndTheFightStartsOverTheVariantsIntactBlocks) {
    using B = PolarOstrelBoss;
    const struct {
        uint32_t heroType;
        int32_t blocks;
    } rows[] = {{0, B::kBlocks}, {3, B::kHardBlocks}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heroType);
        const HeroTypeFor type(row.heroType);
        tqEnv* env = nullptr;
        Player* hero = nullptr;
        float walkedIn = 0.0f;
        PolarOstrelBoss* boss = IntoPolarFight(env, hero, &walkedIn);
        const std::vector<int32_t>& states = m_polarStates;
        ASSERT_NE(boss, nullptr);
        ASSERT_EQ(boss->GetState(), B::kStateDecide) << ::testing::PrintToString(states);
        // The crowned hero's intro passes through the dialogue wait to the music.
        const auto intro = std::find(states.begin(), states.end(), int32_t(B::kStateIntro));
        EXPECT_TRUE(intro != states.end() && std::find(intro, states.end(), int32_t(B::kStateMusic)) != states.end())
            << ::testing::PrintToString(states);
        EXPECT_GT(walkedIn, 1.0f) << "the intro walks the hero in";
        ASSERT_NE(boss->m_pBody, nullptr);
        EXPECT_TRUE(boss->m_pBody->m_touchedCategoriesDown & PolarSnowFall::kTopCategory) << "he stands on his blocks";
        EXPECT_EQ(boss->m_snowCount, row.blocks);
        EXPECT_EQ(boss->CountIntactBlocks(), row.blocks);
        HUD* hud = env->m_pHud[0];
        ASSERT_TRUE(hud && hud->m_pBossHealth);
        EXPECT_EQ(hud->m_pBossHealth->m_pSource, &boss->m_combat.m_health) << "the bar bound to his health";
    }
}

// A dug block carries the hero for its solid time, then drops him onto the spikes beneath, which hurt; the boss's
// stomp shakes icicles down that refill the dug cells.
TEST_F(BossRooms, ThePolarArenaADugBlockDropsTheHeroOntoItsSpikesAndAStompRefillsTheCells) {
    using B = PolarOstrelBoss;
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    PolarOstrelBoss* boss = IntoPolarFight(env, hero);
    ASSERT_NE(boss, nullptr) << ::testing::PrintToString(m_polarStates);
    // The hero on a block well left of the boss, and seven more dug around it: fewer than the stomp's limit stand.
    const int32_t cell = 4;
    ASSERT_NE(boss->Block(cell), nullptr);
    hero->SetPosition(boss->Block(cell)->GetPosition() + qzVec3(0.0f, 3.2f, 0.0f));
    for (int i = 0; i < 30; ++i) m_game.m_app.RunFrame();
    ASSERT_NE(hero->GetState(), Player::kStateSpikeHurt) << "standing on the intact block";
    const float standing = hero->GetPosition().y;
    int32_t dug = 0;
    for (int32_t i = 1; i <= 8; ++i) dug += boss->Block(i)->Dig(false, false, false, 0) ? 1 : 0;
    ASSERT_EQ(dug, 8);
    m_game.m_app.RunFrame();
    const int32_t left = boss->CountIntactBlocks();
    EXPECT_EQ(left, B::kBlocks - dug);
    bool hurtEarly = false, spiked = false;
    for (int i = 0; i < 60 * 2 && !spiked; ++i) {
        KeepHeroAlive(env);
        m_game.m_app.RunFrame();
        const bool solid = i < int(PolarSnowFall::kSolidTime * 60.0f) - 1;
        const bool down = hero->GetState() == Player::kStateSpikeHurt || hero->GetPosition().y < standing - 0.2f;
        if (solid) hurtEarly = hurtEarly || down;
        spiked = hero->GetState() == Player::kStateSpikeHurt;
    }
    EXPECT_FALSE(hurtEarly) << "the dug block carries him for its solid time";
    EXPECT_TRUE(spiked) << "then the spikes beneath hurt him";

    // The stomp: its refill raises the count past its limit once the icicles land.
    for (int i = 0; i < 60 * 5 && boss->GetState() != B::kStateDecide; ++i) m_game.m_app.RunFrame();
    boss->Request(B::kStateStomp);
    bool stomped = false;
    for (int i = 0; i < 60 * 8 && boss->CountIntactBlocks() <= left; ++i) {
        KeepHeroAlive(env);
        m_game.m_app.RunFrame();
        stomped = stomped || boss->GetState() == B::kStateStomp;
    }
    EXPECT_TRUE(stomped);
    EXPECT_GT(boss->CountIntactBlocks(), left) << "the stomp refilled dug cells";
}

// Hits from player 0 through the combat manager take him down: his defeat ends the stage with his reward.
TEST_F(BossRooms, ThePolarArenaHitsThroughTheCombatManagerDefeatHimAndEndTheStageWithHisReward) {
    using B = PolarOstrelBoss;
    tqEnv* env = nullptr;
    Player* hero = nullptr;
    PolarOstrelBoss* boss = IntoPolarFight(env, hero);
    ASSERT_NE(boss, nullptr);
    ASSERT_EQ(boss->GetState(), PolarOstrelBoss::kStateDecide) << ::testing::PrintToString(m_polarStates);
    const uint32_t reward = uint32_t(MoneyValueOfObject(OBJECTTYPE_POLAR_OSTREL_BOSS, boss->m_spawnPoint));
    EXPECT_GT(reward, 0u);
    EXPECT_EQ(SessionManager::Get()->m_pendingBossReward, reward) << "the reward his fight's start set";
    std::vector<int32_t> seen;
    for (int i = 0; i < 60 * 60 && !env->m_bStageCompleteRequest; ++i) {
        KeepHeroAlive(env);
        B* live = B::s_instance;
        if (live && i % 20 == 0 && live->m_combat.m_health > 0.0f) StrikeFromPlayerZero(*live, 3.0f);
        m_game.m_app.RunFrame();
        const int32_t state = B::s_instance ? B::s_instance->GetState() : -1;
        if (B::s_instance && (seen.empty() || seen.back() != state)) seen.push_back(state);
    }
    EXPECT_TRUE(env->m_bStageCompleteRequest) << ::testing::PrintToString(seen);
    EXPECT_TRUE(std::count(seen.begin(), seen.end(), int32_t(B::kStateDying))) << ::testing::PrintToString(seen);
}

}  // namespace boss_rooms_test
