/*
 * Exercises a controller's action queries, binding edits and button timing by writing raw button
 * values and calling the controller's own Update once per frame. Bind builds a map image and
 * attaches it, and queries by index or name then judge the action's slots against the current
 * state. The bindings inside one slot form a chord and must all be down, while the slots of an
 * action are alternatives. Key bindings take another path, through the keyboard's static raw state
 * and a hook that can give the keyboard to the console. The map is read and edited in place, so
 * its bytes have to live as long as it is bound.
 */
#include "qzController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fixture/qzInputWriter.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"

namespace qz_controller_test {

namespace {
using fixture::InputActionRecipe;
using fixture::kKey;
using fixture::kPad;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kButtonX = 6;
constexpr int kButtonY = 4;
constexpr int kKeyA = 44;

// An input map image of the given actions, fixed up in place.
struct MapImage {
    explicit MapImage(const std::vector<InputActionRecipe>& actions) : bytes(fixture::WriteInputMap(actions)) {
        map = qzInputMap::FixUp(bytes.data(), bytes.size(), "test map");
    }
    fixture::Bytes bytes;
    // Points into bytes, so it is valid only as long as they are, and a copy of this struct would
    // still point at the original's bytes.
    qzInputMap* map;
};

// A controller on channel 0 of a live input manager whose device values the test writes by hand.
class ControllerTest : public ::testing::Test {
protected:
    void Bind(const std::vector<InputActionRecipe>& actions) {
        // This frees the previous image, so the controller must not be queried until the next line
        // has bound the new one.
        m_image = std::make_unique<MapImage>(actions);
        m_pad->BindActions(m_image->map);
    }
    // One frame with these pad buttons down on channel `channel`.
    void Frame(std::initializer_list<int> buttons, int channel = 0) {
        // The channel only chooses whose raw values are written; the controller updated below is
        // m_pad in either case.
        float* values = m_input.GetDevice()->m_buttonValues[channel];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_pad->Update(kStep);
    }

    qzInput m_input;
    qzController* m_pad = m_input.GetController(0);
    std::unique_ptr<MapImage> m_image;
};
}  // namespace

TEST_F(ControllerTest, ChordFiresOnTheFrameOfItsLastButtonOnly) {
    Bind({{"fly", {{{kPad, kButtonX}, {kPad, kButtonY}}}}});
    const int32_t fly = m_pad->GetActionIndex("fly");
    ASSERT_EQ(fly, 0);

    Frame({kButtonX});
    EXPECT_EQ(m_pad->GetActionValue(fly), 0.0f) << "half a chord";
    Frame({kButtonX, kButtonY});
    EXPECT_EQ(m_pad->GetActionValue(fly), 1.0f) << "the frame the last button goes down";
    // X has been down for one step and Y for 0, so the shorter time is 0 on this frame. The press
    // is reported as 1 instead, and the time itself follows from the next frame on.
    EXPECT_EQ(m_pad->GetActionHeldByName("fly"), 1.0f);
    Frame({kButtonX, kButtonY});
    EXPECT_EQ(m_pad->GetActionValue(fly), 0.0f) << "merely held";
    EXPECT_FLOAT_EQ(m_pad->GetActionHeldByName("fly"), kStep) << "the shorter of the two down times";
    Frame({kButtonX, kButtonY});
    EXPECT_FLOAT_EQ(m_pad->GetActionHeldByName("fly"), 2.0f * kStep);
    EXPECT_EQ(m_pad->WasActionReleased(fly), 0.0f);

    // Both go up together: released on that frame, then nothing.
    Frame({});
    EXPECT_EQ(m_pad->WasActionReleased(fly), 1.0f);
    EXPECT_EQ(m_pad->GetActionHeldByName("fly"), 0.0f);
    Frame({});
    EXPECT_EQ(m_pad->WasActionReleased(fly), 0.0f);

    // One goes up while the other stays down: released too.
    Frame({kButtonX, kButtonY});
    Frame({kButtonX, kButtonY});
    // One button going up is enough to break the chord, even though X never moves.
    Frame({kButtonX});
    EXPECT_EQ(m_pad->WasActionReleased(fly), 1.0f);
}

// The action array may start at any offset past the header.
TEST_F(ControllerTest, ActionsAtAnyOffsetReadTheirBindings) {
    std::vector<fixture::Bytes> images;  // the controller reads the bound image in place
    // Room for all four up front keeps the earlier images where they are when another is added.
    images.reserve(4);
    for (uint32_t gap : {1u, 2u, 3u, 4u}) {
        fixture::Bytes& bytes =
            images.emplace_back(fixture::WriteInputMap({{"up", {}}, {"fly", {{{kPad, kButtonX}}, {{kKey, kKeyA}}}}}, gap));
        qzInputMap* map = qzInputMap::FixUp(bytes.data(), bytes.size(), "test map");
        ASSERT_NE(map, nullptr) << "gap " << gap;
        m_pad->BindActions(map);
        EXPECT_EQ(m_pad->GetActionIndex("fly"), 1) << "gap " << gap;
        EXPECT_EQ(m_pad->GetBinding("fly", false, 0), kButtonX) << "gap " << gap;
        EXPECT_EQ(m_pad->GetBinding("fly", true, 0), kKeyA) << "gap " << gap;
        Frame({kButtonX});
        EXPECT_EQ(m_pad->GetActionValue(1), 1.0f) << "gap " << gap;
        // Lets X go up again; otherwise the next gap would see it as held, and the value would be
        // 0.
        Frame({});
    }
}

TEST_F(ControllerTest, KeyBindingsNeedTheKeyboard) {
    Bind({{"buttonA", {{{kKey, kKeyA}}}}});
    qzKeyboard* keyboard = m_input.GetKeyboard();
    qzKeyboard::s_rawState[kKeyA] = 1.0f;
    // The raw state is seen by queries only after the keyboard's own update.
    keyboard->Update(kStep);
    EXPECT_EQ(m_pad->GetActionValueByName("buttonA"), 1.0f);
    m_pad->m_keyboard = nullptr;
    EXPECT_EQ(m_pad->GetActionValueByName("buttonA"), 0.0f);
    EXPECT_EQ(m_pad->GetKeyValue(kKeyA), 0.0f);

    m_pad->m_keyboard = keyboard;
    static bool s_console;
    // No further update runs below, so the key still counts as newly pressed and only the hook
    // changes the answers.
    s_console = true;
    const auto savedHook = qzInput::s_hooks.m_consoleHasKeyboard;
    qzInput::s_hooks.m_consoleHasKeyboard = [] { return s_console; };
    EXPECT_EQ(m_pad->GetActionValueByName("buttonA"), 0.0f) << "the console holds the keyboard";
    EXPECT_FALSE(m_pad->IsAnyKeyDown());
    s_console = false;
    EXPECT_EQ(m_pad->GetActionValueByName("buttonA"), 1.0f);
    EXPECT_EQ(m_pad->GetActionValueByName("missing"), 0.0f);
    EXPECT_EQ(m_pad->GetActionIndex("missing"), -1);
    // The hooks are shared across the process, so the earlier one is put back for the tests that
    // follow.
    qzInput::s_hooks.m_consoleHasKeyboard = savedHook;
}

TEST_F(ControllerTest, OutOfRangeBindingsNeitherSatisfyNorSpoilAChord) {
    // Pad code 40 lies outside the table and is ignored, so button 5 alone completes the first
    // slot. The other two slots hold nothing but ignored bindings: a key past the table and an
    // unknown device type.
    Bind({{"buttonA", {{{kPad, 40}, {kPad, 5}}, {{kKey, 200}}, {{7, 1}}}}});
    Frame({5});
    EXPECT_EQ(m_pad->GetActionValueByName("buttonA"), 1.0f);
    Frame({});
    // The first idle frame still carries the release of button 5; the second has nothing left of
    // it.
    Frame({});
    EXPECT_FALSE(m_pad->IsAnyActionDown()) << "a slot of ignored bindings never qualifies";
}

TEST_F(ControllerTest, SetBindingEditsTheFirstBindingOfASlot) {
    struct Case {
        const char* what;
        std::vector<fixture::InputSlotRecipe> slots;
        bool keyboard;
        uint32_t code;
        // Counts from 0 among the slots of the chosen device only.
        int32_t n;
        std::vector<fixture::InputBindingRecipe> firsts;  // each slot's first binding afterwards
    };
    // In the case of the later slot, pad slots 0, 1 and 3 hold 5, 6 and 7. Slot 0 becomes 4, the
    // last pad slot's 7 moves into slot 1 and replaces 6, and slot 3 ends up empty. In the last
    // case all six slots hold keys, so a pad code finds neither a slot of its own device nor a
    // free one. Codes 132 for keys and 32 for the pad are past their tables and clear the slot.
    const Case cases[] = {
        {"d-pad left brings the stick left", {}, false, 2, 0, {{kPad, 2}, {kPad, 19}, {0, 0}}},
        {"a face button brings nothing", {}, false, 5, 0, {{kPad, 5}, {0, 0}}},
        {"a key past the table clears the slot", {{{kKey, 3}}}, true, 132, 0, {{0, 0}, {0, 0}}},
        {"a pad code past the table clears it", {{{kPad, 3}}}, false, 32, 0, {{0, 0}}},
        {"the second key slot, passing the pad", {{{kKey, 3}}, {{kPad, 5}}, {{kKey, 6}}}, true, 9, 1,
         {{kKey, 3}, {kPad, 5}, {kKey, 9}, {0, 0}}},
        {"a later slot of the same device moves up the last one",
         {{{kPad, 5}}, {{kPad, 6}}, {{kKey, 3}}, {{kPad, 7}}}, false, 4, 0,
         {{kPad, 4}, {kPad, 7}, {kKey, 3}, {0, 0}}},
        {"no n-th slot: unchanged", {{{kKey, 3}}, {{kKey, 4}}, {{kKey, 5}}, {{kKey, 6}}, {{kKey, 7}}, {{kKey, 8}}},
         false, 5, 0, {{kKey, 3}, {kKey, 4}, {kKey, 5}, {kKey, 6}, {kKey, 7}, {kKey, 8}}},
    };
    for (const Case& c : cases) {
        Bind({{"jump", c.slots}});
        m_pad->SetBinding("jump", c.keyboard, c.code, c.n);
        // An unknown name must leave the map alone; the checks below would show any change it
        // made.
        m_pad->SetBinding("missing", c.keyboard, c.code, c.n);
        const qzInputAction& action = m_image->map->GetActions()[0];
        for (size_t s = 0; s < c.firsts.size(); ++s) {
            EXPECT_EQ(action.m_slots[s][0].m_type, c.firsts[s].type) << c.what << ", slot " << s;
            // Type 0 marks an empty binding, whose code has no meaning and is not compared.
            if (c.firsts[s].type != 0) {
                EXPECT_EQ(action.m_slots[s][0].m_code, c.firsts[s].code) << c.what << ", slot " << s;
            }
        }
    }
}

TEST_F(ControllerTest, BindingsAreCountedAcrossSlotsPerDevice) {
    // Key 6 is the second key although it shares a slot with a pad button: the count runs through
    // the bindings of one device and passes over the other's.
    Bind({{"jump", {{{kKey, 3}}, {{kPad, 5}, {kKey, 6}}}}});
    EXPECT_EQ(m_pad->GetBinding("jump", true, 0), 3);
    EXPECT_EQ(m_pad->GetBinding("jump", true, 1), 6);
    EXPECT_EQ(m_pad->GetBinding("jump", false, 0), 5);
    EXPECT_EQ(m_pad->GetBinding("jump", false, 1), -1);
    EXPECT_EQ(m_pad->GetBinding("missing", true, 0), -1);
    EXPECT_TRUE(m_pad->UsesBinding(true, 6));
    EXPECT_FALSE(m_pad->UsesBinding(false, 6));

    // Cleared with an out-of-range code, then set again; the default map comes back from the file.
    m_pad->SetBinding("jump", true, 200, 0);
    // The cleared binding no longer counts, so key 6 moves up to position 0 until a new key is
    // set.
    EXPECT_EQ(m_pad->GetBinding("jump", true, 0), 6);
    m_pad->SetBinding("jump", true, 7, 0);
    EXPECT_EQ(m_pad->GetBinding("jump", true, 0), 7);
    m_pad->LoadInputMap();
    EXPECT_EQ(m_pad->GetActionIndex("jump"), -1);
    EXPECT_GE(m_pad->GetActionIndex("start"), 0);
    // The controller loaded this map itself and so owns it, unlike the image that the fixture
    // binds and keeps.
    EXPECT_EQ(m_pad->m_ownsInputMap, 1);
}

TEST_F(ControllerTest, ButtonEdgesAndTimes) {
    Frame({5});
    EXPECT_EQ(m_pad->m_fButtonDown[5], 1.0f);
    EXPECT_EQ(m_pad->m_inputKind, qzController::kInputKindPad);
    Frame({});
    // The down time was still 0 when the button came up, so one step is reported in place of 0.
    EXPECT_FLOAT_EQ(m_pad->m_fButtonUpTime[5], kStep) << "a one-frame press reports the last step";
    EXPECT_EQ(m_pad->m_fButtonDownTime[5], 0.0f);

    for (int frame = 0; frame < 3; ++frame) Frame({5});
    // The down time starts at 0 on the frame of the press, so three frames give two steps.
    EXPECT_FLOAT_EQ(m_pad->m_fButtonDownTime[5], 2.0f * kStep);
    // Starts at a value that is no button index, so the check below proves that the call wrote it.
    int32_t longest = -2;
    EXPECT_FLOAT_EQ(m_pad->GetLongestHeldButton(&longest), 2.0f * kStep);
    EXPECT_EQ(longest, 5);
    Frame({});
    EXPECT_FLOAT_EQ(m_pad->m_fButtonUpTime[5], 2.0f * kStep);

    // A button held across a disabled period gives no new press; one first pressed during it does.
    Frame({5});
    m_pad->m_inputEnabled = 0;
    Frame({5, 7});
    // While input is disabled the down time reads 0, even for a button that is physically held.
    EXPECT_EQ(m_pad->m_fButtonDownTime[5], 0.0f);
    m_pad->m_inputEnabled = 1;
    Frame({5, 7});
    EXPECT_EQ(m_pad->m_fButtonDown[5], 0.0f);
    EXPECT_EQ(m_pad->m_fButtonDown[7], 1.0f);
}

TEST(qzApplyStickDeadZone, ScalesPastTheDeadZone) {
    struct Case {
        qzVec3 raw, expected;
    };
    // The dead zone applies to the stick's length, not to each axis. The length is about 28284;
    // less 7849 and divided by 24918, which is 32767 - 7849, it is 0.820, and dividing by the root
    // of 2 leaves about 0.580 on each axis.
    const float diagonal = (sqrtf(2.0f) * 20000.0f - 7849.0f) / 24918.0f / sqrtf(2.0f);
    // A length of exactly 7849 still gives zero, and full deflection gives exactly 1 in either
    // direction.
    const Case cases[] = {
        {{7849.0f, 0.0f, 0.0f}, {}},
        {{0.0f, -7000.0f, 0.0f}, {}},
        {{32767.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {{0.0f, -32767.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {{20000.0f, 20000.0f, 0.0f}, {diagonal, diagonal, 0.0f}},
    };
    for (const Case& c : cases) {
        const qzVec3 out = qzApplyStickDeadZone(c.raw);
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f) << c.raw.x << ", " << c.raw.y;
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f) << c.raw.x << ", " << c.raw.y;
        EXPECT_EQ(out.z, 0.0f);
    }
}

}  // namespace qz_controller_test
