#pragma once
// Stand-ins for the operating-system services the engine was written against.

// Text for an attached debugger; stderr here.
void qzSystemDebugOutput(const char* text);

// True when a tracer is attached (TracerPid in /proc/self/status).
bool qzSystemIsDebuggerPresent();

// A message box. It goes to the log and answers "no" at once when there is no display or CI is set,
// so a headless run never blocks. yesNo selects Yes/No buttons instead of OK; answers true for Yes.
bool qzSystemMessageBox(const char* title, const char* text, bool yesNo);

// True when no window can be shown: no X11 or Wayland display, an off-screen or dummy video driver, or CI set.
bool qzSystemIsHeadless();
