#pragma once
// Built by the object factory for FALLING_BLOCK (182): one tile of a tile layer that gives way. A hero standing
// on it for its stand time makes it shake and drop, with the block stacked on it and, when grouped, its whole
// row. The block takes its tile out of the layer, draws it itself and keeps it on its spawn point, so that a
// rebuilt block puts it back first; it removes itself once it has fallen out of view.
#include <cstdint>

#include "objects/TileQuad.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzList.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzPhysicsComponent;

class FallingBlock : public LevelObject, public StateListener {
public:
    enum State : int32_t { kState_Resting = 0, kState_Shaking = 1, kState_Falling = 2, kState_Removing = 3, kState_Removed = 4 };
    static constexpr uint32_t kMaxBlocks = 256;  // scans of the block list stop here
    static constexpr float kTileHalf = 0.8f;
    static constexpr float kDefaultFallDelay = 0.2f;
    static constexpr float kDefaultFallCap = 12.0f;
    static constexpr float kShakeIntensity = 1.35f;
    static constexpr float kShakeTime = 0.3f;
    static constexpr float kCoopShakeTime = 0.9f;
    static constexpr float kFallAcceleration = -32.0f;
    static constexpr float kStackedMass = 1000.0f;
    static constexpr uint32_t kSidesFlags = 0x200;
    static constexpr uint32_t kCategory = 0x4;
    static constexpr uint32_t kHeroCategory = 0x8;
    static constexpr int32_t kShakeSound = 113;

    FallingBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~FallingBlock() override;

    void Update(float dt) override;
    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    FallingBlock* GetLeft() const { return static_cast<FallingBlock*>(m_left.Get()); }
    FallingBlock* GetRight() const { return static_cast<FallingBlock*>(m_right.Get()); }
    FallingBlock* GetAbove() const { return static_cast<FallingBlock*>(m_above.Get()); }
    FallingBlock* GetLeader() const { return static_cast<FallingBlock*>(m_leader.Get()); }
    qzPhysicsComponent* GetBody() const { return m_body; }
    const TileQuad& GetQuad() const { return m_quad; }
    // The live blocks, in the order they were built.
    static qzList<FallingBlock>& Blocks();

    bool m_triggered = false;
    bool m_soundMaker = false;
    uint64_t m_triggerFrame = 0;
    int32_t m_group = 0;
    float m_fallCap = -kDefaultFallCap;
    qzVec3 m_shakeOffset;
    qzVec3 m_startPosition;
    float m_fallDelay = kDefaultFallDelay;
    float m_standTime = 0.0f;
    int32_t m_layer = -1;

private:
    void LinkNeighbours();
    void UpdateResting(float dt);
    void UpdateFalling();
    // Whether this block and its chains rest where they were built with no move pending.
    bool ChainsAtRest() const;
    bool IsAtRest() const;
    uint64_t Frame() const;
    // The shake offset the quad is drawn with: the block's own, else the first of its leader, neighbours and
    // the block above that has one.
    qzVec3 DrawOffset() const;
    template <typename Fn>
    void ForEachInChains(Fn&& fn) const;

    qzStateMachine m_stateMachine;
    qzCameraShake m_shake;
    TileQuad m_quad;
    qzSoundEmitter m_sound;
    qzEntityRef m_leader;
    qzEntityRef m_above;
    qzEntityRef m_left;
    qzEntityRef m_right;
    qzPhysicsComponent* m_body = nullptr;
    qzListNode<FallingBlock> m_blockNode;
    bool m_linked = false;
};
