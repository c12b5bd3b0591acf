/*
 * Runs a giant shield carrier that crosses a row of pillars, blocks with its shield and hovers as
 * a platform players can bounce on. A state machine holds control: OnStateEnter sets animation,
 * velocity and gravity, and OnStateUpdate then runs UpdateBefore, the logic for the current state
 * and UpdateAfter, in that order. The enchantress steers it through a target x, where a negative
 * value means no target, and a block request. PlanMove turns m_goal into standing, running or
 * jumping, one leg at a time. Strikes on the raised shield feed m_hoverTimer, which lengthens the
 * hover.
 */
#include "bosses/ShieldOstrelGiga.h"

#include <algorithm>
#include <cmath>

#include "bosses/GigaEnchantressBoss.h"
#include "combat/CombatSound.h"
#include "save/BodySwap.h"
#include "media/ControllerLight.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundEventHandle.h"

namespace {
constexpr float kSpriteDepth = 1.5f;
constexpr float kGravityScale = 3.0f;
constexpr uint32_t kBodyCategory = 0x10, kBodyMask = 0x1;
// The shield: damage 2, knockback 10, attack kind 2, stunned half a second, not again for 2 s.
const HitDesc kGigaShieldHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 2.0f, 0, nullptr, 0.0f};
constexpr uint32_t kShieldTeam = 4;
constexpr uint32_t kShieldUpDefence = 2;
constexpr float kFloorGravity = -64.0f;
// PillarIndex works from the first pillar's position and this spacing alone, so the pillars must
// stand 4.8 apart for their indices to match the ground beneath.
constexpr float kPillarSpan = 4.8f, kPillarHalfSpan = 2.4f;
// Insets from the end pillars' positions. With the first pillar at x 10, a goal is never below
// 11.2 and a move target never below 10.8.
constexpr float kGoalMinInset = 1.2f, kEdgeInset = 0.8f;
constexpr float kArrived = 0.2f;
constexpr float kRunSpeed = 11.0f;
constexpr float kJumpGravity = -70.0f, kJumpLift = 18.0f;
constexpr float kBlockGravity = -50.0f, kPlatformGravity = -92.0f, kLaunchLift = 20.0f;
constexpr float kBlockAimDrop = 4.0f, kFinaleAimDrop = 1.6f, kPlatformAimDrop = 4.16f, kAimJitter = 0.5f;
// Seconds of hover, counted from entry to the hover state and added on top of m_hoverTimer.
constexpr float kBlockHold = 1.2f, kBlockHoldPlatform = 0.9f, kPlatformHold = 1.75f;
constexpr float kBlockFallCap = -0.5f, kPlatformFallCap = -0.6f;
constexpr float kBlockBounce = 1.5f, kPlatformBounceCap = 2.0f, kPlatformBounceExtra = 0.9f;
constexpr float kShakeTime = 0.15f, kShakeScale = 0.1f;
constexpr float kStandDelay = 0.15f, kPlatformDelay = 0.25f, kWanderDelay = 0.5f;
constexpr float kPathMin = 1.0f, kPathMax = 1.25f;
constexpr float kRetarget = 0.1f;
constexpr float kFinaleBlockVolume = 0.2f;
constexpr float kTransformDrop = 0.3f, kTransformGravity = -0.15f, kTransformReplay = 0.75f;
constexpr float kFallDelay = 0.4f, kFallGravity = -7.0f, kDropSpeed = -30.0f, kSlowDropSpeed = -10.0f;

constexpr int32_t kSoundBlock = NamedSoundEvents::Id("EFFECT_SHIELDOSTREL_BLOCK");
constexpr int32_t kSoundShield = NamedSoundEvents::Id("EFFECT_SHIELDOSTREL_SHIELD");
constexpr int32_t kSoundJump = NamedSoundEvents::Id("EFFECT_GIGA_SHIELD_JUMP");
constexpr int32_t kSoundCatch = NamedSoundEvents::Id("EFFECT_CUTSCENE_SHIELDOSTREL_CATCH");
constexpr int32_t kSoundLand = NamedSoundEvents::Id("EFFECT_CUTSCENE_SHIELDOSTREL_LAND");
// Stops the build if one of the names yields no positive id, rather than leaving a silent effect
// to be noticed in play.
static_assert(kSoundBlock > 0 && kSoundShield > 0 && kSoundJump > 0 && kSoundCatch > 0 && kSoundLand > 0,
              "named sounds");
}  // namespace

// Order matters here: the animation needs its bank and a playing sequence before the body is sized
// from its rectangle, and the combat component needs the finished animation. The pillars are
// looked up once, so they must already exist in the environment when the giant is built.
ShieldOstrelGiga::ShieldOstrelGiga(tqEnv* env, const qzVec3& position)
    : LevelObject("ShieldOstrelGiga", env, nullptr, position), m_stateMachine(this), m_combat(this) {
    s_pInstance = this;
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(BodySwap::GetAnimBankPath(0, kBankRow));
    m_pAnim->Play("fall", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                 nullptr, kGravityScale, 0);
    m_pBody->SetFilter(kBodyCategory, kBodyMask);
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(kGigaShieldHit);
    m_combat.SetAttackMask(kShieldTeam);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    // The rest offset that UpdateAfter goes back to each frame. Taken after the sprite depth is
    // applied, so that shaking does not lose the depth.
    m_savedAnimOffset = m_pAnim->m_localOffset;
    m_objectType = OBJECTTYPE_SHIELD_OSTREL_GIGA;

    GigaPillar* pillars[kGroundCount] = {};
    const uint32_t count = GigaPillar::Collect(env, pillars, kGroundCount);
    QZ_ASSERT_TEXT(count == kGroundCount, "uEntityCount == kGroundCount",
                   "the giant shield-bearer found %u giant pillars, needs %u", count, kGroundCount);
    // The second bound matters when the assert does not stop the program: slots past the number
    // found stay unset, and Pillar's callers have to cope with null.
    for (uint32_t i = 0; i < kGroundCount && i < count; ++i) qzEntityRef::Set(&m_pillars[i], pillars[i]);
}

// The four components removed here are members of this object, not heap allocations like m_pAnim,
// so they are detached before their own destructors run. The instance pointer is cleared only if a
// later giant has not already replaced it.
ShieldOstrelGiga::~ShieldOstrelGiga() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    if (s_pInstance == this) s_pInstance = nullptr;
}

ShieldOstrelGiga* ShieldOstrelGiga::Spawn(const qzVec3& position, bool startInFight) {
    tqEnv* env = tqWorld::TryGetEnv();
    QZ_ASSERT_TEXT(env, "s_singleton", "ShieldOstrelGiga::Spawn needs the gameplay world");
    return env ? SpawnIn(env, position, startInFight) : nullptr;
}

// The new giant is attached to the environment's root entity before its first state is requested.
// The two starts differ: one goes through the transform, the other stands ready on its spawn
// point.
ShieldOstrelGiga* ShieldOstrelGiga::SpawnIn(tqEnv* env, const qzVec3& position, bool startInFight) {
    auto* giant = new ShieldOstrelGiga(env, position);
    qzEntity::AddChild(env->GetRootEntity(), giant);
    if (startInFight) {
        giant->m_stateMachine.RequestState(kStateTransform);
    } else {
        ControllerLight::SetDefault(kDefaultLight);
        // Must be set before kStateReady is entered, since that entry calls PlaceOnHome, which
        // reads it.
        giant->m_homeY = giant->m_pBody->GetPosition().y;
        giant->m_stateMachine.RequestState(kStateReady);
    }
    return giant;
}

// Drops a request for the state already running. PlanMove can therefore ask for kStateRun
// repeatedly without restarting the animation or resetting the state's entry values.
void ShieldOstrelGiga::RequestState(int32_t state) {
    if (state != GetState()) m_stateMachine.RequestState(state);
}

bool ShieldOstrelGiga::IsOnGround() const { return m_pBody && m_pBody->IsGrounded(); }

GigaPillar* ShieldOstrelGiga::Pillar(int32_t index) const {
    return index >= 0 && index < int32_t(kGroundCount) ? static_cast<GigaPillar*>(m_pillars[index].Get()) : nullptr;
}

bool ShieldOstrelGiga::IsPillarStanding(int32_t index) const {
    const GigaPillar* pillar = Pillar(index);
    return pillar && pillar->IsStanding();
}

int32_t ShieldOstrelGiga::PillarIndex(float x) const {
    const GigaPillar* first = Pillar(0);
    if (!first) return 0;
    if (x == 0.0f) x = GetPosition().x;
    const float slot = (x - (first->GetPosition().x - kPillarHalfSpan)) / kPillarSpan;
    return std::clamp(int32_t(slot), 0, int32_t(kGroundCount) - 1);
}

GigaEnchantressBoss* ShieldOstrelGiga::GetEnchantress() const {
    return static_cast<GigaEnchantressBoss*>(m_enchantress.Get());
}

// A missing enchantress reads as -1, the same as having no target, so callers need just the one
// sign test.
float ShieldOstrelGiga::EnchantressTargetX() const {
    const GigaEnchantressBoss* giant = GetEnchantress();
    return giant ? giant->m_shieldTargetX : -1.0f;
}

bool ShieldOstrelGiga::BlockRequested() const {
    const GigaEnchantressBoss* giant = GetEnchantress();
    return giant && giant->m_blockRequest;
}

// Takes over the enchantress's target and replans at once, which can change the state. Without a
// target both the goal and the state are left alone.
void ShieldOstrelGiga::FollowTarget() {
    const float t = EnchantressTargetX();
    if (t < 0.0f) return;
    m_goal.x = t;
    PlanMove();
}

// ---- Hits ----

void ShieldOstrelGiga::StartShake(float intensity) {
    m_spriteShake.SetIntensity(intensity);
    m_spriteShake.SetDuration(kShakeTime);
}

// Remembers which player bounced, by player index, so that UpdateBefore can keep the hover going
// in a shared game while that player is still in the air. The range check guards the array of
// four.
void ShieldOstrelGiga::StoreBouncer(const HitInfo& hit) {
    qzEntity* source = hit.desc.source;
    if (!source || source->m_objectType != OBJECTTYPE_PLAYER) return;
    auto* player = static_cast<Player*>(source);
    if (player->m_playerIndex >= 0 && player->m_playerIndex < 4) m_carried[player->m_playerIndex] = player;
}

// Answers hits only while the shield is up, in the platform or block states; the range tests
// depend on those states being consecutive in the enum. Anything but a down strike is simply
// blocked, while a down strike bounces the player and prolongs the hover.
uint32_t ShieldOstrelGiga::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    const bool platform = state >= kStatePlatformRise && state <= kStatePlatformFall;
    const bool block = state >= kStateBlockRise && state <= kStateBlockFall;
    if (!platform && !block) return 0;
    if (hit.desc.attackKind != kDownStrikeKind) return kBlockedAnswer;
    if (GigaEnchantressBoss* giant = GetEnchantress()) giant->m_shieldBounce = 1;
    StoreBouncer(hit);
    if (platform) {
        m_pAnim->m_localOffset = m_savedAnimOffset;
        StartShake(30.0f);
        // Only the first strike sets the timer while it is running. Struck 0.5 s into the state it
        // becomes 1.4, and the hover ends after 1.4 + 1.75 = 3.15 s; struck at 1.5 s, the cap
        // makes it 2.0 rather than 2.4.
        if (m_hoverTimer <= 0.0f) m_hoverTimer = std::min(kPlatformBounceCap, StateTime() + kPlatformBounceExtra);
        return kBounceAnswer;
    }
    // Unlike the platform, every strike writes the same fixed value, so repeated bounces do not
    // add up. The block then holds until 1.5 + 1.2 = 2.7 s into the hover, or 2.4 s when platform
    // jumps are waiting.
    m_hoverTimer = kBlockBounce;
    StartShake(50.0f);
    return kBounceAnswer | (IsFacingLeft() ? kBounceLeft : kBounceRight);
}

void ShieldOstrelGiga::OnAttackLanded(CombatCore*, uint32_t) {
    // For this tenth of a second kStateBlockHover neither restores gravity nor starts to fall, so
    // a landed hit holds the giant in place.
    m_retargetCountdown = kRetarget;
    StartShake(30.0f);
    const int32_t state = GetState();
    if (state != kStateBlockHover && state != kStatePlatformHover) return;
    const qzVec3 v = m_pBody->GetVelocity();
    m_pBody->SetVelocity(v.x, 0.0f, v.z);
    m_pBody->SetAcceleration(qzVec3());
    // One block sound at a time: hits in quick succession do not stack it, and nothing is played
    // without a sound scene.
    if (m_sound.IsPlaying(kSoundBlock) || qzSoundManager::Get().GetSceneCount() <= 0) return;
    qzSoundEventHandle handle = m_sound.Play(0, kSoundBlock);
    if (m_enchantressDefeated && handle.Get()) handle->SetVolume(kFinaleBlockVolume);
}

// ---- The move planner ----

int32_t ShieldOstrelGiga::PlanMove() {
    const GigaPillar* first = Pillar(0);
    const GigaPillar* last = Pillar(int32_t(kGroundCount) - 1);
    if (!first || !last) return GetState();
    const int32_t t = PillarIndex(m_goal.x);
    if (const GigaPillar* goal = Pillar(t)) m_goal = goal->GetTopPosition();
    m_goal.x = std::clamp(m_goal.x, first->GetPosition().x + kGoalMinInset, last->GetPosition().x - kEdgeInset);
    const bool targetStands = IsPillarStanding(t);
    const qzVec3 here = GetPosition();
    const int32_t c = PillarIndex(0.0f);

    int32_t next = kStateRun;
    if (std::fabs(m_goal.x - here.x) <= kArrived) {
        RequestState(kStateStand);
        return kStateStand;
    }
    if (c == t) {
        m_moveTarget.x = m_goal.x;
    } else {
        // Set further down when the leg must end beyond the goal's pillar. While it is set, the
        // run and jump states stop copying the enchantress's target into the goal, which would
        // pull the giant back towards the gap.
        m_overshoot = false;
        const int32_t step = here.x > m_goal.x ? -1 : 1;
        int32_t index = c, e = -1, gaps = 0;
        bool blocked = false;
        while (e < 0 && !blocked) {
            const int32_t ahead = std::clamp(index + step, 0, int32_t(kGroundCount) - 1);
            if (ahead == index) {
                blocked = true;
                break;
            }
            index = ahead;
            // A fallen pillar inside the row counts as a gap and the search goes on. A fallen
            // pillar at either end leaves nothing to land on, so the move is blocked.
            if (IsPillarStanding(index)) e = index;
            else if (index >= 1 && index <= int32_t(kGroundCount) - 2) ++gaps;
            else blocked = true;
        }
        if (!blocked) {
            // Example: standing on 1 with the goal on 2, which has fallen, and 3 standing. The
            // search ends at e = 3 with one gap, past the goal, so pillar 3 becomes the goal.
            const bool beyond = step < 0 ? e < t : e > t;
            if (gaps > 0 && EnchantressTargetX() >= 0.0f && beyond) {
                m_overshoot = true;
                m_goal.x = Pillar(e)->GetTopPosition().x;
            }
            const int32_t d = std::abs(e - c);
            const GigaPillar* from = Pillar(c);
            const GigaPillar* to = Pillar(e);
            // A jump clears one fallen pillar at most. From pillar 1, landing on 3 is allowed, but
            // if 2 and 3 are both down, pillar 4 is 3 away and the giant stands still instead.
            blocked = d > 2;
            const bool higher = from && to && to->GetTopPosition().y > from->GetTopPosition().y;
            m_nextPillar = e;
            // A neighbour at the same height or lower is reached by running, dropping off the edge
            // if need be; a higher one, or one across a gap, needs a jump.
            if (!blocked && (d == 2 || higher)) {
                next = kStateJumpRise;
                m_moveTarget = to->GetTopPosition();
                m_moveTarget.z = here.z;
            } else if (!blocked) {
                m_moveTarget.x = to->GetTopPosition().x;
            }
        }
        if (blocked) next = kStateStand;
    }
    if (next != kStateStand) {
        m_moveTarget.x = std::clamp(m_moveTarget.x, first->GetPosition().x + kEdgeInset,
                                    last->GetPosition().x - kEdgeInset);
        // The goal's own pillar cannot be stood on, so the end of this leg replaces it. Otherwise
        // the arrival test in kStateJumpFall would measure against an unreachable spot.
        if (!targetStands) m_goal = m_moveTarget;
    }
    RequestState(next);
    return next;
}

// ---- Update ----

void ShieldOstrelGiga::Update(float dt) {
    LevelObject::Update(dt);
    // Swaps in the waiting catch animation after the base update, once the state has run a frame,
    // and clears it so that it starts just once.
    if (GetState() == kStateCatch && m_stateMachine.m_framesInState > 0 && m_pendingSequence) {
        m_pAnim->Play(m_pendingSequence, -1, 1.0f);
        m_pendingSequence = nullptr;
    }
}

// Refreshes what the fight logic reads: players who have landed are dropped from m_carried, the
// enchantress is looked up, and the hover extension is cancelled when nobody needs it.
void ShieldOstrelGiga::UpdateBefore() {
    for (Player*& player : m_carried) {
        if (player && (!player->IsActive() || player->IsGrounded())) player = nullptr;
    }
    if (GetState() >= kStateStand && !m_enchantressLooked) {
        // Her instance, not the first entity of her type: the giant alchemist registers the same type.
        qzEntityRef::Set(&m_enchantress, GigaEnchantressBoss::GetIfExists());
        // Set even if she was not found, so the lookup happens once. She has to exist by the time
        // the giant first reaches kStateStand, or it will go on without target or block requests.
        m_enchantressLooked = true;
    }
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    // A lone player cancels the extension by touching the ground, whether or not they bounced.
    // With several players it lasts while at least one recorded bouncer is airborne. Once the
    // enchantress is defeated it is always cancelled.
    bool reset = m_enchantressDefeated;
    if (env->m_activePlayerCount == 1) {
        reset = reset || env->m_pActivePlayer[0]->IsGrounded();
    } else if (env->m_activePlayerCount > 1) {
        bool airborne = false;
        for (const Player* player : m_carried) airborne = airborne || player;
        reset = reset || !airborne;
    }
    if (reset) m_hoverTimer = 0.0f;
}

// Escape for when the pillar underfoot falls: jumps to the nearest standing pillar on either side,
// with no limit on distance, unlike PlanMove. From 3, with 1 and 4 standing, it picks 4; with 2
// and 4 standing, the facing breaks the tie. With none standing it stays put.
void ShieldOstrelGiga::SeekStandingPillar() {
    const int32_t under = PillarIndex(0.0f);
    int32_t left = -1, right = -1;
    for (int32_t i = under - 1; i >= 0 && left < 0; --i) {
        if (IsPillarStanding(i)) left = i;
    }
    for (int32_t i = under + 1; i < int32_t(kGroundCount) && right < 0; ++i) {
        if (IsPillarStanding(i)) right = i;
    }
    int32_t chosen = left >= 0 ? left : right;
    if (left >= 0 && right >= 0) {
        const int32_t dl = under - left, dr = right - under;
        chosen = dl < dr ? left : dr < dl ? right : (IsFacingLeft() ? left : right);
    }
    if (chosen < 0) return;
    // Both are set because kStateJumpRise launches at m_moveTarget, while landing is judged
    // against m_goal.
    m_goal = m_moveTarget = Pillar(chosen)->GetTopPosition();
    RequestState(kStateJumpRise);
}

void ShieldOstrelGiga::UpdateAfter() {
    m_spriteShake.Update(m_frameDt);
    if (m_spriteShake.GetTimeLeft() > 0.0f) {
        const qzVec3 shake = m_spriteShake.GetOffset();
        // Built from the saved offset each time rather than added to the current one, so shakes
        // cannot pile up and shift the sprite for good.
        m_pAnim->m_localOffset = m_savedAnimOffset + qzVec3(shake.x * kShakeScale, shake.y * kShakeScale, 0.0f);
    } else {
        m_pAnim->m_localOffset = m_savedAnimOffset;
    }
    // Serves a block request outside kStateStand, as soon as the giant is grounded. It needs
    // m_blockPending, which kStateStand sets when it had a target but no request yet; clearing it
    // gives one block per arming.
    if (BlockRequested() && m_blockPending && IsOnGround()) {
        m_blockPending = false;
        RequestState(kStateBlockRise);
    }
    if (GetState() >= kStateStand && IsOnGround() && !IsPillarStanding(PillarIndex(0.0f))) SeekStandingPillar();
    // Read by kStateStand on the next update to spot a newly set target, so it has to be stored
    // after the fight logic has run.
    m_targetWasUnset = EnchantressTargetX() < 0.0f;
    m_retargetCountdown = std::max(0.0f, m_retargetCountdown - m_frameDt);
}

void ShieldOstrelGiga::FaceToward(float x) {
    const float dx = x - GetPosition().x;
    if (dx < 0.0f) FaceLeft();
    else if (dx > 0.0f) FaceRight();
}

// Solves the launch for the same gravity it puts on the body. kStateBlockRise then switches to
// kFloorGravity in its first update, while kStatePlatformRise keeps this gravity until the hover
// clears it.
void ShieldOstrelGiga::LaunchAt(const qzVec3& aim, float gravity, float lift) {
    m_pBody->SetAcceleration(qzVec3(0.0f, gravity, 0.0f));
    const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), aim, gravity, lift, true);
    m_pBody->SetVelocity(v.x, v.y, v.z);
}

// m_homeY is the level of the feet, while the body is placed by its centre. With m_homeY 5 and a
// half height of 1.5 the centre goes to 6.5. The transform is copied as well so that sprite and
// body agree at once.
void ShieldOstrelGiga::PlaceOnHome() {
    const qzVec3 at = m_pBody->GetPosition();
    const float half = m_pBody->GetHalfExtents().y;
    m_pBody->SetPosition(qzVec3(at.x, m_homeY + half, at.z));
    m_transform.m_position = m_pBody->GetPosition();
}

void ShieldOstrelGiga::OnStateEnter() {
    // Cleared on every entry, so a bounce during the rise does not lengthen the hover that
    // follows; only strikes within the hover count.
    m_hoverTimer = 0.0f;
    const qzVec3 v = m_pBody->GetVelocity();
    const qzGameCamera* camera = m_env->m_camera;
    const float cameraY = camera ? camera->GetViewRect().m_centre.y : GetPosition().y;
    switch (GetState()) {
        case kStateTransform:
            m_pAnim->Play("transform", -1, 1.0f, true);
            m_pBody->SetVelocity(v.x, 0.0f, v.z);
            m_pBody->SetAcceleration(qzVec3());
            break;
        case kStateTransformToFall:
            SetPosition(GetPosition() - qzVec3(0.0f, kTransformDrop, 0.0f));
            m_pAnim->Play("transformToFall", -1, 1.0f, true);
            m_pBody->SetVelocity(v.x, 0.0f, v.z);
            m_pBody->SetAcceleration(qzVec3(0.0f, kTransformGravity, 0.0f));
            break;
        case kStateFall:
            m_pAnim->Play("fall", -1, 1.0f);
            m_pAnim->SetVisible(true);
            m_pBody->SetVelocity(v.x, 0.0f, v.z);
            break;
        case kStateDrop:
            m_pAnim->SetVisible(true);
            m_pBody->SetAcceleration(qzVec3());
            m_pBody->SetVelocity(0.0f, kDropSpeed, 0.0f);
            break;
        case kStateSlowDrop: m_pBody->SetVelocity(v.x, kSlowDropSpeed, v.z); break;
        case kStateCatch:
            PlayCombatSound(&m_sound, kSoundCatch);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            m_pBody->SetAcceleration(qzVec3());
            break;
        case kStateLand:
            m_pAnim->Play("fallLand", 1, 1.0f);
            PlayCombatSound(&m_sound, kSoundLand);
            break;
        case kStateReady:
            m_pAnim->Play("idle", -1, 1.0f);
            m_pAnim->SetVisible(true);
            m_pBody->SetVelocity(0.0f, v.y, v.z);
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            PlaceOnHome();
            break;
        case kStateStand:
            m_pAnim->Play("idle", -1, 1.0f);
            m_pBody->SetVelocity(0.0f, v.y, v.z);
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            // The shield's defence goes down here and in kStateJumpRise. The hover and fall states
            // leave it alone, so it stays up from a shield rise until landing.
            m_combat.SetDefenseMask(0);
            break;
        case kStateRun:
            m_pAnim->Play("run", -1, 1.0f);
            FaceToward(m_moveTarget.x);
            m_pBody->SetVelocity(ApplyFacing(kRunSpeed), v.y, v.z);
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            break;
        case kStateJumpRise:
            m_pAnim->Play("jumpRise", -1, 1.0f);
            FaceToward(m_moveTarget.x);
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            {
                const qzVec3 launch =
                    qzPhysicsUtils::ComputeLaunchVelocity(GetPosition(), m_moveTarget, kJumpGravity, kJumpLift, true);
                m_pBody->SetVelocity(launch.x, launch.y, launch.z);
            }
            m_combat.SetDefenseMask(0);
            PlayCombatSound(&m_sound, kSoundJump);
            break;
        case kStateJumpFall:
            m_pAnim->Play("jumpFall", -1, 1.0f);
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            break;
        case kStateBlockRise: {
            if (const GigaEnchantressBoss* giant = GetEnchantress()) FaceToward(giant->GetPosition().x);
            m_pAnim->Play("jumpRiseShieldBlock", -1, 1.0f);
            const float jitter = qzRandomRange(-kAimJitter, kAimJitter);
            // The aim is measured down from the camera's centre. With that at y 20 the giant rises
            // towards 16, or 14.4 once the enchantress is defeated.
            const float drop = kBlockAimDrop + (m_enchantressDefeated ? kFinaleAimDrop : 0.0f);
            LaunchAt(qzVec3(GetPosition().x + jitter, cameraY - drop, GetPosition().z), kBlockGravity, kLaunchLift);
            m_combat.SetDefenseMask(kShieldUpDefence);
            PlayCombatSound(&m_sound, kSoundShield);
            PlayCombatSound(&m_sound, kSoundJump);
            break;
        }
        case kStateBlockHover:
        case kStateBlockFall: m_pAnim->Play("jumpFallShieldBlock", -1, 1.0f); break;
        case kStatePlatformRise: {
            m_pAnim->Play("jumpRiseShieldPlatform", -1, 1.0f);
            const float jitter = qzRandomRange(-kAimJitter, kAimJitter);
            // Uses the camera's desired target rather than its current view, so the height does
            // not depend on how far the camera has caught up.
            qzVec3 follow = camera ? camera->GetDesiredTarget() : GetPosition();
            LaunchAt(qzVec3(GetPosition().x + jitter, follow.y - kPlatformAimDrop, GetPosition().z), kPlatformGravity,
                     kLaunchLift);
            m_combat.SetDefenseMask(kShieldUpDefence);
            PlayCombatSound(&m_sound, kSoundShield);
            break;
        }
        case kStatePlatformHover:
            m_pAnim->Play("jumpRiseShieldPlatform", -1, 1.0f);
            m_pBody->SetAcceleration(qzVec3());
            break;
        case kStatePlatformFall:
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            m_pAnim->Play("jumpFallShieldPlatform", -1, 1.0f);
            break;
        default: break;
    }
}

// UpdateBefore comes first because the fight logic reads the enchantress and hover timer it
// refreshes, and UpdateAfter last because it acts on the state's results. The cases listed here
// adjust animation, gravity or position without requesting a new state.
void ShieldOstrelGiga::OnStateUpdate() {
    UpdateBefore();
    const float t = StateTime();
    switch (GetState()) {
        case kStateTransformToFall:
            if (m_stateMachine.HasStateTimeCrossed(kTransformReplay)) m_pAnim->Play("transformToFall", -1, 1.0f);
            break;
        case kStateFall:
            if (t > kFallDelay) m_pBody->SetAcceleration(qzVec3(0.0f, kFallGravity, 0.0f));
            break;
        case kStateCatch:
            if (m_stateMachine.m_framesInState == 2) CatchPlayers();
            break;
        default:
            if (GetState() >= kStateStand) UpdateFight();
            break;
    }
    UpdateAfter();
}

// Lays the giant over a caught player so that the two sprites coincide, and takes over their
// facing. If several players are caught, the last one in the active list decides.
void ShieldOstrelGiga::CatchPlayers() {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    for (int32_t i = 0; i < env->m_activePlayerCount; ++i) {
        Player* player = env->m_pActivePlayer[i];
        if (!player || player->m_playerIndex < 0 || player->m_playerIndex > 3 || !m_caught[player->m_playerIndex]) continue;
        qzVec3 at = GetPosition();
        // The difference between the sprite offsets cancels out once drawn. With the player at x
        // 12, offset 0.3, and the giant's offset 0.1, the body goes to 12.2 and both sprites
        // appear at 12.3.
        const qzVec3 offset = (player->m_pAnim ? player->m_pAnim->m_localOffset : qzVec3()) - m_pAnim->m_localOffset;
        at.x = player->GetPosition().x + offset.x;
        at.y = player->GetPosition().y + offset.y;
        m_pBody->SetPosition(at);
        m_transform.m_position = at;
        if (player->IsFacingLeft()) FaceLeft();
        else FaceRight();
        // The player's centre less half their height gives their feet, the level that PlaceOnHome
        // expects.
        m_homeY = player->GetPosition().y - (player->m_pPhysics ? player->m_pPhysics->GetHalfExtents().y : 0.0f);
    }
}

void ShieldOstrelGiga::UpdateFight() {
    const float dt = m_frameDt;
    const float time = StateTime();
    const float target = EnchantressTargetX();
    GigaEnchantressBoss* giant = GetEnchantress();
    const qzVec3 v = m_pBody->GetVelocity();
    switch (GetState()) {
        // Choices in falling priority: follow and block after her defeat, pursue a target, use up
        // queued platform jumps, or else wander along the enchantress's path.
        case kStateStand:
            if (m_enchantressDefeated) {
                FollowTarget();
                if (BlockRequested()) {
                    m_blockPending = false;
                    RequestState(kStateBlockRise);
                }
            } else if (target >= 0.0f) {
                // A target that has just appeared is acted on at once; an existing one waits out
                // kStandDelay first, so the giant pauses between legs.
                if (m_targetWasUnset) {
                    m_goal.x = target;
                    PlanMove();
                } else if (time > kStandDelay) {
                    if (BlockRequested()) {
                        m_blockPending = false;
                        RequestState(kStateBlockRise);
                    } else {
                        m_blockPending = true;
                        m_goal.x = giant ? giant->GetShieldTargetX() : target;
                        PlanMove();
                    }
                }
            } else if (m_platformJumps > 0) {
                if (time > kPlatformDelay) RequestState(kStatePlatformRise);
            } else {
                // Counts down only while standing idle with no target, so the 1 to 1.25 s between
                // hops under her path excludes time spent moving or in the air.
                m_pathCountdown -= dt;
                if (m_pathCountdown <= 0.0f && giant && giant->IsInPath(GetPosition().x)) {
                    m_pathCountdown = qzRandomRange(kPathMin, kPathMax);
                    RequestState(kStatePlatformRise);
                } else if (time > kWanderDelay && giant) {
                    m_goal.x = giant->GetPathX();
                    PlanMove();
                }
            }
            break;
        case kStateRun: {
            if (!m_overshoot && target >= 0.0f) m_goal.x = target;
            // Downward speed while running means the giant has left the edge of a pillar.
            if (v.y < 0.0f) {
                RequestState(kStateJumpFall);
                break;
            }
            const float x = GetPosition().x;
            // Tests for passing the target in the direction faced instead of closeness, as a fast
            // step could jump over a narrow window: at speed 11, a sixtieth of a second covers
            // about 0.18.
            const bool reached = IsFacingLeft() ? x <= m_moveTarget.x : x >= m_moveTarget.x;
            // If the new plan is to run again, the request was dropped because the state is
            // already kStateRun, with its old facing and speed. A platform hop breaks the run
            // instead.
            if (reached && PlanMove() == kStateRun) RequestState(kStatePlatformRise);
            break;
        }
        case kStateJumpRise:
            if (!m_overshoot && target >= 0.0f) m_goal.x = target;
            if (v.y <= 0.0f) RequestState(kStateJumpFall);
            break;
        case kStateJumpFall: {
            if (!m_overshoot && target >= 0.0f) m_goal.x = target;
            const float x = GetPosition().x;
            // After running off an edge the sideways speed is cut once the target is passed, so
            // the giant drops onto the pillar instead of sailing over it. A real jump keeps the
            // arc it was launched with.
            if (m_stateMachine.GetPreviousState() == kStateRun) {
                const bool reached = IsFacingLeft() ? x <= m_moveTarget.x : x >= m_moveTarget.x;
                if (reached) m_pBody->SetVelocity(0.0f, v.y, v.z);
            }
            if (IsOnGround()) {
                if (std::fabs(m_goal.x - x) <= kArrived) RequestState(kStateStand);
                else PlanMove();
            }
            break;
        }
        case kStateBlockRise:
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            if (v.y <= 0.0f) RequestState(kStateBlockHover);
            break;
        case kStateBlockHover: {
            if (m_retargetCountdown == 0.0f) m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            if (m_pBody->GetVelocity().y < kBlockFallCap) m_pBody->SetVelocity(v.x, kBlockFallCap, v.z);
            const float hold = m_platformJumps > 0 ? kBlockHoldPlatform : kBlockHold;
            // Overrides the gravity and fall cap set above, so the giant hangs motionless in the
            // finale until the hold ends.
            if (m_enchantressDefeated) {
                if (giant) FaceToward(giant->GetPosition().x);
                m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
                m_pBody->SetAcceleration(qzVec3());
            }
            // Falls after the hold plus any bounce extension, or early if the target is gone and
            // no bounce is pending. Neither applies within a tenth of a second of a landed hit.
            if (m_retargetCountdown == 0.0f &&
                (time > m_hoverTimer + hold || (target < 0.0f && m_hoverTimer <= 0.0f))) {
                RequestState(kStateBlockFall);
            }
            if (IsOnGround()) RequestState(kStateStand);
            break;
        }
        case kStateBlockFall:
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            if (IsOnGround()) RequestState(kStateStand);
            break;
        case kStatePlatformRise:
            FollowTarget();
            if (v.y <= 0.0f) RequestState(kStatePlatformHover);
            break;
        case kStatePlatformHover:
            // With a target set, this asks for a ground or jump state through PlanMove, so a
            // platform hover is left undisturbed only while there is no target.
            FollowTarget();
            if (m_pBody->GetVelocity().y < kPlatformFallCap) m_pBody->SetVelocity(v.x, kPlatformFallCap, v.z);
            if (time > m_hoverTimer + kPlatformHold) RequestState(kStatePlatformFall);
            if (IsOnGround()) RequestState(kStateStand);
            break;
        case kStatePlatformFall:
            m_pBody->SetAcceleration(qzVec3(0.0f, kFloorGravity, 0.0f));
            FollowTarget();
            if (IsOnGround()) {
                // A queued jump is used up when the fall ends on the ground; touching down during
                // the hover goes to kStateStand without counting it.
                m_platformJumps = std::max(0, m_platformJumps - 1);
                RequestState(kStateStand);
            }
            break;
        default: break;
    }
}
