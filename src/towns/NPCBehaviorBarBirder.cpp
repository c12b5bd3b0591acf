/*
 * Steers a character by setting its body's velocity every frame. The first Update only fetches the
 * body and starts it; later ones either hold it still and shake the sprite during a talk, or let
 * Bounce correct m_direction and apply it. m_direction holds just a sign per axis, and the
 * sprite's facing must match its x sign, so each x reversal comes with a FlipFacing.
 */
#include "towns/NPCBehaviorBarBirder.h"

#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorBarBirder::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorBarBirder::NPCBehaviorBarBirder(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, tqEnv* env)
    : NPCShopKeeper(npc, talk), m_anim(anim), m_env(env) {
    npc->FlipFacing();
    m_direction = qzVec3(npc->IsFacingLeft() ? -1.0f : 1.0f, -1.0f, 0.0f);
    if (m_anim) {
        m_anim->m_localOffset.z = kLocalZ;
        // Taken after the depth is set, so restoring it when a talk ends keeps kLocalZ.
        m_baseOffset = m_anim->m_localOffset;
    }
    m_jitter.SetDuration(-1.0f);
    // A weightless body of its own, hitting what a wandering townsperson hits.
    if (!npc->m_physics && env && env->m_physicsWorld) {
        qzPhysicsComponent* body = qzPhysicsUtils::CreateDynamicBox(env->m_physicsWorld, kBodyHalfExtents, npc->GetPosition(), npc);
        body->SetFilter(0, NPC::kWanderFilterMask);
        body->SetGravityScale(0.0f);
        npc->AttachPhysics(body);
    }
}

void NPCBehaviorBarBirder::Bounce() {
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    const qzVec3 at = m_npc->GetPosition();
    if (!m_seen && camera && camera->IsPointInView(at, 0.0f)) m_seen = 1;
    if (m_seen && camera) {
        // An edge turns the bird only while it is heading outwards; without the sign test it would
        // reverse every frame until back inside.
        if ((m_direction.y > 0.0f && camera->IsAboveView(at, 0.0f, 1.0f)) ||
            (m_direction.y < 0.0f && camera->IsBelowView(at, 0.0f, 1.0f))) {
            m_direction.y = -m_direction.y;
        }
        if ((m_direction.x > 0.0f && camera->IsRightOfView(at, 0.0f, 1.0f)) ||
            (m_direction.x < 0.0f && camera->IsLeftOfView(at, 0.0f, 1.0f))) {
            m_direction.x = -m_direction.x;
            m_npc->FlipFacing();
        }
    }
    const uint8_t touching = m_body ? m_body->m_touchingFlags : 0;
    if (touching & (kTouching_Left | kTouching_Right)) {
        m_direction.x = -m_direction.x;
        m_npc->FlipFacing();
    }
    if (touching & (kTouching_Down | kTouching_Up)) m_direction.y = -m_direction.y;
}

void NPCBehaviorBarBirder::Update(float dt) {
    if (!m_npc) return;
    // It sets off only after its first frame.
    if (!m_started) {
        m_body = static_cast<qzPhysicsComponent*>(m_npc->m_physics);
        // This first push is the bare direction, 1 a second on each axis; kSpeed applies from the
        // next frame.
        if (m_body) m_body->SetVelocity(m_direction);
        m_started = 1;
        return;
    }
    if (m_anim) m_anim->m_paletteParams[0] -= kColourCycleRate * dt;
    if (m_talk && m_talk->m_talking) {
        if (m_body) m_body->SetVelocity(qzVec3());
        m_jitter.SetIntensity(kJitterIntensity);
        m_wasTalking = 1;
        m_jitter.Update(dt);
        if (m_anim) {
            m_anim->m_localOffset.x = m_baseOffset.x + kJitterScale * m_jitter.GetOffset().x;
            m_anim->m_localOffset.y = m_baseOffset.y + kJitterScale * m_jitter.GetOffset().y;
        }
        const Player* player = m_env ? m_env->m_pPlayer[0] : nullptr;
        if (player) m_npc->FaceDirection(player->GetPosition().x - m_npc->GetPosition().x);
        return;
    }
    if (m_wasTalking) {
        if (m_anim) m_anim->m_localOffset = m_baseOffset;
        // The talk may have turned the bird towards the player, so the direction is rebuilt from
        // its facing, and it always leaves downwards.
        m_direction = qzVec3(m_npc->IsFacingLeft() ? -1.0f : 1.0f, -1.0f, 0.0f);
        m_wasTalking = 0;
    }
    Bounce();
    // With both axes at 9, the speed along the diagonal is about 12.7.
    if (m_body) m_body->SetVelocity(m_direction * kSpeed);
}
