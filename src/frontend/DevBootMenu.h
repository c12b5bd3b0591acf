#pragma once
// The developer start menu world, the world of the states of kind 2: one developer boot menu.
#include "frontend/DevBootEnv.h"
#include "qzWorld.h"

class DevBootMenu : public qzWorld {
public:
    DevBootMenu() { AddEnv(new DevBootEnv()); }
};
