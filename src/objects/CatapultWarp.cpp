/*
 * Runs a launch as a chain of states: Idle waits for a hero, a show or a request, Loading shakes
 * the arm, and Firing flings the heroes. From there a show launch retracts to Idle, while a real
 * one hands over to SwitchStage, which picks the next stage from the save slot and the current
 * stage. The same save data decides in the constructor whether the catapult stands at all. If it
 * does not, m_anim stays null and the state handlers do nothing.
 */
#include "objects/CatapultWarp.h"

#include <cmath>

#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr const char* kLadderBodies = "ladder_hidden";
constexpr const char* kLadderTiles = "LADDER_HIDE";
constexpr float kLadderStep = 0.1f;  // one update settles the ladder's bodies

SaveSlotRecord& ActiveSlot() { return SaveManager::Get()->GetActiveRecord(); }
}  // namespace

CatapultWarp::CatapultWarp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("CatapultWarp", env, spawnPoint, position), m_stateMachine(this) {
    // 1.
    m_stateMachine.RequestState(kState_Idle);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    SetCullModeFromSpawn();
    // 2.
    if (spawnPoint && spawnPoint->GetProperty("SCHOLAR")) {
        // Any one of the three bits is enough. The two flight bits that SwitchStage sets are among
        // them, so a catapult that has flown stays repaired on later visits.
        const bool built = (SaveSlotFields::SecondFlagWord(ActiveSlot()) & kRepairedBits) != 0;
        m_scholarMode = built ? kScholar_Repaired : kScholar_Broken;
    } else if (!IsTownRouteOpen()) {
        if (qzWorldManager::s_currentState == GAMESTATE_ARMORER) HideArmorerLadder();
        if (spawnPoint) spawnPoint->m_record.m_kind = kSpawnKindNever;
        m_flags |= kEntityFlag_Dead;
        // Leaves before the sprite and bodies exist, which is why the state handlers and
        // SetRepaired test m_anim before touching m_platform.
        return;
    }
    // 3.
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("idle", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    // The floor's rectangle is read from the animation, so the bank and sequence have to be set
    // before this call.
    m_platform = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", position, env->m_physicsWorld,
                                                    nullptr, 0.0f, 0);
    m_platform->m_carrier = 1;
    AttachPhysics(m_platform);
    // 4.
    BuildSide(position);
    // 5.
    const float height = m_anim->GetPropertyRectSize("world_collision").y;
    // A rectangle 0.4 high lifts the catapult by 2.5 * 0.4 = 1.0.
    SetPosition(position + qzVec3(0.0f, kRaise * height, 0.0f));
    SetPlatformSolid(true);
    // 6.
    if (scale.x < 0.0f) FaceLeft();
}

CatapultWarp::~CatapultWarp() {
    m_sound.StopAll();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

bool CatapultWarp::IsTownRouteOpen() const {
    const int32_t state = qzWorldManager::s_currentState;
    // Only the two towns are gated; in any other stage the catapult stands regardless of the
    // story.
    if (state != GAMESTATE_VILLAGE && state != GAMESTATE_ARMORER) return true;
    // Every bit of 0xbb must be set: flags of 0xbf pass, but 0x3b fails because bit 7 is missing.
    return (SaveSlotFields::StoryFlags(ActiveSlot()) & kTownsOpen) == kTownsOpen;
}

// The armorer's stage keeps a ladder up to the catapult that goes with it.
void CatapultWarp::HideArmorerLadder() {
    const qzLevel* level = m_env->GetLevel();
    const int32_t slot = level ? level->FindCollisionLayer(kLadderBodies) : -1;
    // Without a level or a matching layer the slot is -1, and the loop ends before it reads the
    // body tables.
    for (int32_t i = 0; slot >= 0 && i < level->m_collisionBodyCount[slot]; ++i) {
        qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i];
        if (!body) continue;
        body->SetFilter(0, 0);
        body->Update(kLadderStep);
    }
    StageLayer::SetVisible(m_env, StageLayer::Find(m_env, kLadderTiles, m_spawnPoint), false);
}

// The arm's side: a character box from the frame's "world_collision1", in pixels, scaled by the entity.
void CatapultWarp::BuildSide(const qzVec3& position) {
    const qzVec3 size = m_anim->GetPropertyRectSize("world_collision1");
    const qzVec3 at = m_anim->GetPropertyRectPosition("world_collision1");
    const float sx = m_transform.m_scale.x, sy = m_transform.m_scale.y;
    // The absolute values keep the half extents from going negative under a negative x scale,
    // while the centre below keeps the sign and so moves to the other side.
    const qzVec3 half(std::fabs(size.x * sx - 0.1f), std::fabs(size.y * sx * 0.5f), 0.5f);
    const qzVec3 centre = position + qzVec3(at.x * sx, at.y * sy, 0.0f) + m_anim->m_localOffset;
    m_side = qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, centre, half, this, 0.0f, 0, false);
    m_side->SetFilter(kSideCategory, kSideMask);
    AddComponent(m_side, true);
}

void CatapultWarp::SetPlatformSolid(bool solid) {
    // The mask is 0 either way; only the category changes, and with it whether others can stand on
    // the floor.
    if (solid) m_platform->SetFilter(kPlatformCategory, 0);
    else m_platform->SetFilter(0, 0);
}

void CatapultWarp::SetRepaired() {
    // Set even when there is no sprite. No state is requested: the idle update simply stops seeing
    // a broken catapult and starts accepting heroes.
    m_scholarMode = kScholar_Repaired;
    if (!m_anim) return;
    m_anim->Play("idle", -1, 1.0f);
    SetPlatformSolid(true);
}

void CatapultWarp::OnStateEnter() {
    if (!m_anim) return;  // never stood in this town
    switch (m_stateMachine.GetState()) {
        case kState_Idle:
            m_anim->Play(IsBroken() ? "broken" : "idle", -1, 1.0f);
            // Idle is also reached after Retracting, so this brings back the floor that
            // EnterFiring took away.
            SetPlatformSolid(!IsBroken());
            break;
        case kState_Loading: EnterLoading(); break;
        case kState_Firing: EnterFiring(); break;
        case kState_Retracting:
            m_anim->Play("retract", 1, 1.0f, true);
            // Cleared before the return to Idle, which would otherwise see the flag and launch
            // again.
            m_showLaunch = false;
            break;
        default: break;
    }
}

void CatapultWarp::OnStateUpdate() {
    if (!m_anim) return;
    switch (m_stateMachine.GetState()) {
        case kState_Idle: {
            const bool heroOnTop = (m_platform->m_touchedCategoriesUp & kHeroCategory) != 0;
            if (!IsBroken() && (heroOnTop || m_showLaunch || m_fireRequest)) {
                // Cleared only when a launch begins. A request made while the catapult is broken
                // therefore waits for the repair, and a launch started by a hero uses up a pending
                // one.
                m_fireRequest = false;
                m_stateMachine.RequestState(kState_Loading);
            }
            break;
        }
        case kState_Loading: {
            m_loadShake.Update(m_stateMachine.m_lastDt);
            const qzVec3 shake = m_loadShake.GetOffset() * kShakeScale;
            // Built afresh from the saved offset on each update, so the shakes do not add up and
            // the depth is unchanged.
            m_anim->m_localOffset = qzVec3(m_savedOffset.x + shake.x, m_savedOffset.y + shake.y, m_savedOffset.z);
            // The shake doubles as the loading timer; its duration is m_loadTime.
            if (m_loadShake.GetTimeLeft() <= 0.0f) m_stateMachine.RequestState(kState_Firing);
            break;
        }
        case kState_Firing:
            if (!m_stateMachine.HasStateTimeCrossed(kFlightTime)) break;
            // An empty show launch has nobody to carry, so it stays in this stage.
            if (m_showLaunch) m_stateMachine.RequestState(kState_Retracting);
            else SwitchStage();
            break;
        case kState_Retracting:
            // Works because "retract" is played once and so comes to an end, unlike the looping
            // idle sequence.
            if (!m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Idle);
            break;
        default: break;
    }
}

// The heroes standing in the basket ride the throw.
void CatapultWarp::BindHeroesInBasket() {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* hero = PlayerUtil::GetPlayerActive(i);
        // Only heroes whose ground is this floor are tied to the catapult. This has to happen
        // during loading, before EnterFiring stops the floor from carrying them.
        if (hero->m_groundComp == m_platform) hero->m_pContactObject = this;
    }
}

void CatapultWarp::EnterLoading() {
    m_sound.Play(0, kSoundLoad);
    m_basket = m_anim->GetPropertyPoint("basket");
    // Taken before the first shake, because the loading update overwrites the sprite's offset;
    // EnterFiring puts it back.
    m_savedOffset = m_anim->m_localOffset;
    m_loadShake.SetIntensity(kShakeIntensity);
    m_loadShake.SetDuration(m_loadTime);
    if (!m_showLaunch) BindHeroesInBasket();
    // These calls reach every player, not just those in the basket, so nobody can walk off or jump
    // in during the launch.
    PlayerUtil::SetAllPlayersIdle();
    PlayerUtil::ClearAllPlayersMoneyCounters();
    PlayerUtil::StopAllPlayersOnGround();
    PlayerUtil::SetAllPlayersInputEnabled(false);
    if (m_transform.m_scale.x > 0.0f) PlayerUtil::FaceAllPlayersRight();
    else if (IsFacingLeft()) PlayerUtil::FaceAllPlayersLeft();
}

void CatapultWarp::EnterFiring() {
    m_sound.Play(0, kSoundFire);
    // Keeps the camera at the catapult instead of following the flung heroes.
    if (m_env->m_camera) m_env->m_camera->SetFollowEnabled(false);
    m_anim->m_localOffset = m_savedOffset;
    m_anim->Play("activate", 1, 1.0f, true);
    // The floor lets go before the fling so that it cannot hold the heroes back.
    SetPlatformSolid(false);
    if (!m_showLaunch) PlayerUtil::FlingAllPlayersFromCatapult(this);
}

void CatapultWarp::SwitchStage() {
    const int32_t state = qzWorldManager::s_currentState;
    SessionManager* session = SessionManager::Get();
    // The village is the default, which covers flights from the armorer's stage as well as cases
    // not picked out below.
    int32_t next = GAMESTATE_VILLAGE;
    if (m_scholarMode != kScholar_None) {
        // A reference into the save slot, so the bits set below change the record itself.
        uint32_t& route = SaveSlotFields::SecondFlagWord(ActiveSlot());
        // The first flight finds bit 24 clear, sets it and goes to the armorer. The second finds
        // it set, adds bit 25 and goes to the village with the arrival value; later flights repeat
        // the second.
        if (route & kFirstFlightBit) {
            route |= kSecondFlightBit;
            session->m_arrivalValue = kCatapultArrival;
        } else {
            route |= kFirstFlightBit;
            next = GAMESTATE_ARMORER;
        }
    } else if (state == GAMESTATE_VILLAGE) {
        next = GAMESTATE_ARMORER;
    } else if (state == GAMESTATE_CATAPULT && ActiveSlot().uPlayerType == kAlchemist) {
        session->m_arrivalValue = kCatapultArrival;
        next = GAMESTATE_ARMORER;
    }
    qzWorldManager::RequestState(kTransitionOut, next, kTransitionIn, -1.0f, -1.0f, 0.0f);
}
