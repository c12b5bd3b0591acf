/*
 * Plays the repair scene as a chain of flags and timers advanced by Update: the built bit starts a
 * short delay, the delay creates two fades, and UpdateFade runs them in turn, mending the catapult
 * between them. Player input goes off when the payment is noticed and comes back only after the
 * built line has finished. The constructor picks the opening line from the saved dialogue flags,
 * which also settles whether the scene can still run.
 */
#include "towns/NPCBehaviorScholarCatapult.h"

#include "media/DialogueManager.h"
#include "objects/CatapultWarp.h"
#include "player/PlayerUtil.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzSpawnPoint.h"
#include "qzTransitionEffect.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

namespace {
uint32_t ScholarDialogueFlags() { return SaveManager::Get()->GetActiveRecord().uDialogueFlags; }
void ScholarInventoryAllowed(bool allowed) {
    if (tqWorld* world = tqWorld::TryGet()) world->m_bMenuAllowed = allowed;
}
}  // namespace

uint32_t NPCBehaviorScholarCatapult::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

CatapultWarp* NPCBehaviorScholarCatapult::Catapult() const { return static_cast<CatapultWarp*>(m_catapult.Get()); }

NPCBehaviorScholarCatapult::NPCBehaviorScholarCatapult(NPC* npc, NPCTalkComponent* talk) : m_npc(npc), m_talk(talk) {
    const uint32_t flags = ScholarDialogueFlags();
    const char* line = nullptr;
    // The order decides ties: with both fail bits set the second fail line wins, and the built
    // line is used only when neither is set.
    if (flags & kFailAgainBit) {
        line = kFailAgainLine;
        m_failLineShown = 1;
    } else if (flags & kFailBit) {
        line = kFailLine;
        m_failLineShown = 1;
    } else if (flags & kBuiltBit) {
        line = kBuiltLine;
    } else {
        // Armed only when none of the three bits is set, so a visit after the repair doesn't
        // replay the scene.
        m_waitingForRepair = 1;
    }
    if (line && m_talk) m_talk->SetOverrideKey(line, 1);
}

NPCBehaviorScholarCatapult::~NPCBehaviorScholarCatapult() {
    // Both fades are owned here; one is still set only if the scene was cut short, since
    // UpdateFade nulls each as it ends.
    for (qzTransitionEffect*& fade : m_fades) {
        delete fade;
        fade = nullptr;
    }
}

void NPCBehaviorScholarCatapult::Update(float dt) {
    DialogueManager& dialogue = DialogueManager::Get();
    // Step 1: the payment went through.
    if (m_waitingForRepair && (ScholarDialogueFlags() & kBuiltBit)) {
        m_fadeDelay = kFadeDelay;
        m_waitingForRepair = 0;
        PlayerUtil::SetAllPlayersInputEnabled(false);
    }
    // Step 2.
    if (m_fadeDelay > 0.0f) {
        PlayerUtil::SetAllPlayersInputEnabled(false);
        // The delay runs only while no dialogue is open. With frames of 0.2 s it goes 0.5, 0.3,
        // 0.1, -0.1, and the third frame creates the fades.
        if (dialogue.IsFinished()) m_fadeDelay -= dt;
        if (m_fadeDelay < 0.0f) {
            m_fadeDelay = 0.0f;
            m_fades[0] = new qzTransitionEffect(kFadeOutType, kFadeTime, 0.0f);
            m_fades[1] = new qzTransitionEffect(kFadeInType, kFadeTime, 0.0f);
            m_fadeIndex = 0;
            ScholarInventoryAllowed(false);
        }
    }
    // Step 3.
    if (!m_catapult.Get() && m_npc && m_npc->GetEnv()) {
        m_npc->GetEnv()->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // The callback can't stop the walk, so testing the reference again keeps the first
            // catapult found.
            if (!m_catapult.Get() && child->m_objectType == OBJECTTYPE_CATAPULT_WARP)
                qzEntityRef::Set(&m_catapult, child);
        });
    }
    // Step 4.
    UpdateFade(dt);
    // Step 5.
    if (m_builtLinePending && dialogue.IsFinished()) {
        m_builtLinePending = 0;
        PlayerUtil::SetAllPlayersInputEnabled(true);
    }
    // Step 6: the fail line was heard.
    if (m_failLineShown && m_talk && m_talk->m_talking && dialogue.IsFinished()) {
        // Cleared so that the mark is written once, not on each frame the talk stays open.
        m_failLineShown = 0;
        if (m_npc && m_npc->m_spawnPoint) m_npc->m_spawnPoint->m_objectValues[0] = 1.0f;
    }
}

void NPCBehaviorScholarCatapult::UpdateFade(float dt) {
    // Index 0 is the fade-out, 1 the fade-in and 2 means finished; before the scene starts the
    // index is 0 but the slot is null.
    if (m_fadeIndex < 0 || m_fadeIndex > 1) return;
    qzTransitionEffect*& fade = m_fades[m_fadeIndex];
    if (!fade) return;
    if (!fade->IsDone()) {
        fade->Update(dt);
        return;
    }
    delete fade;
    fade = nullptr;
    if (m_fadeIndex == 0) {
        if (qzSoundScene* scene = qzSoundManager::Get().GetScene(0)) scene->Play(kRepairSound);
        m_fadeIndex = 1;
        if (m_fades[1]) m_fades[1]->Update(dt);
        if (CatapultWarp* catapult = Catapult()) catapult->SetRepaired();
        return;
    }
    m_fadeIndex = 2;
    m_builtLinePending = 1;
    ScholarInventoryAllowed(true);
    DialogueManager::Get().Start(kBuiltLine, true);
    if (m_talk) m_talk->SetOverrideKey(kBuiltLine, 1);
    if (CatapultWarp* catapult = Catapult()) catapult->m_scholarMode = CatapultWarp::kScholar_Repaired;
}
