#pragma once
// The developer's proof-reading screen (state 224): one row of one of four string tables at a time in the
// current language, stepped with up and down, switched with "fly" and "select", rows of the dialogue table
// played in the dialogue box, a reload of the screen and a "jump" console command.
#include <cstdint>

#include "qzConsole.h"
#include "qzEnv.h"
#include "qzLocalizedStringTable.h"

class qzController;
class qzTextComponent;
class TextViewEnv;

// "jump" bound to one viewer; the viewer removes it when it goes, so it never outlives its target.
class TextViewJumpCommand : public qzConsoleCommand {
public:
    explicit TextViewJumpCommand(TextViewEnv* viewer);
    void Execute(const qzConsoleArgs& args) override;

private:
    TextViewEnv* m_viewer;
};

class TextViewEnv : public qzEnv {
public:
    static constexpr int32_t kFileCount = 4;
    static constexpr const char* kFiles[kFileCount] = {"dialogue/dialogue.stb", "dialogue/speakers.stb",
                                                       "menus/menus.stb", "menus/credits.stb"};
    static constexpr const char* kJumpCommand = "jump";
    static constexpr const char* kHelpFont = "fonts/04b_03_10.fnt";
    static constexpr const char* kLineFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kEmpty = "-empty-";
    static constexpr float kRepeatFirst = 0.4f;   // seconds
    static constexpr float kRepeatNext = 0.033f;  // seconds
    static constexpr int32_t kReloadType = 2;
    static constexpr float kReloadDuration = 0.1f;  // seconds, both transitions

    TextViewEnv();
    ~TextViewEnv() override;
    void Update(float dt) override;

    void Refresh();
    void StepLine(int32_t delta);
    void OnJumpCommand(const qzConsoleArgs& args);

    static int32_t GetFileIndex() { return s_fileIndex; }
    static void SetFileIndex(int32_t index) { s_fileIndex = index; }
    static int32_t GetLineIndex(int32_t file) { return s_lineIndex[file]; }
    // The next viewer starts every file at line 0, as the first one of the process does.
    static void ForgetLines() { s_linesSet = false; }
    const qzTextComponent* GetLineText() const { return m_lineText; }
    const qzTextComponent* GetInfoText() const { return m_infoText; }
    const qzLocalizedStringTable& GetTable(int32_t file) const { return m_tables[file]; }

private:
    void RegisterCommands();
    void CreateLineText();
    // The shown table's row count, 0 when it is not bound.
    int32_t RowCount() const;
    void NextLanguage();
    void StepWithRepeat(qzController* pad, const char* action, int32_t delta, float dt, bool* stepped);

    qzTextComponent* m_infoText = nullptr;
    qzTextComponent* m_helpText = nullptr;
    qzTextComponent* m_lineText = nullptr;
    qzLocalizedStringTable m_tables[kFileCount];
    float m_repeat = 0.0f;  // seconds, shared by up and down
    TextViewJumpCommand* m_jump = nullptr;
    int32_t m_keyF3 = -1, m_keyF4 = -1;

    static int32_t s_fileIndex;
    static int32_t s_lineIndex[kFileCount];
    static bool s_linesSet;
};
