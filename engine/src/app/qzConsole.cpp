#include "qzConsole.h"

uint8_t qzConsole::s_initialised = 0;
uint32_t qzConsole::s_updateCount = 0;
uint32_t qzConsole::s_shutdownCount = 0;

void qzConsole::Init() { s_initialised = 1; }

void qzConsole::Shutdown() {
    ++s_shutdownCount;
    s_initialised = 0;
}

void qzConsole::Update(float) { ++s_updateCount; }
