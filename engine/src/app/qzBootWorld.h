#pragma once
// The first world. Its constructor brings up the process-level services; its states then load the global
// packs, start the console and the input manager and drive the game's boot steps over the first frames,
// until the game requests its first state and the switch destroys this world.
#include <cstdint>

#include "qzStateMachine.h"
#include "qzWorld.h"

class qzBootWorld : public qzWorld, public StateListener {
public:
    enum : int32_t {
        kState_GlobalServices = 0,
        kState_Phase1 = 1,
        kState_Phase2 = 2,
        kState_Phase3 = 3,  // no state leads here: the game runs its phase 3 inside phase 4
        kState_Phase4 = 4,
        kState_Phase5 = 5,
        kState_Phase6 = 6,
        kState_Done = 7,
    };

    qzBootWorld();
    ~qzBootWorld() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Tries "data", "../data" and "PC/data/" from the folder; the first that exists becomes the working
    // directory. A failed attempt leaves the directory as it was, so each is relative to the folder.
    static bool EnterDataDirectory(const char* folder);
    // Where the search starts; null (the default) is the executable's folder.
    static void SetBaseFolder(const char* folder) { s_baseFolder = folder; }

    qzStateMachine m_stateMachine{this};
    float m_lastDt = 0.0f;
    void* m_globalFreePak = nullptr;   // "global_free.pak", held until the boot world goes
    void* m_globalVideoPak = nullptr;  // "global_vram.pak", likewise

private:
    void RequestOnce(int32_t state);
    // The game's boot step; true (done) when the game set no hook.
    static bool RunBootStep(int32_t phase);
    void EnterGlobalServices();

    static inline const char* s_baseFolder = nullptr;
};
