#pragma once
// One pointer-driven button: a small text-background box with a label, which a press inside its rectangle
// activates. The message prompt places one (OK) or two (yes, no).
#include <cstdint>

#include "hud/PointerRegion.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"

class qzLocalizedStringTable;
class qzRenderPass;
class qzTextComponent;
class TiledRectAnim;

class ConfirmDialog : public qzComponent, public PointerListener {
public:
    static constexpr int32_t kPressSound = 78;
    static constexpr int32_t kSoundScene = 0;
    static constexpr float kPressTime = 1.0f / 15.0f;

    ConfirmDialog(qzRenderPass* pass, float x, float y, float z, qzLocalizedStringTable* strings, const char* labelKey);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // A press while shown and not yet pressed: the press sound, and the frame and label hide.
    void OnPress(int32_t id) override;
    void OnRelease(int32_t) override {}
    // Shows or hides the button; a hidden one ignores presses.
    void SetSelected(bool on);

    bool IsPressed() const { return m_pressed; }
    TiledRectAnim* GetFrame() const { return m_frame; }
    qzTextComponent* GetLabel() const { return m_label; }
    PointerRegion* GetRegion() const { return m_region; }

    qzSoundEmitter m_emitter;
    int32_t m_pressSound = kPressSound;
    bool m_shown = true;
    bool m_pressed = false;
    float m_pressTimer = 0.0f;

private:
    qzObject m_children;
    TiledRectAnim* m_frame;
    qzTextComponent* m_label = nullptr;
    PointerRegion* m_region;
};
