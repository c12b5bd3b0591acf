#pragma once
// The hooded merchant who pops out of a relic chest: he jumps out tumbling, lands, stands idle and bows when his
// owner asks (Appear). He has no talk of his own; the chest and the scenes that bring him on do the talking.
#include <cstdint>

#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "stage/LevelObject.h"

class BubbleEmitter;
class Chest;
class qzAnimComponent;

class ChesterNPC : public LevelObject, public StateListener {
public:
    enum State : int32_t { kState_JumpOut = 0, kState_Stand = 1, kState_Appear = 2 };
    static constexpr const char* kBank = "NPCs/shadyMerchant.anb";
    static constexpr float kDepth = 1.8f;
    static constexpr float kJumpDepth = -4.5f;  // in front while tumbling out
    static constexpr float kLandDrop = 1.6f;    // lands this far below the point he was given
    static constexpr float kSceneJumpSpeed = 28.0f, kJumpSpeed = 26.0f;
    static constexpr float kSceneFall = 80.0f, kFall = 64.0f;
    static constexpr float kMaxFallSpeed = -32.0f;
    static constexpr float kSpinStep = 1.0f / 15.0f;
    static constexpr float kQuarterTurn = 1.5708f;
    static constexpr int32_t kSoundJump = 241, kSoundTumble = 154, kSoundLand = 305;
    static constexpr uint32_t kWaterCategory = 0x100;

    // standing: already landed; sceneMode: the scenes' variant (a higher, faster jump from 1.6 above the point).
    ChesterNPC(tqEnv* env, const qzVec3& position, bool standing = true, bool sceneMode = false);
    ~ChesterNPC() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // The bow, unless he is bowing.
    void Appear();

    qzStateMachine m_stateMachine{this};
    qzAnimComponent* m_anim = nullptr;
    BubbleEmitter* m_bubbles = nullptr;
    qzSoundEmitter m_sound;
    float m_verticalSpeed = 0.0f;
    qzVec3 m_start;
    float m_spinTimer = kSpinStep;
    bool m_sceneMode = false;
    Chest* m_pChest = nullptr;
};
