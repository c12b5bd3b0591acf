#pragma once
// The splash screen: the maker's logo layout with sparkles and a jingle; it takes no input and hands over to
// the title screen after four seconds.
#include <cstdint>

#include "qzEnv.h"

class qzAnimComponent;
class qzMenuManager;

class SplashEnv : public qzEnv {
public:
    static constexpr const char* kMenuLayout = "menus/splash.mnb";
    static constexpr const char* kSparkleBank = "effects/pickupSparkle.anb";
    static constexpr const char* kSparkleSequence = "sparkleIn";
    static constexpr int32_t kSparkleCount = 7;
    static constexpr int32_t kJingleEvent = 76;  // sound scene 2
    static constexpr float kJingleTime = 0.3f;   // seconds
    static constexpr float kTitleTime = 4.0f;    // seconds
    static constexpr float kTitleFade = 0.75f;   // both transitions, seconds
    static constexpr int32_t kTitleOutType = 5;
    static constexpr int32_t kTitleInType = 6;
    // Where a sparkle fires: x and y within these bounds, at this z (world units).
    static constexpr float kSparkleRangeX = 13.0f;
    static constexpr float kSparkleRangeY = 8.0f;
    static constexpr float kSparkleZ = -2.0f;

    SplashEnv();
    ~SplashEnv() override;
    void Update(float dt) override;

    qzMenuManager* GetMenu() const { return m_menu; }
    qzAnimComponent* GetSparkle(int32_t index) const { return m_pSparkles[index]; }
    float GetTime() const { return m_time; }

private:
    void UpdateSparkles(float dt);

    qzAnimComponent* m_pSparkles[kSparkleCount] = {};
    float m_sparkleDelay[kSparkleCount] = {};  // seconds until each fires again
    float m_time = 0.0f;                       // seconds since construction
    bool m_jinglePlayed = false;
    qzMenuManager* m_menu = nullptr;
};
