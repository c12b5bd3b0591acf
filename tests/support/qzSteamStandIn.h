#pragma once
// The Steam stand-in running for one test, with its folder in the test's temporary folder and the game's
// statistics table installed; it shuts down at the end of the scope. The platform keeps having seen Steam, so
// the test keeps a process of its own (QZ_OWN_PROCESS()).
#include <cstdlib>
#include <string>

#include "qzPlatform.h"
#include "qzSteamStats.h"
#include "save/Achievements.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"

class qzSteamStandIn {
public:
    explicit qzSteamStandIn(const std::string& folder) {
        setenv("QZ_STEAM_RUNNING", "1", 1);
        setenv("QZ_STEAM_FOLDER", folder.c_str(), 1);
        m_running = SteamAPI_Init();
        if (!m_running) return;
        qzPlatform::Get().Init();  // sees Steam running
        qzSteamStats::SetTable(Achievements::GetStatTable(), Achievements::kStatCount);
    }
    ~qzSteamStandIn() {
        if (m_running) SteamAPI_Shutdown();
        unsetenv("QZ_STEAM_RUNNING");
        unsetenv("QZ_STEAM_FOLDER");
    }
    qzSteamStandIn(const qzSteamStandIn&) = delete;
    qzSteamStandIn& operator=(const qzSteamStandIn&) = delete;

    bool Running() const { return m_running; }

private:
    bool m_running = false;
};
