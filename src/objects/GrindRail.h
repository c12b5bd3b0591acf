#pragma once
// A rideable track laid along a level spline (or, without a node, one short standard piece of a kind 0 to 5),
// drawn as a row of tiled rail pieces. It lists itself in the environment's rail list, where rail listeners
// look for it. A switch channel or a valve may reverse it in play. Built by the object factory for GRIND_RAIL
// (273) and by the rail-laying boss.
#include <cstdint>
#include <vector>

#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzList.h"
#include "qzSplineFormat.h"

class qzAnimComponent;
class qzPhysicsComponent;
class SwitchManager;

class GrindRail;

// Something that rides a rail without a character body. The rail forgets its riders when it dies and a rider
// leaves when it dies, so neither keeps a pointer to the other past its life.
struct GrindRailRider {
    GrindRailRider() = default;
    GrindRailRider(const GrindRailRider&) = delete;
    GrindRailRider& operator=(const GrindRailRider&) = delete;
    ~GrindRailRider() { Leave(); }
    void Join(GrindRail* rail);
    void Leave() {
        m_node.Unlink();
        m_rail = nullptr;
    }

    GrindRail* m_rail = nullptr;
    qzListNode<GrindRailRider> m_node{this};
};

class GrindRail : public LevelObject {
public:
    static constexpr const char* kBank = "objects/grindRails.anb";
    static constexpr float kPieceWidth = 3.2f;
    static constexpr float kPieceRise = 1.6f;
    static constexpr float kDefaultSpeed = 20.0f;
    static constexpr float kDefaultAccelTime = 0.4f;
    static constexpr float kDepth = 3.1f;
    static constexpr float kLeftDepth = 3.05f;
    static constexpr int32_t kMaxPaths = 7;        // "PATH_1" to "PATH_7"
    static constexpr int32_t kMaxPiecesPerBezier = 255;
    enum PieceKind : int32_t { kPiece_Flat = 0, kPiece_Rising, kPiece_Falling, kPiece_Short, kPieceKinds };

    // pathIndex 0 reads "PATH" and builds the rails of "PATH_1".. ; 1 to 7 read that "PATH_%i". kind -1 is a
    // rail from the node; 0 to 5 a node-less piece (see the kinds in the source). scale is not used.
    GrindRail(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t pathIndex,
              int32_t kind);
    ~GrindRail() override;

    void Update(float dt) override;
    // Only a boss-laid rail follows a shift of the world.
    void Translate(const qzVec3& offset) override;

    // The far end: base + end offset - (0.001, 0, 0), with the base taken in the track's plane (z 0).
    qzVec3 GetEndPosition() const;
    // Speed / acceleration time; speed x 60 (full speed within one frame) when the time is 0.
    float GetAcceleration() const;
    // A box moving down this step touches a bezier chord of this static rail.
    bool FindLanding(qzPhysicsComponent* body, float dt, const qzBox& box, const qzVec3& offset) const;
    // The box, moved by offset and by a character's next step, touches a bezier chord of this static rail.
    bool OverlapsBox(const qzBox& box, const qzVec3& offset, qzPhysicsComponent* body) const;

    const qzSplineFormat* GetSpline() const { return m_pSpline; }
    bool IsReversed() const { return m_reversed; }
    const std::vector<qzAnimComponent*>& GetPieces() const { return m_pieces; }
    // The program-wide counter every rail takes its group from.
    static uint32_t PeekNextGroup() { return s_nextGroup; }

    const qzSplineFormat* m_pSpline = nullptr;
    qzListNode<GrindRail> m_railNode;
    qzList<GrindRailRider> m_riders;
    bool m_baseReversed = false;  // the direction the valve rule starts from: the "DIR" one
    bool m_reversed = false;
    float m_speed = kDefaultSpeed;
    float m_accelTime = kDefaultAccelTime;
    float m_depth = kDepth;
    qzEntityRef m_valve;
    const char* m_valveName = nullptr;
    int32_t m_switchChannel = -1;
    SwitchManager* m_pSwitchManager = nullptr;
    bool m_bossLaid = false;
    int32_t m_lane = -1;  // the boss's track it belongs to
    qzVec3 m_endOffset;
    uint32_t m_group = 0;
    bool m_static = true;
    qzVec3 m_fallAcceleration;
    qzVec3 m_fallVelocity;
    bool m_endNotified = false;
    int32_t m_kind = -1;

private:
    void ReadNode(qzSpawnPoint* node);
    void UpdateBossTrack();
    void BuildFurtherRails(qzSpawnPoint* node);
    void BuildPiece(const qzVec3& position);
    void LayArt();
    void AddRailPiece(int32_t pieceKind, const qzVec3& anchor);
    void ApplyArtDirection();
    void ApplyDarkTint();
    void UpdateValve();
    qzVec3 GetBase() const;

    static uint32_t s_nextGroup;

    bool m_dark = false;
    bool m_hidden = false;
    std::vector<qzAnimComponent*> m_pieces;
    // The synthesised spline of a node-less piece: one bezier and a two-entry length table.
    qzSplineFormat m_ownSpline{};
    qzSplineSegment m_ownSegment{};
    uint32_t m_ownLookup[2] = {0, 0};
};
