/*
 * Runs an enemy that may leap into the room, paces around the nearest player, and attacks with
 * jumps, an air swing, a downward strike or a glowing dash. The constructor reads its setup from
 * the spawn point; after that a state machine drives it: entering a state sets animation, velocity
 * and gravity, the per-frame update picks the next state, and leaving a state undoes what it
 * changed. Ready is the hub that jumps, hops and walks come back to. Drift sign, wall flag, dodge
 * memory and dash countdown pass from one state to the next, so a change in one state can alter
 * what a later one does.
 */
#include "enemies/GuardEnemy.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <box2d/box2d.h>

#include "combat/AfterImage.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "enemies/EnemyBody.h"
#include "enemies/EnemyTiles.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/BubbleEmitter.h"
#include "objects/WaterDetector.h"
#include "objects/WaveSpawn.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
const qzVec3 kBodyHalf(0.78f, 1.4f, 1.0f);
constexpr float kGravityScale = 3.0f;
constexpr uint32_t kGuardEnemyPriority = 5;
constexpr float kFriction = 1.0f;
constexpr uint32_t kBodyCategory = 16;
// The y offset is minus the body's half height, so the animation's origin sits at the bottom of
// the collision box. If kBodyHalf.y changes, this has to follow.
const qzVec3 kSpriteOffset(0.0f, -1.4f, 2.0f);
constexpr float kWaitDepth = -0.5f;
constexpr uint32_t kGuardFlags = 0x103;
constexpr uint32_t kHuntBits = 0x1f;
constexpr int32_t kMuseumClearValue = 3;
constexpr float kEnterOffset = 9.6f, kEnterSpread = 2.0f, kEnterAboveView = 3.2f;
constexpr float kLaunchExtra = 10.0f;
constexpr float kLandReach = 1.6f;
constexpr float kLandCooldown = 0.25f;
constexpr float kFallVelocity = -1.0f;
constexpr float kFallLimit = -34.0f, kWaterFallLimit = -10.0f;
// The first three are upward take-off speeds. The last is the acceleration that replaces the
// normal gravity for a short jump only; OnStateExit puts the normal one back.
constexpr float kShortJump = 20.8f, kWallJump = 32.0f, kHighJump = 42.0f, kShortJumpGravity = -76.8f;
constexpr float kDriftSpeed = 15.0f;
constexpr float kCeilingSpeed = 19.0f;
constexpr float kWaterKickTime = 0.1f, kWaterKick = 26.0f;
constexpr float kJumpToFall = -10.0f;
constexpr float kJumpLandTime = 0.15f;
constexpr float kStrikeReach = 3.8f;
constexpr float kStrikeAbove = 4.0f, kStrikeOver = 1.6f;
constexpr float kDodgeRange = 4.0f;
constexpr float kHurtAirTime = 2.0f / 3.0f;
constexpr float kHopUp = 22.0f, kHopUpBlocked = 36.0f;
constexpr float kHopSpeed = 14.0f, kHopSpeedBlocked = 5.0f;
constexpr float kHopProbe = 0.2f;
constexpr uint32_t kHopStopCategory = 0x40;
constexpr float kHopAgainRange = 3.2f, kHopCooldown = 0.4f;
constexpr float kCameraFar = 14.4f;
constexpr float kRiseTime = 0.5f, kRiseHeight = 1.6f;
constexpr uint32_t kSlideCurve = 17;
constexpr float kStrikeSpeed = -34.0f, kStrikeShake = 7.0f, kStrikeShakeTime = 0.5f;
constexpr float kStrikeFanDrop = 2.2f, kStrikeFanMinVy = 19.0f, kStrikeFanMaxVy = 21.0f;
constexpr uint8_t kStrikeFanCount = 4;
constexpr float kStrikeHoldTime = 0.5f;
constexpr float kSlideTime = 0.7f, kArmorySlideTime = 2.25f, kSlideBack = 1.2f;
constexpr float kGlowScale = 1.1f;
constexpr float kDashPush = 64.0f, kDashPushTime = 0.5f;
constexpr float kDashTrailStop = 0.4f, kDashTrailRunIn = 2.0f / 15.0f;
constexpr float kSparkleTime = 0.5f, kSparklePeriod = 1.0f / 30.0f;
constexpr float kDashSwingReach = 1.9f, kDashTime = 0.7f;
constexpr float kDashRangeX = 14.4f, kDashRangeY = 4.8f;
constexpr float kCelebrateBase = 0.25f, kCelebrateSpread = 1.0f, kCelebrateTime = 2.0f;
constexpr float kCelebrateDeadZone = 0.8f;
constexpr float kReadyAfterBackOff = 0.25f, kReadyTime = 0.7f;
constexpr float kShortJumpRange = 10.4f, kHighJumpTime = 0.8f, kHighJumpRange = 12.8f;
constexpr float kDecideTime = 0.5f, kBackOffRange = 8.8f, kEdgeRange = 16.0f;
constexpr float kArmoryDashWalk = 3.0f;
constexpr float kBackOffProbeTime = 0.1f, kBackOffHopTime = 1.0f, kBackOffHopRange = 12.4f;
constexpr float kProbeDepth = 0.3f;
constexpr float kHitThrowX = 14.0f, kHitThrowY = 28.0f, kKillScale = 1.15f;
constexpr int32_t kKindStrong = 2;
constexpr uint32_t kHitFlagFixedOne = 0x40000;
constexpr uint32_t kResponseNone = 0, kResponseBlocked = 2;
constexpr float kDeathTime = 2.5f, kDeathScreenMargin = 3.2f;
constexpr uint8_t kDeathBubbles = 6;
constexpr int32_t kDeathDebris = 33;
constexpr float kDeathDebrisX = 4.0f, kDeathDebrisY = 34.0f, kDeathDebrisDepth = -1.0f;
constexpr float kLandedCooldown = 1.0f;

bool IsState(int32_t state) { return qzWorldManager::s_currentState == state; }
bool IsArmoryCinema() { return IsState(GAMESTATE_CINEMA_ENDING_ARMORY); }

// Without a session this gives 0, which counts as below kMuseumClearValue and as a trap that has
// not been sprung.
int32_t MuseumValue() {
    const SessionManager* session = SessionManager::GetIfExists();
    return session ? session->m_museumValue : 0;
}

Player* FirstActivePlayer() { return PlayerUtil::GetPlayerActiveCount() > 0 ? PlayerUtil::GetPlayerActive(0) : nullptr; }

// False both when there is no active player and when that player's input is off. Callers that must
// tell the two apart, as Decide does, check the player count as well.
bool FirstActivePlayerHasInput() {
    const Player* player = FirstActivePlayer();
    return player && player->InputOn();
}
}  // namespace

// An index outside 0 to 2 falls back to row 0, so a bad variant number never reads past the table.
const GuardEnemy::Variant& GuardEnemy::VariantRow(int32_t variant) {
    return kVariants[variant >= 0 && variant < 3 ? variant : 0];
}

// True when this guard should not appear in the hall. A finished hunt hides it whatever the spawn
// point says; then come the mark left by an earlier defeat and the appearOn rule. Without a spawn
// point or an appearOn property it appears.
bool GuardEnemy::IsHiddenInMuseum(const qzSpawnPoint* spawnPoint) {
    const SaveSlotRecord& save = PlayerSave::ActiveSlot();
    // One player type has its own test; the others need all five low bits set. A value of 0x0f
    // leaves the guard in place, 0x1f or 0x3f removes it.
    const bool huntDone = save.uPlayerType == PLAYERTYPE_PLAGUE ? save.AllGhostsFound()
                                                                    : (save.uGhostRoomsCleared & kHuntBits) == kHuntBits;
    if (huntDone) return true;
    if (!spawnPoint) return false;
    if (spawnPoint->m_objectValues[1] == kDefeatedMarker) return true;
    const char* appearOn = spawnPoint->GetProperty("appearOn");
    if (!appearOn) return false;
    // The two rules split at the same value: at 2 a "museumClear" guard is hidden and a
    // "museumHauntedNoBigGhost" guard is shown, and at 3 it is the other way round.
    if (std::strcmp(appearOn, "museumClear") == 0) return MuseumValue() < kMuseumClearValue;
    if (std::strcmp(appearOn, "museumHauntedNoBigGhost") == 0) return MuseumValue() >= kMuseumClearValue;
    return false;
}

GuardEnemy::GuardEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                       int32_t variant)
    : Enemy("GuardEnemy", env, spawnPoint, position, scale), m_variant(variant) {
    // The random part spreads the first check over 0.25 to 1.25 seconds, so guards standing
    // together don't all start celebrating in the same frame.
    m_celebrateTimer = kCelebrateBase + qzRandomFloat(kCelebrateSpread);
    m_slideTween.m_change = 1.0f;  // the slides run from 0 to 1
    m_slideTween.Init(qzTween::kLinear, 1.0f);
    // Kept for the end of an entrance: the leap turns the guard along its flight, and
    // UpdateEntrance uses this value to restore the facing it was placed with.
    m_spawnScaleX = scale.x;
    if (IsState(GAMESTATE_HALL_OF_CHAMPS)) {
        m_cullMode = 2;
        // The guard is only marked dead here and construction carries on, so the body and
        // animation exist for whatever still touches it. UpdateEntrance checks the flag so that a
        // hidden guard can't start its entrance.
        if (IsHiddenInMuseum(spawnPoint)) m_flags |= kEntityFlag_Dead;
    }
    // The spawn point's "type" overrides the variant passed in, and an unknown word leaves it
    // alone. This has to come before VariantRow, because palette, abilities, dash countdown and
    // health are all read from that row.
    if (const char* type = spawnPoint ? spawnPoint->GetProperty("type") : nullptr) {
        if (std::strcmp(type, "normal") == 0) m_variant = 0;
        else if (std::strcmp(type, "red") == 0) m_variant = 1;
        else if (std::strcmp(type, "gold") == 0) m_variant = 2;
    }
    m_walkSpeed = IsArmoryCinema() ? kArmoryWalkSpeed : kWalkSpeed;
    const Variant& row = VariantRow(m_variant);
    m_palette = row.palette;
    m_abilities = row.abilities;
    m_dashCountdown = row.dashCountdown;
    m_stateMachine.RequestState(kStateReady);

    AddWorldAnim(kBank, kSpriteOffset.z);
    m_pAnim->m_localOffset = kSpriteOffset;
    m_pAnim->Play("idle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }
    // Only a guard that can dash gets an after-image; for the others the pointer stays null, which
    // is why each later use tests it.
    if (m_abilities & kAbilityDash) {
        m_pAfterImage = new AfterImage(m_pAnim, kBank, "jumpAttackRise");
        m_pAfterImage->Enable(false);
        AddComponent(m_pAfterImage, true);
    }

    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kBodyHalf, this, kGravityScale,
                                        kGuardEnemyPriority, false);
    body->m_primaryFriction = kFriction;
    if (body->m_primaryShape.IsValid()) body->m_primaryShape.Get()->SetFriction(kFriction);
    body->SetFilter(kBodyCategory, kEnemyBodyMask);
    body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    body->m_pushing = 1;
    m_pBody = body;
    AttachPhysics(body);
    m_combat.Init(env, m_pAnim, row.health, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    // The combat core is a member, not a heap object, so it is added with false, as the silhouette
    // is further down; the objects made with new are added with true.
    AddComponent(&m_combat, false);
    m_pWater = new WaterDetector(body, env, false, this, kBodyHalf, true);
    AddComponent(m_pWater, true);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_enemyFlags = kGuardFlags;

    if (spawnPoint) {
        const char* enter = spawnPoint->GetProperty("enter");
        const bool enterOnce = spawnPoint->GetProperty("enterOnce") != nullptr;
        if (enter) {
            if (const char* range = spawnPoint->GetProperty("enterXRange")) {
                // The property is given in tiles and stored in world units. If it is missing or
                // isn't a number the range stays or becomes 0, which UpdateEntrance takes as no
                // distance condition.
                m_enterRange = float(std::atof(range)) * kTileSize;
            }
        }
        // For "lowhealth" and "player" only the presence of the property counts, not its text. The
        // health has to be set after m_combat.Init, which is handed the variant's own health.
        if (spawnPoint->GetProperty("lowhealth")) m_combat.m_health = 1.0f;
        if (spawnPoint->GetProperty("player")) m_combat.SetDefenseMask(1);
        m_dialogue = spawnPoint->GetProperty("dialogue");
        // With "enterOnce", a guard whose spawn point already carries the entered mark skips the
        // entrance and simply stands in its place.
        if (enter && !(enterOnce && spawnPoint->m_objectValues[1] == kEnteredMarker)) {
            m_cullMode = 2;
            const qzVec3 t = body->GetPosition();
            // The place where the guard was put becomes the landing point, and only the start is
            // moved away from it. For a target of (50, 10), "right" starts at (59.6, 19.6) and
            // "left" at (40.4, 19.6), while "bottom" starts at y 0.4 with x between 48 and 52.
            m_entranceTarget = qzVec3(t.x, t.y, position.z);
            qzVec3 start = m_entranceTarget;
            bool moves = true;
            if (std::strcmp(enter, "right") == 0) {
                start += qzVec3(kEnterOffset, kEnterOffset, 0.0f);
            } else if (std::strcmp(enter, "left") == 0) {
                start += qzVec3(-kEnterOffset, kEnterOffset, 0.0f);
            } else if (std::strcmp(enter, "bottom") == 0) {
                start += qzVec3(qzRandomRange(-kEnterSpread, kEnterSpread), -kEnterOffset, 0.0f);
            } else if (std::strcmp(enter, "top") == 0) {
                const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : qzBox();
                start.x += qzRandomRange(-kEnterSpread, kEnterSpread);
                // Measured from the top of the current view, not from the target, so the start
                // lies out of sight however low the target is. A view centred at y 20 with a half
                // height of 9 gives 32.2.
                start.y = view.m_centre.y + view.m_halfExtents.y + kEnterAboveView;
            } else {
                // An unknown "enter" word means no entrance: the guard stays where it was placed
                // and keeps the ready state requested earlier.
                moves = false;
            }
            if (moves) {
                // Body and entity are moved together, so neither is left at the old place.
                body->SetPosition(start);
                SetPosition(start);
                m_stateMachine.RequestState(kStateWaitToEnter);
            }
        }
    }
    if (scale.x < 0.0f && IsFacingRight()) FaceLeft();
    CreateCharacter();
}

// The silhouette is a member, so it has to be taken out of the component list before this object's
// members are destroyed.
GuardEnemy::~GuardEnemy() { RemoveComponent(&m_silhouette); }

qzPhysicsCharacter* GuardEnemy::Character() const { return m_pBody->AsCharacter(); }

bool GuardEnemy::IsInWater() const { return m_pWater && m_pWater->IsInWater(); }

// Pass true for the side the guard faces and false for the side behind it. The body wants to know
// whether that side is the left one: facing left and asking about its back gives false, so the
// right side is tested.
bool GuardEnemy::IsWallOnSide(bool facingSide) const {
    const bool left = facingSide ? IsFacingLeft() : !IsFacingLeft();
    return m_pBody->IsTouchingSide(left);
}

// True is taken by the callers as a ledge on that side. As in IsWallOnSide, "ahead" follows the
// facing and is turned into a left or right flag for the probe.
bool GuardEnemy::NoGroundOneUnit(bool ahead) const {
    return ProbeTerrain(kProbeDepth, 0.0f, ahead ? IsFacingLeft() : !IsFacingLeft());
}

bool GuardEnemy::IsDashDue() const { return m_dashCountdown < 0.0f && (m_abilities & kAbilityDash); }

// The range is a box, not a circle: up to 14.4 sideways and 4.8 up or down. A player 14 across and
// 4 up is in range, one 2 across and 5 up is not.
bool GuardEnemy::IsPlayerInDashRange() {
    if (!GetNearestPlayer()) return false;
    qzVec3 d;
    VectorToNearestPlayer(d);
    return std::fabs(d.x) <= kDashRangeX && std::fabs(d.y) <= kDashRangeY;
}

// The unscaled phase is stored because the slide and the dash both add to it every frame; only the
// palette row gets the factor. A phase of 0.5 shows as row 0.55.
void GuardEnemy::SetGlow(float phase) {
    m_glowPhase = phase;
    m_pAnim->m_sprite.m_paletteRow = phase * kGlowScale;
}

void GuardEnemy::OnFirstUpdate() {
    // The wave spawn that built it stands in its waiting state while its enemy lives: a guard of a wave leaps in.
    const bool waiting = m_pTracker && m_pTracker->m_stateMachine.GetState() == WaveSpawn::kState_Waiting;
    m_stateMachine.RequestState(waiting ? kStateHighJump : kStateReady);
}

// Downward speeds smaller than 1 don't count as falling. Drift is cleared, so a guard that walks
// off a ledge drops straight, whereas JumpUpdate requests the fall itself and keeps the jump's
// drift. The return value tells whether a fall was requested.
bool GuardEnemy::CheckFall(int32_t next) {
    if (Character()->m_velocity.y > kFallVelocity) return false;
    m_driftSign = 0.0f;
    RequestState(next);
    return true;
}

// Tries to turn a jump or a fall into an attack. m_mayStrike is set at take-off and cleared by the
// attack states, so one jump yields at most one attack. The close swing is tried first, the rise
// and downward strike after it.
bool GuardEnemy::CheckJumpAttack() {
    if (!m_mayStrike || !GetNearestPlayer()) return false;
    qzVec3 player;
    NearestPlayerPosition(player);
    const qzVec3 d = m_pBody->GetPosition() - player;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) <= kStrikeReach && IsFacingNearestPlayer()) {
        RequestState(kStateAirSwing);
        return true;
    }
    // A high jump turns into a fall on its way down, so the previous state is checked too;
    // otherwise the downward strike would be lost as soon as the fall began.
    const bool high = GetState() == kStateHighJump || m_stateMachine.GetPreviousState() == kStateHighJump;
    if ((m_abilities & kAbilityHighJump) && high) {
        qzVec3 v;
        VectorToNearestPlayer(v);
        if (v.y >= kStrikeAbove && std::fabs(v.x) <= kStrikeOver) {
            RequestState(kStateRiseToStrike);
            return true;
        }
    }
    return false;
}

// The high jump wins when the variant has both. With neither ability nothing is requested, so a
// walking guard walks on and MoveChoice rolls again on the next update.
void GuardEnemy::StartJump() {
    if (m_abilities & kAbilityHighJump) RequestState(kStateHighJump);
    else if (m_abilities & kAbilityShortJump) RequestState(kStateShortJump);
}

// Returns true when a hop was requested, so that callers skip their other choices. The cooldown is
// set after landing, after a hop and after hitting a player; until it runs out the guard lets the
// player stay close.
bool GuardEnemy::CheckDodge() {
    if (m_dodgeCooldown > 0.0f || !IsNearestPlayerInRangeX(kDodgeRange, false)) return false;
    RequestState(kStateHopBack);
    return true;
}

// Looks at the players only when the timer runs out, then rolls a new wait of 0.25 to 1.25 seconds
// if someone is alive. The timer advances only in states that call this, and it isn't rolled again
// when a celebration starts.
bool GuardEnemy::CheckCelebrate() {
    m_celebrateTimer -= m_frameDt;
    if (m_celebrateTimer > 0.0f) return false;
    if (PlayerUtil::AreAllPlayersDead() && !IsArmoryCinema()) {
        RequestState(kStateCelebrate);
        return true;
    }
    m_celebrateTimer = kCelebrateBase + qzRandomFloat(kCelebrateSpread);
    return false;
}

// Only the sign of m_driftSign matters, and zero means no sideways push. Setting it to zero is how
// the other methods stop a jump at a wall or a screen edge.
void GuardEnemy::Drift() {
    if (m_driftSign != 0.0f) Character()->m_extraVelocity.x += m_driftSign > 0.0f ? kDriftSpeed : -kDriftSpeed;
}

// ---- Hits ----

uint32_t GuardEnemy::GetHitResponse(const HitInfo& hit) {
    // A guard with a line gives no response to hits until the dialogue has finished and its voice
    // has stopped, so it can't be knocked out of its speech.
    if (m_dialogue) {
        const DialogueManager& dialogue = DialogueManager::Get();
        if (!dialogue.IsFinished() || dialogue.IsVoicePlaying()) return kResponseNone;
    }
    const int32_t state = GetState();
    // The hop back lets hits pass without a response, while the glowing slide and the dash answer
    // them as blocked.
    if (state == kStateHopBack) return kResponseNone;
    if (state == kStateGlowSlide || state == kStateDash) return kResponseBlocked;
    return Enemy::GetHitResponse(hit);
}

void GuardEnemy::AdjustDamage(HitInfo& hit) {
    // The damage is replaced before the base class adjusts it, so any further scaling starts from
    // 1, whatever the hit carried.
    if (hit.desc.attackKind == kKindStrong && (hit.desc.flags & kHitFlagFixedOne)) hit.desc.damage = 1.0f;
    Enemy::AdjustDamage(hit);
}

// Away from the hit, (14, 28) scaled; the guard turns to face where the hit came from.
void GuardEnemy::ThrowFromHit(const HitInfo& hit, float scale) {
    float sign;
    // There are two ways to find the throw direction. With the flag set, positions decide: a guard
    // at x 10 hit from x 12 flies left at (-14, 28). Otherwise the hit's own direction decides,
    // and a direction with no x part throws left.
    if (hit.desc.flags & kHitFlagPushFromPosition) sign = GetPosition().x <= hit.origin.x ? -1.0f : 1.0f;
    else sign = hit.desc.direction.x > 0.0f ? 1.0f : -1.0f;
    Character()->SetVelocity(sign * kHitThrowX * scale, kHitThrowY * scale, 0.0f);
    if (!IsFacingX(hit.origin.x)) FlipFacing();
}

void GuardEnemy::OnDamaged(HitInfo& hit) {
    // The velocity set here lasts because entering the hurt state leaves it alone; the hurt update
    // then handles the flight and the landing.
    ThrowFromHit(hit, 1.0f);
    RequestState(kStateHurt);
    Enemy::OnDamaged(hit);
}

void GuardEnemy::OnKilled(HitInfo& hit) {
    Enemy::OnKilled(hit);
    // The same throw, 15 percent stronger: 16.1 sideways and 32.2 up. EnterDying doesn't touch the
    // velocity, so the body keeps this motion as it dies.
    ThrowFromHit(hit, kKillScale);
}

void GuardEnemy::OnAttackLanded(CombatCore* victim, uint32_t flags) {
    // For a second after landing a hit the guard doesn't hop away, even with the player right
    // beside it.
    m_dodgeCooldown = kLandedCooldown;
    Enemy::OnAttackLanded(victim, flags);
}

// ---- Death ----

void GuardEnemy::EnterDying() {
    if (!(m_enemyFlags & kFlagNoDeathSound)) PlayCombatSound(&m_sound, kSoundDeath);
    DropLoot(m_lootDirection, false);
    m_combat.ClearAttackMask();
    m_attackWasActive = 0;
    // With an empty category and mask the body collides with nothing, so it drops through the
    // floor. The dying update removes it once it leaves the screen or its time is up.
    m_pBody->SetFilter(0, 0);
    BringToFront();
    m_pAnim->Play("death", -1, 1.0f, true);
    if (IsInWater() && m_pWater->m_pBubbles) m_pWater->m_pBubbles->EmitBubbles(kDeathBubbles);
    // IsHiddenInMuseum reads this mark and keeps a beaten guard from appearing again. It replaces
    // the entered mark, which uses the same slot.
    if (IsState(GAMESTATE_HALL_OF_CHAMPS) && m_spawnPoint) m_spawnPoint->m_objectValues[1] = kDefeatedMarker;
    // The piece flies off behind the guard, to the right when it faces left, and takes the guard's
    // palette so that its colours match the variant.
    const float vx = IsFacingLeft() ? kDeathDebrisX : -kDeathDebrisX;
    auto* piece = new Debris(m_env, qzVec3(vx, kDeathDebrisY, 0.0f), GetPosition(), kDeathDebris, m_pAnim->m_sprite.m_palette);
    if (IsFacingLeft()) piece->FaceLeft();
    piece->SetDepth(kDeathDebrisDepth);
    qzEntity::AddChild(m_env->GetRootEntity(), piece);
}

// ---- States ----

void GuardEnemy::OnStateEnter() {
    // A second clock beside the state machine's own time. Walk sets it back to zero in the middle
    // of a state, which it couldn't do with the state time without upsetting the checks that need
    // the full time.
    m_stateClock = 0.0f;
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateNormal:
            m_pAnim->Play("idle", -1, 1.0f);
            body->m_velocity.x = 0.0f;
            break;
        case kStateDying: EnterDying(); break;
        case kStateWaitToEnter:
            m_pAnim->SetVisible(false);
            // The start point may hang in the air, so speed and gravity are both removed;
            // otherwise the hidden guard would drop away before its cue.
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3());
            m_pAnim->m_localOffset.z = kWaitDepth;
            break;
        case kStateEntranceLeap: {
            m_pAnim->SetVisible(true);
            // Collisions are off so that the leap can pass through walls between the start and the
            // target. UpdateEntrance turns them on again near the landing point.
            body->SetFilter(0, 0);
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            m_pAnim->Play("jumpAttackRise", -1, 1.0f, true);
            // The launch is computed with the same gravity that was just given to the body. If the
            // two differed, the arc would miss the target.
            const qzVec3 v =
                qzPhysicsUtils::ComputeLaunchVelocity(body->GetPosition(), m_entranceTarget, kGravity, kLaunchExtra, true);
            body->SetVelocity(v.x, v.y, 0.0f);
            FaceDirection(v.x);
            break;
        }
        case kStateEntranceDescent: m_pAnim->Play("jumpAttackFall", -1, 1.0f, true); break;
        case kStateFall: m_pAnim->Play("jumpAttackFall", -1, 1.0f, true); break;
        case kStateShortJump:
            m_pAnim->Play("jumpAttackRise", -1, 1.0f, true);
            // A wall met earlier makes this jump start at 32 instead of 20.8. The flag is used up
            // here, so the next jump is an ordinary one unless a wall is met again.
            if (m_wallFlag == 2) {
                body->m_velocity.y = kWallJump;
                m_wallFlag = 0;
            } else {
                body->m_velocity.y = kShortJump;
            }
            m_sound.Play(0, kSoundJump);
            // Turning must come before the drift sign is taken from the facing, or the guard would
            // jump the way it used to look.
            FaceNearestPlayer(0.0f);
            body->SetAcceleration(qzVec3(0.0f, kShortJumpGravity, 0.0f));
            m_driftSign = ApplyFacing(1.0f);
            m_mayStrike = true;
            break;
        case kStateHighJump:
            m_pAnim->Play("jumpAttackRise", -1, 1.0f, true);
            body->m_velocity.y = kHighJump;
            m_sound.Play(0, kSoundJump);
            FaceNearestPlayer(0.0f);
            m_driftSign = ApplyFacing(1.0f);
            m_mayStrike = true;
            break;
        case kStateHurt:
            m_pAnim->Play("getHit", -1, 1.0f, true);
            m_dodgeMemory = kDodgeNone;
            m_wallFlag = 0;
            break;
        case kStateHopBack:
            m_pAnim->Play("dodge", -1, 1.0f, true);
            // Relies on the order of the dodge values: both blocked ones must compare at or above
            // kDodgeBlocked. A blocked hop leaves the ground at 36 instead of 22.
            body->m_velocity.y = m_dodgeMemory >= kDodgeBlocked ? kHopUpBlocked : kHopUp;
            m_sound.Play(0, kSoundJump);
            // The guard's touch does no harm during the hop; leaving the state switches the attack
            // back on.
            m_combat.SetAttackActive(false);
            // After two blocked hops the guard turns round and, with its memory cleared, HopBack
            // moves it at full speed the other way. After a single block it keeps its facing and
            // its memory, which HopBack needs to choose the slower speed.
            if (m_dodgeMemory == kDodgeBlockedTwice) {
                FlipFacing();
                m_dodgeMemory = kDodgeNone;
            } else if (m_dodgeMemory != kDodgeBlocked) {
                qzVec3 centre;
                GetCameraPosition(centre);
                // A hop moves backwards, so facing away from the camera centre brings the guard
                // back towards it. With the centre at x 100 and the guard at 115 it faces right
                // and hops left.
                if (std::fabs(centre.x - GetEnemyPosition().x) >= kCameraFar) FaceAwayFromCameraCentre();
                else FaceNearestPlayer(0.0f);
                m_dodgeMemory = kDodgeNone;
            }
            break;
        case kStateReady:
            m_pAnim->Play("idle", -1, 1.0f);
            body->m_velocity.x = 0.0f;
            m_moveDuration = 2.0f + qzRandomFloat(2.0f);
            if (m_stateMachine.GetPreviousState() == kStateFall) FaceNearestPlayer(0.0f);
            break;
        case kStateAirSwing:
            m_pAnim->Play("jumpAttackSwing", 1, 1.0f);
            m_mayStrike = false;
            break;
        case kStateRiseToStrike:
            m_pAnim->Play("jumpAttackRise", -1, 2.0f);
            m_slideTween.Init(kSlideCurve, kRiseTime);
            // From here the tween moves the guard, so speed and gravity are cleared to keep
            // physics from pulling against it.
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3());
            m_slideStart = m_slideEnd = GetPosition();
            m_slideEnd.y += kRiseHeight;
            m_mayStrike = false;
            break;
        case kStateDownStrike:
            m_pAnim->Play("jumpAttackSwingHold", 1, 1.0f);
            body->SetVelocity(0.0f, kStrikeSpeed, 0.0f);
            m_sound.Play(0, kSoundStrike);
            break;
        case kStateGlowSlide:
            FaceNearestPlayer(0.0f);
            m_pAnim->Play("jumpAttackRise", -1, 2.0f);
            m_slideTween.Init(kSlideCurve, IsArmoryCinema() ? kArmorySlideTime : kSlideTime);
            body->SetVelocity(0.0f, 0.0f, 0.0f);
            body->SetAcceleration(qzVec3());
            m_slideStart = m_slideEnd = GetPosition();
            // The wind-up slides away from the player: facing right at x 20, it ends at 18.8.
            // Gravity stays off after this state if the dash follows.
            m_slideEnd.x += ApplyFacing(-kSlideBack);
            m_mayStrike = false;
            m_driftSign = 0.0f;
            m_sound.Play(0, kSoundSlide);
            break;
        case kStateDash:
            m_mayStrike = false;
            m_pAnim->Play("jumpAttackRise", -1, 2.0f);
            m_sound.Play(0, kSoundDash);
            if (m_pAfterImage) {
                m_pAfterImage->Enable(true);
                m_pAfterImage->SetSequence("jumpAttackRise");
            }
            // Zero makes the first sparkles appear on the dash's first update.
            m_sparkleTimer = 0.0f;
            break;
        case kStateWalkIn:
            // The four pacing states share one animation, played at the same factors Walk uses for
            // speed: 1, 0.5, -1 and -0.5. A negative rate runs it backwards for the retreat.
            m_pAnim->Play("sidle", -1, 1.0f);
            m_moveDuration = 0.5f + qzRandomFloat(1.5f);
            break;
        case kStateEdgeIn:
            m_pAnim->Play("sidle", -1, 0.5f);
            m_moveDuration = 0.5f + qzRandomFloat(0.5f);
            break;
        case kStateBackOff:
            m_pAnim->Play("sidle", -1, -1.0f);
            m_moveDuration = 0.4f + qzRandomFloat(1.0f);
            break;
        case kStateEdgeBack:
            m_pAnim->Play("sidle", -1, -0.5f);
            m_moveDuration = 0.4f + qzRandomFloat(0.4f);
            break;
        case kStateCelebrate:
            FaceNearestPlayer(kCelebrateDeadZone);
            m_pAnim->Play("celebrate", -1, 0.5f);
            break;
        default: break;
    }
}

void GuardEnemy::OnStateExit() {
    // By now the machine has already switched, so the state being left is the previous one and
    // GetState gives the one being entered.
    const int32_t left = m_stateMachine.GetPreviousState(), next = GetState();
    qzPhysicsCharacter* body = Character();
    if (left == kStateEntranceDescent) m_pAnim->m_localOffset.z = kSpriteOffset.z;
    if (left == kStateShortJump || left == kStateRiseToStrike) body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    // Going from slide to dash must keep the glow and the missing gravity, so cleanup waits until
    // the dash ends. Any other way out of the slide cleans up at once. The dash cooldown starts
    // here, not when the dash begins.
    if ((left == kStateGlowSlide && next != kStateDash) || left == kStateDash) {
        SetGlow(0.0f);
        body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
        m_dashCountdown = kDashCooldown;
        if (m_pAfterImage) m_pAfterImage->Enable(false);
    }
    if (left == kStateHopBack) m_combat.SetAttackActive(true);
    // The dodge memory survives only when a hop comes straight from ready; any other move clears
    // it. The hop drops the wall flag instead, so a wall met earlier doesn't boost a later jump.
    if (left == kStateReady) {
        if (next == kStateHopBack) m_wallFlag = 0;
        else m_dodgeMemory = kDodgeNone;
    }
    m_combat.SetAttackMask(kEnemyAttackTeam);
    RefreshAttackShape(false);
}

void GuardEnemy::OnStateUpdate() {
    const float dt = m_frameDt;
    m_stateClock += dt;
    if (m_dodgeCooldown > 0.0f) m_dodgeCooldown -= dt;
    if (m_dashCountdown > 0.0f) m_dashCountdown -= dt;
    qzPhysicsCharacter* body = Character();
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateNormal: CheckFall(kStateFall); break;
        case kStateWaitToEnter:
        case kStateEntranceDescent: UpdateEntrance(); break;
        case kStateEntranceLeap:
            if (m_dialogue) PlayerUtil::SetAllPlayersInputEnabled(false);
            CheckFall(kStateEntranceDescent);
            break;
        case kStateFall:
            Drift();
            // Meeting a wall ends the sideways push and marks the next short jump as a wall jump.
            if (IsWallOnSide(true)) {
                m_wallFlag = 2;
                m_driftSign = 0.0f;
            }
            {
                // Caps the falling speed: -40 becomes -34 in air and -10 in water.
                const float limit = IsInWater() ? kWaterFallLimit : kFallLimit;
                if (body->m_velocity.y < limit) body->m_velocity.y = limit;
            }
            if (IsBelowRoomBounds()) {
                RequestState(kStateDying);
            } else if (body->IsGrounded()) {
                if (IsWallOnSide(true)) m_wallFlag = 2;
                m_dodgeCooldown = kLandCooldown;
                RequestState(kStateReady);
            } else {
                CheckJumpAttack();
            }
            break;
        case kStateShortJump:
        case kStateHighJump: JumpUpdate(); break;
        case kStateHurt:
            if (IsRoomEdgeAhead(body->m_velocity.x)) body->m_velocity.x = 0.0f;
            // A guard still moving upward counts as airborne even if the body says it is grounded,
            // since that can be left over from before the throw. Without this the hurt state could
            // end on its first frame.
            if (!body->IsGrounded() || body->m_velocity.y > 0.0f) {
                if (t > kHurtAirTime) {
                    body->m_velocity.x = 0.0f;
                    RequestState(kStateFall);
                }
            } else {
                body->SetVelocity(0.0f, 0.0f, 0.0f);
                FaceNearestPlayer(0.0f);
                RequestState(kStateReady);
            }
            break;
        case kStateHopBack: HopBack(); break;
        case kStateReady: Decide(); break;
        case kStateAirSwing:
            if (IsPastScreenEdgeX(m_driftSign, 0.0f)) m_driftSign = 0.0f;
            Drift();
            if (!body->IsGrounded()) {
                if (!m_pAnim->IsPlaying()) RequestState(kStateFall);
            } else {
                RequestState(kStateReady);
            }
            break;
        case kStateRiseToStrike:
        case kStateGlowSlide: {
            m_slideTween.Advance(dt);
            // The tween value runs from 0 to 1, so halfway through a slide from x 20 to 18.8 the
            // guard is at 19.4. Body and entity are set together, and the entity's own depth is
            // kept.
            qzVec3 at = m_slideStart + (m_slideEnd - m_slideStart) * m_slideTween.m_value;
            at.z = GetPosition().z;
            body->SetPosition(at);
            SetPosition(at);
            if (GetState() == kStateGlowSlide) {
                // Adding the tween value times the frame time makes the glow build slowly at first
                // and faster as the slide nears its end.
                SetGlow(m_glowPhase + m_slideTween.m_value * dt);
                if (m_slideTween.IsDone()) {
                    Debris::SpawnSparkleCross(m_env, at, 0.0f, 0.0f, nullptr, false);
                    RequestState(kStateDash);
                }
            } else if (m_slideTween.IsDone()) {
                RequestState(kStateDownStrike);
            }
            break;
        }
        case kStateDownStrike:
            if (body->IsGrounded()) {
                // The name of the running sequence doubles as the mark that the impact has already
                // happened, so sound, shake and debris come once. The guard then holds the pose
                // for half a second and hops back.
                if (!m_pAnim->IsSequence("jumpAttackSwingHold2")) {
                    m_sound.Play(0, kSoundImpact);
                    if (m_env->m_camera) m_env->m_camera->AddShake(kStrikeShake, kStrikeShakeTime);
                    Debris::SpawnFan(m_env, GetPosition() - qzVec3(0.0f, kStrikeFanDrop, 0.0f), kStrikeFanCount, 0.0f,
                                     kStrikeFanMinVy, kStrikeFanMaxVy);
                    m_pAnim->Play("jumpAttackSwingHold2", -1, 1.0f);
                } else if (m_pAnim->GetSequenceTime() > kStrikeHoldTime) {
                    RequestState(kStateHopBack);
                }
            }
            break;
        case kStateDash:
            SetGlow(m_glowPhase + dt);
            if (!IsRoomEdgeAhead(ApplyFacing(1.0f))) {
                // The push weakens as the first half second passes, while the dash lasts 0.7
                // seconds, so the last stretch has no push of its own. At a room edge it is left
                // out altogether.
                body->m_extraVelocity.x += ApplyFacing(kDashPush) * (1.0f - m_stateMachine.GetStateProgress(kDashPushTime, 0.0f));
            }
            if (m_pAfterImage && m_stateMachine.HasStateTimeCrossed(kDashTrailStop)) m_pAfterImage->StopAfter(kDashTrailRunIn);
            if (t <= kSparkleTime) {
                m_sparkleTimer -= dt;
                if (m_sparkleTimer <= 0.0f) {
                    Debris::SpawnSparkles(m_env, GetPosition(), ApplyFacing(1.0f), 0.0f, 0.0f);
                    m_sparkleTimer = kSparklePeriod;
                }
            }
            // The sequence check keeps the swing from restarting every frame while the player
            // stays within reach. The after-image is given the same sequence so that the trail
            // matches.
            if (IsNearestPlayerInRangeX(kDashSwingReach, false) && !m_pAnim->IsSequence("jumpAttackSwing")) {
                if (m_pAfterImage) m_pAfterImage->SetSequence("jumpAttackSwing");
                m_pAnim->Play("jumpAttackSwing", 1, 1.0f);
                m_sound.Play(0, kSoundDashSwing);
            }
            if (t > kDashTime) RequestState(kStateFall);
            break;
        case kStateWalkIn:
        case kStateEdgeIn:
        case kStateBackOff:
        case kStateEdgeBack: Walk(); break;
        case kStateCelebrate:
            // Both conditions are needed: the guard goes on celebrating while all players are
            // dead, and for at least two seconds in any case.
            if (!PlayerUtil::AreAllPlayersDead() && t > kCelebrateTime) RequestState(kStateReady);
            break;
        case kStateDying:
            if (t >= kDeathTime || !IsOnScreen(kDeathScreenMargin)) {
                // The tracker is let go before the guard is marked dead.
                ForgetTracker();
                m_flags |= kEntityFlag_Dead;
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void GuardEnemy::UpdateEntrance() {
    if (m_flags & kEntityFlag_Dead) return;
    qzPhysicsCharacter* body = Character();
    if (GetState() == kStateWaitToEnter) {
        // A guard with a line takes the input only as it comes in: taken while it waits, the heroes could never
        // give it its cue. In the hall that cue is the sprung trap alone (counter 1, or 5 on a later run).
        const int32_t museum = MuseumValue();
        const bool sprung = museum == 1 || museum == 5;
        // A guard with a line in the hall waits for the trap alone. Any other guard comes in once
        // the first active player has input, or when the trap is sprung. If a range was given, the
        // player must also be near the spawn point.
        const bool go = m_dialogue && IsState(GAMESTATE_HALL_OF_CHAMPS) ? sprung : FirstActivePlayerHasInput() || sprung;
        if (!go || (m_enterRange != 0.0f && !IsNearestPlayerNearSpawnX(m_enterRange))) return;
        if (m_dialogue) PlayerUtil::SetAllPlayersInputEnabled(false);
        RequestState(kStateEntranceLeap);
        return;
    }
    const qzVec3 at = body->GetPosition();
    // Collisions return only when the guard is within 1.6 units of the target on both axes, so it
    // can't get stuck on something it had to pass through. Until then it can't be grounded by the
    // floor.
    if (std::fabs(at.x - m_entranceTarget.x) <= kLandReach && std::fabs(at.y - m_entranceTarget.y) <= kLandReach) {
        body->SetFilter(kBodyCategory, kEnemyBodyMask);
    }
    bool landed = false;
    if (m_dialogue) {
        PlayerUtil::SetAllPlayersInputEnabled(false);
        if (body->IsGrounded()) {
            DialogueManager::Get().Start(m_dialogue, true);
            landed = true;
        }
    } else if (IsBelowRoomBounds()) {
        RequestState(kStateDying);
    } else if (body->IsGrounded()) {
        m_dodgeCooldown = kLandCooldown;
        landed = true;
    }
    if (!landed) return;
    body->SetVelocity(0.0f, 0.0f, 0.0f);
    RequestState(kStateReady);
    FaceDirection(m_spawnScaleX);
    // Written after every entrance, though the constructor looks at it only for spawn points with
    // "enterOnce".
    if (m_spawnPoint) m_spawnPoint->m_objectValues[1] = kEnteredMarker;
}

void GuardEnemy::JumpUpdate() {
    qzPhysicsCharacter* body = Character();
    if (IsPastScreenEdgeX(m_driftSign, 0.0f)) m_driftSign = 0.0f;
    Drift();
    // Under a ceiling the upward speed is cut to 19, so a high jump that started at 42 doesn't
    // keep pressing against it.
    if (body->IsTouchingY(1.0f) && body->m_velocity.y > kCeilingSpeed) body->m_velocity.y = kCeilingSpeed;
    const float t = m_stateMachine.GetStateTime();
    // For its first 0.1 seconds under water, a short jump is held at 26 straight up, which
    // replaces both the take-off speed and any sideways velocity.
    if (GetState() == kStateShortJump && IsInWater() && t <= kWaterKickTime) body->SetVelocity(0.0f, kWaterKick, 0.0f);
    // The fall is requested directly and not through CheckFall, so the drift carries over and the
    // arc keeps its sideways motion.
    if (body->m_velocity.y <= kJumpToFall) RequestState(kStateFall);
    CheckJumpAttack();
    // The short wait keeps ground contact left from before take-off from ending the jump at once.
    if (body->IsGrounded() && t > kJumpLandTime) {
        if (IsWallOnSide(true)) m_wallFlag = 2;
        m_dodgeCooldown = kLandCooldown;
        RequestState(kStateReady);
    }
}

void GuardEnemy::Decide() {
    const float t = m_stateMachine.GetStateTime();
    const int32_t previous = m_stateMachine.GetPreviousState();
    // How soon the guard may use a short jump depends on where it came from: at once after walking
    // in, after a quarter second when it was backing off, otherwise after 0.7 seconds.
    const bool ready = (previous == kStateBackOff && t > kReadyAfterBackOff) || previous == kStateWalkIn || t >= kReadyTime;
    // With an active player whose input is off, the guard only stands and watches. With no active
    // player at all it isn't held, so it can still celebrate.
    const bool held = PlayerUtil::GetPlayerActiveCount() > 0 && !FirstActivePlayerHasInput();
    if (m_dialogue && DialogueManager::Get().IsFinished()) {
        // Input that is still off marks the first pass after the dialogue, so the music changes
        // once; switching the input on makes this test fail from then on. As "held" was computed
        // before, the guard starts to act on the next update.
        if (!FirstActivePlayerHasInput()) {
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kMusicAfterDialogue);
            }
        }
        PlayerUtil::SetAllPlayersInputEnabled(true);
    }
    FaceNearestPlayer(0.0f);
    if (!held && !CheckCelebrate() && !CheckDodge()) {
        int32_t next = -1;
        // The order sets the priority: dash, short jump, high jump, then pacing by distance. With
        // both jumps available and a player 12 units away, the short jump is out of its 10.4
        // range, so at 0.8 seconds the high jump is taken.
        if (IsDashDue() && IsPlayerInDashRange()) {
            next = kStateGlowSlide;
        } else if (ready && IsNearestPlayerInRangeX(kShortJumpRange, false) && (m_abilities & kAbilityShortJump)) {
            next = kStateShortJump;
        } else if (t >= kHighJumpTime && IsNearestPlayerInRangeX(kHighJumpRange, false) &&
                   (m_abilities & kAbilityHighJump)) {
            next = kStateHighJump;
        } else if (t < kDecideTime) {
            next = -1;
        } else if (IsNearestPlayerInRangeX(kBackOffRange, false)) {
            next = kStateBackOff;
        } else if (IsNearestPlayerInRangeX(kEdgeRange, false)) {
            // Between 8.8 and 16 units the guard waits out its random pause of 2 to 4 seconds,
            // then steps back one time in four and forward otherwise.
            if (t >= m_moveDuration) next = qzRandomInt() % 4 == 0 ? kStateEdgeBack : kStateEdgeIn;
        } else if (GetNearestPlayer()) {
            next = kStateWalkIn;
        }
        if (next >= 0) RequestState(next);
    }
    // Runs even when the guard is held or has just chosen something, so losing the ground under it
    // still leads to a fall.
    CheckFall(kStateFall);
}

// Picks what follows a finished walk: a pause two times in ten, otherwise a dash if one is due and
// in range, otherwise a jump. A walk that ended at a wall sets the flag first, so that a short
// jump gets the higher take-off.
void GuardEnemy::MoveChoice() {
    if (GetState() == kStateWalkIn && IsWallOnSide(true)) m_wallFlag = 2;
    if (qzRandomInt() % 10 < 2) {
        RequestState(kStateReady);
    } else if (IsDashDue() && IsPlayerInDashRange()) {
        RequestState(kStateGlowSlide);
    } else {
        StartJump();
    }
}

void GuardEnemy::Walk() {
    const int32_t state = GetState();
    float scale = 1.0f;
    if (state == kStateEdgeIn) scale = 0.5f;
    else if (state == kStateBackOff) scale = -1.0f;
    else if (state == kStateEdgeBack) scale = -0.5f;
    // The guard turns to the player every frame and the speed is taken from that facing, so
    // positive factors approach and negative ones retreat even if the player runs past.
    FaceNearestPlayer(0.0f);
    qzPhysicsCharacter* body = Character();
    const float t = m_stateMachine.GetStateTime();
    const float speed = ApplyFacing(m_walkSpeed * scale);
    switch (state) {
        case kStateWalkIn:
            body->m_extraVelocity.x += speed;
            // The clock stays at zero while the player is beyond 16 units, so a distant guard
            // keeps coming and the random walking time counts only once it is near.
            if (!IsNearestPlayerInRangeX(kEdgeRange, false)) m_stateClock = 0.0f;
            if (IsDashDue() && IsArmoryCinema() && t > kArmoryDashWalk) {
                RequestState(kStateGlowSlide);
            } else if (!CheckCelebrate() && !CheckDodge()) {
                if (m_stateClock > m_moveDuration || IsWallOnSide(true) || IsNearestPlayerInRangeX(kBackOffRange, false)) {
                    MoveChoice();
                }
            }
            CheckFall(kStateFall);
            // The ledge check runs last and yields to any request made this frame; otherwise
            // stopping at the edge would replace a jump, dash or fall just chosen.
            if (!m_stateMachine.m_requestPending && NoGroundOneUnit(true)) RequestState(kStateReady);
            break;
        case kStateEdgeIn:
            body->m_extraVelocity.x += speed;
            if (!CheckCelebrate() && !CheckDodge()) {
                if (m_stateClock > m_moveDuration || NoGroundOneUnit(true)) RequestState(kStateReady);
            }
            break;
        case kStateBackOff: {
            // The retreat time counts only while the player is more than 8.8 units away, so a
            // player who keeps closing in keeps the guard backing off.
            if (IsNearestPlayerInRangeX(kBackOffRange, false)) m_stateClock = 0.0f;
            const float behind = IsFacingLeft() ? 1.0f : -1.0f;
            // With a screen edge or a ledge behind it the guard stops and remembers being blocked.
            // If it then hops straight from ready, the hop is high and slow: 36 up and 5 back
            // instead of 22 and 14.
            if (IsPastScreenEdgeX(behind, 0.0f) || (t > kBackOffProbeTime && NoGroundOneUnit(false))) {
                m_dodgeMemory = kDodgeBlocked;
                RequestState(kStateReady);
            }
            body->m_extraVelocity.x += speed;
            if (!CheckCelebrate() && !CheckDodge()) {
                // Uses the full state time, because the other clock may be held at zero by a
                // player who follows closely.
                if (t > kBackOffHopTime && IsNearestPlayerInRangeX(kBackOffHopRange, false)) {
                    RequestState(kStateHopBack);
                } else if (m_stateClock > m_moveDuration || IsRoomEdgeAhead(behind) || IsWallOnSide(false)) {
                    MoveChoice();
                }
            }
            CheckFall(kStateFall);
            break;
        }
        case kStateEdgeBack:
            body->m_extraVelocity.x += speed;
            if (!CheckDodge()) {
                if (m_stateClock > m_moveDuration || NoGroundOneUnit(false)) RequestState(kStateReady);
            }
            break;
        default: break;
    }
}

void GuardEnemy::HopBack() {
    qzPhysicsCharacter* body = Character();
    // The hop goes against the facing: facing right, it moves at -14, or at -5 after one blocked
    // hop.
    float speed = ApplyFacing(m_dodgeMemory == kDodgeBlocked ? -kHopSpeedBlocked : -kHopSpeed);
    if (IsRoomEdgeAhead(speed)) {
        speed = 0.0f;
    } else {
        const qzVec3 at = body->GetPosition();
        qzBox box;
        // A box of the body's size, shifted 0.2 backwards and 0.2 down, looks for something that
        // should stop the hop before the body gets there. Only the sideways speed is dropped; the
        // rise and fall go on.
        box.m_centre = qzVec3(at.x + ApplyFacing(-kHopProbe), at.y - kHopProbe, 0.0f);
        box.m_halfExtents = body->GetHalfExtents();
        if (m_env->m_physicsWorld->TestAABB(box, kHopStopCategory)) speed = 0.0f;
    }
    body->m_extraVelocity.x += speed;
    // The ground bit of the first frame is the one from before the hop.
    if (!body->IsGrounded() || body->m_velocity.y > 0.0f) return;
    // Counts as blocked only if the hop was still trying to move and touches something on that
    // side; a hop whose speed was set to zero above isn't.
    const bool wall = speed != 0.0f && body->IsTouchingSide(speed < 0.0f);
    // Against a wall with the player close, the hops run in sequence: the first at 14 touches and
    // is marked blocked, the second goes 36 up and 5 back, and if that touches too, the third
    // turns round and leaves at 14 the other way.
    if (wall) m_dodgeMemory = m_dodgeMemory == kDodgeBlocked ? kDodgeBlockedTwice : kDodgeBlocked;
    else m_dodgeMemory = kDodgeFree;
    // A player still within 3.2 units gets another hop at once, with no cooldown, and entering the
    // state again reads the memory just written. Otherwise the guard settles and can't dodge for
    // 0.4 seconds.
    if (GetNearestPlayer() && DistanceToNearestPlayer() < kHopAgainRange) {
        m_stateMachine.RequestState(kStateHopBack);
    } else {
        m_combat.SetAttackActive(true);
        m_dodgeCooldown = kHopCooldown;
        RequestState(kStateReady);
    }
}
