#pragma once
// A floor pillar (KING_OSTREL_GROUND, 256; never built by the factory). The crowned boss's throne room stands on
// a row of twelve that shoot up, settle at new heights, sink out of the way or lift high; the rival armoured boss
// lays a row of five, with its own art, as the floor of its tower arena. A pillar's top lies at the y it is built
// at; it can be struck by attacks flagged 0x10 but never takes damage.
#include <cstdint>
#include <vector>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "objects/SilhouetteComponent.h"
#include "qzCameraShake.h"
#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;

class KingOstrelGround : public qzEntity, public CombatListener, public StateListener {
public:
    enum State : int32_t { kStateRise = 0, kStateSettle = 1, kStateRest = 2, kStateLift = 3 };
    enum Variant : int32_t { kThroneRoom = 0, kTower = 1 };
    static constexpr const char* kThroneBank = "enemies/kingOstrelGround.anb";
    static constexpr const char* kTowerBank = "enemies/blackOstrelTowerGround.anb";
    static constexpr int32_t kThroneRowCount = 12;
    static constexpr int32_t kTowerRowCount = 5;
    static constexpr float kWideGap = 8.8f, kNarrowGap = 6.4f;  // after the second and third, else
    static constexpr float kSunkDepth = 3.2f;   // below home: nothing stands on it
    static constexpr float kBelowView = 12.8f;  // a rise from anywhere but rest starts this far below home

    // The top of the pillar lies at the position's y; kind is its index in its row.
    KingOstrelGround(tqEnv* env, const qzVec3& position, int32_t kind, int32_t variant);
    ~KingOstrelGround() override;

    // The throne room's twelve at spacing from the room's bottom left corner (the camera room around point,
    // less half the view) plus offset; the tower's five from start. Each is added to the stage's root. The
    // pillars built, in row order.
    static std::vector<KingOstrelGround*> BuildThroneRoomRow(tqEnv* env, const qzVec3& point, float spacing,
                                                             const qzVec3& offset);
    static std::vector<KingOstrelGround*> BuildTowerRow(tqEnv* env, const qzVec3& start);

    // Shoots up after delay seconds, then settles at a random step about home, or sunk when sink is set. Asked
    // again while rising it keeps its first delay and sink flag.
    void Rise(bool sink, float delay);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Whether something can stand on it now.
    bool IsSolid() const;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void AdjustDamage(HitInfo& hit) override;

    uint8_t m_sinkOnRise = 0;
    float m_riseDelay = 0.0f;
    qzVec3 m_moveFrom, m_moveTo;
    qzCameraShake m_jitter{1.0f, 1.0f};
    qzVec3 m_baseSpriteOffset;
    qzTween m_move;
    CombatCore m_combat;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    qzPhysicsCharacter* m_pBody = nullptr;
    float m_rowOffset = 0.0f;
    int32_t m_rowIndex = 0;
    SilhouetteComponent m_silhouette;
    qzVec3 m_homePos;
    int32_t m_kind;
    int32_t m_variant;

private:
    void BeginMove();
    void StepMove();
};
