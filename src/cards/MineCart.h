#pragma once
// The mine-cart ride's cart: confirm accelerates, left and right steer with an authority that grows with speed,
// bumper areas of the level bounce it back and rough areas hold its speed down. It drives on the ground plane
// (level x is world x, level y is world z, Box2D y is world z) and picks the sprite of its angle to the chase
// camera.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzCameraTarget.h"
#include "qzEntity.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class CartCamera;
class qzAnimComponent;

class MineCart : public qzEntity, public CombatListener, public StateListener, public PhysicsContactListener {
public:
    static constexpr const char* kBank = "player/cart.anb";
    static constexpr int32_t kStateRiding = 0;
    static constexpr float kAcceleration = 13.0f, kDeceleration = 17.0f;
    static constexpr float kMaxSpeed = 40.0f, kMaxSpeedZero = 60.0f;
    static constexpr float kRoughSpeed = 20.0f, kRoughDeceleration = 50.0f;
    static constexpr float kTurnLimit = 2.0f, kTurnDecay = 3.0f;
    static constexpr float kBounceSpeed = 15.0f, kBounceTime = 1.0f / 6.0f, kBounceDecay = 10.0f;
    static constexpr float kLookAhead = 12.0f, kLookAheadZero = 13.0f, kLookAheadDropZero = 1.5f;
    static constexpr float kPitchZero = 0.3f;
    static constexpr float kRattleSpeed = 8.0f, kRattleHeight = 0.03f;
    static constexpr float kSpriteBaseHeight = 0.05f;
    static constexpr uint32_t kBumperCategory = 0x40;
    static constexpr uint32_t kSensorMask = 0x82c7;

    struct Input {
        bool left = false, right = false, accelerate = false, orbit = false;
    };

    explicit MineCart(qzEnv* env);
    ~MineCart() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnStateEnter() override {}
    void OnStateUpdate() override;
    void OnStateExit() override {}
    void OnContactBegin(const qzContactInfo& info) override;
    void OnContactEnd(const qzContactInfo& info) override;
    bool AllowPassThrough(const qzContactInfo&) override { return true; }

    // Player 0's controller: no controller reads nothing held.
    static Input ReadInput();
    // One frame of the ride with the given input (the state's update reads the controller).
    void Ride(const Input& input, float dt);
    // The sequence for rel (camera yaw - visual yaw + 0.01, wrapped) and whether the sprite is mirrored.
    static const char* ChooseSprite(float rel, const Input& input, bool* mirrored);
    // Lean offset of the visual yaw for a turn rate.
    static float LeanOffset(float turnRate);
    // A bumper's bounce, given the push-out normal of its box at the previous position.
    void Bounce(const qzVec3& normal);

    void SetChaseCamera(CartCamera* camera) { m_pCamera = camera; }

    qzVec3 m_velocity;
    qzVec3 m_forward{1.0f, 0.0f, 0.0f};
    qzAnimComponent* m_pSprite = nullptr;
    qzStateMachine m_stateMachine{this};
    CombatCore m_combat{this};
    qzSoundEmitter m_sound;
    float m_speed = 0.0f;
    float m_turnRate = 0.0f;

    class LookAhead : public qzCameraTarget {
    public:
        explicit LookAhead(const MineCart* cart) : m_cart(cart) {}
        qzVec3 GetPosition() const override { return m_cart->qzEntity::GetPosition() + m_offset; }
        const MineCart* m_cart;
        qzVec3 m_offset;
        bool m_added = false;
    };
    LookAhead m_cameraTarget{this};

    float m_visualYaw = 0.0f;
    qzPhysicsComponent* m_pSensor = nullptr;
    int32_t m_slowContacts = 0;
    float m_bounceTime = 0.0f;
    qzVec3 m_bounceDirection;
    float m_bounceSpeed = 0.0f;
    qzVec3 m_previousPosition;
    float m_spriteBaseHeight = kSpriteBaseHeight;
    bool m_spriteRaised = false;
    float m_rattleTimer = 0.0f;

    // The orbit view outlives the ride: a new ride starts as the last one left it.
    static bool s_orbitView;
    static float s_orbitAngle;
    static float s_orbitZoom;
    static bool s_zoomFalling;

private:
    void PlaceSensor();
    uint32_t CategoryOf(const qzContactInfo& info) const;

    CartCamera* m_pCamera = nullptr;
};
