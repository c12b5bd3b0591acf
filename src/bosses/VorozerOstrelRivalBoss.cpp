/*
 * Sets up the boss, filters the hits it takes, and supplies the movement helpers and the
 * dash-slash search that its states call. Construction goes from sprite to body to combat core,
 * since later parts are handed earlier ones, and leaves the boss hidden and waiting.
 * FindDashTarget rewrites m_hasDashTarget, m_dashTarget and m_dashTargetY; IsDashTargetAbove,
 * PlayAirAnim and the slash states then read them. m_wallKick carries a sideways push between
 * airborne states until ApplyAirControl spends it. Once the outro is active, CheckRoomExit moves
 * the players out and requests the end of the stage.
 */
#include "bosses/VorozerOstrelRivalBoss.h"

#include <cmath>

#include "bosses/VorozerOstrelBoss.h"
#include "combat/AnimEffect.h"
#include "combat/CombatManager.h"
#include "combat/Projectile.h"
#include "media/DialogueManager.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzOrientedBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"

namespace rival_reaper {
constexpr float kDepth = 2.0f;
constexpr float kPushDecay = 0.5f;
constexpr uint32_t kSilhouetteFlags = 0x1000000;
constexpr uint32_t kCategory = 0x10, kMask = 0x82c5;
constexpr float kDefenceScale = 0.85f;
// Half extents for a boss whose bank has no collision box, and for the search when there is no
// body.
const qzVec3 kFallbackHalf(0.8f, 1.6f, 0.5f);
// The dash-slash search.
const qzVec3 kSearchOffset(0.0f, -1.6f, 0.0f);
// Measured from the lowered search centre. A boss at (10, 5) facing left searches x from 2.8 to 10
// and y from -2.2 to 9.
constexpr float kSearchReach = 7.2f, kSearchHalfHeight = 5.6f;
// Rise per unit of run along the dash. kStateDashSlash writes the same 0.75 into m_dashDir, so the
// two must change together or the search tests a path the dash does not fly.
constexpr float kDashSlope = 0.75f;
const qzVec3 kProbeHalf(2.0f, 1.7f, 1.0f);
constexpr float kAboveMargin = 0.8f;
constexpr uint32_t kUpRayMask = 0x11a05, kDownRayMask = 0x11a07;
constexpr float kReachSlackX = 2.0f, kReachSlackY = 1.7f;
}  // namespace rival_reaper
namespace rivr = rival_reaper;

// Order of the rows: damage, knockback, direction (x, y), attack kind, hit type, stun, re-hit, flags.
const HitDesc VorozerOstrelRivalBoss::kInitialHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc VorozerOstrelRivalBoss::kContactHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc VorozerOstrelRivalBoss::kWallHit = HitRow(1.0f, 20.0f, 1.0f, 1.0f, 0, 30, 0.0f, 1.0f, 0);
const HitDesc VorozerOstrelRivalBoss::kSlashHit = HitRow(1.0f, 20.0f, 1.0f, 0.0f, 0, 26, 0.133333f, 1.0f, 0x80);
// The direction here is a placeholder: kStateDashSlash copies the row and writes the real dash
// direction before arming it.
const HitDesc VorozerOstrelRivalBoss::kDashHit = HitRow(1.0f, 20.0f, 1.0f, 1.0f, 3, 27, 0.133333f, 1.0f, 0);
const HitDesc VorozerOstrelRivalBoss::kDashProbeHit = HitRow(1.0f, 20.0f, 1.0f, 1.0f, 0, 28, 0.133333f, 1.0f, 0);

// With amount 1, a speed of -3 becomes -2 and a speed of 0.4 becomes exactly 0, so callers may
// compare the result with 0 to see that the body has stopped.
void DecelerateX(Enemy& enemy, float amount) {
    qzPhysicsCharacter* body = enemy.m_pBody ? enemy.m_pBody->AsCharacter() : nullptr;
    if (!body) return;
    const float v = body->m_velocity.x;
    body->m_velocity.x = std::fabs(v) <= amount ? 0.0f : v - std::copysign(amount, v);
}

VorozerOstrelRivalBoss::VorozerOstrelRivalBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("VorozerOstrelRivalBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    m_cullMode = 0;
    m_dropsEssence = true;
    m_stateMachine.RequestState(kStateWaiting);
    m_palette = kPalette;

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    if (bank) AddWorldAnimIfBanked(bank, rivr::kDepth);
    else AddWorldAnim(nullptr, rivr::kDepth);
    if (m_pAnim->GetBank()) m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->SetVisible(false);

    qzPhysicsCharacter* body;
    // The body is sized from the sprite's collision property when there is one. The fallback box
    // keeps the rest of the constructor, which uses body without a null check, valid for an
    // incomplete bank.
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision_boss")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision_boss", position, env->m_physicsWorld,
                                                  nullptr, 3.0f, 0);
    } else {
        LogLevelNode(spawnPoint, "VorozerOstrelRivalBoss: no \"world_collision_boss\" in its bank; a default box stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, rivr::kFallbackHalf, this, 3.0f, 0, true);
    }
    body->SetFilter(rivr::kCategory, rivr::kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, kEnemyAttackTeam);
    // Arm writes into the core's hit info, so it has to follow Init.
    Arm(kInitialHit);
    m_combat.m_bAttackLanded = 0;
    m_combat.SetAttackBoxCount(2);
    AddComponent(&m_combat, false);

    m_animSlots.Init();
    m_combatSlots.Init();
    AddComponent(&m_animSlots, false);
    AddComponent(&m_combatSlots, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_externalVelocity.m_pPhysics = body;
    AddComponent(&m_externalVelocity, false);
    m_enemyFlags = kFlags;
    m_spawnPosition = position;
    const int32_t playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    // Player types 1 to 3 pass through to the flash; other values become 0.
    m_deathFlash.Attach(this, playerType >= 1 && playerType <= 3 ? playerType : 0);

    FaceLeft();
    m_atTarget = true;
    // RoomLeft, RoomRight and the climb height test all read this box. It is taken once at the
    // spawn position and does not follow the camera.
    if (env->m_camera) m_roomBox = env->m_camera->GetBoundsAt(position, true);
    else m_roomBox.Set(position, 16.0f, 9.0f, 1.0f);
    if (PaletteManager::Exists() && m_pAnim->GetBank()) {
        const int32_t palette = PlayerUtil::GetPlayerPaletteId(true, 0, 0, 0);
        m_pPaletteAnim = new PaletteAnimComponent(m_pAnim, palette, 4, palette);
        AddComponent(m_pPaletteAnim, true);
    }
    // EnterFightStart writes 1 into this spawn value, so a boss built again from the same spawn
    // point goes to its health bar without the opening dialogue.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    ApplyChallengeHealth();
    CreateCharacter();
}

// These components are members of this class and are destroyed before Enemy's destructor runs, so
// they are taken off the entity while they still exist.
VorozerOstrelRivalBoss::~VorozerOstrelRivalBoss() {
    RemoveComponent(&m_externalVelocity);
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_combatSlots);
    RemoveComponent(&m_animSlots);
}

// ---- Small operations ----

qzPhysicsCharacter* VorozerOstrelRivalBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void VorozerOstrelRivalBoss::SetGravity(float y) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = y;
}
void VorozerOstrelRivalBoss::SetVelocityX(float x) {
    if (qzPhysicsCharacter* body = Body()) body->m_velocity.x = x;
}
void VorozerOstrelRivalBoss::SetVelocityY(float y) {
    if (qzPhysicsCharacter* body = Body()) body->m_velocity.y = y;
}
qzVec3 VorozerOstrelRivalBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->m_velocity : qzVec3();
}

void VorozerOstrelRivalBoss::Play(const char* sequence, int32_t loops, float rate, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, rate, restart);
}
// Without a bank a sequence counts as ended at once, so states that wait on Ended move on instead
// of hanging.
bool VorozerOstrelRivalBoss::Ended() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }
bool VorozerOstrelRivalBoss::Is(const char* sequence) const {
    return m_pAnim->GetBank() && m_pAnim->IsSequence(sequence);
}
void VorozerOstrelRivalBoss::Sound(int32_t id) { m_sound.Play(0, id); }

// The hit rows are shared constants without an owner. The source is therefore filled in after
// SetAttack, on the core's own hit info, and must be set again each time a row is armed.
void VorozerOstrelRivalBoss::Arm(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    m_combat.SyncAttackToOwner();
    m_combat.m_pHitSource = this;
    m_combat.GetAttackHitInfo().desc.source = this;
}

// Off means category 0 and mask 0. Death uses it so the body can be thrown clear of the room's
// geometry, and UpdateDefeated turns it back on when the body starts to fall.
void VorozerOstrelRivalBoss::SetCollisions(bool on) {
    if (m_pBody) m_pBody->SetFilter(on ? rivr::kCategory : 0u, on ? rivr::kMask : 0u);
}

void VorozerOstrelRivalBoss::Update(float dt) {
    // Stored first so that code run from Enemy::Update has a step to work with; OnStateUpdate then
    // replaces it with the state machine's own step.
    m_frameDt = dt;
    Enemy::Update(dt);
}

// ---- Combat ----

uint32_t VorozerOstrelRivalBoss::GetHitResponse(const HitInfo& hit) {
    // A response of 0 refuses the hit. EnterDeath sets m_ignoreHits and nothing here clears it.
    if (m_ignoreHits) return 0;
    // While the sprite flickers after a hit, only attack kind 15 goes on to the normal test.
    if (m_flickerTime > 0.0f && hit.desc.attackKind != kUnblockedHitType) return 0;
    return Enemy::GetHitResponse(hit);
}

void VorozerOstrelRivalBoss::AdjustDamage(HitInfo& hit) { Enemy::AdjustDamage(hit); }

void VorozerOstrelRivalBoss::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    // Recoil goes backward and up: facing right gives -8 across and 20 up.
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(IsFacingRight() ? -8.0f : 8.0f, 20.0f, 0.0f);
    // Goes straight to the state machine, past the same-state test in Request, so a hit landing
    // during kStateHit asks for the state again.
    m_stateMachine.RequestState(kStateHit);
}

// The hero carries no handle of the object that struck it: nothing to record.
void VorozerOstrelRivalBoss::OnAttackLanded(CombatCore*, uint32_t) {}

// ---- Helpers ----

void VorozerOstrelRivalBoss::FaceAction() {
    // The room's centre is the default. The player is faced only from at least 3.2 inside both
    // edges: in a room from 0 to 40, a boss at 2 turns toward 20 wherever the player is.
    float x = m_roomBox.m_centre.x;
    const Player* player = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    const float at = GetPosition().x;
    if (player && at >= RoomLeft() + 3.2f && at <= RoomRight() - 3.2f) x = player->GetPosition().x;
    if (!IsFacingX(x)) FlipFacing();
}

bool VorozerOstrelRivalBoss::IsDashTargetAbove() const {
    const float line = GetPosition().y - rivr::kAboveMargin;
    if (m_dashTargetY != 0.0f) return m_dashTargetY > line;
    return m_dashTarget.y >= line;
}

// Spends the stored wall kick before the AI may steer. A kick of 15 loses 6.5 a second and is
// applied until it falls to the run speed of 11.5, about 0.54 s; then it is cleared and
// kAirControl is granted.
void VorozerOstrelRivalBoss::ApplyAirControl(float dt) {
    qzPhysicsCharacter* body = Body();
    if (!body) return;
    if (body->m_velocity.y <= 0.0f) m_falling = true;
    if (m_wallKick.x == 0.0f) {
        m_actionFlags |= kAirControl;
        return;
    }
    if (m_wallKick.z == 0.0f) {
        const float step = 6.5f * dt;
        m_wallKick.x = std::fabs(m_wallKick.x) <= step ? 0.0f : m_wallKick.x - std::copysign(step, m_wallKick.x);
    }
    const uint8_t side = m_wallKick.x < 0.0f ? kTouching_Left : kTouching_Right;
    // Touching a wall on the side being pushed toward ends the kick early, so the body is not held
    // against it.
    if ((std::fabs(m_wallKick.x) > kRunSpeed || m_wallKick.z != 0.0f) && !(body->m_touchingFlags & side)) {
        body->m_extraVelocity.x += m_wallKick.x;
        return;
    }
    body->m_extraVelocity.x += ApplyFacing(kRunSpeed);
    m_wallKick.x = 0.0f;
    m_actionFlags |= kAirControl;
}

void VorozerOstrelRivalBoss::Land() {
    // A zero count lets kStateJump offer a climb again once its rise has slowed.
    m_wallClimbs = 0;
    m_wallKick = qzVec3();
    m_falling = true;
    Sound(568);
    ChooseAction();
}

void VorozerOstrelRivalBoss::CheckRoomExit() {
    if (!m_outroActive) return;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // The first stage waits for the outro dialogue to finish, then opens the right edge. Players
    // are moved from the next call on.
    if (!m_exitOpen) {
        DialogueManager& dialogue = DialogueManager::Get();
        if (m_dialogueStarted && dialogue.IsFinished()) {
            env->ClearScreenEdgeWalls(tqEnv::kWall_Right);
            m_exitOpen = true;
        }
        return;
    }
    const float x = GetPosition().x;
    // Missing and inactive players are skipped, so they cannot hold up the exit. Completion needs
    // the others at least 1.6 past the right edge and the wall broken.
    bool allOut = true;
    for (Player* player : env->m_pPlayer) {
        if (!player || !player->IsActive()) continue;
        const float px = player->GetPosition().x;
        if (m_wallBroken || px < x - 3.2f) player->m_forcedInput[Player::kForcedRight] = 1;
        if (px < RoomRight() + 1.6f) allOut = false;
    }
    if (m_wallBroken && allOut) Request(kStateStageComplete);
}

void VorozerOstrelRivalBoss::SpawnDeathCloak() {
    // Polled every frame while dying. It acts once, because playing deathFall below ends the
    // getHit sequence tested here; the speed limit of 2 delays it until the throw is near its
    // peak.
    if (!Is("getHit") || Velocity().y > 2.0f) return;
    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    if (bank && qzFileReader::IsInData(bank)) {
        auto* cloak = new AnimEffect(m_env, GetPosition() + m_pAnim->m_localOffset, bank, "deathCloak", nullptr);
        if (IsFacingLeft()) cloak->FaceLeft();
        qzEntity::AddChild(m_env->GetRootEntity(), cloak);
    }
    Play("deathFall", 1);
    if (m_pAnim->GetBank()) m_pAnim->Update(0.0f);
}

void VorozerOstrelRivalBoss::PlayAirAnim(int32_t index) {
    if (Is("spin")) return;
    // An index outside 0 and 1 asks for a choice by state: the two jump states give the rise pose,
    // others the fall pose.
    if (index < 0 || index > 1) {
        const int32_t state = GetState();
        index = (state == kStateJump || state == kStateJumpHeld) ? 0 : 1;
    }
    const char* sequence;
    if (!m_hasDashTarget) sequence = index == 0 ? "jumpRise" : "fall";
    else if (IsDashTargetAbove()) sequence = index == 0 ? "dashSlashAimUpRise" : "dashSlashAimUpFall";
    else sequence = index == 0 ? "dashSlashAimDownRise" : "dashSlashAimDownFall";
    Play(sequence, -1);
}

// ---- The dash-slash target search ----

void VorozerOstrelRivalBoss::FindDashTarget() {
    // The target is locked while a dash is under way, so m_dashTarget cannot jump to another shape
    // in mid-flight. A pending request lifts the lock.
    if (GetState() == kStateDashSlash && !IsRequestPending()) return;
    m_hasDashTarget = false;
    m_dashTarget = qzVec3();
    m_dashTargetY = 0.0f;
    const float s = IsFacingLeft() ? -1.0f : 1.0f;
    const qzVec3 p = GetPosition();

    HitInfo probe;  // a fresh attack id
    probe.desc = kDashProbeHit;
    m_lastProbeId = probe.attackId;

    const qzVec3 c = p + rivr::kSearchOffset;
    // Corners in order (low, high): facing left the box reaches back from the centre, never inside out.
    const float farX = c.x + s * rivr::kSearchReach;
    qzBox search;
    search.FromCorners(qzVec3(std::fmin(c.x, farX), c.y - rivr::kSearchHalfHeight, c.z),
                       qzVec3(std::fmax(c.x, farX), c.y + rivr::kSearchHalfHeight, c.z));

    qzPhysicsWorld* world = m_env->m_physicsWorld;
    // The corners are pulled in slightly, which keeps rays from starting in a surface the body
    // already rests against.
    const qzVec3 h = (m_pBody ? m_pBody->GetHalfExtents() : rivr::kFallbackHalf) - qzVec3(0.2f, 0.05f, 0.0f);
    const float reach = rivr::kSearchHalfHeight + 1.6f;
    auto cast = [&](bool up) {
        const float dy = up ? 1.0f : -1.0f;
        const qzVec3 ray(s * reach, dy * rivr::kDashSlope * reach, 0.0f);
        // Three corners of the body are swept along the path and the shortest unblocked fraction
        // wins, so the end point is where the whole body would stop, not just its centre.
        const qzVec3 starts[3] = {p + qzVec3(h.x, dy * h.y, 0.0f), p + qzVec3(-h.x, dy * h.y, 0.0f),
                                  p + qzVec3(s * h.x, -dy * h.y, 0.0f)};
        float fraction = 1.0f;
        if (world) {
            for (const qzVec3& from : starts) {
                qzRayCastResult hit;
                world->RayCast(hit, from, from + ray, up ? rivr::kUpRayMask : rivr::kDownRayMask, 0);
                if (hit.m_hit) fraction = std::fmin(fraction, hit.m_closestFraction);
            }
        }
        return p + ray * fraction;
    };
    const qzVec3 upEnd = cast(true), downEnd = cast(false);

    CombatManager* manager = static_cast<tqEnv*>(m_env)->m_pCombatManager;
    if (!manager) return;
    const int32_t state = GetState();
    const bool climbing = state == kStateWallClimb ||
                          (m_stateMachine.GetPreviousState() == kStateWallClimb && m_stateMachine.GetStateTime() < 0.1f);
    float held = 0.0f;
    bool heldAbove = false;
    // Candidates are what the rival's own strikes hit (the heroes), not what a hero's strikes would hit.
    const uint32_t hits = m_combat.GetAttackMask();
    auto scan = [&](const qzList<CombatShape>& list) {
        list.ForEach([&](CombatShape* shape) {
            if (!(shape->m_teamMask & hits) || !shape->m_pOwner) return;
            CombatCore* core = shape->m_pOwner;
            if (core == &m_combat) return;
            for (uint32_t i = 0; i < CombatShape::kMaxBoxes; ++i) {
                const qzBox* primitive = shape->m_boxes[i];
                if (!primitive || primitive->m_kind > 1 || primitive->m_centre == qzVec3()) continue;
                const qzBox box = primitive->m_kind == 1 ? static_cast<const qzOrientedBox*>(primitive)->RotatedHalfExtents()
                                                         : *primitive;
                if (!box.Overlaps(search)) continue;
                core->m_hitByBoxIndex = uint8_t(i);
                // Shapes whose core would refuse this hit are passed over, so the boss does not
                // dash at a target it cannot hurt.
                if (core->HasDamageTimeout(probe.attackId) || core->FilterHit(probe) == 0) continue;
                const float top = box.m_centre.y + box.m_halfExtents.y;
                const bool above = top > p.y - rivr::kAboveMargin;
                const float dist = qzVec3Length(c - box.m_centre);
                // The nearest box wins, except that one below never replaces one already held
                // above, even when it is closer.
                if (m_hasDashTarget && (dist > held || (heldAbove && !above))) continue;
                // The strike boxes along the path must meet the shape's first primitive.
                const qzVec3 start = p + m_pAnim->m_localOffset +
                                     (above ? qzVec3(s * 1.5f, 1.7f, 0.0f) : qzVec3(s * 1.4f, 0.8f, 0.0f));
                const float slope = above ? rivr::kDashSlope : -rivr::kDashSlope;
                const qzBox* first = shape->m_boxes[0];
                bool strikes = false;
                // Four boxes stand in for the dash, at 0, 1.6, 3.2 and 4.8 along x and 0.75 of
                // that up or down.
                for (int32_t step = 0; step < 4 && first && !strikes; ++step) {
                    qzBox probeBox;
                    probeBox.m_centre = start + qzVec3(s, slope, 0.0f) * (1.6f * float(step));
                    probeBox.m_halfExtents = rivr::kProbeHalf;
                    if (first->m_kind == 1) {
                        qzOrientedBox probeOriented;
                        probeOriented.CopyWithIdentity(probeBox);
                        strikes = qzOrientedBox::Overlaps(*static_cast<const qzOrientedBox*>(first), probeOriented);
                    } else {
                        strikes = first->Overlaps(probeBox);
                    }
                }
                if (!strikes) continue;
                const qzVec3& end = above ? upEnd : downEnd;
                const float left = box.m_centre.x - box.m_halfExtents.x, right = box.m_centre.x + box.m_halfExtents.x;
                // A target beyond the point where the rays were stopped is dropped. The slack of
                // 2.0 across and 1.7 up or down allows for the reach of the strike box.
                if ((s > 0.0f && end.x < left - rivr::kReachSlackX) || (s < 0.0f && end.x > right + rivr::kReachSlackX)) continue;
                if (above && upEnd.y + rivr::kReachSlackY < box.m_centre.y - box.m_halfExtents.y) continue;
                if (!above && downEnd.y - rivr::kReachSlackY > top) continue;
                // From a wall climb, a target almost straight overhead or underneath is ignored.
                if (climbing && std::fabs(box.m_centre.x - p.x) < 0.8f) continue;
                held = dist;
                heldAbove = above;
                m_dashTarget = box.m_centre;
                m_hasDashTarget = true;
                m_dashTargetY = top;
            }
        });
    };
    scan(manager->m_firstDefenseList);
    // The held distance carries over from the first list, so a shape here must be at least as
    // close to replace one found there.
    scan(manager->m_secondDefenseList);
}
