#pragma once
// The mine-cart world's only environment: the ride's level laid flat on the ground plane, its physics (for the
// cart's sensor against bumper and rough areas), spawn manager and combat manager, and the cart.
#include <cstdint>
#include <string>

#include "qzEnv.h"

class CartCamera;
class CombatManager;
class MineCart;
class qzSpawnManager;

class CartEnv : public qzEnv {
public:
    static constexpr uint32_t kClearColour = 0xff0c0c0cu;
    static constexpr float kGravityY = -32.0f;

    explicit CartEnv(int32_t mode);
    ~CartEnv() override;

    // Loads the level data and puts the cart on "start"; a level without it is logged and the cart starts at the
    // origin.
    void SetupLevel(const std::string& levelDataPath);
    void Update(float dt) override;

    CartCamera* m_pCartCamera = nullptr;  // not owned
    float m_timeScale = 1.0f;
    CombatManager* m_pCombatManager = nullptr;
    qzSpawnManager* m_pSpawnManager = nullptr;
    float m_elapsed = 0.0f;
    MineCart* m_pCart = nullptr;
    int32_t m_mode;
};
