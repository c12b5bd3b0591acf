/*
 * Drives a boss through an intro, a first act on foot and a second act in a walking machine.
 * OnStateEnter sets up the picture, speed and gravity of a state; OnStateUpdate runs the shared
 * timers, then the state's own work, and asks for the next state. EnterFightStart and
 * EnterActStart open both acts, with m_machineAct choosing between them. m_arenaVariant, taken
 * from the player type at construction, changes the layout and the first act's state. The
 * machine's two frame bodies are separate from the boss's own body and are moved after it by
 * FollowFrames.
 */
#include "bosses/TinkerOstrelBoss.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "bosses/BossSpawn.h"
#include "bosses/TinkerOstrelWrench.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "player/SweatEmitters.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnbSpriteSet.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace tinker_ostrel_boss {
constexpr float kDepth = 2.0f, kShootDepth = -0.3f;
constexpr float kBodyGravityScale = 3.0f;
const qzVec3 kFallbackHalf(0.8f, 1.2f, 0.5f);
constexpr float kShakeIntensity = 30.0f;
constexpr float kPushDecay = 0.5f;
constexpr float kSpriteShift = 6.9f, kIntroDrop = 0.5f;
constexpr float kArenaDamage = 2.0f;
constexpr float kRunSpeed = 8.0f, kBoostSpeed = 12.5f, kBoostRate = 1.25f;
constexpr float kWrenchSpeed = 24.0f, kWrenchCooldown = 1.0f, kThrowPose = 0.1f;
constexpr float kFeetInset = 0.3f, kFeetLift = 0.2f;
constexpr float kRideHalfGrowth = 0.2f;  // the arena variant's riding platform is this much taller
constexpr float kRideSnapDepth = 0.005f;
constexpr float kEatingLift = 1.6f, kEatingDepth = 7.0f;
constexpr const char* kSweatBank = "effects/sweat.anb";
}  // namespace tinker_ostrel_boss

TinkerOstrelBoss* TinkerOstrelBoss::s_pInstance = nullptr;

// The constructor gives this row to all three combat cores. Entering kStateIdle replaces it with
// kBodyHit on the main core only, so the two frame cores keep it there.
const HitDesc TinkerOstrelBoss::kBodyHitInit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.1f, 0x2);
const HitDesc TinkerOstrelBoss::kBodyHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

namespace {
// Returns a hidden picture that is in no component list yet: the caller has to add it, unlike with
// PropAnim, which adds its own. Without the bank it stays empty, and ShowFrames keeps an empty
// frame hidden.
qzAnimComponent* BotFrame(qzEntity* owner, const char* member, const char* sequence, float depth, bool banked) {
    auto* anim = new (std::nothrow) qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // Later code reads every frame: a failed allocation stops here, naming the member.
    QZ_ASSERT_TEXT(anim, member);
    if (banked) {
        anim->SetAnb(TinkerOstrelBoss::kBotBank);
        anim->Play(sequence, -1, 0.0f);
    }
    anim->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    anim->SetVisible(false);
    return anim;
}
}  // namespace

qzAnimComponent* TinkerOstrelBoss::PropAnim(qzEntity* owner, const char* bank, const char* sequence, float rate,
                                            float depth) {
    if (!bank) bank = kBotBank;
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(bank)) {
        anim->SetAnb(bank);
        anim->Play(sequence, -1, rate);
    }
    anim->m_localOffset = qzVec3(0.0f, 0.0f, depth);
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    owner->AddComponent(anim, true);
    return anim;
}

qzPhysicsCharacter* TinkerOstrelBoss::PropBody(qzEntity* owner, qzAnimComponent* anim, const qzVec3& position,
                                               const qzVec3& fallbackHalf) {
    qzPhysicsWorld* world = owner->GetEnv()->m_physicsWorld;
    qzPhysicsCharacter* body;
    if (anim->GetBank() && anim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(anim, owner, "world_collision", position, world, nullptr, 1.0f, 0);
    } else {
        qzLog("Tinker prop: no \"world_collision\" in its bank; a default box stands in\n");
        body = qzPhysicsUtils::CreateCharacter(world, position, fallbackHalf, owner, 1.0f, 0, true);
    }
    owner->AttachPhysics(body);
    return body;
}

// A prop's core starts with both masks at 0 and has nothing to match until ArmProp sets them.
// ArmProp also clears m_bAttackLanded, so a hit landed earlier does not count for the newly armed
// attack.
void TinkerOstrelBoss::InitPropCore(CombatCore& core, qzEnv* env, qzAnimComponent* anim) {
    core.Init(env, anim, 1.0f, 0, 0);
    core.SetAttackMask(0);
    core.SetDefenseMask(0);
}

void TinkerOstrelBoss::ArmProp(CombatCore& core, const HitDesc& hit) {
    core.SetAttackMask(1);
    core.SetDefenseMask(4);
    core.SetAttack(hit);
    core.m_bAttackLanded = 0;
}

// The order matters. The frames come before BuildFrameBody, which reads its rectangles from the
// top frame, and before the cores, which are given the frames; the main body comes before
// m_knockback, which keeps a pointer to it. m_pAnim and the three frames are set even when their
// banks are absent, and later code uses m_pAnim without a null check.
TinkerOstrelBoss::TinkerOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("TinkerOstrelBoss", env, spawnPoint, position), m_bottomCore(this), m_topCore(this) {
    m_objectType = kObjectType;
    m_shakeA.SetIntensity(tinker_ostrel_boss::kShakeIntensity);
    m_shakeA.SetDuration(-1.0f);
    m_shakeB.SetIntensity(tinker_ostrel_boss::kShakeIntensity);
    m_shakeB.SetDuration(-1.0f);
    m_introTween.Init(qzTween::kLinear, 0.0f);
    m_swayTween.Init(qzTween::kLinear, 0.0f);

    const int32_t playerType = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    // Player types 2 and 3 get the arena variant. m_variantLayout starts out equal, but it is a
    // flag of its own: it decides the mirrored offsets in BuildFrameBody and the base in
    // FrameBase, while m_arenaVariant decides states, walls and damage.
    m_arenaVariant = playerType == 2 || playerType == 3 ? 1 : 0;
    m_variantLayout = m_arenaVariant != 0;
    m_dropsEssence = true;
    m_stateAfterDialogue = kStateFightStart;
    m_stateMachine.RequestState(kStateTinkering);
    m_palette = kPalette;

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    // BodySwap may give no path or one that is not in the data; the boss's own bank is tried next,
    // and only when that is absent too does the boss go without a look.
    if (!bank || !qzFileReader::IsInData(bank)) bank = kBank;
    const bool banked = qzFileReader::IsInData(bank);
    if (banked) {
        AddWorldAnim(bank, tinker_ostrel_boss::kDepth);
        m_pAnim->Play("idle", -1, 1.0f);
    } else {
        LogLevelNode(spawnPoint, "TinkerOstrelBoss: the bank \"%s\" is not in the data; the boss has no look", bank);
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, tinker_ostrel_boss::kDepth);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(m_pAnim, true);
    }
    QZ_ASSERT_TEXT(m_pAnim, "m_pAnim");
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }

    qzPhysicsCharacter* body;
    if (banked && m_pAnim->FindPropertyByName("world_collision")) {
        body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                  nullptr, tinker_ostrel_boss::kBodyGravityScale, 0);
    } else {
        if (banked) LogLevelNode(spawnPoint, "TinkerOstrelBoss: no \"world_collision\" in its bank; a default box stands in");
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, tinker_ostrel_boss::kFallbackHalf, this, tinker_ostrel_boss::kBodyGravityScale, 0, true);
    }
    body->SetFilter(kCategory, kMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    SetPosition(position);

    const bool botBanked = qzFileReader::IsInData(kBotBank);
    if (!botBanked) LogLevelNode(spawnPoint, "TinkerOstrelBoss: the bank \"%s\" is not in the data; no walking machine", kBotBank);
    m_pBottomFrame = BotFrame(this, "m_pBottomFrame", "bottom", tinker_ostrel_boss::kDepth, botBanked);
    m_pTopFrame = BotFrame(this, "m_pTopFrame", "top", tinker_ostrel_boss::kDepth, botBanked);
    m_pShootAnim = BotFrame(this, "m_pShootAnim", "shoot", tinker_ostrel_boss::kShootDepth, botBanked);
    if (m_pShootAnim->GetBank()) m_pShootAnim->m_speed = 1.0f;
    for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame, m_pShootAnim}) AddComponent(frame, true);

    if (IsRoundTableLook()) {
        const char* eating = BodySwap::GetAnimBankPath(0, kEatingBankRow);
        if (!eating || !qzFileReader::IsInData(eating)) eating = kEatingBank;
        m_pEatingAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        if (qzFileReader::IsInData(eating)) {
            m_pEatingAnim->SetAnb(eating);
            m_pEatingAnim->Play("idle", -1, 1.0f);
        }
        // Only the scale follows the boss, so the position set here is an absolute one and this
        // picture stays put while the boss moves. It stands 1.6 above the room's bottom: a room
        // centred at 10 with a half height of 9 has its bottom at 1 and gives 2.6.
        m_pEatingAnim->SetParent(&m_transform, qzRenderComponent::kSync_Scale);
        const qzBox room = RoomAt(position);
        m_pEatingAnim->m_position =
            qzVec3(position.x, room.m_centre.y - room.m_halfExtents.y + tinker_ostrel_boss::kEatingLift, position.z + tinker_ostrel_boss::kEatingDepth);
        AddComponent(m_pEatingAnim, true);
    }

    // The frame bodies: the top collision, then the riding platform.
    m_pTopCollision = BuildFrameBody("world_collision2", position, m_topCollisionOffset, 0.0f);
    m_pRideCollision = BuildFrameBody("world_collision1", position, m_rideCollisionOffset, m_arenaVariant ? tinker_ostrel_boss::kRideHalfGrowth : 0.0f);
    if (m_pRideCollision) {
        m_pRideCollision->m_carryFilter = &TinkerOstrelBoss::RideCallback;
        m_pRideCollision->m_carrier = 1;
        // The deck carries its riders even while the machine stands still.
        m_pRideCollision->m_behaviourFlags |= kPhysicsFlag_CarryAlways;
    }

    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    m_combat.SetAttack(kBodyHitInit);
    m_combat.m_pHitSource = this;
    m_bottomCore.Init(env, m_pBottomFrame, kHealth, 0, 0);
    m_bottomCore.SetAttack(kBodyHitInit);
    m_bottomCore.m_pHitSource = this;
    m_topCore.Init(env, m_pTopFrame, kHealth, 0, 0);
    m_topCore.SetAttack(kBodyHitInit);
    m_topCore.m_pHitSource = this;
    for (CombatCore* core : {&m_combat, &m_bottomCore, &m_topCore}) AddComponent(core, false);

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    m_knockback.m_decay = tinker_ostrel_boss::kPushDecay;
    AddComponent(&m_knockback, false);
    // The sweat's bank is read at once: without it the boss runs dry.
    if (qzFileReader::IsInData(tinker_ostrel_boss::kSweatBank)) SweatEmitters::Create(this, m_sweat, qzVec3(0.5f, 1.0f, 0.0f));

    m_enemyFlags = kFlags;
    m_triggerPoint = position;
    m_deathFlash.Attach(this, playerType >= 1 && playerType <= 3 ? playerType : 0);
    FaceLeft();
    // FollowFrames moves the frame bodies by how far FrameBase has got from this point since the
    // last frame. FrameBase reads m_transformCopy in the variant layout and the boss's position
    // otherwise, hence the two starting values.
    m_bodyAnchor = m_arenaVariant ? qzVec3() : position;
    s_pInstance = this;
    // EnterActStart sets the record to 1, so a boss built again from the same spawn point goes
    // without the intro. With no spawn point only the mode decides.
    m_skipIntro = (spawnPoint && spawnPoint->m_objectValues[kRecordIntroSeen] >= 1.0f) || env->m_mode == 3;
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    ApplyChallengeHealth();
    CreateCharacter();
}

// The components removed here are members, which are destroyed before the base destructors run.
// s_pInstance is cleared only while it still points here, since a boss built later has already put
// itself in its place.
TinkerOstrelBoss::~TinkerOstrelBoss() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_deathFlash);
    RemoveComponent(&m_bottomCore);
    RemoveComponent(&m_topCore);
    DeleteRetiredFrames();
    ReleaseDefeatTextures();
    if (s_pInstance == this) s_pInstance = nullptr;
}

// Turns a rectangle of the top frame into a one-way body, at a tenth of the bank's units. Values
// of 20 by 5 give half extents of 2.0 and 0.5, or 0.7 high with the 0.2 that the riding platform
// gets in the arena variant. An x of 12 becomes an offset of -1.2, which the variant layout
// mirrors to 1.2 and lifts. Returns null and leaves the offset alone when the rectangle is missing
// or of another type, so users of the body have to check for null.
qzPhysicsCharacter* TinkerOstrelBoss::BuildFrameBody(const char* rect, const qzVec3& position, qzVec3& offset,
                                                     float extraHalfHeight) {
    const qzAnbProperty* box = m_pTopFrame->GetBank() ? m_pTopFrame->FindPropertyByName(rect) : nullptr;
    if (!box || box->GetType() != qzAnbBank::kProperty_Rect) {
        static bool logged = false;
        if (!logged) qzLog("TinkerOstrelBoss: the top frame has no \"%s\"; that frame body is not built\n", rect);
        logged = true;
        return nullptr;
    }
    qzVec3 half(box->m_value * 0.1f, box->m_height * 0.1f + extraHalfHeight, 0.5f);
    offset = qzVec3(-box->m_x * 0.1f, box->m_y * 0.1f, 0.0f);
    if (m_variantLayout) {
        offset.y += kVariantLift;
        offset.x = -offset.x;
    }
    const qzVec3 feet = position + qzVec3(offset.x - tinker_ostrel_boss::kFeetInset, offset.y - half.y + tinker_ostrel_boss::kFeetLift, 0.0f);
    // Built without an owner, which the builder would move onto the body; owned afterwards.
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, feet, half, nullptr, 0.0f, 3, true);
    body->m_pOwnerEntity = this;
    // With an empty filter the body has nothing to collide with until EnterActStart opens it for
    // the machine's act.
    body->SetFilter(0, 0);
    body->m_behaviourFlags |= kPhysicsFlag_OneWayYUpper;
    AddComponent(body, true);
    return body;
}

// ---- Small operations ----

qzPhysicsCharacter* TinkerOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

void TinkerOstrelBoss::SetGravity(float g) {
    if (qzPhysicsCharacter* body = Body()) body->m_gravity.y = g;
}

void TinkerOstrelBoss::SetVelocity(float x, float y) {
    if (qzPhysicsCharacter* body = Body()) body->SetVelocity(x, y, 0.0f);
}

qzVec3 TinkerOstrelBoss::Velocity() const {
    const qzPhysicsCharacter* body = Body();
    return body ? body->GetVelocity() : qzVec3();
}

bool TinkerOstrelBoss::OnGround() const { return m_pBody && m_pBody->IsGrounded(); }

bool TinkerOstrelBoss::TouchingWall() const {
    return m_pBody && (m_pBody->IsTouchingSide(true) || m_pBody->IsTouchingSide(false));
}

void TinkerOstrelBoss::Play(const char* sequence, int32_t loops, float rate, bool restart) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, rate, restart);
}

// Does nothing when the sequence is already set, so UpdateRun can call it every frame.
void TinkerOstrelBoss::SetSequence(const char* sequence) {
    if (m_pAnim->GetBank() && !m_pAnim->IsSequence(sequence)) m_pAnim->SetSequence(sequence);
}

void TinkerOstrelBoss::Sound(int32_t id) { m_sound.Play(0, id); }

void TinkerOstrelBoss::Shake(float intensity, float duration) {
    if (m_env->m_camera) m_env->m_camera->AddShake(intensity, duration);
}

// Both the facing and the speed have to turn: UpdateRun rebuilds the speed from the facing each
// frame, but UpdatePanic does not and runs on with what is set here.
void TinkerOstrelBoss::TurnAround() {
    FlipFacing();
    const qzVec3 v = Velocity();
    SetVelocity(-v.x, v.y);
}

qzBox TinkerOstrelBoss::RoomAt(const qzVec3& at) const {
    return m_env->m_camera ? m_env->m_camera->GetBoundsAt(at, true) : qzBox();
}

float TinkerOstrelBoss::ViewHeight() const {
    return m_env->m_camera ? m_env->m_camera->GetViewRect().m_halfExtents.y * 2.0f : 0.0f;
}

bool TinkerOstrelBoss::AnyPlayerWithin(float radius) const {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    for (const Player* player : env->m_pActivePlayer) {
        if (!player) continue;
        const qzVec3 d = player->GetPosition() - GetPosition();
        if (d.x * d.x + d.y * d.y <= radius * radius) return true;
    }
    return false;
}

void TinkerOstrelBoss::SetSweat(bool on) { SweatEmitters::SetRunning(m_sweat, on); }

void TinkerOstrelBoss::SetSpriteShift(float shift) {
    m_spriteShift = shift;
    m_pAnim->m_sprite.m_centreOffsetY = shift;
}

void TinkerOstrelBoss::ShowFrames(bool shown) {
    for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame}) {
        if (frame) frame->SetVisible(shown && frame->GetBank());
    }
}

void TinkerOstrelBoss::SetFramePalettes() {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes) return;
    m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame}) {
        if (frame) frame->m_sprite.m_palette = palettes->GetPalette(kFramePalette, true);
    }
}

// ---- The riding platform ----

bool TinkerOstrelBoss::RideCallback(qzPhysicsCharacter* self, qzPhysicsComponent* other, const qzVec3&, const qzVec3&) {
    auto* boss = dynamic_cast<TinkerOstrelBoss*>(self->m_pOwnerEntity);
    qzPhysicsCharacter* rider = other ? other->AsCharacter() : nullptr;
    return boss && rider && boss->Ride(self, rider);
}

// Called in the carry pass, after every character took its own move for the step and before any made it.
bool TinkerOstrelBoss::Ride(qzPhysicsCharacter* platform, qzPhysicsCharacter* rider) {
    // With the platform's top at 3.5 and the rider's feet at 3.52, the snap plans a move of 3.5 -
    // 3.52 - 0.005 = -0.025, which leaves the feet 0.005 inside the top, and then adds the
    // conveyor's share. That share, m_platformVelocity, is already a distance: OnStateUpdate has
    // multiplied the conveyor's speed by the frame time.
    const float top = platform->m_trackedPosition.y + platform->GetHalfExtents().y;
    const float bottom = rider->m_trackedPosition.y - rider->GetHalfExtents().y;
    const auto snap = [&] {
        if (!(rider->m_behaviourFlags & kPhysicsFlag_CarriedFromSide)) rider->m_move.y = (top - bottom) - tinker_ostrel_boss::kRideSnapDepth;
        rider->m_move = rider->m_move + qzVec3(m_platformVelocity.x, m_platformVelocity.y, 0.0f);
        return true;
    };
    if (bottom >= top) return snap();
    // Feet below the top are accepted only when the rider is moving up. Its rise is zeroed first
    // because the snap leaves y alone for a rider carried from the side. Other riders below the
    // top are refused.
    if (rider->m_move.y >= 0.001f) {
        rider->m_move.y = 0.0f;
        return snap();
    }
    return false;
}

// ---- Combat ----

bool TinkerOstrelBoss::BeginChallengeScale() {
    const int32_t state = GetState();
    if (m_machineAct || (state >= 20 && state <= 21) || (state >= kStateSecondAct && state <= 60) ||
        (state == 54 && IsRoundTableLook())) {
        return false;
    }
    return Enemy::BeginChallengeScale();
}

// Works on a copy, so the caller's hit keeps its damage and flags while m_nonLethal is set. Bit
// 0x8 of the answer is swapped for 0x4 and the other bits stay: 0x9 becomes 0x5. Bit 0x100000 is
// added here only while m_arenaSpeed is beyond 5 in either direction and m_variantPhase is odd.
uint32_t TinkerOstrelBoss::GetHitResponse(const HitInfo& hit) {
    if (m_ignoreHits) return 0;
    HitInfo copy = hit;
    if (m_nonLethal) {
        copy.desc.flags |= kHitFlagCannotKill;
        copy.desc.damage = 0.0f;
    }
    uint32_t answer = Enemy::GetHitResponse(copy);
    if (answer & 0x8) answer = (answer & ~0x8u) | 0x4;
    if (std::fabs(m_arenaSpeed) > 5.0f && (m_variantPhase & 1)) answer |= 0x100000;
    return answer;
}

// The scaling comes before the base class's own adjustment, which therefore works on the scaled
// value. A hit of 3 stays 3 for kinds 3 to 5, becomes 12 for kind 17 and 6 for kinds not listed;
// kind 11 ignores the incoming value and is set to 40. The arena variant and the machine's act
// skip this scaling.
void TinkerOstrelBoss::AdjustDamage(HitInfo& hit) {
    // On foot the attack kind decides: a driven mobile gear (kind 11) fells the tinker at once, kinds 3 to 5 (the
    // armoured hero's slashes and down thrust) deal what they carry.
    if (!m_arenaVariant && !m_machineAct) {
        switch (hit.desc.attackKind) {
            case 3:
            case 4:
            case 5: break;
            case 11: hit.desc.damage = 20.0f * 2.0f; break;
            case 17: hit.desc.damage *= 4.0f; break;
            default: hit.desc.damage *= 2.0f; break;
        }
    }
    Enemy::AdjustDamage(hit);
    if (m_nonLethal) hit.desc.flags |= kHitFlagCannotKill;
}

void TinkerOstrelBoss::OnDamaged(HitInfo& hit) {
    m_hitThisFrame = true;
    const int32_t state = GetState();
    // One second of faster running, which UpdateRun reads; a further hit starts the second afresh
    // rather than adding to it.
    if (state == kStateRun || state == 41) m_runBoost = 1.0f;
    // While m_nonLethal is set the health is pinned at 0, and OnKilled leads back here instead of
    // to Enemy::OnKilled, so the base class's kill does not run.
    if (m_nonLethal) m_combat.m_health = 0.0f;
    if (m_swoopWindow > 0.0f && hit.desc.attackKind == 27) m_swoopBoost = 0.3f;
    CheckRatchetRaises();
    CheckArenaPhase();
    Enemy::OnDamaged(hit);
}

void TinkerOstrelBoss::OnKilled(HitInfo& hit) {
    if (m_nonLethal) {
        OnDamaged(hit);
        return;
    }
    Enemy::OnKilled(hit);
}

// ---- The state machine: common work, intro and the wrench act ----

void TinkerOstrelBoss::OnStateExit() {
    // At exit the state being left is the machine's previous one. kStatePanic sweats too but is
    // not listed here: when its time is up it goes to kStateRun, whose update sets the sweat by
    // the boost.
    const int32_t left = m_stateMachine.GetPreviousState();
    if (left == kStateRun || left == 41) {
        SetSweat(false);
        m_runBoost = 0.0f;
    }
}

void TinkerOstrelBoss::OnStateEnter() {
    const int32_t state = GetState();
    switch (state) {
        case kStateTinkering:
            Play("tinkering");
            // The sprite starts 6.9 off its centre, and a tween from 0 to 1 brings it back by (1 -
            // value) * 6.9: half way it is 3.45. The tween is only prepared here; kStateSurprise
            // and kStateIntroLine advance it. Gravity is off, so the boss does not fall while it
            // tinkers.
            SetSpriteShift(tinker_ostrel_boss::kSpriteShift);
            m_introTween.m_start = 0.0f;
            m_introTween.m_change = 1.0f;
            m_introTween.Init(qzTween::kQuad * 4 + qzTween::kOut, tinker_ostrel_boss::kIntroDrop);
            SetGravity(0.0f);
            break;
        case kStateWalkIn:
            FaceNearestPlayer(0.0f);
            Play("tinkering");
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            SetPosition(m_triggerPoint);
            m_cullMode = 0;
            SetGravity(0.0f);
            break;
        case kStateSurprise:
            Play("surpriseJumpBack");
            SetVelocity(-10.0f * Facing(), 10.0f);
            SetGravity(kGravity);
            Sound(413);
            break;
        case kStateIntroLine:
            Play("surpriseIdle");
            SetVelocity(0.0f, 0.0f);
            SetGravity(0.0f);
            break;
        case kStateFightStart: EnterFightStart(); break;
        case kStateActStart: EnterActStart(); break;
        case kStateIdle:
            Play("idle");
            SetVelocity(0.0f, Velocity().y);
            SetGravity(kGravity);
            m_combat.SetAttack(kBodyHit);
            // The source and the variant's damage are written after SetAttack, since the shared
            // row knows neither this boss nor its variant.
            m_combat.GetAttackHitInfo().desc.source = this;
            if (m_arenaVariant) m_combat.GetAttackHitInfo().desc.damage = tinker_ostrel_boss::kArenaDamage;
            ++m_idleCount;
            break;
        case kStateRun:
            Play("run");
            SetVelocity(tinker_ostrel_boss::kRunSpeed * Facing(), Velocity().y);
            SetGravity(kGravity);
            m_runTime = qzRandomRange(3.0f, 5.0f);
            // A wrench cooldown of 0 lets the run's first update throw, if no wrench is still out.
            // A turn timer of 0 means no turn: about half of the runs get one, due after 2 to 3
            // seconds.
            m_wrenchCooldown = m_burstTimer = m_turnTimer = 0.0f;
            if (qzRandomInt() % 2 == 0) m_turnTimer = qzRandomRange(2.0f, 3.0f);
            m_throwPoseTimer = 0.0f;
            break;
        case kStateRunJump:
            FaceNearestPlayer(0.0f);
            Play("run", -1, 0.0f, true);
            // Wrench() is the thrown one that is still out, so "runWrench" is the look with the
            // wrench in hand. Rate 0 keeps the run cycle from playing during the jump.
            SetSequence(Wrench() ? "run" : "runWrench");
            SetVelocity(qzRandomRange(8.0f, 12.0f) * Facing(), 28.5f);
            SetGravity(kGravity);
            Sound(413);
            break;
        case kStateTrip:
            Play("trip");
            SetVelocity(4.0f * Facing(), 0.5f);
            SetGravity(kGravity);
            // kStateIdle reads this count: the first trip still leads to a run, the second and
            // later ones to kStatePanic.
            ++m_tripCount;
            Sound(414);
            break;
        case kStateTripLand:
            Play("tripLand");
            SetVelocity(0.0f, Velocity().y);
            Sound(415);
            break;
        case kStateGetUp: Play("tripGetUp", 1); break;
        case kStatePanic:
            Play("run");
            SetVelocity(tinker_ostrel_boss::kRunSpeed * Facing(), Velocity().y);
            m_turnTimer = 0.0f;
            m_burstTimer = 0.01f;
            Sound(416);
            break;
        case kStateDefeat: EnterDefeat(); break;
        case kStateEntrance: RequestState(kStateEntranceJump); break;
        case kStateEntranceJump: {
            qzVec3 camera;
            GetCameraPosition(camera);
            FaceDirection(camera.x - GetPosition().x);
            Play("surpriseJumpBack");
            float vx = 10.0f;
            if (PlayerUtil::FindPlayerWithinX(GetPosition() + qzVec3(4.8f, 0.0f, 0.0f), kTurnRadius, false)) {
                vx = -5.0f;
                FlipFacing();
            }
            SetVelocity(vx, 20.0f);
            SetGravity(kGravity);
            break;
        }
        case kStateEntranceFall:
            Play("run", -1, 0.0f, true);
            SetGravity(kGravity);
            break;
        case kStateWalkFire:
        case kStateWindUp:
        case kStateCharge:
        case kStateMissilesUp:
        case kStateWalkBack:
        case kStateRain: EnterMachineState(state); break;
        default:
            // A state that fits more than one of these ranges goes to the first match.
            // OnStateUpdate asks in the same order, so a state is entered and updated by the same
            // group; a change to one chain has to be made in the other.
            if (IsDefeatScene(state)) EnterDefeatState(state);
            else if (IsGearState(state)) EnterGearState(state);
            else if (IsArenaState(state)) EnterArenaState(state);
            else Enemy::OnStateEnter();
            break;
    }
}

// m_ignoreHits doubles as the mark that the first act is over: unset, the boss takes its idle
// look; set, it turns to the machine's act with new, full health. m_machineAct, set here, is what
// EnterActStart branches on when kStateFightStart ends 1.9 seconds later.
void TinkerOstrelBoss::EnterFightStart() {
    SetFramePalettes();
    SetSpriteShift(0.0f);
    if (m_ignoreHits) {
        m_machineAct = true;
        m_ignoreHits = false;
        if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_shapeFlags = 1;
        if (m_combat.m_pDefenseShape) m_combat.m_pDefenseShape->m_shapeFlags = 2;
        // The first act's defeat cleared the main core's team masks: the machine's act takes hits and strikes again
        // with the masks the boss is built with, as the scrolling act restores them.
        m_combat.SetAttackMask(1);
        m_combat.SetDefenseMask(2);
        m_combat.m_health = m_combat.m_maxHealth = static_cast<tqEnv*>(m_env)->m_bTwoPlayer ? kTwoPlayerMachineHealth : kMachineHealth;
    } else {
        Play("idle");
        BossSpawn::ShowBossBar(*this, 0.4f);
    }
    BossSpawn::ShowBossBar(*this, 0.4f);
    SetVelocity(0.0f, Velocity().y);
    SetGravity(kGravity);
}

// Gives the players back the input taken away in kStateWalkIn, then sets up the camera, the bodies
// and the first state of the act. Both branches have to set m_roomCentre, as the turn towards the
// room's middle at the end reads it.
void TinkerOstrelBoss::EnterActStart() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    m_fightRunning = true;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    BossSpawn::ShowBossBar(*this, 1.0f);
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, !m_machineAct, BossSpawn::kEveryRunFlag);
    PlayerUtil::SetAllPlayersFlagC(m_arenaVariant ? 1 : 0);
    if (m_spawnPoint) m_spawnPoint->m_objectValues[kRecordIntroSeen] = 1.0f;
    if (m_arenaVariant) {
        m_doorOffset.y = kDoorLow;
        PlaceDoor();
    }
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_shapeFlags = 1;
    if (m_combat.m_pDefenseShape) m_combat.m_pDefenseShape->m_shapeFlags = 2;
    qzGameCamera* camera = env->m_camera;
    if (!m_machineAct) {
        const qzBox room = RoomAt(GetPosition());
        if (camera) {
            camera->SetOverrideBounds(room);
            camera->SetOverrideActive(true);
        }
        m_roomCentre = room.m_centre;
        // The arena's box is looked up four view heights below the room's centre: with a view 18
        // high, 72 below.
        m_arenaBox = RoomAt(m_roomCentre + qzVec3(0.0f, -4.0f * ViewHeight(), 0.0f));
        const float L = room.m_centre.x - room.m_halfExtents.x;
        const float B = room.m_centre.y - room.m_halfExtents.y, T = room.m_centre.y + room.m_halfExtents.y;
        if (m_arenaVariant) {
            env->SetScreenEdgeWalls(0.0f, 0.0f, 500.0f, 0.0f, tqEnv::kWall_Left | tqEnv::kWall_Right, 0);
        } else if (!IsRoundTableLook() && env->GetLevel()) {
            // A block 16 wide closes the room's left side from 16 below its bottom to 2000 above
            // its top; a room starting at x 100 gets it from 84 to 100. The arena variant has
            // walls at the screen's edges instead, and the round table look gets neither here.
            qzBox wall;
            wall.SetMin(qzVec3(L - 16.0f, B - 16.0f, -1.0f));
            wall.SetMax(qzVec3(L, T + 2000.0f, 1.0f));
            env->GetLevel()->AddBoxBody(0, nullptr, wall);
        }
        RequestState(m_arenaVariant ? kStateVariantAct : kStateIdle);
        if (qzAnbSpriteSet* set = m_pBottomFrame->GetSpriteSet()) set->ReleaseTextures();
        if (tqWorld* world = tqWorld::TryGet()) {
            world->StopMusic();
            world->PlayMusic(kMusic);
        }
    } else {
        m_combat.m_bIgnoreHits = 0;
        m_pShootAnim->m_localOffset.z = 0.6f;
        const qzVec3 at = GetPosition();
        if (m_pTopCollision) {
            // This body's upper face ends 0.6 below its offset point, and the riding platform's
            // 0.8 below: at y 10, with an offset of 3 and a half height of 0.5, the platform is
            // centred at 11.7 and its top is 12.2. m_bodyAnchor is then set to the boss's
            // position, from which FollowFrames measures later movement.
            m_pTopCollision->SetPosition(at + m_topCollisionOffset - qzVec3(0.0f, m_pTopCollision->GetHalfExtents().y + 0.6f, 0.0f));
        }
        if (m_pRideCollision) {
            m_pRideCollision->SetPosition(at + m_rideCollisionOffset - qzVec3(0.0f, m_pRideCollision->GetHalfExtents().y + 0.8f, 0.0f));
        }
        m_bodyAnchor = at;
        SetFramePalettes();
        for (CombatCore* core : {&m_bottomCore, &m_topCore}) {
            if (core->m_pAttackShape) core->m_pAttackShape->m_shapeFlags = 0;
        }
        const qzBox room = RoomAt(at);
        if (camera) {
            camera->SetOverrideBounds(room);
            camera->SetOverrideActive(true);
        }
        m_roomCentre = room.m_centre;
        m_machineStartX = at.x;
        RequestState(kStateWalkFire);
        if (m_pRideCollision) m_pRideCollision->SetFilter(2, 0);
        if (m_pTopCollision) m_pTopCollision->SetFilter(4, 0);
        m_triggerPoint = at;
        if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    }
    FaceDirection(m_roomCentre.x - GetPosition().x);
    SetGravity(kGravity);
}

void TinkerOstrelBoss::PlaceDoor() {
    qzLayerManager* layers = m_env->GetLayerManager();
    const int32_t index = layers ? layers->FindLayer(kDoorLayer) : -1;
    if (index >= 0) layers->SetLayerPosition(index, m_doorOffset);
}

void TinkerOstrelBoss::FollowFrames() {
    if (m_machineDown) return;
    const qzVec3 at = FrameBase();
    const float dt = m_frameDt;
    for (auto [body, offset] : {std::make_pair(m_pTopCollision, m_topCollisionOffset),
                                std::make_pair(m_pRideCollision, m_rideCollisionOffset)}) {
        if (!body) continue;
        if (dt == 0.0f) body->SetPosition(at + offset);
        // As a velocity for the coming step: a push set here would be cleared when the step begins.
        else body->m_extraVelocity += (at - m_bodyAnchor) * (1.0f / dt);
    }
    m_bodyAnchor = at;
}

qzVec3 TinkerOstrelBoss::FrameBase() const {
    return m_variantLayout ? m_transformCopy.m_position : GetPosition();
}

void TinkerOstrelBoss::OnStateUpdate() {
    const int32_t state = GetState();
    const float dt = m_frameDt;
    const float t = m_stateMachine.GetStateTime();
    if (m_runBoost > 0.0f) m_runBoost = std::fmax(0.0f, m_runBoost - dt);
    if (m_poseHold > 0.0f) m_poseHold -= dt;
    if (m_swoopBoost > 0.0f) m_swoopBoost -= dt;
    if (m_swoopWindow > 0.0f) m_swoopWindow -= dt;
    if (m_pShootAnim && m_pShootAnim->GetBank() && !m_pShootAnim->IsPlaying()) m_pShootAnim->SetVisible(false);
    m_platformVelocity = m_conveyorVelocity * dt;
    const TinkerOstrelWrench* wrench = Wrench();
    // A wrench that is gone is let go before the state's own update, so UpdateRun finds no wrench
    // out in this same frame and can count its cooldown.
    if (wrench && wrench->GetState() == TinkerOstrelWrench::kStateGone) qzEntityRef::Set(&m_wrench, nullptr);
    MovePlatter();
    m_deathFlash.Update(dt);
    DeleteRetiredFrames();
    if (m_machineDown && m_deathFlash.m_on) UpdateDefeatColours();

    DialogueManager& dialogue = DialogueManager::Get();
    switch (state) {
        case kStateTinkering:
            // Without a camera this test fails each time and the boss goes on tinkering.
            if (m_env->m_camera && m_env->m_camera->IsPointInView(m_triggerPoint, 0.0f)) RequestState(kStateWalkIn);
            break;
        case kStateWalkIn:
            PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
            if (dialogue.WasSkipped()) {
                PlayerUtil::ClearAllPlayersForcedInput();
                RequestState(kStateFightStart);
            }
            if (t > 1.0f && !m_introStarted) {
                PlayerUtil::ClearAllPlayersForcedInput();
                // A recorded second act comes first and passes over both the surprise and the
                // fight's start.
                if (m_spawnPoint && m_spawnPoint->m_objectValues[kRecordSecondAct] >= 1.0f) RequestState(kStateSecondAct);
                else RequestState(m_skipIntro ? kStateFightStart : kStateSurprise);
            }
            break;
        case kStateSurprise:
            m_introTween.Advance(dt);
            SetSpriteShift((1.0f - m_introTween.m_value) * tinker_ostrel_boss::kSpriteShift);
            // At time 0 the ground contact may still be the one from before the jump, so a landing
            // counts only from a later update; kStateRunJump and kStateEntranceFall wait in the
            // same way.
            if (dialogue.WasSkipped()) RequestState(kStateFightStart);
            else if (t > 0.0f && OnGround()) RequestState(kStateIntroLine);
            break;
        case kStateIntroLine: {
            m_introTween.Advance(dt);
            SetSpriteShift((1.0f - m_introTween.m_value) * tinker_ostrel_boss::kSpriteShift);
            const int32_t player = int32_t(PlayerSave::ActiveSlot().uPlayerType);
            const int32_t target = player == 3 && !m_skipIntro ? int32_t(kStateDialogue) : int32_t(kStateFightStart);
            if (t > 0.0f && !m_introStarted) {
                m_introStarted = true;
                if (m_skipIntro) {
                    RequestState(target);
                    break;
                }
                // Opened here: a file started straight onto its map has met no line before this one.
                m_lineStarted = dialogue.InitIfNeeded() && dialogue.Start(kIntroLine, true);
            }
            if (m_lineStarted && !dialogue.IsFinished()) Play("idle");
            // A line that could not be started also moves on, or the boss would wait here for
            // something that never finishes.
            if (dialogue.WasSkipped() || !m_lineStarted || dialogue.IsFinished()) RequestState(target);
            break;
        }
        case kStateFightStart:
            if (m_arenaVariant) {
                // The door slides shut; its rumble (195) is stopped here though nothing of the boss starts it.
                BossSpawn::SinkHiddenLayer(*this, m_doorOffset.y, kDoorLow, kDoorSpeed);
                PlaceDoor();
            }
            if (t > 1.9f) RequestState(kStateActStart);
            break;
        case kStateIdle:
            FaceNearestPlayer(0.0f);
            if (t > 0.5f) RequestState(m_tripCount <= 1 ? kStateRun : kStatePanic);
            break;
        case kStateRun: UpdateRun(); break;
        case kStateRunJump:
            if (t > 0.0f && OnGround()) RequestState(kStateRun);
            break;
        case kStateTrip:
            if (t > 0.4f) RequestState(kStateTripLand);
            break;
        case kStateTripLand:
            if (t > 0.75f) RequestState(kStateGetUp);
            break;
        case kStateGetUp:
            if (t > 0.2f) RequestState(kStateIdle);
            break;
        case kStatePanic: UpdatePanic(); break;
        case kStateEntranceJump:
            if (Velocity().y <= 0.0f) RequestState(kStateEntranceFall);
            break;
        case kStateEntranceFall:
            if (t > 0.0f && OnGround()) {
                Sound(443);
                RequestState(kStateFightStart);
            }
            break;
        case kStateWalkFire:
        case kStateWindUp:
        case kStateCharge:
        case kStateMissilesUp:
        case kStateWalkBack:
        case kStateRain: UpdateMachineState(state, t); break;
        case kStateActStart: break;
        case kStateDefeat: UpdateDefeat(); break;
        default:
            if (IsDefeatScene(state)) UpdateDefeatState(state, t);
            else if (IsGearState(state)) UpdateGearState(state, t);
            else if (IsArenaState(state)) UpdateArenaState(state, t);
            else Enemy::OnStateUpdate();
            break;
    }
    // These run after the state's update, so the frame bodies follow the position it left. The hit
    // mark is cleared last, so that it is still set while the state's update runs.
    RideMobileGear();
    FollowFrames();
    m_hitThisFrame = false;
}

void TinkerOstrelBoss::UpdateRun() {
    const float dt = m_frameDt;
    // Counts only while running and is not reset when a run begins, so the 12 to 15 seconds are
    // spread over several runs of 3 to 5 seconds.
    if (m_tripTimer > 0.0f) m_tripTimer -= dt;
    if (m_tripTimer <= 0.0f) {
        m_tripTimer = qzRandomRange(12.0f, 15.0f);
        RequestState(kStateTrip);
        return;
    }
    if (m_turnTimer > 0.0f) {
        m_turnTimer -= dt;
        if (m_turnTimer <= 0.0f) {
            if (AnyPlayerWithin(kTurnRadius)) {
                TurnAround();
                m_turnTimer = 0.0f;
            } else {
                m_turnTimer = 0.001f;  // asked again next frame
            }
        }
    }
    // Counts down only while no wrench is out, so the next throw comes a second after the last
    // wrench has gone, not a second after it was thrown.
    if (m_wrenchCooldown > 0.0f && !Wrench()) m_wrenchCooldown -= dt;
    if (m_wrenchCooldown <= 0.0f && !Wrench()) {
        Sound(411);
        auto* wrench = new TinkerOstrelWrench(m_env, GetPosition() + qzVec3(0.0f, 0.2f, 0.0f),
                                           qzVec3(tinker_ostrel_boss::kWrenchSpeed * Facing(), 0.0f, 0.0f), TinkerOstrelWrench::kModeBoomerang);
        qzEntity::AddChild(m_env->GetRootEntity(), wrench);
        qzEntityRef::Set(&m_wrench, wrench);
        m_wrenchCooldown = tinker_ostrel_boss::kWrenchCooldown;
        m_throwPoseTimer = tinker_ostrel_boss::kThrowPose;
    }
    if (m_throwPoseTimer != 0.0f) {
        SetSequence("runThrow");
        // Has to stop at exactly 0: the test above asks for anything other than 0, and a value
        // below it would keep the throwing pose.
        m_throwPoseTimer = std::fmax(0.0f, m_throwPoseTimer - dt);
    } else {
        SetSequence(Wrench() ? "run" : "runWrench");
    }
    const bool boosted = m_runBoost > 0.0f;
    SetSweat(boosted);
    m_pAnim->m_speed = boosted ? tinker_ostrel_boss::kBoostRate : 1.0f;
    SetVelocity((boosted ? tinker_ostrel_boss::kBoostSpeed : tinker_ostrel_boss::kRunSpeed) * Facing(), Velocity().y);
    if (TouchingWall()) TurnAround();
    // m_idleCount grows on entering kStateIdle. At 1 and 2 a run ends in a jump and then another
    // run, until a trip leads through getting up to the next idle; at 3 the run's end goes
    // straight to idle.
    if (m_stateMachine.GetStateTime() > m_runTime) RequestState(m_idleCount % 3 == 0 ? kStateIdle : kStateRunJump);
}

void TinkerOstrelBoss::UpdatePanic() {
    const float dt = m_frameDt;
    SetSweat(true);
    // Unlike in UpdateRun, this timer is set again after each turn, so the boss darts back and
    // forth every 0.1 to 0.2 seconds at the speed set on entry.
    if (m_turnTimer > 0.0f) m_turnTimer -= dt;
    if (m_turnTimer <= 0.0f) {
        TurnAround();
        m_turnTimer = qzRandomRange(0.1f, 0.2f);
    }
    if (TouchingWall()) {
        TurnAround();
        m_turnTimer = 0.3f;
    }
    if (m_burstTimer > 0.0f) m_burstTimer -= dt;
    if (m_burstTimer <= 0.0f) {
        // Lobbed wrenches are not kept in m_wrench, so several can be out at once and they do not
        // hold up the throw in UpdateRun. The entry sets the timer to 0.01, and with 0.2 to 0.3
        // seconds between them the 2 seconds of panic bring about seven to ten.
        const float side = qzRandomInt() % 2 == 0 ? -0.6f : 0.6f;
        const qzVec3 velocity(qzRandomRange(-15.0f, 15.0f), qzRandomRange(30.0f, 40.0f), 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), new TinkerOstrelWrench(m_env, GetPosition() + qzVec3(side, 0.0f, 0.0f),
                                                                          velocity, TinkerOstrelWrench::kModeLobbed));
        m_burstTimer = qzRandomRange(0.2f, 0.3f);
    }
    if (m_stateMachine.GetStateTime() > 2.0f) RequestState(kStateRun);
}
