#pragma once
// A tall stone pillar of twenty stacked sprites that the town scenes raise out of the ground or sink into it,
// optionally carrying characters on its top while they spin or turn. Not placed in levels: a scene creates it,
// starts its motion with StartTip, reads back the progress (the tween's value) and whether a rider's animation
// is settling, and removes it.
#include <cstdint>
#include <string>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;
class NPC;
class Player;

class TransitionPillar : public qzEntity, public StateListener, public CombatListener {
public:
    static constexpr const char* kBank = "levels/tilesets/only_village/animatedTiles/transitionPillar.anb";
    static constexpr int32_t kSpriteCount = 20;
    static constexpr float kSpriteStep = 1.592f;  // between the stacked sprites' centres
    static constexpr float kHeroRideHeight = 3.04f, kRideHeight = 1.6f;
    static constexpr float kReturnRate = 0.1f;  // of the motion per second, in slow-return mode
    static constexpr float kRumbleScale = 4.0f, kRumbleMax = 5.0f;
    static constexpr float kRiderSpeed = 0.65f;  // rider animation speed per unit of rumble
    static constexpr float kSettleRumble = 0.2f;

    explicit TransitionPillar(qzEnv* env);
    ~TransitionPillar() override;

    // Moves the pillar dy from where it stands over duration seconds along the tween curve.
    void StartTip(uint32_t curve, float duration, float dy);
    float GetProgress() const { return m_move.m_value; }

    void OnStateEnter() override {}
    void OnStateUpdate() override { UpdatePillar(m_stateMachine.m_lastDt); }
    void OnStateExit() override {}

    bool m_settling = false;
    bool m_returnAllowed = false;
    float m_riderOffsetY = 0.0f;
    bool m_slowReturn = false;
    NPC* m_townRider = nullptr;        // plays "laughTurn"
    qzEntity* m_turnRider = nullptr;   // plays "turn"
    qzEntity* m_seqRider = nullptr;    // plays m_seqRiderName
    std::string m_seqRiderName;
    bool m_ridersAttached = false;     // one flag for all riders
    Player* m_heroRider = nullptr;
    qzVec3 m_startPos, m_endPos;
    qzTween m_move;
    CombatCore m_combat{this};
    qzStateMachine m_stateMachine;
    float m_spriteDepth = 3.0f;
    qzAnimComponent* m_sprites[kSpriteCount] = {};

private:
    void UpdatePillar(float dt);
    void Advance(float dt);
    bool AnyRiderReached(float pillarY) const;
    void CarryRiders(float pillarY, float rumble);
    // Spins the rider's animation with the rumble and, once the pillar is nearly still, runs it to its nearer end.
    void Settle(qzAnimComponent* anim, const char* sequence, float rumble, Player* hero);
    void PlaceSprites(const qzVec3& top, float rumble);
};
