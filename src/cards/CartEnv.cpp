/*
 * Builds the mine-cart environment and steps it in scaled time. The constructor creates the
 * physics world, spawn manager, combat manager and cart; SetupLevel has to come later, since it
 * feeds the level to the first two and moves the cart.
 */
#include "cards/CartEnv.h"

#include "cards/MineCart.h"
#include "combat/CombatManager.h"
#include "media/DialogueManager.h"
#include "qzAssert.h"
#include "qzLevel.h"
#include "qzPhysicsDebugDraw.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"

CartEnv::CartEnv(int32_t mode) : m_mode(mode) {
    if (qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Clear)) {
        pass->SetClearColour(kClearColour);
        pass->m_clearColourFlag = 1;
    }
    m_physicsWorld = new qzPhysicsWorld(qzVec3(0.0f, kGravityY, 0.0f));
    AddComponent(m_physicsWorld, true);
    if (qzPhysicsDebugDraw* draw = m_physicsWorld->GetDebugDraw()) draw->m_xzPlane = 1;
    m_pSpawnManager = new qzSpawnManager(this);
    AddComponent(m_pSpawnManager, true);
    m_pCombatManager = new CombatManager();
    AddComponent(m_pCombatManager, true);
    m_pCart = new MineCart(this);
    qzEntity::AddChild(GetRootEntity(), m_pCart);
}

CartEnv::~CartEnv() = default;

void CartEnv::SetupLevel(const std::string& levelDataPath) {
    // A level that cannot be read is logged and setup carries on.
    if (!m_level->Setup(levelDataPath.c_str(), m_physicsWorld)) qzLog("CartEnv: the level \"%s\" could not be read\n", levelDataPath.c_str());
    QZ_ASSERT(m_pSpawnManager);
    m_pSpawnManager->Setup(m_level);
    const qzNamedPoint* start = m_pSpawnManager->FindNamedPoint("start");
    if (!start) {
        qzLog("CartEnv: the level \"%s\" has no \"start\" point; the cart starts at the origin\n", levelDataPath.c_str());
        m_pCart->SetPosition(qzVec3());
        return;
    }
    // The level's y becomes depth on the ground: a point at (3, 7) puts the cart at (3, 0, 7).
    m_pCart->SetPosition(qzVec3(start->m_position.x, 0.0f, start->m_position.y));
}

void CartEnv::Update(float dt) {
    // A time scale of 0 hands everything below a zero step, the dialogue included.
    const float scaled = dt * m_timeScale;
    m_elapsed += scaled;
    qzEnv::Update(scaled);
    DialogueManager::Get().Update(scaled);
    m_pCombatManager->DebugDraw(scaled);
}
