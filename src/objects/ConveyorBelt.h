#pragma once
// A static strip that pushes what rests on its top sideways at 1.72 units/s per unit of speed, drawn as a row of
// belt pieces. A valve named by "VALVE" runs it backwards while it turns; a water belt makes heroes splash.
// Built by the object factory for CONVEYOR_BELT (113) with the node's rectangle size in pixels.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"

class b2Fixture;

class ConveyorBelt : public LevelObject, public PhysicsContactListener {
public:
    static constexpr const char* kBank = "objects/conveyorBelt.anb";
    static constexpr float kPushPerSpeed = 1.72f;  // units per second at speed 1
    static constexpr float kPieceWidth = 1.6f;
    static constexpr float kPieceDepth = -0.4f;
    static constexpr uint32_t kCategory = 1;
    static constexpr uint32_t kNoClimbCategory = 0x10000;
    // Touching only: what rests on the belt is pushed by the belt, never by the contact's solve.
    static constexpr uint32_t kContactFlags = 4;
    // The piece sequences by set (pushing left, pushing right) and place (left end, middle, right end).
    static constexpr const char* kPieces[2][3] = {{"leftLeft", "leftMid", "leftRight"},
                                                  {"rightLeft", "rightMid", "rightRight"}};

    // One piece a 16-pixel step: a belt of 16384 pixels, 41 screens, is far wider than any stage needs.
    static constexpr uint32_t kMaxPieces = 1024;

    // A node whose size gives more pieces than kMaxPieces (or is not a number) is refused, and logged naming it:
    // the factory builds nothing for it.
    static bool AcceptsSize(const qzSpawnPoint* spawnPoint, const qzVec3& size);
    ConveyorBelt(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size);

    void Update(float dt) override;
    // PhysicsContactListener.
    void OnContactBegin(const qzContactInfo& info) override;

    // Signed horizontal push of the belt as it runs now.
    float GetPushSpeed() const { return m_speed * kPushPerSpeed * (m_left ? -1.0f : 1.0f); }

    qzPhysicsComponent* m_physics = nullptr;
    b2Fixture* m_fixture = nullptr;
    bool m_baseLeft = false;  // "direction" "left"
    bool m_left = false;      // pushing towards -x now
    bool m_water = false;
    float m_speed = 1.0f;
    qzEntityRef m_valve;
    const char* m_valveName = nullptr;  // the node's text
    bool m_labStage = false;            // built in the alchemy lab
    qzVec3 m_halfExtents;
    int32_t m_waterStop = 0;  // tiles, signed

private:
    void BuildPieces(qzSpawnPoint* spawnPoint);
    void BuildBody(uint32_t category);
    void SwitchPieces();
    bool HooksLabObject(qzEntity* owner);
};
