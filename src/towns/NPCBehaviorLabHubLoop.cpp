// The lab hub's everyday states: the arrival on pillars, the hub loop and its talks, the walk-ups that open a
// scene, the lever and the descent of the first visit, the hand-over of a boss essence and the tail every frame runs.
#include <algorithm>

#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/PlagueEssence.h"
#include "objects/TransitionPillar.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "bosses/TolvinOstrelBoss.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLabHub.h"
#include "towns/NPCPasserbyRect.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"

namespace {
constexpr int32_t kHubMusic = 537;
// A single bit in the player's m_stateFlags; it is cleared with a mask so that the other flags
// keep their values.
constexpr uint32_t kHubStateFlagRiding = 4;

SaveSlotRecord& HubSlot() { return SaveManager::Get()->GetActiveRecord(); }
Player* HubPlayer() { return PlayerUtil::GetPlayer(0); }
void HubInput(bool on) {
    if (Player* player = HubPlayer()) player->SetInputEnabled(on);
}
void HubSound(int32_t id) {
    if (qzSoundScene* scene = qzSoundManager::Get().GetScene(0)) scene->Play(id);
}
void HubShake(tqEnv* env, float intensity, float duration) {
    if (env->m_camera) env->m_camera->AddShake(intensity, duration);
}
// Writes both directions in each call, so changing from one to the other cannot leave both held.
// The player must not be null here, unlike in HubInput.
void HubForce(Player* player, bool left, bool right) {
    player->m_forcedInput[Player::kForcedLeft] = left ? 1 : 0;
    player->m_forcedInput[Player::kForcedRight] = right ? 1 : 0;
}
// Children that are already dead are passed over and do not count towards the limit.
void HubKillAll(tqEnv* env, uint32_t type, int32_t most) {
    int32_t killed = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (killed < most && child->m_objectType == type && !child->IsDead()) {
            child->Kill();
            ++killed;
        }
    });
}
// Starts the hub's music only when the world has none, so calling it again does not restart the
// track.
void HubPlayMusic() {
    tqWorld* world = tqWorld::TryGet();
    if (world && !world->HasMusic()) world->PlayMusic(kHubMusic);
}
bool HubPlays(const qzAnimComponent* anim, const char* sequence) { return anim && anim->IsSequence(sequence); }
}  // namespace

// Finds the sprite that handles the lever: Percy's when he stands in for the hub NPC and exists,
// otherwise this behaviour's own. The result can be null, which the callers check.
qzAnimComponent* NPCBehaviorLabHub::Holder() const {
    if (PercyMode()) {
        if (NPC* percy = Percy()) return percy->m_sprite;
    }
    return m_sprite;
}

// The x offset goes against the facing: a player at x 10 who faces left gets 10.8, one who faces
// right 9.2.
qzVec3 NPCBehaviorLabHub::PlayerPresentPoint(const Player* player) const {
    const float side = player->IsFacingLeft() ? 0.8f : -0.8f;
    return player->GetPosition() + qzVec3(side, 3.36f, 0.0f);
}

// An empty key, a dialogue manager that cannot start or a missing line all end in a plain return.
// Callers get no result; they go on by asking whether the dialogue is finished.
void NPCBehaviorLabHub::StartTalk(const std::string& key) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (key.empty() || !dialogue.InitIfNeeded()) return;
    // A line missing from the data leaves the scene to go on without it.
    if (!dialogue.HasLine(key.c_str(), true)) {
        qzLog("NPCBehaviorLabHub: no dialogue \"%s\"\n", key.c_str());
        return;
    }
    dialogue.Start(key.c_str(), true);
}

void NPCBehaviorLabHub::StartDeferred(bool markTalking) {
    if (m_campfireKey.empty()) return;
    if (markTalking) m_talk->m_talking = true;
    StartTalk(m_campfireKey);
    // The key is cleared only after StartTalk has used it, as it is passed by reference. An empty
    // key also tells UpdateSceneTalk that the second talk has been given, and lets the essence
    // hand-over begin.
    m_campfireKey.clear();
    HubInput(false);
}

void NPCBehaviorLabHub::ShowLever() {
    if (m_leverReturn || HubPlays(m_lever, "leverPulled")) {
        m_leverReturn = 0;
        m_lever->SetVisible(true);
    }
}

// Builds the row of pillars for both the arrival and the descent, starts their first move and sets
// the riders. xFromLeft moves the row further left: with a view 40 wide and 2.4, pillar 0 stands
// 22.4 units left of the centre and pillar 2 at 6.4 left. The array rise must hold kPillarCount
// values. Without a camera nothing is built.
void NPCBehaviorLabHub::SpawnPillars(float yFromCentre, float xFromLeft, uint32_t curve, float dMin, float dMax,
                                     const float* rise, float shake, bool carryHub, bool placeHero) {
    qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    const qzVec3 centre = camera->GetTarget();
    const float width = camera->GetViewWidth();
    Player* player = HubPlayer();
    float settle = 0.0f;
    for (int32_t i = 0; i < kPillarCount; ++i) {
        auto* pillar = new TransitionPillar(m_env);
        pillar->SetPosition(qzVec3(centre.x - (width * 0.5f + xFromLeft) + 8.0f * float(i), centre.y + yFromCentre, 0.0f));
        const float d = qzRandomRange(dMin, dMax);
        pillar->StartTip(curve, d, rise[i]);
        qzEntity::AddChild(m_env->GetRootEntity(), pillar);
        HubShake(m_env, shake, 1.0f);
        // Only pillars 1 and 2 can carry someone, so the slower of those two sets the settle time:
        // 1.7 and 2.3 give 2.3. UpdateDescent waits for this before it lets the floor go.
        if (i == 1 || i == 2) settle = std::max(settle, d);
        qzEntityRef::Set(&m_pillars[i], pillar);
    }
    if (TransitionPillar* carrier = Pillar(2)) {
        if (player) carrier->m_heroRider = player;
        if (player && placeHero) {
            // Only x changes, which centres the hero on the pillar at the height he already has.
            player->PlaceAt(qzVec3(carrier->GetPosition().x, player->GetPosition().y, player->GetPosition().z));
            player->FaceLeft();
        }
    }
    if (TransitionPillar* carrier = Pillar(1)) {
        // Percy rides whenever he stands in, whatever carryHub says; that flag only decides about
        // the hub NPC.
        if (PercyMode() && Percy()) {
            carrier->m_townRider = Percy();
        } else if (carryHub) {
            carrier->m_townRider = m_npc;
        }
    }
    m_settleTime = settle;
}

bool NPCBehaviorLabHub::AnyPillarMoving() const {
    for (int32_t i = 0; i < kPillarCount; ++i) {
        const TransitionPillar* pillar = Pillar(i);
        // A pillar on its slow return does not count as moving, so nobody waits for it. Empty
        // slots are skipped, and with no pillars left the answer is false.
        if (pillar && !pillar->m_move.IsDone() && !pillar->m_slowReturn) return true;
    }
    return false;
}

void NPCBehaviorLabHub::KillPillars(int32_t keep) {
    for (int32_t i = 0; i < kPillarCount; ++i) {
        TransitionPillar* pillar = Pillar(i);
        if (!pillar || i == keep) continue;
        // The riders are let go before the kill, so a dying pillar has no one left to move.
        // Emptying the reference afterwards matters too, because UpdateArrival and UpdateDescent
        // take an empty slot 0 as the sign to build a new row.
        pillar->m_heroRider = nullptr;
        pillar->m_townRider = nullptr;
        pillar->m_turnRider = nullptr;
        pillar->m_seqRider = nullptr;
        pillar->Kill();
        qzEntityRef::Set(&m_pillars[i], nullptr);
    }
}

void NPCBehaviorLabHub::StartRumble() {
    if (qzSoundScene* scene = qzSoundManager::Get().GetScene(0)) m_rumble = scene->Play(586);
}

// Undoes what riding a pillar did to the player: animation, collision filter, gravity and the
// riding bit. It does not give the input back; that is up to the caller.
void NPCBehaviorLabHub::FreeHero(Player* player) {
    if (!player) return;
    player->PlayAnim("idle", -1, 1.0f, false);
    player->SetPlayerCollisionFilter();
    player->ResetGravity();
    player->m_stateFlags &= ~kHubStateFlagRiding;
}

// The first call builds the pillars and returns; later calls wait for them to stop, then free the
// hero and go on to m_resumeState. m_arrivalDone is needed because KillPillars empties slot 0,
// which would otherwise look like the first call again.
void NPCBehaviorLabHub::UpdateArrival() {
    Player* player = HubPlayer();
    const float t = m_scene.GetStateTime();
    if (!Pillar(0) && !m_arrivalDone) {
        if (m_hubScene == kScene_Campfire3) {
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
        }
        StartRumble();
        HubSound(147);
        HubSound(169);
        HubInput(false);
        m_npc->m_cullMode = 0;
        qzGameCamera* camera = m_env->m_camera;
        const float rise[kPillarCount] = {-24.0f, -24.0f, -24.0f, -24.0f, -24.0f, -24.0f};
        // The row starts at the top edge of the view and travels 24 units down in 2 to 2.5
        // seconds, with the hero and the hub NPC or Percy on board.
        SpawnPillars(camera ? camera->GetViewHeight() * 0.5f : 0.0f, 2.4f, qzTween::kLinear, 2.0f, 2.5f, rise, 2.0f,
                     true, true);
        if (TransitionPillar* carrier = Pillar(1)) {
            if (carrier->m_townRider == m_npc && m_sprite) m_sprite->Play("laughTurn");
        }
        return;
    }
    if (At(2.0f)) {
        HubSound(144);
        if (m_rumble) m_rumble->Stop(true);
    }
    // 2.6 seconds is just above the longest travel time of 2.5, and the second test covers a
    // pillar that is still on its way.
    if (t > 2.6f && !m_arrivalDone && !AnyPillarMoving()) {
        m_arrivalDone = 1;
        KillPillars();
        if (qzGameCamera* camera = m_env->m_camera) {
            camera->SetFollowEnabled(true);
            camera->SetOverrideActive(false);
        }
        // Only the hub loop gets the input back here. Any other state the arrival leads to begins
        // with the input still off.
        if (m_resumeState == 1) HubInput(true);
        FreeHero(player);
        m_npc->m_cullMode = 3;
        Request(m_resumeState);
    }
}

// Runs each frame of the normal hub. An open dialogue or a busy shop ends the call early, so the
// coin trigger and the return of the input are reached only in quiet frames.
void NPCBehaviorLabHub::UpdateHubLoop() {
    Player* player = HubPlayer();
    SaveSlotRecord& slot = HubSlot();
    DialogueManager& dialogue = DialogueManager::Get();
    // Step 1.
    if (Entry()) {
        m_talkDoneCounter = 0;
        SetupCameraRoom();
        if (PercyMode()) {
            SpawnPercy();
            ChooseShopKey();
            if (m_sprite) m_sprite->SetVisible(false);
        }
        // A bit set by OR can be set again without harm, so passing through here after
        // UpdateSceneTalk has already stored it changes nothing.
        slot.uDialogueFlags |= m_pendingBit;
    }
    // Step 2.
    if (m_percyWalkingIn) {
        if (NPC* percy = Percy()) {
            percy->SetPosition(percy->GetPosition() + qzVec3(15.0f * m_dt, 0.0f, 0.0f));
            if (percy->GetPosition().x >= m_npc->GetPosition().x) {
                if (percy->m_sprite) percy->m_sprite->Play("idle");
                // The walk can overshoot by part of a step, so Percy is put exactly where the hub
                // NPC stands before the talk is enabled.
                percy->SetPosition(m_npc->GetPosition());
                percy->FaceRight();
                m_talk->m_enabled = true;
                m_percyWalkingIn = 0;
            }
        } else {
            // If Percy has gone in the middle of his walk, the talk is still enabled, or the hub
            // would be left without one.
            m_talk->m_enabled = true;
            m_percyWalkingIn = 0;
        }
    }
    // Step 3.
    const bool busy = m_talk->IsShopBusy();
    if (busy && player && player->InputOn()) {
        m_talkDoneCounter = 0;
        player->SetInputEnabled(false);
    }
    m_talk->m_postPurchaseCutTime = busy ? 0.3f : 0.0f;
    // Step 4.
    if (!dialogue.IsFinished() || busy) {
        if (!dialogue.IsFinished()) m_talkDoneCounter = 0;
        return;
    }
    const int32_t previous = m_scene.GetPreviousState();
    if (previous == 11 || previous == 12) ChooseShopKey();
    if (dialogue.HasTrigger("researchCoin") || dialogue.HasTrigger("researchCoinPercy")) {
        dialogue.ClearTrigger();
        m_coinTimer = 0.0f;
        m_coinCount = 0;
        // A recipe level of 2 leads to state 11, a level of 3 or more to state 12. The trigger was
        // cleared first so that coming back to the loop does not start the same scene again.
        Request(slot.uAlchemyRecipeLevel < 3 ? 11 : 12);
        HubInput(false);
        if (player) player->ClearActionFlags();
        m_skip = 0;
        m_skipAccumulator = 0.0f;
        ++m_talkDoneCounter;
        return;
    }
    ++m_talkDoneCounter;
    // The input comes back on the second quiet frame, not the first. A talk that starts in the
    // frame between resets the counter, and the hero does not get a moment of free movement.
    if (m_talkDoneCounter >= 2) HubInput(true);
}

// Takes the input away and steers the hero with forced directions into a strip to the right of the
// NPC, then starts the scene's talk. m_talkStarted stops the steering once the talk has begun.
void NPCBehaviorLabHub::UpdateWalkUp(int32_t state) {
    Player* player = HubPlayer();
    if (state == 2 && player && player->IsGrounded()) {
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_NPC_PASSERBY_RECT) static_cast<NPCPasserbyRect*>(child)->m_enabled = 0;
        });
        HubKillAll(m_env, OBJECTTYPE_NPC_PASSERBY, 10);
    }
    HubInput(false);
    if (m_talkStarted || !player) return;
    const float npcX = m_npc->GetPosition().x;
    const float dx = player->GetPosition().x - npcX;
    float near = 4.0f, far = 9.6f;
    bool forceRight = false;
    if (state == 2) {
        // State 2 uses a narrower strip, from 7.2 up to 8.4: at 9 the hero is sent left, at 6
        // right, and at 7.5 the talk starts. A hero left of the NPC has a negative distance and is
        // sent right as well.
        near = 7.2f;
        far = 8.4f;
        // A hero at least 4.8 units above the NPC may not stop inside the strip; he is pushed on
        // to the right.
        if (player->GetPosition().y >= m_npc->GetPosition().y + 4.8f) forceRight = true;
        if (player->GetPosition().y < m_npc->GetPosition().y + 4.8f && player->GetAnim()) {
            player->GetAnim()->m_localOffset.z = 1.0f;
        }
    }
    if (dx >= far) {
        HubForce(player, true, false);
    } else if (dx < near || forceRight) {
        HubForce(player, false, true);
    } else {
        m_npc->FaceTowardX(player->GetPosition().x);
        // The forced direction has to be released before the talk, or the hero would go on walking
        // through it.
        player->ClearForcedInput();
        m_talkStarted = 1;
        StartTalk(m_sceneKey);
        Request(state == 3 && PercyMode() ? 25 : 4);
    }
}

// Waits for the scene's talk, then chooses what follows: the lever, the health upgrade talk or the
// shop. The hand-over is called first because it can be cued by a trigger while the line is still
// running.
void NPCBehaviorLabHub::UpdateSceneTalk() {
    UpdateEssenceHandover();
    HubInput(false);
    if (!DialogueManager::Get().IsFinished()) return;
    HubKillAll(m_env, OBJECTTYPE_NPC_PASSERBY, 30);
    if (TolvinOstrelBoss* boss = TolvinOstrelBoss::s_pInstance) {
        if (boss->m_pAnim) boss->m_pAnim->SetVisible(false);
    }
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    HubSlot().uDialogueFlags |= m_pendingBit;
    // With a deferred talk waiting, the state stays the same and this method waits once more for
    // that talk to end. The steps above then run a second time, which changes nothing already set.
    if (!m_campfireKey.empty()) {
        StartDeferred(false);
        return;
    }
    if (m_hubScene == kScene_Catapult || m_hubScene == kScene_FirstVisit) {
        // The sequence plays once, and state 5 waits for it to end before the lever is flipped.
        if (m_sprite && !PercyMode()) m_sprite->Play("getUp", 1);
        m_lever->SetVisible(true);
        m_table->SetVisible(true);
        Request(5);
        HubInput(false);
    } else if (m_hubScene == kScene_Campfire2 || m_hubScene == kScene_Campfire3) {
        HubInput(false);
        // A save with a completed game goes straight to the shop; the others hear the upgrade line
        // first.
        if (HubSlot().uGameCompleteCount != 0) {
            OpenShopTalk();
            Request(1);
        } else {
            StartTalk("MonaShop_HealthUpgrade");
            Request(26);
        }
    } else {
        OpenShopTalk();
        Request(1);
    }
}

// State 5 flips the lever and then starts the pull, state 6 waits for the pull to end, and the
// last branch detaches the props and requests the descent.
void NPCBehaviorLabHub::UpdateLever(int32_t state, float t) {
    HubInput(false);
    qzAnimComponent* holder = Holder();
    const bool percy = PercyMode();
    if (state == 5) {
        const float wait = percy ? 0.8f : 1.5f;
        // Percy flips the lever at once. The hub NPC first has to finish getting up, and
        // m_scratch, set to 1 below, makes the flip happen only once.
        const bool wound = percy ? At(0.01f) : (m_sprite && !m_sprite->IsPlaying() && m_scratch == 0.0f);
        if (wound) {
            m_scratch = 1.0f;
            HubSound(203);
            m_lever->Play("leverFlip", 1, 1.0f, true);
            if (!percy && m_sprite) m_sprite->Play("idleWindy");
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
        }
        // The pull follows the time alone, 0.8 seconds with Percy and 1.5 otherwise, so a missing
        // sprite does not hold up the scene.
        if (t >= wait) {
            m_scratch = 0.0f;
            if (holder) holder->Play("pullLever", 1, 1.0f, true);
            m_lever->Play("leverPulled", 1, 1.0f, true);
            m_lever->SetVisible(true);
            Request(6);
        }
    } else if (state == 6) {
        if (holder && holder->IsPlaying() && holder->IsNewFrame() &&
            holder->GetFrameIndex() == uint32_t(percy ? 4 : 2)) {
            HubSound(166);
        }
        // Without a holder there is no animation to wait for, so the state is passed at once.
        if (!holder || !holder->IsPlaying()) {
            if (holder) holder->Play(percy ? "idle" : "laugh");
            m_lever->SetVisible(true);
            Request(7);
        }
    } else if (At(0.5f)) {
        // The lever and the table stay where they stand while the floor goes down.
        for (qzAnimComponent* prop : {m_lever, m_table}) {
            const qzVec3 at = m_npc->GetPosition() + prop->m_localOffset;
            prop->SetParent(nullptr, 0);
            prop->m_position = at;
        }
        Request(8);
    }
}

// The first call raises pillars under the floor and returns. Once the carrying ones have had their
// time, the second part sends the whole row down and prepares the camera to follow;
// UpdateDescentSettle then moves it.
void NPCBehaviorLabHub::UpdateDescent() {
    Player* player = HubPlayer();
    if (!Pillar(0)) {
        if (player && player->GetAnim()) player->GetAnim()->m_localOffset.z = 1.0f;
        HubSound(147);
        HubSound(169);
        StartRumble();
        // SpawnPillars leaves this value alone when it has no camera, so it is zeroed here to keep
        // an old wait from being used.
        m_settleTime = 0.0f;
        m_npc->m_cullMode = 0;
        qzGameCamera* camera = m_env->m_camera;
        const float heights[kPillarCount] = {11.0f, 9.0f, 7.0f, 13.0f, 9.0f, 11.0f};
        float rise[kPillarCount];
        // The heights are scaled by 1.6, so 11 becomes 17.6 units and 7 becomes 11.2. The row
        // starts 4.8 units below the bottom edge of the view.
        for (int32_t i = 0; i < kPillarCount; ++i) rise[i] = heights[i] * 1.6f;
        SpawnPillars(camera ? -(camera->GetViewHeight() * 0.5f + 4.8f) : 0.0f, -0.8f, 40, 1.5f, 2.5f, rise, 8.0f,
                     false, false);
        HubShake(m_env, 2.0f, 2.0f);
        if (TransitionPillar* carrier = Pillar(2)) carrier->m_riderOffsetY = 0.018f;
        return;
    }
    if (m_scene.GetStateTime() > m_settleTime) {
        HubShake(m_env, 7.0f, 0.5f);
        HubShake(m_env, 2.0f, 3.0f);
        HubSound(90);
        HubSound(169);
        // Each figure is 22.95 more than the matching height of the rise, as 33.95 against 11 and
        // 35.95 against 13. The two tables belong together, so a change to one needs the same
        // change in the other.
        const float sink[kPillarCount] = {33.95f, 31.95f, 29.95f, 35.95f, 31.95f, 33.95f};
        for (int32_t i = 0; i < kPillarCount; ++i) {
            if (TransitionPillar* pillar = Pillar(i)) pillar->StartTip(2, qzRandomRange(5.0f, 5.25f), -sink[i] * 1.6f);
        }
        if (qzGameCamera* camera = m_env->m_camera) {
            m_tweenFrom = camera->GetTarget();
            m_tweenTo = m_tweenFrom - qzVec3(0.0f, 41.6f, 0.0f);
        }
        m_cameraTween.m_start = 0.0f;
        m_cameraTween.m_change = 1.0f;
        m_cameraTween.Init(2, 4.5f);
        Request(9);
    }
}

// Leads the camera down along the tween and, when the pillars are at rest, brings back the music,
// starts what the scene needs and returns to the hub.
void NPCBehaviorLabHub::UpdateDescentSettle() {
    if (qzGameCamera* camera = m_env->m_camera) {
        camera->SetFollowEnabled(false);
        camera->SetOverrideActive(true);
        m_cameraTween.Advance(m_dt);
        camera->SetTarget(m_tweenFrom + (m_tweenTo - m_tweenFrom) * m_cameraTween.m_value);
        qzBox box;
        if (m_roomMax.x > m_roomMin.x) {
            box.m_centre = (m_roomMin + m_roomMax) * 0.5f;
            box.m_halfExtents = (m_roomMax - m_roomMin) * 0.5f;
        } else {
            // A scene that never set up the hub's room (the first visit, the catapult) bounds the view by the
            // sweep itself: an empty box would pin it to the level's origin.
            const qzVec3 half(camera->GetViewWidth() * 0.5f, camera->GetViewHeight() * 0.5f, 0.0f);
            // The box reaches from the bottom of the view at the end of the sweep to its top at
            // the start, so it is the view height plus 41.6 tall. Its width is just that of the
            // view, which leaves no room for sideways movement.
            const qzVec3 low = m_tweenTo - half, high = m_tweenFrom + half;
            box.m_centre = (low + high) * 0.5f;
            box.m_halfExtents = qzVec3(half.x, (high.y - low.y) * 0.5f, 1000.0f);
        }
        camera->SetOverrideBounds(box);
    }
    if (At(5.0f)) {
        HubSound(144);
        if (m_rumble) m_rumble->Stop(true);
    }
    if (At(3.0f)) ControllerLight::SetAll(0xFFC3003Cu);
    // The pillars take up to 5.25 seconds to go down, so 5.4 lies after the last of them; a pillar
    // still moving holds the scene back further.
    if (m_scene.GetStateTime() < 5.4f || AnyPillarMoving()) return;
    SessionManager::Get()->m_monaAtLab = PercyMode() ? 0 : 1;
    HubPlayMusic();
    if (m_hubScene == kScene_Catapult) {
        if (NPC* percy = Percy()) {
            ChooseShopKey();
            // The hub NPC did not ride down, so it is moved to Percy, where the hero will look for
            // the talk.
            m_npc->SetPosition(percy->GetPosition());
        }
    } else {
        m_talk->m_talking = true;
        StartTalk("MonaCampfire_11_01");
    }
    ReturnToHub();
}

// Holds the hero until the talk after a scene and the shop are over. The counter lets one quiet
// frame pass before the input returns, so a talk or a shop that opens in it is still caught.
void NPCBehaviorLabHub::UpdateAfterScene() {
    Player* player = HubPlayer();
    if (player) player->m_stateFlags &= ~kHubStateFlagRiding;
    if (Entry()) m_talkDoneCounter = 0;
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.IsFinished() || m_talk->IsShopBusy()) return;
    if (dialogue.HasTrigger("talkShop")) {
        dialogue.ClearTrigger();
        OpenShopTalk();
    } else if (m_talkDoneCounter >= 1) {
        HubInput(true);
        // Culled only now: a keeper gone with the view (the descent leaves her above it) would never give the hero
        // his input back.
        m_npc->m_cullMode = 3;
        Request(1);
    }
    ++m_talkDoneCounter;
}

void NPCBehaviorLabHub::ReturnToHub() {
    // The pillars go first, so that no carrier still holds the hero when his collision and gravity
    // are restored.
    KillPillars();
    Player* player = HubPlayer();
    if (qzGameCamera* camera = m_env->m_camera) {
        camera->SetFollowEnabled(true);
        camera->SetOverrideActive(false);
    }
    if (player) {
        player->RequestState(0);
        FreeHero(player);
    }
    if (m_sprite && !m_sprite->IsSequence("idle")) m_sprite->Play("idle");
    Request(10);
}

void NPCBehaviorLabHub::PresentEssence(PlagueEssence* essence, bool stuck) {
    if (!essence) return;
    essence->RequestState(19);
    essence->m_waitAtEntrance = stuck ? 1 : 0;
}

void NPCBehaviorLabHub::RestEssenceOnMachine(PlagueEssence* essence) {
    if (!essence) return;
    essence->RequestState(28);
    essence->m_bobOffset = qzRandomRange(0.0f, 4.0f);
}

// Lets the hero hold up the boss essence once the line ends or gives its cue. If an essence is
// already there it is only sent on to state 20. m_essenceCreated makes this happen once; with no
// player it stays unset, and the next call tries again.
void NPCBehaviorLabHub::UpdateEssenceHandover() {
    if (!m_essenceToPresent || !m_campfireKey.empty() || m_essenceCreated || m_hubScene == kScene_FirstVisit ||
        m_hubScene == kScene_Catapult) {
        return;
    }
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.IsFinished() && !dialogue.HasTrigger("dropEssence")) return;
    Player* player = HubPlayer();
    if (PlagueEssence* held = Essence()) {
        held->RequestState(20);
        m_essenceCreated = 1;
        return;
    }
    if (!player) return;
    auto* essence = new PlagueEssence(m_env, PlayerPresentPoint(player), nullptr, m_campfireBoss);
    PresentEssence(essence, false);
    qzEntity::AddChild(m_env->GetRootEntity(), essence);
    qzEntityRef::Set(&m_essence, essence);
    m_essenceCreated = 1;
    // UpdateTail ends this pose after one second and decides whether the input comes back.
    player->PlayAnim("presentItem", -1, 1.0f, true);
    player->SetInputEnabled(false);
    m_lever->SetVisible(true);
    m_lever->Play("leverFlip", 1, 1.0f, true);
}

void NPCBehaviorLabHub::UpdateTail() {
    DialogueManager& dialogue = DialogueManager::Get();
    Player* player = HubPlayer();
    const int32_t state = m_scene.GetState();
    const bool percy = PercyMode();
    qzAnimComponent* holder = Holder();
    // Step 1.
    if (dialogue.HasTrigger("percyLeave")) m_percyLeave = 1;
    // The flag stays set after the trigger has gone. Once Percy has been turned and sent walking
    // his reference is emptied, so this setup runs once for him and the rest of the behaviour no
    // longer finds him.
    if (m_percyLeave) {
        if (NPC* leaving = Percy()) {
            leaving->m_cullMode = 3;
            leaving->FaceLeft();
            leaving->SetWalkAnims(qzVec3(-1.0f, 0.0f, 0.0f), 2.6667f);
            leaving->m_wanderSpeed = 1.0f;
            qzEntityRef::Set(&m_percy, nullptr);
        }
    }
    // The conditions under which the input may return: no dialogue, talk or shop running, and not
    // in the scenes that keep control themselves.
    const auto quiet = [&]() {
        return dialogue.IsFinished() && !m_talk->m_talking && m_hubScene != kScene_Campfire5 && state != 26 &&
               state != 27 && !m_talk->IsShopBusy();
    };
    // Step 2.
    if (PlagueEssence* essence = Essence()) {
        if (player && player->GetAnim() && player->GetAnim()->IsSequence("presentItem") && state != 27) {
            player->SetInputEnabled(false);
            if (player->GetAnim()->GetSequenceTime() >= 1.0f) {
                if (quiet()) player->SetInputEnabled(true);
                player->PlayAnim("idle", -1, 1.0f, true);
            }
        }
        // At state 20 the essence waits for the lever. The separate lever is hidden during the
        // pull, and the sequence test keeps the pull from being restarted in each frame.
        if (essence->GetState() == 20 && holder && !holder->IsSequence("pullLever")) {
            m_lever->Play("leverPulled", 1, 1.0f, true);
            m_lever->SetVisible(false);
            holder->Play("pullLever", 1, 1.0f, true);
        }
        if (!percy && holder && holder->IsSequence("pullLever") && holder->IsPlaying() && holder->IsNewFrame() &&
            holder->GetFrameIndex() == 2) {
            HubSound(166);
        }
        // Step 3.
        if (essence->GetState() == 22) {
            m_leverReturn = 1;
            if (quiet()) HubInput(true);
            // The essence is handed over to m_lastEssence before m_essence is emptied, so the
            // steps above stop acting on it while it can still be found.
            qzEntityRef::Set(&m_lastEssence, essence);
            qzEntityRef::Set(&m_essence, nullptr);
        }
    }
    // Step 4.
    if (m_leverReturn && holder) {
        if (percy && holder->IsPlaying() && holder->IsNewFrame() && holder->GetFrameIndex() == 4) HubSound(166);
        if (!holder->IsPlaying()) {
            m_leverReturn = 0;
            if (!holder->IsSequence("excited") && !holder->IsSequence("laughArmRaised")) holder->Play("idle");
            m_lever->SetVisible(true);
        }
    }
}
