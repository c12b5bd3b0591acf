#pragma once
// A blinking arrow that sits left of the selected item: the menu-cursor interface of the corner cursor with
// one sprite, fitted beside the target's collision box or text.
#include <cstdint>

#include "qzMenuManager.h"
#include "qzRenderComponent.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzRenderPass;
class qzTextComponent;

class ArrowIndicator : public qzRenderComponent, public qzMenuListener {
public:
    static constexpr int32_t kSoundScene = 0;
    static constexpr int32_t kBlinkPeriod = 80;  // frames: 40 shown, 40 hidden

    explicit ArrowIndicator(qzRenderPass* pass = nullptr);
    ~ArrowIndicator() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void SetVisible(bool on) { m_shown = on; }
    // Unless silent, plays the move sound (an id of 0 or more); restarts the blink; with auto-fit, fits.
    void SetTarget(qzObject* target, bool silent);
    void OnShow(bool visible) override { SetVisible(visible); }
    void OnSelect(qzMenuItem* item, bool instant) override { SetTarget(item, instant); }
    void OnAccept(qzMenuItem*) override {}
    void OnBack(qzMenuItem*) override {}
    void OnRemove(qzMenuItem* item) override { LetGoOf(item); }
    void FitToTarget(qzObject* target);
    void MeasureText(const qzTextComponent* text);

    qzAnimComponent* GetSprite() const { return m_sprite; }

    qzSoundEmitter m_emitter;
    bool m_addTextPosition = false;
    bool m_shown = true;
    float m_blinkTime = 0.0f;
    qzVec3 m_halfExtents{1.0f, 1.0f, 1.0f};
    bool m_blinkRunning = true;
    bool m_autoFit = true;
    int32_t m_moveSound = -1;

private:
    qzAnimComponent* m_sprite;
};
