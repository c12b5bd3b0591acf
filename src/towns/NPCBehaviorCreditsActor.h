#pragma once
// The ending's village actors: each stands idle until its mark, then plays its short chain once into a held
// pose as the camera passes. The scientist ("zubazCredits") charges up, or in the alchemist's campaign with his
// costume bit poses in that costume; the robed fighter ("boltCredits") throws off his robe; the young fighter
// ("kestrinCredits") takes his stance.
#include <cstdint>

#include "qzObject.h"

class NPC;
class qzAnimComponent;

class NPCBehaviorCreditsActor : public qzComponent {
public:
    enum Role : uint8_t { kRole_Scientist, kRole_Robed, kRole_Fighter };
    static constexpr float kMarks[3] = {11.5f, 12.0f, 10.5f};
    static constexpr uint32_t kCostumeBit = 0x400000u;
    static constexpr const char* kCostumeBank = "NPCs/plagueZubaz.anb";
    static constexpr float kTremble = 0.25f;
    static constexpr int32_t kChargeLoops = 8, kPoseLoops = 4;
    static constexpr int32_t kRobePiece = 26;

    NPCBehaviorCreditsActor(NPC* npc, qzAnimComponent* anim, Role role);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    NPC* m_npc;
    qzAnimComponent* m_anim;
    Role m_role;
    float m_timer = 0.0f;
    uint8_t m_costume = 0;

private:
    void Scientist();
    void Robed();
    // The chain intro -> held: the intro once, the held pose looping after it.
    void IntoHold(const char* intro, const char* held, int32_t loops);
    void ShedRobe();
};
