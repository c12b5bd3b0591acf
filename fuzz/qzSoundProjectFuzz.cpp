/*
 * Parses bytes as a sound project, checks where its sounds lie in the samples, then plays it
 * through an event system that has no device. The order of calls matters: the output is chosen
 * before Init, Init comes before Load, and groups are queued and updated before events are asked
 * for.
 */
#include "qzFuzzTargets.h"
#include "sound/qzEventSystem.h"
#include "sound/qzSoundProject.h"

namespace {
constexpr int32_t kMaxPlays = 64;

// Being volatile, it forces the totals to be computed, so the reads behind them are not optimised
// away.
volatile int64_t s_sink;

// Walks a group and its children, loading each.
void LoadTree(qzEventGroup* group) {
    group->LoadEventData();
    int32_t children = 0;
    group->GetNumGroups(&children);
    for (int32_t i = 0; i < children; ++i) {
        qzEventGroup* child = nullptr;
        if (group->GetGroupByIndex(i, &child) == kSoundResult_Ok) LoadTree(child);
    }
}
}  // namespace

int qzFuzzSoundProject(const uint8_t* data, size_t size) {
    qzSoundProject project;
    if (!project.Parse(data, size)) return 0;
    int64_t total = 0;
    for (const qzSoundProject::Sound& sound : project.GetSounds()) {
        // Added in 64 bits so that a huge start and count cannot wrap round to a small sum.
        if (uint64_t(sound.firstSample) + sound.sampleCount > project.GetSamples().size()) {
            qzFuzzFail("SoundProject", "a sound runs past the samples");
        }
        total += project.GetSamples()[sound.firstSample + sound.sampleCount - 1];
    }

    // The whole event path without a device: groups load, events play, stop and end.
    qzEventSystem* system = nullptr;
    qzEventSystem::Create(&system);
    system->SetOutput(kSoundOutput_NoSound);
    // With eight instances, asking for a ninth event before the next Update has to steal the
    // oldest.
    system->Init(8);
    if (system->Load(data, size) != kSoundResult_Ok) qzFuzzFail("SoundProject", "a parsed project failed to load");
    int32_t top = 0;
    system->GetNumGroups(&top);
    for (int32_t i = 0; i < top; ++i) {
        qzEventGroup* group = nullptr;
        if (system->GetGroupByIndex(i, &group) == kSoundResult_Ok) LoadTree(group);
    }
    for (size_t i = 0; i <= project.GetGroups().size() / qzEventSystem::kSoundsPerUpdate + project.GetSounds().size(); ++i) {
        system->Update();
    }
    const int32_t events = static_cast<int32_t>(project.GetEvents().size());
    // Starts at -1 and may reach the event count, so ids just outside the range are tried as well.
    for (int32_t id = -1; id <= events && id < kMaxPlays; ++id) {
        qzEventInstance* event = nullptr;
        if (system->GetEventBySystemId(id, &event) != kSoundResult_Ok) continue;
        event->Start();
        qzEventParameter* parameter = nullptr;
        for (int32_t p = 0; event->GetParameterByIndex(p, &parameter) == kSoundResult_Ok; ++p) parameter->SetValue(1.0f);
        // Odd ids are stopped at once, even ones are left playing.
        if (id % 2) event->Stop(true);
    }
    system->Update();
    total += system->GetPlayingCount();
    system->Release();
    s_sink = total;
    return 0;
}
