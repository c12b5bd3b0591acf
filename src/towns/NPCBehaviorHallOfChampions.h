#pragma once
// The Hall of Champions guard ("museumGuardPlague"): springs the trap door behind player 0, runs the timed ghost
// hunt's clock, hands out the result talks with the best time, money, an achievement and a song scroll, and rolls
// the slot back when the last visit's stage is left. Its progress is the session's hall counter:
// 0 first visit (door up), 1 sprung on a first run, 2 back from the first hunt, 3 talked, 4 re-armed by the
// paid talk, 5 sprung on a later run, 7 (any other) back from a later hunt, 8 the last visit.
#include <cstdint>

#include "save/SaveData.h"
#include "towns/TrapDoor.h"
#include "qzObject.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class tqEnv;

class NPCBehaviorHallOfChampions : public qzComponent {
public:
    static constexpr float kClockLimit = 210.0f;
    static constexpr float kCarryFrom = 8.0f;   // past spawn x: player 0 walks on by itself
    static constexpr float kSpringAt = 12.8f;   // past spawn x: the door drops behind player 0
    static constexpr uint32_t kOpenBit = 0x400000u;
    static constexpr uint32_t kAchievementFast = 49;
    static constexpr int32_t kBestTimeStat = 6;
    static constexpr int32_t kSongScrollItem = 29;
    static constexpr const char* kIdleLine = "HallOfChamps_05_02";

    NPCBehaviorHallOfChampions(NPC* npc, NPCTalkComponent* talk);
    ~NPCBehaviorHallOfChampions() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    uint8_t m_sprung = 0;
    uint8_t m_clockRunning = 0;
    uint8_t m_cinematicTalk = 0;
    uint8_t m_doorRaised = 0;
    uint8_t m_songReward = 0;
    SaveSlotRecord m_snapshot;
    TrapDoor m_door;

private:
    void StartCinematicTalk(int32_t counter);
    void Sound(int32_t id) const;
    void Shake() const;
    float SpawnX() const;

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
};
