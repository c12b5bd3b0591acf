#pragma once
// What stage objects read of the pointer (mouse or touch): the first player's controller, which stands for the
// application's input channel, and the camera's view for turning pointer positions into world positions.
#include "qzController.h"

class qzGameCamera;

namespace pointer_input {

// Null when there is no input or the first player has no channel.
const qzController* FirstPlayerController();
// The view of the camera; its plain default (no size) without one.
qzPointerView ViewOf(const qzGameCamera* camera);

}  // namespace pointer_input
