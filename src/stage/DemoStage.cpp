/*
 * Dresses an environment for viewing: the constructor takes over or builds the tile layers, adds a
 * sprite and a text if their files are present, and turns on collision drawing. Attach is the full
 * route, since it also aims the camera and adds the stage as a component. From then on Update
 * steps the layers only if the stage made them itself. The destructor undoes the shared settings
 * and gives up those layers.
 */
#include "stage/DemoStage.h"

#include <cstdio>

#include "media/OptionalAsset.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kPathSize = 512;
constexpr const char* kUser = "Demo stage";
const char* const kModeFilters[] = {"TOLVIN", "PLAGUE", "VOROZER", "KING"};
// The sprite stands on the ledge, in front of the ground layer.
const qzVec3 kSpritePosition(36.0f, -10.5f, -1.0f);
const qzVec3 kTextPosition(-19.0f, 9.5f, 0.0f);
constexpr uint32_t kTextColour = 0xffffffffu;
constexpr float kTextScale = 2.0f;
}  // namespace

uint32_t DemoStage::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

DemoStage::DemoStage(qzEnv* env, const char* levelPath) : m_env(env), m_layers(env->m_layerManager) {
    if (!m_layers) {
        char layerFile[kPathSize];
        snprintf(layerFile, sizeof(layerFile), "%s.ltb", levelPath);
        m_ownLayers = new qzLayerManager();
        for (const char* mode : kModeFilters) m_ownLayers->AddModeFilter(mode);
        m_ownLayers->SetCurrentMode(kModeFilters[0]);
        if (OptionalAssetPresent(layerFile, kUser)) m_ownLayers->Setup(layerFile);
        m_ownLayers->SetCamera(env->m_camera);
        // The environment points at these layers too, so the destructor has to clear that pointer
        // before deleting them.
        env->m_layerManager = m_layers = m_ownLayers;
    }
    if (OptionalAssetPresent(kSpriteBank, kUser)) {
        m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough));
        m_sprite->SetAnb(kSpriteBank);
        m_sprite->m_position = kSpritePosition;
        m_sprite->Play("idle");
        env->AddComponent(m_sprite, true);
    }
    if (OptionalAssetPresent(kFont, kUser)) {
        m_text = new qzTextComponent();
        m_text->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), kFont, kText, kTextColour, 0,
                      qzVec3(kTextScale, kTextScale, 1.0f), 0, 0, false, false, qzTextBox());
        m_text->m_position = kTextPosition;
        env->AddComponent(m_text, true);
    }
    // The flag is static and so outlives this stage; the earlier value is kept for the destructor
    // to put back.
    m_drewCollision = qzPhysicsWorld::s_drawDebug;
    qzPhysicsWorld::s_drawDebug = true;
}

DemoStage::~DemoStage() {
    qzPhysicsWorld::s_drawDebug = m_drewCollision;
    // The world deletes its camera before its environments: put the default back without touching it.
    if (m_cameraInstalled) qzRenderPass::SetGameCameraAll();
    if (m_ownLayers) {
        // Cleared only while it still points at the stage's own layers, so a manager put there
        // later stays in place.
        if (m_env->m_layerManager == m_ownLayers) m_env->m_layerManager = nullptr;
        m_ownLayers->Release();
        delete m_ownLayers;
    }
}

DemoStage* DemoStage::Attach(qzEnv* env, const char* levelPath) {
    auto* stage = new DemoStage(env, levelPath);
    if (qzGameCamera* camera = env->m_camera) {
        camera->SetFollowEnabled(false);
        camera->SetTarget(qzVec3(kCameraX, kCameraY, 0.0f));
        camera->Update(0.0f);
        qzRenderPass::SetGameCameraAll(camera);
        // Tells the destructor that the passes need their default camera back; a stage built
        // without Attach leaves them alone.
        stage->m_cameraInstalled = true;
    }
    env->AddComponent(stage, true);
    return stage;
}

void DemoStage::Update(float dt) {
    if (m_ownLayers) m_ownLayers->Update(dt);
}
