#pragma once
// Conversations by line key: the dialogue and speaker tables, pages of revealed text with the speaker's portrait,
// branch options and the trigger word game code reads when a conversation ends.
#include <cstdint>
#include <string>
#include <vector>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzSoundEventHandle.h"
#include "qzStringTable.h"
#include "qzVec3.h"

// The number dialogue text shows for its placeholder; the lab hub writes its research price into it.
extern int32_t g_dialogueNumber;

class CornerCursor;
class PaletteManager;
class TiledRectAnim;
class qzAnimComponent;
class qzRenderPass;
class qzTexture;
class qzTextComponent;

class DialogueManager {
public:
    static constexpr uint32_t kTextBufferSize = 2048;
    static constexpr uint32_t kMaxPages = 64;
    // Rows one conversation walks at most: a chain that gives no pages (empty rows naming each other) ends.
    static constexpr uint32_t kMaxRows = 4 * kMaxPages;
    static constexpr uint32_t kMaxOptions = 3;
    static constexpr uint32_t kCharacters = 7;
    static constexpr float kRevealRate = 24.0f;       // glyphs per second
    static constexpr float kFastRevealRate = 300.0f;  // added while fast-forwarding
    static constexpr float kWrapWidth = 34.0f;
    static constexpr float kLineSpacing = 0.4f;
    static constexpr const char* kDialoguePath = "dialogue/dialogue.stb";
    static constexpr const char* kSpeakersPath = "dialogue/speakers.stb";
    static constexpr const char* kFontPath = "fonts/pressStart_8.fnt";
    static constexpr const char* kArrowBank = "menus/cursors.anb";
    static constexpr const char* kArrowSequence = "arrow_dialogue";
    static constexpr int32_t kNoVoice = 466;        // an empty VO cell
    static constexpr int32_t kVoiceOncePerPage = 656;
    static constexpr int32_t kSoundScene = 1;       // the interface scene
    static constexpr int32_t kOptionMoveSound = 82;
    static constexpr int32_t kOptionConfirmSound = 78;
    static constexpr int32_t kDonationSound = 383;
    static constexpr uint32_t kFrameStyle = 2;
    static constexpr uint32_t kTextFrameColumns = 22, kPortraitFrameColumns = 3, kFrameRows = 3;

    struct Speaker {
        uint32_t keyHash = 0;
        std::string key, portrait, crownedPortrait, displayName, name, swappedName, anim, palette;
        bool hasName = false;
        int32_t voiceEvent = kNoVoice;
        uint32_t wildcard = 0;
    };
    struct Page {
        int32_t row = -1;
        int32_t speaker = -1;  // index of the speaker record
        qzAnimComponent* portrait = nullptr;
        qzAnimComponent* japanesePortrait = nullptr;  // shown instead while the text is Japanese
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
    // Init on first use, when the data holds the dialogue table; whether the manager is initialised.
    bool InitIfNeeded();
    void Close();
    // Re-reads the text column and the speakers' names when the language changed, or always with force.
    void ReloadLanguage(bool force);
    // Builds the pages of a conversation; false when a row of the chain has no speaker. A row's text is data,
    // never a format: only "%%" is read in it (the checked localized format); further arguments are not read.
    bool Start(const char* key, bool usePrefix, ...);
    // The text a row's "%s" takes in the following Starts (the stage a question names); null: none.
    void SetInsertText(const char* text) { m_insertText = text ? text : ""; }
    void Update(float dt);
    void ClearLines();
    void SkipToEnd();
    // Stores the pass and moves both frames to it; a shown frame links into it when next shown.
    void SetRenderPass(qzRenderPass* pass);
    // Frames and arrow draw through the palette manager's override palette while one is in force.
    void ApplyPaletteOverride();
    void PlayVoice();
    void StopVoice();
    // The donation triggers take money and mark the donation; every other trigger is left to game code.
    void HandleTrigger(const char* trigger);

    bool IsInitialised() const { return m_initialised; }
    bool IsFinished() const { return m_currentPage >= m_pageCount; }
    bool HasTrigger(const char* name) const { return m_hasTrigger && m_trigger == name; }
    // The trigger keyword the running dialogue raised last; null when none is set.
    const char* GetTrigger() const { return m_hasTrigger ? m_trigger.c_str() : nullptr; }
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
    // The speaker record of a speakers-table row (row index + 1), or none.
    const Speaker* GetSpeakerRecord(uint32_t index) const { return index < m_speakers.size() ? &m_speakers[index] : nullptr; }
    // The portrait bank and name of a character's own speaker record (-1: the current character); none when
    // not initialised or no record matches.
    const char* GetCharacterPortrait(int32_t characterIndex) const;
    const char* GetCharacterName(int32_t characterIndex) const;
    // The portrait bank a speaker record shows (the crowned hero's, the Japanese variant); null without one.
    const char* PortraitOf(const Speaker* speaker) const;
    // The speaker record of a page (-1: the current page, or the last one once the dialogue has ended; with no
    // pages, the last speaker a dialogue showed), or none.
    const Speaker* GetLineSpeaker(int32_t line = -1) const;
    // The portrait bank of a page's speaker, as its portrait shows it (the crowned hero's, the Japanese variant);
    // null when there is no speaker or portrait.
    const char* GetSpeakerName(int32_t line = -1) const;
    // The display name of a page's speaker; null when there is none.
    const char* GetSpeakerDisplayName(int32_t line = -1) const;
    // Where the text and the portrait sit, from the screen camera.
    qzVec3 GetTextAnchor() const;
    qzVec3 GetPortraitPosition() const;
    TiledRectAnim* GetTextFrame() const { return m_textFrame; }
    TiledRectAnim* GetPortraitFrame() const { return m_portraitFrame; }
    qzAnimComponent* GetArrow() const { return m_arrow; }
    CornerCursor* GetCursor() const { return m_cursor; }
    bool IsVoicePlaying() const { return m_voicePlaying; }
    const qzSoundEventHandle& GetVoice() const { return m_voice; }
    float GetFinishedTime() const { return m_finishedTime; }
    const char* GetString(int32_t row) const;
    // The dialogue table has the row Start would find for the key (Start stops on a missing one).
    bool HasLine(const char* key, bool usePrefix = false) const;

    // The name-code word filters, then the "@" value macros, in place; text holds kTextBufferSize bytes.
    static void ApplyNameCodeFilters(char* text);
    static const char* GetLocalizedPortraitPath(const char* path);

    int32_t m_characterIndex = 0;
    bool m_showNames = true;
    bool m_skipAllowed = true;

private:
    // The row Start shows for the key: with usePrefix the hero's own, else the default's, else the first hero's.
    int32_t FindLineRow(const char* key, bool usePrefix) const;
    DialogueManager() = default;
    void BuildOptions();
    bool IsPressed(const char* action) const;
    const char* Cell(int32_t row, int32_t column) const;

    const Speaker* FindCharacterRecord(int32_t characterIndex) const;
    uint32_t TextColour() const;
    static void RemapColourTags(qzTextComponent& layout, const PaletteManager& palettes);
    qzAnimComponent* NewPortrait(const char* bank, qzTexture* palette) const;
    void HideBox();
    void PlaySound(int32_t event);
    void FitCursor();
    void SetWorldDisplay(bool on) const;
    void Donate(uint32_t price, uint32_t firstBit);

    qzRenderPass* m_pass = nullptr;
    int32_t m_columns[7] = {-1, -1, -1, -1, -1, -1, -1};  // Speaker, NextID, NextID2, NextID3, Branch, Trigger, text
    int32_t m_language = 0;
    bool m_initialised = false;
    bool m_skipped = false;
    std::string m_trigger;
    bool m_hasTrigger = false;
    std::string m_insertText;
    std::vector<Speaker> m_speakers;
    int32_t m_lastSpeaker = -1;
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
    TiledRectAnim* m_textFrame = nullptr;
    TiledRectAnim* m_portraitFrame = nullptr;
    qzAnimComponent* m_arrow = nullptr;
    CornerCursor* m_cursor = nullptr;
    qzTransformComponent m_transform;  // the cursor's parent, at the origin
    qzSoundEmitter m_emitter;
    qzSoundEventHandle m_voice;
    bool m_voicePlaying = false;
};

// The code point of a UTF-8 sequence whose lead byte was read; cursor points past the lead and moves past the
// continuation bytes. 0 for an invalid lead byte.
uint32_t Utf8DecodeNext(uint8_t lead, const char** cursor);
// Code points before the terminator, stopping early at an invalid lead byte.
uint32_t Utf8Length(const char* text);

// In-place replacements of a pattern by a longer text, within kTextBufferSize - 1 characters; growth past that
// leaves the remaining occurrences as they were. False when nothing was replaced.
bool ReplaceFirst(char* text, const char* pattern, const char* replacement);
// As ReplaceFirst, but never where the occurrence directly follows a hiragana letter.
bool ReplaceAll(char* text, const char* pattern, const char* replacement);
