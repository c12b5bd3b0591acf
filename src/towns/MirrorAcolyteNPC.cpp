/*
 * Runs a keeper at a mirror whose looks, spoken line and menu depend on progress read from the
 * save. Construction picks the mode and may hide the keeper while a boss or a scene takes its
 * place. Afterwards Update moves it by its current activity, turns an interact request into a
 * conversation, and opens the menu if that conversation raised the level select trigger. Hide and
 * BecomeDark leave a mark in the spawn point that tells the next construction whether the boss
 * should come back.
 */
#include "towns/MirrorAcolyteNPC.h"

#include <cmath>

#include "frontend/MirrorMenu.h"
#include "media/DialogueManager.h"
#include "qzAssert.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/NPCTalkComponent.h"
#include "player/PlayerUtil.h"
#include "stage/tqWorld.h"
#include "bosses/BlackOstrelBoss.h"
#include "bosses/DarkAcolyteBoss.h"
#include "tables/GameState.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
// Returns a reference, so flags written through it land in the save record itself. A SaveManager
// must exist.
SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
}  // namespace

// Eight beaten bosses outrank the dark form flag, so a save with both gives kMode_AllBeaten.
int32_t MirrorAcolyteNPC::ModeOf(uint32_t progressFlags, uint32_t dialogueFlags) {
    if (MirrorMenu::CountBosses(progressFlags & kBossBits) >= 8) return kMode_AllBeaten;
    return (dialogueFlags & kDarkFormFlag) ? kMode_Dark : kMode_Normal;
}

// Only the normal mode looks at whether the intro was heard; the other two each have a single
// line.
const char* MirrorAcolyteNPC::TalkKeyOf(int32_t mode, uint32_t dialogueFlags) {
    if (mode == kMode_Dark) return "kestrinMirrorDark_01";
    if (mode == kMode_AllBeaten) return "accolyteMirror_02";
    return (dialogueFlags & kIntroHeardFlag) ? "accolyteMirror_01" : "accolyteMirror_intro_01";
}

MirrorAcolyteNPC::MirrorAcolyteNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                                   const qzVec3& scale, int32_t layerIndex)
    : NPC("MirrorAcolyteNPC", env, spawnPoint, position, scale, layerIndex), m_home(position) {
    const SaveSlotRecord& record = Record();
    m_dialogueMode = ModeOf(record.uProgressFlags, record.uDialogueFlags);
    // The keeper answers talk itself, but looks as its node says.
    if (spawnPoint) {
        if (const char* bank = spawnPoint->GetProperty("animResource"); bank && *bank) BuildLook(bank);
    }
    // Has to exist before HideInPlace can be called, which writes to it unchecked.
    m_talk = new NPCTalkComponent();
    m_talk->m_pOwner = this;
    m_talk->m_enabled = true;
    // The keeper answers interact itself (Talk): the component only carries its key.
    m_talk->m_interactionDisabled = 1;
    m_talk->SetOverrideKey(TalkKeyOf(m_dialogueMode, record.uDialogueFlags), 0);
    AddComponent(m_talk, true);
    tqEnv* stage = static_cast<tqEnv*>(GetEnv());
    // Slot 0 of the spawn point is set to 1 by Hide and back to 0 by BecomeDark, so it carries the
    // state from one keeper to the next.
    const bool respawned = spawnPoint && spawnPoint->m_objectValues[0] == 1.0f;
    if (respawned || qzWorldManager::s_currentState == GAMESTATE_CHALLENGE_DARKKESTRINSPQ) {
        // Come back while its boss was out: the boss takes its place again.
        HideInPlace();
        if (!SpawnDarkAcolyteBossIn(stage, position)) qzLog("MirrorAcolyteNPC: no stage for the dark acolyte\n");
    } else if (m_dialogueMode == kMode_AllBeaten && !(record.uDialogueFlags & kRivalSceneFlag)) {
        // The eighth boss beaten: the rival bursts in through the mirror, once.
        HideInPlace();
        // Marked before the scene is spawned, so a later keeper does not start it again.
        Record().uDialogueFlags |= kRivalSceneFlag;
        if (stage) BlackOstrelBoss::SpawnForScene(stage, qzVec3());
        Record().uPreviousMapNode = kRivalSceneMapNode;
    }
    if (m_dialogueMode == kMode_AllBeaten) SetPosition(GetPosition() + qzVec3(kAllBeatenShift, 0.0f, 0.0f));
    // Read back after the shift, so that pacing centres on where the keeper really stands.
    m_home = GetPosition();
}

// The object itself stays and keeps updating; with talk disabled, Talk returns at once.
void MirrorAcolyteNPC::HideInPlace() {
    if (m_sprite) m_sprite->SetVisible(false);
    m_talk->m_enabled = false;
}

// m_menu is null unless a menu is open, and deleting null does nothing.
MirrorAcolyteNPC::~MirrorAcolyteNPC() { delete m_menu; }

const std::string& MirrorAcolyteNPC::GetTalkKey() const { return m_talk->m_overrideKey; }

void MirrorAcolyteNPC::Talk() {
    // One conversation or menu at a time, and none while hidden.
    if (m_talking || m_menu || !m_talk->m_enabled) return;
    DialogueManager& dialogue = DialogueManager::Get();
    const std::string key = m_talk->m_overrideKey;
    // A line missing from the dialogue table is logged and the keeper stays silent.
    if (!dialogue.InitIfNeeded() || !dialogue.HasLine(key.c_str())) {
        qzLog("MirrorAcolyteNPC: no dialogue \"%s\"\n", key.c_str());
        return;
    }
    // Drops any trigger left from earlier, so the check in Update answers for this conversation
    // alone.
    dialogue.ClearTrigger();
    if (!StartNPCDialogue(m_talk, key.c_str(), m_talk->m_dialogueFlag != 0)) return;
    m_talking = true;
    // After the first talk the keeper speaks its mode's line.
    SaveSlotRecord& record = Record();
    // Reached only when the dialogue has started; a failed start leaves the intro for the next
    // try.
    record.uDialogueFlags |= kIntroHeardFlag;
    m_talk->SetOverrideKey(TalkKeyOf(m_dialogueMode, record.uDialogueFlags), 0);
}

void MirrorAcolyteNPC::OpenMenu() {
    delete m_menu;
    // The trigger that led here is used up, so it cannot open a second menu.
    DialogueManager::Get().ClearTrigger();
    m_menu = new MirrorMenu();
    m_menu->Update(0.0f);
    m_menu->Open(m_dialogueMode);
}

void MirrorAcolyteNPC::SetActivity(int32_t activity) {
    m_activity = activity;
    // Pace measures its starting delay from this reset.
    m_activityTimer = 0.0f;
}

void MirrorAcolyteNPC::Run(float dt) {
    SetPosition(GetPosition() + qzVec3(ApplyFacing(kRunSpeed * dt), 0.0f, 0.0f));
}

// Back and forth about its home, turning at random short intervals and whenever it strays too far.
void MirrorAcolyteNPC::Pace(float dt) {
    if (m_activityTimer <= kPaceAfter) return;
    if (m_sprite) m_sprite->Play("walk", -1, kPaceAnimSpeed);
    Run(dt);
    m_turnTimer -= dt;
    if (std::fabs(GetPosition().x - m_home.x) > kPaceRange || m_turnTimer <= 0.0f) {
        FlipFacing();
        m_turnTimer = qzRandomRange(kTurnMin, kTurnMax);
    }
}

// Runs to the level's hole and ducks into it.
void MirrorAcolyteNPC::RunToHole(float dt) {
    if (m_hidden) return;
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    qzVec3 hole;
    if (!env || !env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition(kHolePoint, hole)) {
        // Update comes here on every tick of the activity, so the missing point is logged only the
        // first time.
        if (!m_loggedHole) qzLog("MirrorAcolyteNPC: named point \"%s\" is not in the stage; it stays\n", kHolePoint);
        m_loggedHole = true;
        return;
    }
    if (hole.x < GetPosition().x) FaceLeft();
    else FaceRight();
    Run(dt);
    if (std::fabs(GetPosition().x - hole.x) <= kHideReach) {
        m_hidden = true;
        if (m_sprite) m_sprite->Play("hideAway", 1, 1.0f);
    }
}

MirrorAcolyteNPC* MirrorAcolyteNPC::Find(const qzEnv* env) {
    qzEntity* found[1] = {};
    if (!env || env->GetEntitiesByType(OBJECTTYPE_MIRROR_NPC, found, 1) == 0) return nullptr;
    // Another class may carry the same object type; the cast then gives null.
    return dynamic_cast<MirrorAcolyteNPC*>(found[0]);
}

void MirrorAcolyteNPC::Hide() {
    HideInPlace();
    // Makes a keeper built again from this spawn point bring the boss back instead of standing
    // here.
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    m_cullMode = 0;
}

void MirrorAcolyteNPC::EndCameo() {
    m_cameo = 0;
    m_cameoDone = 1;
    if (SaveManager* saves = SaveManager::Get()) saves->RequestSave(false);
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (tqWorld* world = tqWorld::TryGet()) {
        // Whatever the cameo left playing is stopped before the level's own music starts.
        world->StopMusic();
        world->PlayLevelMusic();
    }
}

// Also hands input back to the players, and so does BecomeDark, which calls it. The spawn point's
// mark is not touched here.
void MirrorAcolyteNPC::Show() {
    if (m_sprite) m_sprite->SetVisible(true);
    m_talk->m_enabled = true;
    PlayerUtil::SetAllPlayersInputEnabled(true);
}

bool MirrorAcolyteNPC::IsShown() const { return m_sprite && m_sprite->m_visible; }

void MirrorAcolyteNPC::BecomeDark() {
    m_dialogueMode = kMode_Dark;
    if (m_sprite) {
        m_sprite->SetAnb(kDarkFormBank);
        if (m_sprite->HasSequence("idle")) m_sprite->Play("idle", -1, 1.0f);
    }
    // The mode was changed above, so this picks the dark line.
    m_talk->SetOverrideKey(TalkKeyOf(m_dialogueMode, Record().uDialogueFlags), 0);
    m_talk->m_enabled = true;
    Show();
    // Back in its place for good: a respawn finds it there.
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 0.0f;
}

void MirrorAcolyteNPC::Update(float dt) {
    m_activityTimer += dt;
    if (m_activity == kActivity_Pacing) Pace(dt);
    else if (m_activity == kActivity_Hiding) RunToHole(dt);
    // The activity has already moved the keeper, so the base update works with this tick's
    // position.
    NPC::Update(dt);
    if (m_talk->m_interactRequested) {
        m_talk->m_interactRequested = 0;
        Talk();
    }
    // Also picks up a conversation that the component reports as running though Talk did not start
    // it.
    if (m_talk->m_talking) m_talking = true;
    if (m_talking && DialogueManager::Get().IsFinished()) {
        m_talking = false;
        m_talk->m_talking = false;
        if (DialogueManager::Get().HasTrigger(kLevelSelectEvent)) OpenMenu();
    }
    // A menu opened just above gets its first timed update in the same tick. Once closed it is
    // deleted and the pointer cleared, which lets Talk work again.
    if (!m_menu) return;
    m_menu->Update(dt);
    if (m_menu->IsClosed()) {
        delete m_menu;
        m_menu = nullptr;
    }
}
