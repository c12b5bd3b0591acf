#pragma once
// A rectangle of a stage where a thunderstorm plays: the foreground layers go black and silhouetted objects
// turn black, and at random intervals lightning flashes the sky and flickers the scene, with thunder; the
// controllers' lights follow. Built by the object factory for LIGHTNING_AREA (126). Every live area is in one
// registry that the silhouettes walk; it exists from the first area to the last.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzList.h"
#include "qzSingleton.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;

class LightningArea;

class LightningAreaRegistry : public qzSingleton<LightningAreaRegistry> {
public:
    qzList<LightningArea> m_areas;
};

class LightningArea : public LevelObject, public StateListener {
public:
    enum State : int32_t { kLightningDark = 0, kLightningStrike = 1, kLightningWait = 2, kLightningDisabled = 3 };
    static constexpr uint32_t kLayerSlots = 8;  // the plain key and seven numbered ones
    static constexpr int32_t kThunderSound = 409;
    static constexpr float kFlickerPeriod = 0.05f;
    static constexpr float kStartFlicker = 0.01f;
    static constexpr float kLongestStrike = 0.43f;  // seconds of flicker at most
    static constexpr float kLeaveDelay = 0.4f;      // strike seconds out of view before the area rests
    static constexpr uint32_t kDarkColour = 0xff000000u;
    static constexpr uint32_t kLitColour = 0xffffffffu;
    static constexpr uint32_t kWhiteAdd = 0xffffffu;

    // size: the node's width and height in pixels.
    LightningArea(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size);
    ~LightningArea() override;

    // The registry's list; fatal when no area exists, so callers that may run without one ask HasRegistry.
    static qzList<LightningArea>& GetSingleton();
    static bool HasRegistry() { return LightningAreaRegistry::Exists(); }
    static LightningArea* GetNext(const LightningArea* area);

    // The flash look for bosses and scenes: a white sky over a black foreground (on), or the plain stage.
    void SetFlash(bool on);
    // The dark look (a plain sky over a black foreground, controllers black) or the lit one (a white sky over
    // a normal foreground, controllers white).
    void SetStormLook(bool dark);
    void RequestStrike();
    void UpdateFlicker();
    // The scenes' flicker of the level's first area: on, it flickers this frame; off, a running flicker stops
    // with the flash off. Nothing without an area.
    static void FlickerFirst(bool on);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    const int32_t* GetBlackLayers() const { return m_iBlackLayerIndex; }
    const int32_t* GetWhiteLayers() const { return m_iWhiteLayerIndex; }

    bool m_bBlackRight = false;
    bool m_bBlackLeft = false;
    bool m_bStartStrike = true;
    int32_t m_iStrikesLeft = 1;
    float m_fFlickerTimer = 0.0f;
    float m_fPhaseOffset = 0.0f;
    float m_fDarkDelay = 0.0f;
    float m_fDarkTime = 0.5f;
    float m_fStrikeTime = 1.0f;
    float m_fStrikeMin = 0.3f;
    float m_fStrikeMax = 0.7f;
    float m_fStrikeLength = 0.0f;
    bool m_bAlwaysDark = false;
    bool m_bLive = true;
    bool m_bForceFlicker = false;
    qzStateMachine m_stateMachine;
    qzBox m_box;
    int32_t m_iBlackLayerIndex[kLayerSlots];
    int32_t m_iWhiteLayerIndex[kLayerSlots];
    bool m_bDark = true;
    qzSoundEmitter m_sound;
    qzListNode<LightningArea> m_registryNode;

private:
    void ReadLayers(const char* key, int32_t* slots);
    void SetWhiteAdd(uint32_t colour);
    void SetBlackTint(uint32_t colour);
    // The camera stands on the side the node keeps dark.
    bool IsOnBlackSide() const;
    void RequestOther(int32_t state);
    void GiveStageBack();
};

// The lightning boss's charged ball: it blinks along a sine-eased flight to its end point, bursts there and
// leaves a ring of four orbiting pieces. The caller adds it to the environment's root entity.
class LightningBall : public qzEntity {
public:
    static constexpr uint32_t kObjectType = 322;
    static constexpr const char* kBank = "objects/lightningBall.anb";
    static constexpr float kFlightTime = 0.9f;
    static constexpr float kPieceSpeed = -2.25f;  // radians per second
    static constexpr int32_t kBurstSounds[2] = {684, 707};

    LightningBall(tqEnv* env, const qzVec3& start, const qzVec3& end);
    void Update(float dt) override;

    qzAnimComponent* m_anim;
    qzSoundEmitter m_sound;
    qzTween m_tween;
    qzVec3 m_start;
    qzVec3 m_end;
};

// The lightning boss's bolt: a warning plays four times, then the bolt strikes with a camera shake and goes.
// Hits on it change nothing. The caller adds it to the environment's root entity.
class LightningBolt : public qzEntity, public CombatListener {
public:
    static constexpr const char* kBank = "enemies/boltLightningBolt.anb";
    static constexpr int32_t kWarningSound = 686;
    static constexpr int32_t kStrikeSound = 121;
    static constexpr float kShakeIntensity = 6.0f;
    static constexpr float kShakeTime = 0.2333f;

    LightningBolt(tqEnv* env, const qzVec3& position);
    ~LightningBolt() override;
    void Update(float dt) override;

    qzAnimComponent* m_anim;
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
};
