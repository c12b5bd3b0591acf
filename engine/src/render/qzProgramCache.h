#pragma once
// Linked programs kept across runs, where the driver hands out program binaries (GL_OES_get_program_binary):
// one file in the save folder, keyed by the driver's name and version and by every program's sources. A file
// of another key is refused whole (and rewritten after the programs are built afresh); a damaged one is
// refused with a log line and removed.
#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class qzProgramCache {
public:
    static constexpr const char* kFileName = "programs.bin";

    struct Key {
        std::string driverName;
        std::string driverVersion;
        uint64_t sources = 0;  // qzProgramCache::HashSources over every program's texts in slot order
    };
    struct Program {
        GLenum format = 0;
        std::vector<uint8_t> binary;
    };

    // The driver of the current context offers binaries: the extension, at least one format and its entry points.
    static bool DriverOffersBinaries();
    // The current context's driver: renderer and vendor, and its version text.
    static Key DriverKey();
    // Adds one text to a running hash of sources (start with 0).
    static uint64_t HashSources(uint64_t hash, const std::string& text);

    enum class Verdict { kKept, kOtherKey, kDamaged };
    // A cache file's bytes (untrusted): its programs when it was made under key; else why not ("driver",
    // "cut short", ...), never reading past size.
    static Verdict Parse(const uint8_t* bytes, size_t size, const Key& key, std::vector<Program>* programs,
                         const char** why);
    // The bytes Parse reads back as these programs under key.
    static std::vector<uint8_t> Encode(const Key& key, const std::vector<Program>& programs);

    // The file's programs, in the order written, when its key is key. False when there is no file, when it was
    // made under another key, or when it is damaged (then it is removed); each refusal is logged.
    static bool Read(const std::string& path, const Key& key, std::vector<Program>* programs);
    static bool Write(const std::string& path, const Key& key, const std::vector<Program>& programs);

    // The current context's binary of a linked program; false when the driver gives none.
    static bool GetBinary(GLuint program, Program* out);
    // Loads a binary into a program; true when the program is then linked.
    static bool LoadBinary(GLuint program, const Program& binary);
};
