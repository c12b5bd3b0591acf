#pragma once
// The embedded GLSL ES texts of the shader table (internal to qzShader).
#include <cstdint>
#include <string>

struct qzShaderSourceSet {
    const char* vertexName;
    const char* fragmentName;
    std::string vertexText;
    std::string fragmentText;
};

// Names and full source texts (prologue, switch defines, family body) of one table slot.
qzShaderSourceSet qzGetShaderSources(uint32_t slot);

// Switch bits of a sprite slot: the slot number is tint x 16 + paletteStart x 8 + palette x 4 + opaque x 2 + addColor.
enum qzAnim2dSwitch : uint32_t {
    kAnim2d_AddColor = 1,
    kAnim2d_Opaque = 2,
    kAnim2d_Palette = 4,
    kAnim2d_PaletteStart = 8,
    kAnim2d_Tint = 16,
};
