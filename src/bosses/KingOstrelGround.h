#pragma once
// A pillar-ground segment of the crowned boss's arena (KING_OSTREL_GROUND, 256; never built by the factory).
// The rival armoured boss lays a row of five of them, with its own art, as the floor of its tower arena. For now
// a segment only stands where it was built, a solid top at its given height; its rises and sinks come with the
// crowned boss.
#include <cstdint>
#include <vector>

#include "qzEntity.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;

class KingOstrelGround : public qzEntity {
public:
    static constexpr const char* kTowerBank = "enemies/blackOstrelTowerGround.anb";
    static constexpr int32_t kTowerRowCount = 5;
    static constexpr float kWideGap = 8.8f, kNarrowGap = 6.4f;  // after the second and third, else

    // The top of the segment lies at the position's y.
    KingOstrelGround(tqEnv* env, const qzVec3& position, int32_t kind, int32_t variant);

    // The tower's row of five from its first segment's top; each is added to the stage's root. The segments
    // built, in row order.
    static std::vector<KingOstrelGround*> BuildTowerRow(tqEnv* env, const qzVec3& start);

    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    int32_t m_kind;
    int32_t m_variant;
    int32_t m_rowIndex = 0;
    float m_rowOffset = 0.0f;
    qzVec3 m_homePos;
};
