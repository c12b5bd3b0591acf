/*
 * Runs the worlds and spreads a state switch over several updates. A request only records the
 * pending state and the two effects; Update then waits for the out effect, steps s_phase through
 * destroying the old worlds and calling the hook in SwitchState, and hands over to the in effect.
 * All of it is shared static state, and the effects are owned here until DeleteEffect.
 */
#include "qzWorldManager.h"

#include "qzTransitionEffect.h"
#include "qzWorld.h"

namespace {
constexpr float kShortDuration = 0.1f;
constexpr float kLongDuration = 0.75f;
constexpr int32_t kPhaseDestroy = 3;  // the update that destroys the old worlds moves to this phase
constexpr int32_t kPhaseSwitched = 4;
}  // namespace

qzList<qzWorld> qzWorldManager::s_worlds;
int32_t qzWorldManager::s_currentState = kNoState;
int32_t qzWorldManager::s_pendingState = kNoState;
int32_t qzWorldManager::s_previousState = kNoState;
qzWorldManager::WorldChangeHook qzWorldManager::s_worldChangeHook = nullptr;
qzWorldManager::AppHooks qzWorldManager::s_appHooks;
qzTransitionEffect* qzWorldManager::s_effects[2] = {nullptr, nullptr};
int32_t qzWorldManager::s_activeEffect = kEffect_In;
int32_t qzWorldManager::s_phase = 0;
uint8_t qzWorldManager::s_switchWhenCovered = 0;
float qzWorldManager::s_timeSinceSwitch = 0.0f;

void qzWorldManager::Init() {
    // The world list and the application hooks keep their contents, and the effect pointers are
    // cleared without a delete, so Shutdown has to come before this.
    s_currentState = s_pendingState = s_previousState = kNoState;
    s_worldChangeHook = nullptr;
    s_effects[kEffect_Out] = s_effects[kEffect_In] = nullptr;
    s_activeEffect = kEffect_In;
    s_phase = 0;
    s_switchWhenCovered = 0;
    s_timeSinceSwitch = 0.0f;
}

float qzWorldManager::DefaultDuration(int32_t type) { return type <= 2 ? kShortDuration : kLongDuration; }

void qzWorldManager::RequestState(int32_t outType, int32_t state, int32_t inType, float inDuration,
                                  float outDuration, float outHold) {
    if (IsStatePending()) return;
    DeleteEffect(kEffect_In);
    if (outDuration < 0.0f) outDuration = DefaultDuration(outType);
    if (inDuration < 0.0f) inDuration = DefaultDuration(inType);
    SetTransition(new qzTransitionEffect(outType, outDuration, outHold), new qzTransitionEffect(inType, inDuration, 0.0f),
                  state);
}

void qzWorldManager::SetTransition(qzTransitionEffect* out, qzTransitionEffect* in, int32_t state) {
    if (IsStatePending()) {
        delete out;
        delete in;
        return;
    }
    // A request accepted while the last switch's out effect still finishes replaces it too.
    DeleteEffect(kEffect_Out);
    DeleteEffect(kEffect_In);
    s_pendingState = state;
    s_effects[kEffect_Out] = out;
    s_effects[kEffect_In] = in;
    s_activeEffect = kEffect_Out;
    if (s_currentState == kNoState) {
        // The very first switch at boot: the first screen opens without a closing transition.
        DeleteEffect(kEffect_Out);
        s_activeEffect = kEffect_In;
    }
}

void qzWorldManager::Update(float dt) {
    s_timeSinceSwitch += dt;
    // The phase is tested as well because SwitchState clears the pending state while phase 4 may
    // still be waiting for the out effect.
    if (!IsStatePending() && s_phase == 0) {
        UpdateWorlds(dt);
        UpdateActiveEffect(dt);
        return;
    }

    qzTransitionEffect* out = s_effects[kEffect_Out];
    // With a duration of 0.75 s and a hold of 0.5 s the gate opens once the time passes 1.25 s, or
    // 0.75 s if s_switchWhenCovered is set.
    const bool gateOpen = !out || out->IsDone() || (out->IsCovering() && s_switchWhenCovered);
    if (!gateOpen) {
        // The world keeps running under the closing transition until the switch has begun.
        if (s_phase == 0) UpdateWorlds(dt);
        UpdateActiveEffect(dt);
        return;
    }

    // One step per update: phases 1 and 2 only update the active effect, 3 destroys the worlds and
    // 4 runs the hook, so the new world is built one update after the old ones are gone.
    if (s_phase < kPhaseSwitched) {
        ++s_phase;
        if (s_phase == kPhaseDestroy) DestroyWorlds();
        else if (s_phase == kPhaseSwitched) SwitchState();
    }

    if (s_phase == kPhaseSwitched) {
        out = s_effects[kEffect_Out];
        // After an early switch the hold may not be over yet. Later updates come back here at
        // phase 4 without switching again, and the new world is not updated until the effect is
        // done.
        if (out && !out->IsDone()) {
            UpdateActiveEffect(dt);
            return;
        }
        DeleteEffect(kEffect_Out);
        s_timeSinceSwitch = 0.0f;
        s_activeEffect = kEffect_In;
        s_phase = 0;
        s_switchWhenCovered = 0;
        // The new world's first update comes before the in effect's first frame.
        UpdateWorlds(dt);
    }
    UpdateActiveEffect(dt);
}

static uint32_t Ticks() { return qzWorldManager::s_appHooks.m_getTicks ? qzWorldManager::s_appHooks.m_getTicks() : 0; }

void qzWorldManager::SwitchState() {
    if (s_appHooks.m_stateSwitch) s_appHooks.m_stateSwitch();
    s_previousState = s_currentState;
    s_currentState = s_pendingState;
    s_pendingState = kNoState;
    const uint32_t startTick = Ticks();
    if (s_worldChangeHook) s_worldChangeHook(s_previousState, s_currentState);
    qzTransitionEffect* out = s_effects[kEffect_Out];
    if (s_switchWhenCovered && out && !out->IsDone()) {
        // The covering ends as if the load had happened under it.
        const float loadSeconds = static_cast<float>(Ticks() - startTick) / 1000.0f;
        // A hold of 1 s and a load of 400 ms leave 0.6 s. A load longer than the hold makes it
        // negative, which ends the effect at once, since its time is already past the duration.
        out->SetHold(out->GetHold() - loadSeconds);
    }
}

void qzWorldManager::UpdateWorlds(float dt) {
    s_worlds.ForEach([dt](qzWorld* world) { world->Update(dt); });
}

void qzWorldManager::UpdateActiveEffect(float dt) {
    qzTransitionEffect* effect = s_effects[s_activeEffect];
    if (!effect) return;
    // Only the in effect is removed here; a finished out effect goes on being drawn, which keeps
    // the screen covered until Update deletes it.
    if (s_activeEffect == kEffect_In && effect->IsDone()) {
        DeleteEffect(kEffect_In);
        return;
    }
    effect->Update(dt);
}

void qzWorldManager::DeleteEffect(int32_t which) {
    delete s_effects[which];
    s_effects[which] = nullptr;
}

void qzWorldManager::AddWorld(qzWorld* world) { s_worlds.PushBack(&world->m_managerNode); }

void qzWorldManager::DestroyWorlds() {
    while (qzWorld* world = s_worlds.GetFirst()) delete world;  // each world unlinks itself
}

void qzWorldManager::Shutdown() {
    DestroyWorlds();
    DeleteEffect(kEffect_Out);
    DeleteEffect(kEffect_In);
}

bool qzWorldManager::IsTransitionOpaque() {
    const qzTransitionEffect* effect = s_effects[kEffect_Out] ? s_effects[kEffect_Out] : s_effects[kEffect_In];
    // True from just after the duration up to duration plus hold, so an in effect made by
    // RequestState, with its hold of 0, does not count.
    return effect && effect->IsCovering() && !effect->IsDone();
}

float qzWorldManager::GetTransitionTime() {
    const qzTransitionEffect* effect = s_effects[s_activeEffect];
    return effect ? effect->GetTime() : 0.0f;
}
