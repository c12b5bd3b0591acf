#pragma once
// Steam's cloud files, backed by the folder "<stand-in folder>/remote".
#include <cstdint>

class qzSteamRemoteStorage {
public:
    // Whole-file write; false when the file could not be written completely.
    bool FileWrite(const char* name, const void* data, int32_t bytes);
    // Reads up to bytes from the start of the file; answers the count read, 0 when absent.
    int32_t FileRead(const char* name, void* data, int32_t bytes);
    bool FileExists(const char* name);
    // 0 when absent.
    int32_t GetFileSize(const char* name);
};

// Null while Steam is not running.
qzSteamRemoteStorage* SteamRemoteStorage();
