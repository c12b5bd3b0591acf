#pragma once
// A looping sprite (a selection frame, a large shop cursor) that blinks with a half-period of frames; the
// menu-cursor interface of the corner cursor, but its menu places it.
#include <cstdint>

#include "qzMenuManager.h"
#include "qzRenderComponent.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzRenderPass;

class ArrowWidget : public qzRenderComponent, public qzMenuListener {
public:
    static constexpr int32_t kSoundScene = 0;

    ArrowWidget(const char* bankPath, const char* sequenceName, qzRenderPass* pass = nullptr);
    ~ArrowWidget() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Restarts the blink and shows or hides the sprite at once.
    void SetVisible(bool on);
    // Unless silent, plays the move sound; restarts the blink, or with restart-on-move cleared, holds the sprite
    // shown until the next on-phase. The target does not place the widget.
    void SetTarget(qzObject* target, bool silent);
    void OnShow(bool visible) override { SetVisible(visible); }
    void OnSelect(qzMenuItem* item, bool instant) override { SetTarget(item, instant); }
    void OnAccept(qzMenuItem*) override {}
    void OnBack(qzMenuItem*) override {}
    void SetSequence(const char* name);

    qzAnimComponent* GetSprite() const { return m_sprite; }

    qzSoundEmitter m_emitter;
    float m_blinkTime = 0.0f;
    float m_phase = 0.0f;  // seconds added to the blink time
    bool m_shown = true;
    bool m_blinkEnabled = true;
    int32_t m_halfPeriod = 30;  // frames
    bool m_restartOnMove = true;
    bool m_holdVisible = false;
    int32_t m_moveSound = -1;

private:
    qzAnimComponent* m_sprite;
};
