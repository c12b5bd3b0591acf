/*
 * Keeps a running flag, set from the environment at init and cleared at shutdown, and a count of
 * callback pumps that shutdown leaves alone.
 */
#include "qzSteamApi.h"

#include <cstdlib>
#include <cstring>

namespace {
bool s_running = false;
uint32_t s_runCallbacksCount = 0;
}  // namespace

bool SteamAPI_Init() {
    const char* running = getenv("QZ_STEAM_RUNNING");
    // Only the exact text "1" counts; an unset variable is null and must not reach strcmp.
    s_running = running && strcmp(running, "1") == 0;
    return s_running;
}

void SteamAPI_Shutdown() { s_running = false; }

void SteamAPI_RunCallbacks() { ++s_runCallbacksCount; }

void SteamAPI_RegisterCallback(qzSteamCallbackBase* callback, int callbackId) {
    // Only the object is marked; no pointer to it is kept.
    callback->m_callbackId = callbackId;
    callback->m_callbackFlags |= qzSteamCallbackBase::kFlagRegistered;
}

void SteamAPI_UnregisterCallback(qzSteamCallbackBase* callback) {
    callback->m_callbackFlags &= static_cast<uint8_t>(~qzSteamCallbackBase::kFlagRegistered);
}

bool SteamAPI_IsSteamRunning() { return s_running; }

uint32_t qzSteamGetRunCallbacksCount() { return s_runCallbacksCount; }
