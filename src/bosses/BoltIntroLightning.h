#pragma once
// The lightning boss's stage opens with a scripted strike (BOLT_INTRO_LIGHTNING, 311): once the camera reaches
// the node the heroes are walked into place, lightning falls across the view and the wall of breakable blocks
// is blown away with its collision layer. The spawn record remembers the first run; later runs are shorter.
#include <cstdint>

#include "player/Player.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class BoltIntroLightning : public LevelObject, public StateListener {
public:
    static constexpr uint32_t kObjectType = 311;
    enum : int32_t { kStateWaiting = 0, kStateGathering = 1, kStateStrikes = 2, kStateBreak = 4 };
    static constexpr const char* kBreakLayer = "collision_hard_break";
    struct Strike {
        float time;
        float offset;  // from the camera centre
    };
    static constexpr Strike kStrikes[] = {{0.25f, 1.6f}, {0.35f, -5.6f}, {0.4f, -3.2f}, {1.4f, 1.6f},
                                          {1.4f, -1.6f}, {1.4f, 16.0f},  {1.4f, -16.0f}};
    static constexpr float kEarlyStrikeAt = 0.3f, kEarlyStrikeOffset = 4.8f;
    static constexpr float kSlot = 3.5f, kRepeatSlot = 6.6f;
    static constexpr float kGatherTime = 1.4f, kRepeatGatherTime = 0.5f;
    static constexpr float kRepeatShift = -1.2f;  // a repeat run starts the strike table this much later
    static constexpr float kReactAt = 0.65f, kBreakAt = 2.2f;
    static constexpr int32_t kHeroReactState = Player::kStateStrikeReaction;
    static constexpr int32_t kSoundBreak = 417;

    BoltIntroLightning(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~BoltIntroLightning() override;

    // A bolt where the column at this offset from the camera centre meets terrain; none over a bottomless column.
    void StrikeAt(float offset);
    // A bolt at depth z where the view's column at x meets terrain (the lightning boss's sky strikes share it).
    static void StrikeColumn(tqEnv* env, float x, float z);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    qzVec3 m_position;
    bool m_triggered = false;
};
