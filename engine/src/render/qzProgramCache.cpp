/*
 * Stores linked GL programs in one file and loads them back into program objects. Encode lays the
 * file out as magic, version, key and program count, then format, length and bytes for each
 * program; Parse reads the same order back, so the two must change together. Read and Write wrap
 * them with file access, while GetBinary and LoadBinary move single binaries between the driver
 * and memory. The GL calls work on the current context, and the extension's two entry points stay
 * in static pointers once found.
 */
#include "qzProgramCache.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>

#include "qzAssert.h"

namespace {
constexpr char kMagic[4] = {'Q', 'Z', 'P', 'B'};
// Parse calls any other version damaged and Read then removes the file, so a change of layout
// needs a new number here.
constexpr uint32_t kVersion = 1;
// The 64-bit FNV-1a starting value and prime: HashSources xors each byte in, then multiplies.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
// No program of ours comes near this; a larger length is a damaged file, not an allocation to try.
constexpr uint32_t kMaxBinaryBytes = 64u << 20;
constexpr uint32_t kMaxPrograms = 1024;

PFNGLGETPROGRAMBINARYOESPROC s_getBinary = nullptr;
PFNGLPROGRAMBINARYOESPROC s_loadBinary = nullptr;

// Looks up only what is still null. eglGetProcAddress may return a pointer even for a function the
// driver lacks, so a result here does not replace the extension test in DriverOffersBinaries.
bool LoadEntryPoints() {
    if (!s_getBinary) s_getBinary = reinterpret_cast<PFNGLGETPROGRAMBINARYOESPROC>(eglGetProcAddress("glGetProgramBinaryOES"));
    if (!s_loadBinary) s_loadBinary = reinterpret_cast<PFNGLPROGRAMBINARYOESPROC>(eglGetProcAddress("glProgramBinaryOES"));
    return s_getBinary && s_loadBinary;
}

std::string GLText(GLenum name) {
    const GLubyte* text = glGetString(name);
    // glGetString gives null when it fails, for instance without a current context, and a
    // std::string must not be built from null.
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Reads from the file's bytes, never past their end.
class Cursor {
public:
    Cursor(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool Take(void* out, size_t size) {
        // m_at never passes m_size, so this subtraction cannot wrap, whereas m_at + size could.
        // With 10 bytes and m_at at 8, a Take of 4 is refused and the position stays at 8.
        if (size > m_size - m_at) return false;
        // A program of length 0 has an empty vector whose data() may be null, which memcpy must
        // not be given.
        if (size) memcpy(out, m_bytes + m_at, size);
        m_at += size;
        return true;
    }
    bool TakeU32(uint32_t* value) { return Take(value, sizeof(*value)); }
    bool TakeText(std::string* text) {
        uint32_t length = 0;
        // Checked against the bytes left before assign, so a false length allocates nothing.
        if (!TakeU32(&length) || length > m_size - m_at) return false;
        text->assign(reinterpret_cast<const char*>(m_bytes + m_at), length);
        m_at += length;
        return true;
    }
    bool AtEnd() const { return m_at == m_size; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    // The bytes go out in the machine's own order, and TakeU32 copies them back the same way.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(value));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    PutU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t block[4096];
    for (size_t got; (got = fread(block, 1, sizeof(block), file)) > 0;) bytes->insert(bytes->end(), block, block + got);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    const bool failed = ferror(file) != 0;
    fclose(file);
    return !failed;
}

void Refuse(const std::string& path, const char* why) {
    qzLog("Program cache \"%s\" is damaged (%s): removed, the programs are built afresh\n", path.c_str(), why);
    remove(path.c_str());
}
}  // namespace

bool qzProgramCache::DriverOffersBinaries() {
    if (GLText(GL_EXTENSIONS).find("GL_OES_get_program_binary") == std::string::npos) return false;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS_OES, &formats);
    // A driver may list the extension and still offer no format, and then there is nothing to save
    // in.
    return formats > 0 && LoadEntryPoints();
}

qzProgramCache::Key qzProgramCache::DriverKey() {
    // sources stays 0 here: the driver knows nothing of the shader texts, so the caller has to
    // supply that hash.
    Key key;
    key.driverName = GLText(GL_RENDERER) + " / " + GLText(GL_VENDOR);
    key.driverVersion = GLText(GL_VERSION);
    return key;
}

uint64_t qzProgramCache::HashSources(uint64_t hash, const std::string& text) {
    if (hash == 0) hash = kFnvOffset;
    // The length first, so that texts split differently never hash alike.
    const uint64_t length = text.size();
    // Eight bytes, lowest first: "ab" then "c" feeds 2, a, b, 1, c, while "a" then "bc" feeds 1,
    // a, 2, b, c.
    for (size_t i = 0; i < sizeof(length); ++i) hash = (hash ^ uint8_t(length >> (8 * i))) * kFnvPrime;
    for (unsigned char c : text) hash = (hash ^ c) * kFnvPrime;
    return hash;
}

// The key is compared once the header is read and before the count is judged, so a file of another
// key is reported as such whatever follows it. Programs gather in a local vector and are handed
// over only at the end; with any verdict but kKept the output stays empty and why names the
// reason.
qzProgramCache::Verdict qzProgramCache::Parse(const uint8_t* bytes, size_t size, const Key& key,
                                              std::vector<Program>* programs, const char** why) {
    programs->clear();
    *why = nullptr;
    auto damaged = [why](const char* reason) {
        *why = reason;
        return Verdict::kDamaged;
    };
    Cursor cursor(bytes, size);
    char magic[4] = {};
    uint32_t version = 0;
    if (!cursor.Take(magic, sizeof(magic)) || memcmp(magic, kMagic, sizeof(magic)) != 0 || !cursor.TakeU32(&version) ||
        version != kVersion)
        return damaged("not a program cache of this version");
    Key stored;
    uint32_t count = 0;
    if (!cursor.TakeText(&stored.driverName) || !cursor.TakeText(&stored.driverVersion) ||
        !cursor.Take(&stored.sources, sizeof(stored.sources)) || !cursor.TakeU32(&count))
        return damaged("cut short");
    *why = stored.driverName != key.driverName         ? "driver"
           : stored.driverVersion != key.driverVersion ? "driver version"
           : stored.sources != key.sources             ? "shader sources"
                                                       : nullptr;
    if (*why) return Verdict::kOtherKey;
    // The count comes from the file and sizes the vector below, so it is capped first.
    if (count > kMaxPrograms) return damaged("wrong size");
    std::vector<Program> read(count);
    for (Program& program : read) {
        uint32_t format = 0, length = 0;
        if (!cursor.TakeU32(&format) || !cursor.TakeU32(&length)) return damaged("cut short");
        if (length > kMaxBinaryBytes) return damaged("wrong size");
        // Never more than the file holds: a length that runs past the end is refused before any allocation.
        if (length > size) return damaged("cut short");
        program.format = GLenum(format);
        program.binary.resize(length);
        if (!cursor.Take(program.binary.data(), length)) return damaged("cut short");
    }
    // Leftover bytes mean the counts and lengths do not add up to the file, so all of it is
    // refused.
    if (!cursor.AtEnd()) return damaged("wrong size");
    *programs = std::move(read);
    return Verdict::kKept;
}

std::vector<uint8_t> qzProgramCache::Encode(const Key& key, const std::vector<Program>& programs) {
    // kMagic has no terminating zero; the pointer pair copies exactly its four characters.
    std::vector<uint8_t> bytes(kMagic, kMagic + sizeof(kMagic));
    PutU32(bytes, kVersion);
    PutText(bytes, key.driverName);
    PutText(bytes, key.driverVersion);
    const uint8_t* sources = reinterpret_cast<const uint8_t*>(&key.sources);
    bytes.insert(bytes.end(), sources, sources + sizeof(key.sources));
    PutU32(bytes, uint32_t(programs.size()));
    for (const Program& program : programs) {
        PutU32(bytes, uint32_t(program.format));
        PutU32(bytes, uint32_t(program.binary.size()));
        bytes.insert(bytes.end(), program.binary.begin(), program.binary.end());
    }
    return bytes;
}

bool qzProgramCache::Read(const std::string& path, const Key& key, std::vector<Program>* programs) {
    programs->clear();
    std::vector<uint8_t> bytes;
    // A file that cannot be opened or read is not treated as damaged: no log line and no removal.
    if (!ReadWholeFile(path, &bytes)) return false;
    const char* why = nullptr;
    switch (Parse(bytes.data(), bytes.size(), key, programs, &why)) {
        case Verdict::kKept: return true;
        case Verdict::kOtherKey:
            qzLog("Program cache \"%s\" was made for another %s: the programs are built afresh\n", path.c_str(), why);
            // The file stays in place, since it is whole; the next successful Write to this path
            // replaces it.
            return false;
        case Verdict::kDamaged: break;
    }
    Refuse(path, why);
    return false;
}

bool qzProgramCache::Write(const std::string& path, const Key& key, const std::vector<Program>& programs) {
    const std::vector<uint8_t> bytes = Encode(key, programs);
    // Written aside and renamed: a run stopped midway leaves the old file or none, never half of one.
    const std::string partial = path + ".part";
    FILE* file = fopen(partial.c_str(), "wb");
    if (!file) {
        qzLog("Program cache \"%s\" could not be written\n", path.c_str());
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fwrite may leave data in the stream's buffer, so a full disk can show only at fclose.
    const bool closed = fclose(file) == 0;
    // The rename is tried only after both steps succeeded; on POSIX it replaces the old file in
    // one step.
    if (!written || !closed || rename(partial.c_str(), path.c_str()) != 0) {
        remove(partial.c_str());
        qzLog("Program cache \"%s\" could not be written\n", path.c_str());
        return false;
    }
    return true;
}

bool qzProgramCache::GetBinary(GLuint program, Program* out) {
    if (!LoadEntryPoints()) return false;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH_OES, &length);
    // A program that is not linked reports length 0.
    if (length <= 0) return false;
    out->binary.resize(size_t(length));
    GLsizei written = 0;
    GLenum format = 0;
    s_getBinary(program, length, &written, &format, out->binary.data());
    if (written <= 0) return false;
    // Cut to what the driver really wrote, so that no padding reaches the file.
    out->binary.resize(size_t(written));
    out->format = format;
    return true;
}

bool qzProgramCache::LoadBinary(GLuint program, const Program& binary) {
    if (!LoadEntryPoints() || binary.binary.empty()) return false;
    s_loadBinary(program, binary.format, binary.binary.data(), GLint(binary.binary.size()));
    GLint linked = GL_FALSE;
    // The load call returns nothing; the link status tells whether the driver took the binary.
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // A refused binary may leave an error behind; the program is compiled afresh instead.
    while (glGetError() != GL_NO_ERROR) {
    }
    return linked == GL_TRUE;
}
