/*
 * Runs a two-state floor button. Each state update tests whether the body is pressed and lets
 * SwitchButton choose the next state; entering that state plays the animation and sounds and sets
 * m_pressed. GoalMarker reads m_pressed rather than the raw test, so it follows the state machine.
 */
#include "cards/GoalMarkerSwitch.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "objects/SwitchButton.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"

namespace {
constexpr float kAnchor = -1.6f;  // the body's anchor from the given point, turned with the button
constexpr uint32_t kCategory = 4;
}  // namespace

GoalMarkerSwitch::GoalMarkerSwitch(tqEnv* env, const qzVec3& position, float angle)
    : LevelObject("GoalMarkerSwitch", env, nullptr, position), m_stateMachine(this) {
    m_pManager = env->m_pSwitchManager;
    QZ_ASSERT_TEXT(m_pManager, "m_pManager");
    m_pAnim = SwitchButton::CreateAnim(kBank, angle, &m_transform);
    m_direction = SwitchButton::DirectionOf(angle);

    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);

    const float c = std::cos(angle), s = std::sin(angle);
    // Turns the offset (-1.6, -1.6) by the button's angle: at 0 it stays as it is, at a quarter
    // turn it becomes (1.6, -1.6).
    const qzVec3 anchor = position + qzVec3(kAnchor * c - kAnchor * s, kAnchor * s + kAnchor * c, 0.0f);
    m_pPhysics = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", anchor, env->m_physicsWorld,
                                                    nullptr, 0.0f, 0);
    m_pPhysics->SetFilter(kCategory, 0);
    AttachPhysics(m_pPhysics);
    SetPosition(position);

    AddComponent(m_pAnim, true);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_roomRider, false);
    m_stateMachine.RequestState(kStateUp);
}

GoalMarkerSwitch::~GoalMarkerSwitch() {
    RemoveComponent(&m_roomRider);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
}

bool GoalMarkerSwitch::IsPressed() const {
    return SwitchButton::IsPressedAt(m_pPhysics, m_direction, GetPosition(),
                                     static_cast<tqEnv*>(m_env)->m_physicsWorld);
}

void GoalMarkerSwitch::OnStateEnter() {
    if (m_stateMachine.GetState() == kStateDown) {
        m_pAnim->Play("down", -1, 1.0f);
        PlayCombatSound(&m_sound, kSoundChange);
        PlayCombatSound(&m_sound, kSoundClick);
        m_pressed = 1;
        // OnStateUpdate hands this time to NextState, so each press starts it from zero.
        m_releaseTime = 0.0f;
        return;
    }
    m_pAnim->Play("up", -1, 1.0f);
    // The constructor also requests the up state. That first entry does not come from down, so it
    // makes no click and leaves m_pressed at its initial value.
    if (m_stateMachine.GetPreviousState() == kStateDown) {
        PlayCombatSound(&m_sound, kSoundClick);
        m_pressed = 0;
    }
}

void GoalMarkerSwitch::OnStateUpdate() {
    const int32_t state = m_stateMachine.GetState();
    const int32_t next =
        SwitchButton::NextState(state, IsPressed(), m_direction, m_stateMachine.m_lastDt, m_releaseTime);
    // Requested on a change only, so a button held down does not enter its state again and repeat
    // the sounds.
    if (next != state) m_stateMachine.RequestState(next);
}
