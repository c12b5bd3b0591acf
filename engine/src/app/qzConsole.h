#pragma once
// The developer console drawn over the bottom half of the game image; one per process. It keeps a scroll-back
// of coloured lines, a one-line editor with history, Tab completion and clipboard paste, and the registries of
// named commands and values that typed lines run.
#include <cstdarg>
#include <cstdint>

class qzTextComponent;
class qzShapeDraw;

// One typed line split into words; argument 0 is the command's name.
struct qzConsoleArgs {
    static constexpr int32_t kMaxArgs = 10;
    static constexpr int32_t kMaxArgLength = 256;
    int32_t argc = 0;
    char argv[kMaxArgs][kMaxArgLength] = {};
    qzConsoleArgs* next = nullptr;
};

typedef void (*qzConsoleHandler)(const qzConsoleArgs& args);
// Candidate n for argument index, or null after the last.
typedef const char* (*qzConsoleCandidates)(int32_t argument, int32_t n);

class qzConsoleCommand {
public:
    qzConsoleCommand(const char* name, qzConsoleHandler handler, qzConsoleCandidates candidates);
    virtual ~qzConsoleCommand() = default;
    virtual void Execute(const qzConsoleArgs& args) { m_handler(args); }
    virtual const char* GetCandidate(int32_t argument, int32_t n) {
        return m_candidates ? m_candidates(argument, n) : nullptr;
    }

    const char* m_name;  // the caller's text, not copied
    uint32_t m_hash;
    qzConsoleCommand* m_next = nullptr;
    qzConsoleHandler m_handler;
    qzConsoleCandidates m_candidates;
};

// A named value game code registers: typed "name", "name get", "name set x" or "name = x".
class qzConsoleValue {
public:
    explicit qzConsoleValue(const char* name);
    virtual ~qzConsoleValue() = default;
    virtual void Set(const char* text) = 0;
    virtual void Print() = 0;
    virtual const char* GetCandidate(int32_t, int32_t) { return nullptr; }

    const char* m_name;
    uint32_t m_hash;
    qzConsoleValue* m_next = nullptr;
};

class qzConsole {
public:
    static constexpr int32_t kLineLength = 256;  // 255 characters and the terminator
    static constexpr int32_t kHistoryLines = 10;
    static constexpr int32_t kNumKeys = 132;
    static constexpr int32_t kLineHeight = 14;
    static constexpr int32_t kMargin = 5;
    static constexpr uint32_t kWorkBufferSize = 1024;
    static constexpr uint32_t kColourDefault = 0xFFFFFFFFu;
    static constexpr uint32_t kColourBanner = 0xFFFFFF00u;
    static constexpr uint32_t kColourError = 0xFF0000FFu;
    static constexpr const char* kFont = "fonts/tahoma_14.fnt";

    // Key numbers the editor reads.
    enum Key : int32_t {
        kKey_Backspace = 0, kKey_Tab = 1, kKey_Return = 3, kKey_Space = 6, kKey_Quote = 12, kKey_Minus = 18,
        kKey_Period = 19, kKey_Slash = 20, kKey_PrintableFirst = 21, kKey_PrintableLast = 69, kKey_V = 65,
        kKey_Up = 88, kKey_Down = 89, kKey_Right = 90, kKey_Left = 91, kKey_PageUp = 95, kKey_PageDown = 96,
        kKey_RightShift = 115, kKey_LeftShift = 116, kKey_RightCtrl = 117, kKey_LeftCtrl = 118,
    };

    // Installed by the game: the debug grid's space for the "grid" command (1 game, 0 interface).
    static void (*s_gridSpaceHook)(uint8_t space);

    static void Init();
    static void Shutdown();
    static void Update(float dt);
    static void Draw(float dt);
    static bool IsInitialised() { return s_initialised != 0; }

    // Opens the console for the given seconds (game code opens it; nothing on the keyboard does).
    static void Open(float seconds);
    static bool IsOpen() { return s_open != 0; }

    static void PrintColored(uint32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void AddLine(const char* format, va_list args);
    static void Clear();

    static void RegisterCommand(const char* name, qzConsoleHandler handler, qzConsoleCandidates candidates = nullptr);
    // Takes ownership of a command built by the caller (one that carries its own context, say).
    static void RegisterCommand(qzConsoleCommand* command);
    static void RegisterValue(qzConsoleValue* value);
    static bool RemoveCommand(const char* name);
    // Removes that very command (an owner's, where an earlier command of its name stays); false when not listed.
    static bool RemoveCommand(const qzConsoleCommand* command);
    static bool RemoveValue(const char* name);
    // The engine's commands.
    static void RegisterCommands();

    static void Execute(const char* line);
    static void OnKey(int32_t key, char character);
    // The completion of the whole input line as a first word; empty when nothing matches.
    static void AutoComplete(char* out);
    static void History(int32_t step);
    // Pastes text at the cursor as typed: a carriage return runs the line, line feeds are dropped.
    static void Paste(const char* text);

    // State tests and the drawing read.
    static const char* GetInput() { return s_input; }
    static int32_t GetCursor() { return s_cursor; }
    static void SetInput(const char* text);
    static uint32_t GetLineCount() { return s_lineCount; }
    // Line index from the oldest, or null.
    static const char* GetLine(uint32_t index, uint32_t* colour = nullptr);
    static uint32_t GetViewStart() { return s_viewStart; }
    static uint32_t GetVisibleLines() { return s_visibleLines; }
    static const qzConsoleCommand* GetCommands() { return s_commandHead; }
    static const qzConsoleValue* GetValues() { return s_values; }

    static uint32_t GetUpdateCount() { return s_updateCount; }
    static uint32_t GetShutdownCount() { return s_shutdownCount; }

private:
    struct Line {
        char* text;
        uint32_t colour;
        Line* next;
    };

    static void SetupBox();
    static void SetupVisuals();
    static void ReleaseLineObjects();
    static void RunQueue();
    static void HandleKeys(float dt, bool pasted);
    static void InsertCharacter(char c);
    static void CompleteArgument(int32_t wordIndex, char* wordStart);

    static uint8_t s_initialised;
    static uint8_t s_open;
    static float s_openTimer;
    static uint32_t s_openUpdates;
    static uint8_t s_wasOpen;
    static char s_input[kLineLength];
    static int32_t s_cursor;
    static int32_t s_length;
    static char s_history[kHistoryLines][kLineLength];
    static uint8_t s_historyUsed[kHistoryLines];
    static int32_t s_historyWrite;
    static int32_t s_historyBrowse;
    static float s_repeat[kNumKeys];
    static Line* s_lineHead;
    static Line* s_lineTail;
    static uint32_t s_lineCount;
    static uint32_t s_newestViewStart;
    static uint32_t s_viewStart;
    static uint32_t s_currentColour;
    static qzConsoleArgs* s_queue;
    static qzConsoleCommand* s_commandHead;
    static qzConsoleCommand* s_commandTail;
    static qzConsoleValue* s_values;
    static int32_t s_boxWidth;
    static int32_t s_boxHeight;
    static uint32_t s_visibleLines;
    static float s_blinkTime;
    static qzTextComponent* s_lineObjects;
    static uint32_t s_lineObjectCount;
    static qzShapeDraw* s_background;
    static uint32_t s_updateCount;
    static uint32_t s_shutdownCount;
};
