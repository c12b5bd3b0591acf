/*
 * Keeps a solid, sprite-drawn block in step with one switch channel. The constructor places the
 * sprite and the body, reads the channel and applies its state once by force; after that, Update
 * calls SetShown only when the manager reports a change. Hiding leaves the body in place and
 * clears its filter category, so the same body serves the next appearance. An unforced appearance
 * also lists the blocker, and the next Update takes it out again.
 */
#include "objects/WaterBlock.h"

#include "combat/AnimEffect.h"
#include "stage/SwitchManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kHalfTile = 0.8f;
constexpr float kSpriteDepth = -1.0f;
constexpr int32_t kSplashEffect = 19;
}  // namespace

WaterBlock::WaterBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("WaterBlock", env, spawnPoint, position) {
    m_pManager = env->m_pSwitchManager;
    QZ_ASSERT_TEXT(m_pManager, "m_pManager");

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    AddComponent(m_pAnim, true);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    bool validSize = true;
    if (spawnPoint) {
        if (spawnPoint->GetProperty("SIZE_X")) m_sizeX = spawnPoint->GetPropertyFloat("SIZE_X");
        if (spawnPoint->GetProperty("SIZE_Y")) m_sizeY = spawnPoint->GetPropertyFloat("SIZE_Y");
    }
    if (m_sizeX <= 0.0f) {
        m_sizeX = 1.0f;
        validSize = false;
    }
    if (m_sizeY <= 0.0f) {
        m_sizeY = 1.0f;
        validSize = false;
    }

    // The block grows right and up from the node's tile; the sprite stays on that tile.
    const float extendX = (m_sizeX - 1.0f) * kHalfTile;
    const float extendY = (m_sizeY - 1.0f) * kHalfTile;
    // With SIZE_X 3 and SIZE_Y 2, extendX is 1.6 and extendY 0.8: the centre lies 1.6 right of and
    // 1.6 above the node, and the stored offset of (-1.6, -1.6) brings the sprite back to the
    // node.
    const qzVec3 centre = position + qzVec3(extendX, kHalfTile + extendY, 0.0f);
    m_pAnim->StoreOffset(qzVec3(-extendX, -kHalfTile - extendY, kSpriteDepth));
    SetPosition(centre);
    // An invalid size never collides: the block is built without a body.
    if (validSize) {
        const qzVec3 half(kHalfTile * m_sizeX, kHalfTile * m_sizeY, 1.0f);
        m_pPhysics = qzPhysicsUtils::CreateBox(env->m_physicsWorld, half, centre - qzVec3(0.0f, half.y, 0.0f), this,
                                               0.0f, kSolidCategory, true);
        m_pPhysics->SetFilter(kSolidCategory, 0);
        AttachPhysics(m_pPhysics);
    }

    if (spawnPoint) {
        m_inverted = spawnPoint->GetProperty("ON") != nullptr;
        if (spawnPoint->GetProperty("ID")) m_channel = spawnPoint->GetPropertyInt("ID");
        m_vertical = spawnPoint->GetProperty("VERT") != nullptr;
    }
    m_blocker.m_bVertical = m_vertical ? 0 : 1;
    m_blocker.m_pPhysics = m_pPhysics;

    m_shown = false;
    // Forced because m_shown is already false: a block that starts hidden would otherwise return
    // early with its sprite still visible and its filter still solid.
    SetShown(m_pManager->IsOn(m_channel), true);
}

WaterBlock::~WaterBlock() { m_blocker.m_node.Unlink(); }

void WaterBlock::SetShown(bool channelOn, bool force) {
    const bool present = channelOn != m_inverted;
    if (present == m_shown && !force) return;
    m_shown = present;
    m_pAnim->SetVisible(present);
    if (m_pPhysics) m_pPhysics->SetFilter(present ? kSolidCategory : 0u, 0);
    if (!present || force) return;
    qzVec3 offset;
    m_pAnim->LoadOffset(offset);
    // Centre plus offset is the node's own position again, so the splash starts half a tile left
    // of the node for any block size.
    qzVec3 at = GetPosition() + offset + qzVec3(-kHalfTile, 0.0f, 0.0f);
    at.z = 0.0f;
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, at, kSplashEffect));
    if (m_pPhysics && !m_blocker.m_node.IsListed()) {
        DepenetrationListener::GetBlockerList().PushBack(&m_blocker.m_node);
    }
}

void WaterBlock::Update(float dt) {
    // A push lasts the frame in which the block appeared.
    if (m_pPhysics && m_blocker.m_node.IsListed()) m_blocker.m_node.Unlink();
    qzEntity::Update(dt);
    // Must follow the unlink above: in the other order the blocker would be listed and dropped
    // within one call, and nothing would be pushed.
    if (m_pManager->HasChanged(m_channel)) SetShown(m_pManager->IsOn(m_channel), false);
}
