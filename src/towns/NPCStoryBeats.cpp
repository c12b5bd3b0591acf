/*
 * Drives four small behaviours from their per-frame Update. They act on state kept elsewhere: the
 * world's previous state, the active save slot's flags, the dialogue manager's trigger and, for
 * the minion, a value on his spawn point. The helper and the minion have their talk switched off
 * until they have arrived. The minion's run may begin in his constructor already, and Update then
 * carries it to his home.
 */
#include "towns/NPCStoryBeats.h"

#include "media/DialogueManager.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzAssert.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "towns/NPC.h"
#include "towns/NPCBehaviorBlastAway.h"
#include "towns/NPCTalkComponent.h"

namespace {
SaveSlotRecord& StoryBeatSlot() { return SaveManager::Get()->GetActiveRecord(); }
bool StoryBeatAfterDeath() { return qzWorldManager::s_previousState == GAMESTATE_MENU_DEATHTALLY; }
constexpr uint32_t kMinionOnceSpawnKind = 2;
}  // namespace

void NPCBehaviorDumbrilExplorer::Update(float) {
    if (m_done) {
        // His line's end frees the heroes once; a later hold (a door, another talk) is not his to lift.
        if (m_holdingHeroes && DialogueManager::Get().IsFinished()) {
            PlayerUtil::SetAllPlayersInputEnabled(true);
            m_holdingHeroes = 0;
        }
        return;
    }
    if (!StoryBeatAfterDeath()) return;
    // Set before the line is tried, so a dialogue manager that fails to start costs the line,
    // while the blast-away change below is still made.
    m_done = 1;
    // A file started straight onto its map has opened no lines yet.
    if (DialogueManager::Get().InitIfNeeded()) {
        PlayerUtil::SetAllPlayersInputEnabled(false);
        DialogueManager::Get().Start(kSafeLine, true);
        m_holdingHeroes = 1;
    }
    if (m_npc) {
        if (auto* blast = m_npc->FindComponent<NPCBehaviorBlastAway>()) blast->m_needsTalkFirst = 0;
    }
}

NPCBehaviorPlainsHelper::NPCBehaviorPlainsHelper(NPC* npc, NPCTalkComponent* talk) : m_npc(npc), m_talk(talk) {
    if (m_npc && m_npc->m_sprite) m_npc->m_sprite->SetVisible(false);
    if (m_talk) m_talk->m_enabled = false;
    // A helper marked done here stays hidden and mute, since Update returns before it could show
    // him.
    m_done = (StoryBeatAfterDeath() || (StoryBeatSlot().uProgressFlags & kPlainsBit)) ? 1 : 0;
}

void NPCBehaviorPlainsHelper::Update(float) {
    qzAnimComponent* anim = m_npc ? m_npc->m_sprite : nullptr;
    if (m_done || !anim || anim->m_visible) return;
    const qzGameCamera* camera = m_npc->GetEnv() ? m_npc->GetEnv()->m_camera : nullptr;
    // He appears on the first update in which a square of half-size 3.8 around him lies outside
    // the camera's view, or at once when there is no camera.
    if (camera && camera->IsRectInView(m_npc->GetPosition(), kHalfExtent, kHalfExtent)) return;
    anim->SetVisible(true);
    if (m_talk) m_talk->m_enabled = true;
}

uint32_t NPCBehaviorArmorerMinion::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorArmorerMinion::NPCBehaviorArmorerMinion(NPC* npc, NPCTalkComponent* talk, tqEnv* env,
                                                   qzAnimComponent* anim)
    : m_npc(npc), m_talk(talk), m_env(env), m_anim(anim) {
    qzVec3 marker;
    if (!env || !env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition(kMarker, marker)) {
        // Without the marker the run starts from the character's own spot.
        marker = npc ? npc->GetPosition() : qzVec3();
        qzLogOnce("armorerMinion", "marker", "NPCBehaviorArmorerMinion: no \"%s\" point; the run starts at his spot\n", kMarker);
    }
    m_start = marker + qzVec3(5.0f + 4.0f * qzRandomFloat(1.0f), 0.0f, 0.0f);
    m_home = npc ? npc->GetPosition() : qzVec3();
    m_spawnFacesLeft = npc && npc->m_spawnPoint && npc->m_spawnPoint->m_scale.x < 0.0f ? 1 : 0;
    if (RevisitMark() == 1.0f) {
        StartRun();
        // StartRun clears this flag, so it is set again after the call; the spawn point's mark
        // itself lasts until the first Update.
        m_runPending = 1;
    }
}

float& NPCBehaviorArmorerMinion::RevisitMark() {
    return m_npc && m_npc->m_spawnPoint ? m_npc->m_spawnPoint->m_objectValues[0] : m_spareMark;
}

void NPCBehaviorArmorerMinion::PlaceAt(const qzVec3& position) {
    if (!m_npc) return;
    m_npc->SetPosition(position);
    if (m_npc->m_wanderBody) m_npc->m_wanderBody->SetPosition(position);
}

void NPCBehaviorArmorerMinion::StartRun() {
    if (!m_npc) return;
    if (m_talk) m_talk->m_enabled = false;
    m_savedWanderRange = m_npc->m_wanderRange;
    m_npc->FaceLeft();
    m_running = 1;
    // Home is taken before he is moved, because Update ends the run at this x. A marker at 100
    // gives a start between 105 and 109 in the constructor, and the next line adds 1 to 8 more.
    m_home = m_npc->GetPosition();
    m_start.x += 1.0f + 7.0f * qzRandomFloat(1.0f);
    PlaceAt(m_start);
    if (m_anim) m_anim->Play("walk", -1, 2.0f + qzRandomFloat(1.0f));
    m_velocity = qzVec3(-(15.0f + 5.0f * qzRandomFloat(1.0f)), 0.0f, 0.0f);
    if (m_npc->m_wanderBody) m_npc->m_wanderBody->SetVelocity(qzVec3());
    m_npc->m_cullMode = 0;
    if (m_env && m_env->m_camera) m_env->m_camera->AddShake(3.0f, 0.5f);
    m_npc->m_walkSpeedScale = 0.0f;
    m_npc->m_wanderTimer = 0.0f;
    m_runPending = 0;
    PlaceAt(m_start);
}

void NPCBehaviorArmorerMinion::Update(float dt) {
    if (!m_npc) return;
    if (!m_firstUpdateDone) {
        m_firstUpdateDone = 1;
        if (RevisitMark() == 1.0f) {
            // The mark is cleared once read, so it excuses him from the check below a single time.
            // Without a mark he stays only if the save says he was called.
            RevisitMark() = 0.0f;
        } else if (!(StoryBeatSlot().uDialogueFlags & kCalledBit)) {
            if (m_npc->m_spawnPoint) m_npc->m_spawnPoint->m_record.m_kind = kMinionOnceSpawnKind;
            m_npc->MarkDead();
            return;
        }
    }
    if (!m_running) return;
    // Half the acceleration goes in before the move and half after, which makes the step exact for
    // a constant acceleration at any dt.
    m_velocity += m_acceleration * (dt * 0.5f);
    qzVec3 position = m_npc->GetPosition() + m_velocity * dt;
    m_velocity += m_acceleration * (dt * 0.5f);
    if (m_anim) m_anim->SetVisible(true);
    m_npc->FaceLeft();
    if (m_npc->m_wanderBody) m_npc->m_wanderBody->SetVelocity(qzVec3());
    if (position.x > m_home.x) {
        PlaceAt(position);
        return;
    }
    // Arrival ends what StartRun suspended: culling, walking speed, talk and wander range. The
    // wander timer gets about 2.3 to 2.8, from 138 to 168 sixtieths.
    m_npc->m_cullMode = 3;
    PlaceAt(m_home);
    m_npc->FaceRight();
    if (m_spawnFacesLeft) m_npc->FaceLeft();
    m_npc->m_walkSpeedScale = 1.0f;
    m_npc->m_wanderTimer = float(qzRandomRangeInt(138, 168)) / 60.0f;
    m_running = 0;
    if (m_anim) m_anim->Play("idle", -1);
    if (m_talk) m_talk->m_enabled = true;
    m_npc->m_wanderRange = m_savedWanderRange;
    if (m_npc->m_walking && m_anim) m_anim->Play("walk", -1, 1.0f, true);
}

void NPCBehaviorNuggeteer::Update(float) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.HasTrigger(kCrunchKeyword) || !dialogue.IsFinished()) return;
    // Clearing the trigger first gives one coin per crunch. The ten pieces are taken in
    // NPCTalkComponent::OnTriggerStart, not here.
    dialogue.ClearTrigger();
    Player* hero = PlayerUtil::GetPlayer(0);
    if (!m_env || !hero) return;
    auto* coin = new ItemPickup(m_env, nullptr, hero->GetPosition() + qzVec3(0.0f, kCoinLift, 0.0f), kCrownCoinItem);
    coin->SetItemState(ItemPickup::kStateHoldBeforeCollect);
    qzEntity::AddChild(m_env->GetRootEntity(), coin);
    ++StoryBeatSlot().uCoinCollectables;
}
