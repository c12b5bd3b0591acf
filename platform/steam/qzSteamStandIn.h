#pragma once
// The file-backed side of the Steam stand-in. The interfaces (remote storage, user statistics, apps, utils)
// exist only while SteamAPI_IsSteamRunning answers true (QZ_STEAM_RUNNING=1 and SteamAPI_Init). Their files
// live in the folder QZ_STEAM_FOLDER, by default the per-user folder "Fennick Lane Games/Steam stand-in":
// remote storage in "<folder>/remote", statistics in "<folder>/stats.txt". The game language is
// QZ_STEAM_LANGUAGE (default "english").

namespace qzSteamStandIn {

constexpr const char* kFolderVariable = "QZ_STEAM_FOLDER";
constexpr const char* kLanguageVariable = "QZ_STEAM_LANGUAGE";

bool IsRunning();
// Without a trailing separator.
const char* GetFolder();

}  // namespace qzSteamStandIn
