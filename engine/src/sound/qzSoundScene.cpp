#include "qzSoundScene.h"

void qzSoundScene::SetVolume(float factor) {
    float volume = m_ownVolume * factor;
    if (volume < 0.0f) volume = 0.0f;
    if (volume > 1.0f) volume = 1.0f;
    m_effectiveVolume = volume;
}
