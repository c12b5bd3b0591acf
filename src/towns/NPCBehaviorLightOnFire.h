#pragma once
// The fire statue's behaviour, owned by its town character ("lightOnFire"). It waits (0) until a lantern's
// falling fire lands: a catch lights it (1), it burns (2) and stands burnt (3), a step further up its colours
// (red, purple, green, silver, then a dragon) kept in the save's tower flags; a miss makes it flinch (4).
// Other objects find it on the character by its type id and ask for states 1 and 4. The spawn point's first
// kept value marks a statue lit in an earlier visit of the level.
#include <cstdint>

#include "towns/NPCStateBehavior.h"

class NPCBehaviorLightOnFire : public NPCStateBehavior {
public:
    enum State : int32_t { kState_Waiting = 0, kState_Lit = 1, kState_Burning = 2, kState_Burnt = 3, kState_Missed = 4 };
    // The colour bits of the save's tower flags, lowest first.
    enum : uint32_t {
        kRed = 0x20000,
        kPurple = 0x40000,
        kGreen = 0x80000,
        kSilver = 0x100000,
        kDragon = 0x200000,
    };
    static constexpr const char* kDragonBank = "NPCs/ironOstrelDragon.anb";

    // talk may be null. The caller adds the behaviour to the character as owned.
    NPCBehaviorLightOnFire(NPC* npc, NPCTalkComponent* talk);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The line the character says next (its talk override key).
    void SetPendingLine(const char* key);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    uint8_t m_burnt = 0;  // lit in an earlier visit
    float m_stopFacing = 0.0f;
    uint8_t m_stopAtSpawn = 1;
    int32_t m_updatesInState = 0;
    int32_t m_palette = -1;  // the palette the colour asked for; -1 unchanged
    float m_flash = 0.0f;

private:
    void ApplyColour(uint32_t flags, bool burnt);
    void Upgrade();
    void SetPalette(int32_t index);
    void SetFlash(float amount);
};
