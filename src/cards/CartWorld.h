#pragma once
// The world of the mine-cart states (kind 4). One at a time. The ride's level is drawn flat as a backdrop by an
// orthographic camera, the cart by a perspective chase camera; every auto-scrolling layer becomes a panorama
// that scrolls sideways as the chase camera turns. Nothing here leaves the state: the developer menu does.
#include <cstdint>
#include <memory>
#include <string>

#include "qzSingleton.h"
#include "qzWorld.h"

class CartCamera;
class CartEnv;
class qzAnimComponent;
class qzGameCamera;
class qzLayerAutoScrollList;
class qzLayerManager;

class CartWorld : public qzWorld, public qzSingleton<CartWorld> {
public:
    static constexpr const char* kScarabBank = "enemies/scarab.anb";
    static constexpr float kPanoramaPerTurn = 180.0f;  // units a full turn scrolls a panorama layer

    CartWorld(const char* levelPath, int32_t mode);
    ~CartWorld() override;

    void Update(float dt) override;

    const std::string& GetLevelPath() const { return m_levelPath; }
    int32_t GetMode() const { return m_mode; }
    CartEnv* GetEnv() const { return m_pEnv; }
    CartCamera* GetCartCamera() const { return m_pCartCamera; }
    qzGameCamera* GetWorldCamera() const { return m_pWorldCamera; }
    qzLayerManager* GetLayerManager() const { return m_pLayers; }

    // The yaw change from previous to yaw, taken the short way across the seam at +-pi when both lie beyond
    // +-(pi - 1).
    static float YawDelta(float yaw, float previous);

private:
    std::string m_levelPath;
    int32_t m_mode;
    qzLayerAutoScrollList* m_pAutoScroll = nullptr;
    qzLayerManager* m_pLayers = nullptr;
    CartEnv* m_pEnv = nullptr;
    CartCamera* m_pCartCamera = nullptr;
    qzGameCamera* m_pWorldCamera = nullptr;
    float m_previousYaw = 0.0f;
    qzAnimComponent* m_pScarab = nullptr;
};
