/*
 * Watches the main hero's height against the switch's own and acts on the camera in one of two
 * modes chosen by the constructor. An armed switch toggles the camera's rooms, with m_roomsFlipped
 * remembering which side is due next. A STAYHIGH switch is never armed; it gives the hero an
 * anchor at the camera's height and releases it by speed.
 */
#include "objects/CameraSwitch.h"

#include "bosses/TolvinOstrelBoss.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kBossOffset{3.2f, 2.4f, 0.0f};

bool IsCatapultArrival() {
    return SessionManager::Get()->m_arrivalValue == int32_t(CameraSwitch::kCatapultArrival);
}
}  // namespace

CameraSwitch::CameraSwitch(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("CameraSwitch", env, spawnPoint, position) {
    m_stayHigh = spawnPoint && spawnPoint->GetProperty("STAYHIGH");
    if (m_physics) m_physics->SetPosition(position);
    // Read from the camera, so that a switch created while the rooms are already toggled does not
    // toggle them again.
    m_roomsFlipped = env->m_camera && env->m_camera->AreRoomsToggled();
    m_armed = true;
    if (!m_stayHigh) {
        env->m_cameraSwitch = 1;
        m_cullMode = 0;
        return;
    }
    m_armed = false;
    if ((SaveManager::Get()->GetActiveRecord().uDialogueFlags & kMonaFlag) && !IsCatapultArrival()) {
        m_stayHigh = false;
        if (spawnPoint) spawnPoint->m_record.m_kind = 1;
        Kill();
        return;
    }
    if (Player* hero = env->m_pPlayer[0]; hero && env->m_camera) {
        const qzVec3 at = hero->GetPosition();
        hero->m_anchorPos = qzVec3(at.x, env->m_camera->GetTarget().y, at.z);
        hero->m_anchorXFirst = 1;
        // Speed zero holds the anchor at this height until Update sets kChaseSpeed.
        hero->m_anchorSpeedY = 0.0f;
    }
}

void CameraSwitch::Update(float dt) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* hero = env->m_pPlayer[0];
    if (hero && env->m_camera) {
        const qzVec3 at = hero->GetPosition();
        const qzVec3 self = GetPosition();
        if (m_armed && !m_roomsFlipped) {
            if (at.y < self.y) {
                m_roomsFlipped = true;
                env->m_camera->ToggleRooms();
                if (at.x < self.x && !IsCatapultArrival()) {
                    // With the switch at (100, 50) the boss appears at (103.2, 52.4), facing
                    // right.
                    auto* boss = new TolvinOstrelBoss(env, nullptr, self + kBossOffset);
                    boss->m_bScripted = true;
                    boss->HideSprite();
                    boss->RequestState(kBossEntryState);
                    boss->FaceRight();
                    qzEntity::AddChild(env->GetRootEntity(), boss);
                }
            }
        } else if (m_armed && at.y > self.y && hero->IsGrounded()) {
            m_roomsFlipped = false;
            env->m_camera->ToggleRooms();
            env->m_refreshRoom = true;
            hero->m_stateFlags |= kRoomChangeFlag;
        }
        if (m_stayHigh && at.y < self.y) hero->m_anchorSpeedY = kChaseSpeed;
    }
    qzEntity::Update(dt);
}
