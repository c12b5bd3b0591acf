/*
 * Tests the sound project parser and the event system that plays its events. The parser is given a
 * small project from the fixture writer, first whole and then with one word or its length changed,
 * and must name the reason why it refuses. The event system runs without output to check which
 * instance is stolen, and on the default device to check that a kept OpenAL context passes from
 * one system to the next.
 */
#include "sound/qzSoundProject.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include <cstring>

#include "fixture/qzSoundProjectWriter.h"
#include "sound/qzEventSystem.h"

namespace {
using fixture::Bytes;

// memcpy allows offsets that are not multiples of 4; the caller makes sure that four bytes are
// there.
void PutU32(Bytes& bytes, size_t at, uint32_t value) { memcpy(bytes.data() + at, &value, 4); }
uint32_t GetU32(const Bytes& bytes, size_t at) {
    uint32_t value;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}
}  // namespace

TEST(qzSoundProject, ReadsWhatTheWriterWrote) {
    const fixture::SoundProjectRecipe recipe = fixture::SmallSoundProjectRecipe();
    const Bytes bytes = fixture::WriteSoundProject(recipe);
    qzSoundProject project;
    ASSERT_TRUE(project.Parse(bytes.data(), bytes.size())) << project.GetError();
    EXPECT_EQ(project.GetSampleRate(), 8000u);
    ASSERT_EQ(project.GetGroups().size(), 3u);
    EXPECT_EQ(project.GetGroups()[1].name, "ui");
    EXPECT_EQ(project.GetGroups()[1].parent, 0u);
    ASSERT_EQ(project.GetEvents().size(), 4u);
    EXPECT_EQ(project.GetEvents()[2].flags, qzSoundProject::kEventFlagLoop);
    EXPECT_EQ(project.GetEvents()[3].parameterCount, 8u);
    ASSERT_EQ(project.GetSounds().size(), 2u);
    EXPECT_EQ(project.GetSounds()[1].firstSample, recipe.sounds[0].samples.size());
    EXPECT_EQ(project.GetSounds()[1].loopEnd, 10u);
    EXPECT_EQ(project.GetSamples()[project.GetSounds()[1].firstSample + 3], recipe.sounds[1].samples[3]);
    // At 8000 samples a second, 4 ms are 32 samples.
    EXPECT_DOUBLE_EQ(project.GetLengthMs(0), 4.0);
}

TEST(qzSoundProject, RefusesDamagedProjects) {
    const Bytes good = fixture::WriteSoundProject(fixture::SmallSoundProjectRecipe());
    // The table offsets are read from the header of the intact file, so the cases can aim at
    // single fields inside the records.
    const uint32_t groups = GetU32(good, 16), events = GetU32(good, 24), sounds = GetU32(good, 32);
    const uint32_t pool = GetU32(good, 36), poolSize = GetU32(good, 40);
    struct Case {
        const char* what;
        size_t at;  // a word to overwrite; SIZE_MAX: cut the file to value bytes
        uint32_t value;
        const char* error;
    };
    // Several values sit just past what is allowed: rate 7999 beside the accepted 8000, group 3 of
    // three, sound 2 of two, nine parameters beside the accepted eight. Group records are 12 bytes
    // apart and sound records 20, so groups + 12 + 4 is the parent of group 1. The sound table at
    // 0xFFFFFFF0 is 40 bytes long and would end at 24 in 32-bit arithmetic, which a simple
    // comparison of the end with the file size would let through.
    const Case cases[] = {
        {"short header", SIZE_MAX, 51, "shorter than its header"},
        {"magic", 0, 0x46465851, "not an event project"},
        {"version", 4, 2, "unknown version"},
        {"rate", 8, 7999, "sample rate out of range"},
        {"group count", 12, 0x40000000, "count too large"},
        {"event table past the end", 24, uint32_t(good.size() - 8), "event table outside the file"},
        {"sound table wraps", 32, 0xFFFFFFF0u, "sound table outside the file"},
        {"truncated samples", SIZE_MAX, uint32_t(good.size() - 2), "sample data outside the file"},
        {"pool not terminated", pool + poolSize - 1, 0x41414141, "text pool not terminated"},
        {"group name past the pool", groups, poolSize, "group name outside the text pool"},
        {"group its own parent", groups + 12 + 4, 1, "group parent not an earlier group"},
        {"event group", events + 20, 3, "event group out of range"},
        {"event sound", events + 4, 2, "event sound out of range"},
        {"parameters", events + 12, 9, "too many event parameters"},
        {"odd sample offset", sounds + 20, 1, "sound samples not aligned"},
        {"samples past the data", sounds + 20 + 4, 0x7FFFFFFF, "sound samples outside the sample data"},
        {"empty sound", sounds + 4, 0, "sound samples outside the sample data"},
        {"loop end past the sound", sounds + 20 + 12, 1000, "sound loop points outside the sound"},
        {"loop start after its end", sounds + 20 + 8, 10, "sound loop points outside the sound"},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        // A word that starts at the pool's last byte may not fit into the file; then one byte is
        // written, 0x41 for that case, which is enough to remove the terminator.
        if (c.at == SIZE_MAX) bytes.resize(c.value);
        else if (c.at + 4 <= bytes.size()) PutU32(bytes, c.at, c.value);
        else bytes[c.at] = static_cast<uint8_t>(c.value);
        qzSoundProject project;
        EXPECT_FALSE(project.Parse(bytes.data(), bytes.size())) << c.what;
        EXPECT_STREQ(project.GetError(), c.error) << c.what;
        EXPECT_TRUE(project.GetEvents().empty() && project.GetSamples().empty()) << c.what;
    }
}

namespace {
std::vector<std::pair<int32_t, int32_t>> s_calls;  // {event id, callback type}
// The user pointer carries the number of the start, not an address, so the calls can be told apart
// by instance.
int32_t Record(qzEventInstance* event, int32_t type, void*, void*, void* user) {
    s_calls.push_back({static_cast<int32_t>(reinterpret_cast<intptr_t>(user)), type});
    (void)event;
    return 0;
}
// This stays 0 through the three starts, so the clock cannot tell which instance is the oldest;
// the order of starting has to.
uint32_t s_now = 0;
uint32_t Clock() { return s_now; }
}  // namespace

TEST(qzEventSystem, BusyInstancesAreStolenOldestFirst) {
    s_calls.clear();
    qzEventSystem::SetClock(Clock);
    qzEventSystem* system = nullptr;
    qzEventSystem::Create(&system);
    system->SetOutput(kSoundOutput_NoSound);
    ASSERT_EQ(system->Init(2), kSoundResult_Ok);
    const Bytes bytes = fixture::WriteSoundProject(fixture::SmallSoundProjectRecipe());
    ASSERT_EQ(system->Load(bytes.data(), bytes.size()), kSoundResult_Ok);
    qzEventInstance* event = nullptr;
    // The first request fails but starts the loading of the group, which the Update below
    // finishes.
    EXPECT_EQ(system->GetEventBySystemId(2, &event), kSoundResult_EventFailed) << "its group is not loaded";
    system->Update();
    // Two instances are the limit, so the third start takes the place of number 0, which hears of
    // it before number 2 reports its sound.
    for (intptr_t n = 0; n < 3; ++n) {
        ASSERT_EQ(system->GetEventBySystemId(2, &event), kSoundResult_Ok);
        event->SetCallback(Record, reinterpret_cast<void*>(n));
        event->Start();
    }
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0, kEventCallback_SoundDefInfo}, {1, kEventCallback_SoundDefInfo}, {0, kEventCallback_Stolen},
        {2, kEventCallback_SoundDefInfo}};
    EXPECT_EQ(s_calls, expected);
    EXPECT_EQ(system->GetPlayingCount(), 2u);
    EXPECT_EQ(system->GetEventBySystemId(4, &event), kSoundResult_InvalidParam);
    system->Release();
    qzEventSystem::SetClock(nullptr);
}

namespace {
// A system on the default device, its project loaded and event 2 (looping, with a sound) playing.
qzEventSystem* OpenPlaying(const Bytes& bytes) {
    qzEventSystem* system = nullptr;
    qzEventSystem::Create(&system);
    if (system->Init(4) != kSoundResult_Ok || system->Load(bytes.data(), bytes.size()) != kSoundResult_Ok) {
        ADD_FAILURE() << "no output";
        return system;
    }
    qzEventInstance* event = nullptr;
    system->GetEventBySystemId(2, &event);  // starts its group loading
    // Loading needs updates, so the request is repeated up to four times with one after each
    // failure.
    for (int i = 0; i < 4 && system->GetEventBySystemId(2, &event) != kSoundResult_Ok; ++i) system->Update();
    if (event) event->Start();
    return system;
}
}  // namespace

TEST(qzEventSystem, KeptOutputIsHandedOnEmptyAndNeverToTwoSystemsAtOnce) {
    qzEventSystem::KeepOutputOpen(true);
    const Bytes bytes = fixture::WriteSoundProject(fixture::SmallSoundProjectRecipe());
    qzEventSystem* first = OpenPlaying(bytes);
    ALCcontext* const kept = alcGetCurrentContext();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(first->GetPlayingCount(), 1u);
    first->Release();

    qzEventSystem* second = OpenPlaying(bytes);
    EXPECT_EQ(alcGetCurrentContext(), kept) << "the next system takes the kept output";
    qzEventSystem* third = nullptr;
    qzEventSystem::Create(&third);
    // The second system still holds the kept output here, so the third has to open another; once
    // both are released the kept one is free again.
    ASSERT_EQ(third->Init(1), kSoundResult_Ok);
    EXPECT_NE(alcGetCurrentContext(), kept) << "one open meanwhile opens its own";
    third->Release();
    second->Release();

    // Nothing the last systems made is left on the output the next one gets.
    qzEventSystem* fourth = nullptr;
    qzEventSystem::Create(&fourth);
    ASSERT_EQ(fourth->Init(1), kSoundResult_Ok);
    ASSERT_EQ(alcGetCurrentContext(), kept);
    // OpenAL has no call that lists its objects, so the first 64 names are tried one by one in the
    // current context.
    for (ALuint id = 1; id <= 64; ++id) {
        EXPECT_FALSE(alIsSource(id)) << "source " << id;
        EXPECT_FALSE(alIsBuffer(id)) << "buffer " << id;
    }
    fourth->Release();
}
