/*
 * Writes a sound project with one short tone, boots the sound manager on it and updates it until
 * the group is loaded.
 */
#include "support/qzSoundFixture.h"

#include <cstdint>

#include "fixture/qzSoundProjectWriter.h"
#include "qzHashString.h"
#include "support/qzTempFolder.h"

bool StartNumberedSound(const qzTempFolder& folder, qzSoundGroup* group) {
    fixture::SoundProjectRecipe recipe;
    recipe.sampleRate = 8000;
    recipe.groups = {{"effect", fixture::SoundProjectRecipe::kNoParent}};
    recipe.sounds = {{fixture::SineTone(440.0, 200, recipe.sampleRate, 0.5)}};
    // Each id gets an identical entry, so tests tell events apart by id, not by sound.
    for (uint32_t id = 0; id < kNumberedSoundEvents; ++id) recipe.events.push_back({0, 0, false, 0});
    folder.Write("sound.fev", fixture::WriteSoundProject(recipe));
    *group = qzSoundGroup{"EFFECT", qzHashString("EFFECT"), 0, nullptr};
    const qzSoundInitParams params = {"sound.fev", 3, nullptr, 0, group, 1, nullptr, 0, 64};
    qzSoundManager& sound = qzSoundManager::Get();
    sound.Init(&params);
    sound.LoadGroup("EFFECT");
    // Eight updates at most, so a group that never loads answers false instead of hanging.
    for (int i = 0; i < 8 && !sound.AreGroupsLoaded(); ++i) sound.UpdateEventSystem();
    return sound.AreGroupsLoaded();
}
