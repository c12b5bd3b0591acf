/*
 * Builds one map node with its sprite, menu action and sound emitter, then plays its reveal. The
 * constructor turns the node state into a sequence, Start arms m_revealTimer, and Update counts it
 * down while moving only the sprite's local offset, so the item's own position stays fixed. A
 * closed lock runs the timer twice, once to shake and once to hold after it has become a plain
 * node. IsBusy reads the same timer, so a queue waiting on it is held for the whole reveal.
 */
#include "frontend/MapNodeItem.h"

#include "combat/AnimEffect.h"
#include "frontend/LevelMapEnv.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzMenuAction.h"
#include "qzRandom.h"
#include "qzSoundEmitter.h"

namespace {
constexpr int32_t kSoundScene = 0;
constexpr qzVec3 kBurstOffset{0.8f, 0.8f, 0.0f};
}  // namespace

MapNodeItem::MapNodeItem(qzEntity* effectParent, qzMenuManager* manager, int32_t state, int32_t key, uint32_t row,
                         const char* sequence, int32_t lockIndex, const qzVec3& position, bool hiddenUntilRevealed,
                         qzRenderPass* pass, float depth, uint32_t playerType, const char* bank)
    : m_effectParent(effectParent), m_nodeState(state), m_row(row) {
    m_key = key;
    m_nameHash = static_cast<uint32_t>(key);
    // A node at x = 12 gets key 1012, so nodes are revealed from left to right, after hero entries
    // with key 0.
    m_sequenceEntry.m_sortKey = position.x + kNodeKeyBase;
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = qzVec3(position.x, position.y, kItemZ);
    AddComponent(transform, true);
    m_anim = new qzAnimComponent(pass);
    m_anim->SetAnb(bank ? bank : LevelMapEnv::kMapBank);
    if (state == kStageCleared) m_anim->Play(CompletionSequence(playerType));
    else if (state == kEventDone) m_anim->Play("nodeLevelCompleteNoReturn");
    else if (state == kPlain) m_anim->Play("node");
    else m_anim->Play(sequence);
    m_anim->GetSprite().m_sortValue = depth;
    m_anim->SetParent(transform, qzRenderComponent::kSync_Position);
    // IsBusy also counts an invisible sprite as busy, so a hidden node reports busy until
    // something shows it.
    if (hiddenUntilRevealed) m_anim->SetVisible(false);
    AddComponent(m_anim, true);
    m_action = new qzMenuAction(manager, key);
    m_action->m_spare = lockIndex;
    AddComponent(m_action, true);
    m_emitter = new qzSoundEmitter();
    AddComponent(m_emitter, true);
}

MapNodeItem::~MapNodeItem() = default;

const char* MapNodeItem::CompletionSequence(uint32_t playerType) {
    if (playerType == 1) return "nodeLevelCompletePlague";
    if (playerType == 2) return "nodeLevelCompleteVorozer";
    return "nodeLevelComplete";
}

qzVec3 MapNodeItem::GetPosition() const {
    const qzTransformComponent* transform = GetTransform();
    return transform ? transform->m_position : qzVec3(0.0f, 0.0f, 0.0f);
}

void MapNodeItem::Start() {
    if (m_nodeState == kLockClosed) {
        m_revealTimer = kLockShakeTime;
        m_emitter->Play(kSoundScene, kLockShakeSound);
        return;
    }
    m_emitter->Play(kSoundScene, m_appearSound);
    m_dropping = 1;
    m_revealTimer = kDropTime;
    m_anim->SetVisible(true);
    // The sprite starts at full drop height and Update lowers it in proportion to the time left:
    // with 0.2 s of 0.4 s left it hangs at 0.2 * 1.25 / 0.4 = 0.625.
    m_anim->m_localOffset = qzVec3(0.0f, kDropHeight, 0.0f);
}

void MapNodeItem::Update(float dt) {
    UpdateComponents(dt);
    if (m_revealTimer <= 0.0f) return;
    m_revealTimer -= dt;
    // Clamped so that the last step of a drop lands exactly on offset 0 instead of sinking below
    // the node.
    if (m_revealTimer < 0.0f) m_revealTimer = 0.0f;
    if (m_nodeState == kLockClosed) {
        const float shake = qzRandomRange(-kShake, kShake);
        m_anim->m_localOffset = qzVec3(shake, 0.0f, 0.0f);
        if (m_revealTimer > 0.0f) return;
        m_emitter->Play(kSoundScene, kLockBurstSound);
        if (m_effectParent) {
            const qzVec3 at = GetPosition() + kBurstOffset;
            AnimEffect* burst = AnimEffect::AnimEffectOfKind(m_effectParent->GetEnv(), at, 0);
            qzEntity::AddChild(m_effectParent, burst);
        }
        m_anim->m_localOffset = qzVec3(0.0f, 0.0f, 0.0f);
        // Leaving kLockClosed makes the burst happen once. The timer set below keeps IsBusy true,
        // and since m_dropping is still 0 the sprite rests during that wait.
        m_nodeState = kPlain;
        m_anim->Play("node");
        m_revealTimer = kLockOpenedTime;
        return;
    }
    // A revealed plain node comes to rest the way the others do: it drops in as well.
    if (m_dropping) m_anim->m_localOffset = qzVec3(0.0f, m_revealTimer * kDropHeight / kDropTime, 1.0f);
}

bool MapNodeItem::IsBusy() { return !m_anim->m_visible || m_revealTimer > 0.0f; }

qzVec3 MapNodeItem::GetFocusPosition() { return GetPosition(); }
