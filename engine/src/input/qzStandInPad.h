#pragma once
// A stand-in pad pressed by a recording: plugged into a channel of the PC device, it holds down, frame by frame,
// the pad buttons the channel's input map binds to the actions the recording holds. Everything that reads the
// device (idle times, held buttons, a lost pad, the co-op joins) then sees a pad in use, where a recording replayed
// through the recorder answers only the action queries. Only the headless run's route plugs one in.
#include <cstddef>
#include <cstdint>

#include "qzControllerActRecorder.h"
#include "qzControllerDevicePC.h"

class qzStandInPad : public qzStandInSource {
public:
    // Plugs the pad into the channel of the input manager's device; nothing when there is none or the channel
    // takes no stand-in (IsPlugged then answers false).
    explicit qzStandInPad(int32_t channel);
    // Unplugs it.
    ~qzStandInPad() override;
    qzStandInPad(const qzStandInPad&) = delete;
    qzStandInPad& operator=(const qzStandInPad&) = delete;

    bool IsPlugged() const { return m_plugged; }
    int32_t GetChannel() const { return m_channel; }
    // Starts pressing a recording in the recorder's format; false (and nothing pressed) for one the recorder
    // refuses.
    bool Play(const void* recording, size_t size);
    // Lets go of every button: the recording playing is dropped.
    void Stop() { m_playing = false; }
    // True once the recording playing has run out (or none was given).
    bool IsFinished() const { return !m_playing || m_recorder.IsReplayFinished(); }
    // Frames of actions the recording held that no slot of pad buttons alone is bound to, so that nothing was
    // pressed for them (a keyboard-only action).
    uint32_t GetUnboundCount() const { return m_unbound; }

    void Press(int channel, float dt, float* buttons) override;

private:
    qzControllerActRecorder m_recorder;
    int32_t m_channel = -1;
    bool m_plugged = false;
    bool m_playing = false;
    uint32_t m_unbound = 0;
};
