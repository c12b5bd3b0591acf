/*
 * Shows the high score table of one stage and, if the last run earned a place, first lets the
 * player enter three initials. The constructor picks the starting state by asking the
 * SessionManager about the pending run. Engraving inserts that run and requests the table, which
 * reads the rows back, looks for the new entry to make it blink and then clears the pending run,
 * so insertion has to come before the table is entered. The table leaves the screen on a button or
 * after a timeout.
 */
#include "frontend/HallOfHonorEnv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "hud/InterfaceTables.h"
#include "media/AssetManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
constexpr uint32_t kLeftAligned = 1, kCentred = 4;
constexpr int32_t kHallOfHonorEnvOutType = 5, kHallOfHonorEnvInType = 6;

SessionManager* Session() { return SessionManager::GetIfExists(); }
uint32_t PendingScore() { return Session() ? Session()->m_highScoreRunScore : 0; }
float PendingTime() { return Session() ? float(Session()->m_highScoreRunTime) : 0.0f; }
// Without a session this is one past the last table, so the range test in EnterTable rejects it
// before it can index anything.
uint32_t StageIndex() { return Session() ? Session()->m_highScoreTable : SessionManager::kHighScoreTables; }

uint32_t HeroColumn() {
    const uint32_t hero = SaveManager::Get()->GetActiveRecord().uPlayerType;
    // Types 1 to 3 are used as the column directly; any other value reads column 0.
    return hero >= 1 && hero <= 3 ? hero : 0;
}

void ClearHallToBlack() {
    if (qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear)) {
        clear->SetClearColour(kBlack);
        clear->m_clearColourFlag = 1;
    }
}

qzAnimComponent* NewSprite(qzRenderPass* pass, const char* bank, const char* sequence, const qzVec3& at) {
    auto* sprite = new qzAnimComponent(pass);
    // A missing bank leaves the sprite without its animation data but still returns an object. The
    // caller has to hand it to AddComponent.
    if (qzFileReader::IsInData(bank)) sprite->SetAnb(bank);
    sprite->Play(sequence, -1, 1.0f);
    sprite->m_position = at;
    sprite->SetVisible(true);
    return sprite;
}
}  // namespace

void HallOfHonorEnv::FormatTime(float seconds, char* out, uint32_t size) {
    // Written as a negated test so that NaN becomes 0 along with negative times; a plain "less
    // than" would let NaN through to the integer casts.
    if (!(seconds > 0.0f)) seconds = 0.0f;
    const int32_t hours = int32_t(seconds / 3600.0f);
    int32_t minutes = int32_t(std::fmod(seconds / 60.0f, 60.0f));
    int32_t secs = int32_t(std::fmod(seconds, 60.0f));
    // From two hours on the clock stays at 99:99. Below that the parts are cut, not rounded: 125.5
    // seconds gives minutes 2 and seconds 5, shown as 02:05.
    if (hours >= 2) minutes = secs = 99;
    std::snprintf(out, size, "%02i:%02i", minutes, secs);
}

HallOfHonorEnv::HallOfHonorEnv() : m_stateMachine(this) {
    if (AssetManager* assets = AssetManager::GetIfExists(); assets && qzFileReader::IsInData(kPak)) {
        assets->LoadPak(kPak, AssetManager::kPakGroup_Stage);
    }
    AddComponent(&m_stateMachine, false);
    const SessionManager* session = Session();
    // Without a session there is nothing to engrave and the screen starts with the table.
    const bool beaten = session && session->IsHighScore(StageIndex(), PendingScore(), PendingTime());
    m_stateMachine.RequestState(beaten ? kState_Engrave : kState_Table);
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    ClearHallToBlack();
    m_background = NewSprite(qzRenderPass::Get(qzMenuManager::kDefaultPass), kBank, "Default", qzVec3());
    AddComponent(m_background, true);
    m_title = NewText(Localized("demo_hallofhonor"), kHighlight, kCentred, 0.0f, 8.0f);
    qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene);
    // Music that is already running is left alone, so it does not start over when this screen
    // opens.
    if (music && !music->IsPlaying(kMusicEvent)) music->Play(kMusicEvent);
}

HallOfHonorEnv::~HallOfHonorEnv() {
    if (AssetManager* assets = AssetManager::GetIfExists()) assets->UnloadStageContent();
    if (qzSoundScene* music = qzSoundManager::Get().GetScene(kMusicScene)) music->StopAll(true);
    ClearHallToBlack();
    // A member, so it must leave the component list before it is destroyed; the base destructor
    // runs later.
    RemoveComponent(&m_stateMachine);
}

const char* HallOfHonorEnv::Localized(const char* key) const {
    return m_strings.GetOrBlank(key);
}

// Returns a component even when the font is missing, just without setup, so callers use the
// pointer unchecked. It is already added to the environment.
qzTextComponent* HallOfHonorEnv::NewText(const char* text, uint32_t colour, uint32_t alignment, float x, float y) {
    auto* component = new qzTextComponent();
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        component->Setup(qzRenderPass::Get(qzMenuManager::kDefaultPass), InterfaceTables::kMenuFont, text, colour,
                         alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
        component->SetVisible(true);
    }
    component->m_position = qzVec3(x, y, 0.0f);
    AddComponent(component, true);
    return component;
}

qzController* HallOfHonorEnv::Controller() const {
    qzInput* input = qzInput::GetIfExists();
    return input ? input->GetController(0) : nullptr;
}

bool HallOfHonorEnv::Pressed(const char* action) const {
    const qzController* pad = Controller();
    const int32_t index = pad ? pad->GetActionIndex(action) : -1;
    // The index is -1 without a controller too, so this one test also guards the use of pad. Held
    // below relies on the same trick, but asks for the down time instead of the action's value.
    return index >= 0 && pad->GetActionValue(index) != 0.0f;
}

bool HallOfHonorEnv::Held(const char* action) const {
    const qzController* pad = Controller();
    const int32_t index = pad ? pad->GetActionIndex(action) : -1;
    return index >= 0 && pad->GetActionDownTime(index) != 0.0f;
}

void HallOfHonorEnv::Update(float dt) {
    // Stored before the base update, because the state callbacks get no time step and the blinking
    // in UpdateTable needs one.
    m_lastDt = dt;
    if (Held("up")) m_upHeldTime += dt;
    if (Held("down")) m_downHeldTime += dt;
    qzEnv::Update(dt);
}

void HallOfHonorEnv::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_Engrave:
        m_title->SetText(Localized("demo_engrave"));
        m_initialsText = NewText(m_initials, kWhite, kLeftAligned, -1.0f, 0.0f);
        m_cursorText = NewText("_", kWhite, kLeftAligned, -1.0f, -0.2f);
        break;
    case kState_Table: EnterTable(); break;
    default: break;  // the machine's start, before the first request
    }
}

void HallOfHonorEnv::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
    case kState_Engrave: UpdateEngrave(); break;
    case kState_Table: UpdateTable(); break;
    default: break;
    }
}

void HallOfHonorEnv::StepLetter(int32_t step) {
    char& letter = m_initials[m_cursor];
    // Adding 26 keeps a step back from A positive: (0 - 1 + 26) % 26 is 25, which is Z, and Z plus
    // one wraps to A. In C++ the remainder keeps its sign, so a character far below A could still
    // give a negative index; that case becomes A.
    const int32_t index = (letter - 'A' + step + 26) % 26;
    letter = char('A' + (index < 0 ? 0 : index));
}

void HallOfHonorEnv::UpdateEngrave() {
    bool finished = false;
    if (Pressed("left")) {
        // Left and right wrap within 0 to 2. Only a button can take the cursor to 3, which means
        // all initials are confirmed.
        m_cursor = m_cursor == 0 ? 2 : uint8_t(m_cursor - 1);
    } else if (Pressed("right")) {
        m_cursor = m_cursor >= 2 ? 0 : uint8_t(m_cursor + 1);
    } else if (Pressed("buttonA") || Pressed("buttonB") || Pressed("buttonC")) {
        ++m_cursor;
        m_upHeldTime = 0.0f;
        finished = m_cursor >= 3;
    }
    m_cursorText->m_position = qzVec3(float(m_cursor) * 0.8f - 1.0f, -0.2f, 0.0f);
    // After the last confirmation the cursor is 3, and stepping a letter there would change the
    // byte behind the initials.
    if (m_cursor <= 2) {
        // A press steps at once. Holding steps again each time the held time passes kLetterRepeat,
        // since every step resets it.
        if (Pressed("up") || m_upHeldTime > kLetterRepeat) {
            StepLetter(-1);
            m_upHeldTime = 0.0f;
        } else if (Pressed("down") || m_downHeldTime > kLetterRepeat) {
            StepLetter(1);
            m_downHeldTime = 0.0f;
        }
    }
    m_initialsText->SetText(m_initials);
    const qzKeyboard* keyboard = qzKeyboard::Get();
    const bool enter = keyboard && keyboard->m_pressed[qzKeyboard::kKeyReturn] != 0.0f;
    // Return accepts the initials as they stand, wherever the cursor is.
    if (enter || finished) {
        if (SessionManager* session = Session()) {
            session->InsertHighScore(m_initials, StageIndex(), PendingScore(), PendingTime());
        }
        m_stateMachine.RequestState(kState_Table);
    }
}

void HallOfHonorEnv::EnterTable() {
    // Both texts are null when the screen went straight to the table.
    if (m_initialsText) m_initialsText->SetVisible(false);
    if (m_cursorText) m_cursorText->SetVisible(false);
    m_title->SetText(Localized("demo_hallofhonor"));
    const bool alchemist = SaveManager::Get()->GetActiveRecord().uPlayerType == 1;
    qzRenderPass* objects = qzRenderPass::Get(qzRenderPass::kPass_World);
    AddComponent(NewSprite(objects, alchemist ? "menus/pqMapMarker.anb" : "menus/tqMapMarker.anb", "idle",
                           qzVec3(-7.2f, 3.6f, 0.1f)), true);
    AddComponent(NewSprite(objects, "HUD/HUD.anb", "profileMoney", qzVec3(0.8f, 3.6f, 0.1f)), true);
    AddComponent(NewSprite(objects, "objects/timeClock.anb", "idle", qzVec3(6.4f, 3.4f, 0.1f)), true);

    const uint32_t stage = StageIndex();
    const uint32_t score = PendingScore();
    const float time = PendingTime();
    char text[128], clock[16];
    if (stage < SessionManager::kHighScoreTables && Session()) {
        NewText(Localized(kStageKeys[stage]), kHighlight, kCentred, 0.0f, 6.4f);
        for (int32_t rank = 0; rank < kRows; ++rank) {
            const SessionManager::HighScoreEntry entry = Session()->GetHighScoreEntry(stage, uint32_t(rank), HeroColumn());
            // One byte longer than the copied name and zeroed, so the string ends even if the
            // stored name fills its four bytes.
            char name[5] = {};
            std::memcpy(name, entry.m_name, 4);
            FormatTime(entry.m_seconds, clock, sizeof(clock));
            std::snprintf(text, sizeof(text), "%s ......  %5u   %s", name, entry.m_score, clock);
            const uint32_t colour = rank < 3 ? kMedalColours[rank] : kWhite;
            m_rowTexts[rank] = NewText(text, colour, kCentred, 0.0f, 3.2f - float(rank));
            // Finds the run just entered by score, time and initials together. The time is
            // compared exactly, so the stored entry must keep the same float that was inserted. If
            // several rows match, the last one blinks.
            if (entry.m_score == score && entry.m_seconds == time && std::strncmp(name, m_initials, 4) == 0) {
                m_blinkRow = m_rowTexts[rank];
            }
        }
    }
    // A run that is in no row gets its own line at the bottom, except when the player came from
    // the title screen.
    if (!m_blinkRow && qzWorldManager::s_previousState != GAMESTATE_MENU_TITLE) {
        FormatTime(time, clock, sizeof(clock));
        std::snprintf(text, sizeof(text), "%s %5u   %s", Localized("demo_yourscore"), score, clock);
        m_yourScore = NewText(text, kHighlight, kCentred, 0.0f, -8.0f);
    }
    if (SessionManager* session = Session()) {
        // Cleared last, after the rows have been compared with the copies taken above, so a later
        // visit does not meet the same run again.
        session->m_highScoreRunScore = 0;
        session->m_highScoreRunTime = 0.0;
    }
}

void HallOfHonorEnv::UpdateTable() {
    if (m_blinkRow) {
        m_blinkTimer -= m_lastDt;
        if (m_blinkTimer <= 0.0f) {
            m_blinkIndex += m_blinkStep;
            m_blinkTimer = kBlinkStep;
            // The index runs from 0 to 4 and back. Overshooting is clamped and reverses the
            // direction, so the end colours last two steps: 3, 4, 4, 3.
            if (m_blinkIndex < 0) m_blinkIndex = 0, m_blinkStep = 1;
            if (m_blinkIndex > 4) m_blinkIndex = 4, m_blinkStep = -1;
        }
        m_blinkRow->SetColour(kBlinkColours[m_blinkIndex]);
    }
    const float time = m_stateMachine.GetStateTime();
    const bool button = Pressed("buttonA") || Pressed("buttonB") || Pressed("buttonC");
    // The delay keeps the press that confirmed the last initial from closing the table at once.
    // Both conditions can stay true for many updates, so the pending check prevents repeated
    // requests.
    if (((time > kInputDelay && button) || time > kTimeout) && !qzWorldManager::IsStatePending()) {
        const int32_t next = qzWorldManager::s_previousState == GAMESTATE_MENU_TITLE ? GAMESTATE_MENU_SPLASH
                                                                                       : GAMESTATE_MENU_DEMOEND;
        qzWorldManager::RequestState(kHallOfHonorEnvOutType, next, kHallOfHonorEnvInType, -1.0f, -1.0f, 0.0f);
    }
}
