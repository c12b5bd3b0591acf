/*
 * Shows one row of a string table with its language, file, row number and key, and moves between
 * rows, files and languages from controller and console input. Each step, jump and switch ends in
 * Refresh, which reads the row at s_fileIndex and s_lineIndex again and, for file 0, starts its
 * dialogue. Those indices are static, so a reload of the screen comes back to the same row, while
 * the tables, texts and console command are made anew by each viewer. Update runs the dialogue
 * first, then the input, then the base class.
 */
#include "frontend/TextViewEnv.h"

#include <cstdio>
#include <cstdlib>

#include "media/DialogueManager.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzAssert.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

int32_t TextViewEnv::s_fileIndex = 0;
int32_t TextViewEnv::s_lineIndex[kFileCount] = {};
bool TextViewEnv::s_linesSet = false;

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kHelpFlags = 97, kInfoFlags = 98, kLineFlags = 12;
constexpr float kSideBoxWidth = 18.0f, kLineBoxWidth = 32.0f;
constexpr float kLineSpacing = 0.2f;
constexpr float kCornerX = 20.0f, kCornerY = -12.0f;
constexpr int32_t kTextSize = 1024;
constexpr const char* kHelp =
    "Up/Down to switch text\nF7 to switch file\nSelect to Switch Language\nF3 Rebuilds\nF4 Reloads";
constexpr const char* kInfoFormat = "Language: %s\nFile: %s\nLine: %i - %s";

void ClearTextViewToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(kBlack);
    clear->m_clearColourFlag = 1;
}

// The component comes back unattached; the caller still has to add it to the environment.
qzTextComponent* NewText(const char* font, const char* text, uint32_t flags, float boxWidth, const qzVec3& at,
                         bool upperCase) {
    qzTextComponent* component = new qzTextComponent();
    component->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), font, text, kWhite, flags,
                     qzVec3(1.0f, 1.0f, 1.0f), 0, 0, upperCase, false, qzTextBox{1, boxWidth, 0.0f, 0.0f});
    component->m_position = at;
    return component;
}

qzController* PrimaryController() {
    if (!qzInput::Exists()) return nullptr;
    const int32_t channel = qzInput::Get()->GetPlayerChannel(0);
    return channel >= 0 ? qzInput::Get()->GetController(uint32_t(channel)) : nullptr;
}

bool Pressed(qzController* pad, const char* action) { return pad && pad->GetActionValueByName(action) != 0.0f; }

// Works from the action's down time, where Pressed uses its value; an action the pad does not know
// has a negative index and counts as not held.
bool Held(qzController* pad, const char* action) {
    if (!pad) return false;
    const int32_t index = pad->GetActionIndex(action);
    return index >= 0 && pad->GetActionDownTime(index) != 0.0f;
}

bool KeyPressed(int32_t key) {
    return key >= 0 && qzKeyboard::Exists() && qzKeyboard::Get()->m_pressed[key] != 0.0f;
}
}  // namespace

TextViewJumpCommand::TextViewJumpCommand(TextViewEnv* viewer)
    : qzConsoleCommand(TextViewEnv::kJumpCommand, nullptr, nullptr), m_viewer(viewer) {}

void TextViewJumpCommand::Execute(const qzConsoleArgs& args) { m_viewer->OnJumpCommand(args); }

TextViewEnv::TextViewEnv() {
    ClearTextViewToBlack();
    CreateLineText();
    m_helpText = NewText(kHelpFont, kHelp, kHelpFlags, kSideBoxWidth, qzVec3(-kCornerX, kCornerY, 0.0f), false);
    AddComponent(m_helpText, true);
    // The raw format is a placeholder that Refresh overwrites before the constructor ends.
    m_infoText = NewText(kHelpFont, kInfoFormat, kInfoFlags, kSideBoxWidth, qzVec3(kCornerX, kCornerY, 0.0f), false);
    AddComponent(m_infoText, true);
    // The array starts out zeroed, so this loop matters after ForgetLines, when a new viewer must
    // drop the rows of the last one.
    if (!s_linesSet) {
        for (int32_t& line : s_lineIndex) line = 0;
        s_linesSet = true;
    }
    for (int32_t f = 0; f < kFileCount; ++f) {
        // A missing table stays unbound and reads as empty rather than stopping the tool.
        if (!qzFileReader::IsInData(kFiles[f])) continue;
        m_tables[f].Bind(kFiles[f]);
        m_tables[f].GetTable()->SetStrict(false);
    }
    // Without both files the manager is not initialised here; Refresh asks IsInitialised before it
    // starts a line, so the texts can still be read.
    if (qzFileReader::IsInData(DialogueManager::kDialoguePath) && qzFileReader::IsInData(DialogueManager::kSpeakersPath)) {
        DialogueManager::Get().Init();
    }
    m_keyF3 = qzKeyboard::FindKey(SDLK_F3);
    m_keyF4 = qzKeyboard::FindKey(SDLK_F4);
    // Refresh writes to the line and info texts and reads the tables, so it has to follow their
    // creation and binding.
    Refresh();
    RegisterCommands();
}

TextViewEnv::~TextViewEnv() {
    qzConsole::RemoveCommand(m_jump);
    DialogueManager& dialogue = DialogueManager::Get();
    // The manager is shared and not owned by the viewer, so a line started by Refresh is ended
    // here; the update with no time passing comes after the clearing.
    dialogue.StopVoice();
    dialogue.ClearLines();
    dialogue.ClearTrigger();
    dialogue.Update(0.0f);
    ClearTextViewToBlack();
}

void TextViewEnv::CreateLineText() {
    m_lineText = NewText(kLineFont, "-", kLineFlags, kLineBoxWidth, qzVec3(0.0f, 0.0f, 0.0f), true);
    m_lineText->m_renderObject.m_extraSpacing = kLineSpacing;
    AddComponent(m_lineText, true);
}

void TextViewEnv::RegisterCommands() {
    m_jump = new TextViewJumpCommand(this);
    qzConsole::RegisterCommand(m_jump);
}

int32_t TextViewEnv::RowCount() const {
    const qzLocalizedStringTable& table = m_tables[s_fileIndex];
    return table.IsBound() ? int32_t(table.GetTable()->GetRowCount()) : 0;
}

void TextViewEnv::Refresh() {
    // The dialogue of the row shown before is ended first, as the new row may start its own.
    DialogueManager::Get().SkipToEnd();
    const int32_t line = s_lineIndex[s_fileIndex];
    const qzLocalizedStringTable& table = m_tables[s_fileIndex];
    const char* text = nullptr;
    const char* key = " ";
    if (table.IsBound()) {
        text = table.GetTable()->Get(line, table.GetColumn());
        const char* first = table.GetTable()->Get(line, 0);
        if (first) key = first;
    }
    m_lineText->SetText(text ? text : kEmpty);
    char info[kTextSize];
    snprintf(info, sizeof(info), kInfoFormat, qzPlatform::GetLanguageName(qzPlatform::Get().GetLanguage()),
             kFiles[s_fileIndex], line, key);
    m_infoText->SetText(info);
    // An unbound table leaves text null, so its placeholder key never starts a dialogue.
    if (s_fileIndex == 0 && text && qzStringTableFormat::GetErrorKind(key) == 0 && DialogueManager::Get().IsInitialised()) {
        DialogueManager::Get().Start(key, false);
    }
}

void TextViewEnv::StepLine(int32_t delta) {
    const int32_t count = RowCount();
    int32_t line = s_lineIndex[s_fileIndex] + delta;
    // At most one row count is added or taken off, which is enough for steps of one: with 10 rows,
    // row 0 stepped by -1 gives 9, and row 9 stepped by 1 gives 0.
    if (line < 0) line += count;
    else if (line >= count) line -= count;
    s_lineIndex[s_fileIndex] = line;
    Refresh();
}

void TextViewEnv::OnJumpCommand(const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    const int32_t number = atoi(args.argv[1]);
    // atoi gives 0 for a word, so 0 means the argument is looked up as a key; a typed 0 takes that
    // way too.
    if (number != 0) {
        s_lineIndex[s_fileIndex] = number;
    } else {
        const qzLocalizedStringTable& table = m_tables[s_fileIndex];
        const qzStringTable* strings = table.GetTable();
        s_lineIndex[s_fileIndex] =
            table.IsBound() ? strings->FindIndex(args.argv[1], strings->GetRowBuckets(), strings->GetRowBucketCount())
                            : 0;
    }
    // A step of 0 still runs the wrap and the refresh: with 10 rows, a jump to -1 shows row 9.
    StepLine(0);
}

// A press steps at once and waits kRepeatFirst; after that a held action steps each time m_repeat
// runs out. At 60 updates a second, 0.033 s lasts two updates, so about 30 rows pass per second.
void TextViewEnv::StepWithRepeat(qzController* pad, const char* action, int32_t delta, float dt, bool* stepped) {
    if (*stepped) return;
    if (Pressed(pad, action)) {
        StepLine(delta);
        m_repeat = kRepeatFirst;
        *stepped = true;
    } else if (Held(pad, action)) {
        m_repeat -= dt;
        if (m_repeat <= 0.0f) {
            StepLine(delta);
            m_repeat = kRepeatNext;
        }
        *stepped = true;
    }
}

void TextViewEnv::NextLanguage() {
    qzPlatform& platform = qzPlatform::Get();
    uint32_t language = platform.GetLanguage();
    // The last round comes back to the language it started from, so the language stays as it is
    // when no other one is offered.
    for (uint32_t i = 0; i < kLanguage_Count; ++i) {
        language = (language + 1) % kLanguage_Count;
        if (platform.IsLanguageOffered(language)) break;
    }
    platform.SetLanguage(language);
    DialogueManager::Get().Update(0.0f);
    // Refresh reads the text from each table's selected column, so the tables must pick the new
    // language before it runs.
    for (qzLocalizedStringTable& table : m_tables) table.SelectLanguage();
    Refresh();
}

void TextViewEnv::Update(float dt) {
    DialogueManager::Get().Update(dt);
    qzController* pad = PrimaryController();
    if ((Pressed(pad, "reloadEnv") || KeyPressed(m_keyF4)) && !qzWorldManager::IsStatePending()) {
        qzWorldManager::RequestState(kReloadType, qzWorldManager::s_currentState, kReloadType, kReloadDuration,
                                     kReloadDuration, 0.0f);
    }
    // No program is started from here: the rebuild is the development set-up's, run outside the game.
    if (KeyPressed(m_keyF3)) qzLog("Text viewer: asset rebuild requested; run the asset build outside the game\n");
    bool stepped = false;
    // Up is asked first and sets stepped even while it only waits for its repeat, so with both
    // held down neither steps nor touches the shared timer.
    StepWithRepeat(pad, "up", -1, dt, &stepped);
    StepWithRepeat(pad, "down", 1, dt, &stepped);
    if (Pressed(pad, "fly")) {
        s_fileIndex = (s_fileIndex + 1) % kFileCount;
        Refresh();
    }
    if (Pressed(pad, "select")) NextLanguage();
    qzEnv::Update(dt);
}
