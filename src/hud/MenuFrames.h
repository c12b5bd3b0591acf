#pragma once
// The frames menu items ask for: a screen tint for style -1, a tiled frame for any other style.
#include "qzMenuManager.h"

namespace MenuFrames {
qzComponent* Create(const qzMenuFrameDesc& frame);
bool IsFrame(const qzComponent* component);
void SetVisible(qzComponent* frame, bool visible);
// Installs the three into the menu manager's hooks.
void Install();
}  // namespace MenuFrames
