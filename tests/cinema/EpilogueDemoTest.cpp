// The demo's flyby and the options overlay in the whole program, on the demo data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bosses/HatOstrelBoss.h"
#include "cinema/CameraController.h"
#include "cinema/CampFire.h"
#include "cinema/CinemaEventCoronation.h"
#include "cinema/CinemaEventRivalTransform.h"
#include "cinema/CinemaEventTheEnd.h"
#include "fixture/qzDemoEpilogueWriter.h"
#include "frontend/OptionItem.h"
#include "frontend/OptionsMenu.h"
#include "media/DialogueManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzMenuManager.h"
#include "qzRenderDevice.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "sound/qzEventSystem.h"
#include "support/qzDemoGameSuite.h"
#include "support/qzOwnProcess.h"
#include "support/qzSoundRecorder.h"

namespace epilogue_demo_test {
bool Near(const unsigned char* p, const unsigned char (&colour)[3], int tolerance) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(int(p[c]) - int(colour[c])) > tolerance) return false;
    }
    return true;
}

// The colour at some brightness: the text's glyphs scale it by their own shade.
bool OfHue(const unsigned char* p, const unsigned char (&colour)[3]) {
    const float k = float(p[2]) / float(colour[2]);
    if (k < 0.3f || k > 1.05f) return false;
    const unsigned char scaled[3] = {static_cast<unsigned char>(colour[0] * k), static_cast<unsigned char>(colour[1] * k),
                                     static_cast<unsigned char>(colour[2] * k)};
    return Near(p, scaled, 6);
}

// The suite's tests share one boot (no switches, no Steam): each starts from the splash screen with the boot's
// save record, session, generator and particles put back (qzDemoGameSuite::SetUp).
class EpilogueDemo : public qzDemoGameSuite {};

// The current stage's director, or none.
CameraController* StageController() {
    CameraController* found = nullptr;
    if (!tqWorld::TryGet() || !tqWorld::TryGet()->m_pEnv) return found;
    tqWorld::TryGet()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!found && child->m_objectType == OBJECTTYPE_CAMERA_CONTROLLER) found = static_cast<CameraController*>(child);
    });
    return found;
}

// The current stage's hat boss (in one of his credits turns), or none.
const HatOstrelBoss* StageHatBoss() {
    const HatOstrelBoss* found = nullptr;
    if (!tqWorld::TryGet() || !tqWorld::TryGet()->m_pEnv) return found;
    tqWorld::TryGet()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!found && !child->IsDead() && child->m_objectType == OBJECTTYPE_HAT_BOSS) found = static_cast<HatOstrelBoss*>(child);
    });
    return found;
}
// The current stage's vignette of that class, or none.
template <typename T>
const T* StageVignette() {
    const T* found = nullptr;
    if (const CameraController* controller = StageController()) {
        controller->GetComponents().ForEach([&](qzComponent* c) {
            if (!found) found = dynamic_cast<const T*>(c);
        });
    }
    return found;
}

}  // namespace epilogue_demo_test

using namespace epilogue_demo_test;

TEST_F(EpilogueDemo, TheFlybyPlaysItsMusicShowsItsCaptionAndLeavesForTheCampFire) {
    qzSoundRecorder sounds;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_CINEMA_ENDING_FLYBY_END));

    EXPECT_EQ(sounds.Count(24), 1);
    EXPECT_NE(std::find(sounds.Plays().begin(), sounds.Plays().end(), qzSoundRecorder::Play{2, 24}), sounds.Plays().end())
        << "the armoured hero's epilogue music in the music scene";
    EXPECT_EQ(qzSoundManager::Get().GetScene(0)->GetEffectiveVolume(), 0.0f) << "the effects muted";
    ASSERT_NE(tqWorld::TryGet(), nullptr);
    EXPECT_FALSE(tqWorld::TryGet()->m_campaignChecks);
    EXPECT_FALSE(tqWorld::TryGet()->m_bCountPlayTime) << "the play time stands still";

    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    // Black rows from the top and from the bottom of a column at the left edge: the picture's bars at both, and
    // at the top the band as well. In border mode the view shows 22.5 of the 24 units (1.5 cut at the top), and
    // the band reaches down to 12 - 1.5 - 8.7 units below the top: 3.3 of the 22.5 units.
    const unsigned char black[3] = {0, 0, 0};
    const unsigned char title[3] = {0xA4, 0xE8, 0xFC};
    const auto blackRun = [&](bool fromTop) {
        unsigned rows = 0;
        for (unsigned i = 0; i < height; ++i) {
            const unsigned y = fromTop ? i : height - 1 - i;
            if (!Near(&rgb[(size_t(y) * width + width / 20) * 3], black, 8)) break;
            ++rows;
        }
        return rows;
    };
    const unsigned top = blackRun(true), bottom = blackRun(false);
    const float content = float(height - 2 * bottom);
    EXPECT_NEAR(float(top - bottom), content * 3.3f / 22.5f, 2.0f) << "the band: " << top << " black rows at the top, "
                                                                    << bottom << " at the bottom";
    int letters = 0, elsewhere = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            if (!OfHue(&rgb[(size_t(y) * width + x) * 3], title)) continue;
            if (y < height / 4 && x > width / 5 && x < width * 4 / 5) ++letters;
            else ++elsewhere;
        }
    }
    EXPECT_GT(letters, 40) << "the title's letters in the band";
    EXPECT_EQ(elsewhere, 0) << "the title's colour nowhere else";

    // The 4 s pan, then STOPTIME's 4 s: the camp fire.
    int frames = 0;
    while (qzWorldManager::s_pendingState != GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE && frames < 900) {
        m_game.m_app.RunFrame();
        ++frames;
    }
    ASSERT_EQ(qzWorldManager::s_pendingState, GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE);
    const qzTransitionEffect* out = qzWorldManager::s_effects[qzWorldManager::kEffect_Out];
    const qzTransitionEffect* in = qzWorldManager::s_effects[qzWorldManager::kEffect_In];
    ASSERT_TRUE(out && in);
    EXPECT_EQ(out->GetType(), 19);
    EXPECT_EQ(out->GetDuration(), 3.0f);
    EXPECT_EQ(out->GetHold(), 1.0f);
    EXPECT_EQ(in->GetType(), 18);
    EXPECT_EQ(in->GetDuration(), 3.0f);

    // The same level's camp fire only idles there, with its music.
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE));
    for (int i = 0; i < 10; ++i) m_game.m_app.RunFrame();
    ASSERT_NE(tqWorld::TryGet(), nullptr);
    const CampFire* fire = nullptr;
    tqWorld::TryGet()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == OBJECTTYPE_CAMP_FIRE) fire = static_cast<const CampFire*>(child);
    });
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->GetState(), CampFire::kIdleState);
    EXPECT_NE(std::find(sounds.Plays().begin(), sounds.Plays().end(), qzSoundRecorder::Play{2, CampFire::kIdleMusic}),
              sounds.Plays().end())
        << "music 13 in the music scene";
}

// The armoured hero's ending from its first flyby plays on by itself: each flyby's level holds a director whose pan
// and stop lead to the next state, up to the stranded ship (whose way to the camp fire the test above follows).
TEST_F(EpilogueDemo, TheFlybysFromTheFirstLeadOneAfterAnotherToTheStrandedShip) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_CINEMA_ENDING_FLYBY_START));
    std::vector<int32_t> states = {GAMESTATE_CINEMA_ENDING_FLYBY_START};
    std::vector<int32_t> directed;  // the states whose stage had a director at work
    std::vector<int32_t> hatBossIn;  // the states whose stage held the hat boss, idling in his credits turn
    const auto note = [&] {
        const int32_t state = qzWorldManager::s_currentState;
        if (state != states.back()) states.push_back(state);
        const HatOstrelBoss* hat = StageHatBoss();
        if (hat && hat->GetState() == HatOstrelBoss::kStateCreditsIdle && (hatBossIn.empty() || hatBossIn.back() != state)) {
            hatBossIn.push_back(state);
        }
        const CameraController* controller = StageController();
        if (controller && !controller->IsDead() && (directed.empty() || directed.back() != state)) directed.push_back(state);
    };
    note();
    for (int frame = 0; frame < 60 * 150 && !(qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_END &&
                                                !qzWorldManager::IsTransitioning());
         ++frame) {
        m_game.m_app.RunFrame();
        note();
    }
    std::vector<int32_t> chain;
    for (int32_t state = GAMESTATE_CINEMA_ENDING_FLYBY_START; state <= GAMESTATE_CINEMA_ENDING_FLYBY_END; ++state) {
        chain.push_back(state);
    }
    EXPECT_EQ(states, chain);
    EXPECT_EQ(directed, chain);
    EXPECT_EQ(hatBossIn, std::vector<int32_t>{GAMESTATE_CINEMA_ENDING_FLYBY_START}) << "the village's flyby alone";
}

TEST_F(EpilogueDemo, TheOptionsOverlayOpensTheAudioPageAndAToggledBorderIsSaved) {
    // The border reaches "render.bin" only with the game's shutdown, which ends the shared boot for good.
    QZ_OWN_PROCESS();
    const int32_t borderBefore = qzRenderDevice::Get()->GetBorder();
    {
        OptionsMenu options(false, 0);
        const auto run = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                m_game.m_app.RunFrame();
                options.Update(1.0f / 60.0f);
            }
        };
        run(4);
        ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageMain);
        options.OnAccept(6);
        run(4);
        EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageAudio);
        options.OnBack(34);
        run(4);
        EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageMain);
        options.OnAccept(7);
        run(4);
        ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageVideo);
        auto* border = dynamic_cast<OptionItem*>(options.m_pMenu->FindItem(1000));
        ASSERT_NE(border, nullptr);
        border->OnInput(kMenuInput_Right, false);
        run(1);
        EXPECT_NE(qzRenderDevice::Get()->GetBorder(), borderBefore);
        options.OnBack(29);
        run(4);
        options.OnBack(0);
        run(1);
        EXPECT_EQ(options.GetState(), OptionsMenu::kState_Closed);
    }
    const std::string folder = qzFileReader::GetSaveFolder();
    ShutDown();
    std::ifstream file(folder + "/render.bin", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string expected = "border=" + std::to_string(borderBefore ? 0 : 1);
    EXPECT_NE(text.str().find(expected), std::string::npos) << text.str();
}

// The armoured hero's dreams around the credits: the rival's scene leaves for the credits once its lines are read,
// and the sign after them takes one press, made late enough, back to the splash screen.
TEST_F(EpilogueDemo, TheDreamBeforeTheCreditsEndsByItselfAndTheSignAfterThemTakesOnePress) {
    std::vector<int32_t> states;
    const auto frame = [&] {
        m_game.m_app.RunFrame();
        const int32_t state = qzWorldManager::s_currentState;
        if (state != qzWorldManager::kNoState && (states.empty() || states.back() != state)) states.push_back(state);
    };
    const auto press = [&](const char* action) {
        const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
        ASSERT_GE(key, 0);
        qzKeyboard::s_rawState[key] = 1.0f;
        frame();
        qzKeyboard::s_rawState[key] = 0.0f;
        frame();
    };
    const auto runUntil = [&](const std::function<bool()>& done, int budget) {
        for (int i = 0; i < budget && !done(); ++i) frame();
        return done();
    };
    const auto settled = [](int32_t state) {
        return [state] { return qzWorldManager::s_currentState == state && !qzWorldManager::IsTransitioning(); };
    };
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_CINEMA_ENDING_FLYBY_END));
    frame();
    press("start");
    for (int i = 0; i < 5; ++i) frame();
    press("start");
    ASSERT_TRUE(runUntil(settled(GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE), 900));

    // Only the lines are answered.
    int lines = 0;
    for (int i = 0; i < 60 * 60 && qzWorldManager::s_pendingState == qzWorldManager::kNoState; ++i) {
        if (!DialogueManager::Get().IsFinished() && i % 10 == 0) {
            press("buttonA");
            ++lines;
        } else {
            frame();
        }
    }
    EXPECT_GT(lines, 0);
    ASSERT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_CREDITS);
    ASSERT_TRUE(runUntil(settled(GAMESTATE_MENU_CREDITS), 900));

    // The roll sped up by a held face button.
    const int32_t faceKey = qzInput::Get()->GetController(0)->GetBinding("buttonA", true, 0);
    qzKeyboard::s_rawState[faceKey] = 1.0f;
    const bool after = runUntil(settled(GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST), 60 * 60);
    qzKeyboard::s_rawState[faceKey] = 0.0f;
    ASSERT_TRUE(after);

    const auto theEnd = [] { return StageVignette<CinemaEventTheEnd>(); };
    ASSERT_NE(theEnd(), nullptr);
    ASSERT_TRUE(runUntil([&] { return theEnd() && theEnd()->m_phase == 4; }, 60 * 60))
        << "state " << qzWorldManager::s_currentState << ", phase " << (theEnd() ? theEnd()->m_phase : -1);
    press("buttonA");
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "the sign has only just shown";
    ASSERT_TRUE(runUntil([&] { return theEnd() && theEnd()->TakesPress(); }, 5 * 60));

    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    const unsigned char gold[3] = {0xF8, 0xC8, 0x20};
    EXPECT_TRUE(Near(&rgb[(size_t(height / 2) * width + width / 2) * 3], gold, 12)) << "the sign in the middle";

    press("buttonA");
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_SPLASH);
    ASSERT_TRUE(runUntil(settled(GAMESTATE_MENU_SPLASH), 900));
    ASSERT_GE(states.size(), 5u);
    EXPECT_EQ(std::vector<int32_t>(states.end() - 5, states.end()),
              (std::vector<int32_t>{GAMESTATE_CINEMA_ENDING_FLYBY_END, GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE,
                                    GAMESTATE_MENU_CREDITS, GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST, GAMESTATE_MENU_SPLASH}));
}


// The reaper's epilogue from his stranded ship plays on by itself (only the rival's line is answered, never the
// skip): the village, the coronation up to its arm raise, his dream up to the transformation, then the credits.
TEST_F(EpilogueDemo, TheReapersChainRunsThroughTheVillageAndTheCoronationToHisDreamAndTheCredits) {
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    const struct Campaign {
        SaveSlotRecord& record;
        const uint32_t before;
        ~Campaign() { record.uPlayerType = before; }
    } campaign{record, record.uPlayerType};
    record.uPlayerType = PLAYERTYPE_VOROZER;

    ASSERT_TRUE(m_game.RunToState(GAMESTATE_CINEMA_ENDING_FLYBY_END));
    std::vector<int32_t> states = {GAMESTATE_CINEMA_ENDING_FLYBY_END};
    std::vector<std::pair<int32_t, int32_t>> requests;  // the state requested, its out effect
    std::vector<int32_t> coronationStates;
    int32_t kneelers = 0, kneeling = 0, rivalPhase = -1;
    bool coronationCast = false, transformed = false, skipped = false;
    std::vector<int32_t> hatStates;  // the hat boss's states in the village
    bool hatGone = false, hatEndingLook = false;
    int lines = 0;
    const int32_t faceKey = qzInput::Get()->GetController(0)->GetBinding("buttonA", true, 0);
    ASSERT_GE(faceKey, 0);
    for (int frame = 0; frame < 60 * 90 && qzWorldManager::s_currentState != GAMESTATE_MENU_CREDITS; ++frame) {
        const bool answer = !DialogueManager::Get().IsFinished() && frame % 10 == 0;
        qzKeyboard::s_rawState[faceKey] = answer ? 1.0f : 0.0f;
        lines += answer ? 1 : 0;
        m_game.m_app.RunFrame();
        qzKeyboard::s_rawState[faceKey] = 0.0f;

        if (qzWorldManager::s_currentState != states.back()) states.push_back(qzWorldManager::s_currentState);
        const int32_t pending = qzWorldManager::s_pendingState;
        const qzTransitionEffect* out = qzWorldManager::s_effects[qzWorldManager::kEffect_Out];
        if (pending != qzWorldManager::kNoState && (requests.empty() || requests.back().first != pending)) {
            requests.push_back({pending, out ? out->GetType() : -1});
        }
        if (CameraController* controller = StageController()) skipped = skipped || controller->GetSkipPrompt().m_skipRequested;
        if (qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_VILLAGE && !qzWorldManager::IsTransitioning()) {
            const HatOstrelBoss* hat = StageHatBoss();
            if (hat && (hatStates.empty() || hatStates.back() != hat->GetState())) hatStates.push_back(hat->GetState());
            hatEndingLook = hatEndingLook || (hat && hat->m_pAnim && hat->m_pAnim->IsAnb(HatOstrelBoss::kWindowBreakBank));
            hatGone = !hatStates.empty() && !hat;
        }
        if (const auto* coronation = StageVignette<CinemaEventCoronation>()) {
            const int32_t state = coronation->m_stateMachine.GetState();
            if (coronationStates.empty() || coronationStates.back() != state) coronationStates.push_back(state);
            kneelers = coronation->m_kneelerCount;
            kneeling = 0;
            for (int32_t i = 0; i < kneelers; ++i) {
                const qzAnimComponent* sprite = coronation->m_kneelers[i]->m_sprite;
                kneeling += sprite && sprite->IsSequence("idleBackKneel") ? 1 : 0;
            }
            coronationCast = coronation->m_vorozer && coronation->m_enchantress;
        }
        if (const auto* rival = StageVignette<CinemaEventRivalTransform>()) {
            rivalPhase = rival->m_phase;
            const qzAnimComponent* sprite = rival->m_vorozer ? rival->m_vorozer->FindComponent<qzAnimComponent>() : nullptr;
            transformed = sprite && sprite->IsAnb("enemies/vorozerOstrelEndingSPQ.anb");
        }
    }

    EXPECT_EQ(states, (std::vector<int32_t>{GAMESTATE_CINEMA_ENDING_FLYBY_END, GAMESTATE_CINEMA_ENDING_VILLAGE,
                                            GAMESTATE_CINEMA_ENDING_CORONATION, GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE,
                                            GAMESTATE_MENU_CREDITS}));
    // The pan stages' next entries, then the camp fire and the credits, each with its own cover.
    EXPECT_EQ(requests, (std::vector<std::pair<int32_t, int32_t>>{{GAMESTATE_CINEMA_ENDING_VILLAGE, 12},
                                                                  {GAMESTATE_CINEMA_ENDING_CORONATION, 12},
                                                                  {GAMESTATE_CINEMA_ENDING_CAMPFIRE_PRE, 19},
                                                                  {GAMESTATE_MENU_CREDITS, 5}}));
    EXPECT_FALSE(skipped);
    EXPECT_EQ(coronationStates, (std::vector<int32_t>{0, 3, 4, 1, 2})) << "the arm raise before the stage ends";
    EXPECT_TRUE(coronationCast) << "the reaper and the enchantress found";
    EXPECT_EQ(kneelers, 4);
    EXPECT_EQ(kneeling, kneelers) << "every figure on its knee, in the look its level node names";
    EXPECT_GT(lines, 0) << "the rival's line";
    EXPECT_EQ(rivalPhase, 9) << "the dream played to its end";
    EXPECT_TRUE(transformed) << "the reaper in his ending form";
    // In his village the hat boss breaks out of the armory's window and bounces off out of view, gone before the
    // stage ends.
    ASSERT_FALSE(hatStates.empty()) << "no hat boss in the reaper's village";
    EXPECT_EQ(hatStates.front(), HatOstrelBoss::kStateCreditsIdle);
    EXPECT_NE(std::find(hatStates.begin(), hatStates.end(), HatOstrelBoss::kStateCaneRise), hatStates.end()) << "no bounce";
    EXPECT_TRUE(hatGone) << ::testing::PrintToString(hatStates);
    EXPECT_TRUE(hatEndingLook) << "his look in the reaper's ending";
}
