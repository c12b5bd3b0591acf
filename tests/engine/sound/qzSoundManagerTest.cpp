/*
 * Drives the sound manager through a small generated project: groups are loaded, events are played
 * in scenes or through emitters, and handles follow them until they end. Time comes from a clock
 * that the tests move by hand, so positions and endings can be checked to the millisecond. Each
 * test starts the manager, loads the groups it needs, plays, and then runs updates, because
 * loading, stopping and ending take effect during an update. The manager is one shared object, so
 * the fixture releases it after each test. The loopback tests at the end render or select the
 * mixer's real output instead of relying on the clock alone.
 */
#include "qzSoundManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fixture/qzSoundProjectWriter.h"
#include "qzHashString.h"
#include "qzSoundEmitter.h"
#include "qzSoundEvent.h"
#include "qzSoundScene.h"
#include "sound/qzEventSystem.h"
#include "support/qzLogCapture.h"
#include "support/qzTempFolder.h"
#include "support/qzOwnProcess.h"
#include "support/qzSoundRecorder.h"

namespace {
using fixture::SoundProjectRecipe;
constexpr uint32_t kNone = SoundProjectRecipe::kNoParent;

// Shared by the whole process and not reset between tests, so only differences count. Time stands
// still unless a test adds to it.
uint32_t s_nowMs = 1000;
uint32_t FakeClock() { return s_nowMs; }

// Events: 0 and 1 in effect/ui (100 ms and 50 ms), 2 in effect (loops, 100 ms), 3 in music (loops, two
// parameters).
SoundProjectRecipe TestRecipe() {
    // A group row is a name and its parent's index. An event row is group, sound, whether it
    // loops, and parameter count: {2, 1, true, 2} is in music, repeats the 50 ms tone and has two
    // parameters.
    SoundProjectRecipe recipe;
    recipe.sampleRate = 8000;
    recipe.groups = {{"effect", kNone}, {"ui", 0}, {"music", kNone}};
    recipe.sounds = {{fixture::SineTone(440.0, 100, 8000, 0.5)}, {fixture::SineTone(660.0, 50, 8000, 0.5)}};
    recipe.events = {{1, 0, false, 0}, {1, 1, false, 0}, {0, 0, true, 0}, {2, 1, true, 2}};
    return recipe;
}

// The hash must come from the very text that lookups will pass, as case matters. The null event
// group is what Init replaces when the project has a matching group.
qzSoundGroup MakeGroup(const char* name) { return qzSoundGroup{name, qzHashString(name), 0, nullptr}; }

// A manager on a project written into a scratch folder, with a clock the test moves.
struct qzSoundManagerTest : ::testing::Test {
    qzTempFolder folder;
    qzSoundManager& sound = qzSoundManager::Get();
    qzSoundEventName names[2] = {{"JUMP", qzHashString("JUMP")}, {"LAND", qzHashString("LAND")}};
    // VO has no counterpart in the project, which lets a test see a row that stays unbound.
    qzSoundGroup groups[4] = {MakeGroup("EFFECT"), MakeGroup("EFFECT_UI"), MakeGroup("MUSIC"), MakeGroup("VO")};

    qzSoundManagerTest() { qzEventSystem::SetClock(FakeClock); }
    // The suite shares a process: each test leaves the manager released and the event system's clock and
    // default output as the process started with them.
    ~qzSoundManagerTest() override {
        // A destructor's body runs before the members are destroyed, so the manager is released
        // while the folder, names and groups still exist.
        sound.Release();
        qzEventSystem::SetClock(nullptr);
        qzEventSystem::SetDefaultOutput(kSoundOutput_Autodetect);
    }

    void Start(const SoundProjectRecipe& recipe = TestRecipe(), int32_t maxEvents = 256) {
        folder.Write("sound.fev", fixture::WriteSoundProject(recipe));
        // The 3 is the number of scenes, so valid indices are 0 to 2. Only events 0 and 1 have
        // names; 2 and 3 are played by index. The pool holds one slot more than maxEvents.
        const qzSoundInitParams params = {"sound.fev", 3, names, 2, groups, 4, nullptr, 0, maxEvents};
        sound.Init(&params);
    }
    // Loads the groups and runs updates until they are in.
    void LoadAll() {
        sound.LoadGroup("EFFECT");
        sound.LoadGroup("EFFECT_UI");
        sound.LoadGroup("MUSIC");
        // The limit of 8 updates turns a load that never finishes into a failed check instead of
        // an endless loop.
        for (int i = 0; i < 8 && !sound.AreGroupsLoaded(); ++i) sound.UpdateEventSystem();
        ASSERT_TRUE(sound.AreGroupsLoaded());
    }
    void Advance(uint32_t ms) {
        // The clock moves first, so that the update sees the time that has passed. A bare
        // UpdateEventSystem call processes pending work with no time passing.
        s_nowMs += ms;
        sound.UpdateEventSystem();
    }
    qzSoundScene* Scene(int32_t i) { return sound.GetScene(i); }
};
}  // namespace

TEST_F(qzSoundManagerTest, GroupsAreFoundByTheirUpperCasePathInTheProject) {
    Start();
    ASSERT_NE(sound.FindGroup("EFFECT"), nullptr);
    ASSERT_NE(sound.FindGroup("EFFECT_UI"), nullptr);
    const char* name = nullptr;
    sound.FindGroup("EFFECT_UI")->eventGroup->GetName(&name);
    EXPECT_STREQ(name, "ui") << "the child group, bound under its parent's name";
    EXPECT_NE(sound.FindGroup("EFFECT")->eventGroup, sound.FindGroup("EFFECT_UI")->eventGroup);
    EXPECT_NE(sound.FindGroup("MUSIC")->eventGroup, nullptr);
    // A listed row is found even when unbound, so callers get a row with a null group here,
    // whereas an unlisted name such as UI gives no row at all.
    EXPECT_EQ(sound.FindGroup("VO")->eventGroup, nullptr) << "a row the project lacks stays unbound";
    EXPECT_EQ(sound.FindGroup("effect_ui"), nullptr) << "names are hashed exactly as passed";
    EXPECT_EQ(sound.FindGroup("UI"), nullptr);
    EXPECT_EQ(sound.FindEventIndex("LAND"), 1);
    EXPECT_EQ(sound.FindEventIndex("FALL"), -1);
}

TEST_F(qzSoundManagerTest, GroupsLoadOverUpdatesAndTheirEventsPlayOnlyOnceLoaded) {
    SoundProjectRecipe recipe = TestRecipe();
    // More sounds in effect/ui than one update makes ready.
    for (uint32_t i = 0; i < qzEventSystem::kSoundsPerUpdate + 8; ++i) {
        // The sound goes in first, so that size() - 1 is its index in the event row. With the
        // sounds of events 0 and 1, the group needs kSoundsPerUpdate + 10 sounds, and the first
        // update leaves some for the second.
        recipe.sounds.push_back({fixture::SineTone(200.0 + i, 10, 8000, 0.5)});
        recipe.events.push_back({1, uint32_t(recipe.sounds.size() - 1), false, 0});
    }
    Start(recipe);
    EXPECT_FALSE(sound.IsNoSound());
    EXPECT_FALSE(sound.IsGroupLoaded("EFFECT_UI")) << "not requested yet";
    EXPECT_FALSE(Scene(0)->Play(0)) << "an event of a group not loaded plays nothing";

    sound.LoadGroup("EFFECT_UI");
    EXPECT_EQ(sound.FindGroup("EFFECT_UI")->loadState, qzSoundGroup::kLoading);
    EXPECT_FALSE(sound.IsGroupLoaded("EFFECT_UI"));
    EXPECT_FALSE(sound.AreGroupsLoaded());
    sound.UpdateEventSystem();
    EXPECT_FALSE(sound.IsGroupLoaded("EFFECT_UI")) << "one update makes only part of the group ready";
    sound.UpdateEventSystem();
    EXPECT_TRUE(sound.IsGroupLoaded("EFFECT_UI"));
    EXPECT_EQ(sound.FindGroup("EFFECT_UI")->loadState, qzSoundGroup::kLoaded);
    EXPECT_TRUE(sound.AreGroupsLoaded()) << "MUSIC was never requested";
    EXPECT_FALSE(sound.IsGroupLoaded("MUSIC"));
    EXPECT_FALSE(sound.IsGroupLoaded("NOPE"));
    EXPECT_TRUE(Scene(0)->Play(0));
}

TEST_F(qzSoundManagerTest, WithoutSoundEveryGroupCountsAsLoaded) {
    // Init without parameters selects running without sound. There are no group rows then, so
    // callers that wait for loading must be told that it is done.
    sound.Init();
    EXPECT_TRUE(sound.IsNoSound());
    sound.LoadGroup("EFFECT_UI");  // nothing, not even the missing-row assertion
    EXPECT_TRUE(sound.AreGroupsLoaded());
    EXPECT_TRUE(sound.IsGroupLoaded("ANYTHING"));
}

TEST_F(qzSoundManagerTest, MissingDriverFallsBackToNoOutputAndEventsKeepTheirTiming) {
    // OpenAL reads its driver list once per process.
    QZ_OWN_PROCESS();
    setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
    // Capturing starts before Start because the messages are written while Init opens the output.
    qzLogCapture::Start();
    Start();
    const std::string log = qzLogCapture::Stop();
    EXPECT_NE(log.find("Audio Drivers [AUTODETECT]:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("No sound device found, continuing without sound.\n"), std::string::npos) << log;
    int32_t output = -1;
    sound.GetEventSystem()->GetOutput(&output);
    // A silent output is not the same as running without sound: events still play and end by the
    // clock, which the rest of the test relies on.
    EXPECT_EQ(output, kSoundOutput_NoSound);
    EXPECT_FALSE(sound.IsNoSound()) << "the manager runs normally, silently";

    LoadAll();
    qzSoundEventHandle handle = Scene(0)->Play(0);
    ASSERT_TRUE(handle);
    Advance(60);
    EXPECT_TRUE(handle) << "60 of 100 ms";
    EXPECT_NEAR(handle->GetPositionSeconds(), 0.06f, 0.002f);
    // 60 + 50 = 110 ms, past the end of the 100 ms sound.
    Advance(50);
    EXPECT_FALSE(handle) << "the event ended after its 100 ms";
}

TEST_F(qzSoundManagerTest, HandlesClearWhenTheirEventEnds) {
    Start();
    LoadAll();
    qzSoundEventHandle first = Scene(1)->Play(1);
    ASSERT_TRUE(first);
    // Kept as a plain pointer because the handles turn null when the event ends, while the slot
    // stays in the manager's pool and can still be examined.
    qzSoundEvent* slot = first.Get();
    qzSoundEventHandle second;
    second = first;
    qzSoundEventHandle third(second);
    EXPECT_EQ(slot->GetHandleCount(), 3u);
    EXPECT_TRUE(Scene(1)->IsPlaying(1));
    {
        // A copy joins the event's list of handles, raising the count to 4, and its destructor
        // must leave it again, or the event would later clear a handle that no longer exists.
        qzSoundEventHandle gone = first;
    }
    EXPECT_EQ(slot->GetHandleCount(), 3u) << "a destroyed handle leaves the list";

    // The sound lasts 50 ms: at 49 the event still plays, and at 51 the update has ended it.
    Advance(49);
    EXPECT_TRUE(first);
    Advance(2);
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr) << "an assigned handle clears at the same moment";
    EXPECT_EQ(third.Get(), nullptr);
    EXPECT_FALSE(slot->IsActive());
    EXPECT_EQ(slot->GetHandleCount(), 0u);
    EXPECT_FALSE(Scene(1)->IsPlaying(1));
    EXPECT_EQ(sound.GetEventSystem()->GetPlayingCount(), 0u);

    second = Scene(1)->Play(0);
    EXPECT_EQ(second.Get(), slot) << "the freed slot is taken again";
    second.Reset();
    EXPECT_EQ(slot->GetHandleCount(), 0u);
    EXPECT_TRUE(slot->IsActive()) << "letting a handle go does not stop the event";
}

TEST_F(qzSoundManagerTest, StopFreesTheSlotOnlyWhenTheEventSystemReportsTheEnd) {
    Start();
    LoadAll();
    qzSoundEventHandle loop = Scene(0)->Play(2);
    Advance(1000);
    EXPECT_TRUE(loop) << "a looping event plays on";
    // Stopping only asks for the end. The event stays in the scene's list and its handle stays set
    // until the next update, so code that needs the slot back must run one first.
    sound.StopInScene(0, 2);
    EXPECT_TRUE(sound.IsPlayingInScene0(2)) << "listed until the event system reports it finished";
    sound.UpdateEventSystem();
    EXPECT_FALSE(sound.IsPlayingInScene0(2));
    EXPECT_FALSE(loop);
}

TEST_F(qzSoundManagerTest, DisableLoopLetsALoopingEventEndAtTheEndOfItsPass) {
    Start();
    LoadAll();
    qzSoundEventHandle loop = Scene(0)->Play(2);
    // After 250 ms the third pass runs from 200 to 300 ms. With the loop off, the event still
    // plays at 290 ms and is gone at 310 ms.
    Advance(250);  // 50 ms into the third pass of 100 ms
    ASSERT_TRUE(loop->DisableLoop());
    Advance(40);
    EXPECT_TRUE(loop);
    Advance(20);
    EXPECT_FALSE(loop);
}

TEST_F(qzSoundManagerTest, VolumeIsOwnTimesSceneClampedToOne) {
    Start();
    LoadAll();
    qzSoundEventHandle a = Scene(0)->Play(0);
    qzSoundEventHandle b = Scene(0)->Play(1);
    // The clamp applies to the product and not to the event's own volume: 1.5 * 1 is cut to 1, but
    // 1.5 * 0.5 gives 0.75 because the 1.5 is kept.
    b->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(b->GetInstance()->GetVolume(), 1.0f) << "1.5 alone is clamped";
    Scene(0)->SetVolume(0.5f);
    EXPECT_FLOAT_EQ(Scene(0)->GetEffectiveVolume(), 0.5f);
    EXPECT_FLOAT_EQ(a->GetInstance()->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(b->GetInstance()->GetVolume(), 0.75f);
    EXPECT_FLOAT_EQ(b->GetOwnVolume(), 1.5f);

    // The factor given to the scene, the scene volume it must lead to, and the resulting volume of
    // event b, whose own volume is 1.5.
    struct Case {
        float factor, scene, event;
    };
    // 3 is clamped to 1 and -2 to 0 at the scene, and 0.25 * 1.5 = 0.375 passes unclamped. The
    // 0.25 case must stay last, since the event played after the loop expects that scene volume.
    for (const Case& c : {Case{3.0f, 1.0f, 1.0f}, Case{-2.0f, 0.0f, 0.0f}, Case{0.25f, 0.25f, 0.375f}}) {
        Scene(0)->SetVolume(c.factor);
        EXPECT_FLOAT_EQ(Scene(0)->GetEffectiveVolume(), c.scene) << c.factor;
        EXPECT_FLOAT_EQ(b->GetInstance()->GetVolume(), c.event) << c.factor;
    }
    qzSoundEventHandle later = Scene(0)->Play(0);
    EXPECT_FLOAT_EQ(later->GetInstance()->GetVolume(), 0.25f) << "a new event starts at the scene's volume";
}

TEST_F(qzSoundManagerTest, PauseAllResumesOnlyWhatItPaused) {
    Start();
    LoadAll();
    qzSoundEventHandle byScene = Scene(1)->Play(2);
    qzSoundEventHandle byHand = Scene(0)->Play(2);
    qzSoundEventHandle free = Scene(0)->Play(3);
    // Three events, three situations: one paused through its scene, one by its own handle, and one
    // still running. Pausing everything must remember which it paused itself, or resuming would
    // also wake the first two.
    Scene(1)->SetPaused(true);
    byHand->SetPaused(true);
    EXPECT_TRUE(Scene(1)->IsPaused());

    sound.SetPausedAll(true);
    EXPECT_TRUE(free->IsPaused());
    // Asks the event system's own instance too, so the pause is known to reach it and not just the
    // manager's bookkeeping.
    bool paused = false;
    free->GetInstance()->GetPaused(&paused);
    EXPECT_TRUE(paused);
    Advance(30);
    EXPECT_FLOAT_EQ(free->GetPositionSeconds(), 0.0f) << "paused events keep their place";

    sound.SetPausedAll(false);
    EXPECT_FALSE(free->IsPaused());
    EXPECT_TRUE(byScene->IsPaused()) << "its scene paused it";
    EXPECT_TRUE(byHand->IsPaused()) << "paused by hand";
    Advance(30);
    EXPECT_NEAR(free->GetPositionSeconds(), 0.03f, 0.002f);
    EXPECT_FLOAT_EQ(byScene->GetPositionSeconds(), 0.0f);

    Scene(1)->SetPaused(false);
    EXPECT_FALSE(byScene->IsPaused());
}

TEST_F(qzSoundManagerTest, FullPoolDropsTheNewEventWithALogLine) {
    Start(TestRecipe(), 2);  // three slots
    LoadAll();
    std::vector<qzSoundEventHandle> handles;
    // Growing the vector moves the handles to new addresses, so this also shows that handles stay
    // attached to their events when relocated.
    for (int i = 0; i < 3; ++i) handles.push_back(Scene(0)->Play(2));
    for (const qzSoundEventHandle& handle : handles) EXPECT_TRUE(handle);
    qzLogCapture::Start();
    EXPECT_FALSE(Scene(0)->Play(0));
    EXPECT_NE(qzLogCapture::Stop().find("no free event slot"), std::string::npos);
    // The dropped event must not be left in the scene's list.
    EXPECT_EQ(Scene(0)->GetEvents().GetSize(), 3u);
    handles[0]->Stop(false);
    sound.UpdateEventSystem();
    EXPECT_TRUE(Scene(0)->Play(0)) << "a slot freed by a finished event serves again";
}

TEST_F(qzSoundManagerTest, PlayNoticeHearsEveryRequestEvenADroppedOne) {
    Start(TestRecipe(), 1);  // two slots
    LoadAll();
    {
        qzSoundRecorder recorder;
        qzSoundEventHandle a = Scene(0)->Play(2);
        qzSoundEventHandle b = Scene(1)->Play(0);
        // Captures the log line of the dropped event to keep it out of the test output.
        qzLogCapture::Start();
        EXPECT_FALSE(Scene(1)->Play(2));
        qzLogCapture::Stop();
        const std::vector<qzSoundRecorder::Play> expected = {{0, 2}, {1, 0}, {1, 2}};
        EXPECT_EQ(recorder.Plays(), expected);
        // Event 2 was asked for twice, once in scene 0 and once in scene 1, where no slot was
        // left; the dropped request counts as well.
        EXPECT_EQ(recorder.Count(2), 2);
    }
    EXPECT_EQ(sound.GetPlayNotice(), nullptr) << "the recorder puts back the observer it replaced";
}

TEST_F(qzSoundManagerTest, PitchAndParametersReachTheEvent) {
    Start();
    LoadAll();
    qzSoundEventHandle music = Scene(2)->Play(3);
    music->SetParameter(1, 0.75f);
    music->SetParameter(2, 1.0f);  // the event has two: nothing happens
    // Reads the value back from the event system. Indices start at 0, so 1 is the second parameter
    // and 2 is already outside.
    qzEventParameter* parameter = nullptr;
    ASSERT_EQ(music->GetInstance()->GetParameterByIndex(1, &parameter), kSoundResult_Ok);
    float value = 0.0f;
    parameter->GetValue(&value);
    EXPECT_FLOAT_EQ(value, 0.75f);

    // Pitch is in raw units: 0 the sound's own, one unit an octave.
    qzSoundEventHandle effect = Scene(0)->Play(0);
    effect->SetPitch(1.0f);
    // The position runs at 2 to the power of the pitch: 30 ms of clock at pitch 1 is 60 ms of
    // sound.
    Advance(30);
    EXPECT_NEAR(effect->GetPositionSeconds(), 0.06f, 0.002f) << "an octave up runs twice as fast";
    EXPECT_TRUE(effect->SetPositionMs(10));
    EXPECT_NEAR(effect->GetPositionSeconds(), 0.01f, 0.002f);
    // From 10 ms, 50 ms at double speed reach 110 ms, past the sound's 100 ms.
    Advance(50);
    EXPECT_FALSE(effect) << "100 ms of sound in 50 ms an octave up after the jump back";

    qzSoundEventHandle lower = Scene(0)->Play(0);
    lower->SetPitch(-1.0f);
    Advance(40);
    EXPECT_NEAR(lower->GetPositionSeconds(), 0.02f, 0.002f) << "an octave down runs at half speed";
    lower->SetPitch(0.0f);
    // The first 40 ms at half speed gave 20 ms of sound, and 20 ms at normal speed bring it to 40.
    // Changing the pitch keeps the position reached.
    Advance(20);
    EXPECT_NEAR(lower->GetPositionSeconds(), 0.04f, 0.002f) << "pitch 0 is the sound's own speed";
}

TEST_F(qzSoundManagerTest, ReleaseClearsHandlesThatOutliveTheManager) {
    Start();
    LoadAll();
    qzSoundEmitter emitter;
    qzSoundEventHandle handle = emitter.Play(0, 2);
    ASSERT_TRUE(handle);
    // Handles and emitters belong to game code and may live longer than the manager, so Release
    // must detach them. The fixture's destructor releases once more, which must be harmless.
    sound.Release();
    EXPECT_FALSE(handle);
    EXPECT_TRUE(emitter.GetEvents().IsEmpty());
    EXPECT_EQ(sound.GetSceneCount(), 0);
    EXPECT_EQ(sound.GetEventSystem(), nullptr);
}

TEST_F(qzSoundManagerTest, DamagedOrMissingProjectIsFatalWithItsReason) {
    fixture::Bytes bytes = fixture::WriteSoundProject(TestRecipe());
    // Cuts off the end of the file, so the sample data no longer fits inside it.
    bytes.resize(bytes.size() - 2);
    folder.Write("sound.fev", bytes);
    const qzSoundInitParams params = {"sound.fev", 3, names, 2, groups, 4, nullptr, 0, 8};
    // The pattern spans several lines, since the reason is printed before the manager's own error.
    // Init runs in the child process, so the manager here stays released and the second case
    // starts fresh.
    EXPECT_DEATH(sound.Init(&params), "sound.fev\": sample data outside the file(.|\n)*qzSoundManager::Init\\(\\) error");
    const qzSoundInitParams missing = {"none.fev", 3, names, 2, groups, 4, nullptr, 0, 8};
    EXPECT_DEATH(sound.Init(&missing), "no event project \"none.fev\"");
}

TEST_F(qzSoundManagerTest, SceneIndexPastTheCountIsFatal) {
    Start();
    EXPECT_DEATH(sound.GetScene(3), "scene < m_sceneCount");
    EXPECT_DEATH(sound.StopInScene(5, 0), "scene < m_sceneCount");
}

TEST_F(qzSoundManagerTest, EmitterStopsItsOwnEventsAndLetsThemGoWhenDestroyed) {
    Start();
    LoadAll();
    qzSoundEmitter* emitter = new qzSoundEmitter();
    qzSoundEventHandle a = emitter->Play(0, 2);
    qzSoundEventHandle b = emitter->Play(0, 3);
    qzSoundEventHandle c = emitter->Play(1, 2);
    qzSoundEventHandle other = Scene(0)->Play(2);
    EXPECT_EQ(emitter->GetEvents().GetSize(), 3u);
    EXPECT_TRUE(emitter->IsPlaying(3));
    EXPECT_FALSE(emitter->IsPlaying(0));

    // Stops a and c, which share event 2 though they play in different scenes. The event started
    // directly on the scene has the same index but is not in the emitter's list.
    emitter->StopByKey(2, false);
    sound.UpdateEventSystem();
    EXPECT_FALSE(a);
    EXPECT_FALSE(c);
    EXPECT_TRUE(b);
    EXPECT_TRUE(other) << "an event the emitter did not start";
    EXPECT_FALSE(emitter->IsPlaying(2));

    delete emitter;
    sound.UpdateEventSystem();
    EXPECT_TRUE(b) << "destroying the emitter does not stop its events";
    // The event must have been unlinked from the emitter's list, or its node would still refer to
    // the deleted emitter.
    EXPECT_FALSE(b->m_emitterNode.IsListed());

    qzSoundEmitter quiet;
    quiet.m_soundsAllowed = 0;
    EXPECT_FALSE(quiet.Play(0, 2));
    // The two left in scene 0 are b and other; the muted emitter added nothing.
    EXPECT_EQ(Scene(0)->GetEvents().GetSize(), 2u);

    qzSoundEmitter all;
    qzSoundEventHandle d = all.Play(2, 2), e = all.Play(2, 0);
    all.StopAll();
    // StopAll empties the emitter's list at once, but the handles hold until the next update
    // reports the events ended.
    EXPECT_TRUE(all.GetEvents().IsEmpty());
    sound.UpdateEventSystem();
    EXPECT_FALSE(d);
    EXPECT_FALSE(e);
    EXPECT_DEATH(all.Play(3, 0), "scene < m_sceneCount");
}

// What is heard: the mix rendered through OpenAL Soft's loopback device.
namespace {
constexpr uint32_t kRate = qzEventSystem::kLoopbackRate;

// What one stretch of the mix sounds like: its frequency, and its largest sample on the 16-bit
// scale.
struct Heard {
    double hertz;
    double peak;
};

// Frequency from rising zero crossings; peak of the left channel.
Heard Listen(qzEventSystem* system, uint32_t frames) {
    // Two samples per frame, left then right, so the left channel is at even positions. Rendering
    // moves the mix forward, so consecutive calls hear consecutive stretches.
    std::vector<int16_t> mix(frames * 2);
    system->RenderLoopback(mix.data(), frames);
    int crossings = 0, first = -1, last = -1;
    double peak = 0.0;
    for (uint32_t i = 1; i < frames; ++i) {
        const int16_t before = mix[(i - 1) * 2], now = mix[i * 2];
        peak = std::max(peak, std::fabs(double(now)));
        if (before < 0 && now >= 0) {
            if (first < 0) first = int(i);
            last = int(i);
            ++crossings;
        }
    }
    // Dividing whole periods by the distance between the first and last crossing leaves out the
    // partial waves at both ends: 110 crossings span 109 periods. Fewer than two crossings, as in
    // silence, give 0 Hz.
    const double hertz = crossings > 1 ? (crossings - 1) * double(kRate) / (last - first) : 0.0;
    return {hertz, peak};
}
}  // namespace

TEST_F(qzSoundManagerTest, LoopbackHearsPitchAndVolume) {
    qzEventSystem::SetDefaultOutput(kSoundOutput_Loopback);
    SoundProjectRecipe recipe;
    recipe.sampleRate = kRate;
    recipe.groups = {{"effect", kNone}};
    // The tone lasts 2 s, and the test uses about 0.3 s at normal speed and 0.3 s at double speed,
    // some 0.9 s of sound, so the loop's seam is not reached.
    recipe.sounds = {{fixture::SineTone(440.0, 2000, kRate, 0.5)}};
    recipe.events = {{0, 0, true, 0}};
    groups[0] = MakeGroup("EFFECT");
    Start(recipe);
    sound.LoadGroup("EFFECT");
    sound.UpdateEventSystem();
    ASSERT_TRUE(sound.IsGroupLoaded("EFFECT"));

    qzSoundEventHandle tone = Scene(0)->Play(0);
    ASSERT_TRUE(tone);
    Listen(sound.GetEventSystem(), kRate / 20);  // past the fade-in and the mixer's start
    const Heard plain = Listen(sound.GetEventSystem(), kRate / 4);
    EXPECT_NEAR(plain.hertz, 440.0, 4.0);
    // Makes sure there is a real signal, since this peak is the divisor in the volume comparison
    // below.
    EXPECT_GT(plain.peak, 1000.0);

    Scene(0)->SetVolume(0.5f);
    tone->SetPitch(1.0f);  // an octave up
    // The first 50 ms after each change are thrown away, so that the measurement holds only the
    // settled sound.
    Listen(sound.GetEventSystem(), kRate / 20);
    const Heard changed = Listen(sound.GetEventSystem(), kRate / 4);
    EXPECT_NEAR(changed.hertz, 880.0, 8.0);
    EXPECT_NEAR(changed.peak / plain.peak, 0.5, 0.05);

    sound.SetPausedAll(true);
    Listen(sound.GetEventSystem(), kRate / 20);
    EXPECT_LT(Listen(sound.GetEventSystem(), kRate / 10).peak, 2.0) << "a paused event is silent";
}

// An output opened early on the worker is the one Init takes when it asks for as many events (the early one
// was opened on the loopback output, the inline one would be silent); for another count Init opens its own.
// Either way what the opening found is logged by Init, once, and nothing before it.
TEST_F(qzSoundManagerTest, InitTakesTheOutputOpenedEarlyForItsEventCount) {
    struct Case {
        int32_t earlyEvents;
        int32_t output;
    };
    // Start asks for 256 events, so the first early output fits and is used, while the one opened
    // for 64 is passed over.
    const Case cases[] = {{256, kSoundOutput_Loopback}, {64, kSoundOutput_NoSound}};
    for (const Case& c : cases) {
        qzEventSystem::SetDefaultOutput(kSoundOutput_Loopback);
        qzLogCapture::Start();
        sound.StartOutputEarly(c.earlyEvents);
        // The default changes between the two openings, so the output type found afterwards tells
        // which of them Init used.
        qzEventSystem::SetDefaultOutput(kSoundOutput_NoSound);
        Start(TestRecipe(), 256);
        const std::string log = qzLogCapture::Stop();
        int32_t output = -1;
        ASSERT_NE(sound.GetEventSystem(), nullptr);
        sound.GetEventSystem()->GetOutput(&output);
        EXPECT_EQ(output, c.output) << "early start for " << c.earlyEvents << " events";
        const size_t first = log.find("Audio Drivers [");
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find("Audio Drivers [", first + 1), std::string::npos) << "logged twice: " << log;
        // The manager is shared, so it must be released before the next case initialises it again.
        sound.Release();
    }
}
