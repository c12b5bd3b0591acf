#pragma once
// The one way the engine touches files: whole-file reads (loaded packs first, then the disk), streamed reads
// and writes in the data directory, the per-user save folder and the Steam cloud.
#include <cstdint>

struct SDL_RWops;
class qzFilePak;
class qzSteamRemoteStorage;

// Location modes of Open.
enum qzFileMode : int {
    kFileMode_DataRead = 0,
    kFileMode_DataWrite = 1,
    kFileMode_SaveRead = 2,
    kFileMode_SaveWrite = 3,
    kFileMode_CloudRead = 4,
    kFileMode_CloudWrite = 5,
};

// A name holds at most kMaxFileLength - 1 characters.
constexpr uint32_t kMaxFileLength = 2048;

class qzFileReader {
public:
    enum State : int {
        kState_Invalid = 0,
        kState_Open = 1,
        kState_Held = 2,     // contents held without an open stream
        kState_Reading = 3,  // whole-file read in progress
    };

    qzFileReader() = default;
    // Closes an open stream and lets go of a pack it served in place. A private copy is not freed here:
    // that is FreeReadAll's job, or the owner's.
    ~qzFileReader();
    qzFileReader(const qzFileReader&) = delete;
    qzFileReader& operator=(const qzFileReader&) = delete;

    // The whole file in a 4-byte-aligned buffer; the size is then GetSize(). A file a loaded pack holds is
    // served from the pack: in place (the reader keeps the pack alive until FreeReadAll or its destruction, so
    // keep the reader as long as the data is used) or, for entries flagged so, as a private copy.
    // A file in no pack and not on disk is fatal. A read that fails half-way answers null.
    void* ReadAll(const char* path);
    void FreeReadAll();

    bool Open(const char* name, int mode, bool assertOnFail);
    bool Read(void* buffer, uint32_t bytes);
    bool Write(const void* buffer, uint32_t bytes);
    // False when a file being written did not reach the disk whole. A save-folder file is written to
    // "<name>.tmp", synced and renamed over the old one here, so a failure or a kill keeps the old file.
    bool Close();
    uint32_t GetSize();
    bool IsValid() const { return m_state > kState_Invalid; }
    // Seconds since 1970 of the file's last write; fatal when the file cannot be queried.
    uint64_t GetLastWriteTime();
    // Deletes the file named by the last Open's name and mode.
    bool Delete();

    int GetMode() const { return m_mode; }
    int GetState() const { return m_state; }
    const char* GetName() const { return m_name; }

    // The path opens for reading (no pack lookup, no folder).
    static bool Exists(const char* path);
    // A loaded pack serves the path (ReadAll would find it there).
    static bool IsInLoadedPack(const char* path);
    // The data holds the path: a loaded pack serves it or it opens as a loose file.
    static bool IsInData(const char* path) { return IsInLoadedPack(path) || Exists(path); }

    // The title whose save folder InitSaveFolder builds; set by edition detection, null for none.
    static void SetSaveFolderTitle(const char* title);
    // A folder the program chooses in place of the player's (created when missing); null gives the player's back.
    // Kept for every later InitSaveFolder.
    static void SetSaveFolderPath(const char* path);
    // Builds the save folder, installs the Steam warning hook under "steamdebug", reads "nosavewrite".
    static void InitSaveFolder();
    // Without a trailing separator; empty before InitSaveFolder.
    static const char* GetSaveFolder();
    static bool IsNoSaveWrite();
    // For tests only: no save folder, no title and saves written, as at start-up, so that the next test of the
    // process builds its own.
    static void ResetSaveFolderForTests();
    static void SteamWarningHook(int severity, const char* text);

    // Lists a pack entry in the in-memory file table; the entry's record must have been checked by the pack.
    static void RegisterMemoryFile(qzFilePak* pack, const uint8_t* entry);
    // Takes the entry's record out of the table; false when it was not listed.
    static bool UnregisterMemoryFile(const uint8_t* entry);

    // Whole-file buffers: 4-byte aligned (8 in fact), the allocation address in the 8 bytes just below.
    static uint8_t* AllocBuffer(uint32_t size);
    static void FreeBuffer(void* buffer);

    // Held around every SDL stream call; the save thread and the main thread both use readers.
    static void LockFiles();
    static void UnlockFiles();

private:
    bool IsMarker() const;
    bool IsCloudMode() const { return m_mode == kFileMode_CloudRead || m_mode == kFileMode_CloudWrite; }
    bool IsDroppedWrite() const;
    void BuildPath(char* out, uint32_t capacity) const;
    bool ReplaceSaveFile();
    void ReleasePak();

    int m_mode = kFileMode_DataRead;
    SDL_RWops* m_file = nullptr;
    int m_state = kState_Invalid;
    uint8_t* m_readAllBuffer = nullptr;
    bool m_readAll = false;
    uint32_t m_size = 0;
    qzSteamRemoteStorage* m_remoteStorage = nullptr;
    qzFilePak* m_pak = nullptr;  // the pack an in-place ReadAll came from, held
    char m_name[kMaxFileLength] = {};
    bool m_writeFailed = false;  // a write of this save-folder file failed: Close keeps the old file
};
