#pragma once
// The splash screen. (Its logos and timing come with the front-end screens.)
#include "qzEnv.h"

class SplashEnv : public qzEnv {
public:
    SplashEnv() = default;
};
