#pragma once
// A versus battle stage for the battle manager's and the fighters' tests: the kit's battle data (character
// tables, fighter banks, the battle stage's level) loaded by the real loaders into an environment of the versus
// mode, steps of 1/60 s from a seeded generator, every numbered sound recorded, fighters driven through their
// forced-input block. The session is filled by the test and put back at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/BattleFighter.h"
#include "battle/BattleManager.h"
#include "combat/HitInfo.h"
#include "fixture/qzBattleManifest.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDigBanks.h"
#include "fixture/qzMagicBallBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "objects/StageObjectFixture.h"
#include "player/PlayerFixture.h"
#include "tables/GameState.h"

class BattleFixture : public StageObjectFixture {
protected:
    static constexpr int32_t kBattleState = GAMESTATE_BATTLE_VILLAGE;

    void SetUp() override {
        StageObjectFixture::SetUp();
        player_test::WriteHeroFiles(*m_folder);
        for (const auto& [path, bytes] : fixture::BattleFiles()) m_folder->Write(path, bytes);
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
        m_folder->Write(fixture::kDirtPileBank, fixture::WriteAnb(fixture::DirtPileRecipe()));
        for (const auto& [path, bank] : fixture::MagicBallBanks()) m_folder->Write(path, fixture::WriteAnb(bank));
        // The sparkles of a fan's stream.
        m_folder->Write(fixture::kDemoSparkleParticleBank, fixture::WriteAnb(fixture::DemoSparkleParticleBank()));
        for (const auto& [path, bank] : fixture::DemoSparkBanks()) m_folder->Write(path, fixture::WriteAnb(bank));
        WriteMenuTexts();
        // The pad map of the hero files, read by a new input manager; player n reads channel n.
        m_input.reset();
        m_input = std::make_unique<qzInput>();
        for (uint32_t p = 0; p < 4; ++p) m_input->SetPlayerChannel(p, int32_t(p));
        m_stageMode = kGameStateMode_Battle;
        qzWorldManager::s_currentState = kBattleState;
        BattleManager::ResetSession();
    }
    void TearDown() override {
        DeleteStage();
        BattleManager::ResetSession();
        BattleManager::ReleaseTables(Session());
        for (uint8_t& flag : Session().bPlayerRandomInput) flag = 0;
        StageObjectFixture::TearDown();
    }

    // The battle's menu texts, the gem intro's given (a table text, never a printf format).
    void WriteMenuTexts(const std::string& readyGems = "Get %i gems") {
        fixture::StringTableRecipe strings;
        strings.columns = {"English"};
        strings.rows = {"menu_player_short", "battle_ready", "battle_ready_gems", "battle_go", "battle_sudden_death",
                        "battle_over", "battle_timeup", "battle_timeleft", "battle_hud_player", "battle_hud_stock"};
        strings.cells = {{std::string("P%i %s%%")}, {std::string("Ready")}, {readyGems},
                         {std::string("Go")},      {std::string("Sudden death")}, {std::string("Over")},
                         {std::string("Time up")}, {std::string("Time")}, {std::string("P%i")}, {std::string("x%i")}};
        m_folder->Write("menus/menus.stb", fixture::WriteStringTable(strings));
    }
    static BattleSession& Session() { return BattleManager::s_session; }
    // Slots playing the given entries (-1: the slot plays no character), the rest of the session as it is.
    static void Fill(std::vector<int32_t> entries, std::vector<int32_t> teams = {}) {
        for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
            Session().nPlayerCharacter[slot] = slot < int32_t(entries.size()) ? entries[slot] : -1;
            Session().nPlayerTeam[slot] = slot < int32_t(teams.size()) ? teams[slot] : 0;
        }
    }
    // A gem battle of goal `goal` and `minutes`, two slots of the generic character.
    static void GemBattle(int32_t goal, float minutes) {
        Fill({fixture::kBattleGenericEntry, fixture::kBattleGenericEntry});
        Session().nBattleMode = BattleSession::kBattleModeGems;
        Session().nGemGoal = goal;
        Session().fTimeLimit = minutes;
    }
    // The battle stage of the kit through the real loaders; the camera over its middle.
    void StartStage(const fixture::LevelDesc& level = fixture::BattleStageLevel()) {
        BuildStage(level, qzVec3(40.0f, fixture::kBattleCentreY, 0.0f));
        m_env->m_culling = 0;
    }
    BattleManager* Manager() const { return m_env->m_pBattleManager; }
    BattleFighter* Fighter(int32_t slot) const {
        Player* player = m_env->m_pPlayer[slot];
        return player ? player->AsBattleFighter() : nullptr;
    }
    // Runs the round until the fight is on.
    void ToFight() {
        for (int i = 0; i < 400 && Manager()->GetRoundState() != BattleManager::kStateFight; ++i) Step();
        ASSERT_EQ(Manager()->GetRoundState(), BattleManager::kStateFight);
    }
    // Steps until the fighter stands on the floor (or a second has passed).
    void Settle(BattleFighter* fighter) {
        for (int i = 0; i < 60 && !fighter->IsGrounded(); ++i) Step();
    }
    // Holds a forced input of the fighter for the next step only.
    void Press(BattleFighter* fighter, uint32_t entry) {
        fighter->m_forcedInput[entry] = 1;
        Step();
        fighter->m_forcedInput[entry] = 0;
    }
    // One step with these pad buttons (player_test::Button) down on the slot's channel.
    void PadStep(int32_t slot, std::initializer_list<int> buttons) {
        float* values = m_input->GetDevice()->m_buttonValues[slot];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(uint32_t(slot))->Update(kStep);
        Step();
    }
    // A hit on the fighter's combat core: from the fighter in `fromSlot`, or a hazard (-1).
    static uint32_t Hit(BattleFighter* target, float damage, int32_t fromSlot, int32_t kind = 1) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.force = 20.0f;
        hit.desc.direction = qzVec3(0.4f, 1.0f, 0.0f);
        hit.desc.attackKind = kind;
        hit.playerIndex = fromSlot;
        return target->m_combat.ReceiveHit(0, hit);
    }
    // The live entities of the type under the environment's root.
    template <typename T>
    int Count() const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            n += dynamic_cast<T*>(child) != nullptr && !child->IsDead();
        });
        return n;
    }
    std::vector<qzSoundRecorder::Play> PlaysSince(size_t from) const {
        const auto& plays = m_sounds->Plays();
        return std::vector<qzSoundRecorder::Play>(plays.begin() + long(from), plays.end());
    }
};
