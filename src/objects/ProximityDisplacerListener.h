#pragma once
// Keeps characters that share a stage (co-op players, versus fighters) from standing inside one another. Every
// listed listener describes a box around its owner's character controller; once per frame, after the physics
// step, each gives its character a one-frame sideways extra velocity out of any other listener's box: strongest
// when the boxes coincide, nothing when they only touch. A detection-only listener never pushes but reports
// another listener above or below it. The same pass keeps the ladder block word of owners on a ladder: whether
// another listener's owner sits above (bit 1) or below (bit 0).
#include <cstdint>

#include "qzBox.h"
#include "qzEntity.h"
#include "qzList.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzPhysicsComponent;

class ProximityDisplacerListener : public qzComponent {
public:
    static constexpr uint32_t kBlockBelow = 0x1;
    static constexpr uint32_t kBlockAbove = 0x2;
    static constexpr float kLadderReach = 0.8f;  // of the own half width
    // m_flags after a pass: detection mode's other-below-or-level and other-above; the side bits the push sets.
    static constexpr uint32_t kFlagBelow = 0x1;
    static constexpr uint32_t kFlagAbove = 0x2;
    static constexpr uint32_t kFlagSideLeft = 0x4;
    static constexpr uint32_t kFlagSideRight = 0x8;
    static constexpr int32_t kMaxPushedBy = 8;
    static constexpr float kStacked = 0.01f;        // centres closer than this are split by a random side
    static constexpr float kDetectionHeight = 0.75f;
    static constexpr float kSolidMargin = 0.2f;
    enum Mode : int32_t { kMode_Push = 0, kMode_Detect = 1 };
    using Filter = bool (*)(ProximityDisplacerListener* self, ProximityDisplacerListener* other);

    ProximityDisplacerListener();
    ~ProximityDisplacerListener() override;
    ProximityDisplacerListener(const ProximityDisplacerListener&) = delete;
    ProximityDisplacerListener& operator=(const ProximityDisplacerListener&) = delete;

    // All work happens in the environment's pass.
    void Update(float) override {}

    static qzList<ProximityDisplacerListener>& GetList();
    void SetListed(bool on);
    void AddToList() { SetListed(true); }
    void RemoveFromList() { SetListed(false); }
    bool IsListed() const { return m_listNode.IsListed(); }
    qzBox GetBox() const;

    // The environment's pass after a physics step: every listed listener forgets its pairs; with two or more,
    // each pushes (list order) and owners on a ladder recompute their block words. With fewer the words keep
    // their values.
    static void ResolveAll();
    // One listener's turn of the pass.
    void Displace();

    qzListNode<ProximityDisplacerListener> m_listNode;
    int32_t m_pushedCount = 0;
    ProximityDisplacerListener* m_pushedBy[kMaxPushedBy] = {};
    bool m_bIgnoreUntilClear = false;
    bool m_bSolid = false;
    float m_pushSpeed = 18.0f;
    float m_velocityDamp = 0.75f;
    uint32_t m_flags = 0;
    int32_t m_mode = kMode_Push;
    qzVec3 m_halfExtents{1.6f, 1.6f, 1.6f};
    qzPhysicsComponent* m_pPhysics = nullptr;
    bool m_bListed = false;
    bool m_bShareMotion = false;
    Filter m_filter = nullptr;

    // The player's ladder bits.
    qzEntity* m_pOwner = nullptr;
    const int32_t* m_pOnLadder = nullptr;  // the owner's ladder byte; null: never on a ladder
    uint32_t m_blockWord = 0;
    uint8_t m_busy = 0;
    // The entity that pushes the owner away by proximity (bosses and enemies set it) and what it pushed so far.
    qzEntityRef m_source;
    float m_accumulated = 0.0f;

private:
    bool HasPushed(const ProximityDisplacerListener* other) const;
    void RecordPusher(ProximityDisplacerListener* other);
    void ComputeBlockWord();
};
