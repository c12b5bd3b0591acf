#pragma once
// The vignettes of the flyby and camp-fire stages, chosen by state and campaign for the camera controller's
// catalogue.
#include <cstdint>

#include "qzVec3.h"

class CameraController;
class CinemaEvent;
class tqEnv;

namespace FlybyVignettes {
// The stage's vignette, not yet added to the owner; null where the stage has none of these.
// `position` is the controller's spawn position, where the camp-fire scenes place their actors.
CinemaEvent* Create(CameraController* owner, tqEnv* env, int32_t campaign, int32_t state, const qzVec3& position);
}
