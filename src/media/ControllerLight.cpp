/*
 * Works out a light colour per controller channel, remembers it and hands it to the controller.
 * SetFromPlayerType leads through SetDefault and SetAll to Set, which is called once per channel
 * and skips a missing controller. The sepia filter for what is sent runs in Set, so callers pass
 * unfiltered colours. Without an input system nothing is sent, though the default is still stored.
 */
#include "media/ControllerLight.h"

#include "tables/HeroInfoTable.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"

uint32_t SepiaFilterColour(uint32_t colour) {
    const double r = static_cast<double>(colour & 0xff) / 255.0;
    const double g = static_cast<double>((colour >> 8) & 0xff) / 255.0;
    const double b = static_cast<double>((colour >> 16) & 0xff) / 255.0;
    // Single-precision coefficients; the sums in double before truncation.
    auto tone = [&](float kr, float kg, float kb) -> uint32_t {
        // White shows both outcomes: red sums to 1.351 and is held at 255, while blue gives 255 *
        // 0.937 = 238.9 and is cut to 238.
        const double value = 255.0 * (kr * r + kg * g + kb * b);
        return value >= 255.0 ? 255u : static_cast<uint32_t>(value);
    };
    const uint32_t red = tone(0.393f, 0.769f, 0.189f);
    const uint32_t green = tone(0.349f, 0.686f, 0.168f);
    const uint32_t blue = tone(0.272f, 0.534f, 0.131f);
    return (colour & 0xff000000u) | (blue << 16) | (green << 8) | red;
}

uint32_t ControllerLight::FilterColour(uint32_t colour) {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes && palettes->m_overrideIndex != 0 ? SepiaFilterColour(colour) : colour;
}

void ControllerLight::Set(qzController* controller, uint32_t colour) {
    if (!controller) return;
    const uint32_t filtered = FilterColour(colour);
    // The filtered colour is kept, so GetChannelColour answers with what the controller was given.
    // The remainder keeps the index inside the 16 slots: channel 17 would land in slot 1.
    s_channelColours[static_cast<uint32_t>(controller->m_channel) % kChannelCount] = filtered;
    controller->SetChromaEffect(filtered);
}

void ControllerLight::SetAll(uint32_t colour) {
    qzInput* input = qzInput::GetIfExists();
    if (!input) return;
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        QZ_ASSERT_TEXT(channel < QZ_CONTROLLERS_MAX, "channel < QZ_CONTROLLERS_MAX");
        Set(input->GetController(channel), colour);
    }
}

void ControllerLight::ResetCaches() {
    qzInput* input = qzInput::GetIfExists();
    if (!input) return;
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) input->GetController(channel)->ResetChromaCache();
}

void ControllerLight::SetDefault(uint32_t colour) {
    s_default = FilterColour(colour);
    // SetAll takes the raw colour because Set filters it itself; passing s_default here would
    // apply the sepia tone twice.
    SetAll(colour);
}

// Types past the table take the first hero's record, as the character table does.
void ControllerLight::SetFromPlayerType() {
    const uint32_t playerType = SaveManager::Get()->GetActiveRecord().uPlayerType;
    SetDefault(HeroInfoTable::Get(playerType < kPlayerTypeCount ? int32_t(playerType) : 0).m_colour);
    // The lighting library is sent the colour again on the next device update.
    if (qzInput::Exists()) {
        if (qzControllerDevicePC* device = qzInput::Get()->GetDevice()) device->SetLastSentColour(0);
    }
}

void ColourFromArgbBytes(const uint8_t bytes[4], float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(bytes[i]) / 255.0f;
}

uint32_t ControllerLight::GetChannelColour(uint32_t channel) {
    QZ_ASSERT(channel < kChannelCount);
    return s_channelColours[channel];
}
