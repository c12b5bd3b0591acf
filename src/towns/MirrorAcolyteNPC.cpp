#include "towns/MirrorAcolyteNPC.h"

#include "frontend/MirrorMenu.h"
#include "media/DialogueManager.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "towns/NPCTalkComponent.h"

namespace {
SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
}  // namespace

int32_t MirrorAcolyteNPC::ModeOf(uint32_t progressFlags, uint32_t dialogueFlags) {
    if (MirrorMenu::CountBosses(progressFlags & kBossBits) >= 8) return kMode_AllBeaten;
    return (dialogueFlags & kDarkFormFlag) ? kMode_Dark : kMode_Normal;
}

const char* MirrorAcolyteNPC::TalkKeyOf(int32_t mode, uint32_t dialogueFlags) {
    if (mode == kMode_Dark) return "kestrinMirrorDark_01";
    if (mode == kMode_AllBeaten) return "accolyteMirror_02";
    return (dialogueFlags & kIntroHeardFlag) ? "accolyteMirror_01" : "accolyteMirror_intro_01";
}

MirrorAcolyteNPC::MirrorAcolyteNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                                   const qzVec3& scale, int32_t layerIndex)
    : LevelObject("MirrorAcolyteNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {
    const SaveSlotRecord& record = Record();
    m_dialogueMode = ModeOf(record.uProgressFlags, record.uDialogueFlags);
    m_talk = new NPCTalkComponent();
    m_talk->m_pOwner = this;
    m_talk->m_enabled = true;
    m_talk->Setup(TalkKeyOf(m_dialogueMode, record.uDialogueFlags), false);
    AddComponent(m_talk, true);
}

MirrorAcolyteNPC::~MirrorAcolyteNPC() { delete m_menu; }

const std::string& MirrorAcolyteNPC::GetTalkKey() const { return m_talk->m_key; }

void MirrorAcolyteNPC::Talk() {
    if (m_talking || m_menu || !m_talk->m_enabled) return;
    DialogueManager& dialogue = DialogueManager::Get();
    // The manager loads its tables on first use.
    if (!dialogue.IsInitialised() && qzFileReader::IsInData(DialogueManager::kDialoguePath)) dialogue.Init();
    const std::string key = m_talk->m_key;
    // A line missing from the dialogue table is logged and the keeper stays silent.
    if (!dialogue.IsInitialised() || !dialogue.HasLine(key.c_str())) {
        qzLog("MirrorAcolyteNPC: no dialogue \"%s\"\n", key.c_str());
        return;
    }
    dialogue.ClearTrigger();
    if (!StartNPCDialogue(m_talk, key.c_str(), m_talk->m_keyFlag)) return;
    m_talking = true;
    // After the first talk the keeper speaks its mode's line.
    SaveSlotRecord& record = Record();
    record.uDialogueFlags |= kIntroHeardFlag;
    m_talk->Setup(TalkKeyOf(m_dialogueMode, record.uDialogueFlags), false);
}

void MirrorAcolyteNPC::OpenMenu() {
    delete m_menu;
    DialogueManager::Get().ClearTrigger();
    m_menu = new MirrorMenu();
    m_menu->Update(0.0f);
    m_menu->Open(m_dialogueMode);
}

void MirrorAcolyteNPC::Update(float dt) {
    LevelObject::Update(dt);
    if (m_talking && DialogueManager::Get().IsFinished()) {
        m_talking = false;
        m_talk->m_active = false;
        if (DialogueManager::Get().HasTrigger(kLevelSelectEvent)) OpenMenu();
    }
    if (!m_menu) return;
    m_menu->Update(dt);
    if (m_menu->IsClosed()) {
        delete m_menu;
        m_menu = nullptr;
    }
}
