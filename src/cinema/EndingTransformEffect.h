#pragma once
// A prop of the tinker's machines in the reaper's clockwork-tower flyby: a clockwork wizard that runs on a
// character body and changes colour past a machine, a rat carried along a level spline, zapped behind a curtain,
// wound up by a claw and sent running, or a knife carried along a spline, cut, re-tipped with rockets, scoped
// and sent bobbing away. A rat whose curtain or claw tile is missing removes itself.
#include <cstdint>
#include <initializer_list>

#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEnv;
class qzPhysicsCharacter;
class qzSplineComponent;
class tqEnv;

class EndingTransformEffect : public qzEntity, public StateListener {
public:
    enum Kind : int32_t { kKind_Wizard, kKind_Rat, kKind_Knife, kKindCount };
    enum State : int32_t {
        kState_Run, kState_Fall,
        kState_Held, kState_Zap, kState_ToScrew, kState_Wind, kState_Revive,
        kState_Sword, kState_Cut, kState_TipTurn, kState_Turn, kState_Tip2Intro, kState_Tip2, kState_Scope, kState_Fly,
    };
    struct KindRow {
        const char* bank;
        const char* spline;
        float pathSpeed;
        const char* firstPoint;
        int32_t firstState;
    };
    static constexpr KindRow kKinds[kKindCount] = {
        {"NPCs/vexlinClockwork.anb", nullptr, 0.0f, "vexlin_transform", kState_Run},
        {"enemies/ratEndingVorozer.anb", "rat1", 10.0f, "rat_transform", kState_Held},
        {"enemies/sineKnifeEndingVorozer.anb", "knife1", 6.0f, "knife_fire", kState_Sword},
    };
    static constexpr uint32_t kMaxTiles = 128, kMaxBladeTiles = 256;
    static constexpr float kRunSpeed = 9.0f, kFirstRunSpeed = 10.0f, kSecondRunSpeed = 9.25f, kFastAfter = 2.0f;
    static constexpr float kFallDrag = 20.0f, kMaxFallSpeed = 10.0f;
    static constexpr float kHoverAmplitude = 2.0f, kHoverRate = 3.0f, kFlySpeed = 10.0f;

    // A kind outside the table is a wizard. The caller adds the prop to the root and sets m_index.
    EndingTransformEffect(tqEnv* env, const qzVec3& position, int32_t kind);

    // The sprite of the first of the env's top-level animated tiles (at most capacity) showing one of the
    // sequences, or null.
    static qzAnimComponent* FindTile(const qzEnv* env, std::initializer_list<const char*> sequences, uint32_t capacity);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t m_kind;
    int32_t m_index = 0;
    qzAnimComponent* m_sprite = nullptr;
    qzPhysicsCharacter* m_body = nullptr;
    qzSplineComponent* m_path = nullptr;
    bool m_pathDone = false;
    qzVec3 m_target;
    qzAnimComponent* m_tile = nullptr;
    qzVec3 m_hoverBase;
    qzStateMachine m_stateMachine{this};

private:
    float Time() const { return m_stateMachine.GetStateTime(); }
    bool Crossed(float t) const { return m_stateMachine.HasStateTimeCrossed(t); }
    float Dt() const { return m_stateMachine.m_lastDt; }
    void Request(int32_t state);
    void EnterWizard(int32_t state);
    void UpdateWizard(int32_t state);
    void EnterRat(int32_t state);
    void UpdateRat(int32_t state);
    void EnterKnife(int32_t state);
    void UpdateKnife(int32_t state);
    qzVec3 Point(const char* name) const;
    bool Past(const qzVec3& point) const { return GetPosition().x > point.x; }
    bool Ended(const char* sequence) const;
    void Play(const char* sequence, int32_t loops, bool restart = false);
    void RunPath(bool run);
    void SwitchBank(const char* bank);
    void Nudge(const qzVec3& by) { SetPosition(GetPosition() + by); }
    void MakeBody(tqEnv* env, const qzVec3& position);
    void MakePath(tqEnv* env, const qzVec3& position);
    static void OnPathEnd(bool reachedEnd, void* self);
};
