#pragma once
// The vignettes of the flyby stages from the village to the flying machine (205 to 213), chosen by state and
// campaign for the camera controller's catalogue.
#include <cstdint>

class CameraController;
class CinemaEvent;
class tqEnv;

namespace FlybyVignettes {
// The stage's vignette, not yet added to the owner; null where the stage has none of these.
CinemaEvent* Create(CameraController* owner, tqEnv* env, int32_t campaign, int32_t state);
}
