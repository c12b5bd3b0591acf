#pragma once
// The row of path pieces leading to the final tower on the level map; in reveal mode its pieces appear one by
// one, 0.3 s apart.
#include <cstdint>
#include <vector>

#include "frontend/MapSequence.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;
class qzSoundEmitter;

class MapPathReveal : public qzComponent, public MapSequence {
public:
    enum Mode : int32_t { kShown = 0, kRevealing = 2 };
    static constexpr uint32_t kMaxPieces = 100;
    static constexpr float kPieceSpacing = 1.6f;
    static constexpr float kFirstPieceOffset = 1.25f;
    static constexpr float kPieceZ = 5.9f;
    static constexpr float kPieceDepth = 8.0f;
    static constexpr float kPieceInterval = 0.3f;
    static constexpr int32_t kPieceSound = 193;
    static constexpr const char* kSequence = "enchantressPath";

    MapPathReveal(const qzVec3& start, const qzVec3& end, int32_t mode, qzRenderPass* pass);
    ~MapPathReveal() override;

    void Update(float dt) override;

    void Start() override;
    bool IsBusy() override;
    qzVec3 GetFocusPosition() override;

    // floor(L / 1.6) + 1 pieces, at most 100, L the length along the longer axis of the direction.
    static uint32_t PieceCount(const qzVec3& start, const qzVec3& end);
    // The smaller x of the two ends; 0.001 less when both share it; never at or below 0.
    static float SortKey(const qzVec3& start, const qzVec3& end);

    std::vector<qzAnimComponent*> m_pieces;
    qzSoundEmitter* m_emitter;
    qzVec3 m_position;
    int32_t m_mode;
    uint8_t m_running = 0;
    float m_pieceTimer = kPieceInterval;
};
