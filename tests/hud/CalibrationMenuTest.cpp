// The calibration panel: the scale and brightness limits hold with the limit sound, back restores the default
// brightness without closing, only the scale panel's confirm marks its prompt seen, and the calibration state
// waits at least three seconds before the splash screen.
#include "hud/CalibrationMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frontend/CalibrationEnv.h"
#include "hud/ButtonTagScope.h"
#include "hud/InterfaceRig.h"
#include "save/SaveData.h"
#include "tables/GameState.h"
#include "qzRenderDevice.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

namespace calibration_menu_test {

using Plays = std::vector<qzSoundRecorder::Play>;

// Opens the calibration panel in its scale or brightness form, presses buttons for one frame at a
// time and reads the result from the render device, the save block and the sound recorder. The
// panel changes the device's gamma and screen size directly, and the last test also requests a
// state switch. All of these outlive a test, so the fixture records them first and restores them
// once the panel is gone.
class CalibrationMenuTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_device = qzRenderDevice::GetIfExists();
        // The tests need a render device that already exists, since the limits are checked against
        // its live values.
        ASSERT_NE(m_device, nullptr);
        m_savedGamma = m_device->GetGamma();
        m_savedScale = m_device->GetScreenSizeMultiplier();
        m_savedGlobal = SaveData::GetGlobalBlock();
        m_savedPending = qzWorldManager::s_pendingState;
        m_savedActiveEffect = qzWorldManager::s_activeEffect;
    }
    void TearDown() override {
        // The panel is destroyed before the device values are restored, so nothing it does on the
        // way out can overwrite them.
        m_panel.reset();
        // A requested switch leaves its transition effects behind; later tests of the process must not see them.
        DeleteTransitionEffects();
        // Restored only after the effects are deleted, so these two end with their saved values
        // whatever the cleanup does to them.
        qzWorldManager::s_activeEffect = m_savedActiveEffect;
        qzWorldManager::s_pendingState = m_savedPending;
        SaveData::GetGlobalBlock() = m_savedGlobal;
        m_device->SetGamma(m_savedGamma);
        m_device->SetScreenSizeMultiplier(m_savedScale);
        InterfaceRig::TearDown();
    }
    CalibrationMenu& Make(int32_t kind) {
        // The new panel is built before the old one is destroyed, as the assignment releases the
        // old one last. Sounds from both are then cleared.
        m_panel = std::make_unique<CalibrationMenu>(nullptr, kind);
        m_sounds->Clear();
        return *m_panel;
    }
    // One frame with these buttons newly down, then one with none.
    void Press(std::initializer_list<int> buttons) {
        Input(buttons);
        m_panel->Update(kStep);
        // Without this empty frame, a second press of the same button would look like one long
        // hold.
        Input({});
        m_panel->Update(kStep);
    }

    qzRenderDevice* m_device = nullptr;
    std::unique_ptr<CalibrationMenu> m_panel;
    float m_savedGamma = 0.5f, m_savedScale = 1.0f;
    SaveGlobalBlock m_savedGlobal;
    int32_t m_savedPending = qzWorldManager::kNoState;
    int32_t m_savedActiveEffect = 0;
};

TEST_F(CalibrationMenuTest, ButtonTagsShowTheOwnersPlayer) {
    ButtonTagScope tags;
    // The texts have to be in place before the panels are built, because the descriptions are laid
    // out from them. Two tags in the scale text give two icons, and each must follow player 1, the
    // owner's first channel.
    WriteMenuStrings({{"video_scale_desc", "<b action=up/> and <b action=down/>"}, {"video_bright_desc", "<b action=left/>"}});
    qzMenuManager owner(nullptr);
    owner.m_firstChannel = 1;
    const CalibrationMenu scale(&owner, CalibrationMenu::kKind_ScreenSize);
    EXPECT_EQ(ButtonTagScope::TagPlayers(scale.GetDescription()), (std::vector<int32_t>{1, 1}));
    const CalibrationMenu brightness(&owner, CalibrationMenu::kKind_Brightness);
    EXPECT_EQ(ButtonTagScope::TagPlayers(brightness.GetDescription()), std::vector<int32_t>{1});
    EXPECT_FLOAT_EQ(brightness.GetDescription()->m_renderObject.m_extraSpacing, 0.6f);
}

TEST_F(CalibrationMenuTest, TheScaleStaysWithinItsLimitsAndSaysSo) {
    struct Case {
        float start;
        int button;
        float expected;
        Plays plays;
    };
    // The scale moves in steps of 0.01 between 0.8 and 1.0. At a limit the value stays and the
    // limit sound replaces the move sound, while left does nothing in this panel and is silent.
    const Case cases[] = {
        {1.0f, kUp, 1.0f, {{1, CalibrationMenu::kLimitSound}}},
        {0.8f, kDown, 0.8f, {{1, CalibrationMenu::kLimitSound}}},
        {0.9f, kUp, 0.91f, {{1, CalibrationMenu::kMoveSound}}},
        {0.9f, kDown, 0.89f, {{1, CalibrationMenu::kMoveSound}}},
        {0.9f, kLeft, 0.9f, {}},
    };
    for (const Case& c : cases) {
        m_device->SetScreenSizeMultiplier(c.start);
        Make(CalibrationMenu::kKind_ScreenSize);
        Press({c.button});
        EXPECT_NEAR(m_device->GetScreenSizeMultiplier(), c.expected, 1e-5f) << "from " << c.start << ", button " << c.button;
        EXPECT_EQ(m_sounds->Plays(), c.plays) << "from " << c.start << ", button " << c.button;
        EXPECT_FALSE(m_panel->IsFinished());
    }
}

TEST_F(CalibrationMenuTest, BackRestoresTheDefaultBrightnessWithoutClosingAndTheLimitsHold) {
    m_device->SetGamma(0.2f);
    Make(CalibrationMenu::kKind_Brightness);
    // Back goes from 0.2 straight to the default 0.5 and leaves the panel open.
    Press({kB});
    EXPECT_FLOAT_EQ(m_device->GetGamma(), 0.5f);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, CalibrationMenu::kResetSound}}));
    EXPECT_FALSE(m_panel->IsFinished());

    m_device->SetGamma(0.9f);
    m_sounds->Clear();
    Press({kRight});
    EXPECT_NEAR(m_device->GetGamma(), 1.0f, 1e-5f);
    Press({kRight});
    EXPECT_FLOAT_EQ(m_device->GetGamma(), 1.0f);
    // Brightness moves in steps of 0.1. The press that arrives at 1.0 already plays the limit
    // sound, and so does the next one, which changes nothing.
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, CalibrationMenu::kLimitSound}, {1, CalibrationMenu::kLimitSound}}));
    m_device->SetGamma(0.2f);
    m_sounds->Clear();
    Press({kLeft});
    EXPECT_NEAR(m_device->GetGamma(), 0.1f, 1e-5f);
    EXPECT_EQ(m_sounds->Plays(), (Plays{{1, CalibrationMenu::kMoveSound}}));
}

TEST_F(CalibrationMenuTest, OnlyTheScalePanelsConfirmMarksItsPromptSeen) {
    for (int32_t kind : {CalibrationMenu::kKind_Brightness, CalibrationMenu::kKind_ScreenSize}) {
        // The value starts with another prompt's bit set. Confirming the scale panel adds the bit
        // worth 2, so 4 becomes 6 and the older bit survives, while the brightness panel leaves 4
        // alone.
        SaveData::GetGlobalBlock().uMessagePromptsViewed = 4;
        Make(kind);
        Press({kA});
        EXPECT_TRUE(m_panel->IsFinished()) << "kind " << kind;
        EXPECT_EQ(SaveData::GetGlobalBlock().uMessagePromptsViewed, kind == CalibrationMenu::kKind_ScreenSize ? 6u : 4u)
            << "kind " << kind;
        EXPECT_EQ(m_sounds->Plays(), (Plays{{1, CalibrationMenu::kConfirmSound}})) << "kind " << kind;
    }
}

TEST_F(CalibrationMenuTest, TheCalibrationStateWaitsThreeSecondsBeforeTheSplash) {
    // Starts with no switch pending, so one found later must come from this state.
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    CalibrationEnv env;
    Input({kA});
    env.Update(kStep);
    Input({});
    ASSERT_TRUE(env.GetPanel()->IsFinished());
    while (env.GetTime() < 2.95f) env.Update(kStep);
    EXPECT_FALSE(qzWorldManager::IsStatePending()) << "confirmed at once, still within three seconds";
    // These few frames carry the time from about 2.95 past three seconds, and the confirmation
    // given on the first frame now takes effect without another press.
    for (int i = 0; i < 5; ++i) env.Update(kStep);
    EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_SPLASH);
}

}  // namespace calibration_menu_test
