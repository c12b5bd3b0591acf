#pragma once
// The giant reaper rival of the final climb (GIGA_KESTRIN_BOSS, 308): one at a time. Its release flag lets the
// lanterns it built leave once they fall behind the view; it lays a rail track piece by piece as the pieces it
// laid come into view.
#include "stage/LevelObject.h"

class GrindRail;

class GigaKestrinBoss : public LevelObject {
public:
    GigaKestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~GigaKestrinBoss() override;

    // Null while no such boss lives.
    static GigaKestrinBoss* GetIfExists() { return s_singleton; }

    // Whether its track scrolls: its pieces behind the view's centre may then be culled.
    bool IsTrackMoving() const { return m_trackMoving; }
    // A piece it laid has come near the view's right edge: the next piece is due.
    void OnRailPieceEnd(GrindRail* rail);

    bool m_releaseLanterns = false;
    bool m_trackMoving = false;
    GrindRail* m_lastEndedPiece = nullptr;
    int32_t m_endedPieces = 0;

private:
    static GigaKestrinBoss* s_singleton;
};
