#pragma once
// A block of solid floor tiles the tinker boss lays during its fight, crumbling column by column from the left:
// when its left edge comes within 8 of a reference point the boss moves, or when a platform missile flies low
// over it. A crumbled column poofs, shakes the camera and stops being solid 0.1 s later. The block goes once it
// lies far behind the view's left edge.
#include <cstdint>

#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsComponent;

class TinkerOstrelArenaFloor : public qzEntity, public StateListener {
public:
    static constexpr const char* kTileBank = "levels/tilesets_v2/clockwork_tower/animatedTiles/bossTiles.anb";
    static constexpr int32_t kMaxColumns = 12, kMaxRows = 12;
    static constexpr int32_t kBaseRows = 3;
    static constexpr int32_t kMaxRowsAbove = kMaxRows - kBaseRows;
    static constexpr float kTile = 1.6f;
    static constexpr float kReach = 8.0f;            // the reference point crumbles what lies within this
    static constexpr float kSolidAfter = 0.1f;       // crumbled tiles stay solid this long
    static constexpr float kBehindView = 24.0f;      // removed this far left of the view
    static constexpr uint32_t kMaxMissiles = 32;
    static constexpr uint32_t kTileCategory = 4;
    static constexpr int32_t kSoundCrumble = 199;

    // size: x the column count, y the rows above the three base rows. limit: the entity whose x is the crumble
    // reference (the boss), held weakly: the floor outlives the boss.
    TinkerOstrelArenaFloor(qzEnv* env, const qzVec3& position, const qzVec3& size, qzEntity* limit);
    ~TinkerOstrelArenaFloor() override;

    void OnStateEnter() override {}
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // The sequence of the tile at (column, row) of a block of that many columns and rows.
    static const char* TileSequence(int32_t column, int32_t row, int32_t columns, int32_t rows);
    bool IsTileSolid(int32_t column, int32_t row) const;
    int32_t Crumbled() const { return m_crumbled; }

    bool m_skipScroll = true;
    int32_t m_baseRows = kBaseRows;
    int32_t m_rows = 0;
    int32_t m_columns = 0;
    int32_t m_rowsAbove = 0;
    qzVec3 m_leftEdge;
    qzVec3 m_rightEdge;
    int32_t m_crumbled = 0;
    float m_columnTimers[kMaxColumns] = {};
    qzPhysicsComponent* m_tileBodies[kMaxColumns][kMaxRows] = {};
    qzAnimComponent* m_tileAnims[kMaxColumns][kMaxRows] = {};
    qzSoundEmitter m_sound;
    qzEntityRef m_limit;
    qzStateMachine m_stateMachine;

private:
    void CrumbleColumn();
    bool MissileOverhead() const;
    float m_dt = 0.0f;
};
