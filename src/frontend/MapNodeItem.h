#pragma once
// A node of the level map: the menu item the heroes stand on, with its look chosen by its node state, and
// its reveal (a lock shakes and bursts open, any other node drops in).
#include <cstdint>

#include "frontend/MapSequence.h"
#include "qzMenuItem.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;
class qzMenuAction;
class qzMenuManager;
class qzRenderPass;
class qzSoundEmitter;

class MapNodeItem : public qzMenuItem, public MapSequence {
public:
    // Node states.
    enum : int32_t {
        kPlain = 0,          // a path node, an opened lock, a town closed for this campaign
        kStageOpen = 1,      // heroes may only go back from it
        kStageCleared = 2,
        kEventDone = 3,
        kEventOpen = 4,
        kClosedUntilDone = 5,  // heroes may only go back from it
        kLockClosed = 6,       // heroes may only go back from it
    };
    static constexpr float kItemZ = 4.5f;
    static constexpr float kLockShakeTime = 0.5f;
    static constexpr float kLockOpenedTime = 0.8f;  // the queue waits this long after the burst
    static constexpr float kDropTime = 0.4f;
    static constexpr float kDropHeight = 1.25f;
    static constexpr float kShake = 0.25f;
    static constexpr int32_t kAppearSound = 196;
    static constexpr int32_t kLockShakeSound = 258;
    static constexpr int32_t kLockBurstSound = 256;

    // effectParent receives the lock's burst (none: no burst effect). playerType picks the cleared look. bank:
    // the row's node bank, null for the map's own.
    MapNodeItem(qzEntity* effectParent, qzMenuManager* manager, int32_t state, int32_t key, uint32_t row,
                const char* sequence, int32_t lockIndex, const qzVec3& position, bool hiddenUntilRevealed,
                qzRenderPass* pass, float depth, uint32_t playerType, const char* bank = nullptr);
    ~MapNodeItem() override;

    void Update(float dt) override;

    void Start() override;
    bool IsBusy() override;
    qzVec3 GetFocusPosition() override;

    // Whether the heroes may leave the node in a direction other than back.
    bool CanMoveOn() const {
        return m_nodeState != kStageOpen && m_nodeState != kClosedUntilDone && m_nodeState != kLockClosed;
    }
    qzVec3 GetPosition() const;
    // The cleared look of a stage for the hero.
    static const char* CompletionSequence(uint32_t playerType);

    qzAnimComponent* m_anim = nullptr;
    qzMenuAction* m_action = nullptr;
    qzSoundEmitter* m_emitter = nullptr;
    qzEntity* m_effectParent;
    int32_t m_nodeState;
    uint32_t m_row;
    uint8_t m_freeMove = 0;
    uint8_t m_occupied = 0;
    float m_revealTimer = 0.0f;
    uint8_t m_dropping = 0;  // revealed by Start as a node that drops in (a lock bursts instead)
    int32_t m_appearSound = kAppearSound;
};
