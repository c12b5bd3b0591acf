/*
 * Sets up the reaper boss and holds the helpers its states are built from. The constructor joins
 * sprite, body, combat core, knockback, flashes and silhouette to the entity and puts the scythe
 * beside it under the root. The helpers tolerate a missing bank, body or camera, so state code can
 * call them without checks. Hits steer the flight through OnDamaged, and the skeletons are found
 * anew under the root for each order. The two lightning functions stand apart and act on the
 * registered areas.
 */
#include "bosses/VorozerOstrelBoss.h"

#include <cmath>

#include "bosses/VorozerOstrelScythe.h"
#include "enemies/SkeletonEnemy.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "objects/LightningArea.h"
#include "player/PlayerSave.h"
#include "save/BodySwap.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"

namespace reaper_boss {
// These must match the state numbers of LightningArea, which are requested by value.
constexpr int32_t kStrikeState = 1, kCalmState = 3;
constexpr float kDepth = -4.5f;
constexpr float kEatingDepth = 7.0f, kEatingRaise = 1.6f;
constexpr float kPushDecay = 0.5f;
constexpr float kPush = 15.0f;
constexpr uint32_t kSilhouetteFlags = 0x1000000;
const qzVec3 kFallbackHalf(1.2f, 1.8f, 0.5f);
}  // namespace reaper_boss
namespace rb = reaper_boss;

const HitDesc VorozerOstrelBoss::kInitialHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc VorozerOstrelBoss::kContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc VorozerOstrelBoss::kSwingHit = HitRow(2.0f, 40.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

void SetLightningStorm(bool on) {
    if (!LightningArea::HasRegistry()) return;
    const int32_t state = on ? rb::kStrikeState : rb::kCalmState;
    LightningArea::GetSingleton().ForEach([state](LightningArea* area) {
        // An area already in the wanted state is left alone, so repeated calls do not restart it.
        if (area->GetState() != state) area->m_stateMachine.RequestState(state);
    });
}

void SetLightningAlwaysDark(bool dark) {
    if (!LightningArea::HasRegistry()) return;
    LightningArea::GetSingleton().ForEach([dark](LightningArea* area) { area->m_bAlwaysDark = dark; });
}

VorozerOstrelBoss::VorozerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("VorozerOstrelBoss", env, spawnPoint, position) {
    m_cullMode = 0;
    m_dropsEssence = true;
    m_stateMachine.RequestState(kStateWaiting);
    m_palette = kPalette;
    m_playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    // A bank missing from the data leaves a blank (logged) sprite.
    if (bank) AddWorldAnimIfBanked(bank, rb::kDepth);
    else AddWorldAnim(nullptr, rb::kDepth);
    if (m_pAnim->GetBank()) m_pAnim->Play("idle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }

    qzPhysicsCharacter* body;
    // The body takes its shape from the sprite's own rectangle when the bank has one. Otherwise it
    // is a box of 2.4 by 3.6, so the boss has a body even with a blank sprite.
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld, nullptr,
                                                  0.0f, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, rb::kFallbackHalf, this, 0.0f, 0, true);
    }
    // Nothing meets the body until the death fall turns its collisions on.
    body->SetFilter(0, 0);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    if (IsFrozen()) {
        const char* eating = BodySwap::GetAnimBankPath(0, kEatingBankRow);
        if (eating && qzFileReader::IsInData(eating)) {
            m_pEatingAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            m_pEatingAnim->SetAnb(eating);
            m_pEatingAnim->Play("idle", -1, 1.0f);
            // Follows the scale but not the position, so the picture stays where it is put below
            // while the boss moves.
            m_pEatingAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
            float bottom = position.y;
            if (env->m_camera) {
                const qzBox room = env->m_camera->GetBoundsAt(position, true);
                bottom = room.m_centre.y - room.m_halfExtents.y;
            }
            // Stands 1.6 above the floor of the room: a room centred at y 10 with a half height of
            // 9 has its bottom at 1, which gives 2.6. Without a camera the spawn height serves as
            // the bottom.
            m_pEatingAnim->m_position = qzVec3(position.x, bottom + rb::kEatingRaise, position.z + rb::kEatingDepth);
            AddComponent(m_pEatingAnim, true);
        }
    }

    // Without a session manager the fight counts as a normal one. The challenge and the number of
    // players then pick one of four healths.
    const bool challenge = SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(kChallengeCode);
    const float health = challenge ? (env->m_bTwoPlayer ? kChallengeTwoPlayerHealth : kChallengeHealth)
                                   : (env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth);
    m_combat.Init(env, m_pAnim, health, 2, kEnemyAttackTeam);
    // Comes after Init, as the attack is written into the core that Init sets up.
    Arm(kInitialHit);
    m_combat.SetAttackBoxCount(2);
    AddComponent(&m_combat, false);

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_enemyFlags = kFlags;
    m_spawnPosition = position;
    // A player type outside 1 to 3 falls back to 0.
    m_deathFlash.Attach(this, m_playerType >= 1 && m_playerType <= 3 ? m_playerType : 0);

    FaceLeft();
    // The spawn point may be null, in which case the mode alone decides.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;

    // The scythe is an entity of its own under the root, so it does not hang on the boss's
    // transform. It is handed the boss, and the boss keeps a pointer to it.
    m_pScythe = new VorozerOstrelScythe(env, position, this);
    qzEntity::AddChild(env->GetRootEntity(), m_pScythe);

    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    StopScreenFlash();
    AddComponent(&m_screenFlash, false);
    ApplyChallengeHealth();
    CreateCharacter();
}

VorozerOstrelBoss::~VorozerOstrelBoss() {
    // These live inside the boss, so they must leave the component list here: the base destructor
    // runs after the members of this class are gone.
    RemoveComponent(&m_screenFlash);
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_knockback);
}

// ---- Small operations ----

qzPhysicsCharacter* VorozerOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

// Does nothing when there is no body or it is not a character; SetVelocity does the same, and
// Velocity then gives zero.
void VorozerOstrelBoss::SetGravity(float y) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = y;
}

void VorozerOstrelBoss::SetVelocity(float x, float y) {
    // Replaces the whole velocity. To change one axis, pass the other one on from Velocity(), or
    // it is lost.
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

qzVec3 VorozerOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool VorozerOstrelBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

void VorozerOstrelBoss::Play(const char* sequence, int32_t loops) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f);
}

// Without a bank a sequence counts as ended at once, so a state waiting for its end moves on
// instead of hanging.
bool VorozerOstrelBoss::Ended() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

// Without a bank every sequence counts as the current one, so the chains of sequences still run.
bool VorozerOstrelBoss::Is(const char* sequence) const { return !m_pAnim->GetBank() || m_pAnim->IsSequence(sequence); }

void VorozerOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void VorozerOstrelBoss::Request(int32_t state) {
    // Asking for the current state is ignored, so it is not entered afresh.
    if (GetState() != state) RequestState(state);
}

void VorozerOstrelBoss::Arm(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    m_combat.SyncAttackToOwner();
    m_combat.m_pHitSource = this;
    // The source goes into the core's own hit info, because desc is const and the rows above are
    // shared by every instance.
    m_combat.GetAttackHitInfo().desc.source = this;
}

void VorozerOstrelBoss::SetCollisions(bool on, uint32_t mask) {
    // Switching off clears both the category and the mask, whatever mask is passed: the same
    // filter the constructor starts with.
    if (m_pBody) m_pBody->SetFilter(on ? 0x10u : 0u, on ? mask : 0u);
}

// Without a camera the boss's own place stands in, so its distance to the camera comes out as 0,
// and the width below is 0 too. Code that divides by the width must allow for that.
float VorozerOstrelBoss::CameraX() const { return m_env->m_camera ? m_env->m_camera->GetTarget().x : GetPosition().x; }
float VorozerOstrelBoss::CameraY() const { return m_env->m_camera ? m_env->m_camera->GetTarget().y : GetPosition().y; }
float VorozerOstrelBoss::CameraWidth() const { return m_env->m_camera ? m_env->m_camera->GetViewWidth() : 0.0f; }

void VorozerOstrelBoss::StopScreenFlash() {
    // Leaves early when no flash runs, so that a controller light set by something else is not
    // reset.
    if (!m_screenFlash.m_running) return;
    m_screenFlash.m_running = false;
    m_screenFlash.m_timer = 0.0f;
    if (qzInput::GetIfExists()) ControllerLight::SetAll(ControllerLight::GetDefault());
}

void VorozerOstrelBoss::Update(float dt) {
    // Stored before the base update, so whatever runs inside it reads this frame's step and not
    // the last one.
    m_frameDt = dt;
    Enemy::Update(dt);
}

// ---- Combat ----

uint32_t VorozerOstrelBoss::GetHitResponse(const HitInfo& hit) {
    // This flag comes before anything the base class would answer.
    if (m_ignoreHits) return 0;
    return Enemy::GetHitResponse(hit);
}

void VorozerOstrelBoss::OnDamaged(HitInfo& hit) {
    const float push = IsHitFromRight(hit) ? -rb::kPush : rb::kPush;
    // Read before the request below, so a hit while hovering also steers the flight it starts,
    // whether or not the state changes at once.
    const int32_t state = GetState();
    if (state == kStateHover) Request(kStateFly);
    if (state == kStateHover || state == kStateFly) {
        const float dx = m_roomCentre.x - GetPosition().x;
        // Far from the room's centre the boss is sent back toward it, whichever side the hit came
        // from, which keeps hits from driving it to the walls.
        if (std::fabs(dx) >= kCentreTurnRange) m_flyDirection.x = dx > 0.0f ? 1.0f : -1.0f;
        else if ((m_flyDirection.x < 0.0f) != (push < 0.0f)) m_flyDirection.x = -m_flyDirection.x;
    }
    Enemy::OnDamaged(hit);
}

// ---- The skeletons ----

int32_t VorozerOstrelBoss::CollectSkeletons(SkeletonEnemy* (&out)[kMaxSkeletons]) const {
    int32_t count = 0;
    // Looks at the direct children of the root and stops collecting at kMaxSkeletons. The type is
    // compared first, which spares other children the cast. Entries from the returned count on are
    // not set, so callers must stay below it.
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (count >= kMaxSkeletons || child->m_objectType != kSkeletonType) return;
        if (auto* skeleton = dynamic_cast<SkeletonEnemy*>(child)) out[count++] = skeleton;
    });
    return count;
}

void VorozerOstrelBoss::TurnSkeletonsToward() {
    SkeletonEnemy* skeletons[kMaxSkeletons];
    const int32_t count = CollectSkeletons(skeletons);
    for (int32_t i = 0; i < count; ++i) {
        // Flips just those that face away; an unconditional flip would turn the others from the
        // boss.
        if (!skeletons[i]->IsFacingX(GetPosition().x)) skeletons[i]->FlipFacing();
    }
}

void VorozerOstrelBoss::HaltSkeletons() {
    SkeletonEnemy* skeletons[kMaxSkeletons];
    const int32_t count = CollectSkeletons(skeletons);
    for (int32_t i = 0; i < count; ++i) {
        // Requested for each skeleton found, whatever it is doing, and then it is turned to face
        // the boss.
        skeletons[i]->RequestState(SkeletonEnemy::kStateFrozen);
        if (!skeletons[i]->IsFacingX(GetPosition().x)) skeletons[i]->FlipFacing();
    }
}

void VorozerOstrelBoss::DismissSkeletons() {
    SkeletonEnemy* skeletons[kMaxSkeletons];
    const int32_t count = CollectSkeletons(skeletons);
    // Asks them to leave through their own state instead of removing them here.
    for (int32_t i = 0; i < count; ++i) skeletons[i]->RequestState(SkeletonEnemy::kStateLeave);
}
