/*
 * Runs the time left down to zero, keeping the tick sounding through the last seconds and swapping
 * it for the end sound on the frame that runs out.
 */
#include "objects/SwitchCountdown.h"

#include <cmath>

#include "qzSoundManager.h"

void SwitchCountdown::Update(float dt) {
    if (m_remaining <= 0.0f) return;
    qzSoundManager& sound = qzSoundManager::Get();
    const bool hasScene = sound.GetSceneCount() > 0;
    if (hasScene && IsAtPausePoint()) sound.StopInScene(0, kSoundTick);
    if (hasScene && m_remaining < kTickTime && !sound.IsPlayingInScene0(kSoundTick)) {
        sound.Play(sound.GetScene(0), kSoundTick);
    }
    m_remaining -= dt;
    // Without a sound scene the countdown still ends, only silently.
    if (m_remaining > 0.0f || !hasScene) return;
    sound.StopInScene(0, kSoundTick);
    sound.Play(sound.GetScene(0), kSoundEnd);
}

bool SwitchCountdown::IsAtPausePoint() const { return std::fabs(m_pauseAt - m_remaining) <= 1.0f / 30.0f; }
