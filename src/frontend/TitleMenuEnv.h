#pragma once
// The title screen, and the screen of menu states whose own screen does not exist yet. (Its menu comes with
// the front-end screens.)
#include "qzEnv.h"

class TitleMenuEnv : public qzEnv {
public:
    TitleMenuEnv() = default;
};
