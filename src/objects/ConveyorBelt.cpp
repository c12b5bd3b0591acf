/*
 * Builds a belt from its level node, keeps its running direction in step with an optional valve
 * and pushes bodies that land on its top. The constructor reads the node, then makes the row of
 * sprites and the static box from the same half extents. Update compares the valve with the level
 * direction and flips m_left, which both the sprite set and GetPushSpeed follow. The push is
 * applied in OnContactBegin, so it takes the direction held when the contact begins.
 */
#include "objects/ConveyorBelt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bosses/PotionMasterBottle.h"
#include "combat/SplitBit.h"
#include "enemies/BlobEnemy.h"
#include "enemies/CrowBomberPotion.h"
#include "enemies/RollingDeath.h"
#include "objects/SilhouetteComponent.h"
#include "objects/Valve.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

#include <box2d/box2d.h>

namespace {
constexpr float kRectScale = 0.05f;  // node pixels to half extents in units
constexpr float kOnTop = -0.5f;      // contact normal y (from the other body toward the belt) of a body resting on it

// Rolling deaths and blobs decide per instance through m_ridesBelts; other owners ride.
bool RidesBelts(const qzEntity* owner) {
    switch (owner->m_objectType) {
        case OBJECTTYPE_ROLLING_DEATH: return static_cast<const RollingDeath*>(owner)->m_ridesBelts;
        case OBJECTTYPE_BLOB_ENEMY: return static_cast<const BlobEnemy*>(owner)->m_ridesBelts;
        default: return true;
    }
}
}  // namespace

bool ConveyorBelt::AcceptsSize(const qzSpawnPoint* spawnPoint, const qzVec3& size) {
    // Works out as size.x / 16: 16384 pixels give 1024 pieces and are still accepted. A size.x
    // that is not a number fails the comparison below and is refused.
    const float pieces = size.x * kRectScale / (kPieceWidth / 2.0f);
    if (pieces <= float(kMaxPieces) && std::isfinite(size.y)) return true;
    LogLevelNode(spawnPoint, "conveyor belt of %g x %g pixels: more than %u pieces, not built", double(size.x),
                 double(size.y), kMaxPieces);
    return false;
}

ConveyorBelt::ConveyorBelt(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size)
    : LevelObject("ConveyorBelt", env, spawnPoint, position) {
    SetCullModeFromSpawn();
    m_labStage = qzWorldManager::s_currentState == GAMESTATE_ALCHEMY_LAB;
    uint32_t category = kCategory;
    if (spawnPoint) {
        m_speed = NodeFloat(spawnPoint, "speed", m_speed);
        const char* direction = spawnPoint->GetProperty("direction");
        m_baseLeft = direction && std::strcmp(direction, "left") == 0;
        // Only the pointer is kept, so the node's text must outlive the belt's lookups in Update.
        m_valveName = spawnPoint->GetProperty("VALVE");
        m_water = spawnPoint->GetProperty("WATER") != nullptr;
        if (spawnPoint->GetProperty("NOCLIMB")) category |= kNoClimbCategory;
        if (m_water) m_waterStop = spawnPoint->GetPropertyInt("WATER_STOP");
    }
    m_left = m_baseLeft;
    m_halfExtents = qzVec3(size.x * kRectScale, size.y * kRectScale, 0.0f);
    SetPosition(position);
    BuildPieces(spawnPoint);
    // The pieces are created from the right-pushing set, so this call is what turns them for a
    // belt that starts leftwards; otherwise it finds nothing to change.
    SwitchPieces();
    BuildBody(category);
}

void ConveyorBelt::BuildPieces(qzSpawnPoint* spawnPoint) {
    // Presence alone counts, whatever the value. It hides the sprites, while the body is still
    // built and pushes.
    const bool hidden = spawnPoint && spawnPoint->GetProperty("VISIBLE");
    SaveManager* saves = SaveManager::GetIfExists();
    const int32_t hero = saves ? int32_t(saves->GetActiveRecord().uPlayerType) : PLAYERTYPE_TOLVIN;
    const bool silhouettes = hero == PLAYERTYPE_VOROZER || hero == PLAYERTYPE_KING;
    // The factory refuses a wider belt; one built directly stops at the bound too.
    const float n = std::min(m_halfExtents.x / (kPieceWidth / 2.0f), float(kMaxPieces));
    // 48 pixels make n 3: a left end, a middle and a right end at x offsets -2.4, -0.8 and 0.8.
    // The left end is tested first, so a single piece is a left end.
    for (int32_t i = 0; float(i) < n; ++i) {
        const char* sequence = i == 0 ? kPieces[1][0] : (float(i) == n - 1.0f ? kPieces[1][2] : kPieces[1][1]);
        auto* piece = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        piece->SetAnb(kBank);
        piece->Play(sequence, -1, m_speed);
        piece->m_localOffset = qzVec3(kPieceWidth * float(i) - m_halfExtents.x, m_halfExtents.y - kPieceWidth, kPieceDepth);
        piece->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        if (hidden) piece->SetVisible(false);
        AddComponent(piece, true);
        if (silhouettes) {
            auto* silhouette = new SilhouetteComponent();
            silhouette->m_pEntity = this;
            silhouette->m_pAnim = piece;
            AddComponent(silhouette, true);
        }
    }
}

void ConveyorBelt::BuildBody(uint32_t category) {
    QZ_ASSERT_TEXT(m_env->m_physicsWorld, "m_pPhysicsWorld");
    QZ_ASSERT_TEXT(!m_physics, "!m_pPhysicsBody");
    m_physics = new qzPhysicsComponent(m_env->m_physicsWorld);
    qzBodyDef def;
    def.type = 0;
    def.position = GetPosition();
    def.fixedRotation = 1;
    m_physics->CreateBody(def);
    m_physics->AddBox(m_halfExtents, 0, &m_fixture, 1.0f, 1.0f, category, 0);
    m_physics->m_pOwnerEntity = this;
    m_physics->m_pContactListener = this;
    m_physics->m_behaviourFlags = kContactFlags;
    AttachPhysics(m_physics);
    m_physics->SetPosition(GetPosition());
}

// Every piece showing the other set takes the same place in this one; a belt has no cap on its pieces.
void ConveyorBelt::SwitchPieces() {
    const int32_t to = m_left ? 0 : 1;
    const int32_t from = 1 - to;
    GetComponents().ForEach([&](qzComponent* component) {
        if (component->GetTypeId() != qzAnimComponent::StaticTypeId()) return;
        auto* piece = static_cast<qzAnimComponent*>(component);
        // The place is recovered from the sequence now playing, and the return stops after one
        // switch. Restarting at frame 0 keeps the row in step.
        for (int32_t place = 0; place < 3; ++place) {
            if (!piece->IsSequence(kPieces[from][place])) continue;
            piece->Play(kPieces[to][place], -1, m_speed, true);
            piece->SetFrame(0);
            return;
        }
    });
}

void ConveyorBelt::Update(float dt) {
    // The lookup repeats each update until it succeeds, so a valve created after the belt is still
    // found.
    if (m_valveName && !m_valve.Get()) {
        qzEntity* valve = m_env->FindEntityByName(m_valveName);
        // A name that finds no valve leaves the belt on its level direction.
        if (valve && valve->m_objectType == OBJECTTYPE_VALVE) {
            qzEntityRef::Set(&m_valve, valve);
            valve->m_cullMode = 2;
        }
    }
    if (const auto* valve = static_cast<const Valve*>(m_valve.Get())) {
        // An open amount above zero inverts the level direction and zero restores it. Switching
        // only on a change keeps the animations from restarting every update.
        const bool left = valve->GetOpenAmount() > 0.0f ? !m_baseLeft : m_baseLeft;
        if (left != m_left) {
            m_left = left;
            SwitchPieces();
        }
    }
    qzEntity::Update(dt);
}

// The alchemy lab's floating objects answer the belt themselves; a cascade bit is never pushed.
bool ConveyorBelt::HooksLabObject(qzEntity* owner) {
    // True means the object is dealt with and OnContactBegin must not push it. The two that burst
    // end in false and are still pushed.
    switch (owner->m_objectType) {
        case OBJECTTYPE_CROW_BOMBER_POTION: static_cast<CrowBomberPotion*>(owner)->Burst(float(m_waterStop)); break;
        case OBJECTTYPE_POTION_MASTER_BOTTLE: static_cast<PotionMasterBottle*>(owner)->Burst(true); break;
        case OBJECTTYPE_WATER_CASCADE_EXPLOSION: static_cast<SplitBit*>(owner)->TestLedge(m_waterStop); return true;
        default: break;
    }
    return false;
}

void ConveyorBelt::OnContactBegin(const qzContactInfo& info) {
    // Contacts at the sides and the underside end here, as does a normal y of exactly -0.5.
    if (!(info.m_normal.y < kOnTop) || !info.m_pOther) return;
    qzEntity* owner = info.m_pOther->m_pOwnerEntity;
    if (owner && !RidesBelts(owner)) return;
    float v = GetPushSpeed();
    qzPhysicsCharacter* character = info.m_pOther->AsCharacter();
    if (!character) {
        // A plain body has its horizontal velocity replaced and keeps its vertical one.
        if (b2Body* body = info.m_pOther->m_pPhysicsBody) body->SetLinearVelocity(b2Vec2(v, body->GetLinearVelocity().y));
        return;
    }
    if (owner) {
        if (m_labStage && HooksLabObject(owner)) return;
        if (owner->m_objectType == OBJECTTYPE_BOOMER_RANGER || owner->m_objectType == OBJECTTYPE_POTION_MASTER) return;
        if (owner->m_objectType == OBJECTTYPE_PLAYER) static_cast<Player*>(owner)->SplashIntoWaterConveyor(this);
        // With a time scale of 0.5, a belt at speed 1 pushes such an entity at 0.86 instead of
        // 1.72.
        if (owner->m_flags & kEntityFlag_IgnoreTimeScale) v *= m_env->m_timeScale;
    }
    // Added, not assigned, so a push already in m_extraVelocity is kept.
    character->m_extraVelocity.x += v;
}
