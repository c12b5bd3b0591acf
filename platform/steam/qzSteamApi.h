#pragma once
// Stand-in for the Steam client's start-up and callback pump. Steam is absent by default; setting the
// environment variable QZ_STEAM_RUNNING to 1 makes SteamAPI_Init succeed (tests and the demo).
#include <cstdint>

// A callback object the client calls with a payload of GetCallbackSizeBytes bytes.
class qzSteamCallbackBase {
public:
    enum : uint8_t { kFlagRegistered = 0x01 };

    virtual ~qzSteamCallbackBase() = default;
    virtual void Run(void* payload) = 0;
    virtual void Run(void* payload, bool ioFailure, uint64_t apiCall) = 0;
    virtual int GetCallbackSizeBytes() = 0;

    uint8_t m_callbackFlags = 0;
    int m_callbackId = 0;
};

bool SteamAPI_Init();
void SteamAPI_Shutdown();
// Delivers pending callbacks; the stand-in has none to deliver.
void SteamAPI_RunCallbacks();
void SteamAPI_RegisterCallback(qzSteamCallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(qzSteamCallbackBase* callback);
bool SteamAPI_IsSteamRunning();

// Calls of SteamAPI_RunCallbacks since start.
uint32_t qzSteamGetRunCallbacksCount();
