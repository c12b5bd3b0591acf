#pragma once
// One camera shake: each update draws a new random offset within +-intensity x 0.05 world units in x and y.
#include "qzList.h"
#include "qzVec3.h"

class qzCameraShake {
public:
    qzCameraShake() : m_node(this) {}
    qzCameraShake(float intensity, float duration);
    virtual ~qzCameraShake();

    // A negative duration keeps the shake until it is cleared.
    void SetDuration(float duration);
    void SetIntensity(float intensity) { m_intensity = intensity; }
    virtual void Update(float dt);
    const qzVec3& GetOffset() const { return m_offset; }

    bool IsUntilCleared() const { return m_untilCleared != 0; }
    float GetIntensity() const { return m_intensity; }
    float GetTimeLeft() const { return m_timeLeft; }

    qzCameraShake(const qzCameraShake&) = delete;
    qzCameraShake& operator=(const qzCameraShake&) = delete;

private:
    friend class qzGameCamera;

    uint8_t m_untilCleared = 0;
    float m_intensity = 0.0f;
    float m_timeLeft = 0.0f;
    qzVec3 m_offset;
    qzListNode<qzCameraShake> m_node;
};
