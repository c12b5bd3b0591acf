/*
 * Runs a block that hits can break, and a painting variant covering four tiles. The constructor
 * turns spawn properties into hit rules, layers, a body and two combat boxes. GetHitResponse then
 * filters hits, and OnKilled passes the source to Break, which clears the tiles and starts
 * m_breakTimer. Update counts that timer down, turns the block's own attack on partway so that
 * neighbours can break in turn, and finally marks the entity dead. The blocks share s_crumbling,
 * which lets them use one looping sound together.
 */
#include "objects/SecretPfDirt.h"

#include "combat/AnimEffect.h"
#include "combat/CombatShape.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "objects/DirtBlock.h"
#include "objects/GhostHuntRoom.h"
#include "save/SessionManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"

// Blocks that have begun to break and are not yet destroyed: Break adds one and the destructor
// takes it off.
uint32_t SecretPfDirt::s_crumbling = 0;

namespace {
constexpr float kHalfTile = 0.8f;
constexpr float kShapeDepth = 2.0f;
// Reaches 0.32 beyond the block's half size of 0.8 on each side, so the box overlaps the blocks
// next to it.
constexpr float kAttackHalf = 1.12f;
constexpr float kMass = 1000.0f;
constexpr float kPuffDepth = -1.5f;
constexpr int32_t kSmallPuff = 3;
constexpr int32_t kCatapultArrival = 5;
constexpr float kEntryBelow = -0.5f;  // "noSpawn": entered with a y below this
constexpr uint32_t kSpawnKindPlain = 1;
constexpr uint32_t kBodyMask = 0xffff;
// Shakes: intensity and seconds.
constexpr float kCannonShake = 9.0f, kCannonShakeTime = 0.3f;
constexpr float kDirtShake = 2.0f, kDirtShakeTime = 0.1f;
constexpr float kPaintingShake = 4.0f, kPaintingShakeTime = 0.3f;

// Attack kinds and hit flags the block answers apart from the rest.
enum : int32_t { kAttackBomb = 2, kAttackBlast = 7, kAttackPlagueBurst = 18, kAttackHook = 28, kAttackKind29 = 29,
                 kAttackKind32 = 32, kAttackKind10 = 10, kAttackKind11 = 11 };
constexpr uint32_t kHitFlagBombOpens = 0x4000000;

// The blast kind is the one that passes the kHit_NoPlayer test in GetHitResponse, so a neighbour's
// strike is not stopped there.
const HitDesc kNeighbourHit = DirtBlock::BreakStrike(kAttackBlast);

bool IsType(const qzEntity* entity, uint32_t type) { return entity && entity->m_objectType == type; }
}  // namespace

SecretPfDirt::SecretPfDirt(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t variant)
    : LevelObject("SecretPfDirt", env, spawnPoint, position), m_variant(variant), m_centre(position) {
    SetCullModeFromSpawn();
    const auto has = [&](const char* key) { return spawnPoint && spawnPoint->GetProperty(key); };
    if (has("NOPLAYER")) m_hitFlags |= kHit_NoPlayer;
    if (has("DIRT")) m_hitFlags |= kHit_Dirt;
    if (has("BARREL")) m_hitFlags |= kHit_Barrel | kHit_NoPlayer;
    // Must follow the NOPLAYER and BARREL lines, because it takes kHit_NoPlayer off again: a node
    // with both BARREL and CANNON keeps the barrel and cannon bits without it.
    if (has("CANNON")) m_hitFlags = (m_hitFlags & ~uint32_t(kHit_NoPlayer)) | kHit_Cannon;
    if (has("ID")) m_id = spawnPoint->GetPropertyInt("ID");
    m_preBroken = has("noSpawn") && env->m_entryVector.y < kEntryBelow;
    ReadLayers(env, spawnPoint);

    m_combat.Init(env, nullptr, 1.0f, 4, 0);
    m_combat.m_pHitSource = this;
    m_combat.SetAttack(kNeighbourHit);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);

    if (has("BARREL") && SessionManager::Get()->m_arrivalValue == kCatapultArrival) {
        // Flung in by the catapult warp: the barrel that opens it went off on an earlier visit.
        UseUpSpawnPoint();
        StageLayer::SetTile(env, m_layer, m_centre, 0);
        BuildShapes(false);
        m_flags |= kEntityFlag_Dead;  // not Kill: that would let the point build it again
        return;
    }

    // A block that starts out broken gets no body, and Break relies on that: its room-change test
    // applies to blocks with a body, so the OnKilled call below still goes through during a
    // transition.
    if (!has("NOPHYSICS") && !m_preBroken) {
        const uint32_t category = has("NOCLIMB") ? kCategory | kNoClimbCategory : kCategory;
        m_body = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kHalfTile, kHalfTile, kHalfTile), m_centre, this,
                                           0.0f, category, true);
        m_body->SetMass(kMass);
        m_body->SetFilter(category, kBodyMask);
        AttachPhysics(m_body);
    }
    SetPosition(m_centre);
    BuildShapes(!has("NOATTACK"));
    if (m_preBroken) {
        HitInfo hit;
        OnKilled(hit);
    }
}

SecretPfDirt::~SecretPfDirt() {
    // The last crumbling block of the stage ends the loop.
    if (m_crumbling && s_crumbling > 0 && --s_crumbling == 0) {
        qzSoundManager& sound = qzSoundManager::Get();
        if (sound.GetSceneCount() > 0) sound.StopInScene(0, kSoundCrumbleLoop);
        // Plays through m_sound, so it has to come before that component is removed.
        PlayCombatSound(&m_sound, kSoundCrumbleEnd);
    }
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
}

bool SecretPfDirt::IsPainting() const { return m_variant == int32_t(OBJECTTYPE_SECRET_PF_PAINTING); }

void SecretPfDirt::ReadLayers(tqEnv* env, qzSpawnPoint* spawnPoint) {
    if (IsPainting()) {
        // The painting hangs in the current ghost-hunt room and takes that room's third and fourth layers; with
        // no room it takes none and its break clears nothing.
        if (const GhostHuntRoom* room = GhostHuntRoom::GetCurrent()) {
            m_layer = room->GetLayer(2);
            m_layer2 = room->GetLayer(3);
        }
        return;
    }
    const char* name = spawnPoint ? spawnPoint->GetProperty("LAYER") : nullptr;
    m_layer = StageLayer::Find(env, name ? name : "PF", spawnPoint);
    if (const char* second = spawnPoint ? spawnPoint->GetProperty("LAYER2") : nullptr) {
        // A LAYER2 property without text means "PF"; with no such property m_layer2 is left alone.
        m_layer2 = StageLayer::Find(env, *second ? second : "PF", spawnPoint);
    }
}

// Boxes of their own in place of animation rectangles: the block has no sprite.
void SecretPfDirt::BuildShapes(bool withAttack) {
    // There is no body for NOPHYSICS, pre-broken and catapult-arrival blocks.
    const qzVec3 at = m_body ? m_body->GetPosition() : m_centre;
    if (DefenseShape* defense = m_combat.m_pDefenseShape) {
        defense->m_bKeepBoxes = 1;
        defense->m_changeFlags |= kShapeChange_Frozen;
        if (!defense->m_boxes[0]) defense->m_boxes[0] = new qzBox();
        if (IsPainting()) {
            // m_centre is the centre of the painting's top-left tile, so the middle of its
            // two-by-two square lies half a tile right and down, and the half size is a whole
            // tile.
            defense->m_boxes[0]->Set(at + qzVec3(kHalfTile, -kHalfTile, 0.0f), kTileSize, kTileSize, kShapeDepth);
        } else {
            defense->m_boxes[0]->Set(at, kHalfTile, kHalfTile, kShapeDepth);
        }
    }
    if (AttackShape* attack = m_combat.m_pAttackShape) {
        attack->m_bKeepBoxes = 1;
        attack->m_changeFlags |= kShapeChange_Frozen;
        if (!attack->m_boxes[0]) attack->m_boxes[0] = new qzBox();
        // "NOATTACK" keeps an empty box: the shape itself always exists.
        if (withAttack) attack->m_boxes[0]->Set(at, kAttackHalf, kAttackHalf, kShapeDepth);
        else attack->m_boxes[0]->Set(at, -1.0f, -1.0f, -1.0f);
    }
}

// Returns kAccept or 0, and the order of the tests decides: the barrel and cannon exceptions come
// first, so a BARREL block, which also carries kHit_NoPlayer, still opens to an exploding barrel.
// A hit that no rule refuses is accepted.
uint32_t SecretPfDirt::GetHitResponse(const HitInfo& hit) {
    const qzEntity* source = hit.desc.source;
    const int32_t kind = hit.desc.attackKind;
    if ((m_hitFlags & kHit_Barrel) && IsType(source, OBJECTTYPE_EXPLODING_BARREL)) return kAccept;
    if ((m_hitFlags & kHit_Cannon) && IsType(source, OBJECTTYPE_CANNONBALL)) return kAccept;
    if ((m_hitFlags & kHit_NoPlayer) && kind != kAttackBlast) return 0;
    if (kind == kAttackHook || kind == kAttackKind29 || kind == kAttackKind32) return 0;
    const bool fromBlock = IsType(source, OBJECTTYPE_SECRET_PF_DIRT);
    if ((m_hitFlags & kHit_Dirt) && !fromBlock) return 0;
    // A block with an ID above zero ignores other blocks' strikes unless the IDs match: 3 refuses
    // 5 and accepts 3, while a block with 0 accepts both. The cast is valid because fromBlock has
    // checked the type.
    if (fromBlock && m_id > 0 && m_id != static_cast<const SecretPfDirt*>(source)->m_id) return 0;
    if (kind == kAttackBomb && !(hit.desc.flags & kHitFlagBombOpens)) return 0;
    if (kind == kAttackKind10 || kind == kAttackKind11 || kind == kAttackPlagueBurst) return 0;
    return kAccept;
}

void SecretPfDirt::OnKilled(HitInfo& hit) { Break(hit.desc.source); }

void SecretPfDirt::Break(const qzEntity* source) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // A second kill while the timer runs would count the block twice in s_crumbling, and the
    // destructor takes off just one.
    if (m_breakTimer != 0.0f) return;
    // A room change is running: a block met on the way in does not break.
    if (m_body && env->m_transitionTime > 0.0f) return;
    // An empty filter stops the body colliding at once, while the entity lives on for the break
    // time.
    if (m_body) m_body->SetFilter(0, 0);
    UseUpSpawnPoint();
    // Culling is off from here so that the countdown can finish off screen.
    m_cullMode = 0;
    qzGameCamera* camera = env->m_camera;
    if ((m_hitFlags & kHit_Cannon) && IsType(source, OBJECTTYPE_CANNONBALL) && camera) {
        camera->AddShake(kCannonShake, kCannonShakeTime);
    }
    if (IsPainting()) {
        if (camera) camera->AddShake(kPaintingShake, kPaintingShakeTime);
        const qzLayerManager* layers = StageLayer::TileLayers(env, m_layer);
        const bool ownTexture = layers && layers->HasBatches(m_layer) && layers->GetLayerTexture(m_layer);
        Debris::SpawnPaintingPieces(env, m_centre + qzVec3(kHalfTile, -kHalfTile, 0.0f), ownTexture);
        for (int32_t i = 0; i < 2; ++i) {
            for (int32_t j = 0; j < 2; ++j) ClearTile(m_centre + qzVec3(kTileSize * float(i), -kTileSize * float(j), 0.0f));
        }
    } else {
        if (camera) camera->AddShake(kDirtShake, kDirtShakeTime);
        ClearTile(m_centre);
    }
    ++s_crumbling;
    m_crumbling = true;
    m_breakTimer = kBreakTime;
    qzSoundManager& sound = qzSoundManager::Get();
    // Started when not already playing, so blocks crumbling together share one loop.
    if (sound.GetSceneCount() > 0 && !sound.IsPlayingInScene0(kSoundCrumbleLoop)) PlayCombatSound(&m_sound, kSoundCrumbleLoop);
    m_spawnPoint = nullptr;
}

void SecretPfDirt::ClearTile(const qzVec3& at) {
    StageLayer::SetTile(m_env, m_layer, at, 0);
    if (m_layer2 != StageLayer::kNoLayer) StageLayer::SetTile(m_env, m_layer2, at, 0);
    AnimEffect* smoke = AnimEffect::AnimEffectOfKind(m_env, at, kSmallPuff);
    if (!smoke) return;
    if (smoke->m_pAnim) smoke->m_pAnim->m_localOffset.z = kPuffDepth;
    // The puff hangs on the root and not on this block, which is marked dead when its timer ends.
    qzEntity::AddChild(m_env->GetRootEntity(), smoke);
}

// Gone for the rest of the visit: the spawn pass never builds it again.
void SecretPfDirt::UseUpSpawnPoint() {
    if (!m_spawnPoint) return;
    m_spawnPoint->MarkTaken();
    m_spawnPoint->m_record.m_kind = kSpawnKindPlain;
}

void SecretPfDirt::Update(float dt) {
    qzEntity::Update(dt);
    if (m_breakTimer <= 0.0f) return;
    m_breakTimer -= dt;
    // The second half of the break strikes the blocks around it.
    if (m_breakTimer < kStrikeTime && m_combat.GetAttackMask() == 0) m_combat.SetAttackMask(kNeighbourMask);
    if (m_breakTimer <= 0.0f) m_flags |= kEntityFlag_Dead;
}
