/*
 * Contacts collected between updates decide how the platform moves. OnContactBegin fills m_riders,
 * then Update drops riders that also stand on ground, picks the displayed level, and integrates
 * m_speed into m_offset, the height relative to the zero level. Only the change in that offset is
 * passed on as movement, so it can be combined with a path's motion. The rider list is emptied at
 * the end of each update and has to be filled again by new contact reports.
 */
#include "objects/WeightedPlatform.h"

#include <algorithm>
#include <cmath>

#include "combat/CombatSound.h"
#include "enemies/SkullObject.h"
#include "hud/TiledRectAnim.h"
#include "objects/PathMotionComponent.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"

namespace {
constexpr uint32_t kGroundCategory = 0x1;
// For a unit normal this asks for more than 30 degrees below the horizontal, so a sideways contact
// is no weight.
constexpr float kPressingNormalY = -0.5f;
constexpr float kTileDepth = 0.5f;
// The tile names by slot number (TiledRectAnim::SetSlot).
constexpr const char* kTileSlots[TiledRectAnim::kSlotCount] = {
    WeightedPlatform::kBank, "center", nullptr, "skellyUL", "skellUR", "left", "right", nullptr,
    "left", "right", "skellyTop", "center", "skellyTop", "centerSingle", "centerSingle"};

bool IsWeightless(const qzEntity* owner) {
    switch (owner->m_objectType) {
    case OBJECTTYPE_PICKUP:
    case OBJECTTYPE_MONEY_BAG:
    case OBJECTTYPE_TREASURE_PICKUP:
    case OBJECTTYPE_GROUND_SPARK:
    case OBJECTTYPE_MIDAS_COIN:
    case OBJECTTYPE_BOUNCE_PROJECTILE:
    case OBJECTTYPE_FISHING_LINE:
    case OBJECTTYPE_PLAGUE_OSTREL_BOMB:
    case OBJECTTYPE_PLAGUE_TRACER: return true;
    default: break;
    }
    // Loose skulls weigh only when heavy or unbreakable, whatever type key their node gave them.
    if (const SkullObject* skull = dynamic_cast<const SkullObject*>(owner)) {
        return skull->m_kind != SkullObject::kKindHeavy && skull->m_kind != SkullObject::kKindUnbreakable;
    }
    return false;
}

bool StandsOnGround(const qzPhysicsComponent* body) { return (body->m_touchedCategoriesDown & kGroundCategory) != 0; }
}  // namespace

WeightedPlatform::WeightedPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("WeightedPlatform", env, spawnPoint, position) {
    SetCullModeFromSpawn();
    // Ten pixels make one unit, and these are halves: a node 96 by 32 pixels gives 4.8 by 1.6.
    m_halfExtents = qzVec3(std::fabs(scale.x) * 0.05f, std::fabs(scale.y) * 0.05f, 0.0f);
    m_spawnPos = position;

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, m_spawnPos, m_halfExtents, this, 0.0f, 0, false);
    m_pBody->m_pContactListener = this;
    AttachPhysics(m_pBody);
    m_pBody->SetMass(kMass);
    m_pBody->SetFilter(kCategory, 0);
    SetPosition(m_pBody->GetPosition());

    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "WeightedPlatform");
    // OFFSET counts tiles downwards: 2 gives a rest offset of -3.2.
    if (spawnPoint->GetProperty("OFFSET")) m_restOffset = -kTileSize * spawnPoint->GetPropertyFloat("OFFSET");
    // A downward speed: the limit is its size, whatever its sign (a positive value would turn the clamps round
    // and sink an unloaded platform for ever).
    if (spawnPoint->GetProperty("SPEED")) m_maxSpeed = std::fabs(spawnPoint->GetPropertyFloat("SPEED"));
    m_offset = m_restOffset;
    m_speed = 0.0f;
    SetPosition(GetPosition() + qzVec3(0.0f, m_restOffset, 0.0f));

    m_pTiles = new TiledRectAnim(0, false);
    for (uint32_t slot = 0; slot < TiledRectAnim::kSlotCount; ++slot) m_pTiles->SetSlot(slot, kTileSlots[slot]);
    m_pTiles->SetRenderPass(qzRenderPass::Get(qzRenderPass::kPass_World));
    // Rounds to whole tiles: a half width of 4.8 is 9.6 units across, which is 6 tiles.
    const auto tiles = [](float half) { return int32_t(std::floor(2.0f * half / kTileSize + 0.5f)); };
    m_pTiles->Build(uint32_t(std::max(tiles(m_halfExtents.x), 0)), uint32_t(std::max(tiles(m_halfExtents.y) - 1, 0)));
    m_pTiles->m_follow = &m_transform;
    m_pTiles->m_followFlags = TiledRectAnim::kFollow_Position;
    m_pTiles->m_position = qzVec3(-m_halfExtents.x, m_halfExtents.y - kTileSize, kTileDepth);
    AddComponent(m_pTiles, true);

    m_silhouette.m_pEntity = this;
    AddComponent(&m_silhouette, false);
    AddComponent(&m_sound, false);

    PathMotionDefaults defaults;
    m_pPath = new PathMotionComponent(this, defaults);
    AddComponent(m_pPath, true);
    if (m_pPath->m_follower) SetPosition(GetPosition() + qzVec3(0.0f, m_offset, 0.0f));
}

WeightedPlatform::~WeightedPlatform() {
    // Both components are members, so they are taken off the entity before their storage goes with
    // this object.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_silhouette);
}

void WeightedPlatform::OnContactBegin(const qzContactInfo& info) {
    qzPhysicsComponent* other = info.m_pOther;
    if (!other || info.m_flags != 0 || info.m_normal.y >= kPressingNormalY) return;
    if (other->m_behaviourFlags & kPhysicsFlag_Trigger) return;
    const qzEntity* owner = other->m_pOwnerEntity;
    // A body without an owner still counts as weight.
    if (owner && IsWeightless(owner)) return;
    // One body may report several contacts before the next update, but it must weigh only once.
    for (int32_t i = 0; i < m_riderCount; ++i) {
        if (m_riders[i] == other) return;
    }
    if (StandsOnGround(other)) return;
    // A player's landing lets a platform that rests below zero start to rise. With two or more
    // active players a dead one does not do so, though it is still added as a rider.
    if (owner && owner->m_objectType == OBJECTTYPE_PLAYER &&
        (PlayerUtil::GetPlayerActiveCount() < 2 || !static_cast<const Player*>(owner)->IsDead())) {
        m_activated = true;
    }
    // Bodies beyond the sixteenth are dropped without effect on the result, as two already give
    // the highest level and make it sink.
    if (m_riderCount < int32_t(kMaxRiders)) m_riders[m_riderCount++] = other;
}

void WeightedPlatform::ShowWeightLevel(int32_t level) {
    const uint32_t columns = m_pTiles->GetColumns();
    // A single column has no corners and takes the plain top tile. With two columns the middle
    // loop does not run and just the corners are rewritten.
    if (columns == 1) {
        m_pTiles->RewriteTile(m_pTiles->FindTileFrame("skellyTop", uint32_t(level)), 0);
    } else if (columns > 1) {
        m_pTiles->RewriteTile(m_pTiles->FindTileFrame("skellyUL", uint32_t(level)), 0);
        const TiledRectAnim::TileFrame top = m_pTiles->FindTileFrame("skellyTop", uint32_t(level));
        for (uint32_t c = 1; c + 1 < columns; ++c) m_pTiles->RewriteTile(top, c);
        m_pTiles->RewriteTile(m_pTiles->FindTileFrame("skellUR", uint32_t(level)), columns - 1);
    }
    m_weightLevel = level;
    m_sound.StopAll();
    PlayCombatSound(&m_sound, level == 0 ? kSoundLevel0 : level == 1 ? kSoundLevel1 : kSoundLevel2);
}

void WeightedPlatform::Update(float dt) {
    const qzSplineComponent* follower = m_pPath ? m_pPath->m_follower : nullptr;
    // The position after a follower's jump is taken as free of any weight offset, so the whole
    // rest offset is added here, not a difference.
    if (follower && follower->m_jumped) {
        m_offset = m_restOffset;
        SetPosition(GetPosition() + qzVec3(0.0f, m_restOffset, 0.0f));
    }

    // Resetting the count leaves old pointers in the array, so the entries past the new count are
    // cleared before use.
    for (uint32_t i = uint32_t(m_riderCount); i < kMaxRiders; ++i) m_riders[i] = nullptr;
    bool blocked = false;
    for (int32_t i = 0; i < m_riderCount;) {
        qzPhysicsComponent* rider = m_riders[i];
        if (StandsOnGround(rider)) {
            // The last rider fills the gap and i stays put, so that the moved rider is tested too.
            m_riders[i] = m_riders[--m_riderCount];
            m_riders[m_riderCount] = nullptr;
            continue;
        }
        const qzEntity* owner = rider->m_pOwnerEntity;
        const bool player = owner && owner->m_objectType == OBJECTTYPE_PLAYER;
        // A rider pressed against something above stops the rise, so the platform does not push it
        // further up. Players do not block it, and sinking ignores the flag.
        if (!player && (rider->m_touchingFlags & kTouching_Up)) blocked = true;
        ++i;
    }

    int32_t level = 2;
    if (m_riderCount == 0) level = 0;
    else if (m_riderCount == 1) level = m_offset >= 0.0f ? 1 : 0;
    if (level != m_weightLevel) ShowWeightLevel(level);

    const float old = m_offset;
    if (m_riderCount >= 2) {
        m_activated = true;
        // Any upward speed left over is discarded before accelerating: from +3 with a dt of 0.1
        // the speed becomes -0.75, not +2.25. From rest the default limit of 4 is reached in about
        // 0.53 seconds.
        m_speed = std::max(std::min(m_speed, 0.0f) - kAcceleration * dt, -m_maxSpeed);
        m_offset += m_speed * dt;
    } else if (m_offset < 0.0f && (m_activated || m_restOffset >= 0.0f) && !blocked) {
        m_speed = std::min(std::max(m_speed, 0.0f) + kAcceleration * dt, m_maxSpeed);
        m_offset += m_speed * dt;
        // Overshoot is cut off: from -0.1 at speed 4 with a dt of 0.05 the sum is +0.1, which
        // becomes 0.
        if (m_offset > 0.0f) {
            m_offset = 0.0f;
            if (old < 0.0f) PlayCombatSound(&m_sound, kSoundStop);
        }
    }

    // Without a time step no velocity can be derived, so the division below must be avoided.
    if (dt == 0.0f) {
        SetPosition(GetPosition() + qzVec3(0.0f, m_offset - old, 0.0f));
    } else {
        // Taken from the real change in offset and not from m_speed, so a cut-off rise lands
        // exactly on zero: 0.1 units in 0.05 seconds gives 2, not 4.
        const float velocity = (m_offset - old) / dt;
        Move(qzVec3(0.0f, velocity, 0.0f));
        uint32_t category = 0, mask = 0;
        m_pBody->GetFilter(category, mask);
        // The moving bit follows the weight movement alone, and the other category bits are kept
        // as they were.
        category = velocity != 0.0f ? (category | kMovingCategory) : (category & ~kMovingCategory);
        m_pBody->SetFilter(category, mask);
    }

    // Riders count for one update only; a body still standing here must be reported again before
    // the next.
    m_riderCount = 0;
    LevelObject::Update(dt);
}
