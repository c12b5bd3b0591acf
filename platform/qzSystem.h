#pragma once
// Stand-ins for the operating-system services the engine was written against.

// Text for an attached debugger; stderr here.
void qzSystemDebugOutput(const char* text);

// True when a tracer is attached (TracerPid in /proc/self/status).
bool qzSystemIsDebuggerPresent();

// A message box. Without a display, or with CI set, nothing is shown and the answer is "no" at once, so a
// headless run never blocks; callers log the text before they ask. yesNo selects Yes/No buttons instead of OK; answers true for Yes.
bool qzSystemMessageBox(const char* title, const char* text, bool yesNo);

// True when no window can be shown: no X11 or Wayland display, an off-screen or dummy video driver, or CI set.
bool qzSystemIsHeadless();

// Makes the folder the working directory; false (and the directory unchanged) when it does not exist.
bool qzSystemSetCurrentDirectory(const char* path);
