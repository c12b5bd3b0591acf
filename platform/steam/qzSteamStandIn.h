#pragma once
// The file-backed Steam stand-in. Steam is absent unless the environment variable QZ_STEAM_STANDIN names a
// folder: remote storage then lives in "<folder>/remote", statistics in "<folder>/stats.txt", and the game
// language comes from QZ_STEAM_LANGUAGE (default "english").

namespace qzSteamStandIn {

constexpr const char* kFolderVariable = "QZ_STEAM_STANDIN";
constexpr const char* kLanguageVariable = "QZ_STEAM_LANGUAGE";

// The stand-in folder, or null when Steam is not running. Read from the environment on every call so
// tests can switch it.
const char* GetFolder();
inline bool IsRunning() { return GetFolder() != nullptr; }

}  // namespace qzSteamStandIn
