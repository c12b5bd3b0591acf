/*
 * Each update polls the stage's countdown and compares it with m_active, which remembers whether
 * the block currently stands. A running countdown activates a block that is down and blinks one
 * that is up near the end; a stopped or absent one takes it down. Showing or hiding the sprite and
 * switching the collision filter happen together in Activate and Deactivate, while blinking
 * touches only the sprite, so the block stays solid in its hidden phases.
 */
#include "objects/SwitchBlock.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "objects/SwitchCountdown.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kHalfTile = 0.8f;
constexpr float kSwitchBlockSpriteDepth = 3.0f;
constexpr float kSparkleCorner = 0.5f;
constexpr float kSparkleMinDepth = -4.0f, kSparkleMaxDepth = -1.0f;
constexpr float kBlinkPeriod = 1.0f / 15.0f;
constexpr uint32_t kActiveMask = 0xffff;
}  // namespace

SwitchBlock::SwitchBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("SwitchBlock", env, spawnPoint, position) {
    m_objectType = kObjectType;
    uint32_t frame = 0;
    if (spawnPoint) {
        // Only the low eight bits are kept: 256 becomes 0, and -1 becomes 255, which the frame
        // count check below then judges.
        frame = uint8_t(spawnPoint->GetPropertyInt("TYPE"));
        m_vertical = spawnPoint->GetProperty("VP") != nullptr;
    }
    const uint32_t playerType = SaveManager::Get()->GetActiveRecord().uPlayerType;
    if (m_vertical || playerType == PLAYERTYPE_VOROZER || playerType == PLAYERTYPE_KING) m_category = 1;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(m_vertical ? kVerticalBank : kBank);
    m_pAnim->Play("idle", -1, 0.0f);
    // A frame past the sequence's end would be read out of bounds: show the first.
    const qzAnbSequenceNode* idle = m_pAnim->GetSequence();
    if (idle && frame >= idle->m_frameCount) {
        LogLevelNode(spawnPoint, "switch block TYPE %u is past the %u frames of \"idle\"\n", frame, idle->m_frameCount);
        frame = 0;
    }
    m_pAnim->SetFrame(frame);
    m_pAnim->StoreOffset(qzVec3(0.0f, -kHalfTile, kSwitchBlockSpriteDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->SetVisible(false);
    AddComponent(m_pAnim, true);

    // The block's centre is the node's own point; it collides with nothing until activated.
    const qzVec3 centre = position + qzVec3(0.0f, kHalfTile, 0.0f);
    // The box is created at the node's position, and the entity then moves to the centre, 0.8
    // higher: a node at y 10 gives a centre at 10.8. The sprite's offset of -0.8 brings its origin
    // back to y 10.
    m_pPhysics = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kHalfTile, kHalfTile, 1.0f),
                                           centre - qzVec3(0.0f, kHalfTile, 0.0f), this, 0.0f, 0, true);
    m_pPhysics->SetFilter(0, 0);
    AttachPhysics(m_pPhysics);
    SetPosition(centre);
    m_blocker.m_bVertical = 0;
    m_blocker.m_pPhysics = m_pPhysics;
}

// The blocker's node is a member but may hang in a shared list, which would otherwise keep a
// pointer into a destroyed block.
SwitchBlock::~SwitchBlock() { m_blocker.m_node.Unlink(); }

void SwitchBlock::Update(float dt) {
    // A push lasts the frame in which the block appeared.
    if (m_blocker.m_node.IsListed()) m_blocker.m_node.Unlink();
    qzEntity::Update(dt);
    if (!m_pTimer) m_pTimer = m_env->FindComponent<SwitchCountdown>();
    if (!m_pTimer || !m_pTimer->IsRunning()) {
        if (m_active) Deactivate();
        return;
    }
    // This comes before the m_active test, so a block already standing sparkles too. It also shows
    // a block caught in a hidden blink phase; with more than 4/3 s left, the code below would not.
    if (m_pTimer->IsAtPausePoint()) {
        m_pAnim->SetVisible(true);
        SpawnSparkles();
    }
    if (m_active) {
        const float left = m_pTimer->m_remaining;
        // Each period of 1/15 s is visible in its upper half: 0.05 s left is past 0.033, so the
        // block shows; 0.08 s leaves a remainder of 0.013, so it is hidden.
        if (left <= kBlinkTime) m_pAnim->SetVisible(std::fmod(left, kBlinkPeriod) > kBlinkPeriod * 0.5f);
        return;
    }
    Activate();
}

void SwitchBlock::Deactivate() {
    m_active = false;
    // An empty filter turns collision off while the body itself is kept for the next countdown.
    m_pPhysics->SetFilter(0, 0);
    m_pAnim->SetVisible(false);
}

void SwitchBlock::Activate() {
    m_pAnim->SetVisible(true);
    // The node cannot be in the list already, because Update unlinks it before it gets here.
    if (m_vertical) DepenetrationListener::GetBlockerList().PushBack(&m_blocker.m_node);
    m_pPhysics->SetFilter(m_category, kActiveMask);
    m_active = true;
}

// Two sparkles on one diagonal through the block, chosen by one draw.
void SwitchBlock::SpawnSparkles() {
    const uint32_t draw = qzRandomInt();
    const float c = kSparkleCorner;
    // The lowest bit picks the diagonal: an even draw gives (0.5, -0.5) and (-0.5, 0.5), an odd
    // one (0.5, 0.5) and (-0.5, -0.5).
    const qzVec3 offsets[2] = {(draw & 1u) == 0 ? qzVec3(c, -c, 0.0f) : qzVec3(c, c, 0.0f),
                               (draw & 1u) == 0 ? qzVec3(-c, c, 0.0f) : qzVec3(-c, -c, 0.0f)};
    for (const qzVec3& offset : offsets) {
        AnimEffect* sparkle = AnimEffect::AnimEffectOfKind(m_env, GetPosition() + offset, kSparkleEffect);
        // Drawn inside the loop, so the two sparkles get separate depths between -4 and -1.
        const float depth = qzRandomRange(kSparkleMinDepth, kSparkleMaxDepth);
        sparkle->m_pAnim->m_sprite.m_depthBias = depth;
        qzEntity::AddChild(m_env->GetRootEntity(), sparkle);
    }
}
