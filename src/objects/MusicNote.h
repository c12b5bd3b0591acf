#pragma once
// A music note that town characters, the bard and the heroes' horns give off: it drifts sideways and up on a
// bobbing path and is gone after its life. A fast note is short and quick; the swaying kind (palette 345)
// rises straight and rocks from side to side whatever the direction. The creator adds it under the root.
#include <cstdint>

#include "stage/LevelObject.h"

class qzAnimComponent;

class MusicNote : public LevelObject {
public:
    static constexpr const char* kBank = "effects/musicNote.anb";
    static constexpr int32_t kSwayPalette = 345;
    static constexpr float kFastLife = 0.4f;
    static constexpr float kLife = 1.2f;

    // direction: only the sign of its x counts. paletteId 0 keeps the bank's palette.
    MusicNote(tqEnv* env, const qzVec3& position, const qzVec3& direction, bool fast, int32_t paletteId = 0);

    void Update(float dt) override;

    qzAnimComponent* m_anim = nullptr;
    float m_dir = 1.0f;
    float m_lift = 1.0f;
    float m_life;  // seconds left
    bool m_fast;
    bool m_sway = false;
};
