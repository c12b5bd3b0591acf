/*
 * Drives one cart through a ride in which physics contacts and the per-frame update take turns
 * writing the same motion state. A frame places the sensor, reads the controller and passes the
 * input to the ride step, which works out speed, then heading, then camera, then sprite, and moves
 * the cart last. Contacts arrive between those steps: a bumper replaces the speed with a timed
 * push, while other contacts change a counter that the next ride step reads. The camera has to be
 * set before the sprite, because the sprite is picked from the angle between the camera's view and
 * the cart.
 */
#include "cards/MineCart.h"
#include "qzEnv.h"

#include <box2d/box2d.h>

#include <cmath>

#include "cards/CartCamera.h"
#include "frontend/ConfirmButtons.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzFixtureFilter.h"
#include "qzInput.h"
#include "qzMath.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

bool MineCart::s_orbitView = false;
float MineCart::s_orbitAngle = 0.0f;
float MineCart::s_orbitZoom = 0.0f;
bool MineCart::s_zoomFalling = false;

namespace {
constexpr float kSpriteScale = 0.4f;
constexpr float kSensorHalf = 0.3f;
constexpr float kStartZ = -18.0f;
constexpr float kSteerPerSpeed = 1.0f / 5.0f, kSteerCap = 5.0f, kSteerGain = 1.1f;
constexpr float kRoughRattleStep = 0.05f, kRattleStep = 1.0f / 60.0f;
constexpr float kOrbitTurn = 0.7f, kOrbitZoomRate = 0.3f, kOrbitZoomMin = 1.0f, kOrbitZoomMax = 2.0f;
constexpr float kBumperHalfHeight = 1000.0f;
constexpr float kStraightAhead = 7.5f * kPi / 180.0f;
constexpr float kRelBias = 0.01f;
// Lean of the sprite by trunc(turn rate) + 2: -39, -24, 0, 24, 39 degrees.
constexpr float kLean[5] = {-0.6806784f, -0.41887903f, 0.0f, 0.41887903f, 0.6806784f};
constexpr const char* kAngleSequences[12] = {"fwd15",  "fwd30",  "fwd45",  "fwd60",  "fwd75",  "fwd90",
                                             "fwd105", "fwd120", "fwd135", "fwd150", "fwd165", "fwd180"};

// A negative index means the controller has no action of that name, and it then counts as not
// held.
bool HeldAction(const qzController* controller, const char* name) {
    if (!controller) return false;
    const int32_t action = controller->GetActionIndex(name);
    return action >= 0 && (controller->GetActionValue(action) != 0.0f || controller->GetActionDownTime(action) != 0.0f);
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
}  // namespace

MineCart::MineCart(qzEnv* env) : qzEntity(env, nullptr) {
    // The environment culls by the flat backdrop camera's view, which the ride leaves within seconds: the cart is
    // never culled (the environment keeps it by pointer).
    m_cullMode = 0;
    // The state machine and the sound emitter are members, so they are added with false; the
    // sprite and the sensor below are allocated with new and added with true.
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kStateRiding);
    AddComponent(&m_sound, false);
    // Kept inactive until OnStateUpdate has a camera to hand it to.
    m_cameraTarget.SetActive(false);

    m_pSprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pSprite->SetAnb(kBank);
    m_pSprite->StoreOffset(qzVec3(0.0f, kSpriteBaseHeight, 0.0f));
    m_pSprite->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_pSprite->m_scale = qzVec3(kSpriteScale, kSpriteScale, kSpriteScale);

    SetPosition(qzVec3(0.0f, 0.0f, kStartZ));
    // Yaw is atan2(x, z): 0 looks along +z and the starting forward of (1, 0, 0) gives 90 degrees.
    m_visualYaw = std::atan2(m_forward.x, m_forward.z);

    if (env->m_physicsWorld) {
        m_pSensor = qzPhysicsUtils::CreateSensorBox(env->m_physicsWorld, qzVec3(),
                                                    qzVec3(kSensorHalf, kSensorHalf, kSensorHalf), this);
        m_pSensor->SetFilter(0, kSensorMask);
        m_pSensor->m_pContactListener = this;
        AddComponent(m_pSensor, true);
    }
    AddComponent(m_pSprite, true);
    m_previousPosition = GetPosition();
}

// Both components are members and are destroyed before the base class destructor runs, so they are
// taken off the entity first.
MineCart::~MineCart() {
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

void MineCart::Update(float dt) { qzEntity::Update(dt); }

void MineCart::PlaceSensor() {
    // Without a physics world no sensor was made; the cart still rides but gets no contacts.
    if (!m_pSensor) return;
    const qzVec3 at = GetPosition();
    m_pSensor->SetPosition(qzVec3(at.x, at.z, 0.0f));
}

MineCart::Input MineCart::ReadInput() {
    Input input;
    qzInput* devices = qzInput::GetIfExists();
    const int32_t channel = devices ? devices->GetPlayerChannel(0) : -1;
    const qzController* controller = channel >= 0 ? devices->GetController(uint32_t(channel)) : nullptr;
    if (!controller) return input;
    input.left = HeldAction(controller, "left");
    input.right = HeldAction(controller, "right");
    input.accelerate = ConfirmButtons::IsConfirmHeld(controller);
    const int32_t orbit = controller->GetActionIndex("buttonB");
    input.orbit = orbit >= 0 && controller->GetActionValue(orbit) != 0.0f;
    return input;
}

void MineCart::OnStateUpdate() {
    PlaceSensor();
    // The camera is set through SetChaseCamera after construction, so the target is added on the
    // first update that finds one, and m_added keeps it from being added twice.
    if (!m_cameraTarget.m_added && m_pCamera) {
        m_pCamera->AddFollowTarget(&m_cameraTarget);
        m_cameraTarget.SetActive(true);
        m_cameraTarget.m_added = true;
    }
    if (m_stateMachine.GetState() != kStateRiding) return;
    Ride(ReadInput(), m_stateMachine.m_lastDt);
}

float MineCart::LeanOffset(float turnRate) {
    // The cast truncates toward zero, so turn rates between -1 and 1 give index 2 and no lean. 1.5
    // gives index 3, 24 degrees; the 39 degree entries are reached just at the turn limit of 2.
    const int32_t index = qzClamp(2 + int32_t(turnRate), 0, 4);
    return kLean[index];
}

const char* MineCart::ChooseSprite(float rel, const Input& input, bool* mirrored) {
    const float a = std::fabs(rel);
    *mirrored = rel > 0.0f;
    // Within 7.5 degrees of straight ahead the steering input, not the angle, picks the leaning
    // sprite and its side; left wins when both are held.
    if (a <= kStraightAhead) {
        if (input.left) {
            *mirrored = false;
            return "fwdLean";
        }
        if (input.right) {
            *mirrored = true;
            return "fwdLean";
        }
        return "fwd";
    }
    // Each bound, 15 k + 7.5 degrees, belongs to the lower angle.
    const float degrees = a * 180.0f / kPi;
    // 20 degrees stops at k = 0 (bound 22.5) and gives fwd15; 23 degrees goes on to k = 1 and
    // gives fwd30.
    for (int32_t k = 0; k < 11; ++k) {
        if (degrees <= 15.0f * float(k + 1) + 7.5f) return kAngleSequences[k];
    }
    // Above the last bound of 172.5 degrees the cart faces the camera.
    return kAngleSequences[11];
}

void MineCart::Ride(const Input& input, float dt) {
    const bool zero = qzWorldManager::s_currentState == GAMESTATE_CARTING_ZERO;
    // Set again each frame because the zero ride's chase view overrides it further down; the orbit
    // view keeps this pitch.
    if (m_pCamera) m_pCamera->m_pitch = CartCamera::kPitch;
    const float maxSpeed = zero ? kMaxSpeedZero : kMaxSpeed;

    // Bounce: the rest of a bumper's push turns into speed along the heading when it ends.
    if (m_bounceTime > 0.0f) {
        m_bounceSpeed -= kBounceDecay * dt;
        m_bounceTime -= dt;
    } else if (m_bounceSpeed > 0.0f) {
        // Bounce() left the reflected heading in m_bounceDirection, so the dot product is the
        // share of the push that lies along the cart's nose. A push of 15 has decayed to about
        // 13.3 after 1/6 second: a reflection 60 degrees off the heading leaves a speed of about
        // 6.7, and a head-on hit gives a negative value that the clamp below turns into 0. Speed
        // gained by accelerating during the push is overwritten here.
        m_speed = qzVec3Dot(m_forward, m_bounceDirection) * m_bounceSpeed;
        m_bounceSpeed = 0.0f;
    }

    m_speed += (input.accelerate ? kAcceleration : -kDeceleration) * dt;
    // Comes on top of the normal acceleration or braking. With confirm held the net loss is 50 -
    // 13 = 37 per second, so 40 falls to 20 in about 0.54 seconds. The floor of kRoughSpeed stops
    // this line from slowing the cart further, though coasting still can.
    if (m_slowContacts > 0 && m_speed > kRoughSpeed) m_speed = qzMaxf(m_speed - kRoughDeceleration * dt, kRoughSpeed);
    m_speed = qzMinf(qzMaxf(m_speed, 0.0f), maxSpeed);

    float heading = std::atan2(m_forward.x, m_forward.z);
    const float turnBefore = m_turnRate;
    if (m_speed > 0.0f && (input.left || input.right)) {
        // The turn rate changes by 2.2 per second at speed 10 and by 5.5 from speed 25 upward,
        // where the cap takes hold.
        const float k = qzMinf(m_speed * kSteerPerSpeed, kSteerCap) * kSteerGain;
        m_turnRate += (input.left ? -k : k) * dt;
        m_turnRate = qzClamp(m_turnRate, -kTurnLimit, kTurnLimit);
    } else if (m_turnRate != 0.0f) {
        m_turnRate -= kTurnDecay * dt * Sign(m_turnRate);
        // A decay step that crosses zero would leave a small turn the other way and make the
        // heading jitter. At 0.02 a step of 0.05 gives -0.03, so the rate is set to 0 instead.
        if (Sign(m_turnRate) != Sign(turnBefore)) m_turnRate = 0.0f;
    }
    heading += m_turnRate * dt;
    m_visualYaw = heading + LeanOffset(m_turnRate);
    m_forward = qzVec3(std::sin(heading), m_forward.y, std::cos(heading));

    if (input.orbit) s_orbitView = !s_orbitView;
    qzVec3 direction = m_forward;
    if (!s_orbitView) {
        s_zoomFalling = false;
        s_orbitAngle = 0.0f;
        s_orbitZoom = 1.0f;
        m_cameraTarget.m_offset = m_forward * kLookAhead;
        if (zero) {
            if (m_pCamera) m_pCamera->m_pitch = kPitchZero;
            m_cameraTarget.m_offset = m_forward * kLookAheadZero;
            m_cameraTarget.m_offset.y -= kLookAheadDropZero;
        }
    } else {
        s_orbitAngle += kOrbitTurn * dt;
        // The angle is added to the heading, so the orbit also swings with the cart as it steers.
        const float a = s_orbitAngle + heading;
        direction = qzVec3(std::sin(a), 0.0f, std::cos(a));
        m_cameraTarget.m_offset = direction * kLookAhead;
        // The zoom runs back and forth between 1 and 2, taking about 3.3 seconds each way;
        // clamping at a limit before flipping keeps it from flipping again on the next frame.
        s_orbitZoom += (s_zoomFalling ? -kOrbitZoomRate : kOrbitZoomRate) * dt;
        if (s_orbitZoom > kOrbitZoomMax) {
            s_orbitZoom = kOrbitZoomMax;
            s_zoomFalling = !s_zoomFalling;
        } else if (s_orbitZoom < kOrbitZoomMin) {
            s_orbitZoom = kOrbitZoomMin;
            s_zoomFalling = !s_zoomFalling;
        }
    }
    if (m_pCamera) {
        m_pCamera->SetViewDirection(direction);
        m_pCamera->SetZoom(s_orbitZoom);
    }

    // Sprite of the cart's angle to the chase camera.
    const qzVec3 view = m_pCamera ? m_pCamera->GetViewDirection() : direction;
    const float cameraYaw = std::atan2(view.x, view.z);
    // The flat sprite turns to face the chase camera, or it would be seen edge on along most headings.
    m_pSprite->m_yaw = cameraYaw;
    // With camera and cart aligned the bias leaves rel at +0.01, so rounding noise around zero
    // cannot flip the mirroring from frame to frame.
    float rel = cameraYaw - m_visualYaw + kRelBias;
    // Wraps the difference into -pi to pi. A camera at 3.0 and a cart at -3.0 differ by 6.01,
    // which becomes -0.27, or about 16 degrees, and picks fwd15 unmirrored.
    rel = std::atan2(std::sin(rel), std::cos(rel));
    bool mirrored = false;
    const char* sequence = ChooseSprite(rel, input, &mirrored);
    if (m_pSprite->HasSequence(sequence)) m_pSprite->Play(sequence, -1, 1.0f);
    // The sign is put on the absolute value; negating the current scale would flip the sprite each
    // frame.
    m_pSprite->m_scale.x = mirrored ? -std::fabs(m_pSprite->m_scale.x) : std::fabs(m_pSprite->m_scale.x);

    // Taken before the move, so that OnContactBegin measures a bumper's normal from where the cart
    // came and not from where it ended up.
    m_previousPosition = GetPosition();
    m_velocity = m_forward * m_speed + m_bounceDirection * m_bounceSpeed;

    // The threshold is on the sum of both axes, not the length: on a diagonal a speed of about 5.7
    // already rattles.
    if (std::fabs(m_velocity.x) + std::fabs(m_velocity.z) > kRattleSpeed) {
        const float step = m_slowContacts > 0 ? kRoughRattleStep : kRattleStep;
        m_rattleTimer -= dt;
        if (m_rattleTimer <= 0.0f) {
            m_rattleTimer = step;
            m_pSprite->m_localOffset.y = m_spriteBaseHeight + (m_spriteRaised ? kRattleHeight : 0.0f);
            m_spriteRaised = !m_spriteRaised;
        }
    } else {
        m_rattleTimer = 0.0f;
        m_pSprite->m_localOffset.y = m_spriteBaseHeight;
        m_spriteRaised = false;
    }

    SetPosition(GetPosition() + m_velocity * dt);
    PlaceSensor();
}

void MineCart::Bounce(const qzVec3& normal) {
    m_bounceSpeed = qzMaxf(kBounceSpeed, m_speed);
    m_bounceTime = kBounceTime;
    m_speed = 0.0f;
    // Mirror reflection about the surface, which expects a unit normal: forward (1, 0, 0) against
    // normal (-1, 0, 0) gives (-1, 0, 0).
    m_bounceDirection = m_forward - normal * (2.0f * qzVec3Dot(m_forward, normal));
}

// The fixture's own filter takes precedence over the component's category. Begin and end must
// classify a contact alike, or m_slowContacts drifts.
uint32_t MineCart::CategoryOf(const qzContactInfo& info) const {
    if (info.m_pOtherFixture) return qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits;
    return info.m_pOther ? info.m_pOther->GetCategoryBits() : 0;
}

void MineCart::OnContactBegin(const qzContactInfo& info) {
    const uint32_t category = CategoryOf(info);
    if (!(category & kBumperCategory)) {
        // A count rather than a flag, so leaving one of two overlapping rough areas keeps the cart
        // slowed.
        ++m_slowContacts;
        return;
    }
    b2Fixture* fixture = info.m_pOtherFixture ? info.m_pOtherFixture
                                              : (info.m_pOther ? info.m_pOther->m_primaryShape.Get() : nullptr);
    if (!fixture) return;
    const b2AABB bounds = fixture->GetAABB(0);
    const b2Vec2 centre = bounds.GetCenter(), half = bounds.GetExtents();
    qzBox box;
    // Box2D y becomes world z. The box is made so tall that the way out through its top or bottom
    // is far longer than through a side, which keeps the push horizontal. The bounds are
    // axis-aligned, so a slanted bumper acts as its enclosing rectangle.
    box.Set(qzVec3(centre.x, 0.0f, centre.y), half.x, kBumperHalfHeight, half.y);
    Bounce(box.PushOutNormal(m_previousPosition));
}

void MineCart::OnContactEnd(const qzContactInfo& info) {
    if (!(CategoryOf(info) & kBumperCategory)) --m_slowContacts;
}
