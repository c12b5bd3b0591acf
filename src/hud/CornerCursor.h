#pragma once
// The menu cursor: four corner sprites that frame the selected item, fitted around its collision box or its
// text, attached to it so they move with it, and pulsing outwards and back every 100 frames. It follows a
// menu as its listener (show = SetVisible, select = SetTarget), or is fitted by hand around a text.
#include <cstdint>

#include "qzMenuManager.h"
#include "qzRenderComponent.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzRenderPass;
class qzTextComponent;

class CornerCursor : public qzRenderComponent, public qzMenuListener {
public:
    static constexpr int32_t kMenuMoveSound = 72;    // what menus set
    static constexpr int32_t kMoveSound = 82;        // the dialogue's option cursor
    static constexpr int32_t kSoundScene = 0;        // the menus' emitter sounds
    static constexpr int32_t kPaletteDefault = 158;  // "palettes/cursor_default.png"
    static constexpr int32_t kPaletteRed = 159;
    static constexpr int32_t kPaletteGreen = 160;
    static constexpr float kPush = 0.1f;             // how far a pushed-out corner moves on each axis
    static constexpr float kFitStep = 1.0f / 60.0f;  // the update that places the corners after a fit
    enum Corner : int32_t { kLowerLeft, kLowerRight, kUpperLeft, kUpperRight, kCornerCount };
    // Multipliers of the half extents per corner: the box sits 0.2 half-heights below the target's centre.
    static constexpr float kDirections[kCornerCount][3] = {{-1, -1.2f, 0}, {1, -1.2f, 0}, {-1, 0.8f, 0}, {1, 0.8f, 0}};

    // The corners draw into the pass; null: the default interface pass.
    explicit CornerCursor(qzRenderPass* pass = nullptr);
    ~CornerCursor() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The menu-cursor interface.
    void SetVisible(bool on);
    // Unless silent, plays the move sound (an id of 0 or more); then fits around the target.
    void SetTarget(qzObject* target, bool silent);
    void OnShow(bool visible) override { SetVisible(visible); }
    void OnSelect(qzMenuItem* item, bool instant) override { SetTarget(item, instant); }
    void OnAccept(qzMenuItem*) override {}
    void OnBack(qzMenuItem*) override {}
    void OnRemove(qzMenuItem* item) override { LetGoOf(item); }

    // Attaches to the target and fits its collision box, its text, or the default size. Null: nothing.
    void FitToTarget(qzObject* target);
    // Attaches to the text and fits around its measured lines by its alignment.
    void MeasureText(qzTextComponent* text);
    // Fits around a box given relative to the parent (min and max corners).
    void Fit(const qzVec3& min, const qzVec3& max);
    void Hide();
    void SetColorDefault();
    void SetColorRed();
    void SetColorGreen();

    bool IsShown() const { return m_shown; }
    bool IsPushedOut() const;
    qzAnimComponent* GetCorner(int32_t corner) const { return m_corners[corner]; }
    // The framed box in world units: the lower-left and upper-right corners at rest.
    qzVec3 GetMin() const;
    qzVec3 GetMax() const;
    uint32_t GetMoveSoundsPlayed() const { return m_moveSounds; }
    // The palette index last given to the corners.
    int32_t GetPaletteIndex() const { return m_paletteIndex; }

    qzRenderPass* m_pass;
    qzSoundEmitter m_emitter;
    qzVec3 m_halfExtents{1.0f, 1.0f, 1.0f};
    float m_fitScale = 1.0f;           // applied to every fitted size
    float m_minHalfExtent = 0.5f;      // of a measured text
    qzVec3 m_defaultSize{1.0f, 1.0f, 1.0f};
    qzVec3 m_margin{0.0f, 0.0f, 0.0f};  // added to a measured text's half extents
    bool m_steady = false;             // no pulse
    bool m_addTextPosition = false;
    bool m_multiLine = false;
    float m_pulseTime = 0.0f;
    bool m_pulseRunning = true;
    int32_t m_moveSound = -1;

private:
    void SetPalette(int32_t index);
    void Attach(const qzTransformComponent* parent, const qzVec3& offset);

    qzAnimComponent* m_corners[kCornerCount] = {};
    bool m_shown = true;
    uint32_t m_moveSounds = 0;
    int32_t m_paletteIndex = kPaletteDefault;
};
