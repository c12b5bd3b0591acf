#pragma once
// The Iron Whale flyby (209): "bag" hefts a treasure bag and walks off, "fish" (the alchemist's "plague") follows
// and a coin sack (a bomb for the alchemist) flies from it; for the alchemist "mona" first walks over to laugh and
// an exclamation mark pops up over "treasure".
#include "cinema/CinemaEvent.h"

class NPC;
class qzAnimComponent;

class CinemaEventFishing : public CinemaEvent {
public:
    static constexpr int32_t kLastAlchemistPhase = 10;
    static constexpr int32_t kLastPhase = 4;

    CinemaEventFishing(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;

    float m_total = 0.0f;
    NPC* m_bag = nullptr;
    NPC* m_fish = nullptr;
    NPC* m_plague = nullptr;
    NPC* m_mona = nullptr;
    qzAnimComponent* m_pExclamation = nullptr;
    NPC* m_treasure = nullptr;

private:
    void Search();
    void UpdateAlchemist(float dt);
    void UpdateOthers();
};
