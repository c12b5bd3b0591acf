#pragma once
// A group of playing events that share a volume and a pause.

class qzSoundScene {
public:
    // Effective volume = own volume x factor, clamped to 0..1.
    void SetVolume(float factor);
    float GetEffectiveVolume() const { return m_effectiveVolume; }
    float GetOwnVolume() const { return m_ownVolume; }

private:
    float m_effectiveVolume = 1.0f;
    float m_ownVolume = 1.0f;
};
