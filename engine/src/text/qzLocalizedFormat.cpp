/*
 * Expands a string-table text into a caller's buffer by walking it once from percent sign to
 * percent sign. Plain runs, matched arguments and rejected conversions all go out through one
 * Writer, which holds the write position and the cut, so Format itself never checks for room. An
 * argument is used up only by a conversion that accepts it. Argument text is copied without being
 * scanned again, so a percent sign inside it stays plain text.
 */
#include "qzLocalizedFormat.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "qzAssert.h"

namespace {
// Appends text to the output, cut before a character that would not fit whole.
class Writer {
public:
    Writer(char* out, size_t size) : m_out(out), m_size(size) {}
    void Append(const char* text, size_t length) {
        // After the first cut every later piece is dropped, even one that would fit, so the output
        // stays a prefix of the full text. m_used never passes m_size - 1, which keeps the
        // subtraction below from wrapping.
        if (m_full || m_size == 0) return;
        const size_t room = m_size - 1 - m_used;
        if (length > room) {
            // text[length] is the first byte left out. With room 3, "abé" has 4 bytes and its last
            // is a continuation byte, so length drops from 3 to 2 and "ab" is written.
            length = room;
            // Step back over continuation bytes so that no sequence is split.
            while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) --length;
            m_full = true;
        }
        memcpy(m_out + m_used, text, length);
        m_used += length;
        m_out[m_used] = 0;
    }
    size_t Used() const { return m_used; }

private:
    char* m_out;
    size_t m_size;
    size_t m_used = 0;
    bool m_full = false;
};

}  // namespace

size_t qzLocalizedFormat::Format(char* out, size_t size, const char* format, const char* key,
                                 std::initializer_list<Arg> args) {
    Writer writer(out, size);
    if (size > 0) out[0] = 0;
    if (!format) return 0;
    const Arg* next = args.begin();
    bool faulty = false;
    const char* c = format;
    while (*c) {
        const char* percent = strchr(c, '%');
        if (!percent) {
            writer.Append(c, strlen(c));
            break;
        }
        writer.Append(c, size_t(percent - c));
        c = percent;
        if (c[1] == '%') {
            writer.Append("%", 1);
            c += 2;
            continue;
        }
        // The tests stop at the first mismatch, so a percent sign at the end of the text never
        // leads to a read past the terminator.
        const bool wide = c[1] == 'l' && c[2] == 'l';
        const char conversion = wide ? c[3] : c[1];
        const size_t length = wide ? 4 : 2;
        const bool number = conversion == 'i' || conversion == 'd' || conversion == 'u';
        const bool text = !wide && conversion == 's';
        bool matched = false;
        char buffer[32];
        if (next != args.end() && (number || text)) {
            const Arg& arg = *next;
            const bool narrowNumber = arg.kind == Arg::kInt32 || arg.kind == Arg::kUInt32;
            const bool wideNumber = arg.kind == Arg::kInt64 || arg.kind == Arg::kUInt64;
            if (text && arg.kind == Arg::kText) {
                writer.Append(arg.text, strlen(arg.text));
                matched = true;
            } else if (number && (narrowNumber || wideNumber)) {
                // Both widths are read as their full value; a narrow conversion takes a wide number only when
                // the value fits it, so one table text serves callers of either width without a cut.
                const int64_t value = narrowNumber ? (arg.kind == Arg::kInt32 ? int64_t(int32_t(uint32_t(arg.bits)))
                                                                             : int64_t(uint32_t(arg.bits)))
                                                   : int64_t(arg.bits);
                const bool unsignedArg = arg.kind == Arg::kUInt32 || arg.kind == Arg::kUInt64;
                // A 64-bit 5000000000 is refused by %d, while a 32-bit -1 is taken by %u and
                // prints as 4294967295.
                const bool fits = wide || narrowNumber ||
                                  (conversion == 'u' ? (unsignedArg || value >= 0) && arg.bits <= UINT32_MAX
                                                     : unsignedArg ? arg.bits <= uint64_t(INT32_MAX)
                                                                   : value >= INT32_MIN && value <= INT32_MAX);
                if (fits) {
                    if (conversion == 'u') {
                        snprintf(buffer, sizeof(buffer), "%" PRIu64,
                                 wide ? (narrowNumber ? uint64_t(value) : arg.bits) : uint64_t(uint32_t(uint64_t(value))));
                    } else {
                        snprintf(buffer, sizeof(buffer), "%" PRId64,
                                 wide ? value : int64_t(int32_t(uint32_t(uint64_t(value)))));
                    }
                }
                if (fits) {
                    writer.Append(buffer, strlen(buffer));
                    matched = true;
                }
            }
        }
        if (matched) {
            // A refused conversion leaves next where it is: "%d %s" with the single argument "A"
            // gives "%d A".
            ++next;
            c += length;
        } else {
            // Written out as it stands: the percent sign alone, then the rest as text.
            writer.Append("%", 1);
            faulty = true;
            ++c;
        }
    }
    if (faulty) {
        qzLogOnce("conversion", key,
                  "Text \"%s\" has a conversion that is not one of %%i %%u %%s %%lli %%llu or has no argument: \"%s\"\n",
                  key ? key : "", format);
    }
    return writer.Used();
}
