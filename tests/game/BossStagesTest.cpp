// The haunted hall's ghost, the lightning boss and the sepia shield battle on the demo data, the whole program in process: one boot for the
// suite (a qzDemoGameSuite).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "bosses/BigGhost.h"
#include "bosses/BoltBoss.h"
#include "bosses/BoltIntroLightning.h"
#include "bosses/ShieldOstrelBoss.h"
#include "enemies/SkullFloater.h"
#include "enemies/EnemyFixture.h"
#include "enemies/GuardEnemy.h"
#include "fixture/qzDemoEventWriter.h"
#include "fixture/qzDemoSepiaShieldWriter.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "objects/BreakBlock.h"
#include "objects/LightningArea.h"
#include "objects/TreasurePickup.h"
#include "player/Player.h"
#include "qzConsole.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzFileReader.h"
#include "qzFixtureFilter.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
#include "qzSpawnPoint.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGameSuite.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPCBehaviorHallOfChampions.h"

namespace {

class BossStages : public qzDemoGameSuite {
protected:
    template <typename T>
    static std::vector<T*> Live(uint32_t type) {
        std::vector<T*> out;
        if (tqEnv* env = tqWorld::TryGetEnv()) {
            env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (child->m_objectType == type && !child->IsDead()) out.push_back(static_cast<T*>(child));
            });
        }
        return out;
    }
    static uint32_t GemMoney() {
        uint32_t money = 0;
        if (tqEnv* env = tqWorld::TryGetEnv()) {
            env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (auto* gem = dynamic_cast<TreasurePickup*>(child)) money += TreasurePickup::ValueOfKind(gem->m_kind);
            });
        }
        return money;
    }
    // Runs frames, a line answered every 20 frames, until the condition holds; false after the budget.
    bool RunUntil(const std::function<bool()>& condition, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (condition()) return true;
            if (DialogueManager::Get().IsInitialised() && !DialogueManager::Get().IsFinished() && i % 20 == 0) {
                m_game.Press("buttonA");
            } else {
                m_game.m_app.RunFrame();
            }
        }
        return condition();
    }
};

}  // namespace

// Every bank the two bosses, the skulls the big ghost releases and the strike draw from is in the data: a
// missing one stops the game as the ghost falls low.
TEST_F(BossStages, TheBossesBanksAreInTheData) {
    for (const char* bank : {BigGhost::kBank, SkullFloater::kBank, BoltBoss::kBank, BoltBoss::kIntroStrikeBank, BoltBoss::kBoltBank,
                             LightningBolt::kBank, "effects/wind.anb"}) {
        EXPECT_TRUE(qzFileReader::IsInData(bank)) << bank;
    }
}

// Each line the lightning boss opens is in the demo's dialogue; a missing one would skip his words silently.
TEST_F(BossStages, EveryLineTheLightningBossSpeaksIsInTheDialogue) {
    DialogueManager& dialogue = DialogueManager::Get();
    ASSERT_TRUE(dialogue.InitIfNeeded());
    for (const char* line : {BoltBoss::kIntroLine, BoltBoss::kOutroLine, BoltBoss::kGoodLine, BoltBoss::kBadLine,
                             BoltBoss::kBadTonicLine, BoltBoss::kPostLine}) {
        EXPECT_TRUE(dialogue.HasLine(line, true)) << line;
    }
}

// The map's lightning encounter as the demo's hero meets it: the opening strike holds him, strikes, sends him into
// his reaction and breaks the wall of blocks at 2.2 s; the boss's introduction gives him back; a fight won without a
// scratch drops the ring of 2000.
TEST_F(BossStages, TheOpeningStrikeBreaksTheWallAndAnUnhurtVictoryDropsTheRichRing) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_ENCOUNTER_BOLT));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    using namespace fixture::demo_event;
    const size_t wall = kBoltWallColumns * kBoltWallRows;
    ASSERT_TRUE(RunUntil([&] { return !Live<BoltIntroLightning>(BoltIntroLightning::kObjectType).empty() &&
                                      !Live<BoltBoss>(BoltBoss::kObjectType).empty() &&
                                      Live<BreakBlock>(OBJECTTYPE_BREAK_BLOCK).size() == wall; },
                         120))
        << Live<BreakBlock>(OBJECTTYPE_BREAK_BLOCK).size() << " blocks";
   
    BoltIntroLightning* intro = Live<BoltIntroLightning>(BoltIntroLightning::kObjectType).front();
    BoltBoss* boss = Live<BoltBoss>(BoltBoss::kObjectType).front();
    Player* hero = env->m_pPlayer[0];
    ASSERT_NE(hero, nullptr);
    auto heroStates = std::make_unique<enemy_fixture::StateTrace>(hero, hero->m_stateMachine);

    ASSERT_TRUE(RunUntil([&] { return intro->GetState() == BoltIntroLightning::kStateStrikes; }, 60 * 5));
    int frames = 0;
    ASSERT_TRUE(RunUntil([&] { return ++frames, intro->GetState() == BoltIntroLightning::kStateBreak; }, 60 * 5));
    EXPECT_NEAR(float(frames) / 60.0f, 2.2f, 3.0f / 60.0f) << "the break comes 2.2 s into the strikes";
    const std::vector<int32_t> states = heroStates->states;
    EXPECT_NE(std::find(states.begin(), states.end(), BoltIntroLightning::kHeroReactState), states.end())
        << "the hero reacts to the strikes";
    RunUntil([] { return false; }, 2);
    for (BreakBlock* block : Live<BreakBlock>(OBJECTTYPE_BREAK_BLOCK)) EXPECT_EQ(block->m_cullMode, BreakBlock::kThrownCullMode);
    const qzLevel* level = env->GetLevel();
    const int32_t slot = level->FindCollisionLayer(BoltIntroLightning::kBreakLayer);
    ASSERT_GE(slot, 0);
    ASSERT_GT(level->m_collisionBodyCount[slot], 0);
    uint32_t category = 1, mask = 1;
    level->m_pCollisionBodies[slot][0]->GetFilter(category, mask);
    EXPECT_EQ(category | mask, 0u) << "the wall no longer stops anyone";

    ASSERT_TRUE(RunUntil([&] { return boss->GetState() >= BoltBoss::kStateWalk; }, 60 * 30)) << "the boss in " << boss->GetState();
    heroStates.reset();
    EXPECT_TRUE(hero->InputOn()) << "the introduction gives the hero back";
    EXPECT_NE(hero->GetState(), BoltIntroLightning::kHeroReactState);
    EXPECT_EQ(hero->m_combat.m_health, hero->m_combat.m_maxHealth) << "the strikes spared him";
    qzConsole::Execute("killall");
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == BoltBoss::kStateGone; }, 60 * 20)) << "the boss in " << boss->GetState();
    RunUntil([] { return false; }, 2);
    EXPECT_EQ(GemMoney(), uint32_t(BoltBoss::kCleanRing));
}

// The reaction request goes to every hero whatever his class: each comes out of it standing, and the boss's
// introduction hands him back for the fight.
TEST_F(BossStages, EveryHeroComesThroughTheStrikesReactionIntoTheFight) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    const uint32_t savedType = record.uPlayerType;
    for (uint32_t type : {PLAYERTYPE_PLAGUE, PLAYERTYPE_VOROZER, PLAYERTYPE_KING}) {
        SCOPED_TRACE(type);
        record.uPlayerType = type;
        ASSERT_TRUE(m_game.RunToState(GAMESTATE_ENCOUNTER_BOLT));
        tqEnv* env = tqWorld::TryGetEnv();
        ASSERT_NE(env, nullptr);
        ASSERT_TRUE(RunUntil([] { return !Live<BoltIntroLightning>(BoltIntroLightning::kObjectType).empty() &&
                                          !Live<BoltBoss>(BoltBoss::kObjectType).empty(); },
                             120));
        BoltIntroLightning* intro = Live<BoltIntroLightning>(BoltIntroLightning::kObjectType).front();
        BoltBoss* boss = Live<BoltBoss>(BoltBoss::kObjectType).front();
        Player* hero = env->m_pPlayer[0];
        ASSERT_NE(hero, nullptr);
        ASSERT_TRUE(RunUntil([&] { return intro->GetState() == BoltIntroLightning::kStateBreak; }, 60 * 10));
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() >= BoltBoss::kStateWalk; }, 60 * 30)) << "the boss in " << boss->GetState();
        RunUntil([] { return false; }, 30);
        EXPECT_TRUE(hero->InputOn());
        EXPECT_TRUE(hero->IsGrounded()) << "the hero in " << hero->GetState();
        EXPECT_NE(hero->GetState(), BoltIntroLightning::kHeroReactState);
    }
    record.uPlayerType = savedType;
}

// The hall of champions: with the four hunt rooms' ghosts found, the haunted hall's ghost wakes as the hero comes
// in, closes the hall (its edge walls up, the ladder let go) and binds the bar through its introduction; a hit
// carrying the light's flag takes one point, a plain one none; its defeat, by such a hit, marks the save.
TEST_F(BossStages, WithTheGhostsFoundTheHauntedHallsGhostWakesAndItsDefeatMarksTheSave) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record.uGhostRoomsCleared = 0xF;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_HALL_OF_CHAMPS));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    Player* hero = env->m_pPlayer[0];
    ASSERT_NE(hero, nullptr);
    using namespace fixture::demo_event;
    EXPECT_EQ(Live<qzEntity>(OBJECTTYPE_BIG_GHOST).size(), 0u) << "the ghost waits in its own room";
    hero->SetPosition(qzVec3(kRoomWidth * 4.0f + 8.0f, kFloorY + 2.0f, hero->GetPosition().z));
    ASSERT_TRUE(RunUntil([] { return !Live<BigGhost>(BigGhost::kObjectType).empty(); }, 60 * 3));
    BigGhost* ghost = Live<BigGhost>(BigGhost::kObjectType).front();
    ASSERT_TRUE(RunUntil([&] { return ghost->GetState() == BigGhost::kStateDecide; }, 60 * 30)) << "the ghost in " << ghost->GetState();
    EXPECT_TRUE(env->m_pWallLeft && env->m_pWallRight && env->m_pWallBottom) << "the hall is closed";
    const int32_t ladder = env->GetLevel()->FindCollisionLayer("ladder");
    ASSERT_GE(ladder, 0);
    uint32_t category = 1, mask = 1;
    env->GetLevel()->m_pCollisionBodies[ladder][0]->GetFilter(category, mask);
    EXPECT_EQ(category, 0u) << "the ladder no longer holds anyone";
    ASSERT_NE(env->m_pHud[0], nullptr);
    ASSERT_NE(env->m_pHud[0]->m_pBossHealth, nullptr);
    EXPECT_EQ(env->m_pHud[0]->m_pBossHealth->m_pSource, &ghost->m_combat.m_health);

    auto hit = [&](uint32_t flags) {
        ghost->m_invulnerableTime = 0.0f;
        HitInfo info;
        info.desc.damage = 5.0f;
        info.desc.attackKind = 2;
        info.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        info.desc.flags = flags;
        ghost->m_combat.ReceiveHit(0, info);
    };
    const float before = ghost->m_combat.m_health;
    hit(0);
    hit(BigGhost::kHurtFlag);
    EXPECT_FLOAT_EQ(ghost->m_combat.m_health, before - 1.0f);
    // The console's killall carries no light: the ghost ignores it, as any plain hit.
    qzConsole::Execute("killall");
    EXPECT_FLOAT_EQ(ghost->m_combat.m_health, before - 1.0f);

    ghost->m_combat.m_health = 1.0f;
    hit(BigGhost::kHurtFlag);
    ASSERT_TRUE(RunUntil([] { return Live<BigGhost>(BigGhost::kObjectType).empty(); }, 60 * 40)) << "the ghost in " << ghost->GetState();
    EXPECT_TRUE(record.uGhostRoomsCleared & BigGhost::kClearedBit);
    EXPECT_TRUE(record.uProgressFlags & BigGhost::kProgressBit);
    // The museum guard takes the gathered heroes over beside him, outside his door: the door rises and his thanks
    // end with their input back.
    ASSERT_TRUE(RunUntil([&] { return hero->InputOn(); }, 60 * 20)) << "the heroes are left without input";
    EXPECT_LT(hero->GetPosition().x, kMuseumGuardX) << "gathered by the guard";
    for (b2Fixture* wall : {env->m_pWallLeft, env->m_pWallRight, env->m_pWallBottom})
        EXPECT_EQ(qzFixtureGetFilter(wall).m_categoryBits, 0u) << "the hall is open again";
    // Out of the hall: back through the rooms of the hunt to its exit, which leads to the map.
    hero->m_forcedInput[Player::kForcedLeft] = 1;
    ASSERT_TRUE(RunUntil([] { return qzWorldManager::s_currentState == GAMESTATE_MENU_LEVELMAP; }, 60 * 60))
        << "the hero at x " << hero->GetPosition().x;
}

// The alchemist's first visit, walked by the keyboard: past his guard the trap door drops behind him and leaves him
// without input; the hall's guard enemy, waiting out of sight until then, leaps in and his line gives it back.
TEST_F(BossStages, OnTheAlchemistsFirstVisitTheGuardsLineGivesTheInputBackAfterTheTrap) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    const SaveSlotRecord saved = record;
    record.uPlayerType = PLAYERTYPE_PLAGUE;
    record.uGhostRoomsCleared = 0;
    record.uProgressFlags &= ~NPCBehaviorHallOfChampions::kOpenBit;
    SessionManager::Get()->m_museumValue = 0;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_HALL_OF_CHAMPS));
    tqEnv* env = tqWorld::TryGetEnv();
    ASSERT_NE(env, nullptr);
    Player* hero = env->m_pPlayer[0];
    ASSERT_NE(hero, nullptr);
    const int32_t right = qzInput::Get()->GetController(0)->GetBinding("right", true, 0);
    ASSERT_GE(right, 0);
    qzKeyboard::s_rawState[right] = 1.0f;
    const bool sprung = RunUntil([] { return SessionManager::Get()->m_museumValue == 1; }, 60 * 10);
    qzKeyboard::s_rawState[right] = 0.0f;
    ASSERT_TRUE(sprung) << "the hero at x " << hero->GetPosition().x;
    EXPECT_FALSE(hero->InputOn()) << "the trap takes the input";
    ASSERT_TRUE(RunUntil([&] { return hero->InputOn(); }, 60 * 20)) << "the heroes are left without input";
    const std::vector<GuardEnemy*> guards = Live<GuardEnemy>(OBJECTTYPE_GUARD_ENEMY);
    ASSERT_FALSE(guards.empty()) << "the guard came in";
    for (GuardEnemy* guard : guards) {
        ASSERT_NE(guard->m_spawnPoint, nullptr);
        EXPECT_EQ(guard->m_spawnPoint->m_objectValues[1], GuardEnemy::kEnteredMarker) << "not landed";
    }
    EXPECT_TRUE(DialogueManager::Get().IsFinished());
    record = saved;
}

// The sepia battle tried again after the hero's death: the boss, already in place, stands on the arena's floor
// from the start instead of dropping through it.
TEST_F(BossStages, TheShieldBattleTriedAgainAfterADeathKeepsTheBossOnTheArenasFloor) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_SEPIA_SHIELD));
    auto bearer = [] {
        const std::vector<ShieldOstrelBoss*> live = Live<ShieldOstrelBoss>(ShieldOstrelBoss::kObjectType);
        return live.empty() ? nullptr : live.front();
    };
    auto fighting = [&] { return bearer() && bearer()->GetState() >= ShieldOstrelBoss::kStateGuard; };
    ASSERT_TRUE(RunUntil(fighting, 60 * 40)) << "the first try's fight";
    ShieldOstrelBoss* first = bearer();
    // His body reaches 1.8 below his position: standing, he is that far over the floor's top.
    const float standY = fixture::demo_sepia_shield::kFloorY + 1.8f;
    qzConsole::Execute("die");
    ASSERT_TRUE(RunUntil([&] { return bearer() && bearer() != first; }, 60 * 20)) << "the stage starts again";
    ShieldOstrelBoss* again = bearer();
    EXPECT_TRUE(again->m_bSkipIntro) << "the second try skips the talk";
    float lowest = again->GetPosition().y;
    ASSERT_TRUE(RunUntil([&] {
        lowest = std::min(lowest, bearer()->GetPosition().y);
        return fighting();
    }, 60 * 20));
    EXPECT_GT(lowest, standY - 0.1f) << "he never sinks into the floor";
    EXPECT_TRUE(RunUntil([&] { return bearer()->OnGround(); }, 60)) << "he stands on the floor in the fight";
}
