#pragma once
// Runs a typed console line at once (the console runs its queue only in its frame update) and reads its output.
#include <cstring>
#include <string>

#include "qzConsole.h"
#include "qzHashString.h"

// False when no command of the line's first word is registered.
inline bool qzConsoleRun(const char* line) {
    qzConsoleArgs args;
    std::string text(line);
    size_t at = 0;
    while (args.argc < qzConsoleArgs::kMaxArgs) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos) break;
        const size_t end = text.find(' ', at);
        const std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        strncpy(args.argv[args.argc++], word.c_str(), qzConsoleArgs::kMaxArgLength - 1);
        if (end == std::string::npos) break;
        at = end;
    }
    const uint32_t hash = qzHashString(args.argv[0]);
    for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) {
        if (c->m_hash != hash) continue;
        const_cast<qzConsoleCommand*>(c)->Execute(args);
        return true;
    }
    return false;
}

inline std::string qzConsoleLastLine() {
    const uint32_t count = qzConsole::GetLineCount();
    const char* line = count ? qzConsole::GetLine(count - 1) : nullptr;
    return line ? line : "";
}
