/*
 * Moves a stack of sprites between two heights with a tween and carries attached riders along.
 * Each state update advances the tween, sets the new position and turns the distance moved into a
 * rumble value. That rumble drives the animation speed of the sprites and the riders, so
 * everything slows down as the pillar comes to rest. A scene sets the rider pointers and mode
 * flags directly; the riders are only pointed to and are not deleted here.
 */
#include "objects/TransitionPillar.h"

#include <algorithm>
#include <cmath>

#include "player/Player.h"
#include "towns/NPC.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kDefenceMask = 4;
constexpr uint32_t kHeroFreeFlag = 0x4;  // cleared while the hero rides
constexpr int32_t kHeroRideState = 0;
constexpr uint32_t kFinishedCurve = 40;
// A stage hazard's knock of one point, of attack kind 1.
const HitDesc kPillarHit = [] {
    HitDesc d = HazardHit(1.0f, 1.0f);
    d.attackKind = 1;
    return d;
}();

qzAnimComponent* AnimOf(const qzEntity* entity) {
    return entity ? entity->FindComponent<qzAnimComponent>() : nullptr;
}

void RideAt(qzEntity* rider, float y) {
    const qzVec3 at = rider->GetPosition();
    rider->SetPosition(qzVec3(at.x, y, at.z));
}
}  // namespace

TransitionPillar::TransitionPillar(qzEnv* env) : qzEntity(env, nullptr), m_stateMachine(this) {
    m_cullMode = 0;
    // The tween begins finished, at value 1, so the pillar stays where it is until StartTip is
    // called.
    m_move.m_curve = kFinishedCurve;
    m_move.m_start = 0.0f;
    m_move.m_change = 1.0f;
    m_move.m_t = 1.0f;
    m_move.m_value = m_move.m_previous = 1.0f;

    m_combat.Init(env, nullptr, 1.0f, kDefenceMask, 0);
    m_combat.SetAttack(kPillarHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    AddComponent(&m_stateMachine, false);

    for (int32_t i = 0; i < kSpriteCount; ++i) {
        auto* sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        sprite->SetAnb(kBank);
        sprite->Play(i == 0 ? "Cap" : i == 1 ? "shaftTop" : "shaft", -1, 1.0f);
        sprite->SetVisible(false);
        AddComponent(sprite, true);
        m_sprites[i] = sprite;
    }
    m_startPos = m_endPos = GetPosition();
    // Start and end are equal here, so this update moves nothing; it places the sprites and makes
    // them visible.
    UpdatePillar(0.0f);
    m_ridersAttached = false;
}

TransitionPillar::~TransitionPillar() {
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_combat);
}

// The motion starts from the present position, so a call during an earlier tip continues from
// there without a jump. A positive dy raises the pillar and a negative one lowers it.
void TransitionPillar::StartTip(uint32_t curve, float duration, float dy) {
    m_startPos = GetPosition();
    m_endPos = m_startPos + qzVec3(0.0f, dy, 0.0f);
    m_move.m_start = 0.0f;
    m_move.m_change = 1.0f;
    m_move.Init(curve, duration);
    m_stateMachine.RequestState(0);
}

void TransitionPillar::Advance(float dt) {
    if (!m_slowReturn) {
        m_move.Advance(dt);
        return;
    }
    // Slow return waits for m_returnAllowed, and a motion that has reached 1 stays at its end.
    if (!m_returnAllowed || !(m_move.m_value < 1.0f)) return;
    // The value runs back toward the start at 0.1 per second: from 0.5 it takes five seconds to
    // reach 0, where the clamp holds it.
    const float v = std::min(std::max(m_move.m_value - dt * kReturnRate, 0.0f), 1.0f);
    m_move.m_value = m_move.m_previous = m_move.m_t = v;
}

void TransitionPillar::UpdatePillar(float dt) {
    // Cleared on every update and set again by Settle, so it is true only while some rider is
    // still running to an end frame.
    m_settling = false;
    const qzVec3 p0 = GetPosition();
    Advance(dt);
    const qzVec3 at = m_startPos + (m_endPos - m_startPos) * m_move.m_value;
    SetPosition(at);
    // Rumble follows the distance moved in this update: a step of 0.1 gives 0.4 * 5 = 2, and steps
    // of 0.25 or more give the maximum of 5.
    const float rumble = std::min(std::max(std::fabs(at.y - p0.y) * kRumbleScale, 0.0f), 1.0f) * kRumbleMax;
    // The flag latches: as soon as the pillar rises to one rider, all riders set are carried, and
    // later updates skip the height test.
    if (!m_ridersAttached) m_ridersAttached = AnyRiderReached(at.y);
    if (m_ridersAttached) CarryRiders(at.y, rumble);
    // The sprites get the position from before this step, so they follow the entity one update
    // behind.
    PlaceSprites(p0, rumble);
}

bool TransitionPillar::AnyRiderReached(float pillarY) const {
    if (m_heroRider && m_heroRider->GetPosition().y < pillarY + kHeroRideHeight) return true;
    const qzEntity* riders[] = {m_townRider, m_seqRider, m_turnRider};
    for (const qzEntity* rider : riders) {
        if (rider && rider->GetPosition().y < pillarY + kRideHeight) return true;
    }
    return false;
}

void TransitionPillar::CarryRiders(float pillarY, float rumble) {
    if (Player* hero = m_heroRider) {
        hero->RequestState(kHeroRideState);
        // The flag is cleared on each carried update and not set back here, so whoever ends the
        // ride has to restore it.
        hero->m_flags &= ~kHeroFreeFlag;
        RideAt(hero, pillarY + kHeroRideHeight + m_riderOffsetY);
        if (qzPhysicsCharacter* body = hero->GetBody()) {
            // Collision, acceleration and vertical speed are switched off so that physics does not
            // work against the height set above. Horizontal velocity is kept.
            body->SetFilter(0, 0);
            body->SetAcceleration(qzVec3());
            const qzVec3 v = body->GetVelocity();
            body->SetVelocity(v.x, 0.0f, v.z);
        }
        hero->PlayAnim("tippingSpin", -1, 1.0f, false);
        Settle(hero->GetAnim(), "tippingSpin", rumble, hero);
    }
    if (m_townRider) {
        RideAt(m_townRider, pillarY + kRideHeight);
        qzAnimComponent* anim = m_townRider->m_sprite;
        if (anim) anim->Play("laughTurn", -1, 1.0f, false);
        Settle(anim, "laughTurn", rumble, nullptr);
    }
    if (m_seqRider) {
        RideAt(m_seqRider, pillarY + kRideHeight + m_riderOffsetY);
        qzAnimComponent* anim = AnimOf(m_seqRider);
        if (anim) anim->Play(m_seqRiderName.c_str(), -1, 1.0f, false);
        Settle(anim, m_seqRiderName.c_str(), rumble, nullptr);
    }
    if (m_turnRider) {
        RideAt(m_turnRider, pillarY + kRideHeight);
        qzAnimComponent* anim = AnimOf(m_turnRider);
        if (anim) anim->Play("turn", -1, 1.0f, false);
        Settle(anim, "turn", rumble, nullptr);
    }
}

void TransitionPillar::Settle(qzAnimComponent* anim, const char* sequence, float rumble, Player* hero) {
    if (!anim) return;
    anim->m_speed = rumble * kRiderSpeed;
    // 0.2 corresponds to a step of 0.01 per update. Above that the rider just keeps spinning.
    if (rumble > kSettleRumble || !anim->IsSequence(sequence)) return;
    const qzAnbSequenceNode* playing = anim->GetSequence();
    const uint32_t frames = playing ? playing->m_frameCount : 0;
    const uint32_t frame = anim->GetFrameIndex();
    // The rider may go idle only from the first or last frame. With 12 frames, frame 3 plays
    // backwards to 0 and frame 8 plays forwards to 11. A sequence without frames goes idle
    // directly.
    if (frames > 0 && frame != 0 && frame + 1 != frames) {
        anim->m_speed = frame < frames / 2 ? -1.0f : 1.0f;
        m_settling = true;
    } else if (hero) {
        hero->PlayAnim("idle", -1, 1.0f, false);
    } else {
        anim->Play("idle", -1, 1.0f, false);
    }
}

void TransitionPillar::PlaceSprites(const qzVec3& top, float rumble) {
    for (int32_t i = 0; i < kSpriteCount; ++i) {
        qzAnimComponent* sprite = m_sprites[i];
        // Sprite 0 is the cap at the top and each further one hangs a step lower, which puts the
        // last, number 19, 30.248 below it.
        sprite->m_position = qzVec3(top.x, top.y - kSpriteStep * float(i), m_spriteDepth);
        if (!sprite->m_visible) sprite->SetVisible(true);
        sprite->m_scale = qzVec3(1.0f, 1.0f, 1.0f);
        sprite->m_speed = rumble;
    }
}
