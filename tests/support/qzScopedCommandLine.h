#pragma once
// The program's switches for one scope: at its end no command line is set, as when the tests start, so a switch
// never reaches the next test of the process.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qzCommandLine.h"

class qzScopedCommandLine {
public:
    explicit qzScopedCommandLine(std::initializer_list<const char*> switches) {
        m_args.push_back(const_cast<char*>("amberlattice"));
        for (const char* name : switches) m_args.push_back(const_cast<char*>(name));
        qzCommandLine::Set(int32_t(m_args.size()), m_args.data());
    }
    ~qzScopedCommandLine() { qzCommandLine::Set(0, nullptr); }
    qzScopedCommandLine(const qzScopedCommandLine&) = delete;
    qzScopedCommandLine& operator=(const qzScopedCommandLine&) = delete;

private:
    std::vector<char*> m_args;
};
