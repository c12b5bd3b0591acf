#include "framework/ControllerLight.h"

#include "framework/SaveManager.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzInput.h"

namespace {
// By player type: the armoured hero, the alchemist, the reaper, the crowned hero.
constexpr uint32_t kHeroColours[] = {0xFFFCC038, 0xFF00B800, 0xFF78F8DC, 0xFF00B8FC};
constexpr uint32_t kHeroColourCount = sizeof(kHeroColours) / sizeof(kHeroColours[0]);
}  // namespace

void ControllerLight::Set(qzController* controller, uint32_t colour) {
    if (!controller) return;
    const uint32_t filtered = FilterColour(colour);
    s_channelColours[static_cast<uint32_t>(controller->m_channel) % kChannelCount] = filtered;
    controller->SetChromaEffect(filtered);
}

void ControllerLight::SetAll(uint32_t colour) {
    qzInput* input = qzInput::Get();
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        QZ_ASSERT_TEXT(channel < QZ_CONTROLLERS_MAX, "channel < QZ_CONTROLLERS_MAX");
        Set(input->GetController(channel), colour);
    }
}

void ControllerLight::SetDefault(uint32_t colour) {
    s_default = FilterColour(colour);
    SetAll(colour);
}

// Types past the table take the first hero's record, as the character table does.
void ControllerLight::SetFromPlayerType() {
    const uint32_t playerType = SaveManager::Get()->GetActiveRecord().uPlayerType;
    SetDefault(kHeroColours[playerType < kHeroColourCount ? playerType : 0]);
}

uint32_t ControllerLight::GetChannelColour(uint32_t channel) {
    QZ_ASSERT(channel < kChannelCount);
    return s_channelColours[channel];
}
