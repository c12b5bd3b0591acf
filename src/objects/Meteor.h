#pragma once
// The rival armoured boss's falling rock. It streaks in diagonally from above and behind the view, lands with a
// shake, a screen flash and a sound, and then either shatters at once into flung chunks, or stands as a glowing
// meteorite that bursts 1.3 s after a killing hit: six chunks shake around it and are hurled sideways in an
// explosion. Only the boss builds it (METEOR_PROJECTILE, 155).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "combat/ScreenFlash.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class Meteor : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t {
        kState_Falling = 0,
        kState_Landed = 1,
        kState_Shattered = 2,
        kState_Meteorite = 3,
        kState_Burst = 4,
    };
    static constexpr const char* kBank = "objects/meteor.anb";
    static constexpr const char* kMeteoriteBank = "objects/meteorite.anb";
    static constexpr uint32_t kObjectType = OBJECTTYPE_METEOR_PROJECTILE;
    static constexpr uint32_t kChunkCount = 6;
    static constexpr int32_t kSoundLand = 107, kSoundWarn = 352, kSoundBurst1 = 105, kSoundBurst2 = 200;
    static constexpr float kSpeed = 38.0f;
    static constexpr float kStartBehind = 18.0f, kStartAbove = 1.2f;
    static constexpr float kSolidAfter = 0.4f;  // it passes through the world until then
    static constexpr uint32_t kWorldMask = 0x82c7;
    static constexpr float kShake = 12.0f, kShakeTime = 0.6f, kFlashTime = 0.5f;
    static constexpr float kGlowStep = 1.0f / 6.0f;
    static constexpr float kShakeFrom = 0.7f, kBurstAt = 1.3f;

    Meteor(tqEnv* env, const qzVec3& position, const qzVec3& direction, bool becomesMeteorite);
    ~Meteor() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    // Fills the empty chunk slots; flung chunks are thrown at once and leave their slots.
    static void SpawnChunks(Meteor* meteor, bool flung);
    // The boss's order: the held chunks go, and a fresh flung set is thrown.
    static void FlingChunks(Meteor* meteor);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzPhysicsCharacter* GetBody() const { return m_physics; }
    qzEntity* GetChunk(uint32_t slot) const { return m_chunks[slot].Get(); }

    ScreenFlash m_flash;
    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_physics = nullptr;
    float m_glowTimer = 0.0f;
    uint8_t m_glowIndex = 0;
    bool m_becomesMeteorite;
    // Chunks remove themselves (their lifetime, a hit): held weakly, a slot empties when its chunk goes.
    qzEntityRef m_chunks[kChunkCount];
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    qzStateMachine m_stateMachine;

private:
    void LandingEffects();
    void UpdateMeteorite();
    void UpdateBurst();
    bool m_flashAdded = false;
};
