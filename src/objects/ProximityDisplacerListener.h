#pragma once
// Pushes registered objects apart after each physics step. Each listener belongs to an owner entity with a
// body; the global list holds the listeners taking part. Beside the push, every listener keeps a block word:
// on a shared ladder it tells whether another listener's owner sits above (bit 1) or below (bit 0).
#include <cstdint>

#include "qzEntity.h"
#include "qzList.h"


class ProximityDisplacerListener {
public:
    static constexpr uint32_t kBlockBelow = 0x1;
    static constexpr uint32_t kBlockAbove = 0x2;
    static constexpr float kLadderReach = 0.8f;  // of the own half width

    ProximityDisplacerListener() : m_node(this) {}
    ~ProximityDisplacerListener() { RemoveFromList(); }
    ProximityDisplacerListener(const ProximityDisplacerListener&) = delete;
    ProximityDisplacerListener& operator=(const ProximityDisplacerListener&) = delete;

    static qzList<ProximityDisplacerListener>& GetList();
    void AddToList();
    void RemoveFromList() { m_node.Unlink(); }
    bool IsListed() const { return m_node.list != nullptr; }

    // After a physics step: with two or more listeners, every listener recomputes its block word. With fewer
    // the words keep their values.
    static void ResolveAll();

    qzListNode<ProximityDisplacerListener> m_node;
    qzEntity* m_pOwner = nullptr;
    const int32_t* m_pOnLadder = nullptr;  // the owner's ladder byte; null: never on a ladder
    uint32_t m_blockWord = 0;
    uint8_t m_busy = 0;
    // The entity that pushes the owner away by proximity (bosses and enemies set it) and what it pushed so far.
    qzEntityRef m_source;
    float m_accumulated = 0.0f;

private:
    void ComputeBlockWord();
};
