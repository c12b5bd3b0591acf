#pragma once
// Conversations by line key: the dialogue and speaker tables, pages of revealed text with the speaker's portrait,
// branch options and the trigger word game code reads when a conversation ends.
#include <cstdint>
#include <string>
#include <vector>

#include "qzObject.h"
#include "qzStringTable.h"

class qzAnimComponent;
class qzRenderPass;
class qzTextComponent;

class DialogueManager {
public:
    static constexpr uint32_t kTextBufferSize = 2048;
    static constexpr uint32_t kMaxPages = 64;
    static constexpr uint32_t kMaxOptions = 3;
    static constexpr uint32_t kCharacters = 7;
    static constexpr float kRevealRate = 24.0f;       // glyphs per second
    static constexpr float kFastRevealRate = 300.0f;  // added while fast-forwarding
    static constexpr float kWrapWidth = 34.0f;
    static constexpr float kLineSpacing = 0.4f;
    static constexpr const char* kDialoguePath = "dialogue/dialogue.stb";
    static constexpr const char* kSpeakersPath = "dialogue/speakers.stb";
    static constexpr const char* kFontPath = "fonts/pressStart_8.fnt";

    struct Speaker {
        uint32_t keyHash = 0;
        std::string key, portrait, crownedPortrait, displayName, name, swappedName, anim, palette;
        bool hasName = false;
        int32_t voiceEvent = 466;
        uint32_t wildcard = 0;
    };
    struct Page {
        int32_t row = -1;
        qzAnimComponent* portrait = nullptr;
        qzTextComponent* text = nullptr;
        bool ownsText = false;
        uint32_t linesPerPage = 3;
        uint32_t firstLine = 0;
        int32_t voiceEvent = 0;
        std::string trigger;
        std::string branch;  // empty: none
        float reveal = 0.0f;
        uint32_t indent = 0;
    };
    struct Option {
        qzTextComponent* text = nullptr;
        std::string target;
    };

    static DialogueManager& Get();
    ~DialogueManager();

    void Init();
    void Close();
    // Re-reads the text column and the speakers' names when the language changed, or always with force.
    void ReloadLanguage(bool force);
    // Builds the pages of a conversation; false when a row of the chain has no speaker.
    bool Start(const char* key, bool usePrefix, ...);
    void Update(float dt);
    void ClearLines();
    void SkipToEnd();
    void SetRenderPass(qzRenderPass* pass) { m_pass = pass; }

    bool IsInitialised() const { return m_initialised; }
    bool IsFinished() const { return m_currentPage >= m_pageCount; }
    bool HasTrigger(const char* name) const { return m_hasTrigger && m_trigger == name; }
    // A cue or answer word of later callers: the trigger under another name.
    bool IsRunning(const char* name) const { return HasTrigger(name); }
    void ClearTrigger() {
        m_trigger.clear();
        m_hasTrigger = false;
    }
    float GetRevealedCount() const;
    bool IsPageRevealed() const;
    uint32_t GetCurrentPage() const { return m_currentPage; }
    uint32_t GetPageCount() const { return m_pageCount; }
    float GetPageTime() const { return m_pageTime; }
    const Page& GetPage(uint32_t index) const { return m_pages[index < kMaxPages ? index : 0]; }
    uint32_t GetOptionCount() const { return m_optionCount; }
    const Option& GetOption(uint32_t index) const { return m_options[index < kMaxOptions ? index : 0]; }
    int32_t GetSelectedOption() const { return m_selectedOption; }
    bool WasSkipped() const { return m_skipped; }
    const Speaker* FindSpeaker(uint32_t hash) const;
    const char* GetString(int32_t row) const;

    // The name-code word filters, then the "@" value macros, in place; text holds kTextBufferSize bytes.
    static void ApplyNameCodeFilters(char* text);
    static const char* GetLocalizedPortraitPath(const char* path);

    int32_t m_characterIndex = 0;
    bool m_showNames = true;
    bool m_skipAllowed = true;

private:
    DialogueManager() = default;
    void BuildOptions();
    bool IsPressed(const char* action) const;
    const char* Cell(int32_t row, int32_t column) const;

    qzRenderPass* m_pass = nullptr;
    int32_t m_columns[7] = {-1, -1, -1, -1, -1, -1, -1};  // Speaker, NextID, NextID2, NextID3, Branch, Trigger, text
    int32_t m_language = 0;
    bool m_initialised = false;
    bool m_skipped = false;
    std::string m_trigger;
    bool m_hasTrigger = false;
    std::vector<Speaker> m_speakers;
    uint32_t m_prefixHashes[kCharacters] = {};
    Page m_pages[kMaxPages];
    uint32_t m_currentPage = 0, m_pageCount = 0;
    float m_pageTime = 0.0f;
    Option m_options[kMaxOptions];
    uint32_t m_optionCount = 0;
    int32_t m_selectedOption = 0;
    bool m_fastForward = false, m_waitForRelease = false, m_ended = false;
    float m_finishedTime = 0.0f, m_holdTime = 0.0f, m_arrowTime = 0.0f;
    qzStringTableRef m_dialogue, m_speakerTable;
};

// In-place replacements of a pattern by a longer text, within kTextBufferSize - 1 characters; growth past that
// leaves the remaining occurrences as they were. False when nothing was replaced.
bool ReplaceFirst(char* text, const char* pattern, const char* replacement);
// As ReplaceFirst, but never where the occurrence directly follows a hiragana letter.
bool ReplaceAll(char* text, const char* pattern, const char* replacement);
