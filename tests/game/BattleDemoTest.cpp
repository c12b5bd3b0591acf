// The versus battle in the whole program, on the demo data: the village's battle stage entered as the developer
// menu enters it, its round counted in, fought and closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "battle/BattleFighter.h"
#include "battle/BattleHud.h"
#include "battle/BattleManager.h"
#include "battle/BattleTallyScreen.h"
#include "battle/BattleOptionsMenu.h"
#include "battle/btCaster.h"
#include "combat/MagicBall.h"
#include "battle/btEnchantress.h"
#include "battle/btGildMail.h"
#include "battle/btMoleOstrel.h"
#include "battle/btPlagueOstrel.h"
#include "battle/btPolarOstrel.h"
#include "battle/btPropellerOstrel.h"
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
    static BattleFighter* FighterAt(int32_t slot) { return Env()->m_pPlayer[slot]->AsBattleFighter(); }
    // The slots seated with these entries in a gem battle of goal 50, run until the fight is on.
    void SeatForFight(const std::vector<int32_t>& entries) {
        BattleSession& session = BattleManager::ResetSession();
        for (size_t slot = 0; slot < entries.size(); ++slot) session.nPlayerCharacter[slot] = entries[slot];
        session.nGemGoal = 50;
        ASSERT_TRUE(m_game.RunToState(GAMESTATE_BATTLE_VILLAGE));
        ASSERT_TRUE(RunToRound(BattleManager::kStateFight, 60 * 6));
    }
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    // The attacker at x `at` facing right and its victim `ahead` of it; the other two wait beyond the pit. An
    // attacker with a height starts from that high up. A thrown shot bursts out of the view, whose left edge lies
    // right of 20.
    void Stage(int32_t attacker, int32_t victim, float ahead, float height, float at = 20.0f) {
        for (int32_t slot = 0, parked = 0; slot < 4; ++slot) {
            if (slot != attacker && slot != victim) FighterAt(slot)->PlaceAt(qzVec3(60.0f + 8.0f * parked++, kStand, 0.0f));
        }
        BattleFighter* a = FighterAt(attacker);
        BattleFighter* v = FighterAt(victim);
        v->PlaceAt(qzVec3(at + ahead, kStand, 0.0f));
        a->PlaceAt(qzVec3(at, kStand, 0.0f));
        RunUntil([&] { return a->IsGrounded() && v->IsGrounded(); }, 60);
        a->m_stateMachine.RequestState(Player::kStateIdle);
        v->m_stateMachine.RequestState(Player::kStateIdle);
        m_game.m_app.RunFrame();
        a->FaceRight();
        if (height > 0.0f) {
            a->PlaceAt(qzVec3(at, kStand + height, 0.0f));
            a->m_stateMachine.RequestState(Player::kStateFall);
            a->SetGravityY(0.0f);
            a->SetVelocity(qzVec3());
            m_game.m_app.RunFrame();
            m_game.m_app.RunFrame();
        }
        a->m_hurtTimer = a->m_invincibleTimer = 0.0f;
        v->m_hurtTimer = v->m_invincibleTimer = 0.0f;
        v->m_lastAttacker = -1;
    }
    // Runs until the victim is struck (or the budget runs out); the attacker's state when it was.
    int32_t Landed(int32_t attacker, int32_t victim, int budget = 90) {
        BattleFighter* v = FighterAt(victim);
        const float health = v->m_combat.m_health;
        int32_t state = -1;
        RunUntil([&] {
            if (v->m_combat.m_health < health) return true;
            state = FighterAt(attacker)->GetState();  // the state whose strike lands
            return false;
        }, budget);
        EXPECT_LT(v->m_combat.m_health, health) << attacker << " struck " << victim;
        EXPECT_EQ(v->m_lastAttacker, attacker);
        return state;
    }
    // Each fighter's sprite is on the screen: hiding it changes the picture. The four stand either side of the
    // pit, in the camera's view.
    void ExpectEachSpriteShows() {
        const float spots[4] = {26.0f, 32.0f, 48.0f, 54.0f};
        for (int32_t slot = 0; slot < 4; ++slot) {
            BattleFighter* f = FighterAt(slot);
            f->PlaceAt(qzVec3(spots[slot], kStand, 0.0f));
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
            qzAnimComponent* anim = FighterAt(slot)->GetAnim();
            ASSERT_NE(anim, nullptr);
            anim->SetVisible(false);
            const std::vector<unsigned char> without = capture();
            anim->SetVisible(true);
            ASSERT_EQ(without.size(), all.size());
            EXPECT_GT(changed(all, without), noise + 50u) << "slot " << slot << " shows";
        }
        Env()->m_entityUpdates = true;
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
    ASSERT_NO_FATAL_FAILURE(SeatForFight({fixture::kBattleReaperEntry, fixture::kBattleFivePaletteEntry,
                                          fixture::kBattleShieldEntry, fixture::kBattleAlchemistEntry}));
    BattleSession& session = BattleManager::s_session;
    auto fighter = [](int32_t slot) { return FighterAt(slot); };
    auto* reaper = dynamic_cast<btVorozerOstrel*>(fighter(0));
    auto* gild = dynamic_cast<btGildMail*>(fighter(1));
    auto* bearer = dynamic_cast<btShieldOstrel*>(fighter(2));
    auto* alchemist = dynamic_cast<btPlagueOstrel*>(fighter(3));
    ASSERT_TRUE(reaper && gild && bearer && alchemist);

    const struct {
        int32_t attacker, victim;
        float ahead, height;
    } moves[] = {{0, 3, 3.0f, 4.0f}, {1, 3, 1.8f, 0.0f}, {2, 3, 5.0f, 0.0f}, {3, 0, 1.6f, 0.0f}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.attacker);
        const int32_t before = session.nDamage[move.attacker];
        Stage(move.attacker, move.victim, move.ahead, move.height);
        switch (move.attacker) {
            case 0:
                ASSERT_TRUE(reaper->m_hasTarget);
                reaper->StartSpecialMove(BattleFighter::kMoveAttack);
                EXPECT_EQ(Landed(0, 3), btVorozerOstrel::kStateDashSlash);
                break;
            case 1:
                gild->StartSpecialMove(BattleFighter::kMoveAttack);
                EXPECT_EQ(Landed(1, 3), btGildMail::kStateThrust);
                break;
            case 2:
                bearer->StartSpecialMove(BattleFighter::kMoveAttack);
                Landed(2, 3);
                EXPECT_NE(bearer->BigShield(), nullptr) << "struck by the tossed shield";
                break;
            default:
                ASSERT_TRUE(alchemist->TryChargeAttack(1.0f));
                EXPECT_EQ(Landed(3, 0), btPlagueOstrel::kStateBurstStart) << "the burst's blast";
                break;
        }
        m_game.m_app.RunFrame();
        EXPECT_GT(session.nDamage[move.attacker], before) << "the standings credit the move";
    }

    ExpectEachSpriteShows();
}

// The later four, seated together from the tables: the enchantress's energy shot, the caster's cast, the polar
// fighter's snowball and the propeller fighter's lunge each strike another fighter and the standings credit it.
TEST_F(BattleDemo, TheEnchantressCasterPolarAndPropellerFightersLandTheirSignatureMovesAndAreCredited) {
    ASSERT_NO_FATAL_FAILURE(SeatForFight({fixture::kBattleEnchantressEntry, fixture::kBattleCasterEntry,
                                          fixture::kBattlePolarEntry, fixture::kBattlePropellerEntry}));
    BattleSession& session = BattleManager::s_session;
    auto* witch = dynamic_cast<btEnchantress*>(FighterAt(0));
    auto* caster = dynamic_cast<btCaster*>(FighterAt(1));
    auto* polar = dynamic_cast<btPolarOstrel*>(FighterAt(2));
    auto* propeller = dynamic_cast<btPropellerOstrel*>(FighterAt(3));
    ASSERT_TRUE(witch && caster && polar && propeller) << "the factory builds each class from its entry";

    const struct {
        int32_t attacker, victim;
        float ahead;
    } moves[] = {{0, 3, 7.0f}, {1, 3, 7.0f}, {2, 3, 6.0f}, {3, 0, 4.0f}};
    const float from = 26.0f;  // in view, the victim short of the pit
    for (const auto& move : moves) {
        SCOPED_TRACE(move.attacker);
        const int32_t before = session.nDamage[move.attacker];
        Stage(move.attacker, move.victim, move.ahead, 0.0f, from);
        // Placed a little above the floor, and maybe still coming down from an earlier strike: a move asked in the
        // air is lost on landing.
        BattleFighter* mover = FighterAt(move.attacker);
        for (int frame = 0; frame < 10; ++frame) m_game.m_app.RunFrame();
        ASSERT_TRUE(RunUntil([&] { return mover->IsGrounded() && mover->GetState() == Player::kStateIdle; }, 240));
        switch (move.attacker) {
            case 0:
                witch->StartSpecialMove(BattleFighter::kMoveAttack);
                Landed(0, 3, 150);
                break;
            case 1:
                caster->StartSpecialMove(BattleFighter::kMoveAttack);
                Landed(1, 3, 150);
                EXPECT_EQ(caster->HeldBall(), nullptr) << "the cast ball struck";
                break;
            case 2:
                polar->StartSpecialMove(BattleFighter::kMoveSpecial);
                EXPECT_EQ(polar->GetState(), Player::kStateIdle) << "the kick is asked for";
                Landed(2, 3, 150);
                break;
            default:
                propeller->StartSpecialMove(BattleFighter::kMoveAttack);
                EXPECT_EQ(Landed(3, 0), btPropellerOstrel::kStateLunge);
                break;
        }
        m_game.m_app.RunFrame();
        EXPECT_GT(session.nDamage[move.attacker], before) << "the standings credit the move";
    }
    ExpectEachSpriteShows();
}

// The digging fighter dives into the battle stage's floor, lies buried and comes up again.
TEST_F(BattleDemo, TheDiggingFighterDivesIntoTheStagesFloorAndComesUp) {
    ASSERT_NO_FATAL_FAILURE(SeatForFight({fixture::kBattleMoleEntry, fixture::kBattleGenericEntry}));
    auto* mole = dynamic_cast<btMoleOstrel*>(FighterAt(0));
    ASSERT_NE(mole, nullptr);
    FighterAt(1)->PlaceAt(qzVec3(60.0f, kStand, 0.0f));
    mole->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
    RunUntil([&] { return mole->IsGrounded(); }, 60);
    mole->StartSpecialMove(BattleFighter::kMoveSpecial);
    std::vector<int32_t> seen;
    RunUntil([&] {
        const int32_t state = mole->GetState();
        if (seen.empty() || seen.back() != state) seen.push_back(state);
        return state == Player::kStateIdle && seen.size() > 2;
    }, 240);
    auto saw = [&](int32_t state) { return std::find(seen.begin(), seen.end(), state) != seen.end(); };
    EXPECT_TRUE(saw(btMoleOstrel::kStatePile)) << "it went under";
    EXPECT_TRUE(saw(btMoleOstrel::kStateReveal)) << "and came up";
    EXPECT_EQ(mole->GetState(), Player::kStateIdle);
    EXPECT_TRUE(mole->IsGrounded());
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
