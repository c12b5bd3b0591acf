#pragma once
// The dialogue manager of a test: the demo's dialogue and speaker tables and portraits in the test's folder, with
// one page by the demo's speaker for each row given; a row may carry a trigger cue, which the manager reports
// through DialogueManager::HasTrigger while its page shows.
#include <optional>
#include <string>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzDemoDialogue.h"
#include "fixture/qzStringTableWriter.h"
#include "media/DialogueManager.h"
#include "support/qzTempFolder.h"

struct TestDialogueRow {
    TestDialogueRow(const std::string& k) : key(k) {}  // NOLINT: a row is usually just its key
    TestDialogueRow(const std::string& k, const std::string& cue) : key(k), trigger(cue) {}
    TestDialogueRow(const char* k) : key(k) {}  // NOLINT
    std::string key;
    std::string trigger;  // empty: none
};

// Writes the tables and initialises the manager; the caller closes it (DialogueManager::Close) when done.
inline void LoadTestDialogue(const qzTempFolder& folder, const std::vector<TestDialogueRow>& rows) {
    fixture::StringTableRecipe dialogue = fixture::DemoDialogueRecipe();
    for (const TestDialogueRow& row : rows) {
        dialogue.rows.push_back(row.key);
        const std::optional<std::string> trigger =
            row.trigger.empty() ? std::nullopt : std::optional<std::string>(row.trigger);
        dialogue.cells.push_back({row.key, std::string("guide"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  trigger, std::string("...")});
    }
    folder.Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(dialogue));
    folder.Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
    folder.Write(fixture::kDemoPortraitBank, fixture::WriteAnb(fixture::DemoPortraitRecipe()));
    DialogueManager::Get().Init();
}

// The row of the page on show, or "" once the dialogue is over.
inline std::string ShowingDialogueRow() {
    const DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.IsFinished()) return "";
    const char* row = dialogue.GetString(dialogue.GetPage(dialogue.GetCurrentPage()).row);
    return row ? row : "";
}

// Reads the dialogue on show to its end at once.
inline void FinishTestDialogue() {
    DialogueManager::Get().SkipToEnd();
    DialogueManager::Get().Update(0.0f);
}
