/*
 * Opens, reads and writes files from four sources: loaded packs, plain paths, the save folder and
 * Steam remote storage. Open picks the source from the mode, Read and Write work on it and Close
 * finishes it; for a save, Close also moves the new file into place. ReadAll does the whole
 * sequence in one call and looks in the loaded packs before the disk. SDL stream calls run under
 * one shared mutex, and the save modes need InitSaveFolder to have run first.
 */
#include "qzFileReader.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzCommandLine.h"
#include "qzFilePak.h"
#include "qzHashString.h"
#include "qzList.h"
#include "qzString.h"
#include "steam/qzSteamRemoteStorage.h"
#include "steam/qzSteamUtils.h"

namespace {
constexpr char kTempSuffix[] = ".tmp";
// Must stay a power of two, because the bucket is taken with a mask: hash 69 & 31 is bucket 5.
constexpr uint32_t kMemoryFileBuckets = 32;
constexpr uint32_t kBufferHeader = 8;  // the allocation address, all 8 bytes of it
constexpr uint32_t kTitleLength = 512;

// Never dereferenced: stands for a cloud file or a write dropped under "nosavewrite".
uint8_t s_markerByte;
SDL_RWops* const kMarker = reinterpret_cast<SDL_RWops*>(&s_markerByte);

// One registered pack entry. It takes no hold on the pack, so it must be unregistered before the
// pack's buffer goes.
struct qzMemoryFile {
    uint32_t hash;
    const uint8_t* entry;
    qzFilePak* pack;
    qzListNode<qzMemoryFile> node{this};
};

qzList<qzMemoryFile> s_memoryFiles[kMemoryFileBuckets];

// Empty until InitSaveFolder has run, which is how Open and Delete know to refuse the save modes.
char s_saveFolder[kMaxFileLength];
const char* s_saveFolderTitle = nullptr;
char s_saveFolderPath[kMaxFileLength];
bool s_noSaveWrite = false;

// Each folder of the path, as mkdir -p; one that cannot be made shows when the first save opens.
void MakeFolders(const char* path) {
    char partial[kMaxFileLength];
    snprintf(partial, sizeof(partial), "%s", path);
    // Starting at the second character skips a leading slash, which would otherwise ask for a
    // folder with an empty name. For "/a/b" the loop makes "/a" and the call after it "/a/b".
    for (char* at = partial + 1; *at; ++at) {
        if (*at != '/') continue;
        *at = '\0';
        // The result is ignored because mkdir also reports an error for a folder that already
        // exists.
        mkdir(partial, 0755);
        *at = '/';
    }
    mkdir(partial, 0755);
}

// Created before main, destroyed at exit.
struct qzFileMutex {
    SDL_mutex* mutex = SDL_CreateMutex();
    ~qzFileMutex() { SDL_DestroyMutex(mutex); }
};
qzFileMutex s_fileMutex;

// Holds the file mutex for a scope, so an early return still releases it. SDL mutexes are
// recursive, so nesting on one thread does not block.
class FileLock {
public:
    FileLock() { qzFileReader::LockFiles(); }
    ~FileLock() { qzFileReader::UnlockFiles(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
};

// Matches on the path hash alone and returns the first record in the bucket that has it; the path
// text is not compared.
const qzMemoryFile* FindMemoryFile(uint32_t hash) {
    for (qzListNode<qzMemoryFile>* node = s_memoryFiles[hash & (kMemoryFileBuckets - 1)].GetHead(); node;
         node = node->next) {
        if (node->owner->hash == hash) return node->owner;
    }
    return nullptr;
}
}  // namespace

void qzFileReader::LockFiles() {
    // When SDL could not create the mutex, file calls go ahead unlocked.
    if (s_fileMutex.mutex) SDL_LockMutex(s_fileMutex.mutex);
}

void qzFileReader::UnlockFiles() {
    if (s_fileMutex.mutex) SDL_UnlockMutex(s_fileMutex.mutex);
}

uint8_t* qzFileReader::AllocBuffer(uint32_t size) {
    // The sum is made in size_t, so a size near 2^32 does not wrap. A size of 0 still gives a
    // non-null buffer.
    auto* allocation = static_cast<uint8_t*>(malloc(size_t(size) + kBufferHeader));
    if (!allocation) return nullptr;
    // malloc gives 16-byte alignment, so the buffer is 8-aligned and the slot below it holds all 8 bytes.
    uint8_t* buffer = allocation + kBufferHeader;
    memcpy(buffer - kBufferHeader, &allocation, sizeof(allocation));
    return buffer;
}

// Takes only pointers from AllocBuffer, or null: the 8 bytes below the buffer are read as the
// address to free.
void qzFileReader::FreeBuffer(void* buffer) {
    if (!buffer) return;
    uint8_t* allocation;
    memcpy(&allocation, static_cast<uint8_t*>(buffer) - kBufferHeader, sizeof(allocation));
    free(allocation);
}

qzFileReader::~qzFileReader() {
    // A save still open here is closed but not moved into place, since that is done by Close; the
    // previous save stays.
    if (m_file && !IsMarker()) {
        FileLock lock;
        SDL_RWclose(m_file);
    }
    m_file = nullptr;
    // Data that ReadAll served in place must not be used after this, as the pack may go with its
    // last hold.
    ReleasePak();
}

bool qzFileReader::IsMarker() const { return m_file == kMarker; }

bool qzFileReader::IsDroppedWrite() const {
    return s_noSaveWrite && (m_mode == kFileMode_SaveWrite || m_mode == kFileMode_CloudWrite);
}

void qzFileReader::ReleasePak() {
    if (m_pak) m_pak->DropHold();
    m_pak = nullptr;
}

// Depends on m_mode and m_name, so Open sets both before calling it.
void qzFileReader::BuildPath(char* out, uint32_t capacity) const {
    if (m_mode == kFileMode_SaveRead || m_mode == kFileMode_SaveWrite) snprintf(out, capacity, "%s/%s", s_saveFolder, m_name);
    else snprintf(out, capacity, "%s", m_name);
}

bool qzFileReader::IsInLoadedPack(const char* path) { return FindMemoryFile(qzHashString(path)) != nullptr; }

void* qzFileReader::ReadAll(const char* path) {
    m_readAll = true;
    ReleasePak();
    const uint32_t hash = qzHashString(path);
    if (const qzMemoryFile* file = FindMemoryFile(hash)) {
        m_mode = kFileMode_DataRead;
        // Held means the data is available without an open stream, and GetSize then answers from
        // m_size even when that is 0.
        m_state = kState_Held;
        m_size = qzFilePak::EntrySize(file->entry);
        const uint8_t* data = qzFilePak::EntryData(file->entry);
        if (!(qzFilePak::EntryFlags(file->entry) & kPakEntryFlagCopy)) {
            m_pak = file->pack;
            // Keeps the buffer alive even if the pack is unloaded meanwhile, until ReleasePak
            // drops the hold.
            m_pak->AddHold();
            return const_cast<uint8_t*>(data);
        }
        m_readAllBuffer = AllocBuffer(m_size);
        QZ_ASSERT(m_readAllBuffer, "qzFileReader::ReadAll(ERROR) Out of memory for \"%s\"\n", path);
        if (m_readAllBuffer && m_size) memcpy(m_readAllBuffer, data, m_size);
        return m_readAllBuffer;
    }

    Open(path, kFileMode_DataRead, false);
    if (!IsValid()) {
        QZ_ASSERT_TEXT(false, "!assertIfNoFile", "qzFileReader::ReadAll(ERROR) Could not open file \"%s\"\n", path);
        return nullptr;
    }
    // Has to follow Open, which sets kState_Open. This state makes Close end in kState_Held
    // instead of kState_Invalid.
    m_state = kState_Reading;
    Sint64 streamSize;
    {
        FileLock lock;
        streamSize = SDL_RWsize(m_file);
    }
    // SDL_RWsize is negative when the size cannot be told. The upper limit keeps the size plus the
    // buffer header within 32 bits.
    if (streamSize < 0 || uint64_t(streamSize) > UINT32_MAX - kBufferHeader) {
        qzLog("qzFileReader::ReadAll(ERROR) Cannot size file \"%s\"\n", path);
        Close();
        // Set after Close, which has just left kState_Held behind.
        m_state = kState_Invalid;
        return nullptr;
    }
    m_size = static_cast<uint32_t>(streamSize);
    m_readAllBuffer = AllocBuffer(m_size);
    QZ_ASSERT(m_readAllBuffer, "qzFileReader::ReadAll(ERROR) Out of memory for \"%s\"\n", path);
    // An empty file succeeds: Read answers true for 0 bytes and the caller gets a non-null buffer.
    const bool read = m_readAllBuffer && Read(m_readAllBuffer, m_size);
    Close();
    if (!read) {
        // A file that shrank or failed under us is not handed out as if it were whole.
        qzLog("qzFileReader::ReadAll(ERROR) Could not read file \"%s\"\n", path);
        FreeBuffer(m_readAllBuffer);
        m_readAllBuffer = nullptr;
        m_state = kState_Invalid;
        m_size = 0;
        return nullptr;
    }
    return m_readAllBuffer;
}

// Ends the use of whatever ReadAll returned, be it a private copy or data held in a pack. Both
// releases accept having nothing to release, so a second call does no harm.
void qzFileReader::FreeReadAll() {
    QZ_ASSERT(m_readAll);
    FreeBuffer(m_readAllBuffer);
    m_readAllBuffer = nullptr;
    ReleasePak();
}

bool qzFileReader::Open(const char* name, int mode, bool assertOnFail) {
    m_mode = mode;
    QZ_ASSERT_TEXT(strlen(name) < kMaxFileLength, "strlen( filename ) < kMaxFileLength");
    // Reopening closes the old stream without ReplaceSaveFile, so a save that was not closed first
    // is abandoned.
    if (m_file && !IsMarker()) {
        FileLock lock;
        SDL_RWclose(m_file);
    }
    m_file = nullptr;
    m_size = 0;
    snprintf(m_name, sizeof(m_name), "%s", name);

    // Room for folder, slash, name and terminator: with a limit of 100 that is 99 + 1 + 99 + 1 =
    // 200.
    char path[kMaxFileLength * 2];
    BuildPath(path, sizeof(path));
    const bool saveMode = mode == kFileMode_SaveRead || mode == kFileMode_SaveWrite;
    if (saveMode && s_saveFolder[0] == '\0') {
        // Before InitSaveFolder the path would start at the file-system root.
        qzLog("qzFileReader::Open(ERROR) No save folder for \"%s\"\n", name);
        // Changes the local mode alone, so the switch opens nothing and the open fails below.
        mode = -1;
    }

    switch (mode) {
        case -1:
            break;
        case kFileMode_DataRead:
        case kFileMode_SaveRead: {
            FileLock lock;
            m_file = SDL_RWFromFile(path, "rb");
            break;
        }
        case kFileMode_DataWrite:
            if (IsDroppedWrite()) {
                m_file = kMarker;
            } else {
                FileLock lock;
                m_file = SDL_RWFromFile(path, "wb");
            }
            break;
        case kFileMode_SaveWrite:
            // Cleared for each new save, or one failed write would make ReplaceSaveFile refuse the
            // later ones.
            m_writeFailed = false;
            if (IsDroppedWrite()) {
                m_file = kMarker;
            } else {
                // Written beside the file; Close puts it in place only once every byte is on the disk.
                char temp[sizeof(path) + sizeof(kTempSuffix)];
                snprintf(temp, sizeof(temp), "%s%s", path, kTempSuffix);
                FileLock lock;
                m_file = SDL_RWFromFile(temp, "wb");
            }
            break;
        case kFileMode_CloudRead:
        case kFileMode_CloudWrite:
            // Cloud files have no stream: the marker records that the open succeeded, and the
            // transfers go by m_name. A cloud read fails here when there is no remote storage or
            // no such file.
            m_remoteStorage = SteamRemoteStorage();
            if (mode == kFileMode_CloudWrite) m_file = kMarker;  // writing creates the file
            else if (m_remoteStorage && m_remoteStorage->FileExists(name)) m_file = kMarker;
            break;
        default:
            QZ_ASSERT(mode >= kFileMode_DataRead && mode <= kFileMode_CloudWrite, "Unknown file mode %d\n", mode);
            break;
    }

    if (assertOnFail) QZ_ASSERT(m_file != NULL, "qzFileReader::Open(ERROR) Could not open file \"%s\"\n", path);
    m_state = m_file ? kState_Open : kState_Invalid;
    return m_file != nullptr;
}

bool qzFileReader::Read(void* buffer, uint32_t bytes) {
    QZ_ASSERT(IsValid());
    // Answered early because SDL_RWread returns 0 for an empty request, which below means failure.
    if (bytes == 0) return true;
    if (m_mode == kFileMode_CloudRead) {
        // A short cloud read is a failure, not a buffer of leftovers.
        if (m_remoteStorage && bytes <= INT32_MAX && m_remoteStorage->FileRead(m_name, buffer, int32_t(bytes)) == int32_t(bytes))
            return true;
        qzLog("qzFileReader:Read( void * data, s32 readBytes ) read error\n");
        return false;
    }
    size_t read = 0;
    if (m_file && !IsMarker()) {
        FileLock lock;
        // One object of the full size, so the result is 1 or 0. A short read counts as a failure,
        // though part of the buffer may already have been overwritten.
        read = SDL_RWread(m_file, buffer, bytes, 1);
    }
    if (read == 0) {
        qzLog("qzFileReader:Read( void * data, s32 readBytes ) read error\n");
        return false;
    }
    return true;
}

bool qzFileReader::Write(const void* buffer, uint32_t bytes) {
    if (s_noSaveWrite) return true;
    if (m_mode == kFileMode_CloudWrite) {
        // Without remote storage nothing is written, and saying so keeps the caller from trusting it.
        if (!m_remoteStorage || bytes > INT32_MAX) return false;
        return m_remoteStorage->FileWrite(m_name, buffer, int32_t(bytes));
    }
    if (bytes == 0) return IsValid();
    size_t written = 0;
    if (m_file && !IsMarker()) {
        FileLock lock;
        written = SDL_RWwrite(m_file, buffer, bytes, 1);
    }
    if (written == 0) {
        qzLog("qzFileReader:Write( void * data, s32 bytesToWrite ) write error\n");
        // Stays set even if later writes succeed, since a save with a gap in it must not replace
        // the old one.
        m_writeFailed = true;
        return false;
    }
    return true;
}

// Flushes the finished temporary file to the disk and renames it over the real one. The stream has
// to be closed first, so that bytes buffered in it have been handed to the system.
bool qzFileReader::ReplaceSaveFile() {
    char path[kMaxFileLength * 2];
    BuildPath(path, sizeof(path));
    char temp[sizeof(path) + sizeof(kTempSuffix)];
    snprintf(temp, sizeof(temp), "%s%s", path, kTempSuffix);
    bool ok = !m_writeFailed;
    if (ok) {
        // fsync needs a descriptor, so the closed file is opened again. Without the flush the
        // rename could reach the disk before the data does.
        const int file = open(temp, O_RDONLY);
        ok = file >= 0 && fsync(file) == 0;
        if (file >= 0) close(file);
    }
    // The rename replaces the old file whole: a kill or a full disk before it leaves the old one.
    if (ok) ok = rename(temp, path) == 0;
    if (!ok) {
        qzLog("qzFileReader: \"%s\" could not be written in full; the previous file stays\n", m_name);
        remove(temp);
    }
    return ok;
}

bool qzFileReader::Close() {
    if (IsDroppedWrite()) {
        m_state = kState_Invalid;
        m_file = nullptr;
        return true;
    }
    // A second Close does nothing, and a reader in kState_Held keeps its state and data.
    if (m_state != kState_Open && m_state != kState_Reading) return true;
    if (IsCloudMode() || IsMarker() || !m_file) {
        m_state = kState_Invalid;
        m_file = nullptr;
        return true;
    }
    int result;
    {
        FileLock lock;
        result = SDL_RWclose(m_file);
    }
    m_file = nullptr;
    m_state = (m_state == kState_Reading) ? kState_Held : kState_Invalid;
    // A close that fails (a full disk flushing the last bytes) is a failed write, reported to the caller.
    if (result != 0) {
        qzLog("qzFileReader::Close() could not close \"%s\"\n", m_name);
        m_writeFailed = true;
    }
    // Comes last because it relies on the closed stream and on m_writeFailed including the result
    // of that close.
    if (m_mode == kFileMode_SaveWrite) return ReplaceSaveFile();
    return result == 0;
}

uint32_t qzFileReader::GetSize() {
    QZ_ASSERT(IsValid());
    // The size stored by ReadAll, if there is one; a reader that was just opened asks its source
    // on each call.
    if (m_size != 0 || m_state == kState_Held) return m_size;
    if (IsCloudMode()) {
        const int32_t size = m_remoteStorage ? m_remoteStorage->GetFileSize(m_name) : 0;
        return size > 0 ? uint32_t(size) : 0;
    }
    if (!m_file || IsMarker()) return 0;
    Sint64 size;
    {
        FileLock lock;
        size = SDL_RWsize(m_file);
    }
    // An empty file, an error and a size beyond 32 bits all give 0.
    return (size > 0 && uint64_t(size) <= UINT32_MAX) ? uint32_t(size) : 0;
}

uint64_t qzFileReader::GetLastWriteTime() {
    QZ_ASSERT(IsValid());
    char path[kMaxFileLength * 2];
    // During a save this is the final path and not the temporary one, so the time is that of the
    // previous save until Close.
    BuildPath(path, sizeof(path));
    struct stat info;
    const bool ok = stat(path, &info) == 0;
    QZ_ASSERT(ok, "qzFileReader::GetLastWriteTime() Error! \n");
    return ok ? uint64_t(info.st_mtime) : 0;
}

// Works on the mode and name left by the last Open. A file that is not there gives false.
bool qzFileReader::Delete() {
    // As in Open: before InitSaveFolder a save-folder path would start at the file-system root.
    if ((m_mode == kFileMode_SaveRead || m_mode == kFileMode_SaveWrite) && s_saveFolder[0] == '\0') return false;
    char path[kMaxFileLength * 2];
    BuildPath(path, sizeof(path));
    return remove(path) == 0;
}

bool qzFileReader::Exists(const char* path) {
    // Tests by opening for reading, so a file without read permission counts as missing. The path
    // is used as given, without the save folder or the packs.
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    fclose(file);
    return true;
}

// Keeps the pointer and not the text, so title must stay valid until InitSaveFolder has used it.
void qzFileReader::SetSaveFolderTitle(const char* title) { s_saveFolderTitle = title; }

void qzFileReader::SetSaveFolderPath(const char* path) {
    // Null or an empty path leaves the choice of folder to SDL_GetPrefPath in InitSaveFolder.
    snprintf(s_saveFolderPath, sizeof(s_saveFolderPath), "%s", path ? path : "");
}

const char* qzFileReader::GetSaveFolder() { return s_saveFolder; }

bool qzFileReader::IsNoSaveWrite() { return s_noSaveWrite; }

void qzFileReader::ResetSaveFolderForTests() {
    s_saveFolder[0] = '\0';
    s_saveFolderTitle = nullptr;
    s_saveFolderPath[0] = '\0';
    s_noSaveWrite = false;
}

void qzFileReader::SteamWarningHook(int severity, const char* text) {
    char path[kMaxFileLength * 2];
    snprintf(path, sizeof(path), "%s/steamDebug.log", s_saveFolder);
    // Steam may warn from its own threads while a save is being written.
    FileLock lock;
    SDL_RWops* log = SDL_RWFromFile(path, "ab");
    if (!log) return;
    char line[kMaxFileLength];
    const int length = snprintf(line, sizeof(line), "[%d] %s\n", severity, text ? text : "");
    // snprintf returns the length it wanted, not what fitted: with a 100-byte buffer and 250
    // wanted, 99 bytes are written. A negative result writes none.
    SDL_RWwrite(log, line, 1, length > 0 ? size_t(length) < sizeof(line) ? size_t(length) : sizeof(line) - 1 : 0);
    SDL_RWclose(log);
}

void qzFileReader::RegisterMemoryFile(qzFilePak* pack, const uint8_t* entry) {
    auto* file = new qzMemoryFile{qzFilePak::EntryHash(entry), entry, pack};
    s_memoryFiles[file->hash & (kMemoryFileBuckets - 1)].PushBack(&file->node);
}

bool qzFileReader::UnregisterMemoryFile(const uint8_t* entry) {
    const uint32_t hash = qzFilePak::EntryHash(entry);
    for (qzListNode<qzMemoryFile>* node = s_memoryFiles[hash & (kMemoryFileBuckets - 1)].GetHead(); node;
         node = node->next) {
        // Compares the address and not the hash: two loaded packs may carry the same path, and
        // each must remove its own record.
        if (node->owner->entry == entry) {
            qzMemoryFile* file = node->owner;
            node->Unlink();
            delete file;
            // Returns at once, because the node was part of the deleted record and the loop could
            // not step on from it.
            return true;
        }
    }
    return false;
}

void qzFileReader::InitSaveFolder() {
    // Each ':' grows the title by one character; qzReplaceColons works on its own 2048-byte copy.
    char title[kMaxFileLength];
    snprintf(title, kTitleLength, "%s", s_saveFolderTitle ? s_saveFolderTitle : "");
    qzReplaceColons(title);
    // A path given through SetSaveFolderPath wins, and its folders are made here; SDL_GetPrefPath
    // creates its folder itself.
    if (s_saveFolderPath[0] != '\0') {
        snprintf(s_saveFolder, sizeof(s_saveFolder), "%s", s_saveFolderPath);
        MakeFolders(s_saveFolder);
    } else {
        char* folder = SDL_GetPrefPath("Fennick Lane Games", title);
        QZ_ASSERT_TEXT(folder, "ptr", "Create dir: %s", SDL_GetError());
        if (folder) snprintf(s_saveFolder, sizeof(s_saveFolder), "%s", folder);
        SDL_free(folder);
    }
    const size_t length = strlen(s_saveFolder);
    // BuildPath puts its own slash between folder and name. The length test keeps a lone "/" from
    // becoming empty, which would read as not initialised.
    if (length > 1 && s_saveFolder[length - 1] == '/') s_saveFolder[length - 1] = '\0';
    if (qzCommandLine::HasSwitch(qzSwitch::kSteamDebug)) {
        // Installed once the folder is known, because the hook writes its log there.
        if (qzSteamUtils* utils = SteamUtils()) utils->SetWarningMessageHook(&qzFileReader::SteamWarningHook);
    }
    s_noSaveWrite = qzCommandLine::HasSwitch(qzSwitch::kNoSaveWrite);
}
