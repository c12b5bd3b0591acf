// The versus battle in the whole program, on the demo data: the village's battle stage entered as the developer
// menu enters it, its round counted in, fought and closed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "battle/BattleFighter.h"
#include "battle/BattleHud.h"
#include "battle/BattleManager.h"
#include "battle/BattleTallyScreen.h"
#include "battle/BattleOptionsMenu.h"
#include "battle/btGildMail.h"
#include "battle/btPlagueOstrel.h"
#include "battle/btShieldOstrel.h"
#include "battle/btVorozerOstrel.h"
#include "fixture/qzBattleManifest.h"
#include "hud/PauseMenu.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzAnimComponent.h"
#include "qzMenuManager.h"
#include "qzTextComponent.h"
#include "qzWorld.h"
#include "qzWorldManager.h"
#include "support/qzDemoGameSuite.h"
#include "support/qzSoundRecorder.h"

namespace battle_demo_test {

class BattleDemo : public qzDemoGameSuite {
protected:
    void TearDown() override {
        BattleManager::ResetSession();
        qzDemoGameSuite::TearDown();
    }
    // What a setup screen would fill: two slots of the generic fighter in a gem battle.
    static void FillTwoGenerics(int32_t goal, float minutes) {
        BattleSession& session = BattleManager::ResetSession();
        session.nPlayerCharacter[0] = session.nPlayerCharacter[1] = fixture::kBattleGenericEntry;
        session.nBattleMode = BattleSession::kBattleModeGems;
        session.nGemGoal = goal;
        session.fTimeLimit = minutes;
    }
    static tqEnv* Env() {
        tqWorld* world = tqWorld::TryGet();
        return world ? world->m_pEnv : nullptr;
    }
    static BattleManager* Manager() { return Env() ? Env()->m_pBattleManager : nullptr; }
    bool RunUntil(const std::function<bool()>& done, int budget) {
        for (int i = 0; i < budget; ++i) {
            if (done()) return true;
            m_game.m_app.RunFrame();
        }
        return done();
    }
    void TapKey(int key) {
        qzKeyboard::s_rawState[key] = 1.0f;
        m_game.m_app.RunFrame();
        qzKeyboard::s_rawState[key] = 0.0f;
    }
    static constexpr int kKeyZ = 69;
    bool RunToRound(int32_t state, int budget) {
        return RunUntil([&] { return Manager() && Manager()->GetRoundState() == state; }, budget);
    }
};

TEST_F(BattleDemo, AnEmptySessionStartsTwoRandomFightersAndTheRoundCountsIn) {
    BattleManager::ResetSession();
    qzSoundRecorder sounds;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_BATTLE_VILLAGE));
    ASSERT_NE(Manager(), nullptr);
    for (int32_t slot = 0; slot < 4; ++slot) {
        Player* player = Env()->m_pPlayer[slot];
        ASSERT_NE(player, nullptr) << slot;
        ASSERT_NE(player->AsBattleFighter(), nullptr) << slot;
        EXPECT_EQ(Manager()->FighterInPlay(slot) != nullptr, slot < 2) << slot;
    }
    ASSERT_TRUE(RunToRound(BattleManager::kStateFight, 60 * 6));
    EXPECT_EQ(sounds.Count(412), 3);
    EXPECT_EQ(sounds.Count(129), 3);
    EXPECT_EQ(sounds.Count(326), 1);
}

TEST_F(BattleDemo, AShortGemBattleWithoutGemsIsADrawAtTimeUpAndLeavesForTheTally) {
    FillTwoGenerics(5, 0.05f);
    qzSoundRecorder sounds;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_BATTLE_VILLAGE));
    ASSERT_TRUE(RunToRound(BattleManager::kStateFight, 60 * 6));
    // The panels of both players, labelled in the first two player colours.
    for (int32_t slot = 0; slot < 2; ++slot) {
        ASSERT_NE(Manager()->m_huds[slot], nullptr);
        EXPECT_EQ(Manager()->m_huds[slot]->m_label->m_renderObject.m_colour, BattleManager::kVersusColours[slot]);
    }
    EXPECT_EQ(Manager()->m_huds[2], nullptr);
    ASSERT_TRUE(RunToRound(BattleManager::kStateTimeUp, 60 * 5));
    std::vector<int32_t> cues;
    for (const qzSoundRecorder::Play& play : sounds.Plays()) {
        if (play.scene == 2 && (play.eventId == 203 || play.eventId == 588 || play.eventId == 461)) cues.push_back(play.eventId);
    }
    EXPECT_EQ(cues, (std::vector<int32_t>{588, 203, 588, 461})) << "the hurry-up at once, then the time-up";
    const BattleSession& session = BattleManager::s_session;
    EXPECT_EQ(std::vector<int32_t>(session.nWinner, session.nWinner + 4), (std::vector<int32_t>{1, 1, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(session.nRank, session.nRank + 4), (std::vector<int32_t>{0, 0, -1, -1}));
    ASSERT_TRUE(m_game.RunUntilSettled(BattleManager::kTallyState));
    // The tally names both winners of the draw.
    auto tally = [] {
        const qzListNode<qzWorld>* world = qzWorldManager::s_worlds.GetHead();
        if (!world || !world->owner->m_envs.GetHead()) return static_cast<BattleTallyScreen*>(nullptr);
        return dynamic_cast<BattleTallyScreen*>(world->owner->m_envs.GetHead()->owner);
    };
    ASSERT_TRUE(RunUntil([&] { return tally() && tally()->GetState() == BattleTallyScreen::kState_Winner; }, 60 * 12));
    const std::string line = tally()->m_resultText->m_renderObject.GetText();
    EXPECT_EQ(line, "Winner \nP1 P2 ") << "the kit's \"stageTally_Winner\" and \"menu_player_short\"";
}

TEST_F(BattleDemo, ADrivenSlasherKnocksAGenericFighterIntoThePitAndIsCredited) {
    BattleSession& session = BattleManager::ResetSession();
    session.nPlayerCharacter[0] = fixture::kBattleSlasherEntry;
    session.nPlayerCharacter[1] = fixture::kBattleGenericEntry;
    session.nGemGoal = 50;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_BATTLE_VILLAGE));
    ASSERT_TRUE(RunToRound(BattleManager::kStateFight, 60 * 6));
    BattleFighter* slasher = Env()->m_pPlayer[0]->AsBattleFighter();
    BattleFighter* victim = Env()->m_pPlayer[1]->AsBattleFighter();
    const float floor = fixture::kBattleFloorY + 0.1f;
    victim->PlaceAt(qzVec3(fixture::kBattlePitLeft - 0.9f, floor, 0.0f));
    slasher->PlaceAt(qzVec3(fixture::kBattlePitLeft - 2.4f, floor, 0.0f));
    slasher->FaceRight();
    RunUntil([&] { return slasher->IsGrounded() && victim->IsGrounded(); }, 60);
    slasher->m_hurtTimer = victim->m_hurtTimer = victim->m_invincibleTimer = 0.0f;
    slasher->m_forcedInput[Player::kForcedButtonBPressed] = 1;
    m_game.m_app.RunFrame();
    slasher->m_forcedInput[Player::kForcedButtonBPressed] = 0;
    EXPECT_TRUE(RunUntil([&] { return slasher->m_koCount == 1; }, 60 * 3)) << "the fall is the slasher's knock-out";
    m_game.m_app.RunFrame();
    EXPECT_EQ(BattleManager::s_session.nKOs[0], 1) << "the standings keep it for the tally";
}

// The reaper, the gold armour, the shield-bearer and the alchemist in one battle, each built by the factory from
// the tables: each lands its signature move on another, the standings credit it, and each shows on screen.
TEST_F(BattleDemo, FourFightersLandTheirSignatureMovesAndTheStandingsCreditEach) {
    BattleSession& session = BattleManager::ResetSession();
    const int32_t entries[4] = {fixture::kBattleReaperEntry, fixture::kBattleFivePaletteEntry,
                                fixture::kBattleShieldEntry, fixture::kBattleAlchemistEntry};
    for (int32_t slot = 0; slot < 4; ++slot) session.nPlayerCharacter[slot] = entries[slot];
    session.nGemGoal = 50;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_BATTLE_VILLAGE));
    ASSERT_TRUE(RunToRound(BattleManager::kStateFight, 60 * 6));
    auto fighter = [](int32_t slot) { return Env()->m_pPlayer[slot]->AsBattleFighter(); };
    auto* reaper = dynamic_cast<btVorozerOstrel*>(fighter(0));
    auto* gild = dynamic_cast<btGildMail*>(fighter(1));
    auto* bearer = dynamic_cast<btShieldOstrel*>(fighter(2));
    auto* alchemist = dynamic_cast<btPlagueOstrel*>(fighter(3));
    ASSERT_TRUE(reaper && gild && bearer && alchemist);

    const float stand = fixture::kBattleFloorY + 1.0f;
    // The attacker at x 20 facing right and its victim `ahead` of it; the other two wait beyond the pit. The
    // reaper dashes down from `height` up.
    auto stage = [&](int32_t attacker, int32_t victim, float ahead, float height) {
        for (int32_t slot = 0, parked = 0; slot < 4; ++slot) {
            if (slot != attacker && slot != victim) fighter(slot)->PlaceAt(qzVec3(60.0f + 8.0f * parked++, stand, 0.0f));
        }
        BattleFighter* a = fighter(attacker);
        BattleFighter* v = fighter(victim);
        v->PlaceAt(qzVec3(20.0f + ahead, stand, 0.0f));
        a->PlaceAt(qzVec3(20.0f, stand, 0.0f));
        RunUntil([&] { return a->IsGrounded() && v->IsGrounded(); }, 60);
        a->m_stateMachine.RequestState(Player::kStateIdle);
        v->m_stateMachine.RequestState(Player::kStateIdle);
        m_game.m_app.RunFrame();
        a->FaceRight();
        if (height > 0.0f) {
            a->PlaceAt(qzVec3(20.0f, stand + height, 0.0f));
            a->m_stateMachine.RequestState(Player::kStateFall);
            a->SetGravityY(0.0f);
            a->SetVelocity(qzVec3());
            m_game.m_app.RunFrame();
            m_game.m_app.RunFrame();
        }
        v->m_hurtTimer = v->m_invincibleTimer = 0.0f;
        v->m_lastAttacker = -1;
    };
    // Runs until the victim is struck; the attacker's state when it was.
    auto landed = [&](int32_t attacker, int32_t victim) {
        BattleFighter* v = fighter(victim);
        const float health = v->m_combat.m_health;
        int32_t state = -1;
        RunUntil([&] {
            if (v->m_combat.m_health < health) return true;
            state = fighter(attacker)->GetState();  // the state whose strike lands
            return false;
        }, 90);
        EXPECT_LT(v->m_combat.m_health, health) << attacker << " struck " << victim;
        EXPECT_EQ(v->m_lastAttacker, attacker);
        return state;
    };
    const struct {
        int32_t attacker, victim;
        float ahead, height;
    } moves[] = {{0, 3, 3.0f, 4.0f}, {1, 3, 1.8f, 0.0f}, {2, 3, 5.0f, 0.0f}, {3, 0, 1.6f, 0.0f}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.attacker);
        const int32_t before = session.nDamage[move.attacker];
        stage(move.attacker, move.victim, move.ahead, move.height);
        switch (move.attacker) {
            case 0:
                ASSERT_TRUE(reaper->m_hasTarget);
                reaper->StartSpecialMove(BattleFighter::kMoveAttack);
                EXPECT_EQ(landed(0, 3), btVorozerOstrel::kStateDashSlash);
                break;
            case 1:
                gild->StartSpecialMove(BattleFighter::kMoveAttack);
                EXPECT_EQ(landed(1, 3), btGildMail::kStateThrust);
                break;
            case 2:
                bearer->StartSpecialMove(BattleFighter::kMoveAttack);
                landed(2, 3);
                EXPECT_NE(bearer->BigShield(), nullptr) << "struck by the tossed shield";
                break;
            default:
                ASSERT_TRUE(alchemist->TryChargeAttack(1.0f));
                EXPECT_EQ(landed(3, 0), btPlagueOstrel::kStateBurstStart) << "the burst's blast";
                break;
        }
        m_game.m_app.RunFrame();
        EXPECT_GT(session.nDamage[move.attacker], before) << "the standings credit the move";
    }

    // Each fighter's sprite is on the screen: hiding it changes the picture.
    const float spots[4] = {26.0f, 32.0f, 48.0f, 54.0f};  // either side of the pit, in the camera's view
    for (int32_t slot = 0; slot < 4; ++slot) {
        BattleFighter* f = fighter(slot);
        f->PlaceAt(qzVec3(spots[slot], stand, 0.0f));
        f->m_hurtTimer = 1e-4f;  // the blink ends at the next update, the sprite shown
        f->m_invincibleTimer = 0.0f;
        f->m_stateMachine.RequestState(Player::kStateIdle);
    }
    RunUntil([] { return false; }, 60);
    auto capture = [&] { return m_game.Capture(); };
    const auto changed = qzDemoGame::ChangedPixels;
    // Held still, so the hidden sprite changes the picture well beyond what a frame changes (the HUD's clock).
    Env()->m_entityUpdates = false;
    const std::vector<unsigned char> all = capture();
    ASSERT_FALSE(all.empty());
    const size_t noise = changed(all, capture());
    for (int32_t slot = 0; slot < 4; ++slot) {
        qzAnimComponent* anim = fighter(slot)->GetAnim();
        ASSERT_NE(anim, nullptr);
        anim->SetVisible(false);
        const std::vector<unsigned char> without = capture();
        anim->SetVisible(true);
        ASSERT_EQ(without.size(), all.size());
        EXPECT_GT(changed(all, without), noise + 50u) << "slot " << slot << " shows";
    }
    Env()->m_entityUpdates = true;
}

// The empty session's first fighter plays on the keyboard: its start opens the battle's pause menu, whose
// controller-sync item opens the sync, which asks player 1 first.
TEST_F(BattleDemo, ThePauseMenusSyncItemOpensTheSyncAskingPlayerOne) {
    BattleManager::ResetSession();
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_BATTLE_VILLAGE));
    ASSERT_TRUE(RunToRound(BattleManager::kStateFight, 60 * 6));
    PauseMenu* pause = Manager()->m_pPauseMenu;
    ASSERT_NE(pause, nullptr);
    TapKey(qzKeyboard::kKeyReturn);  // "start" of the demo's input map
    ASSERT_TRUE(RunUntil([&] { return pause->GetState() == PauseMenu::kState_Main; }, 120));
    pause->m_pMenu->Select(PauseMenu::kKey_BattleOptions4, true, false);
    TapKey(kKeyZ);  // "selectMenu"
    auto sync = [&] { return pause->m_pBattleOptions; };
    ASSERT_TRUE(RunUntil([&] { return sync() && sync()->GetState() == BattleOptionsMenu::kState_SyncStep; }, 120));
    EXPECT_EQ(pause->GetState(), PauseMenu::kState_BattleOptions4);
    EXPECT_EQ(sync()->m_nextPlayer, 0);
    EXPECT_EQ(std::string(sync()->m_prompts[BattleOptionsMenu::kPrompt_Join]->m_renderObject.GetText()),
              "Player 1: hold any button to fight as player 1")
        << "the kit's \"battle_p_join\" for player 1";
}

}  // namespace battle_demo_test
