#pragma once
// Built by the object factory for CHAINMACE_OBJECT (252), and by the mace-swinging enemies with their own pivot:
// a spiked ball on a chain circling a pivot, its own spawn point or a moving platform it rides. The ball hurts
// what it touches; a strike sends it the other way. The bird-herder's mace carries an angle bouncer as its ball,
// which tells the mace when it is gone.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzStateMachine.h"

class AngleBouncer;
class qzAnimComponent;
class qzTexture;

class ChainMace : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Turning = 0, kState_Collapsing = 1 };
    enum Variant : int32_t { kVariant_Iron = 0, kVariant_BirdHerder = 1 };
    static constexpr const char* kBanks[2] = {"enemies/ironOstrelMace.anb", "enemies/birderHerder.anb"};
    static constexpr uint32_t kMaxLinks = 20;
    static constexpr float kTile = 1.6f;
    static constexpr float kDefaultLength = 6.4f;
    static constexpr float kDefaultSpeed = 3.75f;
    static constexpr float kMaxSpeed = 10.0f;
    static constexpr float kMinLengthTiles = 2.0f, kMaxLengthTiles = 6.0f;
    // trunc(length) + 1 links must fit the link slots.
    static constexpr float kMaxOwnerLength = float(kMaxLinks - 1);
    static constexpr float kPi = 3.14159265358979f;
    static constexpr int32_t kPalette = 15, kNoHitPalette = 16;
    static constexpr float kBallDepth = -5.0f, kPoofDepth = -1.5f;
    static constexpr float kCollapseGravity = 32.0f, kCollapseTime = 6.0f, kCollapseSpread = 5.0f;
    static constexpr float kLengthRegrow = 0.3f;   // per second, after the bird's contact ends
    static constexpr float kPlatformWait = 1.0f;   // seconds in state 0 before a missing platform is fatal
    static constexpr int32_t kBirdState = 17;
    static constexpr int32_t kOwnerStateBirdLost = 22;

    // Level mace: the keys of its node, standing at the spawn position.
    ChainMace(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    // An enemy's mace: no node; the pivot follows the attach transform (the owner's) by pivotOffset. The owner is
    // told when the bird it carried is gone.
    ChainMace(tqEnv* env, qzEntity* owner, const qzTransformComponent* attach, const qzVec3& pivotOffset, float dir,
              float angle, float length, float speed, int32_t variant, int32_t palette);
    ~ChainMace() override;

    // The owner died: the bird flies free and the chain falls apart, or the mace goes in a poof.
    void Release();
    // The bird is gone: the owner hops on alone and the chain falls apart.
    void OnBirdLost();
    // The ball (the bird) tells the mace it is dying.
    void ReleaseBall() { OnBirdLost(); }
    void UpdatePosition();

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener.
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    AngleBouncer* GetBird() const;
    // Carries the bird as its ball (the bird-herder's mace builds its own).
    void SetBird(AngleBouncer* bird);
    qzAnimComponent* GetBall() const { return m_ballAnim; }
    qzAnimComponent* GetLink(uint32_t i) const { return i < m_linkCount ? m_chainLinks[i] : nullptr; }
    CombatCore& GetCombat() { return m_combat; }
    const qzTransformComponent* GetAttach() const { return m_attach; }

    uint32_t m_linkCount = 0;
    qzVec3 m_linkVelocity[kMaxLinks];
    qzVec3 m_pivotOffset;
    float m_length = kDefaultLength;
    float m_lengthScale = 1.0f;
    float m_angle = 0.0f;  // 0 points straight up, growing clockwise
    float m_dir = 1.0f;
    float m_speed = kDefaultSpeed;
    bool m_noHit = false;
    int32_t m_variant = kVariant_Iron;
    int32_t m_palette = kPalette;
    const char* m_platformName = nullptr;  // the level's text
    qzEntityRef m_platform;
    qzVec3 m_ballWorld;
    float m_catchUpSteps = 0.0f;  // extra turn steps of the next update after the bird hit something
    // The carried bird touches a wall on that side: the owner walks the other way.
    uint8_t m_blockedLeft = 0, m_blockedRight = 0;

private:
    void Setup(int32_t palette);
    void ReadKeys(const qzSpawnPoint* node, const qzVec3& scale);
    void FindPlatform();
    void UpdateBird();
    qzAnimComponent* MakeSprite(const char* sequence, qzTexture* palette);

    qzStateMachine m_stateMachine;
    CombatCore m_combat{this};
    qzAnimComponent* m_ballAnim = nullptr;
    qzAnimComponent* m_chainLinks[kMaxLinks] = {};
    const qzTransformComponent* m_attach;
    qzEntityRef m_owner;  // the enemy that swings it, when there is one
    bool m_followsOwner = false;  // m_attach is the owner's: left when the owner has gone
    qzEntityRef m_bird;
    bool m_platformFound = false;
    bool m_released = false;
};
