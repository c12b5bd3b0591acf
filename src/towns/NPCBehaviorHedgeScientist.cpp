/*
 * Plays a pupil's scene as a small state machine whose current step is mirrored in his spawn
 * point's second object value. The constructor takes the scene from that value or from the way the
 * player arrived, and the first Update collects the barrels to watch. Each later Update advances
 * the scene, then handles the camera, the wall and player 0's draw depth whatever the scene is.
 */
#include "towns/NPCBehaviorHedgeScientist.h"

#include "objects/CameraSwitch.h"
#include "objects/ExplodingBarrel.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace {
constexpr int32_t kCatapultArrival = 5;
constexpr float kBehindDepth = 5.0f, kBehindDrawDepth = 2.0f, kFrontDepth = 1.0f;
}  // namespace

uint32_t NPCBehaviorHedgeScientist::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorHedgeScientist::NPCBehaviorHedgeScientist(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim)
    : m_npc(npc), m_talk(talk), m_env(env), m_anim(anim) {
    Play("idle");
    // Kept as the rest position, from which every panic jitter is measured and to which the sprite
    // returns.
    if (m_anim) m_baseOffset = m_anim->m_localOffset;
    m_npc->m_cullMode = 0;
    if (m_npc->m_spawnPoint) m_scene = int32_t(m_npc->m_spawnPoint->m_objectValues[1]);
    // Comes after the mark is read, so arriving by catapult overrides whatever scene was stored.
    if (SessionManager::Get()->m_arrivalValue == kCatapultArrival) m_scene = kScene_Flown;
}

NPCBehaviorHedgeScientist::~NPCBehaviorHedgeScientist() {
    // The wall is the level's body: let everything through it unless the level is going with the stage.
    if (m_wall && m_env && !m_env->m_beingDestroyed) m_wall->SetFilter(0, 0);
}

void NPCBehaviorHedgeScientist::Play(const char* sequence) const {
    // Leaves a sequence alone if it is already current, which lets Update ask for the same one on
    // every pass without restarting it.
    if (m_anim && !m_anim->IsSequence(sequence)) m_anim->Play(sequence, -1, 1.0f);
}

void NPCBehaviorHedgeScientist::SetMark(float mark) const {
    if (m_npc->m_spawnPoint) m_npc->m_spawnPoint->m_objectValues[1] = mark;
}

void NPCBehaviorHedgeScientist::ScanBarrels() {
    m_barrelsScanned = 1;
    if (!m_env) return;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // Barrels beyond the twentieth are ignored, which keeps the index inside m_barrels.
        if (child->m_objectType != OBJECTTYPE_EXPLODING_BARREL || m_barrelCount >= kMaxBarrels) return;
        qzEntityRef::Set(&m_barrels[m_barrelCount++], child);
    });
    if (m_anim) m_anim->Update(0.0f);
}

void NPCBehaviorHedgeScientist::AddWall() {
    // Set before anything can fail, so the wall is attempted once even when there is no level to
    // add it to.
    m_wallAdded = 1;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!m_wallAdded || child->m_objectType != OBJECTTYPE_CAMERA_SWITCH) return;
        static_cast<CameraSwitch*>(child)->m_armed = false;
        m_wallAdded = 2;  // the first switch only
    });
    m_wallAdded = 1;
    qzLevel* level = m_env->GetLevel();
    if (!level) return;
    // The wall stands just outside the view's right edge. For a room centred on (50, 0) with half
    // extents 20 and 12, it covers x 70 to 74.8 and y -0.8 to 2012, leaving the lowest 11.2 units
    // open to walk through.
    const qzBox room = m_env->m_camera->GetBoundsAt(m_env->m_camera->GetTarget(), false);
    const float right = room.m_centre.x + room.m_halfExtents.x;
    const float bottom = room.m_centre.y - room.m_halfExtents.y, top = room.m_centre.y + room.m_halfExtents.y;
    qzBox wall;
    wall.FromCorners(qzVec3(right, bottom + kWallLift, -1.0f), qzVec3(right + kWallWidth, top + kWallHeight, 1.0f));
    m_wall = level->AddBoxBody(0, nullptr, wall);
}

// Called on every update with the current answer, so the front values come back as soon as player
// 0 leaves the area. Behind, his depth is the layer's plus 5 and his draw depth the layer's plus
// 2.
void NPCBehaviorHedgeScientist::SetPlayerBehindLayer(bool behind) {
    Player* first = PlayerUtil::GetPlayer(0);
    qzAnimComponent* anim = first ? first->GetAnim() : nullptr;
    if (!anim) return;
    if (behind) {
        float depth = 0.0f, drawDepth = 0.0f;
        StageLayer::GetDepth(m_env, StageLayer::Find(m_env, kBackLayer, m_npc->m_spawnPoint), &depth, &drawDepth);
        anim->m_localOffset.z = depth + kBehindDepth;
        anim->m_sprite.m_depthBias = drawDepth + kBehindDrawDepth;
    } else {
        anim->m_localOffset.z = kFrontDepth;
        anim->m_sprite.m_depthBias = 0.0f;
    }
}

void NPCBehaviorHedgeScientist::Update(float dt) {
    // The qualified call uses qzEntity's own check, not an override in NPC.
    if (m_npc->qzEntity::IsDead()) return;
    // Only the barrels standing at the first update count.
    if (!m_barrelsScanned) ScanBarrels();
    switch (m_scene) {
    case kScene_Calm:
        for (int32_t i = 0; i < m_barrelCount; ++i) {
            const qzEntity* barrel = m_barrels[i].Get();
            // A barrel that has already gone reads as null and is skipped, so the panic depends on
            // catching one while it is exploding.
            if (!barrel || static_cast<const ExplodingBarrel*>(barrel)->GetState() != ExplodingBarrel::kState_Exploding) continue;
            m_scene = kScene_Panic;
            m_panicTimer = 0.0f;
            break;
        }
        break;
    case kScene_Panic:
        if (m_talk) m_talk->SetOverrideKey(kPanicLine, 1);
        SetMark(float(kScene_Panic));
        Play("surprised");
        m_jitterTimer -= dt;
        if (m_jitterTimer <= 0.0f) {
            m_jitterTimer = qzRandomRange(kJitterMin, kJitterMax);
            if (m_anim) {
                // Offset from the stored base, not from the last position, so the shaking cannot
                // drift away from his spot.
                m_anim->m_localOffset = m_baseOffset + qzVec3(qzRandomRange(-kJitterX, kJitterX),
                                                              qzRandomRange(-kJitterY, kJitterY), 0.0f);
            }
        }
        m_flipTimer -= dt;
        if (m_flipTimer <= 0.0f) {
            m_npc->FlipFacing();
            m_flipTimer = qzRandomRange(kFlipMin, kFlipMax);
        }
        // After 1.75 seconds the sad mark replaces the panic mark written above, so a respawn from
        // here on finds him sad. Coming after the jitter and the flip, these lines also override
        // both, and he stands still facing left.
        if (m_panicTimer > kPanicFaceLeft) {
            SetMark(float(kScene_Sad));
            if (m_anim) m_anim->m_localOffset = m_baseOffset;
            m_npc->FaceLeft();
            // Time alone does not end the panic: past 2.4 seconds it also waits until he is being
            // talked to.
            if (m_panicTimer > kPanicEnd && m_talk && m_talk->m_talking) {
                m_scene = kScene_Sad;
                m_panicTimer = 0.0f;
            }
        }
        m_panicTimer += dt;
        break;
    case kScene_Sad:
    case kScene_Flown:
        // Both endings share pose and handling and differ in the line. The mark keeps 2 or 3, so
        // the right line returns after a respawn.
        if (m_talk) m_talk->SetOverrideKey(m_scene == kScene_Sad ? kPanicLine : kFlownLine, 1);
        SetMark(float(m_scene));
        Play("idleSad");
        if (m_anim) m_anim->m_localOffset = m_baseOffset;
        break;
    default: break;
    }
    qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    // The constructor set this to 0; the first time he is out of view it becomes 3 and is not put
    // back here.
    if (camera && !camera->IsPointInView(m_npc->GetPosition(), 0.0f)) m_npc->m_cullMode = 3;
    if (camera && !m_wallAdded && dt != 0.0f && m_npc->GetPosition().y > camera->GetTarget().y) AddWall();
    Player* first = PlayerUtil::GetPlayer(0);
    const qzVec3 at = m_npc->GetPosition();
    // A hero down in the maze may take the view into its room; once walled, only the leader does otherwise.
    if (PlayerUtil::FindPlayerBelowY(at.y - kBelowForBounds) && first && at.x < first->GetPosition().x) {
        m_env->m_bMultiRoomPlayers = true;
    } else if (m_wallAdded) {
        // Before the wall exists the flag is left as it was, and only afterwards is it actively
        // cleared.
        m_env->m_bMultiRoomPlayers = false;
    }
    // With the pupil at y 10, player 0 must be below 8.4 and to his right.
    SetPlayerBehindLayer(first && first->GetPosition().y < at.y - kBelowForLayer && first->GetPosition().x > at.x);
}
