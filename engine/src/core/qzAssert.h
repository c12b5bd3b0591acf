#pragma once
// Fault reporting and the single debug-log channel.
#include <cstdarg>

// Fatal check: logs "qzAssert! file: line\nif(!(expr)): message" and ends the process with exit code -1,
// unless a debugger is attached, in which case it traps and returns.
void qzAssert(const char* expression, const char* sourceFile, unsigned line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Recoverable problem: logs "Warning! file: line: message", shows it and returns.
void qzWarning(const char* sourceFile, unsigned line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// No line feed is added; callers end their lines with "\n".
void qzLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qzLogV(const char* format, va_list args);

// Logs the message only the first time kind and key come together in the process (or since qzForgetLoggedOnce).
void qzLogOnce(const char* kind, const char* key, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Makes every message of qzLogOnce log again: tests that must each see the process as a fresh one would.
void qzForgetLoggedOnce();

// The console takes the log over through this hook; null sends the log to the debugger output (stderr here).
using qzLogHook = void (*)(const char* format, va_list args);
void qzSetLogHook(qzLogHook hook);
qzLogHook qzGetLogHook();

#define QZ_ASSERT(cond, ...)                                              \
    do {                                                                  \
        if (!(cond)) qzAssert(#cond, __FILE__, __LINE__, "" __VA_ARGS__); \
    } while (0)

// For checks whose text differs from the condition the code tests (the text is what the user sees).
#define QZ_ASSERT_TEXT(cond, text, ...)                                  \
    do {                                                                 \
        if (!(cond)) qzAssert(text, __FILE__, __LINE__, "" __VA_ARGS__); \
    } while (0)

#define QZ_WARNING(...) qzWarning(__FILE__, __LINE__, __VA_ARGS__)
