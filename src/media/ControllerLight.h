#pragma once
// The light colour of every controller: the played hero's colour unless a screen sets another.
// Colours are 0xAABBGGRR.
#include <cstdint>

class qzController;

// The sepia tone of a colour; alpha stays.
uint32_t SepiaFilterColour(uint32_t colour);
// The four bytes of a colour in memory order, each divided by 255: (red, green, blue, alpha) of 0xAABBGGRR.
void ColourFromArgbBytes(const uint8_t bytes[4], float out[4]);

class ControllerLight {
public:
    static constexpr uint32_t kChannelCount = 16;

    // Sepia while the palette manager has an override palette (the sepia scenes), suspended or not.
    static uint32_t FilterColour(uint32_t colour);
    static void Set(qzController* controller, uint32_t colour);
    static void SetAll(uint32_t colour);
    // Every controller sends its light again on the next set, whatever it last sent.
    static void ResetCaches();
    static void SetDefault(uint32_t colour);
    // The default becomes the colour of the active slot's hero.
    static void SetFromPlayerType();

    static uint32_t GetDefault() { return s_default; }
    static uint32_t GetChannelColour(uint32_t channel);

private:
    static inline uint32_t s_default = 0;
    static inline uint32_t s_channelColours[kChannelCount] = {};
};
