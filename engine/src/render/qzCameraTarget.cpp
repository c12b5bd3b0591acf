/*
 * Builds a target's box afresh from its current position and offsets.
 */
#include "qzCameraTarget.h"

qzBox qzCameraTarget::GetBox() const {
    const qzVec3 position = GetPosition();
    qzBox box;
    box.FromCorners(position + m_lowerOffset, position + m_upperOffset);
    return box;
}
