#pragma once
// The digging boss's lava column: a bottom piece, a stack of middle pieces 1.6 apart and a top piece of
// "objects/lavaShot.anb", built hidden; SetActive shows or hides it. Its owner places it and makes it a child of
// the environment's root entity.
#include <cstdint>

#include "qzEntity.h"

class qzAnimComponent;

class LavaShot : public qzEntity {
public:
    static constexpr const char* kBank = "objects/lavaShot.anb";
    static constexpr int32_t kMaxMiddles = 9;
    static constexpr float kPieceX = 0.1f, kBaseY = 1.12f, kMiddleStep = 1.6f, kTopDrop = 1.2f;

    // middleCount 0: nine middle pieces for a long column, else eight.
    LavaShot(qzEnv* env, bool longColumn, int32_t middleCount);

    void SetActive(bool on);
    bool IsActive() const { return m_active; }

    int32_t m_middleCount;
    qzAnimComponent* m_pBottom = nullptr;
    qzAnimComponent* m_pMiddles[kMaxMiddles] = {};
    qzAnimComponent* m_pTop = nullptr;

private:
    qzAnimComponent* Piece(const char* sequence, const qzVec3& offset);

    bool m_active = false;
};
