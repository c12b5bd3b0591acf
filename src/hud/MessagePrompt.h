#pragma once
// The modal message box: a row of the message table gives its title and description keys, its kind, its size
// in tiles and its depth. It opens a tiled frame, lays out its texts and buttons, waits for its kind's input,
// closes and reports that it has finished; the owner polls it, reads the answer and deletes it. The save and
// load error messages retry the save or the load themselves.
#include <cstddef>
#include <cstdint>

#include "hud/InterfaceTables.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"

class ConfirmDialog;
class qzEntity;
class qzRenderPass;
class qzTextComponent;
class TiledRectAnim;

class MessagePrompt : public qzComponent {
public:
    enum State : int32_t {
        kState_Opening = 0,
        kState_Shown = 1,
        kState_SaveRetry = 2,
        kState_LoadRetry = 3,
        kState_Closing = 4,
        kState_Closed = 5,
    };
    enum Kind : int32_t {
        kKind_Timed = 0,
        kKind_Ok = 1,
        kKind_YesNo = 2,
        kKind_AnyKey = 3,
        kKind_NoInput = 4,
        kKind_TitleOnly = 5,
        kKind_Confirm = 6,
        kKind_SaveError = 7,
    };
    static constexpr float kOpenDelay = 0.1f;
    static constexpr float kRetryWait = 1.0f;  // a retry reports no sooner than this
    static constexpr int32_t kSoundScene = 0;
    static constexpr int32_t kUnlockSound = 291;
    static constexpr int32_t kCloseSound = 77;
    static constexpr int32_t kForcedLanguageMessage = 41;
    static constexpr uint32_t kForcedLanguage = 5;  // Japanese (kanji)
    static constexpr int kClosedTexts = 5;          // the texts Close hides

    // pass: where the frame, texts and buttons draw (null: the default interface pass).
    MessagePrompt(qzRenderPass* pass, float x, float y, float z, int32_t messageId);
    MessagePrompt(std::nullptr_t, float x, float y, float z, int32_t messageId);
    // An owner in place of the pass: the prompt draws in the default interface pass.
    MessagePrompt(qzEntity* owner, float x, float y, float z, int32_t messageId);
    ~MessagePrompt() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The frame exists and the prompt has closed.
    bool IsFinished() const;
    // Hides the texts.
    void Close();
    void SetShown(bool on);
    // Switches the description to another row's in place.
    void SetMessage(int32_t messageId);
    // Only the save notice (3) and the disabled-service notice (7) re-text themselves; any other logs.
    void ReloadLanguage();
    // The message of a save or load status: 6 -> 38, 7 -> 37, 8 -> 39, anything else 0.
    static int32_t MessageForKind(int32_t kind);
    // The row of a message id; ids outside the table read row 0.
    static const InterfaceTables::MessageRow& GetRow(int32_t messageId);
    // The close timer a message starts with.
    static float InitialCloseTimer(int32_t messageId);
    void Build();
    void Layout();

    int32_t GetMessageId() const { return m_messageId; }
    TiledRectAnim* GetFrame() const { return m_frame; }
    qzTextComponent* GetTitle() const { return m_title; }
    qzTextComponent* GetDescription() const { return m_description; }
    ConfirmDialog* GetYesButton() const { return m_yesButton; }
    ConfirmDialog* GetNoButton() const { return m_noButton; }
    qzTextComponent* GetButtonLine(int i) const { return m_buttonLines[i]; }

    int32_t m_state = kState_Opening;
    float m_openDelay = kOpenDelay;
    float m_closeTimer = 0.0f;
    bool m_waitForTransition = false;
    bool m_shown = true;
    bool m_accepted = false;
    int32_t m_playerIndex = 0;
    float m_retryTimer = 0.0f;
    int32_t m_saveStatus = -1;
    int32_t m_loadStatus = 0;
    qzSoundEmitter m_emitter;

private:
    void Init(qzRenderPass* pass, float x, float y, float z, int32_t messageId);
    void BeginClose();
    void UpdateShown(float dt);
    void UpdateSaveError();
    void ShowError(int32_t status);
    qzTextComponent* AddText(const char* text, uint32_t alignment, float x, float y, float z, float boxWidth,
                             uint32_t colour = 0xFFFFFFFFu);
    void SetButtonLinesVisible(bool on);

    qzRenderPass* m_pass = nullptr;
    float m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;
    int32_t m_messageId = 0;
    qzLocalizedStringTable m_strings;
    qzObject m_children;
    TiledRectAnim* m_frame = nullptr;
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_description = nullptr;
    ConfirmDialog* m_yesButton = nullptr;
    ConfirmDialog* m_noButton = nullptr;
    qzTextComponent* m_buttonLines[2] = {};
    qzTextComponent* m_texts[kClosedTexts] = {};
    int m_textCount = 0;
    bool m_laidOut = false;
    uint32_t m_savedLanguage = 0;
    bool m_forcedLanguage = false;
};
