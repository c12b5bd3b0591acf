/*
 * Passes playback calls on to the event-system instance that a pool slot holds, and frees the slot
 * when that instance ends. m_event is null in a free slot, and m_sound stays null until the
 * callback reports the sound, so length, loop points and loop control wait for that report.
 */
#include "qzSoundEvent.h"

#include "qzAssert.h"
#include "qzSoundEventHandle.h"
#include "qzSoundScene.h"
#include "sound/qzEventSystem.h"

void qzSoundEvent::SetPaused(bool paused) {
    QZ_ASSERT(m_event);
    if (!m_event) return;
    m_event->SetPaused(paused);
    m_paused = paused ? 1 : 0;
}

void qzSoundEvent::Stop(bool allowFadeOut) {
    QZ_ASSERT(m_event);
    // The instance takes the opposite flag, so an allowed fade-out is passed as false.
    if (m_event) m_event->Stop(!allowFadeOut);
}

void qzSoundEvent::SetVolume(float v) {
    QZ_ASSERT(m_event);
    // Kept without the scene's factor or the clamp: 0.8 in a scene at 0.5 plays at 0.4, and
    // GetOwnVolume still returns 0.8.
    m_ownVolume = v;
    float volume = v * (m_scene ? m_scene->GetEffectiveVolume() : 1.0f);
    if (volume < 0.0f) volume = 0.0f;
    if (volume > 1.0f) volume = 1.0f;
    if (m_event) m_event->SetVolume(volume);
}

void qzSoundEvent::SetPitch(float pitch) {
    QZ_ASSERT(m_event);
    if (m_event) m_event->SetPitch(pitch);
}

void qzSoundEvent::SetParameter(int32_t index, float value) {
    QZ_ASSERT(m_event);
    qzEventParameter* parameter = nullptr;
    if (m_event && m_event->GetParameterByIndex(index, &parameter) == kSoundResult_Ok && parameter) {
        parameter->SetValue(value);
    }
}

bool qzSoundEvent::SetPositionMs(uint32_t ms) {
    QZ_ASSERT(m_event);
    int32_t channels = 0;
    if (!m_event || m_event->GetNumChannels(&channels) != kSoundResult_Ok || channels == 0) return false;
    for (int32_t i = 0; i < channels; ++i) m_event->SetChannelPosition(i, ms);
    return true;
}

bool qzSoundEvent::DisableLoop() {
    QZ_ASSERT(m_event);
    if (!m_sound) return false;
    m_sound->SetLoopCount(0);
    return true;
}

float qzSoundEvent::GetPositionSeconds() const {
    QZ_ASSERT(m_event);
    uint32_t ms = 0;
    if (m_event) m_event->GetPositionMs(&ms);
    return ms / 1000.0f;
}

uint32_t qzSoundEvent::GetLengthMs() const {
    uint32_t ms = 0;
    if (m_sound && m_sound->GetLengthMs(&ms) != kSoundResult_Ok) ms = 0;
    return ms;
}

void qzSoundEvent::GetLoopPointsMs(uint32_t* startMs, uint32_t* endMs) const {
    uint32_t start = 0, end = 0;
    if (m_sound && m_sound->GetLoopPointsMs(&start, &end) != kSoundResult_Ok) start = end = 0;
    if (startMs) *startMs = start;
    if (endMs) *endMs = end;
}

void qzSoundEvent::Release() {
    m_active = 0;
    m_event = nullptr;
    m_sound = nullptr;
    // Each unlink shortens the list, which ends the loop. The handles then read null instead of
    // following the slot into its next sound.
    while (qzSoundEventHandle* handle = m_handles.GetFirst()) {
        handle->m_event = nullptr;
        handle->m_node.Unlink();
    }
    m_emitterNode.Unlink();
    m_sceneNode.Unlink();
}

int32_t qzSoundEvent::OnEventCallback(qzEventInstance* event, int32_t type, void*, void* parameter2, void* userData) {
    qzSoundEvent* slot = static_cast<qzSoundEvent*>(userData);
    // A report from an instance that the slot no longer holds is ignored; otherwise a late one
    // would free the slot under its next sound.
    if (!slot || slot->m_event != event) return 0;
    if (type == kEventCallback_Stolen || type == kEventCallback_Finished) slot->Release();
    else if (type == kEventCallback_SoundDefInfo) slot->m_sound = static_cast<qzEventSound*>(parameter2);
    return 0;
}
