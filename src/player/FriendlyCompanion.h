#pragma once
// The small flying companion that follows a hero when the session's companion switch is on: it floats behind
// its owner, perches in front of an idle owner, visits treasure and dig piles near by, hops onto checkpoints,
// cheers, celebrates, sleeps at the camp fire and faints with its owner. It never fights and is never hit.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class BubbleEmitter;
class Player;
class SilhouetteComponent;
class qzAnimComponent;
class qzParticleEffectComponent;
class tqEnv;

// How many of the 32 bits of the flag word are set both there and in the mask.
uint32_t CountFlagBits(uint32_t flags, uint32_t mask);

class FriendlyCompanion : public qzEntity, public CombatListener, public StateListener {
public:
    static constexpr uint32_t kObjectType = 233;  // FOLLOW_MINION
    static constexpr int32_t kKindPlayer = 3;     // the kind every player builds
    static constexpr uint32_t kMaxListed = 16;    // companions looked at by DismissAllFor / FindKindFor

    enum State : int32_t {
        kStateDismiss = 1,
        kStateHover = 2,
        kStateFollow = 3,
        kStateSettle = 5,
        kStateSeek = 6,
        kStateVisit = 7,
        kStateFaint = 13,
        kStateIntroWait = 14,
        kStateIntroJump = 15,
        kStateVictory = 16,
        kStateCheer = 17,
        kStateDig = 18,
        kStateLift = 19,
        kStateCampFire = 20,
        kStateHopApproach = 21,
        kStateHop = 22,
        kStateHidden = 25,
    };

    // The session's companion switch: the first of its three session values, cleared by every reset and set
    // by nothing in the game, so the companion stays off unless a developer turns it on.
    static constexpr uint32_t kSwitchValue = 0;
    static bool IsSwitchOn();

    FriendlyCompanion(tqEnv* env, Player* owner, const qzVec3& position, int32_t kind, bool placement);
    ~FriendlyCompanion() override;
    FriendlyCompanion(const FriendlyCompanion&) = delete;
    FriendlyCompanion& operator=(const FriendlyCompanion&) = delete;

    void Update(float dt) override;
    void Translate(const qzVec3& offset) override;
    // Beside the owner when there is one, else at the point.
    void SetPosition(float x, float y, float z);
    void SetVisible(bool show);
    void RequestIdle();

    // Over the first 16 companions among the root's children: dismisses those of the player index (every one
    // when it is negative); the kind of the first one of that index (-1 for an ownerless one), -1 when none.
    static void DismissAllFor(qzEntity* root, int32_t playerIndex);
    static int32_t FindKindFor(qzEntity* root, int32_t playerIndex);

    qzVec3 OffsetToOwner() const;
    qzVec3 DirectionToOwner() const;
    float DistanceSqToOwner() const;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t GetState() const { return m_stateMachine.m_state; }

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzParticleEffectComponent* m_pSweat[2] = {};  // owned; they run only while it lies fainted
    BubbleEmitter* m_pSweatBubbles = nullptr;
    SilhouetteComponent* m_pSilhouette = nullptr;
    Player* m_pOwner;
    int32_t m_kind;
    uint8_t m_placement;

    uint8_t m_frozen = 0;  // set by the owner's freeze; never cleared
    float m_reactCooldown = 0.0f;
    float m_followRateX = 0.05f;
    float m_followRateY = 0.01f;
    float m_followDistance = 2.8f;
    float m_followHeight = 1.4f;
    qzVec3 m_accel;
    qzVec3 m_velocity;
    float m_stayTimer = 0.0f;
    float m_emoteTimer = 0.0f;
    float m_perchTimer = 0.0f;
    int32_t m_visitCount = 0;
    qzVec3 m_followPoint;
    uint8_t m_lastFacingLeft = 0;
    float m_scanCooldown = 0.0f;
    qzEntityRef m_treasureTarget;
    qzEntityRef m_digTarget;
    qzEntityRef m_hopTarget;
    qzEntityRef m_checkpoint;
    qzEntityRef m_attentionTarget;
    uint8_t m_checkpointSeen = 0;
    qzVec3 m_fromPos;
    qzVec3 m_toPos;
    uint8_t m_bobDirX = 0;
    uint8_t m_bobDirY = 0;
    qzTween m_moveTweenX;
    qzTween m_moveTweenY;
    float m_side = 1.0f;
    float m_sideTimer = 0.0f;
    float m_hopDelay = 0.0f;
    uint8_t m_hopped = 0;
    float m_cheerTimer = 0.0f;  // 1.6 s when the owner collects some items
    uint8_t m_introOffscreen = 0;
    int32_t m_updates = 0;  // updates spent in the current state

private:
    bool OwnerDown() const;
    qzVec3 EffectPoint() const;
    void Puff();
    void Show(bool show);
    void FaceOwner();
    void PlaceBesideOwner();
    void ApplyTransitions();
    void UpdateTurnAndFlight(float dt);
    void FollowTarget(qzEntity* target, float offsetX, float offsetY);
    void ScanForTargets();
    void ScanForRivals();
    // True when the follow state's perch took this update.
    bool UpdatePerch(float dt);
    void StartHopReaction();
    // The entity that presses the owner, while the owner's proximity value is below its limit.
    qzEntity* FindPressingEntity() const;
    bool HopTargetValid() const;
    void PlayIntroSound(int32_t eventId, float pitch);
    float OwnerHalfHeight() const;
    void RestartTween(qzTween& tween, uint32_t curve, float duration);
    void UpdateSeek();
    void UpdateVisit(float dt);
    void UpdateFaint();
    void UpdateIntroJump();
    void UpdateDig(float dt);
    void StartDigLoops();
    void UpdateLift(float dt);
    void UpdateHop();
    void UpdateTweenMove(float dt, const char* doneSequence);
};
