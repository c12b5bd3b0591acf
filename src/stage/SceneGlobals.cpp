/*
 * Defines the shared scene values, which start at zero and null.
 */
#include "stage/SceneGlobals.h"

uint32_t g_reaperLook = 0;
qzEntity* g_scenePartnerEntity = nullptr;
qzEntity* g_partnerEntity = nullptr;
