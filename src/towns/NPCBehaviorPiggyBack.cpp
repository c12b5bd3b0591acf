/*
 * Keeps a physics box on the walker's frame rectangle and changes the walker's pose and speed
 * while something stands on that box. Update first settles whether it is ridden, then MoveBox
 * sends the box after the sprite. The box travels by velocity, worked out from where it was last
 * sent, so m_lastBoxPosition has to be updated with each move.
 */
#include "towns/NPCBehaviorPiggyBack.h"

#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace {
constexpr const char* kRect = "world_collision";
}  // namespace

uint32_t NPCBehaviorPiggyBack::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorPiggyBack::NPCBehaviorPiggyBack(qzAnimComponent* anim, NPC* npc) : m_anim(anim), m_npc(npc) {
    qzVec3 half(1.0f, 1.0f, kBoxDepth);
    if (m_anim && m_anim->HasProperty(kRect)) {
        const qzVec3 size = m_anim->GetPropertyRectSize(kRect);
        half = qzVec3(size.x, size.y, kBoxDepth);
    }
    ReadOffset();
    const qzVec3 local = m_anim ? m_anim->m_localOffset : qzVec3();
    // Starts at the box's own creation point, so the first MoveBox sees only real movement.
    // ReadOffset must have run by now.
    m_lastBoxPosition = m_boxOffset + m_npc->GetPosition() + qzVec3(local.x, local.y, 0.0f);
    auto* env = static_cast<tqEnv*>(m_npc->GetEnv());
    // Without a physics world m_box stays null, and Update then does nothing.
    if (!env || !env->m_physicsWorld) return;
    m_box = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, m_lastBoxPosition, half, nullptr, 0.0f, 1, false);
    m_box->SetFilter(kBoxCategory, 0);
    m_box->m_carrier = 1;
    m_npc->AddComponent(m_box, true);
}

void NPCBehaviorPiggyBack::ReadOffset() {
    if (!m_anim || !m_anim->HasProperty(kRect)) {
        qzLogOnce("piggyBack", "rect", "NPCBehaviorPiggyBack: a frame without \"%s\" keeps the box where it was\n", kRect);
        return;
    }
    const qzVec3 centre = m_anim->GetPropertyRectPosition(kRect);
    m_boxOffset = qzVec3(centre.x, centre.y, 0.0f);
}

void NPCBehaviorPiggyBack::Update(float dt) {
    if (!m_npc || !m_box) return;
    const bool onTop = m_box->IsTouchingY(1.0f);
    if (onTop) {
        // m_ridden still holds the last frame's answer here, so the pose starts once instead of
        // restarting on each ridden frame.
        if (!m_ridden && m_anim) m_anim->Play("standOn", -1, 1.0f);
        m_npc->m_idleSequence = m_npc->m_walkSequence = "standOn";
        m_npc->m_walkSpeedScale = kBurdenedSpeed;
        m_ridden = 1;
        if (m_anim) m_anim->m_localOffset.z = kRiddenDepth;
        m_releaseCountdown = 0;
    } else if (m_ridden) {
        m_releaseCountdown = kReleaseFrames;
        m_ridden = 0;
    }
    // The count already drops on the frame contact is lost: 2 becomes 1, and the next frame
    // without contact reaches 0 and lets go. A gap of a single frame therefore keeps the burdened
    // pose.
    if (m_releaseCountdown > 0 && --m_releaseCountdown == 0) {
        m_npc->m_idleSequence = "idle";
        m_npc->m_walkSequence = "walk";
        m_npc->m_walkSpeedScale = 1.0f;
        if (m_anim) {
            m_anim->Play(m_npc->m_walking ? m_npc->m_walkSequence : m_npc->m_idleSequence, -1, 1.0f);
            m_anim->m_localOffset.z = kFreeDepth;
        }
    }
    MoveBox(dt);
}

void NPCBehaviorPiggyBack::MoveBox(float dt) {
    if (m_anim && m_anim->GetBank() && m_anim->IsPlaying()) ReadOffset();
    const qzVec3 local = m_anim ? m_anim->m_localOffset : qzVec3();
    const qzVec3 to = m_boxOffset + m_npc->GetPosition() + qzVec3(local.x, local.y, 0.0f);
    // A zero time step cannot be turned into a velocity, so the box is placed directly.
    if (dt == 0.0f) {
        m_box->SetPosition(to);
    } else {
        // A move of 0.1 in 0.02 seconds adds a velocity of 5 to the extra velocity the box already
        // has.
        const qzVec3 v = m_box->m_extraVelocity + (to - m_lastBoxPosition) * (1.0f / dt);
        m_box->SetExtraVelocity(v.x, v.y, v.z);
    }
    m_lastBoxPosition = to;
}
