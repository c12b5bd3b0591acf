#include <vector>

#include "fixture/qzFuzzSeeds.h"
#include "qzFuzzTargets.h"
#include "qzProgramCache.h"

// The save folder's program cache is read back before any program is built: its bytes are whatever the disk
// holds. A file kept whole must be exactly what the programs it gave would be written as.
int qzFuzzProgramCache(const uint8_t* data, size_t size) {
    const qzProgramCache::Key key{fixture::kSeedDriverName, fixture::kSeedDriverVersion, fixture::kSeedSources};
    std::vector<qzProgramCache::Program> programs;
    const char* why = nullptr;
    const qzProgramCache::Verdict verdict = qzProgramCache::Parse(data, size, key, &programs, &why);
    if (verdict == qzProgramCache::Verdict::kKept) {
        if (why) qzFuzzFail("ProgramCache", "kept with a reason to refuse");
        if (qzProgramCache::Encode(key, programs) != std::vector<uint8_t>(data, data + size))
            qzFuzzFail("ProgramCache", "kept a file that its programs do not write back");
    } else {
        if (!why) qzFuzzFail("ProgramCache", "refused without a reason");
        if (!programs.empty()) qzFuzzFail("ProgramCache", "refused but gave programs");
    }
    return 0;
}
