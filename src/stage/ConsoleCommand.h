#pragma once
// A console command that carries its owner: the handler and the completer receive the context it was
// registered with. The owner removes it by name before it goes, unless the handler never reads the context.
#include <cstdint>

#include "qzConsole.h"
#include "qzHashString.h"

class ConsoleCommand : public qzConsoleCommand {
public:
    using Handler = void (*)(void* context, const qzConsoleArgs& args);
    using Completer = const char* (*)(void* context, int32_t argument, int32_t n);

    ConsoleCommand(const char* name, void* context, Handler handler, Completer completer)
        : qzConsoleCommand(name, nullptr, nullptr), m_context(context), m_invoke(handler), m_complete(completer) {}

    void Execute(const qzConsoleArgs& args) override { m_invoke(m_context, args); }
    const char* GetCandidate(int32_t argument, int32_t n) override {
        return m_complete ? m_complete(m_context, argument, n) : nullptr;
    }

    // Replaces a value or else a command of the same name, and appends the command to the console's list.
    static void Register(const char* name, void* context, Handler handler, Completer completer = nullptr) {
        qzConsole::RegisterCommand(new ConsoleCommand(name, context, handler, completer));
    }
    static void Remove(const char* name) {
        if (!qzConsole::RemoveValue(name)) qzConsole::RemoveCommand(name);
    }
    // Removes the command of that name registered for context, wherever it stands in the list: a later owner
    // that registered the name again keeps its command, and an earlier command of the name stays.
    static void RemoveOwned(const char* name, const void* context) {
        const uint32_t hash = qzHashString(name);
        for (const qzConsoleCommand* command = qzConsole::GetCommands(); command; command = command->m_next) {
            if (command->m_hash != hash) continue;
            const auto* owned = dynamic_cast<const ConsoleCommand*>(command);
            if (owned && owned->m_context == context) {
                qzConsole::RemoveCommand(command);
                return;
            }
        }
    }

    void* m_context;
    Handler m_invoke;
    Completer m_complete;
};
