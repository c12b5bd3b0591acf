#pragma once
// The digging boss's lava column: a bottom piece, a stack of middle pieces 1.6 apart and a top piece of
// "objects/lavaShot.anb", built hidden and harmless; SetActive shows it and switches on its one tall hit box,
// which reaches from the column's base to 20 above whatever the pieces show. Its owner places it and makes it a
// child of the environment's root entity.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
struct qzOrientedBox;

class LavaShot : public qzEntity, public CombatListener {
public:
    static constexpr const char* kBank = "objects/lavaShot.anb";
    static constexpr int32_t kMaxMiddles = 9;
    static constexpr uint16_t kPalette = 42;
    static constexpr float kPieceX = 0.1f, kBaseY = 1.12f, kMiddleStep = 1.6f, kTopDrop = 1.2f;
    static constexpr float kHalfWidth = 0.6f, kHeight = 20.0f, kHalfDepth = 2.0f;
    static const HitDesc kLavaHit;

    // middleCount 0: nine middle pieces for a long column, else eight.
    LavaShot(qzEnv* env, bool longColumn, int32_t middleCount);
    ~LavaShot() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo&) override { return 1; }

    void SetActive(bool on);
    bool IsActive() const { return m_active; }
    // Every piece takes the live digging boss's palette.
    void RefreshPalette();

    int32_t m_middleCount;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pBottom = nullptr;
    qzAnimComponent* m_pMiddles[kMaxMiddles] = {};
    qzAnimComponent* m_pTop = nullptr;
    qzOrientedBox* m_pHitBox = nullptr;  // owned by the attack shape

private:
    qzAnimComponent* Piece(const char* sequence, const qzVec3& offset, bool banked);
    void Repaint(uint16_t palette);

    bool m_active = false;
};
