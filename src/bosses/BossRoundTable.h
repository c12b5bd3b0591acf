#pragma once
// Built by the object factory for BOSS_ROUND_TABLE (130): the round-table encounter. While it lives it is
// s_instance and holds every enemy still (s_enemyFreeze); bosses built beside it take their guest look
// (Enemy::IsFrozen). Its guests' states 5, 6 and 8 are requested by the encounter's scenes.
#include <cstdint>

#include "stage/LevelObject.h"

class Enemy;
class NPCTalkComponent;
class qzAnimComponent;

class BossRoundTable : public LevelObject {
public:
    BossRoundTable(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~BossRoundTable() override;

    // A beaten guest stands up from the table (its eating look, when it has one, plays "idleStanding") and, the
    // first time, becomes a character to talk to with the line key; returns the guest's talk component.
    static NPCTalkComponent* StandGuestUp(Enemy* guest, qzAnimComponent* eatingAnim, NPCTalkComponent* talk,
                                          float halfWidth, const char* key);
    // A beaten boss waits for the heroes' victory poses (while celebrate holds) and after 9 s asks for tableEnd as
    // a guest, else for stageEnd.
    static void AwaitVictory(Enemy* boss, bool celebrate, int32_t tableEnd, int32_t stageEnd);
    // What a beaten guest's body still meets: the stage's hard collision, so that it stays on the floor while
    // nothing else touches it.
    static constexpr uint32_t kGuestFloorMask = 0x1;
    // A beaten guest's body moves again as it is flung (the end pose took it out of the character update) and
    // meets only the floor, so the fling comes down on the stage.
    static void ReleaseFlungGuest(Enemy* guest);
    // A guest flung from the table: rising, it asks for next once it stops; falling, it lands with a thud and asks
    // for next.
    static void UpdateFlungGuest(Enemy* boss, bool falling, int32_t next);

    static BossRoundTable* s_instance;
};
