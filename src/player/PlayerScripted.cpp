// Scripted moments of a hero that stage objects, towns, cinemas and the environment start without its
// controls: checkpoint respawns, teleports, victory, camp fire, pit falls, door walks, carries and warps. Each
// sets a few fields and requests a base state; the states do the rest.
#include <cmath>

#include "cinema/WarpTransitionEffect.h"
#include "combat/AfterImage.h"
#include "tables/GameState.h"
#include "tables/SoundTables.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "player/FriendlyCompanion.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"

bool IsNameCodeOn(uint32_t code);

// Static, so all heroes share one record; in co-op its player index names the hero that
// ApplyPendingMoney pays.
Player::PendingMoney Player::m_pendingMoney;

namespace {
constexpr uint32_t kNameCodeSafePits = 170;
constexpr float kPitDrop = 19.2f;
constexpr float kPitRespawnCost = 8.0f;

// Base states these actions request.
enum : int32_t {
    kStatePitRespawn = 3,
    kStateKnockedBack = 39,
    kStatePresentPurchase = 42,
    kStateUsePurchase = 43,
    kStateDoorWait = 45,
    kStateDoorPartner = 48,
    kStateCatapultDropIn = 54,
    kStateCatapultDropInAlt = 57,
    kStateCampfireSit = 59,
    kStateCampfireSleep = 60,
};

bool Multiplayer() { return SessionManager::Exists() && SessionManager::Get()->m_multiplayer; }

uint32_t CurrentPlayerType() { return PlayerSave::ActiveSlot().uPlayerType; }

void PlayLevelMusic() {
    if (tqWorld::Exists()) tqWorld::Get()->PlayLevelMusic();
}
}  // namespace

void Player::FillStatusRecord(StageRecord& record) const {
    record.m_status = 0;
    // The cast drops any fraction, so 37.5 is stored as 37 and Respawn gives back 37; a byte also
    // holds nothing above 255.
    record.m_wholeHealth = static_cast<uint8_t>(m_combat.m_health);
    record.m_hasPosition = 1;
    const qzVec3 at = GetPosition();
    record.m_position[0] = at.x;
    record.m_position[1] = at.y;
    record.m_position[2] = at.z;
}

// The health comes back in any case, but without a stored position the hero keeps its place, state
// and gravity, and only the co-op timer may be set besides.
void Player::Respawn(const StageRecord& record) {
    m_combat.m_health = record.m_wholeHealth;
    if (record.m_hasPosition) {
        const qzVec3 at(record.m_position[0], record.m_position[1], record.m_position[2]);
        SetPosition(at.x, at.y, at.z, true);
        m_lastGroundPos = at;
        m_lastSafePos = at;
        // Entering a ladder and TeleportTo both set gravity to zero, so the normal value has to
        // return here.
        SetGravityY(m_gravity);
        RequestState(kStateIdle);
        PlayLevelMusic();
        SetWorldPlayerReady(true);
    }
    ShowLabelInCoop(2.0f);
}

void Player::ShowLabelInCoop(float seconds) {
    const tqEnv* env = GetGameEnv();
    if (env && env->m_mode != kGameStateMode_Battleground && Multiplayer()) m_coopInvulnTimer = seconds;
}

void Player::TeleportTo(const RespawnRecord& record) {
    const float lift = m_spriteOffset.y;
    qzVec3 target(record.m_x + lift, record.m_y + lift, record.m_z + lift);
    if (Multiplayer()) {
        // Keeps two heroes off the same spot: index 0 lands 0.25 to the right of the target, index
        // 1 lands 0.25 + 1.6 = 1.85 to its left, so they stand 2.1 apart.
        target.x -= float(2 * m_playerIndex - 1) * 0.25f;
        if (m_playerIndex == 1) target.x -= 1.6f;
        if (qzWorldManager::s_currentState == GAMESTATE_DUMBRIL_KING) target.x += 1.0f;
    }
    SetPosition(target.x, target.y, target.z, true);
    m_lastGroundPos = target;
    m_lastSafePos = target;
    RequestState(kStateSpawn);
    // Nothing pulls the hero down until gravity is set again, as the entry into the fall state
    // does.
    SetGravityY(0.0f);
    SetWorldPlayerReady(true);
    ShowLabelInCoop(2.0f);
    if (record.m_facing != -1) FaceRight();
}

void Player::SetPosition(float x, float y, float z, bool moveAfterImage) {
    // PlaceAt moves the body keeping its angle and wakes it; the transform takes all three coordinates.
    PlaceAt(qzVec3(x, y, z));
    if (FriendlyCompanion* companion = GetCompanion()) companion->SetPosition(x, y, z);
    if (moveAfterImage && m_pAfterImage) {
        m_pAfterImage->SnapTo(qzVec3(x, y, z) + (m_pAnim ? m_pAnim->m_localOffset : qzVec3()));
    }
}

void Player::SetLadder(qzPhysicsComponent* ladder) {
    // Only letting go of a ladder clears the contact fields; passing straight from one ladder to
    // another keeps them. UpdateLadder sees the null pointer and drops the hero into the fall
    // state.
    if (m_pLadder && !ladder) {
        m_ladderContact = 0;
        m_onLadder = 0;
    }
    m_pLadder = ladder;
}

// A grounded hero celebrates at once, an airborne one only when it has dropped well below the
// picture. A refused call stores nothing, so the caller has to ask again later.
void Player::StartVictory(bool longCelebration, float param, uint8_t flag) {
    if (!IsGrounded()) {
        const tqEnv* env = GetGameEnv();
        const qzGameCamera* camera = env ? env->m_camera : nullptr;
        if (!camera) return;
        // Half the zoomed view height below the camera target, and 4.8 more: with the target at
        // 10, zoom 1 and height 20, the hero must be under 10 - 10 - 4.8 = -4.8.
        const float bottom =
            camera->GetTarget().y - camera->GetZoom() * camera->GetViewHeight() * 0.5f - 4.8f;
        if (!(GetPosition().y < bottom)) return;
    }
    if (GetState() == kStateVictory) return;
    m_longCelebration = longCelebration ? 1 : 0;
    m_stateFlags &= kKeptStateFlags;
    RequestState(kStateVictory);
    // While this is set, OnStateUpdate requests the victory state again whenever it finds the hero
    // in another one.
    m_victoryStarted = 1;
    m_victoryParam = param;
    m_victoryFlag = flag;
}

// A minimum of zero picks the default: 4 seconds, or for the long celebration 8, and 11 for player
// type 1. Challenge mode takes 2 off whatever was picked or passed in, so the long one of type 1
// needs more than 9.
bool Player::IsVictoryDone(float minTime) const {
    if (!IsCelebrating()) return false;
    if (minTime == 0.0f) {
        minTime = 4.0f;
        if (m_longCelebration) minTime = CurrentPlayerType() == 1 ? 11.0f : 8.0f;
    }
    const tqEnv* env = GetGameEnv();
    if (env && env->m_mode == kGameStateMode_Challenge) minTime -= 2.0f;
    return minTime < GetTimeInState();
}

// The event depends on the active save slot's player type, and StopFanfare looks the sound up by
// it, so the type must stay the same between start and stop.
int32_t Player::FanfareEvent() const {
    const uint32_t type = CurrentPlayerType();
    if (type == 1) return 0x217;
    return type == 2 || type == 3 ? 0x279 : 0x46;
}

void Player::PlayFanfare() {
    if (m_playerIndex != PlayerUtil::GetPlayerActive(0)->m_playerIndex) return;
    if (qzSoundManager::Get().GetSceneCount() > 2) m_sound.Play(2, FanfareEvent());
}

void Player::PlayFanfareSound() { SoundTables::PlayOnScene(2, FanfareEvent()); }

void Player::StopFanfare() { m_sound.StopByKey(FanfareEvent(), true); }

void Player::ApplyPendingMoney() {
    PendingMoney& pending = m_pendingMoney;
    // The index counts only in co-op, where the other hero leaves the amount for its owner.
    if (pending.m_amount > 0 && (!Multiplayer() || pending.m_playerIndex == m_playerIndex)) {
        bool soundFlag = true;
        if (CurrentPlayerType() == 2 && qzWorldManager::s_currentState == GAMESTATE_TOWER_OF_END_1) {
            if (qzSoundManager::Get().GetSceneCount() > 0) m_sound.Play(0, 0x57);
            soundFlag = false;
        }
        // The amount is cleared before it is paid, so it can't be paid twice.
        const uint32_t amount = pending.m_amount;
        pending.m_amount = 0;
        AddMoney(amount, true, false, soundFlag, false);
    }
    if (SaveManager::Exists()) SaveManager::Get()->GetActiveRecord().uPlayerMoney = GetMoney();
}

void Player::ProcessPendingStageEvent() {
    SessionManager* session = SessionManager::GetIfExists();
    if (!session || session->m_pendingBossReward == 0) return;
    const uint32_t reward = session->m_pendingBossReward;
    session->m_pendingBossReward = 0;
    AddMoney(reward, true, false, true, false);
}

void Player::SitAtCampfire() {
    m_stateFlags &= ~0x4u;
    ClearForcedInput();
    if (m_pPhysics) {
        m_pPhysics->SetVelocity(0.0f, 0.0f, 0.0f);
        m_pPhysics->ClearExtraVelocity();
    }
    RequestState(kStateCampfireSit);
}

void Player::StartSleep(bool withBubble) {
    m_stateFlags &= ~0x4u;
    RequestState(kStateCampfireSleep);
    if (!withBubble || m_pOverlayAnim) return;
    // The sleep state shows the bubble; it sits over the head, in front of the sprite.
    m_pOverlayAnim = new qzAnimComponent(m_pAnim ? m_pAnim->m_pass : qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
    m_pOverlayAnim->SetAnb("player/sleepBubble.anb");
    m_pOverlayAnim->Play("idle", -1, 1.0f, true);
    m_pOverlayAnim->StoreOffset(qzVec3(0.0f, -m_spriteOffset.y, 0.9f));
    m_pOverlayAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    // Hidden at first; OnStateUpdate decides each time from the sprite's visibility and the text
    // language.
    m_pOverlayAnim->SetVisible(false);
    AddComponent(m_pOverlayAnim, true);
}

// The listed states and m_noPitDeath hold even against force, which overrules only the name code
// and a save by TrySavePitFall.
void Player::CheckPitFall(bool force) {
    switch (GetState()) {
    case kStateRoomTransit:
    case 22:
    case 23:
    case 24:
    case kStateVictory:
    case 31: return;
    default: break;
    }
    if (m_noPitDeath) return;
    // TrySavePitFall is skipped while the name code is on, but under force it still runs and only
    // its result is ignored.
    if ((IsNameCodeOn(kNameCodeSafePits) || TrySavePitFall()) && !force) return;
    OnFallIntoPit();
}

void Player::OnFallIntoPit() {
    m_stateFlags &= kKeptStateFlags;
    // With 8 health or less the fall leads to the pit death state. Above that the hero is put 19.2
    // over the camera target, so a target at 5 gives 24.2, and the health isn't reduced here.
    if (m_pitRespawnAllowed && m_combat.m_health > kPitRespawnCost) {
        SetVelocity(qzVec3());
        const tqEnv* env = GetGameEnv();
        const float cameraY = env && env->m_camera ? env->m_camera->GetTarget().y : 0.0f;
        const qzVec3 at = GetPosition();
        SetPosition(at.x, cameraY + kPitDrop, m_transform.m_position.z, true);
        RequestState(kStatePitRespawn);
        return;
    }
    RequestState(kStateDeathPit);
}

void Player::StartFalling() { RequestState(kStateFall); }

void Player::StartCatapultEntry() {
    if (GetState() == kStateCatapultDropIn) return;
    m_stateFlags &= ~0x4u;
    RequestState(CurrentPlayerType() == 1 ? kStateCatapultDropInAlt : kStateCatapultDropIn);
}

void Player::StartWalkToPoint(const qzVec3& target) {
    // The target is stored first because the zero-length update below can enter the state at once,
    // without waiting for the next tick.
    m_walkTarget = target;
    if (GetState() != kStateDoorWait) {
        m_stateMachine.RequestState(kStateDoorWait);
        m_stateMachine.Update(0.0f);
    }
    // Only index 0 or 1 has a partner, which 1 - index finds. It gets this hero's position along
    // with the shared target.
    if (!Multiplayer() || PlayerUtil::GetPlayerCount() <= 1 || m_playerIndex > 1) return;
    Player* partner = PlayerUtil::GetPlayer(1 - m_playerIndex);
    if (!partner || !partner->IsActive()) return;
    partner->m_partnerStart = GetPosition();
    partner->m_walkTarget = target;
    partner->RequestState(kStateDoorPartner);
    partner->m_stateMachine.Update(0.0f);
}

void Player::EndDoorWalk() {
    RequestState(m_playerType == 1 ? int32_t(kStateDoorFlop) : int32_t(kStateIdle));
    if (m_pAnim) {
        m_pAnim->SetVisible(true);
        qzVec3 offset;
        m_pAnim->LoadOffset(offset);
        offset.z = 1.0f;
        m_pAnim->StoreOffset(offset);
    }
    FaceRight();
}

void Player::StartShowPurchase(int32_t type) {
    m_jumpBuffer = 0;
    m_stateFlags = 0x1000u;
    RequestState(type == 138 || type == 139 ? kStateUsePurchase : kStatePresentPurchase);
}

void Player::StartSpecialHurt() { m_stateMachine.RequestState(kStateKnockedBack); }

void Player::StartCarried(qzEntity* carrier) {
    m_pCarryObject = carrier;
    RequestState(kStateCarriedOff);
    m_forcedState = kStateCarriedOff;
}

void Player::StartCinemaWalk(uint8_t flag, float x, float y, float z, float speed) {
    m_cinemaWalkFlag = flag;
    m_cinemaWalkSpeed = speed;
    m_cinemaWalkTarget = qzVec3(x, y, z);
    m_forcedState = kStateCinemaMove;
    RequestState(kStateCinemaMove);
}

// The hero owns the effect, and the old one is deleted first, so two never run at once. The update
// with zero time lets the new one take effect before the next tick.
void Player::StartWarpTransition(const qzVec3& from, const qzVec3& to, int32_t kind, float speed) {
    DeleteWarpEffect();
    m_pWarpEffect = new WarpTransitionEffect(GetEnv(), this, from, to, kind, speed);
    m_pWarpEffect->Update(0.0f);
}

void Player::DeleteWarpEffect() {
    delete m_pWarpEffect;
    m_pWarpEffect = nullptr;
}

// Casts a ray straight down with the body's own mask. A hit at fraction 0.5 puts the ground half
// the search depth below, and the body's centre goes half its height above that. Without a hit the
// hero stays where it is.
void Player::FindGroundUnderPlayer() {
    const tqEnv* env = GetGameEnv();
    if (!m_pPhysics || !env || !env->m_physicsWorld) return;
    const qzVec3 at = GetPosition();
    qzRayCastResult hit;
    env->m_physicsWorld->RayCast(hit, at, at - qzVec3(0.0f, kGroundSearchDepth, 0.0f), m_pPhysics->GetMaskBits(), 0);
    if (!hit.m_hit) return;
    const float groundY = at.y - kGroundSearchDepth * hit.m_closestFraction;
    PlaceAt(qzVec3(at.x, groundY + m_pPhysics->GetHalfExtents().y, at.z));
    SetVelocity(qzVec3());
}

// Requests no state; only the speed and the idle time start over.
void Player::ResetToStandState() {
    SetVelocity(qzVec3());
    m_idleTime = 0.0f;
}

namespace {
// The scratch block and the body's motion, as every outside reset clears them first.
void ClearForOutsideReset(Player* player, bool keepSlide) {
    player->m_stateScratch = Player::StateScratch();
    qzPhysicsCharacter* body = player->GetBody();
    if (!body) return;
    body->m_extraVelocity = qzVec3();
    if (keepSlide) body->m_velocity.y = 0.0f;
    else body->m_velocity = qzVec3();
}
}  // namespace

void Player::ResetToState80(Player* player) {
    ClearForOutsideReset(player, false);
    player->RequestState(80);
}

void Player::ResetToState81(Player* player, float x, float y, float z) {
    ClearForOutsideReset(player, false);
    player->RequestState(81);
    player->PlaceAt(qzVec3(x, y, z));
}

void Player::ResetToState72(Player* player) {
    // Sideways speed survives only when the hero stands on ice and the ice-slide name code is on;
    // either alone isn't enough.
    const bool onIce = (player->m_surfaceFlags & 0x8) != 0;
    const bool slideCode = SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(kNameCodeIceSlide);
    ClearForOutsideReset(player, onIce && slideCode);
    player->RequestState(72);
}

void Player::RequestState92(Player* player) { player->RequestState(92); }
