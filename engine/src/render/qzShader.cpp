/*
 * Builds the fixed table of shader programs, looks up their uniforms and takes the programs down
 * again. CompileAll loads every slot's sources before it links, because the program cache is keyed
 * by all of them together. Link tries the pool of released programs first, then a cached binary,
 * and compiles only when both fail. Release feeds that pool, or deletes a program that cannot be
 * kept. The sources outlive a release, so Use and RelinkAllListed can link again later. s_current
 * decides which program GetUniformLocation answers for.
 */
#include "qzShader.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzRenderDevice.h"
#include "qzRenderDeviceAngleUtil.h"
#include "qzShaderSources.h"

// Set once LoadSources has replaced a source with a file; another CompileAll does not clear it.
bool qzShader::s_shaderFileLoaded = false;
qzShader* qzShader::s_current = nullptr;

namespace {
qzShader s_shaders[qzShader::kSlot_Count];
qzList<qzShader> s_shaderList;

// Only the post-scale programs may be replaced by files.
const char kOverridablePrefix[] = "qzshaders/postProcessScale";
constexpr GLsizei kUniformNameLength = 100;  // 99 characters and the terminator
constexpr GLsizei kInfoLogLength = 512;

// The programs rely on these locations: the vertex layouts feed attribute 0 and 1.
struct qzAttribBinding {
    const char* name;
    GLuint location;
};
// Two names share location 1, which works as long as no single program uses both. Binding a name
// that a program lacks has no effect, so one table serves every program.
const qzAttribBinding kAttribBindings[] = {{"aPos", 0}, {"bTex0", 1}, {"bColor", 1}};

// Programs released on the kept off-screen context, by their two sources: linking the same sources again takes
// one back instead of compiling, which is most of a device's start-up and shutdown on the software renderer.
struct qzPooledProgram {
    GLuint program;
    GLuint vertexShader;
    GLuint fragmentShader;
};
// A multimap, because two slots may have identical sources and each must get a program of its own.
// The entry owns its GL objects until TakePooledProgram or DropPooledPrograms removes it.
std::unordered_multimap<std::string, qzPooledProgram> s_programPool;
// Restarted by CompileAll; links made after it keep adding to the same counts.
qzShader::BuildCounts s_buildCounts;

// The NUL between the texts keeps different pairs apart: without it "ab" with "c" and "a" with
// "bc" would both give "abc".
std::string PoolKey(const std::string& vertexSource, const std::string& fragmentSource) {
    return vertexSource + '\0' + fragmentSource;
}

// Sets a uniform (of the current program) to 0, as it is in a newly linked program.
void ZeroUniform(GLint location, GLenum type, GLint size) {
    if (location < 0 || size < 1) return;
    // Sized for the largest type, so one buffer fits every case: a mat4 takes 16 floats per
    // element, an array of 3 of them 48, and smaller types read only the front. Likewise 4 ints
    // per element cover an ivec4.
    const std::vector<GLfloat> floats(size_t(size) * 16, 0.0f);
    const std::vector<GLint> ints(size_t(size) * 4, 0);
    switch (type) {
        case GL_FLOAT: glUniform1fv(location, size, floats.data()); break;
        case GL_FLOAT_VEC2: glUniform2fv(location, size, floats.data()); break;
        case GL_FLOAT_VEC3: glUniform3fv(location, size, floats.data()); break;
        case GL_FLOAT_VEC4: glUniform4fv(location, size, floats.data()); break;
        case GL_FLOAT_MAT2: glUniformMatrix2fv(location, size, GL_FALSE, floats.data()); break;
        case GL_FLOAT_MAT3: glUniformMatrix3fv(location, size, GL_FALSE, floats.data()); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(location, size, GL_FALSE, floats.data()); break;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: glUniform2iv(location, size, ints.data()); break;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: glUniform3iv(location, size, ints.data()); break;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: glUniform4iv(location, size, ints.data()); break;
        default: glUniform1iv(location, size, ints.data()); break;  // int, bool and samplers
    }
}

// Replaces text with the data-directory file "<stage>.shader" when there is one.
bool ReadOverrideFile(const char* stageName, std::string& text) {
    // The extra 16 bytes let a name that is too long still show its excess length to the assertion
    // below, instead of being cut to a length that passes.
    char filename[kMaxFileLength + 16];
    snprintf(filename, sizeof(filename), "%s.shader", stageName);
    QZ_ASSERT_TEXT(strlen(filename) < kMaxFileLength, "strlen( filename ) < kMaxFileLength");
    qzFileReader reader;
    if (!reader.Open(filename, 0, false)) {
        reader.Close();
        return false;
    }
    uint32_t size = reader.GetSize();
    std::string contents(size, '\0');
    // An empty file counts as read and replaces the source with an empty text. On a failed read
    // the caller's text is left untouched.
    bool ok = size == 0 || reader.Read(&contents[0], size);
    reader.Close();
    if (!ok) {
        qzLog("Shader file \"%s\" could not be read; the built-in source stays\n", filename);
        return false;
    }
    text = contents;
    qzLog("Shader stage \"%s\" loaded from \"%s\"\n", stageName, filename);
    return true;
}

// A stage that fails to compile is logged and attached all the same; the link then fails too, and
// Compile logs that.
void CompileStage(GLuint program, GLuint shader, const std::string& text, const char* name) {
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[kInfoLogLength] = {};
        glGetShaderInfoLog(shader, kInfoLogLength, nullptr, log);
        qzLog("Shader \"%s\" failed to compile: %s\n", name, log);
    }
    glAttachShader(program, shader);
}
}  // namespace

// Can run again: Register skips listed shaders and slots that are still linked keep their program.
void qzShader::CompileAll() {
    s_buildCounts = BuildCounts();
    for (uint32_t slot = 0; slot < kSlot_Count; ++slot) {
        qzShader& shader = s_shaders[slot];
        shader.Register();
        qzShaderSourceSet sources = qzGetShaderSources(slot);
        shader.m_vertexSource = sources.vertexText;
        shader.m_fragmentSource = sources.fragmentText;
        shader.LoadSources(sources.vertexName, sources.fragmentName);
    }
    const std::string path = qzProgramCache::DriverOffersBinaries() ? GetProgramCachePath() : std::string();
    qzProgramCache::Key key;
    std::vector<qzProgramCache::Program> kept;
    if (!path.empty()) {
        // Taken only now, after the first loop, so that the key covers override files as well as
        // built-in sources.
        key = GetProgramCacheKey();
        if (qzProgramCache::Read(path, key, &kept) && kept.size() != kSlot_Count) {
            qzLog("Program cache \"%s\" holds %zu programs, not %u: the programs are built afresh\n", path.c_str(),
                  kept.size(), unsigned(kSlot_Count));
            kept.clear();
        }
    }
    // Cached programs are matched to slots by position alone, which is why a file with a different
    // count was discarded above.
    for (uint32_t slot = 0; slot < kSlot_Count; ++slot) {
        qzShader& shader = s_shaders[slot];
        if (!shader.m_linked) shader.Link(kept.empty() ? nullptr : &kept[slot]);
        shader.MakeCurrent();
    }
    // A start served wholly by the pool and the cache has nothing new to store. A single rejected
    // binary makes compiled 1, and the whole file is written again.
    if (!path.empty() && s_buildCounts.compiled > 0) WriteProgramCache(path, key);
}

qzShader::BuildCounts qzShader::GetBuildCounts() { return s_buildCounts; }

std::string qzShader::GetProgramCachePath() {
    const char* folder = qzFileReader::GetSaveFolder();
    // The empty path means no cache: CompileAll then neither reads nor writes one.
    if (!folder || folder[0] == '\0') return std::string();
    return std::string(folder) + "/" + qzProgramCache::kFileName;
}

qzProgramCache::Key qzShader::GetProgramCacheKey() {
    qzProgramCache::Key key = qzProgramCache::DriverKey();
    for (uint32_t slot = 0; slot < kSlot_Count; ++slot) {
        // Each hash is seeded with the one before, starting from the driver's key, so all slots'
        // sources feed into one value.
        key.sources = qzProgramCache::HashSources(key.sources, s_shaders[slot].m_vertexSource);
        key.sources = qzProgramCache::HashSources(key.sources, s_shaders[slot].m_fragmentSource);
    }
    return key;
}

// All or nothing: one program that did not link, or whose binary cannot be fetched, leaves the
// file unwritten, since readers need an entry for every slot.
void qzShader::WriteProgramCache(const std::string& path, const qzProgramCache::Key& key) {
    std::vector<qzProgramCache::Program> programs(kSlot_Count);
    for (uint32_t slot = 0; slot < kSlot_Count; ++slot) {
        const qzShader& shader = s_shaders[slot];
        GLint linked = GL_FALSE;
        glGetProgramiv(shader.m_program, GL_LINK_STATUS, &linked);
        // A program that failed to link is not kept: the next run compiles it again and logs why.
        if (!linked || !qzProgramCache::GetBinary(shader.m_program, &programs[slot])) return;
    }
    qzProgramCache::Write(path, key, programs);
}

// The context that owns the pooled programs must be current. A deleted shader that is still
// attached goes away when its program does.
void qzShader::DropPooledPrograms() {
    for (auto& entry : s_programPool) {
        const qzPooledProgram& pooled = entry.second;
        if (pooled.vertexShader) glDeleteShader(pooled.vertexShader);
        if (pooled.fragmentShader) glDeleteShader(pooled.fragmentShader);
        glDeleteProgram(pooled.program);
    }
    s_programPool.clear();
}

// Each flag sets its own bit in the offset from the first of these slots; with no flags the result
// is that first slot itself. The shader is only chosen here: the caller still has to call Use.
qzShader* qzShader::SelectAnim2d(bool tint, bool paletteStart, bool palette, bool opaque, bool addColor) {
    uint32_t index = 0;
    if (tint) index |= kAnim2d_Tint;
    if (paletteStart) index |= kAnim2d_PaletteStart;
    if (palette) index |= kAnim2d_Palette;
    if (opaque) index |= kAnim2d_Opaque;
    if (addColor) index |= kAnim2d_AddColor;
    return &s_shaders[kSlot_Anim2dFirst + index];
}

qzShader* qzShader::GetSlot(uint32_t slot) {
    QZ_ASSERT(slot < kSlot_Count, "shader slot %u", slot);
    return &s_shaders[slot];
}

// Compares hashes, not names. The result is -1 without a current shader, for an unknown name and
// for a uniform that did not fit the table; GL ignores a glUniform call at -1.
int qzShader::GetUniformLocation(const char* name) {
    if (!s_current) return -1;
    uint32_t hash = qzHashString(name);
    for (uint32_t i = 0; i < s_current->m_uniformCount; ++i) {
        if (s_current->m_uniforms[i].nameHash == hash) return s_current->m_uniforms[i].location;
    }
    return -1;
}

void qzShader::Register() {
    if (!m_listNode.IsListed()) s_shaderList.PushBack(&m_listNode);
}

void qzShader::LoadSources(const char* vertexName, const char* fragmentName) {
    // Leaving out the terminator makes this a prefix test. The vertex name decides for both
    // stages, but each file is tried separately, so one stage can be replaced alone.
    if (strncmp(vertexName, kOverridablePrefix, sizeof(kOverridablePrefix) - 1) == 0) {
        if (ReadOverrideFile(vertexName, m_vertexSource)) s_shaderFileLoaded = true;
        if (ReadOverrideFile(fragmentName, m_fragmentSource)) s_shaderFileLoaded = true;
    }
    // The pointers themselves are stored, so the name strings must live as long as the shader uses
    // them.
    m_vertexName = vertexName;
    m_fragmentName = fragmentName;
    m_vertexNameHash = qzHashString(vertexName);
    m_fragmentNameHash = qzHashString(fragmentName);
}

bool qzShader::TakePooledProgram() {
    // GL names mean something only in the context that made them, so the pool is left alone unless
    // the kept context is current.
    if (s_programPool.empty() || !qzRenderDeviceAngle::IsKeptContextCurrent()) return false;
    auto pooled = s_programPool.find(PoolKey(m_vertexSource, m_fragmentSource));
    if (pooled == s_programPool.end()) return false;
    m_program = pooled->second.program;
    m_vertexShader = pooled->second.vertexShader;
    m_fragmentShader = pooled->second.fragmentShader;
    // The entry goes without deleting anything: the shader owns the three objects from here on.
    s_programPool.erase(pooled);
    return true;
}

bool qzShader::LoadBinary(const qzProgramCache::Program& binary) {
    m_program = glCreateProgram();
    m_vertexShader = m_fragmentShader = 0;
    if (qzProgramCache::LoadBinary(m_program, binary)) return true;
    // A rejected binary leaves no program behind, so Link can go on to Compile, which creates its
    // own.
    glDeleteProgram(m_program);
    m_program = 0;
    return false;
}

void qzShader::Link(const qzProgramCache::Program* binary) {
    // Set before the outcome is known, so a program that fails to build is not compiled again at
    // every Use.
    m_linked = true;
    // A program taken back starts as a newly linked one would: every uniform at 0.
    const bool pooled = TakePooledProgram();
    GLint current = 0;
    if (pooled) {
        ++s_buildCounts.pooled;
        // glUniform calls act on the program in use, so the pooled one is made current for the
        // zeroing and the earlier one restored at the end.
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        glUseProgram(m_program);
    } else if (binary && LoadBinary(*binary)) {
        ++s_buildCounts.fromCache;
    } else {
        ++s_buildCounts.compiled;
        Compile();
    }
    m_uniformCount = 0;
    GLint active = 0;
    glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &active);
    // A pooled program is walked to its last uniform, even past a full table, because each must be
    // zeroed. Otherwise the loop can stop once the table is full.
    for (GLint i = 0; i < active && (pooled || m_uniformCount < kMaxUniforms); ++i) {
        char name[kUniformNameLength] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_program, GLuint(i), kUniformNameLength, nullptr, &size, &type, name);
        const GLint location = glGetUniformLocation(m_program, name);
        if (pooled) ZeroUniform(location, type, size);
        if (m_uniformCount < kMaxUniforms) m_uniforms[m_uniformCount++] = {qzHashString(name), location};
    }
    if (pooled) glUseProgram(GLuint(current));
}

void qzShader::Compile() {
    m_program = glCreateProgram();
    m_vertexShader = glCreateShader(GL_VERTEX_SHADER);
    CompileStage(m_program, m_vertexShader, m_vertexSource, m_vertexName);
    m_fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    CompileStage(m_program, m_fragmentShader, m_fragmentSource, m_fragmentName);
    // Attribute locations take effect at link time, so they must be bound before glLinkProgram.
    for (const qzAttribBinding& attrib : kAttribBindings) glBindAttribLocation(m_program, attrib.location, attrib.name);
    glLinkProgram(m_program);

    GLint linked = GL_FALSE;
    glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[kInfoLogLength] = {};
        glGetProgramInfoLog(m_program, kInfoLogLength, nullptr, log);
        qzLog("Shader program \"%s\" failed to link: %s\n", m_vertexName, log);
    }
}

// Links on first use or after a release. The switch goes through the device when there is one, and
// straight to GL otherwise.
void qzShader::Use() {
    if (!m_linked) Link();
    if (qzRenderDevice* device = qzRenderDevice::GetIfExists()) device->UseProgram(m_program);
    else glUseProgram(m_program);
    MakeCurrent();
}

void qzShader::Release() {
    if (!m_linked) return;
    m_linked = false;
    GLint linked = GL_FALSE;
    // Off the kept context linked stays false, so the program is deleted. The query also keeps
    // programs that failed to link out of the pool.
    if (qzRenderDeviceAngle::IsKeptContextCurrent()) glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked) {
        s_programPool.emplace(PoolKey(m_vertexSource, m_fragmentSource),
                              qzPooledProgram{m_program, m_vertexShader, m_fragmentShader});
    } else {
        // A program loaded from a binary has no shader objects.
        if (m_vertexShader) glDetachShader(m_program, m_vertexShader);
        if (m_fragmentShader) glDetachShader(m_program, m_fragmentShader);
        glDeleteShader(m_vertexShader);
        glDeleteShader(m_fragmentShader);
        glDeleteProgram(m_program);
    }
    // The pool or the driver has the objects now; stale names here could delete or draw with a
    // program that another shader has taken back.
    m_program = m_vertexShader = m_fragmentShader = 0;
    m_uniformCount = 0;
    // Without this GetUniformLocation would search a shader that no longer has a program.
    if (s_current == this) s_current = nullptr;
}

void qzShader::ReleaseAll() {
    for (qzShader& shader : s_shaders) shader.Release();
}

void qzShader::ReleaseAllLinked() {
    s_shaderList.ForEach([](qzShader* shader) { shader->Release(); });
}

// Each shader is also put to use, so the last one in the list is left as the program in use.
void qzShader::RelinkAllListed() {
    s_shaderList.ForEach([](qzShader* shader) {
        if (!shader->m_linked) shader->Link();
        shader->Use();
    });
}
