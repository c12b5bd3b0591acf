/*
 * Simulates a hoop that bounces a few times and then rolls, and that can be struck or poked with
 * the pointer. Update runs the poke, the spin and the juggle timers before the bounces, and stores
 * the velocity last, because the next bounce needs the speed from before the collision.
 * GetHitResponse answers for a hit and may start a player's juggle timer, while OnDamaged turns a
 * hit into a new velocity and a fresh set of bounces.
 */
#include "objects/HoopToy.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kHoopHalf(0.8f, 0.8f, 1.0f);
constexpr uint32_t kHoopPriority = 5;
constexpr float kMass = 10000.0f;
constexpr uint32_t kGroundOnly = 1;
constexpr float kGravity = -64.0f;
constexpr uint32_t kStruckBy = 2;
constexpr float kPokeHalfExtent = 4.8f, kPokeDepth = 10.0f;
constexpr float kQuarterTurn = 1.5707964f;
// Just above zero, since a timer of 0 means the player is not juggling.
constexpr float kJuggleStart = 0.0001f;
constexpr uint32_t kFlagStrongSwing = 1u << 10;
constexpr float kBounceKeep = 1.5f;  // a bounce rises at two thirds of the landing speed
}  // namespace

HoopToy::HoopToy(tqEnv* env, qzSpawnPoint* spawnNode, const qzVec3& position, bool faceLeft)
    : LevelObject("HoopToy", env, spawnNode, position) {
    m_cullMode = 2;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("Default", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, 1.96f);
    // Rotation is not among the synced parts, because UpdateSpin turns the animation by itself.
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kHoopHalf, this, 1.0f, kHoopPriority,
                                             false);
    m_body->m_carriable = 1;  // moving solids push it
    m_body->SetMass(kMass);
    m_body->SetFilter(0, kGroundOnly);
    m_body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    // A hoop made without a node starts with a hop towards its facing: (-2, 18) when facing left.
    if (!spawnNode) m_body->SetVelocity(faceLeft ? -2.0f : 2.0f, 18.0f, 0.0f);
    AttachPhysics(m_body);

    m_combat.Init(env, m_anim, 1.0f, 0, 0);
    m_combat.SetDefenseMask(kStruckBy);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    if (faceLeft && m_transform.m_scale.x > 0.0f) m_transform.m_scale.x = -m_transform.m_scale.x;
}

HoopToy::~HoopToy() {
    m_sound.StopAll();
    // Combat and sound are members, destroyed before the base class is, so they must be off the
    // component list by then.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

void HoopToy::SetVelocity(const qzVec3& v) {
    m_body->SetVelocity(v.x, v.y, v.z);
    // Kept in step so that the next bounce takes its heading from the new velocity and not from
    // the one before the hit or toss.
    m_lastVelocity = v;
}

void HoopToy::Toss(float dir) {
    m_bounceCount = 0;
    SetVelocity(qzVec3(dir * 8.0f, 10.0f, 0.0f));
}

void HoopToy::Update(float dt) {
    LevelObject::Update(dt);
    // The base update may have ended the hoop.
    if (IsDead()) return;
    UpdatePointerPoke();
    UpdateSpin(dt);
    UpdateJuggle(dt);
    UpdateBounces();
    m_lastVelocity = m_body->GetVelocity();
}

void HoopToy::UpdatePointerPoke() {
    qzInput* input = qzInput::GetIfExists();
    const int32_t channel = input ? input->GetPlayerChannel(0) : -1;
    const qzController* controller = channel >= 0 ? input->GetController(uint32_t(channel)) : nullptr;
    qzGameCamera* camera = m_env->m_camera;
    if (!controller || !camera || controller->IsAnyPointerButtonDown() == 0.0f) return;
    const qzBox view = camera->GetViewRect();
    qzPointerView pointerView;
    pointerView.m_viewWidth = 2.0f * view.m_halfExtents.x;
    pointerView.m_viewHeight = 2.0f * view.m_halfExtents.y;
    pointerView.m_position = view.m_centre;
    qzBox poke;
    poke.Set(GetPosition(), kPokeHalfExtent, kPokeHalfExtent, kPokeDepth);
    if (!controller->IsPointerInBox(poke, &pointerView, false)) return;
    const qzVec3 pointer = controller->GetPointerInBox(poke, &pointerView);
    // Gives a sideways speed of 4 to 24.
    const float speed = std::fabs(qzRandomRange(1.0f, 6.0f) * 4.0f);
    const float rise = qzRandomRange(10.0f, 20.0f);
    // The hoop flies away from the pointer: a pointer on its right sends it left. While a button
    // is held over the box, each update picks new speeds.
    m_body->SetVelocity(pointer.x > GetPosition().x ? -speed : speed, rise, 0.0f);
}

void HoopToy::UpdateSpin(float dt) {
    if (m_spinTimer > 0.0f) {
        m_spinTimer -= dt;
        return;
    }
    // The picture turns in quarter steps, one per kSpinStep, and moving right turns it the
    // negative way. Standing still counts as moving left.
    m_anim->m_rotation += m_body->GetVelocity().x > 0.0f ? -kQuarterTurn : kQuarterTurn;
    m_spinTimer = kSpinStep;
}

void HoopToy::UpdateJuggle(float dt) {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        const Player* player = PlayerUtil::GetPlayerActive(i);
        // Keeps the index within the timer array.
        if (!player || player->m_playerIndex < 0 || player->m_playerIndex >= int32_t(kPlayers)) continue;
        float& timer = m_juggleTimers[player->m_playerIndex];
        if (timer <= 0.0f) continue;
        timer += dt;
        // Landing ends the juggle before the time is compared, so a step that both lands and
        // passes the limit earns nothing.
        if (player->IsGrounded()) timer = 0.0f;
        if (timer > kJuggleTime) {
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists())
                queue->UnlockAchievement(kAchievementJuggle, 0.0f);
        }
    }
}

void HoopToy::UpdateBounces() {
    qzVec3 v = m_body->GetVelocity();
    float heading = m_lastVelocity.x;
    if (m_body->IsTouchingSide(true) || m_body->IsTouchingSide(false)) {
        v.x = -v.x;
        heading = -heading;  // rolling into a wall turns the roll too, or it would push on against the wall
    }
    // The check on v.y leaves a hoop alone that has just been sent upwards while still touching
    // the ground.
    if (m_body->IsGrounded() && v.y <= 0.0f) {
        // Sideways speed on the ground is fixed; just its sign comes from the heading, and a
        // heading of 0 rolls right.
        v.x = heading >= 0.0f ? kRollSpeed : -kRollSpeed;
        if (m_bounceCount >= kBouncesBeforeRolling) {
            v.y = 0.0f;
        } else {
            // Uses the stored speed because the contact may already have stopped the body: landing
            // at -18 rises again at 12.
            v.y = -m_lastVelocity.y / kBounceKeep;
            ++m_bounceCount;
        }
    } else if ((m_body->m_touchingFlags & kTouching_Up) && v.y >= 0.0f) {
        // A ceiling returns the full speed: rising at 9 becomes falling at 9.
        v.y = -m_lastVelocity.y;
    }
    m_body->SetVelocity(v.x, v.y, v.z);
}

uint32_t HoopToy::GetHitResponse(const HitInfo& hit) {
    // Once knocked away, the hoop answers 0 to any further hit.
    if (m_knockedAway) return 0;
    switch (hit.desc.attackKind) {
        case 5: return 0x101;
        case 4: {
            const qzEntity* source = hit.desc.source;
            if (source && source->m_objectType == OBJECTTYPE_PLAYER) {
                const int32_t index = static_cast<const Player*>(source)->m_playerIndex;
                // A running timer is left alone, so repeated hits in one juggle do not start its
                // time over.
                if (index >= 0 && index < int32_t(kPlayers) && m_juggleTimers[index] <= 0.0f)
                    m_juggleTimers[index] = kJuggleStart;
            }
            return 0x21;
        }
        default: return 0;
    }
}

void HoopToy::OnDamaged(HitInfo& hit) {
    const bool fromRight = hit.origin.x > GetPosition().x;
    qzVec3 v;
    if (hit.desc.attackKind == 5 && (hit.desc.flags & kFlagStrongSwing)) {
        PlayCombatSound(&m_sound, kSoundStrongHit);
        // The hoop leaves at 45 degrees, away from the side the hit came from.
        v = qzVec3(fromRight ? -42.0f : 42.0f, 42.0f, 0.0f);
        m_body->SetFilter(0, 0);  // it falls out of the level
        m_knockedAway = true;
    } else if (hit.desc.attackKind == 4) {
        PlayCombatSound(&m_sound, kSoundHit);
        v = qzVec3(fromRight ? -10.0f : 10.0f, 12.0f, 0.0f);
    } else {
        // Every light swing sounds, whichever way it points.
        PlayCombatSound(&m_sound, kSoundHit);
        // Here the swing's direction decides, not the hit's origin; a direction of 0 sends the
        // hoop right.
        v = qzVec3(hit.desc.direction.x < 0.0f ? -10.0f : 10.0f, 18.0f, 0.0f);
    }
    // Gives the hoop its full number of bounces again, even if it was already rolling.
    m_bounceCount = 0;
    SetVelocity(v);
}
