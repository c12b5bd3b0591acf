#pragma once
// Built by the object factory for BLOB_ENEMY (57): a blob that idles, crawls, chases the nearest player and
// hops, choosing its next action by a weighted draw on a timer (or, with name code 249, by a fixed cycle that
// still steps the generator alike). A lava drop sets a normal blob alight; a category 0x200 fixture or a target
// whose defence carries team bit 0x400 puts a flame blob out.
#include "enemies/Enemy.h"

class BlobEnemy : public Enemy {
public:
    enum : int32_t {
        kStateHop = 15,
        kStateCrawl = 16,
        kStateChase = 17,
        kStateFastCrawl = 18,
        kStateGrow = 19,
    };
    enum : int32_t { kKindNormal = 0, kKindFlame = 2 };
    static constexpr const char* kBank = "enemies/blob.anb";
    static constexpr uint16_t kNormalPalette = 29;
    static constexpr uint16_t kFlamePalette = 30;
    static constexpr uint32_t kNameCodePattern = 249;
    static constexpr uint32_t kGooCategory = 0x200;
    static constexpr uint32_t kBlobTeam = 0x400;
    static constexpr float kChaseRange = 14.0f;
    static constexpr int32_t kHopSound = 303;
    static constexpr int32_t kIgniteSound = 459;

    BlobEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    const char* IdleSequenceName() const { return m_kind == kKindFlame ? "idleFlamey" : "idle"; }
    // The action draw; false when the timer still runs or the draw requests nothing.
    bool Decide();
    void Extinguish();
    void Ignite();

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    int32_t m_kind = kKindNormal;
    float m_hopDraw = 0.0f;
    float m_actionTimer = 0.0f;
    bool m_patternMode = false;
    int32_t m_patternCounter = 0;
    bool m_explosionProof = false;
    bool m_hopMuch = false;
    bool m_ridesBelts = true;  // conveyor belts carry it unless its node has "NOCONVEYER"

private:
    void PlayIdle(float speed);
    void SetPalette(uint16_t palette);
    bool IsWallAhead() const;
    void Push(float speed);
    void UpdateIdle();
    void UpdateHop();
    qzPhysicsCharacter* Character() const;
};
