/*
 * Keeps each cloud file as an ordinary file in the remote folder, whose path is worked out anew on
 * each call. Writes create the folder when needed and go through a temporary file; reads and
 * queries treat a file that cannot be opened or examined as absent.
 */
#include "qzSteamRemoteStorage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qzSteamStandIn.h"

namespace {
std::string RemotePath(const char* name) { return std::string(qzSteamStandIn::GetFolder()) + "/remote/" + name; }

bool MakeRemoteFolder() {
    const char* folder = qzSteamStandIn::GetFolder();
    // The result is ignored because the folder usually exists; a real failure shows in the second
    // mkdir, which needs this folder.
    mkdir(folder, 0755);
    const std::string remote = std::string(folder) + "/remote";
    return mkdir(remote.c_str(), 0755) == 0 || errno == EEXIST;
}
}  // namespace

bool qzSteamRemoteStorage::FileWrite(const char* name, const void* data, int32_t bytes) {
    if (bytes < 0 || !MakeRemoteFolder()) return false;
    // Written beside the file and renamed over it: an interrupted write leaves the old file whole.
    const std::string path = RemotePath(name);
    const std::string temp = path + ".tmp";
    FILE* file = fopen(temp.c_str(), "wb");
    if (!file) return false;
    // Zero bytes skips fwrite, so an empty file can be written with null data.
    const bool written = bytes == 0 || fwrite(data, 1, static_cast<size_t>(bytes), file) == static_cast<size_t>(bytes);
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    const bool synced = fflush(file) == 0 && fsync(fileno(file)) == 0;
    // fclose stands first so the file is closed even when an earlier step failed.
    if (fclose(file) != 0 || !written || !synced) {
        remove(temp.c_str());
        return false;
    }
    return rename(temp.c_str(), path.c_str()) == 0;
}

int32_t qzSteamRemoteStorage::FileRead(const char* name, void* data, int32_t bytes) {
    if (bytes <= 0) return 0;
    FILE* file = fopen(RemotePath(name).c_str(), "rb");
    if (!file) return 0;
    const size_t read = fread(data, 1, static_cast<size_t>(bytes), file);
    fclose(file);
    return static_cast<int32_t>(read);
}

bool qzSteamRemoteStorage::FileExists(const char* name) {
    struct stat info;
    return stat(RemotePath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int32_t qzSteamRemoteStorage::GetFileSize(const char* name) {
    struct stat info;
    // A size that does not fit the signed result answers 0, as an absent file does.
    if (stat(RemotePath(name).c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT32_MAX) return 0;
    return static_cast<int32_t>(info.st_size);
}

qzSteamRemoteStorage* SteamRemoteStorage() {
    static qzSteamRemoteStorage s_storage;
    return qzSteamStandIn::IsRunning() ? &s_storage : nullptr;
}
