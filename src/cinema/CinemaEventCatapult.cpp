/*
 * Runs two independent scripts side by side, each with its own phase and clock: Percy's greeting
 * on m_percyClock, and the catapult launches on m_time. Find comes first in each Update so that
 * both scripts see actors that have just appeared. The helpers accept null, so the clocks and
 * phases go on when an actor is missing. In the launch script the first actor is flung off, the
 * second jumps to the place it left, and the catapult then flings that one too.
 */
#include "cinema/CinemaEventCatapult.h"

#include "combat/AnimEffect.h"
#include "objects/CatapultWarp.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kPercyStartsAt = 14.5f;
constexpr float kPercyWalk = 0.4f, kPercySpeed = 8.0f;
constexpr float kGreetAt = 0.3f, kHeartAt = 0.8f;
constexpr float kHeartBlinkAt = 1.0f, kHeartGoneAt = 1.8f;
const qzVec3 kHeartOffset(0.25f, 4.0f, 0.0f);
constexpr float kOperatorCalmAt = 0.3f;
constexpr float kJumpExtra = 10.0f;

void PlayLoop(const qzEntity* entity, const char* sequence) {
    if (!entity) return;
    if (qzAnimComponent* anim = entity->FindComponent<qzAnimComponent>()) anim->Play(sequence, -1, 1.0f);
}

void MoveBy(qzEntity* entity, const qzVec3& by) {
    if (entity) entity->SetPosition(entity->GetPosition() + by);
}

qzEntity* Keep(qzEntity* entity) {
    if (entity) entity->m_cullMode = 0;
    return entity;
}

// Where the actor's level node puts it, or where it stands without one.
qzVec3 SpawnPositionOf(const qzEntity* entity) {
    return entity->m_spawnPoint ? entity->m_spawnPoint->GetSpawnPosition() : entity->GetPosition();
}
}  // namespace

void CinemaEventCatapult::Find() {
    if (!m_percy) m_percy = Keep(m_pEnv->FindEntityByName("percy"));
    if (!m_arcanist) m_arcanist = Keep(m_pEnv->FindEntityByName("arcanist"));
    if (!m_catapult) m_catapult = Keep(m_pEnv->FindEntityByName("catapult"));
    // The three lookups hang on launch_1: once it is found none of them is repeated, and a
    // launch_2 or operator that is null then stays null.
    if (!m_launch1) {
        m_launch1 = Keep(m_pEnv->FindEntityByName("launch_1"));
        m_launch2 = Keep(m_pEnv->FindEntityByName("launch_2"));
        m_operator = Keep(m_pEnv->FindEntityByName("operator"));
    }
}

void CinemaEventCatapult::Fire() {
    // The cast is valid only for this object type, so an entity that merely bears the name is left
    // alone.
    if (m_catapult && m_catapult->m_objectType == OBJECTTYPE_CATAPULT_WARP) {
        static_cast<CatapultWarp*>(m_catapult)->m_showLaunch = true;
    }
}

// Turns the actor each time its timer runs out and draws the next wait between 0.35 s and most.
// The timer runs even without an actor.
void CinemaEventCatapult::Flip(qzEntity* actor, float& timer, float most, float dt) {
    timer -= dt;
    if (timer > 0.0f) return;
    if (actor) actor->FlipFacing();
    timer = qzRandomRange(0.35f, most);
}

// Moves launch_2 one frame along its arc. The caller must make sure that launch_2 exists; launch_1
// is optional, and without it no landing is looked for.
void CinemaEventCatapult::JumpStep(float dt) {
    const qzVec3 half = m_accel * (dt * 0.5f);
    m_velocity = m_velocity + half;
    MoveBy(m_launch2, m_velocity * dt);
    if (m_launch1) {
        const float landing = SpawnPositionOf(m_launch1).y;
        const qzVec3 at = m_launch2->GetPosition();
        // Still below the basket on the way up is no landing.
        if (at.y > landing) {
            m_passedTop = true;
        } else if (m_passedTop) {
            // Reached only after the jumper has been above the landing height. A frame may carry
            // it too low, so y is set to that height while x and z are kept.
            PlayLoop(m_launch2, "idle");
            m_launch2->SetPosition(qzVec3(at.x, landing, at.z));
            m_velocity = m_accel = qzVec3();
        }
    }
    m_velocity = m_velocity + half;
}

void CinemaEventCatapult::UpdatePercy(float dt) {
    switch (m_percyPhase) {
        case 0:
            // The clock starts again at each change of phase, so every limit below counts from the
            // start of its own phase.
            if (m_percyClock <= kPercyStartsAt) break;
            m_percyPhase = 1;
            m_percyClock = 0.0f;
            break;
        case 1:
            if (m_percy) m_percy->FaceRight();
            PlayLoop(m_percy, "walk");
            // At 8 units per second for 0.4 s Percy covers about 3.2 units.
            MoveBy(m_percy, qzVec3(kPercySpeed * dt, 0.0f, 0.0f));
            if (m_percyClock <= kPercyWalk) break;
            PlayLoop(m_percy, "idle");
            m_percyPhase = 2;
            m_percyClock = 0.0f;
            break;
        case 2:
            if (m_percyClock > kGreetAt) PlayLoop(m_arcanist, "conversationIdle");
            if (m_percyClock <= kHeartAt) break;
            m_percyPhase = kLastPercyPhase;
            m_percyClock = 0.0f;
            if (m_percy && m_arcanist) {
                // The hearts appear 4 above the midpoint of the pair: with the two at x = 10 and x
                // = 14 that is x = 12.25. If either is missing none are made, and the last phase
                // finds nothing to do.
                const qzVec3 between = qzVec3Lerp(m_arcanist->GetPosition(), m_percy->GetPosition(), 0.5f);
                AnimEffect* hearts = AnimEffect::AnimEffectOfKind(m_pEnv, between + kHeartOffset, kHeartsKind);
                qzEntityRef::Set(&m_hearts, hearts);
                qzEntity::AddChild(m_pEnv->GetRootEntity(), hearts);
            }
            break;
        default: {
            // Fetched through the reference each frame, so the phase does nothing once it is
            // empty.
            qzEntity* hearts = m_hearts.Get();
            if (!hearts) break;
            // They rise one unit per second, so about 1.8 units before they are removed, blinking
            // for the last 0.8 s.
            MoveBy(hearts, qzVec3(0.0f, dt, 0.0f));
            if (m_percyClock > kHeartBlinkAt) static_cast<AnimEffect*>(hearts)->m_blink = true;
            if (m_percyClock > kHeartGoneAt) {
                hearts->Kill();
                qzEntityRef::Set(&m_hearts, nullptr);
            }
            break;
        }
    }
}

void CinemaEventCatapult::UpdateLaunch(float dt) {
    switch (m_phase) {
        case 0:
            if (m_time <= kFireAt) break;
            m_time = 0.0f;
            m_phase = 1;
            Fire();
            break;
        case 1:
        // Both launches share this delay: the increment leads from 1 to 2 for the first fling and
        // from 4 to 5 for the second.
        case 4:
            if (m_time <= kArmDelay) break;
            ++m_phase;
            m_time = 0.0f;
            m_flipTimers[0] = qzRandomRange(0.5f, 1.5f);
            m_flipTimers[1] = qzRandomRange(0.5f, 1.5f);
            break;
        case 2:
            PlayLoop(m_launch1, "bombJump");
            PlayLoop(m_launch2, "excited");
            PlayLoop(m_operator, "excited");
            Flip(m_launch2, m_flipTimers[0], 0.8f, dt);
            Flip(m_operator, m_flipTimers[1], 0.8f, dt);
            // Equal steps in x and y send the actor up to the right at 45 degrees.
            MoveBy(m_launch1, qzVec3(kFlingSpeed * dt, kFlingSpeed * dt, 0.0f));
            if (m_time <= kFlingTime) break;
            m_phase = 3;
            m_time = 0.0f;
            m_accel = qzVec3(0.0f, kGravity, 0.0f);
            if (m_launch2) {
                m_launch2->FaceRight();
                PlayLoop(m_launch2, "idle");
                if (m_launch1) {
                    // Aims at the spawn position of launch_1, because its current one is wherever
                    // the fling has taken it.
                    m_velocity = qzPhysicsUtils::ComputeLaunchVelocity(m_launch2->GetPosition(), SpawnPositionOf(m_launch1),
                                                                       kGravity, kJumpExtra, true);
                }
            }
            break;
        case 3:
            if (m_time > kOperatorCalmAt && m_operator) {
                m_operator->FaceLeft();
                PlayLoop(m_operator, "idle");
            }
            if (m_launch2) {
                // Once landed it stays on "idle" rather than restarting "jump" and "idle" every frame.
                if (m_velocity.y != 0.0f || m_accel.y != 0.0f) PlayLoop(m_launch2, "jump");
                JumpStep(dt);
            }
            // The phase ends by time and not by the landing, so the second shot comes even when
            // there is nobody to jump.
            if (m_time <= kJumpTime) break;
            m_velocity = m_accel = qzVec3();
            m_phase = 4;
            m_time = 0.0f;
            Fire();
            break;
        case 5:
            PlayLoop(m_launch2, "bombJump");
            MoveBy(m_launch2, qzVec3(kFlingSpeed * dt, kFlingSpeed * dt, 0.0f));
            PlayLoop(m_operator, "excited");
            // Only the operator turns now, with up to 1.0 s between turns instead of 0.8.
            Flip(m_operator, m_flipTimers[1], 1.0f, dt);
            if (m_time <= kFlingTime) break;
            m_phase = kLastLaunchPhase;
            m_time = 0.0f;
            break;
        default: break;
    }
}

void CinemaEventCatapult::Update(float dt) {
    m_time += dt;
    m_percyClock += dt;
    Find();
    UpdatePercy(dt);
    UpdateLaunch(dt);
}
