#include "objects/CrushingLayer.h"

#include "objects/CrushState.h"
#include "qzPhysicsComponent.h"

bool CrushingLayer::IsCrushed(const CrushState* state) {
    if (!state || !state->m_enabled || !state->m_character) return false;
    const qzPhysicsComponent& body = *state->m_character;
    const uint32_t met = body.m_touchedCategoriesLeft | body.m_touchedCategoriesRight | body.m_touchedCategoriesUp |
                         body.m_touchedCategoriesDown;
    if (!(met & kCrushingCategory)) return false;
    const bool up = (body.m_touchingFlags & kTouching_Up) && !(body.m_touchedCategoriesUp & kSoftCategory);
    const bool down = (body.m_touchingFlags & kTouching_Down) && !(body.m_touchedCategoriesDown & kSoftCategory);
    if (up && down) return true;
    return (body.m_touchingFlags & kTouching_Left) && (body.m_touchingFlags & kTouching_Right);
}
