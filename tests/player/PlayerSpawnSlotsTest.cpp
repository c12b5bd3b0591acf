/*
 * Checks how a player's record of spawned objects fills and empties its slots. The slots hold
 * references and do not own anything: the tests delete the entities themselves, and a slot empties
 * when its entity dies. A full slot keeps what it has and ignores the newcomer.
 */
#include "player/PlayerSpawnSlots.h"

#include <gtest/gtest.h>

#include "qzStateMachine.h"

namespace {
qzEntity* NewEntity() { return new qzEntity(nullptr, nullptr); }
}  // namespace

TEST(PlayerSpawnSlotsTest, GroupsCapTheirObjectsAndFreeSlotsWhenObjectsDie) {
    PlayerSpawnSlots slots;
    qzEntity* first = NewEntity();
    qzEntity* second = NewEntity();
    qzEntity* third = NewEntity();
    EXPECT_TRUE(slots.HasFreeSlotA());
    slots.AttachToSlotA(first);
    slots.AttachToSlotA(second);
    EXPECT_FALSE(slots.HasFreeSlotA());
    slots.AttachToSlotA(third);
    EXPECT_EQ(slots.m_slotA[0].Get(), first);
    EXPECT_EQ(slots.m_slotA[1].Get(), second);
    EXPECT_TRUE(third->m_refs.IsEmpty()) << "a third object stays untracked";

    delete first;
    // Entry 0 is free again while entry 1 still holds the second object, so the next attach fills
    // the gap.
    EXPECT_TRUE(slots.HasFreeSlotA()) << "the slot freed itself, with no call on the record";
    slots.AttachToSlotA(third);
    EXPECT_EQ(slots.m_slotA[0].Get(), third);
    EXPECT_TRUE(slots.HasFreeSlotB()) << "groups are apart";
    EXPECT_FALSE(slots.IsAnySlotBUsed());
    slots.AttachToSlotB(second);
    EXPECT_TRUE(slots.IsAnySlotBUsed());
    // This entity sits in both groups at once, so its death has to clear a slot in each.
    delete second;
    delete third;
    EXPECT_TRUE(slots.HasFreeSlotA());
}

TEST(PlayerSpawnSlotsTest, SingleSlotsKeepTheirFirstObject) {
    PlayerSpawnSlots slots;
    qzEntity* held = NewEntity();
    qzEntity* other = NewEntity();
    slots.SetHeldIfEmpty(held);
    slots.SetHeldIfEmpty(other);
    EXPECT_EQ(slots.GetHeld(), held);
    // The object refused by the first slot is accepted by the second, as the two are independent.
    slots.SetHeld2IfEmpty(other);
    EXPECT_EQ(slots.GetHeld2(), other);
    delete held;
    EXPECT_EQ(slots.GetHeld(), nullptr);
    delete other;
}

TEST(PlayerSpawnSlotsTest, ReleaseSummonAsksItToLeaveOnce) {
    PlayerSpawnSlots slots;
    slots.ReleaseSummon();  // nothing to release

    qzEntity summon(nullptr, nullptr);
    qzStateMachine machine;
    summon.AddComponent(&machine, false);
    slots.SetSummonIfEmpty(&summon);
    slots.ReleaseSummon();
    EXPECT_EQ(slots.GetSummon(), nullptr);
    EXPECT_EQ(machine.m_requestPending, 1);
    EXPECT_EQ(machine.m_requestedState, PlayerSpawnSlots::kSummonReleaseState);

    // The machine is now put into the release state by hand, so that a repeated request would show
    // up in the cleared flag.
    machine.m_requestPending = 0;
    machine.m_state = PlayerSpawnSlots::kSummonReleaseState;
    slots.SetSummonIfEmpty(&summon);
    slots.ReleaseSummon();
    EXPECT_EQ(machine.m_requestPending, 0) << "already leaving: only the slot is emptied";
    EXPECT_EQ(slots.GetSummon(), nullptr);
    EXPECT_TRUE(summon.m_refs.IsEmpty());
    // The machine is declared after the entity and so is destroyed first; it has to be detached
    // before that.
    summon.RemoveComponent(&machine);
}
