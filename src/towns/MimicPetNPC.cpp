/*
 * Runs the pet as a state machine whose callbacks set animation, timer and speed on entry, pick
 * the next state on update and restore the ball's depth on leaving a chew. Three resting states
 * look for a ball; the others need the one held in m_ball and fall back to LookDown once it is
 * gone and the pet is on the ground. Jump and BetweenHops alternate, and m_action, redrawn on a
 * timer, decides what BetweenHops tries with the ball. The states share m_stateTimer, so each one
 * that counts it down sets it on entry.
 */
#include "towns/MimicPetNPC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "combat/CombatSound.h"
#include "enemies/MimicBall.h"
#include "objects/GemSpawn.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"

namespace {
// Local z of the pet's own sprite, and the one lent to the ball's sprite while it is being chewed.
constexpr float kPetDepth = 1.75f, kPetChewBallDepth = 1.96f;
constexpr float kPetGravityScale = 3.0f;
constexpr uint32_t kPetBodyPriority = 3;
const qzVec3 kPetDefaultHalf(0.6f, 0.6f, 1.0f);  // a bank without "world_collision"
constexpr uint32_t kPetMaxBalls = 32;
constexpr float kPetHomeReach = 0.4f, kPetWalkSpeed = 3.0f;
// Ground is sampled in columns 1.6 apart. Each ray starts 9.6 above the pet and runs 25 down, so
// it ends 15.4 below the pet's position.
constexpr float kPetProbeStep = 1.6f, kPetProbeLift = 9.6f, kPetProbeDepth = 25.0f;
constexpr float kPetBelowViewMargin = 2.0f;

float Rand(float lo, float hi) { return qzRandomRange(lo, hi); }
// The modulo is taken unsigned, so the result lies in 0 to n - 1 even when the raw number has its
// top bit set. n must be above 0.
int32_t RandMod(int32_t n) { return int32_t(qzRandomInt() % uint32_t(n)); }
}  // namespace

// Sleeping is requested last because OnStateEnter uses the body and the sprite, which have to be
// in place by then. The early return for a dead pet leaves it with no body and no state requested.
MimicPetNPC::MimicPetNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                         int32_t layerIndex)
    : NPC("MimicPetNPC", env, spawnPoint, position, scale, layerIndex, kBank) {
    s_pInstance = this;
    m_objectType = OBJECTTYPE_MIMIC_NPC;
    m_cullMode = 2;
    m_frozen = 1;  // it moves itself
    m_home = position;  // the spawn node's position
    AddComponent(&m_soundEmitter, false);
    AddComponent(&m_stateMachine, false);
    if (IsDead()) return;  // no look in the data: nothing more to build
    // The flag lives in the save record, so a pet built after the first spill starts with nothing
    // to give. The pet that set the flag keeps its remainder and can go on spilling.
    if (SaveManager* saves = SaveManager::GetIfExists(); saves && (saves->GetActiveRecord().uTowerFlags & kSpilledFlag)) {
        m_money = 0;
    }
    if (env && env->m_physicsWorld) {
        if (m_sprite && m_sprite->HasProperty("world_collision")) {
            // Also fills m_bodyHalf, whose y AimJump needs to turn a ground point into a height
            // for the body's centre.
            m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_sprite, this, "world_collision", GetPosition(), env->m_physicsWorld,
                                                         &m_bodyHalf, kPetGravityScale, kPetBodyPriority);
        } else {
            m_bodyHalf = kPetDefaultHalf;
            m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, GetPosition(), m_bodyHalf, this, kPetGravityScale,
                                                      kPetBodyPriority, true);
        }
        m_pBody->SetFilter(0, kBodyMask);
        // The pet's body stands where a wandering character's box would.
        if (m_wanderBody) {
            RemoveComponent(m_wanderBody);
            m_wanderBody = nullptr;
        }
        // The body becomes the entity's physics if it has none yet; otherwise it is added as one
        // more component.
        if (!m_physics) AttachPhysics(m_pBody);
        else AddComponent(m_pBody, true);
    }
    if (m_sprite) {
        // Drawn after its body moves.
        RemoveComponent(m_sprite);
        AddComponent(m_sprite, true);
        m_sprite->m_localOffset.z = kPetDepth;
        m_talk.m_animOffsetY = m_sprite->m_localOffset.y;
    }
    m_stateMachine.RequestState(kState_Sleeping);
}

// The state machine and the sound emitter are members, destroyed before the NPC base destructor
// runs, so they are taken off the component list here first.
MimicPetNPC::~MimicPetNPC() {
    // A newer pet may already have registered itself; its pointer must survive the end of this
    // one.
    if (s_pInstance == this) s_pInstance = nullptr;
    m_soundEmitter.StopAll();
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_soundEmitter);
    qzEntityRef::Set(&m_ball, nullptr);
}

// Matches the exact spelling "mimc", case included; a null name matches nothing.
bool MimicPetNPC::IsNamed(const char* name) const { return name && std::strcmp(name, "mimc") == 0; }

// The unchecked cast holds because FindBall fills m_ball only from entities requested as
// OBJECTTYPE_MIMIC_BALL. Callers must expect null.
MimicBall* MimicPetNPC::Ball() const { return static_cast<MimicBall*>(m_ball.Get()); }

void MimicPetNPC::Update(float dt) {
    m_objectType = OBJECTTYPE_MIMIC_NPC;
    NPC::Update(dt);
}

void MimicPetNPC::Sound(int32_t eventId, float volume) {
    // With no sound scene there is nothing to play into. The handle is tested as well, since a
    // play may yield none.
    if (qzSoundManager::Get().GetSceneCount() <= 0) return;
    qzSoundEventHandle handle = m_soundEmitter.Play(0, eventId);
    if (handle && volume != 1.0f) handle->SetVolume(volume);
}

// Draws the next thing to try with the ball and keeps it for 4 to 12 seconds. Action 0, which has
// no case in BetweenHops and so means plain hopping, can be drawn here only once; after that the
// draw is from 1 to 4.
void MimicPetNPC::ChooseAction() {
    m_actionTimer = 4.0f + 8.0f * Rand(0.0f, 1.0f);
    m_action = m_actionDone[0] ? 1 + RandMod(4) : RandMod(5);
    m_actionDone[m_action] = 1;
}

// A ball already held is kept however far it has rolled; the reach matters only for picking up a
// new one. The first live ball in list order wins, not the nearest. The test is a box: a ball 6
// across and 6 up is taken, one 6.5 across is not.
bool MimicPetNPC::FindBall() {
    if (Ball()) return true;
    qzEntity* found[kPetMaxBalls] = {};
    const uint32_t count = static_cast<tqEnv*>(GetEnv())->GetEntitiesByType(OBJECTTYPE_MIMIC_BALL, found, kPetMaxBalls);
    const qzVec3 at = GetPosition();
    for (uint32_t i = 0; i < count; ++i) {
        const qzVec3 d = found[i]->GetPosition() - at;
        if (!found[i]->IsDead() && std::fabs(d.x) < kBallReach && std::fabs(d.y) < kBallReach) {
            qzEntityRef::Set(&m_ball, found[i]);
            return true;
        }
    }
    return false;
}

// A ball exactly level in x counts as faced whichever way the pet looks.
bool MimicPetNPC::IsFacingBall() const {
    const MimicBall* ball = Ball();
    if (!ball) return false;
    const float dx = ball->GetPosition().x - GetPosition().x;
    return IsFacingLeft() ? dx <= 0.0f : dx >= 0.0f;
}

// Both limits are exclusive and measured between positions, on either side of the pet. Without a
// ball the answer is false, which callers rely on in place of a null check.
bool MimicPetNPC::BallWithin(float dx, float dy) const {
    const MimicBall* ball = Ball();
    if (!ball) return false;
    const qzVec3 d = ball->GetPosition() - GetPosition();
    return std::fabs(d.x) < dx && std::fabs(d.y) < dy;
}

void MimicPetNPC::TurnTowardBall() {
    if (MimicBall* ball = Ball()) FaceTowardX(ball->GetPosition().x);
}

// The zero vector stands for "no ground", and also for "no physics world", so callers compare
// against it before using the point.
qzVec3 MimicPetNPC::GroundProbe(float distance, float depth, bool facingLeft) const {
    const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
    if (!env || !env->m_physicsWorld) return qzVec3();
    const qzVec3 at = GetPosition();
    const qzVec3 from(at.x + (facingLeft ? -distance : distance), at.y + kPetProbeLift, at.z);
    const qzVec3 to = from - qzVec3(0.0f, depth, 0.0f);
    qzRayCastResult hit;
    env->m_physicsWorld->RayCast(hit, from, to, kBodyMask, 0);
    if (!hit.m_hit) return qzVec3();
    // The fraction runs along the ray: a hit at 0.4 of a 25 deep ray is 10 below the start, which
    // is 0.4 below the pet's position.
    return from + (to - from) * hit.m_closestFraction;
}

void MimicPetNPC::AimJump() {
    if (!m_pBody) return;
    const bool left = IsFacingLeft();
    const float forward = left ? -1.0f : 1.0f;
    int32_t gap = -1;
    for (int32_t column = 1; column <= 5; ++column) {
        if (GroundProbe(kPetProbeStep * float(column), kPetProbeDepth, left) == qzVec3()) {
            gap = column;
            break;
        }
    }
    if (gap < 0) return;
    const qzVec3 at = GetPosition();
    // Used when no landing is found beyond the gap: a point 4.8 ahead and 4.8 up.
    qzVec3 target = at + qzVec3(4.8f * forward, 4.8f, 0.0f);
    // The landing search starts two columns past the first empty one. With the gap at column 3
    // (4.8 ahead) it tries columns 5 to 16, which is 8.0 to 25.6 ahead, and stops at the first
    // with ground.
    for (int32_t column = gap + 2; column <= gap + 13; ++column) {
        const qzVec3 spot = GroundProbe(kPetProbeStep * float(column), kPetProbeDepth, left);
        if (spot == qzVec3()) continue;
        // A wall across the way at the landing's height turns the pet round; the jump stays as it was.
        const tqEnv* env = static_cast<const tqEnv*>(GetEnv());
        const float y = spot.y + m_bodyHalf.y;
        if (env && env->m_physicsWorld &&
            env->m_physicsWorld->RayCastAny(qzVec3(spot.x - 1.6f * forward, y, at.z), qzVec3(spot.x + 0.8f * forward, y, at.z),
                                            kBodyMask)) {
            // Facing and sideways speed are flipped together, so the pet does not fly backwards.
            m_transform.m_scale.x = -m_transform.m_scale.x;
            m_pBody->m_velocity.x = -m_pBody->m_velocity.x;
            return;
        }
        target = spot;
        break;
    }
    const float up = m_pBody->m_velocity.y;
    // The aim is half a body height plus 0.1 above the ground point, because the position steered
    // is the body's centre and not its feet.
    qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(at, target + qzVec3(0.0f, m_bodyHalf.y + 0.1f, 0.0f), m_pBody->m_gravity.y,
                                                     up + 10.0f, true);
    // Only the rise is capped; the sideways speed stays as computed for the uncapped arc.
    v.y = std::min(v.y, 30.0f);
    m_pBody->SetVelocity(v.x, v.y, 0.0f);
}

// Called on entry to every jump, so the money comes out in shrinking portions: 400 gives 100, then
// 75 of the 300 left, then 56 of 225. At 3 or less the quarter rounds down to 0 and the rest goes
// at once.
void MimicPetNPC::SpillMoney(float side) {
    if (m_money <= 0) return;
    if (SaveManager* saves = SaveManager::GetIfExists()) saves->GetActiveRecord().uTowerFlags |= kSpilledFlag;
    int32_t amount = m_money / 4;
    if (amount == 0) amount = m_money;
    m_money -= amount;
    SpawnGemsForValue(uint16_t(amount), 0, GetEnv(), GetPosition() + qzVec3(0.0f, 0.8f, 0.0f), side, qzVec3());
}

// Both speeds are used as given, so callers pass vx through ApplyFacing to send the ball ahead of
// the pet.
void MimicPetNPC::Kick(float vx, float vy) {
    if (MimicBall* ball = Ball()) {
        ball->OnHit(vx, vy, 0.0f);
        Sound(kSoundHop, 0.8f);
    }
}

void MimicPetNPC::StrikeBallUp() {
    MimicBall* ball = Ball();
    // A ball 1.28 or more above the pet is still in the air and is left to fall; striking it on
    // every tick would keep driving it up.
    if (!ball || ball->GetPosition().y >= GetPosition().y + 1.28f) return;
    ball->OnHit(0.0f, Rand(3.0f, 16.0f), 0.0f);
    Sound(kSoundHop, 0.8f);
}

void MimicPetNPC::OnStateEnter() {
    const int32_t state = GetState();
    m_talk.m_enabled = state == kState_Sleeping;
    // Sequences played with 1 loop are the ones OnStateUpdate waits on through GetLoopsLeft; those
    // with -1 are left by a timer or an event.
    auto play = [this](const char* sequence, int32_t loops) {
        if (m_sprite) m_sprite->Play(sequence, loops, 1.0f, true);
    };
    auto stopX = [this] {
        if (m_pBody) m_pBody->m_velocity.x = 0.0f;
    };
    switch (state) {
        case kState_Sleeping:
            play("sleeping", -1);
            stopX();
            break;
        case kState_Excited:
            play("excited", -1);
            m_stateTimer = Rand(0.5f, 1.2f);
            // The first hops after finding a ball are plain ones, until m_actionTimer runs out and
            // ChooseAction draws something else.
            m_action = 0;
            m_actionTimer = Rand(4.0f, 12.0f);
            stopX();
            Sound(kSoundExcited);
            break;
        case kState_LookDown:
            play("lookDown", -1);
            m_stateTimer = Rand(0.5f, 1.2f);
            stopX();
            if (qzSoundManager::Get().GetSceneCount() > 0) {
                if (qzSoundEventHandle handle = m_soundEmitter.Play(0, kSoundLookDown)) handle->SetPitch(0.1f);
            }
            break;
        case kState_WalkHome:
            play("walkSad", -1);
            FaceTowardX(m_home.x);
            // Set once on entry; the update only watches for arrival or for lost footing.
            if (m_pBody) m_pBody->m_velocity.x = ApplyFacing(kPetWalkSpeed);
            break;
        case kState_Jump: {
            m_jumpFrom = m_stateMachine.GetPreviousState();
            // Turning comes before ApplyFacing below, so the hop heads for the ball. Without a
            // ball the pet keeps its facing.
            TurnTowardBall();
            Sound(kSoundHop);
            if (RandMod(9) == 0) Sound(kSoundExcited, qzWorldManager::s_currentState == GAMESTATE_TOWER_HUB ? 0.4f : 1.0f);
            qzVec3 v;
            // Four equally likely shapes of hop: high (8 to 13 across, 20 to 28 up), long and
            // flat, small, and large both ways.
            switch (RandMod(4)) {
                case 0: v = qzVec3(8.0f + float(RandMod(6)), Rand(20.0f, 28.0f), 0.0f); break;
                case 1: v = qzVec3(Rand(15.0f, 20.0f), Rand(10.0f, 15.0f), 0.0f); break;
                case 2: v = qzVec3(Rand(6.0f, 10.0f), Rand(9.0f, 14.0f), 0.0f); break;
                default: v = qzVec3(Rand(16.0f, 20.0f), Rand(16.0f, 20.0f), 0.0f); break;
            }
            v.x = ApplyFacing(v.x);
            SpillMoney(v.x > 0.0f ? 1.0f : -1.0f);
            play("jumpRise", -1);
            // The speed must be on the body before AimJump, which starts from it.
            if (m_pBody) m_pBody->SetVelocity(v.x, v.y, 0.0f);
            AimJump();
            break;
        }
        case kState_BetweenHops:
            play("jumpRise", -1);
            // So short a pause that the hops run almost together unless the current action finds
            // its chance.
            m_stateTimer = Rand(0.01f, 0.08f);
            break;
        case kState_Chew:
            m_stateTimer = Rand(1.0f, 3.0f);
            play("chewIdle", -1);
            if (MimicBall* ball = Ball()) {
                // The ball is put 0.8 ahead at its own height, well inside the 1.2 at which the
                // update gives up chewing.
                ball->SetPosition(qzVec3(GetPosition().x + ApplyFacing(0.8f), ball->GetPosition().y, ball->GetPosition().z));
                if (ball->m_pAnim) ball->m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kPetChewBallDepth);
            }
            break;
        case kState_WaitToPlay:
            play("excited", -1);
            TurnTowardBall();
            m_stateTimer = 10.0f;
            Sound(kSoundWait);
            break;
        case kState_PlayIntro: play("playIntro", 1); break;
        case kState_Play:
            play("play", -1);
            m_stateTimer = Rand(5.0f, 12.0f);
            break;
        case kState_PlayOutro: play("playOutro", 1); break;
        case kState_Nudge: play("nudge", 1); break;
        default: break;
    }
}

void MimicPetNPC::OnStateExit() {
    // The machine already holds the state being entered: the one left is its previous state.
    if (m_stateMachine.GetPreviousState() != kState_Chew) return;
    // Gives back the depth changed on entry to Chew, whichever way the chew ended, provided the
    // ball is still there.
    if (MimicBall* ball = Ball(); ball && ball->m_pAnim) ball->m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, MimicBall::kPetDepth);
}

// The checks common to several states come first and return, so the switch does not add a second
// request on top of theirs.
void MimicPetNPC::OnStateUpdate() {
    const int32_t state = GetState();
    const float dt = m_stateMachine.m_lastDt;
    const bool grounded = m_pBody && m_pBody->IsGrounded();
    auto go = [this](int32_t next) { m_stateMachine.RequestState(next); };
    // In these states the pet has no ball: the action timer stands still and the pet looks for one
    // instead.
    const bool resting = state == kState_Sleeping || state == kState_LookDown || state == kState_WalkHome;
    if (!resting) {
        m_actionTimer -= dt;
        if (m_actionTimer <= 0.0f) ChooseAction();
        // Waiting for the ground lets a pet in mid-air finish its fall before it looks down.
        if (!Ball() && grounded) {
            go(kState_LookDown);
            return;
        }
    } else if (grounded && FindBall()) {
        go(kState_Excited);
        return;
    }
    // Without a sprite everything counts as ended, so states that wait on an animation still move
    // on.
    const bool ended = !m_sprite || m_sprite->GetLoopsLeft() == 0;
    MimicBall* ball = Ball();
    switch (state) {
        case kState_Sleeping:
            // On the ground the scan above has just looked.
            if (!grounded && FindBall()) go(kState_Excited);
            break;
        case kState_Excited:
            TurnTowardBall();
            m_stateTimer -= dt;
            if (m_stateTimer <= 0.0f) go(kState_Jump);
            break;
        case kState_LookDown:
            m_stateTimer -= dt;
            if (m_stateTimer <= 0.0f) go(kState_WalkHome);
            break;
        case kState_WalkHome:
            // Losing the ground on the way home becomes a full hop. If there is still no ball when
            // it touches down, the check above sends it to LookDown and the walk starts afresh.
            if (!grounded) go(kState_Jump);
            else if (std::fabs(GetPosition().x - m_home.x) < kPetHomeReach) go(kState_Sleeping);
            break;
        case kState_Jump: {
            if (!m_pBody) break;
            // A hop that starts against a wall gets a rise of 28 to 37 instead, to get over it.
            // AimJump runs again because it builds on that rise.
            if (m_stateMachine.m_framesInState <= 1 && (m_pBody->m_touchingFlags & (kTouching_Left | kTouching_Right))) {
                m_pBody->m_velocity.y = Rand(28.0f, 37.0f);
                AimJump();
            }
            if (m_sprite && m_sprite->IsSequence("jumpRise")) {
                if (m_pBody->m_velocity.y < 1.0f) {
                    m_sprite->Play("jumpFall", -1, 1.0f, true);
                } else if (m_pBody->m_touchingFlags & kTouching_Up) {
                    m_sprite->Play("jumpFall", -1, 1.0f, true);
                    // Hitting a ceiling cancels the remaining rise, so the fall begins at once.
                    if (m_pBody->m_velocity.y > 0.0f) m_pBody->m_velocity.y = 0.0f;
                }
            }
            // Checked only while jumping: a pet that drops out below the camera's view is removed.
            if (const qzGameCamera* camera = GetEnv()->m_camera;
                camera && camera->IsBelowView(GetPosition(), kPetBelowViewMargin, 1.0f)) {
                MarkDead();
                break;
            }
            // The speed test keeps the launch itself, when the body may still count as grounded,
            // from passing for a landing. The first tick down starts jumpLand, and later ticks
            // wait for it to end.
            if (grounded && m_pBody->m_velocity.y <= 0.0f) {
                m_pBody->m_velocity.x = 0.0f;
                if (m_sprite && !m_sprite->IsSequence("jumpLand")) m_sprite->Play("jumpLand", 1, 1.0f, true);
                else if (ended) go(m_jumpFrom == kState_WalkHome ? kState_WalkHome : kState_BetweenHops);
            }
            break;
        }
        case kState_BetweenHops:
            if (ball) {
                switch (m_action) {
                    case 1: {
                        TurnTowardBall();
                        const Player* player = PlayerUtil::GetNearestActivePlayerX(GetPosition().x);
                        if (player) {
                            const float toBall = ball->GetPosition().x - player->GetPosition().x;
                            const bool playerFacesBall = player->IsFacingLeft() ? toBall <= 0.0f : toBall >= 0.0f;
                            // The player faces the ball and the pet, just turned to it, faces the
                            // other way, so the ball lies between them. With the player at 0
                            // looking right, the ball at 3 and the pet at 5 looking left, the pet
                            // waits for a pass.
                            if (playerFacesBall && player->IsFacingLeft() != IsFacingLeft()) {
                                go(kState_WaitToPlay);
                                // Returning skips the timer below, which could otherwise ask for
                                // Jump over the state just requested.
                                return;
                            }
                        }
                        break;
                    }
                    case 2:
                        TurnTowardBall();
                        if (BallWithin(1.12f, 1.6f)) {
                            go(kState_Nudge);
                            return;
                        }
                        break;
                    case 3:
                        if (const Player* player = PlayerUtil::GetNearestActivePlayerX(GetPosition().x)) {
                            // Facing the player first makes the nudge send the ball that way,
                            // since the kick follows the pet's facing.
                            FaceTowardX(player->GetPosition().x);
                            const float dx = player->GetPosition().x - GetPosition().x;
                            if ((IsFacingLeft() ? dx <= 0.0f : dx >= 0.0f) && BallWithin(1.12f, 1.6f)) {
                                go(kState_Nudge);
                                return;
                            }
                        }
                        break;
                    case 4:
                        TurnTowardBall();
                        if (BallWithin(0.8f, 1.6f)) {
                            go(kState_Chew);
                            return;
                        }
                        break;
                    default: break;
                }
            }
            m_stateTimer -= dt;
            if (m_stateTimer <= 0.0f) go(kState_Jump);
            break;
        case kState_Chew: {
            m_stateTimer -= dt;
            // Swaps between idling and biting every 1 to 3 seconds; this timer does not end the
            // chew.
            if (m_stateTimer <= 0.0f) {
                m_stateTimer = Rand(1.0f, 3.0f);
                if (m_sprite && m_sprite->IsSequence("chewIdle")) {
                    m_sprite->Play("chewBite", -1, 1.0f, true);
                    Sound(kSoundChew, 0.5f);
                } else if (m_sprite) {
                    m_sprite->Play("chewIdle", -1, 1.0f, true);
                }
            }
            TurnTowardBall();
            if (!BallWithin(1.2f, kBallReach)) {
                // A new action is drawn before leaving, because action 4 would lead straight back
                // into chewing.
                ChooseAction();
                go(kState_BetweenHops);
            } else if (ball->m_recentHitFrames != 0 || m_stateMachine.GetStateTime() > 9.0f) {
                ChooseAction();
                go(kState_BetweenHops);
            }
            break;
        }
        case kState_WaitToPlay:
            TurnTowardBall();
            m_stateTimer -= dt;
            // The pass has arrived. Otherwise the pet gives up when the 10 seconds set on entry
            // are over.
            if (BallWithin(0.96f, 0.8f)) {
                go(kState_PlayIntro);
            } else if (!ball || m_stateTimer <= 0.0f) {
                ChooseAction();
                go(kState_BetweenHops);
            }
            break;
        case kState_PlayIntro:
            if (!ball) {
                go(kState_PlayOutro);
                break;
            }
            if (m_stateMachine.GetStateTime() > 0.3f) StrikeBallUp();
            if (ended) go(kState_Play);
            break;
        case kState_Play: {
            if (!ball) {
                if (m_stateMachine.GetStateTime() > 3.0f) ChooseAction();
                go(kState_PlayOutro);
                break;
            }
            const bool low = ball->GetPosition().y < GetPosition().y + 1.28f;
            StrikeBallUp();
            m_stateTimer -= dt;
            // The timer may run out while the ball is high; play goes on until it drops low enough
            // for the closing kick.
            if (m_stateTimer <= 0.0f && low) {
                Kick(ApplyFacing(8.0f), 10.0f);
                go(kState_PlayOutro);
            }
            break;
        }
        case kState_PlayOutro:
            // IsNewFrame limits the kick to the tick on which frame 3 appears, so the ball is
            // struck once and not on each tick the frame lasts.
            if (m_sprite && m_sprite->IsNewFrame() && m_sprite->GetFrameIndex() == 3 && IsFacingBall() && BallWithin(1.6f, 1.6f)) {
                Kick(ApplyFacing(15.0f), Rand(8.0f, 10.0f));
            }
            if (ended) {
                ChooseAction();
                go(kState_BetweenHops);
            }
            break;
        case kState_Nudge:
            if (m_sprite && m_sprite->IsNewFrame() && m_sprite->GetFrameIndex() == 1 && BallWithin(1.12f, 1.6f)) {
                Kick(ApplyFacing(20.0f), Rand(8.0f, 10.0f));
            }
            // m_action is left as it was, so the pet may nudge again until the action timer brings
            // a new draw.
            if (!ball || ended) go(kState_BetweenHops);
            break;
        default: break;
    }
}
