#pragma once
// The pupil in the hedge maze ("HedgeScientist"): calm until one of the maze's exploding barrels goes off, then
// he panics, shaking and flipping about, and ends sad; a hero who came by catapult finds him sad already. His
// spot's state mark keeps the scene over respawns. Once the view has gone below him he walls off the room's
// right side, and heroes down in the maze to his right are drawn behind its back layer.
#include <cstdint>

#include "qzEntity.h"
#include "qzObject.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class qzPhysicsComponent;
class tqEnv;

class NPCBehaviorHedgeScientist : public qzComponent {
public:
    enum Scene : int32_t { kScene_Calm = 0, kScene_Panic = 1, kScene_Sad = 2, kScene_Flown = 3 };
    static constexpr int32_t kMaxBarrels = 20;
    static constexpr const char* kPanicLine = "NPC_hedgePupil_02";
    static constexpr const char* kFlownLine = "NPC_hedgePupil_03";
    static constexpr const char* kBackLayer = "PF_BG";
    static constexpr float kPanicFaceLeft = 1.75f, kPanicEnd = 2.4f;
    static constexpr float kJitterMin = 0.1f, kJitterMax = 0.2f, kFlipMin = 0.15f, kFlipMax = 0.3f;
    static constexpr float kJitterX = 0.5f, kJitterY = 0.2f;
    static constexpr float kWallLift = 11.2f, kWallWidth = 4.8f, kWallHeight = 2000.0f;
    static constexpr float kBelowForBounds = 2.4f, kBelowForLayer = 1.6f;

    NPCBehaviorHedgeScientist(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim);
    ~NPCBehaviorHedgeScientist() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    // Player 0 drawn behind the back layer while he is down in the maze to the pupil's right.
    void SetPlayerBehindLayer(bool behind);

    qzPhysicsComponent* m_wall = nullptr;
    uint8_t m_wallAdded = 0;
    float m_flipTimer = 0.0f, m_panicTimer = 0.0f, m_jitterTimer = 0.0f;
    qzVec3 m_baseOffset;
    int32_t m_scene = kScene_Calm;
    int32_t m_barrelCount = 0;
    qzEntityRef m_barrels[kMaxBarrels];  // weak: a barrel that blows up goes
    uint8_t m_barrelsScanned = 0;
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzAnimComponent* m_anim;

private:
    void ScanBarrels();
    void Play(const char* sequence) const;
    void SetMark(float mark) const;
    void AddWall();
};
