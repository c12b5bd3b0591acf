/*
 * Does nothing when no sound scene exists, and overrides the started event's volume only if it
 * isn't 1.
 */
#include "cinema/CinemaSound.h"

#include "qzSoundEvent.h"
#include "qzSoundManager.h"

namespace CinemaSound {

void Play(int32_t eventId, float volume) {
    qzSoundManager& sound = qzSoundManager::Get();
    if (sound.GetSceneCount() == 0) return;
    qzSoundEvent* event = sound.Play(sound.GetScene(0), eventId);
    if (event && volume != 1.0f) event->SetVolume(volume);
}

}  // namespace CinemaSound
