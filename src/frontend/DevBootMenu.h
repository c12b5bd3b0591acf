#pragma once
// The developer start menu world, the world of the states of kind 2. (Its menu environment comes with the
// developer menu work.)
#include "qzWorld.h"

class DevBootMenu : public qzWorld {
public:
    DevBootMenu() = default;
};
