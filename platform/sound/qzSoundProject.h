#pragma once
// The event project "sound.fev", our own format. All words little-endian u32; offsets from the file's start.
//   header (52 bytes): "QZFV", version 1, sample rate (Hz), group count, group table, event count,
//     event table, sound count, sound table, text pool offset, text pool size, sample data offset,
//     sample data size (bytes)
//   group (12 bytes): name (text pool offset), parent (an earlier group's index, or 0xFFFFFFFF at the top),
//     reserved
//   event (20 bytes): group, sound, flags (bit 0: loops), parameter count (at most 8), reserved
//   sound (20 bytes): sample offset (bytes into the sample data, even), sample count (16-bit mono),
//     loop start and loop end (samples; end 0: the whole sound), reserved
// The text pool ends in a 0 byte, so every name in it is terminated. An event's id is its index.
#include <cstdint>
#include <string>
#include <vector>

class qzSoundProject {
public:
    static constexpr uint32_t kMagic = 0x5646'5A51u;  // "QZFV"
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kHeaderSize = 52;
    static constexpr uint32_t kGroupSize = 12;
    static constexpr uint32_t kEventSize = 20;
    static constexpr uint32_t kSoundSize = 20;
    static constexpr uint32_t kNoParent = 0xFFFFFFFFu;
    static constexpr uint32_t kEventFlagLoop = 1;
    static constexpr uint32_t kMaxParameters = 8;
    static constexpr uint32_t kMaxGroups = 4096;
    static constexpr uint32_t kMaxEvents = 65536;
    static constexpr uint32_t kMaxSounds = 65536;
    static constexpr uint32_t kMinRate = 8000;
    static constexpr uint32_t kMaxRate = 192000;

    struct Group {
        std::string name;
        uint32_t parent;
    };
    struct Event {
        uint32_t group;
        uint32_t sound;
        uint32_t flags;
        uint32_t parameterCount;
    };
    struct Sound {
        uint32_t firstSample;  // index into the samples
        uint32_t sampleCount;
        uint32_t loopStart;
        uint32_t loopEnd;
    };

    // Checks every count, offset and size against the buffer and copies what it holds. On failure the
    // project stays empty and GetError says what was wrong.
    bool Parse(const uint8_t* bytes, size_t size);
    const char* GetError() const { return m_error; }

    uint32_t GetSampleRate() const { return m_sampleRate; }
    const std::vector<Group>& GetGroups() const { return m_groups; }
    const std::vector<Event>& GetEvents() const { return m_events; }
    const std::vector<Sound>& GetSounds() const { return m_sounds; }
    const std::vector<int16_t>& GetSamples() const { return m_samples; }
    // Milliseconds a sound lasts at pitch 1.
    double GetLengthMs(uint32_t sound) const;

private:
    bool Fail(const char* error);

    const char* m_error = "";
    uint32_t m_sampleRate = 0;
    std::vector<Group> m_groups;
    std::vector<Event> m_events;
    std::vector<Sound> m_sounds;
    std::vector<int16_t> m_samples;
};
