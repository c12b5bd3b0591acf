#pragma once
// A stage environment with a camera and physics, the hero's banks written by the fixture kit, a controller
// whose pad buttons the test presses, and a hero of the base class that counts the operations its classes
// would override.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzChestBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzHeroBankWriter.h"
#include "fixture/qzItemBanks.h"
#include "fixture/qzKingBankWriter.h"
#include "fixture/qzMoneyBagBanks.h"
#include "fixture/qzPlagueBankWriter.h"
#include "fixture/qzReaperCurioBanks.h"
#include "fixture/qzSoundProjectWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "fixture/qzWarpTransitionBank.h"
#include "tables/GameState.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "objects/ProximityDisplacerListener.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzHashString.h"
#include "qzSoundEmitter.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"
#include "support/qzFileSet.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzSoundFixture.h"
#include "support/qzTempFolder.h"

namespace player_test {

constexpr float kFrame = 1.0f / 60.0f;

// The armoured hero's movement numbers.
constexpr float kArmouredTuning[Player::kTuningCount] = {9.75f, 24.375f, 58.5f, 65.0f, 0.13333334f, 14.0f, 29.0f,
                                                         19.0f, 0.033333335f, 0.16666667f, 0.0f, 29.0f, 0.0f,
                                                         32.0f, 16.0f, 0.1f, 0.33333334f, 14.0f, 0.0f};

// Pad buttons of the test's input map.
enum Button : int { kA = 0, kB, kC, kLeft, kRight, kUp, kDown, kL, kR };

struct TestPlayer : Player {
    TestPlayer(tqEnv* env, qzSpawnPoint* node, const qzVec3& at, const float* tuning, int32_t index)
        : Player("TestPlayer", env, node, at, qzVec3(1.0f, 1.0f, 1.0f), "player/TolvinOstrel.anb", Player::kNoPalette,
                 tuning, index) {}
    void StartAttack() override { ++attacks; }
    void UseSubWeapon(int32_t id) override { used.push_back(id); }
    int attacks = 0;
    std::vector<int32_t> used;
};

inline fixture::AnbRecipe HeroBank() {
    using fixture::AnbProperty;
    const AnbProperty body{"world_collision", fixture::kAnbProperty_Rect, {0, 16, 8, 16, 0}};
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    auto seq = [](const char* name, int frames, std::vector<AnbProperty> props = {}) {
        fixture::AnbSequence s{name, {}, {}};
        for (int i = 0; i < frames; ++i) s.frames.push_back({0, 0.05f, props});
        return s;
    };
    recipe.sequences = {seq("idle", 2, {body}), seq("timeOut", 2), seq("inchOut", 2), seq("runLoop", 2),
                        seq("skid", 1), seq("fall", 1), seq("jumpRise", 1), seq("jumpAirStart", 1),
                        seq("jumpAirRise", 1), seq("ladderClimb", 2), seq("ladderClimbGetUp", 2)};
    return recipe;
}

// The reaper's banks, the glow over its dash targets, and the sweat, splash and bubbles every hero carries.
inline void AddReaperFiles(qzFileSet& folder) {
    const fixture::Bytes reaper = fixture::WriteAnb(fixture::ReaperBankRecipe());
    for (const char* path : fixture::kDemoReaperBankVariants) folder.Write(path, reaper);
    folder.Write(fixture::kDemoDashGlowBank, fixture::WriteAnb(fixture::DashGlowBankRecipe()));
    fixture::AnbRecipe sweat;
    sweat.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    sweat.sequences = {{"sweat", {{0, 0.1f, {}}}, {}}};
    folder.Write("effects/sweat.anb", fixture::WriteAnb(sweat));
    fixture::AnbRecipe splash = sweat;
    splash.sequences[0].name = "splash";
    folder.Write("effects/splash.anb", fixture::WriteAnb(splash));
    folder.Write(fixture::kDemoOxyBubbleBank, fixture::WriteAnb(fixture::DemoOxyBubbleBank()));
    for (const auto& [path, recipe] : fixture::ReaperCurioBanks()) folder.Write(path, fixture::WriteAnb(recipe));
}

inline void WriteReaperFiles(qzTempFolder& folder) {
    qzFileSet::WriteOnce<AddReaperFiles>(folder);
}

// The alchemist's bank and his component chain's, beside what every hero carries (the reaper's files).
inline void AddPlagueFiles(qzFileSet& folder) {
    AddReaperFiles(folder);
    folder.Write(fixture::kDemoPlagueBank, fixture::WriteAnb(fixture::PlagueBankRecipe()));
    folder.Write(fixture::kDemoComponentBank, fixture::WriteAnb(fixture::ComponentBankRecipe()));
    folder.Write(fixture::kDemoStickyFuseBank, fixture::WriteAnb(fixture::StickyFuseBankRecipe()));
}

inline void WritePlagueFiles(qzTempFolder& folder) {
    qzFileSet::WriteOnce<AddPlagueFiles>(folder);
}

// The files every hero reads: its bank, the item pickups' banks, the HUD arrow, the sparkles, sweat and splash it shows, the label's
// font and string, and the pad input map of the Button enum.
inline void AddHeroFiles(qzFileSet& folder) {
    folder.Write("player/TolvinOstrel.anb", fixture::WriteAnb(HeroBank()));
    AddPlagueFiles(folder);
    // The crowned hero's bank.
    folder.Write(fixture::kDemoKingBank, fixture::WriteAnb(fixture::KingBankRecipe()));
    // The items heroes hold up, drop and collect.
    for (const auto& [path, recipe] : fixture::ItemPickupBanks()) folder.Write(path, fixture::WriteAnb(recipe));
    // The money bags a dying hero drops.
    for (const auto& [path, recipe] : fixture::MoneyBagBanks()) folder.Write(path, fixture::WriteAnb(recipe));
    // The chests heroes open.
    for (const auto& [path, recipe] : fixture::ChestBanks()) folder.Write(path, fixture::WriteAnb(recipe));
    // The warp streak and the puffs it bursts into.
    folder.Write(fixture::kWarpTransitionBank, fixture::WriteAnb(fixture::WarpTransitionBank()));
    folder.Write(fixture::kDemoPoofBank, fixture::WriteAnb(fixture::DemoPoofBank()));
    // One texture, as the HUD's instanced pips need.
    fixture::AnbRecipe hud;
    hud.singleTexture = true;
    hud.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    hud.sequences = {{"coopArrow", {{0, 0.1f, {}}}, {}}};
    folder.Write("HUD/HUD.anb", fixture::WriteAnb(hud));
    // A revive's gathering sparkles.
    fixture::AnbRecipe sparkle;
    sparkle.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    sparkle.sequences = {{"sparkle", {{0, 0.1f, {}}}, {}}};
    folder.Write("effects/pickupSparkle.anb", fixture::WriteAnb(sparkle));
    fixture::StringTableRecipe strings;
    strings.rows = {"menu_player_short"};
    strings.columns = {"English"};
    strings.cells = {{std::string("P%i %s%%")}};
    folder.Write("menus/menus.stb", fixture::WriteStringTable(strings));
    folder.Write("controls_default.imb",
               fixture::WriteInputMap({{"buttonA", {{{fixture::kPad, kA}}}},
                                       {"buttonB", {{{fixture::kPad, kB}}}},
                                       {"buttonC", {{{fixture::kPad, kC}}}},
                                       {"left", {{{fixture::kPad, kLeft}}}},
                                       {"right", {{{fixture::kPad, kRight}}}},
                                       {"up", {{{fixture::kPad, kUp}}}},
                                       {"down", {{{fixture::kPad, kDown}}}},
                                       {"buttonL", {{{fixture::kPad, kL}}}},
                                       {"buttonR", {{{fixture::kPad, kR}}}}}));
}

inline void WriteHeroFiles(qzTempFolder& folder) {
    qzFileSet::WriteOnce<AddHeroFiles>(folder);
    WritePixelTestFont("fonts/pressStart_8.fnt");
}

class PlayerTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WriteHeroFiles(*m_folder);
        qzWorldManager::s_currentState = GAMESTATE_PLAINS;
        slot().uPlayerType = 0;
        SaveData::GetGlobalBlock().uRelicInputType = 0;
        m_input = std::make_unique<qzInput>();
        for (uint32_t p = 0; p < 4; ++p) m_input->SetPlayerChannel(p, static_cast<int32_t>(p));
        UseMode(kGameStateMode_Stage);
    }
    void TearDown() override {
        m_players.clear();
        if (m_soundStarted) qzSoundManager::Get().Release();
        DeleteEnv();
        m_input.reset();
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        SaveData::GetGlobalBlock() = SaveGlobalBlock();
        qzWorldManager::s_currentState = kGameStateNone;
        qzRenderTestEnv::TearDown();
    }

    void DeleteEnv() {
        m_players.clear();
        if (m_env) {
            m_env->m_camera = nullptr;
            delete m_env;
            m_env = nullptr;
        }
        m_camera.reset();
    }
    void UseMode(int32_t mode) {
        DeleteEnv();
        m_env = new tqEnv(mode);
        m_camera = std::make_unique<qzGameCamera>();
        m_camera->Reset();
        m_env->m_camera = m_camera.get();
    }
    // Every numbered event up to 0x1ff in one loaded group, each a short tone.
    void StartSound() {
        m_soundStarted = true;
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_groups[0]));
    }
    // How many events of this id the player's emitter started that still play.
    static int CountSounds(const Player* player, int32_t eventId) {
        int n = 0;
        player->m_sound.GetEvents().ForEach([&](qzSoundEvent* event) { n += event->m_eventId == eventId; });
        return n;
    }

    static SaveSlotRecord& slot() { return SaveManager::Get()->GetActiveRecord(); }
    // The effect banks the intro states show: gather sparkles, battle poofs, entry stars, the teleport platform.
    void WriteIntroEffectBanks() {
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        bank.sequences = {{"sparkle", {{0, 0.1f, {}}}, {}},        {"omniPoof", {{0, 0.1f, {}}}, {}},
                          {"credits", {{0, 0.1f, {}}}, {}},        {"teleportalIntro", {{0, 0.1f, {}}}, {}},
                          {"teleportalIdle", {{0, 0.1f, {}}}, {}}, {"teleportalOutro", {{0, 0.1f, {}}}, {}}};
        for (const char* path : {"effects/pickupSparkle.anb", "battle/battlePoof.anb", "battle/respawnStars.anb",
                                 "playerVorozer/vorozerOstrel.anb", "battle/btTeleportPlatform.anb"}) {
            m_folder->Write(path, fixture::WriteAnb(bank));
        }
    }

    TestPlayer* Make(qzSpawnPoint* node = nullptr, int32_t index = 0, const float* tuning = kArmouredTuning,
                     qzVec3 at = qzVec3(0.0f, 0.0f, 0.0f)) {
        m_players.emplace_back(new TestPlayer(m_env, node, at, tuning, index));
        return m_players.back().get();
    }

    // One frame of pad buttons on the player's channel, then one player update.
    void Frame(Player* player, std::initializer_list<int> buttons = {}, float dt = kFrame) {
        Press(player->m_playerIndex, buttons, dt);
        player->Update(dt);
    }
    void Press(int32_t channel, std::initializer_list<int> buttons, float dt = kFrame) {
        float* values = m_input->GetDevice()->m_buttonValues[channel];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(static_cast<uint32_t>(channel))->Update(dt);
    }
    // Puts the player into the state at once, as a request applied by one zero-length update.
    static void Enter(Player* player, int32_t state) {
        player->m_stateMachine.RequestState(state);
        player->m_stateMachine.Update(0.0f);
    }
    static void SetGrounded(Player* player, bool grounded) {
        qzPhysicsCharacter* body = player->GetBody();
        body->m_prevTouchingFlags = body->m_touchingFlags;
        if (grounded) body->m_touchingFlags |= kTouching_Down;
        else body->m_touchingFlags &= static_cast<uint8_t>(~kTouching_Down);
    }

    tqEnv* m_env = nullptr;
    std::unique_ptr<qzGameCamera> m_camera;
    std::unique_ptr<qzInput> m_input;
    std::vector<std::unique_ptr<TestPlayer>> m_players;
    qzSoundGroup m_groups[1] = {};
    bool m_soundStarted = false;
};

}  // namespace player_test
