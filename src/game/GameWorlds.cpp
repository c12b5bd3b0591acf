// The world of each game state, built by the world manager's world-change hook.
#include <cstdio>

#include "cards/CartWorld.h"
#include "game/Game.h"
#include "tables/GameState.h"
#include "game/MenuWorld.h"
#include "stage/tqWorld.h"
#include "frontend/DevBootMenu.h"
#include "qzAssert.h"
#include "qzMain.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kStatusTextSize = 512;
}  // namespace

// The level path and mode come from the row of the new state and go straight to CreateWorld, which
// answers null for a kind outside its four cases. The assertion names the state at fault before a
// null world reaches AddWorld.
void Game::OnWorldChange(int32_t, int32_t newState) {
    const GameStateInfo& row = GameStateInfo::Get(newState);
    qzWorld* pWorld = CreateWorld(row.m_kind, row.m_levelPath, row.m_mode);
    QZ_ASSERT(pWorld, "state %d builds no world\n", newState);
    qzWorldManager::AddWorld(pWorld);
}

qzWorld* Game::CreateWorld(int32_t kind, const char* levelPath, int32_t mode) {
    char dump[kStatusTextSize];
    // CreateWorld is not told a state number, so the name shown is that of the world manager's
    // current state. A name that does not fit is cut at 511 characters.
    snprintf(dump, sizeof(dump), "TQ: %s", GameStateInfo::Get(qzWorldManager::s_currentState).m_displayName);
    qzApp::SetStatusText(dump);
    switch (kind) {
    case kGameStateKind_Gameplay: return new tqWorld(levelPath, mode);
    case kGameStateKind_Developer: return new DevBootMenu();
    case kGameStateKind_Menu: return new MenuWorld();
    case kGameStateKind_Cart: return new CartWorld(levelPath, mode);
    default: return nullptr;
    }
}
