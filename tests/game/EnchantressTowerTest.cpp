// The enchantress in the last stage of the demo campaign, the whole program in process: her window scene skipped
// with start, her fight over the floor of her blocks.
#include <gtest/gtest.h>

#include "bosses/EnchantressBoss.h"
#include "bosses/GigaEnchantressBoss.h"
#include "bosses/GigaKestrinBoss.h"
#include "bosses/GigaPlagueBoss.h"
#include "bosses/PlagueOstrelBoss.h"
#include "bosses/ShieldOstrelGiga.h"
#include "heroes/PlagueBlockManager.h"
#include "media/DialogueManager.h"
#include "qzConsole.h"
#include "combat/Explosion.h"
#include "fixture/qzDemoTower4Writer.h"
#include "game/ObjectFactory.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "objects/AnimTile.h"
#include "objects/DirtBlock.h"
#include "player/Player.h"
#include "player/PlayerStateTable.h"
#include "player/TolvinOstrel.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGame.h"
#include "support/qzDemoGameSuite.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"

namespace enchantress_tower_test {

using B = EnchantressBoss;

class EnchantressTower : public qzDemoGameSuite {
protected:
    // Runs frames until the condition holds, the hero kept alive; false after the budget.
    bool RunUntil(const std::function<bool()>& condition, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (condition()) return true;
            if (tqEnv* env = tqWorld::TryGetEnv(); env && env->m_pPlayer[0]) {
                Player* hero = env->m_pPlayer[0];
                hero->m_combat.m_health = hero->m_combat.m_maxHealth;
            }
            m_game.m_app.RunFrame();
        }
        return condition();
    }
    // RunUntil with every line of dialogue closed as it opens.
    bool RunSkippingLines(const std::function<bool()>& condition, int frames) {
        return RunUntil(
            [&] {
                DialogueManager& dialogue = DialogueManager::Get();
                if (dialogue.IsInitialised() && !dialogue.IsFinished()) dialogue.SkipToEnd();
                return condition();
            },
            frames);
    }
    // In the alchemist's campaign: her fight skipped to its window, her fall by killall, her lines closed, until
    // his rival's fight starts (idle); the rival, or nullptr (with the failure said) when it did not come.
    PlagueOstrelBoss* ToRivalsFight() {
        // The suite puts the active record back before the next test.
        SaveManager::Get()->GetActiveRecord().uPlayerType = 1;
        B* boss = ToWindowSkip();
        if (!boss || !RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 60 * 5)) {
            ADD_FAILURE() << "her fight did not start";
            return nullptr;
        }
        qzConsole::Execute("killall");
        EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDefeated; }, 10));
        auto* rival = static_cast<PlagueOstrelBoss*>(boss->m_rivalBoss.Get());
        if (!rival || !RunSkippingLines([&] { return rival->GetState() == PlagueOstrelBoss::kStateIdle; }, 60 * 60)) {
            ADD_FAILURE() << "his rival's fight did not start" << (rival ? " in state " : "")
                          << (rival ? rival->GetState() : 0);
            return nullptr;
        }
        return rival;
    }
    // The giant alchemist in the stage, or nullptr.
    static GigaPlagueBoss* FindGiant() {
        tqEnv* env = tqWorld::TryGetEnv();
        qzEntity* found[4] = {};
        const uint32_t count = env ? env->GetEntitiesByType(OBJECTTYPE_GIGA_ENCHANTRESS_BOSS, found, 4) : 0;
        for (uint32_t i = 0; i < count && i < 4; ++i) {
            if (auto* giant = dynamic_cast<GigaPlagueBoss*>(found[i])) return giant;
        }
        return nullptr;
    }
    // From the rival's fight: the rival struck to 0 and his defeat played until the giant alchemist rises from it;
    // the giant (the states it went through in `states`), or nullptr with the failure said.
    GigaPlagueBoss* ToGiant(std::vector<int32_t>* states = nullptr) {
        PlagueOstrelBoss* rival = ToRivalsFight();
        if (!rival) return nullptr;
        rival->m_combat.m_health = 0.0f;
        rival->RequestState(PlagueOstrelBoss::kStateDefeated);
        GigaPlagueBoss* giant = nullptr;
        if (!RunSkippingLines([&] { return (giant = FindGiant()) != nullptr; }, 60 * 30)) {
            ADD_FAILURE() << "no giant came; the rival in state " << rival->GetState();
            return nullptr;
        }
        if (states) states->push_back(giant->GetState());
        return giant;
    }
    // Holds the actions on the keyboard for the frames, or until the condition holds; whether it came to hold.
    bool Hold(std::initializer_list<const char*> actions, int frames, const std::function<bool()>& until = [] { return false; }) {
        std::vector<int32_t> keys;
        for (const char* action : actions) keys.push_back(qzInput::Get()->GetController(0)->GetBinding(action, true, 0));
        for (int32_t key : keys) qzKeyboard::s_rawState[key] = 1.0f;
        const bool reached = RunUntil(until, frames);
        for (int32_t key : keys) qzKeyboard::s_rawState[key] = 0.0f;
        return reached;
    }
    // Enters the last stage with the hero set down at the edge of her room (her scene walks it in), waits for her
    // window scene's pan and presses start; null (with a failure) when she never got there. With the pit's camera
    // switch, its node is built as a walk past the pit would build it.
    B* ToWindowSkip(bool withPitCamera = false) {
        EXPECT_TRUE(m_game.RunToState(GAMESTATE_TOWER_OF_END_4));
        tqEnv* env = tqWorld::TryGetEnv();
        Player* hero = env ? env->m_pPlayer[0] : nullptr;
        EXPECT_NE(hero, nullptr);
        if (!hero) return nullptr;
        if (withPitCamera) {
            const qzVec3 at(fixture::tower4::kPitLeft, fixture::tower4::kFloorY - 2.0f, 0.0f);
            qzEntity* pitCamera = ObjectFactory::Create(env, env->m_pSpawnManager->FindSpawnPoint("pit_camera"),
                                                        OBJECTTYPE_CAMERA_SWITCH, at, qzVec3(1.0f, 1.0f, 1.0f), 0.0f,
                                                        0, 0);
            EXPECT_NE(pitCamera, nullptr);
            if (pitCamera) qzEntity::AddChild(env->GetRootEntity(), pitCamera);
        }
        hero->SetPosition(qzVec3(fixture::tower4::kArenaLeft + 2.0f, fixture::tower4::kFloorY + 1.6f, 0.0f));
        const bool panned =
            RunUntil([] { return B::GetRunning() && B::GetRunning()->GetState() == B::kStatePan; }, 60 * 10);
        EXPECT_TRUE(panned);
        if (!panned) return nullptr;
        m_game.Press("start");
        return B::GetRunning();
    }
};

TEST_F(EnchantressTower, StartSkipsHerWindowSceneAndHerFightTakesTheFloorOfBlocks) {
    B* boss = ToWindowSkip();
    ASSERT_NE(boss, nullptr);
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateReady; }, 30));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFightStart || boss->GetState() == B::kStateIdle; },
                         60 * 3));
    for (const qzEntityRef& candle : boss->m_candles) {
        auto* tile = dynamic_cast<AnimTile*>(candle.Get());
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->m_pAnim->IsSequence("off"));
    }
    EXPECT_EQ(tqWorld::TryGet()->m_musicId, B::kMusic);

    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 10));
    HUD* hud = env->m_pHud[0];
    ASSERT_TRUE(hud && hud->m_pBossHealth);
    EXPECT_EQ(hud->m_pBossHealth->m_pSource, &boss->m_combat.m_health);
    EXPECT_FLOAT_EQ(boss->m_combat.m_health, B::kHealth);
    EXPECT_EQ(boss->CountBlocks(), 100u);
    ASSERT_NE(boss->m_spawnPoint, nullptr);
    EXPECT_FLOAT_EQ(boss->m_spawnPoint->m_objectValues[0], 1.0f);

    // A hero's bomb at her takes health.
    auto* bomb = new Explosion(env, boss->GetPosition(), 0, true, 0.0f, false, 0);
    bomb->MakePlayerBomb();
    qzEntity::AddChild(env->GetRootEntity(), bomb);
    EXPECT_TRUE(RunUntil([&] { return boss->m_combat.m_health < B::kHealth; }, 60));
}

// A hero who drops through a hole in her floor lands in it, short of the pit's camera switch's reach to take him
// out of her room (her room is among its switched rooms), and a jump takes him back onto her floor, where the
// camera's rooms are flipped back.
TEST_F(EnchantressTower, AHeroFallenThroughAHoleInHerFloorJumpsBackOntoIt) {
    B* boss = ToWindowSkip(true);
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 60 * 5));
    tqEnv* env = tqWorld::TryGetEnv();
    Player* hero = env->m_pPlayer[0];
    // A hole two columns wide through every row.
    constexpr int32_t kHole = 3;
    for (int32_t r = 0; r < B::kRows; ++r) {
        for (int32_t c = kHole; c < kHole + 2; ++c) {
            if (DirtBlock* block = boss->FloorCell(r, c).block) block->RequestState(DirtBlock::kStateBreak);
        }
    }
    RunUntil([] { return false; }, 30);
    const float x = boss->m_gridOrigin.x + B::kTile * (float(kHole) + 0.5f);
    hero->SetPosition(qzVec3(x, fixture::tower4::kFloorY + 1.6f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return hero->IsGrounded() && hero->GetPosition().y < fixture::tower4::kFloorY; }, 60 * 2))
        << hero->GetPosition().y;
    EXPECT_NEAR(hero->GetPosition().x, x, 0.5f);
    EXPECT_GT(hero->GetPosition().y, fixture::tower4::kArenaGroundY);
    ASSERT_TRUE(env->m_camera->AreRoomsToggled());

    Hold({"right", "buttonA"}, 40);
    EXPECT_TRUE(RunUntil([&] { return hero->IsGrounded(); }, 60 * 2));
    EXPECT_GT(hero->GetPosition().y, fixture::tower4::kFloorY) << hero->GetPosition().x;
    EXPECT_TRUE(RunUntil([&] { return !env->m_camera->AreRoomsToggled(); }, 60 * 2));
}

// The developer console's "killall" beats her: her defeat plays the armoured hero's ending to the giant's hand-over,
// and a restart of the stage goes straight back to the hand-over, her window scene and fight skipped.
TEST_F(EnchantressTower, KillallPlaysTheArmouredEndingToTheGiantsHandOverWhereARestartBegins) {
    B* boss = ToWindowSkip();
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 60 * 5));
    qzConsole::Execute("killall");
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDefeated; }, 10));
    ASSERT_TRUE(RunSkippingLines([&] { return boss->GetState() == B::kStateHandedOver; }, 60 * 60))
        << boss->GetState();
    EXPECT_NE(GigaEnchantressBoss::GetIfExists(), nullptr);
    EXPECT_NE(ShieldOstrelGiga::s_pInstance, nullptr);
    ASSERT_NE(boss->m_spawnPoint, nullptr);
    EXPECT_FLOAT_EQ(boss->m_spawnPoint->m_objectValues[0], 2.0f);
    // The reunion's carrying pose is over: standing, the hero may strike the giant again.
    auto* hero = dynamic_cast<TolvinOstrel*>(tqWorld::TryGetEnv()->m_pPlayer[0]);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->m_carryMode + hero->m_reachUp + hero->m_partnerCaught, 0);
    GigaEnchantressBoss* giant = GigaEnchantressBoss::GetIfExists();
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaEnchantressBoss::kStateHover; }, 60 * 30)) << giant->GetState();
    hero->RequestState(Player::kStateFall);
    m_game.m_app.RunFrame();
    hero->RequestState(Player::kStateIdle);
    m_game.m_app.RunFrame();
    EXPECT_NE(hero->m_stateFlags & kStateFlagAttack, 0u) << std::hex << hero->m_stateFlags;

    tqWorld::TryGetEnv()->RestartStage(true);
    ASSERT_TRUE(RunUntil([] { return qzWorldManager::IsTransitioning(); }, 60));
    ASSERT_TRUE(m_game.RunUntilSettled(GAMESTATE_TOWER_OF_END_4));
    // The restart puts the hero back at the checkpoint: he is set down at her room's edge again.
    tqWorld::TryGetEnv()->m_pPlayer[0]->SetPosition(
        qzVec3(fixture::tower4::kArenaLeft + 2.0f, fixture::tower4::kFloorY + 1.6f, 0.0f));
    ASSERT_TRUE(RunUntil([] { return B::GetRunning() != nullptr; }, 60 * 5));
    B* again = B::GetRunning();
    ASSERT_NE(again->m_spawnPoint, nullptr);
    EXPECT_FLOAT_EQ(again->m_spawnPoint->m_objectValues[0], 2.0f);
    std::vector<int32_t> states;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (states.empty() || states.back() != again->GetState()) states.push_back(again->GetState());
            return again->GetState() == B::kStateHandedOver;
        },
        60 * 30))
        << again->GetState();
    for (int32_t state : states) {
        EXPECT_TRUE(state == B::kStateWindow || state >= B::kStateHandOver) << state;
    }
}

// In the reaper's campaign her defeat plays the flame row and the strike that wakes the giant reaper rival below.
TEST_F(EnchantressTower, InTheReapersCampaignKillallWakesTheGiantBelow) {
    // The suite puts the active record back before the next test.
    SaveManager::Get()->GetActiveRecord().uPlayerType = 2;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_TOWER_OF_END_4));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_TRUE(env && env->m_pPlayer[0]);
    env->m_pPlayer[0]->SetPosition(qzVec3(fixture::tower4::kArenaLeft + 2.0f, fixture::tower4::kFloorY + 1.6f, 0.0f));
    ASSERT_TRUE(RunUntil([] { return B::GetRunning() && B::GetRunning()->GetState() == B::kStateLook; }, 60 * 10));
    m_game.Press("start");
    ASSERT_TRUE(RunUntil([] { return B::GetRunning()->GetState() == B::kStateIdle; }, 60 * 10))
        << B::GetRunning()->GetState();
    B* boss = B::GetRunning();
    qzConsole::Execute("killall");
    ASSERT_TRUE(RunSkippingLines([&] { return boss->GetState() == B::kStateHandOverReaper; }, 60 * 60))
        << boss->GetState();
    EXPECT_EQ(boss->m_flameCount, B::kFlameCovers);
    EXPECT_NE(GigaKestrinBoss::s_instance, nullptr);
}

// In the alchemist's campaign her defeat builds his rival in the shaft under her floor and the ground under it
// goes: everyone drops onto the rival's blocks, and his fight starts with him and the hero inside the shaft's room.
TEST_F(EnchantressTower, InTheAlchemistsCampaignHerFallOpensTheShaftWhereTheRivalsFightStarts) {
    PlagueOstrelBoss* rival = ToRivalsFight();
    ASSERT_NE(rival, nullptr);
    const Player* hero = tqWorld::TryGetEnv()->m_pPlayer[0];
    for (const qzVec3& at : {rival->GetPosition(), hero->GetPosition()}) {
        EXPECT_LT(at.y, fixture::tower4::kShaftTopY);
        EXPECT_GT(at.y, fixture::tower4::kShaftBottomY);
    }
}

// The rival's arena sinks away from the shaft's camera room as his fight goes on: a hero standing still stays
// where he stands and the stage keeps running (the rival leaves the spot of his first hop).
TEST_F(EnchantressTower, InTheRivalsSinkingArenaAStillHeroStaysAndTheStageRuns) {
    PlagueOstrelBoss* rival = ToRivalsFight();
    ASSERT_NE(rival, nullptr);
    const Player* hero = tqWorld::TryGetEnv()->m_pPlayer[0];
    const qzVec3 start = hero->GetPosition();
    RunUntil([] { return false; }, 60 * 2);
    EXPECT_NEAR(hero->GetPosition().x, start.x, 0.5f);
    const qzVec3 before = rival->GetPosition();
    RunUntil([] { return false; }, 30);
    EXPECT_GT(qzVec3Distance(rival->GetPosition(), before), 0.1f) << rival->GetState();
}

// A hero who presses nothing for 35 s of the rival's fight hears his secret line (from the demo's table), and the
// rival gives up.
TEST_F(EnchantressTower, AStillHeroHearsTheRivalsSecretAndTheRivalGivesUp) {
    PlagueOstrelBoss* rival = ToRivalsFight();
    ASSERT_NE(rival, nullptr);
    ASSERT_TRUE(RunUntil([&] { return rival->GetState() == PlagueOstrelBoss::kStateSecret; }, 60 * 40))
        << rival->GetState();
    DialogueManager& dialogue = DialogueManager::Get();
    EXPECT_TRUE(dialogue.IsInitialised() && !dialogue.IsFinished());
    EXPECT_LE(rival->m_combat.m_health, 0.0f);
}

// His field is the tower's large one, wall to wall across the shaft: he hops to the room's sides and stays on it
// (the small field left a gap at each wall, and he fell through the right one under the heroes' floor).
TEST_F(EnchantressTower, TheRivalsFieldReachesBothWallsOfTheShaft) {
    PlagueOstrelBoss* rival = ToRivalsFight();
    ASSERT_NE(rival, nullptr);
    const PlagueBlockManager* field = rival->BlockField();
    ASSERT_NE(field, nullptr);
    const qzBox room = tqWorld::TryGetEnv()->m_camera->GetOverrideBounds();
    for (const float x : {room.m_centre.x - room.m_halfExtents.x + 1.2f, room.m_centre.x + room.m_halfExtents.x - 1.2f}) {
        int32_t first = 0, last = 0;
        field->GetColumnSpan(x, 0.0f, first, last);
        ASSERT_TRUE(first >= 0 && first < field->m_cols) << x << ": column " << first;
        EXPECT_NE(field->GetCell(PlagueBlockManager::kFirstTileRow, first).block, nullptr) << x;
    }
}

// The view keeps inside the rival's arena as it sinks through the shaft, whatever the hero's camera rooms say, and
// the field scrolls up with it (the view stayed on the hero, left the 40-wide arena and the field never moved).
TEST_F(EnchantressTower, TheViewSinksWithTheRivalsArenaAndItsFieldScrolls) {
    PlagueOstrelBoss* rival = ToRivalsFight();
    ASSERT_NE(rival, nullptr);
    const qzGameCamera* camera = tqWorld::TryGetEnv()->m_camera;
    const float startY = camera->GetViewRect().m_centre.y, kShake = 0.5f;  // the arena's shakes move the view a little
    float lowest = startY;
    for (int frame = 0; frame < 60 * 12 && !rival->IsDead(); ++frame) {
        RunUntil([] { return false; }, 1);
        const qzBox view = camera->GetViewRect(), arena = camera->GetOverrideBounds();
        ASSERT_LE(std::fabs(view.m_centre.x - arena.m_centre.x), arena.m_halfExtents.x - view.m_halfExtents.x + kShake)
            << "frame " << frame << ": view x " << view.m_centre.x << ", arena x " << arena.m_centre.x;
        ASSERT_LE(std::fabs(view.m_centre.y - arena.m_centre.y), arena.m_halfExtents.y - view.m_halfExtents.y + kShake)
            << "frame " << frame << ": view y " << view.m_centre.y << ", arena y " << arena.m_centre.y;
        lowest = std::min(lowest, view.m_centre.y);
        // What is drawn is the arena's own camera: it looks from where the followed view does.
        const qzGameCamera* drawn = tqWorld::TryGet()->m_pSecondaryCamera;
        ASSERT_NE(drawn, nullptr);
        ASSERT_NEAR(drawn->GetEye().x, camera->GetEye().x, kShake) << "frame " << frame;
        ASSERT_NEAR(drawn->GetEye().y, camera->GetEye().y, kShake) << "frame " << frame;
    }
    EXPECT_LT(lowest, startY - 8.0f);
    ASSERT_NE(rival->BlockField(), nullptr);
    EXPECT_GT(rival->BlockField()->GetDepth(), 0.0f);
}

// Her fall hides the HUD; his fight gives it back with the input, so the hero's health and the rival's bar show.
TEST_F(EnchantressTower, TheRivalsFightShowsTheHudHerFallHid) {
    PlagueOstrelBoss* rival = ToRivalsFight();
    ASSERT_NE(rival, nullptr);
    EXPECT_TRUE(qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_shown);
    const HUD* hud = tqWorld::TryGetEnv()->m_pHud[0];
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->m_pBossHealth, nullptr);
}

// Struck down after his arena has sunk well below the shaft's top, he drifts to the side of the view he fell in and
// stays there through the rumble; the giant alchemist comes where he stood (the drift went to the arena box of
// his fight's start, above the sunk view, and he fell back through the rumble).
TEST_F(EnchantressTower, TheRivalsDefeatDriftsInsideTheSunkViewWhereTheGiantComes) {
    PlagueOstrelBoss* rival = ToRivalsFight();
    ASSERT_NE(rival, nullptr);
    const qzGameCamera* camera = tqWorld::TryGetEnv()->m_camera;
    const float startY = camera->GetViewRect().m_centre.y;
    Hold({"left"}, 1);  // a press: no secret
    ASSERT_TRUE(RunUntil([&] { return camera->GetViewRect().m_centre.y < startY - 16.0f; }, 60 * 30));
    ASSERT_TRUE(RunUntil(
        [&] {
            if (rival->GetState() != PlagueOstrelBoss::kStateDefeated) qzConsole::Execute("killall");
            return rival->GetState() == PlagueOstrelBoss::kStateDefeated;
        },
        60 * 10));
    ASSERT_TRUE(RunSkippingLines([&] { return rival->GetState() == PlagueOstrelBoss::kStateRumble; }, 60 * 40))
        << rival->GetState();
    auto inView = [&](const qzVec3& at) {
        const qzBox view = camera->GetViewRect();
        return std::fabs(at.x - view.m_centre.x) <= view.m_halfExtents.x && std::fabs(at.y - view.m_centre.y) <= view.m_halfExtents.y;
    };
    EXPECT_TRUE(inView(rival->GetPosition())) << rival->GetPosition().y << " against the view at " << camera->GetViewRect().m_centre.y;
    const qzVec3 drifted = rival->GetPosition();
    ASSERT_TRUE(RunUntil([&] { return rival->IsDead() || rival->GetState() == PlagueOstrelBoss::kStateReveal; }, 60 * 10));
    EXPECT_NEAR(rival->GetPosition().y, drifted.y, 0.5f) << "he fell through the rumble";
    const qzEntity* giant = tqWorld::TryGetEnv()->FindEntityByType(OBJECTTYPE_GIGA_ENCHANTRESS_BOSS);
    ASSERT_NE(giant, nullptr);
    EXPECT_TRUE(inView(giant->GetPosition())) << giant->GetPosition().y;
}

// The rival's defeat puts the hero in his victory pose; the giant alchemist's fight gives him back his input and
// ends the pose, so he can fight it (he stood celebrating through its whole fight). A hit on its shell sprays
// slime (the stage lacked the spray's bank, and the first hit stopped the game).
TEST_F(EnchantressTower, TheGiantAlchemistsFightEndsTheHerosVictoryPoseAndItsShellTakesHits) {
    PlagueOstrelBoss* rival = ToRivalsFight();
    ASSERT_NE(rival, nullptr);
    ASSERT_TRUE(RunUntil(
        [&] {
            if (rival->GetState() != PlagueOstrelBoss::kStateDefeated) qzConsole::Execute("killall");
            return rival->GetState() == PlagueOstrelBoss::kStateDefeated;
        },
        60 * 10));
    tqEnv* env = tqWorld::TryGetEnv();
    const Player* hero = env->m_pPlayer[0];
    ASSERT_TRUE(RunSkippingLines([&] { return hero->GetState() == Player::kStateVictory; }, 60 * 30)) << hero->GetState();
    auto fighting = [&] {
        const auto* giant = static_cast<const Enemy*>(env->FindEntityByType(OBJECTTYPE_GIGA_ENCHANTRESS_BOSS));
        return giant && giant->GetState() == GigaPlagueBoss::kStateFight;
    };
    ASSERT_TRUE(RunSkippingLines(fighting, 60 * 40));
    RunUntil([] { return false; }, 2);
    EXPECT_NE(hero->GetState(), Player::kStateVictory);
    EXPECT_TRUE(hero->InputOn());
    auto* giant = static_cast<GigaPlagueBoss*>(env->FindEntityByType(OBJECTTYPE_GIGA_ENCHANTRESS_BOSS));
    const float shell = giant->m_bottomCore.m_health;
    const bool left = giant->GetPosition().x < hero->GetPosition().x;
    bool hit = false;
    for (int bomb = 0; bomb < 10 && !hit; ++bomb) {
        Hold({left ? "left" : "right"}, 2);
        Hold({"buttonB"}, 1);
        hit = RunUntil([&] { return giant->m_bottomCore.m_health < shell; }, 40);
    }
    EXPECT_TRUE(hit) << "the hero's bombs never hit its shell";
}

// His defeat raises the giant alchemist at the shaft's floor: unstarted, it shows itself, binds its bar and starts its
// fight, and the hero stands on the shaft's floor in its arena, in view, and walks.
TEST_F(EnchantressTower, TheRivalsFallRaisesTheGiantAlchemistWhoseFightTheHeroStandsIn) {
    std::vector<int32_t> states;
    GigaPlagueBoss* giant = ToGiant(&states);
    ASSERT_NE(giant, nullptr);
    qzEntityRef held;
    qzEntityRef::Set(&held, giant);
    ASSERT_TRUE(RunUntil(
        [&] {
            if (!held.Get()) return true;
            // The arena (18) starts the fight within its entry: seen as the fight's previous state.
            if (states.back() != giant->GetState()) {
                if (giant->GetState() == GigaPlagueBoss::kStateFight) states.push_back(giant->m_stateMachine.GetPreviousState());
                states.push_back(giant->GetState());
            }
            return giant->GetState() == GigaPlagueBoss::kStateFight;
        },
        60 * 15));
    ASSERT_NE(held.Get(), nullptr) << "the giant went away in state " << states.back();
    EXPECT_EQ(states, (std::vector<int32_t>{GigaPlagueBoss::kStateAppear, GigaPlagueBoss::kStateIntro,
                                            GigaPlagueBoss::kStateArena, GigaPlagueBoss::kStateFight}));
    tqEnv* env = tqWorld::TryGetEnv();
    HUD* hud = env->m_pHud[0];
    ASSERT_TRUE(hud && hud->m_pBossHealth);
    EXPECT_EQ(hud->m_pBossHealth->m_pSource, &giant->m_combat.m_health);

    Player* hero = env->m_pPlayer[0];
    ASSERT_TRUE(RunUntil([&] { return hero->IsGrounded(); }, 60 * 2)) << hero->GetPosition().y;
    EXPECT_TRUE(hero->InputOn());
    const qzBox view = env->m_camera->GetViewRect();
    EXPECT_TRUE(view.ContainsPoint(hero->GetPosition())) << hero->GetPosition().x << ", " << hero->GetPosition().y;
    EXPECT_TRUE(view.ContainsPoint(giant->GetPosition())) << giant->GetPosition().x << ", " << giant->GetPosition().y;
    const float from = hero->GetPosition().x;
    const char* way = hero->GetPosition().x < view.m_centre.x ? "right" : "left";
    Hold({way}, 30);
    EXPECT_GT(std::fabs(hero->GetPosition().x - from), 2.0f)
        << way << " from " << from << ", " << hero->GetPosition().y << " in state " << hero->GetState() << "; view "
        << view.m_centre.x << " +- " << view.m_halfExtents.x << ", giant at " << giant->GetPosition().x;
    EXPECT_TRUE(RunUntil([&] { return hero->IsGrounded(); }, 60)) << hero->GetPosition().y;
    EXPECT_TRUE(env->m_camera->GetViewRect().ContainsPoint(hero->GetPosition()));
}

// The alchemist's bombs, thrown toward the giant as it comes, strike its top while it opens to attack: it falls,
// finishing the stage, and its ending plays through its flash, Mona, the lines with the
// serum taken and the bomb thrown (the vial), to the one end of the stage, into his campaign's ending, whose first
// scene start skips.
TEST_F(EnchantressTower, TheAlchemistsBombsBringTheGiantDownAndItsOutroEndsTheStageIntoHisEnding) {
    GigaPlagueBoss* giant = ToGiant();
    ASSERT_NE(giant, nullptr);
    ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaPlagueBoss::kStateFight; }, 60 * 15));
    tqEnv* env = tqWorld::TryGetEnv();
    Player* hero = env->m_pPlayer[0];
    bool shellStruck = false;
    for (int bomb = 0; bomb < 60 * 60 && giant->GetState() != GigaPlagueBoss::kStateDefeated; ++bomb) {
        Hold({giant->GetPosition().x > hero->GetPosition().x ? "right" : "left"}, 1);
        Hold({"buttonB"}, 1);
        RunUntil([] { return false; }, 6);
        shellStruck = shellStruck || giant->m_bottomCore.m_health < GigaPlagueBoss::kShellHealth;
    }
    ASSERT_EQ(giant->GetState(), GigaPlagueBoss::kStateDefeated) << "health " << giant->m_combat.m_health;
    EXPECT_TRUE(shellStruck);
    EXPECT_TRUE(env->m_bStageFinished);

    qzEntityRef held;
    qzEntityRef::Set(&held, giant);
    std::vector<int32_t> states{giant->GetState()};
    std::vector<std::string> lines;
    int ends = 0, frame = 0;
    bool wasEnding = false, vial = false;
    const bool ended = RunUntil(
        [&] {
            if (held.Get()) {
                if (states.back() != giant->GetState()) states.push_back(giant->GetState());
                vial = vial || giant->m_serumAnim != nullptr;
            }
            DialogueManager& dialogue = DialogueManager::Get();
            if (dialogue.IsInitialised() && !dialogue.IsFinished()) {
                const char* text = dialogue.GetString(dialogue.GetPage(dialogue.GetCurrentPage()).row);
                if (text && (lines.empty() || lines.back() != text)) lines.push_back(text);
                if (++frame % 20 == 0) m_game.Press("buttonA");
            }
            const bool ending = qzWorldManager::IsTransitioning();
            if (ending && !wasEnding) ++ends;
            wasEnding = ending;
            return qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_START && !ending;
        },
        60 * 90);
    EXPECT_EQ(states, (std::vector<int32_t>{GigaPlagueBoss::kStateDefeated, GigaPlagueBoss::kStateFlashEnd,
                                            GigaPlagueBoss::kStateMona, GigaPlagueBoss::kStateOutro,
                                            GigaPlagueBoss::kStateExit}));
    // The rows shown: the alchemist's own ending lines.
    EXPECT_EQ(lines, (std::vector<std::string>{"DEF_Enc_GigaOutro_01", "DEF_Enc_GigaOutro_02", "DEF_Enc_GigaOutro_03"}));
    EXPECT_TRUE(vial);
    ASSERT_TRUE(ended) << "in state " << qzWorldManager::s_currentState;
    EXPECT_EQ(ends, 1);
    // His ending's first scene, in his village, is skipped with start into the camp fire before the credits.
    int wait = 0;
    EXPECT_TRUE(RunUntil(
        [&] {
            if (++wait % 60 == 0) m_game.Press("start");
            return qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE;
        },
        60 * 30))
        << "in state " << qzWorldManager::s_currentState;
}

}  // namespace enchantress_tower_test
