/*
 * Builds the complete vertex and fragment text of one slot of the shader table. Slots below 32
 * share a single sprite body per stage and differ in the define lines that their slot bits switch
 * on, while the slots from 32 up take their bodies from a small fixed table. Both stages of a slot
 * get the same head of prologue and defines, placed before the body so that the preprocessor sees
 * the switches first. The name tables are indexed by slot number, so their order must follow
 * qzShader::Slot and the switch bits.
 */
#include "qzShaderSources.h"

#include "qzAssert.h"
#include "qzShader.h"

namespace {
// Both stages of every program start with these; the switch defines follow.
const char kPrologue[] = "#define QZ_PC\n#define QZ_GLSL\n";

// Positions are row vectors times the untransposed engine matrix: the engine matrix applied to a column vector.
const char kAnim2dVertex[] = R"(
attribute vec3 aPos;
attribute vec2 bTex0;
uniform mat4 g_matWVP;
varying vec2 vTex0;
void main() {
    gl_Position = vec4(aPos, 1.0) * g_matWVP;
    vTex0 = bTex0;
}
)";

// With PALETTE the red channel of texture 0 is a coordinate into texture 1. For g_paletteData =
// (0.25, 0.1, 0.25), k is 0.75: red 0.8 leaves rest 0.05 and samples at 0.75 + mod(0.15, 0.25) =
// 0.9. PALETTE_START lets red below k, such as 0.5, be looked up unshifted; without it every value
// cycles. The tint comes before the added colour, so the added part is not tinted, and the last
// alpha test sees the result of both.
const char kAnim2dFragment[] = R"(
precision mediump float;
uniform sampler2D g_textureSampler0;
uniform sampler2D g_textureSampler1;
uniform vec4 g_tint;
uniform vec4 g_addColor;
uniform vec4 g_paletteData;  // x: width share of the cycling band, y: cycle offset, z: cycle period
varying vec2 vTex0;
void main() {
    vec4 c = texture2D(g_textureSampler0, vTex0);
#ifdef PALETTE
#ifndef OPAQUE
    if (c.r <= 0.0) discard;  // palette entry 0 is transparent
#endif
    float k = 1.0 - g_paletteData.x;
#ifdef PALETTE_START
    bool belowBand = c.r < k;
#else
    bool belowBand = false;
#endif
    if (belowBand) {
        c = texture2D(g_textureSampler1, vec2(c.r, 0.0));
    } else {
        float rest = c.r - k;
        c = texture2D(g_textureSampler1, vec2(k + mod(g_paletteData.y + rest, g_paletteData.z), 0.0));
    }
#endif
#ifdef TINT
    c = c * g_tint;
#endif
#ifdef ADDCOLOR
    c = c + g_addColor;
#endif
#ifndef OPAQUE
    if (c.a <= 0.0) discard;
#endif
    gl_FragColor = c;
}
)";

// The colour comes from the vertices, so programs with this body need the bColor attribute instead
// of texture coordinates.
const char kBasicVertex[] = R"(
attribute vec3 aPos;
attribute vec4 bColor;
uniform mat4 g_matWVP;
varying vec4 vColor;
void main() {
    gl_Position = vec4(aPos, 1.0) * g_matWVP;
    vColor = bColor;
}
)";

// Discarded fragments write neither colour nor depth, so fully transparent parts do not hide what
// is drawn behind them later.
const char kBasicFragment[] = R"(
precision mediump float;
varying vec4 vColor;
void main() {
    if (vColor.a <= 0.0) discard;
    gl_FragColor = vColor;
}
)";

// Linked with the sprite vertex body, so vTex0 must keep the same name and type in both texts or
// the program fails to link.
const char kFontFragment[] = R"(
precision mediump float;
uniform sampler2D g_textureSampler0;
uniform vec4 g_tint;
varying vec2 vTex0;
void main() {
    vec4 c = texture2D(g_textureSampler0, vTex0) * g_tint;
    if (c.a <= 0.0) discard;
    gl_FragColor = c;
}
)";

// No matrix here: positions are already in clip space with w = 1, and g_scale shrinks or stretches
// them about the screen centre. A scale of 0.5 moves x = 1 to 0.5.
const char kPostScaleVertex[] = R"(
attribute vec3 aPos;
attribute vec2 bTex0;
uniform vec4 g_scale;
varying vec2 vTex0;
void main() {
    gl_Position = vec4(aPos.x * g_scale.x, aPos.y * g_scale.y, aPos.z, 1.0);
    vTex0 = bTex0;
}
)";

// GAMMA raises the colour channels to the power g_gamma.x and leaves alpha alone: 0.5 with
// exponent 2 gives 0.25. Without the switch g_gamma is declared but unused, so the linked program
// has no active uniform of that name.
const char kPostScaleFragment[] = R"(
precision mediump float;
uniform sampler2D g_textureSampler0;
uniform vec4 g_gamma;
varying vec2 vTex0;
void main() {
    vec4 c = texture2D(g_textureSampler0, vTex0);
#ifdef GAMMA
    c.rgb = pow(c.rgb, vec3(g_gamma.x));
#endif
    gl_FragColor = c;
}
)";

// The bodies are stored without prologue and defines; qzGetShaderSources puts those in front.
struct qzShaderFamily {
    const char* vertexName;
    const char* fragmentName;
    const char* vertexBody;
    const char* fragmentBody;
};

// Slots 32 to 35. Each name pair is the program's vertex name and fragment name.
const qzShaderFamily kFixedPrograms[] = {
    {"qzshaders/basic_glsl_vsh71", "qzshaders/basic_glsl_psh33", kBasicVertex, kBasicFragment},
    {"qzshaders/font_glsl_vsh72", "qzshaders/font_glsl_psh34", kAnim2dVertex, kFontFragment},
    {"qzshaders/postProcessScale_glsl_vsh73", "qzshaders/postProcessScale_glsl_psh35", kPostScaleVertex,
     kPostScaleFragment},
    {"qzshaders/postProcessScale_glsl_vsh74", "qzshaders/postProcessScale_glsl_psh36", kPostScaleVertex,
     kPostScaleFragment},
};

// Entry i belongs to sprite slot i, from vsh39 for slot 0 to vsh70 for slot 31.
const char* const kAnim2dVertexNames[32] = {
    "qzshaders/anim2d_glsl_vsh39", "qzshaders/anim2d_glsl_vsh40", "qzshaders/anim2d_glsl_vsh41",
    "qzshaders/anim2d_glsl_vsh42", "qzshaders/anim2d_glsl_vsh43", "qzshaders/anim2d_glsl_vsh44",
    "qzshaders/anim2d_glsl_vsh45", "qzshaders/anim2d_glsl_vsh46", "qzshaders/anim2d_glsl_vsh47",
    "qzshaders/anim2d_glsl_vsh48", "qzshaders/anim2d_glsl_vsh49", "qzshaders/anim2d_glsl_vsh50",
    "qzshaders/anim2d_glsl_vsh51", "qzshaders/anim2d_glsl_vsh52", "qzshaders/anim2d_glsl_vsh53",
    "qzshaders/anim2d_glsl_vsh54", "qzshaders/anim2d_glsl_vsh55", "qzshaders/anim2d_glsl_vsh56",
    "qzshaders/anim2d_glsl_vsh57", "qzshaders/anim2d_glsl_vsh58", "qzshaders/anim2d_glsl_vsh59",
    "qzshaders/anim2d_glsl_vsh60", "qzshaders/anim2d_glsl_vsh61", "qzshaders/anim2d_glsl_vsh62",
    "qzshaders/anim2d_glsl_vsh63", "qzshaders/anim2d_glsl_vsh64", "qzshaders/anim2d_glsl_vsh65",
    "qzshaders/anim2d_glsl_vsh66", "qzshaders/anim2d_glsl_vsh67", "qzshaders/anim2d_glsl_vsh68",
    "qzshaders/anim2d_glsl_vsh69", "qzshaders/anim2d_glsl_vsh70",
};

// The number at the end is the slot number plus one: slot 22 is psh23.
const char* const kAnim2dFragmentNames[32] = {
    "qzshaders/anim2d_glsl_psh1",  "qzshaders/anim2d_glsl_psh2",  "qzshaders/anim2d_glsl_psh3",
    "qzshaders/anim2d_glsl_psh4",  "qzshaders/anim2d_glsl_psh5",  "qzshaders/anim2d_glsl_psh6",
    "qzshaders/anim2d_glsl_psh7",  "qzshaders/anim2d_glsl_psh8",  "qzshaders/anim2d_glsl_psh9",
    "qzshaders/anim2d_glsl_psh10", "qzshaders/anim2d_glsl_psh11", "qzshaders/anim2d_glsl_psh12",
    "qzshaders/anim2d_glsl_psh13", "qzshaders/anim2d_glsl_psh14", "qzshaders/anim2d_glsl_psh15",
    "qzshaders/anim2d_glsl_psh16", "qzshaders/anim2d_glsl_psh17", "qzshaders/anim2d_glsl_psh18",
    "qzshaders/anim2d_glsl_psh19", "qzshaders/anim2d_glsl_psh20", "qzshaders/anim2d_glsl_psh21",
    "qzshaders/anim2d_glsl_psh22", "qzshaders/anim2d_glsl_psh23", "qzshaders/anim2d_glsl_psh24",
    "qzshaders/anim2d_glsl_psh25", "qzshaders/anim2d_glsl_psh26", "qzshaders/anim2d_glsl_psh27",
    "qzshaders/anim2d_glsl_psh28", "qzshaders/anim2d_glsl_psh29", "qzshaders/anim2d_glsl_psh30",
    "qzshaders/anim2d_glsl_psh31", "qzshaders/anim2d_glsl_psh32",
};

// The define lines of a sprite slot, in the order PALETTE, OPAQUE, ADDCOLOR, TINT, PALETTE_START.
std::string Anim2dDefines(uint32_t slot) {
    // Slot 22 is 16 + 4 + 2, which gives PALETTE, OPAQUE and TINT. Each line ends in a newline
    // because a preprocessor directive must stand on a line of its own.
    std::string defines;
    if (slot & kAnim2d_Palette) defines += "#define PALETTE\n";
    if (slot & kAnim2d_Opaque) defines += "#define OPAQUE\n";
    if (slot & kAnim2d_AddColor) defines += "#define ADDCOLOR\n";
    if (slot & kAnim2d_Tint) defines += "#define TINT\n";
    if (slot & kAnim2d_PaletteStart) defines += "#define PALETTE_START\n";
    return defines;
}
}  // namespace

// The names point at constant strings that live as long as the program, while the two texts are
// new strings owned by the caller.
qzShaderSourceSet qzGetShaderSources(uint32_t slot) {
    QZ_ASSERT(slot < qzShader::kSlot_Count, "shader slot %u", slot);
    if (slot < qzShader::kSlot_Basic) {
        std::string head = std::string(kPrologue) + Anim2dDefines(slot);
        return {kAnim2dVertexNames[slot], kAnim2dFragmentNames[slot], head + kAnim2dVertex, head + kAnim2dFragment};
    }
    // The fixed table starts at slot 32, so slot 34 reads entry 2.
    const qzShaderFamily& family = kFixedPrograms[slot - qzShader::kSlot_Basic];
    std::string head = kPrologue;
    // Slots 34 and 35 use the same two bodies; this define is all that sets their texts apart.
    if (slot == qzShader::kSlot_PostScaleGamma) head += "#define GAMMA\n";
    return {family.vertexName, family.fragmentName, head + family.vertexBody, head + family.fragmentBody};
}
