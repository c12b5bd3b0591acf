/*
 * Chases a toy that the constructor spawns ahead of the kid, tossing it onward whenever it is in
 * reach. Update picks one of three courses: slowing down, beginning to slow because the toy
 * reports m_knockedAway, or chasing. m_stopTimer decides between them, being 0 during the chase
 * and above 0 from the first slowing update on. NPC::Update runs last in each case.
 */
#include "towns/HoopKidNPC.h"

#include <cmath>
#include <cstring>

#include "objects/HoopToy.h"
#include "qzAnimComponent.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"

HoopKidNPC::HoopKidNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                       int32_t layerIndex)
    : NPC("HoopKidNPC", env, spawnPoint, position, scale, layerIndex, true) {
    m_objectType = OBJECTTYPE_HOOPKID_NPC;
    m_cullMode = 2;
    const bool faceLeft = IsFacingLeft();
    auto* toy = new HoopToy(env, nullptr, position + qzVec3(faceLeft ? -kToyAhead : kToyAhead, 0.0f, 0.0f), faceLeft);
    qzEntity::AddChild(env->GetRootEntity(), toy);
    qzEntityRef::Set(&m_toy, toy);
    // The kid moves itself; the wander would fight it.
    m_frozen = 1;
    if (m_sprite) {
        m_sprite->Play("walk", -1, 1.0f);
        m_sprite->m_localOffset.z = kDepth;
    }
}

HoopToy* HoopKidNPC::GetToy() const { return static_cast<HoopToy*>(m_toy.Get()); }

bool HoopKidNPC::IsNamed(const char* name) const { return name && std::strcmp(name, "HoopKid") == 0; }

void HoopKidNPC::Update(float dt) {
    m_kickTimer += dt;
    m_returnTimer += dt;
    HoopToy* toy = GetToy();
    auto move = [this, dt](float speed) {
        SetPosition(GetPosition() + qzVec3(ApplyFacing(speed) * dt, 0.0f, 0.0f));
    };
    if (m_stopTimer > 0.0f) {
        if (m_stopTimer <= kStopTime) {
            if (toy) FaceTowardX(toy->GetPosition().x);
            m_stopTimer += dt;
            // The speed falls from 4.5 to about 2.6 at 1.25 s (4.5 - 1.25 / 3 * 4.5), then the
            // walking ends.
            move(kWalkSpeed - (m_stopTimer / 3.0f) * kWalkSpeed);
            // The timer is now at or past kStopTime, so the outer test usually fails from here on
            // and this ending is not repeated.
            if (m_stopTimer >= kStopTime) {
                qzEntityRef::Set(&m_toy, nullptr);
                if (m_sprite) m_sprite->Play("idle", -1, 1.0f);
                m_talk.SetOverrideKey(kStoppedKey, 1);
                m_talk.m_faceOnTalk = 0;
                m_talk.m_playersTurnInstead = 1;
            }
        }
    } else if (toy && toy->m_knockedAway) {
        // Starting from dt instead of 0 is what marks the stop as begun.
        m_stopTimer = dt;
        if (m_sprite) m_sprite->m_speed = 1.0f;
    } else if (toy && !m_talk.m_talking) {
        const qzVec3 toyAt = toy->GetPosition();
        const float d = std::fabs(toyAt.x - GetPosition().x);
        if (m_kickTimer >= kKickEvery && d < kKickReach && std::fabs(toyAt.y - GetPosition().y) < kKickHeight) {
            m_running = 0;
            if (m_sprite) m_sprite->m_speed = 1.0f;
            m_kickTimer = 0.0f;
            float direction = IsFacingLeft() ? -1.0f : 1.0f;
            if (m_returnTimer >= kKickBackAt) {
                direction = -direction;
                m_returnTimer = 0.0f;
            }
            toy->Toss(direction);
        } else if (d > kTurnBeyond) {
            FaceTowardX(toyAt.x);
        }
        // Once running, the kid keeps running until the next kick clears the flag.
        if (!m_running && d > kRunBeyond) {
            m_running = 1;
            if (m_sprite) m_sprite->m_speed = 2.0f;
        }
        move(m_running ? 2.0f * kWalkSpeed : kWalkSpeed);
    }
    NPC::Update(dt);
}
