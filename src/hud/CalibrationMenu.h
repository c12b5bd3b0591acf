#pragma once
// The screen-scale (kind 0) and brightness (kind 1) panel: a test picture, a description and the confirm line.
// Scale: up and down step the render device's screen-size multiplier by 0.01 within 0.8 to 1.0. Brightness: left
// and right step the brightness by 0.1 within 0 to 1, back restores 0.5. Confirm closes the panel; its owner
// polls IsFinished and deletes it. Confirm writes the video settings.
#include <cstdint>

#include "qzObject.h"
#include "qzSoundEmitter.h"

class qzController;
class qzMenuManager;
class qzTextComponent;

class CalibrationMenu : public qzComponent {
public:
    enum Kind : int32_t { kKind_ScreenSize = 0, kKind_Brightness = 1 };
    static constexpr const char* kBank = "menus/calibration.anb";
    static constexpr float kScaleStep = 0.01f, kMinScale = 0.8f, kMaxScale = 1.0f;
    static constexpr float kBrightnessStep = 0.1f, kDefaultBrightness = 0.5f, kMaxBrightness = 1.0f;
    static constexpr int32_t kMoveSound = 82, kLimitSound = 253, kResetSound = 83, kConfirmSound = 78;
    static constexpr uint32_t kScaleSeenBit = 2;  // in uMessagePromptsViewed
    static constexpr const char* kStringKeys[4] = {"video_scale_desc", "video_bright_desc", "video_bright_default",
                                                   "video_bright_confirm"};
    static constexpr const char* kSequences[2] = {"Idle", "brightnessTiles"};

    // menu may be null: then player 0's controller is read.
    CalibrationMenu(qzMenuManager* menu, int32_t kind);
    ~CalibrationMenu() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }
    bool IsFinished() const { return m_closed != 0; }

    qzTextComponent* GetDescription() const { return m_description; }

    qzMenuManager* m_pMenu;
    uint8_t m_closed = 0;  // polled by the owner
    int32_t m_mode;
    qzSoundEmitter m_emitter;
    int32_t m_playerIndex = 0;

private:
    void Build();
    qzTextComponent* AddText(const char* key, uint32_t alignment, float boxWidth, float x, float y, float z);
    qzController* Controller() const;
    void UpdateScale(qzController* pad);
    void UpdateBrightness(qzController* pad);

    qzTextComponent* m_description = nullptr;
    qzObject m_children;
};
