/*
 * Runs a pressure button as a two-state machine that is re-evaluated every frame. OnStateUpdate
 * first puts the button back on its platform, then tests body contacts or the press box, and
 * NextState decides whether to change state. Entering the down state presses the channel, and
 * entering up from down releases it. Each press has to be matched by one release because the
 * channel counts its holders; the destructor supplies the missing release for a button that goes
 * while down.
 */
#include "objects/SwitchButton.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "stage/SwitchManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSwitchButtonSpriteDepth = -0.9f;
constexpr float kButtonHalf = 0.8f;
constexpr float kAnchor = -1.6f;         // the body's anchor from the spawn position, turned with the button
constexpr float kPressBoxScale = 0.75f;  // of the body's half extents
constexpr float kPressBoxShift = 0.2f;   // toward the pressing side
}  // namespace

SwitchButton::SwitchButton(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
    : LevelObject("SwitchButton", env, spawnPoint, position, kUnitScale, rotation), m_stateMachine(this) {
    // The state machine, sound, combat core and room rider are members of the button, not heap
    // objects, so the destructor takes them out of the component list itself.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_roomRider, false);
    m_pManager = env->m_pSwitchManager;
    QZ_ASSERT_TEXT(m_pManager, "m_pManager");

    m_pAnim = CreateAnim(kBank, rotation, &m_transform);
    AddComponent(m_pAnim, true);
    m_direction = DirectionOf(rotation);

    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);

    bool small = false;
    if (spawnPoint) {
        small = spawnPoint->GetProperty("S") != nullptr;
        // Without an ID the button keeps channel 0.
        if (spawnPoint->GetProperty("ID")) m_channel = spawnPoint->GetPropertyInt("ID");
        m_platformName = spawnPoint->GetProperty("PLATFORM");
    }

    const float c = std::cos(rotation), s = std::sin(rotation);
    // Turns the offset (-1.6, -1.6) by the rotation. Unturned, the anchor lies 1.6 left of and
    // below the spawn position; at a quarter turn (c = 0, s = 1) the offset becomes (1.6, -1.6).
    const qzVec3 anchor = position + qzVec3(kAnchor * c - kAnchor * s, kAnchor * s + kAnchor * c, 0.0f);
    if (!small) {
        m_pPhysics = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", anchor, env->m_physicsWorld,
                                                        nullptr, 0.0f, 0);
        m_pPhysics->SetFilter(kCategory, 0);
        AttachPhysics(m_pPhysics);
    } else {
        m_pPhysics = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kButtonHalf, kButtonHalf, 1.0f),
                                               anchor - qzVec3(0.0f, kButtonHalf, 0.0f), this, 0.0f, kCategory, true);
        m_pPhysics->SetFilter(kCategory, 0);
        m_pAnim->m_localOffset.y -= kButtonHalf;
        AttachPhysics(m_pPhysics);
        // Puts the entity back at its usual distance from the lowered body. Unrotated, the body
        // sits at the spawn position plus (-1.6, -2.4), so the entity ends 0.8 below the spawn
        // position.
        SetPosition(m_pPhysics->GetPosition() - qzVec3(kAnchor, kAnchor, 0.0f));
    }
    // Recorded after the small button's shift and before FollowPlatform can move the button, since
    // platform offsets are measured from this place.
    m_placement = GetPosition();
    FollowPlatform();
    m_stateMachine.RequestState(kStateUp);
}

SwitchButton::~SwitchButton() {
    // A button that goes while down lets its channel go, silently.
    if (m_stateMachine.GetState() == kStateDown) m_pManager->Release(m_channel);
    RemoveComponent(&m_roomRider);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void SwitchButton::SetPressed(bool pressed) {
    // Both counts come from the frame before: buttons pressed together all sound and freeze.
    const int32_t before = m_pManager->GetCommittedHold(m_channel);
    // Only the first press and the last release change the channel. With a committed hold of 2,
    // one button letting go just clicks; with a hold of 1 it also plays the change sound and
    // freezes the stage.
    if ((pressed && before <= 0) || (!pressed && before <= 1)) {
        PlayCombatSound(&m_sound, kSoundChange);
        static_cast<tqEnv*>(m_env)->m_freezeTime = kFreezeTime;
    }
    PlayCombatSound(&m_sound, kSoundClick);
    if (pressed) m_pManager->Press(m_channel);
    else m_pManager->Release(m_channel);
}

// Quarter turns of about 1.57 either way are walls, and whatever is left over is a ceiling. Angles
// are not wrapped: a wall pressed from the right must come in as -1.57, because 4.71 counts as a
// ceiling.
int32_t SwitchButton::DirectionOf(float r) {
    if (std::fabs(r) < 0.01f) return kFloor;
    if (r > 1.4f && r < 1.6f) return kWallFromLeft;
    if (r > -1.6f && r < -1.4f) return kWallFromRight;
    return kCeiling;
}

bool SwitchButton::IsPressed() const {
    return IsPressedAt(m_pPhysics, m_direction, GetPosition(), static_cast<tqEnv*>(m_env)->m_physicsWorld);
}

bool SwitchButton::IsPressedAt(const qzPhysicsComponent* body, int32_t direction, const qzVec3& position,
                               qzPhysicsWorld* world) {
    const uint8_t touching = body->m_touchingFlags;
    switch (direction) {
        case kFloor: return (touching & kTouching_Up) != 0;
        case kCeiling: return (touching & kTouching_Down) != 0;
        case kWallFromLeft:
            // Breaks out instead of returning false, so that a wall button without contact still
            // gets the box test below. Floor and ceiling buttons go by contact alone.
            if (touching & kTouching_Left) return true;
            break;
        default:
            if (touching & kTouching_Right) return true;
            break;
    }
    // A player leaning on a wall button presses it even without a contact this frame.
    return world->TestAABB(PressBoxAt(body, direction, position), kPlayerCategory);
}

qzBox SwitchButton::GetPressBox() const { return PressBoxAt(m_pPhysics, m_direction, GetPosition()); }

// The box is centred on the position passed in, not on the body. With half extents of 0.8 it
// shrinks to 0.6, and for a wall pressed from the left it spans from 0.8 left to 0.4 right of that
// position.
qzBox SwitchButton::PressBoxAt(const qzPhysicsComponent* body, int32_t direction, const qzVec3& position) {
    qzBox box;
    box.m_centre = position;
    box.m_halfExtents = body->GetHalfExtents() * kPressBoxScale;
    switch (direction) {
        case kFloor: box.m_centre.y += kPressBoxShift; break;
        case kWallFromRight: box.m_centre.x += kPressBoxShift; break;
        case kWallFromLeft: box.m_centre.x -= kPressBoxShift; break;
        default: box.m_centre.y -= kPressBoxShift; break;
    }
    return box;
}

// The button keeps the place the level gave it from the platform's spawn point, wherever the platform's path has
// taken it by the time it is found; a platform that has gone is looked for again by its name.
void SwitchButton::FollowPlatform() {
    if (qzEntity* platform = m_pPlatform.Get()) {
        SetPosition(platform->GetPosition() + m_platformOffset);
        return;
    }
    if (!m_platformName) return;
    // Brought back into view, the button updates after the platform it follows.
    if (m_spawnPoint) m_spawnPoint->m_inFront = 0;
    qzEntity* platform = m_env->FindEntityByName(m_platformName);
    if (!platform) return;
    const qzVec3 theirs = PlatformSpawnPosition(platform);
    // X and y are measured between the two spawn places, z between the current ones. A button
    // placed at x 10 with its platform spawned at 8 gets an offset of 2, so a platform found at 12
    // puts it at 14.
    m_platformOffset =
        qzVec3(m_placement.x - theirs.x, m_placement.y - theirs.y, GetPosition().z - platform->GetPosition().z);
    qzEntityRef::Set(&m_pPlatform, platform);
    SetPosition(platform->GetPosition() + m_platformOffset);
}

void SwitchButton::OnStateEnter() {
    if (m_stateMachine.GetState() == kStateDown) {
        m_pAnim->Play("down", -1, 1.0f);
        SetPressed(true);
        m_releaseTime = 0.0f;
        return;
    }
    m_pAnim->Play("up", -1, 1.0f);
    // The first entry into up, from the constructor, has no press behind it; releasing there would
    // take away a hold that another button has on the channel.
    if (m_stateMachine.GetPreviousState() == kStateDown) SetPressed(false);
}

void SwitchButton::OnStateUpdate() {
    // Has to come before IsPressed, whose press box is built from the button's current position.
    FollowPlatform();
    const int32_t state = m_stateMachine.GetState();
    const int32_t next = NextState(state, IsPressed(), m_direction, m_stateMachine.m_lastDt, m_releaseTime);
    if (next != state) m_stateMachine.RequestState(next);
}

// The time is cleared on a pressed frame but still gains dt. At 1/60 s a pressed frame leaves
// 1/60, which is not above kReleaseDelay; the next unpressed frame makes 2/60 and the button goes
// up. A ceiling button needs eight or nine such frames in a row.
int32_t SwitchButton::NextState(int32_t state, bool pressed, int32_t direction, float dt, float& releaseTime) {
    if (state == kStateUp) return pressed ? kStateDown : kStateUp;
    if (pressed) releaseTime = 0.0f;
    releaseTime += dt;
    const float delay = direction == kCeiling ? kCeilingReleaseDelay : kReleaseDelay;
    return releaseTime > delay ? kStateUp : state;
}

qzAnimComponent* SwitchButton::CreateAnim(const char* bank, float rotation, const qzTransformComponent* transform) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(bank);
    anim->Play("up", -1, 1.0f);
    // The parent passes on position and scale only, so the rotation is set here once and stays
    // fixed.
    anim->m_rotation = rotation;
    anim->StoreOffset(qzVec3(0.0f, 0.0f, kSwitchButtonSpriteDepth));
    anim->SetParent(transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    return anim;
}
