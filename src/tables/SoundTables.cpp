/*
 * Supplies the sound manager with its event, group and record tables and guards the two play calls
 * by scene index. The event and record tables are built on the first request and then kept for the
 * life of the program, so the pointers handed out stay valid.
 */
#include "tables/SoundTables.h"

#include <cstdio>

#include "qzHashString.h"

namespace {
// Room for the prefix and any int the format could be given (the optimiser checks the whole range).
constexpr int32_t kNameCapacity = 24;

// The groups the boot loads, by the upper-case path of the project's group tree.
qzSoundGroup s_groups[] = {
    {"MUSIC", 0, 0, nullptr},        {"EFFECT_UI", 0, 0, nullptr},   {"VO", 0, 0, nullptr},
    {"EFFECT", 0, 0, nullptr},       {"EFFECT_M", 0, 0, nullptr},    {"PLAGUE_SFX", 0, 0, nullptr},
    {"VOROZER_SFX", 0, 0, nullptr},  {"MUSIC_V2", 0, 0, nullptr},    {"PLAGUE_MUSIC", 0, 0, nullptr},
    {"VOROZER_MUSIC", 0, 0, nullptr},
};

// Each row points into the names array of the same object, so a copy or move would leave its rows
// pointing at the old one; keep instances as function-local statics.
template <int32_t Count, typename Record>
struct NamedRows {
    char names[Count][kNameCapacity];
    Record rows[Count];

    explicit NamedRows(const char* format) {
        for (int32_t i = 0; i < Count; ++i) {
            // With "EVENT_%03d", index 7 becomes "EVENT_007" and index 781, the first named event,
            // becomes "EVENT_781".
            snprintf(names[i], kNameCapacity, format, i);
            rows[i] = Record{names[i], qzHashString(names[i])};
        }
    }
};
}  // namespace

const qzSoundEventName* SoundTables::GetEventNames() {
    static const NamedRows<kEventCount, qzSoundEventName> s_names("EVENT_%03d");
    return s_names.rows;
}

qzSoundGroup* SoundTables::GetGroups() {
    // The initialiser runs once, so later calls return the same rows without hashing them again.
    static const bool s_hashed = [] {
        for (qzSoundGroup& group : s_groups) group.hash = qzHashString(group.name);
        return true;
    }();
    (void)s_hashed;
    return s_groups;
}

int32_t SoundTables::GetGroupCount() { return static_cast<int32_t>(sizeof(s_groups) / sizeof(s_groups[0])); }

const qzSoundNamedRecord* SoundTables::GetNamedRecords() {
    static const NamedRows<kNamedRecordCount, qzSoundNamedRecord> s_records("SOUND_%02d");
    return s_records.rows;
}

qzSoundEventHandle SoundTables::Play(qzSoundEmitter& emitter, int32_t scene, int32_t event) {
    if (scene < 0 || scene >= qzSoundManager::Get().GetSceneCount()) return qzSoundEventHandle();
    return emitter.Play(scene, event);
}

void SoundTables::PlayOnScene(int32_t scene, int32_t event) {
    qzSoundManager& sound = qzSoundManager::Get();
    if (scene >= 0 && scene < sound.GetSceneCount()) sound.Play(sound.GetScene(scene), event);
}
