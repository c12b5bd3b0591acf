#pragma once
// The museum guard ("museumGuard") keeps the trap door: paid through his talk (dialogue bit 11) it slides up,
// a player passing in slams it shut behind the party and marks the spawn point, and once the museum is cleared
// (progress bit 22) it stays open, the guard thanks the party with money and an achievement.
#include <cstdint>

#include "qzObject.h"
#include "towns/TrapDoor.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzSpawnPoint;
class tqEnv;

class NPCBehaviorMuseumGuard : public qzComponent {
public:
    static constexpr float kCloseBeyond = 19.2f;  // past spawn x: the door shuts behind the party
    static constexpr float kWalkInside = 16.0f;   // left of spawn x while closing: walked in
    static constexpr float kRespawnDrop = 1.4f;
    static constexpr float kThanksDelay = 0.8f;
    static constexpr float kAchievementDelay = 1.0f;
    static constexpr uint32_t kAchievement = 9;
    static constexpr uint32_t kPaidBit = 1u << 11;
    static constexpr uint32_t kClearedBit = 1u << 22;
    static constexpr const char* kThanksLine = "NPC_museumGuard_05";

    NPCBehaviorMuseumGuard(NPC* npc, NPCTalkComponent* talk, qzSpawnPoint* spawnPoint);
    ~NPCBehaviorMuseumGuard() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The spawn point's memo that the door has shut behind the party (kept across visits).
    float RevisitMark() const;

    float m_thanksTimer = 0.0f;
    uint8_t m_waitingForThanks = 0;
    uint8_t m_museumWasOpen = 0;
    TrapDoor m_door;
    uint8_t m_paidSeen = 0;
    float m_achievementTimer = 0.0f;

private:
    void StartMusic(int32_t id) const;
    void Shake() const;
    void Sound(int32_t id) const;
    float SpawnX() const;

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzSpawnPoint* m_spawnPoint;
};
