// The engine's console commands, registered in this order by qzConsole::Init.
#include <EGL/egl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzConsole.h"
#include "qzMain.h"
#include "qzPhysicsWorld.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectCapture.h"

namespace {
// The value that a bare "lockupdate" or "lockupdate on" stores in m_updateLock. It must stay above
// zero, because zero or less counts as unlocked.
constexpr float kDefaultUpdateLock = 4.0f;

// Reads an argument as an integer and falls back to 0 when it is missing or does not start with a
// number, so handlers can call it without checking argc. The %i format also takes prefixes: "0x10"
// gives 16 and "010" gives 8.
int32_t ReadInt(const qzConsoleArgs& args, int32_t index) {
    int value = 0;
    if (index < args.argc && sscanf(args.argv[index], "%i", &value) == 1) return value;
    return 0;
}

// Exact, case-sensitive match of one argument. An index past the end is simply false, so callers
// need no argc check of their own. Index 1 is the first word after the command name.
bool Is(const qzConsoleArgs& args, int32_t index, const char* word) {
    return index < args.argc && strcmp(args.argv[index], word) == 0;
}

void SetVsyncOff(qzRenderDevice* device) {
    device->SetVsync(false);
    // The interval is set directly through EGL here, while SetVsyncOn leaves it to ApplyVsync.
    // eglSwapInterval acts on the context current on the calling thread, so this has to run on the
    // thread that holds the rendering context. Interval 0 makes buffer swaps return without
    // waiting for a vertical retrace.
    eglSwapInterval(device->GetEgl().GetDisplay(), 0);
}

void SetVsyncOn(qzRenderDevice* device) {
    device->SetVsync(true);
    device->ApplyVsync();
}

void CmdHijack(const qzConsoleArgs& args) {
    bool on;
    // With no argument the command toggles: if AddLine is already the hook, the comparison is
    // false and the hook is taken off. A word other than "on" or "off" leaves everything as it
    // was, without a message.
    if (args.argc < 2) on = qzGetLogHook() != qzConsole::AddLine;
    else if (Is(args, 1, "on")) on = true;
    else if (Is(args, 1, "off")) on = false;
    else return;
    if (on) {
        // The hook changes before the message is logged, in both branches, so the message itself
        // already goes through the new setting.
        qzSetLogHook(qzConsole::AddLine);
        qzLog("qzLog will be overridden by console");
    } else {
        qzSetLogHook(nullptr);
        qzLog("qzLog will no longer be overridden by console");
    }
}

// Walks the two linked lists kept by qzConsole and prints names only, not the current values. Also
// serves as "help".
void CmdList(const qzConsoleArgs&) {
    qzConsole::Printf("----- Functions -----");
    for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) qzConsole::Printf("%s", c->m_name);
    qzConsole::Printf("----- Values -----");
    for (const qzConsoleValue* v = qzConsole::GetValues(); v; v = v->m_next) qzConsole::Printf("%s", v->m_name);
    qzConsole::Printf("--------------------");
}

void CmdClear(const qzConsoleArgs&) { qzConsole::Clear(); }

// Three forms share this command. Without arguments it lists the display modes and the window
// size; a preset name sets a size and the border mode together; two numbers set only the size, so
// "resolution 1280 720" keeps the border mode as it is.
void CmdResolution(const qzConsoleArgs& args) {
    qzRenderDevice* device = qzRenderDevice::Get();
    if (args.argc < 2) {
        qzConsole::Printf("----- Supported Resolutions -----");
        for (int i = 0; i < device->GetDisplayModeCount(); ++i) {
            int width = 0, height = 0;
            device->GetDisplayModeSize(i, &width, &height);
            qzConsole::Printf("%i x %i", width, height);
        }
        qzConsole::Printf("----- Current Resolution -----");
        qzConsole::Printf("%i x %i", device->GetWindowWidth(), device->GetWindowHeight());
        return;
    }
    struct Preset {
        const char* name;
        int width, height;
        bool border;
    };
    static const Preset kPresets[] = {{"3ds", 400, 240, false}, {"wiiu", 854, 480, true}, {"vita", 960, 544, true}};
    // Presets are tried before the argument count is checked, because a preset is a single word.
    // "resolution vita" sets 960 x 544, turns the border mode on and returns before any number is
    // parsed.
    for (const Preset& preset : kPresets) {
        if (!Is(args, 1, preset.name)) continue;
        device->SetWindowSize(preset.width, preset.height, false);
        device->SetBorderMode(preset.border);
        return;
    }
    // One word that names no preset has no size: the command does nothing.
    if (args.argc < 3) return;
    device->SetWindowSize(ReadInt(args, 1), ReadInt(args, 2), false);
}

void CmdFullscreen(const qzConsoleArgs& args) {
    qzRenderDevice* device = qzRenderDevice::Get();
    // The second argument flips the current mode: 0 becomes 1, and anything else becomes 0. The
    // first is the optional number typed by the user, 0 when left out.
    device->SetWindowMode(ReadInt(args, 1), device->GetWindowMode() == 0 ? 1 : 0);
}

void CmdVsync(const qzConsoleArgs& args) {
    qzRenderDevice* device = qzRenderDevice::Get();
    if (args.argc < 2) {
        if (device->GetVsync()) SetVsyncOff(device);
        else SetVsyncOn(device);
    } else if (Is(args, 1, "on")) {
        SetVsyncOn(device);
    } else if (Is(args, 1, "off")) {
        SetVsyncOff(device);
    }
    // The state is read back from the device after the change, so an unknown word changes nothing
    // but still reports the present setting.
    qzConsole::Printf(device->GetVsync() ? "VSync is on" : "VSync is off");
}

void CmdVsyncStatus(const qzConsoleArgs&) {
    qzRenderDevice* device = qzRenderDevice::Get();
    qzConsole::Printf(device->GetVsync() ? "VSync: ON" : "VSync: off");
    qzConsole::Printf(device->GetVariableVsync() ? "VariableVSync: ON" : "VariableVSync: off");
}

// Same argument rules as CmdVsync: no word toggles, "on" and "off" set, and any other word only
// prints the state.
void CmdVariableVsync(const qzConsoleArgs& args) {
    qzRenderDevice* device = qzRenderDevice::Get();
    if (args.argc < 2) device->SetVariableVsync(!device->GetVariableVsync());
    else if (Is(args, 1, "on")) device->SetVariableVsync(true);
    else if (Is(args, 1, "off")) device->SetVariableVsync(false);
    qzConsole::Printf(device->GetVariableVsync() ? "Variable VSync is on" : "Variable VSync is off");
}

void CmdNothing(const qzConsoleArgs&) {}

void CmdDrawCollision(const qzConsoleArgs&) { qzPhysicsWorld::s_drawDebug = !qzPhysicsWorld::s_drawDebug; }

// Flips only the lowest bit, so a value of 0 or 1 alternates between the two.
void CmdDrawFps(const qzConsoleArgs&) { qzApp::Get().m_showFrameRate ^= 1; }

void CmdWide(const qzConsoleArgs&) { qzRenderDevice::Get()->SetBorderMode(true); }
void CmdNarrow(const qzConsoleArgs&) { qzRenderDevice::Get()->SetBorderMode(false); }
void CmdAspect(const qzConsoleArgs&) {
    qzRenderDevice* device = qzRenderDevice::Get();
    device->SetBorderMode(!device->IsBorderMode());
}

// The hook is optional, and without one the command does nothing. It receives 1 for "game" and 0
// for "hud"; other words, or none, do not call it.
void CmdGrid(const qzConsoleArgs& args) {
    if (!qzConsole::s_gridSpaceHook) return;
    if (Is(args, 1, "game")) qzConsole::s_gridSpaceHook(1);
    else if (Is(args, 1, "hud")) qzConsole::s_gridSpaceHook(0);
}

void CmdGridAdd(const qzConsoleArgs& args) {
    (void)ReadInt(args, 1);
    (void)ReadInt(args, 2);
}

void CmdCapture(const qzConsoleArgs&) { qzRenderObjectCapture::RequestCapture(); }

void CmdRecord(const qzConsoleArgs&) { qzConsole::Printf("Record activated."); }
void CmdRecordDev(const qzConsoleArgs&) { qzConsole::Printf("Dev Record activated."); }
void CmdPlay(const qzConsoleArgs&) { qzConsole::Printf("Replay activated."); }
void CmdStop(const qzConsoleArgs&) { qzConsole::Printf("Stop!"); }

void CmdSegment(const qzConsoleArgs& args) {
    if (args.argc < 2) qzConsole::Printf("Current Segment %i Frame %i", 0, 0);
    else qzConsole::Printf("Set Segment %i", ReadInt(args, 1));
}

void CmdStitch(const qzConsoleArgs&) { qzConsole::Printf("Stitch Record requires active replay!"); }

void CmdFind(const qzConsoleArgs& args) {
    if (args.argc < 2) qzConsole::Printf("Current Segment %i Frame %i", 0, 0);
    else qzConsole::Printf("Find Segment %i Frame %i", ReadInt(args, 1), ReadInt(args, 2));
}

// Sets the update lock and makes vsync follow it. Without an argument a positive lock drops to 0
// and anything else becomes 4.0; a word other than "on" or "off" is parsed as a number, so
// "lockupdate 2.5" stores 2.5, while text that is not a number gives 0 and therefore unlocks.
void CmdLockUpdate(const qzConsoleArgs& args) {
    qzApp& app = qzApp::Get();
    if (args.argc < 2) app.m_updateLock = app.m_updateLock > 0.0f ? 0.0f : kDefaultUpdateLock;
    else if (Is(args, 1, "on")) app.m_updateLock = kDefaultUpdateLock;
    else if (Is(args, 1, "off")) app.m_updateLock = 0.0f;
    else app.m_updateLock = float(atof(args.argv[1]));
    qzRenderDevice* device = qzRenderDevice::Get();
    // Vsync is off while the lock is positive and on otherwise, whatever the vsync command had
    // chosen before. A negative number is stored as typed but counts as unlocked.
    if (app.m_updateLock > 0.0f) SetVsyncOff(device);
    else SetVsyncOn(device);
    qzConsole::Printf(app.m_updateLock > 0.0f ? "Update Time Lock is on" : "Update Time Lock is off");
}

void CmdLanguage(const qzConsoleArgs& args) {
    const int32_t language = ReadInt(args, 1);
    // The range is checked while the value is still signed. After the cast below, -1 would turn
    // into a huge unsigned index. A missing argument reads as 0 and so selects language 0.
    if (language < 0 || language >= int32_t(kLanguage_Count)) {
        qzConsole::PrintColored(qzConsole::kColourError, "Error: language %i is not between 0 and %i", language,
                                int32_t(kLanguage_Count) - 1);
        return;
    }
    qzPlatform::Get().SetLanguage(uint32_t(language));
}
}  // namespace

// Several names may share one handler, as "list" and "help" or "drawcollision" and "drawphysics"
// do. The handler cannot tell them apart unless it looks at the arguments.
void qzConsole::RegisterCommands() {
    RegisterCommand("hijack", CmdHijack);
    RegisterCommand("list", CmdList);
    RegisterCommand("help", CmdList);
    RegisterCommand("clear", CmdClear);
    RegisterCommand("resolution", CmdResolution);
    RegisterCommand("fullscreen", CmdFullscreen);
    RegisterCommand("vsync", CmdVsync);
    RegisterCommand("vsyncStatus", CmdVsyncStatus);
    RegisterCommand("variablevysnc", CmdVariableVsync);
    RegisterCommand("cambound", CmdNothing);
    RegisterCommand("drawcollision", CmdDrawCollision);
    RegisterCommand("drawphysics", CmdDrawCollision);
    RegisterCommand("drawfps", CmdDrawFps);
    RegisterCommand("16:9", CmdWide);
    RegisterCommand("15:9", CmdNarrow);
    RegisterCommand("aspect", CmdAspect);
    RegisterCommand("grid", CmdGrid);
    RegisterCommand("gridAdd", CmdGridAdd);
    RegisterCommand("memdump", CmdNothing);
    RegisterCommand("capture", CmdCapture);
    RegisterCommand("crecord", CmdRecord);
    RegisterCommand("crecorddev", CmdRecordDev);
    RegisterCommand("cplay", CmdPlay);
    RegisterCommand("cstop", CmdStop);
    RegisterCommand("csegment", CmdSegment);
    RegisterCommand("cstitch", CmdStitch);
    RegisterCommand("cfind", CmdFind);
    RegisterCommand("lockupdate", CmdLockUpdate);
    RegisterCommand("language", CmdLanguage);
}
