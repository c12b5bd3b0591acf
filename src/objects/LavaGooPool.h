#pragma once
// One tile of a lava pool (LAVA_GOO_POOL, 61). Lava kills (category 0x20); a goo body touching a tile hardens
// it and, in the same frame, every row or column neighbour it touches, into walkable goo that melts back
// 5.5 s later through a two-frame hand-over (blinking from 4.25 s). A "GOO" node is goo for good. The shape's
// filter carries the state: lava (0x420, 0x200), goo (0x200, 0x400), hand-over (0x600, 0x200).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzPhysicsComponent.h"

class qzAnimComponent;

class LavaGooPool : public LevelObject, public PhysicsContactListener {
public:
    static constexpr float kPlacedAsGoo = -1.0f;
    static constexpr const char* kBank = "levels/tilesets/lost_city/animatedTiles/lavaPool.anb";
    static constexpr int32_t kTypeCount = 11;
    static const char* const kTypeSequences[kTypeCount];
    static constexpr float kHalfExtent = 0.8f;
    static constexpr float kReducedHalfHeight = 0.6f;
    static constexpr float kMeltTime = 5.5f;
    static constexpr float kBlinkTime = 4.25f;
    static constexpr float kFastBlinkTime = 5.0f;
    static constexpr int32_t kHandOverFrames = 2;
    static constexpr int32_t kLavaPalette = 38;
    static constexpr int32_t kGooPalette = 39;
    static constexpr uint32_t kGooCategory = 0x200;
    static constexpr uint32_t kLavaCategory = 0x400;
    static constexpr uint32_t kDeathCategory = 0x20;
    static constexpr uint32_t kMaxNeighbours = 256;

    LavaGooPool(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    void Update(float dt) override;
    void OnContactBegin(const qzContactInfo& info) override;

    void SetGoo(bool goo);
    bool IsGoo() const { return m_hardenTime != 0.0f; }
    bool IsPlainLava() const { return m_hardenTime == 0.0f; }
    bool IsHandingOver() const { return m_meltCountdown != 0; }
    qzBox GetBox() const;
    void SetBlink(bool on);
    // Whether a contact normal lies on the pool's outer wall: left-wall tiles (types 0-3) face left, right-wall
    // tiles (6-9) face right.
    bool IsOuterSide(const qzVec3& normal) const;

    int32_t m_meltCountdown = 0;  // frames left of the hand-over
    bool m_regooRequest = false;  // a goo contact during the hand-over
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pBody = nullptr;
    float m_hardenTime = 0.0f;  // 0 lava, > 0 the environment time the goo formed, kPlacedAsGoo for good
    int32_t m_tileType = 0;
    int32_t m_palette = kLavaPalette;  // shown: lava's, or goo's (also the blink)
    qzVec3 m_halfExtents;

private:
    void SetPalette(int32_t palette);
};
