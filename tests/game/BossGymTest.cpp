// The digging boss in the demo data, the whole program in process: the lost city's arena, entered on foot from
// its corridor, and the boss gym (game state 5), whose arena is the same, for whole fights by each kind of hero;
// past that arena the gym holds the tinker's rooms and the reaper's arena.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "bosses/KingZavodudovBoss.h"
#include "bosses/MoleOstrelBoss.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TinkerOstrelGearBall.h"
#include "bosses/TinkerOstrelMobileGear.h"
#include "bosses/TinkerOstrelWrench.h"
#include "bosses/VorozerOstrelBoss.h"
#include "bosses/VorozerOstrelRivalBoss.h"
#include "bosses/ZubazBoss.h"
#include "combat/Projectile.h"
#include "fixture/qzDemoEventWriter.h"
#include "qzPhysicsCharacter.h"
#include "combat/Debris.h"
#include "enemies/SkeletonEnemy.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoStageWriter.h"
#include "fixture/qzFixtureKit.h"
#include "fixture/qzKingZavodudovBanks.h"
#include "fixture/qzDemoHubWriter.h"
#include "heroes/PlagueBomb.h"
#include "objects/BreakBlock.h"
#include "objects/TowerWindow.h"
#include "media/DialogueManager.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "towns/NPCBehaviorEntranceDialog.h"
#include "towns/MirrorAcolyteNPC.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzWorldManager.h"
#include "support/qzDemoGameSuite.h"

namespace boss_gym_test {

using B = MoleOstrelBoss;

class BossGym : public qzDemoGameSuite {
protected:
    // The file has met the lost city's gatekeeper, who walks a first arrival in and greets it.
    void Enter(int32_t state, uint32_t playerType) {
        SaveManager::Get()->GetActiveRecord().uPlayerType = playerType;
        if (state == GAMESTATE_LOST_CITY) {
            SaveManager::Get()->GetActiveRecord().uInfoFlags |= NPCBehaviorEntranceDialog::kGreetedBit;
        }
        qzWorldManager::RequestState(0, state, 4, -1.0f, -1.0f, 0.0f);
        for (int frame = 0; frame < 1200 && !(qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning());
             ++frame) {
            m_game.m_app.RunFrame();
        }
        ASSERT_EQ(qzWorldManager::s_currentState, state);
        m_env = tqWorld::Get()->m_pEnv;
        ASSERT_NE(m_env, nullptr);
        for (int frame = 0; frame < 120 && !Hero(); ++frame) m_game.m_app.RunFrame();
        ASSERT_NE(Hero(), nullptr);
    }
    // The live stage's hero (a restart builds the stage anew).
    static Player* Hero() {
        tqEnv* env = tqWorld::TryGetEnv();
        return env ? env->m_pPlayer[0] : nullptr;
    }
    static void HoldKey(const char* action, bool down) {
        const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
        ASSERT_GE(key, 0) << action;
        qzKeyboard::s_rawState[key] = down ? 1.0f : 0.0f;
    }
    // Runs frames, tapping the jump key (which answers a line), until done() holds; false at the budget's end.
    template <typename F>
    bool RunUntil(F done, int frames, bool tapA = false) {
        for (int frame = 0; frame < frames; ++frame) {
            if (done()) return true;
            if (tapA) HoldKey("buttonA", frame % 20 < 2);
            m_game.m_app.RunFrame();
        }
        HoldKey("buttonA", false);
        return done();
    }

    // Enters the stage with a file of the hero's type and walks the hero in from the arena's corridor until the
    // boss wakes to its line.
    void WakeBoss(int32_t state, uint32_t playerType) {
        using namespace fixture::demo_stage;
        const fixture::LevelDesc level = state == GAMESTATE_LOST_CITY ? fixture::DemoLostCityLevel() : fixture::DemoBossGymLevel();
        for (const fixture::LevelNodeDesc& node : level.spawnNodes) {
            if (node.name == kDiggingBossNode) m_bossX = node.x / fixture::kPixelsPerUnit;
        }
        ASSERT_GT(m_bossX, 0.0f);
        m_roomLeft = m_bossX - kDiggingBossInset;
        ASSERT_NO_FATAL_FAILURE(Enter(state, playerType));
        Hero()->SetPosition(qzVec3(m_roomLeft + kDiggingBossRoomWidth - kArenaWidth + 4.0f, kFloorY + 2.0f, 0.0f));
        m_game.m_app.RunFrame();
        ASSERT_EQ(B::s_pInstance, nullptr) << "the boss sleeps while the corridor is in view";
        HoldKey("right", true);
        const bool built = RunUntil([&] { return B::s_pInstance != nullptr; }, 600);
        if (built) {
            m_trace = std::make_unique<enemy_fixture::StateTrace>(B::s_pInstance, B::s_pInstance->m_stateMachine);
            // Built and woken in one frame: the state it stands in is the trace's first.
            if (m_trace->states.empty()) {
                m_trace->states.push_back(B::s_pInstance->GetState());
                m_trace->times.push_back(0.0f);
            }
        }
        const bool woke = built && RunUntil([&] { return B::s_pInstance->GetState() == B::kStateIntroLine; }, 600);
        HoldKey("right", false);
        ASSERT_TRUE(woke) << "the hero got as far as x " << Hero()->GetPosition().x;
    }
    // The name code that spares the hero hazards (spikes and the like); strikes are answered by a full health.
    void SpareHero(bool on) {
        constexpr uint32_t kNameCodeInvulnerable = 169;
        SessionManager::Get()->SetNameCode(kNameCodeInvulnerable, on);
    }
    // The hero held in the air over the room's left quarter, clear of the blocks the boss pushes along the floor.
    void HoldHeroAside() {
        if (Player* hero = Hero()) {
            hero->SetPosition(qzVec3(m_roomLeft + 6.0f, fixture::demo_stage::kFloorY + 9.0f, 0.0f));
            hero->SetVelocity(qzVec3());
        }
    }
    static void KeepHeroAlive() {
        if (Player* hero = Hero()) {
            hero->m_combat.m_health = hero->m_combat.m_maxHealth;
            hero->m_combat.SetDefenseMask(0);
        }
    }
    // The reaper's arena past the gym's tinker rooms, walked into from its corridor by a hero of the type given,
    // until the boss (of the class the factory builds for that hero) stands in the stage; its trace starts there.
    TinkerOstrelBoss* WalkIntoTinkerRoom(uint32_t playerType, float& roomLeft);
    template <typename Boss>
    Boss* WalkIntoArena(uint32_t playerType) {
        namespace reaper = fixture::demo_reaper;
        for (const fixture::LevelNodeDesc& node : fixture::DemoBossGymLevel().spawnNodes) {
            if (node.name == reaper::kBossNode) m_roomLeft = node.x / fixture::kPixelsPerUnit - reaper::kBossX;
        }
        EXPECT_GT(m_roomLeft, 0.0f);
        SpareHero(true);
        Enter(GAMESTATE_TOLVIN_OSTREL_GYM, playerType);
        if (!Hero()) return nullptr;
        DialogueManager::Get().InitIfNeeded();
        Hero()->SetPosition(qzVec3(m_roomLeft - reaper::kArenaWidth + 4.0f, fixture::demo_stage::kFloorY + 2.0f, 0.0f));
        Boss* boss = nullptr;
        HoldKey("right", true);
        RunUntil([&] {
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (!boss) boss = dynamic_cast<Boss*>(child);
            });
            return boss != nullptr;
        }, 900);
        HoldKey("right", false);
        if (boss) m_trace = std::make_unique<enemy_fixture::StateTrace>(boss, boss->m_stateMachine);
        return boss;
    }
    bool Seen(int32_t state) const { return std::count(m_trace->states.begin(), m_trace->states.end(), state) > 0; }
    void TearDown() override {
        SpareHero(false);
        m_trace.reset();
        HoldKey("right", false);
        HoldKey("buttonA", false);
    }

    void FightWhipBoss(int32_t state, float roomLeft);

    tqEnv* m_env = nullptr;
    float m_bossX = 0.0f, m_roomLeft = 0.0f;
    std::unique_ptr<enemy_fixture::StateTrace> m_trace;
};

// The hero walks in from the corridor: the boss wakes only once the hero stands in its room, and the fight's walls
// close with him inside them.
TEST_F(BossGym, TheLostCitysDiggingBossWakesOnlyOnceTheHeroStandsInItsRoom) {
    using namespace fixture::demo_stage;
    ASSERT_NO_FATAL_FAILURE(WakeBoss(GAMESTATE_LOST_CITY, 0));
    Player* hero = Hero();
    EXPECT_GT(hero->GetPosition().x, m_roomLeft + B::kRoomInset) << "woken with the hero outside its room";

    B* boss = B::s_pInstance;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 60 * 20, true)) << "state " << boss->GetState();
    const qzBox room = m_env->m_camera->GetBoundsAt(boss->GetPosition(), true);
    const float x = hero->GetPosition().x;
    EXPECT_GT(x, room.m_centre.x - room.m_halfExtents.x + B::kRoomInset);
    EXPECT_LT(x, room.m_centre.x + room.m_halfExtents.x - B::kRoomInset);
    EXPECT_NEAR(room.m_centre.x, m_roomLeft + kDiggingBossRoomWidth / 2.0f, 0.1f) << "the fight holds the boss's room";

    // The room's own drips let lava fall under each of them; the boss's spawners wait for its lava shot.
    std::set<size_t> dripped;
    RunUntil([&] {
        qzEntity* drops[16] = {};
        const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_LAVA_DROP, drops, 16);
        for (uint32_t i = 0; i < count; ++i) {
            for (size_t drip = 0; drip < std::size(kDiggingBossDripInsets); ++drip) {
                const float under = m_roomLeft + kDiggingBossDripInsets[drip];
                if (std::fabs(drops[i]->GetPosition().x - under) < 0.5f) dripped.insert(drip);
            }
        }
        return dripped.size() == std::size(kDiggingBossDripInsets);
    }, 60 * 4);
    EXPECT_EQ(dripped.size(), std::size(kDiggingBossDripInsets)) << "a drip of the room let no lava fall";
    EXPECT_EQ(std::count(m_trace->states.begin(), m_trace->states.end(), B::kStateLavaIntro), 0)
        << "the drops came from a lava shot";
}

// The crowned hero's zavodudov ends in the seated king's throne room: walked into from its corridor, the king has
// his armour brought, shuts the room and fights; struck down by the hero's swings, his armour bursts off and he
// waits, beaten.
TEST_F(BossGym, TheCrownedHerosZavodudovEndsInTheSeatedKingsThroneRoom) {
    using namespace fixture::demo_stage;
    using K = KingZavodudovBoss;
    float kingX = 0.0f;
    for (const fixture::LevelNodeDesc& node : fixture::DemoZavodudovKingLevel().spawnNodes) {
        if (node.name == kSeatedKingNode) kingX = node.x / fixture::kPixelsPerUnit;
    }
    ASSERT_GT(kingX, 0.0f);
    for (const fixture::LevelNodeDesc& node : fixture::DemoZavodudovLevel().spawnNodes) {
        EXPECT_NE(node.objectType, OBJECTTYPE_KING_ZAVODUDOV_BOSS) << "only the crowned hero's copy holds the king";
    }
    const float roomLeft = kingX - kSeatedKingInset;
    SpareHero(true);
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_ZAVODUDOV, 3));
    Hero()->SetPosition(qzVec3(roomLeft + kSeatedKingRoomWidth - kArenaWidth + 4.0f, kFloorY + 2.0f, 0.0f));
    auto king = [&]() -> K* {
        qzEntity* found[2] = {};
        return m_env->GetEntitiesByType(OBJECTTYPE_KING_ZAVODUDOV_BOSS, found, 2) ? static_cast<K*>(found[0]) : nullptr;
    };
    HoldKey("right", true);
    ASSERT_TRUE(RunUntil([&] { return king() != nullptr; }, 900)) << "the hero got as far as x " << Hero()->GetPosition().x;
    HoldKey("right", false);
    K* boss = king();
    qzEntityRef alive(boss);
    // He is seen sitting on his throne as he greets the hero, and armoured as his door comes down (the route's
    // picture): around his drawn box (his feet may sink into the ground's grass) most of his look shows.
    auto expectSeen = [&](const char* when) {
        qzBox around;
        around.Set(boss->m_pAnim->m_position + qzVec3(0.0f, fixture::kKingHalfHeight, 0.0f), fixture::kKingHalfWidth + 0.4f,
                   fixture::kKingHalfHeight + 1.0f, 0.0f);
        const float look = 4.0f * fixture::kKingHalfWidth * fixture::kKingHalfHeight;
        EXPECT_GT(m_game.SeenArea(*m_env->GetLayerManager(), m_env->m_camera->GetViewRect(), around), 0.6f * look) << when;
    };
    ASSERT_TRUE(RunUntil([&] {
        return alive.Get() && boss->GetState() == K::kStateIntroWait && boss->m_stateMachine.GetStateTime() > 1.0f;
    }, 600));
    expectSeen("greeting");
    ASSERT_TRUE(RunUntil([&] {
        return alive.Get() && boss->GetState() == K::kStateDoorClose && boss->m_stateMachine.GetStateTime() > 1.0f;
    }, 60 * 30, true)) << "the king in state " << (alive.Get() ? boss->GetState() : -1);
    expectSeen("the door coming down");
    ASSERT_TRUE(RunUntil([&] { return alive.Get() && boss->m_fightStarted; }, 60 * 30, true))
        << "the king in state " << (alive.Get() ? boss->GetState() : -1);
    EXPECT_TRUE(boss->m_pAnim->GetBank() && boss->m_pAnim->IsSequence("walk")) << "he fights in his armour";
    const qzBox room = m_env->m_camera->GetBoundsAt(boss->GetPosition(), true);
    EXPECT_NEAR(room.m_centre.x, roomLeft + kSeatedKingRoomWidth / 2.0f, 0.1f) << "the fight holds the throne room";

    auto armourPieces = [&] {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* piece = dynamic_cast<Debris*>(child);
            if (piece && !child->IsDead() && piece->m_type == 69) ++count;
        });
        return count;
    };
    // Fought down by play: the hero walks up to him and, within reach, turns to him and swings, on real keys.
    int frame = 0, swings = 0;
    const bool beaten = RunUntil(
        [&] {
            KeepHeroAlive();
            if (!alive.Get() || boss->GetState() == K::kStateDying || armourPieces() > 0) return true;
            const float gap = boss->GetPosition().x - Hero()->GetPosition().x;
            const bool far = std::fabs(gap) > 3.0f;
            const int beat = frame++ % 20;
            HoldKey("right", gap > 0.0f && (far || beat < 2));
            HoldKey("left", gap < 0.0f && (far || beat < 2));
            HoldKey("buttonB", !far && beat >= 4 && beat < 6);
            if (!far && beat == 4) ++swings;
            return false;
        },
        60 * 180);
    for (const char* key : {"right", "left", "buttonB"}) HoldKey(key, false);
    ASSERT_TRUE(beaten) << "after " << swings << " swings the king in state " << boss->GetState() << " with health "
                        << boss->m_combat.m_health;
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return armourPieces() == 9; }, 60 * 6)) << "state " << boss->GetState();
    // He lands beaten (the stage's end itself is the boss suite's: the crowned hero's village it returns to keeps
    // this suite from its next test's title).
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return alive.Get() && boss->GetState() == K::kStateDefeated; }, 60 * 10))
        << "the king in state " << (alive.Get() ? boss->GetState() : -1);
    EXPECT_EQ(m_env->m_bossDefeated, 1);
}

// The alchemist answers the line, and the boss's attacks come in their fixed order: the pass, the block drop, the
// dive and the lava shot.
TEST_F(BossGym, WithTheAlchemistTheLineIsAnsweredAndTheAttacksComeInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(WakeBoss(GAMESTATE_TOLVIN_OSTREL_GYM, 1));
    SpareHero(true);
    B* boss = B::s_pInstance;
    EXPECT_FALSE(boss->m_arenaVariant);
    const std::vector<int32_t> order = {B::kStatePass, B::kStateDropJump, B::kStateDiveRise, B::kStateLavaIntro};
    // Each attack is what the boss goes to from its idle.
    std::vector<int32_t> attacks;
    const auto attacksSeen = [&] {
        KeepHeroAlive();
        HoldHeroAside();
        attacks.clear();
        const std::vector<int32_t>& states = m_trace->states;
        for (size_t i = 1; i < states.size(); ++i) {
            if (states[i - 1] == B::kStateIdle) attacks.push_back(states[i]);
        }
        return attacks.size() >= order.size();
    };
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 60 * 20, true)) << "state " << boss->GetState();
    const std::vector<int32_t> intro = m_trace->From(B::kStateIntroLine);
    EXPECT_EQ(std::vector<int32_t>(intro.begin(), intro.begin() + std::min<size_t>(intro.size(), 2)),
              (std::vector<int32_t>{B::kStateIntroLine, B::kStateIntroJump}));
    EXPECT_TRUE(RunUntil(attacksSeen, 60 * 90)) << attacks.size() << " attacks seen; states "
                                                 << ::testing::PrintToString(m_trace->states) << ", in state "
                                                 << qzWorldManager::s_currentState;
    attacks.resize(std::min(attacks.size(), order.size()));
    EXPECT_EQ(attacks, order);
}

// Met before any other line of the session (straight from the map), the boss's line still shows and waits for
// the hero's answer.
TEST_F(BossGym, TheDiggingBossesLineShowsAsTheSessionsFirst) {
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.Close();
    ASSERT_NO_FATAL_FAILURE(WakeBoss(GAMESTATE_LOST_CITY, 0));
    EXPECT_TRUE(RunUntil([&] { return dialogue.IsInitialised() && !dialogue.IsFinished(); }, 120)) << "no line";
    EXPECT_EQ(B::s_pInstance->GetState(), B::kStateIntroLine);
}

// The crowned hero meets the arena variant, and his line goes through the talk state.
TEST_F(BossGym, TheCrownedHeroMeetsTheArenaVariant) {
    ASSERT_NO_FATAL_FAILURE(WakeBoss(GAMESTATE_TOLVIN_OSTREL_GYM, 3));
    B* boss = B::s_pInstance;
    EXPECT_TRUE(boss->m_arenaVariant);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 60 * 20, true)) << "state " << boss->GetState();
    const std::vector<int32_t> intro = m_trace->From(B::kStateIntroLine);
    EXPECT_EQ(std::vector<int32_t>(intro.begin(), intro.begin() + std::min<size_t>(intro.size(), 3)),
              (std::vector<int32_t>{B::kStateIntroLine, B::kStateDialogue, B::kStateIntroJump}));
}

// The tinker's rooms past the gym's arena: with the alchemist the tinker is found tinkering, speaks, runs, throws
// its wrench and trips a second into its first run; struck to its second act it drops the fight through the floor
// and rides its walking machine, whose deck carries the hero left and whose cannon fires gear balls three at a
// time; the machine's defeat ends the stage.
// Enters the gym with a file of the hero's type and walks the hero from the corridor into the tinker's room until
// the boss stands in the stage; its trace starts there. The room's left side goes to roomLeft.
TinkerOstrelBoss* BossGym::WalkIntoTinkerRoom(uint32_t playerType, float& roomLeft) {
    using namespace fixture::demo_stage;
    using T = TinkerOstrelBoss;
    float tinkerX = 0.0f;
    for (const fixture::LevelNodeDesc& node : fixture::DemoBossGymLevel().spawnNodes) {
        if (node.name == kTinkerBossNode) tinkerX = node.x / fixture::kPixelsPerUnit;
    }
    EXPECT_GT(tinkerX, 0.0f);
    roomLeft = tinkerX - kTinkerInset;
    SpareHero(true);
    Enter(GAMESTATE_TOLVIN_OSTREL_GYM, playerType);
    if (::testing::Test::HasFatalFailure() || !Hero()) return nullptr;
    // The title's storybook opens the lines in play; entered directly, the gym opens them itself.
    DialogueManager::Get().InitIfNeeded();
    Hero()->SetPosition(qzVec3(roomLeft - kTinkerRoomWidth + 4.0f, kFloorY + 2.0f, 0.0f));
    HoldKey("right", true);
    if (!RunUntil([&] { return T::s_pInstance != nullptr; }, 600)) {
        ADD_FAILURE() << "the hero got as far as x " << Hero()->GetPosition().x;
        HoldKey("right", false);
        return nullptr;
    }
    T* boss = T::s_pInstance;
    m_trace = std::make_unique<enemy_fixture::StateTrace>(boss, boss->m_stateMachine);
    if (m_trace->states.empty()) {
        m_trace->states.push_back(boss->GetState());
        m_trace->times.push_back(0.0f);
    }
    return boss;
}

TEST_F(BossGym, WithTheAlchemistTheTinkerRunsWithItsWrenchThenRidesItsWalkingMachine) {
    using namespace fixture::demo_stage;
    using T = TinkerOstrelBoss;
    float roomLeft = 0.0f;
    T* boss = WalkIntoTinkerRoom(1, roomLeft);
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(boss->m_pAnim->IsSequence("tinkering")) << "found tinkering";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == T::kStateIntroLine; }, 600)) << "state " << boss->GetState();
    HoldKey("right", false);
    ASSERT_TRUE(RunUntil([&] { return !DialogueManager::Get().IsFinished(); }, 30))
        << "it speaks its line; started " << boss->m_lineStarted << ", states " << ::testing::PrintToString(m_trace->states);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == T::kStateRun; }, 60 * 20, true)) << "state " << boss->GetState();
    bool thrown = false;
    int frames = 0;
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        thrown = thrown || boss->Wrench() != nullptr;
        ++frames;
        return boss->GetState() == T::kStateTrip;
    }, 120));
    EXPECT_TRUE(thrown) << "the wrench flew";
    EXPECT_NEAR(frames, 61, 2) << "the first trip, a second into the run";
    const std::vector<int32_t> intro = m_trace->From(T::kStateWalkIn);
    EXPECT_EQ(std::vector<int32_t>(intro.begin(), intro.begin() + std::min<size_t>(intro.size(), 7)),
              (std::vector<int32_t>{T::kStateWalkIn, T::kStateSurprise, T::kStateIntroLine, T::kStateFightStart,
                                    T::kStateActStart, T::kStateIdle, T::kStateRun}));

    // Struck to its second act: the room's floor collapses and the heroes and the tinker drop into the machine
    // room below, where it climbs into its walking machine.
    // The floor's loose top row of tiles is thrown as it goes.
    const auto floorBlocks = [&](int32_t state) {
        int32_t count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* block = dynamic_cast<BreakBlock*>(child);
            if (block && block->GetState() == state && std::fabs(block->GetPosition().x - (roomLeft + kTinkerRoomWidth / 2.0f)) < kTinkerRoomWidth / 2.0f) ++count;
        });
        return count;
    };
    EXPECT_GE(floorBlocks(BreakBlock::kState_Resting), 20) << "the loose row lies in the floor";
    int32_t thrownBlocks = 0;
    boss->RequestState(T::kStateDefeat);
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        thrownBlocks = std::max(thrownBlocks, floorBlocks(BreakBlock::kState_Thrown));
        return boss->GetState() == T::kStateWalkFire;
    }, 60 * 40)) << "state " << boss->GetState() << ", the hero at y " << Hero()->GetPosition().y;
    EXPECT_GE(thrownBlocks, 20) << "the loose row is thrown at the collapse";
    const std::vector<int32_t> drop = m_trace->From(T::kStateDefeat);
    EXPECT_EQ(std::vector<int32_t>(drop.begin(), drop.begin() + std::min<size_t>(drop.size(), 8)),
              (std::vector<int32_t>{T::kStateDefeat, T::kStateDefeatLanded, T::kStateCollapse, T::kStateHeadIn,
                                    T::kStateMachineLit, T::kStateFightStart, T::kStateActStart, T::kStateWalkFire}));
    EXPECT_TRUE(boss->m_machineAct);
    EXPECT_TRUE(boss->m_pTopFrame->m_visible && boss->m_pBottomFrame->m_visible);
    EXPECT_LT(boss->GetPosition().y, kFloorY - kTinkerMachineDrop + 8.0f) << "in the machine room";
    EXPECT_LT(Hero()->GetPosition().y, kFloorY - kTinkerMachineDrop + 8.0f) << "the hero fell through the floor";
    ASSERT_NE(boss->m_pRideCollision, nullptr);

    // A hero dropped onto the deck rides it toward the left.
    Player* hero = Hero();
    const qzPhysicsCharacter* deck = boss->m_pRideCollision;
    hero->SetPosition(deck->GetPosition() + qzVec3(2.0f, deck->GetHalfExtents().y + 1.5f, 0.0f));
    hero->SetVelocity(qzVec3());
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return hero->m_pPhysics->IsGrounded(); }, 60)) << "landed on the deck";
    const float deckX = deck->GetPosition().x, heroX = hero->GetPosition().x;
    RunUntil([] { return false; }, 30);
    EXPECT_LT((hero->GetPosition().x - heroX) - (deck->GetPosition().x - deckX), -1.5f) << "carried left along the deck";
    EXPECT_GT(hero->GetPosition().y, deck->GetPosition().y) << "still on it";

    // Two thirds of its health gone: after its charge the cannon fires gear balls.
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.5f;
    std::set<qzEntity*> balls;
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        // Held in the air over the machine room's left end, clear of the charge.
        hero->SetPosition(qzVec3(roomLeft + 3.0f, kFloorY - kTinkerMachineDrop + 12.0f, 0.0f));
        hero->SetVelocity(qzVec3());
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (dynamic_cast<TinkerOstrelGearBall*>(child) && !child->IsDead()) balls.insert(child);
        });
        return balls.size() >= 3;
    }, 60 * 30)) << balls.size() << " balls; the boss in state " << boss->GetState() << ", phase " << boss->m_machinePhase;
    EXPECT_EQ(boss->m_machinePhase, 2);

    // The machine's defeat ends the stage.
    hero->SetPosition(qzVec3(roomLeft + 3.0f, kFloorY - kTinkerMachineDrop + 2.0f, 0.0f));
    boss->RequestState(T::kStateDefeat);
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        return qzWorldManager::IsStatePending() || qzWorldManager::s_currentState != GAMESTATE_TOLVIN_OSTREL_GYM;
    }, 60 * 30)) << "the boss in state " << boss->GetState();
    const std::vector<int32_t> states = m_trace->states;
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(states.end() - 3, states.end()),
              (std::vector<int32_t>{T::kStateDefeat, T::kStateDefeatLanded, T::kStateStageCleared}));
    // The stage's end settles before the next test asks for the title.
    RunUntil([] { return !qzWorldManager::IsStatePending() && !qzWorldManager::IsTransitioning(); }, 600);
}


// With the crowned hero the tinker fights from its war machine; its first act lost, the machine's frames slide in,
// the room's floor gives way and the arena travels right through the level with the war machine hovering above it;
// after 1000 units of travel the level shifts back by 900 and the hero, the boss and its machine move with it.
TEST_F(BossGym, WithTheCrownedHeroTheTinkersArenaScrollsAndShiftsTheLevelWhileTheWarMachineHovers) {
    using namespace fixture::demo_stage;
    using T = TinkerOstrelBoss;
    float roomLeft = 0.0f;
    T* boss = WalkIntoTinkerRoom(3, roomLeft);
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(boss->m_arenaVariant);
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->GetState() == T::kStateVariantAct; }, 60 * 20, true))
        << "states " << ::testing::PrintToString(m_trace->states);
    HoldKey("right", false);
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->MobileGear() != nullptr; }, 60 * 10)) << "the war machine is out";

    // The first act lost: the frames slide in and the scrolling act starts.
    boss->RequestState(T::kStateDefeat);
    const float viewX = m_env->m_camera->GetTarget().x;
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->GetState() == T::kStateArenaBattle; }, 60 * 30))
        << "states " << ::testing::PrintToString(m_trace->states) << ", the boss at " << boss->GetPosition().x << ", "
        << boss->GetPosition().y << ", its machine " << (boss->MobileGear() ? boss->MobileGear()->GetPosition().x : 0.0f)
        << ", " << (boss->MobileGear() ? boss->MobileGear()->GetPosition().y : 0.0f) << " in state "
        << (boss->MobileGear() ? boss->MobileGear()->GetState() : -1);
    const std::vector<int32_t> act = m_trace->From(T::kStateDefeat);
    EXPECT_EQ(std::vector<int32_t>(act.begin(), act.begin() + std::min<size_t>(act.size(), 7)),
              (std::vector<int32_t>{T::kStateDefeat, T::kStateDefeatLanded, T::kStateSecondAct, T::kStateArenaStart,
                                    T::kStateArenaMount, T::kStateArenaRise, T::kStateArenaBattle}));
    EXPECT_LT(boss->m_arenaSpeed, -5.0f) << "the arena runs right";
    EXPECT_GT(m_env->m_camera->GetTarget().x, viewX + 10.0f) << "and the view with it";
    TinkerOstrelMobileGear* gear = boss->MobileGear();
    ASSERT_NE(gear, nullptr);
    EXPECT_TRUE(boss->m_riding);

    // Held in the air over the view's middle, the hero travels with the arena until the level shifts.
    Player* hero = Hero();
    float gearLow = 1e9f, gearHigh = -1e9f;
    qzVec3 heroBefore, gearBefore, centreBefore;
    bool shifted = false;
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        if (m_env->m_lastWorldShift.x != 0.0f) {
            shifted = true;
            return true;
        }
        const qzVec3 view = m_env->m_camera->GetTarget();
        hero->SetPosition(qzVec3(view.x - 4.0f, view.y, 0.0f));
        hero->SetVelocity(qzVec3());
        heroBefore = hero->GetPosition();
        gearBefore = gear->GetPosition();
        centreBefore = boss->m_roomCentre;
        const float gearY = gear->GetPosition().y - view.y;
        gearLow = std::min(gearLow, gearY);
        gearHigh = std::max(gearHigh, gearY);
        return false;
    }, 60 * 240)) << "travelled " << boss->m_scrollOdometer << ", the boss in state " << boss->GetState();
    ASSERT_TRUE(shifted);
    EXPECT_EQ(m_env->m_lastWorldShift.x, -900.0f);
    EXPECT_NEAR(hero->GetPosition().x - heroBefore.x, -900.0f, 1.0f) << "the hero moved with the level";
    EXPECT_NEAR(gear->GetPosition().x - gearBefore.x, -900.0f, 1.0f) << "and the war machine";
    EXPECT_NEAR(boss->m_roomCentre.x - centreBefore.x, -900.0f, 1.0f) << "and the boss's reference points";
    EXPECT_GT(gearHigh - gearLow, 0.4f) << "the war machine bobs as it hovers";
    EXPECT_GT(gearLow, 0.0f) << "above the view's middle";
    EXPECT_EQ(boss->GetState(), T::kStateArenaBattle);
}

// The crowned hero's clockwork tower ends in the tinker's room: it fights from its war machine, and beaten once its
// room's floor gives way and the arena travels right past the level's end with the hero aboard the walking
// machine's deck, which keeps him in the view.
TEST_F(BossGym, TheCrownedHerosClockworkTowerEndsInTheTinkersTravellingArena) {
    using namespace fixture::demo_stage;
    using T = TinkerOstrelBoss;
    const fixture::LevelDesc level = fixture::DemoClockworkTowerArenaLevel();
    float tinkerX = 0.0f;
    for (const fixture::LevelNodeDesc& node : level.spawnNodes) {
        if (node.name == kTinkerBossNode) tinkerX = node.x / fixture::kPixelsPerUnit;
        EXPECT_NE(node.name, "arena_warp") << "the stand-in exit is gone";
    }
    ASSERT_GT(tinkerX, 0.0f);
    const float roomLeft = tinkerX - kTinkerInset;
    SpareHero(true);
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_CLOCKWORK_TOWER, 3));
    DialogueManager::Get().InitIfNeeded();
    Hero()->SetPosition(qzVec3(roomLeft - 8.0f, kFloorY + 2.0f, 0.0f));
    HoldKey("right", true);
    ASSERT_TRUE(RunUntil([&] { return T::s_pInstance != nullptr; }, 600)) << "the hero got as far as x " << Hero()->GetPosition().x;
    T* boss = T::s_pInstance;
    m_trace = std::make_unique<enemy_fixture::StateTrace>(boss, boss->m_stateMachine);
    EXPECT_TRUE(boss->m_arenaVariant);
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->GetState() == T::kStateVariantAct; }, 60 * 20, true))
        << "states " << ::testing::PrintToString(m_trace->states);
    HoldKey("right", false);
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->MobileGear() != nullptr; }, 60 * 10));

    // Beaten once: the floor's top slice gives way and the hero drops onto the ground beneath.
    boss->RequestState(T::kStateDefeat);
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->GetState() == T::kStateDefeatLanded; }, 60 * 10));
    const float standingY = Hero()->GetPosition().y;
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->GetState() == T::kStateArenaStart; }, 60 * 30))
        << "states " << ::testing::PrintToString(m_trace->states);
    EXPECT_NEAR(standingY - Hero()->GetPosition().y, kTinkerArenaFloorSlice, 0.1f) << "the floor gave way";
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->GetState() == T::kStateArenaBattle; }, 60 * 30))
        << "states " << ::testing::PrintToString(m_trace->states);
    // Held in the air over the view's middle, the hero travels with the arena past the level's end; the walking
    // machine's deck keeps to its frames and floor blocks are laid ahead of the view.
    float levelRight = 0.0f;
    for (const fixture::LevelLayerDesc& layer : level.layers) {
        for (const fixture::LevelRectDesc& rect : layer.rects) {
            levelRight = std::max(levelRight, float(rect.x + rect.width) / fixture::kPixelsPerUnit);
        }
    }
    const qzPhysicsCharacter* deck = boss->m_pRideCollision;
    ASSERT_NE(deck, nullptr);
    float deckDrift = 0.0f;
    RunUntil([&] {
        KeepHeroAlive();
        const qzVec3 view = m_env->m_camera->GetTarget();
        Hero()->SetPosition(qzVec3(view.x, view.y, 0.0f));
        Hero()->SetVelocity(qzVec3());
        deckDrift = std::max(deckDrift, std::fabs(deck->GetPosition().x - (boss->m_transformCopy.m_position.x + boss->m_rideCollisionOffset.x)));
        return m_env->m_camera->GetViewRect().m_centre.x - m_env->m_camera->GetViewRect().m_halfExtents.x > levelRight + 10.0f;
    }, 60 * 60);
    EXPECT_GT(m_env->m_camera->GetViewRect().m_centre.x - m_env->m_camera->GetViewRect().m_halfExtents.x, levelRight + 10.0f)
        << "the arena ran past the level's end at " << levelRight;
    EXPECT_LT(deckDrift, 0.5f) << "the deck keeps to the walking machine's frames";
    EXPECT_GT(boss->m_floorCount, 4) << "floor blocks laid ahead";
    EXPECT_EQ(boss->GetState(), T::kStateArenaBattle);
}

// The whip boss with the armoured hero in its room (left side at roomLeft) of the given state: it runs, hops,
// whip-jumps to a marker and swings; below half health it powers up and its lightning falls; beaten, struck while
// down it drops gems, and the stage ends as the hero walks out of the view.
void BossGym::FightWhipBoss(int32_t state, float roomLeft) {
    using Z = ZubazBoss;
    using namespace fixture::demo_event;
    SpareHero(true);
    ASSERT_NO_FATAL_FAILURE(Enter(state, 0));
    DialogueManager::Get().InitIfNeeded();
    // The hero steps into the room, whose boss wakes as it comes into view.
    Hero()->SetPosition(qzVec3(roomLeft + kStartX, kFloorY + 2.0f, 0.0f));
    Z* boss = nullptr;
    ASSERT_TRUE(RunUntil([&] {
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (!boss) boss = dynamic_cast<Z*>(child);
        });
        return boss != nullptr;
    }, 120));
    m_trace = std::make_unique<enemy_fixture::StateTrace>(boss, boss->m_stateMachine);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == Z::kStateRun; }, 60 * 20, true)) << "state " << boss->GetState();
    EXPECT_NEAR(boss->m_arenaCentre.x, roomLeft + kRoomWidth / 2.0f, 0.1f) << "the fight holds the boss's room";
    // The hero keeps to the room's left end, out of the boss's way.
    auto holdHero = [&] {
        KeepHeroAlive();
        if (Player* hero = Hero()) hero->SetPosition(qzVec3(roomLeft + kStartX - 4.0f, hero->GetPosition().y, 0.0f));
    };
    ASSERT_TRUE(RunUntil([&] {
        holdHero();
        return std::count(m_trace->states.begin(), m_trace->states.end(), int32_t(Z::kStateSwing)) > 0;
    }, 60 * 60)) << "states " << ::testing::PrintToString(m_trace->states);
    EXPECT_TRUE(std::count(m_trace->states.begin(), m_trace->states.end(), int32_t(Z::kStateJump)) > 0);
    EXPECT_EQ(boss->m_pivot.y, kFloorY + kZubazMarkerHeight) << "a marker's";
    EXPECT_TRUE(std::fabs(boss->m_pivot.x - (roomLeft + kZubazMarkerX[0])) < 0.01f ||
                std::fabs(boss->m_pivot.x - (roomLeft + kZubazMarkerX[1])) < 0.01f)
        << "the room's own marker, at x " << boss->m_pivot.x;

    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.4f;
    bool fell = false;
    ASSERT_TRUE(RunUntil([&] {
        holdHero();
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* bolt = dynamic_cast<Projectile*>(child);
            fell = fell || (bolt && bolt->m_startVelocity.y < -60.0f);
        });
        return fell && boss->GetState() != Z::kStatePowerUp;
    }, 60 * 20)) << "state " << boss->GetState();
    EXPECT_GT(boss->m_lightningTimer, 0.0f);

    HitInfo lethal;
    lethal.desc.damage = 100.0f;
    lethal.desc.attackKind = 1;
    lethal.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    lethal.origin = boss->GetPosition();
    const int32_t fighting = boss->GetState();
    if (fighting != Z::kStateIdle && fighting != Z::kStateRun) boss->m_combat.ReceiveHit(0, lethal);
    else boss->RequestState(Z::kStateDying);
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return boss->GetState() == Z::kStateDown; }, 60 * 30, true))
        << "states " << ::testing::PrintToString(m_trace->From(Z::kStateDying));
    HitInfo strike;
    strike.desc.attackKind = 5;
    boss->OnBlocked(strike);
    ASSERT_TRUE(RunUntil([&] { return boss->m_gemDrops < 8; }, 30)) << "a strike shakes gems out";
    if (Player* hero = Hero()) hero->SetPosition(qzVec3(roomLeft + kRoomWidth + 2.0f, hero->GetPosition().y, 0.0f));
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        return qzWorldManager::IsStatePending() || qzWorldManager::s_currentState != state;
    }, 60 * 10)) << "the stage did not end";
    RunUntil([] { return !qzWorldManager::IsStatePending() && !qzWorldManager::IsTransitioning(); }, 600);
}

// The whip boss's map encounter.
TEST_F(BossGym, TheWhipBossSwingsPowersUpAndItsEncounterEndsAsTheHeroWalksOut) {
    ASSERT_NO_FATAL_FAILURE(FightWhipBoss(GAMESTATE_ENCOUNTER_ZUBAZ, 0.0f));
}

// The gym's copy of its room, past the tinker's.
TEST_F(BossGym, TheGymsWhipBossRoomHoldsTheSameFight) {
    float bossX = 0.0f;
    for (const fixture::LevelNodeDesc& node : fixture::DemoBossGymLevel().spawnNodes) {
        if (node.name == fixture::demo_stage::kWhipBossNode) bossX = node.x / fixture::kPixelsPerUnit;
    }
    ASSERT_GT(bossX, 0.0f);
    ASSERT_NO_FATAL_FAILURE(FightWhipBoss(GAMESTATE_TOLVIN_OSTREL_GYM, bossX - fixture::demo_event::kZubazX));
}

// The whip boss built by SpawnWhipBoss in the village plays its cameo, its lines answered, to the acolyte's end of
// it: the heroes' input is off from the burst until the acolyte gives it back, and the boss then removes itself.
TEST_F(BossGym, SpawnWhipBossInTheVillagePlaysTheCameoToItsEnd) {
    using Z = ZubazBoss;
    ASSERT_NO_FATAL_FAILURE(Enter(GAMESTATE_VILLAGE, 0));
    DialogueManager::Get().InitIfNeeded();
    MirrorAcolyteNPC* acolyte = MirrorAcolyteNPC::Find(m_env);
    ASSERT_NE(acolyte, nullptr) << "the village's mirror keeper";
    Z* boss = SpawnWhipBoss(qzVec3());
    ASSERT_NE(boss, nullptr);
    EXPECT_NEAR(boss->GetPosition().x, fixture::demo_village::kMirrorX, 0.5f) << "it bursts in through the mirror";
    qzEntityRef alive(boss);
    m_trace = std::make_unique<enemy_fixture::StateTrace>(boss, boss->m_stateMachine);
    bool inputDuringCameo = false, cameoByteSeen = false;
    ASSERT_TRUE(RunUntil([&] {
        if (!alive.Get()) return true;
        if (boss->GetState() > Z::kStateBurstIn && Hero()->InputOn() && !acolyte->m_cameoDone) inputDuringCameo = true;
        cameoByteSeen = cameoByteSeen || acolyte->m_cameo == 1;
        return false;
    }, 60 * 60, true)) << "states " << ::testing::PrintToString(m_trace->states);
    m_trace.reset();
    std::vector<int32_t> windows;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (auto* window = dynamic_cast<TowerWindow*>(child)) windows.push_back(window->m_stateMachine.GetState());
    });
    EXPECT_EQ(windows.size(), 2u) << "the gate room's windows";
    EXPECT_EQ(std::count(windows.begin(), windows.end(), int32_t(TowerWindow::kStateWhole)), 0) << "the burst broke them";
    EXPECT_FALSE(inputDuringCameo);
    EXPECT_TRUE(cameoByteSeen);
    EXPECT_EQ(acolyte->m_cameo, 0);
    EXPECT_EQ(acolyte->m_cameoDone, 1);
    EXPECT_TRUE(Hero()->InputOn()) << "given back by the acolyte";
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
}

// With the armoured hero the reaper wakes over his arena, speaks and fights: his first throw takes pattern 3, his
// first special attack raises three skeletons on the arena's points, and his defeat completes the stage.
TEST_F(BossGym, WithTheArmouredHeroTheReaperThrowsSummonsAndHisDefeatEndsTheStage) {
    using V = VorozerOstrelBoss;
    V* boss = WalkIntoArena<V>(0);
    ASSERT_NE(boss, nullptr) << "the hero got as far as x " << (Hero() ? Hero()->GetPosition().x : 0.0f);
    qzEntityRef alive(boss);
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(RunUntil([&] { return dialogue.IsInitialised() && !dialogue.IsFinished(); }, 60 * 10)) << "no line";
    ASSERT_TRUE(RunUntil([&] { KeepHeroAlive(); return alive.Get() && boss->GetState() == V::kStateFly; }, 60 * 30, true))
        << "states " << ::testing::PrintToString(m_trace->states);

    int32_t firstPattern = -1;
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        if (firstPattern < 0 && boss->GetState() == V::kStateThrow) firstPattern = boss->m_throwPattern;
        return firstPattern >= 0;
    }, 60 * 30)) << "states " << ::testing::PrintToString(m_trace->states);
    EXPECT_EQ(firstPattern, 3);

    // Where each skeleton rose, from the arena's left.
    std::map<const qzEntity*, float> risen;
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        SkeletonEnemy* skeletons[V::kMaxSkeletons] = {};
        const int32_t count = boss->CollectSkeletons(skeletons);
        for (int32_t i = 0; i < count; ++i) risen.emplace(skeletons[i], skeletons[i]->GetPosition().x - m_roomLeft);
        return count == V::kMaxSkeletons && boss->GetState() != V::kStateSummon;
    }, 60 * 40)) << "states " << ::testing::PrintToString(m_trace->states);
    EXPECT_TRUE(Seen(V::kStateSummon));
    EXPECT_FALSE(Seen(V::kStateDetonate)) << "no skeleton stood before the first special attack";
    ASSERT_EQ(risen.size(), size_t(V::kMaxSkeletons));
    std::vector<float> xs;
    for (const auto& entry : risen) xs.push_back(entry.second);
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(xs[i], fixture::demo_reaper::kSkeletonInsets[i], 2.0f) << "skeleton " << i << " rose off its point";
    }

    HitInfo lethal;
    lethal.desc.damage = 100.0f;
    lethal.desc.attackKind = 1;
    lethal.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    lethal.origin = boss->GetPosition();
    boss->m_combat.ReceiveHit(0, lethal);
    ASSERT_TRUE(RunUntil([&] {
        KeepHeroAlive();
        return qzWorldManager::IsStatePending() || qzWorldManager::s_currentState != GAMESTATE_TOLVIN_OSTREL_GYM;
    }, 60 * 30, true)) << "the stage did not end; the boss's states " << ::testing::PrintToString(m_trace->From(V::kStateDying));
    EXPECT_EQ(m_env->m_bossDefeated, 1);
    RunUntil([] { return !qzWorldManager::IsStatePending() && !qzWorldManager::IsTransitioning(); }, 600);
}

// With the crowned hero the factory builds the rival reaper in the same arena: he fights with the reaper hero's
// moves, climbing the arena's far wall, kicking off it and dash-slashing at the hero from the air.
TEST_F(BossGym, WithTheCrownedHeroTheRivalReaperClimbsKicksOffTheWallAndDashSlashesTheHero) {
    using R = VorozerOstrelRivalBoss;
    R* rival = WalkIntoArena<R>(3);
    ASSERT_NE(rival, nullptr) << "the hero got as far as x " << (Hero() ? Hero()->GetPosition().x : 0.0f);
    qzEntity* plain[2] = {};
    EXPECT_EQ(m_env->GetEntitiesByType(OBJECTTYPE_VOROZER_OSTREL_BOSS, plain, 2), 0u) << "the reaper boss was built too";
    EXPECT_EQ(int64_t(rival->m_objectType), 194);
    qzEntityRef alive(rival);
    const auto keepHealth = [&] {  // his defence left on
        if (Player* hero = Hero()) hero->m_combat.m_health = hero->m_combat.m_maxHealth;
    };
    // The hero waits in the air beyond the arena's far wall, which the rival jumps at and climbs; then on the floor
    // short of the wall, behind the climbing rival, who kicks off the wall toward him; whenever the rival is in the
    // air after that, the hero stands ahead of him, and the rival's dash slash locks onto him.
    const auto holdHero = [&](float x, float rise) {
        if (Player* hero = Hero()) {
            hero->SetPosition(qzVec3(x, fixture::demo_stage::kFloorY + rise, 0.0f));
            hero->SetVelocity(qzVec3());
        }
    };
    bool kicked = false, aimedAtHero = false;
    qzVec3 heldAt;
    const auto watchKicks = [&] {
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* spark = dynamic_cast<Projectile*>(child);
            kicked = kicked || (spark && spark->m_pAnim && spark->m_pAnim->IsSequence("wallKickOut"));
        });
    };
    ASSERT_TRUE(RunUntil([&] { return alive.Get() && Seen(R::kStateFightStart); }, 60 * 20, true))
        << "states " << ::testing::PrintToString(m_trace->states);
    ASSERT_TRUE(RunUntil([&] {
        keepHealth();
        holdHero(m_roomLeft + fixture::demo_reaper::kArenaWidth + 1.0f, 8.0f);
        return !alive.Get() || rival->GetState() == R::kStateWallClimb;
    }, 60 * 60)) << "states " << ::testing::PrintToString(m_trace->states);
    ASSERT_TRUE(RunUntil([&] {
        keepHealth();
        const int32_t state = rival->GetState();
        if (kicked && (state == R::kStateJump || state == R::kStateFall)) {
            // In the air he strikes what stands ahead of him at his height: the hero stays there.
            const qzVec3 at = rival->GetPosition() + qzVec3(rival->IsFacingLeft() ? -3.0f : 3.0f, 0.0f, 0.0f);
            holdHero(at.x, at.y - fixture::demo_stage::kFloorY);
            heldAt = at;
        } else {
            holdHero(m_roomLeft + fixture::demo_reaper::kArenaWidth - 7.0f, 2.0f);
        }
        watchKicks();
        // The dash keeps the target found in the air, where the hero was held last.
        if (state == R::kStateDashSlash && rival->m_hasDashTarget) {
            aimedAtHero = aimedAtHero || qzVec3Length(rival->m_dashTarget - heldAt) < 2.0f;
        }
        return !alive.Get() || (kicked && aimedAtHero);
    }, 60 * 60)) << "kicked " << kicked << "; states " << ::testing::PrintToString(m_trace->states);
    EXPECT_TRUE(alive.Get());
}

// With "instantkill" a single bomb of the alchemist's ends the fight: the defeat, the landing, the stage's end.
TEST_F(BossGym, WithInstantKillOneBombEndsTheFightAndTheStage) {
    ASSERT_NO_FATAL_FAILURE(WakeBoss(GAMESTATE_TOLVIN_OSTREL_GYM, 1));
    SpareHero(true);
    B* boss = B::s_pInstance;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 60 * 20, true)) << "state " << boss->GetState();
    Player* hero = Hero();
    hero->m_instantKill = 1;
    // The boss stands at home in its first idle: a quick-fused bomb dropped onto its head.
    auto* bomb = new PlagueBomb(m_env, boss->GetPosition() + qzVec3(0.0f, 1.5f, 0.0f), hero->GetPosition(), qzVec3(),
                                PlagueBomb::kCaseBounce, PlagueBomb::kFuseImpact, PlagueBomb::kPowderBlack, 0, 0);
    bomb->m_instantKill = hero->m_instantKill;
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    ASSERT_TRUE(RunUntil(
        [&] {
            KeepHeroAlive();
            HoldHeroAside();
            return boss->m_defeated;
        },
        60 * 5))
        << "the boss in state " << boss->GetState();
    ASSERT_TRUE(RunUntil(
        [&] {
            KeepHeroAlive();
            return qzWorldManager::IsStatePending() || qzWorldManager::s_currentState != GAMESTATE_TOLVIN_OSTREL_GYM;
        },
        60 * 25))  // the alchemist's long celebration is 11 s
        << "the stage did not end; the boss's states " << ::testing::PrintToString(m_trace->From(B::kStateDefeat))
        << ", the hero in state " << (Hero() ? Hero()->GetState() : -1);
    EXPECT_EQ(m_trace->From(B::kStateDefeat), (std::vector<int32_t>{B::kStateDefeat, B::kStateDefeatLanded, B::kStateStageEnd}));
}

}  // namespace boss_gym_test
