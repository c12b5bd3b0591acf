#include "qzShader.h"

#include <GLES2/gl2.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    for (const char* define : {"#define PALETTE\n", "#define OPAQUE\n", "#define ADDCOLOR\n", "#define TINT\n",
                               "#define PALETTE_START\n"}) {
        EXPECT_NE(all->GetFragmentSource().find(define), std::string::npos) << define;
        EXPECT_EQ(none->GetFragmentSource().find(define), std::string::npos) << define;
    }
    EXPECT_EQ(qzShader::SelectAnim2d(true, false, true, false, true), qzShader::SelectAnim2d(true, false, true, false, true));
    EXPECT_EQ(all->GetFragmentSource().rfind("#define QZ_PC\n#define QZ_GLSL\n", 0), 0u);
}

TEST_F(qzShaderTest, UniformLookupAnswersMinusOneForNamesTheProgramLacks) {
    CreateDevice();
    qzShader* shader = qzShader::SelectAnim2d(true, false, false, false, false);
    shader->Use();
    EXPECT_EQ(qzShader::GetUniformLocation("g_matWVP"), glGetUniformLocation(shader->GetProgram(), "g_matWVP"));
    EXPECT_GE(qzShader::GetUniformLocation("g_tint"), 0);
    EXPECT_EQ(qzShader::GetUniformLocation("g_addColor"), -1);
    EXPECT_EQ(qzShader::GetUniformLocation("g_gamma"), -1);
}

TEST_F(qzShaderTest, OnlyPostScaleStagesAreReadFromShaderFiles) {
    const std::string gammaStage = "qzshaders/postProcessScale_glsl_psh36";
    const std::string replacement =
        "precision mediump float;\nuniform vec4 g_gamma;\nvoid main() { gl_FragColor = vec4(g_gamma.x); }\n";
    // The temporary folder is the working directory: the data directory.
    std::filesystem::create_directories(m_root + "/qzshaders");
    std::ofstream(m_root + "/" + gammaStage + ".shader") << replacement;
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
    shader = qzShader::SelectAnim2d(true, false, false, false, false);
    ASSERT_TRUE(shader->IsLinked());
    float read[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetUniformfv(shader->GetProgram(), glGetUniformLocation(shader->GetProgram(), "g_tint"), read);
    for (float component : read) EXPECT_EQ(component, 0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
