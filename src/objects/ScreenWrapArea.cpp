#include "objects/ScreenWrapArea.h"

qzList<ScreenWrapArea> ScreenWrapArea::s_list;

bool ScreenWrapArea::GetWrapOffset(const qzBox&, bool, bool, qzVec3& outOffset) {
    outOffset = qzVec3(0.0f, 0.0f, 0.0f);
    return false;
}

bool ScreenWrapArea::GetWrapOffsetOriented(const qzOrientedBox&, bool, bool, qzVec3& outOffset) {
    outOffset = qzVec3(0.0f, 0.0f, 0.0f);
    return false;
}
