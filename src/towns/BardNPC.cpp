/*
 * Runs the bard from the save record, the dialogue and one of two menus. The constructor restores
 * his song and builds the menu, then ChooseGreeting picks his line and animation. While he talks,
 * Update hands the trigger of a finished line to OnDialogueCue, which opens a menu, trades scrolls
 * or starts another line. A menu holds the talk until Update sees it closed. The chosen song is
 * also written to the spawn point, from which a bard built later takes it up again.
 */
#include "towns/BardNPC.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/CardboardMenu.h"
#include "frontend/SongMenu.h"
#include "hud/GearItems.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/SongScroll.h"

namespace {
SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

constexpr const char* kMusicSequences[] = {"music1", "music2", "music3", "music4"};
constexpr int32_t kMusicLoops = 8;

// Starts a line of his when the dialogue table holds it: a story missing from the table is skipped.
void StartLine(const char* key, bool prefix) {
    DialogueManager& dialogue = DialogueManager::Get();
    if (key && dialogue.InitIfNeeded() && dialogue.HasLine(key, prefix)) dialogue.Start(key, prefix);
}
}  // namespace

BardNPC::BardNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
    : NPC("BardNPC", env, spawnPoint, position, scale, layerIndex, kBank) {
    m_objectType = OBJECTTYPE_BARD_NPC;
    if (!m_sprite) return;
    // The stage's own music playing ends a song he was performing before he went.
    const tqWorld* world = tqWorld::TryGet();
    if (world && world->HasMusic() && world->m_musicId == kLevelMusic) {
        m_song = 0;
        SongMark() = 0.0f;
    } else {
        // The mark is a float that holds a music number; 0 means that he performs nothing.
        m_song = int32_t(SongMark());
    }
    // He gets just one of the two menus and the other pointer stays null, which is why each use of
    // them is guarded.
    if (Record().uPlayerType == kCrownedPlayerType) {
        m_board = new CardboardMenu();
        AddComponent(m_board, true);
    } else {
        m_songMenu = new SongMenu();
        AddComponent(m_songMenu, true);
    }
    AddComponent(&m_emitter, false);
    // A node that names no sequence leaves him idle, where a song he was performing takes up again.
    if (m_sprite->GetSequenceHash() == 0) PlayLooping("idle");
    // Must follow the idle default above: ChooseGreeting resumes a marked song only if it finds
    // him in "idle".
    ChooseGreeting();
    m_notes.count = 0;
}

BardNPC::~BardNPC() {
    // The emitter is a member, so it has to leave the component list before its storage goes.
    m_emitter.StopAll();
    RemoveComponent(&m_emitter);
}

// Returns a reference, so that assigning to the result writes straight into the spawn point.
float& BardNPC::SongMark() { return m_spawnPoint ? m_spawnPoint->m_objectValues[0] : m_spareMark; }

bool BardNPC::Playing(const char* sequence) const { return m_sprite && m_sprite->IsSequence(sequence); }

void BardNPC::PlayLooping(const char* sequence) {
    if (m_sprite) m_sprite->Play(sequence, -1, 1.0f);
}

bool BardNPC::FormatDescriptionKey(int32_t number, char* out, size_t size) {
    const int written = snprintf(out, size, "NPC_bard_scroll_%s%i_desc_01", "", number);
    // snprintf returns the length it needed, so a result of size or more means the key was cut
    // short and must not be used.
    return written > 0 && size_t(written) < size;
}

void BardNPC::OpenSongList() {
    if (m_songMenu) m_songMenu->Open();
}

void BardNPC::OpenLevelSelect() {
    if (m_board) m_board->Open();
}

void BardNPC::ExplainSong(int32_t number) {
    if (m_songMenu) m_songMenu->GetSongName(uint8_t(number));
    StartLine(kPreExplainKey, false);
}

void BardNPC::StartSong() {
    m_notes.Restart();
    if (m_sprite) m_sprite->Play(kMusicSequences[qzRandomInt() % 4], kMusicLoops, 1.0f, true);
}

// The order sets the priority: a first meeting comes before the cameo, the cameo before new
// scrolls, and those before the plain greeting. The first three silence his song; only the last
// can start or keep one.
void BardNPC::ChooseGreeting() {
    const SaveSlotRecord& record = Record();
    const uint32_t unplayed = SongScroll::CountUnplayed(record);
    if (!(record.uDialogueFlags & kMetFlag)) {
        m_song = 0;
        m_talk.SetOverrideKey("NPC_bard_initial_01", 1);
        if (SessionManager::IsNameCodeOn(kCelebrateNameCode) && record.uPlayerType == kCrownedPlayerType) {
            PlayLooping("celebrate");
        }
    } else if (!(record.uDialogueFlags & kCameoFlag) && (record.uMapEncounterFlags & kCameoEncounterFlag)) {
        m_cameo = 1;
        m_song = 0;
        m_talk.SetOverrideKey("NPC_bard_cameo1_01", 0);
        PlayLooping("celebrate");
    } else if (unplayed > 0) {
        m_song = 0;
        m_talk.SetOverrideKey(unplayed == 1 ? "NPC_bard_scrollNew_01" : "NPC_bard_scrollNewMulti_01", 0);
        PlayLooping("celebrate");
    } else {
        m_talk.SetOverrideKey("NPC_bard_greet_01", 1);
        // A music sequence already running matches neither test, so an ongoing performance is left
        // alone. Only idling resumes a marked song, and a celebration left over from earlier news
        // falls back to idle.
        if (SongMark() > 0.0f && Playing("idle")) StartSong();
        else if (Playing("celebrate")) PlayLooping("idle");
    }
}

void BardNPC::OnTalkEvent(int32_t event) {
    SaveSlotRecord& record = Record();
    if (event == NPCTalkComponent::kEvent_Started) {
        if (!m_cameo) return;
        PlayLooping("idle");
        m_cameo = 0;
        // The flag is saved as the talk starts, so the cameo greeting is not chosen again even if
        // the talk is cut short.
        record.uDialogueFlags |= kCameoFlag;
        if (m_songMenu) m_songMenu->UseAlchemistSongs();
        return;
    }
    if (event != NPCTalkComponent::kEvent_Ended) return;
    bool allScrollsLine = false;
    // The first talk that ends with 46 or more scrolls played sets the flag and queues the special
    // line. The achievement is left to the end of a later talk, when the flag is already set.
    if (SongScroll::CountPlayed(record) >= kAllScrollsPlayed) {
        if (!(record.uDialogueFlags & kAllScrollsFlag)) {
            record.uDialogueFlags |= kAllScrollsFlag;
            m_talk.SetOverrideKey(kAllScrollsKey, 0);
            m_talk.m_startNow = 1;
            PlayLooping("celebrate");
            allScrollsLine = true;
        } else if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) {
            queue->UnlockAchievement(kAllScrollsAchievement, 0.0f);
        }
    }
    if (!(record.uDialogueFlags & kMetFlag)) {
        record.uDialogueFlags |= kMetFlag;
        // Bits 1 to 5 go into both masks, so the starting songs count as handed in and earn no
        // gold.
        record.uSongScrollsCollected |= kFirstSongs;
        record.uSongScrollsTurnedIn |= kFirstSongs;
        InventoryChangedFlag = true;
    }
    // Skipped after the all-scrolls line is queued, because ChooseGreeting would replace its key
    // before it is spoken.
    if (!allScrollsLine) ChooseGreeting();
}

void BardNPC::Exchange() {
    SaveSlotRecord& record = Record();
    std::vector<uint8_t> taken;
    // Each pass marks its scroll as turned in, which moves FirstUnplayed on to the next one; the
    // size test bounds the loop in any case.
    for (uint32_t next = SongScroll::FirstUnplayed(record); next < SongScroll::kCount && taken.size() < SongScroll::kCount;
         next = SongScroll::FirstUnplayed(record)) {
        taken.push_back(uint8_t(next));
        // The shift is done in 64 bits because scroll numbers can pass 31.
        record.uSongScrollsTurnedIn |= uint64_t(1) << next;
    }
    if (taken.empty()) return;
    PlayLooping("idle");
    m_emitter.Play(0, kSoundExchange);
    if (Player* player = m_env ? static_cast<tqEnv*>(m_env)->m_pPlayer[0] : nullptr) {
        // The whole batch is paid at once: three scrolls bring 1500 gold.
        player->AddMoney(kScrollPrice * uint32_t(taken.size()), true, false, false, false);
    }
    InventoryChangedFlag = true;
    // From several scrolls one is drawn at random; the "TitleExplain" cue later reads this number
    // to tell its story.
    m_explainedScroll = taken.size() == 1 ? taken[0] : taken[qzRandomInt() % taken.size()];
    ExplainSong(m_explainedScroll);
}

// Answers the trigger of the line that has just ended. The cues that open a menu set m_hold, which
// keeps the talk alive until Update finds the menu closed; a trigger that matches no case is
// ignored.
void BardNPC::OnDialogueCue(const char* trigger) {
    auto is = [trigger](const char* name) { return std::strcmp(trigger, name) == 0; };
    const SaveSlotRecord& record = Record();
    if (is(kLevelSelectTrigger)) {
        PlayLooping("idle");
        OpenLevelSelect();
        m_talk.m_hold = 1;
    } else if (is("Play")) {
        OpenSongList();
        m_talk.m_hold = 1;
    } else if (is("Check")) {
        const uint32_t collected = SongScroll::CountCollected(record), played = SongScroll::CountPlayed(record);
        if (collected > played) {
            // With 9 collected and 8 played the singular line is used; with 10 and 8, the plural
            // one.
            StartLine(collected == played + 1 ? "NPC_bard_scrollNew_01" : "NPC_bard_scrollNewMulti_01", false);
            PlayLooping("celebrate");
        }
    } else if (is("Exchange")) {
        Exchange();
    } else if (is("TitleExplain")) {
        char key[64];
        if (FormatDescriptionKey(m_explainedScroll, key, sizeof key)) StartLine(key, false);
    } else if (is("PostExplain")) {
        // m_explained is set once the song list has asked for a story and is not cleared again.
        // From then on this cue holds the talk for the list instead of saying the closing line.
        if (m_explained) m_talk.m_hold = 1;
        else StartLine(kPostExplainKey, false);
    }
}

void BardNPC::CycleMusic() {
    // Moves on only when the current eight loops have run out. After "music4" the index wraps to
    // "music1", and a sequence that is not one of the four is left as it is.
    if (!m_sprite || m_sprite->GetLoopsLeft() != 0) return;
    for (int i = 0; i < 4; ++i) {
        if (Playing(kMusicSequences[i])) {
            m_sprite->Play(kMusicSequences[(i + 1) % 4], kMusicLoops, 1.0f, true);
            return;
        }
    }
}

void BardNPC::Update(float dt) {
    if (IsDead() || !m_sprite) {
        NPC::Update(dt);
        return;
    }
    DialogueManager& dialogue = DialogueManager::Get();
    // An announcement the session holds for him, said as soon as no dialogue runs.
    SessionManager* session = SessionManager::GetIfExists();
    if (session && session->m_bardAnnouncement == 1 && (!dialogue.IsInitialised() || dialogue.IsFinished())) {
        m_talk.m_startNow = 1;
        m_talk.Update(0.0f);
        StartNPCDialogue(&m_talk, "NPC_bard_kingAvailable", true);
        session->m_bardAnnouncement = 0;
    }
    if (m_talk.m_talking) {
        if (dialogue.IsInitialised() && dialogue.IsFinished() && dialogue.GetTrigger()) {
            // The text is copied before the trigger is cleared, so the handler does not depend on
            // the manager's pointer. Clearing it first also keeps a trigger set by a line the
            // handler starts from being wiped.
            const std::string trigger = dialogue.GetTrigger();
            dialogue.ClearTrigger();
            OnDialogueCue(trigger.c_str());
        }
        // The menus are components of his, updated with him; a closed one lets the talk go on.
        if (m_songMenu && m_songMenu->GetState() == SongMenu::kState_Closed) m_talk.m_hold = 0;
        if (m_board && m_board->GetState() == CardboardMenu::kState_Closed) m_talk.m_hold = 0;
    }
    // What the song list asks of him, talking or not: a song's story, or the song chosen.
    if (m_songMenu) {
        if (m_songMenu->m_describeNumber >= 0 && m_songMenu->GetState() == SongMenu::kState_Describing) {
            char key[64];
            if (FormatDescriptionKey(m_songMenu->m_describeNumber, key, sizeof key)) StartLine(key, false);
            // Back to -1, so that one request from the list starts one story.
            m_songMenu->m_describeNumber = -1;
            m_explained = 1;
        } else if (m_songMenu->m_songChosen && !Playing("celebrate") && m_song != m_songMenu->GetChosenMusic()) {
            // Reached only when the choice differs from the current song, so picking the same one
            // does not restart it. During a celebration the choice waits for a later update.
            StartSong();
            m_song = m_songMenu->GetChosenMusic();
            m_performedSong = m_songMenu->m_chosenIndex;
            SongMark() = float(m_song);
        }
    }
    if (m_song != 0) m_notes.Step(static_cast<tqEnv*>(m_env), m_sprite, GetPosition(), IsFacingLeft(), 0, dt);
    CycleMusic();
    NPC::Update(dt);
}
