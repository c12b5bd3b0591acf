#pragma once
// The reaper's dream before the credits: the rival in black armour runs in and speaks, then runs off; the reaper
// rises from his seat, flies up, transforms amid lightning and summons before the controller leaves.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzActorComponent;
class qzAnimComponent;
class qzEntity;

class CinemaEventRivalTransform : public CinemaEvent {
public:
    static constexpr float kRivalStartLeft = 22.4f;

    CinemaEventRivalTransform(CameraController* owner, tqEnv* env, const qzVec3& spawn);
    void Update(float dt) override;
    // Every lightning area back to its waiting state, asked again each call so none strikes.
    void CalmLightning();

    qzAnimComponent* m_hiddenSummon = nullptr;
    qzActorComponent* m_rival = nullptr;
    qzEntity* m_vorozer = nullptr;
    qzTween m_flyX;
    qzTween m_flyY;
    qzVec3 m_from;
    qzVec3 m_to;
    qzVec3 m_origin;

private:
    qzAnimComponent* Sprite() const;
    void Phase(int32_t phase);
    void HoldPan();
    void EndScene();

    bool m_searched = false;
    bool m_loggedVorozer = false;
};
