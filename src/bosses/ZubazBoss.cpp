/*
 * Builds a whip-wielding boss and supplies his hit rules, jumps, whip swing and lightning. Update
 * stores the frame time that the swing, lightning and light code read, and moves change state
 * through Request. Lightning passes through several methods: UpdateLightning drops a bolt on the
 * boss, GetHitResponse answers it with a block, OnBlocked hands it to ScatterLightning, which
 * bursts it into four and sets the timer that UpdateChromaFade counts down. Animation helpers keep
 * working without a loaded bank.
 */
#include "bosses/ZubazBoss.h"

#include <cmath>

#include "bosses/BossSpawn.h"
#include "bosses/ZubazWhip.h"
#include "combat/FollowPositionComponent.h"
#include "combat/HitSpark.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnManager.h"

namespace zubaz_boss {
constexpr float kDepth = 2.0f;
const qzVec3 kFallbackHalf(0.8f, 1.6f, 0.5f);
const qzVec3 kHandOffset(0.78f, 1.4f, 1.0f), kHandNudge(-1.0f, 0.4f, 0.0f);
constexpr float kBoltSpeed = 64.0f, kSecondBoltX = 1.2f;
constexpr int32_t kDodgeChecked = 10;
}  // namespace zubaz_boss
namespace zb = zubaz_boss;

const HitDesc ZubazBoss::kDefaultHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 2);
const HitDesc ZubazBoss::kBodyHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
const HitDesc ZubazBoss::kWhipHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 1.0f, 0);
const HitDesc ZubazBoss::kLightningHit = HitRow(1.0f, 30.0f, 1.0f, 0.0f, 0, 12, 0.0f, 1.0f, 0);

ZubazBoss* SpawnWhipBoss(const qzVec3& position) {
    tqEnv* env = tqWorld::TryGetEnv();
    if (!env) return nullptr;
    const qzVec3 at = BossSpawn::ResolvePosition(env, position, ZubazBoss::kBustInPoint);
    auto* boss = new ZubazBoss(env, nullptr, at);
    boss->m_cullMode = 0;
    qzEntity::AddChild(env->GetRootEntity(), boss);
    boss->m_stateMachine.RequestState(ZubazBoss::kStateHidden);
    boss->SetPosition(at);
    return boss;
}

// The order matters: the body takes its size from the animation's world_collision rectangle when
// there is one, and combat, knockback and the whip then use the animation or the body. Challenge
// health comes after m_combat.Init has set the base health.
ZubazBoss::ZubazBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("ZubazBoss", env, spawnPoint, position), m_palettePulse(env) {
    m_objectType = kObjectType;
    m_playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    m_dropsEssence = false;
    m_cullMode = 0;
    m_palette = kPalette;
    m_stateMachine.RequestState(kStateWaiting);

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    if (!bank || !qzFileReader::IsInData(bank)) bank = kBank;
    AddWorldAnimIfBanked(bank, zb::kDepth);
    Play("idle", -1);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }
    qzPhysicsCharacter* body;
    if (m_pAnim->GetBank() && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld, nullptr, 3.0f, 0);
    } else {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, zb::kFallbackHalf, this, 3.0f, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    m_combat.Init(env, m_pAnim, env->m_bTwoPlayer ? kMultiplayerHealth : kHealth, 2, 5);
    Arm(kDefaultHit);
    m_combat.SetAttackBoxCount(2);
    AddComponent(&m_combat, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    m_knockback.m_decay = 0.5f;
    AddComponent(&m_knockback, false);
    m_enemyFlags = kFlags;

    m_homePosition = GetPosition();
    m_deathFlash.Attach(this, m_playerType >= 1 && m_playerType <= 3 ? m_playerType : 0);
    FaceLeft();
    m_skipIntro = (PlayerSave::ActiveSlot().uDialogueFlags & kIntroSeenBit) != 0 || env->m_mode == 3;

    // Without a bank the point is zero, so the hand becomes (0.22, -1.8, -1).
    const qzVec3 hand = (m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("whip_point") : qzVec3()) - zb::kHandOffset - zb::kHandNudge;
    // The whip holds a pointer to this boss's transform and belongs to the boss, whose destructor
    // deletes it.
    m_whip = new ZubazWhip(&m_transform, hand, m_pAnim->GetBank() ? bank : nullptr);
    m_whip->m_env = env;

    m_screenFlash = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), 2, 0);
    AddComponent(m_screenFlash, true);

    if (const qzSpawnManager* spawns = env->m_pSpawnManager) {
        for (int32_t i = 0; i < 2; ++i) {
            // A marker the stage lacks stays at zero, which TryWhipJump reads as no marker.
            if (!spawns->GetNamedPointPosition(kMarkerPoints[i], m_whipMarkers[i])) m_whipMarkers[i] = qzVec3();
        }
    }

    const int32_t bg = StageLayer::Find(env, "BG", spawnPoint);
    if (bg != StageLayer::kNoLayer) m_palettePulse.m_layers[m_palettePulse.m_layerCount++] = bg;
    for (int32_t level = 0; level < LayerPalettePulse::kLevelCount; ++level) m_palettePulse.m_swaps[level] = level + 1;
    m_palettePulse.m_pulseHold = 1.0f / 15.0f;
    m_palettePulse.m_pulseTime = 1.0f / 6.0f;
    m_palettePulse.m_enabled = false;
    AddComponent(&m_palettePulse, false);

    ApplyChallengeHealth();
    CreateCharacter();
}

// The components removed here are members of the boss, so they leave the entity before their
// storage is destroyed.
ZubazBoss::~ZubazBoss() {
    delete m_whip;
    RemoveComponent(&m_palettePulse);
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_deathFlash);
}

// ---- Small operations ----

qzPhysicsCharacter* ZubazBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void ZubazBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = g;
}

void ZubazBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

qzVec3 ZubazBoss::Velocity() const { return Body() ? Body()->GetVelocity() : qzVec3(); }

bool ZubazBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

void ZubazBoss::AddExtraX(float x) {
    if (m_pBody) m_pBody->m_extraVelocity.x += x;
}

void ZubazBoss::Play(const char* sequence, int32_t loops, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, restart);
}

bool ZubazBoss::Showing(const char* sequence) const { return m_pAnim->GetBank() && m_pAnim->IsSequence(sequence); }

// Without a bank this is true while Showing is false, so waiting for an animation to end cannot
// hang.
bool ZubazBoss::AnimEnded() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

void ZubazBoss::Shake(float strength, float seconds) {
    if (m_env->m_camera) m_env->m_camera->AddShake(strength, seconds);
}

void ZubazBoss::Request(int32_t state) {
    if (GetState() != state) RequestState(state);
}

void ZubazBoss::Arm(const HitDesc& desc) {
    m_combat.SetAttack(desc);
    m_combat.m_pHitSource = this;
    m_combat.GetAttackHitInfo().desc.source = this;
}

void ZubazBoss::SetFilter(uint32_t category, uint32_t mask) {
    if (m_pBody) m_pBody->SetFilter(category, mask);
}

float ZubazBoss::NearestPlayerDx() {
    // The Enemy query answers the boss minus the hero; the fight reads the hero's side of the boss.
    qzVec3 offset;
    // With the boss at x 10 and the hero at 14 the query gives -4 and the result is 4: positive
    // means the hero is to the right.
    VectorToNearestPlayer(offset);
    return -offset.x;
}

void ZubazBoss::SetLayerSwaps(uint32_t swap) {
    for (const char* name : kSwapLayers) StageLayer::SetPaletteSwap(m_env, StageLayer::Find(m_env, name, m_spawnPoint), swap);
}

void ZubazBoss::StartLine(const char* key) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded() && dialogue.HasLine(key, true)) dialogue.Start(key, true);
}

bool ZubazBoss::LineDone() { return DialogueManager::Get().IsFinished(); }

void ZubazBoss::SetBossInput(bool on) {
    if (on) PlayerUtil::SetAllPlayersInputEnabled(true);
    else PlayerUtil::DisableAllPlayersInput();
}

void ZubazBoss::Update(float dt) {
    // Stored before Enemy::Update so that anything run inside it reads this frame's time.
    m_frameDt = dt;
    Enemy::Update(dt);
}

// ---- Hits ----

uint32_t ZubazBoss::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    const int32_t kind = hit.desc.attackKind;
    // Its own lightning is blocked before any other rule, dying or not: a bolt on its way still bursts on it.
    if (kind == 12) return kLightningResponse;
    if (state == kStatePowerUp || state == kStateDown) return kPowerUpResponse;
    if (state == kStateRun || state == kStateIdle) {
        if (kind == 4) return kLowKindResponse;
        // Kind 19 counts only from at least 3.2 above: with the boss at y 5, a hit from y 8.5 gets
        // kHighKindResponse, while one from y 7 goes on to the Enemy rules.
        if (kind == 19 && hit.origin.y - GetPosition().y >= 3.2f) return kHighKindResponse;
    }
    return Enemy::GetHitResponse(hit);
}

void ZubazBoss::OnBlocked(HitInfo& hit) {
    if (hit.desc.attackKind == 12) {
        ScatterLightning();
        return;
    }
    // Only in kStateDown does a blocked hit of another kind do more: it sets the animation speed
    // and m_rateTimer to 2, and kind 5 on the ground also throws him up at 15 with his sideways
    // speed kept.
    if (GetState() != kStateDown) return;
    if (hit.desc.attackKind == 5 && OnGround()) SetVelocity(Velocity().x, 15.0f);
    m_pAnim->m_speed = 2.0f;
    m_rateTimer = 2.0f;
}

// ---- Operations ----

void ZubazBoss::TryPowerUp() {
    // UpdateLightning rearms the timer with a positive value each time it fires, so a negative one
    // means no lightning loop is running yet.
    if (m_lightningTimer >= 0.0f) return;
    const float max = m_combat.m_maxHealth;
    // Half health is enough: 50 of 100 qualifies, 51 does not. A maximum of 0 counts as low and
    // avoids dividing by zero.
    if (max == 0.0f || m_combat.m_health / max <= 0.5f) Request(kStatePowerUp);
}

void ZubazBoss::TryWhipJump() {
    const qzVec3 p = PickWhipMarker();
    if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) return;
    const float dx = std::fabs(p.x - GetPosition().x);
    // Only markers 8 to 9.6 away sideways are in reach: from x 0 a marker at 9 starts the jump, 7
    // or 10 does not. The mode is set before the state is requested, so the jump can read it.
    if (dx < 8.0f || dx > 9.6f) return;
    m_jumpMode = kJumpWhip;
    FaceTowardX(p.x);
    Request(kStateJump);
}

// A marker ahead beats one behind. With both ahead the nearer one wins and a tie gives the second;
// with both behind, the one nearer the current pivot wins and a tie gives the first.
qzVec3 ZubazBoss::PickWhipMarker() const {
    const qzVec3& one = m_whipMarkers[0];
    const qzVec3& two = m_whipMarkers[1];
    const bool aheadOne = IsFacingX(one.x), aheadTwo = IsFacingX(two.x);
    const float x = GetPosition().x;
    if (aheadOne && aheadTwo) return std::fabs(one.x - x) < std::fabs(two.x - x) ? one : two;
    if (aheadOne) return one;
    if (aheadTwo) return two;
    return std::fabs(one.x - m_pivot.x) <= std::fabs(two.x - m_pivot.x) ? one : two;
}

bool ZubazBoss::IsSnapPointNearPlayer() {
    qzVec3 nearest;
    NearestPlayerPosition(nearest);
    const float snapX = m_pAnim->GetBank() ? m_pAnim->GetPropertyPoint("snapTo").x : 0.0f;
    return std::fabs(GetPosition().x + snapX - nearest.x) <= 3.2f;
}

bool ZubazBoss::TryDodge() {
    const qzVec3 at = GetPosition();
    for (uint32_t type : kDodgeTypes) {
        // The count restarts for each type, and at most ten children of that type are tested.
        // ForEach still visits the rest, so the early return in the callback skips them.
        int32_t seen = 0;
        qzEntity* found = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (found || seen >= zb::kDodgeChecked || child->m_objectType != type) return;
            ++seen;
            const qzVec3 object = child->GetPosition();
            const float dy = at.y - object.y;
            // dy is boss minus object, so the accepted band runs from 1.6 above the boss to 2.4
            // below him, up to 6.4 ahead.
            if (IsFacingX(object.x) && dy >= -1.6f && dy <= 2.4f && std::fabs(at.x - object.x) <= 6.4f) found = child;
        });
        if (found) {
            m_jumpMode = kJumpDodge;
            Request(kStateJump);
            return true;
        }
    }
    return false;
}

// Moves the boss along a circle round m_pivot. Pose, turning and letting go are judged from the
// position he already has; then speed and angle advance and he is placed anew.
void ZubazBoss::UpdateSwing() {
    const float dt = m_frameDt;
    const qzVec3 at = GetPosition();
    qzVec3 u = m_pivot - at;
    const float length = std::sqrt(u.x * u.x + u.y * u.y);
    if (length > 0.0f) u = qzVec3(u.x / length, u.y / length, 0.0f);
    // The angle of the line to the pivot, measured from straight up: 0 when he hangs right below
    // it, positive when he is left of it, negative when right.
    const float a = std::atan2(u.x, u.y);
    const bool right = m_transform.m_scale.x >= 0.0f;
    if (m_pAnim->GetBank()) {
        // The pose follows position, not time: frames switch at 22.5 degrees. Frame 0 shows him
        // short of the pivot in the direction he faces, frame 2 past it, so the two swap sides
        // with his facing.
        const uint32_t frame = a <= -float(M_PI) / 8.0f ? (right ? 2u : 0u) : a >= float(M_PI) / 8.0f ? (right ? 0u : 2u) : 1u;
        m_pAnim->SetFrame(frame);
        m_pAnim->m_frameTime = 0.0f;
    }
    auto release = [&](bool sideLeft) {
        // Runs only at a turning point and does nothing before two counted swings. With
        // m_grabCount at 2 or more and the arena centre ahead, he lets go within 9.6 of it;
        // otherwise he lets go at the end of the swing on the side he faces.
        if (m_swingCount < 2) return;
        bool letGo;
        if (m_grabCount >= 2 && IsFacingX(m_arenaCentre.x)) letGo = std::fabs(at.x - m_arenaCentre.x) < 9.6f;
        else letGo = sideLeft == IsFacingLeft();
        if (letGo) Request(kStateSnapRise);
    };
    if (m_swingDir > 0.0f && a > kTurnAngle) {
        m_swingDir = -1.0f;
        // The turn keeps three quarters of the speed, still outward: 2.0 becomes 1.5, which the
        // new direction, at 12 per second, takes about 0.125 s to cancel.
        m_swingSpeed *= 0.75f;
        release(true);
    } else if (m_swingDir < 0.0f && a < -kTurnAngle) {
        m_swingDir = 1.0f;
        m_swingSpeed *= 0.75f;
        release(false);
    }
    if (m_swingCount >= 2 && m_grabCount < 3 && IsSnapPointNearPlayer()) Request(kStateSnapRise);
    const float s = m_swingDir, f = m_transform.m_scale.x;
    const bool forward = (s > 0.0f && f < 0.0f) || (s < 0.0f && f > 0.0f);
    const bool backward = (s > 0.0f && f > 0.0f) || (s < 0.0f && f < 0.0f);
    // True only once the speed has the sign of the new direction. The sequence thus changes after
    // the braking, and with a bank loaded m_swingCount rises once per pass rather than every
    // frame.
    const bool driving = (s < 0.0f && m_swingSpeed < -0.01f) || (s > 0.0f && m_swingSpeed > 0.01f);
    const char* sequence = forward ? "whipSwingForward" : backward ? "whipSwingBackward" : nullptr;
    if (sequence && driving && !Showing(sequence)) {
        if (m_pAnim->GetBank()) m_pAnim->SetSequence(sequence);
        ++m_swingCount;
    }
    m_swingSpeed = std::fmin(3.6f, std::fmax(-3.6f, m_swingSpeed + s * 12.0f * dt));
    m_swingAngle += m_swingSpeed * dt;
    const qzVec3 to = m_pivot + qzVec3(std::sin(m_swingAngle) * kSwingRadius, std::cos(m_swingAngle) * kSwingRadius, 0.0f);
    const qzVec3 placed(to.x, to.y, m_pBody ? 0.0f : m_transform.m_position.z);
    SetPosition(placed);
    // The whip is updated after the boss has been placed, so it works from his new position.
    m_whip->Update(dt);
}

// ---- Lightning ----

ProjectileDesc ZubazBoss::FallingBoltDesc() {
    ProjectileDesc desc;
    desc.anbPath = kBoltBank;
    desc.sequenceName = "lightningBolt";
    desc.attackMask = 3;
    desc.collisionCategory = 0;
    desc.collisionMask = 1;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.soundEvent = 451;
    desc.lifetime = 30.0f;
    desc.flags = 0xE;
    desc.hit = kLightningHit;
    return desc;
}

// Starts from the falling bolt and overrides what differs: powered bolts last 0.1 s, the others 45
// s. ScatterBoltDesc builds on the powered form, so changes here reach it too.
ProjectileDesc ZubazBoss::GroundBoltDesc(bool powered) {
    ProjectileDesc desc = FallingBoltDesc();
    desc.attackMask = 1;
    desc.collisionMask = 0;
    desc.soundEvent = powered ? -1 : 451;
    desc.lifetime = powered ? 0.1f : 45.0f;
    desc.flags = powered ? 0xC : 0x8;
    return desc;
}

ProjectileDesc ZubazBoss::ScatterBoltDesc(float lifetime) {
    ProjectileDesc desc = GroundBoltDesc(true);
    desc.sequenceName = "lightningBoltAngle";
    desc.size = qzVec3(0.2f, 0.2f, 0.0f);
    desc.lifetime = lifetime;
    return desc;
}

Projectile* ZubazBoss::Shoot(const ProjectileDesc& desc, const qzVec3& at, const qzVec3& velocity) {
    auto* shot = new Projectile(m_env, at, velocity, desc);
    qzEntity::AddChild(m_env->GetRootEntity(), shot);
    return shot;
}

// A timer at or below 0 stays idle. When a running one expires, a bolt falls and a new wait
// begins, so the loop keeps going until something else changes the timer.
void ZubazBoss::UpdateLightning() {
    if (m_lightningTimer <= 0.0f) return;
    m_lightningTimer -= m_frameDt;
    if (m_lightningTimer > 0.0f) return;
    const qzVec3 at = m_pBody ? m_pBody->GetPosition() : m_transform.m_position;
    const qzGameCamera* camera = m_env->m_camera;
    const float top = camera ? camera->GetViewRect().GetMax().y : at.y + 12.0f;
    const ProjectileDesc desc = FallingBoltDesc();
    const qzVec3 start(at.x, top, m_pBody ? 0.0f : m_transform.m_position.z);
    Projectile* bolt = Shoot(desc, start, qzVec3(0.0f, -zb::kBoltSpeed, 0.0f));
    bolt->SetRotation(-float(M_PI) * 0.5f);
    if (m_pBody) {
        // The bolt keeps to the boss's x as it falls, so it still meets him when he moves; the
        // second bolt gets no such component.
        auto* follow = new FollowPositionComponent();
        follow->m_followFlags = FollowPositionComponent::kFollow_X;
        follow->m_pPhysics = bolt->m_pPhysics;
        follow->m_pTargetPhysics = m_pBody;
        bolt->AddComponent(follow, true);
    }
    const bool powering = GetState() == kStatePowerUp;
    if (powering) {
        const float dx = m_transform.m_scale.x >= 0.0f ? zb::kSecondBoltX : -zb::kSecondBoltX;
        Shoot(desc, start + qzVec3(dx, 0.0f, 0.0f), qzVec3(0.0f, -zb::kBoltSpeed, 0.0f))->SetRotation(-float(M_PI) * 0.5f);
    }
    // During the first 0.8 s of kStatePowerUp the wait is 0.133 s, otherwise 2 s.
    m_lightningTimer = powering && m_stateMachine.GetStateTime() < 0.8f ? 0.1333333f : 2.0f;
}

void ZubazBoss::SpawnGroundBolts(bool powered) {
    const ProjectileDesc desc = GroundBoltDesc(powered);
    const qzVec3 at = m_pBody ? m_pBody->GetPosition() : m_transform.m_position;
    for (float side : {1.0f, -1.0f}) {
        // From (10, 5) the pair starts at (11.2, 2.2) and (8.8, 2.2), each moving outward.
        Shoot(desc, at + qzVec3(1.2f * side, -2.8f, 0.0f), qzVec3((powered ? 34.0f : 32.0f) * side, 0.0f, 0.0f));
    }
}

void ZubazBoss::ScatterLightning() {
    Shake(4.0f, 0.4f);
    const ProjectileDesc desc = ScatterBoltDesc(GetState() == kStatePowerUp ? 0.25f : 30.0f);
    m_flashTimer = kFlashFade;
    qzVec3 centre = (m_pBody ? m_pBody->GetPosition() : m_transform.m_position) + qzVec3(0.0f, 0.2f, 0.0f);
    centre.z = 0.0f;
    m_palettePulse.StartPulse();
    qzEntity::AddChild(m_env->GetRootEntity(), new HitSpark(m_env, centre, m_pAnim->m_scale.x, 2, 0.0f));
    for (int32_t i = 0; i < 4; ++i) {
        const float dx = i < 2 ? 0.6f : -0.6f, vx = i < 2 ? 32.0f : -32.0f;
        // Bolts 0 and 1 go right, 2 and 3 left; even ones go down, odd ones up, and the upward
        // pair is flipped vertically.
        const float dy = i % 2 == 0 ? -0.6f : 0.6f, vy = i % 2 == 0 ? -28.0f : 28.0f;
        Projectile* bolt = Shoot(desc, centre + qzVec3(dx, dy, 0.0f), qzVec3(vx, vy, 0.0f));
        if (vy > 0.0f) bolt->m_transform.m_scale.y = -bolt->m_transform.m_scale.y;
    }
}

// The timer must lie between 0 and kFlashFade, or k leaves the range 0 to 1 and the channels no
// longer fit. Halfway k is 0.5 and 0xff8040c8 gives 0xff402064; at the start the colour is black.
uint32_t ZubazBoss::FadedLight(uint32_t colour, float flashTimer) {
    const float k = 1.0f - flashTimer / kFlashFade;
    uint32_t faded = 0xff000000u;
    for (int32_t shift : {0, 8, 16}) faded |= uint32_t(float((colour >> shift) & 0xffu) * k) << shift;
    return faded;
}

void ZubazBoss::UpdateChromaFade() {
    if (m_flashTimer <= 0.0f) return;
    const uint32_t colour = ControllerLight::GetDefault();
    const uint32_t faded = FadedLight(colour, m_flashTimer);
    if (qzInput* input = qzInput::GetIfExists()) {
        const int32_t channel = input->GetPlayerChannel(0);
        if (channel >= 0) {
            input->GetController(uint32_t(channel))->SetChromaEffect(faded);
        } else {
            for (uint32_t i = 0; i < ControllerLight::kChannelCount; ++i) input->GetController(i)->SetChromaEffect(faded);
        }
    }
    m_flashTimer -= m_frameDt;
    // The last step writes the full default colour, since the faded value set just before still
    // falls short of it.
    if (m_flashTimer <= 0.0f) ControllerLight::SetAll(colour);
}
