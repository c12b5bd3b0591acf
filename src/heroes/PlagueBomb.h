#pragma once
// The alchemist's bomb (PLAGUE_OSTREL_BOMB, 195): a sprite, a world body, a contact sensor, an attack and a
// state machine. Built so far: the short constructor with its kinds (composed bomb with the bounce casing,
// standard fuse and black powder; big bomb; smoke bubble; fish bomb; serum flask), the thrown bomb of any parts
// (its casing's sequence, the versus masks, the sticky fuse's shield, the component powder's chain at the
// blast), the fuse, the fall of a fish bomb below the view into a fishing bomb, and the detonation's sound,
// shake and blast of each kind. (The flight of each casing, the other powders' and fuses' behaviour, deflection
// and the fish walk come with the bomb's own work.)
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzHashString.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class PlagueBomb : public LevelObject, public CombatListener, public StateListener, public PhysicsContactListener {
public:
    enum Kind : int32_t { kKindComposed = 0, kKindBig = 1, kKindSmoke = 2, kKindFish = 3, kKindSerum = 4 };
    // A remote fuse may be set off in states 0 and 6.
    enum State : int32_t { kStateFlying = 0, kStateDeflected = 1, kStateDetonating = 2, kStateRemoteArmed = 6 };

    static constexpr uint32_t kObjectType = 195;
    static constexpr int32_t kKindCount = 5;
    static const char* const kKindBanks[kKindCount];
    static constexpr int32_t kSpecialPalette = 279;
    static constexpr float kBaseDepth = 0.7f;
    static constexpr uint32_t kWorldMask = 0x82c7;
    static constexpr uint32_t kSensorMask = 0xa0;
    static constexpr uint32_t kDeathCategory = 0x20;
    static constexpr uint32_t kDetonateCategory = 0x80;
    static constexpr uint32_t kSolidObjectCategory = 0x8000;
    static constexpr float kGravity = -80.0f;
    static constexpr float kBelowViewRaise = 1.6f;
    static constexpr int32_t kSoundBlast = 294;
    // By the bomb's kind.
    static constexpr uint32_t s_sequenceHashes[6] = {qzHashStringConst("bounce"), qzHashStringConst("float"),
                                                     qzHashStringConst("lob"),    qzHashStringConst("orbit"),
                                                     qzHashStringConst("drop"),   qzHashStringConst("wire")};

    // Not yet linked anywhere: the thrower adds it under the environment's root. A bomb of a kind other than 0
    // faces left when thrown to the left.
    PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& fallback, const qzVec3& velocity, int32_t kind,
               int32_t playerIndex);
    // The alchemist's thrown bomb, of the casing, fuse and powder kinds given; players 0 and 1 take the versus
    // masks. The thrower sets the owner, orbit and instant-kill fields afterwards.
    PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& heroPosition, const qzVec3& velocity, int32_t casing,
               int32_t fuse, int32_t powder, int32_t air, int32_t playerIndex);
    ~PlagueBomb() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // A request made only when the machine is not in that state.
    void RequestState(int32_t state) {
        if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
    }
    // Zero velocity and acceleration: the bomb holds still where it is.
    void Stop();

    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: a detonating bomb takes no more hits.
    uint32_t GetHitResponse(const HitInfo&) override;
    // PhysicsContactListener (the sensor): instant death destroys the bomb, a detonator sets it off.
    void OnContactBegin(const qzContactInfo& info) override;

    qzSoundEmitter m_sound;
    qzStateMachine m_stateMachine{this};
    CombatCore m_combat{this};
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzPhysicsComponent* m_pSensor = nullptr;
    qzVec3 m_halfExtents;
    qzVec3 m_anchor;
    float m_fuseTimer = 0.0f;  // seconds left; 0 = no timer
    int32_t m_kind;
    int32_t m_casing = 0;
    int32_t m_fuse = 0;
    int32_t m_powder = 0;
    uint8_t m_triggered = 0;  // a remote fuse was triggered and blinks until it is set off
    int32_t m_playerIndex;
    int32_t m_air = 0;  // thrown from the air
    uint32_t m_versusCategory = 0, m_versusMask = 0;
    class Player* m_pOwnerHero = nullptr;  // orbit and wire casings follow their thrower
    float m_orbitDirection = 0.0f;
    float m_orbitAngle = 0.0f;
    uint8_t m_instantKill = 0;
    class StickyFuseShield* m_pShield = nullptr;  // the sticky fuse's look, gone at the explosion

protected:
    float StepDt() const { return m_stateMachine.m_lastDt; }
    // Moves the sensor to the bomb, as every state's update does first.
    void FollowSensor();
    void Detonate();
};
