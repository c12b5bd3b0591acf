// The developer commands a running stage offers in the console.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "stage/ConsoleCommand.h"
#include "media/DialogueManager.h"
#include "tables/ObjectType.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "player/Player.h"
#include "qzAssert.h"
#include "qzConsole.h"
#include "qzEntity.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzStringTableFormat.h"
#include "qzWorldManager.h"

// Implements the handlers behind the stage's console commands and the calls that register and
// remove them. Most commands are registered with the environment as context, and a handler that
// needs stage state casts that pointer back to tqEnv. Typed arguments go through shared strict
// number parsing, then the work is passed on to the session, save, dialogue, notification or spawn
// code, or to the environment's own exit and warp methods. The scene number is a global, so it
// outlasts the environment. It starts at -1, a value the command itself cannot set again because
// it refuses negatives.
int32_t g_debugSceneIndex = -1;

namespace {
// Removed with the environment; "cutscene" and "save" stay because they never read it.
constexpr const char* kOwnedCommands[] = {"achievement", "rebuild", "rebuildl", "spawn",
                                          "queue",       "boss",    "roomIndex", "butt"};
constexpr uint32_t kNameCode_Butt = 0;

// A decimal int32 of the whole text; false for anything else (an empty text, trailing letters, overflow).
bool ParseInt(const char* text, int32_t& out) {
    // strtol sets errno only on failure, so an old ERANGE left here would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    // The explicit bounds matter where long has 64 bits: 3000000000 converts without ERANGE there
    // and is stopped only by INT32_MAX. For "12x", end stops at the x and the text is refused. On
    // any refusal out keeps its old value.
    if (end == text || *end != 0 || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Reads like atoi: 0 for what is not a number.
int32_t ReadInt(const char* text) {
    int32_t value = 0;
    // Stricter than atoi for mixed text: "12x" gives 0, not 12. Callers cannot tell a typed 0 from
    // a refused text.
    return ParseInt(text, value) ? value : 0;
}

// The dialogue string table's text of a row, or null past its end.
const char* DialogueRow(int32_t row) {
    const char* text = DialogueManager::Get().GetString(row);
    // A lookup may answer with an error text instead of null, so both are tested before the row
    // counts as real.
    return text && qzStringTableFormat::GetErrorKind(text) == 0 ? text : nullptr;
}
}  // namespace

void tqEnv::RegisterConsoleCommand(const char* name, void* context,
                                   void (*handler)(void* context, const qzConsoleArgs& args),
                                   const char* (*completer)(void* context, int32_t argument, int32_t n)) {
    ConsoleCommand::Register(name, context, handler, completer);
}

// A command whose handler reads the environment must also be listed in kOwnedCommands, or its
// context would dangle once the environment is gone. The last two pass null and may stay
// registered.
void tqEnv::RegisterConsoleCommands() {
    RegisterConsoleCommand("achievement", this, CmdAchievement, nullptr);
    RegisterConsoleCommand("rebuild", this, CmdRebuild, nullptr);
    RegisterConsoleCommand("rebuildl", this, CmdRebuildLayers, nullptr);
    RegisterConsoleCommand("spawn", this, CmdSpawn, nullptr);
    RegisterConsoleCommand("queue", this, CmdQueue, CompleteQueueArgument);
    RegisterConsoleCommand("boss", this, CmdBoss, nullptr);
    RegisterConsoleCommand("roomIndex", this, CmdRoomIndex, nullptr);
    RegisterConsoleCommand("butt", this, CmdButt, nullptr);
    RegisterConsoleCommand("cutscene", nullptr, CmdCutscene, nullptr);
    RegisterConsoleCommand("save", nullptr, CmdSave, nullptr);
}

void tqEnv::RemoveConsoleCommands() {
    for (const char* name : kOwnedCommands) ConsoleCommand::RemoveOwned(name, this);
}

void tqEnv::CmdAchievement(void*, const qzConsoleArgs& args) {
    if (args.argc < 2 || !qzNotificationQueue::Exists()) return;
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    if (strcmp(args.argv[1], "all") == 0) {
        for (uint32_t i = 0; i < kAchievementCount; ++i) queue->UnlockAchievement(i, 0.0f);
        return;
    }
    const int32_t index = ReadInt(args.argv[1]);
    // The sign is tested before the cast, since -1 would otherwise turn into a huge unsigned
    // index. Valid indices run from 0 to 124.
    if (index >= 0 && static_cast<uint32_t>(index) < kAchievementCount) {
        queue->UnlockAchievement(static_cast<uint32_t>(index), 0.0f);
    }
}

// No shell runs here: the assets are rebuilt outside the game, and the stage is built again from them.
void tqEnv::CmdRebuild(void* env, const qzConsoleArgs&) {
    qzLog("rebuild: build the assets with the asset tools, then the stage restarts");
    static_cast<tqEnv*>(env)->ExitToState(qzWorldManager::s_currentState, false);
}

void tqEnv::CmdRebuildLayers(void* env, const qzConsoleArgs&) {
    qzLog("rebuildl: build the layers with the asset tools, then the stage restarts");
    static_cast<tqEnv*>(env)->ExitToState(qzWorldManager::s_currentState, false);
}

void tqEnv::CmdSpawn(void* context, const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    tqEnv* env = static_cast<tqEnv*>(context);
    qzVec3 position;
    if (Player* player = env->m_pPlayer[0]) {
        if (qzPhysicsCharacter* body = player->GetBody()) {
            position = body->GetPosition();
            // The object is placed in the plane z = 0 when the position comes from the physics
            // body; the fallback keeps the player's own z.
            position.z = 0.0f;
        } else {
            position = player->GetPosition();
        }
        position.x += kSpawnOffsetX;
    }
    // Typed coordinates are absolute and replace the offset position one by one. With the player
    // at x 10, "spawn 7" uses x 13.2, while "spawn 7 20" uses x 20 and still the player's y.
    if (args.argc >= 3) position.x = static_cast<float>(atof(args.argv[2]));
    if (args.argc >= 4) position.y = static_cast<float>(atof(args.argv[3]));
    // Built by the object factory the game installs as the spawn manager's hook; it refuses types outside its
    // table and builds nothing for them.
    if (!qzSpawnManager::s_createObject) return;
    qzEntity* object = qzSpawnManager::s_createObject(env, nullptr, static_cast<uint32_t>(ReadInt(args.argv[1])),
                                                      position, qzVec3(1.0f, 1.0f, 1.0f), 0.0f, 0, 0);
    if (object) qzEntity::AddChild(env->m_rootEntity, object);
}

void tqEnv::CmdQueue(void*, const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    const char* name = args.argv[1];
    const int32_t row = ReadInt(name);
    // Zero also means "not a number", so a typed 0 is looked up as a name and row 0 cannot be
    // picked by number.
    if (row != 0) {
        // A row outside the table is no dialogue name: it is looked up as typed.
        if (const char* text = DialogueRow(row)) name = text;
    }
    // Only the presence of a further argument counts; its text is not read.
    if (DialogueManager::Get().Start(name, args.argc >= 3)) {
        qzConsole::Printf("Queued the dialogue: %s", name);
        qzConsole::Open(kQueueCloseDelay);
    } else {
        qzConsole::Print("Couldn't find the dialogue: %s", name);
    }
}

const char* tqEnv::CompleteQueueArgument(void*, int32_t argument, int32_t n) {
    // n is used directly as the table row, so the suggestions follow the table's order.
    return argument == 1 ? DialogueRow(n) : nullptr;
}

void tqEnv::CmdBoss(void* context, const qzConsoleArgs&) {
    tqEnv* env = static_cast<tqEnv*>(context);
    qzSpawnPoint* points[kMaxCheckpoints];
    const uint32_t count = env->m_pSpawnManager->CollectPointsOfType(OBJECTTYPE_CHECKPOINT, kMaxCheckpoints, points);
    // Needed before points[0] is read below.
    if (count == 0) return;
    uint32_t best = 0;
    int32_t bestOrder = points[0]->GetPropertyInt("ORDER");
    for (uint32_t i = 1; i < count; ++i) {
        const int32_t order = points[i]->GetPropertyInt("ORDER");
        // The strict comparison keeps the first of equal orders: 1, 3, 3, 2 selects index 1.
        if (order > bestOrder) {
            best = i;
            bestOrder = order;
        }
    }
    // Passes the position in the collected list, not the ORDER value, so WarpToCheckpoint has to
    // count checkpoints in the same sequence.
    env->WarpToCheckpoint(best, true, true);
}

void tqEnv::CmdRoomIndex(void* context, const qzConsoleArgs&) {
    const tqEnv* env = static_cast<const tqEnv*>(context);
    // The two numbers can differ in the tally hub, where the second is the previous game state.
    qzConsole::Printf("Current Room: %i, tqEnv Determined Room: %i", env->m_roomIndex, env->GetStageRoomKey());
}

void tqEnv::CmdButt(void*, const qzConsoleArgs&) {
    SessionManager* session = SessionManager::Get();
    const bool active = session->m_nameCodesActive != 0;
    // While name codes are inactive this is false whatever is stored, so the command then sets the
    // code rather than clearing it.
    const bool on = active && session->IsNameCodeActive(kNameCode_Butt);
    session->SetNameCode(kNameCode_Butt, !on);
    qzConsole::Printf(active && !on ? "Butt mode is ON!" : "Butt mode is off :(");
}

void tqEnv::CmdCutscene(void*, const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    int32_t scene = 0;
    // Readers index scene tables with it: only a whole, non-negative number is kept.
    if (!ParseInt(args.argv[1], scene) || scene < 0) {
        qzConsole::Printf("Not a scene number: %s", args.argv[1]);
        return;
    }
    // Reached only by an accepted number; a refused one leaves the earlier scene in force.
    g_debugSceneIndex = scene;
}

void tqEnv::CmdSave(void*, const qzConsoleArgs&) {
    SaveManager* saves = SaveManager::Get();
    SaveSlotRecord& slot = saves->GetActiveRecord();
    // Only an empty name is filled in, so an existing player's name survives. The size less one
    // leaves the last byte untouched.
    if (slot.m_rPlayerName[0] == 0) strncpy(slot.m_rPlayerName, "DEBUG", sizeof(slot.m_rPlayerName) - 1);
    saves->RequestSave(true);
    qzConsole::Printf("Game Progress Saved");
}
