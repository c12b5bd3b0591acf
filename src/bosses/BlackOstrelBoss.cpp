/*
 * Builds the rival for the level's variant and the current campaign, then drives his fight,
 * mounted or on foot. Each frame the timers run first; then the state number picks the handler:
 * scene states, the shared Enemy states below 15, or the ground states. Hit callbacks sit between
 * those handlers and the combat component, bouncing him, changing his state or adjusting
 * cooldowns. Leaving a state undoes what it changed on the body, palette and attack. The turtle is
 * a separate entity held by reference, and its own mounted flag decides whether he rides.
 */
#include "bosses/BlackOstrelBoss.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "bosses/BlackOstrelTurtle.h"
#include "bosses/KingOstrelGround.h"
#include "combat/AfterImage.h"
#include "combat/DirtProjectile.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "objects/Meteor.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr float kRivalDepth = 2.0f;
constexpr float kCompanionWalkSpeed = 12.5f;
constexpr uint32_t kRivalBodyCategory = 16, kRivalBodyMask = 0x82C5;
constexpr uint32_t kRivalDefenceTeam = 2, kRivalAttackTeam = 5;
constexpr uint32_t kRivalEnemyFlags = 0xC01C;
constexpr uint32_t kHiddenIntroBit = 0x40;
constexpr uint32_t kNameCodeSkipIntro = 8 * 29 + 0;  // challenge modifier byte 29, bit 0
constexpr int32_t kRivalChallengeMode = 3;
constexpr float kHiddenIntroShift = -12.8f;
constexpr uint32_t kHiddenIntroSwap = 4;
constexpr float kTurtleLeft = 4.8f, kTurtleBelow = 16.0f, kTurtleRightOfView = 6.4f;
const qzVec3 kFloorOffset(4.8f, 3.2f, 0.0f);
const qzVec3 kRivalHitPush(8.0f, 20.0f, 0.0f);
constexpr float kKind4DodgeCap = 0.25f;
constexpr float kRivalKnockSpeed = 30.0f, kRivalKnockTime = 1.0f / 6.0f, kRivalKnockDecay = 200.0f;
constexpr float kRiderMountHold = 34.0f, kTowerMountHold = 18.0f, kHalfHealthMount = 6.0f;
constexpr float kStormCalmMin = 0.5f, kStormCalmMax = 6.0f, kStormMin = 0.3f, kStormMax = 0.5f;
constexpr float kBurstMin = 0.3f, kBurstMax = 0.7f;
// Sideways speed gained per clod in BlastDirtClods: about 0.78, so the tenth clod (index 9) starts
// from 7.
constexpr float kClodSpread = 28.0f / 36.0f, kClodRandom = 6.0f, kClodUp = 52.0f, kClodUpRandom = 4.0f;
constexpr float kAfterImageStop = 0.133333f;
constexpr int32_t kSoundStorm = 409, kSoundHit = 110, kSoundBounce = 310, kSoundTaunt = 104;
constexpr float kBounceUp = 37.0f, kBounceLow = 12.0f;

const HitDesc kRivalBodyHit{1.0f, 25.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 1, 0.0f, 0.1f, 0x2, nullptr, 0.0f};

int32_t RivalCampaign() { return int32_t(PlayerSave::ActiveSlot().uPlayerType); }
bool IsRivalNameCodeOn(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }
}  // namespace

BlackOstrelBoss::BlackOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("BlackOstrelBoss", env, spawnPoint, position) {
    for (qzTween* tween : {&m_moveTween, &m_flightTween, &m_riseTween}) {
        tween->Init(qzTween::kLinear, 1.0f);
        tween->m_change = 1.0f;
    }
    if (spawnPoint) {
        const char* type = spawnPoint->GetProperty("bossType");
        // Text that is not a number reads as 0, so it picks variant 0 without a log line. The log
        // below is for numbers outside the table, such as -1, and type cannot be null there
        // because null already gave 0.
        m_bossType = type ? std::atoi(type) : 0;
        if (m_bossType < 0 || m_bossType >= int32_t(std::size(kVariants))) {
            LogLevelNode(spawnPoint, "BlackOstrelBoss: bossType \"%s\" names no variant; variant 0", type);
            m_bossType = 0;
        }
    }
    const int32_t campaign = RivalCampaign();
    // These campaigns replace the level's variant: 2 becomes 4 and the rest become 3. This has to
    // come before the health lookup and the tower floor, which use the final number. It also rules
    // out the hidden intro, which needs variant 1.
    if (campaign == 2 || campaign == 3) {
        m_riderMode = 1;
        if (m_bossType == 2) {
            m_bossType = 4;
            m_stainedGlassLayer = StageLayer::Find(env, "PF_BGStainedGlass", spawnPoint);
            // With the timer at zero and calm false, the first UpdateStorm flips to calm, so the
            // storm opens with 0.5 to 6 seconds of quiet and not with a flash.
            m_stormFlashTimer = m_stormTimer = 0.0f;
            m_stormCalm = false;
            m_stormSwap = 0;
        } else {
            m_bossType = 3;
        }
    }
    m_stateMachine.RequestState(kStateWaitForPlayers);
    m_palette = kPalette;

    const char* bank = qzWorldManager::s_currentState == GAMESTATE_TOWER_HUB ? kHubBank : BodySwap::GetAnimBankPath(0, kBankRow);
    AddWorldAnim(bank ? bank : kBank, kRivalDepth);
    m_pAnim->Play("idle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPalette, true);
    }

    // Needs the animation added and playing above, since the body is made from its world_collision
    // rectangle.
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 3.0f, 0);
    body->m_primaryFriction = 1.0f;
    body->SetFilter(kRivalBodyCategory, kRivalBodyMask);
    body->m_pContactListener = this;
    m_pBody = body;
    AttachPhysics(body);
    // The given position is the feet; the states that put the rival back place its body's centre.
    m_spawnPosition = GetPosition();

    const Variant& variant = kVariants[m_bossType];
    const float health = float(env->m_bTwoPlayer ? variant.twoPlayerHealth : variant.health);
    m_combat.Init(env, m_pAnim, health, kRivalDefenceTeam, kRivalAttackTeam);
    m_combat.SetAttack(kRivalBodyHit);
    m_combat.SyncAttackToOwner();
    m_combat.GetAttackHitInfo().desc.source = this;
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);

    m_enemyFlags |= kRivalEnemyFlags;
    m_deathFlash.Attach(this, campaign);
    FaceLeft();

    // A first object value of 1 or more on the spawn point skips the intro, as does the challenge
    // mode below. Both are settled before the hidden intro test, which would otherwise hide the
    // players.
    if (spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f) m_skipIntro = true;
    if (env->m_mode == kRivalChallengeMode) m_skipIntro = true;
    if (m_riderMode) m_hurtTime = kRiderHurtTime;
    // BuildTowerFloor measures its row from this centre, so it must be set before the call further
    // down.
    if (env->m_camera) m_arenaCentre = env->m_camera->GetBoundsAt(position, true).m_centre;
    // This component is made on the heap and added with true; the knockback and silhouette are
    // members of the boss, are added with false and are taken off again in the destructor. It
    // stays disabled until a state turns it on.
    m_afterImage = new AfterImage(m_pAnim, bank ? bank : kBank, "dodge");
    m_afterImage->Enable(false);
    AddComponent(m_afterImage, true);

    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);

    // Runs for variant 1 while the save's progress bit is still clear. All players lose input,
    // turn invisible and move 12.8 units left; in campaign 0 each layer also gets a palette swap.
    if (m_bossType == 1 && !m_skipIntro && !(PlayerSave::ActiveSlot().uProgressFlags & kHiddenIntroBit)) {
        m_hiddenIntro = true;
        PlayerUtil::SetAllPlayersInputEnabled(false);
        PlayerUtil::SetAllPlayersVisible(false);
        PlayerUtil::MoveAllPlayersBy(kHiddenIntroShift, 0.0f, 0.0f);
        if (campaign == 0) {
            if (qzLayerManager* layers = env->GetLayerManager()) {
                for (int32_t i = 0; i < layers->GetLayerCount(); ++i) layers->SetPaletteSwap(i, kHiddenIntroSwap);
            }
        }
    }
    // Comes this late because it also creates the turtle, which reads the body, the sprite offset
    // and the arena centre.
    if (m_riderMode && m_bossType == 4) BuildTowerFloor();
    if (env->m_mode == kRivalChallengeMode && IsRivalNameCodeOn(kNameCodeSkipIntro) && campaign == 1) m_skipIntro = true;
    // The sprite's resting offset, put back by OnStateExit after the mounted summon and slam.
    m_animBase = m_pAnim->m_localOffset;
    CreateCharacter();
    ApplyChallengeHealth();
}

// Members are destroyed before the Enemy base class, so these components must leave its list here
// or the base would be left with pointers to dead objects.
BlackOstrelBoss::~BlackOstrelBoss() {
    // The turtle belongs to the stage and stays; it holds this boss only by reference.
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_deathFlash);
}

void BlackOstrelBoss::BuildTowerFloor() {
    // Counts the segments of its own row: a second build in one stage (a retry) must not find ten.
    const qzVec3 start = m_arenaCentre + kFloorOffset;
    const std::vector<KingOstrelGround*> row = KingOstrelGround::BuildTowerRow(static_cast<tqEnv*>(m_env), start);
    uint32_t uEntityCount = 0;
    for (KingOstrelGround* ground : row) {
        // A segment of the wrong type or beyond the array is counted but not stored. The assert
        // then sees the true total, while m_grounds is never written past its end.
        if (ground->m_objectType != OBJECTTYPE_KING_OSTREL_GROUND || uEntityCount >= kGroundCount) {
            ++uEntityCount;
            continue;
        }
        qzEntityRef::Set(&m_grounds[uEntityCount++], ground);
    }
    QZ_ASSERT_TEXT(uEntityCount == kGroundCount, "uEntityCount == kGroundCount", "node %p: %u segments",
                   static_cast<const void*>(m_spawnPoint), uEntityCount);
    CreateTurtle(0);
}

// A position of exactly zero means none was given, and the named point is looked up instead.
// Without a spawn manager the boss stays at the origin.
BlackOstrelBoss* BlackOstrelBoss::SpawnForScene(tqEnv* env, const qzVec3& position) {
    qzVec3 at = position;
    if (at.x == 0.0f && at.y == 0.0f && at.z == 0.0f && env->m_pSpawnManager) {
        env->m_pSpawnManager->GetNamedPointPosition("bq_bust_in", at);
    }
    auto* boss = new BlackOstrelBoss(env, nullptr, at);
    qzEntity::AddChild(env->GetRootEntity(), boss);
    // The constructor requested the wait for players; a boss made for a scene asks for state 19
    // instead.
    boss->m_stateMachine.RequestState(19);
    if (boss->m_pBody) boss->m_pBody->SetPosition(at);
    boss->SetPosition(at);
    return boss;
}

// Null when there is no body or it is not a character. The hit and exit handlers use the result
// unchecked, so they rely on the body made in the constructor.
qzPhysicsCharacter* BlackOstrelBoss::Body() const { return m_pBody ? m_pBody->AsCharacter() : nullptr; }

// A dead turtle counts as none here even while the reference still holds it. CreateTurtle asserts
// on the raw reference, so there a dying turtle still counts.
BlackOstrelTurtle* BlackOstrelBoss::GetTurtle() const {
    qzEntity* turtle = m_turtle.Get();
    return turtle && !turtle->IsDead() ? static_cast<BlackOstrelTurtle*>(turtle) : nullptr;
}

void BlackOstrelBoss::CreateTurtle(int32_t mode) {
    QZ_ASSERT_TEXT(m_turtle.Get() == nullptr, "m_pTurtle == NULL", "node %p", static_cast<const void*>(m_spawnPoint));
    const qzVec3 at = (m_pBody ? m_pBody->GetPosition() : GetPosition()) + m_pAnim->m_localOffset;
    const qzVec3 p(at.x - kTurtleLeft, at.y, at.z);
    qzVec3 where = p;
    if (mode == 1) where = qzVec3(m_pBody ? m_pBody->GetPosition().x - 1.0f : p.x, p.y - kTurtleBelow, p.z);
    if (mode == 2 && m_env->m_camera) {
        const qzBox bounds = m_env->m_camera->GetBoundsAt(p, false);
        where = qzVec3(bounds.GetMax().x + kTurtleRightOfView, p.y, p.z);
    }
    auto* turtle = new BlackOstrelTurtle(static_cast<tqEnv*>(m_env), where, qzVec3(-1.0f, 0.0f, 0.0f), this);
    qzEntityRef::Set(&m_turtle, turtle);
    if (mode == 2) {
        turtle->m_homePosition = p;
        turtle->m_stateMachine.RequestState(BlackOstrelTurtle::kStateEntryRun);
    } else {
        turtle->FaceLeft();
    }
    if (m_bossType == 4) turtle->m_chargeEnabled = true;
    qzEntity::AddChildFront(m_env->GetRootEntity(), turtle);
}

// The mounted flag lives on the turtle, so clearing it there dismounts the rival at once, and
// losing the turtle does the same.
bool BlackOstrelBoss::IsRiding() const {
    const BlackOstrelTurtle* turtle = GetTurtle();
    return m_riderMode == 1 && turtle && turtle->m_mounted;
}

qzVec3 BlackOstrelBoss::GetTurtleStandPoint() const {
    // The sprite offset is subtracted so that the drawn rival, not his body's centre, stands on
    // the shell: a standing height of 10 with an offset of 2 puts the body at 8. Without a turtle
    // he keeps his place.
    if (const BlackOstrelTurtle* turtle = GetTurtle()) return turtle->GetStandingPoint() - m_pAnim->m_localOffset;
    return m_pBody ? m_pBody->GetPosition() : GetPosition();
}

void BlackOstrelBoss::SnapToTurtle() {
    const BlackOstrelTurtle* turtle = GetTurtle();
    if (!turtle || !turtle->m_mounted) return;
    const qzVec3 at = GetTurtleStandPoint();
    if (m_pBody) m_pBody->SetPosition(at);
    SetPosition(at);
}

// Raises cooldowns 3 to 9 and 11 to at least t and leaves 0, 1, 2 and 10 alone. It never shortens
// one: with t at 4, a cooldown of 18 stays 18.
void BlackOstrelBoss::RaiseCooldowns(float t) {
    for (int32_t i = 3; i <= 9; ++i) m_cooldowns[i] = std::fmax(m_cooldowns[i], t);
    m_cooldowns[11] = std::fmax(m_cooldowns[11], t);
}

// Slows the run towards zero without crossing it: a speed of 1.5 with a step of 2 becomes 0, not
// -0.5.
void BlackOstrelBoss::DecaySpeed(float dt) {
    const float step = dt * kDeceleration;
    if (m_runSpeed > 0.0f) m_runSpeed = m_runSpeed > step ? m_runSpeed - step : 0.0f;
    else if (m_runSpeed < 0.0f) m_runSpeed = -m_runSpeed > step ? m_runSpeed + step : 0.0f;
}

void BlackOstrelBoss::Update(float dt) {
    Enemy::Update(dt);
    // Done after the base update so that the turtle's standing point has the last word over
    // whatever moved the rival this frame.
    if (m_riderMode && IsRiding()) SnapToTurtle();
    if (m_monaNpc && m_npcWalkAway) {
        m_npcWalkTime += dt;
        WalkGuestRight(m_monaNpc, kCompanionWalkSpeed, dt);
    }
}

// ---- Shared per-frame work ----

void BlackOstrelBoss::SetAnimPalette(int32_t palette) {
    m_shownPalette = palette;
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(palette, true);
    }
}

void BlackOstrelBoss::UpdateFlicker(float dt) {
    // A positive timer is also the on switch: states stop the flicker by setting it to zero, and
    // nothing here starts it again.
    if (!(m_flickerTimer > 0.0f)) return;
    // With a burst timer running, the flicker alternates with the normal palette in stretches of
    // 0.3 to 0.7 seconds. The early return keeps the flicker timer positive during the plain
    // stretch, so the flicker can resume.
    if (m_burstTimer > 0.0f) {
        m_burstTimer -= dt;
        if (m_burstTimer <= 0.0f) {
            m_burstOn = !m_burstOn;
            m_burstTimer = qzRandomRange(kBurstMin, kBurstMax);
        }
        if (!m_burstOn) {
            SetAnimPalette(kPalette);
            return;
        }
    }
    m_flickerTimer -= dt;
    if (m_flickerTimer <= 0.0f) {
        // Any palette other than A turns into A, so the first swap from the normal palette shows A
        // and later ones alternate.
        SetAnimPalette(AnimPalette() == kFlickerPaletteA ? kFlickerPaletteB : kFlickerPaletteA);
        m_flickerTimer = kFlickerStep;
    }
}

void BlackOstrelBoss::UpdateStorm(float dt) {
    m_stormTimer -= dt;
    if (m_stormTimer <= 0.0f) {
        // Each change of phase resets the swap to 0, so the first flash of a storm shows swap 1.
        // Calm lasts 0.5 to 6 seconds, a storm 0.3 to 0.5.
        m_stormCalm = !m_stormCalm;
        m_stormSwap = 0;
        m_stormTimer = m_stormCalm ? qzRandomRange(kStormCalmMin, kStormCalmMax) : qzRandomRange(kStormMin, kStormMax);
        if (!m_stormCalm) m_sound.Play(0, kSoundStorm);
    }
    if (m_stormCalm) {
        StageLayer::SetPaletteSwap(m_env, m_stainedGlassLayer, 0);
        return;
    }
    m_stormFlashTimer -= dt;
    if (m_stormFlashTimer <= 0.0f) {
        m_stormFlashTimer = kStormSwapTime;
        m_stormSwap = 1 - m_stormSwap;
        StageLayer::SetPaletteSwap(m_env, m_stainedGlassLayer, uint32_t(m_stormSwap));
    }
}

void BlackOstrelBoss::OnStateEnter() {
    m_shotFired = false;
    // The peak starts at the current height on each state entry, and OnStateUpdate raises it, so
    // it covers the present state alone.
    m_jumpPeak = GetEnemyPosition().y;
    const int32_t state = GetState();
    // Scene states are tested first here and in OnStateUpdate, so one numbered below 15 does not
    // fall through to the shared Enemy states. Keep the two orders alike.
    if (IsSceneState(state)) {
        EnterSceneState(state);
        return;
    }
    if (state < 15) {
        Enemy::OnStateEnter();
        return;
    }
    EnterGroundState(state);
}

void BlackOstrelBoss::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    for (float& cooldown : m_cooldowns) {
        if (cooldown > 0.0f) cooldown = std::fmax(cooldown - dt, 0.0f);
    }
    if (m_riderMode) {
        if (m_bossType == 4) UpdateStorm(dt);
        if (IsRiding()) {
            // Refilled on each mounted frame, so the countdown really begins at the dismount: 18
            // seconds for variant 4, otherwise 34.
            m_mountTimer = m_bossType == 4 ? kTowerMountHold : kRiderMountHold;
        } else {
            // At half health or less, variant 3 cuts its first wait to 6 seconds. A maximum health
            // of zero counts as low without asking for the ratio, and once he has remounted the
            // full wait applies.
            const bool low = m_combat.m_maxHealth == 0.0f || m_combat.GetHealthRatio() <= 0.5f;
            if (m_bossType == 3 && low && m_mountTimer > kHalfHealthMount && m_remountCount == 0) {
                m_mountTimer = kHalfHealthMount;
            }
            m_mountTimer -= dt;
        }
    }
    UpdateFlicker(dt);
    m_wobble.Update(dt);
    m_jumpPeak = std::fmax(m_jumpPeak, GetEnemyPosition().y);
    const int32_t state = GetState();
    if (IsSceneState(state)) UpdateSceneState(state, dt);
    else if (state < 15) Enemy::OnStateUpdate();
    else UpdateGroundState(state, dt);
}

// ---- Hits ----

bool BlackOstrelBoss::IsHitFromRightOf(const HitInfo& hit) const {
    // A blow pushing from a position is judged by its origin, others by their direction: one
    // travelling left came from the right. Ties count as right.
    const float x = GetEnemyPosition().x;
    if (hit.desc.flags & kHitFlagPushFromPosition) return hit.origin.x >= x;
    return hit.desc.direction.x <= 0.0f;
}

uint32_t BlackOstrelBoss::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    // Must stay ahead of the checks below: during the feint each hit has to register as damage,
    // even while the combat state flag would ignore it.
    if (state == kStateFeint) return kHitDamage;
    if (IsHubState(state)) return 0;
    if ((state == kStateMountedSummon || state == kStateMountedSlam) && (hit.desc.flags & kHitFlagOwnAttack)) return 0;
    if (m_combat.GetStateFlag()) return 0;
    // Variant 0 can still be hit in state 68, where the normal Enemy answer applies; the other
    // variants ignore the blow.
    if (state == 68 && m_bossType != 0) return 0;
    switch (state) {
        case 86: case 69: case 73: case 16: case 17: case 18: case 49: return 0;
        default: break;
    }
    return Enemy::GetHitResponse(hit);
}

void BlackOstrelBoss::OnDamaged(HitInfo& hit) {
    // Read once before any state change, so the checks further down judge the state he was struck
    // in and not kStateGetHit.
    const int32_t state = GetState();
    if (state == kStateFeint) {
        m_struckInFeint = true;
        return;
    }
    BlackOstrelTurtle* turtle = GetTurtle();
    // In the air phase and these states a hit does its damage without breaking off the move.
    // Elsewhere he is thrown away from the blow, at -8 sideways and 20 up for one from the right,
    // and goes to kStateGetHit.
    if (m_airPhase || state == kStateMountedSummon || state == kStateMountedSlam || state == 67 || state == 95) {
        if (m_riderMode && turtle) turtle->Command(5);
        Enemy::OnDamaged(hit);
    } else {
        const bool fromRight = IsHitFromRightOf(hit);
        Body()->SetVelocity(fromRight ? -kRivalHitPush.x : kRivalHitPush.x, kRivalHitPush.y, 0.0f);
        FaceTowardX(hit.origin.x);
        RequestState(kStateGetHit);
        Enemy::OnDamaged(hit);
    }
    if (hit.desc.attackKind == 4) m_cooldowns[1] = std::fmin(m_cooldowns[1], kKind4DodgeCap);
    if (m_riderMode) {
        if (!IsRiding()) {
            ++m_hitCounter;
        } else if (turtle) {
            // Struck during a shell dash outside the run animation, he is knocked off: the mounted
            // flag, sprite depth and gravity go back to their values on foot. In other shell
            // states the turtle turns to match the way he now faces.
            if (turtle->GetState() == BlackOstrelTurtle::kStateShellDash && !m_pAnim->IsSequence("run")) {
                turtle->m_mounted = false;
                m_pAnim->m_localOffset.z = kRivalDepth;
                Body()->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            } else if (turtle->IsShellState(turtle->GetState())) {
                if (IsFacingLeft()) turtle->FaceLeft();
                else turtle->FaceRight();
            }
            turtle->Command(5);
        }
    }
    // A hit cuts a jump chain short. Variant 2 keeps one last jump; the others stop and wait 6
    // seconds before cooldown 3 ends.
    if (state == 64 || state == 65 || state == 66) {
        m_jumpHit = true;
        if (m_jumpsLeft > 0) {
            if (m_bossType == 2) {
                m_jumpsLeft = 1;
            } else {
                m_jumpsLeft = 0;
                m_cooldowns[3] = 6.0f;
            }
        }
    }
    if (state == 74) {
        m_shotsLeft = 0;
        // RaiseCooldowns only lifts values, so this 18 survives the general 4 seconds set next.
        m_cooldowns[5] = 18.0f;
        RaiseCooldowns(4.0f);
    }
}

void BlackOstrelBoss::OnBlocked(HitInfo& hit) {
    const float x = GetEnemyPosition().x;
    // The comparisons are strict, so a tie counts as left, unlike in IsHitFromRightOf. The speed
    // and decay share a sign: a blow from the right gives -30 and -200.
    const bool fromRight = (hit.desc.flags & kHitFlagPushFromPosition) ? hit.origin.x > x : hit.desc.direction.x < 0.0f;
    const float sign = fromRight ? -1.0f : 1.0f;
    m_knockback.Start(sign * kRivalKnockSpeed, kRivalKnockTime, sign * kRivalKnockDecay);
}

void BlackOstrelBoss::OnKilled(HitInfo& hit) {
    // Health becomes the damage just dealt, but at least 1: a blow of 3 leaves 3, one of 0.4
    // leaves 1. Returning here keeps Enemy::OnKilled from starting the death.
    if (GetState() == kStateFeint) {
        // The feint only plays dead: a strike that would have ended the fight leaves it standing.
        m_combat.m_health = std::fmax(hit.desc.damageDealt, 1.0f);
        m_struckInFeint = true;
        return;
    }
    if (hit.desc.flags & kHitFlagOwnAttack) m_killedByFlagged = true;
    Enemy::OnKilled(hit);
}

void BlackOstrelBoss::OnAttackLanded(CombatCore* victim, uint32_t response) {
    Enemy::OnAttackLanded(victim, response);
    const int32_t state = GetState();
    qzPhysicsCharacter* body = Body();
    if (state == kStateDigSlash) m_chainSlash = true;
    // These states strike from above and rebound: sideways speed stops and he rises at 37, or 12
    // in state 92. Variant 2 goes to state 67 instead when the response has bit 0x80. A blocked
    // strike rebounds only in rider mode, while state 85 further down rebounds whatever the
    // response.
    if (state == 66 || state == 88 || state == 92) {
        if (state == 66 || state == 88) m_thrustLanded = true;
        if (response & kHitDamage) {
            m_sound.Play(0, kSoundHit);
            if (m_bossType == 2 && (response & 0x80)) {
                RequestState(67);
            } else {
                body->m_velocity.x = 0.0f;
                body->m_velocity.y = state == 92 ? kBounceLow : kBounceUp;
            }
        } else if (m_riderMode && (response & kHitBlocked)) {
            m_sound.Play(0, kSoundBounce);
            body->m_velocity.x = 0.0f;
            body->m_velocity.y = kBounceUp;
        }
    } else if (state == 85) {
        m_sound.Play(0, kSoundBounce);
        body->m_velocity.x = 0.0f;
        body->m_velocity.y = m_leapSpeed;
    }
}

void BlackOstrelBoss::OnStateExit() {
    // The machine already holds the new state when this runs, so GetState gives the next one and
    // the cleanup goes by the previous one.
    const int32_t left = m_stateMachine.GetPreviousState();
    const int32_t next = GetState();
    qzPhysicsCharacter* body = Body();
    auto restoreFlash = [&] {
        m_combat.SetAttackActive(true);
        if (m_afterImage) m_afterImage->StopAfter(kAfterImageStop);
    };
    switch (left) {
        case 49:
            SetAnimPalette(kPalette);
            m_flickerTimer = 0.0f;
            break;
        case 63: m_reactiveSlash = false; break;
        case 66:
        case 85:
            // The attack's hit info is shared between states, so a flag left set would carry over
            // to the next attack. State 66 clears it in rider mode only.
            if (left == 85 || m_riderMode) m_combat.GetAttackHitInfo().desc.flags &= ~0x2u;
            break;
        case 67:
        case 72:
        // Puts normal gravity back, so that the next state does not inherit this one's
        // acceleration.
        case 89: body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f)); break;
        case 68:
        case 86: restoreFlash(); break;
        case 69:
        case 73:
            restoreFlash();
            SetAnimPalette(kPalette);
            m_flickerTimer = 0.0f;
            break;
        case 75:
            m_cooldowns[2] = m_riderMode ? 10.0f : 5.0f;
            // The taunt is cut off only when a hit or death interrupts it; otherwise the sound may
            // play out.
            if (next == kStateGetHit || next == kStateDying) m_sound.StopByKey(kSoundTaunt, false);
            break;
        case 79:
            m_airPhase = false;
            m_runSpeed = 0.0f;
            body->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            break;
        case 88:
            m_combat.GetAttackHitInfo().desc.flags &= ~0x2u;
            if (next == kStateGetHit) m_pAnim->m_localOffset.z = kRivalDepth;
            break;
        case 92:
            m_pAnim->m_localOffset.z = kRivalDepth;
            if (m_riderMode) m_combat.GetAttackHitInfo().desc.flags &= ~0x2u;
            break;
        case kStateMountedSummon:
        case kStateMountedSlam: m_pAnim->m_localOffset = m_animBase; break;
        default: break;
    }
    Enemy::OnStateExit();
}

// ---- Operations of the defeat and the slam ----

void BlackOstrelBoss::ShatterMeteors() {
    // Counts live meteors, not children, so other entities do not use up the limit. Meteors are
    // sent to their shattered state and not killed outright.
    uint32_t seen = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (seen >= kMaxMeteors || child->IsDead() || child->m_objectType != OBJECTTYPE_METEOR_PROJECTILE) return;
        ++seen;
        static_cast<Meteor*>(child)->m_stateMachine.RequestState(Meteor::kState_Shattered);
    });
}

void BlackOstrelBoss::KillDirtClods() {
    uint32_t seen = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (seen >= kMaxClods || child->IsDead() || child->m_objectType != OBJECTTYPE_DIRT_PROJECTILE) return;
        ++seen;
        // Clods without an owner are spared, such as those BlastDirtClods set free, though they
        // still count towards the limit.
        if (static_cast<DirtProjectile*>(child)->HasOwner()) child->Kill();
    });
}

void BlackOstrelBoss::BlastDirtClods() {
    const float x = GetEnemyPosition().x;
    uint32_t i = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (i >= kMaxClods || child->IsDead() || child->m_objectType != OBJECTTYPE_DIRT_PROJECTILE) return;
        const float spread = qzRandomRange(0.0f, kClodRandom);
        const float up = qzRandomRange(0.0f, kClodUpRandom);
        // Later clods fly faster: the third (index 2) gets 1.56 plus up to 6, so between 1.56 and
        // 7.56. Those left of the rival have the sign turned so they fly outwards, and one level
        // with him goes right.
        float vx = float(i) * kClodSpread + spread;
        if (child->GetPosition().x < x) vx = -vx;
        // A new velocity frees the clod from its owner: back in free flight.
        static_cast<DirtProjectile*>(child)->SetVelocity(vx, kClodUp + up, 0.0f);
        ++i;
    });
}
