#pragma once
// The panel on which a player rebinds the eleven game actions for the keyboard or a pad: a bind-all run prompts
// every row in turn, or the player picks single rows. A row takes a primary code and, within 0.4 s of it, an
// alternate; refused codes (system keys, codes an earlier row or another action holds) play the refusal sound and
// make the clashing rows flash. The first player's bindings also go to the saved input block.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"

class CornerCursor;
class InputIcon;
class PlayerLabel;
class RelicIsAttackPanel;
class TiledRectAnim;
class qzAnimComponent;
class qzController;
class qzMenuManager;
class qzTextComponent;

class BindControlsPrompt : public qzComponent {
public:
    static constexpr int32_t kBindActionCount = 11;
    enum State : int32_t { kState_Idle = 0, kState_BindAll = 1, kState_SingleRow = 2, kState_Choosing = 3 };
    // Free bindings a displaced primary binding moves to, in the order they are tried.
    static constexpr uint32_t kFreePadButtons[8] = {4, 7, 6, 5, 8, 11, 9, 12};
    static constexpr uint32_t kFreeKeys[11] = {68, 64, 52, 58, 59, 55, 54, 51, 45, 57, 56};  // Y U I O P L K H B N M
    static constexpr float kAlternateWindow = 0.4f, kFlashTime = 0.4f;  // seconds
    static constexpr int32_t kMoveSound = 72, kCancelSound = 77, kConfirmSound = 78, kRefusedSound = 83,
                             kTakenSound = 84, kDoneSound = 85;
    static constexpr uint32_t kHighlight = 0xFFFCC038u;
    static constexpr const char* kBank = "menus/bindingScreen.anb";
    static constexpr const char* kStringKeys[6] = {"controls_press_key",    "controls_press_button", "bind_num_quickSubweapon",
                                                   "bind_cancel_backspace", "confirm_button_a",      "bind_confirm_b"};
    static constexpr const char* kPictureSequences[12] = {"blank", "up", "down", "left", "right", "a",
                                                          "b",     "c",  "l",    "r",    "select", "start"};

    struct Row {
        const char* labelKey;
        const char* pictureSequence;
        const char* overlaySequence;  // null: none
        const char* action;
        uint32_t id;  // index into the saved binding arrays
        bool hasAlternate, mayShare, hasOverlay;
    };
    static constexpr Row kRows[kBindActionCount] = {
        {"controls_dir_up", "up", nullptr, "up", 0, true, false, false},
        {"controls_dir_down", "down", nullptr, "down", 1, true, false, false},
        {"controls_dir_left", "left", nullptr, "left", 2, true, false, false},
        {"controls_dir_right", "right", nullptr, "right", 3, true, false, false},
        {"controls_button_jump", "a", nullptr, "buttonA", 4, true, true, false},
        {"controls_button_attack", "b", nullptr, "buttonB", 5, true, true, false},
        {"controls_button_subweapon", "blank", "c", "buttonC", 6, true, true, true},
        {"controls_button_subweapon_l", "blank", "l", "buttonL", 9, true, true, true},  // rows 7 and 8 carry ids 9, 10
        {"controls_button_subweapon_r", "blank", "r", "buttonR", 10, true, true, true},
        {"controls_button_inventory", "select", nullptr, "select", 7, true, true, false},
        {"controls_button_pause", "start", nullptr, "start", 8, true, true, false},
    };

    // menu may be null: player 0, no string table.
    explicit BindControlsPrompt(qzMenuManager* menu);
    ~BindControlsPrompt() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    void SetKeyboardMode();
    void SetPadMode();
    void SetState(int32_t state);
    bool IsFinished() const { return m_closed != 0; }
    // Rows 7 and 8 (the shoulder relics) exist only with quick select on.
    static bool IsRowActive(int32_t row);

    // The default bindings into the input block and every controller; the input save is requested.
    static void ResetToDefaults();
    // Moves the other actions' bindings off the buttons (or keys) that actionId uses on the controller and
    // in the saved input block: a clashing alternate becomes unbound, a clashing primary takes the first free
    // binding (none free: it stays).
    static void ResolveConflicts(bool keyboard, qzController* controller, uint32_t actionId);

    int32_t GetState() const { return m_state; }
    int32_t GetRow() const { return m_row; }
    int32_t GetSlot() const { return m_slot; }
    float GetFlashTimer(int32_t row) const { return m_flashTimers[row]; }
    InputIcon* GetIcon(int32_t row, int32_t slot) const { return m_icons[row][slot]; }
    qzTextComponent* GetLabel(int32_t row) const { return m_labels[row]; }
    uint32_t GetNewBinding(int32_t row, int32_t slot) const { return m_newBindings[row][slot]; }
    qzAnimComponent* GetOverlay(int32_t row) const { return m_overlays[row]; }
    CornerCursor* GetCursor() const { return m_cursor; }
    RelicIsAttackPanel* GetRelicPanel() const { return m_relicPanel; }
    PlayerLabel* GetPlayerLabel() const { return m_playerLabel; }

    uint8_t m_closed = 0;
    uint8_t m_keyboardMode = 0;
    uint8_t m_applyToSave = 1;

private:
    void Build();
    qzTextComponent* NewText(const char* text, uint32_t colour, float x, float y, float z);
    const char* Localized(const char* key) const;
    qzController* Controller() const;
    uint32_t Unbound() const;
    void ApplyMode();
    void RefreshIcons();
    void ShowIcon(int32_t row, int32_t slot, int32_t code);
    void StartRowPrompt(int32_t row);
    void UpdateFlashes(float dt);
    void UpdateChoosing();
    void UpdatePrompting(float dt, bool cancel);
    // The code pressed this frame that may be taken; -1 for none or a refused one.
    int32_t PollBinding(bool single, bool mayShare);
    bool IsRefusedCode(int32_t code) const;
    void FinishRun();
    void Close();
    void CopyControllerToSave();
    void WriteBinding(int32_t row, int32_t slot, uint32_t code);
    void SetLabelWhite(int32_t row);
    void PlayPicture(const char* sequence);
    // A row's overlay plays while the row is selected or prompted and is held on its second frame otherwise.
    void PlayOverlay(int32_t row);
    void FreezeOverlay(int32_t row);
    // The relic note beside the attack and relic rows, while a hero still has its relic on a button of its own.
    void ShowRelicPanelFor(int32_t row);

    int32_t m_state = kState_Idle;
    qzMenuManager* m_owner;
    int32_t m_playerIndex = 0;
    TiledRectAnim* m_frame = nullptr;
    int32_t m_row = 0;
    int32_t m_slot = 0;
    float m_altTimer = 0.0f;
    qzAnimComponent* m_picture = nullptr;
    float m_flashTimers[kBindActionCount] = {};
    qzTextComponent* m_labels[kBindActionCount] = {};
    qzTextComponent* m_prompt = nullptr;
    qzTextComponent* m_hint = nullptr;
    qzAnimComponent* m_overlays[kBindActionCount] = {};
    CornerCursor* m_cursor = nullptr;
    RelicIsAttackPanel* m_relicPanel = nullptr;
    PlayerLabel* m_playerLabel = nullptr;  // two-player games only
    InputIcon* m_icons[kBindActionCount][2] = {};
    qzSoundEmitter m_emitter;
    uint32_t m_newBindings[kBindActionCount][2] = {};
    bool m_refresh = true;
    qzObject m_children;
};
