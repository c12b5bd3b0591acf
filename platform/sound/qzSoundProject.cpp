/*
 * Turns the bytes of an event project into tables of groups, events, sounds and samples that own
 * their data. Parse clears the old project, checks the header and where each table lies, then
 * checks the records one by one into local vectors. Only when all have passed do these move into
 * the members, so a failure at any step leaves an empty project and a reason. Sounds refer to the
 * shared sample vector by index, events to groups and sounds by index.
 */
#include "qzSoundProject.h"

#include <cstring>

namespace {
// Copied with memcpy because table offsets need not be multiples of four, so a record can start at
// any address.
uint32_t Word(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// A table of count records of recordSize bytes at offset lies inside size (64-bit sums: no wrap).
bool TableFits(uint64_t offset, uint64_t count, uint64_t recordSize, uint64_t size) {
    // The first test keeps size - offset from wrapping. With size 100 and offset 60, two records
    // of 20 bytes just fit (40 <= 40) and three do not.
    return offset <= size && count * recordSize <= size - offset;
}
}  // namespace

// Answers false so a check can reject and return in one statement. Only the pointer is kept, so
// error must outlive the project, as a string literal does.
bool qzSoundProject::Fail(const char* error) {
    m_error = error;
    m_sampleRate = 0;
    m_groups.clear();
    m_events.clear();
    m_sounds.clear();
    m_samples.clear();
    return false;
}

bool qzSoundProject::Parse(const uint8_t* bytes, size_t size) {
    // Drops an earlier project and its error first, so parsing again never mixes two projects.
    Fail("");
    if (!bytes || size < kHeaderSize) return Fail("shorter than its header");
    if (Word(bytes) != kMagic) return Fail("not an event project");
    if (Word(bytes + 4) != kVersion) return Fail("unknown version");
    const uint32_t rate = Word(bytes + 8);
    if (rate < kMinRate || rate > kMaxRate) return Fail("sample rate out of range");
    const uint32_t groupCount = Word(bytes + 12), groupTable = Word(bytes + 16);
    const uint32_t eventCount = Word(bytes + 20), eventTable = Word(bytes + 24);
    const uint32_t soundCount = Word(bytes + 28), soundTable = Word(bytes + 32);
    const uint32_t textOffset = Word(bytes + 36), textSize = Word(bytes + 40);
    const uint32_t dataOffset = Word(bytes + 44), dataSize = Word(bytes + 48);
    if (groupCount > kMaxGroups || eventCount > kMaxEvents || soundCount > kMaxSounds) return Fail("count too large");
    if (!TableFits(groupTable, groupCount, kGroupSize, size)) return Fail("group table outside the file");
    if (!TableFits(eventTable, eventCount, kEventSize, size)) return Fail("event table outside the file");
    if (!TableFits(soundTable, soundCount, kSoundSize, size)) return Fail("sound table outside the file");
    if (!TableFits(textOffset, textSize, 1, size)) return Fail("text pool outside the file");
    if (!TableFits(dataOffset, dataSize, 1, size)) return Fail("sample data outside the file");
    // With the last byte 0, a name starting anywhere in the pool ends inside it. Without groups no
    // name is read, so an empty pool passes.
    if (groupCount > 0 && (textSize == 0 || bytes[textOffset + textSize - 1] != 0)) {
        return Fail("text pool not terminated");
    }
    if (dataSize % 2 != 0) return Fail("sample data of odd size");

    std::vector<Group> groups(groupCount);
    for (uint32_t i = 0; i < groupCount; ++i) {
        const uint8_t* record = bytes + groupTable + size_t(i) * kGroupSize;
        const uint32_t name = Word(record);
        if (name >= textSize) return Fail("group name outside the text pool");
        const uint32_t parent = Word(record + 4);
        // Parents come first, so the tree has no cycle and a walk from the top reaches every group once.
        if (parent != kNoParent && parent >= i) return Fail("group parent not an earlier group");
        groups[i].name = reinterpret_cast<const char*>(bytes + textOffset + name);
        groups[i].parent = parent;
    }
    std::vector<Sound> sounds(soundCount);
    const uint32_t totalSamples = dataSize / 2;
    for (uint32_t i = 0; i < soundCount; ++i) {
        const uint8_t* record = bytes + soundTable + size_t(i) * kSoundSize;
        const uint32_t offset = Word(record), count = Word(record + 4);
        if (offset % 2 != 0) return Fail("sound samples not aligned");
        // Counted in samples: with 150 in total, byte offset 200 is sample 100 and leaves room for
        // 50. The middle test keeps the subtraction from wrapping.
        if (count == 0 || offset / 2 > totalSamples || count > totalSamples - offset / 2) {
            return Fail("sound samples outside the sample data");
        }
        const uint32_t loopStart = Word(record + 8), loopEnd = Word(record + 12);
        // An end of 0 stands for the whole sound and needs a start of 0. For 1000 samples, 200 to
        // 1000 passes, while 500 to 500 and 200 to 0 are refused.
        if (loopEnd > count || (loopEnd != 0 && loopStart >= loopEnd) || (loopEnd == 0 && loopStart != 0)) {
            return Fail("sound loop points outside the sound");
        }
        sounds[i] = Sound{offset / 2, count, loopStart, loopEnd};
    }
    std::vector<Event> events(eventCount);
    for (uint32_t i = 0; i < eventCount; ++i) {
        const uint8_t* record = bytes + eventTable + size_t(i) * kEventSize;
        const Event event{Word(record), Word(record + 4), Word(record + 8), Word(record + 12)};
        if (event.group >= groupCount) return Fail("event group out of range");
        if (event.sound >= soundCount) return Fail("event sound out of range");
        if (event.parameterCount > kMaxParameters) return Fail("too many event parameters");
        events[i] = event;
    }
    m_samples.resize(totalSamples);
    // An empty vector's data() may be null, which memcpy must not be given.
    if (totalSamples) memcpy(m_samples.data(), bytes + dataOffset, size_t(totalSamples) * 2);
    m_sampleRate = rate;
    m_groups = std::move(groups);
    m_events = std::move(events);
    m_sounds = std::move(sounds);
    return true;
}

double qzSoundProject::GetLengthMs(uint32_t sound) const {
    if (sound >= m_sounds.size() || m_sampleRate == 0) return 0.0;
    // 1000.0 makes the product a double, so long sounds do not overflow 32 bits: 22050 samples at
    // 44100 Hz give 500 ms.
    return m_sounds[sound].sampleCount * 1000.0 / m_sampleRate;
}
