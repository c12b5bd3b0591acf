#pragma once
// A tower hub window: whole, broken, or shattering in front of the player when a story scene breaks it. The
// window next to the level's "magic_mirror" point is drawn mirrored. Built by the object factory for
// TOWER_WINDOW (276).
#include <cstdint>

#include "objects/AnimTile.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class TowerWindow : public AnimTile, public StateListener {
public:
    enum State : int32_t { kStateWhole = 0, kStateBroken = 1, kStateShattering = 2 };
    static constexpr const char* kOverlayBank = "levels/tilesets_v2/tower_of_end/animatedTiles/hubWindow.anb";
    static constexpr uint32_t kMirrorBrokenFlag = 0x2000;
    static constexpr uint32_t kOtherBrokenFlag = 0x4000;
    static constexpr int32_t kMirrorBrokenState = 151;
    static constexpr int32_t kSoundShatter = 184;
    static constexpr int32_t kSoundGlass = 364;

    TowerWindow(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex);
    ~TowerWindow() override;

    // Breaks the window at once, unless it is shattering already.
    void Shatter();

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    int32_t m_isMirror = 0;
    qzSoundEmitter m_sound;
    qzAnimComponent* m_pOverlay = nullptr;
    bool m_overlayActive = false;
};
