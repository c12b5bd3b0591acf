#pragma once
// The streak a hero leaves when it warps: a sprite travels from the start point to the hero (or to a given
// point) over a set time, turned along the line of travel, with a burst of four puffs where it leaves and where
// it arrives. The player that starts it owns it (it is in no entity list), updates it each frame and deletes it
// a second after its time has run out.
#include <cstdint>

#include "qzEntity.h"
#include "qzVec3.h"

class Player;
class qzAnimComponent;
class qzEnv;

class WarpTransitionEffect : public qzEntity {
public:
    enum Mode : int32_t { kMode_Travel = 0, kMode_BurstOnly = 1, kMode_BurstOnFirstUpdate = 2 };
    static constexpr const char* kBank = "effects/warpTransition.anb";
    static constexpr int32_t kPoofKind = 20;
    static constexpr float kPoofSpacing = 1.5f;
    static constexpr float kSpriteDepth = -1.1f;

    // A zero target means the streak goes to the player. duration is in seconds; 0 is done at once.
    WarpTransitionEffect(qzEnv* env, Player* player, const qzVec3& start, const qzVec3& target, int32_t mode,
                         float duration);

    void Update(float dt) override;
    bool IsDone() const { return m_duration <= 0.0f || m_time / m_duration >= 1.0f; }
    bool IsFinished() const { return IsDone(); }
    // How long the effect has been finished (0 while it runs); the player deletes it one second on.
    float GetTimePastEnd() const { return m_time > m_duration ? m_time - m_duration : 0.0f; }
    // The streak shows (the co-op label follows it while it does).
    bool IsVisible() const;
    const char* GetSequence() const;

    Player* m_player;
    int32_t m_mode;
    qzVec3 m_start;
    qzVec3 m_target;
    float m_duration;
    float m_time = 0.0f;
    bool m_arrived = false;
    qzAnimComponent* m_sprite = nullptr;

private:
    void Burst();
    void Orient();
};
