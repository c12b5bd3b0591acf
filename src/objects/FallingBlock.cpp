/*
 * Runs one falling tile, with the trigger passed between blocks through entity references. The
 * constructor takes the tile, looks for a block on top of it among those built earlier, and picks
 * the kind of body from the answer; the first Update with a non-zero step links a grouped block to
 * its row. UpdateResting sums up a hero's standing time, then makes the block leader and stamps
 * the next frame number on the row, and each block starts to shake when it sees that frame.
 * Shaking runs out into falling, where the speed is held at a cap.
 */
#include "objects/FallingBlock.h"

#include <cmath>

#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kTileSize = 1.6f;
constexpr float kStackReach = kTileSize + 0.1f;  // how far above a block the one stacked on it may stand
constexpr float kNeighbourSlack = 0.05f;
constexpr float kRemoveBelowView = 2.4f;
constexpr float kQuadGrow = 1.0002f;  // hides the seam against the neighbouring tiles
constexpr uint32_t kBodyDynamic = 2;

bool IsCoop() { return SessionManager::Get()->m_multiplayer != 0; }
bool HasKey(const qzSpawnPoint* node, const char* key) { return node && node->GetProperty(key); }
}  // namespace

qzList<FallingBlock>& FallingBlock::Blocks() {
    static qzList<FallingBlock> blocks;
    return blocks;
}

FallingBlock::FallingBlock(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("FallingBlock", env, spawnPoint, position), m_stateMachine(this), m_blockNode(this) {
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "a falling block needs its level node");
    // The spawn position is the tile's bottom edge, so a point at y 4.0 gives a centre at 4.8.
    const qzVec3 at = position + qzVec3(0.0f, kTileHalf, 0.0f);
    SetPosition(at);

    const char* layerName = spawnPoint->GetProperty("LAYER");
    m_layer = StageLayer::Find(env, layerName ? layerName : "PF", spawnPoint);
    const bool coop = IsCoop();
    // In the wrong game mode the layer's tile is set to 0 as well, so it does not stay behind
    // without its block. Both early returns leave m_body null, which Update checks for.
    if ((coop && HasKey(spawnPoint, "SINGLE_ONLY")) || (!coop && HasKey(spawnPoint, "COOP_ONLY"))) {
        StageLayer::SetTile(env, m_layer, at, 0);
        Kill();
        return;
    }
    spawnPoint->m_objectBytes[0] = 0;

    SetCullModeFromSpawn();
    // A number that reads as 0 keeps the default.
    if (const float time = spawnPoint->GetPropertyFloat("TIME")) m_fallDelay = time;
    // The sign in the level data does not matter: 12 and -12 both give a downward cap of -12.
    if (const float cap = spawnPoint->GetPropertyFloat("CAP")) m_fallCap = -std::fabs(cap);
    m_group = spawnPoint->GetPropertyInt("GROUP");

    if (!m_quad.Take(env, m_layer, at, spawnPoint, kTileHalf * kQuadGrow)) {
        Kill();
        return;
    }
    m_quad.Place(at);
    m_quad.SetShown(true);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Resting);

    uint32_t scanned = 0;
    Blocks().ForEach([&](FallingBlock* other) {
        if (m_above.Get() || ++scanned > kMaxBlocks || other->IsDead()) return;
        const qzVec3 p = other->GetPosition();
        // The x must match exactly, and the height gap may be at most 1.7: a block at 6.4 is above
        // one at 4.8, one at 8.0 is not. Only blocks built before this one are in the list, so the
        // upper block has to be built first.
        if (p.x == at.x && p.y > at.y && p.y - at.y <= kStackReach) qzEntityRef::Set(&m_above, other);
    });
    Blocks().PushBack(&m_blockNode);

    const qzVec3 half(kTileHalf, kTileHalf, 0.0f);
    // A block with nothing above is a character body that carries its riders; a covered one is a
    // heavy box. IsAtRest, OnStateEnter and UpdateFalling tell the two apart by IsInstance.
    if (!m_above.Get()) {
        qzPhysicsCharacter* character = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, at, half, this, 0.0f, 0, false);
        character->m_carrier = 1;  // riders go down with it
        m_body = character;
    } else {
        m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, half, at, this, 0.0f, kCategory, true);
        m_body->SetMass(kStackedMass);
        m_body->m_behaviourFlags = kSidesFlags;
    }
    AttachPhysics(m_body);
    SetPosition(at);
    m_body->SetFilter(kCategory, 0);
    m_startPosition = at;
    AddComponent(&m_sound, false);
}

// The list is static and outlives the blocks, so a node left in it would dangle.
FallingBlock::~FallingBlock() { qzList<FallingBlock>::Remove(&m_blockNode); }

uint64_t FallingBlock::Frame() const { return m_env->m_frameCount; }

template <typename Fn>
void FallingBlock::ForEachInChains(Fn&& fn) const {
    // One step count serves both directions, so links that form a ring cannot loop for ever. The
    // block itself is not visited; callers handle it separately.
    uint32_t steps = 0;
    for (FallingBlock* b = GetRight(); b && b != this && steps < kMaxBlocks; b = b->GetRight(), ++steps) fn(b);
    for (FallingBlock* b = GetLeft(); b && b != this && steps < kMaxBlocks; b = b->GetLeft(), ++steps) fn(b);
}

void FallingBlock::LinkNeighbours() {
    // Set before the scan, so a block looks for its row only once. Each match is written on both
    // sides, which also fills in a neighbour that scanned earlier.
    m_linked = true;
    const qzVec3 at = GetPosition();
    uint32_t scanned = 0;
    Blocks().ForEach([&](FallingBlock* other) {
        if ((m_left.Get() && m_right.Get()) || ++scanned > kMaxBlocks) return;
        if (other == this || other->IsDead() || other->m_group != m_group) return;
        const qzVec3 p = other->GetPosition();
        if (p.y != at.y) return;
        // From x 8.0 the right neighbour must stand between 9.55 and 9.65, at exactly the same y.
        if (std::fabs(p.x - (at.x + kTileSize)) < kNeighbourSlack) {
            qzEntityRef::Set(&m_right, other);
            qzEntityRef::Set(&other->m_left, this);
        } else if (std::fabs(p.x - (at.x - kTileSize)) < kNeighbourSlack) {
            qzEntityRef::Set(&m_left, other);
            qzEntityRef::Set(&other->m_right, this);
        }
    });
}

bool FallingBlock::IsAtRest() const {
    if (!(GetPosition() == m_startPosition)) return false;
    const qzPhysicsCharacter* character = qzPhysicsCharacter::IsInstance(m_body) ? static_cast<qzPhysicsCharacter*>(m_body) : nullptr;
    return !character || (character->m_move == qzVec3() && character->m_velocity == qzVec3());
}

bool FallingBlock::ChainsAtRest() const {
    bool rest = IsAtRest();
    ForEachInChains([&](FallingBlock* b) { rest = rest && b->IsAtRest(); });
    return rest;
}

void FallingBlock::Update(float dt) {
    if (!m_body) return;  // removed at construction
    if (!m_linked && m_group != 0 && dt != 0.0f) LinkNeighbours();
    LevelObject::Update(dt);
    if (IsDead()) return;
    const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
    if (camera && dt != 0.0f) {
        const qzBox view = camera->GetViewRect();
        // With the view centred at y 10 and reaching 9 each way, its bottom is at 1 and the block
        // goes once it is below -1.4.
        if (GetPosition().y < view.m_centre.y - view.m_halfExtents.y - kRemoveBelowView) {
            Kill();
            return;
        }
    }
    m_quad.Place(GetPosition() + DrawOffset());
}

qzVec3 FallingBlock::DrawOffset() const {
    if (!(m_shakeOffset == qzVec3())) return m_shakeOffset;
    for (const FallingBlock* b : {GetLeader(), GetLeft(), GetRight(), GetAbove()}) {
        if (b && !(b->m_shakeOffset == qzVec3())) return b->m_shakeOffset;
    }
    return qzVec3();
}

void FallingBlock::OnStateEnter() {
    switch (GetState()) {
        case kState_Shaking:
            m_shake.SetIntensity(kShakeIntensity);
            m_shake.SetDuration(IsCoop() ? kCoopShakeTime : kShakeTime);
            m_cullMode = 1;
            if (m_soundMaker) m_sound.Play(0, kShakeSound);
            break;
        case kState_Falling: {
            m_shakeOffset = qzVec3();
            qzPhysicsCharacter* character = qzPhysicsCharacter::IsInstance(m_body) ? static_cast<qzPhysicsCharacter*>(m_body) : nullptr;
            if (character) {
                character->SetAcceleration(qzVec3(0.0f, kFallAcceleration, 0.0f));
            } else {
                const FallingBlock* above = GetAbove();
                // The block above may have fallen some way already. If it went from 6.4 to 6.2,
                // this one drops by the same 0.2 before it is released, which keeps them 1.6
                // apart.
                if (above && above->GetPosition().y < above->m_startPosition.y) {
                    SetPosition(GetPosition() + (above->GetPosition() - above->m_startPosition));
                }
                m_body->SetBodyType(kBodyDynamic);
                m_body->SetVelocity(qzVec3());
                m_body->SetGravityScale(1.0f);
                m_body->m_behaviourFlags = kSidesFlags;
            }
            m_cullMode = 3;
            break;
        }
        case kState_Removing: m_stateMachine.RequestState(kState_Removed); break;
        case kState_Removed: Kill(); break;
        default: break;
    }
}

void FallingBlock::OnStateUpdate() {
    const float dt = m_frameDt;
    switch (GetState()) {
        case kState_Resting: UpdateResting(dt); break;
        case kState_Shaking:
            m_shake.Update(dt);
            m_shakeOffset = m_shake.GetOffset();
            if (m_shake.GetTimeLeft() <= 0.0f) m_stateMachine.RequestState(kState_Falling);
            break;
        case kState_Falling: UpdateFalling(); break;
        default: break;
    }
}

void FallingBlock::UpdateResting(float dt) {
    const uint64_t now = Frame();
    // A neighbour or the block above starts this one only once its own fall has started; the first-touch
    // mark alone would cut the stand time short.
    const auto started = [now](const FallingBlock* b) { return b && b->m_triggered && b->m_triggerFrame == now; };
    if (started(this) || (m_group != 0 && (started(GetLeft()) || started(GetRight()))) || started(GetAbove())) {
        m_stateMachine.RequestState(kState_Shaking);
        return;
    }
    if (GetAbove()) return;
    if (m_body->m_touchedCategoriesUp & kHeroCategory) {
        if (m_standTime == 0.0f && dt != 0.0f && ChainsAtRest()) {
            m_triggerFrame = now + 1;
            ForEachInChains([&](FallingBlock* b) { b->m_triggerFrame = now + 1; });
        }
        // Stepping off does not reset the time, so with the default delay of 0.2 two visits of
        // 0.15 seconds add up to a fall.
        m_standTime += dt;
    }
    // Making itself leader below also closes this test, so the block triggers once.
    if (m_standTime > m_fallDelay && !GetLeader()) {
        const bool neighbourSounds = (GetLeft() && GetLeft()->m_soundMaker) || (GetRight() && GetRight()->m_soundMaker);
        if (!neighbourSounds) m_soundMaker = true;
        // The stamp is the next frame, not this one, because part of the row may have updated
        // already: with the limit passed in frame 100, all of them see 101 and start together
        // whatever their update order.
        const auto lead = [&](FallingBlock* b) {
            qzEntityRef::Set(&b->m_leader, this);
            b->m_triggered = true;
            b->m_triggerFrame = now + 1;
        };
        if (m_group != 0) ForEachInChains(lead);
        lead(this);
    }
}

void FallingBlock::UpdateFalling() {
    if (qzPhysicsCharacter::IsInstance(m_body)) {
        qzPhysicsCharacter* character = static_cast<qzPhysicsCharacter*>(m_body);
        // Speeds are negative, so below the cap means faster: -12.5 is cut to -12 and loses its
        // gravity, -11 is left alone.
        if (character->m_velocity.y < m_fallCap) {
            character->m_velocity.y = m_fallCap;
            character->m_gravity.y = 0.0f;
        }
        return;
    }
    const qzVec3 v = m_body->GetLinearVelocity();
    if (v.y < m_fallCap) {
        m_body->SetVelocityY(m_fallCap);
        m_body->SetGravityScale(0.0f);
    }
}
