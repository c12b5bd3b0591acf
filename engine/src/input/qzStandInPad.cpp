#include "qzStandInPad.h"

#include "qzController.h"
#include "qzInput.h"
#include "qzInputMap.h"

namespace {
qzControllerDevicePC* StandInDevice() { return qzInput::Exists() ? qzInput::Get()->GetDevice() : nullptr; }

// The pad buttons of an action's first slot made only of pad buttons, as a player presses it; 0 when it has none.
int PadChord(const qzInputAction& action, uint32_t* codes) {
    for (const auto& slot : action.m_slots) {
        int count = 0;
        bool padOnly = true;
        for (const qzInputBinding& binding : slot) {
            if (binding.m_type == kBinding_None) break;
            if (binding.m_type != kBinding_Pad || binding.m_code >= uint32_t(qzController::kButtons)) padOnly = false;
            else codes[count++] = binding.m_code;
        }
        if (padOnly && count > 0) return count;
    }
    return 0;
}
}  // namespace

qzStandInPad::qzStandInPad(int32_t channel) : m_channel(channel) {
    qzControllerDevicePC* device = StandInDevice();
    m_plugged = device && device->PlugStandIn(channel, this);
}

qzStandInPad::~qzStandInPad() {
    qzControllerDevicePC* device = StandInDevice();
    if (m_plugged && device && device->IsStandIn(m_channel)) device->PlugStandIn(m_channel, nullptr);
}

bool qzStandInPad::Play(const void* recording, size_t size) {
    m_playing = false;
    m_unbound = 0;
    qzController* controller = m_plugged ? qzInput::Get()->GetController(uint32_t(m_channel)) : nullptr;
    if (!controller || !m_recorder.Load(recording, size)) return false;
    // The replay's tables are sized by the channel's map; the controller itself goes on answering from its
    // buttons (and from any recorder of its own), so the recorder is let go of it at once.
    qzControllerActRecorder* own = controller->m_recorder;
    m_recorder.Attach(controller);
    m_recorder.SetReplay(true, true);
    m_recorder.Attach(nullptr);
    controller->m_recorder = own;
    m_playing = true;
    return true;
}

void qzStandInPad::Press(int channel, float dt, float* buttons) {
    if (!m_playing || channel != m_channel) return;
    m_recorder.Update(dt);
    const qzInputMap* map = qzInput::Get()->GetController(uint32_t(channel))->m_inputMap;
    if (!map) return;
    const int32_t count = m_recorder.GetReplayActionCount() < map->m_count ? m_recorder.GetReplayActionCount() : map->m_count;
    for (int32_t action = 0; action < count; ++action) {
        if (m_recorder.GetReplayActionValue(action) == 0.0f && m_recorder.GetReplayActionDownTime(action) == 0.0f) continue;
        uint32_t codes[qzInputAction::kSlotBindings];
        const int chord = PadChord(map->GetActions()[action], codes);
        if (chord == 0) ++m_unbound;
        for (int i = 0; i < chord; ++i) buttons[codes[i]] = 1.0f;
    }
}
