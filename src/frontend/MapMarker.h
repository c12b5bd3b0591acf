#pragma once
// What walks on the level map: a hero marker (one per player) or, as MapEncounterMarker, a wandering
// encounter. Each takes part in the reveal sequence: a hidden marker appears, a shown one plays its arrival.
#include <cstdint>

#include "frontend/MapSequence.h"
#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;
class qzSoundEmitter;
class qzTexture;

class MapMarker : public qzEntity, public StateListener, public MapSequence {
public:
    enum State : int32_t {
        kStanding = 0,
        kWalking = 1,
        kBump = 2,
        kNextHop = 3,  // encounter markers
        kArrival = 4,
        kSurprised = 5,
        kShaking = 6,
        kVanishing = 7,  // encounter markers
        kHidden = 8,
        kAppearing = 9,
        kHopping = 10,
    };
    static constexpr float kBumpTime = 0.15f;
    static constexpr float kBumpSize = 0.3f;
    static constexpr float kShakeTime = 1.5f;
    static constexpr float kShake = 0.25f;
    static constexpr float kAppearTime = 0.4f;
    static constexpr float kAppearBlink = 0.05f;
    static constexpr float kHopRate = 4.0f;  // hops per second, in units of pi
    static constexpr float kHopHeight = 0.5f;
    static constexpr int32_t kWalkSound = 254;
    static constexpr int32_t kWalkAfterShakeSound = 306;
    static constexpr int32_t kBumpSound = 253;

    // A hero's marker, as the map and the death tally draw it for player `index` of character `type` wearing
    // `armour`: the character's marker bank after the body swap, its base palette, the palette the hero is drawn
    // with (null without the palette manager) and the colour the controller lights take.
    struct HeroLook {
        const char* bank;
        qzTexture* basePalette;
        qzTexture* palette;
        uint32_t lightColour;
    };
    static HeroLook GetHeroLook(uint32_t index, int32_t type, uint32_t armour);

    // palette may be null (no palette). Draws in pass at depth.
    MapMarker(qzEnv* env, const char* bank, const char* sequence, qzTexture* palette, qzRenderPass* pass, float depth);
    ~MapMarker() override;

    void Update(float dt) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void Start() override;
    bool IsBusy() override;
    qzVec3 GetFocusPosition() override { return GetPosition(); }

    void SetWalkTarget(float x, float y, float z);
    // Ignored while a bump runs.
    void Bump(const qzVec3& direction);
    void NotifyTouched();
    bool IsWalking() const;
    // The other hero markers, started a moment into this one's arrival; set by the screen.
    void (*m_startOthers)(void* context) = nullptr;
    void* m_startOthersContext = nullptr;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Requests the state unless the marker is in it or has already asked for it.
    void RequestState(int32_t state);

    qzAnimComponent* m_anim;
    qzSoundEmitter* m_emitter;
    qzStateMachine m_stateMachine;
    qzVec3 m_walkTarget{0.0f, 0.0f, 0.0f};
    qzVec3 m_bumpDirection{0.0f, 0.0f, 0.0f};

protected:
    // One step toward the walk target at this speed; true on arrival (the marker then stands on it).
    bool StepToward(float speedX, float speedY, float dt);
    void SetSpriteOffset(float x, float y);
    // Sprite offset y of a hop at time t.
    static float HopHeight(float t);
    float Dt() const { return m_stateMachine.m_lastDt; }
    float StateTime() const { return m_stateMachine.GetStateTime(); }
};
