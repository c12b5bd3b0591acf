#pragma once
// The farmer who watches the heroes dig his piles ("killDigPile"): he watches a pile once it has been dug into,
// and decides once per visit between watching and celebrating. His spawn point remembers the verdict, so he
// says the same after a respawn; with every pile of the stage used up (or none at all) he celebrates at once.
#include <cstdint>

#include "qzObject.h"

class NPC;
class NPCTalkComponent;
class qzSpawnPoint;

class NPCBehaviorKillDigPile : public qzComponent {
public:
    static constexpr uint32_t kWatchedType = 13;  // DIG_PILE
    static constexpr float kMemoWatching = 10.0f, kMemoCelebrating = 11.0f;
    static constexpr const char* kWatchingLine = "NPC_hedgeFarmer_04";
    static constexpr const char* kCelebratingLine = "NPC_hedgeFarmer_03";
    static constexpr uint32_t kMaxPiles = 4;

    NPCBehaviorKillDigPile(NPC* npc, NPCTalkComponent* talk, qzSpawnPoint* point)
        : m_npc(npc), m_talk(talk), m_spawnPoint(point) {}

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    qzSpawnPoint* m_spawnPoint;
    uint8_t m_done = 0;

private:
    void Settle(const char* line, const char* sequence, float speed, float memo);
    bool AllPilesUsed() const;
};
