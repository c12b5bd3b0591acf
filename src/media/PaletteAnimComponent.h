#pragma once
// Flashes, glows and pulses: one colour of an animation's palette swapped over time. The component keeps one
// single-row palette per frame of the running effect (a copy of the animation's palette with the replaced entry
// holding the frame's colour), ping-pongs between them on an eased sweep, and gives the animation its base
// palette back when the effect ends.
#include <cstdint>

#include "qzObject.h"
#include "qzTween.h"

class qzAnimComponent;
class qzTexture;

struct PaletteEffectDesc {
    const uint32_t* colours = nullptr;
    int32_t frameCount = 0;
    float duration = 0.0f;  // seconds per sweep
    float hold = 0.0f;      // seconds on frame 0 after each backward sweep
    uint8_t priority = 0;
    int32_t effectId = -1;
};

struct PaletteEffectRow {
    int32_t frameCount;
    float duration;
    float hold;
    uint8_t priority;
    uint32_t colours[8];
};

class PaletteAnimComponent : public qzComponent {
public:
    static constexpr int32_t kEffectCount = 28;
    static constexpr int32_t kMaxColours = 32;
    static constexpr int32_t kMaxSlots = 8;

    PaletteAnimComponent() = default;
    PaletteAnimComponent(qzAnimComponent* anim, int32_t sizingPalette, int32_t slotCount, int32_t basePalette) {
        Init(anim, sizingPalette, slotCount, basePalette);
    }
    ~PaletteAnimComponent() override;

    // No effect, and slotCount frame textures as wide as the sizing palette; basePalette is given back when an
    // effect stops. Owners that embed the component call it once they have their animation.
    void Init(qzAnimComponent* anim, int32_t sizingPalette, int32_t slotCount, int32_t basePalette);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    static const PaletteEffectRow& GetEffectRow(int32_t effectId);

    void StartEffect(int32_t effectId, bool force, float timeLimit);
    // The frames are the colours of a palette (a transparent first colour is skipped); timing from the row.
    void StartEffectFromPalette(int32_t effectId, int32_t paletteIndex, float timeLimit);
    // Equal or higher priority replaces a running effect; the running one again only with force. Effects with
    // more frames than the component has slots show the first slot-count frames.
    void Start(const PaletteEffectDesc& description, bool force, float timeLimit);
    void Stop();
    // Rebuilds the frames from the animation's palette of the moment (after a bank or palette change).
    void Refresh();
    void UploadFrames();

    int32_t GetEffectId() const { return m_currentId; }
    bool IsRunning() const { return m_currentId != -1; }
    int32_t GetFrameCount() const { return m_frameCount; }
    int32_t GetSlotCount() const { return m_slotCount; }
    qzTexture* GetFrameTexture(int32_t slot) const { return slot >= 0 && slot < m_slotCount ? m_frames[slot] : nullptr; }

    uint32_t m_colours[kMaxColours] = {};
    PaletteEffectDesc m_desc;
    qzTexture* m_frames[kMaxSlots] = {};
    qzAnimComponent* m_anim = nullptr;
    int32_t m_currentId = -1;
    float m_elapsed = 0.0f;
    int32_t m_sizingPalette = 0;
    int32_t m_basePalette = 0;
    uint8_t m_replacedEntry = 1;
    qzTween m_tween;
    uint8_t m_forward = 1;
    float m_timeLimit = -1.0f;
    float m_holdTimer = -1.0f;
    uint8_t m_expired = 0;
    uint8_t m_held = 0;    // set by owners: Update does nothing
    uint8_t m_locked = 0;  // set by owners: Stop does nothing
    int32_t m_frameCount = 0;
    int32_t m_slotCount = 0;

private:
    void CreateFrameTextures();
    uint32_t CurveFor(bool sweepRestart) const;
    void ShowFrame(int32_t index);
};
