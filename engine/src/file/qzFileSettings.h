#pragma once
// Key=value documents ("saveData.bin", "input.bin", "render.bin", "devmenu.bin"): an ordered list of text
// entries found by name hash, loaded and saved whole through the file reader in any location mode.
#include <cstddef>
#include <cstdint>

#include "qzFileReader.h"
#include "qzList.h"

class qzFileSettings {
public:
    struct Entry {
        uint32_t m_nameHash = 0;
        char* m_pName = nullptr;  // private copies, null-terminated
        uint32_t m_nameLength = 0;
        char* m_pValue = nullptr;
        uint32_t m_valueLength = 0;
        // An earlier entry has the same hash; lookups answer that one, never this.
        bool m_isRepeat = false;
        // The value is a block of its own from malloc (it replaced the first one); otherwise, like the entry and
        // its name, it lives in the document's blocks.
        bool m_ownsValue = false;
        qzListNode<Entry> m_orderNode{this};
        qzListNode<Entry> m_bucketNode{this};
    };

    enum LoadResult : int {
        kLoad_Ok = 0,
        kLoad_NotOpened = 1,
        kLoad_Empty = 4,  // also when the buffer could not be allocated
        kLoad_ReadError = 5,
    };
    enum SaveResult : int {
        kSave_Ok = 0,
        kSave_NotOpened = 1,
        kSave_WriteError = 2,
    };

    static constexpr uint32_t kNumBuckets = 128;  // a save of some 1,600 entries keeps its chains short
    static constexpr const char* kMagicName = "QZFS";
    static constexpr const char* kMagicValue = "1";

    // A name with its hash. Every getter and setter takes one, so a caller that uses the same names again and
    // again (the save keys) hashes each once; a bare name converts, hashed on the spot.
    struct Name {
        Name(const char* name);  // implicit: a bare name is the common case
        Name(const char* name, uint32_t nameHash) : text(name), hash(nameHash) {}
        const char* text;
        uint32_t hash;
    };

    qzFileSettings() = default;
    ~qzFileSettings();
    qzFileSettings(const qzFileSettings&) = delete;
    qzFileSettings& operator=(const qzFileSettings&) = delete;

    void Clear();
    int Load(const char* path, int mode);
    int Save(const char* path, int mode, bool assertOnFail);

    // Adds the entries of a document text; the text is not modified.
    void Parse(const char* text, uint32_t length);
    // The document text (each entry as name, '=', value, '\n') in a block from malloc that the caller
    // frees; null with length 0 for a document without entries.
    char* Serialize(uint32_t& length) const;
    // The same text into a caller's buffer of GetTextLength() bytes, for a caller that writes many documents.
    uint32_t GetTextLength() const;
    void WriteText(char* out) const;

    // Replaces the value of the first entry of that name or appends a new entry; a length of -1 runs to the
    // terminator. An empty name is ignored. first puts a new entry at the front (the magic entry).
    void SetString(const char* name, const char* value, int32_t nameLength = -1, int32_t valueLength = -1,
                   bool first = false);
    // The first entry of that name (compared by hash only), or null.
    Entry* Find(const Name& name);

    void SetUInt(const Name& name, uint32_t value);
    void SetInt(const Name& name, int32_t value);
    void SetUInt64(const Name& name, uint64_t value);
    void SetFloat(const Name& name, float value);
    void SetDouble(const Name& name, double value);
    void SetUIntArray(const Name& name, const uint32_t* values, uint32_t count);
    void SetFloatArray(const Name& name, const float* values, uint32_t count);

    // A missing entry answers the default; a value that does not convert answers the default and is
    // rewritten with it, so the next Save repairs the file.
    uint32_t GetUInt(const Name& name, uint32_t defaultValue);
    int32_t GetInt(const Name& name, int32_t defaultValue);
    uint64_t GetUInt64(const Name& name, uint64_t defaultValue);
    float GetFloat(const Name& name, float defaultValue);
    double GetDouble(const Name& name, double defaultValue);
    // Token i of the blank-separated value goes to out[i] (which holds the defaults), for at most count
    // tokens; a token that does not convert leaves its element. Answers the blanks consumed, at most count.
    uint32_t GetUIntArray(const Name& name, uint32_t* out, uint32_t count);
    uint32_t GetFloatArray(const Name& name, float* out, uint32_t count);

    const qzList<Entry>& GetEntries() const { return m_entries; }
    uint32_t GetCount() const { return m_entries.GetSize(); }
    bool IsLoaded() const { return m_loaded; }
    // The loaded file's last line had no line end: our writes end every entry with one, so the file was cut.
    bool EndedMidLine() const { return m_endedMidLine; }
    void SetReplaceOnParse(bool replace) { m_replaceOnParse = replace; }
    void SetWriteMagic(bool write) { m_writeMagic = write; }

private:
    // Entries, names and first values are carved from blocks the document owns, so a document of a thousand
    // entries costs a few allocations rather than three per entry; Clear keeps the blocks for the next document.
    struct Block {
        Block* next;
        size_t size;
        size_t used;
        size_t reserved;  // a header of 32 bytes: the carved space after it keeps malloc's alignment
    };
    void* Carve(size_t size);
    char* CopyIn(const char* text, uint32_t length);

    void Store(const char* name, uint32_t nameLength, uint32_t hash, const char* value, uint32_t valueLength,
               bool parseForm, bool first);
    Entry* FindHash(uint32_t hash);
    void StoreNamed(const Name& name, const char* value);
    // Find, convert, or write the default back when the text does not convert.
    template <typename T, typename Convert>
    T GetConverted(const Name& name, T defaultValue, Convert convert, void (qzFileSettings::*repair)(const Name&, T));
    template <typename T, typename Convert>
    uint32_t GetArray(const Name& name, T* out, uint32_t count, Convert convert);

    qzFileReader m_file;
    qzList<Entry> m_entries;
    qzList<Entry> m_buckets[kNumBuckets];
    bool m_replaceOnParse = false;
    bool m_writeMagic = true;
    bool m_loaded = false;
    bool m_endedMidLine = false;
    Entry* m_pLastFound = nullptr;
    Block* m_pBlocks = nullptr;   // in the order they were added
    Block* m_pCarving = nullptr;  // the block pieces are cut from; null until the first
};
