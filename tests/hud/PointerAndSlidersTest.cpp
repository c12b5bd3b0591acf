// Pointer regions and the sliders: the scroll bar's knob and the options menu's volume rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/InterfaceRig.h"
#include "hud/PointerRegion.h"
#include "hud/SliderAction.h"
#include "hud/SliderWidget.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "save/SaveData.h"

namespace pointer_and_sliders_test {
// Writes the region's callbacks into one string in the order they arrive, so "P7 R8 " means a
// press of 7 followed by a release of 8.
struct Calls : PointerListener {
    void OnPress(int32_t id) override { log += "P" + std::to_string(id) + " "; }
    void OnRelease(int32_t id) override { log += "R" + std::to_string(id) + " "; }
    // Hands over the log and empties it, so the next comparison covers only the calls made since.
    std::string Take() {
        std::string out = log;
        log.clear();
        return out;
    }
    std::string log;
};

// The volumes live in the global save block, which outlasts a test, so both are kept and restored
// around it.
class PointerAndSlidersTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedVolumes[0] = SaveData::GetGlobalBlock().fVolumeSfx;
        m_savedVolumes[1] = SaveData::GetGlobalBlock().fVolumeMusic;
    }
    void TearDown() override {
        SaveData::GetGlobalBlock().fVolumeSfx = m_savedVolumes[0];
        SaveData::GetGlobalBlock().fVolumeMusic = m_savedVolumes[1];
        InterfaceRig::TearDown();
    }
    float m_savedVolumes[2] = {};
    qzMenuImplementor m_screen;
};

TEST_F(PointerAndSlidersTest, AHoldRectangleFiresEveryFrameAndReleasesOnce) {
    Calls calls;
    PointerRegion region;
    region.m_listener = &calls;
    // Both end exactly where the pointer is: (0.25 x 20, 0.25 x 12) = (5, 3).
    region.AddRect(7, 1.0f, 1.5f, 9.0f, 4.0f, 1.5f, 0.0f, true);
    // The edges follow from centre plus half size: 1 + 4 = 5 and 1.5 + 1.5 = 3 for rectangle 7, 3
    // + 2 = 5 and 2 + 1 = 3 for rectangle 8. A pointer exactly on an edge must count as inside.
    region.AddRect(8, 3.0f, 2.0f, 0.0f, 2.0f, 1.0f, 0.0f, false);
    // Rectangle 7 was given a depth of 9, yet its stored centre lies at 0, the same depth as the
    // pointer.
    EXPECT_FLOAT_EQ(region.GetRects()[0].box.m_centre.z, 0.0f);
    struct Frame {
        bool down;
        float x, y;  // normalised
        const char* calls;
    };
    // Rectangle 7 is a hold rectangle and repeats its press while the pointer stays, whereas 8
    // fires once and releases on the next frame although the button is still down. In frame 6 the
    // pointer enters with the button already down: 7 fires, 8 does not, as it needs a new press.
    // In frame 7 the pointer moves to 0.3 x 20 = 6, outside, which releases 7 just as lifting
    // would.
    const Frame frames[] = {
        {true, 0.25f, 0.25f, "P7 P8 "}, {true, 0.25f, 0.25f, "P7 R8 "}, {true, 0.25f, 0.25f, "P7 "},
        {false, 0.25f, 0.25f, "R7 "},   {false, 0.25f, 0.25f, ""},       {true, 0.5f, 0.25f, ""},
        {true, 0.25f, 0.25f, "P7 "},    {true, 0.3f, 0.25f, "R7 "},     {false, 0.3f, 0.25f, ""},
    };
    int n = 0;
    for (const Frame& f : frames) {
        m_input->GetDevice()->m_pointers[0][0] = qzVec3(f.x, f.y, 0.0f);
        Input(f.down ? std::initializer_list<int>{kPointerButton} : std::initializer_list<int>{});
        region.Update(kStep);
        EXPECT_EQ(calls.Take(), f.calls) << "frame " << n;
        ++n;
    }
    // The last frame had the button up, so without this flag the coming press would fire both
    // rectangles.
    region.m_waitForRelease = true;
    m_input->GetDevice()->m_pointers[0][0] = qzVec3(0.25f, 0.25f, 0.0f);
    Input({kPointerButton});
    region.Update(kStep);
    EXPECT_EQ(calls.Take(), "") << "waits for the press to end";
}

TEST_F(PointerAndSlidersTest, ScrollBarHidesWholeAndTheSoundTestsLiesAlongX) {
    qzEnv env;
    SliderWidget slider(&env, nullptr, 8.0f);
    qzVec3 offset;
    // A quarter turn in radians: the ordinary scroll bar stands upright, while the one made by
    // CreateAlt below is not rotated.
    EXPECT_FLOAT_EQ(slider.GetKnob()->m_rotation, 1.5707964f);
    // Hiding must reach the knob and the back pieces too, since these are separate components with
    // their own visibility.
    slider.SetVisible(false);
    EXPECT_FALSE(slider.GetKnob()->m_visible);
    EXPECT_FALSE(slider.GetBackPieces()[3]->m_visible);
    SliderWidget* across = SliderWidget::CreateAlt(&env, nullptr, 3.0f);
    across->GetBackPieces()[2]->LoadOffset(offset);
    // The back pieces of this kind are spread along x, with piece 2 lying 3.2 from the origin.
    EXPECT_FLOAT_EQ(offset.x, 3.2f);
    EXPECT_FLOAT_EQ(across->GetBackPieces()[2]->m_rotation, 0.0f);
    delete across;
}

TEST_F(PointerAndSlidersTest, VolumeRowStepsEveryTenthOfASecondAndAppliesTheVolume) {
    // Starts at the lower end, which puts the knob at its leftmost place and leaves the whole
    // range for the steps to the right.
    SaveData::GetGlobalBlock().fVolumeSfx = 0.0f;
    qzMenuManager menu(&m_screen);
    menu.m_strings.Bind(InterfaceTables::kMenuStrings);
    SliderAction* row = new SliderAction(SliderAction::kKind_Sound, &menu, 3, 2.0f, 1.0f, 0.0f);
    menu.AddItem(row);
    // Selected directly, so that left and right go to this row without first moving through a
    // menu.
    menu.m_pSelection = row->GetAction();
    ASSERT_NE(row->GetLabel(), nullptr);
    EXPECT_EQ(std::string(row->GetLabel()->m_renderObject.GetText()), MenuText("audio_sound_volume"));
    menu.Update(kStep);
    // The knob's offset runs from 18.01 at value 0 to 22.61 at value 1, a travel of 4.6.
    EXPECT_FLOAT_EQ(row->GetKnob()->m_localOffset.x, 18.01f);
    // The row's own x of 2, the slider's offset of 18.01 and the piece's offset of 3.2 add up to
    // 23.21.
    EXPECT_FLOAT_EQ(row->GetBackPiece(2)->m_position.x, 2.0f + 18.01f + 3.2f);

    Input({kLeft});
    menu.Update(kStep);
    EXPECT_FLOAT_EQ(row->GetAction()->m_value, 0.0f) << "no further left at 0";
    // Eight frames without a button separate the two presses, so nothing of the left press enters
    // the timing of the right one.
    for (int i = 0; i < 8; ++i) {
        Input({});
        menu.Update(kStep);
    }
    m_sounds->Clear();
    // Held right: a step at once, none within the next 0.1 s, then one every 0.1 s: twenty to reach 1.
    Input({kRight});
    menu.Update(kStep);
    for (int i = 0; i < 5; ++i) {
        Input({kRight});
        menu.Update(kStep);
    }
    // Six frames held have made a single step of 0.05, the one taken at once.
    EXPECT_FLOAT_EQ(row->GetAction()->m_value, 0.05f);
    // Counts the step already made, so the loop has nineteen more to find.
    int steps = 1;
    // Twenty float steps of 0.05 land within a rounding of 1.
    for (int frame = 0; frame < 40 && row->GetAction()->m_value < 0.9999f; ++frame) {
        const float before = row->GetAction()->m_value;
        Input({kRight});
        // Each frame lasts exactly one repeat interval and must therefore bring one step. The
        // limit of 40 frames ends the loop even if the value stops moving.
        menu.Update(0.1f);
        steps += row->GetAction()->m_value != before;
        EXPECT_NE(row->GetAction()->m_value, before) << "a step every 0.1 s, frame " << frame;
    }
    EXPECT_EQ(steps, 20);
    menu.Update(kStep);
    // Twenty samples for twenty steps: the frames that only wait for the repeat play nothing.
    EXPECT_EQ(m_sounds->Count(SliderAction::kSampleSound), 20) << "one sample a step";
    EXPECT_EQ(m_sounds->Plays().back(), (qzSoundRecorder::Play{1, 304}));
    EXPECT_NEAR(row->GetKnob()->m_localOffset.x, 22.61f, 1e-5f);
    const float volume = SaveData::GetGlobalBlock().fVolumeSfx;
    EXPECT_NEAR(volume, 1.0f, 1e-6f);
    qzSoundManager& sound = qzSoundManager::Get();
    // The sound volume governs scenes 0 and 1; scene 2 belongs to the music and stays at 1.
    EXPECT_FLOAT_EQ(sound.GetScene(0)->GetEffectiveVolume(), volume);
    EXPECT_FLOAT_EQ(sound.GetScene(1)->GetEffectiveVolume(), volume);
    EXPECT_FLOAT_EQ(sound.GetScene(2)->GetEffectiveVolume(), 1.0f) << "the music keeps its volume";

    SaveData::GetGlobalBlock().fVolumeSfx = 0.25f;
    // Works in the other direction: it takes the volume from the save block and brings both the
    // row's value and the sound scenes into line with it.
    row->ApplyVolume();
    EXPECT_FLOAT_EQ(row->GetAction()->m_value, 0.25f);
    EXPECT_FLOAT_EQ(sound.GetScene(1)->GetEffectiveVolume(), 0.25f);
}
}  // namespace pointer_and_sliders_test
