/*
 * Builds rows of pillars that rise, shake, settle at a new height and can sink out of collision. A
 * builder spaces the pillars and hangs them under the root entity, and the constructor gives each
 * its sprite, its body and a home position from which every later height is measured. Rise() only
 * stores its arguments and requests a state; entering a moving state sets up one tween, and the
 * updates step it until it finishes and requests the next state. A rise passes through a settle
 * before resting, while a lift goes straight to rest.
 */
#include "bosses/KingOstrelGround.h"

#include <cmath>

#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
namespace king_ground {
constexpr uint32_t kSolid = 1;
constexpr uint32_t kDefenseTeams = 4;
constexpr uint32_t kStrikableFlag = 0x10;
constexpr float kDepth = 0.1f;
constexpr float kRiseHeight = 2.4f, kRiseTime = 0.4f;
constexpr float kSettleStep = 1.6f, kSettleTime = 0.8f;
constexpr float kLiftHeight = 24.0f, kLiftTime = 4.0f;
constexpr float kJitterIntensity = 5.0f, kJitterTime = 1.0f, kJitterScale = 0.04f;

// These kinds come in neighbouring pairs with two plain ones between, so 1 and 2 carry it, 3 and 4
// do not, 5 and 6 do again.
bool CarriesBanner(int32_t kind) { return kind == 1 || kind == 2 || kind == 5 || kind == 6 || kind == 9 || kind == 10; }

// The row origin: the bottom left of the view centred on the camera room around point, plus offset.
qzVec3 RowOrigin(tqEnv* env, const qzVec3& point, const qzVec3& offset) {
    const qzGameCamera* camera = env->m_camera;
    // Without a camera the point itself serves as the corner. Otherwise, with the room centred at
    // x 10, a view half width of 8 and an offset of 1, the row starts at x 3.
    if (!camera) return point + offset;
    const qzBox room = camera->GetBoundsAt(point, true);
    const qzBox view = camera->GetViewRect();
    return qzVec3(room.m_centre.x - view.m_halfExtents.x + offset.x, room.m_centre.y - view.m_halfExtents.y + offset.y,
                  0.0f);
}
}  // namespace king_ground
}  // namespace

namespace kg = king_ground;

KingOstrelGround::KingOstrelGround(tqEnv* env, const qzVec3& given, int32_t kind, int32_t variant)
    : qzEntity(env, nullptr), m_combat(this), m_stateMachine(this), m_kind(kind), m_variant(variant) {
    m_objectType = OBJECTTYPE_KING_OSTREL_GROUND;
    m_cullMode = 0;
    qzVec3 position = given;
    // Rounds x to the nearest tenth, so 3.27 becomes 3.3; floor after adding a half does the same
    // for negative positions, taking -3.27 to -3.3.
    if (variant == kThroneRoom) position.x = std::floor(position.x * 10.0f + 0.5f) / 10.0f;
    SetPosition(position);
    m_move.m_t = 1.0f;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // The depth is kept in the sprite's offset because the home position set below has a z of
    // zero.
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, position.z);
    if (variant == kThroneRoom) {
        if (qzFileReader::IsInData(kThroneBank)) m_pAnim->SetAnb(kThroneBank);
        m_pAnim->Play("pillars", -1, 1.0f);
        if (kg::CarriesBanner(kind)) m_pAnim->Play("pillar_banner", -1, 1.0f);
    } else {
        // The tower's own art: its middle pillar and its fifth carry their own rows.
        m_pAnim->SetAnb(kTowerBank);
        m_pAnim->Play(kind == 2 ? "pillars_center" : kind == 4 ? "pillar_banner" : "pillars", -1, 1.0f);
    }
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    AddComponent(m_pAnim, true);
    AddComponent(&m_stateMachine, false);
    qzVec3 half(1.2f, 1.6f, 0.0f);
    if (m_pAnim->FindPropertyByName("world_collision")) {
        m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                     &half, 0.0f, 0);
    } else {
        m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, half, this, 0.0f, 0, true);
    }
    m_pBody->SetFilter(kg::kSolid, 0);
    AttachPhysics(m_pBody);
    // Home lies half the body's height beneath the given point: with the 1.6 fallback, a pillar
    // given y 0 rests at -1.6. The body is attached first, and then the entity is moved here.
    m_homePos = qzVec3(position.x, position.y - half.y, 0.0f);
    SetPosition(m_homePos);
    m_combat.Init(env, m_pAnim, 1.0f, kg::kDefenseTeams, 0);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_stateMachine.RequestState(kStateRest);
}

// The three components removed here are members of this object, so they must be detached before
// their storage goes; the sprite was allocated separately and is not handled here.
KingOstrelGround::~KingOstrelGround() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

std::vector<KingOstrelGround*> KingOstrelGround::BuildThroneRoomRow(tqEnv* env, const qzVec3& point, float spacing,
                                                                    const qzVec3& offset) {
    const qzVec3 origin = kg::RowOrigin(env, point, offset);
    std::vector<KingOstrelGround*> row;
    for (int32_t i = 0; i < kThroneRowCount; ++i) {
        auto* pillar =
            new KingOstrelGround(env, qzVec3(origin.x + float(i) * spacing, origin.y, kg::kDepth), i, kThroneRoom);
        pillar->m_rowIndex = i;
        qzEntity::AddChild(env->GetRootEntity(), pillar);
        row.push_back(pillar);
    }
    return row;
}

std::vector<KingOstrelGround*> KingOstrelGround::BuildTowerRow(tqEnv* env, const qzVec3& start) {
    std::vector<KingOstrelGround*> row;
    float dx = 0.0f;
    for (int32_t i = 0; i < kTowerRowCount; ++i) {
        auto* ground = new KingOstrelGround(env, qzVec3(start.x + dx, start.y, kg::kDepth), i, kTower);
        ground->m_rowIndex = i;
        ground->m_rowOffset = (i % 2) ? -1.6f : 0.0f;
        qzEntity::AddChild(env->GetRootEntity(), ground);
        row.push_back(ground);
        // The wide gaps fall on both sides of ground 2, the one with the centre sprite; the others
        // stand a narrow gap apart.
        dx += (i == 1 || i == 2) ? kWideGap : kNarrowGap;
    }
    return row;
}

void KingOstrelGround::Rise(bool sink, float delay) {
    // A pillar already rising keeps the sink choice and delay of the earlier call.
    if (GetState() == kStateRise) return;
    m_sinkOnRise = sink ? 1 : 0;
    m_riseDelay = delay;
    m_stateMachine.RequestState(kStateRise);
}

bool KingOstrelGround::IsSolid() const { return m_pBody && m_pBody->GetCategoryBits() != 0; }

void KingOstrelGround::BeginMove() {
    const int32_t state = GetState();
    // From the middle of a move the pillar starts again from below the view, not from where it stood.
    if ((state == kStateRise || state == kStateLift) && m_stateMachine.GetPreviousState() != kStateRest) {
        SetPosition(m_homePos + qzVec3(0.0f, -kBelowView, 0.0f));
    }
    // Read after the possible jump below the view, so the tween starts from wherever the pillar
    // now is.
    m_moveFrom = GetPosition();
    uint32_t curve = qzTween::kLinear;
    float duration = kg::kRiseTime;
    switch (state) {
        case kStateRise: m_moveTo = m_homePos + qzVec3(0.0f, kg::kRiseHeight, 0.0f); break;
        // Remainders 0, 1 and 2 give steps of -1.6, 0 and 1.6 around home, so a row ends uneven. A
        // sinking pillar skips the draw and goes down by the full sunk depth.
        case kStateSettle: {
            const float step =
                m_sinkOnRise ? -kSunkDepth : kg::kSettleStep * float(g_random.Next() % 3) - kg::kSettleStep;
            m_moveTo = m_homePos + qzVec3(0.0f, step, 0.0f);
            curve = qzTween::kQuad * 4 + qzTween::kOut;
            duration = kg::kSettleTime;
            break;
        }
        default:
            m_moveTo = m_homePos + qzVec3(0.0f, kg::kLiftHeight, 0.0f);
            duration = kg::kLiftTime;
            break;
    }
    // The tween runs from 0 to 1 and serves as the blend between the two end points, whatever the
    // distance.
    m_move.m_start = 0.0f;
    m_move.m_change = 1.0f;
    m_move.Init(curve, duration);
    m_baseSpriteOffset = m_pAnim->m_localOffset;
    m_jitter.SetIntensity(kg::kJitterIntensity);
    m_jitter.SetDuration(kg::kJitterTime);
    // Rising and lifting pillars turn solid on entry, before any delay has passed. Settling leaves
    // the filter alone, so a sinking pillar still collides until it comes to rest.
    if (state != kStateSettle) m_pBody->SetFilter(kg::kSolid, 0);
}

// Only the sprite shakes; the body follows the smooth path. The distance left is divided by the
// frame time to get a velocity, which is why a zero-length frame places the pillar directly.
void KingOstrelGround::StepMove() {
    const float dt = m_frameDt;
    m_jitter.Update(dt);
    const qzVec3 jitter = m_jitter.GetOffset() * kg::kJitterScale;
    m_pAnim->m_localOffset = qzVec3(m_baseSpriteOffset.x + jitter.x, m_baseSpriteOffset.y + jitter.y,
                                    m_baseSpriteOffset.z);
    const qzVec3 target = qzVec3Lerp(m_moveFrom, m_moveTo, m_move.m_value);
    m_move.Advance(dt);
    // Moved, not placed, so that the sweep carries whoever stands on it.
    if (dt == 0.0f) SetPosition(target);
    else Move((target - GetPosition()) * (1.0f / dt));
    if (!m_move.IsDone()) return;
    m_pAnim->m_localOffset = m_baseSpriteOffset;
    switch (GetState()) {
        case kStateRise: m_stateMachine.RequestState(kStateSettle); break;
        default: m_stateMachine.RequestState(kStateRest); break;
    }
}

void KingOstrelGround::OnStateEnter() {
    if (GetState() != kStateRest) BeginMove();
}

void KingOstrelGround::OnStateUpdate() {
    switch (GetState()) {
        case kStateRise:
        case kStateLift:
            // Until the delay has passed neither the tween nor the shake advances, so the pillar
            // waits motionless at its starting point.
            if (m_stateMachine.GetStateTime() > m_riseDelay) StepMove();
            break;
        case kStateSettle: StepMove(); break;
        default:
            // Sunk out of the way nothing stands on it.
            m_pBody->SetFilter(GetPosition().y <= m_homePos.y - kSunkDepth ? 0 : kg::kSolid, 0);
            break;
    }
}

uint32_t KingOstrelGround::GetHitResponse(const HitInfo& hit) {
    // Only hits carrying this flag get a response, and AdjustDamage then empties them, so a strike
    // registers without costing the pillar anything.
    return (hit.desc.flags & kg::kStrikableFlag) ? uint32_t(kHitDamage) : 0u;
}

void KingOstrelGround::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }
