// Pack loading on untrusted bytes: check and relocate, register, serve every entry, unload.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qzFilePak.h"
#include "qzFileReader.h"
#include "qzHashString.h"

int qzFuzzFilePak(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX - 16) return 0;
    uint8_t* buffer = qzFileReader::AllocBuffer(uint32_t(size));
    if (!buffer) return 0;
    if (size) memcpy(buffer, data, size);
    const char* error = nullptr;
    qzFilePak* pack = qzFilePak::Create(buffer, uint32_t(size), &error);
    if (!pack) return 0;

    volatile uint32_t sink = 0;
    for (uint32_t i = 0; i < pack->GetEntryCount(); ++i) {
        const char* path = pack->GetEntryPath(i);
        sink = sink + uint32_t(strlen(path)) + uint32_t(pack->GetEntryPreloadKind(i));
        // Served through the in-memory table, as a game read would be; a path whose stored hash does not match
        // would go to the disk, which is not under test. An earlier entry of the same hash serves instead.
        if (qzHashString(path) != qzFilePak::EntryHash(pack->GetEntry(i))) continue;
        qzFileReader reader;
        const auto* bytes = static_cast<const uint8_t*>(reader.ReadAll(path));
        for (uint32_t b = 0; b < reader.GetSize(); ++b) sink = sink + bytes[b];
        reader.FreeReadAll();
    }
    qzFilePak::Unload(pack);
    return 0;
}
