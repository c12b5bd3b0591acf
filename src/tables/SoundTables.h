#pragma once
// The game's three sound tables, handed to the sound manager at boot: event names (a record's index is the
// event's id in "sound.fev"), the named sound groups and the named records the manager keeps for the game.
#include <cstdint>

#include "tables/NamedSoundEvents.h"
#include "qzSoundEmitter.h"
#include "qzSoundManager.h"

class SoundTables {
public:
    static constexpr int32_t kEventCount = NamedSoundEvents::kTotalEvents;
    static constexpr int32_t kNamedRecordCount = 12;

    // Built on first use: "EVENT_000" ... with their hashes, one per event id.
    static const qzSoundEventName* GetEventNames();
    // The sound manager binds the rows in place.
    static qzSoundGroup* GetGroups();
    static int32_t GetGroupCount();
    static const qzSoundNamedRecord* GetNamedRecords();

    // Plays through the emitter in the scene; an empty handle while the sound manager has no such scene
    // (started without sound, or not yet).
    static qzSoundEventHandle Play(qzSoundEmitter& emitter, int32_t scene, int32_t event);
    // Plays the event on the scene itself (the interface sounds of scene 1); nothing without that scene.
    static void PlayOnScene(int32_t scene, int32_t event);
};
