/*
 * Drives a boss from its throne through an armouring intro, a fight and a defeat, and holds extra
 * states for a guest who is flung from a table and then stands up to talk. The constructor builds
 * the look, the body and the combat core, and BeginFight sets the masks that open the fight.
 * OnStateEnter sets the pose, velocity and gravity of a state, OnStateUpdate waits for its end and
 * requests the next, and OnStateExit undoes what must not leak onward. kStateDecide is the hub of
 * the fight: it picks the staff when a player is in range and otherwise alternates a walk with a
 * series of hops.
 */
#include "bosses/KingZavodudovBoss.h"

#include <cmath>

#include "bosses/BossRoundTable.h"
#include "bosses/BossSpawn.h"
#include "bosses/ShineSparkle.h"
#include "combat/DeathDrop.h"
#include "combat/Debris.h"
#include "enemies/PerchFlyer.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace kzb {
constexpr float kDepth = 2.0f;
constexpr float kBodyGravityScale = 3.0f;
const qzVec3 kFallbackHalf(1.4f, 2.0f, 0.5f);
// The heavy value serves the seat jump, the hop's rise, the leap, the staff and the bash rebound.
// Later states set the normal one again, so a new state that uses the heavy value must restore it
// too.
constexpr float kGravity = -48.0f, kHeavyGravity = -96.0f;
constexpr float kDecideWait = 1.25f, kLongDecideWait = 2.25f;
constexpr float kEdgeMargin = 5.0f;
constexpr float kWalkPush = 6.0f, kBashPush = 36.0f, kLungePush = 32.0f;
constexpr float kBashAfterWalk = 4.0f;
constexpr float kHopBashGap = 12.8f, kHopTurnGap = 9.6f;
// Both are starting values for m_minStaffDistance, which then shrinks by one unit per second.
// After a staff attack a player 10 units away is too near for another until about 4 seconds have
// passed.
constexpr float kStaffMinAtStart = 7.5f, kStaffMinAfterStaff = 14.0f;
constexpr float kCoverClearGap = 3.2f;
constexpr float kDoorLow = -6.4f, kDoorSpeed = 20.0f;
constexpr float kDeathHold = 3.0f;
constexpr float kGuestTalkHalfWidth = 2.5f;
constexpr int32_t kSoundJump = NamedSoundEvents::Id("EFFECT_KINGOSTREL_JUMP");
constexpr int32_t kSoundDash = NamedSoundEvents::Id("EFFECT_KINGOSTREL_DASH");
constexpr int32_t kSoundHopLand = NamedSoundEvents::Id("EFFECT_WEIGHTED_PLATFORM_JUMPOFF");
constexpr int32_t kSoundDoor = NamedSoundEvents::Id("EFFECT_ENEMY_BOSS_DOOR_SLIDE");
constexpr int32_t kSoundDoorShut = NamedSoundEvents::Id("EFFECT_EXPLODE_MEDIUM");
constexpr int32_t kSoundDie = NamedSoundEvents::Id("EFFECT_M_BOSS_DIE");
constexpr int32_t kSoundLand = NamedSoundEvents::Id("EFFECT_ENEMY_LARGE_LAND");
constexpr int32_t kSoundMace = NamedSoundEvents::Id("EFFECT_PLAYER_THROW_ANCHOR");
constexpr int32_t kMusic = NamedSoundEvents::Id("MUSIC_KINGOSTREL");
// A sound or music name that does not yield a positive id stops the build here rather than failing
// silently in play.
static_assert(kSoundJump > 0 && kSoundDash > 0 && kSoundHopLand > 0 && kSoundDoor > 0 && kSoundDoorShut > 0 &&
                  kSoundDie > 0 && kSoundLand > 0 && kSoundMace > 0 && kMusic > 0,
              "the seated king's sounds are named events");
// The travel covers 16.8 units, from 20.8 out to 4 from the boss, in 2.2 seconds; the way back out
// takes 1.2.
constexpr float kPieceTravel = 2.2f, kBearerLeave = 1.2f;
constexpr float kBearerRide = 3.2f;
constexpr float kArmedOffsetY = -4.2f;
}  // namespace kzb


namespace {
// A tween from 0 to 1.
void StartTween(qzTween& tween, uint32_t curve, float duration) {
    // A caller that wants a tween already finished must set m_t after this call, as the
    // constructor does.
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}
}  // namespace

// The opening hit is in force from construction until the first kStateDecide or staff attack
// replaces it. The staff's row is set on entering kStateStaff and the seated row comes back on
// leaving it.
const HitDesc KingZavodudovBoss::kOpeningHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc KingZavodudovBoss::kSeatedHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc KingZavodudovBoss::kStaffHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

// The sprite comes from the armoured bank, so SpawnHeldMaces gives up when that bank is absent.
ProjectileDesc KingZavodudovBoss::MaceDesc() {
    ProjectileDesc desc;
    desc.anbPath = kArmouredBank;
    desc.sequenceName = "mace";
    desc.paletteArg = 129;
    desc.attackMask = 1;
    desc.size = qzVec3(0.4f, 0.4f, 0.0f);
    desc.id = -1;
    desc.lifetime = 3.0f;
    desc.flags = 0x1008;
    desc.hit = kSeatedHit;
    return desc;
}

KingZavodudovBoss::KingZavodudovBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("KingZavodudovBoss", env, spawnPoint, position) {
    m_objectType = kObjectType;
    // Both start finished: the throne's depth holds until the fight fades it.
    StartTween(m_depthTween, qzTween::kLinear, 0.5f);
    StartTween(m_liftTween, qzTween::kLinear, 0.4f);
    m_depthTween.m_t = m_liftTween.m_t = 1.0f;
    m_stateMachine.RequestState(kStateIntroWait);

    m_cullMode = 0;
    m_dropsEssence = false;
    m_palette = kPalette;
    if (qzFileReader::IsInData(kSeatedBank)) {
        AddWorldAnim(kSeatedBank, kzb::kDepth);
        m_pAnim->Play("sitting", -1, 1.0f);
    } else {
        LogLevelNode(spawnPoint, "KingZavodudovBoss: the bank \"%s\" is not in the data; the boss has no look", kSeatedBank);
        // An animation component is made even without a bank, because the rest of the class uses
        // m_pAnim without a null check. Play, Played and FrameBool test GetBank instead.
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kzb::kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }
    if (qzLayerManager* layers = env->GetLayerManager()) {
        m_throneLayer = layers->FindLayer("THRONE");
        if (m_throneLayer > 0) m_throneDepth = layers->GetLayerDepth(m_throneLayer);
    }
    // The boss is drawn at the depth of the throne layer while it sits. BeginFight restarts
    // m_depthTween, and OnStateUpdate then fades this bias to zero in half a second.
    m_pAnim->m_sprite.m_depthBias = m_throneDepth;

    qzPhysicsCharacter* body;
    // The body takes its size from a rectangle in the art when there is one; otherwise a fixed
    // half size keeps the fight playable.
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision_armor")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision_armor", position, env->m_physicsWorld,
                                                  nullptr, kzb::kBodyGravityScale, 0);
    } else {
        if (m_pAnim->GetBank()) LogLevelNode(spawnPoint, "KingZavodudovBoss: no \"world_collision_armor\"; a default box stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kzb::kFallbackHalf, this, kzb::kBodyGravityScale, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    if (IsFrozen() && qzFileReader::IsInData(kEatingBank)) {
        m_pEatingAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pEatingAnim->SetAnb(kEatingBank);
        m_pEatingAnim->Play("idle", -1, 1.0f);
        // Only the scale is synced, so the eating figure stays where it is placed below, 1.6 units
        // above the room's lower edge, when the boss itself moves.
        m_pEatingAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
        qzBox room;
        if (env->m_camera) room = env->m_camera->GetBoundsAt(position, true);
        m_pEatingAnim->m_position =
            qzVec3(position.x, room.m_centre.y - room.m_halfExtents.y + 1.6f, 7.0f);
        AddComponent(m_pEatingAnim, true);
    }

    m_combat.m_attackBoxCount = 2;
    // The second defence box, index 1, gets its own fixed answer in GetHitResponse.
    m_combat.m_defenseBoxCount = 2;
    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kTwoPlayerHealth : kHealth, 2, 1);
    SetHit(kOpeningHit, true);
    // The mask stays zero through the intro; BeginFight sets it to 2.
    m_combat.SetDefenseMask(0);
    AddComponent(&m_combat, false);
    m_enemyFlags = kFlags;

    // BeginFight writes 1 into this spawn value, so a boss built again from the same spawn point
    // goes straight to the door closing.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) || env->m_mode == 3;
    m_deathFlash.Attach(this, int32_t(PlayerSave::ActiveSlot().uPlayerType));
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    if (m_skipIntro) {
        const qzVec3 at = GetPosition();
        // Without the intro the jump and the hop down from the seat are not played, so the boss is
        // put lower at once.
        SetPosition(qzVec3(at.x, at.y - kArmouredDrop, at.z));
    }
    ApplyChallengeHealth();
    CreateCharacter();
}

KingZavodudovBoss::~KingZavodudovBoss() {
    // Both are members of this object and must leave the component list before they are destroyed.
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_deathFlash);
}

// ---- Small operations ----

qzPhysicsCharacter* KingZavodudovBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void KingZavodudovBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = g;
}

void KingZavodudovBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

// With no body this returns zero, so states that wait for the rise to end carry on, while OnGround
// answers false and holds up those that wait for a landing.
qzVec3 KingZavodudovBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool KingZavodudovBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

void KingZavodudovBoss::Play(const char* sequence, int32_t loops, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, restart);
}

// Without a bank a sequence counts as played, so states that wait for its end do not hang.
bool KingZavodudovBoss::Played() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

bool KingZavodudovBoss::FrameBool(const char* name) const {
    return m_pAnim->GetBank() && m_pAnim->HasProperty(name) && m_pAnim->GetPropertyBool(name);
}

void KingZavodudovBoss::Push(float perSecond) {
    if (qzPhysicsCharacter* body = Body()) body->m_extraVelocity.x += ApplyFacing(perSecond);
}

void KingZavodudovBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void KingZavodudovBoss::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

// Asking for the current state does nothing, so update code can repeat a request without
// restarting the state. RequestState is called directly where that test is not wanted.
void KingZavodudovBoss::Request(int32_t state) {
    if (GetState() != state) RequestState(state);
}

// asSource writes this entity into both the combat core and the live hit info. It comes after
// SetAttack, so that the new description cannot overwrite it.
void KingZavodudovBoss::SetHit(const HitDesc& desc, bool asSource) {
    m_combat.SetAttack(desc);
    if (asSource) {
        m_combat.m_pHitSource = this;
        m_combat.GetAttackHitInfo().desc.source = this;
    }
}

qzVec3 KingZavodudovBoss::CameraCentre() const {
    qzVec3 at;
    GetCameraPosition(at);
    return at;
}

float KingZavodudovBoss::ViewWidth() const {
    if (!m_env->m_camera) return 0.0f;
    return m_env->m_camera->GetViewRect().m_halfExtents.x * 2.0f;
}

// Height is ignored: a player directly overhead has a gap of zero.
float KingZavodudovBoss::NearestPlayerGapX() {
    qzVec3 v;
    VectorToNearestPlayer(v);
    return std::fabs(v.x);
}

// The armoured look: the fight's bank, standing, with the seated offset kept for the states that shiver or lift.
void KingZavodudovBoss::Arm(bool keepOffset) {
    if (qzFileReader::IsInData(kArmouredBank)) {
        // The palette is read before the bank changes and handed to the new one, so the boss keeps
        // its colours.
        qzTexture* palette = m_pAnim->m_sprite.m_palette;
        m_pAnim->SetAnb(kArmouredBank, palette);
        m_pAnim->Play("idle", -1, 1.0f);
    }
    // The offset must still be the untouched one when this runs. Kept after a lift or shiver had
    // begun, it would make the displaced position the one that later states restore.
    if (keepOffset) m_savedSpriteOffset = m_pAnim->m_localOffset;
}

void KingZavodudovBoss::PlaceDoor() {
    qzLayerManager* layers = m_env->GetLayerManager();
    const int32_t index = layers ? layers->FindLayer("PF_DOOR") : -1;
    if (index >= 0) layers->SetLayerPosition(index, m_doorPos);
}

// ---- Combat ----

uint32_t KingZavodudovBoss::GetHitResponse(const HitInfo& hit) {
    // This comes first so that a defeated boss answers zero for both of its boxes.
    if (m_invulnerable) return 0;
    // A hit on the second defence box gets this fixed response and bypasses the base class.
    if (m_combat.m_hitByBoxIndex == 1) return 0x46;
    return Enemy::GetHitResponse(hit);
}

void KingZavodudovBoss::OnDamaged(HitInfo& hit) {
    // Strikes of kind 4 are counted here and in OnBlocked, so a blocked one counts as much as one
    // that hurts. Each restarts the timer, and the count drops to zero when that timer runs out in
    // OnStateUpdate.
    if (hit.desc.attackKind == 4) {
        ++m_headStrikeCount;
        m_headStrikeResetTimer = kHeadStrikeReset;
    }
    Enemy::OnDamaged(hit);
}

void KingZavodudovBoss::OnBlocked(HitInfo& hit) {
    if (hit.desc.attackKind == 4) {
        ++m_headStrikeCount;
        m_headStrikeResetTimer = kHeadStrikeReset;
    }
}

// At least three counted strikes and a player above in reach are needed. The count is not cleared
// here; it lasts until its timer ends.
bool KingZavodudovBoss::CheckHeadBounce() {
    if (m_headStrikeCount <= 2 || !PlayerUtil::FindPlayerAboveInReach(GetPosition(), false)) return false;
    Request(kStateCoverHead);
    return true;
}

// The lower bound starts high and shrinks with time, so just after a swing only a distant player
// qualifies, and later a close one does too. Both ends of the range are included.
bool KingZavodudovBoss::IsInStaffRange() {
    const float d = NearestPlayerGapX();
    return m_minStaffDistance <= d && d <= kStaffReach;
}

// One pair per entry of a "held" frame: the earlier pair, if any, is still in hand and stays there.
void KingZavodudovBoss::SpawnHeldMaces() {
    if (m_heldMaces[0].Get() || m_heldMaces[1].Get()) return;
    const ProjectileDesc desc = MaceDesc();
    if (!qzFileReader::IsInData(desc.anbPath)) return;
    const qzVec3 p = m_pAnim->GetPropertyPoint("held") + m_pAnim->m_localOffset;
    for (int32_t k = 0; k < 2; ++k) {
        const qzVec3 at = GetPosition() + qzVec3(p.x + 0.9f * float(k), p.y + 0.4f * float(k), 0.0f);
        auto* mace = new Projectile(m_env, at, qzVec3(), desc);
        mace->m_cullMode = 2;
        qzEntity::AddChild(m_env->GetRootEntity(), mace);
        // The reference lets ThrowHeldMaces and EnterDefeat find the mace later, and lets a mace
        // that is already gone be skipped.
        qzEntityRef::Set(&m_heldMaces[k], mace);
        Sound(kzb::kSoundMace);
    }
}

// Clearing each reference after the launch makes later updates of the same throw frame do nothing,
// and lets the next held frame make a new pair. The second mace flies faster and higher, at 21 and
// 25 against 10 and 21, so the two land apart.
void KingZavodudovBoss::ThrowHeldMaces() {
    const qzVec3 p = m_pAnim->GetPropertyPoint("throw") + m_pAnim->m_localOffset;
    const qzVec3 at = GetPosition();
    for (int32_t k = 0; k < 2; ++k) {
        auto* mace = static_cast<Projectile*>(m_heldMaces[k].Get());
        if (!mace) continue;
        if (qzPhysicsComponent* body = mace->m_pPhysics) {
            body->SetPosition(qzVec3(at.x + p.x - 1.6f * float(k), at.y + p.y + 1.8f * float(k), 0.0f));
            body->SetVelocity(qzVec3(ApplyFacing(k == 0 ? 10.0f : 21.0f), k == 0 ? 21.0f : 25.0f, 0.0f));
            body->SetGravityScale(2.4f);
            body->SetFilter(0, 1);
        }
        qzEntityRef::Set(&m_heldMaces[k], nullptr);
    }
}

// ---- The intro's armour pieces and bearers ----

void KingZavodudovBoss::BuildIntroPieces() {
    // Piece 0 drops from above, 1 and 2 are the armour carried in from the left and right, 3 and 4
    // are the first bearers, and 5 and 6 the second pair. The other intro methods rely on these
    // indices.
    if (m_piecesBuilt) return;
    m_piecesBuilt = true;
    const qzVec3 at = GetPosition();
    const float cameraY = CameraCentre().y;
    for (int32_t i = 0; i < kIntroPieces; ++i) {
        IntroPiece& piece = m_introPieces[i];
        piece.anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        const bool bearer = i >= 3;
        const char* bank = bearer ? kBearerBank : kPiecesBank;
        if (qzFileReader::IsInData(bank)) {
            piece.anim->SetAnb(bank);
            if (bearer) {
                piece.anim->Play("walk", -1, 1.0f);
            } else {
                // A speed of zero holds the frame that StartPieceAt chooses, so one sequence
                // serves as a sheet of different pieces.
                piece.anim->Play("pieces", -1, 0.0f);
            }
        }
        const bool right = i == 2 || i == 4 || i == 6;
        const float side = right ? 1.0f : -1.0f;
        if (i == 0 || right) piece.anim->m_scale = qzVec3(-1.0f, 1.0f, 0.0f);
        if (i == 0) {
            // The fall starts 19.2 above the camera's centre and takes one second, whatever the
            // distance.
            piece.from = qzVec3(at.x, cameraY + 19.2f, -4.5f);
            piece.to = qzVec3(at.x, at.y - 3.2f, -4.5f);
            StartTween(piece.tween, qzTween::kLinear, 1.0f);
        } else {
            // Bearers stand 3.2 lower than the pieces (4.96 less 1.76), the same height that
            // StepPieces adds when a piece rides its bearer.
            const float y = at.y + (bearer ? -4.96f : -1.76f);
            piece.from = qzVec3(at.x + 20.8f * side, y, 0.8f);
            piece.to = qzVec3(at.x + 4.0f * side, y, 0.8f);
            StartTween(piece.tween, qzTween::kLinear, kzb::kPieceTravel);
        }
        piece.anim->m_position = piece.from;
        AddComponent(piece.anim, true);
    }
    StartPieceAt(0, 4);
    StartPieceAt(1, 2);
    StartPieceAt(2, 0);
}

void KingZavodudovBoss::StartPieceAt(int32_t index, int32_t frame) {
    qzAnimComponent* anim = m_introPieces[index].anim;
    if (anim && anim->GetBank()) anim->SetFrame(frame);
}

void KingZavodudovBoss::ShowPiece(int32_t index, bool shown) {
    if (m_introPieces[index].anim) m_introPieces[index].anim->SetVisible(shown);
}

// The range is inclusive, and a piece outside it stands still: the second pair of bearers waits at
// its start until a call reaches index 6. With a last index of 0 the crown moves alone and the
// riding loop does not run.
void KingZavodudovBoss::StepPieces(int32_t first, int32_t last) {
    if (!m_piecesBuilt) return;
    for (int32_t i = first; i <= last; ++i) {
        IntroPiece& piece = m_introPieces[i];
        piece.tween.Advance(m_frameDt);
        piece.anim->m_position = qzVec3Lerp(piece.from, piece.to, piece.tween.m_value);
    }
    // The pieces ride their bearers.
    for (int32_t i = 1; i <= 2 && i <= last; ++i) {
        if (first > 2) break;
        const IntroPiece& bearer = m_introPieces[i + 2];
        if (bearer.anim->m_visible && !bearer.tween.IsDone()) {
            m_introPieces[i].anim->m_position.x = bearer.anim->m_position.x;
            m_introPieces[i].anim->m_position.y = bearer.anim->m_position.y + kzb::kBearerRide;
        }
    }
}

// With no pieces built there is nothing to wait for, so the answer is true and the intro can go
// on.
bool KingZavodudovBoss::PiecesArrived(int32_t first, int32_t last) const {
    if (!m_piecesBuilt) return true;
    for (int32_t i = first; i <= last; ++i) {
        if (!m_introPieces[i].tween.IsDone()) return false;
    }
    return true;
}

// Exchanging the two ends and turning the sprite sends the bearer back the way it came. The new
// tween also makes PiecesArrived false again until the bearer is gone.
void KingZavodudovBoss::SendBearerAway(int32_t index) {
    IntroPiece& piece = m_introPieces[index];
    const qzVec3 from = piece.from;
    piece.from = piece.to;
    piece.to = from;
    piece.anim->m_scale.x = -piece.anim->m_scale.x;
    StartTween(piece.tween, qzTween::kSine * 4u + qzTween::kIn, kzb::kBearerLeave);
}

// ---- The fight's start and end ----

void KingZavodudovBoss::BeginFight() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    StartTween(m_depthTween, qzTween::kLinear, 0.5f);
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, true, BossSpawn::kNoDeathFlagOnly);
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    // Since the fight opens with this walk, the first decision that does not choose the staff
    // flips it to the hops.
    m_nextMove = kStateWalk;
    RequestState(kStateWalk);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    m_minStaffDistance = kzb::kStaffMinAtStart;
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(2);
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    qzGameCamera* camera = env->m_camera;
    // The camera lock, the edge walls and the door belong to the fight proper, so a frozen boss
    // leaves them alone.
    if (!IsFrozen()) {
        if (camera) {
            camera->SetOverrideBounds(camera->GetBoundsAt(GetPosition(), true));
            camera->SetOverrideActive(true);
        }
        env->SetScreenEdgeWalls(4);
        // The door is snapped shut here because kStateDrop comes straight to the fight start
        // without the state that slides it.
        m_doorPos.y = kzb::kDoorLow;
        PlaceDoor();
        env->SetScreenEdgeWalls(1.0f, 0.0f, 0.0f, 0.0f, 4, 0);
        Sound(kzb::kSoundDash);
    }
    m_fightStarted = true;
    if (camera) m_roomBox = camera->GetBoundsAt(GetPosition(), true);
}

void KingZavodudovBoss::EnterDefeat() {
    m_fightStarted = false;
    // A boss beaten in mid-air keeps falling in its jump pose, and kStateDying starts the death
    // sequence on landing.
    if (OnGround()) {
        Play("death", -1);
        auto* drop = new DeathDrop(0, m_env, GetPosition(), 1.8f, 0, qzVec3(0.0f, 3.0f, 0.0f), 3.0f, 2.0f, 0.0f,
                                   m_lastAttacker, 18.0f, 0.5f);
        AddDeathDrop(drop);
    } else {
        Play("jumpFall", -1);
    }
    if (IsFrozen() && m_pBody) m_pBody->SetFilter(0, 0);
    if (auto* gryphon = static_cast<PerchFlyer*>(m_gryphon.Get())) gryphon->m_leave = true;
    // Maces still in hand would otherwise hang in the air, so they are killed and their references
    // cleared.
    for (qzEntityRef& held : m_heldMaces) {
        if (qzEntity* mace = held.Get()) mace->Kill();
        qzEntityRef::Set(&held, nullptr);
    }
    SetGravity(kzb::kGravity);
    static_cast<tqEnv*>(m_env)->m_bossDefeated = 1;
    // From here the boss neither takes hits nor deals them: the core ignores hits, GetHitResponse
    // returns zero and the attack mask is empty.
    m_combat.m_bIgnoreHits = 1;
    m_invulnerable = true;
    m_combat.SetAttackMask(0);
}

// The armour goes as loose debris, so the look returns to the seated bank with the present
// palette. The essence made here is released later, on entering kStateDefeated.
void KingZavodudovBoss::EnterDeathFall() {
    if (qzFileReader::IsInData(kSeatedBank)) {
        qzTexture* palette = m_pAnim->m_sprite.m_palette;
        m_pAnim->SetAnb(kSeatedBank, palette);
    }
    Play("deathFall", -1, true);
    const float facing = ApplyFacing(1.0f);
    Debris::SpawnArmourPieces(m_env, GetPosition(), facing);
    SetGravity(kzb::kGravity);
    if (m_pBody) {
        const qzVec3 at = m_pBody->GetPosition();
        // The lift of 3.2 and the upward speed of 20 take the body off the ground, so that the
        // landing kStateDeathFall waits for is a new one.
        m_pBody->SetPosition(qzVec3(at.x, at.y + 3.2f, at.z));
    }
    SetVelocity(0.0f, 20.0f);
    const qzVec3 p = m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("crown") : qzVec3();
    const qzVec3 at = GetPosition();
    // The crown flies toward the middle of the view, which keeps it from being thrown out past the
    // nearer edge.
    const float vx = CameraCentre().x >= at.x ? 15.0f : -15.0f;
    auto* crown = new ShineSparkle(static_cast<tqEnv*>(m_env), qzVec3(at.x - p.x, at.y + p.y + 1.6f, at.z + p.z),
                                   qzVec3(vx, 28.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), crown);
    SpawnEssence();
    m_deathFlash.Start(true);
    Sound(kzb::kSoundDie);
}

void KingZavodudovBoss::CallGryphon() {
    // While a gryphon exists no second one is made.
    if (m_gryphon.Get()) return;
    if (!qzFileReader::IsInData(PerchFlyer::kBank)) {
        LogLevelNode(m_spawnPoint, "KingZavodudovBoss: the bank \"%s\" is not in the data; no gryphon comes", PerchFlyer::kBank);
        return;
    }
    auto* gryphon = new PerchFlyer(static_cast<tqEnv*>(m_env), CameraCentre());
    // The perch is a point of the current animation frame, and the sprite's own offset is added
    // because that point is relative to the sprite and not to the body.
    gryphon->m_perchPoint = GetPosition() + m_pAnim->m_localOffset +
                            (m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("perch") : qzVec3());
    if (IsFacingLeft()) gryphon->FaceLeft();
    qzEntity::AddChild(m_env->GetRootEntity(), gryphon);
    qzEntityRef::Set(&m_gryphon, gryphon);
}

// ---- The state machine ----

void KingZavodudovBoss::OnStateEnter() {
    const int32_t state = GetState();
    const int32_t before = m_stateMachine.GetPreviousState();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDecide:
            Play("idle", -1);
            SetGravity(kzb::kGravity);
            SetHit(kSeatedHit, true);
            break;
        case kStateDying: EnterDefeat(); break;
        // This state and kStateFlingRequest are mere entry points: each hands on at once to the
        // jump or the fling, and their updates do nothing.
        case kStateLeaveSeat: RequestState(kStateSeatJump); break;
        case kStateFlingRequest: RequestState(kStateFlung); break;
        case kStateSeated:
            m_pTalk = BossRoundTable::StandGuestUp(this, m_pEatingAnim, m_pTalk, kzb::kGuestTalkHalfWidth, kGuestTalkKey);
            SetVelocity(0.0f, Velocity().y);
            break;
        case kStateIntroWait:
            FaceNearestPlayer(0.0f);
            if (m_skipIntro) {
                Arm(true);
            } else {
                Play("sitting", -1);
                // Gravity is off so that the boss stays on its seat until the arming jump turns it
                // on.
                SetGravity(0.0f);
            }
            // Input stays off for the whole intro; BeginFight turns it back on.
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            m_introStarted = false;
            break;
        case kStateArming:
            FaceRight();
            Play("ostrel", 1);
            BuildIntroPieces();
            break;
        case kStateHop:
            Play("jumpDown", 1);
            SetVelocity(5.5f, 22.0f);
            Sound(kzb::kSoundJump);
            SetGravity(kzb::kGravity);
            break;
        case kStateBearersIn:
            StartPieceAt(1, 0);
            StartPieceAt(2, 2);
            break;
        case kStateBearersAgain:
            // Pieces 1 and 2 are used twice. After the first delivery they were hidden, so they
            // get a new frame, are shown again and go back to their starting points with a fresh
            // tween.
            StartPieceAt(1, 5);
            StartPieceAt(2, 7);
            for (int32_t i = 1; i <= 2; ++i) {
                IntroPiece& piece = m_introPieces[i];
                ShowPiece(i, true);
                StartTween(piece.tween, qzTween::kLinear, kzb::kPieceTravel);
                if (piece.anim) piece.anim->m_position = piece.from;
            }
            StartTween(m_liftTween, qzTween::kLinear, 0.4f);
            break;
        case kStateDoorClose:
            FaceNearestPlayer(0.0f);
            // Arming again here also covers the ways in that miss the bearers, such as the seat
            // jump. The offset is not kept, since it was saved earlier where it is needed.
            Arm(false);
            SetVelocity(0.0f, Velocity().y);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kzb::kMusic);
            }
            if (!IsFrozen()) Sound(kzb::kSoundDoor);
            for (int32_t i = 0; i < kIntroPieces; ++i) ShowPiece(i, false);
            m_doorShut = false;
            break;
        case kStateDrop:
            Play("jumpFall", -1);
            SetGravity(kzb::kGravity);
            break;
        case kStateSeatJump:
            Play("jumpRise", -1);
            // With a player within 2.4 units to either side the jump is both longer and higher.
            SetVelocity(IsAnyPlayerWithinRangeX(2.4f, false) ? 21.0f : 14.0f,
                        IsAnyPlayerWithinRangeX(2.4f, false) ? 30.0f : 25.0f);
            Sound(kzb::kSoundJump);
            SetGravity(kzb::kHeavyGravity);
            break;
        case kStateSeatFall:
            Play("jumpFall", -1);
            SetGravity(kzb::kHeavyGravity);
            break;
        case kStateFightStart: BeginFight(); break;
        case kStateBashWindUp:
            FaceNearestPlayer(3.2f);
            Play("shoulderBashIntro", -1);
            break;
        case kStateBash: Play("shoulderBash", -1); break;
        case kStateBashRebound:
            Shake(11.0f, 0.633333f);
            SetGravity(kzb::kHeavyGravity);
            break;
        case kStateCoverHead: Play("coverHead", -1); break;
        case kStateThrow:
            FaceNearestPlayer(5.6f);
            Play("throw", 1, true);
            break;
        case kStateStaff:
            FaceNearestPlayer(0.0f);
            Play("staffAttack", 1, true);
            // m_liftTween is free again after the intro and is reused here to fade the lunge.
            StartTween(m_liftTween, qzTween::kSine * 4u + qzTween::kIn, 0.3f);
            SetHit(kStaffHit, false);
            // The larger bound keeps the staff from being chosen again at once against a player
            // nearby.
            m_minStaffDistance = kzb::kStaffMinAfterStaff;
            SetGravity(kzb::kHeavyGravity);
            break;
        case kStateLeap: {
            const float centre = CameraCentre().x;
            qzVec3 player;
            NearestPlayerPosition(player);
            float target;
            // The landing point is 11.2 units from the centre on the side away from the nearest
            // player, and the boss turns toward that player: with the player on the right it lands
            // on the left, facing right.
            if (centre < player.x) {
                target = centre - 11.2f;
                FaceRight();
            } else {
                target = centre + 11.2f;
                FaceLeft();
            }
            Play("jumpRise", -1);
            const qzVec3 at = GetPosition();
            const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(at, qzVec3(target, at.y, at.z), kzb::kHeavyGravity, 38.0f, false);
            SetVelocity(v.x, v.y);
            Sound(kzb::kSoundJump);
            SetGravity(kzb::kHeavyGravity);
            break;
        }
        case kStateGryphon:
            // The flag stops UpdateWalk from asking for the leap again, so low health brings on
            // this phase once.
            m_gryphonCalled = true;
            Play("coverHead", 1);
            break;
        case kStateHopWindUp:
            Play("jumpStart", 1);
            m_hopCount = 0;
            break;
        case kStateWalk:
            Play("walk", -1);
            // A walk interrupted by covering the head or by a throw is resumed, not restarted: its
            // timer, number and throw odds carry on, so the bash still comes after 4 seconds of
            // walking in sum.
            if (before != kStateCoverHead && before != kStateThrow) {
                ++m_walkCount;
                m_walkTimer = 0.0f;
                m_throwCountdown = kThrowChance;
            }
            break;
        case kStateHopRise: {
            ++m_hopCount;
            // Turning back at 9.6 units or more from the centre keeps a series of hops from
            // leaving the view.
            if (std::fabs(GetPosition().x - CameraCentre().x) >= kzb::kHopTurnGap) PlayerUtil::FaceTowardCameraCentre(this);
            Play("jumpRise", -1);
            SetVelocity(ApplyFacing(16.0f), 38.0f);
            Sound(kzb::kSoundJump);
            SetGravity(kzb::kHeavyGravity);
            break;
        }
        case kStateHopFall:
            if (OnGround()) RequestState(kStateDecide);
            Play("jumpFall", -1);
            SetGravity(kzb::kGravity);
            break;
        case kStateHopLand:
            SetVelocity(0.0f, Velocity().y);
            SetGravity(kzb::kGravity);
            Play("jumpLand", 1);
            Sound(kzb::kSoundHopLand);
            PlayerUtil::ClearAllPlayersHitFlags();
            Shake(9.0f, 0.7f);
            break;
        case kStateDefeated:
            ReleaseEssence();
            FaceNearestPlayer(0.0f);
            Play("defeated", 1);
            SetVelocity(0.0f, 0.0f);
            break;
        case kStateVictoryWait:
            m_deathFlash.Start(false);
            if (IsFrozen()) BringToFront();
            break;
        case kStateFlung:
            FaceLeft();
            if (m_pEatingAnim && m_pEatingAnim->GetBank()) m_pEatingAnim->Play("flung", -1, 1.0f);
            Sound(kzb::kSoundJump);
            SetVelocity(-8.7f, 38.0f);
            SetGravity(kzb::kHeavyGravity);
            break;
        case kStateFlungFall: SetGravity(kzb::kHeavyGravity); break;
        case kStateDeathFall: EnterDeathFall(); break;
        case kStateStageEnd: env->m_bStageCompleteRequest = true; break;
        default: Enemy::OnStateEnter(); break;
    }
}

void KingZavodudovBoss::UpdateDecide() {
    FaceNearestPlayer(0.0f);
    // Near an edge the facing is forced inward, even with the player on the other side. In a view
    // 40 units wide the reach is 15, so at 15 or more left of the centre the boss faces right.
    const float x = GetPosition().x, centre = CameraCentre().x, reach = ViewWidth() * 0.5f - kzb::kEdgeMargin;
    if (x <= centre - reach) FaceRight();
    else if (x >= centre + reach) FaceLeft();
    if (CheckHeadBounce()) return;
    const float wait = m_longWait ? kzb::kLongDecideWait : kzb::kDecideWait;
    if (!(m_stateMachine.GetStateTime() > wait)) return;
    m_longWait = false;
    // The staff leaves m_nextMove untouched, so the alternation of walk and hops picks up where it
    // stopped.
    if (IsInStaffRange()) {
        Request(kStateStaff);
        return;
    }
    m_nextMove = m_nextMove == kStateWalk ? kStateHopWindUp : kStateWalk;
    Request(m_nextMove);
}

void KingZavodudovBoss::UpdateWalk() {
    m_walkTimer += m_frameDt;
    // The push is applied on the frames marked as motion, which gives the walk its steps instead
    // of an even glide.
    const bool motion = FrameBool("motion");
    if (motion) Push(kzb::kWalkPush);
    // A footfall is counted once, on the update its frame comes up.
    if (FrameBool("impact") && m_pAnim->IsPlaying() && m_pAnim->IsNewFrame()) {
        Shake(3.0f, 1.0f / 6.0f);
        // The first walk of the fight has no throws.
        if (m_walkCount > 1) {
            // The odds rise with each miss. From a countdown of 3 they are one in 3, one in 2,
            // then certain, which makes the three footfalls equally likely. The test for zero
            // comes first because a remainder by zero is undefined.
            if (m_throwCountdown == 0 || qzRandomInt() % uint32_t(m_throwCountdown) == 0) {
                Request(kStateThrow);
                m_throwCountdown = kThrowChance;
            } else {
                --m_throwCountdown;
            }
        }
    }
    if (CheckHeadBounce()) return;
    // The health threshold is read during a walk and not in the other states, so a boss brought
    // low by a hit in mid-hop leaps at its next walk.
    if (!m_gryphonCalled && m_combat.GetHealthRatio() <= kGryphonRatio) Request(kStateLeap);
    if (m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) {
        FlipFacing();
        Request(kStateDecide);
    }
    // Waiting for a frame without motion keeps the bash from cutting a step short.
    if (m_walkTimer >= kzb::kBashAfterWalk && !motion) Request(kStateBashWindUp);
}

void KingZavodudovBoss::UpdateStaff() {
    // The tween is not advanced on rise frames, so the lunge starts at its full 32. It then fades
    // to zero over 0.3 seconds of airborne motion frames.
    const float push = kzb::kLungePush * (1.0f - m_liftTween.m_value);
    if (m_pAnim->IsPlaying() && FrameBool("rise")) {
        SetVelocity(Velocity().x, 12.0f);
        Push(push);
    } else if (FrameBool("motion") && !OnGround()) {
        m_liftTween.Advance(m_frameDt);
        Push(kzb::kLungePush * (1.0f - m_liftTween.m_value));
    }
}

// A player 12.8 or more away draws the bash, a nearer one in range the staff, and otherwise the
// boss goes back to deciding.
void KingZavodudovBoss::AfterHopSeries() {
    if (NearestPlayerGapX() >= kzb::kHopBashGap) Request(kStateBashWindUp);
    else if (IsInStaffRange()) Request(kStateStaff);
    else Request(kStateDecide);
}

void KingZavodudovBoss::OnStateUpdate() {
    const float dt = m_frameDt;
    // Finished tweens are skipped, so the throne's depth is left alone until BeginFight starts the
    // fade.
    if (!m_depthTween.IsDone()) {
        m_depthTween.Advance(dt);
        m_pAnim->m_sprite.m_depthBias = m_throneDepth * (1.0f - m_depthTween.m_value);
    }
    if (m_headStrikeResetTimer > 0.0f) {
        m_headStrikeResetTimer -= dt;
        if (m_headStrikeResetTimer <= 0.0f) m_headStrikeCount = 0;
    }
    // The bound falls by one per second in every state and stops at zero, so waiting or walking
    // also brings the staff closer.
    if (m_minStaffDistance != 0.0f) m_minStaffDistance = std::max(0.0f, m_minStaffDistance - dt);

    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    const qzStateMachine& sm = m_stateMachine;
    switch (state) {
        case kStateDecide: UpdateDecide(); break;
        case kStateDying:
            // The sequence name shows which part is running: until it is "death" the boss is still
            // falling, and afterwards the sequence's own clock is measured, not the time in the
            // state.
            if (!m_pAnim->IsSequence("death")) {
                if (OnGround()) Play("death", -1);
            } else if (m_pAnim->GetSequenceTime() >= kzb::kDeathHold || !m_pAnim->GetBank()) {
                Request(kStateDeathFall);
            }
            break;
        case kStateSeated: FaceNearestPlayer(0.0f); break;
        case kStateIntroWait: {
            if (dt > 0.0f) m_pAnim->SetVisible(true);
            PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
            DialogueManager& dialogue = DialogueManager::Get();
            // A skipped dialogue goes on at once, without the delays below. Forced input is
            // cleared on both ways out, or the players would keep walking.
            if (dialogue.WasSkipped()) {
                PlayerUtil::ClearAllPlayersForcedInput();
                Request(kStateArming);
                break;
            }
            // The line is started once, after a second. If it cannot start, m_lineStarted stays
            // false and the intro moves on at 1.3 seconds.
            if (t > 1.0f && !m_introStarted) {
                m_introStarted = true;
                // A line missing from the data is passed over, as a skipped one.
                m_lineStarted = !m_skipIntro && dialogue.InitIfNeeded() && dialogue.HasLine(kIntroLine, true) &&
                                dialogue.Start(kIntroLine, true);
            }
            if (t > 1.3f && (!m_lineStarted || dialogue.IsFinished())) {
                PlayerUtil::ClearAllPlayersForcedInput();
                Request(m_skipIntro ? kStateDoorClose : kStateArming);
            }
            break;
        }
        case kStateArming: {
            IntroPiece& crown = m_introPieces[0];
            // Reading the state before the step makes the shake fall on the single update in which
            // the crown arrives.
            const bool wasDone = crown.tween.IsDone();
            StepPieces(0, 0);
            if (!wasDone && crown.tween.IsDone()) Shake(7.0f, 0.4f);
            if (sm.HasStateTimeCrossed(0.2f)) {
                Play("jumpDown", -1);
                const qzVec3 at = GetPosition();
                const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(at, at - qzVec3(6.4f, 6.4f, 6.4f), kzb::kGravity, 14.0f, false);
                SetVelocity(v.x, v.y);
                Sound(kzb::kSoundJump);
                SetGravity(kzb::kGravity);
            }
            // The time and speed tests keep the moment of take-off, when the body may still count
            // as grounded, from passing for a landing.
            if (t > 0.4f && Velocity().y <= 0.0f && OnGround()) {
                SetVelocity(0.0f, 0.0f);
                Play("jumpDownLand", -1);
            }
            if (t > 2.0f) {
                SetVelocity(0.0f, 0.0f);
                Request(kStateHop);
            }
            break;
        }
        case kStateHop:
            if (t > 0.1f && Velocity().y <= 0.0f && OnGround()) {
                SetVelocity(0.0f, 0.0f);
                FaceLeft();
                Request(kStateBearersIn);
            }
            break;
        case kStateBearersIn:
            StepPieces(1, 4);
            // The trip takes 2.2 seconds, so 2.4 is a limit that moves the intro on even if a
            // tween has not finished.
            if (t > 2.4f || PiecesArrived(1, 4)) {
                // The test for a visible piece makes this run once. Arm must come before the
                // offset is lowered: a second pass would save the lowered offset as the normal
                // one.
                if (m_introPieces[1].anim && m_introPieces[1].anim->m_visible) {
                    Arm(true);
                    m_pAnim->m_localOffset.y = kzb::kArmedOffsetY;
                    for (int32_t i = 0; i <= 2; ++i) ShowPiece(i, false);
                    SendBearerAway(3);
                    SendBearerAway(4);
                }
                Request(kStateBearersAgain);
            }
            break;
        case kStateBearersAgain: {
            StepPieces(1, 6);
            const bool pieceShown = m_introPieces[1].anim && m_introPieces[1].anim->m_visible;
            if (!pieceShown) {
                m_liftTween.Advance(dt);
                // The sprite rises from -4.2 to its saved height as the weight goes from 0 to 1,
                // starting once the second load of pieces has been taken.
                m_pAnim->m_localOffset.y = kzb::kArmedOffsetY + (m_savedSpriteOffset.y - kzb::kArmedOffsetY) * m_liftTween.m_value;
            }
            // This passes twice. The first time, at about 2.2 seconds, the armour is put on and
            // the second bearers are sent off, which makes their tweens unfinished again. The
            // second time, some 1.2 seconds later, they are gone and the door can close.
            if (PiecesArrived(1, 6)) {
                if (pieceShown) {
                    for (int32_t i = 0; i <= 2; ++i) ShowPiece(i, false);
                    SendBearerAway(5);
                    SendBearerAway(6);
                } else if (m_liftTween.IsDone()) {
                    Request(kStateDoorClose);
                }
            }
            break;
        }
        case kStateDoorClose:
            if (sm.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (!IsFrozen() && !m_doorShut) {
                // The clamp lands the door exactly on its low mark, so the test below is met
                // whatever the size of the last step.
                m_doorPos.y = std::max(kzb::kDoorLow, m_doorPos.y - kzb::kDoorSpeed * dt);
                PlaceDoor();
                if (m_doorPos.y <= kzb::kDoorLow) {
                    m_doorShut = true;
                    // The sliding sound is cut first, or it would run on under the slam.
                    m_sound.StopAll();
                    Sound(kzb::kSoundDoorShut);
                    Shake(5.0f, 0.25f);
                }
            }
            if (t > 2.4f) Request(kStateFightStart);
            break;
        case kStateDrop:
            if (OnGround()) Request(kStateFightStart);
            break;
        case kStateSeatJump:
            if (Velocity().y <= 0.0f) Request(kStateSeatFall);
            break;
        case kStateSeatFall:
            if (OnGround()) {
                Sound(kzb::kSoundHopLand);
                Request(kStateDoorClose);
            }
            break;
        case kStateBashWindUp:
            if (t >= 1.8f) Request(kStateBash);
            break;
        case kStateBash:
            Push(kzb::kBashPush);
            // The bash has no time limit; touching a wall on the side it faces is what ends it.
            if (m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) Request(kStateBashRebound);
            break;
        case kStateBashRebound:
            // The boss sticks to the wall for half a second, then is thrown back against its
            // facing at 10 with 23 upward. The landing test starts at 0.55 so that it has left the
            // ground by then.
            if (sm.HasStateTimeCrossed(0.5f)) {
                const qzVec3 v = FacingVector(-10.0f, 23.0f);
                SetVelocity(v.x, v.y);
                Play("shoulderBashRebound", -1);
            }
            if (t >= 0.55f && OnGround()) {
                SetVelocity(0.0f, 0.0f);
                Request(IsInStaffRange() ? kStateStaff : kStateDecide);
            }
            break;
        case kStateCoverHead:
            // The boss covers up for more than 2 seconds and as long as a player stays within 3.2
            // units. It then swings the staff if it can, resumes an interrupted walk, or else
            // winds up a bash.
            if (t > 2.0f && NearestPlayerGapX() >= kzb::kCoverClearGap) {
                if (IsInStaffRange()) Request(kStateStaff);
                else if (sm.GetPreviousState() == kStateWalk) Request(kStateWalk);
                else Request(kStateBashWindUp);
            }
            break;
        case kStateThrow:
            // The animation frames time the attack: this runs on each update of a marked frame,
            // and the two methods make the repeats harmless through the mace references.
            if (m_pAnim->IsPlaying()) {
                if (m_pAnim->HasProperty("held")) SpawnHeldMaces();
                else if (m_pAnim->HasProperty("throw")) ThrowHeldMaces();
            }
            if (Played()) Request(kStateWalk);
            break;
        case kStateStaff:
            UpdateStaff();
            if (Played()) Request(kStateDecide);
            break;
        case kStateLeap:
            if (Velocity().y <= 0.0f) {
                Play("fall", -1);
                if (OnGround()) Request(kStateHopLand);
            }
            break;
        case kStateGryphon: {
            if (sm.HasStateTimeCrossed(0.116667f)) Play("idle", -1);
            if (sm.HasStateTimeCrossed(0.233333f)) Play("coverHead", -1);
            if (sm.HasStateTimeCrossed(0.35f)) {
                Play("idle", -1);
                CallGryphon();
            }
            if (sm.HasStateTimeCrossed(3.266667f)) Play("handExtendIntro", 1);
            else if (t > 3.266667f && m_pAnim->IsSequence("handExtendIntro") && Played()) Play("handExtend", -1);
            const auto* gryphon = static_cast<const Enemy*>(m_gryphon.Get());
            const int32_t g = gryphon ? gryphon->GetState() : 0;
            // Nine seconds is the minimum. While the gryphon is in one of the states from swoop to
            // stream the boss waits on, then takes the longer pause before its next move.
            if (t >= 9.0f && !(g >= PerchFlyer::kStateSwoop && g <= PerchFlyer::kStateStream)) {
                m_longWait = true;
                Request(kStateDecide);
            }
            break;
        }
        case kStateHopWindUp:
            // The sprite shivers by a tenth of a unit, changing sides on every second frame.
            // OnStateExit puts back the saved offset.
            if ((sm.m_framesInState % 2) == 0) m_pAnim->m_localOffset.x = m_pAnim->m_localOffset.x > 0.0f ? -0.1f : 0.1f;
            if (Played()) Request(kStateHopRise);
            break;
        case kStateWalk: UpdateWalk(); break;
        case kStateHopRise:
            if (Velocity().y <= 0.0f) Request(kStateHopFall);
            break;
        case kStateHopFall:
            if (OnGround()) Request(kStateHopLand);
            break;
        case kStateHopLand:
            if (!Played()) break;
            // The landing is shared, so the previous state tells the cases apart: after the leap
            // comes the gryphon. The wind-up clears the hop count and each rise adds one, so hops
            // 1 and 2 lead to another and the third ends the series.
            if (sm.GetPreviousState() == kStateLeap) Request(kStateGryphon);
            else if (m_hopCount < 3) Request(kStateHopRise);
            else AfterHopSeries();
            break;
        case kStateDefeated:
            if (Velocity().x == 0.0f && Velocity().y == 0.0f) SetVelocity(0.0f, 0.0f);
            if (HasDeathDelayElapsed(-1)) Request(kStateVictoryWait);
            break;
        case kStateVictoryWait: BossRoundTable::AwaitVictory(this, true, kStateTableEnd, kStateStageEnd); break;
        case kStateFlung: BossRoundTable::UpdateFlungGuest(this, false, kStateFlungFall); break;
        case kStateFlungFall: BossRoundTable::UpdateFlungGuest(this, true, kStateSeated); break;
        case kStateDeathFall:
            // A frozen boss goes by the death delay and skips the defeated pose. Otherwise the
            // boss must land, and the 0.1 seconds keep the ground it has just left from counting.
            if (IsFrozen() ? HasDeathDelayElapsed(-1) : (OnGround() && t > 0.1f)) {
                Request(IsFrozen() ? kStateVictoryWait : kStateDefeated);
            }
            break;
        case kStateFightStart:
        case kStateStageEnd:
        case kStateLeaveSeat:
        case kStateFlingRequest: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void KingZavodudovBoss::OnStateExit() {
    // On exit the machine already reports the state being left as the previous one, so that is the
    // one to clean up after.
    switch (m_stateMachine.GetPreviousState()) {
        case kStateBashWindUp:
        case kStateBash:
        case kStateBashRebound:
        // Leftover speed from the bash or the leap would otherwise slide the boss through its next
        // state.
        case kStateLeap: SetVelocity(0.0f, 0.0f); break;
        case kStateCoverHead:
        case kStateThrow:
        case kStateGryphon: SetGravity(kzb::kGravity); break;
        case kStateStaff:
            SetGravity(kzb::kGravity);
            // The stronger staff hit must not outlast the swing, since the other moves use the
            // seated one.
            SetHit(kSeatedHit, false);
            break;
        case kStateHopWindUp:
        // The wind-up shakes the sprite sideways, so the offset kept by Arm is put back when it
        // ends.
        case kStateHopLand: m_pAnim->m_localOffset = m_savedSpriteOffset; break;
        default: break;
    }
}
