#pragma once
// The alchemist campaign's essence orb: drawn out of a defeated boss, bottled in the lab's essence machine,
// orbiting in the enchantress fights and shown as the serum flask. A display object without collision or
// combat; its owners request its states by number and it moves itself on only along fixed chains, so the
// state numbers are its interface.
#include <cstdint>

#include "tables/ObjectType.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzSoundEventHandle.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzShapeDraw;
class BossDeathFlash;
class Player;

class PlagueEssence : public qzEntity, public StateListener {
public:
    // The boss-defeat chain's flight to the hero: the dying boss's delay is over once the orb is here.
    static constexpr int32_t kStateDelayOver = 6;
    static constexpr int32_t kStateCount = 40;
    static constexpr int32_t kSlotCount = 8;
    static constexpr int32_t kBurstCount = 8;
    static constexpr float kReleaseTime = 0.75f;
    static constexpr float kFlashFirst = 0.025f;
    static constexpr int32_t kFlashToggles = 8;  // expiries that toggle the boss flash are those below this count
    static constexpr float kCycleInterval = 0.2f;
    static constexpr const char* kBank = "objects/bossEssence.anb";
    static constexpr const char* kSerumBank = "objects/serumSupernus.anb";
    static constexpr const char* kBottleBank = "objects/bottledFlame.anb";
    static constexpr const char* kTrailBank = "effects/underWaterTrails.anb";
    static constexpr const char* kAbsorbBank = "levels/tilesets/only_village/animatedTiles/bossEssenceAbsorption.anb";
    static constexpr const char* kExpelBank = "levels/tilesets/only_village/animatedTiles/bossEssenceExpel.anb";

    // How a state moves on by itself.
    enum class Exit : uint8_t { kOwner, kAfter, kTween, kFlight, kCustom };
    enum RowFlags : uint8_t { kSparks = 1, kHover = 2, kHoverDepth = 4, kColourCycle = 8 };
    struct StateRow {
        Exit exit;
        int8_t next;
        float seconds;  // kAfter: time in the state
        uint8_t flags;
        float hoverDepth;  // with kHoverDepth: the z the bob runs at
    };
    static const StateRow kStates[kStateCount];

    PlagueEssence(qzEnv* env, const qzVec3& position, qzEntity* source, uint32_t sourceType);
    ~PlagueEssence() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // The usual protocol: no request for the state the orb is already in.
    void RequestState(int32_t state) {
        if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
    }
    int32_t GetState() const { return m_stateMachine.GetState(); }
    // The orb whose ring phase this one copies (states 14, 16 and 17); null for none or once it is gone.
    void SetRingLeader(PlagueEssence* leader) { qzEntityRef::Set(&m_ringLeader, leader); }
    PlagueEssence* GetRingLeader() const { return static_cast<PlagueEssence*>(m_ringLeader.Get()); }
    void BecomeSerum(bool purified);
    void CycleSerumColour();
    void ApplyEssencePalette();
    void ApplyBottlePalette();

    static uint32_t EssenceColour(uint32_t type);
    static int32_t EssencePalette(uint32_t type);
    static int32_t BottlePalette(uint32_t type);
    static int32_t EssenceSlotIndex(uint32_t type);
    // Where the bottled essences pour into the lab's machine.
    qzVec3 EssenceMachinePoint() const;
    // A bottle of the lab's display; layer < 0 adds no layer offset.
    qzVec3 EssenceSlotPoint(uint32_t type, int32_t layer) const;

    uint8_t m_joinRing = 0;
    float m_slotCount = 8.0f;
    float m_speed = 1.0f;
    float m_bobOffset = 0.0f;
    int32_t m_followLayer = 0;
    uint8_t m_waitAtEntrance = 0;
    uint8_t m_released = 0;
    float m_sparkTimer = 0.0f;
    qzAnimComponent* m_burstSprites[kBurstCount] = {};
    qzVec3 m_burstVelocity[kBurstCount];
    BossDeathFlash* m_bossFlash = nullptr;
    qzEntityRef m_bossFlashOwner;  // the flash lives as long as its boss
    float m_flashInterval = kFlashFirst;
    float m_flashTimer = kFlashFirst;
    int32_t m_flashCount = 0;
    uint8_t m_flashOn = 0;  // the boss flash's state as this orb last set it
    qzShapeDraw* m_overlay = nullptr;
    uint32_t m_sourceType;
    float m_releaseTimer = 0.0f;  // seconds
    qzEntityRef m_source;         // may go before the orb: read only while set
    uint8_t m_randomDrift = 0;
    float m_openTime = 0.0f;
    float m_openTimer = 0.0f;
    float m_closeTimer = 0.0f;
    float m_closeTime = 0.0f;
    qzEntityRef m_ringLeader;  // may go before the orb: read through GetRingLeader
    float m_ringPhase = 0.0f;
    int32_t m_ringSlot = 0;
    uint8_t m_bobUp = 0;
    qzSoundEmitter m_sound;
    qzAnimComponent* m_sprite = nullptr;
    qzAnimComponent* m_trail = nullptr;
    qzSoundEventHandle m_absorbSound;
    qzStateMachine m_stateMachine;
    qzTween m_tween;
    qzTween m_tweenXZ;
    qzTween m_tweenY;
    qzVec3 m_from;
    qzVec3 m_to;
    qzVec3 m_base;
    float m_orbitTime = 0.0f;
    float m_orbitRamp = 0.0f;
    float m_spin = 0.0f;
    float m_spinMax = 0.0f;
    float m_spinAccel = 0.0f;
    float m_radius = 0.0f;
    qzAnimComponent* m_stageAnim = nullptr;
    qzVec3 m_stageAnchor;
    int32_t m_stageLayer = -1;
    int32_t m_nextState = 0;
    float m_pause = 0.5f;
    float m_cycleTimer = 0.0f;
    float m_cycleInterval = kCycleInterval;
    int32_t m_cycleIndex = -1;
    uint8_t m_cycling = 0;
    uint8_t m_serum = 0;
    float m_frameTime = 0.0f;  // the last update's dt, which the colour cycle counts by

private:
    void Enter(int32_t state);
    void UpdateState(int32_t state, float t, float dt);
    void StartHover(float z, float firstHalf);
    void UpdateHover(float dt);
    void StartOrbit(float radius, float rampIn);
    void UpdateOrbit(float dt);
    void UpdateRing(float dt);
    void StartFlight(const qzVec3& from, const qzVec3& to, uint32_t curveXZ, float xz, uint32_t curveY, float y);
    bool UpdateFlight(float dt, bool advanceXZ = true);
    void StartTweenTo(const qzVec3& to, uint32_t curve, float duration);
    void FollowTween(float dt);
    void StartBurst();
    void UpdateBurst(float dt);
    void UpdateFlash(float dt);
    void DrawWhite();
    void EmitSparks(float dt);
    void EmitDrawSparks(float dt);
    void PlayStageAnim(const char* bank, const char* sequence, const char* point, float dy, const char* layer);
    void PlaceStageAnim();
    void HideStageAnim();
    void UpdateAbsorbSound();
    bool SlotInView() const;
    void PlayCues(int32_t state, bool entry);
    void Play(int32_t eventId, float volume = 1.0f);
    void Shake(float intensity, float seconds);
    void ShowSprite(bool shown);
    void SetSpriteDepth(float z);
    void PresentToHero(qzVec3* to, float dx, float dy);
    void SetPalette(int32_t palette);
    qzVec3 NamedPoint(const char* name) const;
    int32_t Layer(const char* name) const;
    qzVec3 LayerOffset(int32_t layer) const;
    Player* Hero() const;
};
