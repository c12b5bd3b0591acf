/*
 * Directs two actors it creates itself through five phases, with movement left to MoveTo and
 * HasArrived. Each phase polls for an arrival, a finished dialogue or a pause, then gives the next
 * orders and moves on. The sequence playing on the rival is part of the state: "run" marks an
 * arrival not yet handled, and "idleCrossed" marks a pause already being counted.
 */
#include "cinema/CinemaEventBonfire.h"

#include "cinema/CameraController.h"
#include "cinema/CinemaActor.h"
#include "cinema/CinemaDialogue.h"
#include "media/DialogueManager.h"
#include "objects/PathMotionComponent.h"
#include "stage/tqEnv.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzGameCamera.h"

namespace {
// The hero is put down 2.4 to the right of the rival and then slides another 0.8 at speed 1, so he
// comes to rest 3.2 away after 0.8 s.
const qzVec3 kLayDown(2.4f, 0.0f, 0.0f);
const qzVec3 kSettle(0.8f, 0.0f, 0.0f);
const qzVec3 kStepBack(4.8f, 0.0f, 0.0f);
const qzVec3 kRunOff(16.0f, 0.0f, 0.0f);
constexpr float kSettleSpeed = 1.0f;
constexpr float kStepBackSpeed = 4.0f;
constexpr float kRunOffSpeed = 8.75f;
constexpr float kFirstLine = 1.8f;
constexpr float kSecondLine = 1.5f;
constexpr const char* kFirstKey = "Ending_Bonfire_01";
constexpr const char* kSecondKey = "Ending_Bonfire_02";

qzAnimComponent* Sprite(qzActorComponent* actor) { return actor->m_anim; }

void WalkTo(qzActorComponent* actor, const qzVec3& at) { actor->MoveTo(at.x, at.y, at.z); }

// Stands the rival with arms crossed, then counts the wait before his line; true once the wait is over.
bool WaitCrossed(qzActorComponent* rival, float& clock, float dt, float wait) {
    // The first call of each pause only changes the pose and zeroes the clock, so callers need not
    // reset it, but the rival must have left the pose in between.
    if (!Sprite(rival)->IsSequence("idleCrossed")) {
        clock = 0.0f;
        rival->Play("idleCrossed", -1, 1.0f);
        return false;
    }
    clock += dt;
    return clock > wait;
}
}  // namespace

CinemaEventBonfire::CinemaEventBonfire(CameraController* owner, tqEnv* env, const qzVec3& spawn)
    : CinemaEvent(owner, env) {
    if (owner && owner->m_pPathMotion) owner->m_pPathMotion->m_paused = true;
    const float width = env->m_camera ? env->m_camera->GetViewWidth() : 0.0f;
    const qzVec3 goal(spawn.x - kRivalGoalLeft, spawn.y, spawn.z);
    // The rival starts half a view width left of his goal: with a view 32 wide that is 16 units,
    // or about 3.4 s at 4.75. Without a camera he starts at the goal's x.
    m_rival = CinemaActor::Make(env, qzVec3(goal.x - width * 0.5f, spawn.y, 0.0f), CinemaActor::RivalBank(),
                                CinemaActor::RivalPalette());
    m_rival->m_speed = kRivalSpeed;
    WalkTo(m_rival, goal);
    Sprite(m_rival)->Play("run", -1, 1.0f);
    m_hero = CinemaActor::Make(env, m_rival->m_ownerEntity->GetPosition(), CinemaActor::HeroBank(),
                               CinemaActor::HeroPalette());
    Sprite(m_hero)->Play("runHeld", -1, 1.0f);
    CarryHero();
}

void CinemaEventBonfire::CarryHero() {
    m_hero->m_ownerEntity->SetPosition(m_rival->m_ownerEntity->GetPosition() - qzVec3(0.0f, kCarryDrop, 0.0f));
}

void CinemaEventBonfire::Update(float dt) {
    DialogueManager& dialogue = DialogueManager::Get();
    switch (m_phase) {
    case 0:
        if (!m_rival->HasArrived()) {
            CarryHero();
        } else if (Sprite(m_rival)->IsSequence("run")) {
            m_rival->Play("pickupTQ", 1, 1.0f);
            const qzVec3 laid = m_rival->m_ownerEntity->GetPosition() + kLayDown;
            m_hero->m_ownerEntity->SetPosition(laid);
            m_hero->m_speed = kSettleSpeed;
            WalkTo(m_hero, laid + kSettle);
            Sprite(m_hero)->Play("campfireSleep", -1, 1.0f);
        } else if (m_hero->HasArrived() && WaitCrossed(m_rival, m_time, dt, kFirstLine)) {
            CinemaDialogue::Start(kFirstKey);
            m_phase = 1;
        }
        break;
    case 1:
        if (dialogue.IsFinished()) {
            m_phase = 2;
            m_rival->m_speed = kStepBackSpeed;
            // Leaving "idleCrossed" here also makes the second pause start from zero.
            Sprite(m_rival)->Play("run", -1, 1.0f);
            WalkTo(m_rival, m_rival->m_ownerEntity->GetPosition() - kStepBack);
            m_time = 0.0f;
        }
        break;
    case 2:
        if (m_rival->HasArrived() && WaitCrossed(m_rival, m_time, dt, kSecondLine)) {
            CinemaDialogue::Start(kSecondKey);
            m_phase = 3;
        }
        break;
    case 3:
        if (dialogue.IsFinished()) {
            m_rival->m_speed = kRunOffSpeed;
            Sprite(m_rival)->Play("run", -1, 1.0f);
            WalkTo(m_rival, m_rival->m_ownerEntity->GetPosition() - kRunOff);
            m_time = 0.0f;
            m_phase = 4;
            // Set as the rival sets off, not when he is gone: his 16 units at 8.75 take about 1.8
            // s more.
            if (m_pOwner) m_pOwner->m_pathDone = true;
        }
        break;
    default: break;
    }
}
