#pragma once
// Vectored exception handlers. Linux delivers no such exceptions by itself: handlers run when
// qzExceptionRaise dispatches one.
#include <cstdint>

struct qzExceptionInfo {
    uint32_t m_code;
};

// What a handler answers.
constexpr long kExceptionContinueExecution = -1;
constexpr long kExceptionContinueSearch = 0;

using qzExceptionHandlerFn = long (*)(const qzExceptionInfo* info);

// A handle for qzExceptionRemoveHandler, or null when the table of handlers is full.
void* qzExceptionAddHandler(bool first, qzExceptionHandlerFn handler);
bool qzExceptionRemoveHandler(void* handle);
// Offers the exception to each handler in order until one continues execution; answers what decided it.
long qzExceptionRaise(uint32_t code);
