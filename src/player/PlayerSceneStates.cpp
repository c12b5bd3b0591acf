// The scripted-moment states: stage intros (30-34), victory (35), shield, chest and item states (36-43), the
// hidden stand (44), the flip-door walk with its partner (45-48) and the plain hold (49). States 50-71 live in
// PlayerTransitStates.cpp; both families are reached through the hooks below.
#include <cmath>

#include "battle/BattleManager.h"
#include "cards/ChallengeRunner.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/AfterImage.h"
#include "combat/ParticleSpawn.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "media/PaletteManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "hud/CaptionText.h"
#include "objects/Chest.h"
#include "objects/ItemPickup.h"
#include "player/FriendlyCompanion.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "player/Teleportal.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzWorldManager.h"

// Drives the hero through scripted moments in three steps: entering a state sets pose, position
// and physics, updating it watches the time or the animation and requests the next state, and
// leaving it restores what was switched off. States from 50 up are passed on to the transit
// family. Some states form chains (31 with 32, 37 with 38, 45 with 46), and the exit step holds
// back its restoring while the next state belongs to the same chain. m_lastGroundPos,
// m_pInteractTarget and m_pPresentedItem carry data from one state to the next. A false result
// means that the number is not handled here.
bool IsNameCodeOn(uint32_t code);

namespace {
// Intro wait (31).
constexpr float kIntroWait = 2.1f;
constexpr float kIntroWaitReaper = 1.1666666f;
constexpr float kIntroWaitReaperShort = 0.25f;
constexpr int32_t kReaperShortWaitState = 20;
constexpr float kIntroWaitChallenge = 0.6f;
constexpr float kIntroWaitChallengeCode = 1.0f;
constexpr uint32_t kNameCodeIntroWaitA = 189;
constexpr uint32_t kNameCodeIntroWaitB = 190;
constexpr float kIntroWaitPerLaterPlayer = 0.2f;
constexpr float kIntroCornerMargin = 5.0f;
// Jump-in (32).
constexpr float kJumpInTime = 0.8f;
constexpr float kJumpInTimeAfterRevive = 0.6f;
constexpr float kJumpInArc = 4.0f;
constexpr float kJumpInPlaceTime = 0.9f;
constexpr float kJumpInLandSoundTime = 0.4f;
constexpr float kJumpInProtectTime = 1.0f;
constexpr int32_t kJumpInSound = 308;
constexpr int32_t kLandSound = 309;
constexpr float kCoopProtection = 2.0f;
constexpr float kIntroInvincibility = 0.5f;
// Brandish (33) and battle entry (34).
constexpr float kSparkleHeight = 5.6f;
constexpr float kSparkleRadius = 4.0f;
constexpr float kWarpSpeed = 0.4f;
constexpr float kEntryHurtTimer = 5.0f;
constexpr float kEntryHurtHold = 1.0f;
constexpr float kEntryHurtAfter = 1.5f;
constexpr float kEntryLift = 3.5f;
constexpr float kEntryDropTime = 1.5f;
constexpr float kEntryTime = 7.0f;
constexpr uint32_t kEntryReadyFlags = 0x1u | 0x8u | 0x10u;
constexpr int32_t kEntryPoofKind = 26;
constexpr int32_t kEntryGridKind = 25;
constexpr float kEntryPoofSpacing = 1.6f;
constexpr int32_t kEntryPalette = 552;
constexpr float kEntryStarMinSpeed = 25.0f;
constexpr float kEntryStarMaxSpeed = 40.0f;
constexpr float kEntryStarWidth = 1.6f;
constexpr float kEntryStarLift = 0.8f;
constexpr float kEntryEffectMaxDelay = 0.5f;
// Arena intro (30).
constexpr int32_t kArenaPalette = 5;
constexpr float kArenaCaptionShow = 1.0f;
constexpr float kArenaIntroTime = 3.1f;
constexpr float kArenaCaptionY = -1.0f;
const char* const kArenaPhaseKey = "arena_phase";
const char* const kArenaRoundKey = "arena_round";
constexpr int32_t kArenaRoundMusic[3] = {0x2c, 0x2d, 0x2e};
// Victory (35).
constexpr float kFanfareTime = 2.0f;
constexpr float kFanfareTimeChallenge = 0.01f;
constexpr float kFanfareTimeReaper = 1.5f;
// Chest and items (37-43).
constexpr float kChestRummage = 1.4f;
constexpr float kChestStandOff = 1.0f;
constexpr int32_t kChestSound = 153;
constexpr float kChestExitInvincibility = 0.1f;
constexpr int32_t kChestTrapKind = 2;
constexpr float kItemShowTime = 1.2f;
constexpr float kItemUseTime = 2.5f;
constexpr float kTrapKnockX = -9.0f;
constexpr float kTrapKnockXCoop = -12.0f;
constexpr float kTrapKnockY = 14.0f;
constexpr int32_t kPresentedItemKind = 46;
constexpr int32_t kPresentedItemState = 20;
constexpr float kAlchemistItemX = 1.25f;
constexpr float kAlchemistItemY = 2.0f;
constexpr int32_t kCollectSound = 154;
// Door (45-48).
constexpr float kDoorWait = 2.5f;
constexpr int32_t kDoorSound = 163;
constexpr float kDoorLift = 0.00075f;

bool AnimFinished(const qzAnimComponent* anim) { return !anim->IsPlaying(); }
// Takes the session without asking whether it exists, as ArenaRound does, so a session manager
// must be running before the states that use them.
bool IsMultiplayer() { return SessionManager::Get()->m_multiplayer != 0; }
// The guard arena's round (1 for the first), kept by the session's recording values.
int32_t ArenaRound() { return SessionManager::Get()->m_recordingValues[2]; }
}  // namespace

// ---- Dispatch of the hooks the base state machine calls ----

bool Player::EnterSceneState(int32_t state) {
    if (state >= 50) return EnterTransitState(state);
    return EnterIntroState(state);
}

bool Player::UpdateSceneState(int32_t state, float dt) {
    if (state >= 50) return UpdateTransitState(state, dt);
    return UpdateIntroState(state, dt);
}

bool Player::ExitSceneState(int32_t left, int32_t entered) {
    // The state being left picks the family, not the one being entered. Going from 49 to 50
    // therefore still runs the intro family's cleanup.
    if (left >= 50) return ExitTransitState(left, entered);
    return ExitIntroState(left, entered);
}

// ---- Shared helpers of the scene states ----

Player* Player::FirstOtherActivePlayer() const {
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    for (int32_t i = 0; i < count; ++i) {
        Player* other = PlayerUtil::GetPlayerActive(i);
        if (other && other != this) return other;
    }
    return nullptr;
}

// Copies the input switch of the first other active player, so a hero who joins during a scripted
// moment does not get control while the partner has none. A hero who is alone keeps his own
// setting.
void Player::TakeOverPartnerInput() {
    const Player* other = FirstOtherActivePlayer();
    if (other) SetInputEnabled(other->m_inputEnabled != 0);
}

void Player::LeaveDisplacerList() { m_proximity.RemoveFromList(); }

// Counterpart of LeaveDisplacerList, which states 34 and 48 call on entry. Both must call this on
// exit, or the hero stays out of the list.
void Player::RejoinDisplacerList() {
    // Only an active player belongs in the list, and only once.
    if (m_displacerRegistered && !m_proximity.IsListed()) m_proximity.AddToList();
}

void Player::SetWorldPlayerReady(bool ready) {
    tqWorld* world = tqWorld::TryGet();
    if (world) world->m_bPlayerReady = ready;
}

// Leaves music that is already there alone, so a second call does not restart the track.
void Player::StartLevelMusicIfSilent() {
    tqWorld* world = tqWorld::TryGet();
    if (world && !world->HasMusic()) world->PlayLevelMusic();
}

// Picks the corner behind the hero, five units outside the view: beyond the maximum when he faces
// left, beyond the minimum when he faces right. He thus jumps in the way he is facing. Without a
// camera his own position serves, and the jump has no corner to start from.
qzVec3 Player::IntroCorner() const {
    tqEnv* env = GetGameEnv();
    const qzGameCamera* camera = env ? env->m_camera : nullptr;
    if (!camera) return GetPosition();
    const qzBox view = camera->GetViewRect();
    const qzVec3 margin(kIntroCornerMargin, kIntroCornerMargin, kIntroCornerMargin);
    return IsFacingLeft() ? view.GetMax() + margin : view.GetMin() - margin;
}

// Later rules override earlier ones: the hero's type replaces the base wait, and challenge mode
// replaces both. The extra for later players is added last, so it counts in each mode; in a
// challenge without the codes a second player waits 0.6 + 0.2 = 0.8 seconds.
float Player::IntroWaitTime() const {
    const tqEnv* env = GetGameEnv();
    float wait = kIntroWait;
    if (m_playerType == PLAYERTYPE_VOROZER) {
        wait = qzWorldManager::s_currentState == kReaperShortWaitState ? kIntroWaitReaperShort : kIntroWaitReaper;
    }
    if (env && env->m_mode == kGameStateMode_Challenge) {
        wait = (IsNameCodeOn(kNameCodeIntroWaitA) || IsNameCodeOn(kNameCodeIntroWaitB)) ? kIntroWaitChallengeCode
                                                                                          : kIntroWaitChallenge;
    }
    if (m_playerIndex >= 1) wait += kIntroWaitPerLaterPlayer;
    return wait;
}

// Null both when there is no target and when the target is something other than a chest, so
// callers need one test for the two cases.
Chest* Player::InteractChest() const { return dynamic_cast<Chest*>(m_pInteractTarget); }

// ---- States 30 to 49 ----

bool Player::EnterIntroState(int32_t state) {
    tqEnv* env = GetGameEnv();
    switch (state) {
    case 30: {
        const uint32_t draw = qzRandomInt();
        (void)draw;  // the draw keeps the replayed rounds' random sequence in step
        PlayAnim("idle", -1, 1.0f, false);
        m_iceSlideSpeed = 0.0f;
        m_iceDustTimer = 0.0f;
        PaletteManager* palettes = PaletteManager::GetIfExists();
        // Only the second player gets the other palette, which tells the two fighters apart.
        if (m_playerIndex == 1 && palettes) m_pAnim->m_sprite.m_palette = palettes->GetPalette(kArenaPalette, true);
        // The captions and the music belong to player 0 alone, so that two heroes entering this
        // state do not make them twice.
        if (m_playerIndex == 0) {
            tqWorld* world = tqWorld::TryGet();
            // Only the first round starts the level music. Leaving the state stops whatever plays
            // and starts the round's own track.
            if (world && ArenaRound() <= 1) world->PlayLevelMusic();
            // Both start hidden; a later round reuses them.
            if (!m_pCaptionTop) {
                m_pCaptionTop = new CaptionText(kArenaPhaseKey);
                AddComponent(m_pCaptionTop, true);
            }
            if (!m_pCaptionRound) {
                m_pCaptionRound = new CaptionText(kArenaRoundKey);
                AddComponent(m_pCaptionRound, true);
            }
            m_pCaptionTop->SetShown(false);
            m_pCaptionRound->SetShown(false);
            m_pCaptionRound->SetTextf(kArenaRoundKey, {ArenaRound()});
        }
        return true;
    }
    case 31:
        PlayAnim("idle", -1, 1.0f, false);
        m_pAnim->SetVisible(false);
        // Stores the place where the hero stands now. This has to happen before the update step
        // moves some heroes out to the view's corner.
        SetRespawnPositions(GetPosition());
        m_scrollEdgePusher.m_enabled = 0;
        SetAfterImageOn(false);
        SetVelocity(qzVec3());
        m_runSpeed = 0.0f;
        return true;
    case 32:
        PlayAnim("introJumpIn", 1, 1.0f, false);
        PlaySound(kJumpInSound);
        m_scrollEdgePusher.m_enabled = 0;
        SetAfterImageOn(true);
        return true;
    case 33: {
        // Not every hero has the brandish sequence. State 33 ends when its animation ends, so the
        // fallback is played once as well and not looped.
        PlayAnim(m_pAnim->HasSequence("introBrandish") ? "introBrandish" : "idle", 1, 1.0f, false);
        PlaySound(kLandSound);
        SetPlayerCollisionFilter();
        // Clears sideways pull too, before SetGravityY puts back the normal downward value. In the
        // other order the hero would be left without gravity.
        m_pPhysics->m_gravity = qzVec3();
        SetGravityY(m_gravity);
        m_scrollEdgePusher.m_enabled = 1;
        SetPosition(m_lastGroundPos.x, m_lastGroundPos.y, m_lastGroundPos.z, true);
        SetVelocity(qzVec3());
        FaceRight();
        StartWarpTransition(GetPosition(), qzVec3(), 2, kWarpSpeed);
        if (env) {
            Debris::SpawnGatherSparkles(env, GetPosition() + qzVec3(0.0f, kSparkleHeight, 0.0f),
                                        PlayerUtil::GetPlayerPaletteId(true, m_playerIndex, static_cast<uint32_t>(m_playerType), m_armour),
                                        kSparkleRadius);
        }
        SetCoopInvulnerability(kCoopProtection);
        RespawnCompanion(false);
        ShowCompanion();
        const Player* partner = FirstOtherActivePlayer();
        // Comes after FaceRight and overrides it: outside versus play the hero turns the way his
        // partner is facing.
        if (!IsModeBattle() && partner && partner->IsFacingLeft()) FaceLeft();
        return true;
    }
    case 34:
        EnterBattleEntry();
        return true;
    case 35: {
        m_victoryStarted = 0;
        PlayAnim("celebrate", -1, 1.0f, false);
        // A zero m_victoryParam means no point to look at; any other value is the x position to
        // turn towards.
        if (m_victoryParam == 0.0f) {
            FaceRight();
        } else {
            FaceTowardX(m_victoryParam);
            if (m_playerType == PLAYERTYPE_PLAGUE) FlipFacing();
        }
        if (env && env->m_mode == kGameStateMode_Challenge) {
            ChallengeRunner* runner = tqEnv::FindChallengeRunner(env);
            if (runner) runner->Clear();
        }
        if (env) env->FinishStage(0);
        // The stage is already reported as finished, so a hero who got here with less than one
        // point of health is lifted to one.
        if (m_combat.m_health < 1.0f) m_combat.m_health = 1.0f;
        m_pPhysics->ClearExtraVelocity();
        SetVelocity(qzVec3());
        m_pPhysics->m_gravity.x = 0.0f;
        m_runSpeed = 0.0f;
        return true;
    }
    case 36: PlayAnim("holdingShieldOstrel1", -1, 1.0f, false); return true;
    case 37: {
        PlayAnim("chestRummage", -1, 1.0f, false);
        QZ_ASSERT(m_pInteractTarget != nullptr, "m_chest");
        Chest* chest = InteractChest();
        if (chest) chest->OnPlayerOpen(this);
        // Remembers where the hero stood before he is moved next to the chest.
        m_anchorPos = GetPosition();
        if (m_pInteractTarget) {
            const qzVec3 here = GetPosition();
            // Places the hero one unit from the chest, on the side from which he faces it: facing
            // right with the chest at x 10, he stands at 9. His own height and depth stay as they
            // are.
            const float x = m_pInteractTarget->GetPosition().x - ApplyFacing(kChestStandOff);
            PlaceAt(qzVec3(x, here.y, here.z));
        }
        SetGravityY(0.0f);
        m_runSpeed = 0.0f;
        PlaySound(kChestSound);
        m_wind.SetEnabled(false);
        return true;
    }
    case 38: {
        Chest* chest = InteractChest();
        // The animation chosen here also sets how long the state lasts: the update step allows 2.5
        // seconds for useItemHeld and 1.2 for presentItem.
        const bool held = chest && chest->IsBoostChest();
        PlayAnim(held ? "useItemHeld" : "presentItem", 1, 1.0f, false);
        // The loot must be handed out before the target is cleared on the next line, since the
        // chest is reached only through it.
        if (chest) chest->GiveLoot(this);
        m_pInteractTarget = nullptr;
        m_wind.SetEnabled(false);
        return true;
    }
    case 39: {
        PlayAnim("getHit", 1, 1.0f, false);
        const float back = IsMultiplayer() ? kTrapKnockXCoop : kTrapKnockX;
        // Throws the hero back and up, further back in multiplayer. State 39 then lasts until he
        // has landed.
        SetVelocity(qzVec3(ApplyFacing(back), kTrapKnockY, 0.0f));
        m_pInteractTarget = nullptr;
        return true;
    }
    case 40: {
        PlayAnim("presentItem", 1, 1.0f, false);
        qzVec3 offset;
        // The vector serves as the place of the item relative to the hero. One hero type has a
        // fixed place of its own, which replaces it.
        GetKnockbackVector(offset, false);
        if (m_playerType == PLAYERTYPE_PLAGUE) offset = qzVec3(ApplyFacing(kAlchemistItemX), kAlchemistItemY, 0.0f);
        if (env) {
            ItemPickup* item = new ItemPickup(env, nullptr, GetPosition() + offset, kPresentedItemKind);
            qzEntity::AddChild(env->GetRootEntity(), item);
            item->SetItemState(kPresentedItemState);
            // State 41 finds the item again through this reference. State 40 has no time limit of
            // its own, so the step to 41 has to be requested from outside it.
            qzEntityRef::Set(&m_pPresentedItem, item);
        }
        return true;
    }
    case 41: {
        PlaySound(kCollectSound);
        ItemPickup* item = static_cast<ItemPickup*>(m_pPresentedItem.Get());
        // The item can be gone by now, in which case the state only plays its sound and waits out
        // its time.
        if (item) {
            if (m_playerType == PLAYERTYPE_PLAGUE) {
                item->ReceiveArg(m_presentedItemArg);
            } else {
                // The held item becomes what was handed over, so collecting it gives that.
                if (m_presentedItemArg > 0) item->m_itemType = m_presentedItemArg;
                item->PrepareCollect(this);
            }
            // Runs after the item has been given its final type, so that acceptance is judged on
            // what is really handed over.
            if (item->Accepts(this)) item->Collect(true);
        }
        return true;
    }
    case 42: PlayAnim("presentItem", 1, 1.0f, false); return true;
    case 43: PlayAnim("useItemHeld", -1, 1.0f, false); return true;
    case 44:
        PlayAnim("idle", 1, 1.0f, false);
        ClearInvincibility();
        m_chaliceTimer = 0.0f;
        m_pAnim->SetVisible(false);
        // Has to be read before the after-image is switched off on the next line, because leaving
        // state 44 restores this value.
        m_afterImageWasOn = IsAfterImageOn() ? 1 : 0;
        SetAfterImageOn(false);
        return true;
    case 45:
        PlayAnim("idle", 1, 1.0f, false);
        m_pAnim->SetVisible(false);
        m_hurtTimer = 0.0f;
        SetAfterImageOn(false);
        return true;
    case 46: m_pAnim->SetVisible(false); return true;
    case 47: PlayAnim("flipDoorFlop", 1, 1.0f, false); return true;
    case 48:
        m_pAnim->SetVisible(false);
        // The hidden hero follows the walk target, so he must not push others or be pushed
        // meanwhile. Leaving state 48 puts him back.
        LeaveDisplacerList();
        m_hurtTimer = 0.0f;
        StartWarpTransition(GetPosition(), m_partnerStart, 0, kWarpSpeed);
        return true;
    case 49:
        PlayAnim("idle", 1, 1.0f, false);
        SetVelocity(qzVec3());
        ResetExternalVelocity();
        m_wind.SetEnabled(false);
        SetGravityY(0.0f);
        return true;
    default: return false;
    }
}

// Sets up the versus entry: the hero stands hidden at his last ground position, with a portal
// there and his sprite lifted so that the update step can lower it. The down contact is set by
// hand because gravity is off and he would otherwise count as airborne. Everything after the test
// of env is for show and needs a root entity to hang on.
void Player::EnterBattleEntry() {
    tqEnv* env = GetGameEnv();
    PlayAnim("fall", -1, 0.0f, false);
    m_pAnim->SetVisible(false);
    PlaySound(kLandSound);
    SetPlayerCollisionFilter();
    m_pPhysics->m_gravity = qzVec3();
    m_pPhysics->m_touchingFlags |= kTouching_Down;
    m_hurtTimer = kEntryHurtTimer;
    m_scrollEdgePusher.m_enabled = 1;
    SetPosition(m_lastGroundPos.x, m_lastGroundPos.y, m_lastGroundPos.z, true);
    SetVelocity(qzVec3());
    LeaveDisplacerList();
    FaceRight();
    SetCoopInvulnerability(kCoopProtection);
    FaceCameraCentre(this);
    if (!env) return;
    const qzVec3 offset = m_pAnim->m_localOffset;
    // The portal is placed with the offset taken before the sprite is lifted, so it opens at the
    // hero's normal height and not 3.5 units above it.
    Teleportal* portal = new Teleportal(env, GetPosition() + offset, 1.0f, m_playerIndex, this);
    qzEntity::AddChild(env->GetRootEntity(), portal);
    m_savedSpriteOffset = offset;
    m_pAnim->StoreOffset(qzVec3(offset.x, offset.y + kEntryLift, offset.z));
    // The rising stars in the player's colour.
    const uint32_t colour = PlayerUtil::GetPlayerColour(m_playerIndex);
    // Iterates by reference, since each pointer is kept in m_battleEntryFx. The exit step needs
    // them there to remove and delete the effects.
    for (qzParticleEffectComponent*& fx : m_battleEntryFx) {
        const float speed = qzRandomRange(kEntryStarMinSpeed, kEntryStarMaxSpeed);
        fx = ParticleSpawn::RespawnStars(env, kEntryStarWidth, m_spriteOffset.y, 0.0f, 0.0f, colour);
        // An effect that could not be made leaves a null in its place, which the exit step skips.
        if (!fx) continue;
        ParticleSpawn::SetVelocityRange(fx, 0.0f, speed, 0.0f);
        fx->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        fx->StoreOffset(qzVec3(0.0f, kEntryStarLift, 0.0f));
        AddComponent(fx, true);
    }
    BattleManager* battle = BattleManager::GetIfExists();
    // The place shown in versus play picks the palette, so the effects match it even when it
    // differs from the player index. Without a battle manager the index itself is used.
    const int32_t slot = battle ? battle->GetPlayerDisplayIndex(m_playerIndex) : m_playerIndex;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    qzTexture* palette = palettes ? palettes->GetPalette(kEntryPalette + slot, true) : nullptr;
    auto spawn = [&](const qzVec3& at, int32_t kind) {
        AnimEffect* effect = AnimEffect::AnimEffectOfKind(env, at, kind);
        // The random delay of up to half a second keeps the puffs from all starting in the same
        // frame.
        effect->m_delay = qzRandomRange(0.0f, kEntryEffectMaxDelay);
        if (palette) effect->m_pAnim->m_sprite.m_palette = palette;
        qzEntity::AddChild(env->GetRootEntity(), effect);
    };
    const qzVec3 here = GetPosition();
    // Five puffs in a row centred on the hero, at x offsets -3.2, -1.6, 0, 1.6 and 3.2.
    for (int32_t i = 0; i < 5; ++i) spawn(here + qzVec3(kEntryPoofSpacing * static_cast<float>(i - 2), 0.0f, 0.0f),
                                          kEntryPoofKind);
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t col = 0; col < 4; ++col) {
            // Four columns have no middle one, so subtracting 1.5 centres them at -2.4, -0.8, 0.8
            // and 2.4. The three rows rise from the hero's position by 0, 1.6 and 3.2.
            const qzVec3 at(kEntryPoofSpacing * (static_cast<float>(col) - 1.5f), kEntryPoofSpacing * static_cast<float>(row),
                            0.0f);
            spawn(here + at, kEntryGridKind);
        }
    }
}

bool Player::UpdateIntroState(int32_t state, float dt) {
    (void)dt;
    tqEnv* env = GetGameEnv();
    const float t = GetTimeInState();
    switch (state) {
    case 30:
        if (m_pCaptionRound) {
            m_pCaptionRound->SetPosition(qzVec3(0.0f, kArenaCaptionY, 0.0f));
            if (t >= kArenaCaptionShow) m_pCaptionRound->SetShown(true);
        }
        if (t >= kArenaIntroTime) {
            if (m_pCaptionTop) m_pCaptionTop->SetShown(false);
            if (m_pCaptionRound) m_pCaptionRound->SetShown(false);
            RequestState(kStateIdle);
        }
        return true;
    case 31: {
        // Only the armoured hero and the alchemist wait beyond the view's corner.
        if (m_playerType == PLAYERTYPE_TOLVIN || m_playerType == PLAYERTYPE_PLAGUE) {
            const qzVec3 corner = IntroCorner();
            SetPosition(corner.x, corner.y, corner.z, true);
        }
        if (PlayerSave::ActiveSlot().uPlayerType == PLAYERTYPE_PLAGUE && env && env->m_introHold) {
            // Setting the clock back each frame freezes the wait while the hold is on; the full
            // wait runs once it is released.
            m_stateMachine.m_timeInState = 0.0f;
        }
        // Asks for the time again and does not use t, which was read before the clock may have
        // been set back.
        if (GetTimeInState() >= IntroWaitTime()) {
            if (env && env->m_mode == kGameStateMode_Challenge) {
                tqWorld* world = tqWorld::TryGet();
                if (world) {
                    // A challenge may have the world paused during the wait; the pause is lifted
                    // together with its object before the jump starts.
                    world->m_pauseKind = tqWorld::kPause_None;
                    world->m_pPauseObject = nullptr;
                }
            }
            RequestState(32);
        }
        return true;
    }
    case 32: {
        const qzVec3 corner = IntroCorner();
        // The start takes x and depth from the corner but its height from the landing place. The
        // path is therefore level, and the arc below supplies all of the rise.
        const qzVec3 start(corner.x, m_lastGroundPos.y, corner.z);
        const float duration = m_enterPrevState == kStateDeadWait ? kJumpInTimeAfterRevive : kJumpInTime;
        float p = t / duration;
        // Limits p to the range 0 to 1, so once the duration is over the hero stays exactly on his
        // landing place until the animation ends.
        p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
        qzVec3 at = start + (m_lastGroundPos - start) * p;
        // Half a sine wave: no lift at either end and 4 units at p = 0.5, which is 0.4 seconds
        // into the normal jump. The absolute value keeps rounding near the end from dipping below
        // the ground.
        at.y += std::fabs(kJumpInArc * std::sin(kPi * p));
        if (t < kJumpInPlaceTime) SetPosition(at.x, at.y, at.z, true);
        else qzEntity::SetPosition(at);
        if (m_stateMachine.HasStateTimeCrossed(kJumpInLandSoundTime)) PlaySound(kLandSound);
        if (m_stateMachine.HasStateTimeCrossed(kJumpInProtectTime)) SetCoopInvulnerability(kCoopProtection);
        if (m_stateMachine.m_framesInState >= 2) SetVisible(true);
        // The position is set directly each frame, so speed and gravity are cleared each frame
        // too; otherwise physics would pull the hero off the path.
        SetVelocity(qzVec3());
        m_pPhysics->m_gravity = qzVec3();
        if (AnimFinished(m_pAnim)) {
            RequestState(kStateIdle);
        } else if (IsMultiplayer() && m_playerIndex != 0 && env && env->m_mode != kGameStateMode_Battle &&
                   env->m_mode != kGameStateMode_Battleground) {
            const Player* first = PlayerUtil::GetPlayer(0);
            // In co-op a later player does not finish his jump alone: as soon as the first player
            // has left state 32, or is missing, he goes to idle as well.
            if (!first || first->GetState() != 32) RequestState(kStateIdle);
        }
        return true;
    }
    case 33:
        m_pPhysics->m_extraVelocity.x = 0.0f;
        if (m_stateMachine.m_framesInState >= 2) m_pAnim->SetVisible(true);
        if (AnimFinished(m_pAnim)) RequestState(kStateIdle);
        return true;
    case 34: {
        m_pPhysics->m_touchingFlags |= kTouching_Down;
        // Renewed each frame, so the timer cannot run out during the entry. The exit step sets the
        // final 1.5 seconds.
        m_hurtTimer = kEntryHurtHold;
        if (m_stateMachine.m_framesInState == 1) m_pAnim->SetVisible(true);
        SetCoopInvulnerability(kCoopProtection);
        const float p = m_stateMachine.GetStateProgress(kEntryDropTime);
        qzVec3 offset = m_pAnim->m_localOffset;
        // Lowers the sprite from the lift back to its saved height: at half progress it is 1.75
        // units up, at full progress 0. Only the sprite moves; the hero's position stays on the
        // ground.
        offset.y = m_savedSpriteOffset.y + kEntryLift * (1.0f - p);
        m_pAnim->StoreOffset(offset);
        if (t >= kEntryDropTime) {
            // The sprite has landed after 1.5 seconds, but the state runs on to 7 seconds, with
            // these flags set for the rest of it.
            m_stateFlags |= kEntryReadyFlags;
            PlayAnim("idle", -1, 1.0f, false);
        }
        if (t >= kEntryTime) RequestState(kStateIdle);
        return true;
    }
    case 35: {
        const bool challenge = env && env->m_mode == kGameStateMode_Challenge;
        float moment = kFanfareTime;
        // The challenge test comes first, so its near-instant moment also applies to the hero type
        // that has a time of its own.
        if (challenge) moment = kFanfareTimeChallenge;
        else if (m_playerType == PLAYERTYPE_VOROZER) moment = kFanfareTimeReaper;
        // Acts once, in the frame that passes the moment. Nothing here requests another state, so
        // the hero goes on celebrating until he is moved on from elsewhere.
        if (m_stateMachine.HasStateTimeCrossed(moment)) {
            tqWorld* world = tqWorld::TryGet();
            if (challenge && world) world->StopMusic();
            if (m_longCelebration) PlayFanfare();
            if (m_victoryFlag) ApplyPendingMoney();
        }
        return true;
    }
    case 37:
        if (t >= kChestRummage) {
            const Chest* chest = InteractChest();
            // An item to give comes before the trap, so a trap-style chest that can give one goes
            // to 38. With no chest, or one that is neither, the hero simply returns to idle.
            if (chest && chest->CanGiveItem()) RequestState(38);
            else if (chest && chest->m_style == kChestTrapKind) RequestState(39);
            else RequestState(kStateIdle);
        }
        return true;
    case 38:
    case 42:
    case 43: {
        const float limit = m_pAnim->IsSequence("useItemHeld") ? kItemUseTime : kItemShowTime;
        if (t >= limit) RequestState(kStateIdle);
        return true;
    }
    case 39:
        // The speed test matters at the start: in the first frames the hero may still touch the
        // ground while flying upwards, and contact alone would end the throw at once.
        if (IsGrounded() && GetVelocity().y <= 0.0f) {
            SetVelocity(qzVec3());
            RequestState(kStateIdle);
        }
        return true;
    case 41:
        if (t >= kItemShowTime) RequestState(kStateIdle);
        return true;
    case 45:
        if (m_stateMachine.HasStateTimeCrossed(kDoorWait)) {
            PlaySound(kDoorSound);
            RequestState(46);
        }
        return true;
    case 46:
    case 48:
        // Read anew each frame, so the hidden hero follows m_walkTarget as it changes. The small
        // extra lift raises him slightly above it.
        PlaceAt(qzVec3(m_walkTarget.x, m_walkTarget.y + m_pAnim->m_localOffset.y + kDoorLift, m_walkTarget.z));
        return true;
    case 47:
        if (AnimFinished(m_pAnim)) RequestState(kStateIdle);
        return true;
    case 36:
    case 40:
    case 44:
    case 49: return true;
    default: return false;
    }
}

bool Player::ExitIntroState(int32_t left, int32_t entered) {
    switch (left) {
    case 30: {
        // Only player 0 changes the music, so the second fighter leaving the state does not
        // restart it.
        if (m_playerIndex != 0) return true;
        tqWorld* world = tqWorld::TryGet();
        if (world) {
            world->StopMusic();
            const int32_t round = ArenaRound();
            // Rounds up to 1 take the first track, round 2 the second and each later round the
            // third, so the index stays within the array.
            world->PlayMusic(kArenaRoundMusic[round <= 1 ? 0 : (round == 2 ? 1 : 2)]);
        }
        return true;
    }
    case 31:
    case 32:
        if (left == 31) m_pAnim->SetVisible(true);
        // Between the wait and the jump the hero is still off his place, so collision, gravity and
        // the edge pusher come back only when the pair is left for good.
        if (entered == 31 || entered == 32) return true;
        SetPlayerCollisionFilter();
        SetGravityY(m_gravity);
        m_scrollEdgePusher.m_enabled = 1;
        if (m_enterPrevState == kStateDeadWait) m_invincibleTimer = kIntroInvincibility;
        // The level music is left alone for the co-op partner, after a revival and in versus play,
        // so that one more arrival does not start it over.
        if (!((IsMultiplayer() && m_playerIndex == 1) || m_enterPrevState == kStateDeadWait || IsModeBattle())) {
            tqWorld* world = tqWorld::TryGet();
            if (world) world->PlayLevelMusic();
        }
        SetWorldPlayerReady(true);
        return true;
    case 33:
        m_pAnim->SetVisible(true);
        m_invincibleTimer = kIntroInvincibility;
        m_wind.SetEnabled(true);
        m_rail.SetEnabled(true);
        SetPlayerCollisionFilter();
        TakeOverPartnerInput();
        return true;
    case 34: {
        for (qzParticleEffectComponent*& fx : m_battleEntryFx) {
            if (fx) {
                // Taken out of the component list before it is deleted, so the hero never holds a
                // dead component. Clearing the pointer afterwards keeps a later exit from deleting
                // it twice.
                RemoveComponent(fx);
                delete fx;
            }
            fx = nullptr;
        }
        SetGravityY(m_gravity);
        m_pAnim->SetVisible(true);
        RejoinDisplacerList();
        m_invincibleTimer = kIntroInvincibility;
        m_wind.SetEnabled(true);
        m_rail.SetEnabled(true);
        SetPlayerCollisionFilter();
        TakeOverPartnerInput();
        if (BattleManager* battle = GetGameEnv() ? GetGameEnv()->m_pBattleManager : nullptr) battle->OnRespawned(m_playerIndex);
        m_hurtTimer = kEntryHurtAfter;
        // Replaces the lowered entry offset with the normal one and keeps only its depth, so a
        // state left before the drop was over does not leave the sprite hanging in the air.
        m_pAnim->StoreOffset(qzVec3(0.0f, -m_spriteOffset.y, m_pAnim->m_localOffset.z));
        return true;
    }
    case 37:
    case 38:
        // Going on to 38 must keep the target, because that state takes the loot from it. Wind and
        // gravity also stay off until the pair is over.
        if (entered == 38) return true;
        m_wind.SetEnabled(true);
        SetGravityY(m_gravity);
        m_pInteractTarget = nullptr;
        // Only ever lengthens the protection; a longer one already running is kept.
        if (m_invincibleTimer < kChestExitInvincibility) m_invincibleTimer = kChestExitInvincibility;
        return true;
    case 44:
        m_pAnim->SetVisible(true);
        // Brings back the after-image only if it was on when state 44 began.
        SetAfterImageOn(m_afterImageWasOn != 0);
        return true;
    case 45:
    case 46:
    case 48:
        // Comes before the early return, so the hero rejoins the list whichever state follows 48.
        if (left == 48) RejoinDisplacerList();
        // The hero stays hidden and without his normal collision while he remains in the waiting
        // and walking part of the door sequence.
        if (entered == 45 || entered == 46) return true;
        SetPlayerCollisionFilter();
        m_pAnim->m_localOffset.z = 1.0f;
        m_pAnim->SetVisible(true);
        SetAfterImageOn(true);
        return true;
    case 49:
        m_wind.SetEnabled(true);
        SetGravityY(m_gravity);
        return true;
    case 35:
    case 36:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 47: return true;
    default: return false;
    }
}

void Player::SetAfterImageOn(bool on) {
    if (m_pAfterImage) m_pAfterImage->Enable(on);
}

bool Player::IsAfterImageOn() const { return m_pAfterImage && m_pAfterImage->m_enabled; }

// Does nothing for a hero without a companion. The update with zero time follows at once, so the
// companion is processed on being shown and not only in the next frame.
void Player::ShowCompanion() {
    FriendlyCompanion* companion = GetCompanion();
    if (!companion) return;
    companion->SetVisible(true);
    companion->Update(0.0f);
}
