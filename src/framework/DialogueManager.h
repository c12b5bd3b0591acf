#pragma once
// Conversations by line key: the dialogue and speaker tables, pages of revealed text with the speaker's portrait,
// branch options and the trigger word game code reads when a conversation ends.
#include <cstdint>

class DialogueManager {
public:
    static constexpr uint32_t kTextBufferSize = 2048;

    static DialogueManager& Get();

    // The name-code word filters, then the "@" value macros, in place; text holds kTextBufferSize bytes.
    static void ApplyNameCodeFilters(char* text);
};

// In-place replacements of a pattern by a longer text, within kTextBufferSize - 1 characters; growth past that
// leaves the remaining occurrences as they were. False when nothing was replaced.
bool ReplaceFirst(char* text, const char* pattern, const char* replacement);
// As ReplaceFirst, but never where the occurrence directly follows a hiragana letter.
bool ReplaceAll(char* text, const char* pattern, const char* replacement);
