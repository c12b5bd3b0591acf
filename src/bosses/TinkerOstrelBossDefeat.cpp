// The tinker boss's defeats: the first act lost on the main road collapses the arena floor and drops the fight
// into the machine room, where the tinker climbs into its walking machine; the machine's defeat ends the stage.
// In the round-table look the frames drop in from above instead, and the table's own scene flings the boss.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bosses/BossRoundTable.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TinkerOstrelMobileGear.h"
#include "bosses/TinkerOstrelWrench.h"
#include "combat/DeathDrop.h"
#include "media/PaletteManager.h"
#include "objects/BreakBlock.h"
#include "objects/PlagueEssence.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnbSpriteSet.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzTexture.h"

namespace tinker_ostrel_defeat {
constexpr float kFlingX = 12.0f, kFlingY = 27.0f;
constexpr float kMachineLift = 11.0f;
constexpr float kDropLift = 5.0f;
constexpr float kLandedWait = 5.0f, kArenaLandedWait = 2.0f, kMachineLandedWait = 8.0f;
constexpr float kCollapseGravity = -160.0f, kCollapseDrop = -20.0f;
constexpr float kHoleMargin = 16.0f;
constexpr float kCameraLow = 6.4f;
constexpr float kFallCue = 1.1f, kFallDone = 2.8f, kHideAfter = 0.6f;
constexpr float kMachineInset = 12.8f, kFramesJumpInset = 12.16f;
constexpr float kFramesHigh = 25.6f, kFramesLow = 1.6f, kFramesJumpLift = 12.0f;
constexpr float kFramesDropTime = 0.75f, kFramesSettle = 0.85f;
constexpr uint16_t kHeadPalette = 65, kBlackoutPalette = 63, kHurtPalette = 9;
constexpr int32_t kFallMusic = 50;
constexpr uint32_t kMaxBlocks = 30;
constexpr float kTableFlingX = 13.85f, kTableFlingY = 30.0f;
constexpr float kTalkHalfWidth = 1.5f;
constexpr const char* kTopFrameBank = "enemies/tinkerBotTopFrame.anb";
constexpr const char* kBottomFrameBank = "enemies/tinkerBotBottomFrame.anb";
constexpr float kDissolveStep = 0.02f, kDissolveSpread = 0.4f, kDissolveJitter = 0.2f;
}  // namespace tinker_ostrel_defeat

namespace {
void SetPalette(qzAnimComponent* anim, int32_t palette) {
    // Does nothing without an animation or a palette manager, so callers may pass a frame pointer
    // that has become null.
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (anim && palettes) anim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}

// The palette of steps past u, 2u, ...: the first of the table whose step the time passed, from the last.
int32_t StepPalette(float t, float u, const int32_t (&palettes)[4], int32_t before) {
    // Searching from the last step down finds the latest one passed. With u = 0.4 and t = 0.9 the
    // limits 1.6 and 1.2 fail and 0.8 passes, giving palettes[1]; at t = 0.4 exactly it is still
    // the palette before.
    for (int32_t k = 3; k >= 0; --k) {
        if (t > float(k + 1) * u) return palettes[k];
    }
    return before;
}
}  // namespace

// Sorts the loss into four cases: the machine in the travelling arena, the machine elsewhere, the
// arena's first act, and a first act elsewhere, which matches no branch below. All of them share
// the fling at the end, and UpdateDefeat then waits for the landing.
void TinkerOstrelBoss::EnterDefeat() {
    using namespace tinker_ostrel_defeat;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // Comes before the branches because one of them asks GetEssence whether there is an orb and
    // chooses its explosions by the answer.
    SpawnEssence();
    m_fightRunning = false;
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    SetSweat(false);
    m_rideOffset.y = m_rideVelocity.y = m_rideAcceleration.y = 0.0f;
    Play("death");
    // The machine's explosions throw no loot.
    const auto addDrop = [&](const qzVec3& at, float duration, float explosions) {
        auto* drop = new DeathDrop(0, m_env, at, duration, 0, qzVec3(0.0f, 3.0f, 0.0f), 8.0f, 6.0f, 0.0f,
                                   m_lastAttacker, explosions, 0.3f);
        drop->m_wavesLeft = 0;
        AddDeathDrop(drop);
    };
    const auto stillFrameBodies = [&] {
        // With an empty filter the two frame bodies no longer take part in collisions while the
        // wreck is still shown.
        for (qzPhysicsCharacter* body : {m_pTopCollision, m_pRideCollision}) {
            if (body) body->SetFilter(0, 0);
        }
    };
    if (m_machineAct && m_arenaVariant) {
        for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame}) SetPalette(frame, kBlackoutPalette);
        // Stops the scroll in all stage environments and leaves the camera where it is, since the
        // travel is then zero.
        SetArenaSpeed(0.0f);
        m_combat.m_bIgnoreHits = 1;
        Dismount();
        if (TinkerOstrelMobileGear* gear = MobileGear()) gear->RequestState(TinkerOstrelMobileGear::kStateVanish);
        // Only the two machine branches set this. The sound, the direction of the fling and the
        // landing code read it to tell a wrecked machine from a lost first act.
        m_machineDown = true;
        stillFrameBodies();
        m_deathFlash.m_interval = 0.05f;
        addDrop(m_transformCopy.m_position + qzVec3(0.0f, 5.0f, 0.0f), 1.0f, 50.0f);
    } else if (m_machineAct) {
        // The frames stay where the machine stood; the tinker is thrown out of its top.
        m_transformCopy.m_position = GetPosition();
        m_transformCopy.m_scale = m_transform.m_scale;
        m_combat.m_bIgnoreHits = 1;
        for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame, m_pShootAnim}) {
            frame->SetParent(&m_transformCopy, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        }
        const float halfHeight = m_pBody ? m_pBody->GetHalfExtents().y : 0.0f;
        // Half the body's height downwards puts the sprite's origin at the bottom of the body
        // rather than at its centre.
        m_pAnim->m_localOffset = qzVec3(0.0f, -halfHeight, 1.0f);
        SetPosition(GetPosition() + qzVec3(ApplyFacing(-1.0f), kMachineLift, 0.0f));
        m_machineDown = true;
        stillFrameBodies();
        m_deathFlash.m_interval = 0.05f;
        const bool orb = GetEssence() != nullptr;
        // The tinker has already been raised by 11, so 5 down from there is 6 above the machine's
        // old centre. Without an orb the drop lasts twice as long with half the explosions value.
        addDrop(GetPosition() - qzVec3(0.0f, kDropLift, 0.0f), orb ? 1.0f : 2.0f, orb ? 50.0f : 25.0f);
    } else if (m_arenaVariant) {
        // The arena's first act parks the gear instead of removing it, because UpdateDefeatState
        // goes on to the second act from here.
        Dismount();
        if (TinkerOstrelMobileGear* gear = MobileGear()) gear->RequestState(TinkerOstrelMobileGear::kStateParked);
    }
    if (TinkerOstrelWrench* wrench = Wrench()) wrench->m_stateMachine.RequestState(TinkerOstrelWrench::kStateGone);
    // The reference is cleared after the wrench has been told to go, so the boss does not keep
    // pointing at it.
    qzEntityRef::Set(&m_wrench, nullptr);
    m_ignoreHits = true;
    m_combat.ClearAttackMask();
    // Not final: the collapse and the start of the machine act set it back to 0 because the fight
    // goes on.
    env->m_bossDefeated = 1;
    m_deathFlash.Start(true);
    FaceLeft();
    // Facing left while moving right, the boss flies backwards. The machine case below may replace
    // this velocity.
    SetVelocity(kFlingX, kFlingY);
    SetGravity(kGravity);
    if (m_machineDown) {
        Sound(722);
        if (!IsFrozen()) PlayerUtil::SetAllPlayersFlagA(1);
    } else {
        PlayerUtil::SetAllPlayersFlagA(0);
        Sound(719);
    }
    // Flung toward the room's centre from either side.
    if (m_machineDown && GetPosition().x > m_arenaBox.m_centre.x) {
        SetVelocity(-kFlingX, kFlingY);
        FlipFacing();
    }
    if (IsRoundTableLook() && m_machineDown) {
        // Still on the table's floor: with nothing to meet it would fall out of the room.
        if (m_pBody) m_pBody->SetFilter(0, BossRoundTable::kGuestFloorMask);
        for (CombatCore* core : {&m_combat, &m_bottomCore, &m_topCore}) core->SetAttackMask(0);
    }
}

void TinkerOstrelBoss::UpdateDefeat() {
    const qzVec3 v = Velocity();
    // The sideways speed doubles as a latch: it is zeroed on touchdown, so the landing animation,
    // the sound and the orb's release happen once. The check on v.y keeps the take-off from
    // counting as a landing.
    if (OnGround() && v.y <= 0.0f && v.x != 0.0f) {
        SetVelocity(0.0f, 0.0f);
        if (m_machineDown || IsRoundTableLook()) {
            Play("tripLand");
            Sound(415);
            ReleaseEssence();
        }
    }
    // The orb may never have been made, or be gone already.
    if (const PlagueEssence* orb = GetEssence(); orb && orb->GetState() == 5) RemoveFrames();
    if (HasDeathDelayElapsed(m_machineAct || IsRoundTableLook() ? -1 : 0)) RequestState(kStateDefeatLanded);
}

void TinkerOstrelBoss::ThrowBreakBlocks(uint32_t maxBlocks, float minUp) {
    constexpr uint32_t kMost = 128;
    qzEntity* blocks[kMost];
    // The smaller of the two limits is passed, so a larger request cannot run past the array of
    // 128.
    const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_BREAK_BLOCK, blocks, std::min(maxBlocks, kMost));
    for (uint32_t i = 0; i < count; ++i) {
        auto* block = static_cast<BreakBlock*>(blocks[i]);
        block->m_cullMode = 5;
        // Drawn in a statement of its own because C++ does not fix the order in which arguments
        // are evaluated; two draws inside the call could swap places in the random sequence.
        const float vx = qzRandomRange(-20.0f, 20.0f);
        block->Launch(vx, qzRandomRange(minUp, 40.0f), 0.0f);
    }
}

// Empties the filters of the named layer's bodies but leaves the bodies in the level. The result
// tells whether the layer was found, so a layer without bodies still gives true.
bool TinkerOstrelBoss::ReleaseCollisionLayer(const char* name) {
    const qzLevel* level = m_env->GetLevel();
    const int32_t slot = level ? level->FindCollisionLayer(name) : -1;
    // The slot is tested first in the condition, which also keeps a null level from being read,
    // since the slot is then -1.
    for (int32_t i = 0; slot >= 0 && i < level->m_collisionBodyCount[slot]; ++i) {
        if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) body->SetFilter(0, 0);
    }
    return slot >= 0;
}

// Names the states that EnterDefeatState has cases for, so a state added there needs its case here
// as well. States that hand the fight on, such as kStateFightStart and kStateSecondAct, give
// false.
bool TinkerOstrelBoss::IsDefeatScene(int32_t state) {
    switch (state) {
        case kStateTableEnd:
        case kStateTableTalk:
        case kStateHeadIn:
        case kStateMachineLit:
        case kStateDefeatLanded:
        case kStateCollapse:
        case kStateFramesDrop:
        case kStateFramesLanded:
        case kStateFramesJump:
        case kStateMachineReady:
        case kStateStageCleared:
        case kStateFlungUp:
        case kStateFlungDown: return true;
        default: return false;
    }
}

// Called on each update of the collapse and of the head's entrance. A hero still above the fall
// line and left of the hole is pushed right without control; once he is past the edge or below the
// line, the other branch gives control back.
void TinkerOstrelBoss::WalkPlayersIntoHole() {
    const float holeX = m_roomCentre.x - tinker_ostrel_defeat::kHoleMargin;
    PlayerUtil::ForEachActivePlayer([&](Player* player) {
        if (player->IsCelebrating()) player->StartFalling();
        const qzVec3 at = player->GetPosition();
        // With the room's centre at 100 the limit is 84: a hero at 80 is walked, one at 90 is left
        // to the player.
        if (at.y >= m_fallLineY && at.x <= holeX) {
            player->SetInputEnabled(false);
            player->m_flagA = 0;
            player->m_forcedInput[Player::kForcedRight] = 1;
        } else {
            player->SetInputEnabled(true);
            player->ClearForcedInput();
        }
    });
}

// Does the one-time work of each scene, while UpdateDefeatState decides when to move on. The main
// road runs landed, collapse, head in, machine lit; the round table runs landed, frames drop,
// landed, jump, machine ready; the table's end runs flung up, flung down, talk.
void TinkerOstrelBoss::EnterDefeatState(int32_t state) {
    using namespace tinker_ostrel_defeat;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    qzGameCamera* camera = m_env->m_camera;
    const float halfHeight = m_pBody ? m_pBody->GetHalfExtents().y : 0.0f;
    // Taken from m_arenaBox as it stands on entry; a case that changes the box has to work out the
    // edge again.
    const float right = m_arenaBox.m_centre.x + m_arenaBox.m_halfExtents.x;
    switch (state) {
        case kStateDefeatLanded:
            if (m_machineDown) {
                RemoveFrames();
                if (IsRoundTableLook()) BringToFront();
            }
            m_deathFlash.Start(false);
            break;
        case kStateCollapse: {
            Sound(417);
            Shake(12.0f, 0.5f);
            env->m_bossDefeated = 0;
            // Sideways speed is kept while the boss is forced down at 20, so it starts to fall at
            // once instead of waiting for gravity to build up.
            SetVelocity(Velocity().x, kCollapseDrop);
            PlayerUtil::SetAllPlayersFlagA(0);
            PlayerUtil::SetAllPlayersFalling();
            PlayerUtil::SetAllPlayersFlagB(1);
            if (camera) {
                const qzBox view = camera->GetViewRect();
                // Must be read before the override is released: it is the bottom of the arena's
                // view, and WalkPlayersIntoHole uses it to tell who is still up on the road.
                m_fallLineY = view.m_centre.y - view.m_halfExtents.y;
                // The view follows the heroes down into the machine room.
                camera->SetOverrideActive(false);
            }
            m_fallTimer = 0.0f;
            SetGravity(kCollapseGravity);
            ThrowBreakBlocks(kMaxBlocks, 20.0f);
            // A level without the layer gets a log entry and the scene goes on, but no collision
            // is released.
            if (!ReleaseCollisionLayer(kCollapseLayer)) {
                LogLevelNode(m_spawnPoint, "TinkerOstrelBoss: no \"%s\" floor to collapse", kCollapseLayer);
            }
            break;
        }
        case kStateHeadIn:
            for (qzAnimComponent* anim : {m_pAnim, m_pBottomFrame, m_pTopFrame, m_pShootAnim}) {
                if (anim) anim->m_localOffset = qzVec3(0.0f, -halfHeight, 2.0f);  // removed frames are gone
            }
            SetGravity(0.0f);
            SetVelocity(0.0f, 0.0f);
            // Stands the machine 12.8 inside the right edge: with the edge at 120 it is placed at
            // 107.2, and it then faces the room's centre.
            SetPosition(qzVec3(right - kMachineInset, GetPosition().y, GetPosition().z));
            FaceDirection(m_arenaBox.m_centre.x - GetPosition().x);
            Play("head");
            // The collapse hid this animation partway through the fall, so it has to be shown
            // again here.
            m_pAnim->SetVisible(true);
            SetPalette(m_pAnim, kHeadPalette);
            break;
        case kStateMachineLit:
            // The head already has its normal colours; the frames now appear in the dark palette
            // the head started from and go through the same steps.
            SetPalette(m_pAnim, m_palette);
            ShowFrames(true);
            for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame}) SetPalette(frame, kHeadPalette);
            break;
        case kStateStageCleared: env->m_bStageCompleteRequest = true; break;
        case kStateFramesDrop: {
            ShowFrames(true);
            for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame}) SetPalette(frame, kBlackoutPalette);
            // The box becomes the room the boss is in now, and the machine's place is measured
            // from it from here on.
            m_arenaBox = RoomAt(GetPosition());
            m_roomCentre = m_arenaBox.m_centre;
            // Worked out afresh because the right edge taken at the top of the method belongs to
            // the old box.
            const float edge = m_arenaBox.m_centre.x + m_arenaBox.m_halfExtents.x - kMachineInset;
            // The frames hang on the copied transform, so they can fall from 25.6 above while the
            // boss stays on the ground.
            m_transformCopy.m_position = qzVec3(edge, GetPosition().y + kFramesHigh, GetPosition().z);
            m_transformCopy.m_scale = m_transform.m_scale;
            for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame}) {
                if (frame) frame->SetParent(&m_transformCopy, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            }
            m_introTween.m_start = 0.0f;
            m_introTween.m_change = 1.0f;
            m_introTween.Init(qzTween::kQuad * 4 + qzTween::kIn, kFramesDropTime);
            m_pAnim->m_localOffset = qzVec3(0.0f, -halfHeight, 1.0f);
            if (tqWorld* world = tqWorld::TryGet()) world->RestartMusic(kFallMusic);
            break;
        }
        case kStateFramesLanded:
            Shake(25.0f, 1.0f);
            Sound(193);
            Sound(246);
            break;
        case kStateFramesJump: {
            Play("run", -1, 0.0f);
            const qzVec3 at = GetPosition();
            const qzVec3 to(right - kFramesJumpInset, at.y + kFramesJumpLift, at.z);
            // Aims at a point 12 above the ground and 12.16 inside the right edge; the update ends
            // the jump as soon as the boss stops rising.
            const qzVec3 v = qzPhysicsUtils::ComputeLaunchVelocity(at, to, kGravity, 0.0f, true);
            SetVelocity(v.x, v.y);
            SetGravity(kGravity);
            break;
        }
        case kStateMachineReady: {
            for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame}) {
                // Ends the split made for the drop: the frames follow the boss's own transform
                // again, so the SetPosition below carries all parts together.
                if (frame) frame->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            }
            for (qzAnimComponent* anim : {m_pAnim, m_pBottomFrame, m_pTopFrame, m_pShootAnim}) {
                if (anim) anim->m_localOffset = qzVec3(0.0f, -halfHeight, 2.0f);  // removed frames are gone
            }
            // Undoes the block on hits from EnterDefeat; the machine act starts with a full bar of
            // its own, whose size depends on whether two are playing.
            m_ignoreHits = false;
            m_combat.m_health = m_combat.m_maxHealth = env->m_bTwoPlayer ? kTwoPlayerMachineHealth : kMachineHealth;
            // Takes back the 12 units of the jump: a boss that left the ground at 10 and turned
            // near 22 is set down at about 10.
            SetPosition(qzVec3(right - kMachineInset, GetPosition().y - kFramesJumpLift, GetPosition().z));
            FaceDirection(m_arenaBox.m_centre.x - GetPosition().x);
            Play("head");
            m_pAnim->SetVisible(true);
            ShowFrames(true);
            // From here a defeat takes the machine branches of EnterDefeat, and UpdateDefeatState
            // no longer leads to a collapse or a second act.
            m_machineAct = true;
            SetVelocity(0.0f, 0.0f);
            SetGravity(0.0f);
            env->m_bossDefeated = 0;
            PlayerUtil::SetAllPlayersIdleInternal();
            RequestState(kStateActStart);
            break;
        }
        case kStateTableEnd: RequestState(kStateFlungUp); break;
        case kStateFlungUp:
            BossRoundTable::FlingGuest(this, m_pEatingAnim, kTableFlingX, kGravity);
            Sound(413);
            // Comes after FlingGuest, so these are the speeds the flight starts with; the climb
            // lasts until the vertical speed is no longer positive.
            SetVelocity(kTableFlingX, kTableFlingY);
            break;
        case kStateFlungDown: SetGravity(kGravity); break;
        case kStateTableTalk:
            // The old talk component is passed in and the pointer replaced by whatever comes back,
            // so the member must not be used from an earlier copy.
            m_pTalk = BossRoundTable::StandGuestUp(this, m_pEatingAnim, m_pTalk, kTalkHalfWidth, kTableTalkKey);
            break;
        default: break;
    }
}

// Watches each scene's clock or movement and requests the next state. Here t is the time in the
// state, and a request made in one case leaves the work on entry to EnterDefeatState.
void TinkerOstrelBoss::UpdateDefeatState(int32_t state, float t) {
    using namespace tinker_ostrel_defeat;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const float dt = m_frameDt;
    const bool table = IsRoundTableLook();
    switch (state) {
        case kStateDefeatLanded: {
            float wait = kLandedWait;
            if (OnGround()) {
                if (m_machineDown) {
                    Play("tripLand");
                    // In the machine act the speed is zeroed just below, so the thud sounds on the
                    // first grounded update and not again.
                    if (Velocity().x != 0.0f) Sound(415);
                } else if (table || m_arenaVariant) {
                    SetVelocity(0.0f, 0.0f);
                    Play("tripLand");
                }
                if (m_machineAct) {
                    SetVelocity(0.0f, 0.0f);
                } else if (table || m_arenaVariant) {
                    // This shorter wait of 2 holds while the boss is on the ground; in the air the
                    // limit stays at 5.
                    wait = kArenaLandedWait;
                } else {
                    // The main road's first act always ends through the floor.
                    RequestState(kStateCollapse);
                    return;
                }
            }
            // In mode 3 a lost first act brings no celebration, because the fight goes straight
            // on; the machine's defeat is celebrated in that mode too.
            if (!(env->m_mode == 3 && !m_machineAct) && m_celebrate) {
                PlayerUtil::StartAllPlayersCelebrate(m_machineAct && !table);
                if (m_machineAct && !table) wait = kMachineLandedWait;
            }
            const bool done = PlayerUtil::AreAllPlayersCelebrating() || (m_machineAct && PlayerUtil::AreAllPlayersVictoryDone(0.0f));
            // Reached here by the main road's first act while still in the air: no timer may end
            // it, only the landing above.
            if (!table && !m_arenaVariant && !m_machineAct) return;
            // The time alone is not enough: the heroes must have finished too, unless there is
            // nothing to celebrate or the arena is played in mode 3.
            if (t > wait && (done || !m_celebrate || (m_arenaVariant && env->m_mode == 3))) {
                // The order decides: the first test takes the wrecked machine at the table, so the
                // second is left with the table's first act. What falls through to the end is a
                // machine beaten away from the table, which clears the stage.
                if (m_machineDown && table) RequestState(kStateHangingOn);
                else if (table) RequestState(kStateFramesDrop);
                else if (m_arenaVariant && !m_machineAct) RequestState(kStateSecondAct);
                else RequestState(kStateStageCleared);
            }
            break;
        }
        case kStateCollapse: {
            WalkPlayersIntoHole();
            env->m_bossDefeated = 0;
            if (t > kHideAfter) m_pAnim->SetVisible(false);
            const float before = m_fallTimer;
            m_fallTimer += dt;
            // The count starts once the view has come down to the machine room.
            if (m_env->m_camera && m_env->m_camera->GetViewRect().m_centre.y - kCameraLow > m_arenaBox.m_centre.y) m_fallTimer = 0.0f;
            // Comparing the time before and after the step catches the moment of crossing, so the
            // cue fires once however long the frame is.
            if (before <= kFallCue && m_fallTimer > kFallCue) {
                StartHurtFlash(-1, 0.001f);
                if (tqWorld* world = tqWorld::TryGet()) world->RestartMusic(kFallMusic);
            }
            if (m_fallTimer > kFallDone) RequestState(kStateHeadIn);
            break;
        }
        case kStateHeadIn: {
            WalkPlayersIntoHole();
            const float u = table ? 0.25f : 0.4f;
            static const int32_t kSteps[4] = {66, 67, 68, 69};
            // With u = 0.4 the palettes change after 0.4, 0.8, 1.2 and 1.6, the normal one comes
            // after 2.0 and the next state after 2.8. The longest limit is tested first because
            // the shorter ones hold as well by then.
            if (t > 7.0f * u) RequestState(kStateMachineLit);
            else if (t > 5.0f * u) SetPalette(m_pAnim, m_palette);
            else if (t > u) SetPalette(m_pAnim, StepPalette(t, u, kSteps, kHeadPalette));
            break;
        }
        case kStateMachineLit: {
            PlayerUtil::ForEachActivePlayer([](Player* player) {
                if (player->IsCelebrating()) player->StartFalling();
            });
            const float u = table ? 0.25f : 0.5f;
            static const int32_t kSteps[4] = {66, 67, 68, 69};
            // With u = 0.5 the last dark step comes after 2.0 and is held until the fight starts
            // after 3.0.
            if (t > 6.0f * u) {
                RequestState(kStateFightStart);
            } else if (t > u) {
                for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame}) SetPalette(frame, StepPalette(t, u, kSteps, kHeadPalette));
            }
            break;
        }
        case kStateFramesDrop: {
            m_introTween.Advance(dt);
            const float edge = m_arenaBox.m_centre.x + m_arenaBox.m_halfExtents.x - kMachineInset;
            const qzVec3 at = GetPosition();
            // The path is rebuilt from the boss's position on each update: with the boss at height
            // 10 the frames go from 35.6 down to 8.4.
            const qzVec3 from(edge, at.y + kFramesHigh, at.z), to(edge, at.y - kFramesLow, at.z);
            m_transformCopy.m_position = from + (to - from) * m_introTween.m_value;
            if (m_introTween.m_t >= 1.0f) RequestState(kStateFramesLanded);
            break;
        }
        case kStateFramesLanded:
            if (t > kFramesSettle) RequestState(kStateFramesJump);
            break;
        case kStateFramesJump:
            // Rising has stopped, so the boss is at the top of the jump, where it takes its place
            // in the machine.
            if (Velocity().y <= 0.0f) RequestState(kStateMachineReady);
            break;
        case kStateFlungUp:
            if (Velocity().y <= 0.0f) RequestState(kStateFlungDown);
            break;
        case kStateFlungDown:
            if (OnGround()) {
                Sound(193);
                RequestState(kStateTableTalk);
            }
            break;
        case kStateTableTalk: FaceNearestPlayer(0.0f); break;
        case kStateTableEnd: Enemy::OnStateUpdate(); break;
        default: break;
    }
}

// ---- The frames' end ----

void TinkerOstrelBoss::RemoveFrames() {
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->RestoreTextures();
    if (m_pFrameTexture) {
        // Deletion is deferred because the renderer may still be using the texture; clearing the
        // pointer keeps ReleaseDefeatTextures from releasing it a second time.
        qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_pFrameTexture);
        m_pFrameTexture = nullptr;
    }
    // The three frames come and go as a set: this one pointer stands for all of them, and the loop
    // uses the other two unchecked.
    if (m_pBottomFrame) {
        // Called from the boss's own component walk: the frames leave the list now and are deleted next update.
        for (qzAnimComponent** frame : {&m_pBottomFrame, &m_pTopFrame, &m_pShootAnim}) {
            (*frame)->SetVisible(false);
            (*frame)->m_speed = 0.0f;
            RemoveComponent(*frame);
            m_retiredFrames.push_back(*frame);
            *frame = nullptr;
        }
    }
    for (CombatCore* core : {&m_bottomCore, &m_topCore}) {
        // Shapes without flags take no further part in combat. This sits outside the frame check,
        // so it is repeated when the frames are already gone.
        if (core->m_pAttackShape) core->m_pAttackShape->m_shapeFlags = 0;
        if (core->m_pDefenseShape) core->m_pDefenseShape->m_shapeFlags = 0;
        // The cores read their frames' boxes: they forget the frames with them.
        core->m_pAnim = nullptr;
        if (core->m_pAttackShape) core->m_pAttackShape->m_pAnim = nullptr;
        if (core->m_pDefenseShape) core->m_pDefenseShape->m_pAnim = nullptr;
    }
}

// Frees what RemoveFrames took off the component list. It must not run during the component walk,
// which could still be standing on one of these frames.
void TinkerOstrelBoss::DeleteRetiredFrames() {
    for (qzAnimComponent* frame : m_retiredFrames) delete frame;
    m_retiredFrames.clear();
}

// Releases the flash palette if RemoveFrames has not already done so; the null pointer left behind
// makes a repeated call harmless to the texture.
void TinkerOstrelBoss::ReleaseDefeatTextures() {
    if (m_pFrameTexture) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_pFrameTexture);
    m_pFrameTexture = nullptr;
}

// Colours the wreck by the active save's player type: type 2 eats the frames away, 1 and 3 step
// through palette rows, 0 builds a palette from the flash, and other types change nothing. Once
// the frames are removed it returns early.
void TinkerOstrelBoss::UpdateDefeatColours() {
    const int32_t player = int32_t(PlayerSave::ActiveSlot().uPlayerType);
    if (!m_pBottomFrame) return;
    if (player == 2) {
        DissolveFrames();
        return;
    }
    if (player == 1 || player == 3) {
        // One step every 0.1 seconds; the updates in between leave the colours alone.
        m_flashTimer -= m_frameDt;
        if (m_flashTimer > 0.0f) return;
        m_flashTimer = 0.1f;
        m_pBottomFrame->m_sprite.m_paletteRow += 1.0f;
        for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame, m_pShootAnim}) SetPalette(frame, tinker_ostrel_defeat::kHurtPalette);
        // The top and shoot frames run one row ahead of the bottom one: when that goes from 3 to
        // 4, they are set to 5.
        m_pTopFrame->m_sprite.m_paletteRow = m_pShootAnim->m_sprite.m_paletteRow = m_pBottomFrame->m_sprite.m_paletteRow + 1.0f;
        return;
    }
    if (player != 0) return;
    // The armoured hero: the frames take the flash's colour, two random entries keeping the blackout's, and the
    // flash's inverse in entry 8. The palette's timer does not run here: only a new colour rebuilds it.
    const uint32_t colour = m_deathFlash.m_colour;
    if (colour == m_lastFlashColour && m_flashTimer > 0.0f) return;
    // The old palette may still be in use for drawing, so it is handed over for later deletion
    // before the member takes the new one.
    if (m_pFrameTexture) qzRenderDevice::DeferDeleteGlobal(qzGpuObject::kDefer_Single, m_pFrameTexture);
    m_flashTimer = 0.02f;
    // The draws run from 0 to 14 but the loop starts at 1, so a 0 keeps nothing, and two equal
    // draws keep one entry.
    const uint32_t i1 = qzRandomInt() % 15, i2 = qzRandomInt() % 15;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    // The pixels are read as four bytes per entry up to entry 14, so a palette in another format
    // or narrower than 15 is not used and all entries take the flash's colour.
    const qzTexture* blackout = palettes ? palettes->GetPalette(tinker_ostrel_defeat::kBlackoutPalette, true) : nullptr;
    const uint8_t* kept = blackout && blackout->GetFormat() == qzTexture::kFormat_RGBA && blackout->GetWidth() >= 15
                              ? blackout->GetPixels() : nullptr;
    uint32_t table[32] = {};
    for (uint32_t k = 1; k <= 14; ++k) {
        table[k] = colour;
        if ((k == i1 || k == i2) && kept) std::memcpy(&table[k], kept + 4 * k, 4);
    }
    const uint32_t r = colour & 0xFFu, g = (colour >> 8) & 0xFFu, b = (colour >> 16) & 0xFFu;
    // Written after the loop, so entry 8 holds the inverse even if it was drawn to be kept. Alpha
    // is not inverted: 0xFF0000FF becomes 0xFFFFFF00.
    table[8] = (255u - r) | ((255u - g) << 8) | ((255u - b) << 16) | (colour & 0xFF000000u);
    auto* texture = new qzTexture();
    texture->Create(qzTexture::kFormat_RGBA, table, 32, 1);
    texture->m_paletteEntryCount = 15.0f;
    m_pFrameTexture = texture;
    // All three frames share this one texture, and the boss owns it through m_pFrameTexture; the
    // frames must not free it.
    for (qzAnimComponent* frame : {m_pBottomFrame, m_pTopFrame, m_pShootAnim}) frame->m_sprite.m_palette = texture;
    m_lastFlashColour = colour;
}

// Runs on each update and keeps separate progress for the top and the bottom frame. The first pass
// swaps in the frame's own bank, copies its texture and sets up the rows; later passes eat into
// that copy.
void TinkerOstrelBoss::DissolveFrames() {
    namespace d = tinker_ostrel_defeat;
    const struct {
        qzAnimComponent* frame;
        const char* bank;
        const char* sequence;
    } frames[2] = {{m_pTopFrame, d::kTopFrameBank, "top"}, {m_pBottomFrame, d::kBottomFrameBank, "bottom"}};
    for (int32_t k = 0; k < 2; ++k) {
        qzAnimComponent* frame = frames[k].frame;
        FrameDissolve& dissolve = m_dissolve[k];
        if (!frame) continue;
        if (!frame->IsAnb(frames[k].bank)) {
            frame->SetAnb(frames[k].bank);
            frame->Play(frames[k].sequence, -1, 1.0f, true);
            frame->Update(0.0f);
        }
        frame->m_speed = 0.0f;
        SetPalette(frame, d::kHurtPalette);
        frame->m_sprite.m_paletteRow += 10.0f * m_frameDt;
        // The bank's texture is cached for every load of it: the frame eats a copy of its own.
        qzTexture* texture = frame->GetPrivateTexture();
        // An empty list means the rows are not set up yet. If no texture could be made the height
        // is 0, the list stays empty and the next update tries again.
        if (dissolve.cut.empty()) {
            frame->Update(m_frameDt);
            texture = frame->MakePrivateTexture();
            const int32_t h = texture ? int32_t(texture->GetHeight()) : 0, w = texture ? int32_t(texture->GetWidth()) : 0;
            // Each entry counts the pixels still kept from the row's start, so a whole row begins
            // at the full width.
            dissolve.cut.assign(size_t(h), w);
            dissolve.delay.resize(size_t(h));
            for (int32_t r = 0; r < h; ++r) {
                // Later rows start sooner. With 100 rows, row 51 waits 0.196 plus up to 0.2 at
                // random, while each fifth row waits half without the random part: row 50 starts
                // after 0.1. This makes the edge ragged.
                const float delay = (1.0f - float(r) / float(h)) * d::kDissolveSpread;
                dissolve.delay[size_t(r)] = r % 5 != 0 ? delay + qzRandomRange(0.0f, d::kDissolveJitter) : delay * 0.5f;
            }
        }
        // Eating resets the step and the other updates count it down. At 60 frames a second 0.02
        // needs two updates to run out, so rows are eaten on every third one.
        if (dissolve.step <= 0.0f) {
            dissolve.step = d::kDissolveStep;
            EatFrameRows(texture, dissolve);
        } else {
            dissolve.step -= m_frameDt;
        }
        dissolve.time += m_frameDt;
    }
}

void TinkerOstrelBoss::EatFrameRows(qzTexture* texture, FrameDissolve& dissolve) {
    // A missing texture gives zero for both sizes; the width check below also guards the division
    // that finds the bytes per pixel.
    const uint32_t h = texture ? texture->GetHeight() : 0, w = texture ? texture->GetWidth() : 0;
    // A texture other than the one the rows were counted for (the bank set again) is left alone.
    if (!texture || !texture->GetPixels() || h != dissolve.cut.size() || w == 0) return;
    const uint32_t texel = texture->GetRowSize() / w;
    for (uint32_t r = 0; r < h; ++r) {
        int32_t& cut = dissolve.cut[r];
        if (dissolve.delay[r] < dissolve.time) {
            const float x = 1.0f - float(r) / float(h);
            // A row eaten to its start stays there: a negative cut would write before the row.
            cut = std::max(0, cut - (x < 0.25f ? 48 : x < 0.5f ? 24 : 12));
        }
        uint8_t* row = texture->GetPixels() + size_t(r) * texture->GetRowSize();
        // Clears from the cut to the row's end. A row whose delay has not passed still has its cut
        // at the full width and is skipped, which keeps the write inside the row.
        if (uint32_t(cut) < w) std::memset(row + size_t(cut) * texel, 0, size_t(w - uint32_t(cut)) * texel);
    }
    // Sent once after all rows are done, since the loop changes only the pixels in memory.
    texture->UpdatePixels();
}
