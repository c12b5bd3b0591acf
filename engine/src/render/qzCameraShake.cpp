#include "qzCameraShake.h"

#include "qzRandom.h"

qzCameraShake::qzCameraShake(float intensity, float duration) : m_intensity(intensity), m_node(this) {
    SetDuration(duration);
}

qzCameraShake::~qzCameraShake() { m_node.Unlink(); }

void qzCameraShake::SetDuration(float duration) {
    m_timeLeft = duration;
    m_untilCleared = duration < 0.0f ? 1 : 0;
}

void qzCameraShake::Update(float dt) {
    m_timeLeft -= dt;
    // The shake spans intensity pixels of the internal image, half each way; a world unit is ten pixels.
    const float reach = m_intensity * 0.5f * 0.1f;
    m_offset.x = qzRandomRange(-reach, reach);
    m_offset.y = qzRandomRange(-reach, reach);
}
