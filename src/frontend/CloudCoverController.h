#pragma once
// The cloud that covers the unexplored part of the level map: it drifts 0.4 to and fro, and in the reveal
// sequence slides on to the step the progress has reached.
#include <cstdint>

#include "frontend/MapSequence.h"
#include "qzObject.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzLayerManager;
class qzSoundEmitter;

class CloudCoverController : public qzComponent, public MapSequence {
public:
    static constexpr float kZ = -900.0f;
    static constexpr float kBobPeriod = 1.2f;
    static constexpr float kBobDistance = 0.4f;
    static constexpr float kRevealTime = 2.0f;
    static constexpr float kSoundDelay = 0.25f;
    static constexpr int32_t kRevealSound = 257;
    static constexpr uint32_t kRevealCurve = 2;
    static constexpr float kTweenStep = 1.0f / 120.0f;  // per 1/60 s

    // layerIndex -1: no cloud layer. pixelUnit: the world size of one pixel of the low-resolution target.
    CloudCoverController(qzLayerManager* layers, int32_t layerIndex, float pixelUnit);
    ~CloudCoverController() override;

    void Update(float dt) override;

    void Start() override;
    bool IsBusy() override { return m_revealing != 0; }

    // Places the cloud at once (no reveal).
    void Place(const qzVec3& position);
    // The world size of one pixel when the low-resolution target is this wide (0: the base width of 400).
    static float PixelUnit(int targetWidth);
    qzVec3 SnapToPixel(const qzVec3& position) const;

    qzLayerManager* m_layers;
    int32_t m_layerIndex;
    float m_pixelUnit;
    qzVec3 m_current{0.0f, 0.0f, kZ};
    qzVec3 m_target{0.0f, 0.0f, kZ};
    float m_bobTimer = 0.0f;
    float m_bobSign = -1.0f;
    uint8_t m_revealing = 0;
    qzTween m_tween;
    float m_soundCountdown = 0.0f;
    qzSoundEmitter* m_emitter;

private:
    void Apply(const qzVec3& position);
};
