/*
 * Plays conversations out of two string tables. Init loads them and must run before Start, which
 * follows a chain of rows through their NextID cells, lays out each row's text and cuts it into
 * pages. Update then drives the current page: it reveals glyphs, reads the buttons, builds the
 * answers of a branching last page and starts the conversation an answer leads to. A conversation
 * is over once m_currentPage reaches m_pageCount; the next Update or Start frees its pages, while
 * the trigger word outlives them.
 */
#include "framework/DialogueManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "framework/BodySwap.h"
#include "framework/SaveData.h"
#include "framework/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzTextFormatter.h"

namespace {
// The order is shared with kColumnNames and m_columns. kCol_Text stays last and has no fixed name,
// because its column is the one named after the current language.
enum Column { kCol_Speaker, kCol_NextID, kCol_NextID2, kCol_NextID3, kCol_Branch, kCol_Trigger, kCol_Text };
constexpr const char* kColumnNames[] = {"Speaker", "NextID", "NextID2", "NextID3", "Branch", "Trigger"};
// Ordered by m_characterIndex. m_prefixHashes is filled in the same order, and Start compares
// those hashes with a speaker's wildcard.
constexpr const char* kPrefixes[DialogueManager::kCharacters] = {"TQM_", "TQF_", "PRQ_", "PLQ_", "SPQ_", "KQ_", "DEF_"};
constexpr uint32_t kDefaultPass = 6;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kLanguageKanji = 5, kLanguageKana = 6;
constexpr uint32_t kPlayerTypeCrowned = 3;
constexpr uint32_t kUnmappedSpeaker = 0xC6602662u;  // its portrait is never remapped
constexpr int32_t kNoVoice = 466;
constexpr float kRevealCap = 10000.0f;
constexpr float kHalfWidth = 20.0f, kHalfHeight = 12.0f;  // the 40 x 24 unit screen
constexpr uint32_t kTextAlignment = 81, kOptionAlignment = 84;

// Scratch for Start: s_nameText holds speaker name and row text and serves as the format string,
// s_formatted receives the result. Longer text is cut at 2047 bytes. s_formatted needs the full
// kTextBufferSize, since ApplyNameCodeFilters edits it in place up to that size.
char s_nameText[DialogueManager::kTextBufferSize];
char s_formatted[DialogueManager::kTextBufferSize];

float BorderY() { return qzRenderDevice::GetIfExists() ? qzRenderDevice::Get()->GetBorderOffset().y : 0.0f; }
// Without a border this is (-14.5, 11.2), near the top left corner; the border offset moves it up
// together with the portrait.
qzVec3 TextAnchor() { return qzVec3(-kHalfWidth + 5.5f, kHalfHeight + BorderY() - 0.8f, 0.0f); }
qzVec3 PortraitPosition() { return qzVec3(-kHalfWidth + 2.4f, kHalfHeight + BorderY() - 2.4f, 0.0f); }

// Counts characters, not bytes, by passing over UTF-8 continuation bytes (10xxxxxx). The
// three-byte bracket E3 80 8C that Start puts after a name therefore counts as 1.
uint32_t Utf8Count(const char* text, const char* end) {
    uint32_t count = 0;
    for (const char* c = text; *c && c < end; ++c) {
        if ((uint8_t(*c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// The letters of a name wrapped in a colour tag count alone.
uint32_t VisibleNameLength(const char* name) {
    // "<c>Ann</c>" gives 3. A name without '>' is counted whole, and one whose tag is not closed
    // is counted to its end.
    const char* open = strchr(name, '>');
    if (!open) return Utf8Count(name, name + strlen(name));
    const char* close = strchr(open + 1, '<');
    return Utf8Count(open + 1, close ? close : open + 1 + strlen(open + 1));
}

bool IsCrownedHero() { return SaveManager::Get()->GetActiveRecord().uPlayerType == kPlayerTypeCrowned; }
}  // namespace

DialogueManager& DialogueManager::Get() {
    static DialogueManager s_instance;
    return s_instance;
}

DialogueManager::~DialogueManager() { Close(); }

// A missing table, a missing cell and an empty cell all come back as null, so callers have a
// single case to test.
const char* DialogueManager::Cell(int32_t row, int32_t column) const {
    const char* text = m_dialogue ? m_dialogue->Get(row, column) : nullptr;
    return text && *text ? text : nullptr;
}

void DialogueManager::Init() {
    // A pass given through SetRenderPass beforehand is kept.
    if (!m_pass) m_pass = qzRenderPass::Get(kDefaultPass);
    // A repeated call keeps the loaded tables and only follows a language change; Update relies on
    // this when it calls Init again.
    if (m_initialised) {
        ReloadLanguage(false);
        return;
    }
    qzStringTable::Acquire(kDialoguePath, m_dialogue);
    qzStringTable::Acquire(kSpeakersPath, m_speakerTable);
    const qzStringTable& dialogue = *m_dialogue.Get();
    // Stops short of kCol_Text, which ReloadLanguage looks up because it depends on the language.
    for (int c = 0; c < kCol_Text; ++c) {
        m_columns[c] = dialogue.FindIndex(kColumnNames[c], dialogue.GetColumnBuckets(), dialogue.GetColumnBucketCount());
    }
    for (uint32_t c = 0; c < kCharacters; ++c) m_prefixHashes[c] = qzHashString(kPrefixes[c]);
    m_pageTime = 0.0f;
    m_currentPage = m_pageCount = 0;
    // Has to be set before ReloadLanguage, which returns at once while the manager is not
    // initialised, even with force.
    m_initialised = true;
    ReloadLanguage(true);
}

void DialogueManager::ReloadLanguage(bool force) {
    const int32_t language = int32_t(qzPlatform::Get().GetLanguage());
    if (!m_initialised || (!force && language == m_language)) return;
    const qzStringTable& dialogue = *m_dialogue.Get();
    const char* languageName = qzPlatform::GetLanguageName(uint32_t(language));
    m_columns[kCol_Text] = dialogue.FindIndex(languageName, dialogue.GetColumnBuckets(), dialogue.GetColumnBucketCount());
    m_language = language;

    const qzStringTable& speakers = *m_speakerTable.Get();
    auto cell = [&](int32_t row, const char* column) -> const char* {
        const int32_t index = speakers.FindIndex(column, speakers.GetColumnBuckets(), speakers.GetColumnBucketCount());
        if (index == qzStringTableFormat::kInvalidIndex) return nullptr;
        const char* text = speakers.Get(row, index);
        return text && *text ? text : nullptr;
    };
    const std::string swapColumn = std::string(languageName) + "Swap";
    // Pointers returned earlier by FindSpeaker end here. Pages already built hold copies of what
    // they need and keep the text of the former language.
    m_speakers.clear();
    for (uint32_t row = 1; row < speakers.GetRowCount(); ++row) {
        Speaker speaker;
        const char* key = cell(int32_t(row), "Speaker");
        speaker.key = key ? key : "";
        // A row without a key gets hash 0. Start refuses hash 0 before it searches, so such a row
        // never speaks there.
        speaker.keyHash = key ? qzHashString(key) : 0;
        if (const char* text = cell(int32_t(row), "Portrait")) speaker.portrait = text;
        if (const char* text = cell(int32_t(row), "PortraitKing")) speaker.crownedPortrait = text;
        if (const char* text = cell(int32_t(row), "Anim")) speaker.anim = text;
        if (const char* text = cell(int32_t(row), "Palette")) speaker.palette = text;
        if (const char* text = cell(int32_t(row), languageName)) {
            speaker.name = text;
            speaker.hasName = true;
        }
        // Only language 0 has a swap column of its own; in the others the swapped name equals the
        // plain one, so a swap changes nothing on screen.
        const char* swapped = language == 0 ? cell(int32_t(row), swapColumn.c_str()) : speaker.name.c_str();
        speaker.swappedName = swapped ? swapped : "";
        const bool useSwapped = swapped && *swapped && BodySwap::IsNameTextSwapped(speaker.key.c_str());
        speaker.displayName = useSwapped ? speaker.swappedName : speaker.name;
        speaker.voiceEvent = cell(int32_t(row), "VO") ? -1 : kNoVoice;
        const char* wildcard = cell(int32_t(row), "Wildcard");
        // Holds the hash of a character prefix such as "TQF_", which limits the row to that
        // character; 0 fits every character.
        speaker.wildcard = wildcard ? qzHashString(wildcard) : 0;
        m_speakers.push_back(speaker);
    }
}

// Init can load everything again afterwards. Until then Update returns at once, and Cell and
// GetString give null.
void DialogueManager::Close() {
    ClearLines();
    m_speakers.clear();
    m_dialogue.Reset();
    m_speakerTable.Reset();
    m_initialised = false;
}

// The first row with the key wins, whatever its wildcard, unlike the search in Start. The pointer
// leads into m_speakers and is valid only until ReloadLanguage rebuilds the list or Close empties
// it.
const DialogueManager::Speaker* DialogueManager::FindSpeaker(uint32_t hash) const {
    for (const Speaker& speaker : m_speakers) {
        if (speaker.keyHash == hash) return &speaker;
    }
    return nullptr;
}

const char* DialogueManager::GetString(int32_t row) const { return m_dialogue ? m_dialogue->Get(row, 0) : nullptr; }

// Compares without regard to case. A path outside the table comes back as the same pointer, so the
// result lives as long as the argument does; null stays null.
const char* DialogueManager::GetLocalizedPortraitPath(const char* path) {
    static const char* const kBanks[][2] = {
        {"dialogue/charPortraitKestrin.anb", "dialogue/charPortraitKestrinJPN.anb"},
        {"dialogue/charPortraitsPoQ.anb", "dialogue/charPortraitsPoQJPN.anb"},
        {"dialogue/charPortraitZubaz.anb", "dialogue/charPortraitZubazJPN.anb"},
        {"dialogue/charPortraitE.anb", "dialogue/charPortraitEJPN.anb"},
    };
    if (!path) return nullptr;
    for (const auto& bank : kBanks) {
        if (strcasecmp(path, bank[0]) == 0) return bank[1];
    }
    return path;
}

void DialogueManager::ClearLines() {
    for (Page& page : m_pages) {
        delete page.portrait;
        page.portrait = nullptr;
        // Pages cut from one row share a single layout, and only the first of them owns it, so it
        // is deleted once.
        if (page.ownsText) delete page.text;
        page.text = nullptr;
        page.ownsText = false;
        page.reveal = 0.0f;
    }
    for (Option& option : m_options) {
        delete option.text;
        option.text = nullptr;
    }
    // BuildOptions runs only while this is 0, so the reset lets the next branch build its answers.
    // The trigger is left alone for callers to read after the conversation.
    m_optionCount = 0;
    m_pageTime = 0.0f;
    m_currentPage = m_pageCount = 0;
}

// The pages stay allocated until the next Update or Start. Neither m_skipped nor the trigger
// changes, so the word of the page last updated remains.
void DialogueManager::SkipToEnd() {
    m_currentPage = m_pageCount;
    m_pageTime = 0.0f;
}

float DialogueManager::GetRevealedCount() const {
    // With no page showing, the largest float is returned, so a test for "at least n glyphs
    // revealed" passes.
    return m_currentPage < m_pageCount ? m_pages[m_currentPage].reveal : 3.4028235e38f;
}

bool DialogueManager::IsPageRevealed() const {
    if (m_currentPage >= m_pageCount || !m_pages[m_currentPage].text) return false;
    // True one glyph early: with 40 glyphs shown, from a reveal of 39.
    return m_pages[m_currentPage].reveal >= float(m_pages[m_currentPage].text->m_renderObject.GetShownGlyphCount() - 1);
}

bool DialogueManager::Start(const char* key, bool usePrefix, ...) {
    QZ_ASSERT(m_initialised);
    if (!m_initialised) return false;
    m_pageTime = m_arrowTime = 0.0f;
    m_skipped = false;
    ClearLines();
    const qzStringTable& dialogue = *m_dialogue.Get();
    auto findRow = [&](const std::string& name) {
        return dialogue.FindIndex(name.c_str(), dialogue.GetRowBuckets(), dialogue.GetRowBucketCount());
    };
    int32_t row;
    if (usePrefix) {
        // With character index 2 and the key "Intro" the search goes PRQ_Intro, DEF_Intro,
        // TQM_Intro, and the first row found is used.
        row = findRow(std::string(kPrefixes[m_characterIndex]) + key);
        if (row == qzStringTableFormat::kInvalidIndex) row = findRow(std::string("DEF_") + key);
        if (row == qzStringTableFormat::kInvalidIndex && m_characterIndex != 0) row = findRow(std::string("TQM_") + key);
    } else {
        row = findRow(key);
    }
    QZ_ASSERT_TEXT(row != qzStringTableFormat::kInvalidIndex, "rowIndex != qzStringTableFormat::kInvalidIndex");
    // The former pages are already gone, so an unknown key leaves an empty conversation that
    // counts as finished.
    if (row == qzStringTableFormat::kInvalidIndex) return false;

    const uint32_t language = qzPlatform::Get().GetLanguage();
    const uint32_t prefixHash = m_prefixHashes[m_characterIndex];
    uint32_t previousSpeaker = 0;
    while (true) {
        const char* speakerCell = Cell(row, m_columns[kCol_Speaker]);
        const uint32_t speakerHash = speakerCell ? qzHashString(speakerCell) : 0;
        if (speakerHash == 0) return false;
        const Speaker* speaker = nullptr;
        // The first fitting row is taken, so a row meant for one character must stand before the
        // general row with the same key.
        for (const Speaker& candidate : m_speakers) {
            if (candidate.keyHash == speakerHash && (candidate.wildcard == 0 || candidate.wildcard == prefixHash)) {
                speaker = &candidate;
                break;
            }
        }
        QZ_ASSERT_TEXT(speaker, "speakerAnim");
        if (!speaker) return false;
        const std::string& portraitPath =
            IsCrownedHero() && !speaker->crownedPortrait.empty() ? speaker->crownedPortrait : speaker->portrait;
        QZ_ASSERT_TEXT(!portraitPath.empty(), "speakerAnim");

        const char* rowText = Cell(row, m_columns[kCol_Text]);
        if (!rowText) rowText = "";
        uint32_t indent = 0;
        // The name is written only when the speaker changes. previousSpeaker starts at 0, a hash
        // no accepted row has, so the first row shows its name whenever names are on.
        if (speakerHash == previousSpeaker || !m_showNames) {
            snprintf(s_nameText, sizeof(s_nameText), "%s", rowText);
        } else {
            const char* name = speaker->hasName ? speaker->displayName.c_str() : "NEEDS NAME!";
            const char* separator = language == kLanguageKanji || language == kLanguageKana ? "\xE3\x80\x8C" : ": ";
            snprintf(s_nameText, sizeof(s_nameText), "%s%s%s", name, separator, rowText);
            // "Ann" and ": " give 5. Update reveals these glyphs at once, so only the spoken text
            // is typed out.
            indent = VisibleNameLength(name) + Utf8Count(separator, separator + strlen(separator));
        }
        previousSpeaker = speakerHash;
        va_list args;
        // Restarted for every row, so each row of the chain formats the same arguments from the
        // first one. The conversions in the table text must match what the caller passes.
        va_start(args, usePrefix);
        vsnprintf(s_formatted, sizeof(s_formatted), s_nameText, args);
        va_end(args);
        ApplyNameCodeFilters(s_formatted);
        const char* final = BodySwap::ApplyTextSwaps(s_formatted);

        const uint32_t linesPerPage = language == kLanguageKanji ? 2 : 3;
        qzTextComponent* layout = new qzTextComponent();
        layout->Setup(m_pass, kFontPath, final, kWhite, kTextAlignment, qzVec3(1.0f, 1.0f, 1.0f), 0,
                      int32_t(linesPerPage), true, false, qzTextBox{1, kWrapWidth, 0.0f, 0.0f});
        layout->m_renderObject.m_extraSpacing = kLineSpacing;
        layout->m_position = TextAnchor();
        // Runs ahead of GetResults, whose line count decides how many pages the row fills.
        layout->Update(0.0f);
        bool taken = false;
        const char* trigger = Cell(row, m_columns[kCol_Trigger]);
        const qzTextFormatResults* results = layout->m_renderObject.GetResults();
        const uint32_t lineCount = results && results->numLines > 0 ? uint32_t(results->numLines) : 0;
        // Seven lines at three per page make three pages, whose first lines are 0, 3 and 6.
        for (uint32_t p = 0; p * linesPerPage < lineCount; ++p) {
            // Content past the fixed page table is refused rather than written past it.
            if (m_pageCount >= kMaxPages) break;
            Page& page = m_pages[m_pageCount];
            page.row = row;
            page.portrait = new qzAnimComponent(m_pass);
            const char* bank = speakerHash == kUnmappedSpeaker ? portraitPath.c_str()
                                                               : BodySwap::RemapAnimBankPath(0, portraitPath.c_str());
            page.portrait->SetAnb(bank);
            page.portrait->Play("Default", -1, 1.0f);
            page.portrait->m_position = PortraitPosition();
            page.portrait->SetVisible(false);
            page.text = layout;
            page.ownsText = p == 0;
            page.linesPerPage = linesPerPage;
            page.firstLine = p * linesPerPage;
            page.voiceEvent = speaker->voiceEvent;
            page.trigger = trigger ? trigger : "";
            page.branch.clear();
            page.reveal = 0.0f;
            page.indent = p == 0 ? indent : 0;
            taken = true;
            ++m_pageCount;
        }
        layout->SetVisible(false);
        // No page took the layout, because the row has no lines or the page table is full, so
        // nothing else would delete it.
        if (!taken) delete layout;
        // A branch ends the chain, as this row's NextID cells are the targets of the answers. Only
        // the last page of a conversation can therefore carry a branch, and Update builds on that.
        if (const char* branch = Cell(row, m_columns[kCol_Branch])) {
            if (m_pageCount > 0) m_pages[m_pageCount - 1].branch = branch;
            return true;
        }
        const char* next = Cell(row, m_columns[kCol_NextID]);
        const int32_t nextRow = next ? dialogue.FindRowByHash(qzHashString(next)) : qzStringTableFormat::kInvalidIndex;
        if (nextRow == qzStringTableFormat::kInvalidIndex || m_pageCount >= kMaxPages) {
            // Keeps a button still held from opening the conversation from fast-forwarding its
            // first page.
            m_waitForRelease = true;
            m_holdTime = 0.0f;
            return true;
        }
        row = nextRow;
    }
}

// Reads the first player only. A missing input system, controller or action counts as not pressed.
bool DialogueManager::IsPressed(const char* action) const {
    qzInput* input = qzInput::GetIfExists();
    qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    if (!controller) return false;
    const int32_t index = controller->GetActionIndex(action);
    return index >= 0 && controller->GetActionValue(index) != 0.0f;
}

void DialogueManager::BuildOptions() {
    const Page& page = m_pages[m_currentPage];
    const qzStringTable& dialogue = *m_dialogue.Get();
    std::vector<std::string> labels;
    // The branch cell names a row whose NextID chain supplies the labels; the targets come from
    // the page's own row, label i going with its i-th NextID column.
    int32_t labelRow = dialogue.FindIndex(page.branch.c_str(), dialogue.GetRowBuckets(), dialogue.GetRowBucketCount());
    while (labelRow != qzStringTableFormat::kInvalidIndex) {
        // More labels than option slots are refused, not written past the slots.
        if (labels.size() >= kMaxOptions) break;
        const char* label = Cell(labelRow, m_columns[kCol_Text]);
        labels.push_back(label ? label : "");
        const char* next = Cell(labelRow, m_columns[kCol_NextID]);
        labelRow = next ? dialogue.FindRowByHash(qzHashString(next)) : qzStringTableFormat::kInvalidIndex;
    }
    // m_optionCount stays 0, so the page then behaves like one without a branch.
    if (labels.empty()) return;
    const int32_t targets[kMaxOptions] = {m_columns[kCol_NextID], m_columns[kCol_NextID2], m_columns[kCol_NextID3]};
    m_optionCount = uint32_t(labels.size());
    // Two answers get 17 units each and are centred 8.5 and 25.5 units right of the text anchor.
    const float share = kWrapWidth / float(m_optionCount);
    const qzVec3 anchor = TextAnchor();
    float lineHeight = 0.0f;
    if (page.text && page.text->GetLineCount() > 0) {
        // At most one page of lines is counted: a seven-line text at three per page divides by 3.
        const int32_t lines = page.text->GetLineCount() < int32_t(page.linesPerPage) ? page.text->GetLineCount()
                                                                                     : int32_t(page.linesPerPage);
        lineHeight = page.text->GetTextHeight() / float(lines);
    }
    const bool kanji = qzPlatform::Get().GetLanguage() == kLanguageKanji;
    // Puts the answers about level with the last line of a full page: one line down where a page
    // has two, two lines down where it has three.
    const float y = kanji ? anchor.y - lineHeight - 0.4f : anchor.y - 2.0f * lineHeight - 0.3f;
    for (uint32_t i = 0; i < m_optionCount; ++i) {
        const char* target = Cell(page.row, targets[i]);
        m_options[i].target = target ? target : "";
        qzTextComponent* text = new qzTextComponent();
        text->Setup(m_pass, kFontPath, labels[i].c_str(), kWhite, kOptionAlignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                    true, false, qzTextBox{1, share + 10.0f, 0.0f, 0.0f});
        text->m_position = qzVec3(anchor.x + share * 0.5f + float(i) * share, y, 0.0f);
        text->Update(0.0f);
        m_options[i].text = text;
    }
    m_selectedOption = 0;
}

void DialogueManager::Update(float dt) {
    // WasSkipped thus holds only from the Update that skipped to the next one.
    m_skipped = false;
    if (!m_initialised) return;
    if (int32_t(qzPlatform::Get().GetLanguage()) != m_language) Init();
    if (m_ended) m_ended = false;
    bool endedNow = false;
    if (m_currentPage >= m_pageCount) {
        // Freed one Update after the end, so callers can still read the last pages in between.
        // Both counters return to 0, which IsFinished still takes as finished.
        if (m_pageCount > 0) {
            ClearLines();
            m_ended = true;
        }
    } else {
        Page& page = m_pages[m_currentPage];
        const float glyphs = float(page.text->m_renderObject.GetShownGlyphCount());
        if (float(page.indent) > page.reveal) page.reveal = float(page.indent);
        page.reveal += kRevealRate * dt;
        bool complete = false;
        if (page.reveal >= glyphs) {
            // A completed page drops both button states, so the next confirm counts as an answer
            // or a page turn and no longer as a request for speed.
            m_fastForward = m_waitForRelease = false;
            m_holdTime = 0.0f;
            page.reveal = glyphs;
            complete = true;
        }
        if (page.reveal > kRevealCap) page.reveal = kRevealCap;
        // Whole glyphs only: a reveal of 12.9 shows 12.
        page.text->m_renderObject.m_revealLimit = uint32_t(page.reveal);
        for (uint32_t i = 0; i < m_pageCount; ++i) {
            if (i == m_currentPage) continue;
            m_pages[i].portrait->SetVisible(false);
            // Pages of the same row share the layout, so hiding it for a neighbour would hide the
            // current page too.
            if (m_pages[i].text != page.text) m_pages[i].text->SetVisible(false);
        }
        // Set on each Update because the shared layout must scroll to whichever of its pages is
        // current.
        page.text->m_renderObject.m_firstShownLine = int32_t(page.firstLine);
        page.text->SetVisible(true);
        page.text->Update(dt);
        page.portrait->SetVisible(true);
        page.portrait->Update(dt);
        m_hasTrigger = !page.trigger.empty();
        // Copied again on each Update while the page shows, so ClearTrigger lasts only once the
        // conversation has moved past its last page.
        m_trigger = page.trigger;
        // The answers appear only after the whole text is out; the count test keeps them from
        // being built twice.
        if (complete && !page.branch.empty() && m_optionCount == 0) BuildOptions();
        m_pageTime += dt;
        m_arrowTime += dt;
        for (uint32_t i = 0; i < m_optionCount; ++i) m_options[i].text->Update(dt);
        if (m_optionCount > 0) {
            // Wraps at both ends: with three answers, left from 0 goes to 2 and right from 2 goes
            // to 0.
            if (IsPressed("left")) m_selectedOption = m_selectedOption == 0 ? int32_t(m_optionCount) - 1 : m_selectedOption - 1;
            if (IsPressed("right")) m_selectedOption = (m_selectedOption + 1) % int32_t(m_optionCount);
        }
        const bool swapped = SaveData::GetGlobalBlock().uInputConfirmCancelSwap != 0;
        const bool confirm = IsPressed("buttonA") || IsPressed("buttonB") || IsPressed("buttonC");
        if (m_waitForRelease) {
            if (IsPressed("buttonA") || IsPressed("buttonB") || (IsPressed("buttonC") && swapped)) m_holdTime += dt;
            else {
                m_waitForRelease = false;
                m_holdTime = 0.0f;
            }
        }
        // Stays on after the button is let go, until the page is complete.
        if (!complete && !m_waitForRelease && confirm) m_fastForward = true;
        // Comes on top of the normal rate and shows from the next Update: at 60 updates a second,
        // 0.4 + 5 = 5.4 glyphs each.
        if (m_fastForward) page.reveal += kFastRevealRate * dt;
        if (complete && (confirm || (m_optionCount > 0 && IsPressed("start")))) {
            m_holdTime = 0.0f;
            m_fastForward = false;
            m_waitForRelease = true;
            const bool cancel = IsPressed(swapped ? "buttonA" : "buttonB");
            // Cancel first moves to the last answer; only when that one is already selected does
            // it choose it.
            if (m_optionCount > 0 && cancel && m_selectedOption != int32_t(m_optionCount) - 1) {
                m_selectedOption = int32_t(m_optionCount) - 1;
            } else if (m_optionCount > 0) {
                const std::string target = m_options[m_selectedOption].target;
                // An empty target or one beginning with "Trigger" ends the conversation, since a
                // branch page is the last one, and the word becomes the trigger. Any other target
                // is the full key of the next conversation, so no prefix is added.
                if (target.empty() || target.compare(0, 7, "Trigger") == 0) {
                    ++m_currentPage;
                    m_pageTime = 0.0f;
                    m_trigger = target;
                    m_hasTrigger = !target.empty();
                } else {
                    Start(target.c_str(), false);
                }
                // Handles the new state in the same frame: it shows the first page of the next
                // conversation or frees the finished one. The page reference may be dangling by
                // now, hence the return.
                Update(dt);
                // Must follow the nested Update, whose last line sets the flag to true. The next
                // Update then ignores start as a skip.
                m_skipAllowed = false;
                return;
            } else {
                ++m_currentPage;
                m_pageTime = 0.0f;
            }
        }
        if (IsPressed("start") && m_skipAllowed && m_currentPage < m_pageCount) {
            // A question cannot be skipped: start jumps to the branch page instead. The capped
            // reveal makes the next Update find the text complete and build the answers.
            if (!m_pages[m_pageCount - 1].branch.empty()) {
                m_pageTime = 0.0f;
                m_currentPage = m_pageCount - 1;
                m_pages[m_currentPage].reveal = kRevealCap;
                m_trigger = m_pages[m_currentPage].trigger;
                m_hasTrigger = !m_trigger.empty();
            } else if (m_currentPage + 1 < m_pageCount) {
                // Only the last page's trigger is published; those of the pages passed over are
                // not.
                m_trigger = m_pages[m_pageCount - 1].trigger;
                m_hasTrigger = !m_trigger.empty();
                m_pageTime = 0.0f;
                m_currentPage = m_pageCount;
                m_skipped = true;
            } else {
                // On the last page start merely turns it, so m_skipped stays false and the page's
                // own trigger, copied above, remains.
                m_pageTime = 0.0f;
                ++m_currentPage;
            }
        }
        if (m_currentPage >= m_pageCount) {
            m_ended = true;
            endedNow = true;
        }
    }
    (void)endedNow;
    // Seconds since the last page was passed; 0 while a page is showing.
    m_finishedTime = m_currentPage >= m_pageCount ? m_finishedTime + dt : 0.0f;
    // A caller that sets this to false blocks start for one Update only.
    m_skipAllowed = true;
}
