#pragma once
// The demo's closing screen: the campaign's title logo over falling stars (rising bubbles for the alchemist).
// As the demo end (state 191) it returns to the splash; as the upsell (state 193) it leads on to the demo end
// and leaves its music playing into it.
#include <cstdint>

#include "qzEnv.h"

class qzMenuManager;
class qzParticleEffectComponent;

class DemoEndEnv : public qzEnv {
public:
    static constexpr const char* kPak = "demo_end.pak";
    static constexpr const char* kLayoutPath = "menus/demoEnd.mnb";
    static constexpr int32_t kMusic = 16;
    static constexpr int32_t kMusicScene = 2;
    static constexpr float kInputDelay = 1.5f;
    static constexpr float kShowTime = 25.0f;
    static constexpr int32_t kSplashState = 186;
    static constexpr int32_t kDemoEndState = 191;

    explicit DemoEndEnv(int32_t isUpsell);
    ~DemoEndEnv() override;
    void Update(float dt) override;

    // The title sequence for the campaign last played in this edition; null keeps the layout's sequence.
    static const char* TitleSequence(uint32_t lastCampaign, int32_t edition);

    float m_time = 0.0f;
    int32_t m_isUpsell;
    uint8_t m_ownsMusic = 1;
    qzParticleEffectComponent* m_emitters[5] = {};
    qzMenuManager* m_pMenu = nullptr;
};
