#pragma once
// The splash screen: the logo bank playing in the middle of the screen. (Its other logos and timing come
// with the front-end screens.)
#include "qzEnv.h"

class qzAnimComponent;

class SplashEnv : public qzEnv {
public:
    // A loose file of the data directory; without it the splash screen stays empty.
    static constexpr const char* kLogoBank = "anb/splash_logo.anb";

    SplashEnv();

    qzAnimComponent* GetLogo() const { return m_logo; }

private:
    qzAnimComponent* m_logo = nullptr;
};
