// The gameplay world: its names, pauses, music and statistics, built in process; and stages of the demo data.
#include <algorithm>
#include <cmath>
#include <box2d/box2d.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/MoleOstrelBoss.h"
#include "bosses/PlagueOstrelBoss.h"
#include "bosses/PolarOstrelBoss.h"
#include "bosses/PropellerOstrelBoss.h"
#include "bosses/RainbowBird.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TreasureOstrelBoss.h"
#include "cards/ChallengeRunner.h"
#include "fixture/qzDemoEventWriter.h"
#include "fixture/qzDemoPondWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzDemoStageWriter.h"
#include "fixture/qzDemoTower4Writer.h"
#include "fixture/qzFixtureKit.h"
#include "game/ObjectFactory.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzLevelWriter.h"
#include "fixture/qzSoundProjectWriter.h"
#include "save/Achievements.h"
#include "media/AssetManager.h"
#include "player/Player.h"
#include "player/TolvinOstrel.h"
#include "tables/GameState.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "hud/CaptionText.h"
#include "heroes/PlagueBomb.h"
#include "towns/NPCBehaviorEntranceDialog.h"
#include "towns/OolongNPC.h"
#include "qzAnimComponent.h"
#include "enemies/Enemy.h"
#include "objects/CamAutoScroller.h"
#include "objects/Chest.h"
#include "qzMain.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzController.h"
#include "qzKeyboard.h"
#include "qzLevel.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsWorld.h"
#include "qzPlatform.h"
#include "qzSpawnManager.h"
#include "qzRenderDevice.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSteamStats.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "sound/qzEventSystem.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "support/qzDemoGame.h"
#include "support/qzLogCapture.h"
#include "tables/ObjectType.h"
#include "support/qzTempFolder.h"

namespace tq_world_test {

// The tests of the booted game share one boot: each requests every state it reads, and a state's world is
// built anew from the same data each time it is entered.
TEST(tqWorld, DemoStageLevelCollisionIsInThePhysicsWorld) {
    qzDemoGame& game = qzDemoGame::BootedOnce();
    ASSERT_TRUE(game.RunToState(GAMESTATE_SIMPLE_GYM));

    tqEnv* env = tqWorld::Get()->m_pEnv;
    qzPhysicsWorld* physics = env->m_physicsWorld;
    ASSERT_NE(physics, nullptr);
    EXPECT_FLOAT_EQ(physics->GetBox2DWorld()->GetGravity().y, tqEnv::kGravityY);

    // The demo level: four rectangles in one layer, one camera room.
    const qzLevel* level = env->GetLevel();
    const int32_t slot = level->FindCollisionLayer("collision_hard");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(level->m_collisionBodyCount[slot], 4);
    EXPECT_GE(physics->GetBox2DWorld()->GetBodyCount(), 4);
    EXPECT_EQ(env->m_camera->GetRoomCount(), 1u);

    // Straight down from the room's middle height onto the floor, whose top lies at y -20.
    qzRayCastResult hit;
    physics->RayCast(hit, qzVec3(10.0f, 0.0f, 0.0f), qzVec3(10.0f, -40.0f, 0.0f), 0xffffffffu, 0);
    ASSERT_TRUE(hit.m_hit);
    EXPECT_NEAR(hit.m_closestFraction, 0.5f, 1e-3f);
    bool levelBody = false;
    for (int32_t i = 0; i < level->m_collisionBodyCount[slot]; ++i) {
        levelBody = levelBody || level->m_pCollisionBodies[slot][i] == hit.m_pHitComponent;
    }
    EXPECT_TRUE(levelBody);
}

// The campaign's stages after the plains, entered as the map enters them: each builds its hero at the start and
// plays on there, everything its state loads for it in the demo data. The file has met the lost city's gatekeeper,
// who walks a first arrival in from behind the start.
TEST(tqWorld, EachCampaignStageBuildsItsHeroAtTheStartAndPlaysOn) {
    qzDemoGame& game = qzDemoGame::BootedOnce();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const SaveSlotRecord saved = slot;
    slot.uInfoFlags |= NPCBehaviorEntranceDialog::kGreetedBit;
    for (const int32_t state : {GAMESTATE_ZAVODUDOV, GAMESTATE_LOST_CITY, GAMESTATE_CLOCKWORK_TOWER}) {
        SCOPED_TRACE(GameStateInfo::Get(state).m_levelPath);
        ASSERT_TRUE(game.RunToState(state));
        const Player* hero = tqWorld::Get()->m_pEnv->m_pPlayer[0];
        ASSERT_NE(hero, nullptr);
        EXPECT_NEAR(hero->GetPosition().x, fixture::demo_stage::kStartX, 1.0f);
        for (int frame = 0; frame < 60; ++frame) game.m_app.RunFrame();
        EXPECT_EQ(qzWorldManager::s_currentState, state);
        ASSERT_TRUE(tqWorld::GetIfExists());
        EXPECT_EQ(tqWorld::Get()->m_pEnv->m_pPlayer[0], hero) << "the same hero, not a respawn";
    }
    slot = saved;
}

// The alchemist's village as his file loads it: Oolong stands in the bard's place and swallows a bomb thrown at
// his head, breathing out its powder.
TEST(tqWorld, TheAlchemistsVillageHasOolongWhoSwallowsABombThrownAtHim) {
    qzDemoGame& game = qzDemoGame::BootedOnce();
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const SaveSlotRecord saved = slot;
    slot.uPlayerType = PLAYERTYPE_PLAGUE;
    slot.uPowdersSampled = 0;
    ASSERT_TRUE(game.RunToState(GAMESTATE_VILLAGE));
    tqEnv* env = tqWorld::Get()->m_pEnv;
    OolongNPC* oolong = nullptr;
    for (int frame = 0; frame < 30 && !oolong; ++frame) {
        game.m_app.RunFrame();
        env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_OOLONG_NPC && !child->IsDead()) oolong = static_cast<OolongNPC*>(child);
        });
    }
    ASSERT_NE(oolong, nullptr);
    const qzVec3 top = oolong->GetPosition() + oolong->m_sprite->GetPropertyPoint("top");
    PlagueBomb::Parts parts;
    parts.powder = PlagueBomb::kPowderCluster;
    qzEntity::AddChild(env->GetRootEntity(), new PlagueBomb(env, top, top, qzVec3(), parts, false, 0));
    for (int frame = 0; frame < 240 && slot.uPowdersSampled == 0; ++frame) game.m_app.RunFrame();
    EXPECT_EQ(slot.uPowdersSampled, 1u << PlagueBomb::kPowderCluster);
    for (int frame = 0; frame < 120; ++frame) game.m_app.RunFrame();
    EXPECT_TRUE(oolong->m_sprite->IsSequence("idle") || oolong->m_sprite->IsSequence("celebrate"));
    slot = saved;
    ASSERT_TRUE(game.RunToState(GAMESTATE_PLAINS));
}

namespace {
// The armoured hero's play through a stage by the keyboard, as a player who mostly runs right: right held; a
// jump (held for its full height) at an edge, or when the hero has not moved on for a few frames, with a slash
// every other try; a wait at a gap wider than a jump for something to ride over it; a closed chest at hand struck
// open and an open one walked into; and, while a fight walls the view in, a chase of the nearest enemy with
// strikes. Ends when the state leaves the stage.
struct WalkResult {
    bool left = false;       // the state left the stage, or its boss woke
    int32_t next = -1;       // for this state
    float exitX = 0.0f;      // the hero's x when it did
    float furthest = 0.0f;
    float stalledAt = 0.0f;  // where the hero stood still longest
};

void HoldKey(const char* action, bool down) {
    const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
    ASSERT_GE(key, 0) << action;
    qzKeyboard::s_rawState[key] = down ? 1.0f : 0.0f;
}

// Whether hard ground lies under x within a fall the hero could climb back from.
constexpr uint32_t kHard = 0x1;
constexpr uint32_t kStandOn = kHard | 0x2 | 0x4;  // and passable from below, and platforms
bool GroundUnder(tqEnv* env, float x, float feetY, uint32_t categories = kStandOn) {
    return env->m_physicsWorld->RayCastAny(qzVec3(x, feetY + 1.0f, 0.0f), qzVec3(x, feetY - 6.0f, 0.0f), categories);
}

// The entity of class T nearest to x within a view's half width that `wanted` accepts, or null.
template <typename T, typename Wanted>
T* Nearest(tqEnv* env, float x, Wanted wanted) {
    constexpr float kInView = 20.0f;
    T* nearest = nullptr;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        T* typed = dynamic_cast<T*>(child);
        if (!typed || child->IsDead() || !wanted(*typed)) return;
        const float d = std::fabs(typed->GetPosition().x - x);
        if (d < kInView && (!nearest || d < std::fabs(nearest->GetPosition().x - x))) nearest = typed;
    });
    return nearest;
}

// The nearest live enemy.
const Enemy* NearestEnemy(tqEnv* env, float x) {
    return Nearest<const Enemy>(env, x, [](const Enemy& enemy) { return enemy.GetState() != Enemy::kStateDying; });
}

// The nearest chest that is closed, or opened and not yet emptied.
Chest* NearestChest(tqEnv* env, float x) {
    return Nearest<Chest>(env, x, [](const Chest& chest) {
        return chest.GetState() == Chest::kStateClosed || chest.GetState() == Chest::kStateOpened;
    });
}

// Whether a fight holds the view (its edges solid until the fight is won): walls at its edges, or a scroller.
bool WalledIn(const tqEnv* env) {
    return (env->m_pWallRight && qzFixtureGetFilter(env->m_pWallRight).m_categoryBits != 0) ||
           CamAutoScroller::GetCurrent();
}

WalkResult WalkRight(qzDemoGame& game, int32_t state, int frameBudget) {
    constexpr int kStallFrames = 8;
    constexpr int kJumpHoldFrames = 20;
    constexpr float kLookAhead = 1.6f;
    constexpr float kJumpReach = 6.4f;  // ahead of a running hero's take-off, where a held jump comes down
    constexpr int kMaxWaitFrames = 600;
    constexpr int kFightFrames = 600;
    constexpr float kStrikeReach = 3.0f;
    constexpr float kChestReach = 1.2f;
    constexpr int kStrikeGap = 12;
    WalkResult result;
    Player* hero = nullptr;
    float lastX = 0.0f;
    int still = 0, longestStill = 0, jumpFrames = 0, blockedTries = 0, waited = 0, fightFrames = 0;
    HoldKey("right", true);
    for (int frame = 0; frame < frameBudget; ++frame) {
        if (qzWorldManager::s_currentState != state || qzWorldManager::IsStatePending()) {
            result.left = true;
            result.next = qzWorldManager::IsStatePending() ? qzWorldManager::s_pendingState
                                                           : qzWorldManager::s_currentState;
            break;
        }
        tqEnv* env = tqWorld::Get()->m_pEnv;
        // A stage that ends at its boss (the plains' rival, the lost city's rainbow bird, the lab's alchemist, the deck's
        // propeller boss, the iron whale's treasure boss, the stranded ship's polar boss, the clockwork tower's tinker) is
        // walked until the boss wakes to its line.
        const auto* alchemist = dynamic_cast<const PlagueOstrelBoss*>(env->FindEntityByType(OBJECTTYPE_PLAGUE_OSTREL_BOSS));
        const PropellerOstrelBoss* propeller = PropellerOstrelBoss::Get();
        const auto* treasure = dynamic_cast<const TreasureOstrelBoss*>(env->FindEntityByType(OBJECTTYPE_TREASURE_OSTREL_BOSS));
        const auto* rival = dynamic_cast<const BlackOstrelBoss*>(env->FindEntityByType(OBJECTTYPE_BLACK_OSTREL_BOSS));
        // The lost city's rainbow bird walls its room on the road: the walk ends there once it has flown in.
        const auto* bird = dynamic_cast<const RainbowBird*>(env->FindEntityByType(OBJECTTYPE_RAINBOW_BIRD));
        if ((MoleOstrelBoss::s_pInstance && MoleOstrelBoss::s_pInstance->GetState() != MoleOstrelBoss::kStateOffScreen) ||
            (alchemist && alchemist->GetState() != PlagueOstrelBoss::kStateWaiting) ||
            (propeller && propeller->GetState() != PropellerOstrelBoss::kStateWaitCamera) ||
            (treasure && treasure->GetState() >= TreasureOstrelBoss::kStateDecide) ||
            (rival && rival->GetState() != BlackOstrelBoss::kStateWaitForPlayers) ||
            (bird && bird->GetState() != RainbowBird::kStateEnter) ||
            (PolarOstrelBoss::s_instance && PolarOstrelBoss::s_instance->GetState() != PolarOstrelBoss::kStateWaiting) ||
            (TinkerOstrelBoss::s_pInstance && TinkerOstrelBoss::s_pInstance->GetState() != TinkerOstrelBoss::kStateTinkering)) {
            result.left = true;
            result.next = state;
            break;
        }
        Player* now = env->m_pPlayer[0];
        if (!now) {
            game.m_app.RunFrame();
            continue;
        }
        hero = now;
        const float x = hero->GetPosition().x;
        result.exitX = x;
        result.furthest = std::max(result.furthest, x);
        // A slash runs its course before the next try: a jump would cut it off before its later frames strike.
        const bool slashing = hero->GetState() == TolvinOstrel::kStateDigSlash;
        still = x > lastX + 0.02f || slashing ? 0 : still + 1;
        if (still > longestStill) {
            longestStill = still;
            result.stalledAt = x;
        }
        lastX = std::max(lastX, x);
        bool jump = false, attack = false, right = true, left = false;
        const float feet = hero->GetPosition().y;
        Chest* chest = hero->IsGrounded() && jumpFrames == 0 ? NearestChest(env, x) : nullptr;
        const float toChest = chest ? chest->GetPosition().x - x : 0.0f;
        if (chest && chest->GetState() == Chest::kStateClosed && std::fabs(toChest) < kStrikeReach) {
            // A closed chest at hand is struck open: the hero turns to it first.
            right = toChest > kChestReach;
            left = toChest < -kChestReach;
            attack = !right && !left && frame % kStrikeGap == 0;
            still = 0;
        } else if (chest && chest->GetState() == Chest::kStateOpened && std::fabs(toChest) > kChestReach / 3.0f) {
            // An open one is walked into, which empties it (or springs what waits on it).
            right = toChest > 0.0f;
            left = !right;
            still = 0;
        } else if (fightFrames > 0) {
            // Walled in, or blocked where an enemy is near: go to the nearest and strike until it is gone.
            --fightFrames;
            const Enemy* foe = NearestEnemy(env, x);
            if (!foe) {
                fightFrames = 0;
            } else {
                const float dx = foe->GetPosition().x - x, dy = foe->GetPosition().y - feet;
                right = dx > kStrikeReach * 0.5f;
                left = dx < -kStrikeReach * 0.5f;
                attack = std::fabs(dx) < kStrikeReach && frame % kStrikeGap == 0;
                if (jumpFrames > 0) {
                    jump = --jumpFrames > 0;
                } else if ((dy > 2.5f || (still >= kStallFrames && (right || left))) && hero->IsGrounded()) {
                    // Above, or out of reach beyond something: a jump toward it.
                    still = 0;
                    jumpFrames = kJumpHoldFrames;
                    jump = true;
                }
            }
            if (fightFrames == 0 || !WalledIn(env)) fightFrames = 0;
        } else if (jumpFrames > 0) {
            jump = --jumpFrames > 0;
        } else if (hero->IsGrounded()) {
            const bool edge = !GroundUnder(env, x + kLookAhead, feet);
            bool landing = false;
            for (float ahead = kLookAhead; ahead <= kJumpReach && !landing; ahead += 0.8f) {
                landing = GroundUnder(env, x + ahead, feet, kHard);
            }
            if (still >= kStallFrames) {
                // Blocked: walled in, a fight; otherwise a jump, and every other try a slash.
                if (WalledIn(env) && NearestEnemy(env, x)) {
                    fightFrames = kFightFrames;
                } else if (blockedTries++ % 2 == 0) {
                    jumpFrames = kJumpHoldFrames;
                    jump = true;
                } else {
                    attack = true;
                }
                still = 0;
            } else if (edge && !landing && waited < kMaxWaitFrames) {
                // A gap wider than a jump: stand and wait for something to ride over it.
                right = false;
                ++waited;
                still = 0;
            } else if (edge) {
                jumpFrames = kJumpHoldFrames;
                jump = true;
                waited = 0;
            }
        }
        HoldKey("right", right);
        HoldKey("left", left);
        HoldKey("buttonA", jump);
        HoldKey("buttonB", attack);
        // The hazard name code spares the hero spikes and the like, not strikes: its health is kept full.
        hero->m_combat.m_health = hero->m_combat.m_maxHealth;
        game.m_app.RunFrame();
    }
    HoldKey("right", false);
    HoldKey("left", false);
    HoldKey("buttonA", false);
    HoldKey("buttonB", false);
    return result;
}
}  // namespace

// Each stage of the campaign, walked from its start by running right and jumping, ends at its arena's exit, or in
// its boss's room where the boss wakes. The
// hero is spared (hazards by the name code a player can enter, strikes by a health kept full): enemies may stand
// in the way, not end the walk. A fall ends the stage for the death tally, which the failure names.
TEST(tqWorld, EachCampaignStageIsWalkedFromItsStartToItsArenaExit) {
    struct Case {
        int32_t state;
        fixture::LevelDesc (*level)();
    };
    // Zavodudov is not walked here: its angler fish holds the view from the time it rises until it is beaten, and
    // this play does not beat it.
    const Case cases[] = {
        {GAMESTATE_PLAINS, fixture::DemoPlainsLevel},
        {GAMESTATE_LOST_CITY, fixture::DemoLostCityLevel},
        {GAMESTATE_CLOCKWORK_TOWER, fixture::DemoClockworkTowerLevel},
        {GAMESTATE_ALCHEMY_LAB, fixture::DemoAlchemyLabLevel},
        {GAMESTATE_FLYING_MACHINE, fixture::DemoFlyingMachineLevel},
        {GAMESTATE_IRON_WHALE, fixture::DemoIronWhaleLevel},
        {GAMESTATE_STRANDED_SHIP, fixture::DemoStrandedShipLevel},
    };
    constexpr uint32_t kNameCodeInvulnerable = 169;
    qzDemoGame& game = qzDemoGame::BootedOnce();
    SessionManager* session = SessionManager::Get();
    const bool wasInvulnerable = session->IsNameCodeActive(kNameCodeInvulnerable);
    for (const Case& c : cases) {
        SCOPED_TRACE(GameStateInfo::Get(c.state).m_levelPath);
        float exitX = 0.0f, slack = 3.0f;
        for (const fixture::LevelNodeDesc& node : c.level().spawnNodes) {
            if (node.name == "arena_warp") exitX = node.x / fixture::kPixelsPerUnit;
            // A boss wakes as the hero walks into its room: anywhere between its left wall and the boss.
            if (node.name == fixture::demo_stage::kDiggingBossNode) slack = fixture::demo_stage::kDiggingBossInset / 2.0f;
            if (node.name == fixture::demo_lab::kBossNode) slack = fixture::demo_lab::kBossX / 2.0f;
            if (node.name == fixture::demo_deck::kBossNode) slack = fixture::demo_deck::kBossX / 2.0f;
            if (node.name == fixture::demo_whale::kBossNode) slack = fixture::demo_whale::kBossX / 2.0f;
            if (node.name == fixture::demo_ship::kBossNode) slack = fixture::demo_ship::kBossX / 2.0f;
            if (node.name == fixture::plains::kRivalNode) slack = (fixture::plains::kRivalX - fixture::plains::kArenaLeft) / 2.0f;
            if (node.name == fixture::demo_stage::kTinkerBossNode) slack = fixture::demo_stage::kTinkerInset / 2.0f;
            if (node.name == fixture::demo_stage::kDiggingBossNode || node.name == fixture::demo_lab::kBossNode ||
                node.name == fixture::demo_deck::kBossNode || node.name == fixture::demo_whale::kBossNode ||
                node.name == fixture::demo_ship::kBossNode ||
                node.name == fixture::plains::kRivalNode || node.name == fixture::demo_stage::kTinkerBossNode) {
                exitX = node.x / fixture::kPixelsPerUnit - slack;
            }
        }
        // The bird's room comes before the arena: the walk ends there, anywhere between its left wall and the bird.
        for (const fixture::LevelNodeDesc& node : c.level().spawnNodes) {
            if (node.name != fixture::demo_lost_city::kRainbowBirdRoadNode) continue;
            slack = fixture::demo_lost_city::kBirdInset / 2.0f;
            exitX = node.x / fixture::kPixelsPerUnit - slack;
        }
        ASSERT_GT(exitX, 0.0f) << "no arena exit";
        ASSERT_TRUE(game.RunToState(c.state));
        session->SetNameCode(kNameCodeInvulnerable, true);
        // A hero at the walking speed crosses the stage in about exitX / 9 seconds: twice that, and time to
        // climb and wait.
        const WalkResult walk = WalkRight(game, c.state, int(exitX / 9.0f * 60.0f * 2.0f) + 1200);
        session->SetNameCode(kNameCodeInvulnerable, wasInvulnerable);
        EXPECT_TRUE(walk.left) << "the hero stalled at x " << walk.stalledAt << ", got as far as x " << walk.furthest
                               << " (ended at x " << walk.exitX << ") of " << exitX;
        if (walk.left) {
            EXPECT_NEAR(walk.exitX, exitX, slack)
                << "left the stage for state " << walk.next << " elsewhere than its arena's exit";
        }
        // Whatever the walk led to settles before the next stage is asked for.
        for (int frame = 0; frame < 600 && (qzWorldManager::IsStatePending() || qzWorldManager::IsTransitioning());
             ++frame) {
            game.m_app.RunFrame();
        }
    }
}

namespace {
// Counts its updates: what a pause runs.
class CountingObject : public qzComponent {
public:
    void Update(float) override { ++m_updates; }
    int m_updates = 0;
};

struct tqWorldUnitTest : ::testing::Test {
    tqWorldUnitTest() : m_savedRecord(SaveManager::Get()->GetActiveRecord()) {
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    }
    ~tqWorldUnitTest() override {
        delete world;
        delete qzWorldManager::s_effects[qzWorldManager::kEffect_In];
        qzWorldManager::s_effects[qzWorldManager::kEffect_In] = nullptr;
        // A challenge stage picks its hero into the active record, which later suites of the process read.
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
    }
    tqWorld* Build(int32_t state) {
        qzWorldManager::s_currentState = state;
        const GameStateInfo& row = GameStateInfo::Get(state);
        world = new tqWorld(row.m_levelPath, row.m_mode);
        return world;
    }
    void Leave(int32_t pendingState) {
        qzWorldManager::s_pendingState = pendingState;
        delete world;
        world = nullptr;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    }

    tqWorld* world = nullptr;
    const SaveSlotRecord m_savedRecord;
};

constexpr float kDt = 0.125f;
}  // namespace

TEST(tqWorldNames, CampaignVariantsOfAStatesNames) {
    struct Case {
        int32_t state;
        uint32_t type;
        const char* layer;
        const char* pak;
    };
    const Case cases[] = {
        {23, 3, "levels/event/village_kingOstrel", "village_kingOstrel"},
        {11, 3, "levels/core_v2/plainsOfPassage_v2", "plainsOfPassage_v2"},
        {11, 2, "levels/core_v2/plainsOfPassage_v2", "plainsOfPassage_v2"},
        {11, 0, "levels/core/plainsOfPassage", "plainsOfPassage"},
        {151, 2, "levels/encounter/encounter_DarkKestrin", "encounter_DarkKestrin"},
        {216, 2, "levels/ending/credits_vorozerroom", "credits_vorozerroom"},
        {205, 2, "levels/ending/credits_towerHub_vorozer", "credits_towerHub_vorozer"},
        {205, 1, "levels/event/village_plague", "village_plague"},
        {23, 1, "levels/event/village_plague", "village_plague"},
        {210, 2, "levels/ending/credits_alchemy_lab_vorozer", "credits_alchemy_lab_vorozer"},
        {23, 2, "levels/event/village", "village"},
    };
    for (const Case& c : cases) {
        const GameStateInfo& row = GameStateInfo::Get(c.state);
        tqWorld::StageNames names;
        tqWorld::BuildStageNames(c.state, c.type, row.m_levelPath, row.m_pakName, names);
        EXPECT_STREQ(names.m_layerPath, c.layer) << c.state << " type " << c.type;
        EXPECT_STREQ(names.m_levelPath, c.layer) << c.state << " type " << c.type;
        EXPECT_STREQ(names.m_pakName, c.pak) << c.state << " type " << c.type;
    }
}

TEST(tqWorldNames, OnlyTheFirstCoreOfAPathBecomesCoreV2) {
    tqWorld::StageNames names;
    tqWorld::BuildStageNames(GAMESTATE_LOST_CITY, 3, "levels/core/core_room", "core_room", names);
    EXPECT_STREQ(names.m_levelPath, "levels/core_v2/core_room_v2");
    EXPECT_STREQ(names.m_layerPath, "levels/core_v2/core_room_v2");
    EXPECT_STREQ(names.m_pakName, "core_room_v2") << "the pack name keeps its core";
}

TEST(tqWorldNames, AChallengeListedTwiceTakesTheLaterRowsHero) {
    const ChallengeEntry rows[] = {
        {60, "a", "a_desc", 1, 0, 0}, {61, "b", "b_desc", 2, 1, 0}, {60, "c", "c_desc", 3, 2, 0},
        {62, "d", "d_desc", 4, 3, 0},
    };
    EXPECT_EQ(tqWorld::FindChallengePlayerType(60, rows, 4), 3);
    EXPECT_EQ(tqWorld::FindChallengePlayerType(61, rows, 4), 2);
    EXPECT_EQ(tqWorld::FindChallengePlayerType(62, rows, 4), 0) << "type 4 is stored as 0";
    EXPECT_EQ(tqWorld::FindChallengePlayerType(7, rows, 4), -1);
    EXPECT_EQ(tqWorld::FindChallengePlayerType(GAMESTATE_CHALLENGE_KINGKQ, kChallengeEntries, kChallengeEntryCount),
              3);
}

TEST(tqWorldNames, VersusSizeModesGiveTheWideRenderSizes) {
    struct Case {
        int32_t mode;
        int width, height;
    };
    const Case cases[] = {{0, 400, 240}, {1, 512, 288}, {2, 608, 342}, {3, 640, 360}, {9, 640, 360}};
    for (const Case& c : cases) {
        int width = 0, height = 0;
        tqWorld::GetWideRenderSize(c.mode, &width, &height);
        EXPECT_EQ(width, c.width) << c.mode;
        EXPECT_EQ(height, c.height) << c.mode;
    }
}

// A damaged layer file stops the stage's load as a damaged level does, naming the file: never a stage without tiles.
TEST_F(tqWorldUnitTest, ADamagedLayerFileStopsTheStageNamingTheFile) {
    qzTempFolder folder;
    fixture::Bytes bytes = fixture::WriteLayerFile(fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 4 : -1; }));
    for (size_t i = 0x10; i < 0x20; ++i) bytes[i] ^= 0xffu;
    folder.Write("levels/gyms/simple_gym.ltb", bytes);
    EXPECT_DEATH(Build(GAMESTATE_SIMPLE_GYM), "The layer file \"levels/gyms/simple_gym.ltb\" is damaged and cannot be played");
}

TEST_F(tqWorldUnitTest, AChallengeStatePicksItsHeroForEveryPlayer) {
    Build(GAMESTATE_CHALLENGE_KINGKQ);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPlayerType, 3u);
    EXPECT_EQ(SessionManager::Get()->m_playerTypes[3], 3);
    EXPECT_FALSE(world->m_bTransitionFreeze) << "challenges hand transitions to the runner";
}

TEST_F(tqWorldUnitTest, PauseKindsDecideWhetherTheStageRuns) {
    struct Case {
        int32_t kind;
        bool anyKind, inOverlay;
        bool paused;
    };
    const Case cases[] = {
        {7, true, true, false},  {1, true, false, true},  {1, false, false, false}, {2, false, true, true},
        {2, false, false, false}, {6, false, false, true}, {8, true, false, true},
    };
    for (const Case& c : cases) {
        Build(GAMESTATE_SIMPLE_GYM);
        auto* object = new CountingObject();
        world->m_bPauseAnyKind = c.anyKind;
        world->m_bPauseInOverlay = c.inOverlay;
        world->RequestTransition(c.kind, object);
        world->Update(kDt);
        EXPECT_EQ(world->WasPaused(), c.paused) << "kind " << c.kind;
        EXPECT_EQ(object->m_updates, c.paused ? 1 : 0) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(world->m_pausedTime, c.paused ? kDt : 0.0f);
        if (c.kind == 6) {
            EXPECT_TRUE(world->m_bPauseObjectOwned) << "a player's pause object is the world's";
        }
        if (!world->m_bPauseObjectOwned) delete object;
        delete world;
        world = nullptr;
    }
}

TEST_F(tqWorldUnitTest, ANewPauseRequestDeletesThePreviousObjectOnlyWhenTheWorldOwnsIt) {
    Build(GAMESTATE_SIMPLE_GYM);
    CountingObject kept;
    world->RequestTransition(tqWorld::kPause_Menu, &kept);
    auto* owned = new CountingObject();
    world->RequestTransition(tqWorld::kPause_Player, owned);
    EXPECT_EQ(world->m_pPauseObject, owned) << "the first object is not the world's: it stays alive";
    world->Update(kDt);
    ASSERT_TRUE(world->m_bPauseObjectOwned);
    CountingObject next;
    world->RequestTransition(tqWorld::kPause_Menu, &next);  // deletes the owned one (the sanitizer watches)
    EXPECT_EQ(world->m_pPauseObject, &next);
    world->m_bPauseObjectOwned = false;
}

TEST_F(tqWorldUnitTest, TheReapersIntroCaptionKeepsMenusAndThePauseClosedUntilItHasRunOut) {
    SaveManager::Get()->GetActiveRecord().uPlayerType = 2;
    Build(GAMESTATE_SIMPLE_GYM);
    tqEnv* env = world->m_pEnv;
    env->m_pIntroCaption = new CaptionText(nullptr);
    env->m_pIntroCaption->m_duration = 2.0f * kDt;
    env->AddComponent(env->m_pIntroCaption, true);
    env->m_pIntroCaption->m_frozen = true;
    EXPECT_TRUE(world->CanOpenMenus()) << "a frozen caption is hidden until the stage lets it run";
    EXPECT_TRUE(world->CanPause());
    env->ClearOverlayHold();
    EXPECT_FALSE(world->CanOpenMenus());
    EXPECT_FALSE(world->CanPause());
    for (int frame = 0; frame < 3; ++frame) world->Update(kDt);
    EXPECT_EQ(env->m_pIntroCaption, nullptr) << "removed once shown past its duration";
    EXPECT_EQ(env->FindComponent<CaptionText>(), nullptr);
    EXPECT_TRUE(world->CanOpenMenus());
    world->m_bPauseAllowed = false;
    EXPECT_FALSE(world->CanPause());
}

TEST_F(tqWorldUnitTest, ADialoguePauseEndsOnceTheDialogueIsDone) {
    Build(GAMESTATE_SIMPLE_GYM);
    CountingObject object;
    world->m_bPauseAnyKind = true;
    world->RequestTransition(tqWorld::kPause_Dialogue, &object);
    world->Update(kDt);
    EXPECT_TRUE(world->WasPaused());
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_None) << "no dialogue is open: done at once";
    EXPECT_EQ(world->m_pPauseObject, nullptr);
    world->Update(kDt);
    EXPECT_FALSE(world->WasPaused());
    EXPECT_EQ(object.m_updates, 1);

    world->RequestTransition(tqWorld::kPause_KeepRunning, nullptr);
    EXPECT_TRUE(world->IsDialogueBusy()) << "kind 7 counts as busy with no dialogue open";
}

TEST_F(tqWorldUnitTest, ATransitionInTheStartWindowFreezesTheWorld) {
    Build(GAMESTATE_SIMPLE_GYM);
    qzWorldManager::s_effects[qzWorldManager::kEffect_In] = new qzTransitionEffect(0, 2.0f, 0.0f);
    // The window is the grace left strictly between 0 and 0.55 s (the grace counts down from 0.6).
    const struct {
        float grace;
        bool frozen;
    } cases[] = {{0.6f, false}, {0.55f, false}, {0.54f, true}, {0.25f, true}, {0.01f, true}, {0.0f, false},
                 {-0.1f, false}};
    for (const auto& c : cases) {
        world->m_startGrace = c.grace;
        world->Update(0.001f);
        EXPECT_EQ(world->WasPaused(), c.frozen) << "grace " << c.grace;
        EXPECT_EQ(world->m_pauseKind, c.frozen ? tqWorld::kPause_Transition : tqWorld::kPause_None) << c.grace;
    }
    qzWorldManager::s_pendingState = GAMESTATE_PLAINS;
    world->Update(0.001f);
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_Transition) << "a pending switch freezes at any time";
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
}

TEST_F(tqWorldUnitTest, AChallengeHandsTheTransitionToItsRunner) {
    Build(GAMESTATE_CHALLENGE_01);
    qzWorldManager::s_effects[qzWorldManager::kEffect_In] = new qzTransitionEffect(0, 2.0f, 0.0f);
    world->Update(kDt);
    world->Update(kDt);
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_Challenge);
    EXPECT_EQ(world->m_pPauseObject, tqEnv::FindChallengeRunner(world->m_pEnv));
    EXPECT_NE(world->m_pPauseObject, nullptr);
}

TEST_F(tqWorldUnitTest, LeavingForTheDeathTallyCountsAStageDeath) {
    qzTempFolder folder;
    setenv("QZ_STEAM_RUNNING", "1", 1);
    setenv("QZ_STEAM_FOLDER", folder.Join("steam").c_str(), 1);
    ASSERT_TRUE(SteamAPI_Init());
    qzPlatform::Get().Init();
    qzSteamStats::SetTable(Achievements::GetStatTable(), Achievements::kStatCount);
    auto stat = [](const char* name) {
        int32_t value = -1;
        return SteamUserStats()->GetStat(name, &value) ? value : -1;
    };

    Build(GAMESTATE_IRON_WHALE);  // stage bit 0x10: statistics index 4
    SaveManager::Get()->GetActiveRecord().rStageMoney[4] = 300;
    world->Update(kDt);
    Leave(tqWorld::kDeathTallyState);
    EXPECT_EQ(stat("StageDeaths_4"), 1);
    EXPECT_EQ(stat("StageHaul_4"), 300);
    float time = 0.0f;
    ASSERT_TRUE(SteamUserStats()->GetStat("StageTime_4", &time));
    EXPECT_FLOAT_EQ(time, kDt);

    Build(GAMESTATE_IRON_WHALE);
    Leave(GAMESTATE_SIMPLE_GYM);
    EXPECT_EQ(stat("StageDeaths_4"), 1) << "only the death tally counts a death";

    SaveManager::Get()->GetActiveRecord().uPlayerType = 2;
    Build(GAMESTATE_RELIC_1);  // a reaper stage of bit 0x80000
    Leave(tqWorld::kDeathTallyState);
    EXPECT_EQ(stat("StageDeaths_19"), -1);
    EXPECT_EQ(stat("StageTime_19"), -1);

    SteamAPI_Shutdown();
    unsetenv("QZ_STEAM_RUNNING");
}

namespace {
uint32_t s_nowMs = 1000;
uint32_t FakeClock() { return s_nowMs; }

// Three scenes; events 0 and 1 in "music" (100 ms, not looping), event 2 looping.
struct tqWorldMusicTest : tqWorldUnitTest {
    qzTempFolder folder;
    qzSoundGroup groups[1] = {{"MUSIC", qzHashString("MUSIC"), 0, nullptr}};
    qzSoundEventName names[3] = {{"SONG_A", qzHashString("SONG_A")}, {"SONG_B", qzHashString("SONG_B")},
                                 {"LOOP", qzHashString("LOOP")}};

    tqWorldMusicTest() {
        qzEventSystem::SetClock(FakeClock);
        fixture::SoundProjectRecipe recipe;
        recipe.sampleRate = 8000;
        recipe.groups = {{"music", fixture::SoundProjectRecipe::kNoParent}};
        recipe.sounds = {{fixture::SineTone(440.0, 100, 8000, 0.5)}};
        recipe.events = {{0, 0, false, 0}, {0, 0, false, 0}, {0, 0, true, 1}};
        folder.Write("sound.fev", fixture::WriteSoundProject(recipe));
        const qzSoundInitParams params = {"sound.fev", 3, names, 3, groups, 1, nullptr, 0, 64};
        qzSoundManager& sound = qzSoundManager::Get();
        sound.Init(&params);
        sound.LoadGroup("MUSIC");
        for (int i = 0; i < 8 && !sound.AreGroupsLoaded(); ++i) sound.UpdateEventSystem();
    }
    ~tqWorldMusicTest() override {
        delete world;
        world = nullptr;
        qzSoundManager::Get().Release();
        qzEventSystem::SetClock(nullptr);
    }
    void Advance(uint32_t ms) {
        s_nowMs += ms;
        qzSoundManager::Get().UpdateEventSystem();
    }
};
}  // namespace

TEST_F(tqWorldMusicTest, MusicThatEndsByItselfIsNoLongerPlaying) {
    ASSERT_TRUE(qzSoundManager::Get().AreGroupsLoaded());
    Build(GAMESTATE_SIMPLE_GYM);
    qzSoundEventHandle music = world->PlayMusic(0);
    ASSERT_TRUE(music);
    EXPECT_TRUE(world->IsMusicPlaying(0));
    EXPECT_FALSE(world->IsMusicPlaying(1));
    Advance(500);
    EXPECT_EQ(world->m_musicId, 0);
    EXPECT_FALSE(world->IsMusicPlaying(0));
    world->StopMusic();  // a stale reference only resets the id
    EXPECT_EQ(world->m_musicId, -1);
}

TEST_F(tqWorldMusicTest, PlayingTwiceLeavesTheFirstEventPlaying) {
    Build(GAMESTATE_SIMPLE_GYM);
    qzSoundEventHandle first = world->PlayMusic(2);
    qzSoundEventHandle second = world->PlayMusic(1);
    Advance(10);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsActive());
    EXPECT_TRUE(world->IsMusicPlaying(1));
    EXPECT_FALSE(world->IsMusicPlaying(2));
    EXPECT_EQ(world->GetMusicRef().Get(), second.Get());

    world->SetMusicParameter(0, 0.5f);
    world->RestartMusic(2);
    EXPECT_TRUE(world->IsMusicPlaying(2));
    EXPECT_EQ(world->m_musicParamValue, 0.5f);
    delete world;
    world = nullptr;
    Advance(1000);
    EXPECT_FALSE(first) << "leaving the stage stops every sound of its scenes";
}

TEST_F(tqWorldMusicTest, TheLevelNamesItsMusicByEventName) {
    // The stage's level file, with the property on a named point; "Music" is read from the level's list.
    const auto writeLevel = [this](const char* path, const char* music) {
        fixture::LevelDesc desc;
        fixture::LevelNodeDesc point;
        point.name = "start";
        point.properties = {{"Music", music}};
        desc.namedPoints = {point};
        folder.Write(path, fixture::WriteLevel(desc));
    };
    writeLevel("levels/gyms/simple_gym.lvb", "LOOP");
    Build(GAMESTATE_SIMPLE_GYM);
    world->PlayLevelMusic();
    EXPECT_TRUE(world->IsMusicPlaying(2));
    delete world;

    world = nullptr;
    Build(GAMESTATE_SIMPLE_GYM);
    world->m_bPlayLevelMusic = false;
    world->PlayLevelMusic();
    EXPECT_EQ(world->m_musicId, -1);
    delete world;

    world = nullptr;
    writeLevel("levels/gyms/enemy_gym.lvb", "NO_SUCH_SONG");
    Build(GAMESTATE_ENEMY_GYM);
    world->PlayLevelMusic();
    EXPECT_EQ(world->m_musicId, -1) << "a name that is no event plays nothing";
}

TEST(tqWorld, AWideVersusStageChangesTheRenderSizeUntilItIsLeft) {
    qzDemoGame& game = qzDemoGame::BootedOnce();
    ASSERT_TRUE(game.RunToState(234));  // the stand-in table's size mode 3
    const qzRenderDevice* device = qzRenderDevice::Get();
    EXPECT_TRUE(tqWorld::Get()->m_bWideRender);
    EXPECT_EQ(device->GetBaseRenderWidth(), 640);
    EXPECT_EQ(device->GetBaseRenderHeight(), 360);
    EXPECT_FALSE(device->IsBorderMode());

    ASSERT_TRUE(game.RunToState(GAMESTATE_SIMPLE_GYM));
    EXPECT_EQ(device->GetBaseRenderWidth(), 400);
    EXPECT_EQ(device->GetBaseRenderHeight(), 240);
    EXPECT_FALSE(tqWorld::Get()->m_bWideRender);
}

TEST(tqWorld, AStagePackIsLoadedForTheStageAndUnloadedWhenItIsLeft) {
    qzDemoGame& game = qzDemoGame::BootedOnce();
    ASSERT_TRUE(game.RunToState(GAMESTATE_SIMPLE_GYM));
    AssetManager* assets = AssetManager::Get();
    const uint32_t pak = qzHashString("challenge_01.pak");
    ASSERT_EQ(assets->FindPak(pak), nullptr);

    ASSERT_TRUE(game.RunToState(GAMESTATE_CHALLENGE_01));
    EXPECT_STREQ(tqWorld::Get()->m_pakName, "challenge_01");
    ASSERT_NE(assets->FindPak(pak), nullptr);
    EXPECT_EQ(assets->FindPak(pak)->m_group, AssetManager::kPakGroup_Stage);
    EXPECT_NE(tqEnv::FindChallengeRunner(tqWorld::Get()->m_pEnv), nullptr);

    ASSERT_TRUE(game.RunToState(GAMESTATE_SIMPLE_GYM));
    EXPECT_EQ(assets->FindPak(pak), nullptr);
    EXPECT_EQ(tqWorld::Get()->m_pakName[0], '\0') << "a state without a pack name loads none";
}

// A block builds off the tile it takes: one that finds none gives itself up at once.
bool TakesATile(uint32_t type) {
    return type == OBJECTTYPE_BREAK_BLOCK || type == OBJECTTYPE_BASTION_BLOCK || type == OBJECTTYPE_LAYER_LAUNCHER;
}

// Enters the state and builds each node where it stands, as the spawn manager builds it when it comes into view;
// the stage then runs a second with them all. Every node builds an object, each with what its class reads: no
// node, layer or bank of it is logged as missing on the way in or while it runs.
// The level's nodes the loaded campaign keeps: those of no campaign and those of its own.
size_t NodesOfCampaign(const fixture::LevelDesc& level, uint8_t campaign) {
    return size_t(std::count_if(level.spawnNodes.begin(), level.spawnNodes.end(), [campaign](const fixture::LevelNodeDesc& node) {
        const uint32_t only = (node.flags >> 2) & 0xFu;
        return only == 0 || (campaign > 0 && (only & (1u << (campaign - 1))) != 0);
    }));
}

void ExpectEveryNodeBuilds(int32_t state, const fixture::LevelDesc& level, const char* levelName) {
    SCOPED_TRACE(levelName);
    qzDemoGame& game = qzDemoGame::BootedOnce();
    qzLogCapture::Start();
    const bool entered = game.RunToState(state);
    const std::string log = qzLogCapture::Stop();
    ASSERT_TRUE(entered);
    qzLogCapture::Start();
    tqEnv* env = tqWorld::Get()->m_pEnv;
    ASSERT_NE(env->m_pPlayer[0], nullptr);
    std::map<const qzSpawnPoint*, bool> built;
    env->m_pSpawnManager->GetPoints().ForEach([&](qzSpawnPoint* point) {
        if (point->m_objectType == OBJECTTYPE_PLAYER) {
            built[point] = env->m_pPlayer[0] != nullptr;
            return;
        }
        qzEntity* object = ObjectFactory::Create(env, point, int32_t(point->m_objectType), point->GetSpawnPosition(),
                                                 point->m_scale, point->m_extraTransform,
                                                 int32_t(point->m_record.m_layer), 0);
        built[point] = object != nullptr;
        if (TakesATile(point->m_objectType)) {
            EXPECT_TRUE(object && !object->IsDead()) << kObjectTypeNames[point->m_objectType];
        }
        if (object) qzEntity::AddChild(env->GetRootEntity(), object);
    });
    for (int frame = 0; frame < 60 && game.RunUntilSettled(state); ++frame) {
    }
    const std::string walked = qzLogCapture::Stop();
    EXPECT_EQ(built.size(), NodesOfCampaign(level, env->GetLevel()->m_campaign));
    for (const auto& [point, object] : built) EXPECT_TRUE(object) << kObjectTypeNames[point->m_objectType];
    for (const std::string& text : {log, walked}) {
        for (const char* fault : {"Level node", levelName, "ERROR"}) {
            EXPECT_EQ(text.find(fault), std::string::npos) << text;
        }
    }
}

TEST(tqWorld, TheLastStageBuildsAnObjectForEveryNodeItPlaces) {
    ExpectEveryNodeBuilds(GAMESTATE_TOWER_OF_END_4, fixture::DemoTower4Level(), "tower_of_end_4");
}

TEST(tqWorld, EachEventOffTheVillageBuildsAnObjectForEveryNodeItPlaces) {
    ExpectEveryNodeBuilds(GAMESTATE_ARMORER, fixture::DemoArmorerLevel(), "armorer");
    ExpectEveryNodeBuilds(GAMESTATE_HALL_OF_CHAMPS, fixture::DemoHallOfChampsLevel(), "hall_of_champs");
    ExpectEveryNodeBuilds(GAMESTATE_CATAPULT, fixture::DemoCatapultLevel(), "catapult");
    ExpectEveryNodeBuilds(GAMESTATE_DUMBRIL_KING, fixture::DemoPondLevel(), "dumbril_king");
}

}  // namespace tq_world_test
