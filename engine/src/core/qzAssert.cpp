/*
 * Sends all log text through one channel, either the installed hook or the system's debug output,
 * and builds the once-only log, fatal asserts and warnings on top of it. Asserts and warnings
 * format the caller's message first, frame it with file and line, log it and then show it in a
 * message box, except that an assert under a debugger traps instead.
 */
#include "qzAssert.h"

#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <unistd.h>

#include "qzSystem.h"

// Reports are cut to their 2048-byte buffers on purpose (clang has no such warning).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace {
constexpr size_t kReportBufferSize = 2048;
constexpr const char* kClipboardSentence = "\n\nPress Yes to copy this error to your clipboard.";

qzLogHook s_logHook = nullptr;

// Messages logged once are keyed on their kind and key; loaders on other threads log through it too.
std::mutex s_loggedOnceLock;
std::set<std::pair<std::string, std::string>> s_loggedOnce;
}  // namespace

void qzSetLogHook(qzLogHook hook) { s_logHook = hook; }
qzLogHook qzGetLogHook() { return s_logHook; }

// The hook receives the raw format and arguments, so the 2048-byte cut applies only without one.
// Either way args must be treated as used up, and the caller may only end it.
void qzLogV(const char* format, va_list args) {
    if (s_logHook) {
        s_logHook(format, args);
        return;
    }
    char buffer[kReportBufferSize];
    vsnprintf(buffer, sizeof(buffer), format, args);
    qzSystemDebugOutput(buffer);
}

void qzLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    qzLogV(format, args);
    va_end(args);
}

void qzLogOnce(const char* kind, const char* key, const char* format, ...) {
    {
        // The lock covers only the set: logging while holding it would deadlock if the hook itself
        // called qzLogOnce. A null kind or key counts as an empty string.
        std::lock_guard<std::mutex> hold(s_loggedOnceLock);
        if (!s_loggedOnce.emplace(kind ? kind : "", key ? key : "").second) return;
    }
    va_list args;
    va_start(args, format);
    qzLogV(format, args);
    va_end(args);
}

void qzForgetLoggedOnce() {
    std::lock_guard<std::mutex> hold(s_loggedOnceLock);
    s_loggedOnce.clear();
}

void qzAssert(const char* expression, const char* sourceFile, unsigned line, const char* format, ...) {
    char message[kReportBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    // Leave room for the clipboard sentence so the framed text is never cut by it.
    char framed[kReportBufferSize];
    // The sentence is 49 characters long, so room is 1999: at most 1998 characters of report, the
    // 49 and the terminator fill the 2048 bytes exactly.
    const size_t room = sizeof(framed) - strlen(kClipboardSentence);
    snprintf(framed, room, "qzAssert! %s: %u\nif(!(%s)): %s", sourceFile, line, expression, message);
    qzLog("%s", framed);
    qzLog("\n");

    if (qzSystemIsDebuggerPresent()) {
        raise(SIGTRAP);
        return;
    }
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_HideWindow(window);

    const size_t framedLength = strlen(framed);
    strcat(framed, kClipboardSentence);
    if (qzSystemMessageBox("qzAssert", framed, true)) {
        framed[framedLength] = '\0';
        SDL_SetClipboardText(framed);
    }
    // Ends at once, without running static destructors or exit handlers on the state that failed
    // the check.
    _exit(-1);
}

void qzWarning(const char* sourceFile, unsigned line, const char* format, ...) {
    char message[kReportBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    char framed[kReportBufferSize];
    snprintf(framed, sizeof(framed), "Warning! %s: %u: %s", sourceFile, line, message);
    qzLog("%s", framed);
    qzSystemMessageBox("Warning!", framed, false);
}
