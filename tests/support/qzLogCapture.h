#pragma once
// Takes the log over for a test and keeps what it receives.
#include <cstdarg>
#include <string>

namespace qzLogCapture {
// Clears what was kept and installs the hook.
void Start();
// Removes the hook and answers what was logged since Start.
std::string Stop();
const std::string& Text();
// The hook itself, for tests that install a hook of their own around it.
void Append(const char* format, va_list args);
}  // namespace qzLogCapture
