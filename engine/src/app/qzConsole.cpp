/*
 * Runs a text console whose Update works in a fixed order: clipboard and keys edit one input line,
 * Return echoes that line and queues its words, then RunQueue looks the first word up among the
 * values and commands. Draw comes last, so what a command prints shows in the same update. All
 * state is static. Output lines form a linked list from oldest to newest, and s_viewStart is the
 * index of the first one drawn. The registries own their entries and can be filled before Init,
 * while the text objects wait for the first Draw that finds a render device.
 */
#include "qzConsole.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzFont.h"
#include "qzHashString.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzTextComponent.h"

namespace {
constexpr float kRepeatDelay = 0.5f;
constexpr float kRepeatStep = 0.04f;
constexpr float kBlinkPeriod = 0.5f;
constexpr uint32_t kColourBackground = 0xAAFF8800u;
constexpr uint32_t kColourInputStrip = 0xAA880000u;
// Layout is worked out in pixels and scaled by this just before it reaches the render objects: a
// 14 pixel line becomes 1.4 units.
constexpr float kToWorld = 0.1f;

// The input line, the prompt ">" and the cursor "_".
qzTextComponent* s_inputText = nullptr;
qzTextComponent* s_promptText = nullptr;
qzTextComponent* s_cursorText = nullptr;

// Characters a shifted digit key gives, "0" to "9".
const char kShiftedDigits[] = ")!@#$%^&*(";

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Cuts result down to the prefix it shares with candidate; the first candidate is taken whole.
void Merge(char* result, bool& first, const char* candidate, size_t capacity) {
    if (first) {
        snprintf(result, capacity, "%s", candidate);
        first = false;
        return;
    }
    // The loop also stops at the candidate's terminator, because that differs from whatever
    // character result still has there. Merging "heap" into "help" leaves "he". With nothing in
    // common the result is empty, although first is already false.
    size_t i = 0;
    while (result[i] && result[i] == candidate[i]) ++i;
    result[i] = 0;
}

qzTextComponent* MakeText(const char* text) {
    qzTextComponent* component = new qzTextComponent();
    qzTextBox box;
    component->Setup(qzRenderPass::Get(qzRenderPass::kPass_Console), qzConsole::kFont, text, 0xFFFFFFFFu, 0,
                     qzVec3{1.0f, 1.0f, 1.0f}, 0, 1, false, true, box);
    component->m_renderObject.m_snapToPixels = true;
    return component;
}

// A new text means a new layout: only when it changed.
void SetTextIfChanged(qzTextComponent* text, const char* value) {
    // A component may have no text yet, and strcmp must not be given null, so that case counts as
    // changed.
    const char* current = text->m_renderObject.GetText();
    if (!current || strcmp(current, value) != 0) text->SetText(value);
}

void PlaceText(qzTextComponent* text, float xPixels, float yPixels, bool visible, float dt) {
    text->m_position = qzVec3{xPixels * kToWorld, yPixels * kToWorld, 0.0f};
    text->SetVisible(visible);
    text->Update(dt);
}
}  // namespace

void (*qzConsole::s_gridSpaceHook)(uint8_t space) = nullptr;

uint8_t qzConsole::s_initialised = 0;
uint8_t qzConsole::s_open = 0;
float qzConsole::s_openTimer = 0.0f;
uint32_t qzConsole::s_openUpdates = 0;
uint8_t qzConsole::s_wasOpen = 0;
char qzConsole::s_input[kLineLength] = {};
int32_t qzConsole::s_cursor = 0;
int32_t qzConsole::s_length = 0;
char qzConsole::s_history[kHistoryLines][kLineLength] = {};
uint8_t qzConsole::s_historyUsed[kHistoryLines] = {};
int32_t qzConsole::s_historyWrite = 0;
int32_t qzConsole::s_historyBrowse = 0;
float qzConsole::s_repeat[kNumKeys] = {};
qzConsole::Line* qzConsole::s_lineHead = nullptr;
qzConsole::Line* qzConsole::s_lineTail = nullptr;
uint32_t qzConsole::s_lineCount = 0;
uint32_t qzConsole::s_newestViewStart = 0;
uint32_t qzConsole::s_viewStart = 0;
uint32_t qzConsole::s_currentColour = kColourDefault;
qzConsoleArgs* qzConsole::s_queue = nullptr;
// The registry pointers start as constant nulls, set before any constructor of a static object
// runs. Such constructors can therefore register entries, and Init leaves the lists alone so that
// those entries survive.
qzConsoleCommand* qzConsole::s_commandHead = nullptr;
qzConsoleCommand* qzConsole::s_commandTail = nullptr;
qzConsoleValue* qzConsole::s_values = nullptr;
int32_t qzConsole::s_boxWidth = 0;
int32_t qzConsole::s_boxHeight = 0;
uint32_t qzConsole::s_visibleLines = 0;
float qzConsole::s_blinkTime = 0.0f;
qzTextComponent* qzConsole::s_lineObjects = nullptr;
uint32_t qzConsole::s_lineObjectCount = 0;
qzShapeDraw* qzConsole::s_background = nullptr;
uint32_t qzConsole::s_updateCount = 0;
uint32_t qzConsole::s_shutdownCount = 0;

// Looking up a full name compares only this hash, never the text, so two names with equal hashes
// count as the same name. Prefix completion is what reads m_name, so the text must outlive the
// command.
qzConsoleCommand::qzConsoleCommand(const char* name, qzConsoleHandler handler, qzConsoleCandidates candidates)
    : m_name(name), m_hash(qzHashString(name)), m_handler(handler), m_candidates(candidates) {}

qzConsoleValue::qzConsoleValue(const char* name) : m_name(name), m_hash(qzHashString(name)) {}

void qzConsole::Init() {
    // A repeated call keeps the current lines and history. Only Shutdown lowers the flag and lets
    // the set-up run again.
    if (s_initialised) return;
    s_input[0] = 0;
    s_cursor = s_length = 0;
    memset(s_history, 0, sizeof(s_history));
    memset(s_historyUsed, 0, sizeof(s_historyUsed));
    s_historyWrite = s_historyBrowse = 0;
    memset(s_repeat, 0, sizeof(s_repeat));
    Clear();
    s_open = 0;
    s_openTimer = 0.0f;
    s_initialised = 1;
    // This must come before the first printed line. AddLine compares the line count with
    // s_visibleLines, and while that is still 0 the second banner line would already scroll the
    // first one out of view.
    SetupBox();
    PrintColored(kColourBanner, "Welcome to the Fennick Lane Console");
    PrintColored(kColourDefault, "'help' or 'list' will return the valid console commands");
    RegisterCommands();
}

void qzConsole::SetupBox() {
    int width = 0, height = 0;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    s_boxWidth = width;
    s_boxHeight = height / 2;
    // One line height is set aside for the input strip. With a 720 pixel image the box is 360
    // high, and (360 - 14) / 14 gives 24 lines. The minimum of 1 below keeps paging and the line
    // object array from working with zero.
    const int32_t lines = (s_boxHeight - kLineHeight) / kLineHeight;
    s_visibleLines = lines > 0 ? uint32_t(lines) : 1;
}

// The text objects need the console font and a render device: they are made the first time the console draws.
void qzConsole::SetupVisuals() {
    // Update calls this again after a width change, so the old line objects go first. The input,
    // prompt, cursor and background objects do not depend on the line count and are made only
    // once.
    ReleaseLineObjects();
    if (!s_inputText) {
        s_inputText = MakeText("");
        s_promptText = MakeText(">");
        s_cursorText = MakeText("_");
        s_background = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_Console), 4, 0);
    }
    s_lineObjects = new qzTextComponent[s_visibleLines];
    s_lineObjectCount = s_visibleLines;
    qzTextBox box;
    for (uint32_t i = 0; i < s_lineObjectCount; ++i) {
        s_lineObjects[i].Setup(qzRenderPass::Get(qzRenderPass::kPass_Console), kFont, "", 0xFFFFFFFFu, 0,
                               qzVec3{1.0f, 1.0f, 1.0f}, 0, 1, false, true, box);
        s_lineObjects[i].m_renderObject.m_snapToPixels = true;
        s_lineObjects[i].SetVisible(false);
    }
}

void qzConsole::ReleaseLineObjects() {
    delete[] s_lineObjects;
    s_lineObjects = nullptr;
    s_lineObjectCount = 0;
}

void qzConsole::Shutdown() {
    ++s_shutdownCount;
    // Commands and values may be registered before the console comes up: they are released either way.
    while (qzConsoleArgs* queued = s_queue) {
        s_queue = queued->next;
        delete queued;
    }
    while (qzConsoleValue* value = s_values) {
        s_values = value->m_next;
        delete value;
    }
    while (qzConsoleCommand* command = s_commandHead) {
        s_commandHead = command->m_next;
        delete command;
    }
    // The loop above moves only the head. A tail left pointing at a deleted command would be
    // written through by the next RegisterCommand.
    s_commandTail = nullptr;
    if (!s_initialised) return;
    Clear();
    ReleaseLineObjects();
    delete s_inputText;
    delete s_promptText;
    delete s_cursorText;
    delete s_background;
    s_inputText = s_promptText = s_cursorText = nullptr;
    s_background = nullptr;
    // The hook is cleared only while it still points at AddLine, so a hook installed by someone
    // else stays in place.
    if (qzGetLogHook() == AddLine) qzSetLogHook(nullptr);
    s_open = 0;
    s_initialised = 0;
}

// The countdown in Update acts only on a timer above zero, so Open(0) opens the console with no
// time limit. Calling again while it is open replaces the remaining time.
void qzConsole::Open(float seconds) {
    s_open = 1;
    s_openTimer = seconds;
}

void qzConsole::AddLine(const char* format, va_list args) {
    // Bounded: a longer line is cut, never written past the buffer.
    char work[kWorkBufferSize];
    vsnprintf(work, sizeof(work), format, args);
    // The text is a strdup copy and must be released with free, as Clear does. The colour is taken
    // now, so later changes of s_currentColour do not touch lines already stored.
    Line* line = new Line{strdup(work), s_currentColour, nullptr};
    if (s_lineTail) s_lineTail->next = line;
    else s_lineHead = line;
    s_lineTail = line;
    ++s_lineCount;
    if (s_lineCount == 1) {
        s_newestViewStart = s_viewStart = 0;
    } else if (s_lineCount > s_visibleLines) {
        // Once the list outgrows the box, both starts advance with each line. With 24 visible
        // lines, the 25th moves them from 0 to 1, which keeps a view at the bottom on the newest
        // line. A view that was paged up moves on by one line too.
        ++s_newestViewStart;
        ++s_viewStart;
    }
}

void qzConsole::PrintColored(uint32_t colour, const char* format, ...) {
    // AddLine has no colour parameter, so the colour travels through s_currentColour. It is set
    // back to the default afterwards, otherwise later Printf calls would inherit it.
    s_currentColour = colour;
    va_list args;
    va_start(args, format);
    AddLine(format, args);
    va_end(args);
    s_currentColour = kColourDefault;
}

void qzConsole::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddLine(format, args);
    va_end(args);
}

void qzConsole::Print(const char* format, ...) {
    // Unlike Printf, which uses whatever colour is current, this resets the colour first and
    // leaves it at the default.
    s_currentColour = kColourDefault;
    va_list args;
    va_start(args, format);
    AddLine(format, args);
    va_end(args);
}

void qzConsole::Clear() {
    while (Line* line = s_lineHead) {
        s_lineHead = line->next;
        free(line->text);
        delete line;
    }
    s_lineTail = nullptr;
    s_lineCount = s_newestViewStart = s_viewStart = 0;
    // The line objects still hold the old text, so they are hidden until Draw assigns lines to
    // them again.
    for (uint32_t i = 0; i < s_lineObjectCount; ++i) s_lineObjects[i].SetVisible(false);
}

const char* qzConsole::GetLine(uint32_t index, uint32_t* colour) {
    Line* line = s_lineHead;
    // The list has no index, so each call walks from the oldest line. Reading all lines this way
    // takes time that grows with the square of their number.
    for (uint32_t i = 0; line && i < index; ++i) line = line->next;
    if (!line) return nullptr;
    if (colour) *colour = line->colour;
    return line->text;
}

void qzConsole::RegisterCommand(const char* name, qzConsoleHandler handler, qzConsoleCandidates candidates) {
    RegisterCommand(new qzConsoleCommand(name, handler, candidates));
}

// Ownership passes to the list, which deletes the command on removal or at Shutdown. It must be a
// new object with a null m_next: an entry already listed would be deleted by the removal below,
// and m_next is not reset when it is appended.
void qzConsole::RegisterCommand(qzConsoleCommand* command) {
    if (!RemoveValue(command->m_name)) RemoveCommand(command->m_name);
    if (s_commandTail) s_commandTail->m_next = command;
    else s_commandHead = command;
    s_commandTail = command;
}

void qzConsole::RegisterValue(qzConsoleValue* value) {
    RemoveValue(value->m_name);
    value->m_next = s_values;
    s_values = value;
}

namespace {
// Unlinks and deletes the first object of a singly linked registry that matches.
template <typename T, typename Match>
bool RemoveFirst(T*& head, T** tail, Match matches) {
    T* previous = nullptr;
    for (T* object = head; object; previous = object, object = object->m_next) {
        if (!matches(*object)) continue;
        (previous ? previous->m_next : head) = object->m_next;
        // If the last entry goes, the tail steps back to its predecessor, or to null when the list
        // is now empty. Values pass no tail because they are added at the head.
        if (tail && *tail == object) *tail = previous;
        delete object;
        return true;
    }
    return false;
}

template <typename T>
bool RemoveByName(T*& head, T** tail, const char* name) {
    const uint32_t hash = qzHashString(name);
    return RemoveFirst(head, tail, [hash](const T& object) { return object.m_hash == hash; });
}
}  // namespace

bool qzConsole::RemoveCommand(const char* name) { return RemoveByName(s_commandHead, &s_commandTail, name); }

bool qzConsole::RemoveCommand(const qzConsoleCommand* command) {
    // The pointer is only compared with the addresses in the list and never read, so a command
    // that is no longer listed simply gives false.
    return RemoveFirst(s_commandHead, &s_commandTail, [command](const qzConsoleCommand& c) { return &c == command; });
}

bool qzConsole::RemoveValue(const char* name) { return RemoveByName<qzConsoleValue>(s_values, nullptr, name); }

void qzConsole::Execute(const char* line) {
    // The typed text is passed as an argument, not as the format, so a "%" in it is printed as it
    // stands.
    Printf("%s %s", ">", line);
    qzConsoleArgs* queued = new qzConsoleArgs();
    const char* p = line;
    const char* end = line + strnlen(line, kLineLength);
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        const char* word = p;
        while (p < end && *p != ' ') ++p;
        if (p == word) break;
        // Words beyond the tenth are skipped, and a longer word is cut to 255 characters so that
        // its terminator fits. The scan still goes on to the end of the line.
        if (queued->argc < qzConsoleArgs::kMaxArgs) {
            const size_t length = size_t(p - word) < size_t(qzConsoleArgs::kMaxArgLength - 1)
                                      ? size_t(p - word) : size_t(qzConsoleArgs::kMaxArgLength - 1);
            memcpy(queued->argv[queued->argc], word, length);
            queued->argv[queued->argc][length] = 0;
            ++queued->argc;
        }
    }
    // The line is appended at the end, so the queue keeps the order of typing. Nothing runs here:
    // RunQueue does that later in Update.
    qzConsoleArgs** tail = &s_queue;
    while (*tail) tail = &(*tail)->next;
    *tail = queued;
}

void qzConsole::RunQueue() {
    for (qzConsoleArgs* queued = s_queue; queued; queued = queued->next) {
        // A line of spaces only has no words. Its hash of 0 is just a filler, since the argc tests
        // in both searches keep it from matching an entry.
        const uint32_t hash = queued->argc > 0 ? qzHashString(queued->argv[0]) : 0;
        qzConsoleValue* value = nullptr;
        // Values are searched before commands, so a value hides a command of the same name.
        for (qzConsoleValue* v = s_values; queued->argc > 0 && v && !value; v = v->m_next) {
            if (v->m_hash == hash) value = v;
        }
        if (value) {
            // Reading argument 1 is valid even when only the name was typed, because argv is
            // zero-filled and has a fixed size. The argc test then treats the bare name like
            // "get".
            const char* operation = queued->argv[1];
            if (queued->argc == 1 || strcmp(operation, "get") == 0) {
                value->Print();
            } else if (strcmp(operation, "set") == 0 || strcmp(operation, "=") == 0) {
                if (queued->argc >= 3) value->Set(queued->argv[2]);
                else PrintColored(kColourError, "Error in %s: need argument for set function\n", value->m_name);
            } else {
                PrintColored(kColourError, "Error in %s: Second Arg %s is not supported\n", value->m_name, operation);
            }
            break;
        }
        qzConsoleCommand* command = nullptr;
        for (qzConsoleCommand* c = s_commandHead; queued->argc > 0 && c && !command; c = c->m_next) {
            if (c->m_hash == hash) command = c;
        }
        if (command) {
            command->Execute(*queued);
            break;
        }
        if (queued->argc == 0) PrintColored(kColourError, "Error: Invalid Command");
        else PrintColored(kColourError, "Error: Command %s not supported", queued->argv[0]);
    }
    while (qzConsoleArgs* queued = s_queue) {
        s_queue = queued->next;
        delete queued;
    }
}

void qzConsole::SetInput(const char* text) {
    // Text over 255 characters is cut, and the length is measured from the copy rather than from
    // the source. The argument must not point into s_input, because snprintf does not allow
    // overlapping buffers.
    snprintf(s_input, sizeof(s_input), "%s", text);
    s_length = int32_t(strlen(s_input));
    s_cursor = s_length;
}

void qzConsole::InsertCharacter(char c) {
    // The last byte is reserved for the terminator, so at 255 characters further input is dropped.
    if (s_length >= kLineLength - 1) return;
    // The extra byte moves the terminator along with the tail. Inserting the second "l" of "hello"
    // into "helo" at cursor 3 moves 4 - 3 + 1 = 2 bytes, the "o" and the zero.
    memmove(s_input + s_cursor + 1, s_input + s_cursor, size_t(s_length - s_cursor) + 1);
    s_input[s_cursor++] = c;
    ++s_length;
}

void qzConsole::Paste(const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') OnKey(kKey_Return, '\r');
        else if (*p != '\n') InsertCharacter(*p);
    }
}

void qzConsole::History(int32_t step) {
    snprintf(s_history[s_historyWrite], kLineLength, "%s", s_input);
    s_historyUsed[s_historyWrite] = 1;
    int32_t browse = s_historyBrowse + step;
    // The slots form a ring, so stepping back from slot 0 leads to slot 9. If that slot has not
    // been filled, the return below leaves both the browse position and the input line as they
    // were.
    if (browse > kHistoryLines - 1) browse = 0;
    if (browse < 0) browse = kHistoryLines - 1;
    if (!s_historyUsed[browse]) return;
    s_historyBrowse = browse;
    SetInput(s_history[browse]);
}

void qzConsole::AutoComplete(char* out) {
    out[0] = 0;
    // A complete name wins over longer ones. Without this pass, a full name that is also the start
    // of another could not be told from an unfinished one. The buffer behind out must hold
    // kLineLength bytes.
    const uint32_t hash = qzHashString(s_input);
    for (qzConsoleCommand* c = s_commandHead; c; c = c->m_next) {
        if (c->m_hash == hash) {
            snprintf(out, kLineLength, "%s", c->m_name);
            return;
        }
    }
    for (qzConsoleValue* v = s_values; v; v = v->m_next) {
        if (v->m_hash == hash) {
            snprintf(out, kLineLength, "%s", v->m_name);
            return;
        }
    }
    // Commands and values share this flag, so the result is the prefix common to the matches from
    // both lists.
    bool first = true;
    for (qzConsoleCommand* c = s_commandHead; c; c = c->m_next) {
        if (StartsWith(c->m_name, s_input)) Merge(out, first, c->m_name, kLineLength);
    }
    for (qzConsoleValue* v = s_values; v; v = v->m_next) {
        if (StartsWith(v->m_name, s_input)) Merge(out, first, v->m_name, kLineLength);
    }
}

void qzConsole::CompleteArgument(int32_t wordIndex, char* wordStart) {
    char name[kLineLength];
    size_t nameLength = strcspn(s_input, " ");
    snprintf(name, sizeof(name), "%.*s", int(nameLength), s_input);
    const uint32_t hash = qzHashString(name);
    qzConsoleValue* value = nullptr;
    for (qzConsoleValue* v = s_values; v && !value; v = v->m_next) {
        if (v->m_hash == hash) value = v;
    }
    qzConsoleCommand* command = nullptr;
    for (qzConsoleCommand* c = s_commandHead; !value && c && !command; c = c->m_next) {
        if (c->m_hash == hash) command = c;
    }
    if (!value && !command) return;
    char result[kLineLength] = {};
    bool first = true;
    // Candidates are asked for by rising number until null comes back, so a provider must return
    // null at some point or this loop does not end.
    for (int32_t n = 0;; ++n) {
        const char* candidate = value ? value->GetCandidate(wordIndex, n) : command->GetCandidate(wordIndex, n);
        if (!candidate) break;
        if (StartsWith(candidate, wordStart)) Merge(result, first, candidate, sizeof(result));
    }
    // The result can be empty although candidates matched: after a trailing space the typed word
    // is empty, every candidate fits it, and they may share no first letter.
    if (first || !result[0]) return;
    const size_t prefix = size_t(wordStart - s_input);
    // wordStart points into s_input, so only the rest of that buffer may be written. A word
    // starting at offset 5 has 256 - 5 = 251 bytes, terminator included.
    snprintf(wordStart, kLineLength - prefix, "%s", result);
    s_length = int32_t(strlen(s_input));
    s_cursor = s_length;
}

void qzConsole::OnKey(int32_t key, char character) {
    switch (key) {
        case kKey_Return:
            if (s_length == 0) return;
            snprintf(s_history[s_historyWrite], kLineLength, "%s", s_input);
            s_historyUsed[s_historyWrite] = 1;
            s_historyWrite = s_historyWrite == kHistoryLines - 1 ? 0 : s_historyWrite + 1;
            s_historyBrowse = s_historyWrite;
            Execute(s_input);
            s_input[0] = 0;
            s_cursor = s_length = 0;
            return;
        case kKey_Tab: {
            int32_t words = 0;
            char* last = s_input;
            for (char* p = s_input; *p;) {
                while (*p == ' ') ++p;
                if (!*p) break;
                last = p;
                ++words;
                while (*p && *p != ' ') ++p;
            }
            // A trailing space means that the next word is being completed. "grid " has one word
            // and asks for argument 1 with an empty prefix; "grid g" has two words and also asks
            // for argument 1, with the prefix "g". Tab looks at the end of the line, not at the
            // cursor.
            const bool newWord = s_length > 0 && s_input[s_length - 1] == ' ';
            if (words <= 1 && !newWord) {
                char out[kLineLength];
                AutoComplete(out);
                if (out[0]) SetInput(out);
            } else {
                CompleteArgument(newWord ? words : words - 1, newWord ? s_input + s_length : last);
            }
            return;
        }
        case kKey_PageUp:
            // The indices are unsigned, so 5 - 24 would wrap to a huge number. The test stops at
            // the oldest line instead.
            s_viewStart = s_viewStart > s_visibleLines ? s_viewStart - s_visibleLines : 0;
            return;
        case kKey_PageDown:
            // Paging down stops at s_newestViewStart, so the last page stays full rather than
            // running past the end of the list.
            s_viewStart = s_viewStart + s_visibleLines < s_newestViewStart ? s_viewStart + s_visibleLines
                                                                            : s_newestViewStart;
            return;
        case kKey_Up: History(-1); return;
        case kKey_Down: History(+1); return;
        case kKey_Left:
            if (s_cursor > 0) --s_cursor;
            return;
        case kKey_Right:
            if (s_cursor < s_length) ++s_cursor;
            return;
        case kKey_Backspace:
            if (s_cursor > 0) {
                memmove(s_input + s_cursor - 1, s_input + s_cursor, size_t(s_length - s_cursor) + 1);
                --s_cursor;
                --s_length;
            }
            return;
        default: break;
    }
    const bool printable = key == kKey_Space || key == kKey_Quote || key == kKey_Minus || key == kKey_Period ||
                           key == kKey_Slash || (key >= kKey_PrintableFirst && key <= kKey_PrintableLast);
    if (!printable) return;
    // HandleKeys passes the first letter of the SDL key name. For the space bar that name is a
    // word, so the character is set here by key number.
    char c = key == kKey_Space ? ' ' : character;
    const qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    const bool shift = keyboard && (keyboard->IsPressedOrHeld(kKey_LeftShift) || keyboard->IsPressedOrHeld(kKey_RightShift));
    if (shift) {
        if (c == '\'') c = '"';
        else if (c == '-') c = '_';
        else if (c >= '0' && c <= '9') c = kShiftedDigits[c - '0'];
        else if (c == ';') c = ':';
        else if (c == '=') c = '+';
    } else {
        // SDL names letter keys in upper case, so without shift the letter is lowered. The cast
        // keeps a negative char from reaching tolower, which does not accept one.
        c = char(tolower(static_cast<unsigned char>(c)));
    }
    InsertCharacter(c);
}

void qzConsole::HandleKeys(float dt, bool pasted) {
    const qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    if (!keyboard) return;
    const bool locked = qzApp::Get().m_updateLock > 0.0f;
    for (int32_t key = 0; key < kNumKeys; ++key) {
        // While the app holds its update lock, the hold times stay at zero, so a key kept down
        // needs the full delay again after the lock ends.
        if (keyboard->m_downTime[key] > 0.0f) s_repeat[key] = locked ? 0.0f : s_repeat[key] + dt;
        else s_repeat[key] = 0.0f;
    }
    // After a paste the keys are skipped, otherwise the V of the shortcut would be typed as well.
    // They are also skipped in the update in which the console opens, but the hold times above are
    // already kept by then.
    if (pasted || !s_wasOpen) return;
    for (int32_t key = 0; key < kNumKeys; ++key) {
        bool repeats = false;
        // Taking off one step puts the timer just below the delay: 0.51 becomes 0.47, and the key
        // repeats once it is past 0.5 again, about every 0.04 seconds. A key repeats at most once
        // per update, however long the frame.
        if (s_repeat[key] > kRepeatDelay) {
            s_repeat[key] -= kRepeatStep;
            repeats = true;
        }
        if (keyboard->m_pressed[key] == 0.0f && !repeats) continue;
        const char* name = SDL_GetKeyName(qzKeyboard::s_keyTable[key]);
        OnKey(key, name ? name[0] : 0);
    }
}

void qzConsole::Update(float dt) {
    ++s_updateCount;
    if (s_background) s_background->Update(dt);
    if (s_openTimer > 0.0f) {
        s_openTimer -= dt;
        if (s_openTimer <= 0.0f) {
            s_openTimer = 0.0f;
            s_open = 0;
            s_openUpdates = 0;
        }
    }
    if (s_open) {
        int width = 0, height = 0;
        qzRenderDevice::GetBaseRenderSize(&width, &height);
        // The line objects are rebuilt only if they were made before. Otherwise the first Draw
        // creates them from the new box size.
        if (width != s_boxWidth) {
            SetupBox();
            if (s_inputText) SetupVisuals();
        }
        bool pasted = false;
        const qzKeyboard* keyboard = qzKeyboard::GetIfExists();
        if (keyboard && keyboard->m_pressed[kKey_V] != 0.0f &&
            (keyboard->IsPressedOrHeld(kKey_LeftCtrl) || keyboard->IsPressedOrHeld(kKey_RightCtrl)) &&
            SDL_HasClipboardText()) {
            if (char* clipboard = SDL_GetClipboardText()) {
                Paste(clipboard);
                SDL_free(clipboard);
                pasted = true;
            }
        }
        HandleKeys(dt, pasted);
        ++s_openUpdates;
    } else {
        s_openUpdates = 0;
    }
    // The queue runs even while the console is closed, so game code can call Execute without
    // opening it.
    RunQueue();
    Draw(dt);
    // Stored last, so that HandleKeys in the next update sees whether the console was open in this
    // one.
    s_wasOpen = s_open;
}

void qzConsole::Draw(float dt) {
    if (!s_open) {
        // The line objects are created together with s_inputText, so this one test covers all the
        // text objects below.
        if (s_inputText) {
            s_inputText->SetVisible(false);
            s_promptText->SetVisible(false);
            s_cursorText->SetVisible(false);
            for (uint32_t i = 0; i < s_lineObjectCount; ++i) s_lineObjects[i].SetVisible(false);
        }
        return;
    }
    // Without a render device there is nothing to make the text objects with, so their creation is
    // put off until a later call.
    if (!qzRenderDevice::Exists()) return;
    if (!s_inputText) SetupVisuals();

    // The origin is the centre of the image: x runs half a width to each side and y from 0 down to
    // minus the box height, which covers the lower half.
    const float left = -float(s_boxWidth) / 2, right = float(s_boxWidth) / 2;
    const float bottom = -float(s_boxHeight), top = 0.0f;
    const float strip = bottom + kLineHeight;
    // Each rectangle is sent as two triangles, six vertices in all, with the two corners of the
    // shared diagonal given twice.
    auto quad = [](float x0, float y0, float x1, float y1, uint32_t colour) {
        const float z = 0.0f;
        s_background->AddVertex(x0 * kToWorld, y0 * kToWorld, z, colour, false);
        s_background->AddVertex(x1 * kToWorld, y0 * kToWorld, z, colour, false);
        s_background->AddVertex(x0 * kToWorld, y1 * kToWorld, z, colour, false);
        s_background->AddVertex(x0 * kToWorld, y1 * kToWorld, z, colour, false);
        s_background->AddVertex(x1 * kToWorld, y0 * kToWorld, z, colour, false);
        s_background->AddVertex(x1 * kToWorld, y1 * kToWorld, z, colour, false);
    };
    quad(left, strip, right, top, kColourBackground);
    quad(left, bottom, right, strip, kColourInputStrip);

    const float inputY = bottom + kLineHeight / 2.0f + 8.0f;
    PlaceText(s_promptText, left, inputY, true, dt);
    SetTextIfChanged(s_inputText, s_input);
    PlaceText(s_inputText, left + 10.0f, inputY, s_length > 0, dt);
    // The cursor sits after the characters before it.
    float cursorX = 0.0f;
    if (const qzFont* font = s_inputText->m_renderObject.GetCurrentFont()) {
        for (int32_t i = 0; i < s_cursor; ++i) {
            // The cast keeps characters above 127 from turning into negative codes where char is
            // signed. A character without a glyph adds no width.
            const qzGlyph* glyph = font->FindGlyph(uint8_t(s_input[i]));
            if (glyph) cursorX += glyph->xAdvance;
        }
    }
    s_blinkTime += dt;
    // The cursor shows in even half-second periods: at 1.2 seconds 1.2 / 0.5 gives period 2 and it
    // is visible, at 0.7 it is period 1 and hidden.
    const bool blinkOn = int32_t(s_blinkTime / kBlinkPeriod) % 2 == 0;
    PlaceText(s_cursorText, left + 10.0f + cursorX, inputY, blinkOn, dt);

    Line* line = s_lineHead;
    for (uint32_t i = 0; line && i < s_viewStart; ++i) line = line->next;
    for (uint32_t i = 0; i < s_lineObjectCount; ++i) {
        qzTextComponent& text = s_lineObjects[i];
        const bool shown = line != nullptr;
        if (line) {
            SetTextIfChanged(&text, line->text);
            text.SetColour(line->colour);
            line = line->next;
        }
        // Objects left over after the newest line are still placed, but hidden, so text from an
        // earlier and fuller view does not stay on screen.
        PlaceText(&text, left + 3.5f, top - float(i) * kLineHeight, shown, dt);
    }
}
