#include "qzThread.h"

#include <SDL.h>

void qzThread::ShutdownAll() {}

void qzThread::Sleep(float seconds) {
    if (seconds > 0.0f) SDL_Delay(static_cast<Uint32>(seconds * 1000.0f));
}
