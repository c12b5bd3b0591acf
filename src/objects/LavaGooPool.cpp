/*
 * A tile switches between deadly lava and walkable goo, with m_hardenTime as the state: zero for
 * lava, positive for goo that will melt, negative for goo that stays. SetGoo makes the switch,
 * changing time, palette, collision filter and animation speed together, and spreads hardening to
 * touching tiles. Update starts hardening on contact, then runs the blink, the hand-over and the
 * melt from the time passed. OnContactBegin only raises a flag, which Update acts on during the
 * hand-over.
 */
#include "objects/LavaGooPool.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

// The TYPE property indexes this table, and IsOuterSide relies on its order: 0 to 3 are the left
// tiles and 6 to 9 the right ones.
const char* const LavaGooPool::kTypeSequences[kTypeCount] = {
    "lavaLeftBottom", "lavaLeftDeep", "lavaLeftMid",  "lavaLeftTop",  "lavaMid", "lavaMidTop",
    "lavaRightBottom", "lavaRightDeep", "lavaRightMid", "lavaRightTop", "deep",
};

namespace {
constexpr float kNeighbourTolerance = 0.01f;
constexpr float kSpriteDepth = -0.9f;
constexpr float kWallNormal = 0.3f;
constexpr float kBlinkPeriod = 0.2f;
constexpr float kFastBlinkPeriod = 0.15f;
}  // namespace

LavaGooPool::LavaGooPool(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("LavaGooPool", env, spawnPoint, position) {
    m_objectType = OBJECTTYPE_LAVA_GOO_POOL;
    m_cullMode = 1;
    const bool placedAsGoo = spawnPoint && spawnPoint->GetPropertyBool("GOO");
    m_halfExtents = qzVec3(kHalfExtent, kHalfExtent, kHalfExtent);
    if (spawnPoint && spawnPoint->GetProperty("REDUCEY")) m_halfExtents.y = kReducedHalfHeight;
    if (spawnPoint) m_tileType = spawnPoint->GetPropertyInt("TYPE");
    if (m_tileType < 0 || m_tileType >= kTypeCount) {
        LogLevelNode(spawnPoint, "lava pool TYPE %d has no tile: type 0 is shown", m_tileType);
        m_tileType = 0;
    }
    // The given position is the tile's bottom edge, so the centre is 0.8 above it, or 0.6 for a
    // reduced tile.
    const qzVec3 at = position + qzVec3(0.0f, m_halfExtents.y, 0.0f);
    m_transform.m_position = at;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play(kTypeSequences[m_tileType], -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(-kHalfExtent, -m_halfExtents.y, kSpriteDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_pBody = new qzPhysicsComponent(env->m_physicsWorld);
    qzBodyDef def;
    def.position = at;
    m_pBody->CreateBody(def);
    // The filter given here is provisional; SetGoo below sets the real one. It uses m_pBody
    // unchecked, so the body must be built first.
    m_pBody->AddBox(m_halfExtents, 0, nullptr, 1.0f, 1.0f, kGooCategory, 0);
    m_pBody->m_pOwnerEntity = this;
    m_pBody->m_pContactListener = this;
    AttachPhysics(m_pBody);

    m_transform.m_scale = qzVec3(1.005f, 1.0f, 1.0f);  // half a percent wider than a tile: no seams
    if (placedAsGoo) {
        SetGoo(true);
        // Must follow SetGoo, which stamps the current time; the negative value then replaces it
        // and keeps Update from melting the tile.
        m_hardenTime = kPlacedAsGoo;
    } else {
        SetGoo(false);
    }
}

void LavaGooPool::SetPalette(int32_t palette) {
    m_palette = palette;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (m_pAnim && palettes) m_pAnim->m_sprite.m_palette = palettes->GetPalette(palette, true);
}

void LavaGooPool::SetGoo(bool goo) {
    m_regooRequest = false;
    if (goo) {
        // 0 means lava: goo formed at the stage's first instant is stamped just after it.
        m_hardenTime = std::max(m_env->m_totalTime, std::numeric_limits<float>::min());
        SetPalette(kGooPalette);
        m_pBody->SetFilter(kGooCategory, kLavaCategory);
        m_meltCountdown = 0;
        // The hardening spreads through touching row and column neighbours; a neighbour turned to goo is
        // skipped by the test below, which ends the recursion.
        qzEntity* pools[kMaxNeighbours];
        const uint32_t count = m_env->GetEntitiesByType(OBJECTTYPE_LAVA_GOO_POOL, pools, kMaxNeighbours);
        const qzVec3 here = GetPosition();
        const qzBox box = GetBox();
        for (uint32_t i = 0; i < count; ++i) {
            auto* other = static_cast<LavaGooPool*>(pools[i]);
            if (other == this || other->IsDead()) continue;
            // Lava and tiles in their hand-over are taken; the latter get a fresh time and their
            // countdown is cleared. Goo still on its timer is skipped and keeps its own melting
            // time.
            if (!other->IsPlainLava() && !other->IsHandingOver()) continue;
            const qzVec3 there = other->GetPosition();
            const bool sameColumn = std::fabs(there.x - here.x) < kNeighbourTolerance;
            const bool sameRow = std::fabs(there.y - here.y) < kNeighbourTolerance;
            // Both tests are needed. Overlap alone would let diagonal tiles join at their corners,
            // and alignment alone would reach tiles further along the row: full tiles 1.6 apart
            // touch, those 3.2 apart do not.
            if ((sameColumn || sameRow) && box.Overlaps(other->GetBox())) other->SetGoo(true);
        }
    } else {
        m_hardenTime = 0.0f;
        SetPalette(kLavaPalette);
        m_pBody->SetFilter(kLavaCategory | kDeathCategory, kGooCategory);
    }
    if (m_pAnim) m_pAnim->m_speed = goo ? 0.0f : 1.0f;
}

qzBox LavaGooPool::GetBox() const {
    // The shape's bounding box holds its skin, so tiles that touch overlap.
    const qzVec3 half = m_pBody->GetHalfExtents();
    qzBox box;
    box.Set(GetPosition(), half.x, half.y, 0.0f);
    return box;
}

// Changes the colours only; filter and timer stay as they are, so a blinking tile is still
// walkable.
void LavaGooPool::SetBlink(bool on) { SetPalette(on ? kGooPalette : kLavaPalette); }

// Types 4, 5 and 10 have no outer side. For type 2 a normal with x = -0.5 counts, while -0.2 is
// too close to vertical.
bool LavaGooPool::IsOuterSide(const qzVec3& normal) const {
    if (m_tileType <= 3) return normal.x < -kWallNormal;
    if (m_tileType >= 6 && m_tileType <= 9) return normal.x > kWallNormal;
    return false;
}

void LavaGooPool::OnContactBegin(const qzContactInfo& info) {
    const uint32_t touched = m_pBody->m_touchedCategories | (info.m_pOther ? info.m_pOther->GetCategoryBits() : 0u);
    if (m_meltCountdown != 0 && (touched & kGooCategory)) m_regooRequest = true;
}

void LavaGooPool::Update(float dt) {
    if (IsPlainLava() && (m_pBody->m_touchedCategories & kGooCategory)) SetGoo(true);
    LevelObject::Update(dt);
    // Leaves for lava (0) and for permanent goo (-1) alike; only goo with a positive time goes on.
    if (!(m_hardenTime > 0.0f)) return;
    const float e = m_env->m_totalTime - m_hardenTime;
    // The countdown has to be tested before the melt time. The elapsed time stays past 5.5 s
    // during the hand-over, so the other order would reset the countdown to 2 on each update and
    // the goo would not melt.
    if (m_meltCountdown > 0) {
        if (m_regooRequest) {
            // Goo touching the tile during the hand-over restarts the full 5.5 s instead of
            // letting it become lava.
            SetGoo(true);
        } else if (--m_meltCountdown == 0) {
            SetGoo(false);
        }
    } else if (e >= kMeltTime) {
        m_meltCountdown = kHandOverFrames;
        m_pBody->SetFilter(kGooCategory | kLavaCategory, kGooCategory);
    } else if (e > kBlinkTime) {
        const float p = e >= kFastBlinkTime ? kFastBlinkPeriod : kBlinkPeriod;
        // The second half of each period shows the goo palette, the first half lava's. At 4.35 s
        // the remainder by 0.2 is 0.15, above 0.1, so goo shows; at 4.45 s it is 0.05 and lava
        // shows. From 5 s the period is 0.15.
        SetBlink(std::fmod(e, p) > p * 0.5f);
    }
}
