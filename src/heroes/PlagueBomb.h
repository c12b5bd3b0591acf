#pragma once
// The alchemist's bomb (PLAGUE_OSTREL_BOMB, 195): a sprite, a world body, a contact sensor, an attack and a
// state machine. A composed bomb is made of a casing (how it flies), a fuse (when and on what it goes off) and
// a powder (what its detonation spawns); the big bomb, the smoke bubble, the fish bomb and the serum flask are
// special kinds with their own art. The bomb never deals the blast itself: it hands over to explosions, tracer
// flames, chains and the alchemist's special bursts.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzEntity.h"
#include "qzHashString.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class PlagueBomb : public LevelObject, public CombatListener, public StateListener, public PhysicsContactListener {
public:
    enum Kind : int32_t { kKindComposed = 0, kKindBig = 1, kKindSmoke = 2, kKindFish = 3, kKindSerum = 4 };
    enum Casing : int32_t { kCaseBounce, kCaseFloat, kCaseLob, kCaseOrbit, kCaseDrop, kCaseWire };
    enum Fuse : int32_t { kFuseStandard, kFuseLong, kFuseQuick, kFuseImpact, kFuseRemote, kFuseSticky };
    enum Powder : int32_t {
        kPowderBlack, kPowderCascade, kPowderCluster, kPowderComponent, kPowderSparkler, kPowderTracer
    };
    // A remote fuse may be set off in states 0 and 6.
    enum State : int32_t {
        kStateFlying = 0, kStateDeflected = 1, kStateDetonating = 2, kStateStickyWait = 3, kStateStuck = 4,
        kStateStuckToPlayer = 5, kStateRemoteArmed = 6, kStateFishWalk = 7, kStateFishHop = 8
    };
    // A composed bomb's three parts.
    struct Parts {
        int32_t casing = kCaseBounce, fuse = kFuseStandard, powder = kPowderBlack;
    };

    static constexpr uint32_t kObjectType = 195;
    static constexpr int32_t kKindCount = 5;
    static const char* const kKindBanks[kKindCount];
    static constexpr int32_t kSpecialPalette = 279;
    static constexpr int32_t kFirstPowderPalette = 280;
    static constexpr float kBaseDepth = 0.7f, kBackDepth = -5.5f;
    static constexpr uint32_t kWorldMask = 0x82c7, kArmouredBossWorldMask = 1;
    static constexpr uint32_t kSpawnTestMask = 0x8285;
    static constexpr uint32_t kSensorMask = 0xa0;
    static constexpr uint32_t kDeathCategory = 0x20;
    static constexpr uint32_t kDetonateCategory = 0x80;
    static constexpr uint32_t kSolidObjectCategory = 0x8000;
    static constexpr float kGravity = -80.0f;
    static constexpr float kBelowViewRaise = 1.6f;
    static constexpr int32_t kRemoteFuseItem = 77;
    static constexpr uint32_t kFuseEquipmentWord = 2;  // the equipped fuse item of the active slot
    static constexpr int32_t kWallBouncesToDetonate = 4;
    static constexpr float kStickyWait = 4.0f, kStuckToPlayerTime = 3.0f, kEmptyCasingTime = 0.9f;
    static constexpr int32_t kSoundBlast = 294;
    static constexpr const char* kSparklerBank = "playerPlague/sparkler.anb";
    static constexpr int32_t kMaxSparklerVolleys = 5;
    static constexpr const char* kCascadeDropBank = "playerPlague/bombDrop.anb";
    static constexpr float kCascadeDropTime = 3.0f;
    static constexpr float kOrbitRadius = 3.2f, kOrbitTurnRate = 8.0f;
    static constexpr float kWireCatchX = 1.28f, kWireCatchY = 0.5f, kWireSlack = 1.4f;
    static constexpr float kWirePull = 140.0f, kWireMaxSpeed = 42.0f, kWireLift = 6.0f;
    // Challenge codes: the bomb twice (219) or four times (220) as large while it updates; the grid blast (215).
    static constexpr uint32_t kCodeDoubleSize = 219, kCodeQuadSize = 220, kCodeGridBlast = 215;
    static constexpr uint32_t kCodeBlastHurtsPlayers = 216, kCodeQuickSmoke = 180, kCodeFastFish = 184;
    // The landed fish bomb steps back, then runs along the ground, hopping off ledges.
    static constexpr float kFishBackStepTime = 0.2333f, kFishRunSpeed = 20.0f, kFishLedgeProbe = 0.8f,
                           kFishLedgeAhead = 0.6f;
    // By the bomb's casing.
    static constexpr uint32_t s_sequenceHashes[6] = {qzHashStringConst("bounce"), qzHashStringConst("float"),
                                                     qzHashStringConst("lob"),    qzHashStringConst("orbit"),
                                                     qzHashStringConst("drop"),   qzHashStringConst("wire")};

    // The short form: casing, fuse and powder 0. Not yet linked anywhere: the thrower adds it under the
    // environment's root. A bomb of a kind other than 0 faces left when thrown to the left.
    PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& fallback, const qzVec3& velocity, int32_t kind,
               int32_t playerIndex);
    // A composed bomb of the parts; it keeps its launch velocity and faces the way it is thrown.
    PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& fallback, const qzVec3& velocity, const Parts& parts,
               bool dropBoost, int32_t playerIndex);
    // The alchemist's thrown bomb: the composed bomb of the parts given, falling back to the hero's position. The
    // thrower sets the owner, orbit and instant-kill fields afterwards; a sticky fuse shows its shield.
    PlagueBomb(tqEnv* env, const qzVec3& spawn, const qzVec3& heroPosition, const qzVec3& velocity, int32_t casing,
               int32_t fuse, int32_t powder, int32_t air, int32_t playerIndex);
    ~PlagueBomb() override;

    // The fuse time of a composed bomb (0: none, the impact and remote fuses).
    static float FuseTime(int32_t casing, int32_t fuse);

    static constexpr float kKilledDeflectSpeed = 15.0f, kLandedDeflectSpeed = 20.0f;
    // Answers of four bosses that knock a landed bomb back.
    static constexpr uint32_t kResponseDeflects = 0x8, kResponseDeflectsBlocked = 10;
    int32_t GetState() const { return m_stateMachine.GetState(); }
    // A request made only when the machine is not in that state.
    void RequestState(int32_t state) {
        if (state != m_stateMachine.GetState()) m_stateMachine.RequestState(state);
    }
    // Zero velocity and acceleration: the bomb holds still where it is.
    void Stop();
    void Update(float dt) override;

    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: a detonating bomb takes no more hits, nor slashes of kinds 4 and 19.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    // PhysicsContactListener (the sensor): instant death destroys the bomb, a detonator sets it off.
    void OnContactBegin(const qzContactInfo& info) override;

    qzSoundEmitter m_sound;
    qzSoundEmitter m_flightSound;
    qzStateMachine m_stateMachine{this};
    CombatCore m_combat{this};
    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsCharacter* m_pBody = nullptr;
    qzPhysicsComponent* m_pSensor = nullptr;
    qzEntityRef m_stuckPlayer;
    qzVec3 m_halfExtents;
    qzVec3 m_anchor;
    qzVec3 m_velocity;        // the launch and bounce velocity, written to the body after a bounce
    qzVec3 m_launchVelocity;  // the composed form's only
    float m_fuseTimer = 0.0f;  // seconds left; 0 = no timer
    float m_sparkleTimer = 0.15f;
    uint8_t m_sparkleCount = 0;
    int32_t m_kind;
    int32_t m_casing = kCaseBounce;
    int32_t m_fuse = kFuseStandard;
    int32_t m_powder = kPowderBlack;
    uint8_t m_triggered = 0;  // a remote fuse was triggered and blinks until it is set off
    uint8_t m_hurtsPlayers = 1;
    uint8_t m_rearmed = 0;  // deflected: the blast is black powder and strikes players
    uint8_t m_wallBounces = 0;
    uint32_t m_landings = 0;  // times it touched down
    uint8_t m_bigDamage = 0;
    uint8_t m_hitSomething = 0;
    uint8_t m_dropBoost = 0;
    uint8_t m_playerOnlyDeflect = 0;
    uint32_t m_versusAttackBits = 0, m_versusDefenseBits = 0;
    int32_t m_playerIndex;
    int32_t m_air = 0;  // thrown from the air
    qzEntityRef m_owner;  // orbit and wire casings follow their thrower while it lives
    float m_orbitDirection = 0.0f;
    float m_orbitAngle = 0.0f;
    uint8_t m_wireReturning = 0;  // the wire's first run out, before it turns back to its thrower
    uint8_t m_instantKill = 0;  // its blasts strike as the instant-kill code has the hero's strikes
    class StickyFuseShield* m_pShield = nullptr;  // the sticky fuse's look, gone at the explosion

protected:
    float StepDt() const { return m_stateMachine.m_lastDt; }
    // Moves the sensor to the bomb, as every state's update does first.
    void FollowSensor();
    void Detonate();
    void Init(const qzVec3& spawn, const qzVec3& fallback, const qzVec3& velocity);
    void Deflect(const HitInfo& hit, float speed);
    // The float casing's bubble bursts on its first contact.
    void PopFloat();
    // The type of the entity whose attack this is, 0 without one.
    static uint32_t AttackerType(const HitInfo& hit);
    void UpdateFlight(float dt);
    // Fuse and ground rules of the walking and hopping fish bomb.
    void UpdateFishWalk(float t);
    void UpdateFishHop(float dt);
    // A falling fish bomb below the view becomes the fishing spot's catch; true when it did.
    bool DropFishIntoWater();
    void TickFuse(float dt);
    // A component bomb inside a live chain's window is taken in: the chain grows and the bomb is gone.
    bool TryJoinChain();
    // No ground under the bomb, nor a little ahead of it.
    bool IsLedgeAhead() const;
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    // The orbit casing circles its thrower; the wire casing is pulled back and caught. True when caught.
    bool FollowOwner(float dt);
    // The contact rules of the flight; true when the bomb bounced and its velocity copy is to be written back.
    bool ApplyContacts();
    void EnterDetonation();
    // Two flames along the surface the bomb touches; the cascade's fire is the trail kind and always starts.
    void SpawnTracerFlames(const qzVec3& at, uint32_t attackId, bool cascade = false);
    // The landed cascade drop: a harmless flash and its fire spreading both ways. The bomb is gone.
    void SpawnCascade();
    void GoInert();
    // The sparkler powder's four sparks, at most five volleys in flight; a forced volley always fires.
    void SpawnSparklerVolley(float dt, bool forced);
    // Blast depth in the bomb's layer.
    float DepthOffset() const;
    float m_stayTime = 0.0f;
    uint8_t m_wasGrounded = 0;
};
