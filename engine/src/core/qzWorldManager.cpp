/*
 * Defines the world manager's calls with empty bodies; calling them changes nothing.
 */
#include "qzWorldManager.h"

void qzWorldManager::AddWorld(qzWorld*) {}
void qzWorldManager::Update(float) {}
void qzWorldManager::Shutdown() {}
