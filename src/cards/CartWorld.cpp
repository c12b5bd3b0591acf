#include "cards/CartWorld.h"

#include <cmath>

#include "cards/CartCamera.h"
#include "cards/CartEnv.h"
#include "cards/MineCart.h"
#include "qzAnimComponent.h"
#include "qzLayerAutoScroll.h"
#include "qzLayerManager.h"
#include "qzMath.h"
#include "qzRenderPass.h"

namespace {
// The passes whose four camera slots SetGameCameraAll fills: the tile layers' camera is slot 1, the chase
// camera slot 0.
constexpr uint32_t kCameraPasses[] = {qzRenderPass::kPass_Clear, qzRenderPass::kPass_World,
                                      qzRenderPass::kPass_WorldSeeThrough, qzRenderPass::kPass_WorldSeeThrough2,
                                      qzRenderPass::kPass_WorldDebug};
const qzVec3 kFirstRoomCentre(20.0f, -12.0f, 0.0f);
const qzVec3 kScarabAt(14.0f, 0.0f, -17.0f);
constexpr float kSeamBand = kPi - 1.0f;
// The layers lie from z 0 to below kBackdropDepth, 1000 units from the eye: depths above 0.97, where the chase
// camera's perspective puts only what lies some 200 units away, beyond the arena.
constexpr float kBackdropDistance = 1000.0f, kBackdropNear = 16.0f, kBackdropDepth = 24.0f;
constexpr float kTwoPi = 2.0f * kPi;

void SetPassCamera(uint32_t slot, qzCamera* camera) {
    for (uint32_t index : kCameraPasses) {
        if (qzRenderPass* pass = qzRenderPass::Get(index)) pass->SetCamera(slot, camera);
    }
}
}  // namespace

CartWorld::CartWorld(const char* levelPath, int32_t mode) : m_levelPath(levelPath ? levelPath : ""), m_mode(mode) {
    const std::string layerPath = levelPath ? m_levelPath + ".ltb" : std::string();
    const std::string levelDataPath = levelPath ? m_levelPath + ".lvb" : std::string();

    m_pEnv = new CartEnv(mode);
    AddEnv(m_pEnv);

    m_pLayers = new qzLayerManager();
    if (!m_pLayers->Setup(layerPath.c_str())) qzLog("CartWorld: the layers \"%s\" could not be read\n", layerPath.c_str());
    m_pEnv->m_layerManager = m_pLayers;

    m_pWorldCamera = new qzGameCamera();
    m_pWorldCamera->Reset();
    // The backdrop shares the world pass's depth with the chase camera's sprites, which are drawn first: standing
    // far back, the orthographic camera puts the layers at the far end of the depth range, behind every sprite.
    m_pWorldCamera->SetDistance(kBackdropDistance);
    m_pWorldCamera->SetClipPlanes(kBackdropNear, kBackdropDistance + kBackdropDepth);
    m_pWorldCamera->SetTarget(kFirstRoomCentre);
    m_pWorldCamera->Update(0.0f);
    SetPassCamera(1, m_pWorldCamera);
    m_pLayers->SetCamera(m_pWorldCamera);
    m_pEnv->m_camera = m_pWorldCamera;

    m_pCartCamera = new CartCamera();
    m_pCartCamera->Reset();
    m_pCartCamera->Update(0.0f);
    SetPassCamera(0, m_pCartCamera);

    m_pEnv->SetupLevel(levelDataPath);
    m_pAutoScroll = new qzLayerAutoScrollList();

    for (int32_t index = 0; index < m_pLayers->GetLayerCount(); ++index) {
        const qzLayerHeader* header = m_pLayers->GetLayerHeader(index);
        if (header && header->m_fixed == 0) m_pLayers->SetLayerDirty(index);
        // The tile layers are the backdrop of the orthographic world camera: drawn through the chase camera's
        // slot they stand upright on the ground plane, out of its view.
        m_pLayers->UseSecondCamera(index);
    }

    m_pScarab = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pScarab->SetAnb(kScarabBank);
    m_pScarab->Play("walk", -1, 1.0f);
    m_pScarab->SetVisible(true);
    m_pScarab->m_position = kScarabAt;

    m_pEnv->m_pCartCamera = m_pCartCamera;
    m_pEnv->m_pCart->SetChaseCamera(m_pCartCamera);
    m_previousYaw = 0.0f;
}

CartWorld::~CartWorld() {
    delete m_pScarab;
    qzLayerAutoScrollList::Release(m_pAutoScroll);
    m_pLayers->Release();
    // The cart's camera target leaves the chase camera with the cart; the camera may go first.
    m_pEnv->m_pCart->SetChaseCamera(nullptr);
    m_pCartCamera->ClearFollowTargets();
    delete m_pCartCamera;
    delete m_pWorldCamera;
    m_pEnv->m_camera = nullptr;
    m_pEnv->m_pCartCamera = nullptr;
    qzRenderPass::SetGameCameraAll();
    // qzWorld's destructor deletes the environment, which still points at the layers: they go after it.
    m_pEnv->m_layerManager = nullptr;
    delete m_pLayers;
}

float CartWorld::YawDelta(float yaw, float previous) {
    float delta = yaw - previous;
    if (yaw <= -kSeamBand && previous >= kSeamBand) delta += kTwoPi;
    else if (previous <= -kSeamBand && yaw >= kSeamBand) delta -= kTwoPi;
    return delta;
}

void CartWorld::Update(float dt) {
    if (dt == 0.0f) return;
    qzWorld::Update(dt);
    m_pWorldCamera->Update(dt);
    m_pCartCamera->Update(dt);
    m_pLayers->Update(dt);

    const qzVec3& view = m_pCartCamera->GetViewDirection();
    const float yaw = std::atan2(view.x, view.z);
    const float turns = YawDelta(yaw, m_previousYaw) / kTwoPi;
    m_previousYaw = yaw;
    m_pAutoScroll->SetSpeedAll(-turns * kPanoramaPerTurn / dt);
    m_pScarab->m_yaw = yaw;  // the prop faces the chase camera as the cart does
    m_pScarab->Update(dt);
}
