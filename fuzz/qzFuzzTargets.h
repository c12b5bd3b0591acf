#pragma once
// Fuzz targets: plain entry functions over untrusted bytes, one per file fuzz/qz<Name>Fuzz.cpp defining
// int qzFuzz<Name>(const uint8_t* data, size_t size), which answers 0 and aborts on a broken property.
// Each is built into a libFuzzer executable (./build.sh fuzz <name> <seconds>) and run on its seed corpus
// and a fixed set of mutations in the test suite. A new target is its file plus one line here.
#include <cstddef>
#include <cstdint>

#define QZ_FUZZ_TARGETS(X) \
    X(AnbBank)             \
    X(CardData)            \
    X(FilePak)             \
    X(FileSettings)        \
    X(Font)                \
    X(InputMap)            \
    X(LayerFile)           \
    X(Level)               \
    X(MenuLayout)          \
    X(ProgramCache)        \
    X(Recording)           \
    X(RouteFile)           \
    X(SaveData)            \
    X(SceneFormat)         \
    X(SoundProject)        \
    X(StringTable)         \
    X(WfLZ)

#define QZ_FUZZ_DECLARE(Name) int qzFuzz##Name(const uint8_t* data, size_t size);
QZ_FUZZ_TARGETS(QZ_FUZZ_DECLARE)
#undef QZ_FUZZ_DECLARE

// Stops the run with a message when a property of the code under test does not hold.
[[noreturn]] void qzFuzzFail(const char* target, const char* what);

// The render device of the targets that build textures and buffers: the process's device when there is one
// (the test suite's), else one made on the first call on SDL's off-screen video driver and kept for the process.
// Without a save folder it reads and writes no settings.
class qzRenderDevice;
qzRenderDevice* qzFuzzRenderDevice();

// A node-tree file whose tool-data word is set stops the program by design: not a finding.
bool qzFuzzHasToolData(const uint8_t* data, size_t size);
