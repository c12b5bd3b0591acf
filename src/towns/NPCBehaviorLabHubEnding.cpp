// The alchemist campaign's ending as the lab NPC plays it: the village at the start of the flyby, the campfire
// before the credits and the waltz after them. Each ends by requesting the next game state.
#include <algorithm>
#include <cmath>

#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/ChesterNPC.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorLabHub.h"
#include "qzAnimComponent.h"
#include "qzCameraShake.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzAssert.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kEndingWaltzMusic = 542;
constexpr const char* kEndingSignBank = "levels/tilesets/dream_sequence/animatedTiles/theEnd.anb";

Player* EndingPlayer() { return PlayerUtil::GetPlayer(0); }
// The volume goes on the handle that Play returns, so it can only be set once the sound has
// started. Without a sound scene 0 or without a handle the call does nothing, and the ending goes
// on silently.
void EndingSound(int32_t id, float volume = 1.0f) {
    if (qzSoundScene* scene = qzSoundManager::Get().GetScene(0)) {
        qzSoundEventHandle handle = scene->Play(id);
        if (handle) handle->SetVolume(volume);
    }
}
// The sign of speed gives both the facing and the direction: at -11 and a frame of 0.02 seconds
// the NPC turns left and moves 0.22 units left. It is called every frame of a walk, so the
// sequence starts only when another one is on; restarting it each time would hold the sprite on
// its first frame.
void EndingWalk(NPC* npc, float speed, float dt) {
    if (!npc) return;
    npc->FaceDirection(speed);
    if (npc->m_sprite && !npc->m_sprite->IsSequence("walk")) npc->m_sprite->Play("walk");
    npc->SetPosition(npc->GetPosition() + qzVec3(speed * dt, 0.0f, 0.0f));
}
void EndingIdle(NPC* npc, const char* sequence) {
    if (npc && npc->m_sprite && !npc->m_sprite->IsSequence(sequence)) npc->m_sprite->Play(sequence);
}
qzAnimComponent* EndingAnim(qzEntity* entity) { return entity ? entity->FindComponent<qzAnimComponent>() : nullptr; }
}  // namespace

// Gives one palette swap to the layers that have batches, leaving out the sky and the potionarium.
// The village scene calls it with 4 when the camera sets off and counts back to 0 near its end.
// The potionarium layers are recoloured separately by the fog step of the campfire scene.
void NPCBehaviorLabHub::PaintLayers(uint32_t swap) {
    qzLayerManager* layers = m_env->GetLayerManager();
    if (!layers) return;
    for (int32_t i = 0; i < layers->GetLayerCount(); ++i) {
        const uint32_t hash = layers->GetLayerHeader(i)->m_nameHash;
        if (!layers->HasBatches(i) || IsPotionariumLayer(hash) || IsSkyLayer(hash)) continue;
        layers->SetPaletteSwap(i, swap);
    }
}

// Collects the live NPCs named "run" or "runOff", stores where the level put them as their goal,
// then moves them off to the right of the camera so that UpdateRunners can bring them back in.
// Both the goal and the facing have to be read before the NPC is moved, as nothing else keeps
// them.
void NPCBehaviorLabHub::PlaceRunners() {
    int32_t seen = 0;
    qzGameCamera* camera = m_env->m_camera;
    const float cameraX = camera ? camera->GetTarget().x : m_home.x;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType != OBJECTTYPE_NPC || child->IsDead() || seen >= kRunnerScan) return;
        // Counts live NPCs of any name, not just runners, so kRunnerScan limits how many are
        // looked at while kRunnerMax limits how many are taken.
        ++seen;
        auto* npc = static_cast<NPC*>(child);
        const bool runOff = npc->IsNamed("runOff");
        if (!runOff && !npc->IsNamed("run")) return;
        // An NPC already listed is left alone. A second entry would take its moved position as the
        // goal and lose the one from the level.
        for (int32_t i = 0; i < m_runnerCount; ++i) {
            if (m_runners[i].entity.Get() == npc) return;
        }
        if (m_runnerCount >= kRunnerMax) {
            // The list keeps the first ones; the rest stay where the level put them.
            if (!m_runnerOverflowLogged) {
                m_runnerOverflowLogged = 1;
                qzLog("NPCBehaviorLabHub: more than %d runners, the rest stay put\n", kRunnerMax);
            }
            return;
        }
        Runner& runner = m_runners[m_runnerCount++];
        qzEntityRef::Set(&runner.entity, npc);
        // The goal keeps the level's x and y but has its z lowered by 5; the start position below
        // uses the same z, so the run stays in one plane.
        runner.start = npc->GetPosition() - qzVec3(0.0f, 0.0f, 5.0f);
        for (float& delay : runner.delays) delay = runOff ? qzRandomRange(0.1f, 0.9f) : qzRandomRange(0.5f, 2.0f);
        runner.speed = runOff ? qzRandomRange(8.0f, 10.0f) : qzRandomRange(12.0f, 15.0f);
        if (npc->m_sprite) npc->m_sprite->Play("walk", -1, 1.5f);
        runner.facingLeft = npc->IsFacingLeft() ? 1 : 0;
        runner.state = 0;
        // The random part is between -3 and 3, so a runner starts 17 to 23 units right of the
        // camera target, or of m_home when there is no camera.
        npc->SetPosition(qzVec3(cameraX + 20.0f - qzRandomRange(-3.0f, 3.0f), npc->GetPosition().y, runner.start.z));
    });
}

// A runner in state 0 waits out its delays and then runs left until it reaches the x of its goal;
// in state 1 it is held there. An empty list makes this a no-op, which is why the village can call
// it before PlaceRunners has run. Runners whose entity is gone are skipped.
void NPCBehaviorLabHub::UpdateRunners() {
    for (int32_t i = 0; i < m_runnerCount; ++i) {
        Runner& runner = m_runners[i];
        auto* npc = static_cast<NPC*>(runner.entity.Get());
        if (!npc) continue;
        if (runner.state == 0) {
            bool waiting = false;
            // The delays count down side by side, not one after the other, so the longest decides:
            // with 0.5 and 1.8 the runner sets off after 1.8 seconds.
            for (float& delay : runner.delays) {
                delay -= m_dt;
                if (delay > 0.0f) waiting = true;
            }
            if (waiting) continue;
            npc->FaceLeft();
            npc->SetPosition(npc->GetPosition() - qzVec3(runner.speed * m_dt, 0.0f, 0.0f));
            if (npc->GetPosition().x <= runner.start.x) {
                runner.state = 1;
                if (npc->m_sprite) npc->m_sprite->Play("idle");
            }
        } else {
            // The last running step may overshoot the goal by part of a frame's travel, so from
            // the next frame on the position is set to the goal itself. The run turned the NPC
            // left, and the stored flag gives it back the facing it had in the level.
            npc->SetPosition(runner.start);
            if (runner.facingLeft) npc->FaceLeft(); else npc->FaceRight();
        }
    }
}

// A timeline over the time in this state: Entry and At set things up at their moments, and the
// plain comparisons with t move them in each frame. Several later steps use tweens and references
// that earlier ones prepared, so moving a time means checking the steps that depend on it. After
// 19 seconds the flyby state is requested.
void NPCBehaviorLabHub::UpdateEndingVillage() {
    const float t = m_scene.GetStateTime();
    qzGameCamera* camera = m_env->m_camera;
    NPC* percy = Percy();
    NPC* arcanist = Arcanist();
    // Step 1.
    if (Entry()) {
        if (camera) m_endingShake = camera->AddShake(0.8f, -1.0f);
        m_castleTween.m_start = 0.0f;
        m_castleTween.m_change = 1.0f;
        m_castleTween.Init(40, 7.0f);
        SpawnArcanist();
        // The pointer taken at the top of the function is from before the spawn, so it has to be
        // fetched again or the setup below would miss the new NPC.
        arcanist = Arcanist();
        if (percy) percy->m_cullMode = 0;
        if (arcanist) {
            if (arcanist->m_sprite) arcanist->m_sprite->Play("walk");
            arcanist->SetPosition(arcanist->GetPosition() - qzVec3(8.0f, 0.0f, 0.0f));
            arcanist->m_cullMode = 0;
        }
        for (int32_t i = 0; i < 2; ++i) {
            NPC* minion = MakeCharacter(kMinionBank, m_npc->GetPosition() + qzVec3(28.8f + 3.6f * float(i), 0.0f, 0.0f),
                                        OBJECTTYPE_NPC_PASSERBY);
            if (minion->m_sprite) minion->m_sprite->Play("walk");
            minion->m_cullMode = 0;
            minion->FaceLeft();
            // Despite its name this is the time a minion keeps walking, not a wait before it
            // starts. The first walks 0.2 seconds at speed 9 and stops near 27 units right of the
            // hub NPC; the second walks 1 second at 13, from 32.4 to about 19.4, and so ends up in
            // front of the first.
            m_minionDelay[i] = 0.2f + 0.8f * float(i);
            qzEntityRef::Set(&m_minions[i], minion);
        }
    }
    // Step 2.
    for (int32_t i = 0; i < 2; ++i) {
        auto* minion = static_cast<NPC*>(m_minions[i].Get());
        if (!minion) continue;
        m_minionDelay[i] -= m_dt;
        if (m_minionDelay[i] > 0.0f) {
            minion->SetPosition(minion->GetPosition() - qzVec3((9.0f + 4.0f * float(i)) * m_dt, 0.0f, 0.0f));
        } else {
            EndingIdle(minion, "idle");
        }
    }
    if (arcanist) {
        // The arcanist walks in from 8 units left of the spawn position and stops once 6.4 units
        // past Percy. Without Percy the distance is measured from m_home.
        const float limit = (percy ? percy->GetPosition().x : m_home.x) + 6.4f;
        if (arcanist->GetPosition().x < limit) {
            arcanist->FaceRight();
            arcanist->SetPosition(arcanist->GetPosition() + qzVec3(12.0f * m_dt, 0.0f, 0.0f));
        } else {
            EndingIdle(arcanist, "conversationIdle");
        }
    }
    // Steps 3 and 4.
    if (At(1.0f) && camera) {
        for (qzTween* tween : {&m_cameraTween, &m_cameraTween2}) {
            tween->m_start = 0.0f;
            tween->m_change = 1.0f;
        }
        m_cameraTween.Init(2, 4.0f);
        m_cameraTween2.Init(2, 7.25f);
        m_tweenFrom = camera->GetTarget();
        m_tweenTo = m_tweenFrom + qzVec3(-60.0f, 62.4f, 0.0f);
        camera->ClearFollowTargets();
        // This behaviour runs on the hub NPC, and the camera is about to leave that NPC far below.
        // With culling left on, the NPC could drop out with the view and take the rest of the
        // timeline with it.
        m_npc->m_cullMode = 0;
        PaintLayers(4);
    }
    if (t > 1.0f && camera) {
        m_cameraTween2.Advance(m_dt);
        // The sideways tween waits until the climb has passed 0.95, so the view rises about 59.3
        // of its 62.4 units straight up before it starts to drift the 60 units left.
        if (m_cameraTween2.m_value > 0.95f) m_cameraTween.Advance(m_dt);
        const qzVec3 at(m_tweenFrom.x + (m_tweenTo.x - m_tweenFrom.x) * m_cameraTween.m_value,
                        m_tweenFrom.y + (m_tweenTo.y - m_tweenFrom.y) * m_cameraTween2.m_value, m_tweenFrom.z);
        camera->SetTarget(at);
    }
    // Steps 5 and 6.
    if (At(3.0f)) PlaceRunners();
    UpdateRunners();
    // Step 7.
    if (m_endingShake) {
        m_castleTween.Advance(m_dt);
        // Until 12 seconds the tween raises the intensity from 0.5 to 4.0. Step 9 then restarts
        // the same tween, and the second formula turns its rise from 0 to 1 into a fall from 4.0
        // to 0.
        m_endingShake->SetIntensity(t < 12.0f ? 3.5f * m_castleTween.m_value + 0.5f : (1.0f - m_castleTween.m_value) * 4.0f);
    }
    // Step 8.
    if (At(10.5f)) {
        // m_home is the fallback position for a level without a spawn manager.
        qzVec3 at = m_home;
        if (m_env->m_pSpawnManager) m_env->m_pSpawnManager->GetNamedPointPosition("chester", at);
        auto* chester = new ChesterNPC(m_env, at - qzVec3(0.6f, 0.0f, 0.0f));
        chester->FaceRight();
        chester->m_cullMode = 0;
        qzEntity::AddChild(m_env->GetRootEntity(), chester);
        // The root entity holds the new NPC from here on; this reference is what step 11 uses to
        // find it again, and it may be empty by then.
        qzEntityRef::Set(&m_chester, chester);
    }
    // Step 9.
    if (At(12.0f)) {
        EndingSound(721, 0.3f);
        // This tween moves the castle and not a volume: its value scales the drop of the CASTLE
        // layer further down.
        m_volumeTween.m_start = 0.0f;
        m_volumeTween.m_change = 1.0f;
        m_volumeTween.Init(16, 6.0f);
    }
    // The tween is set back to its start in every frame of this half second, so the shake's fade
    // really begins at 12.5 seconds and takes four seconds from there.
    if (t >= 12.0f && t < 12.5f) {
        m_castleTween.m_start = 0.0f;
        m_castleTween.m_change = 1.0f;
        m_castleTween.Init(40, 4.0f);
    }
    if (t > 12.0f) {
        m_volumeTween.Advance(m_dt);
        const float step = 0.3f * float(qzRandomRangeInt(1, 2));
        m_castleJitter = m_castleJitter > 0.0f ? step : -step;
        if (qzLayerManager* layers = m_env->GetLayerManager()) {
            const int32_t castle = layers->FindLayer("CASTLE");
            // With the tween at 1 the layer stands at 1.6 * -12 = -19.2, so the castle sinks by
            // that much over six seconds. A level without the layer gets a negative index and is
            // left alone.
            if (castle >= 0) layers->SetLayerPosition(castle, m_castleJitter, m_volumeTween.m_value * 1.6f * -12.0f, 0.0f);
        }
    }
    // Step 10: the palettes fade back to the level's own, one swap a second.
    for (int32_t k = 0; k < 5; ++k) {
        if (At(14.0f + float(k))) {
            m_fadeStep = k + 1;
            PaintLayers(uint32_t(4 - k));
        }
    }
    if (At(13.0f)) {
        int32_t seen = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // The count goes up only after the type and life tests have passed, so other children
            // do not use up the limit.
            if (child->m_objectType == OBJECTTYPE_NPC && !child->IsDead() && seen++ < kRunnerScan) {
                static_cast<NPC*>(child)->OnTalkEvent(NPC::kSignal_Celebrate);
            }
        });
    }
    // Step 11.
    if (At(18.0f)) {
        if (auto* chester = static_cast<ChesterNPC*>(m_chester.Get())) chester->m_stateMachine.RequestState(2);
    }
    // Step 12.
    if (t > 19.0f) {
        qzWorldManager::RequestState(12, GAMESTATE_CINEMA_ENDING_FLYBY_PR, 9, -1.0f, -1.0f, 0.3f);
    }
}

// States 31 to 35 run in order. A state that ends with a talk starts the next line just before it
// requests its successor, so the successor only has to wait for the dialogue to finish. StartTalk
// skips a line that is missing from the data, and the waits then pass without it.
void NPCBehaviorLabHub::UpdateEndingCampfire(int32_t state) {
    DialogueManager& dialogue = DialogueManager::Get();
    const float t = m_scene.GetStateTime();
    NPC* percy = Percy();
    NPC* arcanist = Arcanist();
    qzEntity* actor = m_double.Get();
    qzAnimComponent* actorAnim = EndingAnim(actor);
    const float percyX = percy ? percy->GetPosition().x : m_home.x;
    auto minionsWalk = [&](bool always) {
        for (int32_t i = 0; i < 2; ++i) {
            auto* minion = static_cast<NPC*>(m_minions[i].Get());
            if (!minion) continue;
            m_minionDelay[i] -= m_dt;
            // The delay is again walking time. From 6.4 and 9.6 units left of Percy, the first
            // minion covers 15 units in 1.5 seconds and the second 21 in 1.75, so they stop about
            // 8.6 and 11.4 units to his right. The first then turns back to face left.
            if (always || m_minionDelay[i] > 0.0f) {
                EndingWalk(minion, 10.0f + 2.0f * float(i), m_dt);
            } else {
                EndingIdle(minion, "idle");
                if (i == 0) minion->FaceLeft();
            }
        }
    };
    switch (state) {
    case 31:
        // The double is also built again if its reference has become empty. The locals are set at
        // the end of the block because they were read before it existed, and the rest of the state
        // uses them.
        if (Entry() || !actor) {
            auto* made = new qzEntity(m_env, nullptr);
            made->SetPosition(m_npc->GetPosition() + qzVec3(3.2f, 0.0f, 0.0f));
            auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            anim->SetAnb(BodySwap::GetAnimBankPath(0, 24));
            anim->SetParent(&made->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            anim->Play("runLoop");
            made->AddComponent(anim, true);
            made->FaceLeft();
            made->m_cullMode = 0;
            qzEntity::AddChild(m_env->GetRootEntity(), made);
            qzEntityRef::Set(&m_double, made);
            actor = made;
            actorAnim = anim;
        }
        // Both run left for 1.65 seconds, the hub NPC a little faster, so the gap between them
        // grows from 3.2 to about 4.85 units.
        if (t > 1.65f && t < 3.3f) {
            actor->SetPosition(actor->GetPosition() - qzVec3(10.0f * m_dt, 0.0f, 0.0f));
            m_npc->SetPosition(m_npc->GetPosition() - qzVec3(11.0f * m_dt, 0.0f, 0.0f));
        }
        if (At(3.3f)) {
            if (m_sprite) m_sprite->Play("idle");
            if (actorAnim) actorAnim->Play("idle");
            if (arcanist) arcanist->FaceRight();
        }
        if (At(2.5f)) StartTalk("PreCredits_01-01");
        // m_talkStarted latches the cue: once the trigger has been seen or the line is over, the
        // arcanist keeps walking even if the trigger is gone in a later frame. The talk is started
        // above this test, so a finished dialogue here means this line is over or was missing.
        if (t > 2.5f && arcanist && (dialogue.IsFinished() || dialogue.HasTrigger("walkLeft") || m_talkStarted)) {
            m_talkStarted = 1;
            if (arcanist->GetPosition().x > percyX + 3.2f) {
                EndingWalk(arcanist, -11.0f, m_dt);
            } else {
                EndingIdle(arcanist, "conversationIdle");
            }
        }
        // Waits for the run, the line and the arcanist's walk together. A missing arcanist counts
        // as arrived, so the scene cannot hang on him.
        if (t > 3.3f && dialogue.IsFinished() && (!arcanist || arcanist->GetPosition().x <= percyX + 3.2f)) {
            StartTalk("PreCredits_02-01");
            Request(32);
        }
        break;
    case 32:
        if (Entry() && arcanist && arcanist->m_sprite) arcanist->m_sprite->Play("bow", 1, 1.0f, true);
        if (t > 1.4f && dialogue.IsFinished()) {
            // State 33 uses m_scratch as its own clock, so it has to start from zero.
            m_scratch = 0.0f;
            EndingIdle(arcanist, "conversationIdle");
            StartTalk("PreCredits_03-01");
            Request(33);
        }
        break;
    case 33:
        if (dialogue.IsFinished()) {
            // The clock runs only while no line is playing: 0.4 seconds of silence lead to the
            // first line, and after that line another 0.4 lead to the second. Comparing the value
            // before and after the step catches the crossing of 0.4 once.
            const float before = m_scratch;
            m_scratch += m_dt;
            if (before < 0.4f && m_scratch >= 0.4f) {
                StartTalk("PreCredits_04-01");
            } else if (m_scratch >= 0.8f) {
                StartTalk("PreCredits_05-01");
                Request(34);
            }
        }
        break;
    case 34:
        if (Entry()) {
            for (int32_t i = 0; i < 2; ++i) {
                NPC* minion = MakeCharacter(kMinionBank, qzVec3(percyX - (6.4f + 3.2f * float(i)), m_home.y, m_home.z),
                                            OBJECTTYPE_NPC_PASSERBY);
                if (minion->m_sprite) minion->m_sprite->Play("walk");
                minion->m_cullMode = 0;
                minion->FaceRight();
                m_minionDelay[i] = 1.5f + 0.25f * float(i);
                qzEntityRef::Set(&m_minions[i], minion);
            }
        }
        minionsWalk(false);
        if (t > 1.5f && dialogue.IsFinished()) Request(35);
        break;
    case 35: {
        minionsWalk(true);
        EndingWalk(arcanist, 11.0f, m_dt);
        EndingWalk(percy, 10.0f, m_dt);
        if (t < 5.0f) {
            if (m_npc->GetPosition().x > m_home.x) {
                EndingWalk(m_npc, -10.0f, m_dt);
                if (m_sprite && !m_sprite->IsSequence("walk")) m_sprite->Play("walk");
            } else if (m_sprite && m_sprite->IsSequence("walk")) {
                m_sprite->Play("idle");
                m_npc->FaceRight();
            }
        }
        if (At(2.75f)) {
            m_lever->SetVisible(true);
            m_lever->Play("leverFlip", 1, 1.0f, true);
            EndingSound(203);
        }
        if (At(4.5f)) {
            m_fogTween.m_start = 0.0f;
            m_fogTween.m_change = 1.0f;
            m_fogTween.Init(40, 4.0f);
        }
        if (t > 4.5f) {
            m_fogTween.Advance(m_dt);
            if (qzLayerManager* layers = m_env->GetLayerManager()) {
                const int32_t fog = layers->FindLayer("fog");
                if (fog >= 0) layers->SetLayerPosition(fog, 0.0f, m_fogTween.m_value * 3.2f, 0.0f);
                for (int32_t i = 0; i < layers->GetLayerCount(); ++i) {
                    if (IsPotionariumLayer(layers->GetLayerHeader(i)->m_nameHash)) {
                        // The cast drops the fraction, so a tween value of 0.5 gives swap 2, and
                        // swap 5 comes only when the tween has reached 1.
                        layers->SetPaletteSwap(i, uint32_t(m_fogTween.m_value * 5.0f));
                    }
                }
            }
        }
        if (At(3.6f)) {
            if (m_sprite) m_sprite->Play("pullLever", 1, 1.0f, true);
            m_lever->Play("leverPulled", 1, 1.0f, true);
            // The separate lever is hidden while the NPC plays the pull. It already stands on its
            // pulled sequence, so it comes back in the right pose at 4.2 seconds.
            m_lever->SetVisible(false);
        }
        // The new-frame test makes the sound play once, as the sprite's frame can last over
        // several game frames.
        if (m_sprite && m_sprite->IsSequence("pullLever") && m_sprite->IsPlaying() && m_sprite->IsNewFrame() &&
            m_sprite->GetFrameIndex() == 2) {
            EndingSound(166);
        }
        if (At(4.0f) && m_env->m_camera) m_env->m_camera->AddShake(2.0f, 5.0f);
        if (At(4.2f)) {
            if (m_sprite) m_sprite->Play("idle");
            m_lever->SetVisible(true);
        }
        if (At(5.0f)) {
            // The lever's offset is relative to the hub NPC, who starts to drift right now.
            // Detaching it at its world position leaves it standing where it was.
            const qzVec3 at = m_npc->GetPosition() + m_lever->m_localOffset;
            m_lever->SetParent(nullptr, 0);
            m_lever->m_position = at;
            m_spinTimer = 0.0f;
        }
        if (t > 5.0f) {
            // The run-off spins between running and standing as the dance's run-in does.
            m_spinTimer -= m_dt;
            // The factor eases the speed as the timer runs down: 0.8 gives about 0.83, 0.4 gives
            // about 0.67 and 0 gives 0.5.
            const float w = m_spinTimer / 1.2f * 0.5f + 0.5f;
            if (actor) actor->SetPosition(actor->GetPosition() - qzVec3(4.6f * w * m_dt, 0.0f, 0.0f));
            m_npc->SetPosition(m_npc->GetPosition() + qzVec3(8.15f * w * m_dt, 0.0f, 0.0f));
            // The timer was zeroed at 5 seconds, so the first pass switches at once. From then on
            // 0.8 seconds of idleWindy alternate with 0.4 seconds of walk, and the double changes
            // between idle and runLoop at the same moments.
            if (m_spinTimer <= 0.0f) {
                const bool windy = m_sprite && m_sprite->IsSequence("idleWindy");
                if (m_sprite) m_sprite->Play(windy ? "walk" : "idleWindy", -1, 0.75f);
                if (actorAnim) actorAnim->Play(windy ? "runLoop" : "idle", -1, 0.75f);
                m_spinTimer = windy ? 0.4f : 0.8f;
            }
        }
        if (t > 7.0f) {
            qzWorldManager::RequestState(5, GAMESTATE_MENU_CREDITS, 8, 1.0f, 3.0f, 1.5f);
        }
        break;
    }
    default: break;
    }
}

// Entry builds the scene: the hidden sign, the recoloured hub NPC and the double. UpdateDance runs
// after that in every frame, so it finds them in place. The sign appears at 17 seconds, and after
// 18 seconds a button leaves for the splash screen.
void NPCBehaviorLabHub::UpdateWaltz() {
    const float t = m_scene.GetStateTime();
    qzGameCamera* camera = m_env->m_camera;
    if (Entry()) {
        if (m_dance.GetState() != 0) m_dance.RequestState(0);
        m_theEnd = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_theEnd->SetAnb(kEndingSignBank);
        m_theEnd->Play("theEnd", -1, 0.0f);
        m_theEnd->SetVisible(false);
        m_theEnd->m_position = (camera ? camera->GetTarget() : m_home) + qzVec3(0.0f, 1.6f, 0.0f);
        m_npc->AddComponent(m_theEnd, true);
        // The hub NPC goes 2.9 units left of the camera target. The double is placed 4.8 units
        // right of the NPC further down, which puts it 1.9 units right of the target, so this move
        // has to come first.
        if (camera) m_npc->SetPosition(qzVec3(camera->GetTarget().x - 2.9f, m_npc->GetPosition().y, m_npc->GetPosition().z));
        if (m_sprite) {
            m_sprite->GetSprite().m_colour[0] = m_sprite->GetSprite().m_colour[1] = m_sprite->GetSprite().m_colour[2] = 0;
            m_sprite->Play("idleWindy", -1, 0.75f);
            if (PaletteManager::Exists()) m_sprite->GetSprite().m_palette = PaletteManager::Get()->GetPalette(352, false);
        }
        m_spinTimer = 10000.0f;
        auto* made = new qzEntity(m_env, nullptr);
        made->SetPosition(m_npc->GetPosition() + qzVec3(4.8f, 0.0f, 0.0f));
        auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        anim->SetAnb(BodySwap::GetAnimBankPath(0, 24));
        anim->SetParent(&made->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        anim->Play("idle");
        anim->GetSprite().m_colour[0] = anim->GetSprite().m_colour[1] = anim->GetSprite().m_colour[2] = 0;
        if (PaletteManager::Exists()) anim->GetSprite().m_palette = PaletteManager::Get()->GetPalette(351, false);
        made->AddComponent(anim, true);
        made->FaceLeft();
        made->m_cullMode = 0;
        qzEntity::AddChild(m_env->GetRootEntity(), made);
        qzEntityRef::Set(&m_double, made);
    }
    if (At(1.0f)) {
        if (tqWorld* world = tqWorld::TryGet()) world->PlayMusic(kEndingWaltzMusic);
    }
    UpdateDance();
    if (At(17.0f) && m_theEnd) {
        // Entry started the same sequence at rate 0 while the sign was hidden; here it is started
        // again at half rate and shown.
        m_theEnd->Play("theEnd", -1, 0.5f, true);
        m_theEnd->SetVisible(true);
    }
    // Once a request is pending the buttons are no longer read, so holding one does not repeat the
    // request. Without a player nothing counts as pressed and the scene stays up.
    if (t > 18.0f && !qzWorldManager::IsStatePending()) {
        Player* player = EndingPlayer();
        bool pressed = false;
        if (player) {
            for (const char* action : {"buttonA", "buttonB", "buttonC", "start", "select"}) {
                if (PadValue(action) != 0.0f) pressed = true;
            }
        }
        if (pressed) {
            qzWorldManager::RequestState(16, GAMESTATE_MENU_SPLASH, 2, -1.0f, 2.0f, 1.0f);
        }
    }
}
