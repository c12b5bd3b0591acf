#pragma once
// The alchemist's and crowned hero's village-of-death flyby (208): the reaper "vorozer" swoops onto the opened
// "chest", rummages in it, flies backwards lifting it, strikes, summons and dives away out of the picture.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;

class CinemaEventChestSearch : public CinemaEvent {
public:
    static constexpr int32_t kLastPhase = 6;
    static constexpr uint32_t kShakeFrame = 20;  // the blow on the chest
    static constexpr float kSwoopDepth = -4.5f;

    CinemaEventChestSearch(CameraController* owner, tqEnv* env);
    void Update(float dt) override;

    qzVec3 m_from;
    qzVec3 m_to;
    qzEntity* m_chest = nullptr;
    qzTween m_moveX;
    qzTween m_moveY;
    qzEntity* m_vorozer = nullptr;

private:
    qzAnimComponent* Sprite() const;
    void Play(const char* sequence, int32_t loops);
    void Glide();
    void Place(const qzVec3& at);
    void NextPhase();
    void RequestChest(int32_t state);

};
