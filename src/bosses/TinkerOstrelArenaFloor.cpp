/*
 * Builds a grid of tiles, each a box body with a picture, and takes its upper rows away column by
 * column from the left. m_crumbled is both the number of columns gone and the index of the next,
 * and m_leftEdge marks that next column's left side. Each update moves the edges with the world's
 * scroll and ends the solidity of columns whose timer has run out; then, if there is a camera, it
 * crumbles at most one more column and checks whether the block is far enough behind the view to
 * die.
 */
#include "bosses/TinkerOstrelArenaFloor.h"

#include <algorithm>

#include "combat/AnimEffect.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEvent.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"

namespace tinker_arena_floor {
constexpr float kHalfTile = 0.8f;
constexpr float kTileScale = 1.0005f;
constexpr float kShake = 2.5f, kShakeTime = 0.25f;
constexpr int32_t kPoofKind = 3;
constexpr float kPoofDepth = -1.5f;
constexpr float kCrumbleVolume = 0.8f;
constexpr float kMissileReach = 1.6f, kMissileSlack = 0.1f;
}  // namespace tinker_arena_floor

// The corners are tested before the sides, since a corner tile also meets the side tests. In a
// block one column wide a tile is both left and right, and left wins: a 1 by 1 block is "topLeft".
const char* TinkerOstrelArenaFloor::TileSequence(int32_t column, int32_t row, int32_t columns, int32_t rows) {
    const bool left = column == 0, right = column == columns - 1, top = row == 0, bottom = row == rows - 1;
    if (left && top) return "topLeft";
    if (right && top) return "topRight";
    if (left && bottom) return "lowerLeft";
    if (right && bottom) return "topRight";  // the bank has no lower-right piece
    if (left) return "midLeft";
    if (right) return "midRight";
    if (top) return "topMiddle";
    if (bottom) return "lowMiddle";
    return "middle";
}

TinkerOstrelArenaFloor::TinkerOstrelArenaFloor(qzEnv* env, const qzVec3& position, const qzVec3& size, qzEntity* limit)
    : qzEntity(env, nullptr), m_stateMachine(this) {
    m_cullMode = 0;
    qzEntityRef::Set(&m_limit, limit);
    // The tile arrays hold 12 x 12: a larger block is cut down to them.
    const int32_t columns = int32_t(size.x), above = int32_t(size.y);
    m_columns = std::clamp(columns, 0, kMaxColumns);
    m_rowsAbove = std::clamp(above, 0, kMaxRowsAbove);
    if (m_columns != columns || m_rowsAbove != above) {
        qzLog("TinkerOstrelArenaFloor: a block of %d columns and %d rows is cut to %d and %d\n", columns, above,
              m_columns, m_rowsAbove);
    }
    m_rows = m_rowsAbove + kBaseRows;
    // The entity sits at the centre of the top left tile, and the given y is the top of the base
    // rows. With position (10, 0) and 4 rows above, the centre is (10.8, 5.6), row 4 is centred at
    // -0.8, and m_leftEdge becomes (10, 4.8): the block's left side at the bottom of the top row.
    SetPosition(qzVec3(position.x + tinker_arena_floor::kHalfTile, position.y + kTile * float(m_rowsAbove) - tinker_arena_floor::kHalfTile, 0.0f));
    m_leftEdge = GetPosition() - qzVec3(tinker_arena_floor::kHalfTile, tinker_arena_floor::kHalfTile, 0.0f);
    m_rightEdge = m_leftEdge + qzVec3(kTile * float(m_columns), 0.0f, 0.0f);

    const bool banked = qzFileReader::IsInData(kTileBank);
    const qzVec3 origin = GetPosition();
    for (int32_t c = 0; c < m_columns; ++c) {
        for (int32_t r = 0; r < m_rows; ++r) {
            auto* body = new qzPhysicsComponent(env->m_physicsWorld);
            qzBodyDef def;
            def.type = 0;
            def.fixedRotation = 1;
            def.position = origin + qzVec3(kTile * float(c), -kTile * float(r), 0.0f);
            body->CreateBody(def);
            body->AddBox(qzVec3(tinker_arena_floor::kHalfTile, tinker_arena_floor::kHalfTile, 0.5f), 0, nullptr, 1.0f, 1.0f, kTileCategory, 0);
            body->m_pOwnerEntity = this;
            m_tileBodies[c][r] = body;
            AddComponent(body, true);

            auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            if (banked) {
                anim->SetAnb(kTileBank);
                anim->Play(TileSequence(c, r, m_columns, m_rows), -1, 0.0f);
            }
            anim->m_localOffset = qzVec3(kTile * float(c) - tinker_arena_floor::kHalfTile, -kTile * float(r) - tinker_arena_floor::kHalfTile, 0.0f);
            anim->m_scale = qzVec3(tinker_arena_floor::kTileScale, tinker_arena_floor::kTileScale, 1.0f);
            anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            m_tileAnims[c][r] = anim;
            AddComponent(anim, true);
        }
    }
    m_stateMachine.RequestState(0);
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
}

TinkerOstrelArenaFloor::~TinkerOstrelArenaFloor() {
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

bool TinkerOstrelArenaFloor::IsTileSolid(int32_t column, int32_t row) const {
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows) return false;
    return m_tileBodies[column][row]->GetCategoryBits() != 0;
}

bool TinkerOstrelArenaFloor::MissileOverhead() const {
    qzEntity* found[kMaxMissiles] = {};
    const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_TINKER_OSTREL_PLATFORM_MISSILE, found, kMaxMissiles);
    for (uint32_t i = 0; i < count; ++i) {
        const qzEntity* missile = found[i];
        auto* body = dynamic_cast<qzPhysicsComponent*>(missile->m_physics);
        qzPhysicsCharacter* character = body ? body->AsCharacter() : nullptr;
        const float halfWidth = body ? body->GetHalfExtents().x : 0.0f;
        const float vx = character ? character->GetVelocity().x : 0.0f;
        const qzVec3 at = missile->GetPosition();
        // Compares the missile's right side, moved on by one step, with the next column. With
        // m_leftEdge.x at 10, a missile at 9.2 with half width 0.5 and speed 24 reaches 9.2 + 0.5
        // - 0.1 + 0.4 = 10 at a step of 1/60 and counts. There is no limit to the right, so a low
        // missile further along counts too while it is in view.
        if (at.y - tinker_arena_floor::kMissileReach <= m_leftEdge.y && at.x + halfWidth - tinker_arena_floor::kMissileSlack + vx * m_dt >= m_leftEdge.x &&
            m_env->m_camera->IsPointInView(at, 0.0f)) {
            return true;
        }
    }
    return false;
}

void TinkerOstrelArenaFloor::CrumbleColumn() {
    m_env->m_camera->AddShake(tinker_arena_floor::kShake, tinker_arena_floor::kShakeTime);
    // The caller has made sure that a camera exists and that m_crumbled is below m_columns, as it
    // indexes the arrays unchecked. The lowest row above the base stays: with 4 rows above, rows 0
    // to 2 vanish and row 3 and the base rows remain.
    const int32_t column = m_crumbled;
    for (int32_t r = 0; r < m_rowsAbove - 1; ++r) {
        m_columnTimers[column] = kSolidAfter;
        m_tileAnims[column][r]->SetVisible(false);
        if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, m_tileBodies[column][r]->GetPosition(), tinker_arena_floor::kPoofKind)) {
            if (poof->m_pAnim) poof->m_pAnim->m_localOffset.z = tinker_arena_floor::kPoofDepth;
            qzEntity::AddChild(m_env->GetRootEntity(), poof);
        }
    }
    if (qzSoundEventHandle handle = m_sound.Play(0, kSoundCrumble)) handle->SetVolume(tinker_arena_floor::kCrumbleVolume);
    ++m_crumbled;
    m_leftEdge.x += kTile;
}

void TinkerOstrelArenaFloor::OnStateUpdate() {
    m_dt = m_stateMachine.m_lastDt;
    if (!m_skipScroll) {
        // The edges are plain vectors, so the world's scroll has to be added by hand; m_skipScroll
        // leaves out the first update.
        const qzVec3 shift = static_cast<tqEnv*>(m_env)->m_lastWorldShift;
        m_leftEdge = m_leftEdge + shift;
        m_rightEdge = m_rightEdge + shift;
    }
    m_skipScroll = false;
    for (int32_t c = 0; c < kMaxColumns; ++c) {
        if (!(m_columnTimers[c] > 0.0f)) continue;
        m_columnTimers[c] -= m_dt;
        if (m_columnTimers[c] > 0.0f) continue;
        // IsTileSolid reads the filter's category, so from here on it answers false for these
        // tiles.
        for (int32_t r = 0; r < m_rowsAbove - 1 && c < m_columns; ++r) m_tileBodies[c][r]->SetFilter(0, 0);
    }
    qzGameCamera* camera = m_env->m_camera;
    if (!camera) return;
    if (m_crumbled < m_columns && camera->IsPointInView(m_leftEdge, 0.0f)) {
        const qzEntity* limit = m_limit.Get();
        // With the limit at x 20, columns whose left side lies below 28 go, one per update: edges
        // at 22, 23.6, 25.2 and 26.8 crumble, and 28.4 stays. Once the limit is gone only missiles
        // can crumble a column.
        if ((limit && m_leftEdge.x < limit->GetPosition().x + kReach) || MissileOverhead()) CrumbleColumn();
    }
    const qzBox view = camera->GetViewRect();
    if (m_rightEdge.x < view.m_centre.x - view.m_halfExtents.x - kBehindView) m_flags |= kEntityFlag_Dead;
}
