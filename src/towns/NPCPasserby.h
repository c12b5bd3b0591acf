#pragma once
// A town walker (NPC_PASSERBY, 144): built from one row of the passer-by table, it crosses its spawner's
// rectangle, can be talked to (the row's one line), turns and runs from a player it was told to watch, and is
// removed past an open side of the rectangle or turns back at a closed one. A level may place one directly,
// naming its spawner ("RECT") and row ("ROW").
#include <cstdint>

#include "stage/LevelObject.h"
#include "towns/NPCTalkComponent.h"
#include "qzVec3.h"

class qzAnimComponent;
class NPCPasserbyRect;

class NPCPasserby : public LevelObject {
public:
    enum State : uint8_t { kState_Walk = 0, kState_Watch = 1, kState_Startled = 2, kState_RunOff = 3, kState_Blasted = 5 };
    static constexpr float kReactionReachX = 12.8f, kReactionReachY = 6.4f, kReactionTime = 0.8f;
    static constexpr int32_t kReactionPlayerState = 98;
    static constexpr float kMarkerFade = 1.6f;
    static constexpr float kStartleReach = 8.4f, kStartleHold = 0.75f, kRunFactor = -2.5f, kRunAnimScale = 3.0f;
    static constexpr float kEdgeMargin = 3.0f;
    static constexpr float kBobHeight = 0.2f;
    static constexpr int32_t kStartleEffectKind = 11;
    static constexpr const char* kVikingBank = "NPCs/spearViking.anb";

    // row < 0 and no spawner: a level-placed walker, which reads "RECT" and "ROW" from its point.
    NPCPasserby(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& facing, int32_t row,
                NPCPasserbyRect* spawner);
    ~NPCPasserby() override;

    void Update(float dt) override;

    // Null until set up.
    qzAnimComponent* GetAnim() const { return m_anim; }
    NPCTalkComponent& GetTalk() { return m_talk; }
    bool IsSetUp() const { return m_setUp != 0; }

    qzVec3 m_depthMarker;  // x of the spawner's depth marker, z its background depth; zero: none
    const char* m_rectName = nullptr;
    uint8_t m_setUp = 0;
    uint8_t m_blastAway = 0;
    int32_t m_row = -1;
    float m_collisionHalfWidth = 0.0f;
    qzVec3 m_velocity;
    NPCPasserbyRect* m_spawner = nullptr;
    float m_speedScale = 1.0f;
    uint8_t m_state = kState_Walk;
    float m_depth = 0.0f;   // the sprite's base depth
    float m_stereo = 0.0f;  // its base stereo depth
    qzVec3 m_startPosition;
    uint8_t m_spearViking = 0;
    float m_reactionTimer = 0.0f;
    float m_bobHeight = 0.0f;
    // The row's line is in the dialogue table: only then can it be talked to.
    uint8_t m_hasLine = 0;

private:
    bool Setup();
    void UpdateEdges(qzVec3& at);
    void UpdateWatch(const qzVec3& at);

    qzAnimComponent* m_anim = nullptr;
    NPCTalkComponent m_talk;
};
