#pragma once
// Built by the object factory for NPC (90). The scenes find a town character by its spawn name, signal it and
// send it walking off; its own behaviour comes with the towns.
#include <cstdint>

#include "stage/LevelObject.h"

class qzAnimComponent;

class NPC : public LevelObject {
public:
    static constexpr const char* kNameProperty = "npcName";
    static constexpr int32_t kSignal_Celebrate = 2;
    static constexpr float kWalkOffFactor = 3.75f;

    static constexpr const char* kAnimProperty = "animResource";
    static constexpr const char* kSequenceProperty = "animSequence";

    // A level character: its look is the bank its node names ("animResource"), playing "animSequence" looping.
    NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex,
        int32_t value0);
    // A character built by a scene without a level node: its look comes from the bank.
    NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0,
        const char* bankPath);

    void Update(float dt) override;

    // The name equals the spawn property "npcName".
    bool IsNamed(const char* name) const;
    // The cinema signal: kind 2 plays "celebrate" looping when the bank has it.
    void Signal(int32_t kind);
    // Walks off with the walk sequence at 3.75 x speed towards the sign of dirX, facing that way, never culled.
    void WalkOff(float dirX, float dirY, float dirZ, float speed);
    // Shows or hides the character (its sprite, when it has one).
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }

    bool IsWalkingOff() const { return m_walkOffSpeed != 0.0f; }
    float GetWalkOffSpeed() const { return m_walkOffSpeed; }

    int32_t m_value0;
    qzAnimComponent* m_sprite = nullptr;
    const char* m_idleSequence = "idle";
    const char* m_walkSequence = "walk";

protected:
    // A named character class built by the object factory: the class name tells it apart.
    NPC(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
        int32_t layerIndex)
        : LevelObject(className, env, spawnPoint, position, scale, 0.0f, layerIndex), m_value0(0) {}

private:
    void AddSprite(const char* bankPath);

    bool m_visible = true;
    float m_walkOffSpeed = 0.0f;  // units a second along x, signed
};
