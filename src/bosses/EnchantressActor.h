#pragma once
// The enchantress as a scene figure (ENCHANTRESS_NPC): she floats in place, fires volleys of energy balls,
// shatters her jewel in two rings of harmless balls, laughs and flies off. She never fights: she takes no hits
// and deals none. Scenes face her, request her states (0 idle, 1 fly off, 3 a volley, 6 the jewel shatter,
// 7 laugh), play their own sequences on m_anim and delete her.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class qzSoundEmitter;

class EnchantressActor : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 294;
    static constexpr uint32_t kBankRow = 68;  // "NPCs/enchantressActor.anb" in the anim-bank table
    static constexpr const char* kSepiaBank = "NPCs/enchantressActorSP.anb";
    enum : int32_t {
        kStateIdle = 0,
        kStateFlyOff = 1,
        kStateGone = 2,
        kStateShotIntro = 3,
        kStateCharge = 4,
        kStateShot = 5,
        kStateShatter = 6,
        kStateLaugh = 7,
    };
    static constexpr int32_t kVolleyShots = 5;

    EnchantressActor(qzEnv* env, const qzVec3& position);
    ~EnchantressActor() override;

    // Her bank: the sepia one in the sepia death scene, else the player's body-swap choice of her row.
    static const char* BankFor(int32_t gameState);

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (GetState() != state) m_stateMachine.RequestState(state);
    }

    qzStateMachine m_stateMachine;
    CombatCore m_combat;
    SilhouetteComponent m_silhouette;
    qzAnimComponent* m_anim = nullptr;  // null when her bank is missing from the data
    qzSoundEmitter* m_sound = nullptr;
    float m_hoverTimes[2] = {1.0f, 1.0f};  // the fly-off's horizontal and vertical leg times
    float m_bobHeight = 0.8f, m_bobTime = 1.0f;
    float m_shotAngle = 0.0f;
    int32_t m_shotsLeft = 0;
    int32_t m_shotFrame = -1;  // the shot animation's frame at the last update
    bool m_noBallBankLogged = false;
    int32_t m_moveMode = 0;  // 0 hover at home, 1 fly-off legs
    bool m_restartMove = true;
    bool m_bobUp = false;
    qzVec3 m_legFrom, m_legTo, m_bobCentre, m_home;
    qzTween m_legTweenX, m_legTweenY;

private:
    void UpdateHover();
    void StartLegX();
    void StartLegY();
    void UpdateFacingAnim();
    void FireShotFrame();
    // Whether her balls' bank is in the data (a scene without it goes on without her shots).
    bool CanFire();
    // A ring of eight harmless balls around her.
    void ShatterRing(float angleOffset, float speed, float accelerationSign);
    void Play(const char* sequence, int32_t loops, float speed, bool restart = true);
    bool AnimLooped() const;
    void Shake(float intensity, float duration);
};
