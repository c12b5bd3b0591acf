#pragma once
// The reaper's last scene: the pan halts, the reaper teleports in under a short storm, glides to his seat, takes
// out the locket, speaks, sits, speaks again, and the room fades to sepia in six steps before the controller
// ends the campaign.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;
class qzTexture;

class CinemaEventLocket : public CinemaEvent {
public:
    static constexpr int32_t kSepiaSteps = 6;
    static constexpr uint32_t kMaxColours = 256;
    static constexpr uint32_t kRoomLayerCount = 14;

    CinemaEventLocket(CameraController* owner, tqEnv* env);
    ~CinemaEventLocket() override;
    void Update(float dt) override;

    // The room's layers and the reaper's palette at fade step 0 (the level's own look) to 6 (full sepia).
    void SetSepiaStep(int32_t step);
    void BuildFadePalettes();
    void ReleaseFadePalettes();
    // The level's lightning areas strike (on) or calm; the first one flashes for a fixed 0.5 s.
    void SetStorm(bool on);

    // One fade palette: the colours of p that equal a colour of the key palette take the target's colour at the
    // same index; colour 0 and colours outside the key stay. Answers a new texture, or null when p has no colours.
    static qzTexture* FadePalette(const qzTexture* p, const qzTexture* key, const qzTexture* target);

    float m_sepiaTimer = 0.0f;
    int32_t m_sepiaStep = 0;
    qzVec3 m_from;
    qzVec3 m_to;
    qzTween m_moveX;
    qzTween m_moveY;
    qzEntity* m_vorozer = nullptr;
    qzVec3 m_home;
    qzTexture* m_fadePalettes[kSepiaSteps] = {};

private:
    qzAnimComponent* Sprite() const;
    void Place(const qzVec3& at);
    void Phase(int32_t phase);
    void FindLayers();

    int32_t m_layers[kRoomLayerCount] = {};
    bool m_searched = false;
    bool m_loggedVorozer = false;
};
