#pragma once
// Built by the object factory for LAYER_LAUNCHER (163): one tile taken out of a tile layer that turns into a
// projectile. After a delay, or once a hero comes within range across, it shakes and flies straight at a hero,
// hurting what it touches, and bursts into a puff when it hits something, is destroyed or leaves the view.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/TileQuad.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class LayerLauncher : public LevelObject, public StateListener, public PhysicsContactListener, public CombatListener {
public:
    enum State : int32_t { kState_Waiting = 0, kState_Shaking = 1, kState_Flying = 2, kState_Bursting = 3, kState_Gone = 4 };
    static constexpr float kTileHalf = 0.8f;
    static constexpr float kTileSize = 1.6f;  // "DISTANCE" counts tiles
    static constexpr float kDefaultDelay = 1.0f;
    static constexpr float kShakeIntensity = 2.0f;
    static constexpr float kShakeTime = 0.5f;
    static constexpr float kSpeed = 20.0f;
    static constexpr float kContactGrace = 0.1f;  // contacts this early in the flight are ignored
    static constexpr float kMass = 1000.0f;
    static constexpr uint32_t kHitResponse = 0x45;
    static constexpr int32_t kShakeSound = 146;
    static constexpr int32_t kLaunchSound = 380;
    static constexpr float kBehindRoomDepth = 100.0f;  // drawn behind the room while it is not a step

    LayerLauncher(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~LayerLauncher() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // PhysicsContactListener.
    void OnContactBegin(const qzContactInfo& info) override;
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo&) override { return kHitResponse; }
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    float GetStateTime() const { return m_stateMachine.GetStateTime(); }
    const TileQuad& GetQuad() const { return m_quad; }
    qzPhysicsComponent* GetBody() const { return m_body; }
    const CombatCore& GetCombat() const { return m_combat; }

    float m_range = 0.0f;
    float m_delay = kDefaultDelay;
    bool m_elevatorBlock = false;
    bool m_followRoom = false;  // the tower stage's rising room holds and hides the block
    bool m_passThrough = false;
    int32_t m_layer = -1;

private:
    void Burst();
    void PlaceBoxes();
    // Answers the quad's depth offset for this frame.
    float FollowRoom();

    qzCameraShake m_shake;
    CombatCore m_combat{this};
    qzStateMachine m_stateMachine;
    TileQuad m_quad;
    qzSoundEmitter m_sound;
    qzPhysicsComponent* m_body = nullptr;
    float m_baseDepth = 0.0f;
};
