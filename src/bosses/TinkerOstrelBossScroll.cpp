// The arena variant's second act: the walking machine's frames slide in, the room's floor gives way and the
// fight travels right through the level, the tinker riding its war machine above the arena, the frames lurching
// at each health phase while the arena brakes, bursts and settles at the phase's cruising speed.
#include <algorithm>
#include <cmath>

#include "bosses/BossSpawn.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TinkerOstrelMobileGear.h"
#include "bosses/TinkerOstrelWrench.h"
#include "hud/HUD.h"
#include "objects/BreakBlock.h"
#include "objects/Platter.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace tinker_ostrel_scroll {
constexpr const char* kBossFloorLayer = "collision_hard_boss";
constexpr float kFramesStart = 6.4f, kFramesHome = 9.6f, kFramesLift = 1.6f, kFramesSlide = 0.75f;
constexpr uint16_t kFramePalette = 63;
constexpr int32_t kArenaMusic = 50;
constexpr uint32_t kMaxBlocks = 128;
constexpr float kWalkWait = 0.4f, kWalkSpeed = 13.0f, kMountReach = 4.8f;
constexpr float kMountLand = 3.2f;
// Arena speeds are negative, so a lower number is a faster run. The comparisons against kFastArena
// and kBurstSpeed depend on that sign.
constexpr float kRampSpeed = -7.0f, kRampTime = 4.0f;
constexpr float kBrakeSpeed = -0.5f, kBrakeTime = 1.25f, kBurstSpeed = -10.0f, kBurstTime = 1.0f, kSettleTime = 3.0f;
// Indexed by m_variantPhase, 0 to 4. kCrownedSlower is added on top, so phase 0 cruises at -5.5,
// or at -5.0 for the crowned hero.
constexpr float kCruise[5] = {-5.5f, -6.0f, -6.5f, -6.5f, -7.0f};
constexpr float kCrownedSlower = 0.5f;
// The missile and ball attacks run at this speed or faster. Equality has to count, because the
// crowned hero's phase 0 cruise is exactly -5.0; a stricter limit would silence the attacks once
// the arena settles there.
constexpr float kFastArena = -5.0f;
constexpr float kPlatterStop = 9.6f;
const qzVec3 kPlatterVelocity(50.0f, 0.0f, 0.0f), kPlatterAcceleration(-42.0f, 0.0f, 0.0f);
}  // namespace tinker_ostrel_scroll

namespace {
bool CrownedHero() { return PlayerSave::ActiveSlot().uPlayerType == 3; }

// The tweened value is a plain 0 to 1 fraction. Callers blend their own from and to points with
// it, so a restart belongs together with setting both ends of the new move.
void RestartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
}
}  // namespace

// Moves by the current velocity first and applies the deceleration afterwards. The m_platter
// reference doubles as the switch: clearing it, after a hit or at the stop, ends the slide, and
// nothing here deletes the platter.
void TinkerOstrelBoss::MovePlatter() {
    auto* platter = static_cast<Platter*>(m_platter.Get());
    if (!platter) return;
    if (platter->m_hit) {
        qzEntityRef::Set(&m_platter, nullptr);
        return;
    }
    const qzVec3 at = platter->GetPosition();
    const float stop = m_roomCentre.x + tinker_ostrel_scroll::kPlatterStop;
    // At 50 units per second a 60 Hz frame covers about 0.83 units, so the platter can step past
    // the stop; it is put back exactly on it.
    if (at.x >= stop) {
        platter->SetPosition(qzVec3(stop, at.y, at.z));
        m_platterVelocity = m_platterAcceleration = qzVec3();
        qzEntityRef::Set(&m_platter, nullptr);
        return;
    }
    platter->SetPosition(at + m_platterVelocity * m_frameDt);
    m_platterVelocity += m_platterAcceleration * m_frameDt;
}

// One-off set-up for each arena state. UpdateArenaState does the work per frame and requests the
// next state, in the order kStateSecondAct, kStateArenaStart, kStateArenaMount, kStateArenaRise,
// kStateArenaBattle.
void TinkerOstrelBoss::EnterArenaState(int32_t state) {
    using namespace tinker_ostrel_scroll;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // The record is kept on the spawn point and written on entering kStateArenaBattle. Once it is
    // set, a new attempt skips the platter and the jump back and gets a shorter rise. Without a
    // spawn point each attempt counts as the first.
    const bool retry = m_spawnPoint && m_spawnPoint->m_objectValues[kRecordSecondAct] >= 1.0f;
    const float halfHeight = m_pBody ? m_pBody->GetHalfExtents().y : 0.0f;
    TinkerOstrelMobileGear* gear = MobileGear();
    switch (state) {
        case kStateSecondAct: {
            ShowFrames(true);
            SetFramePalettes();
            m_arenaBox = RoomAt(GetPosition());
            m_roomCentre = m_arenaBox.m_centre;
            const float left = m_arenaBox.m_centre.x - m_arenaBox.m_halfExtents.x;
            const float bottom = m_arenaBox.m_centre.y - m_arenaBox.m_halfExtents.y;
            m_transformCopy.m_position = qzVec3(left - kFramesStart, bottom + kFramesLift, GetPosition().z);
            m_transformCopy.m_scale = qzVec3(1.0f, 1.0f, 1.0f);
            // All three sprites hang on m_transformCopy, so from here on the whole machine is
            // moved by writing that one position.
            for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame, m_pShootAnim}) {
                if (frame) frame->SetParent(&m_transformCopy, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            }
            RestartTween(m_introTween, qzTween::kQuad * 4 + qzTween::kOut, kFramesSlide);
            m_frameFrom = m_transformCopy.m_position;
            m_frameTo = qzVec3(left + kFramesHome, m_frameFrom.y, m_frameFrom.z);
            if (m_pTopFrame->GetBank()) m_pTopFrame->Play("top", -1, 1.6f, true);
            if (m_pBottomFrame->GetBank()) m_pBottomFrame->Play("bottom", -1, -1.0f, true);
            m_pAnim->m_localOffset = qzVec3(0.0f, -halfHeight, 1.0f);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(kArenaMusic);
            }
            Sound(421);
            Sound(193);
            Sound(246);
            env->ClearScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right);
            AddArenaWalls(tqEnv::kWall_Left, 0.0f, 500.0f, 0.0f);
            AddArenaWalls(tqEnv::kWall_Right, 0.0f, 500.0f, 0.0f);
            AddArenaWalls(tqEnv::kWall_Bottom, -0.5f, 0.0f, 0.0f);
            ThrowBreakBlocks(kMaxBlocks, 10.0f);
            if (qzLayerManager* layers = m_env->GetLayerManager()) {
                const int32_t door = layers->FindLayer(kDoorLayer);
                if (door >= 0) layers->SetLayerVisible(door, false);
            }
            ReleaseCollisionLayer(kBossFloorLayer);
            Shake(12.0f, 0.5f);
            env->m_bossDefeated = 0;
            PlayerUtil::ForEachActivePlayer([](Player* player) {
                player->m_stateMachine.RequestState(0);
                if (player->IsFacingRight()) player->FaceLeft();
            });
            m_conveyorVelocity = qzVec3(-6.0f, -1.2f, 0.0f);
            m_machineAct = true;
            m_bodyAnchor = m_transformCopy.m_position;
            // Each body is placed so that its upper edge, not its centre, lies the given drop
            // below its offset point. With a half height of 1.0 the top body's centre goes 1.6
            // below that point.
            for (auto [body, offset, drop] : {std::make_tuple(m_pTopCollision, m_topCollisionOffset, 0.6f),
                                              std::make_tuple(m_pRideCollision, m_rideCollisionOffset, 0.8f)}) {
                if (!body) continue;
                body->ClearExtraVelocity();
                body->SetPosition(m_bodyAnchor + offset - qzVec3(0.0f, body->GetHalfExtents().y + drop, 0.0f));
            }
            if (!retry) {
                // Something to eat on the way in; a finished game's save gets the better one.
                const int32_t loot = PlayerSave::ActiveSlot().uGameCompleteCount > 0 ? 4 : 2;
                auto* platter = new Platter(env, nullptr, qzVec3(left, bottom + kFramesLift, -8.0f), loot, false);
                qzEntity::AddChild(m_env->GetRootEntity(), platter);
                qzEntityRef::Set(&m_platter, platter);
                m_platterVelocity = kPlatterVelocity;
                m_platterAcceleration = kPlatterAcceleration;
            }
            break;
        }
        case kStateArenaStart: {
            m_triggerPoint = m_transformCopy.m_position;
            StartSway();
            // m_introTween has finished by now and stays at 1, so the blend in UpdateArenaRun
            // yields m_frameTo. Setting it to the present position keeps the frames in place.
            // m_frameHome is the base that the later lurches are measured from.
            m_frameTo = m_frameHome = m_transformCopy.m_position;
            if (m_pBottomFrame->GetBank()) m_pBottomFrame->Play("bottom", -1, -1.0f, true);
            SetSpriteShift(0.0f);
            if (m_pTopFrame->GetBank()) m_pTopFrame->Play("top", -1, CrownedHero() ? 1.3f : 1.6f, true);
            m_conveyorVelocity = CrownedHero() ? qzVec3(-4.875f, -1.1f, 0.0f) : qzVec3(-6.0f, -1.2f, 0.0f);
            if (m_pRideCollision) m_pRideCollision->SetFilter(2, 0);
            if (m_pTopCollision) m_pTopCollision->SetFilter(4, 0);
            env->m_scrollFlags = 1;
            if (tqWorld* world = tqWorld::TryGet()) {
                world->m_envs.ForEach([](qzEnv* other) {
                    if (auto* stage = dynamic_cast<tqEnv*>(other)) stage->m_scrollFlags = 1;
                });
            }
            // The arena starts from rest and gains speed evenly: halfway through the 4 seconds it
            // runs at -3.5. UpdateArenaRun then takes over with the cruising speed.
            m_speedFrom = 0.0f;
            m_speedTo = kRampSpeed;
            m_fullSpeed = 8.0f;
            RestartTween(m_speedTween, qzTween::kLinear, kRampTime);
            Sound(413);
            Play("surpriseJumpBack", -1, 0.0f, true);
            SetGravity(kGravity);
            SetVelocity(ApplyFacing(-3.0f), 10.0f);
            if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_shapeFlags = 1;
            if (m_combat.m_pDefenseShape) m_combat.m_pDefenseShape->m_shapeFlags = 2;
            PlayerUtil::SetAllPlayersFlagD(1);
            if (qzLayerManager* layers = m_env->GetLayerManager()) {
                for (int32_t i = 0; i < layers->GetLayerCount(); ++i) layers->SetLayerDirty(i);
            }
            // Cleared in kStateArenaRise, in the same step that fills the health for the machine
            // fight.
            m_nonLethal = true;
            // A retry cancels the jump back set up above and supplies the war machine if there is
            // none, since both the run and the mount steer by the gear's position.
            if (retry) {
                SetVelocity(0.0f, 0.0f);
                Play("idle");
                if (!gear) {
                    auto* machine = new TinkerOstrelMobileGear(m_env, GetPosition() + qzVec3(ApplyFacing(1.0f), 0.0f, 0.0f),
                                                               ApplyFacing(1.0f));
                    qzEntity::AddChild(m_env->GetRootEntity(), machine);
                    qzEntityRef::Set(&m_mobileGear, machine);
                }
            }
            m_machineAct = true;
            m_ignoreHits = false;
            break;
        }
        case kStateArenaMount:
            LeapOntoGear();
            SetSpriteShift(0.0f);
            break;
        case kStateArenaRise: {
            Play("idle", -1, 0.0f, true);
            const qzVec3 c = m_arenaBox.m_centre;
            const bool crowned = CrownedHero();
            // The swoop starts wherever the gear stands now, or at the boss itself if there is no
            // gear.
            m_machineFrom = gear ? gear->GetPosition() : GetPosition();
            m_machineFrom.z = 0.0f;
            m_machineLeft = crowned ? qzVec3(c.x - 12.0f, c.y + 4.4f, c.z) : qzVec3(c.x - 12.96f, c.y + 4.8f, c.z);
            // The first swoop ends on the right side. m_machineLeft and m_machineRight are kept
            // for CheckArenaPhase, which picks one of them at each health phase.
            m_machineTarget = qzVec3(c.x + 12.8f, c.y + 4.8f, c.z);
            m_machineRight = crowned ? qzVec3(c.x + 12.0f, c.y + 4.0f, c.z) : qzVec3(c.x + 12.8f, c.y + 5.6f, c.z);
            SetSpriteShift(0.0f);
            const float swoop = retry ? 1.4f : 2.25f;
            RestartTween(m_swoopTweenX, qzTween::kQuad * 4 + qzTween::kOut, swoop);
            RestartTween(m_swoopTweenY, qzTween::kQuad * 4 + qzTween::kOut, swoop);
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(2);
            SetVelocity(0.0f, Velocity().y);
            SetGravity(0.0f);
            // While this is false CheckArenaPhase returns at once, so no health phase can begin
            // before the first swoop has ended.
            m_fightRunning = false;
            m_hoverRunning = false;
            break;
        }
        case kStateArenaBattle:
            Play("idle");
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(2);
            if (m_spawnPoint) m_spawnPoint->m_objectValues[kRecordSecondAct] = 1.0f;
            // Counts the battle's start and each later phase change, not the health phase itself.
            // The second and third counts delay the phase 4 shots by 0.5 and 0.8 seconds.
            ++m_machinePhase;
            m_phaseDelay = m_machinePhase == 2 ? 0.5f : m_machinePhase == 3 ? 0.8f : 0.0f;
            m_missileCount = 0;
            m_shotCooldown = 1.2f;
            m_ballMode = true;
            m_shotCount = 0;
            m_missileTimer = 0.1f;
            break;
        default: break;
    }
}

// Per-frame half of the arena states. From kStateArenaStart on, each state also calls
// UpdateArenaRun, because the scrolling and the frames must keep going whatever the boss is doing.
void TinkerOstrelBoss::UpdateArenaState(int32_t state, float t) {
    using namespace tinker_ostrel_scroll;
    const bool retry = m_spawnPoint && m_spawnPoint->m_objectValues[kRecordSecondAct] >= 1.0f;
    TinkerOstrelMobileGear* gear = MobileGear();
    const float dt = m_frameDt;
    switch (state) {
        case kStateSecondAct:
            if (retry) PlayerUtil::FaceAllPlayersRight();
            ShakeFrames(0.025f, 0.01f);
            m_introTween.Advance(dt);
            m_transformCopy.m_position = m_frameFrom + (m_frameTo - m_frameFrom) * m_introTween.m_value;
            if (m_pBottomFrame->GetBank()) m_pBottomFrame->m_speed = 2.0f;
            if (m_introTween.IsDone()) RequestState(kStateArenaStart);
            break;
        case kStateArenaStart:
            UpdateArenaRun();
            if (t <= kWalkWait) {
                // Sideways speed is cut only on the ground, so the jump back set on entry keeps
                // its arc until the boss lands or the wait is over.
                if (OnGround()) {
                    SetVelocity(0.0f, Velocity().y);
                    Play("idle");
                }
            } else {
                Play("run");
                if (gear) FaceTowardX(gear->GetPosition().x);
                SetVelocity(ApplyFacing(kWalkSpeed), Velocity().y);
                // Only the horizontal distance counts, and the mount needs a gear to leap onto.
                if (gear && std::fabs(gear->GetPosition().x - GetPosition().x) <= kMountReach) RequestState(kStateArenaMount);
            }
            break;
        case kStateArenaMount:
            UpdateArenaRun();
            // The falling test keeps the leap from ending at take-off, when the boss may already
            // be lower than 3.2 above the gear.
            if (gear && Velocity().y < 0.0f && GetPosition().y < gear->GetPosition().y + kMountLand) {
                if (m_pBody) m_pBody->SetFilter(0, 0);
                m_riding = true;
                gear->RequestState(TinkerOstrelMobileGear::kStateLanding);
                SetVelocity(0.0f, 0.0f);
                SetGravity(0.0f);
                RequestState(kStateArenaRise);
            }
            break;
        case kStateArenaRise: {
            FaceNearestPlayer(0.0f);
            UpdateArenaRun();
            // On a first attempt the health is filled at 2.0 seconds, input returns at 2.9 and the
            // battle may start after 3.9. A retry brings the filling to 1.0 and the battle to 2.9,
            // with input enabled throughout.
            const float T = retry ? 1.0f : 2.0f;
            if (retry) PlayerUtil::SetAllPlayersInputEnabled(true);
            // Filling the health has to be a single event at T; repeated on later frames it would
            // undo the damage dealt since.
            if (m_stateMachine.HasStateTimeCrossed(T)) {
                m_combat.m_health = m_combat.m_maxHealth =
                    static_cast<tqEnv*>(m_env)->m_bTwoPlayer ? kTwoPlayerMachineHealth : kMachineHealth;
                BossSpawn::ShowBossBar(*this, 0.4f);
                m_nonLethal = false;
                m_combat.m_bIgnoreHits = 0;
            }
            if (t > 0.5f && !m_swoopTweenX.IsDone() && !m_fightRunning) {
                // Subtracting the negative arena speed carries the hover points to the right: at
                // -6 they gain 6 units per second. All three move together, so the side not in use
                // yet stays in step with the arena.
                for (qzVec3* point : {&m_machineTarget, &m_machineRight, &m_machineLeft}) point->x -= m_arenaSpeed * dt;
                m_swoopTweenX.Advance(dt);
                m_swoopTweenY.Advance(dt);
                if (gear && gear->m_pCharacter) {
                    gear->m_pCharacter->SetPosition(m_machineFrom + (m_machineTarget - m_machineFrom) * m_swoopTweenX.m_value);
                }
            } else if (t > 0.5f) {
                // Once set, this keeps the swoop branch above from running again, even though
                // CheckArenaPhase restarts m_swoopTweenX. From then on UpdateHover moves the
                // machine.
                m_fightRunning = true;
                if (!m_hoverRunning) {
                    m_hoverRunning = true;
                    StartHover();
                }
                UpdateHover();
            }
            if (m_stateMachine.HasStateTimeCrossed(T + 0.9f)) PlayerUtil::SetAllPlayersInputEnabled(true);
            // The tween test holds the battle back while a swoop is still in progress, such as one
            // begun by an early phase change.
            if (m_swoopTweenX.IsDone() && t > T + 1.9f) RequestState(kStateArenaBattle);
            break;
        }
        case kStateArenaBattle:
            FaceNearestPlayer(0.0f);
            UpdateArenaRun();
            UpdateHover();
            // The shot delays below also stand still while the arena is slower than this, so the
            // braking after a phase change postpones the shots as well as stopping them.
            if (m_arenaSpeed <= kFastArena) {
                FireMissileVolley();
                // The last phase alternates three gear balls with three platform missiles, pausing
                // about 1.83 seconds after the balls and 2.1 after the missiles. Phases 2 and 3
                // use platform missiles only.
                if (m_variantPhase == 4) {
                    if (m_phaseDelay > 0.0f) {
                        m_phaseDelay -= dt;
                    } else if (m_shotCooldown > 0.0f) {
                        m_shotCooldown -= dt;
                    } else if (m_ballMode) {
                        FireGearBall();
                        if (++m_shotCount >= 3) {
                            m_shotCount = 0;
                            m_ballMode = false;
                            m_shotCooldown = 1.8333333f;
                        }
                    } else {
                        FirePlatformMissile();
                        if (++m_shotCount >= 3) {
                            m_shotCount = 0;
                            m_ballMode = true;
                            m_shotCooldown = 2.1f;
                        }
                    }
                } else if (m_variantPhase >= 2) {
                    FirePlatformMissile();
                }
            }
            if (m_poseHold <= 0.0f) Play("idle");
            if (m_volleyCharge > 0.0f) {
                // The charge runs down only while m_volleyCount is negative, the mark left by
                // CheckArenaPhase. At zero the 0.01 timer starts the wrench volley, and the large
                // charge keeps this branch from starting it again.
                if (m_volleyCount < 0) m_volleyCharge -= dt;
            } else {
                m_volleyCount = 0;
                m_wrenchCooldown = 100.0f;
                m_volleyCharge = 100.0f;
                m_volleyTimer = 0.01f;
            }
            UpdateMachineVolley();
            break;
        default: break;
    }
}

// Shared motion of the frames and the arena, called once per frame by the running states. It
// blends both from their tweens and chains the follow-up moves that CheckArenaPhase sets going.
void TinkerOstrelBoss::UpdateArenaRun() {
    using namespace tinker_ostrel_scroll;
    const float dt = m_frameDt;
    ShakeFrames(0.025f, 0.01f);
    const float swayBefore = m_swayOffset;
    UpdateSway();
    float R = TreadRate(m_swayPeriod);
    // The sway is subtracted from the frames' position, so a growing offset means they drift left;
    // the tread rate changes sign with that direction.
    if (m_swayOffset > swayBefore) R = -R;
    m_introTween.Advance(dt);
    m_transformCopy.m_position = m_frameFrom + (m_frameTo - m_frameFrom) * m_introTween.m_value - qzVec3(m_swayOffset, 0.0f, 0.0f);
    // After a lurch the frames rest for half a second, then ease home over 1.5 seconds. From phase
    // 2 on they settle 0.32 units further left than before.
    if (m_introTween.IsDone() && m_frameMoveQueued) {
        m_frameMoveWait += dt;
        if (m_frameMoveWait > 0.5f) {
            RestartTween(m_introTween, qzTween::kQuad * 4 + qzTween::kOut, 1.5f);
            m_frameFrom = m_frameTo;
            m_frameTo = m_frameHome - qzVec3(m_variantPhase >= 2 ? 0.32f : 0.0f, 0.0f, 0.0f);
            m_frameMoveWait = 0.0f;
            m_frameMoveQueued = false;
        }
    }
    SetArenaSpeed(m_speedFrom + (m_speedTo - m_speedFrom) * m_speedTween.m_value);
    m_speedTween.Advance(dt);
    // A finished leg picks the next by its own target. After a phase change the speed goes from
    // the -0.5 brake to the -10 burst, then to cruise, for instance -6.5 in phase 3. A cruise
    // target meets neither speed test, so it holds. Phase 0 has no brake and passes straight from
    // the -7 ramp to cruise.
    if (m_speedTween.IsDone() && (m_variantPhase == 0 || m_speedTo > -3.0f || m_speedTo <= kBurstSpeed)) {
        RestartTween(m_speedTween, qzTween::kQuad * 4 + qzTween::kIn, kBurstTime);
        m_speedFrom = m_speedTo;
        if (m_speedTo > -3.0f) {
            m_speedTo = kBurstSpeed;
        } else {
            const int32_t phase = std::clamp(m_variantPhase, 0, 4);
            m_speedTo = kCruise[phase] + (CrownedHero() ? kCrownedSlower : 0.0f);
            // Replaces the burst tween set above, which is right only for the leg towards
            // kBurstSpeed.
            RestartTween(m_speedTween, qzTween::kLinear, kSettleTime);
        }
    }
    if (m_pBottomFrame && m_pBottomFrame->GetBank()) {
        // With m_fullSpeed at 8, a run of -7 gives 0.875 x 4 = 3.5 before the sway rate is added.
        // The lower clamp keeps the treads turning at 0.8 during the brake, and the upper one caps
        // the burst at 4.
        m_pBottomFrame->m_speed = std::clamp(std::fabs(m_arenaSpeed) / m_fullSpeed, 0.2f, 1.0f) * 4.0f + R;
    }
}

// A timer at or below zero means that no volley is active. While one is, it keeps itself going
// through m_volleyTimer, until CheckArenaPhase sets that to zero.
void TinkerOstrelBoss::UpdateMachineVolley() {
    if (m_volleyTimer <= 0.0f) return;
    // Rewritten on every active frame, so neither counter can run out and start another throw
    // during the volley.
    m_volleyCharge = m_wrenchCooldown = 1000.0f;
    FaceNearestPlayer(0.0f);
    m_volleyTimer -= m_frameDt;
    if (m_volleyTimer > 0.0f) return;
    static constexpr float kSpeeds[3] = {2.25f, 0.25f, 4.0f};
    Sound(411);
    Play("throwStanding", -1, 1.0f);
    m_poseHold = 0.2f;
    const int32_t c = std::max(m_volleyCount, 0);
    // Three throws repeat with upward speeds 16, 21 and 11. Taking off the negative arena speed
    // adds the scroll: at -6 and facing right, the first wrench leaves at 2.25 + 6 = 8.25.
    ThrowVolleyWrench(ApplyFacing(kSpeeds[c % 3]) - m_arenaSpeed, 11.0f + 5.0f * float((c + 1) % 3),
                      qzVec3(ApplyFacing(-0.6f), 0.6f, 0.0f), TinkerOstrelWrench::kModeLobbedLight);
    m_volleyCount = c + 1;
    m_volleyTimer = 0.4f;
    // Wrenches follow each other by 0.4 seconds, with 2 seconds after the third and 5.25 after the
    // sixth, where the count starts over.
    if (m_volleyCount == 3) m_volleyTimer = 2.0f;
    if (m_volleyCount >= 6) {
        m_volleyCount = 0;
        m_volleyTimer = 5.25f;
    }
}

// Turns health into a phase and, when it changes, restarts the speed, frame, swoop and attack
// timers together. UpdateArenaRun and UpdateArenaState play out the rest.
void TinkerOstrelBoss::CheckArenaPhase() {
    if (!m_arenaVariant || !m_machineAct || !m_fightRunning) return;
    const float ratio = m_combat.m_maxHealth != 0.0f ? m_combat.m_health / m_combat.m_maxHealth : 0.0f;
    int32_t phase = m_variantPhase;
    // The lowest limit is tested first, and the limits themselves are excluded: 65 of 100 health
    // gives phase 2, exactly 70 gives phase 1. One heavy hit may skip phases, and at 0.9 or above
    // the phase is left as it is.
    if (ratio < 0.3f) phase = 4;
    else if (ratio < 0.5f) phase = 3;
    else if (ratio < 0.7f) phase = 2;
    else if (ratio < 0.9f) phase = 1;
    if (phase == m_variantPhase) return;
    m_variantPhase = phase;
    // Brake, then burst and settle (UpdateArenaRun).
    m_speedFrom = m_speedTo;
    m_speedTo = tinker_ostrel_scroll::kBrakeSpeed;
    RestartTween(m_speedTween, qzTween::kQuad * 4 + qzTween::kOut, tinker_ostrel_scroll::kBrakeTime);
    // The frames lurch back (odd phases) or forward (even).
    m_frameMoveQueued = true;
    // The sway is added back because UpdateArenaRun subtracts it again; otherwise the frames would
    // jump by that offset as the lurch begins.
    m_frameFrom = m_transformCopy.m_position + qzVec3(m_swayOffset, 0.0f, 0.0f);
    const bool odd = (phase & 1) != 0;
    RestartTween(m_introTween, qzTween::kQuad * 4 + qzTween::kInOut, odd ? 1.15f : 0.8f);
    m_frameTo = m_frameHome + qzVec3(odd ? -12.0f : 8.8f, 0.0f, 0.0f);
    ++m_machinePhase;
    m_volleyTimer = 0.0f;
    // The negative count lets m_volleyCharge run down, so the next wrench volley comes 1.5 seconds
    // of battle after the phase change.
    m_volleyCount = -1;
    m_wrenchCooldown = 4.0f;
    m_volleyCharge = 1.5f;
    m_phaseDelay = m_machinePhase == 2 ? 0.5f : m_machinePhase == 3 ? 0.8f : 0.0f;
    m_shotCooldown = 1.2f;
    m_missileCount = 0;
    m_shotCount = 0;
    m_missileTimer = 2.3f;
    m_swoopWindow = 1.5f;
    m_ballMode = true;
    // The war machine swoops to the other hover point.
    if (const TinkerOstrelMobileGear* gear = MobileGear()) m_machineFrom = gear->GetPosition() - m_hoverOffset;
    // The side follows from whether the phase is odd, not from where the machine is, so a skip
    // from phase 1 to 3 aims at the left point again.
    m_machineTarget = odd ? m_machineLeft : m_machineRight;
    RestartTween(m_swoopTweenX, qzTween::kQuad * 4 + qzTween::kOut, 1.8f);
    RestartTween(m_swoopTweenY, qzTween::kQuad * 4 + qzTween::kOut, 0.72f);
    m_swoopDrop = true;
}
