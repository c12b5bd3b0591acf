#pragma once
// The rows of the options overlay: a translated label, an optional value text at its right and a value index
// that left, right and accept step through. Each row writes its setting the moment its value changes; the
// owner of the options overlay requests the saves.
#include <cstdint>

#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzSoundEmitter.h"

class OptionItem;
class OptionsMenu;
class SliderAction;
class qzAnimComponent;
class qzController;
class qzMenuManager;
class qzTextComponent;
class qzTransformComponent;

// Hands left, right and (unless cleared) accept to its row; every other input moves the selection.
class OptionAction : public qzMenuAction {
public:
    OptionAction(qzMenuManager* manager, int32_t key, OptionItem* row) : qzMenuAction(manager, key), m_pRow(row) {}
    void HandleInput(int32_t input, bool held) override;

    bool m_leftRightEnabled = true;
    bool m_passThrough = false;
    OptionItem* m_pRow;
    bool m_acceptToRow = true;
};

class OptionItem : public qzMenuItem {
public:
    enum ValueType : int32_t {
        kValue_None = 0,
        kValue_DisabledEnabled = 1,
        kValue_OnOff = 2,
        kValue_OffOn = 3,
        kValue_Monitor = 4,  // names shown as they are
        kValue_SubweaponInput = 5,
        kValue_Fullscreen = 6,
        kValue_Volumes = 8,  // no value text
        kValue_Vsync = 10,
        kValue_ConfirmCancel = 11,
        kValue_TypeCount = 12,
    };
    enum RepeatIndex : int32_t { kRepeat_Left = 0, kRepeat_Right = 1, kRepeat_Accept = 2, kRepeat_Count = 3 };
    static constexpr const char* kValueNames[kValue_TypeCount][4] = {
        {},
        {"option_disabled", "option_enabled"},
        {"option_on", "option_off"},
        {"option_off", "option_on"},
        {"1", "2", "3", "4"},
        {"controls_combo_up_B", "option_relicInput_button"},
        {"option_off", "option_borderless", "option_on"},
        {},
        {},
        {},
        {"video_vsync_legacy", "option_enabled", "option_disabled"},
        {"option_input_AB", "option_input_AB"},
    };
    static constexpr float kFirstRepeat = 0.3f;   // seconds a held input waits before its first repeat
    static constexpr float kNextRepeat = 0.125f;  // then between repeats
    static constexpr float kValueTextX = 17.2f;   // right of the row origin
    static constexpr int32_t kChangeSound = 82;
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr uint32_t kGrey = 0xFF606060u;
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr uint32_t kPass = 6;  // the screen-fixed menu layer

    OptionItem(qzMenuManager* menu, int32_t key, const char* labelKey, int32_t valueType, int32_t initialValue, float x,
               float y, float z);

    void Update(float dt) override;
    virtual void OnInput(int32_t input, bool held);
    virtual void Apply() {}
    void UpdateValueText();
    void PlayChangeSound();
    // True when the input acts this update: at once, after 0.3 s held, then every 0.125 s.
    bool FilterRepeat(int32_t index);

    int32_t GetValue() const { return m_value; }
    qzTextComponent* GetLabel() const { return m_pLabel; }
    qzTextComponent* GetValueText() const { return m_pValueText; }
    OptionAction* GetAction() const { return m_pAction; }
    // Places the value text by its row group and the platform language (right-aligned where the table says),
    // leftShift units further left.
    void PlaceValueText(int32_t group, float leftShift = 0.0f);

    float m_dt = 0.0f;
    float m_repeatTime[kRepeat_Count] = {};
    bool m_repeatFirst[kRepeat_Count] = {true, true, true};
    bool m_pressed[kRepeat_Count] = {};
    int32_t m_minValue = 0;
    qzTransformComponent* m_pTransform = nullptr;
    qzTextComponent* m_pLabel = nullptr;
    qzTextComponent* m_pValueText = nullptr;
    qzMenuManager* m_pMenu;
    OptionAction* m_pAction = nullptr;
    int32_t m_value;
    int32_t m_maxNameIndex = 1;
    int32_t m_valueType;
    qzSoundEmitter m_soundEmitter;
    int32_t m_maxValue = 1;
};

// The value text's x by row group and platform language (0 keeps 17.2).
float OptionValueTextX(int32_t group, uint32_t language, bool* rightAligned);

class ShowAchievementsOption : public OptionItem {
public:
    ShowAchievementsOption(qzMenuManager* menu, float x, float y, float z);
    void Apply() override;
};

class PauseOnLostFocusOption : public OptionItem {
public:
    PauseOnLostFocusOption(qzMenuManager* menu, float x, float y, float z);
    void Apply() override;
};

class ScreenEffectOption : public OptionItem {
public:
    ScreenEffectOption(qzMenuManager* menu, float x, float y, float z);
    void Apply() override;
};

class SubweaponQuickSelectOption : public OptionItem {
public:
    SubweaponQuickSelectOption(qzMenuManager* menu, float x, float y, float z);
    void Apply() override;
};

class ControllerInputOption : public OptionItem {
public:
    ControllerInputOption(qzMenuManager* menu, float x, float y, float z);
    void Apply() override;
};

class ConfirmCancelOption : public OptionItem {
public:
    ConfirmCancelOption(qzMenuManager* menu, float x, float y, float z);
    void Apply() override;
};

class SubweaponInputOption : public OptionItem {
public:
    // The campaign's map marker and colour come from the hero table.
    SubweaponInputOption(qzMenuManager* menu, int32_t key, int32_t campaign, float x, float y, float z);
    void Apply() override;

    int32_t m_campaign;
    qzAnimComponent* m_pMarker = nullptr;
};

class BorderOption : public OptionItem {
public:
    BorderOption(qzMenuManager* menu, float x, float y, float z);
    void Update(float dt) override;
};

class FullscreenOption : public OptionItem {
public:
    FullscreenOption(qzMenuManager* menu, float x, float y, float z);
    void Update(float dt) override;
    void OnInput(int32_t input, bool held) override;
};

class MonitorOption : public OptionItem {
public:
    MonitorOption(qzMenuManager* menu, float x, float y, float z);
    void Update(float dt) override;
    void OnInput(int32_t input, bool held) override;
};

class VsyncOption : public OptionItem {
public:
    static constexpr int32_t kLegacyPrompt = 34;

    VsyncOption(qzMenuManager* menu, OptionsMenu* options, int32_t channel, float x, float y, float z);
    void Update(float dt) override;
    void Apply() override;
    // 0 with variable vsync, 1 with vsync on, 2 with vsync off.
    static int32_t ReadMode();

    OptionsMenu* m_pOptions;
    int32_t m_channel;
};

class LanguageOption : public OptionItem {
public:
    LanguageOption(qzMenuManager* menu, int32_t key, const char* label, uint32_t language, float x, float y, float z);
    void OnInput(int32_t input, bool held) override;
    void Apply() override;
    void Update(float dt) override;

    uint32_t m_language;
};

class ResolutionOption : public OptionItem {
public:
    enum Mode : int32_t { kMode_Windowed = 0, kMode_Fullscreen = 1, kMode_Native = 2 };

    // currentSize: the display line that shows the window's present size (never selectable).
    ResolutionOption(qzMenuManager* menu, int32_t key, int32_t width, int32_t height, float x, float y, float z,
                     bool currentSize = false);
    void OnInput(int32_t input, bool held) override;
    void Update(float dt) override;
    void ApplySize();

    int32_t m_width;
    int32_t m_height;
    int32_t m_mode;
    bool m_currentSize;
};

class DefaultVolumesOption : public OptionItem {
public:
    DefaultVolumesOption(qzMenuManager* menu, int32_t key, SliderAction* sound, SliderAction* music, float x, float y,
                         float z);
    void Apply() override;

    SliderAction* m_pSound;
    SliderAction* m_pMusic;
};
