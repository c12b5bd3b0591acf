#pragma once
// The fixed table of GLSL ES programs. Every program is built at device start-up, kept in the shader list so it
// can be rebuilt after a context re-creation, and looked up by its feature switches.
#include <GLES2/gl2.h>

#include <cstdint>
#include <string>

#include "qzList.h"
#include "qzProgramCache.h"

class qzShader {
public:
    enum Slot : uint32_t {
        kSlot_Anim2dFirst = 0,  // 32 sprite programs; slot = the SelectAnim2d index
        kSlot_Basic = 32,
        kSlot_Font = 33,
        kSlot_PostScale = 34,
        kSlot_PostScaleGamma = 35,
        kSlot_Count = 36,
    };
    static constexpr uint32_t kMaxUniforms = 16;

    // Builds every program of the table in order and makes each current in turn. Where the driver hands out
    // program binaries, the programs kept in the save folder's program cache are loaded instead of compiled, and
    // the cache is written again when any program had to be compiled.
    static void CompileAll();
    // How the last CompileAll came by its programs.
    struct BuildCounts {
        uint32_t compiled = 0;
        uint32_t fromCache = 0;
        uint32_t pooled = 0;
    };
    static BuildCounts GetBuildCounts();
    // The program cache's path in the save folder ("" without one) and the key of this driver and these sources.
    static std::string GetProgramCachePath();
    static qzProgramCache::Key GetProgramCacheKey();
    // Deletes the programs kept for the next device on the kept off-screen context, so that it builds its own.
    static void DropPooledPrograms();
    static qzShader* SelectAnim2d(bool tint, bool paletteStart, bool palette, bool opaque, bool addColor);
    static qzShader* GetSlot(uint32_t slot);
    static qzShader* GetCurrent() { return s_current; }
    // Location of a uniform of the current shader; -1 when it has none of that name.
    static int GetUniformLocation(const char* name);
    // Every table slot (device destruction).
    static void ReleaseAll();
    // Every listed program, before the context goes away; sources stay.
    static void ReleaseAllLinked();
    // Every listed program is linked again and made current in turn, after a new context exists.
    static void RelinkAllListed();

    void Use();
    // binary: a kept program to load before compiling (compiled afresh when the driver refuses it).
    void Link(const qzProgramCache::Program* binary = nullptr);
    // Deletes the program; on the kept off-screen context a linked program is kept for the next Link of the same
    // sources instead.
    void Release();
    bool IsLinked() const { return m_linked; }
    GLuint GetProgram() const { return m_program; }
    const char* GetVertexName() const { return m_vertexName; }
    const char* GetFragmentName() const { return m_fragmentName; }
    const std::string& GetVertexSource() const { return m_vertexSource; }
    const std::string& GetFragmentSource() const { return m_fragmentSource; }

    // Set when a post-scale stage was read from a ".shader" file; the post-scale pass reads it.
    static bool s_shaderFileLoaded;

private:
    struct Uniform {
        uint32_t nameHash;
        int32_t location;
    };

    void Register();
    // Compiles and links both stages anew.
    void Compile();
    bool LoadBinary(const qzProgramCache::Program& binary);
    static void WriteProgramCache(const std::string& path, const qzProgramCache::Key& key);
    // Takes a program of the same sources released on the kept off-screen context, if there is one.
    bool TakePooledProgram();
    void LoadSources(const char* vertexName, const char* fragmentName);
    void MakeCurrent() { s_current = this; }

    bool m_linked = false;
    qzListNode<qzShader> m_listNode{this};
    std::string m_fragmentSource;
    std::string m_vertexSource;
    const char* m_vertexName = nullptr;
    const char* m_fragmentName = nullptr;
    uint32_t m_vertexNameHash = 0;
    uint32_t m_fragmentNameHash = 0;
    GLuint m_program = 0;
    GLuint m_vertexShader = 0;
    GLuint m_fragmentShader = 0;
    Uniform m_uniforms[kMaxUniforms] = {};
    uint32_t m_uniformCount = 0;

    static qzShader* s_current;
};
