#pragma once
// The demo data's stage made visible in a gameplay environment that does not draw it yet: the stage's tile
// layers (".ltb" beside its level), the level's collision through the physics debug view, one animated sprite
// and a line of text, seen from a fixed camera point. Used by the headless demo, its screenshot test and the
// stage benchmark.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;
class qzLayerManager;
class qzTextComponent;

class DemoStage : public qzComponent {
public:
    static constexpr const char* kSpriteBank = "anb/splash_logo.anb";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kText = "SIMPLE GYM";
    // Where the camera looks: the left part of the room, the ledge right of the middle (world units).
    static constexpr float kCameraX = 30.0f;
    static constexpr float kCameraY = -12.0f;

    // levelPath without its extension. The environment keeps a layer manager it already has; otherwise the
    // stage makes, updates and releases its own. The environment owns the stage once it is added.
    DemoStage(qzEnv* env, const char* levelPath);
    ~DemoStage() override;

    // A stage added to the environment, with the camera at the fixed point.
    static DemoStage* Attach(qzEnv* env, const char* levelPath);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    qzLayerManager* GetLayers() const { return m_layers; }
    bool HasOwnLayers() const { return m_ownLayers != nullptr; }
    qzAnimComponent* GetSprite() const { return m_sprite; }
    qzTextComponent* GetText() const { return m_text; }

private:
    qzEnv* m_env;
    qzLayerManager* m_layers = nullptr;
    qzLayerManager* m_ownLayers = nullptr;
    qzAnimComponent* m_sprite = nullptr;
    qzTextComponent* m_text = nullptr;
    bool m_drewCollision = false;
    bool m_cameraInstalled = false;  // the world passes draw through the environment's camera
};
