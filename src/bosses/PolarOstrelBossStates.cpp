// The polar boss's state machine: intro, the kick-and-charge rhythm of phase one, the walk's choices of phase
// two, the dives, the defeat and the round-table guest's states.
#include <algorithm>
#include <cmath>

#include "bosses/BossRoundTable.h"
#include "bosses/BossSpawn.h"
#include "bosses/PolarOstrelBoss.h"
#include "bosses/PolarPillar.h"
#include "bosses/PolarSnowFall.h"
#include "bosses/PolarSnowball.h"
#include "bosses/TolvinSpin.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzAnbSpriteSet.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace polar_states {
constexpr int32_t kSoundStep = NamedSoundEvents::Id("EFFECT_POLAROSTREL_WALK_STEP");
constexpr int32_t kSoundSlash = NamedSoundEvents::Id("EFFECT_POLAROSTREL_SLASH");
constexpr int32_t kSoundCharge = NamedSoundEvents::Id("EFFECT_POLAROSTREL_CHARGE");
constexpr int32_t kSoundLaunch = NamedSoundEvents::Id("EFFECT_POLAROSTREL_SNOWBALL_LAUNCH");
constexpr int32_t kSoundStomp = NamedSoundEvents::Id("EFFECT_POLAROSTREL_STOMP");
constexpr int32_t kSoundKick = NamedSoundEvents::Id("EFFECT_POLAROSTREL_KICK");
constexpr int32_t kSoundJump = NamedSoundEvents::Id("EFFECT_POLAROSTREL_JUMP");
constexpr int32_t kSoundSlam = NamedSoundEvents::Id("EFFECT_POLAROSTREL_SLAM");
constexpr int32_t kSoundExplode = NamedSoundEvents::Id("EFFECT_EXPLODE_SMALL");
constexpr int32_t kSoundDie = NamedSoundEvents::Id("EFFECT_M_BOSS_DIE");
constexpr int32_t kSoundLargeLand = NamedSoundEvents::Id("EFFECT_ENEMY_LARGE_LAND");
constexpr int32_t kMusic = NamedSoundEvents::Id("MUSIC_POLAROSTREL");
// The ids are worked out at compile time, so a name that yields no positive id stops the build
// instead of failing during the fight.
static_assert(kSoundStep > 0 && kSoundSlash > 0 && kSoundCharge > 0 && kSoundLaunch > 0 && kSoundStomp > 0 &&
                  kSoundKick > 0 && kSoundJump > 0 && kSoundSlam > 0 && kSoundExplode > 0 && kSoundDie > 0 &&
                  kSoundLargeLand > 0 && kMusic > 0,
              "the polar boss's sounds are named events");
constexpr float kSnowballRise = 4.8f;
constexpr float kFlungSpeed = 20.0f;
}  // namespace polar_states



namespace {
// Falls back on the boss's own x when there is no player, so callers always get a usable position.
float NearestPlayerX(Enemy& boss) {
    qzVec3 p = boss.GetPosition();
    if (Player* player = boss.GetNearestPlayer()) p = player->GetPosition();
    return p.x;
}
}  // namespace

// ---- Decisions ----

void PolarOstrelBoss::Decide(float t) {
    FaceNearestPlayer(0.0f);
    const int32_t previous = m_stateMachine.GetPreviousState();
    // The health ratio picks one of three rhythms: plain kicks at full health, counted kicks and
    // charges down to the threshold, and the walk below it.
    const float ratio = HealthRatio();
    if (ratio >= 1.0f) {
        m_combo = 0;
        // Only the first call at full health goes without a wait; the flag is spent there and
        // later kicks come after 0.4 s.
        const float wait = m_quickFirstKick ? 0.0f : 0.4f;
        m_quickFirstKick = false;
        if (t > wait) Request(kStateKick);
        return;
    }
    if (ratio >= m_healthThreshold) {
        if (CanBlockPlayerAbove()) Request(kStateBlock);
        // Combos 0 and 2 are three kicks and a charge, combo 1 is two kicks and a charge. With
        // m_combo at 1, counts 0 and 1 kick, and count 2 equals the limit and charges.
        const int32_t limit = m_combo == 1 ? 2 : 3;
        float wait = 0.6f;
        if (m_attackCount == 0) wait = 0.1f;
        // The last kick of combos 1 and 2 follows without a pause. The kick state plays that same
        // kick faster.
        if ((m_combo == 1 && m_attackCount == 1) || (m_combo == 2 && m_attackCount == 2)) wait = 0.0f;
        if (previous == kStateBlock || previous == kStateDeflect) wait = 0.0f;
        if (t > wait) {
            const bool charge = m_attackCount == limit;
            Request(charge ? kStateCharge : kStateKick);
            ++m_attackCount;
            if (charge) {
                // The charge closes the combo: the next one of the three is chosen and its kicks
                // are counted from zero.
                m_combo = (m_combo + 1) % 3;
                m_attackCount = 0;
            }
        }
        return;
    }
    // This is the charge still owed from the drop below the threshold. Clearing the flag here lets
    // the scoop swing that follows lead back to a decision instead of a jump.
    if (m_chargePending) {
        if (t > 0.4f) {
            m_chargePending = false;
            Request(kStateCharge);
        }
    } else {
        Request(kStateWalk);
    }
}

bool PolarOstrelBoss::DigSlashTrigger() {
    Player* player = GetNearestPlayer();
    // The timer restarts when a slash begins, so slashes are at least 0.4 s apart. The player must
    // also be in front of him, within 6.4, and less than one block higher than he is.
    if (m_slashTimer <= 0.4f || !player || !IsFacingEntity(this, player)) return false;
    if (player->GetPosition().y >= GetPosition().y + kBlockSize || !IsNearestPlayerInRangeX(6.4f, false)) return false;
    // With this cleared the walk cannot choose a charge until a kick has set it again.
    m_chargeAllowed = false;
    Request(kStateDigSlash);
    return true;
}

void PolarOstrelBoss::UpdateWalk(float t) {
    // Turning comes before the velocity is set, so he leaves the wall in the same tick.
    if (m_pBody && (m_pBody->m_touchingFlags & (kTouching_Left | kTouching_Right))) FlipFacing();
    SetVelocity(ApplyFacing(m_hardVariant ? 6.0f : 4.0f), Velocity().y);
    const int32_t previous = m_stateMachine.GetPreviousState();
    float wait = 0.6f;
    if (previous == kStateBlock || previous == kStateDeflect) wait = 0.0f;
    // The hard variant may pass through the decide state on its way from a block to the walk. The
    // state before that one is therefore checked too, and the walk's wait is dropped in both
    // cases.
    if (m_hardVariant && previous == kStateDecide && (m_prevPrevState == kStateBlock || m_prevPrevState == kStateDeflect)) {
        wait = 0.0f;
    }
    if (FrameEntered(1) || FrameEntered(6)) Sound(polar_states::kSoundStep);
    if (CanBlockPlayerAbove()) Request(kStateBlock);
    if (t > wait) {
        const float toward = NearestPlayerX(*this) >= GetPosition().x ? 1.0f : -1.0f;
        // The probe lies 3.2 towards the player, or 4.0 in the hard variant, while the three slots
        // counted from there follow his facing. Two intact blocks among them are enough for a
        // slash.
        const float probe = GetPosition().x + toward * (m_hardVariant ? 4.0f : 3.2f);
        if (CountIntactBlocksAhead(probe) >= 2) {
            m_chargeAllowed = false;
            Request(kStateDigSlash);
        } else {
            ++m_walkDecisions;
            // Decisions are counted from the last charge. The first three without a slash are
            // kicks; from the fourth on he charges, provided a kick came after the last slash or
            // stomp.
            if (m_walkDecisions > 3 && m_chargeAllowed) {
                m_chargeAllowed = false;
                Request(kStateCharge);
            } else {
                Request(kStateKick);
            }
        }
        // A stomp is wanted below 14 intact blocks, 15 for a guest, and 23 or 24 in the hard
        // variant.
        const int32_t limit = (IsFrozen() ? 15 : 14) + (m_hardVariant ? 9 : 0);
        // The hard variant also stomps once at 75% health or less however much snow is left, and
        // again while a refill waits for its pillar drop.
        const bool wanted = m_refillPending || (m_hardVariant && !m_walkStomped && HealthRatio() <= 0.75f) ||
                            CountIntactBlocks() < limit;
        // Even a wanted stomp waits until a second has passed since the last one was chosen, and
        // the hard variant holds it back while four or more pillars stand.
        if (wanted && m_stompTimer > 1.0f && (!m_hardVariant || m_pillarCount < 4)) {
            m_stompTimer = 0.0f;
            m_chargeAllowed = false;
            Request(kStateStomp);
            m_walkStomped = true;
        }
    }
    // A stomp requested in this tick is kept. Any other choice may still give way to a slash at a
    // near player or to a block.
    if (RequestedState() != kStateStomp || !m_stateMachine.m_requestPending) {
        DigSlashTrigger();
        if (CanBlockPlayerAbove()) Request(kStateBlock);
    }
}

void PolarOstrelBoss::UpdateBlock(float t) {
    if (CanBlockPlayerAbove()) {
        // A player who stays above him is answered with the deflect after 1 s, or after 0.6 s with
        // two players or player type 2.
        const float hold = (static_cast<tqEnv*>(m_env)->m_bTwoPlayer || m_playerType == 2) ? 0.6f : 1.0f;
        if (t > hold) Request(kStateDeflect);
    } else {
        const bool reaper = m_playerType == 2;
        const float wait = reaper ? 0.5f : 1.5f;
        const float probe = GetPosition().y + (reaper ? 0.5f : 0.0f);
        const bool below = PlayerUtil::FindPlayerBelowY(probe) != nullptr;
        // The hard variant leaves the block only when the wait is over and a player is below or on
        // the ground. The normal one leaves when either the 1.5 s wait is over or a player is
        // below.
        const bool leave = m_hardVariant ? (t > wait && (below || PlayerUtil::FindGroundedPlayer() != nullptr))
                                         : (t > wait || below);
        if (leave) Request(kStateDecide);
    }
    if (m_hardVariant) DigSlashTrigger();
}

void PolarOstrelBoss::EnterCharge() {
    float speed = 20.0f;
    if (m_playerType == 2) speed = 25.0f;
    else if (m_playerType == 1 || m_playerType == 3) speed = 22.0f;
    // After a pillar hit he keeps his facing and full speed, so the charge that follows the recoil
    // carries on in the same direction. The flag is cleared at the end of this method for the next
    // charge.
    if (!m_hitPillar) {
        if (m_pillarCount > 0) {
            for (const PolarPillar* pillar : m_pillars) {
                // A pillar ahead slows him to 15, or to 20 at low health. This is tested with the
                // facing he comes in with, before he turns to the player.
                if (!pillar || !IsFacingX(pillar->GetPosition().x)) continue;
                speed = HealthRatio() < m_lowHealthThreshold ? 20.0f : 15.0f;
                break;
            }
            // With no pillars standing he faces the farther wall instead, which gives him the
            // longer run.
            FaceNearestPlayer(0.0f);
        } else if (GetPosition().x > m_arenaCentre.x) {
            FaceLeft();
        } else {
            FaceRight();
        }
    }
    m_walkDecisions = 0;
    SetVelocity(ApplyFacing(speed), Velocity().y);
    Sound(polar_states::kSoundCharge);
    m_hitPillar = false;
}

void PolarOstrelBoss::LaunchSwing() {
    const qzVec3 at = GetPosition();
    const float f = Facing();
    const float nearest = NearestPlayerX(*this);
    const qzVec3 from(at.x + f * 5.5f, at.y - 1.0f, at.z);
    // The ball is aimed 2.4 past the nearest player along his facing. At x 20 facing right with
    // the player at 5, the target is 7.4.
    qzVec3 to(nearest + f * 2.4f, ArenaBottom() + polar_states::kSnowballRise, 0.0f);
    bool carrying = false;
    GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == PolarSnowball::kObjectType &&
            static_cast<PolarSnowball*>(child)->GetState() == PolarSnowball::kStateScooped) {
            carrying = true;
        }
    });
    // A second ball, still scooped on the spade, moves the aim farther out. In the same example |5
    // + 6.4 - 20| = 8.6 is more than 5, so the target becomes 13.
    if (carrying && std::fabs(nearest + f * 6.4f - at.x) > 5.0f) to.x = nearest + f * 8.0f;
    const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(from, to, kGravity, 60.0f, true);
    auto* ball = new PolarSnowball(m_env, from, v, ArenaBottom() + polar_states::kSnowballRise);
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    m_swingLaunched = true;
}

void PolarOstrelBoss::StompImpact() {
    Shake(7.0f, 1.0f);
    // Remembered for a dive that may follow this stomp. EnterDive uses it once and takes 0 to mean
    // that there is no target.
    m_stompTargetX = PlayerUtil::GetNearestActivePlayerPosX(GetPosition().x).x;
    Sound(polar_states::kSoundStomp);
    // The hard variant alternates: stomps with an even count refill the snow and those with an odd
    // count drop pillars. The count grows only after this choice.
    if (m_hardVariant && (m_stompCount & 1)) {
        DropPillars();
    } else {
        // Makes the walk want another stomp. That one has an odd count, so it drops the pillars,
        // and DropPillars clears the flag.
        if (m_hardVariant) m_refillPending = true;
        RefillSnow((IsFrozen() ? 18 : 20) + (m_hardVariant ? 7 : 0));
    }
    ++m_stompCount;
}

void PolarOstrelBoss::EnterDive() {
    float x;
    Player* random = PlayerUtil::GetRandomActivePlayer();
    if (m_stompTargetX != 0.0f) {
        x = m_stompTargetX;
        m_stompTargetX = 0.0f;
    } else {
        x = random ? random->GetPosition().x : GetPosition().x;
    }
    const float margin = (IsFrozen() || m_hardVariant) ? 4.0f : 2.4f;
    // Keeps the landing point off the walls: in an arena from 0 to 40 with a margin of 2.4, a
    // player at 1 is dived at from above 2.4.
    x = std::min(std::max(x, ArenaLeft() + margin), ArenaRight() - margin);
    if (IsFrozen() && m_entranceDrop) {
        // A guest's first drop ignores the target and lands 4 from the edge on the side away from
        // the player picked. Without a player he lands on the right.
        const bool right = random && random->GetPosition().x > m_arenaCentre.x;
        x = right ? ArenaLeft() + 4.0f : ArenaRight() - 4.0f;
    }
    // He starts 8 above the arena's top, out of sight, and the dive state then gives him his
    // downward speed.
    SetPosition(qzVec3(x, ArenaTop() + 8.0f, GetPosition().z));
}

// ---- The fight's start and end ----

void PolarOstrelBoss::EnterFightStart() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, true, BossSpawn::kEveryRunFlag);
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    // In his own arena the screen edges become walls, with a top wall for the hard variant. As a
    // guest he changes the filter of the room's collision layer instead.
    if (!IsFrozen()) {
        env->SetScreenEdgeWalls(0.0f, 0.0f, 500.0f, 0.0f, tqEnv::kWall_Left | tqEnv::kWall_Right, 0);
        if (m_hardVariant) env->SetScreenEdgeWalls(0.0f, 32.0f, 0.0f, 0.0f, tqEnv::kWall_Top, 0);
    } else {
        SetGuestLayer(0);
    }
    m_combat.SetAttackMask(5);
    m_combat.SetDefenseMask(2);
    Arm(kBasicHit);
    m_walkDecisions = 0;
    FaceNearestPlayer(0.0f);
    SetGravity(kGravity);
    RequestState(kStateDecide);
    m_attackCount = 0;
    if (qzGameCamera* camera = env->m_camera) {
        // The camera is locked to this room for the fight. Only m_arenaCentre is refreshed;
        // m_arenaBox and the edges read from it stay as they were at construction.
        const qzBox room = camera->GetBoundsAt(GetPosition(), true);
        camera->SetOverrideBounds(room);
        camera->SetOverrideActive(true);
        m_arenaCentre = room.m_centre;
    }
}

void PolarOstrelBoss::EnterDeath() {
    SpawnEssence();
    if (IsFrozen()) {
        SetGuestLayer(1);
        // A guest's snow goes away with him. Blocks already removed are skipped so that they do
        // not start over.
        for (int32_t i = m_snowStart; i < m_snowStart + m_snowCount && i < kSlots; ++i) {
            if (m_snowBlocks[i] && m_snowBlocks[i]->GetState() != PolarSnowFall::kStateRemoved) {
                m_snowBlocks[i]->Request(PolarSnowFall::kStateRemoved);
            }
        }
    }
    Play("death", -1);
    BurstChildSnowballs();
    m_combat.m_bIgnoreHits = 1;
    // GetHitResponse tests this flag first, so his body takes no more hits while it flies and lies
    // there.
    m_ignoreHits = true;
    m_combat.ClearAttackMask();
    static_cast<tqEnv*>(m_env)->m_bossDefeated = 1;
    Sound(polar_states::kSoundDie);
    qzVec3 camera;
    GetCameraPosition(camera);
    float vx;
    // He is thrown towards the middle of the view while facing away from it, so the body stays on
    // screen and travels backwards.
    if (camera.x < GetPosition().x) {
        vx = -polar_states::kFlungSpeed;
        FaceRight();
    } else {
        vx = polar_states::kFlungSpeed;
        FaceLeft();
    }
    SetVelocity(vx, 31.0f);
    SetGravity(kGravity);
    // The spade leaves slower across and faster upwards than he does, 16 and 34.1 against 20 and
    // 31, so the two part in the air.
    auto* spade = new TolvinSpin(m_env, GetPosition(), qzVec3(0.8f * vx, 1.1f * 31.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), spade);
    m_deathFlash.Start(true);
    if (IsFrozen()) {
        if (m_pBody) m_pBody->SetFilter(0, 0);
        if (spade->m_pBody) spade->m_pBody->SetFilter(0, 0);
    }
}

// ---- The state machine ----

void PolarOstrelBoss::OnStateEnter() {
    const int32_t state = GetState();
    const bool hard = m_hardVariant;
    switch (state) {
        case kStateDecide:
            m_combat.SetAttackMask(5);
            m_combat.SetDefenseMask(2);
            Arm(kBasicHit);
            // Phase one, or health back at the threshold or above, makes him stand and lets Decide
            // time the next attack. In phase two he goes straight to the walk unless a charge is
            // still owed.
            if (!m_phaseTwo || HealthRatio() >= 1.0f || HealthRatio() >= m_healthThreshold) {
                Play("idle", -1);
                SetVelocity(0.0f, 0.0f);
                SetGravity(kGravity);
            } else if (m_chargePending) {
                Play("idle", -1);
            } else {
                RequestState(kStateWalk);
            }
            // Keeps the state before this one for UpdateWalk, which sees only the decide state as
            // its previous state.
            m_prevPrevState = m_stateMachine.GetPreviousState();
            break;
        case kStateDying: EnterDeath(); break;
        // Entrance and fling only hand over to his own states. The entrance leads through the
        // tremble, jump and dive to the landing, which lays the snow and then goes on to the
        // music.
        case kStateEntrance: RequestState(kStateTremble); break;
        case kStateFling: RequestState(kStateFlung); break;
        case kStateSeated:
            m_pTalk = BossRoundTable::StandGuestUp(this, m_pEatingAnim, m_pTalk, 2.5f, kGuestTalkKey);
            SetVelocity(0.0f, Velocity().y);
            break;
        case kStateWaiting:
            // Built here, not at construction: a round table building its guests is not yet in the level then.
            if (!IsFrozen() && m_snowCount == 0) SpawnSnowBlocks(0, m_hardVariant ? kHardBlocks : kBlocks);
            // Without gravity he holds his place until the intro or music state turns it on.
            SetGravity(0.0f);
            if (m_playerType == 1 && !m_skipIntro) FaceRight();
            break;
        case kStateIntro:
            if (m_playerType != 1) FaceNearestPlayer(0.0f);
            Play("idle", -1);
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            m_cullMode = 0;
            SetGravity(kGravity);
            break;
        case kStateMusic:
            Play("idle", -1);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(polar_states::kMusic);
            }
            SetGravity(kGravity);
            FaceNearestPlayer(0.0f);
            break;
        case kStateFightStart: EnterFightStart(); break;
        case kStateWalk:
            Play("walk", -1, hard ? 1.25f : 1.0f);
            SetVelocity(ApplyFacing(hard ? 6.0f : 4.0f), 0.0f);
            Arm(kBasicHit);
            break;
        case kStateDigSlash:
            m_slashTimer = 0.0f;
            FaceNearestPlayer(0.0f);
            Play(hard ? "digSlashEX" : "digSlash", 1);
            SetVelocity(0.0f, 0.0f);
            if (hard) Arm(kSlashHit);
            Sound(polar_states::kSoundSlash);
            break;
        case kStateBlock:
            Play("overHeadBlock", -1);
            SetVelocity(0.0f, Velocity().y);
            if (hard) {
                SetAccelerationX(0.0f);
                m_blockedCount = 0;
            }
            break;
        case kStateDeflect:
            Play(hard ? "overHeadDeflect2" : "overHeadDeflect", 1);
            Arm(kDeflectHit);
            break;
        case kStateCharge:
            Play("scoopCharge", -1, 1.25f);
            EnterCharge();
            break;
        case kStatePillarRecoil:
            // He slides on slowly the way he faces while the acceleration pulls against it. The
            // update stops him once his velocity no longer points forward.
            SetVelocity(0.0f, Velocity().y);
            Play("hitWall", 1);
            BurstChildSnowballs();
            SetVelocity(ApplyFacing(2.0f), Velocity().y);
            SetAccelerationX(ApplyFacing(-2.0f));
            break;
        case kStateScoopSwing:
            m_swingLaunched = false;
            Play("scoopSwing", 1, 1.0f, true);
            // The swing starts at 8 forward and is braked by the opposite acceleration, which lets
            // him slide out of the charge.
            SetVelocity(ApplyFacing(8.0f), Velocity().y);
            SetAccelerationX(ApplyFacing(-30.0f));
            Sound(polar_states::kSoundLaunch);
            break;
        case kStateStomp:
            // An odd count here means that the coming impact drops pillars, and the hard variant
            // plays that stomp slower.
            Play(hard ? "stompEX" : "stomp", 1, hard && (m_stompCount & 1) ? 0.75f : 1.0f);
            if (hard) Arm(kStompHit);
            SetVelocity(0.0f, Velocity().y);
            break;
        case kStateKick: {
            m_chargeAllowed = true;
            SetVelocity(0.0f, Velocity().y);
            // Decide has already counted this kick, so counts 2 and 3 here are the kicks it let
            // through without a wait at counts 1 and 2.
            const bool quick = (m_combo == 1 && m_attackCount == 2) || (m_combo == 2 && m_attackCount == 3);
            Play(hard ? "kickEX" : "kick", 1, quick ? 1.5f : 1.0f);
            Sound(polar_states::kSoundKick);
            // The hit he came in with stays: its strikes are not repeated until the kick re-arms after frame 2.
            if (hard) {
                m_combat.m_pHitSource = this;
                m_combat.GetAttackHitInfo().desc.source = this;
            }
            break;
        }
        case kStateTremble: {
            // Counts jumps in a row. The scoop swing and the stomp set it to zero before coming
            // here, and the landing reads it to allow a second jump at very low health.
            ++m_jumpCount;
            FaceNearestPlayer(0.0f);
            // OnStateExit puts this offset back, so the shake leaves no shift in the sprite.
            m_savedOffset = m_pAnim->m_localOffset;
            m_spriteShake.SetIntensity(40.0f);
            m_spriteShake.SetDuration(0.5f);
            Play("idle", -1);
            // A guest making his entrance hangs still with his collision filter cleared. The jump
            // gives him gravity again and the dive gives him a filter.
            if (m_stateMachine.GetPreviousState() == kStateEntrance) {
                if (m_pBody) m_pBody->SetFilter(0, 0);
                SetVelocity(0.0f, 0.0f);
                SetGravity(0.0f);
                SetAccelerationX(0.0f);
                FaceNearestPlayer(0.0f);
            }
            Arm(kBasicHit);
            break;
        }
        case kStateJump:
            FaceNearestPlayer(0.0f);
            Play("jumpRise", -1);
            SetGravity(kGravity);
            SetVelocity(ApplyFacing(3.0f), 70.0f);
            Sound(polar_states::kSoundJump);
            break;
        case kStateDive:
            Play("downThrust", -1);
            EnterDive();
            SetVelocity(0.0f, hard ? -40.0f : -50.0f);
            // No gravity during the dive, so he falls at a steady 50, or 40 in the hard variant,
            // until he touches ground.
            SetGravity(0.0f);
            SetAccelerationX(0.0f);
            if (m_pBody) m_pBody->SetFilter(kCategory, kDiveMask);
            break;
        case kStateDiveLanding:
            Shake(12.0f, 1.0f);
            Play("downThrust", -1);
            SetVelocity(0.0f, 0.0f);
            SetGravity(kGravity);
            if (IsFrozen() && m_entranceDrop) SpawnSnowBlocks(2, 23);
            else DigSnowBlocks(GetPosition().x - ApplyFacing(kBlockSize), 4, false);
            Sound(polar_states::kSoundSlam);
            Sound(polar_states::kSoundExplode);
            break;
        case kStateDown:
            m_deathFlash.Start(false);
            if (IsFrozen()) BringToFront();
            break;
        case kStateEnd: static_cast<tqEnv*>(m_env)->m_bStageCompleteRequest = true; break;
        case kStateFlung:
            Sound(polar_states::kSoundJump);
            BossRoundTable::FlingGuest(this, m_pEatingAnim, 20.0f, kGravity);
            break;
        case kStateFlungFall: SetGravity(kGravity); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void PolarOstrelBoss::UpdateIntro(float t) {
    PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
    // Player type 3 goes through the dialogue state first; the constructor has set the music state
    // to follow it.
    const int32_t next = (m_playerType == 3 && !m_skipIntro) ? int32_t(kStateDialogue) : int32_t(kStateMusic);
    DialogueManager& dialogue = DialogueManager::Get();
    if (t > 1.0f && !m_introStarted) {
        m_introStarted = true;
        if (m_skipIntro) {
            // Each way out of the intro releases the players from the walk forced on them above.
            PlayerUtil::ClearAllPlayersForcedInput();
            Request(next);
            return;
        }
        // A missing line is logged and the intro goes on without it.
        if (dialogue.InitIfNeeded() && dialogue.HasLine(kIntroLine, true)) {
            m_lineStarted = dialogue.Start(kIntroLine, true);
        } else {
            LogLevelNode(m_spawnPoint, "PolarOstrelBoss: no dialogue line \"%s\"", kIntroLine);
        }
    }
    // Only a skip of his own line counts: the flag outlives earlier conversations.
    if (m_lineStarted && dialogue.WasSkipped()) {
        PlayerUtil::ClearAllPlayersForcedInput();
        Request(next);
        return;
    }
    if (m_playerType == 1 && dialogue.IsInitialised() && dialogue.IsRunning("FaceP")) FaceLeft();
    // If the line could not be started, this holds as soon as the intro's first second is over, so
    // he does not wait for a dialogue that never runs.
    if (m_introStarted && (!m_lineStarted || dialogue.IsFinished())) {
        if (m_playerType == 1) FaceLeft();
        PlayerUtil::ClearAllPlayersForcedInput();
        Request(next);
    }
}

void PolarOstrelBoss::OnStateUpdate() {
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    const bool hard = m_hardVariant;
    switch (state) {
        case kStateDecide:
            m_prevPrevState = m_stateMachine.GetPreviousState();
            Decide(t);
            break;
        case kStateDying:
            // Runs once per landing, because it needs sideways speed and then sets it to zero. The
            // test for no upward speed keeps the launch itself from counting as a landing.
            if (OnGround() && Velocity().y <= 0.0f && Velocity().x != 0.0f) {
                SetVelocity(0.0f, 0.0f);
                SetAccelerationX(0.0f);
                Play("deathLand", 1);
                Sound(polar_states::kSoundStomp);
                ReleaseEssence();
            }
            if (HasDeathDelayElapsed(-1)) Request(kStateDown);
            break;
        case kStateSeated: FaceNearestPlayer(0.0f); break;
        case kStateWaiting:
            if (const qzGameCamera* camera = m_env->m_camera) {
                const qzBox view = camera->GetViewRect();
                const qzVec3 d = m_spawnPosition - view.m_centre;
                // The intro waits until his spawn point is inside the view, so walking up to the
                // arena is what starts it.
                if (std::fabs(d.x) <= view.m_halfExtents.x && std::fabs(d.y) <= view.m_halfExtents.y) Request(kStateIntro);
            } else {
                Request(kStateIntro);
            }
            break;
        case kStateIntro: UpdateIntro(t); break;
        case kStateMusic:
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 2.4f) Request(kStateFightStart);
            break;
        case kStateWalk: UpdateWalk(t); break;
        case kStateDigSlash:
            if (FrameEntered(1)) {
                const float x = GetPosition().x + ApplyFacing(hard ? 2.56f : 3.2f);
                // Standing on a pillar counts as ground but has no snow under it, so the slash
                // digs nothing there. The shake comes only if a block was really dug.
                const bool onPillar = m_pBody && (m_pBody->m_touchedCategoriesDown & PolarPillar::kCategory);
                if (OnGround() && !onPillar && DigSnowBlocks(x, 3, true)) Shake(3.0f, 0.6f);
            }
            if (Played()) Request(kStateWalk);
            break;
        case kStateBlock: UpdateBlock(t); break;
        case kStateDeflect:
            if (Played()) Request(kStateDecide);
            break;
        case kStateCharge: {
            if (m_hitPillar) {
                Request(kStatePillarRecoil);
                break;
            }
            // The swing starts well before the wall, which leaves room for his slide and for the
            // ball launched in front of him.
            const float margin = IsFrozen() ? 8.96f : 8.0f;
            const float x = GetPosition().x;
            if ((IsFacingLeft() && x < ArenaLeft() + margin) || (IsFacingRight() && x > ArenaRight() - margin)) {
                Request(kStateScoopSwing);
            }
            break;
        }
        case kStatePillarRecoil: {
            if (!IsFacingDirection(Velocity().x)) {
                SetVelocity(0.0f, Velocity().y);
                SetAccelerationX(0.0f);
                Play("idle", -1);
            }
            if (t > 0.4f) Play("idle", -1);
            const bool low = HealthRatio() < m_lowHealthThreshold;
            // He charges again after 0.9 s, or sooner if a player comes within reach above him. At
            // low health he ignores the player above and waits only 0.4 s.
            if ((CanBlockPlayerAbove() && !low) || t > (low ? 0.4f : 0.9f)) Request(kStateCharge);
            break;
        }
        case kStateScoopSwing: {
            if (FrameEntered(2)) LaunchSwing();
            const float vx = Velocity().x;
            // Once the braking would drag him backwards, speed and acceleration are cleared and he
            // stands still for the rest of the swing.
            if ((IsFacingLeft() && vx > 0.0f) || (IsFacingRight() && vx < 0.0f)) {
                SetVelocity(0.0f, Velocity().y);
                SetAccelerationX(0.0f);
            }
            if (Played()) {
                // Set only between the drop into phase two and the extra charge, so this jump
                // follows the first charge of that phase.
                if (m_chargePending) {
                    m_jumpCount = 0;
                    Request(kStateTremble);
                } else {
                    Request(kStateDecide);
                }
            }
            break;
        }
        case kStateStomp:
            if (FrameEntered(4)) StompImpact();
            if (Played()) {
                // The count has grown at the impact: an even count follows a pillar drop.
                if ((hard && (m_stompCount & 1) == 0) || HealthRatio() <= 0.3f) {
                    m_jumpCount = 0;
                    Request(kStateTremble);
                } else {
                    Request(kStateDecide);
                }
            }
            break;
        case kStateKick:
            if (FrameEntered(1)) {
                const qzVec3 at = GetPosition();
                const float half = m_pBody ? m_pBody->GetHalfExtents().y : 0.0f;
                const float speed = m_phaseTwo ? 12.0f : 16.0f;
                // The ball starts at his feet, one unit ahead, and is slower in phase two. It is
                // his child, so a pillar recoil or his death bursts it.
                auto* ball = new PolarSnowball(m_env, qzVec3(at.x + ApplyFacing(1.0f), at.y - half, at.z),
                                               qzVec3(ApplyFacing(speed), 0.0f, 0.0f), 0.0f);
                qzEntity::AddChild(this, ball);
            }
            if (hard && m_pAnim->IsNewFrame() && m_pAnim->GetFrameIndex() > 2) Arm(kBasicHit);
            if (Played()) Request(kStateDecide);
            break;
        case kStateTremble:
            m_spriteShake.Update(m_frameDt);
            // Added to the saved offset each tick, so the shakes do not pile up.
            m_pAnim->m_localOffset = m_savedOffset + qzVec3(m_spriteShake.GetOffset().x, m_spriteShake.GetOffset().y, 0.0f) * 0.04f;
            if (t > 0.2f) Request(kStateJump);
            break;
        case kStateJump:
            // He has to be out of sight before EnterDive moves him, or the jump across the arena
            // would show.
            if (t > 1.0f && m_env->m_camera && !m_env->m_camera->IsPointInView(GetPosition(), 3.0f)) Request(kStateDive);
            break;
        case kStateDive:
            if (OnGround()) Request(kStateDiveLanding);
            break;
        case kStateDiveLanding:
            if (t > (hard ? 0.4f : 0.7f)) {
                if (IsFrozen() && m_entranceDrop) {
                    m_entranceDrop = false;
                    Request(kStateMusic);
                } else if (HealthRatio() <= 0.1f && m_jumpCount <= 1) {
                    Request(kStateTremble);
                } else {
                    Request(kStateDecide);
                }
            }
            break;
        case kStateDown:
            if (OnGround()) {
                // The thud sounds only while he still slides; the speed is cleared below, so later
                // ticks stay silent.
                if (Velocity().x != 0.0f) Sound(polar_states::kSoundStomp);
                SetAccelerationX(0.0f);
                SetVelocity(0.0f, Velocity().y);
                Play("deathLand", 1);
            }
            BossRoundTable::AwaitVictory(this, true, kStateHangingOn, kStateEnd);
            break;
        case kStateFlung: BossRoundTable::UpdateFlungGuest(this, false, kStateFlungFall); break;
        case kStateFlungFall:
            if (OnGround()) Sound(polar_states::kSoundLargeLand);
            BossRoundTable::UpdateFlungGuest(this, true, kStateSeated);
            break;
        // These states do their work on entry and need no update of their own. States not named in
        // this switch go to the base class.
        case kStateEntrance:
        case kStateFling:
        case kStateFightStart:
        case kStateEnd: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void PolarOstrelBoss::OnStateExit() {
    // The state being left is read as the previous one. Leaving a block for the deflect arms the
    // basic hit here, so this must run before the deflect's entry arms its own.
    switch (m_stateMachine.GetPreviousState()) {
        case kStateBlock:
        case kStateDeflect: Arm(kBasicHit); break;
        case kStatePillarRecoil:
        case kStateScoopSwing: SetAccelerationX(0.0f); break;
        case kStateTremble: m_pAnim->m_localOffset = m_savedOffset; break;
        default: break;
    }
}
