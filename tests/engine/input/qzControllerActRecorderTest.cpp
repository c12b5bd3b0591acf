/*
 * Drives a recorder attached to channel 0 with hand-written button values and checks both
 * directions: what it writes while recording and what the controller answers while it replays.
 * Each frame updates the controller first and the recorder second, and the queries are read after
 * both. Recordings enter through Replay, which packs records into the file layout and loads them,
 * and what the recorder holds comes back through Records and Describe. Time moves in steps of a
 * sixtieth of a second, so pass n of a replay loop plays the records stamped At(n).
 */
#include "qzControllerActRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "qzControllerDevicePC.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"
#include "support/qzLogCapture.h"

namespace {
using fixture::kKey;
using fixture::kPad;
using Record = fixture::RecordingRecordRecipe;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kPadA = 5;
constexpr int kPadB = 7;
constexpr int kKeyZ = 69;
constexpr int kKeyX = 67;
// A start record carries the action count of the map it was made with in its index field. A held
// record stands for an action that was already down when recording began.
constexpr uint16_t kPressed = 0, kReleased = 1, kHeld = 2, kStart = 3;

// Channel 0 of a live input manager with a two-action map, and a recorder attached to it.
class RecorderTest : public ::testing::Test {
protected:
    // The order here fixes the action indices used in the records: buttonA is 0 and buttonB is 1.
    // Pad button and key sit in separate slots, so either one alone triggers the action.
    RecorderTest() : m_mapBytes(fixture::WriteInputMap({{"buttonA", {{{kPad, kPadA}}, {{kKey, kKeyZ}}}},
                                                         {"buttonB", {{{kPad, kPadB}}, {{kKey, kKeyX}}}}})) {
        m_pad->BindActions(qzInputMap::FixUp(m_mapBytes.data(), m_mapBytes.size(), "test map"));
        m_recorder.Attach(m_pad);
    }

    // One frame with these pad buttons down: the input update, then the recorder, as the main loop runs them.
    void Frame(const std::vector<int>& buttons) {
        // Only the controller is updated, not m_input, so no device poll overwrites the values
        // written here.
        float* values = m_input.GetDevice()->m_buttonValues[0];
        // Clearing first means that a button missing from the list counts as released this frame.
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_pad->Update(kStep);
        m_recorder.Update(kStep);
    }
    // The three queries of both actions, as text, for one frame.
    std::string Observe() const {
        // Each action gives value/held/released. "1/0/0 " is the frame of a press, because the
        // down time is still 0 then; "0/1/0 " is a later frame of the hold, and "0/0/1 " the frame
        // of the release.
        std::string text;
        for (int32_t action = 0; action < 2; ++action) {
            text += std::to_string(int(m_pad->GetActionValue(action))) + "/" +
                    std::to_string(int(m_pad->GetActionDownTime(action) > 0.0f)) + "/" +
                    std::to_string(int(m_pad->WasActionReleased(action))) + " ";
        }
        return text;
    }
    // A failed ASSERT leaves only this helper, so the calling test would go on with the replay
    // never switched on.
    void Replay(const std::vector<Record>& records) {
        const fixture::Bytes block = fixture::WriteRecording(records);
        ASSERT_TRUE(m_recorder.Load(block.data(), block.size()));
        m_recorder.SetReplay(true, true);
    }
    std::vector<Record> Records() const {
        std::vector<Record> records;
        for (uint32_t i = 0; i < m_recorder.GetRecordCount(); ++i) {
            const qzActRecord& r = m_recorder.GetRecord(i);
            records.push_back({r.m_time, r.m_index, r.m_type});
        }
        return records;
    }

    // The order of these members matters: m_pad is initialised from m_input, and on destruction
    // the recorder goes before the input manager that handed out its controller.
    qzInput m_input;
    qzController* m_pad = m_input.GetController(0);
    fixture::Bytes m_mapBytes;
    qzControllerActRecorder m_recorder;
};

// The recorder's clock after `frames` steps, summed as it sums them.
float At(int frames) {
    // Adding the step repeatedly can round differently from multiplying it by the frame count, and
    // a record time that is off by the last bit could play a frame early or late.
    float time = 0.0f;
    for (int i = 0; i < frames; ++i) time += kStep;
    return time;
}

std::string Describe(const std::vector<Record>& records) {
    std::string text;
    for (const Record& r : records) {
        // Adding a half before truncating absorbs the rounding of the sum: three steps give about
        // 0.05, times 60 is about 3.0, and 3.5 truncates to 3 even if the sum fell slightly short.
        text += "{" + std::to_string(int(r.time * 60.0f + 0.5f)) + "f " + std::to_string(r.index) + " " +
                std::to_string(r.type) + "} ";
    }
    return text;
}
}  // namespace

TEST_F(RecorderTest, RecordsAStartMarkerPressesAndReleases) {
    Frame({kPadB});  // held before recording starts
    m_recorder.SetRecording(true, true);
    // The first recorded frame writes three records at time 0: the start marker with the action
    // count 2, B as held, and A as pressed. Two more frames with A down put its release at frame
    // 3.
    Frame({kPadA, kPadB});
    Frame({kPadA, kPadB});
    Frame({kPadA, kPadB});
    Frame({kPadB});
    m_recorder.SetRecording(false, false);
    // B goes up only after recording has stopped, so no release for it is written.
    Frame({});
    // Times in frames: the press at 0, the release three frames later; B only as held at the start.
    EXPECT_EQ(Describe(Records()), "{0f 2 3} {0f 1 2} {0f 0 0} {3f 0 1} ");
}

TEST_F(RecorderTest, FilteredActionsAreNeverWritten) {
    m_recorder.SetRecording(true, true);
    // The count grows as follows: the marker and A's press make 2, both releases with the filter
    // off make 4, B's press with the filter back on adds nothing, and B's release after the reset
    // makes 5.
    m_recorder.DisableAct(1);
    Frame({kPadA, kPadB});
    EXPECT_EQ(Describe(Records()), "{0f 2 3} {0f 0 0} ");
    // Switched off, the filter records every action; switched on again, it holds.
    m_recorder.SetActFilter(false, false);
    EXPECT_TRUE(m_recorder.GetSavedActFilter());
    Frame({});
    EXPECT_EQ(Records().size(), 4u) << Describe(Records());
    m_recorder.SetActFilter(true, false);
    Frame({kPadB});
    EXPECT_EQ(Records().size(), 4u) << Describe(Records());
    m_recorder.SetActFilter(true, true);
    Frame({});
    EXPECT_EQ(Records().size(), 5u) << "reset enables every action again: " << Describe(Records());
}

TEST_F(RecorderTest, AnEmptyRecordingIsTwelveBytes) {
    qzControllerActRecorder::s_startValue = 4242;
    uint8_t* block = nullptr;
    ASSERT_EQ(m_recorder.Serialize(&block), 12u);
    // Three 32-bit words: the record count, s_startValue and a zero.
    const uint32_t expected[] = {0, 4242, 0};
    EXPECT_EQ(memcmp(block, expected, sizeof(expected)), 0);
    // Serialize hands the block to the caller, who has to release it with FreeBuffer.
    qzFileReader::FreeBuffer(block);
}

TEST_F(RecorderTest, AReplayedPressLastsOneFrame) {
    Replay({{0.0f, 2, kStart}, {At(1), 0, kPressed}, {At(4), 0, kReleased}});
    std::vector<std::string> frames;
    for (int frame = 0; frame < 6; ++frame) {
        Frame({});
        frames.push_back(Observe());
    }
    // The press shows in pass 1 alone, the down time is above zero in passes 2 and 3, and the
    // release shows in pass 4 and is gone in pass 5.
    EXPECT_EQ(frames, (std::vector<std::string>{"0/0/0 0/0/0 ", "1/0/0 0/0/0 ", "0/1/0 0/0/0 ", "0/1/0 0/0/0 ",
                                                 "0/0/1 0/0/0 ", "0/0/0 0/0/0 "}));
    EXPECT_TRUE(m_recorder.IsReplayFinished());
    EXPECT_FLOAT_EQ(m_pad->GetActionDownTime(0), 0.0f);
}

// "Any button" answers a replay as it answers the pad: on the frame an action is pressed, not while it is held.
TEST_F(RecorderTest, AReplayedPressIsAnyButtonDownOnItsFrame) {
    Replay({{0.0f, 2, kStart}, {At(1), 1, kPressed}, {At(3), 1, kReleased}});
    std::vector<bool> down;
    for (int frame = 0; frame < 4; ++frame) {
        Frame({kPadA});
        down.push_back(m_pad->IsAnyButtonDown());
    }
    EXPECT_EQ(down, (std::vector<bool>{false, true, false, false})) << "the pad's own button A is not the replay's";
    m_recorder.SetReplay(false, false);
    // An idle frame is needed here: the pad's button A was down all through the loop, and only a
    // fresh press counts as any button down.
    Frame({});
    Frame({kPadA});
    EXPECT_TRUE(m_pad->IsAnyButtonDown()) << "the pad answers again once the replay stops";
}

TEST_F(RecorderTest, APressAndReleaseAtOneTimeReadAsPressedThenReleased) {
    Replay({{0.0f, 2, kStart}, {At(1), 1, kPressed}, {At(1), 1, kReleased}});
    std::vector<std::string> frames;
    for (int frame = 0; frame < 4; ++frame) {
        Frame({});
        frames.push_back(Observe());
    }
    // The release is put off to the next frame, so the press is not lost. The down time never
    // rises above zero, because the press has no second frame.
    EXPECT_EQ(frames, (std::vector<std::string>{"0/0/0 0/0/0 ", "0/0/0 1/0/0 ", "0/0/0 0/0/1 ", "0/0/0 0/0/0 "}));
}

TEST_F(RecorderTest, RecordsPastTheActionTableAreSkippedAndCounted) {
    // Static so that the callback, a lambda without captures, can reach it; the clear below drops
    // what an earlier run of the test left.
    static std::vector<uint32_t> s_custom;
    s_custom.clear();
    // A map of 200 actions made this recording; this one has 2.
    Replay({{0.0f, 200, kStart}, {0.0f, 2, kPressed}, {0.0f, 254, kHeld}, {0.0f, 100, kReleased},
            {0.0f, 1, kPressed}, {0.0f, 9, 7}});
    m_recorder.SetCallback(0, [](void*, uint32_t type, uint32_t index) { s_custom.push_back(type * 1000 + index); },
                           nullptr);
    qzLogCapture::Start();
    Frame({});
    EXPECT_EQ(qzLogCapture::Stop(),
              "qzControllerActRecorder: 3 records name no action of the input map and were skipped\n");
    EXPECT_EQ(m_recorder.GetSkippedRecordCount(), 3u);
    EXPECT_EQ(Observe(), "0/0/0 1/0/0 ");
    EXPECT_EQ(s_custom, (std::vector<uint32_t>{7009})) << "custom records still reach the callbacks";
}

TEST_F(RecorderTest, ARecordCountThatDoesNotFitTheSizeIsRefused) {
    fixture::Bytes block = fixture::WriteRecording({{0.0f, 2, kStart}, {0.5f, 0, kPressed}});
    ASSERT_TRUE(m_recorder.Load(block.data(), block.size()));
    EXPECT_EQ(m_recorder.GetRecordCount(), 2u);
    // Pairs of size and count: one byte short of 2 records, one record more than the bytes hold, a
    // count whose size in bytes no longer fits 32 bits, and a block shorter than the 12 bytes of
    // an empty recording.
    const std::pair<size_t, uint32_t> damaged[] = {{block.size() - 1, 2}, {block.size(), 3}, {block.size(), 0xFFFFFFFF},
                                                   {11, 0}};
    for (const auto& [size, count] : damaged) {
        fixture::Bytes copy = block;
        copy.resize(size);
        // Overwrites the count at the start of the block, low byte first.
        for (int i = 0; i < 4 && size >= 4; ++i) copy[i] = uint8_t(count >> (8 * i));
        EXPECT_FALSE(m_recorder.Load(copy.data(), copy.size())) << size << " bytes, count " << count;
        // A refused load also drops the recording held before: the first pass starts with 2
        // records loaded.
        EXPECT_EQ(m_recorder.GetRecordCount(), 0u);
    }
    const fixture::Bytes empty = fixture::WriteRecording({});
    EXPECT_TRUE(m_recorder.Load(empty.data(), empty.size()));
}

TEST_F(RecorderTest, BytesAfterTheRecordsAreLoggedAndLeftUnread) {
    fixture::Bytes block = fixture::WriteRecording({{0.0f, 2, kStart}, {0.5f, 0, kPressed}});
    for (size_t extra : {1u, 8u, 11u}) {
        fixture::Bytes longer = block;
        // The filler is not zero, so a record wrongly read from it would not pass for an empty
        // one.
        longer.resize(block.size() + extra, 0xAB);
        qzLogCapture::Start();
        EXPECT_TRUE(m_recorder.Load(longer.data(), longer.size())) << extra << " extra bytes";
        EXPECT_EQ(qzLogCapture::Stop(), "qzControllerActRecorder::Load: " + std::to_string(extra) +
                                            " bytes after the 2 records are ignored\n");
        ASSERT_EQ(Records().size(), 2u) << extra << " extra bytes";
        EXPECT_EQ(Records()[1].index, 0u);
        EXPECT_EQ(Records()[1].type, kPressed);
    }
}

TEST_F(RecorderTest, ReplayedRecordingDrivesTheSameActionsAsLiveInput) {
    // Live: a tap of A, a hold of B across a press of A, both up together.
    const std::vector<std::vector<int>> script = {{},     {kPadA}, {},           {kPadB}, {kPadA, kPadB}, {kPadA, kPadB},
                                                  {kPadB}, {},      {kPadA, kPadB}, {},      {},              {}};
    std::vector<std::string> live, replayed;
    m_recorder.SetRecording(true, true);
    for (const auto& buttons : script) {
        Frame(buttons);
        live.push_back(Observe());
    }
    m_recorder.SetRecording(false, false);

    // Saved and loaded back through the file format, then replayed with the pads idle.
    uint8_t* block = nullptr;
    const uint32_t size = m_recorder.Serialize(&block);
    ASSERT_TRUE(m_recorder.Load(block, size));
    // The block is released before the first replayed frame runs.
    qzFileReader::FreeBuffer(block);
    m_recorder.SetReplay(true, true);
    for (size_t frame = 0; frame < script.size(); ++frame) {
        Frame({});
        replayed.push_back(Observe());
    }
    // Equality of whole frames also pins the timing: each press, hold and release must fall on the
    // same pass as it did live.
    EXPECT_EQ(replayed, live);
}

// A recording that presses a key replays it into the controller's key queries (the headless run's way to the
// developer menu); one of actions alone leaves the keys to the keyboard.
TEST_F(RecorderTest, ARecordedKeyIsReplayedAsTheControllersKey) {
    // Keys share the index field with actions and are told apart by the offset kKeyIndexBase.
    const uint16_t devMenuKey = uint16_t(qzControllerActRecorder::kKeyIndexBase + qzKeyboard::kKeyDevMenu);
    Replay({{0.0f, 2, kStart}, {At(1), devMenuKey, kPressed}, {At(2), devMenuKey, kReleased}});
    EXPECT_TRUE(m_recorder.AreKeysIncluded());
    std::vector<bool> down;
    for (int frame = 0; frame < 5; ++frame) {
        Frame({});
        down.push_back(m_pad->IsDevMenuKeyDown());
    }
    // Passes 2 and 3 are not checked, so the exact frame on which the key comes up is left open.
    EXPECT_FALSE(down[0]);
    EXPECT_TRUE(down[1]) << "down on the frame of its press";
    EXPECT_FALSE(down[4]) << "up after its release";
    Replay({{0.0f, 2, kStart}, {At(1), 0, kPressed}});
    // The flag follows the recording loaded last, so it falls back to false here.
    EXPECT_FALSE(m_recorder.AreKeysIncluded());
}
