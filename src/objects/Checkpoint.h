#pragma once
// A point the hero comes back to after a death.
#include "framework/LevelObject.h"

class Checkpoint : public LevelObject {
public:
    using LevelObject::LevelObject;
};
