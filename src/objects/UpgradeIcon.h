#pragma once
// One floating icon of the tower hub's upgrade cluster: a sprite that drifts back and forth across its ranges
// with sine easing, every leg taking its own random 3 to 7 seconds.
#include <cstdint>

#include "qzTween.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;

struct UpgradeIcon {
    static constexpr const char* kBank = "objects/willBoost.anb";
    static constexpr int32_t kPaletteRow = 480;
    static constexpr uint32_t kSineInOut = 18;
    static constexpr float kDrawFactor = 8.0f;

    UpgradeIcon();

    // Makes the sprite, an owned component of the owner.
    void Init(qzEntity* owner, bool plainPalette, int32_t index);
    // Restarts both drifts and spreads the icons over their start grid (3 columns from six icons on).
    void Start();
    void Update(float dt);

    qzAnimComponent* m_pAnim = nullptr;
    qzTween m_tweenY, m_tweenX;
    float m_offsetY = 0.0f, m_offsetX = 0.0f;
    bool m_reverseY = false, m_reverseX = false;
    int32_t m_index = 0;
    int32_t m_row = 0;
    bool m_plainPalette = false;
    int32_t m_count = 0;
    float m_rangeX = 0.0f, m_rangeY = 0.0f;
    qzVec3 m_base;
};
