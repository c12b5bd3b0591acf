#pragma once
// A walker players can ride ("piggyBack"): a box follows the "world_collision" rectangle of its frames and
// carries whoever stands on it; while somebody does, the walker takes its burdened pose ("standOn") at half speed.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class NPC;
class qzAnimComponent;
class qzPhysicsCharacter;

class NPCBehaviorPiggyBack : public qzComponent {
public:
    static constexpr int32_t kReleaseFrames = 2;
    static constexpr float kBoxDepth = 0.5f;
    static constexpr float kRiddenDepth = 0.8f, kFreeDepth = 1.79f;
    static constexpr float kBurdenedSpeed = 0.5f;
    static constexpr uint32_t kBoxCategory = 2;

    NPCBehaviorPiggyBack(qzAnimComponent* anim, NPC* npc);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    // Puts the box where the frame's rectangle now lies, carrying its riders along.
    void MoveBox(float dt);

    int32_t m_releaseCountdown = 0;
    qzAnimComponent* m_anim;
    qzVec3 m_boxOffset;
    qzVec3 m_lastBoxPosition;
    qzPhysicsCharacter* m_box = nullptr;
    NPC* m_npc;
    uint8_t m_ridden = 0;

private:
    // Re-reads the rectangle's centre; a frame without one keeps the last (and says so once).
    void ReadOffset();
};
