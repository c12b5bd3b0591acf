/*
 * Moves one layer of the layer manager, either in small steps from side to side or in one timed
 * slide to a target. The exact position is kept in m_current and rounded to whole pixels only on
 * its way to the layer, so rounding never builds up. m_target has to be set before Start(). While
 * the slide runs the side steps wait, and m_current stays at the starting point until the end.
 */
#include "frontend/CloudCoverController.h"

#include <cmath>

#include "qzLayerManager.h"
#include "qzSoundEmitter.h"

namespace {
constexpr int32_t kSoundScene = 0;
constexpr float kBaseWidth = 400.0f;
constexpr float kPixel = 0.1f;
}  // namespace

CloudCoverController::CloudCoverController(qzLayerManager* layers, int32_t layerIndex, float pixelUnit)
    : m_layers(layers), m_layerIndex(layerIndex), m_pixelUnit(pixelUnit), m_emitter(new qzSoundEmitter()) {
    m_sequenceEntry.m_sortKey = kCloudKey;
    m_sequenceEntry.m_panFirst = 1;
    m_tween.m_t = 1.0f;
}

CloudCoverController::~CloudCoverController() { delete m_emitter; }

// At a width of 800 this gives 0.1 * 400 / 800 = 0.05; a negative width counts as 400, as 0 does.
float CloudCoverController::PixelUnit(int targetWidth) {
    return kPixel * kBaseWidth / (targetWidth > 0 ? static_cast<float>(targetWidth) : kBaseWidth);
}

qzVec3 CloudCoverController::SnapToPixel(const qzVec3& position) const {
    return qzVec3(std::floor(position.x / m_pixelUnit + 0.5f) * m_pixelUnit,
                  std::floor(position.y / m_pixelUnit + 0.5f) * m_pixelUnit, position.z);
}

void CloudCoverController::Apply(const qzVec3& position) {
    if (m_layerIndex < 0 || !m_layers) return;
    m_layers->SetLayerPosition(m_layerIndex, SnapToPixel(position));
}

void CloudCoverController::Place(const qzVec3& position) {
    m_current = position;
    Apply(m_current);
}

void CloudCoverController::Start() {
    // A second Start() during a slide runs the slide again from m_current but does not rearm the
    // sound.
    if (!m_revealing) m_soundCountdown = kSoundDelay;
    m_revealing = 1;
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
    m_tween.Init(kRevealCurve, kRevealTime);
}

void CloudCoverController::Update(float dt) {
    m_emitter->Update(dt);
    if (m_soundCountdown > 0.0f) {
        m_soundCountdown -= dt;
        if (m_soundCountdown <= 0.0f) {
            m_soundCountdown = 0.0f;
            m_emitter->Play(kSoundScene, kRevealSound);
        }
    }
    if (m_revealing) {
        m_tween.Advance(dt);
        const float value = m_tween.m_value;
        Apply(qzVec3(m_current.x + (m_target.x - m_current.x) * value,
                     m_current.y + (m_target.y - m_current.y) * value,
                     m_current.z + (m_target.z - m_current.z) * value));
        if (m_tween.m_t >= 1.0f) {
            m_revealing = 0;
            m_current = m_target;
        }
        return;
    }
    if (m_layerIndex < 0) return;
    m_bobTimer += dt;
    if (m_bobTimer >= kBobPeriod) {
        // Keeps the excess: 1.25 leaves 0.05 for the next period. The first step is -0.4, the
        // second +0.4.
        m_bobTimer -= kBobPeriod;
        m_current.x += m_bobSign * kBobDistance;
        m_bobSign = -m_bobSign;
        Apply(m_current);
    }
}
