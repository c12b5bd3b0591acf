#pragma once
// Caps how many of its own objects a hero keeps alive: weak references grouped by kind. A hero spawns an object
// of a kind only after the group's free test and then puts it into the group; a slot frees itself when its
// object is destroyed.
#include <cstddef>
#include <cstdint>

#include "qzEntity.h"

class PlayerSpawnSlots {
public:
    static constexpr int32_t kSummonReleaseState = 5;

    PlayerSpawnSlots() { Init(); }
    PlayerSpawnSlots(const PlayerSpawnSlots&) = delete;
    PlayerSpawnSlots& operator=(const PlayerSpawnSlots&) = delete;

    // Every slot empty.
    void Init();

    bool HasFreeSlotA() const { return HasFree(m_slotA); }
    bool HasFreeSlotB() const { return HasFree(m_slotB); }
    bool HasFreeSlotD() const { return HasFree(m_slotD); }
    bool IsAnySlotBUsed() const { return !IsEmpty(m_slotB[0]) || !IsEmpty(m_slotB[1]); }

    // The first free slot of the group takes the entity; nothing when all are taken.
    void AttachToSlotA(qzEntity* entity) { AttachToFirstFree(m_slotA, entity); }
    void AttachToSlotB(qzEntity* entity) { AttachToFirstFree(m_slotB, entity); }
    void AttachToSlotC(qzEntity* entity) { AttachToFirstFree(m_slotC, entity); }
    void AttachToSlotD(qzEntity* entity) { AttachToFirstFree(m_slotD, entity); }
    void AttachToSlotE(qzEntity* entity) { AttachToFirstFree(m_slotE, entity); }
    void AttachToSlotF(qzEntity* entity) { AttachToFirstFree(m_slotF, entity); }
    void AttachToSlotG(qzEntity* entity) { AttachToFirstFree(m_slotG, entity); }
    void AttachToSlotH(qzEntity* entity) { AttachToFirstFree(m_slotH, entity); }
    void AttachToSlotI(qzEntity* entity) { AttachToFirstFree(m_slotI, entity); }
    void AttachToSlotJ(qzEntity* entity) { AttachToFirstFree(m_slotJ, entity); }
    void AttachToSlotK(qzEntity* entity) { AttachToFirstFree(m_slotK, entity); }

    // The single slot takes the entity only while it is empty.
    void SetHeldIfEmpty(qzEntity* entity) { SetIfEmpty(m_held, entity); }
    void SetHeld2IfEmpty(qzEntity* entity) { SetIfEmpty(m_held2, entity); }
    void SetSummonIfEmpty(qzEntity* entity) { SetIfEmpty(m_summon, entity); }
    // Asks a summon to leave (its state 5, unless it is there already) and empties the slot.
    void ReleaseSummon();

    qzEntity* GetHeld() const { return m_held.Get(); }
    qzEntity* GetHeld2() const { return m_held2.Get(); }
    qzEntity* GetSummon() const { return m_summon.Get(); }

    // In record order.
    qzEntityRef m_slotA[2];
    qzEntityRef m_slotB[2];
    qzEntityRef m_slotF[2];
    qzEntityRef m_slotG[2];
    qzEntityRef m_held;
    qzEntityRef m_held2;
    qzEntityRef m_slotE[2];
    qzEntityRef m_slotH[2];
    qzEntityRef m_slotC[4];
    qzEntityRef m_summon;
    qzEntityRef m_slotI[2];
    qzEntityRef m_slotD[3];
    qzEntityRef m_slotJ[2];
    qzEntityRef m_slotK[2];

private:
    static bool IsEmpty(const qzEntityRef& slot) { return slot.Get() == nullptr; }
    // A null entity empties the slot.
    static void Take(qzEntityRef& slot, qzEntity* entity) { qzEntityRef::Set(&slot, entity); }
    static void SetIfEmpty(qzEntityRef& slot, qzEntity* entity) {
        if (IsEmpty(slot)) Take(slot, entity);
    }
    template <size_t N>
    static bool HasFree(const qzEntityRef (&group)[N]) {
        for (const qzEntityRef& slot : group) {
            if (IsEmpty(slot)) return true;
        }
        return false;
    }
    template <size_t N>
    static void AttachToFirstFree(qzEntityRef (&group)[N], qzEntity* entity) {
        for (qzEntityRef& slot : group) {
            if (IsEmpty(slot)) {
                Take(slot, entity);
                return;
            }
        }
    }
};
