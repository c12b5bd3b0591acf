/*
 * Exercises the shader table against a live GL ES 2 context: programs are fetched by slot or by
 * switches, then checked through GL queries, their source text and the captured log. CreateDevice
 * builds the programs, so it comes before any lookup. Some build state can outlive a device,
 * namely pooled programs, the cache file and the flag s_shaderFileLoaded, and the tests reset it
 * where a result depends on it. Log capture starts before the call whose messages are examined.
 * The last test works on the cache file alone and creates no device.
 */
#include "qzShader.h"

#include <GLES2/gl2.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qzProgramCache.h"
#include "qzRenderDevice.h"
#include "support/qzRenderTestEnv.h"

namespace {
using qzShaderTest = qzRenderTestEnv;

}  // namespace

TEST_F(qzShaderTest, EveryProgramLinksWithFixedAttributeLocations) {
    CreateDevice();
    for (uint32_t slot = 0; slot < qzShader::kSlot_Count; ++slot) {
        qzShader* shader = qzShader::GetSlot(slot);
        GLint linked = GL_FALSE;
        glGetProgramiv(shader->GetProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << "slot " << slot << " (" << shader->GetVertexName() << ")";
        EXPECT_EQ(glGetAttribLocation(shader->GetProgram(), "aPos"), 0) << "slot " << slot;
        // The basic program has a colour where the others have a texture coordinate, and both must
        // sit at location 1. GL answers -1 for an attribute that the linked program does not use,
        // so this also proves the attribute is active.
        GLint second = slot == qzShader::kSlot_Basic ? glGetAttribLocation(shader->GetProgram(), "bColor")
                                                     : glGetAttribLocation(shader->GetProgram(), "bTex0");
        EXPECT_EQ(second, 1) << "slot " << slot;
    }
}

TEST_F(qzShaderTest, SelectorFindsProgramByItsSwitches) {
    CreateDevice();
    qzShader* none = qzShader::SelectAnim2d(false, false, false, false, false);
    qzShader* all = qzShader::SelectAnim2d(true, true, true, true, true);
    EXPECT_STREQ(none->GetVertexName(), "qzshaders/anim2d_glsl_vsh39");
    // The newline belongs to each search text: without it "#define PALETTE" would also match
    // inside "#define PALETTE_START", and one switch could pass for the other.
    for (const char* define : {"#define PALETTE\n", "#define OPAQUE\n", "#define ADDCOLOR\n", "#define TINT\n",
                               "#define PALETTE_START\n"}) {
        EXPECT_NE(all->GetFragmentSource().find(define), std::string::npos) << define;
        EXPECT_EQ(none->GetFragmentSource().find(define), std::string::npos) << define;
    }
    // Equal switches must give the same object, compared here by pointer, so callers may select
    // again for each draw and still compare shaders cheaply.
    EXPECT_EQ(qzShader::SelectAnim2d(true, false, true, false, true), qzShader::SelectAnim2d(true, false, true, false, true));
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // checks that the two platform defines come before everything else in the source.
    EXPECT_EQ(all->GetFragmentSource().rfind("#define QZ_PC\n#define QZ_GLSL\n", 0), 0u);
}

TEST_F(qzShaderTest, UniformLookupAnswersMinusOneForNamesTheProgramLacks) {
    CreateDevice();
    qzShader* shader = qzShader::SelectAnim2d(true, false, false, false, false);
    // GetUniformLocation is static and takes just a name, so the program it answers for has to be
    // made current first.
    shader->Use();
    EXPECT_EQ(qzShader::GetUniformLocation("g_matWVP"), glGetUniformLocation(shader->GetProgram(), "g_matWVP"));
    EXPECT_GE(qzShader::GetUniformLocation("g_tint"), 0);
    // With its switch off the program has no such uniform. GL silently ignores a glUniform call on
    // location -1, so a caller may set it without asking first.
    EXPECT_EQ(qzShader::GetUniformLocation("g_addColor"), -1);
    EXPECT_EQ(qzShader::GetUniformLocation("g_gamma"), -1);
}

TEST_F(qzShaderTest, OnlyPostScaleStagesAreReadFromShaderFiles) {
    const std::string gammaStage = "qzshaders/postProcessScale_glsl_psh36";
    // This stage reads no varying, so it links with the built-in vertex stage whatever that one
    // passes on.
    const std::string replacement =
        "precision mediump float;\nuniform vec4 g_gamma;\nvoid main() { gl_FragColor = vec4(g_gamma.x); }\n";
    // The temporary folder is the working directory: the data directory.
    std::filesystem::create_directories(m_root + "/qzshaders");
    std::ofstream(m_root + "/" + gammaStage + ".shader") << replacement;
    // These two files are decoys: their text is not GLSL, so a stage that took its source from
    // them could not compile.
    std::ofstream(m_root + "/qzshaders/anim2d_glsl_psh1.shader") << "not a shader";
    std::ofstream(m_root + "/qzshaders/basic_glsl_vsh71.shader") << "not a shader";
    StartLogCapture();
    CreateDevice();
    std::string log = StopLogCapture();

    EXPECT_TRUE(qzShader::s_shaderFileLoaded);
    qzShader* gamma = qzShader::GetSlot(qzShader::kSlot_PostScaleGamma);
    EXPECT_EQ(gamma->GetFragmentSource(), replacement);
    EXPECT_NE(gamma->GetVertexSource().find("g_scale"), std::string::npos) << "the vertex stage stays built in";
    EXPECT_NE(qzShader::GetSlot(qzShader::kSlot_PostScale)->GetFragmentSource(), replacement);
    // The decoy text holds neither of the names searched for here, so finding them shows that the
    // built-in sources were used.
    EXPECT_NE(qzShader::GetSlot(0)->GetFragmentSource().find("g_textureSampler0"), std::string::npos);
    EXPECT_NE(qzShader::GetSlot(qzShader::kSlot_Basic)->GetVertexSource().find("bColor"), std::string::npos);
    EXPECT_NE(log.find(gammaStage), std::string::npos) << "log was: " << log;
    GLint linked = GL_FALSE;
    glGetProgramiv(gamma->GetProgram(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // Process-wide: the next device of this process starts from the built-in sources.
    qzShader::s_shaderFileLoaded = false;
}

TEST_F(qzShaderTest, WithoutShaderFilesNothingIsLoaded) {
    CreateDevice();
    // The flag is process-wide, so in a shared process this relies on the test that loads a file
    // setting it back to false.
    EXPECT_FALSE(qzShader::s_shaderFileLoaded);
}

TEST_F(qzShaderTest, NextDeviceStartsEveryProgramWithItsUniformsAtZero) {
    CreateDevice();
    qzShader* shader = qzShader::SelectAnim2d(true, false, false, false, false);
    shader->Use();
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    glUniform4fv(qzShader::GetUniformLocation("g_tint"), 1, tint);
    DestroyDevice();

    CreateDevice();
    // The shader is selected again because the earlier pointer belongs to the destroyed device's
    // programs.
    shader = qzShader::SelectAnim2d(true, false, false, false, false);
    ASSERT_TRUE(shader->IsLinked());
    // Starts at ones so that a query which fails and writes nothing cannot pass for zeros.
    float read[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The location is asked from GL with an explicit program, since Use has not been called on the
    // new device.
    glGetUniformfv(shader->GetProgram(), glGetUniformLocation(shader->GetProgram(), "g_tint"), read);
    for (float component : read) EXPECT_EQ(component, 0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace program_cache_test {
// The device's programs built without the kept context's pool: from the program cache or the compiler.
qzShader::BuildCounts BuildWithoutPool(const std::function<void()>& createDevice, const std::function<void()>& destroyDevice) {
    // The pool is dropped after the old device is gone and before the new one looks for programs;
    // otherwise pooled programs could be reused and neither count would show a cache load or a
    // compile.
    destroyDevice();
    qzShader::DropPooledPrograms();
    createDevice();
    return qzShader::GetBuildCounts();
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators copy raw bytes without skipping whitespace. A file that cannot be
    // opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream replaces any earlier content and closes at the end of the statement, so
    // the file is complete before the caller reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
}  // namespace program_cache_test

// A program kept across runs is loaded by the next device; one kept under another driver name, driver version or
// sources is refused, compiled afresh and the cache written again for this key.
TEST_F(qzShaderTest, KeptProgramsLoadUnderTheirKeyAndAreBuiltAfreshUnderAnother) {
    using namespace program_cache_test;
    CreateDevice();
    if (!qzProgramCache::DriverOffersBinaries()) GTEST_SKIP() << "the driver hands out no program binaries";
    const auto create = [this] { CreateDevice(); };
    const auto destroy = [this] { DestroyDevice(); };
    const std::string path = qzShader::GetProgramCachePath();
    ASSERT_FALSE(path.empty());
    // The device created above may already have written the cache, and a file left here would turn
    // the expected compiles into loads.
    std::filesystem::remove(path);

    qzShader::BuildCounts counts = BuildWithoutPool(create, destroy);
    EXPECT_EQ(counts.compiled, uint32_t(qzShader::kSlot_Count));
    ASSERT_TRUE(std::filesystem::exists(path)) << "the compiled programs were not kept";

    counts = BuildWithoutPool(create, destroy);
    EXPECT_EQ(counts.fromCache, uint32_t(qzShader::kSlot_Count));
    EXPECT_EQ(counts.compiled, 0u);
    for (uint32_t slot = 0; slot < qzShader::kSlot_Count; ++slot) {
        GLint linked = GL_FALSE;
        glGetProgramiv(qzShader::GetSlot(slot)->GetProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << "slot " << slot;
        // Attribute locations are fixed at link time, so a program loaded as a binary must bring
        // them along.
        EXPECT_EQ(glGetAttribLocation(qzShader::GetSlot(slot)->GetProgram(), "aPos"), 0) << "slot " << slot;
    }
    const qzProgramCache::Key key = qzShader::GetProgramCacheKey();
    std::vector<qzProgramCache::Program> kept;
    ASSERT_TRUE(qzProgramCache::Read(path, key, &kept));

    struct Case {
        const char* differs;
        void (*change)(qzProgramCache::Key&);
    };
    const Case cases[] = {
        {"driver", [](qzProgramCache::Key& k) { k.driverName += " (older)"; }},
        {"driver version", [](qzProgramCache::Key& k) { k.driverVersion += ".1"; }},
        {"shader sources", [](qzProgramCache::Key& k) { k.sources += 1; }},
    };
    for (const Case& c : cases) {
        qzProgramCache::Key other = key;
        c.change(other);
        // The binaries are valid ones from this driver and a single key field differs, so a
        // refusal can come from the key alone.
        ASSERT_TRUE(qzProgramCache::Write(path, other, kept));
        StartLogCapture();
        counts = BuildWithoutPool(create, destroy);
        const std::string log = StopLogCapture();
        EXPECT_EQ(counts.compiled, uint32_t(qzShader::kSlot_Count)) << c.differs;
        EXPECT_EQ(counts.fromCache, 0u) << c.differs;
        // The colon ends the match: "another driver:" is not found in a message about "another
        // driver version:".
        EXPECT_NE(log.find(std::string("made for another ") + c.differs + ":"), std::string::npos) << log;
        std::vector<qzProgramCache::Program> again;
        // The file was last written under the other key, so reading it with the real key succeeds
        // only if the device replaced it.
        EXPECT_TRUE(qzProgramCache::Read(path, key, &again)) << c.differs << ": not written again for this key";
    }
}

// A damaged cache file is refused whole with a log line and removed; nothing is read past its end (the sanitizer
// build sees any such read).
TEST_F(qzShaderTest, DamagedProgramCacheIsRefusedAndRemoved) {
    using namespace program_cache_test;
    const std::string path = m_root + "/programs.bin";
    const qzProgramCache::Key key{"renderer / vendor", "ES 2.0 test", 0x1234};
    std::vector<qzProgramCache::Program> programs(3);
    for (size_t i = 0; i < programs.size(); ++i) {
        programs[i].format = GLenum(0x8000 + i);
        // The three binaries are 40, 48 and 56 bytes long, filled with 1, 2 and 3, so a mixed-up
        // order or size would show.
        programs[i].binary.assign(40 + i * 8, uint8_t(i + 1));
    }
    ASSERT_TRUE(qzProgramCache::Write(path, key, programs));
    const std::vector<uint8_t> whole = FileBytes(path);
    std::vector<qzProgramCache::Program> read;
    ASSERT_TRUE(qzProgramCache::Read(path, key, &read));
    ASSERT_EQ(read.size(), programs.size());
    EXPECT_EQ(read[2].binary, programs[2].binary);
    EXPECT_EQ(read[2].format, programs[2].format);

    // The last program's length field lies 4 + length bytes before the end.
    const size_t lastLength = whole.size() - programs[2].binary.size() - 4;
    struct Case {
        const char* damage;
        std::function<void(std::vector<uint8_t>&)> apply;
        const char* logged;
    };
    const Case cases[] = {
        {"cut in the header", [](std::vector<uint8_t>& b) { b.resize(10); }, "cut short"},
        {"cut in a program", [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); }, "cut short"},
        {"bytes after the last program", [](std::vector<uint8_t>& b) { b.push_back(0); }, "wrong size"},
        {"a length past the end",
         [lastLength](std::vector<uint8_t>& b) { b[lastLength] = 0xff; }, "cut short"},
        {"a length beyond any program", [lastLength](std::vector<uint8_t>& b) { b[lastLength + 3] = 0x7f; }, "wrong size"},
        {"another file", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, "not a program cache"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, because the previous refusal removed the file and damage
        // must not add up.
        std::vector<uint8_t> bytes = whole;
        c.apply(bytes);
        WriteBytes(path, bytes);
        StartLogCapture();
        EXPECT_FALSE(qzProgramCache::Read(path, key, &read)) << c.damage;
        const std::string log = StopLogCapture();
        // The vector still holds three programs from the good read when the first case runs, so a
        // refusal has to clear it.
        EXPECT_TRUE(read.empty()) << c.damage;
        EXPECT_NE(log.find("is damaged (" + std::string(c.logged)), std::string::npos) << c.damage << ": " << log;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.damage << ": not removed";
    }
}
