// The options overlay and its rows, on the render test environment with the kit's "menus/options.mnb".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzInputWriter.h"
#include "fixture/qzMenuWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "frontend/OptionItem.h"
#include "frontend/OptionsMenu.h"
#include "hud/BindControlsPrompt.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "hud/HUD.h"
#include "hud/MenuFrames.h"
#include "hud/MessagePrompt.h"
#include "hud/ProgressBar.h"
#include "hud/InterfaceTables.h"
#include "hud/SliderAction.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "qzControllerDevicePC.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "support/qzFontFixture.h"
#include "support/qzLogCapture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzSoundFixture.h"
#include "support/qzSoundRecorder.h"
#include "support/qzStateRequest.h"

namespace options_menu_test {
// Drives OptionsMenu and its OptionItem rows with simulated pad input, then checks what they leave
// in SaveData, the render device, the sound manager and qzWorldManager. The fixture writes font,
// strings, layout and sprite banks into the test folder before a menu loads them. Tests then walk
// the pages: Choose moves and accepts through Press, and Press feeds single frames that update the
// controller first and the menu after it. LoneRow tests a row without the overlay around it. Much
// of the state touched is global, so SetUp saves or presets it and TearDown puts it back.
constexpr float kDt = 1.0f / 60.0f;
// These numbers serve twice: as pad codes in the input map written by SetUp and as indexes into
// the device's button values in Frame. Both uses must agree, or a simulated press reaches no
// action.
enum Pad { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kA = 4, kB = 5, kStart = 6, kSelect = 7, kR = 11, kL = 9 };

class OptionsMenuTest : public qzRenderTestEnv {
protected:
    // The order matters: the device comes first, files are written before a test loads a menu, and
    // hooks and save blocks are copied before anything changes them.
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        // Given before CreateDevice so that the device starts in a window; the video and
        // resolution tests count on that as their starting mode.
        SetArguments({"-window"});
        CreateDevice();
        WritePixelTestFont(qzMenuManager::kFontPath);
        fixture::StringTableRecipe strings;
        strings.rows = fixture::OptionsStringKeys();
        strings.columns = {"English", "French"};
        // A key's English text is the key itself and its French text is the key with "FR:" in
        // front. A test can therefore compare a row's text with the key and see which language it
        // was built in.
        for (const std::string& key : strings.rows) strings.cells.push_back({key, "FR:" + key});
        m_folder->Write(qzMenuManager::kStringsPath, fixture::WriteStringTable(strings));
        m_folder->Write(OptionsMenu::kLayoutPath, fixture::WriteMenuLayout(fixture::OptionsMenuRecipe()));
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        // One white pixel and three one-frame sequences are enough here. The same bank is written
        // as the cursors bank and as each hero's marker animation.
        for (const char* name : {"slider", "slider_back", "idle"}) bank.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
        m_folder->Write(InterfaceTables::kCursorsBank, fixture::WriteAnb(bank));
        // The marker path comes from the hero table, so a hero added to it gets its file without a
        // change here.
        for (int32_t hero = 0; hero < kPlayerTypeCount; ++hero) {
            m_folder->Write(HeroInfoTable::Get(hero).m_mapMarkerAnim, fixture::WriteAnb(bank));
        }
        m_map = fixture::WriteInputMap({{"up", {{{fixture::kPad, kUp}}}},
                                        {"down", {{{fixture::kPad, kDown}}}},
                                        {"left", {{{fixture::kPad, kLeft}}}},
                                        {"right", {{{fixture::kPad, kRight}}}},
                                        {"buttonA", {{{fixture::kPad, kA}}}},
                                        {"buttonB", {{{fixture::kPad, kB}}}},
                                        {"start", {{{fixture::kPad, kStart}}}},
                                        {"select", {{{fixture::kPad, kSelect}}}}});
        m_folder->Write(qzInputMap::kFileName, m_map);
        m_input = std::make_unique<qzInput>();
        // The controller keeps pointing into m_map's bytes, so m_map must not be reassigned or
        // resized while this binding is in use.
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "test map"));
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_group));
        // Must come before Install, or TearDown would put back the installed hooks instead of the
        // earlier ones.
        m_savedHooks = qzMenuManager::s_hooks;
        MenuFrames::Install();
        // Both blocks are copied whole, so a test may write any setting without listing what it
        // touched.
        m_savedGlobal = SaveData::GetGlobalBlock();
        m_savedInput = SaveData::GetInputBlock();
        // The title is the default state; tests for the pause menu or the battle setup set another
        // one before they call Open.
        qzWorldManager::s_currentState = GAMESTATE_MENU_TITLE;
        // Starting with no pending state lets the deletion test show that a request appears only
        // after its wait.
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    }
    // The menu goes first, while the input, sound and device it was using still exist. The base
    // class is torn down last.
    void TearDown() override {
        m_options.reset();
        m_input.reset();
        qzSoundManager::Get().Release();
        DropStateRequest();
        qzWorldManager::s_currentState = 0;
        qzMenuManager::s_hooks = m_savedHooks;
        SaveData::GetGlobalBlock() = m_savedGlobal;
        SaveData::GetInputBlock() = m_savedInput;
        // The language test switches to French and withdraws two languages. English and a full
        // offer are set here outright, not restored from a saved copy.
        qzPlatform::Get().SetLanguage(kLanguage_English);
        for (uint32_t language = 0; language < kLanguage_Count; ++language) qzPlatform::Get().SetLanguageOffered(language, true);
        // The binding page raises this flag, which would otherwise stay set for the next test.
        HUD::s_hudRefresh = false;
        qzRenderTestEnv::TearDown();
    }

    // The new menu is built before the assignment destroys an old one, so tests that open several
    // call m_options.reset() in between. With fromTitle set, the four frames need not get past the
    // opening; those tests run on until the state changes.
    OptionsMenu& Open(bool fromTitle, int32_t channel = -1) {
        m_options = std::make_unique<OptionsMenu>(fromTitle, channel);
        for (int i = 0; i < 4; ++i) Frame({});  // past the page's input delay
        return *m_options;
    }
    // One frame with these pad buttons down.
    void Frame(std::initializer_list<int> buttons, float dt = kDt) {
        // Each call starts from all buttons released, so a button counts as held only while it is
        // passed in frame after frame.
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        // The controller must be updated before the menu, so that the menu sees this frame's
        // buttons and not those of the frame before.
        m_input->GetController(0)->Update(dt);
        if (m_options) m_options->Update(dt);
    }
    // A press and a release, then the page's input delay.
    void Press(int button) {
        // Six frames in all, 0.1 s at kDt. Tests that need to look at a state within that time
        // call Frame themselves.
        Frame({button});
        Frame({});
        for (int i = 0; i < 4; ++i) Frame({});
    }
    // Answers 0 when nothing is selected, so a comparison with a real key fails instead of reading
    // through a null pointer.
    int32_t Selected() const {
        return m_options->m_pMenu->m_pSelection ? m_options->m_pMenu->m_pSelection->m_key : 0;
    }
    // Moves down until the key is selected (the page's ring).
    void MoveTo(int32_t key) {
        // Twelve presses are the limit: a key that is not in the ring ends in a failed assertion
        // and not in an endless loop.
        for (int i = 0; i < 12 && Selected() != key; ++i) Press(kDown);
        ASSERT_EQ(Selected(), key);
    }
    // Goes through the ring as a player would, so it also fails when a row exists but is not
    // linked.
    void Choose(int32_t key) {
        MoveTo(key);
        Press(kA);
    }
    // Null both when no item has the key and when the item is not an OptionItem. The damaged
    // layout test relies on the second case.
    OptionItem* Row(int32_t key) const { return dynamic_cast<OptionItem*>(m_options->m_pMenu->FindItem(key)); }
    static std::string Text(const qzTextComponent* text) {
        return text ? std::string(text->m_renderObject.GetText()) : std::string("<none>");
    }

    // Declared before m_input, so the bytes are destroyed after the input that points into them.
    fixture::Bytes m_map;
    fixture::Bytes m_clashMap;  // the controller keeps pointing into it
    std::unique_ptr<qzInput> m_input;
    qzSoundGroup m_group{};
    std::unique_ptr<OptionsMenu> m_options;
    qzMenuHooks m_savedHooks;
    SaveGlobalBlock m_savedGlobal;
    SaveInputBlock m_savedInput;
};

// A row on a menu of its own, driven by its input slot as the menu action would.
struct LoneRow {
    // Takes ownership of the row and deletes it at the end of the scope. The tests declare the
    // menu first, so it outlives the row.
    explicit LoneRow(OptionItem* row) : row(row) {}
    ~LoneRow() { delete row; }
    // Frames of dt with right held; answers the frames on which the value changed.
    std::vector<int> Hold(int32_t input, int frames, float dt) {
        // The second argument of OnInput is false on frame 0, a fresh press, and true afterwards,
        // a held one. The value is compared across both OnInput and Update, so a change made in
        // either is put down to that frame.
        std::vector<int> changes;
        for (int frame = 0; frame < frames; ++frame) {
            const int32_t before = row->GetValue();
            row->OnInput(input, frame > 0);
            row->Update(dt);
            if (row->GetValue() != before) changes.push_back(frame);
        }
        return changes;
    }
    OptionItem* row;
};

// Checks the timing and wrapping that rows share, with the frame step chosen so that the waits end
// on known frames.
TEST_F(OptionsMenuTest, AHeldInputActsAtOnceAfterAPauseThenFasterAndEveryEndWraps) {
    qzMenuManager menu(nullptr);
    menu.Load(OptionsMenu::kLayoutPath);
    SaveData::GetGlobalBlock().uAchievementPopupAllowed = 1;
    // The waits end on whole frames: 0.3 / 0.04 is 7.5, so 8 updates, and 0.125 / 0.04 is 3.125,
    // so 4 updates. The 0.02 s left over from the first wait is not carried on; if it were, the
    // second repeat would come on frame 11 (0.02 + 3 x 0.04 = 0.14) and not on 12.
    LoneRow lone(new ShowAchievementsOption(&menu, 0.0f, 0.0f, 0.0f));
    // dt 0.04: at once; the 0.3 s wait passes on the 8th held update; then 0.125 s on every 4th.
    EXPECT_EQ(lone.Hold(kMenuInput_Right, 21, 0.04f), (std::vector<int>{0, 8, 12, 16, 20}));
    EXPECT_EQ(SaveData::GetGlobalBlock().uAchievementPopupAllowed, 0u) << "five toggles from on";
    EXPECT_EQ(Text(lone.row->GetValueText()), "option_disabled");
    // Released, the next press acts at once again.
    lone.row->Update(0.04f);
    EXPECT_EQ(lone.Hold(kMenuInput_Accept, 1, 0.04f), (std::vector<int>{0})) << "accept steps like right";

    // Left below the lowest wraps to the highest; right above the highest to the lowest; an out-of-range value
    // steps left to the highest first.
    LoneRow three(new OptionItem(&menu, 7, "video_vsync", OptionItem::kValue_Vsync, 0, 0.0f, 0.0f, 0.0f));
    // The vsync values run from 0 to 2, so a step left from 0 gives 2 and the next step right
    // gives 0 again.
    three.Hold(kMenuInput_Left, 1, kDt);
    EXPECT_EQ(three.row->GetValue(), 2);
    // An update without input stands for the released frame between the two presses.
    three.row->Update(kDt);
    three.Hold(kMenuInput_Right, 1, kDt);
    EXPECT_EQ(three.row->GetValue(), 0);
    LoneRow wide(new OptionItem(&menu, 8, "video_border", OptionItem::kValue_DisabledEnabled, 5, 0.0f, 0.0f, 0.0f));
    // A plain step would give 5 - 1 = 4, still outside the range 0 to 1, so the row goes to its
    // highest value instead.
    wide.Hold(kMenuInput_Left, 1, kDt);
    EXPECT_EQ(wide.row->GetValue(), 1) << "left clamps to the maximum";
    // A one-blank label stays as it is; the monitor names are not translated.
    LoneRow blank(new OptionItem(&menu, 9, " ", OptionItem::kValue_Monitor, 2, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Text(blank.row->GetLabel()), " ");
    // Monitor values count from 0 and are shown from 1, so value 2 reads "3".
    EXPECT_EQ(Text(blank.row->GetValueText()), "3");
}

// Runs one table through the same steps: prepare the setting, build the row, compare key and
// value, step right once, then check what was written.
TEST_F(OptionsMenuTest, EachSettingsRowReadsItsValueAndWritesOneStep) {
    qzMenuManager menu(nullptr);
    menu.Load(OptionsMenu::kLayoutPath);
    SaveGlobalBlock& global = SaveData::GetGlobalBlock();
    SaveInputBlock& input = SaveData::GetInputBlock();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // Runs before make, because the row's starting value has to reflect the prepared setting.
        std::function<OptionItem*()> make;
        int32_t key;
        int32_t before;
        std::function<bool()> written;
    };
    // A row's value need not be the stored number. A stored 7 for achievements reads as 1 and
    // steps to 0, while a stored 4 for the subweapon input reads as 0 and one step stores 6. Some
    // keys repeat between cases, such as 1001, which works because each row is deleted before the
    // next is made. The defaults row is given no sliders and must still write both volumes.
    const std::vector<Case> cases = {
        {"achievements", [&] { global.uAchievementPopupAllowed = 7; },
         [&] { return new ShowAchievementsOption(&menu, 0, 0, 0); }, 1000, 1,
         [&] { return global.uAchievementPopupAllowed == 0; }},
        {"lost focus", [&] { global.uPauseOnLostFocus = 0; }, [&] { return new PauseOnLostFocusOption(&menu, 0, 0, 0); },
         1001, 0, [&] { return global.uPauseOnLostFocus == 1; }},
        {"screen effect", [&] { global.uScreenEffectType = 0; }, [&] { return new ScreenEffectOption(&menu, 0, 0, 0); },
         1002, 0, [&] { return global.uScreenEffectType == 1; }},
        {"quick select", [&] { global.uRelicQuickSelect = 1; },
         [&] { return new SubweaponQuickSelectOption(&menu, 0, 0, 0); }, 1001, 1,
         [&] { return global.uRelicQuickSelect == 0; }},
        {"controller input", [&] { input.bControllerEnabled = 1; },
         [&] { return new ControllerInputOption(&menu, 0, 0, 0); }, 1002, 1,
         [&] {
             // The setting has to reach the controllers as well as the save block, so all 16 are
             // checked, not just the one bound in SetUp.
             bool all = input.bControllerEnabled == 0;
             for (uint32_t c = 0; c < 16; ++c) all = all && m_input->GetController(c)->m_inputEnabled == 0;
             return all;
         }},
        {"confirm cancel", [&] { global.uInputConfirmCancelSwap = 0; },
         [&] { return new ConfirmCancelOption(&menu, 0, 0, 0); }, 1003, 0,
         [&] { return global.uInputConfirmCancelSwap == 1; }},
        {"subweapon input", [&] { global.uRelicInputType = 4; },
         [&] { return new SubweaponInputOption(&menu, 1005, 1, 0, 0, 0); }, 1005, 0,
         [&] { return global.uRelicInputType == 6; }},
        {"border", [&] { m_device->SetBorder(1); }, [&] { return new BorderOption(&menu, 0, 0, 0); }, 1000, 1,
         [&] { return m_device->GetBorder() == 0 && !m_device->IsWindowBordered(); }},
        {"default volumes", [&] { global.fVolumeSfx = 0.2f; global.fVolumeMusic = 0.9f; },
         [&] { return new DefaultVolumesOption(&menu, 77, nullptr, nullptr, 0, 0, 0); }, 77, 0,
         [&] { return global.fVolumeSfx == 0.5f && global.fVolumeMusic == 0.5f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Scoped to one round of the loop, so the row is gone before the next case prepares its
        // setting.
        LoneRow lone(c.make());
        EXPECT_EQ(lone.row->m_key, c.key);
        EXPECT_EQ(lone.row->GetValue(), c.before);
        // Created after the row, so the list holds just the sounds of the step itself.
        qzSoundRecorder sounds;
        lone.Hold(kMenuInput_Right, 1, kDt);
        EXPECT_TRUE(c.written());
        // The whole list is compared, so a second sound would fail the case as well as a missing
        // one.
        EXPECT_EQ(sounds.Plays(), (std::vector<qzSoundRecorder::Play>{{0, 82}})) << "the change sound";
    }
}

// Gives other actions the codes of the two shoulder actions, then turns quick select off and on. A
// clashing primary must move to a free code, and a clashing alternate must be dropped.
TEST_F(OptionsMenuTest, QuickSelectOnMovesClashingBindingsOffTheShoulderButtonsAndOffLeavesThem) {
    // buttonR on pad 11 (and key 30), buttonL on pad 9; buttonA has 11 as its primary, buttonB 9 as its
    // alternate; on the keyboard "select" takes key 30.
    m_clashMap = fixture::WriteInputMap(
        {{"buttonA", {{{fixture::kPad, 11}}, {{fixture::kPad, 2}}}},
         {"buttonB", {{{fixture::kPad, 5}}, {{fixture::kPad, 9}}}},
         {"select", {{{fixture::kKey, 30}}}},
         {"buttonL", {{{fixture::kPad, 9}}}},
         {"buttonR", {{{fixture::kPad, 11}}, {{fixture::kKey, 30}}}}});
    qzController* controller = m_input->GetController(0);
    // Replaces the binding made in SetUp. The map is a member and not a local because the
    // controller outlives the test body.
    controller->BindActions(qzInputMap::FixUp(m_clashMap.data(), m_clashMap.size(), "clash map"));
    qzMenuManager menu(nullptr);
    menu.Load(OptionsMenu::kLayoutPath);

    // Starts switched on, so that the step left below turns it off and the later step right turns
    // it on from 0.
    SaveData::GetGlobalBlock().uRelicQuickSelect = 1;
    {
        // The inner scope deletes this row before the second one is built, which then reads the
        // stored 0 as its start.
        LoneRow off(new SubweaponQuickSelectOption(&menu, 0, 0, 0));
        off.Hold(kMenuInput_Left, 1, kDt);
        EXPECT_EQ(SaveData::GetGlobalBlock().uRelicQuickSelect, 0u);
        // The second argument of GetBinding picks the keyboard over the pad, and the third picks
        // the primary (0) or the alternate (1).
        EXPECT_EQ(controller->GetBinding("buttonA", false, 0), 11) << "turning it off moves nothing";
    }
    LoneRow on(new SubweaponQuickSelectOption(&menu, 0, 0, 0));
    on.Hold(kMenuInput_Right, 1, kDt);
    EXPECT_EQ(SaveData::GetGlobalBlock().uRelicQuickSelect, 1u);
    // Button 4 is the first free one; the clashing alternate becomes unbound (32 for pads, 132 for keys).
    EXPECT_EQ(controller->GetBinding("buttonA", false, 0), 4);
    // The move has to land in two places: the controller's live binding and the save block.
    EXPECT_EQ(SaveData::GetInputBlock().uInputGamepad[kInputAction_ButtonA], 4u);
    EXPECT_EQ(controller->GetBinding("buttonB", false, 1), -1) << "an unbound code leaves no binding";
    EXPECT_EQ(SaveData::GetInputBlock().uInputGamepadAlt[kInputAction_ButtonB], kPadCodeUnbound);
    EXPECT_EQ(controller->GetBinding("select", true, 0), 68) << "the first free key, Y";
    EXPECT_EQ(controller->GetBinding("buttonR", false, 0), 11) << "the action itself keeps its bindings";
    EXPECT_EQ(controller->GetBinding("buttonL", false, 0), 9);
}

// Walks the four video rows and compares the device after each step. The vsync row's values are 0
// for legacy, 1 for on and 2 for off.
TEST_F(OptionsMenuTest, VideoRowsDriveTheDeviceAndTheLegacyVsyncWarningHoldsTheMenu) {
    // From here on the device turns down a request for vsync, which the last part of the test
    // needs. With both modes off as well, the vsync row starts at 2.
    m_device->SetVsyncRefused(true);
    m_device->SetVsync(false);
    m_device->SetVariableVsync(false);
    OptionsMenu& options = Open(false);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageMain) << "from the pause menu: no frame opening";
    Choose(7);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageVideo);
    // The border row stands 4.8 below the base height of 2.6. The vsync row, three keys further,
    // is another 4.8 down, which makes 1.6 for each row.
    EXPECT_EQ(Row(1000)->m_pTransform->m_position.y, 2.6f - 4.8f);
    EXPECT_EQ(Row(1003)->m_pTransform->m_position.y, 2.6f - 9.6f);

    // The border toggles whichever way is pressed, and the window's frame follows (window mode 0).
    m_device->SetBorder(1);
    MoveTo(1000);
    // Left is pressed both times: with two values, a step in either direction ends on the other
    // one.
    Press(kLeft);
    EXPECT_EQ(m_device->GetBorder(), 0);
    EXPECT_FALSE(m_device->IsWindowBordered());
    Press(kLeft);
    EXPECT_EQ(m_device->GetBorder(), 1);
    EXPECT_TRUE(m_device->IsWindowBordered());

    // Fullscreen: one step right is borderless.
    MoveTo(1001);
    Press(kRight);
    EXPECT_EQ(m_device->GetWindowMode(), qzRenderDevice::kWindowMode_FakeFullscreen);
    Frame({});
    EXPECT_EQ(Text(Row(1001)->GetValueText()), "option_borderless");
    // The step left undoes the step right, so the rest of the test runs in a window again.
    Press(kLeft);
    EXPECT_EQ(m_device->GetWindowMode(), qzRenderDevice::kWindowMode_Window);

    // The off-screen driver has one display: the monitor wraps to it both ways.
    MoveTo(1002);
    // With one display the range is 0 to 0, so a step either way wraps back to 0.
    Press(kRight);
    EXPECT_EQ(Row(1002)->GetValue(), 0);
    EXPECT_EQ(m_device->GetDisplayIndex(), 0);
    Press(kLeft);
    EXPECT_EQ(Row(1002)->GetValue(), 0);

    // A refused vsync reads back "option_disabled".
    MoveTo(1003);
    EXPECT_EQ(Row(1003)->GetValue(), 2) << "vsync off";
    Press(kRight);  // 2 -> wraps to 0: legacy, which opens the warning
    ASSERT_TRUE(options.HasPrompt());
    EXPECT_EQ(options.m_pMessagePrompt->GetMessageId(), VsyncOption::kLegacyPrompt);
    // The legacy mode is already active while the warning is open: it sets variable vsync and
    // leaves plain vsync off.
    EXPECT_TRUE(m_device->GetVariableVsync());
    EXPECT_FALSE(m_device->GetVsync());
    // While it is open the row, back and the extra button do nothing.
    Press(kRight);
    // Without the warning, back would leave the video page; the state check below shows that it
    // did not.
    Press(kB);
    Press(kStart);
    EXPECT_EQ(Row(1003)->GetValue(), 0);
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageVideo);
    // The prompt is marked closed by hand instead of being played to its end. The menu drops it on
    // the next frame, and only then does the vsync row take input again.
    options.m_pMessagePrompt->m_state = MessagePrompt::kState_Closed;
    Frame({});
    EXPECT_FALSE(options.HasPrompt());
    // Capturing starts just before the press, so the message found can come only from this step.
    qzLogCapture::Start();
    Press(kRight);  // 1: vsync on, refused
    const std::string log = qzLogCapture::Stop();
    EXPECT_NE(log.find("Vsync is failing"), std::string::npos) << log;
    // The device, the stored setting and the row's text must all show vsync off. The row has to
    // display what the device accepted, not the value 1 that was asked for.
    EXPECT_FALSE(m_device->GetVsync());
    EXPECT_EQ(m_device->GetStoredSettings().vsync, 0);
    EXPECT_EQ(Text(Row(1003)->GetValueText()), "option_disabled");
    EXPECT_FALSE(options.HasPrompt()) << "only the legacy mode warns";
}

// Follows a path of entries into each sub-page, presses back once and expects the entry that led
// there to be selected.
TEST_F(OptionsMenuTest, BackFromASubPageSelectsItsEntry) {
    // A page selects its first entry when built: the game page lists its back entry first here, so that the
    // language entry is selected only on purpose.
    std::vector<fixture::MenuRecipe> layout = fixture::OptionsMenuRecipe();
    for (fixture::MenuRecipe& page : layout) {
        // With the page in its usual order the language entry would be first, and the check for
        // key 27 would pass even if back had selected nothing.
        if (page.name == "game") std::reverse(page.items.begin(), page.items.end());
    }
    // Overwrites the layout from SetUp. This has to happen before Open, which loads the file.
    m_folder->Write(OptionsMenu::kLayoutPath, fixture::WriteMenuLayout(layout));
    struct Case {
        std::vector<int32_t> path;  // keys chosen from the main page
        int32_t state;
        int32_t selected;           // after back
    };
    // A path of two keys returns to a page below the main one, while the single key 6 returns to
    // the main page itself.
    const Case cases[] = {
        {{5, 13}, OptionsMenu::kState_PageControlsEdit, 13},
        {{5, 14}, OptionsMenu::kState_PageSubweaponsEdit, 14},
        {{4, 27}, OptionsMenu::kState_PageLanguage, 27},
        {{7, 32}, OptionsMenu::kState_PageResolution, 32},
        {{6}, OptionsMenu::kState_PageAudio, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        OptionsMenu& options = Open(false);
        for (int32_t key : c.path) Choose(key);
        ASSERT_EQ(options.GetState(), c.state);
        Press(kB);
        EXPECT_EQ(Selected(), c.selected);
        m_options.reset();
    }
    // The controller bindings refuse without a connected controller (sound 253).
    OptionsMenu& options = Open(false);
    Choose(5);
    qzSoundRecorder sounds;
    Choose(12);
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageControls);
    EXPECT_EQ(sounds.Count(OptionsMenu::kSound_Refused), 1);
    // Any connected slot is enough: slot 3 is used here although the presses come from slot 0.
    m_input->GetDevice()->m_connected[3] = 1;
    // The refused attempt left key 12 selected, so accept alone tries it again.
    Press(kA);
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageControlsEdit);
    Press(kB);
    EXPECT_EQ(Selected(), 12);
    EXPECT_TRUE(HUD::s_hudRefresh) << "the binding page tells the HUD";
    m_input->GetDevice()->m_connected[3] = 0;
}

// What the main page offers depends on both the flag given to Open and the current world state, so
// the test varies the two.
TEST_F(OptionsMenuTest, TheMainPageKeepsTheDataEntryOnlyOnTheTitleAndClosesAsItWasOpened) {
    // Pause menu: no items 8 and 9; back, key 3 and start close at once.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        // A state other than the title stands for a running game.
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        OptionsMenu& options = Open(false, 0);
        EXPECT_EQ(options.m_pMenu->FindItem(8), nullptr);
        EXPECT_EQ(options.m_pMenu->FindItem(9), nullptr);
        if (how == 0) Press(kB);
        if (how == 1) Choose(3);
        if (how == 2) Press(kStart);
        // Closed already within the frames of the press: opened from the pause menu, the overlay
        // has no closing animation to wait for.
        EXPECT_EQ(options.GetState(), OptionsMenu::kState_Closed);
        m_options.reset();
    }
    // The battle setup's title screen: the data entry goes too.
    qzWorldManager::s_currentState = GAMESTATE_BATTLE_SETUP;
    Open(true);
    // Sixty frames, one second, are the limit, so an opening that never ends cannot hang the test.
    for (int i = 0; i < 60 && m_options->GetState() == OptionsMenu::kState_Opening; ++i) Frame({});
    // The flag says title but the world state is the battle setup, which is enough to drop the
    // entry.
    EXPECT_EQ(m_options->m_pMenu->FindItem(9), nullptr);
    m_options.reset();

    // The title: item 9 moves 1.6 up into the gap of item 8; back closes through Closing.
    qzWorldManager::s_currentState = GAMESTATE_MENU_TITLE;
    OptionsMenu& options = Open(true);
    EXPECT_NE(options.m_pFrame, nullptr) << "the opening runs the base layout's frame";
    for (int i = 0; i < 60 && options.GetState() == OptionsMenu::kState_Opening; ++i) Frame({});
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageMain);
    ASSERT_NE(options.m_pMenu->FindItem(9), nullptr);
    EXPECT_EQ(options.m_pMenu->FindItem(8), nullptr);
    // Item 9 is the 6th entry of the kit's page (60 - 16 x 5 pixels).
    EXPECT_FLOAT_EQ(options.m_pMenu->FindItem(9)->GetTransform()->m_position.y, (60.0f - 80.0f) * 0.1f + 1.6f);
    // By the layout alone the entry would stand at -2.0; moving it up by 1.6 puts it at -0.4.
    // Start then accepts the selected entry, while in the pause menu the same button closed the
    // overlay.
    Press(kStart);
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageGame) << "on the title start accepts";
    Press(kB);
    Press(kB);
    // The first back returns to the main page and the second starts the closing. That takes some
    // frames, so at this point the test asks only that the main page was left.
    EXPECT_NE(options.GetState(), OptionsMenu::kState_PageMain);
    for (int i = 0; i < 60 && options.GetState() != OptionsMenu::kState_Closed; ++i) Frame({});
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_Closed);
}

// Follows the cursor's palette and pulse through the pages that change them, then watches the
// frame close at single-frame steps.
TEST_F(OptionsMenuTest, TheDataPageTurnsTheCursorRedBindingModesStopItsPulseAndTheTitleFrameFoldsShut) {
    qzWorldManager::s_currentState = GAMESTATE_MENU_TITLE;
    OptionsMenu& options = Open(true);
    for (int i = 0; i < 60 && options.GetState() != OptionsMenu::kState_PageMain; ++i) Frame({});
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageMain);
    Choose(9);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageData);
    EXPECT_EQ(options.m_pCursor->GetPaletteIndex(), CornerCursor::kPaletteRed);
    Press(kB);
    EXPECT_EQ(options.m_pCursor->GetPaletteIndex(), CornerCursor::kPaletteDefault) << "back to the default on leaving";

    Choose(5);
    Choose(13);
    Choose(20);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageBindMode1);
    EXPECT_FALSE(options.m_pCursor->m_pulseRunning);
    // The state is requested directly instead of being reached by a button, and it takes effect in
    // the next frame.
    options.m_stateMachine.RequestState(OptionsMenu::kState_PageControlsEdit);
    Frame({});
    EXPECT_TRUE(options.m_pCursor->m_pulseRunning);
    // Two steps back: from the binding page to the controls page, then to the main page.
    Press(kB);
    Press(kB);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageMain);

    // Back on the main page: the frame's rows fold back one step of 1/30 s at a time before the menu is closed.
    Frame({kB});
    Frame({});
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_Closing);
    for (int i = 0; i < 3; ++i) Frame({});
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_Closing);
    EXPECT_TRUE(options.m_pFrame->IsAnimating());
    // The limit is 120 frames, two seconds, for the whole fold.
    for (int i = 0; i < 120 && options.GetState() != OptionsMenu::kState_Closed; ++i) Frame({});
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_Closed);
}

// Tries the hold twice, first released too early and then held to the end, and follows the restart
// request that comes after it.
TEST_F(OptionsMenuTest, HoldingSelectFor2Point4SecondsDeletesEverythingAndRestartsAtTheSplash) {
    qzWorldManager::s_currentState = GAMESTATE_MENU_TITLE;
    OptionsMenu& options = Open(true);
    for (int i = 0; i < 60 && options.GetState() != OptionsMenu::kState_PageMain; ++i) Frame({});
    Choose(9);
    Choose(42);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageDataHold);
    ASSERT_NE(options.m_pHoldGauge, nullptr);

    // Released early: the gauge empties and the hold sound stops; the page stays.
    for (int i = 0; i < 60; ++i) Frame({kSelect});
    EXPECT_GT(options.m_pHoldGauge->GetFill(), 0.3f);
    EXPECT_TRUE(options.m_soundEmitter.IsPlaying(OptionsMenu::kSound_Hold));
    // A single frame without the button is enough to lose all progress.
    Frame({});
    EXPECT_EQ(options.m_pHoldGauge->GetFill(), 0.0f);
    EXPECT_FALSE(options.m_soundEmitter.IsPlaying(OptionsMenu::kSound_Hold));
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageDataHold);
    // Back works there although the page refuses all other input.
    Press(kB);
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageMain);
    // The gauge belongs to the hold page and is gone with it; choosing 42 again has to start from
    // a new one.
    EXPECT_EQ(options.m_pHoldGauge, nullptr);
    Choose(9);
    Choose(42);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageDataHold);

    // Settings, one save slot and two device values are moved away from their defaults first;
    // otherwise the reset checked below could not be told from doing nothing.
    SaveData::GetGlobalBlock().uScreenEffectType = 1;
    SaveData::GetFileData().slots[3].uPlayerMoney = 500;
    m_device->SetGamma(0.8f);
    m_device->SetScreenSizeMultiplier(0.9f);
    qzSoundRecorder sounds;
    int frames = 0;
    // Stops at 300 frames, five seconds, in case the deletion never comes. The count it leaves is
    // checked next.
    while (options.GetState() == OptionsMenu::kState_PageDataHold && frames < 300) {
        Frame({kSelect});
        ++frames;
    }
    // 2.4 s of 1/60 s frames: the 145th held frame (the first frame's hold time is one step).
    EXPECT_NEAR(frames, 145, 1);
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageDataDeleted);
    EXPECT_EQ(SaveData::GetGlobalBlock().uScreenEffectType, 0u);
    EXPECT_EQ(SaveData::GetFileData().slots[3].uPlayerMoney, 0u);
    EXPECT_EQ(m_device->GetGamma(), 0.5f);
    EXPECT_EQ(m_device->GetScreenSizeMultiplier(), 1.0f);
    EXPECT_EQ(sounds.Count(OptionsMenu::kSound_Deleted), 1);
    // The restart waits a full second after the deletion. Sixty frames must leave no request, and
    // the two after them must bring it.
    for (int i = 0; i < 60; ++i) Frame({});
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "not before 1.0 s";
    Frame({});
    Frame({});
    ASSERT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_SPLASH);
    ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetType(), 5);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In]->GetType(), 6);
}

// Feeds the device lists of display modes and reads the page's order from its links, so rows that
// exist but are not linked do not count.
TEST_F(OptionsMenuTest, TheResolutionPageListsThePresetsAndTheDisplaysOwnSize) {
    struct Case {
        int32_t largest[2];
        std::vector<int32_t> rows;  // keys top to bottom
        int32_t native;
    };
    // 1920 x 1080 is also a preset, so row 1002 serves as the native one and no extra row appears.
    // 2560 x 1440 matches no preset and gets row 1000 above the others.
    const Case cases[] = {
        {{1920, 1080}, {1002, 1003, 1004, 1005, 1006}, 1002},
        {{2560, 1440}, {1000, 1002, 1003, 1004, 1005, 1006}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest[0]);
        // Later modes of the same area do not replace the first.
        const int32_t modes[4][2] = {{1280, 720}, {c.largest[0], c.largest[1]}, {c.largest[1], c.largest[0]}, {800, 600}};
        // The swapped mode ties on purpose: 1920 x 1080 and 1080 x 1920 both cover 2,073,600
        // pixels, and the first one listed must win.
        m_device->SetDisplayModes(modes, 4);
        OptionsMenu& options = Open(false);
        Choose(7);
        Choose(32);
        ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageResolution);
        std::vector<int32_t> order;
        // Key 36 is where the walk enters and leaves the ring, so it is not in the list. Following
        // the down links from it gives the rows from top to bottom, and eight steps limit a broken
        // ring.
        int32_t key = 36;
        for (int i = 0; i < 8; ++i) {
            key = options.m_pMenu->FindAction(key)->GetLink(kMenuInput_Down);
            if (key == 36) break;
            order.push_back(key);
        }
        EXPECT_EQ(order, c.rows);
        for (int32_t row : c.rows) {
            auto* resolution = static_cast<ResolutionOption*>(Row(row));
            // Compares both ways, so the expected row must be native and each of the others must
            // not be.
            EXPECT_EQ(resolution->m_mode == ResolutionOption::kMode_Native, row == c.native) << row;
        }
        // The line has an action but no link downwards, which keeps it out of the ring walked
        // above.
        EXPECT_EQ(options.m_pMenu->FindAction(1001)->GetLink(kMenuInput_Down), 0) << "the current-size line";
        m_options.reset();
    }
    // Accept applies a row's size; the native row first makes a window borderless.
    const int32_t modes[1][2] = {{1920, 1080}};
    m_device->SetDisplayModes(modes, 1);
    OptionsMenu& options = Open(false);
    Choose(7);
    Choose(32);
    Choose(1004);
    // Row 1004 is the 1280 x 720 preset. Applying it resizes the window but leaves the window mode
    // alone.
    EXPECT_EQ(m_device->GetWindowWidth(), 1280);
    EXPECT_EQ(m_device->GetWindowHeight(), 720);
    EXPECT_EQ(m_device->GetWindowMode(), qzRenderDevice::kWindowMode_Window);
    Frame({});
    EXPECT_EQ(Row(1004)->GetLabel()->m_renderObject.m_colour, OptionItem::kWhite) << "the window's size";
    EXPECT_EQ(Row(1005)->GetLabel()->m_renderObject.m_colour, OptionItem::kGrey);
    Choose(1002);
    EXPECT_EQ(m_device->GetWindowMode(), qzRenderDevice::kWindowMode_FakeFullscreen);
    EXPECT_EQ(options.GetState(), OptionsMenu::kState_PageResolution) << "accept applies, it does not leave";
}

// Opens the page with nine and then with seven languages and compares the heights of the first two
// rows. In between, choosing a language must change the platform, the save block and the page's
// own text.
TEST_F(OptionsMenuTest, ManyLanguagesPackTheRowsAndAChangeRebuildsThePageInIt) {
    OptionsMenu& options = Open(false);
    Choose(4);
    Choose(27);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageLanguage);
    EXPECT_FLOAT_EQ(Row(1000)->m_pTransform->m_position.y, 3.0f) << "nine languages";
    // Rows are 1.2 apart here, so the ninth ends at 3.0 - 8 x 1.2 = -6.6. At the usual 1.6 from
    // 2.6 it would end at -10.2.
    EXPECT_FLOAT_EQ(Row(1001)->m_pTransform->m_position.y, 1.8f);
    EXPECT_EQ(Text(Row(1001)->GetLabel()), "language_french");
    Choose(1001);
    // The choice goes to the running platform and to the save block at once; the rebuilt page is
    // looked at one frame later.
    EXPECT_EQ(qzPlatform::Get().GetLanguage(), uint32_t(kLanguage_French));
    EXPECT_EQ(SaveData::GetGlobalBlock().sLanguage, kLanguage_French);
    Frame({});
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageLanguage);
    EXPECT_EQ(Selected(), 1001) << "the new language selected";
    EXPECT_EQ(Text(Row(1001)->GetLabel()), "FR:language_french");
    EXPECT_EQ(Row(1001)->GetLabel()->m_renderObject.m_colour, OptionItem::kWhite);
    EXPECT_EQ(Row(1000)->GetLabel()->m_renderObject.m_colour, OptionItem::kGrey);
    m_options.reset();

    // Seven languages: the layout's base height and 1.6 apart.
    qzPlatform::Get().SetLanguage(kLanguage_English);
    // The languages are withdrawn before Open, so the page is built from the shorter list.
    qzPlatform::Get().SetLanguageOffered(kLanguage_JapaneseKana, false);
    qzPlatform::Get().SetLanguageOffered(kLanguage_BrazilianPortuguese, false);
    Open(false);
    Choose(4);
    Choose(27);
    EXPECT_FLOAT_EQ(Row(1000)->m_pTransform->m_position.y, 2.6f);
    EXPECT_FLOAT_EQ(Row(1001)->m_pTransform->m_position.y, 1.0f);
    // Seven rows numbered in a line would use keys 1000 to 1006. The missing 1006 shows that a key
    // follows its language and not its place on the page.
    EXPECT_EQ(Row(1006), nullptr);
}

// Starts with volumes that differ from the default and with the music scene paused, so each effect
// of the page can be seen.
TEST_F(OptionsMenuTest, TheAudioPageSlidersAndDefaultsSetTheSceneVolumes) {
    SaveData::GetGlobalBlock().fVolumeSfx = 0.2f;
    SaveData::GetGlobalBlock().fVolumeMusic = 0.9f;
    // Scene 2 carries the music; pausing it here stands for the game having been paused before the
    // menu opened.
    qzSoundManager::Get().GetScene(2)->SetPaused(true);
    OptionsMenu& options = Open(false);
    Choose(6);
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageAudio);
    EXPECT_FALSE(qzSoundManager::Get().GetScene(2)->IsPaused()) << "the paused music sounds while on the page";
    Choose(OptionsMenu::kDefaultVolumesKey);
    EXPECT_EQ(SaveData::GetGlobalBlock().fVolumeSfx, 0.5f);
    EXPECT_EQ(SaveData::GetGlobalBlock().fVolumeMusic, 0.5f);
    // The saved numbers alone would not prove anything audible, so the effective volume of the
    // effects scene (0) and the music scene (2) is read too.
    EXPECT_FLOAT_EQ(qzSoundManager::Get().GetScene(0)->GetEffectiveVolume(), 0.5f);
    EXPECT_FLOAT_EQ(qzSoundManager::Get().GetScene(2)->GetEffectiveVolume(), 0.5f);
    Press(kB);
    EXPECT_TRUE(qzSoundManager::Get().GetScene(2)->IsPaused()) << "paused again on leaving";
}

// Adds one item with an already used key to two pages and expects a log message, no second row
// with that key, and a ring that skips it.
TEST_F(OptionsMenuTest, ALayoutItemHoldingARowsKeyLeavesThatRowOutAndTheRestLinked) {
    // Damaged layout: the video page holds a text of key 1001 (the fullscreen row's), the audio page one of the
    // sound slider's key.
    const int32_t sfx = static_cast<int32_t>(qzHashString("SFX"));
    std::vector<fixture::MenuRecipe> layout = fixture::OptionsMenuRecipe();
    for (fixture::MenuRecipe& page : layout) {
        fixture::MenuItemRecipe clash;
        clash.name = "clash";
        clash.text = "options_back";
        if (page.name == "video") clash.key = 1001;
        if (page.name == "audio") clash.key = sfx;
        // The key is still 0 on the other pages, so they get no extra item.
        if (clash.key != 0) page.items.push_back(clash);
    }
    m_folder->Write(OptionsMenu::kLayoutPath, fixture::WriteMenuLayout(layout));
    // Capturing covers the opening and the step into the video page, so the message is caught
    // whichever of them logs it.
    qzLogCapture::Start();
    OptionsMenu& options = Open(false);
    Choose(7);
    std::string log = qzLogCapture::Stop();
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageVideo);
    EXPECT_NE(log.find("menus/options.mnb: page \"video\" already holds key 1001"), std::string::npos) << log;
    EXPECT_EQ(Row(1001), nullptr) << "the layout's item keeps the key";
    // The monitor row follows the border row in the ring.
    MoveTo(1000);
    Press(kDown);
    // The ring runs from 1000 straight to 1002, so the missing row leaves no dead link.
    EXPECT_EQ(Selected(), 1002);

    Press(kB);
    qzLogCapture::Start();
    Choose(6);
    log = qzLogCapture::Stop();
    ASSERT_EQ(options.GetState(), OptionsMenu::kState_PageAudio);
    EXPECT_NE(log.find("already holds key " + std::to_string(sfx)), std::string::npos) << log;
    // The defaults row sets the volumes without the slider it was given.
    SaveData::GetGlobalBlock().fVolumeSfx = 0.9f;
    // The volume was moved to 0.9 first, so the 0.5 below can come only from this row.
    Choose(OptionsMenu::kDefaultVolumesKey);
    EXPECT_EQ(SaveData::GetGlobalBlock().fVolumeSfx, 0.5f);
}

}  // namespace options_menu_test
