/*
 * Checks whether a player stands in the warp's box and, unless a state change is pending, ends the
 * challenge, leaves the stage or runs a menu. ExitStage records progress before it requests the
 * next state, while RunMenu keeps one menu alive across updates and starts a cooldown when it
 * closes.
 */
#include "objects/Warp.h"

#include "cards/ChallengeRunner.h"
#include "hud/PauseMenu.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionFields.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzBox.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
// The relic bonus stages and the progress bit each sets.
struct RelicStage {
    int32_t state;
    uint32_t bit;
};
constexpr RelicStage kRelicStages[] = {
    {GAMESTATE_RELIC_1, 1u << 19}, {GAMESTATE_RELIC_2, 1u << 20}, {GAMESTATE_RELIC_3, 1u << 21}};
// The arena battle's state: these three go back to the level map.
constexpr int32_t kArenaBattleState = 29;
}  // namespace

Warp::Warp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("Warp", env, spawnPoint, position) {
    if (spawnPoint && spawnPoint->GetPropertyBool("ESCAPE")) m_exitsStage = false;
    if (spawnPoint && spawnPoint->m_record.m_kind == kSpawnKindAtOnce) m_cullMode = 0;
    SetPosition(position);
}

// The menu is owned here and may still be open when the warp goes; deleting null is harmless.
Warp::~Warp() { delete m_pMenu; }

// Blocking takes all three: challenge mode, the active name code and the matching player type.
// Update then behaves as if no player were there.
bool Warp::IsBlocked() const {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    return env->m_mode == kGameStateMode_Challenge && SessionManager::Get()->IsNameCodeActive(kCodeCrownedNoExit) &&
           SaveManager::Get()->GetActiveRecord().uPlayerType == kPlayerTypeCrowned;
}

void Warp::Update(float dt) {
    if (m_menuCooldown > 0.0f) m_menuCooldown -= dt;
    qzBox box;
    box.Set(GetPosition(), kHalfExtents.x, kHalfExtents.y, kHalfExtents.z);
    const bool blocked = IsBlocked();
    if (blocked || !PlayerUtil::FindPlayerForPickup(box)) {
        // Stepping out clears the wait, so coming back can open the menu at once; the cooldown
        // matters to a player who stays inside.
        m_menuCooldown = 0.0f;
    } else if (!qzWorldManager::IsStatePending()) {
        tqEnv* env = static_cast<tqEnv*>(m_env);
        // Challenge mode is tested first, so "ESCAPE" has no effect there. Without a runner
        // nothing happens.
        if (env->m_mode == kGameStateMode_Challenge) {
            if (ChallengeRunner* runner = tqEnv::FindChallengeRunner(env)) runner->Clear();
        } else if (m_exitsStage) {
            ExitStage();
        } else {
            RunMenu(dt);
        }
    }
    qzEntity::Update(dt);
}

void Warp::ExitStage() {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const int32_t state = qzWorldManager::s_currentState;
    SessionManager* session = SessionManager::Get();
    uint32_t& progress = SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord());
    for (const RelicStage& relic : kRelicStages) {
        if (state != relic.state) continue;
        // The session's new bit must be set before the saved progress is updated: afterwards the
        // bit is always present and a first completion could not be told from a repeat.
        if (!(progress & relic.bit)) SessionFields::NewProgressBits(*session) |= relic.bit;
        progress |= relic.bit;
    }
    if (env->m_mode == kGameStateMode_Event || env->m_mode == kGameStateMode_Encounter) session->m_stageResult = 1;
    int32_t next;
    if (state == GAMESTATE_DUMBRIL_KING || state == kArenaBattleState || state == GAMESTATE_CATAPULT) {
        next = GAMESTATE_MENU_LEVELMAP;
    } else {
        // True for encounters and for events other than the dream sequence; the session uses it to
        // choose the state to return to.
        const bool skipTally = env->m_mode == kGameStateMode_Encounter ||
                               (env->m_mode == kGameStateMode_Event && state != GAMESTATE_DREAM_SEQUENCE);
        next = session->GetReturnGameState(skipTally);
    }
    qzWorldManager::RequestState(kTransition, next, kTransition, -1.0f, -1.0f, 0.0f);
}

void Warp::RunMenu(float dt) {
    if (m_menuCooldown > 0.0f || !PauseMenu::CanOpen()) return;
    if (!m_pMenu) m_pMenu = new PauseMenu(PauseMenu::kMode_Warp, false);
    m_pMenu->Update(dt);
    // A closed state with a request pending is not the end: the menu is about to change state, so
    // it is kept until both conditions hold.
    if (m_pMenu->GetState() == PauseMenu::kState_Closed && !m_pMenu->m_stateMachine.m_requestPending) {
        delete m_pMenu;
        m_pMenu = nullptr;
        // Keeps the menu from reopening on the next update while the player still stands in the
        // box.
        m_menuCooldown = kMenuCooldown;
    }
}
