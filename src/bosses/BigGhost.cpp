/*
 * Drives a ghost boss through its introduction, a repeating cycle of attacks, its defeat and the
 * hand-over of the room to a town character. One class plays both the original and its clones: a
 * clone has a parent, starts in kStateSplit and then chases, while the original waits dormant,
 * closes the arena and returns to kStateDecide between attacks. State entry sets up positions,
 * flags and spawned helpers, and OnStateUpdate moves on by time, animation or hits. Motion comes
 * either from m_velocity or from the float tweens, which set the position directly. The tweens and
 * the quadrant picks read m_arena, so TakeArena has to run before them.
 */
#include "bosses/BigGhost.h"

#include <algorithm>
#include <cmath>

#include "bosses/BossSpawn.h"
#include "combat/AnimEffect.h"
#include "combat/SparkleComponent.h"
#include "enemies/EightWayDrift.h"
#include "enemies/GhostEncroacher.h"
#include "enemies/HalfStepMotion.h"
#include "enemies/SkullFloater.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/PaletteManager.h"
#include "objects/GhostOrb.h"
#include "objects/PathMotionComponent.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFixtureFilter.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzTransitionEffect.h"

namespace big_ghost {
constexpr float kDepth = -0.5f, kRise = 2.2f;
const HitDesc kBodyHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.1f, 0x2, nullptr, 0.0f};
const qzVec3 kChase(2.4f, 2.5f, 0.0f);
constexpr float kChaseRamp = 2.0f, kCloneChase = 1.3f, kHauntHeight = 6.4f, kHauntTime = 11.0f;
constexpr float kLatchDelay = 0.4f, kDiagonalLimit = 0.8f;
constexpr float kFlicker = 1.0f / 30.0f, kFastFlicker = 1.0f / 60.0f;
constexpr float kInvulnerable = 0.1f;
constexpr float kQuadrantInset = 4.0f;
// Seconds taken off each successive swoop leg, and the time after which the swoops end at the next
// finished leg.
constexpr float kSwoopShorter = 0.18f, kSwoopTime = 6.5f;
constexpr float kWobble = 40.0f, kWobbleTime = 0.6f, kWobbleScale = 0.08f;
constexpr float kDashSpeed = 20.0f;
constexpr float kSummonDelay = 0.35f, kRingDelay = 0.2f, kRingRadius = 1.6f, kRingFar = 15.0f, kRingNear = 0.75f;
constexpr float kReturnTime = 3.0f;
// A tween curve is packed as the shape times four plus the easing direction.
constexpr uint32_t kQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
constexpr uint32_t kCubicIn = qzTween::kCubic * 4 + qzTween::kIn;
constexpr uint32_t kCubicOut = qzTween::kCubic * 4 + qzTween::kOut;
constexpr uint32_t kSineInOut = qzTween::kSine * 4 + qzTween::kInOut;
constexpr uint32_t kLadderCategory = 0x40;
// These are bits: the walls are set one at a time but cleared together as one mask.
constexpr uint32_t kWallLeft = 4, kWallRight = 8, kWallBottom = 1;
constexpr int32_t kSoundSummon = 95, kSoundPhase = 96, kSoundRing = 97, kSoundAwake = 141, kSoundDoors = 346,
                  kSoundDoorsShut = 196, kSoundDefeat = 725, kSoundLifted = 201;
constexpr const char* kLiftedLayers[] = {"PF", "PF_BG", "PF_ROOM_6", "PF_BG_6", "PF_ROOM_5", "PF_BG_5", "PF_ROOM_4", "PF_BG_4"};

// Reduces an offset to -1, 0 or 1 with a dead zone of half a unit, so a nearly level target counts
// as level: -0.4 gives 0, -0.7 gives -1.
float Sign(float v) { return std::fabs(v) < 0.5f ? 0.0f : (v < 0.0f ? -1.0f : 1.0f); }

void SetBossBar(tqEnv* env, const float* health) {
    if (HUD* hud = env->m_pHud[0]) hud->SetBossHealth(health);
}
}  // namespace big_ghost
namespace bg = big_ghost;

// Builds the original when parent is null and a clone otherwise. A clone gets no spawn point, so
// it has no path motion and leaves the cull mode alone here, and its single point of health lets
// one damaging hit finish it.
BigGhost::BigGhost(BigGhost* parent, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("BigGhost", env, spawnPoint, position) {
    m_objectType = kObjectType;
    qzEntityRef::Set(&m_parent, parent);
    m_isClone = parent != nullptr;
    if (spawnPoint) m_cullMode = 2;
    m_palette = kHurtPalette;
    m_animBase = qzVec3(0.0f, 0.0f, bg::kDepth);
    AddWorldAnimIfBanked(kBank, bg::kDepth);
    const float health = m_isClone ? 1.0f : (PlayerUtil::GetPlayerActiveCount() > 1 ? kCoopHealth : kHealth);
    m_combat.Init(env, m_pAnim, health, 2, 1);
    m_combat.SetAttack(bg::kBodyHit);
    AddComponent(&m_combat, false);
    // The given position is lifted by 2.2. Code that wants a clone at an exact place has to
    // subtract kRise first, as the split does.
    SetPosition(position + qzVec3(0.0f, bg::kRise, 0.0f));
    FaceNearestPlayer(0.0f);
    m_enemyFlags |= 0xC0;
    CreateCharacter();
    if (spawnPoint) {
        PathMotionDefaults defaults;
        m_pathMotion = new PathMotionComponent(this, defaults);
        AddComponent(m_pathMotion, true);
    }
    // Runs after the lift, because the bounds are looked up at the ghost's current position.
    TakeArena();
    m_deathFlash.Attach(this, int32_t(PlayerSave::ActiveSlot().uPlayerType));
    DecideUpperPartner();
    Play("idle", -1);
    // Taken after the lift as well. The defeat glides back to this point and the skulls are
    // released from it.
    m_homePosition = GetPosition();
    m_lastPosition = m_homePosition;
    m_stateMachine.RequestState(m_isClone ? kStateSplit : kStateDormant);
}

// The closing and opening transitions belong to this object. They are normally deleted as they
// finish, so this covers a ghost destroyed while one is still running.
BigGhost::~BigGhost() {
    for (qzTransitionEffect*& transition : m_transitions) {
        delete transition;
        transition = nullptr;
    }
    RemoveComponent(&m_deathFlash);
}

// ---- Small operations ----

void BigGhost::Play(const char* sequence, int32_t loops, float speed) {
    if (m_pAnim && m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, speed, true);
}

bool BigGhost::Playing(const char* sequence) const { return m_pAnim && m_pAnim->GetBank() && m_pAnim->IsSequence(sequence); }

// A missing component or bank counts as ended here but as not playing in Playing, so a test that
// joins the two is false when there is no bank.
bool BigGhost::AnimEnded() const { return !m_pAnim || !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

float BigGhost::HealthRatio() const { return m_combat.GetHealthRatio(); }

qzVec3 BigGhost::NearestDirection() {
    qzVec3 d;
    DirectionToNearestPlayer(d);
    return d;
}

BigGhost* BigGhost::GetClone(int32_t i) const { return static_cast<BigGhost*>(m_clones[i].Get()); }

// Counts clones that exist and are not dead. The clone attack ends when this reaches zero.
int32_t BigGhost::CloneCount() const {
    int32_t n = 0;
    for (const qzEntityRef& clone : m_clones) n += clone.Get() && !clone.Get()->IsDead() ? 1 : 0;
    return n;
}

// Counts filled slots whatever state the ghosts are in. OnStateUpdate empties the slot of a dying
// ghost, which is how the count falls during kStateHaunt.
int32_t BigGhost::GhostCount() const {
    int32_t n = 0;
    for (const qzEntityRef& ghost : m_ghosts) n += ghost.Get() ? 1 : 0;
    return n;
}

int32_t BigGhost::LiveSkullCount() const {
    int32_t n = 0;
    for (const qzEntityRef& skull : m_skulls) n += skull.Get() && !skull.Get()->IsDead() ? 1 : 0;
    return n;
}

// Without a camera the bounds keep their earlier value, and the centre is simply taken from them
// again.
void BigGhost::TakeArena() {
    if (qzGameCamera* camera = m_env->m_camera) m_arena = camera->GetBoundsAt(GetPosition(), true);
    m_arenaCentre = m_arena.m_centre;
}

// Looks for another spawn point of this type placed higher than this one; LockArena then adds a
// ledge. With own points at heights 10 and 30, the one at 10 gets true and the one at 30 false. A
// clone has no spawn point and stays false.
void BigGhost::DecideUpperPartner() {
    m_hasUpperPartner = false;
    const qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
    if (!spawns || !m_spawnPoint) return;
    qzSpawnPoint* found[2] = {};
    const uint8_t count = spawns->CollectPointsOfType(kObjectType, 2, found);
    // The spawn position already lowers a node without a rectangle by 0.8.
    const float own = m_spawnPoint->GetSpawnPosition().y;
    for (uint8_t i = 0; i < count; ++i) {
        if (found[i] != m_spawnPoint && found[i]->GetSpawnPosition().y > own) m_hasUpperPartner = true;
    }
}

// Toggles visibility once per period. States zero the timer on entry, so the first update toggles
// at once. It may stop on either phase, so a state that ends its flicker must set visibility
// itself.
void BigGhost::Flicker(float period) {
    m_flickerTimer -= m_frameDt;
    if (m_flickerTimer > 0.0f) return;
    m_flickerTimer = period;
    if (m_pAnim) m_pAnim->SetVisible(!m_pAnim->m_visible);
}

// Hides the sprite, turns the attack off and stops the motion. The zeroed timer makes a following
// Flicker show the sprite again on its first step, so a state that must stay hidden calls this
// after Flicker on each update.
void BigGhost::PhaseOut() {
    if (m_pAnim) m_pAnim->SetVisible(false);
    m_combat.SetAttackActive(false);
    m_velocity = qzVec3();
    m_flickerTimer = 0.0f;
}

void BigGhost::SetWobble() {
    m_wobble.SetIntensity(bg::kWobble);
    m_wobble.SetDuration(bg::kWobbleTime);
}

// Shakes the drawn sprite around m_animBase and leaves the entity's position alone. States that go
// on afterwards have to put m_animBase back, or the last offset would stay.
void BigGhost::StepWobble() {
    m_wobble.Update(m_frameDt);
    if (m_pAnim) m_pAnim->m_localOffset = m_animBase + m_wobble.GetOffset() * bg::kWobbleScale;
}

// Quadrants 0 and 1 are upper left and upper right, 2 and 3 lower left and lower right. The point
// stays 4 units inside the outer edges, so the arena must be more than 8 units wide and high for
// the ranges to keep their order. With x from 0 to 40, a left quadrant gives 4 to 20. Another
// index returns the current position, and z comes back as 0 for the picked points.
qzVec3 BigGhost::PickQuadrantPoint(int32_t quadrant) const {
    if (quadrant < 0 || quadrant > 3) return GetPosition();
    const qzVec3 lo = m_arena.GetMin(), hi = m_arena.GetMax(), c = m_arena.m_centre;
    const bool left = quadrant == 0 || quadrant == 2, upper = quadrant < 2;
    const float x = left ? qzRandomRange(lo.x + bg::kQuadrantInset, c.x) : qzRandomRange(c.x, hi.x - bg::kQuadrantInset);
    const float y = upper ? qzRandomRange(c.y, hi.y - bg::kQuadrantInset) : qzRandomRange(lo.y + bg::kQuadrantInset, c.y);
    return qzVec3(x, y, 0.0f);
}

// The scene gets the ghost first, then the first empty slot refers to it. If the slots are full it
// still lives in the scene but is not counted, moved or dismissed through m_ghosts.
void BigGhost::TrackGhost(qzEntity* ghost) {
    qzEntity::AddChild(m_env->GetRootEntity(), ghost);
    for (qzEntityRef& slot : m_ghosts) {
        if (!slot.Get()) {
            qzEntityRef::Set(&slot, ghost);
            return;
        }
    }
}

// With vanish the ghosts go through their own vanishing state; without it they are marked dead at
// once. The slots are emptied either way, so GhostCount is zero afterwards.
void BigGhost::ForgetGhosts(bool vanish) {
    for (qzEntityRef& slot : m_ghosts) {
        auto* ghost = static_cast<GhostEncroacher*>(slot.Get());
        if (ghost && vanish) ghost->RequestState(GhostEncroacher::kStateVanish);
        if (ghost && !vanish) ghost->m_flags |= kEntityFlag_Dead;
        qzEntityRef::Set(&slot, nullptr);
    }
}

void BigGhost::ReleaseSkulls() {
    // Set before anything is spawned, so the health test in OnStateUpdate releases one pair per
    // fight.
    m_skullsReleased = true;
    const qzVec3 directions[2] = {qzVec3(-1.0f, 1.0f, 1.0f), qzVec3(1.0f, 1.0f, 1.0f)};
    for (int32_t i = 0; i < 2; ++i) {
        auto* skull = new SkullFloater(static_cast<tqEnv*>(m_env), m_homePosition, directions[i]);
        skull->RequestState(SkullFloater::kStateFloat);
        qzEntity::AddChild(m_env->GetRootEntity(), skull);
        qzEntityRef::Set(&m_skulls[i], skull);
    }
}

// ---- Hits ----

uint32_t BigGhost::GetHitResponse(const HitInfo& hit) {
    // A hit with kHurtFlag returns 1 for original and clone alike. Other hits push a clone away
    // through kRepelled and get 0 from the original. After defeat, and for a tenth of a second
    // after damage, the answer is 0 for both.
    if (m_defeated || m_invulnerableTime > 0.0f) return 0;
    if (hit.desc.flags & kHurtFlag) return 1;
    return m_isClone ? kRepelled : 0;
}

void BigGhost::OnDamaged(HitInfo& hit) {
    // Lasts until the end of the next OnStateUpdate, where the dash and the clone attack read it
    // to break off.
    m_wasHit = true;
    m_invulnerableTime = bg::kInvulnerable;
    Enemy::OnDamaged(hit);
}

void BigGhost::OnRepelled(HitInfo& hit) {
    // The push is the offset from the hit's origin times 3 or 4, so it grows with distance: an
    // origin 2 units to the left gives 6 or 8 to the right. The ghost turns toward the origin
    // while it is driven away.
    const float push = qzRandomInt() % 2 ? 4.0f : 3.0f;
    m_pushVector = (GetPosition() - hit.origin) * push;
    if (hit.origin.x < GetPosition().x) FaceLeft();
    else FaceRight();
    RequestState(kStateRepelled);
}

void BigGhost::OnKilled(HitInfo& hit) {
    // A clone goes down without counting as a defeat for the player; that credit belongs to the
    // original.
    if (m_isClone) {
        RequestState(kStateCloneDefeat);
        return;
    }
    if (m_defeated) return;
    if (hit.playerIndex >= 0) m_lastAttacker = hit.playerIndex;
    CountDefeatForKiller();
    RequestState(kStateDefeat);
}

// ---- Movement ----

void BigGhost::PlanFloatX() {
    // Plans one horizontal leg from the present position; the tween runs from 0 to 1 and
    // UpdateFloat blends start and target with it. Mode 0 stays in place, and modes 1 and 3 cross
    // to the other half of the arena. With x from 0 to 40 and the ghost at 30, mode 1 heads for
    // 1.6 and mode 3 for 3.2.
    const qzVec3 at = GetPosition();
    m_floatStart.x = at.x;
    const bool rightOfCentre = at.x >= m_arenaCentre.x;
    const float left = m_arena.GetMin().x, right = m_arena.GetMax().x;
    uint32_t curve = bg::kQuadInOut;
    float duration = m_floatXDuration;
    switch (m_floatMode) {
        case 0:
            m_floatTarget.x = at.x;
            duration = 2.25f;
            break;
        case 1:
            m_floatTarget.x = rightOfCentre ? left + 1.6f : right - 1.6f;
            duration = 4.0f;
            break;
        // The target was set by kStateRise and is kept. Once it is reached, a new plan starts and
        // ends at the same point, so the ghost rests there.
        case 2: break;
        default:
            m_floatTarget.x = rightOfCentre ? left + 3.2f : right - 3.2f;
            curve = bg::kSineInOut;
            break;
    }
    m_floatXTween.m_start = 0.0f;
    m_floatXTween.m_change = 1.0f;
    m_floatXTween.Init(curve, duration);
}

void BigGhost::PlanFloatY(bool restarting) {
    // Plans the vertical leg, which has its own length, so both axes together give bobbing or
    // arcs. Modes 0 and 1 alternate through m_floatFlip between two heights; mode 3 leaves the
    // flip to UpdateFloat.
    const float y = GetPosition().y;
    m_floatStart.y = y;
    uint32_t curve = bg::kSineInOut;
    float duration = m_floatXDuration;
    switch (m_floatMode) {
        case 0:
            m_floatTarget.y = y + (m_floatFlip ? 0.4f : -0.4f);
            duration = 1.25f;
            m_floatFlip = !m_floatFlip;
            break;
        case 1:
            m_floatTarget.y = m_arenaCentre.y + (m_floatFlip ? 10.4f : 6.4f);
            duration = 1.5f;
            m_floatFlip = !m_floatFlip;
            break;
        case 2: curve = bg::kQuadInOut; break;
        default:
            // A swoop uses two vertical halves for one horizontal leg. The first runs out to 6.4
            // above or below the centre and slows down; the second comes back to the centre and
            // speeds up. The 3.2 test recognises that the outer point was reached, and restarting
            // forces the outward half whatever the height is.
            m_floatTarget.y = m_arenaCentre.y + (m_floatFlip ? 6.4f : -6.4f);
            curve = bg::kCubicOut;
            duration = m_floatXDuration * 0.5f;
            if (!restarting && std::fabs(y - m_arenaCentre.y) > 3.2f) {
                m_floatTarget.y = m_arenaCentre.y;
                curve = bg::kCubicIn;
            }
            break;
    }
    m_floatYTween.m_start = 0.0f;
    m_floatYTween.m_change = 1.0f;
    m_floatYTween.Init(curve, duration);
}

void BigGhost::UpdateFloat() {
    // Replans finished legs before advancing the tweens, then writes x and y directly and keeps z.
    // A change of mode or m_floatRestart starts both axes afresh from where the ghost is now.
    FaceNearestPlayer(0.0f);
    m_floatStart.z = GetPosition().z;
    if (m_floatRestart || m_floatMode != m_floatModeLast) {
        m_floatFlip = false;
        PlanFloatX();
        PlanFloatY(true);
        m_floatRestart = false;
    }
    if (m_floatXTween.IsDone()) {
        // Each finished crossing makes the next swoop shorter: 1.5, 1.32, 1.14 seconds and so on.
        // Modes 0 and 1 use fixed times, and kStateRise and kStateSwoops set the duration again on
        // entry, so the loss does not carry into them.
        m_floatXDuration -= bg::kSwoopShorter;
        PlanFloatX();
        if (m_floatMode == 3) {
            // The flip changes once per crossing here, so swoops alternate between dipping below
            // the centre and rising above it.
            m_floatFlip = !m_floatFlip;
            PlanFloatY(true);
        }
    }
    if (m_floatYTween.IsDone()) PlanFloatY(false);
    m_floatXTween.Advance(m_frameDt);
    m_floatYTween.Advance(m_frameDt);
    const qzVec3 at = GetPosition();
    SetPosition(qzVec3(m_floatStart.x + (m_floatTarget.x - m_floatStart.x) * m_floatXTween.m_value,
                       m_floatStart.y + (m_floatTarget.y - m_floatStart.y) * m_floatYTween.m_value, at.z));
    m_floatModeLast = m_floatMode;
}

void BigGhost::UpdateLatch(const qzVec3& target) {
    // Turns the offset to the target into one of eight directions or none: (3, -0.3) becomes (1,
    // 0). The callers set the velocity after this call, so the facing follows the velocity of the
    // step before.
    const qzVec3 d = target - GetPosition();
    const qzVec3 wanted(bg::Sign(d.x), bg::Sign(d.y), 0.0f);
    UpdateDriftDirection(m_latchedDirection, m_latchTimer, wanted, m_frameDt, bg::kLatchDelay, bg::kDiagonalLimit);
    if (m_velocity.x > 0.0f) FaceRight();
    else if (m_velocity.x < 0.0f) FaceLeft();
}

void BigGhost::ChooseAttack() {
    // Attacks follow a fixed cycle of five, so a counter of 7 picks entry 2, the dash. Chance
    // decides the details: three or four dashes, and a high drift of 6 or 10 seconds. While the
    // counter is below 4 the drift is set to 10.
    m_hoverTime = 6.0f;
    m_dashesLeft = qzRandomInt() % 2 ? 4 : 3;
    if (qzRandomInt() % 2 || m_attackCounter < 4) m_hoverTime = 10.0f;
    static constexpr int32_t kOrder[5] = {kStateHighDrift, kStateRise, kStateDashOut, kStateSummon, kStateSplitStart};
    RequestState(kOrder[m_attackCounter % 5]);
    ++m_attackCounter;
}

// ---- The state machine ----

void BigGhost::OnStateEnter() {
    const int32_t state = GetState();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDecide:
            Play("idle", -1);
            // Floating writes the position itself, so speed left over from haunting or following
            // the clones has to be cleared.
            m_velocity = qzVec3();
            m_floatMode = 0;
            // The mode may be 0 already, since dashes and summons do not change it. Without a
            // forced restart the old tween would pull the ghost back to where it hovered before
            // the attack.
            m_floatRestart = true;
            break;
        case kStateChase:
        case kStateHaunt:
            Play("idle", -1);
            m_latchTimer = 0.0f;
            // Gives the ghost a direction at once instead of waiting for the latch to settle on
            // one.
            m_latchedDirection = NearestDirection();
            break;
        case kStateRepelled:
            Play("phaseIntro", 1);
            m_combat.SetAttackActive(false);
            m_velocity = qzVec3();
            m_flickerTimer = 0.0f;
            m_sound.Play(0, bg::kSoundPhase);
            break;
        case kStateHighDrift:
            m_floatMode = 1;
            m_floatRestart = true;
            break;
        case kStateRise:
            SetWobble();
            // Shorter than the 1.5 seconds spent in this state, so the ghost arrives before the
            // swoops begin.
            m_floatXDuration = 1.3f;
            m_floatMode = 2;
            m_floatRestart = true;
            // Has to be set here because mode 2 leaves the target to its caller.
            m_floatTarget = qzVec3(m_arenaCentre.x, m_arenaCentre.y + 4.8f, GetPosition().z);
            break;
        case kStateSwoops:
            m_floatMode = 3;
            m_floatXDuration = 1.5f;
            m_floatRestart = true;
            break;
        case kStateSummon:
            Play("idle", -1);
            for (int32_t i = 0; i < kGhosts; ++i) {
                auto* ghost = new GhostEncroacher(env, nullptr, GetPosition());
                ghost->m_cullMode = 0;
                ghost->m_orbitCentre = GetPosition();
                // Staggers the ghosts: 0, 0.35, 0.7 seconds and on. Their orbit centre is renewed
                // on each update, so they follow the boss as it moves.
                ghost->m_delay = float(i) * bg::kSummonDelay;
                ghost->RequestState(GhostEncroacher::kStateOrbit);
                TrackGhost(ghost);
            }
            // Summoning needs no time of its own. The ghosts belong to kStateHaunt, and leaving
            // that state dismisses them.
            RequestState(kStateHaunt);
            m_sound.Play(0, bg::kSoundSummon);
            break;
        case kStateSplitStart:
        case kStateDashOut:
            Play("phaseIntro", 1);
            PhaseOut();
            m_sound.Play(0, bg::kSoundPhase);
            break;
        case kStateSplit: {
            m_cullMode = 0;
            // A clone enters this same state from its constructor. The test keeps it from spawning
            // clones of its own.
            if (!m_isClone) {
                for (int32_t round = 0; round < 8; ++round) {
                    // Random swaps reorder the table without losing an entry, so the different
                    // indices read below give different quadrants as long as the table starts with
                    // no repeats.
                    std::swap(m_quadrants[qzRandomInt() % 4], m_quadrants[qzRandomInt() % 4]);
                }
                const float z = m_pBody ? 0.0f : GetPosition().z;
                for (int32_t i = 0; i < kClones; ++i) {
                    qzVec3 at = PickQuadrantPoint(m_quadrants[i]);
                    at.z = z;
                    // The constructor adds kRise again: a point at height 10 is passed as 7.8 and
                    // the clone appears at 10.
                    auto* clone = new BigGhost(this, env, nullptr, at - qzVec3(0.0f, bg::kRise, 0.0f));
                    qzEntity::AddChild(m_env->GetRootEntity(), clone);
                    qzEntityRef::Set(&m_clones[i], clone);
                }
                qzVec3 own = PickQuadrantPoint(m_quadrants[2]);
                own.z = z;
                SetPosition(own);
            }
            if (!Playing("phaseIntro")) Play("phaseIntro", 1);
            PhaseOut();
            m_sound.Play(0, bg::kSoundSummon);
            break;
        }
        case kStateHauntWithClones:
            m_combat.SetAttackActive(true);
            Play("idle", -1);
            break;
        case kStateDashReappear:
            SetPosition(PickQuadrantPoint(int32_t(qzRandomInt() % 4)));
            Play("phaseIntro", 1);
            PhaseOut();
            break;
        case kStateDash:
            Play("idle", -1);
            m_combat.SetAttackActive(true);
            if (m_pAnim) m_pAnim->SetVisible(true);
            --m_dashesLeft;
            // The aim is fixed here and not renewed during the dash, so a player can step aside.
            m_latchedDirection = NearestDirection();
            FaceNearestPlayer(0.0f);
            break;
        case kStateDashEnd:
            // This state just stops the ghost and passes on to kStateDashOut, which leads to the
            // next reappearance.
            m_velocity = qzVec3();
            RequestState(kStateDashOut);
            break;
        case kStateDormant:
            m_combat.SetAttackActive(false);
            if (PlayerSave::ActiveSlot().GhostHuntComplete()) bg::SetBossBar(env, nullptr);
            break;
        case kStateLock:
            FaceNearestPlayer(0.0f);
            Play("idle", -1);
            if (m_pAnim) m_pAnim->SetVisible(false);
            {
                Player* first = PlayerUtil::GetPlayerActiveCount() > 0 ? PlayerUtil::GetPlayerActive(0) : nullptr;
                // Closing the doors also removes the ladder. With the first player still on it,
                // the walls go up now and the doors wait for the end of kStateFadeIn.
                m_playerOnLadder = first && first->GetState() == Player::kStateLadder;
            }
            LockArena(!m_playerOnLadder, false);
            break;
        case kStateRing:
            m_sound.Play(0, bg::kSoundAwake);
            m_combat.SetAttackActive(true);
            Play("idle", -1);
            if (m_pAnim) m_pAnim->SetVisible(false);
            m_ringCount = 0;
            for (int32_t i = 0; i < kGhosts; ++i) {
                // Steps of 36 degrees, starting straight up and turning clockwise. Each ghost
                // starts 24 units out (1.6 times 15) and glides to 1.2 units (1.6 times 0.75).
                const float a = float(i) / 5.0f * float(M_PI);
                const qzVec3 d = qzVec3(std::sin(a), std::cos(a), 0.0f) * bg::kRingRadius;
                auto* ghost = new GhostEncroacher(env, nullptr, GetPosition());
                ghost->SetPosition(GetPosition() + d * bg::kRingFar);
                ghost->m_glideStart = GetPosition() + d * bg::kRingFar;
                ghost->m_glideEnd = GetPosition() + d * bg::kRingNear;
                ghost->m_cullMode = 0;
                ghost->m_orbitCentre = GetPosition();
                ghost->m_delay = float(i) * bg::kRingDelay;
                ghost->RequestState(GhostEncroacher::kStateHold);
                TrackGhost(ghost);
                // UpdateRing goes on from this count, so its ghosts continue the circle rather
                // than starting at the top again.
                ++m_ringCount;
            }
            break;
        case kStateFadeIn:
            Play("phaseIdle", -1);
            m_flickerTimer = 0.0f;
            m_sound.Play(0, bg::kSoundSummon);
            break;
        case kStateReveal: {
            const qzVec3 at = GetPosition();
            const qzVec3 offsets[2] = {qzVec3(-0.8f, 0.0f, 0.0f), qzVec3(0.8f, 0.0f, 0.0f)};
            const float speeds[2] = {-3.0f, 3.0f};
            for (int32_t i = 0; i < 2; ++i) {
                auto* orb = new GhostOrb(env, nullptr, at + offsets[i], qzVec3(1.0f, 1.0f, 1.0f));
                if (qzPhysicsCharacter* body = orb->GetBody()) body->SetVelocity(speeds[i], 18.0f, 0.0f);
                qzEntity::AddChild(m_env->GetRootEntity(), orb);
            }
            // A skipped introduction comes straight from kStateDormant and has not passed through
            // kStateLock, so doors and walls are set here.
            if (m_introSkipped) LockArena(true, false);
            SetWobble();
            ForgetGhosts(false);
            m_ringCount = 0;
            Play("idle", -1);
            if (m_pAnim) m_pAnim->SetVisible(true);
            PlayerUtil::TurnAllPlayersToward(this);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kMusic);
            }
            m_barShown = false;
            break;
        }
        case kStateFightStart: {
            m_cullMode = 0;
            PlayerUtil::SetAllPlayersInputEnabled(true);
            if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
            BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, false, BossSpawn::kEveryRunFlag);
            // Remembered on the spawn point: UpdateDormant reads it and skips the long
            // introduction on a later attempt.
            if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
            m_combat.SetAttackMask(5);
            m_combat.SetDefenseMask(2);
            m_combat.m_pHitSource = this;
            FaceNearestPlayer(0.0f);
            RequestState(kStateDecide);
            // The float targets and quadrants depend on these bounds, so they are read once more
            // and the camera is held to the same box. The decide request above does not cut this
            // setup short.
            TakeArena();
            if (qzGameCamera* camera = m_env->m_camera) camera->SetOverrideBounds(m_arena);
            if (m_pAnim) m_pAnim->SetVisible(true);
            m_combat.SetAttackActive(true);
            if (PlayerUtil::GetPlayerActiveCount() > 0) {
                if (SessionManager* session = SessionManager::GetIfExists()) {
                    const qzVec3 at = PlayerUtil::GetPlayerActive(0)->GetPosition() - qzVec3(0.0f, 1.4f, 0.0f);
                    session->SetRespawnPoint(RespawnRecord::BossFight(at));
                }
            }
            break;
        }
        case kStateCloneDefeat:
            m_combat.SetAttackActive(false);
            Play("death", -1);
            if (m_pAnim) m_pAnim->SetVisible(true);
            m_velocity = qzVec3();
            m_flickerTimer = 0.0f;
            if (m_pathMotion) m_pathMotion->m_paused = true;
            m_sound.Play(0, bg::kSoundPhase);
            break;
        case kStateDefeat: EnterDefeat(); break;
        case kStateCelebrate: EnterCelebrate(); break;
        case kStateCloseScreen:
            // Both transitions are made together, but the second is not advanced until the first
            // has finished.
            m_transitions[0] = new qzTransitionEffect(7, 1.0f, 0.0f);
            m_transitions[0]->SetHold(0.5f);
            m_transitions[1] = new qzTransitionEffect(8, 1.0f, 0.0f);
            m_transitionIndex = 0;
            break;
        case kStateHandOver: EnterHandOver(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void BigGhost::OnStateExit() {
    // The machine already holds the state being entered: the one left is its previous state.
    switch (m_stateMachine.GetPreviousState()) {
        // Clears the wobble's last offset, also when a defeat cuts the rise short.
        case kStateRise:
            if (m_pAnim) m_pAnim->m_localOffset = m_animBase;
            break;
        // Dismisses the orbiting ghosts however the state ends, whether by time, by their loss or
        // by defeat.
        case kStateHaunt: ForgetGhosts(true); break;
        case kStateSplit:
            if (m_pAnim) m_pAnim->SetVisible(true);
            break;
        default: break;
    }
}

void BigGhost::OnStateUpdate() {
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    BigGhost* parent = static_cast<BigGhost*>(m_parent.Get());
    // Clones do not outlast the original: a lost or defeated parent sends them into their own
    // defeat. Leaving out clones already there keeps the state from being requested again on each
    // update.
    if (m_isClone && (!parent || parent->m_defeated) && state != kStateCloneDefeat) RequestState(kStateCloneDefeat);
    // Relies on the order of the state values: kStateDefeat and those above it must not release
    // skulls.
    if (!m_isClone && state < kStateDefeat && !m_skullsReleased && HealthRatio() < kSkullRatio) ReleaseSkulls();
    for (qzEntityRef& slot : m_ghosts) {
        auto* ghost = static_cast<GhostEncroacher*>(slot.Get());
        if (!ghost) continue;
        // Dropping a dying ghost lets GhostCount reach zero, so haunting can end before its time
        // limit.
        if (ghost->GetState() == kStateDying) qzEntityRef::Set(&slot, nullptr);
        else ghost->m_orbitCentre = GetPosition();
    }
    if (m_invulnerableTime > 0.0f) m_invulnerableTime -= m_frameDt;
    // While the path moves the ghost, its own velocity is cleared so the two motions do not add
    // up.
    if (m_pathMotion && m_pathMotion->m_follower) {
        m_velocity = qzVec3();
        m_acceleration = qzVec3();
    }
    // Runs before the switch, so it works with the velocity left by the previous update; a speed
    // chosen below takes effect on the next one.
    StepHalfSteps(this, m_velocity, m_acceleration, m_frameDt);

    switch (state) {
        case kStateDecide:
            UpdateFloat();
            // Hovers for a second before choosing, except after the swoops, which lead straight to
            // the next attack.
            if (t > 1.0f || m_stateMachine.GetPreviousState() == kStateSwoops) ChooseAttack();
            break;
        case kStateChase:
            if (m_pathMotion && m_pathMotion->m_follower) {
                // On a path the velocity is zero, so the facing comes from the distance moved
                // since the last update.
                if (GetPosition().x > m_lastPosition.x) FaceRight();
                else if (GetPosition().x < m_lastPosition.x) FaceLeft();
                break;
            }
            {
                qzVec3 target;
                NearestPlayerPosition(target);
                UpdateLatch(target);
                // Speed builds up over two seconds and clones fly at 1.3 times the base. After one
                // second the factor is 0.5 times 1.3, or 0.65, giving 1.56 sideways.
                const float ramp = std::min(t / bg::kChaseRamp, 1.0f) * bg::kCloneChase;
                m_velocity = qzVec3(m_latchedDirection.x * bg::kChase.x * ramp, m_latchedDirection.y * bg::kChase.y * ramp, 0.0f);
            }
            break;
        case kStateRepelled:
            if (t < 0.25f) {
                const float p = t / 0.25f;
                m_velocity = qzVec3(m_pushVector.x - p, m_pushVector.y - p, m_pushVector.z - p);
            } else {
                m_velocity = qzVec3();
            }
            Flicker(bg::kFastFlicker);
            // The three sequences run in turn: phaseIntro, then phaseIdle until 1.5 seconds have
            // passed, then phaseOutro. The attack stays off until the last has ended and the chase
            // resumes.
            if (Playing("phaseIntro") && AnimEnded()) Play("phaseIdle", -1);
            if (t > 1.5f && Playing("phaseIdle")) Play("phaseOutro", 1);
            if (Playing("phaseOutro") && AnimEnded()) {
                RequestState(kStateChase);
                if (m_pAnim) m_pAnim->SetVisible(true);
                m_combat.SetAttackActive(true);
            }
            break;
        case kStateHighDrift:
            UpdateFloat();
            if (t > m_hoverTime) RequestState(kStateDecide);
            break;
        case kStateRise:
            if (t > 0.25f) StepWobble();
            UpdateFloat();
            if (t > 1.5f) RequestState(kStateSwoops);
            break;
        case kStateSwoops: {
            // Read before UpdateFloat, which replans a finished leg and would hide that it ended.
            // The second test catches a leg that ends in this very step. With the shrinking legs,
            // 6.5 seconds falls within the seventh, so the swoops end near 6.72.
            const bool legDone = m_floatXTween.IsDone();
            UpdateFloat();
            if (t > bg::kSwoopTime && (legDone || m_floatXTween.IsDone())) RequestState(kStateDecide);
            break;
        }
        case kStateHaunt: {
            qzVec3 target;
            NearestPlayerPosition(target);
            // Aims 6.4 above the player, so the boss stays overhead while its ghosts circle it.
            target.y += bg::kHauntHeight;
            UpdateLatch(target);
            const float ramp = std::min(t / bg::kChaseRamp, 1.0f);
            m_velocity = qzVec3(m_latchedDirection.x * bg::kChase.x * ramp, m_latchedDirection.y * bg::kChase.y * ramp, 0.0f);
            if (t > bg::kHauntTime || GhostCount() == 0) RequestState(kStateDecide);
            break;
        }
        case kStateSplitStart:
            Flicker(bg::kFlicker);
            if (Playing("phaseIntro") && AnimEnded()) Play("phaseIdle", -1);
            // Follows Flicker, so the sprite stays hidden for the remaining time before the split
            // moves it.
            if (t >= 0.75f) PhaseOut();
            if (t > 1.1f) RequestState(kStateSplit);
            break;
        case kStateSplit:
            Flicker(bg::kFlicker);
            if (Playing("phaseIntro") && AnimEnded()) Play("phaseIdle", -1);
            if (t > 1.0f) {
                if (m_pAnim) m_pAnim->SetVisible(true);
                m_combat.SetAttackActive(true);
                // Original and clones reappear together after the same second; from then on the
                // clones chase and the original follows at its own pace.
                RequestState(m_isClone ? kStateChase : kStateHauntWithClones);
            }
            break;
        case kStateHauntWithClones: {
            FaceNearestPlayer(0.0f);
            for (qzEntityRef& slot : m_clones) {
                BigGhost* clone = static_cast<BigGhost*>(slot.Get());
                // A hit on the original sends its clones into defeat. Clones beaten one by one are
                // dropped from the slots, and either way the count reaches zero and the attack
                // ends.
                if (clone && (m_wasHit || clone->GetState() == kStateCloneDefeat)) {
                    clone->RequestState(kStateCloneDefeat);
                    qzEntityRef::Set(&slot, nullptr);
                } else if (clone && clone->IsDead()) {
                    qzEntityRef::Set(&slot, nullptr);
                }
            }
            if (t > 1.0f) {
                const qzVec3 d = NearestDirection();
                // Half the chase speed, along the plain direction to the player instead of one of
                // the eight latched ones.
                m_velocity = qzVec3(d.x * bg::kChase.x * 0.5f, d.y * bg::kChase.y * 0.5f, 0.0f);
            }
            if (m_wasHit || CloneCount() == 0) RequestState(kStateDecide);
            break;
        }
        case kStateDashOut:
            Flicker(bg::kFlicker);
            if (Playing("phaseIntro") && AnimEnded()) Play("phaseIdle", -1);
            if (t >= 0.3f) {
                if (m_pAnim) m_pAnim->SetVisible(false);
                m_combat.SetAttackActive(false);
            }
            if (t > 0.5f) RequestState(kStateDashReappear);
            break;
        case kStateDashReappear:
            Flicker(bg::kFlicker);
            if (Playing("phaseIntro") && AnimEnded()) Play("phaseIdle", -1);
            if (t >= 0.7f) {
                // Shown and able to hurt for the last tenth of a second, which marks the place
                // from which the dash starts.
                if (m_pAnim) m_pAnim->SetVisible(true);
                m_combat.SetAttackActive(true);
            }
            // Dashes are counted as they begin. With three, the third leaves zero, and the ghost
            // fades out and reappears once more before it goes back to hovering.
            if (t > 0.8f) RequestState(m_dashesLeft < 1 ? kStateDecide : kStateDash);
            break;
        case kStateDash:
            m_velocity = m_latchedDirection * bg::kDashSpeed;
            if (t > 1.0f || m_wasHit) RequestState(kStateDashEnd);
            break;
        case kStateDormant: UpdateDormant(); break;
        case kStateLock:
            // Waits for a step in which time passes, so a stopped clock does not take control from
            // the players.
            if (m_frameDt > 0.0f) {
                PlayerUtil::SetAllPlayersInputEnabled(false);
                if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
                m_cullMode = 0;
                RequestState(kStateRing);
            }
            break;
        case kStateRing: UpdateRing(t); break;
        case kStateFadeIn:
            Flicker(bg::kFlicker);
            if (t > 1.0f) {
                // The walls already stand from kStateLock, so this call closes the doors and
                // leaves them as they are.
                if (m_playerOnLadder) {
                    m_sound.Play(0, bg::kSoundDoors);
                    m_sound.Play(0, bg::kSoundDoorsShut);
                    LockArena(true, true);
                }
                if (m_env->m_camera) m_env->m_camera->AddShake(9.0f, 1.0f);
                RequestState(kStateReveal);
            }
            break;
        case kStateReveal:
            StepWobble();
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 2.4f) {
                if (m_pAnim) m_pAnim->m_localOffset = m_animBase;
                RequestState(kStateFightStart);
            }
            break;
        case kStateCloneDefeat: UpdateCloneDefeat(t); break;
        case kStateDefeat: {
            m_velocity = qzVec3();
            // Real time: the death flash slows the stage's clock.
            const float scale = static_cast<tqEnv*>(m_env)->m_timeScale;
            // A step of 0.004 at a time scale of 0.25 counts as 0.016, so the way home takes three
            // real seconds. A scale of zero falls back to the plain step.
            m_returnTween.Advance(scale > 0.0f ? m_frameDt / scale : m_frameDt);
            // The float start and target are reused for the way home. That works because no state
            // from the defeat on calls UpdateFloat.
            SetPosition(m_floatStart + (m_floatTarget - m_floatStart) * m_returnTween.m_value);
            StepWobble();
            if (HasDeathDelayElapsed(-1)) RequestState(kStateCelebrate);
            break;
        }
        case kStateCelebrate: {
            PlayerUtil::StartAllPlayersCelebrate(false);
            // After two seconds the background takes one palette every 0.4 seconds, the first at
            // once because the timer starts at zero. The step advances even if a layer or palette
            // is missing, so the sequence still comes to its end.
            if (t > 2.0f && m_bgPaletteStep < kBgPaletteSteps) {
                m_bgPaletteTimer -= m_frameDt;
                if (m_bgPaletteTimer <= 0.0f) {
                    m_bgPaletteTimer = 0.4f;
                    qzLayerManager* layers = m_env->m_layerManager;
                    const int32_t bg = StageLayer::Find(m_env, "BG", nullptr);
                    PaletteManager* palettes = PaletteManager::GetIfExists();
                    if (layers && bg != StageLayer::kNoLayer && palettes) {
                        layers->SetLayerPalette(bg, palettes->GetPalette(kFirstBgPalette + m_bgPaletteStep, true));
                    }
                    ++m_bgPaletteStep;
                }
            }
            if (t > 10.6f && PlayerUtil::AreAllPlayersVictoryDone(0.0f)) RequestState(kStateCloseScreen);
            break;
        }
        case kStateCloseScreen:
            if (m_transitions[0]) {
                m_transitions[0]->Update(m_frameDt);
                if (m_transitions[0]->IsDone()) {
                    delete m_transitions[0];
                    m_transitions[0] = nullptr;
                    m_transitionIndex = 1;
                    // The second transition takes its first step in the update that ends the
                    // first, so no update passes without one of them advancing.
                    if (m_transitions[1]) m_transitions[1]->Update(m_frameDt);
                    RequestState(kStateHandOver);
                }
            }
            break;
        case kStateHandOver:
            // Repeats the placement for a fifth of a second so the heroes stay at their spot
            // before the progress bit is written.
            if (t <= 0.2f) {
                GatherHeroes();
            } else if (!(PlayerSave::ActiveSlot().uProgressFlags & kProgressBit)) {
                PlayerUtil::SetAllPlayersFlagF52(0);
                SaveManager::Get()->GetActiveRecord().uProgressFlags |= kProgressBit;
            }
            if (m_transitions[1]) m_transitions[1]->Update(m_frameDt);
            if (!m_transitions[1] || m_transitions[1]->IsDone()) {
                delete m_transitions[1];
                m_transitions[1] = nullptr;
                bg::SetBossBar(static_cast<tqEnv*>(m_env), nullptr);
                // A town character takes the gathered heroes over; without one they would stand without input.
                if (!FindTownCharacter()) PlayerUtil::SetAllPlayersInputEnabled(true);
                m_flags |= kEntityFlag_Dead;
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
    m_lastPosition = GetPosition();
    // Cleared last, so a hit taken between two updates is seen by whichever state runs next and
    // then forgotten.
    m_wasHit = false;
}

// ---- Arena, introduction and defeat ----

void BigGhost::SetLadders(uint32_t category) {
    // A category of zero takes the ladder out of collision; EnterHandOver gives kLadderCategory
    // back.
    const int32_t slot = StageLayer::FindCollision(m_env, "ladder", m_spawnPoint);
    StageLayer::SetCollisionFilter(m_env, slot, category, 0);
}

void BigGhost::LockArena(bool closeDoors, bool keepWalls) {
    // closeDoors shows the doors and removes the ladder from sight and collision. keepWalls stops
    // before the wall setup, for when an earlier call has already done it.
    if (closeDoors) {
        StageLayer::SetVisible(m_env, StageLayer::Find(m_env, "ghostDoors", m_spawnPoint), true);
        StageLayer::SetVisible(m_env, StageLayer::Find(m_env, "LADDER", m_spawnPoint), false);
        SetLadders(0);
    }
    if (keepWalls) return;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // The walls stand at the camera's override bounds: they are the hall's from here on.
    if (qzGameCamera* camera = m_env->m_camera) camera->SetOverrideBounds(m_arena);
    env->SetScreenEdgeWalls(bg::kWallLeft);
    env->SetScreenEdgeWalls(bg::kWallRight);
    env->SetScreenEdgeWalls(0.0f, 0.0f, 0.0f, 1.6f, bg::kWallBottom, 0);
    qzLevel* level = m_env->GetLevel();
    // The fixture pointer guards against a second ledge when the arena is locked again. With the
    // left edge at 0 and the top at 20, the box spans x 6.4 to 8 and y 15.2 to 20.
    if (m_hasUpperPartner && level && !m_ledgeFixture) {
        const float left = m_arena.GetMin().x, top = m_arena.GetMax().y;
        qzBox ledge;
        ledge.FromCorners(qzVec3(left + 6.4f, top - 4.8f, -1.0f), qzVec3(left + 8.0f, top, 1.0f));
        level->AddBoxBody(0, &m_ledgeFixture, ledge);
    }
}

void BigGhost::UpdateDormant() {
    const SaveSlotRecord& save = PlayerSave::ActiveSlot();
    // Stays asleep until the save reports all ghosts found, and again once the hunt is complete. A
    // fight begun before, or mode 3, goes straight to the reveal.
    if (save.GhostHuntComplete() || !save.AllGhostsFound()) return;
    const bool skip = (m_spawnPoint && m_spawnPoint->m_objectValues[0] >= 1.0f) || static_cast<tqEnv*>(m_env)->m_mode == 3;
    if (!skip) {
        RequestState(kStateLock);
        return;
    }
    // Two frames in the state first.
    if (m_stateMachine.m_framesInState >= 2) {
        m_introSkipped = true;
        RequestState(kStateReveal);
    }
}

void BigGhost::UpdateRing(float t) {
    FaceNearestPlayer(0.0f);
    if (m_stateMachine.HasStateTimeCrossed(1.0f)) m_sound.Play(0, bg::kSoundRing);
    m_ringTimer -= m_frameDt;
    // Adds a ghost every 0.2 seconds for the first 3.5 seconds, so the last ones have time to
    // glide in before the fade at 4.
    if (m_ringTimer <= 0.0f && t < 3.5f) {
        m_ringTimer = 0.2f;
        // Stays 1 for two seconds and then falls by half a unit per second: at 3 seconds it is
        // 0.5, which makes the ghost's delay 0.15 instead of 0.1.
        const float k = t > 2.0f ? 1.0f - (t - 2.0f) * 0.5f : 1.0f;
        const float a = float(m_ringCount) / 5.0f * float(M_PI);
        const qzVec3 d = qzVec3(std::sin(a), std::cos(a), 0.0f) * bg::kRingRadius;
        auto* ghost = new GhostEncroacher(static_cast<tqEnv*>(m_env), nullptr, GetPosition());
        ghost->SetPosition(GetPosition() + d * bg::kRingFar);
        ghost->m_glideStart = GetPosition() + d * bg::kRingFar;
        ghost->m_glideEnd = GetPosition() + d;
        ghost->m_cullMode = 0;
        ghost->m_orbitCentre = GetPosition();
        ghost->m_expanding = true;
        ghost->m_delay = 0.2f - k * 0.1f;
        ghost->RequestState(GhostEncroacher::kStateHold);
        // Added straight to the scene and not through TrackGhost, so these ghosts take no slots
        // and ForgetGhosts does not reach them.
        qzEntity::AddChild(m_env->GetRootEntity(), ghost);
        ++m_ringCount;
    }
    // Brings the players to the middle and gives up steering them on arrival. The time limit below
    // also clears the forced input, so a player who cannot get there does not hold up the
    // introduction.
    if (PlayerUtil::WalkAllPlayersToXUnlessOnLadder(m_arenaCentre.x)) {
        PlayerUtil::ClearAllPlayersForcedInput();
        if (!m_playerOnLadder) PlayerUtil::TurnAllPlayersToward(this);
    }
    if (t > 4.0f) {
        PlayerUtil::ClearAllPlayersForcedInput();
        RequestState(kStateFadeIn);
    }
}

void BigGhost::UpdateCloneDefeat(float t) {
    m_velocity = qzVec3();
    if (m_pAnim) m_pAnim->m_localOffset.x = m_animBase.x + qzRandomRange(-0.2f, 0.2f);
    // After 0.8 seconds of shaking, four effects appear around the clone. The dead test keeps a
    // further update from spawning them again before the clone is removed.
    if (t > 0.8f && !IsDead()) {
        const qzVec3 corners[4] = {qzVec3(-1.0f, -1.0f, 0.0f), qzVec3(1.0f, -1.0f, 0.0f), qzVec3(-1.0f, 1.0f, 0.0f),
                                   qzVec3(1.0f, 1.0f, 0.0f)};
        for (const qzVec3& corner : corners) {
            qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition() + corner, 0));
        }
        m_flags |= kEntityFlag_Dead;
    }
}

void BigGhost::EnterDefeat() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    SetWobble();
    StartHurtFlash(-1, 10000.0f);
    m_floatStart = GetPosition();
    m_floatTarget = m_homePosition;
    Play("death", -1, 6.0f);
    // Read elsewhere: GetHitResponse ignores later hits, OnKilled does not count a second defeat,
    // and the clones start their own defeat on their next update.
    m_defeated = true;
    m_combat.ClearAttackMask();
    m_returnTween.m_start = 0.0f;
    m_returnTween.m_change = 1.0f;
    m_returnTween.Init(bg::kQuadInOut, bg::kReturnTime);
    env->m_bossDefeated = 1;
    m_deathFlash.Start(true);
    m_sound.Play(0, bg::kSoundDefeat);
    for (qzEntityRef& slot : m_skulls) {
        if (auto* skull = static_cast<SkullFloater*>(slot.Get())) skull->RequestState(SkullFloater::kStateVanish);
    }
}

void BigGhost::EnterCelebrate() {
    m_sound.Play(0, bg::kSoundLifted);
    const qzVec3 at = GetPosition();
    AddComponent(new SparkleComponent(10, m_env, at.x, at.y, at.z, 2.0f, 2.0f, 0.0f, -1.0f), true);
    if (m_pAnim) m_pAnim->SetVisible(false);
    m_deathFlash.Start(false);
    StageLayer::SetVisible(m_env, StageLayer::Find(m_env, "LADDER", m_spawnPoint), false);
    for (const char* name : bg::kLiftedLayers) StageLayer::SetPaletteSwap(m_env, StageLayer::Find(m_env, name, nullptr), 1);
    m_bgPaletteTimer = 0.0f;
    m_bgPaletteStep = 0;
}

qzEntity* BigGhost::FindTownCharacter() const {
    qzEntity* npc = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // ForEach visits all the root's children, so the null test keeps the first living one
        // found.
        if (!npc && !child->IsDead() && child->m_objectType == OBJECTTYPE_NPC) npc = child;
    });
    return npc;
}

void BigGhost::GatherHeroes() {
    const qzEntity* npc = FindTownCharacter();
    // Places the heroes 3.2 to the left of the town character, whom they face once EnterHandOver
    // turns them right. Without one, the boss's own position serves.
    const qzVec3 at = (npc ? npc->GetPosition() : GetPosition()) + qzVec3(-3.2f, 1.4f, 0.0f);
    PlayerUtil::TeleportAllPlayers(at, 1.5f, 0);
}

void BigGhost::EnterHandOver() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    env->m_bossDefeated = 0;
    m_cullMode = 0;
    uint32_t orbs = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        // Removes at most eight leftover orbs; any beyond that stay in the scene.
        if (orbs >= 8 || child->m_objectType != OBJECTTYPE_GHOST_ORB) return;
        ++orbs;
        child->m_flags |= kEntityFlag_Dead;
    });
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(kTownMusic);
    }
    PlayerUtil::SetAllPlayersInputEnabled(false);
    PlayerUtil::SetAllPlayersIdle();
    GatherHeroes();
    PlayerUtil::SetAllPlayersStateFlag9();
    PlayerUtil::SetAllPlayersFlagF52(1);
    PlayerUtil::SetAllPlayersVisible(true);
    PlayerUtil::FaceAllPlayersRight();
    PlayerUtil::UpdateAllPlayers(0.0f);
    // Lifts the three walls raised by LockArena, so the players can leave the room.
    env->ClearScreenEdgeWalls(bg::kWallLeft | bg::kWallRight | bg::kWallBottom);
    SaveManager::Get()->GetActiveRecord().uGhostRoomsCleared |= kClearedBit;
    if (m_ledgeFixture) {
        // The ledge stays in the level, but without category or mask bits it no longer collides
        // with anything.
        qzFixtureRemoveCategoryBits(m_ledgeFixture, 0xFFFFFFFFu);
        qzFixtureRemoveMaskBits(m_ledgeFixture, 0xFFFFFFFFu);
    }
    // Reverses the closing done by LockArena: doors hidden, ladder shown and its collision
    // restored.
    StageLayer::SetVisible(m_env, StageLayer::Find(m_env, "ghostDoors", m_spawnPoint), false);
    StageLayer::SetVisible(m_env, StageLayer::Find(m_env, "LADDER", m_spawnPoint), true);
    SetLadders(bg::kLadderCategory);
}
