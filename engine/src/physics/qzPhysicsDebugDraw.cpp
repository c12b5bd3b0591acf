/*
 * Holds the shared debug-draw switch, which starts at 0.
 */
#include "qzPhysicsDebugDraw.h"

uint8_t qzPhysicsDebugDraw::s_debugSwitch = 0;
