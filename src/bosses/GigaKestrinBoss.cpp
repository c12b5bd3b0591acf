/*
 * Runs a boss fight as a chase in which the arena itself travels. UpdateChase extends the two rail
 * lanes from a list of spawn records, then SetScrollSpeed carries the giant, its stored move
 * points, the arena box, the walls and the camera along by one shared step. UpdateMovement places
 * the giant between m_moveFrom and m_moveTo on top of that, so both points have to travel with the
 * scroll. Damage lowers the health ratio, which changes the phase and with it the spawn pattern.
 * EndChase stops the scroll for good once a hero has landed.
 */
#include "bosses/GigaKestrinBoss.h"

#include <algorithm>

#include "bosses/BossSprite.h"
#include "bosses/GigaKestrinProjectiles.h"
#include "bosses/ViewCover.h"
#include "combat/HitSpark.h"
#include "objects/GrindRail.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "player/PlayerSave.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzLayerAutoScroll.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzRandom.h"

// At most one giant exists at a time: the constructor asserts that this is null and the destructor
// clears it.
GigaKestrinBoss* GigaKestrinBoss::s_instance = nullptr;
const HitDesc GigaKestrinBoss::kBodyHit{2.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.25f, 0, nullptr, 0.0f};

namespace {
namespace giga_kestrin_boss {
// Turns a pattern number into a script number for BuildScript, and the two mostly differ: pattern
// 0 runs script 2, pattern 2 runs script 6, while pattern 5 runs script 5. SetPattern and
// PickPattern take pattern numbers.
constexpr int32_t kPatternScripts[GigaKestrinBoss::kPatterns] = {2, 1, 6, 3, 4, 5, 7, 8, 9};
constexpr float kRailFormDrop = 0.2f;
constexpr int32_t kRailFormTop = 12, kRailFormBottom = 13;
// The two halves of the effect stand at the same x and y, so a small difference in depth keeps
// their order fixed.
constexpr float kRailFormTopDepth = -5.0f, kRailFormBottomDepth = -4.9f;
constexpr float kArenaDrop = 107.2f;
constexpr float kPiece = 1.6f;
// Scroll speeds are negative, yet the chase runs towards positive x, because SetScrollSpeed moves
// things by -v * dt. The factors for grinding and dashing below are negative for the same reason:
// at a scroll of -20 they give the hero 22 and 16.
constexpr float kChaseSpeed = -20.0f, kTrailingSpeed = -18.0f;
constexpr float kLeadMargin = 8.0f;  // a lead hero this far into the arena keeps the full speed
constexpr float kRisenRamp = 1.25f, kRiseRamp = 4.0f;
// A tween curve is packed as its kind times 4 plus its easing direction.
constexpr uint32_t kQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr uint32_t kQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
constexpr uint32_t kSineInOut = qzTween::kSine * 4 + qzTween::kInOut;
constexpr float kSpriteDepth = 2.0f;
const qzVec3 kOverlayOffset(3.2f, -3.2f, -8.0f);
constexpr uint32_t kEnemyFlags = 0xC01C;
constexpr uint16_t kPalette = 556;
constexpr float kRailFootX = 1.5f, kRailFootY = 0.4f;
const qzVec3 kChaseRecoil(-8.0f, 26.0f, 0.0f);
const qzVec3 kHeroRecoil(-10.0f, 24.0f, 0.0f);  // the reaper's own
constexpr int32_t kHeroBattleEndState = 118;     // the reaper stands stunned at the chase's end
constexpr float kGrindFactor = -1.1f;
constexpr float kDashCarry = -0.8f;
constexpr int32_t kDashKind = 27;
// kHoverX and kHoverY are the durations of the hover tweens, not distances. kBob is the distance,
// applied above and below the home height.
constexpr float kHoverX = 3.0f, kHoverY = 2.0f, kBob = 0.4f;
constexpr float kWallUnit = 1.6f;
constexpr uint32_t kLeftWallCategory = 0x10001, kRightWallCategory = 0x10004, kFloorCategory = 0x20;
constexpr float kFinishAhead = 6.4f;

// Hidden until its state shows it.
qzAnimComponent* Sprite(qzEntity* owner, const char* bank, const char* sequence, const qzVec3& offset) {
    qzAnimComponent* anim = AddFollowingSprite(owner, bank, sequence, offset);
    anim->SetVisible(false);
    return anim;
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace giga_kestrin_boss
}  // namespace

namespace gkb = giga_kestrin_boss;

// The tween runs from 0 to 1 and serves as the blend between the two speeds, so m_scrollTo can be
// changed while it runs. Callers that must avoid a jump pass the current m_scrollSpeed as the
// start.
void GigaKestrinBoss::RestartRamp(float from, float to, uint32_t curve, float duration) {
    m_scrollFrom = from;
    m_scrollTo = to;
    m_scrollRamp.Init(curve, duration);
    m_scrollRamp.m_start = 0.0f;
    m_scrollRamp.m_change = 1.0f;
}

// In hover mode this makes the giant hold its present x, until SetupMoveY points m_moveTo.x at
// home. Outside hover, m_moveTo is left as the state set it, and moves shorter than 1 are linear
// rather than eased.
void GigaKestrinBoss::SetupMoveX() {
    const float x = GetPosition().x;
    m_moveFrom.x = x;
    if (m_moveMode == kMoveHover) {
        m_moveTo.x = x;
        m_moveTweenX.Init(gkb::kSineInOut, gkb::kHoverX);
    } else {
        m_moveTweenX.Init(m_moveDuration < 1.0f ? qzTween::kLinear : gkb::kSineInOut, m_moveDuration);
    }
    m_moveTweenX.m_start = 0.0f;
    m_moveTweenX.m_change = 1.0f;
}

void GigaKestrinBoss::SetupMoveY() {
    m_moveFrom.y = GetPosition().y;
    if (m_moveMode == kMoveHover) {
        m_moveTo.x = m_home.x;
        // The target flips at each new bob. UpdateMovement resets m_bobUp to false, so a fresh
        // hover goes to 0.4 below home first, then to 0.4 above, a swing of 0.8.
        m_moveTo.y = m_home.y + (m_bobUp ? gkb::kBob : -gkb::kBob);
        m_moveTweenY.Init(gkb::kSineInOut, gkb::kHoverY);
        m_bobUp = !m_bobUp;
    } else {
        m_moveTweenY.Init(m_moveDuration < 1.0f ? qzTween::kLinear : gkb::kSineInOut, m_moveDuration);
    }
    m_moveTweenY.m_start = 0.0f;
    m_moveTweenY.m_change = 1.0f;
}

void GigaKestrinBoss::UpdateMovement(float dt) {
    const int32_t state = GetState();
    const bool scripted = state == kStateIntroRise || (state >= kStateApproach && state <= kStateReturn) ||
                          (state >= kStateFingerPoint && state <= kStateFingerRest) || state == kStatePhaseShift ||
                          state == kStateDefeated;
    // The states listed above choose their own move mode; in the others the giant falls back to
    // hovering. A changed mode is noticed below and restarts both tweens from the present
    // position.
    if (!scripted) m_moveMode = kMoveHover;
    if (m_moveRestart || m_moveMode != m_lastMoveMode) {
        m_bobUp = false;
        // X has to be set up before Y. In hover mode SetupMoveX writes the present x into
        // m_moveTo.x and SetupMoveY then replaces it with the home x; the other way round the
        // giant would not drift home.
        SetupMoveX();
        SetupMoveY();
        m_moveRestart = false;
        m_lastMoveMode = m_moveMode;
    }
    if (m_moveMode == kMoveHover) {
        if (m_moveTweenX.IsDone()) SetupMoveX();
        if (m_moveTweenY.IsDone()) SetupMoveY();
    }
    qzVec3 at = GetPosition();
    // The position is taken before the tweens advance, so the first frame of a move still shows
    // its start. Depth is kept as it was.
    at.x = gkb::Lerp(m_moveFrom.x, m_moveTo.x, m_moveTweenX.m_value);
    at.y = gkb::Lerp(m_moveFrom.y, m_moveTo.y, m_moveTweenY.m_value);
    m_moveTweenX.Advance(dt);
    m_moveTweenY.Advance(dt);
    SetPosition(at);
}

// Steers m_moveTo.y and not the position itself, which UpdateMovement derives from it. The wished
// height is 9.6 above the target, at most 8 above the lane's anchor, and kept inside the view.
void GigaKestrinBoss::TrackTargetLane(float dt) {
    const Player* target = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetPosition(), false);
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (target && env->m_camera) {
        const qzBox view = env->m_camera->GetViewRect();
        float y = target->GetPosition().y + 9.6f;
        y = std::min(y, m_lanes[std::clamp(m_targetLane, 0, 1)].GetAnchor().y + 8.0f);
        y = std::min(y, view.GetMax().y - 4.8f);
        // This limit comes last, so it wins if the view is too low to satisfy both: the giant
        // stays at least 12.8 above the lower edge.
        y = std::max(y, view.GetMin().y + 12.8f);
        // The wanted speed is 1.5 times the height difference, capped at 10, and the velocity
        // closes a share of 6 * dt of the gap. With the goal 4 higher the wanted speed is 6, and a
        // giant at rest reaches 0.6 after one frame of 1/60.
        const float wanted = std::clamp((y - m_moveTo.y) * 0.025f * 60.0f, -10.0f, 10.0f);
        m_trackVelocity.y -= (m_trackVelocity.y - wanted) * 0.1f * 60.0f * dt;
        m_moveTo.y += m_trackVelocity.y * dt;
    }
    m_moveTo.x = m_home.x;
}

void GigaKestrinBoss::UpdateTargetLane() {
    const Player* target = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetPosition(), false);
    if (const GrindRail* rail = target ? target->m_rail.GetRail() : nullptr) {
        // Off a rail, or on a rail with a negative lane, the last known lane stays in force, so a
        // jump between rails does not disturb the giant.
        if (rail->m_lane >= 0) m_targetLane = rail->m_lane;
    }
}

void GigaKestrinBoss::UpdatePhase() {
    const float max = m_combat.m_maxHealth;
    // A maximum of zero or less gives ratio 0 and therefore phase 4, without a division by zero.
    const float ratio = max > 0.0f ? m_combat.m_health / max : 0.0f;
    int32_t phase = m_phase;
    // The lowest band is tested first, so one heavy hit can skip phases: falling from 0.95 to 0.4
    // goes straight to 3. At 0.9 or more the phase is left alone.
    if (ratio < 0.3f) phase = 4;
    else if (ratio < 0.5f) phase = 3;
    else if (ratio < 0.7f) phase = 2;
    else if (ratio < 0.9f) phase = 1;
    if (phase == m_phase) return;
    m_phase = phase;
    // The ramp starts at the present speed. m_phaseRamp makes UpdateChase follow it with a second,
    // shorter ramp once this one is done.
    RestartRamp(m_scrollSpeed, m_scrollTo, gkb::kQuadOut, 2.5f);
    m_phaseRamp = true;
    SetPattern(phase == 1 || phase == 4 ? 5 : 0);
    m_stepWait = 0.0f;
    RequestState(kStatePhaseShift);
}

// Narrows the random range to one pattern, so RunSpawns repeats it whenever the list runs out.
// PickPattern also drops the records still waiting from the former pattern.
void GigaKestrinBoss::SetPattern(int32_t p) {
    m_patternMin = m_patternMax = p;
    PickPattern(-1);
}

// Builds the sides chosen in flags around the camera's override bounds, or around m_arenaBox
// without a camera. dx counts wall units of 1.6 and moves the walls towards positive x; extra
// thickens them, and dy stretches the side walls up and down.
void GigaKestrinBoss::PlaceArenaWalls(uint32_t flags, float dx, float dy, float extra) {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    if (!env->m_physicsWorld) return;
    const qzBox box = env->m_camera ? env->m_camera->GetOverrideBounds() : m_arenaBox;
    const qzVec3 c = box.m_centre, h = box.m_halfExtents;
    const float m = extra + gkb::kWallUnit, shift = dx * gkb::kWallUnit;
    auto place = [&](int32_t slot, const qzVec3& lo, const qzVec3& hi, uint32_t category) {
        // A slot is emptied before it is filled again, so calling this twice does not leave two
        // walls on one side.
        if (m_walls[slot]) {
            RemoveComponent(m_walls[slot]);
            delete m_walls[slot];
        }
        const qzVec3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
        qzPhysicsCharacter* wall = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, qzVec3(centre.x, centre.y, 0.0f),
                                                                   qzVec3(half.x, half.y, 1.0f), this, 0.0f, 0, true);
        wall->SetFilter(category, 0);
        AddComponent(wall, false);
        m_walls[slot] = wall;
    };
    if (flags & kWallLeft) {
        // With dx 1 and extra 0 the inner face lies 1.6 + 0.8 = 2.4 inside the left edge, and the
        // wall is 1.6 thick.
        place(0, qzVec3(c.x - h.x + shift - m + 0.8f, c.y - h.y - dy, 0.0f),
              qzVec3(c.x - h.x + shift + 0.8f, c.y + h.y + dy, 0.0f), gkb::kLeftWallCategory);
    }
    if (flags & kWallRight) {
        place(1, qzVec3(c.x + h.x + shift, c.y - h.y - dy, 0.0f), qzVec3(c.x + h.x + shift + m, c.y + h.y + dy, 0.0f),
              gkb::kRightWallCategory);
    }
    if (flags & kWallFloor) {
        // The floor reaches 1000 past both sides. With dy 0 its top lies 6.4 below the lower edge
        // of the box.
        place(2, qzVec3(c.x - h.x + shift - 1000.0f, c.y - h.y - m - dy - 6.4f, 0.0f),
              qzVec3(c.x + h.x + shift + 1000.0f, c.y - h.y + dy - 6.4f, 0.0f), gkb::kFloorCategory);
    }
}

// Meant to be called repeatedly: the first loop pulls the active heroes to one shared x and holds
// them still, also after the chase has ended. The part after the early return runs once, in the
// first call that finds a hero on the ground.
void GigaKestrinBoss::EndChase(float dt) {
    m_finishTween.Advance(dt);
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const float cameraX = env->m_camera ? env->m_camera->GetViewRect().m_centre.x : m_playerStart.x;
    bool anyGrounded = false;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        qzVec3 at = player->GetPosition();
        // Just x is driven here. The height stays with the hero, who can still fall, and that fall
        // is what brings about the landing awaited below.
        at.x = gkb::Lerp(m_playerStart.x, cameraX + gkb::kFinishAhead, m_finishTween.m_value);
        player->SetPosition(at);
        player->m_runSpeed = 0.0f;
        player->m_rail.m_rideVelocity = qzVec3();
        if (player->m_pPhysics) player->m_pPhysics->SetVelocity(0.0f, 0.0f, 0.0f);
        player->FaceLeft();
        anyGrounded = anyGrounded || player->IsGrounded();
    }
    if (m_chaseEnded || !anyGrounded) return;
    m_scrollSpeed = m_scrollFrom = m_scrollTo = 0.0f;
    m_chaseEnded = true;
    // A speed of zero moves nothing but still reaches the scrolling layers. It also writes the
    // chase values for recoil and rail box into the heroes, so the loop that sets their closing
    // values has to come after it.
    SetScrollSpeed(0.0f, dt);
    if (env->m_camera) env->m_camera->AddShake(8.0f, 0.2f);
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        // Heroes in the air are passed over, and one already in this state is not sent into it
        // again.
        if (player && player->IsGrounded() && player->GetState() != gkb::kHeroBattleEndState) {
            player->RequestState(gkb::kHeroBattleEndState);
        }
    }
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        if (m_moveTo.x < player->GetPosition().x) player->FaceLeft();
        else player->FaceRight();
        player->m_hurtVelocity = gkb::kHeroRecoil;
        player->m_rail.m_boxHalfExtents = qzVec3(1.6f, 1.6f, 1.6f);
        player->m_rail.m_ownSpeedMode = 0;
        player->m_rail.m_instantSpeed = 0;
        player->m_runSpeed = 0.0f;
        if (player->m_pPhysics) player->m_pPhysics->SetVelocity(0.0f, 0.0f, 0.0f);
    }
}

void GigaKestrinBoss::StartFlash() {
    m_flashInterval = m_flashTimer = kFlashStep;
    m_flashOn = true;
    m_flashCount = 0;
}

// The interval grows by half after each second step, so with a first length of 1 the steps last 1,
// 1, 1.5, 1.5, 2.25 and so on. The cover is drawn before the count is tested, and the last step
// does not toggle it, so it keeps the state it had.
void GigaKestrinBoss::StepFlash(float dt, uint32_t colour) {
    if (m_flashOn && m_flashDraw) DrawViewCover(*m_flashDraw, m_env->m_camera, m_arenaBox, colour);
    if (m_flashCount >= kFlashSteps) return;
    m_flashTimer -= dt;
    if (m_flashTimer > 0.0f) return;
    ++m_flashCount;
    if (m_flashCount % 2 == 0) m_flashInterval *= 1.5f;
    m_flashTimer = m_flashInterval;
    if (m_flashCount < kFlashSteps) m_flashOn = !m_flashOn;
}

uint32_t GigaKestrinBoss::GetHitResponse(const HitInfo& hit) {
    return m_defeated ? 0u : Enemy::GetHitResponse(hit);
}

void GigaKestrinBoss::OnDamaged(HitInfo& hit) {
    UpdatePhase();
    m_wasHit = true;
    const int32_t state = GetState();
    // A negative playerIndex means that no hero can be looked up for the hit. During a swoop or
    // while off screen the dash leaves the hero's speed alone.
    if (state != kStateSwoop && state != kStateOffScreen && hit.desc.attackKind == gkb::kDashKind && hit.playerIndex >= 0) {
        // The dash carries its hero on with the scroll.
        if (Player* player = PlayerUtil::GetPlayer(hit.playerIndex)) player->m_runSpeed = gkb::kDashCarry * m_scrollSpeed;
    }
    Enemy::OnDamaged(hit);
}


GigaKestrinBoss* GigaKestrinBoss::Spawn(qzSpawnPoint* spawnPoint, const qzVec3& at, const qzVec3& home, bool risen) {
    tqEnv* env = tqWorld::TryGetEnv();
    QZ_ASSERT(env != nullptr && "s_singleton");
    return SpawnIn(env, spawnPoint, at, home, risen);
}

GigaKestrinBoss* GigaKestrinBoss::SpawnIn(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& at, const qzVec3& home,
                                          bool risen) {
    // The giant starts kSpawnDrop below the requested point, which is kept as m_target for it to
    // reach.
    auto* boss = new GigaKestrinBoss(env, spawnPoint, at - qzVec3(0.0f, kSpawnDrop, 0.0f), risen);
    // It is made far below the view it rises into and drives the chase from outside it: never culled.
    boss->m_cullMode = 0;
    qzEntity::AddChild(env->GetRootEntity(), boss);
    // A zero home stands for "use the spawn point", so the world origin itself cannot be asked for
    // as home.
    boss->m_target = home == qzVec3() ? at : home;
    return boss;
}

GigaKestrinBoss::GigaKestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, bool risen)
    : Enemy("GigaKestrinBoss", env, spawnPoint, position), m_risen(risen) {
    QZ_ASSERT(s_instance == nullptr);
    s_instance = this;
    m_objectType = OBJECTTYPE_GIGA_KESTRIN_BOSS;
    m_home = m_prevPosition = m_curPosition = position;
    m_moveFrom = m_moveTo = position;
    m_fallTween.m_t = 1.0f;
    m_finishTween.m_t = 1.0f;

    AddWorldAnim(kBank, gkb::kSpriteDepth);
    m_pAnim->Play("idle", -1, 1.0f);
    // The extra sprites take this same offset, so they line up with the main one when a state
    // shows them.
    m_baseOffset = m_pAnim->m_localOffset;
    m_chestAnticSprite = gkb::Sprite(this, kBank, "chestBulletAntic", m_baseOffset);
    m_muzzleSprite = gkb::Sprite(this, kBank, "lanternShootEffect", m_baseOffset);
    m_passedOutSprite = gkb::Sprite(this, kPassedOutBank, "passedOutFall", m_baseOffset);
    m_overlaySprite = gkb::Sprite(this, RedemptionFlame::kBank, "kestrin", m_baseOffset + gkb::kOverlayOffset);
    if (env && env->m_physicsWorld) {
        qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                      env->m_physicsWorld, nullptr, 1.0f, 0);
        body->SetFilter(0, 0);
        body->m_pContactListener = this;
        m_pBody = body;
        AttachPhysics(body);
        SetPosition(position);  // the body is centred on the giant, not stood on its point
    }
    m_combat.Init(env, m_pAnim, SessionManager::Get()->m_multiplayer != 0 ? kCoopHealth : kHealth, 2, 1);
    m_combat.SetAttack(kBodyHit);
    AddComponent(&m_combat, false);
    // It flies through the arena's own floor, a death area for the heroes, and through the crushing layers.
    m_enemyFlags = gkb::kEnemyFlags | kFlagIgnoreDeathAreas | kFlagNoCrushState;
    m_palette = gkb::kPalette;
    m_deathFlash.Attach(this, int32_t(PlayerSave::ActiveSlot().uPlayerType));
    FaceLeft();
    ApplyChallengeHealth();
    if (env && env->m_mode == kGameStateMode_Challenge) PlayerUtil::SetAllPlayersInputEnabled(false);

    if (env && env->m_camera) {
        m_arenaBox = env->m_camera->GetBoundsAt(position, false);
        // A giant that still has to rise gets its arena lower down, and the camera receives that
        // box later through SetScrollSpeed. A risen one claims the camera at once.
        if (!risen) {
            m_arenaBox.m_centre.y -= gkb::kArenaDrop;
        } else {
            env->m_camera->SetOverrideBounds(m_arenaBox);
            tqWorld::TakeSecondaryCamera(env);
        }
    } else {
        m_arenaBox.m_centre = position;
    }
    m_arenaBoxStart = m_arenaBox;
    m_rising = !risen;
    // Both ends are equal, so a risen giant scrolls at -20 from the first frame and the other
    // stands at 0. The ramp begins to matter when UpdateChase changes m_scrollTo.
    m_scrollFrom = m_scrollTo = risen ? gkb::kChaseSpeed : 0.0f;
    m_scrollRamp.Init(risen ? gkb::kQuadOut : qzTween::kLinear, risen ? gkb::kRisenRamp : gkb::kRiseRamp);
    m_scrollRamp.m_change = 1.0f;
    if (env) {
        // The lanes are given the address of m_arenaBox, which SetScrollSpeed moves in place, and
        // of each other.
        m_lanes[0].Init(env, &m_arenaBox, 0, &m_lanes[1]);
        m_lanes[1].Init(env, &m_arenaBox, 1, &m_lanes[0]);
    }
    m_stateMachine.RequestState(risen ? kStateIntroPose : kStateIntroRise);
    CreateCharacter();
}

GigaKestrinBoss::~GigaKestrinBoss() {
    RemoveComponent(&m_deathFlash);
    // The loop takes each slot by reference, so the member itself is set to null after the wall is
    // detached and deleted.
    for (qzPhysicsComponent*& wall : m_walls) {
        if (wall) RemoveComponent(wall);
        delete wall;
        wall = nullptr;
    }
    if (s_instance == this) s_instance = nullptr;
}

// The track is extended before the scroll step, and the ramp advances last, so a change of speed
// shows in the next call. Once m_chaseEnded is set, nothing here runs any more.
void GigaKestrinBoss::UpdateChase(float dt) {
    if (m_chaseEnded) return;
    UpdateTrack();
    SetScrollSpeed(m_scrollFrom + (m_scrollTo - m_scrollFrom) * m_scrollRamp.m_value, dt);
    // Starting the second ramp at m_scrollSpeed joins it to the first without a jump.
    if (m_phaseRamp && m_scrollRamp.IsDone()) {
        m_phaseRamp = false;
        RestartRamp(m_scrollSpeed, m_scrollTo, gkb::kQuadInOut, 1.0f);
    }
    if (GetState() != kStateIntroRise && !m_stopTargetSpeed) {
        if (const Player* lead = PlayerUtil::GetNearestActivePlayer(GetPosition())) {
            // The hero nearest the giant decides. With the arena's left edge at 100, a hero at 109
            // keeps the scroll at -20, while one at 107 slows it to -18 and gets a chance to catch
            // up.
            m_scrollTo = m_arenaBox.GetMin().x + gkb::kLeadMargin < lead->GetPosition().x ? gkb::kChaseSpeed : gkb::kTrailingSpeed;
        }
    }
    m_scrollRamp.Advance(dt);
}

// Moves the stored world positions by one offset. A new field that holds such a position has to be
// added here, or it stays behind when the others move.
void GigaKestrinBoss::Translate(const qzVec3& offset) {
    m_moveFrom += offset;
    m_moveTo += offset;
    m_home += offset;
    m_target += offset;
    m_playerStart += offset;
    m_prevPosition += offset;
    m_curPosition += offset;
    m_savedCamera += offset;
}

void GigaKestrinBoss::SpawnRailFormEffect(GrindRail* rail) {
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    if (!rail || !env || !env->m_camera) return;
    const qzBox view = env->m_camera->GetViewRect();
    // The scroll runs towards positive x, so the effect is placed just past the right edge of the
    // view, at the height where the rail now ends.
    const float x = view.GetMax().x + kRailFormMargin;
    const float y = rail->GetEndPosition().y - gkb::kRailFormDrop;
    qzEntity::AddChild(env->GetRootEntity(), new HitSpark(env, qzVec3(x, y, gkb::kRailFormTopDepth), -1.0f, gkb::kRailFormTop, 0.0f));
    qzEntity::AddChild(env->GetRootEntity(),
                       new HitSpark(env, qzVec3(x, y, gkb::kRailFormBottomDepth), -1.0f, gkb::kRailFormBottom, 0.0f));
}

void GigaKestrinBoss::SetScrollSpeed(float v, float dt) {
    m_scrollSpeed = v;
    if (qzLayerAutoScrollList* list = qzLayerAutoScrollList::GetIfExists()) list->SetSpeedAll(v);
    // At v = -20 and dt = 1/60 the step is +0.333 in x. What follows moves by this same step,
    // which keeps the distances within the arena unchanged.
    const qzVec3 d(-v * dt, 0.0f, 0.0f);
    m_moveFrom += d;
    m_moveTo += d;
    m_home += d;
    m_target += d;
    SetPosition(GetPosition() + d);
    m_arenaBox.m_centre += d;
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    if (env && env->m_camera) {
        // Target and eye move together, so the camera slides along without turning.
        env->m_camera->SetTarget(env->m_camera->GetTarget() + d);
        env->m_camera->SetEye(env->m_camera->GetEye() + d);
        env->m_camera->SetOverrideBounds(m_arenaBox);
    }
    for (qzPhysicsComponent* wall : m_walls) {
        if (wall) wall->SetPosition(wall->GetPosition() + d);
    }
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        RailListener& rail = player->m_rail;
        // These values are written again on each call, so another value given to a hero's rail box
        // or recoil lasts only until the next scroll step.
        rail.m_boxHalfExtents.x = gkb::kRailFootX;
        rail.m_boxHalfExtents.y = gkb::kRailFootY;
        player->m_hurtVelocity = gkb::kChaseRecoil;
        // On a rail the hero outruns the scroll a little; off it, it keeps the speed it has.
        if (rail.GetRail()) {
            rail.m_ownSpeedMode = 1;
            rail.m_instantSpeed = 1;
            rail.m_ownTargetSpeed = gkb::kGrindFactor * v;
        }
    }
    m_scrolled += d.x;
    // m_scrolled measures the travel since the last shift. Past kShiftAfter the environment is
    // handed a world shift and the count starts anew.
    if (m_scrolled > kShiftAfter) {
        if (env) env->m_worldShift = qzVec3(kShiftBy, 0.0f, 0.0f);
        m_scrolled = 0.0f;
    }
}

void GigaKestrinBoss::AddSpawn(int32_t kind, bool blocking, int32_t lane, float delay, float count, float dy, float dx,
                               float shift, float range) {
    // Where the assert is compiled out, the test after it drops records that no longer fit instead
    // of writing past the array.
    QZ_ASSERT(m_spawnCount < kMaxSpawns && "m_spawnCount < kMaxSpawns");
    if (m_spawnCount >= kMaxSpawns) return;
    SpawnRecord& record = m_spawns[m_spawnCount++];
    record.m_kind = kind;
    record.m_blocking = blocking;
    record.m_lane = lane;
    record.m_delay = delay;
    record.m_count = count;
    record.m_dy = dy;
    record.m_dx = dx;
    record.m_shift = shift;
    record.m_range = range;
}

// A negative n draws from the current range; the max guards against an upper end below the lower
// one. A number outside the table leaves the list empty, and RunSpawns then does nothing but draw
// again on its next call.
void GigaKestrinBoss::PickPattern(int32_t n) {
    if (n < 0) n = qzRandomRangeInt(m_patternMin, std::max(m_patternMin, m_patternMax));
    m_pattern = n;
    m_spawnRead = 0;
    m_spawnCount = 0;
    if (n >= 0 && n < kPatterns) BuildScript(gkb::kPatternScripts[n]);
}

// Writes the records of one script in the order in which they will run. Delays count calls in
// which track was made, not seconds, and a delay holds back the whole list, not just its own lane.
// Random numbers are drawn into locals first, which fixes their order; C++ leaves the order of
// evaluating arguments open.
void GigaKestrinBoss::BuildScript(int32_t script) {
    constexpr int32_t B = kBothLanes;
    auto draw = [](int lo, int hi) { return float(qzRandomRangeInt(lo, hi)); };
    // A wait has no action of its own in RunSpawn: it holds the list up for its delay and can then
    // give the lane a new shift and range.
    auto wait = [this](int32_t lane, float delay, float shift, float range) {
        AddSpawn(kSpawn_Wait, false, lane, delay, 0.0f, 0.0f, 0.0f, shift, range);
    };
    auto gap = [this](int32_t lane, float delay, float count) { AddSpawn(kSpawn_Gap, false, lane, delay, count); };
    auto lantern = [this](int32_t lane, float delay, float dx, float dy) {
        AddSpawn(kSpawn_Lantern, false, lane, delay, 0.0f, dy, dx);
    };
    switch (script) {
        case 1: {
            wait(B, 0.0f, 0.0f, 3.2f);
            const float count0 = draw(2, 4);
            gap(B, 2.0f, count0);
            const float delay1 = draw(8, 10);
            const float count1 = draw(2, 4);
            gap(1, delay1, count1);
            const float delay2 = draw(8, 10);
            gap(1, delay2, 8.0f);
            lantern(1, 0.0f, 17.6f, 4.8f);
            const float delay3 = draw(9, 10);
            wait(B, delay3, 0.0f, 3.2f);
            break;
        }
        case 2:
            wait(B, 0.0f, 0.0f, 0.0f);
            wait(B, 15.0f, 0.0f, 0.0f);
            break;
        case 3: {
            wait(1, 0.0f, 0.8f, 3.2f);
            wait(0, 0.0f, 0.8f, 2.4f);
            const float delay0 = draw(8, 10);
            const float count0 = draw(2, 3);
            gap(0, delay0, count0);
            const float count1 = draw(3, 4);
            gap(1, 1.0f, count1);
            break;
        }
        case 4:
            wait(1, 0.0f, 0.8f, 3.2f);
            wait(0, 0.0f, 0.8f, 2.4f);
            break;
        case 5:
            wait(B, 0.0f, 0.0f, 0.0f);
            for (int i = 0; i < 4; ++i) lantern(B, 4.0f, 0.0f, 3.2f);
            wait(B, 15.0f, 0.0f, 0.0f);
            break;
        case 6: {
            wait(B, 0.0f, 0.0f, 3.2f);
            const float n = draw(5, 7);
            const float delay0 = draw(8, 10);
            gap(0, delay0, n);
            const float m = draw(5, 7);
            gap(1, 0.0f, m);
            // The longer of the two gaps decides, so both lanterns share one distance: gaps of 5
            // and 7 give 7.5 * 1.6 = 12.
            const float reach = (std::max(n, m) + 0.5f) * gkb::kPiece;
            lantern(1, 0.0f, reach, 4.8f);
            lantern(0, 0.0f, reach, 4.0f);
            wait(B, 7.0f, 0.0f, 3.2f);
            break;
        }
        case 7: {
            wait(B, 0.0f, 0.0f, 1.6f);
            wait(B, 3.0f, 0.0f, 1.6f);
            gap(B, 0.0f, 3.0f);
            wait(B, 3.0f, 0.0f, 1.6f);
            const int32_t a = int32_t(qzRandomInt() % 2);
            const int32_t other = 1 - a;
            float previous = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float z = draw(2, 3);
                // The wait before a gap on this lane includes the length of the previous one. The
                // first waits 3; if that gap was 2 long, the next waits 5.
                gap(a, previous + 3.0f, z);
                gap(other, 5.0f, 2.0f);
                previous = z;
            }
            wait(B, 0.0f, 0.0f, 3.2f);
            const float delay = draw(5, 6);
            const float count = qzRandomRange(2.6f, 3.0f);
            gap(B, delay, count);
            wait(B, 3.0f, 0.0f, 1.6f);
            break;
        }
        case 8:
            wait(0, 0.0f, 1.6f, 0.0f);
            wait(1, 0.0f, -1.6f, 0.0f);
            wait(1, 5.0f, kKeepBand, kKeepBand);
            gap(B, 0.0f, 18.0f);
            lantern(1, 4.0f, 0.0f, 0.8f);
            lantern(1, 0.0f, 0.0f, 5.6f);
            lantern(1, 6.0f, 0.0f, 3.2f);
            lantern(1, 0.0f, 0.0f, 8.0f);
            lantern(1, 4.0f, 3.2f, 1.6f);
            lantern(1, 0.0f, 9.6f, 4.0f);
            // The jump copies the lane's m_shift at the moment it runs, so the record that
            // supplies -3.2 has to stand before it.
            wait(1, 0.0f, -3.2f, kKeepBand);
            AddSpawn(kSpawn_Jump, false, 1, 0.0f);
            AddSpawn(kSpawn_EndLane, false, 0, 0.0f);
            wait(1, 15.0f, kKeepBand, kKeepBand);
            break;
        case 9: {
            wait(1, 6.0f, -1.6f, 2.4f);
            gap(1, 0.0f, 3.0f);
            wait(1, 4.0f, kKeepBand, kKeepBand);
            const float count = qzRandomRange(2.6f, 3.0f);
            gap(1, 4.0f, count);
            wait(1, 5.0f, kKeepBand, kKeepBand);
            // An even draw gives one gap with a single lantern whose distance matches it, 9.6 for
            // a length of 6. An odd draw gives a gap of 12 with three lanterns at fixed distances.
            if (qzRandomInt() % 2 == 0) {
                const float y = draw(6, 7);
                gap(1, 3.0f, y);
                lantern(1, 0.0f, gkb::kPiece * y, 4.0f);
            } else {
                gap(1, 3.0f, 12.0f);
                lantern(1, 0.0f, 12.8f, 4.0f);
                lantern(1, 0.0f, 28.8f, 4.0f);
                lantern(1, 0.0f, 33.6f, 1.6f);
            }
            wait(1, 13.0f, kKeepBand, kKeepBand);
            break;
        }
        default: break;
    }
}

// Works through the list until it meets a record that still has to wait. An empty list is refilled
// once at the start, so a pattern that runs out inside the loop is followed by the next one in a
// later call.
void GigaKestrinBoss::RunSpawns() {
    if (m_spawnRead >= m_spawnCount) PickPattern(-1);
    if (m_spawnCount == 0) return;
    while (m_spawnRead < m_spawnCount) {
        SpawnRecord& record = m_spawns[m_spawnRead];
        if (record.m_delay > 0.0f) {
            // The call that brings the delay to zero still returns. A delay of 3 therefore takes
            // three calls with new track, and the record runs in the call after those; records
            // with delay 0 follow in that same call.
            if (m_segmentMade) record.m_delay -= 1.0f;
            return;
        }
        RunSpawn(record);
        ++m_spawnRead;
    }
}

// The lambdas capture nothing, which lets them pass as plain function pointers; what they need
// comes in through the record.
void GigaKestrinBoss::ForLanes(int32_t lane, void (*apply)(GigaKestrinRailLane&, const SpawnRecord&),
                               const SpawnRecord& record) {
    for (int32_t i = 0; i < 2; ++i) {
        if (lane == i || lane == kBothLanes) apply(m_lanes[i], record);
    }
}

void GigaKestrinBoss::RunSpawn(const SpawnRecord& record) {
    // The band is set before the action, so a jump in the same record would see the new shift. A
    // shift at or below kKeepBand leaves both shift and range untouched.
    if (record.m_shift > kKeepBand) {
        ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord& r) {
            lane.m_shift = r.m_shift;
            lane.m_range = r.m_range;
        }, record);
    }
    switch (record.m_kind) {
        case kSpawn_Gap:
            ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord& r) { lane.m_gapCount = r.m_count; },
                     record);
            break;
        case kSpawn_Lantern:
            ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord& r) {
                // An inactive lane gets no lantern, although the record still counts as done.
                if (lane.m_active) lane.AddLantern(r.m_dx, r.m_dy, 0.0f);
            }, record);
            break;
        case kSpawn_Jump:
            ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord&) { lane.m_pendingY = lane.m_shift; },
                     record);
            break;
        case kSpawn_EndLane:
            ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord&) { lane.m_ended = true; }, record);
            break;
        default: break;
    }
}

void GigaKestrinBoss::UpdateTrack() {
    RunSpawns();
    // RunSpawns has just read this flag as the result of the previous call, so it may be cleared
    // only now. If both lanes add track in one call, the delays still drop by just one.
    m_segmentMade = false;
    for (GigaKestrinRailLane& lane : m_lanes) {
        if (lane.m_active && lane.Update()) m_segmentMade = true;
    }
}
