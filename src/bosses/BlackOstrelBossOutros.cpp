// The rival's scenes beyond the plains' road: the guests of the map encounter (the enchantress's visit, the
// alchemist's companion), the tower's lightning intro with its feigned defeat, the outros of the tower and the
// rider (injured, the final door, the walk off, the leap away) and the tower door.
#include <cmath>

#include "bosses/BlackOstrelBoss.h"
#include "bosses/BlackOstrelTurtle.h"
#include "bosses/EnchantressActor.h"
#include "objects/LightningArea.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "media/DialogueManager.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "tables/ObjectType.h"

namespace black_ostrel_outros {
constexpr float kGuestSpawnDelay = 0.25f;
constexpr qzVec3 kEnchantressVisit(-3.2f, 1.6f, 0.0f), kMonaOffset(6.4f, 1.6f, 0.0f);
constexpr qzVec3 kTowerEnchantress(0.0f, 3.76f, 0.0f);
constexpr float kFlashTime = 0.5f, kLeaveShakeTime = 0.8f, kVisitEnd = 3.0f, kTowerLightningEnd = 1.75f;
// Four moments of the visit's end. UpdateStoryState gives them palettes 3, 2, 1 and 0 in turn, so
// the last one returns the layers to palette 0 before the scene ends at 3 s.
constexpr float kSwapTimes[4] = {1.5f, 1.9f, 2.3f, 2.7f};
constexpr float kCompanionLineAt = 0.4f, kCompanionWalkEnough = 1.25f, kLastLineAt = 0.3f;
constexpr float kFeintFall = 4.0f, kFeintRecoverEnd = 2.5f, kWobbleIntensity = 40.0f, kWobbleTime = 0.2f;
constexpr qzVec3 kFeintKnock(10.0f, 30.0f, 0.0f);
constexpr float kWobbleScale = 0.03f;
constexpr float kRiderOutroLine = 0.2f, kTowerOutroLine = 1.0f;
constexpr float kDoorTime = 2.5f, kDoorDrop = -16.0f, kDoorRelease = 12.8f, kDoorExactRelease = 6.4f;
constexpr float kWalkOffAfter = 3.0f, kDoorGone = 19.52f, kRiderGone = 24.0f, kWalkAnimSpeed = 6.5f;
constexpr float kDoneWait = 1.5f, kQuickDoneWait = 0.1f;
constexpr float kLeapAwayUp = 36.0f, kLeapAwayRun = 6.0f, kLeapAwayRunTime = 1.25f, kLeapFade = 4.0f, kLeapDepth = -4.5f;
constexpr float kLeapRaise = 320.0f, kLeapLineAt = 2.7f;
// At 20 units a second a drop of 6.4 takes 0.32 s.
constexpr float kTowerDoorFloor = -6.4f, kTowerDoorSpeed = 20.0f;
constexpr int32_t kSoundFeintHit = 158, kSoundFeintDie = 103, kSoundFeintLand = 193;
constexpr int32_t kSoundDoorRumble = 720, kSoundDoorShut = 159;
constexpr int32_t kSoundDoorSinks = 195, kSoundDoorClosed = 200;
constexpr uint8_t kFeintDefence = 5, kFightDefence = 2;
constexpr const char* kMonaBank = "NPCs/plagueMona.anb";

void Shake(qzEnv* env, float intensity, float time) {
    if (env->m_camera) env->m_camera->AddShake(intensity, time);
}

}  // namespace black_ostrel_outros
using namespace black_ostrel_outros;

// Tests ranges of state numbers, so the order of the states in their enum matters: one inserted
// inside a range becomes a story state. kStateRunOff is taken out of the last range by name.
bool BlackOstrelBoss::IsStoryState(int32_t state) {
    return IsHubState(state) || (state >= kStateEnchantressVisit && state <= kStateLastIntroLine) ||
           (state >= kStateTowerLightning && state <= kStateFeintLeap) ||
           (state >= kStateInjuredRider && state <= kStateLeapAway && state != kStateRunOff);
}

void BlackOstrelBoss::StartWobble(float time) {
    m_wobble.SetIntensity(kWobbleIntensity);
    m_wobble.SetDuration(time);
}

// Clearing the pointer after the kill lets the later scene steps, which test it, skip a figure
// that is gone.
void BlackOstrelBoss::DropEnchantressActor() {
    if (m_enchantressActor) m_enchantressActor->Kill();
    m_enchantressActor = nullptr;
}

// The enchantress comes in a lightning flash: the flash for half a second, then at 0.2 s a hard shake and her
// figure at the offset from the rival.
void BlackOstrelBoss::EnchantressArrives(float t, const qzVec3& offset) {
    // Called on each update with the result of the time test, so the same line that starts the
    // flash also ends it after half a second.
    LightningArea::FlickerFirst(t < kFlashTime);
    if (m_stateMachine.HasStateTimeCrossed(kWobbleTime)) {
        Shake(m_env, 40.0f, 0.4f);
        SpawnEnchantressActor(GetEnemyPosition() + offset);
    }
}

// She leaves the same way: the flash, then at 0.8 s a shake of the length given and her figure gone.
void BlackOstrelBoss::EnchantressLeaves(float t, float shakeTime) {
    LightningArea::FlickerFirst(t < kFlashTime);
    if (m_stateMachine.HasStateTimeCrossed(kLeaveShakeTime)) {
        Shake(m_env, 10.0f, shakeTime);
        DropEnchantressActor();
    }
}

void BlackOstrelBoss::SpawnEnchantressActor(const qzVec3& at) {
    // Removes an earlier figure first, since the pointer can track only one.
    DropEnchantressActor();
    // A child of the boss: it never outlives the scene that placed it.
    m_enchantressActor = new EnchantressActor(m_env, at);
    qzEntity::AddChild(this, m_enchantressActor);
}

void BlackOstrelBoss::SetDefenceWord(uint8_t value) {
    if (m_combat.m_pDefenseShape) m_combat.m_pDefenseShape->m_userValue = value;
}

// Compares the low bits of m_playersGone with one bit per active player. With two players the mask
// is 3, so a value of 1 is not enough; with none the mask is 0 and the answer is true.
bool BlackOstrelBoss::AreAllPlayersGone() const {
    const int32_t count = PlayerUtil::GetPlayerActiveCount();
    return (m_playersGone & ((1u << count) - 1u)) == ((1u << count) - 1u);
}

// Walks the players right by themselves; those past the line are hidden with their companions held.
void BlackOstrelBoss::WalkPlayersOff(float goneLine, bool onlyPastTurtle) {
    const BlackOstrelTurtle* turtle = GetTurtle();
    const float gone = m_arenaCentre.x + goneLine;
    int32_t index = 0;
    ForEachActivePlayer([&](Player* player) {
        // The index goes up before the early return, so each player keeps its own bit from call to
        // call however many have already left.
        const uint32_t bit = 1u << (index++ & 7);
        if (m_playersGone & bit) return;
        // With onlyPastTurtle set, a player is walked only while the turtle is further right, so
        // nobody is sent ahead of it. Without a turtle everyone walks.
        if (!onlyPastTurtle || !turtle || turtle->GetPosition().x > player->GetPosition().x) player->m_walkOff = 1;
        if (player->GetPosition().x > gone) {
            player->SetVisible(false);
            player->FreezeCompanion();
            player->m_walkOff = 0;
            // Marks the player as done, so the next update does not switch the walk on again.
            m_playersGone |= bit;
        }
    });
}

// Meant to be called on each update: it shows the present offset, then moves it. The final
// position is therefore drawn by the call after the one that reaches the floor.
void BlackOstrelBoss::LowerDoor() {
    // The search runs only while the layer is still marked unread; its result, found or not, is
    // kept.
    if (m_doorLayer == kLayerUnread) m_doorLayer = StageLayer::Find(m_env, "PF_DOOR", m_spawnPoint);
    qzLayerManager* layers = m_env->GetLayerManager();
    if (m_doorLayer >= 0 && layers && layers->m_setup) layers->SetLayerPosition(m_doorLayer, m_doorOffset);
    if (m_doorOffset.y <= kTowerDoorFloor) return;
    m_doorOffset.y -= kTowerDoorSpeed * m_stateMachine.m_lastDt;
    // Clamped because a step can overshoot: at 1/60 s a step is 0.33, so -6.3 would become -6.63.
    // The early return above then keeps the closing sound and shake to a single time.
    if (m_doorOffset.y <= kTowerDoorFloor) {
        m_doorOffset.y = kTowerDoorFloor;
        m_sound.StopByKey(kSoundDoorSinks, false);
        m_sound.Play(0, kSoundDoorClosed);
        Shake(m_env, 5.0f, 0.25f);
    }
}

void BlackOstrelBoss::EnterStoryState(int32_t state) {
    qzPhysicsCharacter* body = Body();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateEnchantressVisit:
            SpawnEnchantressActor(m_arenaCentre + kEnchantressVisit);
            break;
        case kStateEnchantressLine:
        case kStateMonaLine: StartDialogue("BQ_Map_EncIntro_01"); break;
        case kStateEnchantressLeaves:
            Shake(m_env, 5.0f, 0.4f);
            // Only starts her departure; EnchantressLeaves removes the figure at 0.8 s.
            if (m_enchantressActor) m_enchantressActor->RequestState(6);
            m_sound.Play(0, kSoundLightning);
            break;
        case kStateMona: {
            // The offset is subtracted, which puts the guest 6.4 to the left of the boss and 1.6
            // lower.
            const qzVec3 at = GetEnemyPosition() - kMonaOffset;
            auto* mona = new NPC(env, nullptr, at, qzVec3(1.0f, 1.0f, 1.0f), 0, kMonaBank);
            mona->m_objectType = OBJECTTYPE_NPC_PASSERBY;
            mona->m_cullMode = 0;
            if (mona->m_sprite) mona->m_sprite->Play("idle", -1, 1.0f);
            // Attached to the root and not to the boss, unlike the enchantress's figure, so it is
            // not tied to the boss as a child.
            qzEntity::AddChild(m_env->GetRootEntity(), mona);
            m_monaNpc = mona;
            break;
        }
        case kStateCompanionLeaves: m_npcWalkTime = 0.0f; break;
        case kStateTowerLightning:
            Shake(m_env, 8.0f, 1.5f);
            m_sound.Play(0, kSoundLightning);
            break;
        case kStateTowerLine:
            StartDialogue("BQ_Tower_BossIntro2_01");
            LightningArea::FlickerFirst(false);
            break;
        case kStateFeint:
            if (m_enchantressActor) m_enchantressActor->RequestState(3);
            m_airPhase = false;
            // Cleared on entry so that only a hit taken during the feint starts the fall in
            // UpdateFeint. The defence value set here lasts until kStateFeintRecover puts the
            // fight's value back.
            m_struckInFeint = false;
            SetDefenceWord(kFeintDefence);
            break;
        case kStateFeintRecover:
            StartFlicker();
            // Has to follow StartFlicker, which sets this timer to 0.
            m_burstTimer = 0.5f;
            StartWobble(kWobbleTime);
            SetDefenceWord(kFightDefence);
            Shake(m_env, 5.0f, 0.4f);
            if (m_enchantressActor) m_enchantressActor->RequestState(6);
            m_sound.Play(0, kSoundLightning);
            break;
        case kStateFeintRecovered: StartDialogue("BQ_Tower_BossIntro3_01"); break;
        case kStateInjuredRider:
        case kStateInjuredTower:
            m_pAnim->Play("injuredIdle", -1, 1.0f);
            FaceNearestPlayer(0.0f);
            // The outro opens its line a little after entry, and the update leaves only when this
            // flag is set and the dialogue is done. A flag left from an earlier line could end the
            // scene before its own line opens.
            m_dialogueStarted = false;
            if (state == kStateInjuredTower || m_bossType == 3) {
                PlayerUtil::EndAllPlayersVictoryOnGround();
                PlayerUtil::SetAllPlayersInputEnabled(true);
            }
            if (state == kStateInjuredTower) PlayerUtil::TurnAllPlayersToward(this);
            if (state == kStateInjuredRider && m_bossType == 3 && m_riderMode) {
                if (BlackOstrelTurtle* turtle = GetTurtle()) turtle->Command(2);
            }
            break;
        case kStateFinalDoor:
            m_finalDoorLayer = StageLayer::Find(m_env, "finalDoor", m_spawnPoint);
            Shake(m_env, 2.0f, 2.5f);
            m_moveTween.Init(qzTween::kLinear, kDoorTime);
            // With a start of 0 and a change of -16 the tween's value is the door's height itself,
            // not a 0 to 1 fraction as in the boss's own moves.
            m_moveTween.m_start = 0.0f;
            m_moveTween.m_change = kDoorDrop;
            m_sound.Play(0, kSoundDoorRumble);
            m_doorReleased = 0;
            break;
        case kStateLeapAway:
            // The line before this leap has already set the flag, so it is cleared to make the
            // scene wait for the one opened at 2.7 s.
            m_dialogueStarted = false;
            m_pAnim->Play("jumpRise", 1, 1.0f, true);
            if (body) body->m_velocity.y = kLeapAwayUp;
            m_sound.Play(0, kSoundJump);
            if (qzGameCamera* camera = env->m_camera) {
                qzBox bounds = camera->GetOverrideBounds();
                // Centre and half height both grow by 160, so the lower edge stays where it was
                // and the upper one moves up by 320, which leaves the camera room to follow the
                // leap.
                bounds.m_centre.y += kLeapRaise * 0.5f;
                bounds.m_halfExtents.y += kLeapRaise * 0.5f;
                camera->SetOverrideBounds(bounds);
            }
            break;
        default: EnterHubState(state); break;
    }
}

// A hit knocks the boss up and to the left, and the landing then stops it. The time limit runs
// whether or not a hit came, so the scene cannot stall on a player who does nothing.
void BlackOstrelBoss::UpdateFeint(float t) {
    qzPhysicsCharacter* body = Body();
    // The two animation tests make the knock happen once, since m_struckInFeint stays set for the
    // rest of the scene.
    if (m_struckInFeint && !m_pAnim->IsSequence("death") && !m_pAnim->IsSequence("deathLand")) {
        m_pAnim->Play("death", -1, 1.0f);
        m_sound.Play(0, kSoundFeintHit);
        m_sound.Play(0, kSoundFeintDie);
        StartFlicker();
        FaceLeft();
        if (body) body->SetVelocity(-kFeintKnock.x, kFeintKnock.y, 0.0f);
        SetGravity(kGravity);
    } else if (m_pAnim->IsSequence("death") && m_pBody && m_pBody->IsGrounded() && VerticalSpeed() <= 0.0f && body &&
               body->GetVelocity().x != 0.0f) {
        // The stop also ends this branch: it asks for a sideways speed other than 0 and for the
        // falling animation, and both are gone afterwards.
        body->SetVelocity(0.0f, 0.0f, 0.0f);
        m_sound.Play(0, kSoundFeintLand);
        m_pAnim->Play("deathLand", -1, 1.0f);
    }
    if (t > kFeintFall) RequestState(kStateFeintRecover);
}

// Lowers the door while the players are held walking right. After 3 s the second part begins,
// which walks them out of view and ends the scene when all are gone.
void BlackOstrelBoss::UpdateFinalDoor(float t, float dt) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (!m_moveTween.IsDone()) {
        m_moveTween.Advance(dt);
        qzLayerManager* layers = m_env->GetLayerManager();
        if (m_finalDoorLayer >= 0 && layers && layers->m_setup) {
            layers->SetLayerPosition(m_finalDoorLayer, qzVec3(0.0f, m_moveTween.m_value, 0.0f));
        }
        // Nested inside the test for a running tween, so the closing sound and shake come only on
        // the update that finishes it. StopAll cuts the rumble first.
        if (m_moveTween.IsDone()) {
            m_sound.StopAll();
            m_sound.Play(0, kSoundDoorShut);
            Shake(m_env, 13.0f, 0.5f);
        }
    }
    // Each player is walked right once until it has passed the door's line, then left to itself.
    int32_t index = 0;
    ForEachActivePlayer([&](Player* player) {
        const uint32_t bit = 1u << (index++ & 7);
        if (m_doorReleased & bit) return;
        const float x = player->GetPosition().x;
        if (x > m_arenaCentre.x + kDoorRelease || x == m_arenaCentre.x + kDoorExactRelease) {
            m_doorReleased |= bit;
            // The forced key is let go before the player is skipped from then on; otherwise it
            // would stay pressed.
            player->m_forcedInput[Player::kForcedRight] = 0;
            return;
        }
        player->FaceRight();
        player->m_forcedInput[Player::kForcedRight] = 1;
    });
    if (t <= kWalkOffAfter) return;
    // Only type 2 has the screen walls and the hard collision layer removed, once, as the walk off
    // starts. They would otherwise stand in the players' way.
    if (m_stateMachine.HasStateTimeCrossed(kWalkOffAfter) && m_bossType == 2) {
        env->ClearScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right | tqEnv::kWall_Top);
        SwitchOffCollisionLayer("collision_hard1");
    }
    ForEachActivePlayer([&](Player* player) {
        if (player->GetPosition().x > m_arenaCentre.x && player->m_pAnim) player->m_pAnim->m_speed = kWalkAnimSpeed;
    });
    WalkPlayersOff(kDoorGone, false);
    if (AreAllPlayersGone()) RequestState(kStateDoneAfterWalk);
}

void BlackOstrelBoss::UpdateStoryState(int32_t state, float dt) {
    const float t = m_stateMachine.GetStateTime();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateEnchantressVisit:
            if (t > kGuestSpawnDelay) RequestState(kStateEnchantressLine);
            break;
        case kStateEnchantressLine:
            if (IsDialogueDone()) RequestState(kStateEnchantressLeaves);
            break;
        case kStateEnchantressLeaves:
            EnchantressLeaves(t, 0.4f);
            // Each mark is passed once and repaints all layers: i = 0 at 1.5 s sets palette 3, i =
            // 3 at 2.7 s sets palette 0.
            for (int32_t i = 0; i < 4; ++i) {
                qzLayerManager* layers = m_env->GetLayerManager();
                if (!layers || !m_stateMachine.HasStateTimeCrossed(kSwapTimes[i])) continue;
                for (int32_t layer = 0; layer < layers->GetLayerCount(); ++layer) layers->SetPaletteSwap(layer, uint32_t(3 - i));
            }
            if (t > kVisitEnd) RequestState(kStateIntro);
            break;
        case kStateMona:
            if (t > kGuestSpawnDelay) RequestState(kStateMonaLine);
            break;
        case kStateMonaLine:
            if (IsDialogueDone()) RequestState(kStateIntro);
            break;
        case kStateCompanionLeaves:
            if (m_stateMachine.HasStateTimeCrossed(kCompanionLineAt)) StartDialogue("BQ_Map_BossIntro_08");
            // Nothing below may run before the line has opened, because the dialogue test could
            // still be answering for the previous conversation.
            if (t <= kCompanionLineAt) break;
            if (m_monaNpc && !m_npcWalkAway && IsDialogueDone()) {
                m_npcWalkTime = 0.0f;
                m_npcWalkAway = true;
            }
            // With a companion present the scene also waits for 1.25 s of its walk; without one
            // the end of the line is enough.
            if (IsDialogueDone() && (!m_monaNpc || m_npcWalkTime > kCompanionWalkEnough)) RequestState(kStateLastIntroLine);
            break;
        case kStateLastIntroLine:
            if (m_stateMachine.HasStateTimeCrossed(kLastLineAt)) StartDialogue("BQ_Map_BossIntro_09");
            if (t > kLastLineAt && IsDialogueDone()) RequestState(kStateLaugh);
            break;
        case kStateTowerLightning:
            EnchantressArrives(t, kTowerEnchantress);
            if (t > kTowerLightningEnd) RequestState(kStateTowerLine);
            break;
        case kStateTowerLine:
            if (IsDialogueDone()) RequestState(kStateFeint);
            break;
        case kStateFeint: UpdateFeint(t); break;
        case kStateFeintRecover:
            EnchantressLeaves(t, 0.8f);
            // Built from the resting offset on each update, so the wobble does not add up. The
            // next state writes the plain resting offset back.
            m_pAnim->m_localOffset = m_animBase + m_wobble.GetOffset() * kWobbleScale;
            if (t > kFeintRecoverEnd) RequestState(kStateFeintRecovered);
            break;
        case kStateFeintRecovered:
            // The line opened on entry; the leap into the arena waits for it to finish.
            m_pAnim->m_localOffset = m_animBase;
            RequestState(kStateFeintLeap);
            break;
        case kStateFeintLeap: RequestState(kStateJumpRise); break;
        case kStateInjuredRider:
            // The flag covers the case where the first update does not count as crossing time 0,
            // so the players are turned at least once.
            if (m_stateMachine.HasStateTimeCrossed(0.0f) || !m_playersTurned) PlayerUtil::TurnAllPlayersToward(this);
            m_playersTurned = true;
            if (m_stateMachine.HasStateTimeCrossed(kRiderOutroLine)) {
                StartDialogue(m_bossType == 4 ? "BQ_Tower_BossOutro_01" : "BQ_Plains_BossIntro2_01");
            }
            // Type 4 leaves by leaping away, while the others ride on and the players walk off
            // after them.
            if (m_dialogueStarted && IsDialogueDone()) RequestState(m_bossType == 4 ? kStateLeapAway : kStateRiderWalkOff);
            break;
        case kStateInjuredTower:
            if (m_stateMachine.HasStateTimeCrossed(kTowerOutroLine)) StartDialogue("BQ_Tower_BossOutro_01");
            if (m_dialogueStarted && IsDialogueDone()) RequestState(kStateFinalDoor);
            break;
        case kStateFinalDoor: UpdateFinalDoor(t, dt); break;
        case kStateDoneAfterWalk:
            if (t > kDoneWait) env->m_bStageCompleteRequest = true;
            break;
        case kStateRiderWalkOff:
            env->ClearScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right | tqEnv::kWall_Top);
            WalkPlayersOff(kRiderGone, true);
            if (AreAllPlayersGone()) RequestState(kStateDoneAfterWalk);
            break;
        case kStateDoneAtOnce:
            if (t > kQuickDoneWait) env->m_bStageCompleteRequest = true;
            break;
        case kStateLeapAway: {
            // The speed falls evenly from 6 to 0 over 1.25 s, so it is 3 at 0.625 s. Without the
            // cap at 1 it would turn negative and pull the boss back.
            MoveAt(kLeapAwayRun - kLeapAwayRun * std::fmin(t / kLeapAwayRunTime, 1.0f));
            // Waits until the rise has slowed from 36 to 4, just short of the top. Then the figure
            // is shifted in depth and its collision filter zeroed, so it no longer meets the stage
            // on the way down.
            if (VerticalSpeed() <= kLeapFade) {
                m_pAnim->m_localOffset.z = kLeapDepth;
                if (qzPhysicsCharacter* body = Body()) body->SetFilter(0, 0);
            }
            if (m_stateMachine.HasStateTimeCrossed(kLeapLineAt)) StartDialogue("BQ_Tower_BossOutro_02");
            // The time, the flag and the finished dialogue are all required, so the stage cannot
            // complete before the last line has been opened and read.
            if (t > kLeapLineAt && m_dialogueStarted && IsDialogueDone()) env->m_bStageCompleteRequest = true;
            break;
        }
        default: UpdateHubState(state, dt); break;
    }
}
