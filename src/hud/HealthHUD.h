#pragma once
// A health value drawn as a row of up to ten pips (two half-points each: full, half or empty) in quads of an
// instanced animation that the owner shares among its widgets. The shown value moves towards the source's
// health at a fixed rate, so damage drains and healing refills pip by pip.
#include <cstdint>

#include "qzObject.h"

class qzAnimInstanced;

class HealthHUD : public qzComponent {
public:
    static constexpr int32_t HEALTH_HUD_MAX = 10;  // pips
    enum Style : int32_t { kStyle_Player = 0, kStyle_Boss = 1, kStyle_Coop = 2, kStyle_Coop2 = 3 };
    enum Frame : uint32_t { kFrame_Full = 0, kFrame_Half = 1, kFrame_Empty = 2, kFrame_Alternate = 3 };
    static constexpr int32_t kRefillSound = 288;
    static constexpr float kBlinkTime = 0.075f;  // seconds between toggles of a flashing pip

    struct Pip {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        uint32_t frame = 0;
        uint32_t quad = 0;
        bool visible = true;
        float flashTime = 0.0f;  // seconds
        float blinkTime = 0.0f;  // seconds
    };

    // maximum: half-points, even and at most 20. source: the health to follow (a combat core's health), or null.
    HealthHUD(int32_t style, qzAnimInstanced* anim, float x, float y, float z, uint8_t maximum, const float* source,
              bool startFull);
    ~HealthHUD() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void SetMaxHealth(uint8_t maximum);
    void SetPipsVisible(bool show);
    void SetStyle(int32_t style);
    // Centres the active pips on x.
    void SetPosition(float x, float y);

    static float Spacing(int32_t style) { return style == kStyle_Coop || style == kStyle_Coop2 ? 0.8f : 0.9f; }

    int32_t m_sequence = -1;  // the style's image in the bank
    qzAnimInstanced* m_pAnim;
    float m_fillRate = 0.5f;  // half-points per sixtieth of a second
    float m_fixedValue;       // shown without a source
    float m_shownValue;
    uint8_t m_soundMark = 0;  // the whole shown value at which the refill sound last played
    float m_bossTiming = 1.0f;  // a boss's bar: 0.4 during its intro, 1.0 from its fight start (kept only)
    uint8_t m_bossFlag = 0;     // a boss's bar flag (kept only)
    int32_t m_targetValue;    // a source may hold more than a byte's worth
    Pip m_pips[HEALTH_HUD_MAX];
    const float* m_pSource;
    int32_t m_style;
    uint8_t m_pipCount;
    uint8_t m_specialHalfPoints = 0;  // the last half-points come from a special upgrade
    qzObject m_children;

private:
    void DrawPip(uint32_t index);
    void ShowPip(uint32_t index, bool visible);
    int32_t TargetValue() const;
    void MoveShownValue(float dt);
    uint32_t PipFrame(int32_t index, int32_t last, int32_t whole) const;
    bool UpdateFlash(Pip& pip, float dt);
};
