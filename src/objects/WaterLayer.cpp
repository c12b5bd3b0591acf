/*
 * Moves a set of level layers and bodies together as one body of water that follows this object's
 * position. The constructor resolves the layer names, fixes the reference point m_pathStart, takes
 * over the platforms and enters the object into the process-wide list. Each Update measures the
 * offset from that point, places the art layers by it, and hands the change since the last update
 * to the water bodies and the carried platforms. The surface height read from the water bodies
 * then drives the clipping and rebuilding of the underwater layers.
 */
#include "objects/WaterLayer.h"

#include <cmath>
#include <cstdio>

#include "objects/PathMotionComponent.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzEntityBody.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsCharacterManager.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"
#include "qzSplineFormat.h"

namespace {
qzLayerManager* Layers(const qzEnv* env) { return env ? env->GetLayerManager() : nullptr; }

// Works in the plane: z is set to 0, not kept.
void MoveBodyBy(qzPhysicsComponent* body, float dx, float dy) {
    const qzVec3 p = body->GetPosition();
    body->SetPosition(qzVec3(p.x + dx, p.y + dy, 0.0f));
}
}  // namespace

qzList<WaterLayer>& WaterLayer::GetList() {
    static qzList<WaterLayer> list;
    return list;
}

// The carried category 0x1001 still contains the 0x1000 bit, so a platform keeps passing this test
// after the constructor has changed its filter. Whatever fails it is treated as water.
bool WaterLayer::IsPlatform(const qzPhysicsComponent* body) { return (body->GetCategoryBits() & kPlatformCategory) != 0; }

// The owner settles which water layer moves a platform when two layers name the same collision
// layer.
bool WaterLayer::Carries(const qzPhysicsComponent* body) const { return body->GetOwner() == this; }

// Visits the bodies slot by slot and in the level's order, skipping empty entries; without a level
// it visits nothing. The order matters to callers in which the last visit wins, as with the
// surface height. Bodies are looked up in the level on each call and not cached here.
template <typename Fn>
void WaterLayer::ForEachBody(Fn&& fn) const {
    const qzLevel* level = m_env ? m_env->GetLevel() : nullptr;
    if (!level) return;
    for (int32_t slot : m_collisionLayerIndex) {
        if (slot == kNone || !level->m_pCollisionBodies[slot]) continue;
        for (int32_t i = 0; i < level->m_collisionBodyCount[slot]; ++i) {
            if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) fn(body);
        }
    }
}

void WaterLayer::ReadLayerKeys(const char* format, int32_t* slots, bool collision) {
    const qzLevel* level = m_env->GetLevel();
    for (int32_t i = 0; i < kSlots; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, format, i + 1);
        const char* name = m_spawnPoint ? m_spawnPoint->GetProperty(key) : nullptr;
        // The first missing key ends the list: with LAYER1 and LAYER3 set, only LAYER1 is read.
        if (!name) break;
        if (collision) {
            slots[i] = level ? level->FindCollisionLayer(name) : kNone;
            if (slots[i] == kNone) LogLevelNode(m_spawnPoint, "water layer: %s names no collision layer \"%s\"", key, name);
            // Named twice, its bodies would move twice and its platforms join this entity's components twice.
            for (int32_t j = 0; j < i && slots[i] != kNone; ++j) {
                if (slots[j] != slots[i]) continue;
                LogLevelNode(m_spawnPoint, "water layer: %s names collision layer \"%s\" again", key, name);
                slots[i] = kNone;
            }
        } else {
            slots[i] = StageLayer::Find(m_env, name, m_spawnPoint);
        }
    }
}

qzVec3 WaterLayer::CurrentPosition() const {
    if (m_physics) {
        const qzVec3 p = m_physics->GetPosition();
        return qzVec3(p.x, p.y, 0.0f);
    }
    return m_transform.m_position;
}

void WaterLayer::SetClipBands() {
    qzLayerManager* layers = Layers(m_env);
    if (!layers) return;
    for (int32_t index : m_iUWLayerIndex) {
        // With the surface at 10, the band handed over runs from 0 to 9.2.
        if (index != kNone) layers->SetLayerClip(index, 0.0f, m_surfaceY - kClipBelowSurface);
    }
}

WaterLayer::WaterLayer(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("WaterLayer", env, spawnPoint, position), m_listNode(this) {
    // Step 1.
    m_objectType = OBJECTTYPE_WATERLAYER;
    m_cullMode = 2;
    // Has to come before the keys are read, because reading stops at the first gap and leaves the
    // later slots as they are.
    for (int32_t i = 0; i < kSlots; ++i) m_iLayerIndex[i] = m_iUWLayerIndex[i] = m_collisionLayerIndex[i] = kNone;

    // Steps 2 and 3: a water layer without its art or its water is a level-data error.
    ReadLayerKeys("LAYER%i", m_iLayerIndex, false);
    ReadLayerKeys("UWLAYER%i", m_iUWLayerIndex, false);
    ReadLayerKeys("COLLISION%i", m_collisionLayerIndex, true);
    const uint32_t node = spawnPoint ? spawnPoint->m_nameHash : 0;
    QZ_ASSERT_TEXT(m_iLayerIndex[0] != kNone, "m_iLayerIndex[0] != ((u32)-1)", "water layer node %08x", node);
    QZ_ASSERT_TEXT(m_collisionLayerIndex[0] != kNone, "m_collisionLayerIndex[0] != ((u32)-1)", "water layer node %08x",
                   node);

    // Steps 4 and 5.
    PathMotionDefaults defaults;
    defaults.useOffset = true;
    defaults.type = PathMotionComponent::kType_Reverse;
    defaults.shakeStart = spawnPoint && spawnPoint->GetProperty("SHAKE_START") ? spawnPoint->GetPropertyFloat("SHAKE_START") : 0.0f;
    defaults.shakeEnd =
        spawnPoint && spawnPoint->GetProperty("SHAKE_END") ? spawnPoint->GetPropertyFloat("SHAKE_END") : kDefaultShakeEnd;
    m_pPath = new PathMotionComponent(this, defaults);
    AddComponent(m_pPath, true);
    // Without a path the water stands still where its node put it.
    const qzSplineFormat* spline = m_pPath->m_follower ? m_pPath->m_follower->m_params.m_spline : nullptr;
    // Offsets count from the start of the path. Without one, the reference is the present
    // position, so the offset's x and y begin at 0.
    m_pathStart = spline ? spline->Evaluate(0.0f) : CurrentPosition();
    if (!spline) m_pathStart.z = 0.0f;

    // Step 6.
    m_offset = m_previousOffset = CurrentPosition() - m_pathStart;
    m_delta = qzVec3();

    // Step 7.
    qzLayerManager* layers = Layers(env);
    if (layers) {
        for (int32_t index : m_iLayerIndex) {
            if (index != kNone) layers->SetLayerPosition(index, m_offset);
        }
    }

    // Step 8: the platforms ride with the water.
    ForEachBody([this](qzPhysicsComponent* body) {
        if (!IsPlatform(body)) return;
        // A platform that another water layer carries already stays with that one.
        if (body->GetOwner()) {
            LogLevelNode(m_spawnPoint, "water layer: a platform of its collision layers rides another water layer");
            return;
        }
        qzPhysicsCharacter* character = body->AsCharacter();
        if (character) character->m_stepHeight = 0.0f;
        MoveBodyBy(body, m_offset.x, m_offset.y);
        uint32_t category = 0, mask = 0;
        body->GetFilter(category, mask);
        if (category != kCarriedPlatformCategory || mask != 0) body->SetFilter(kCarriedPlatformCategory, 0);
        // The body belongs to the level, so false keeps this entity from deleting it. Joining the
        // components also makes this layer its owner, which Carries and the owner check above rely
        // on.
        AddComponent(body, false);
        // Adds only a character that has a world and is not managed yet, so none is registered
        // twice. The destructor counts on this registration.
        if (character && character->m_pPhysicsWorld && !character->IsManaged()) {
            character->m_pPhysicsWorld->GetCharacterManager().Add(character, character->m_priority);
        }
    });

    // Step 9.
    GetList().PushBack(&m_listNode);

    // Step 10: the underwater layers take the last places of the vertex order, UWLAYER1 last.
    int32_t moved = 0;
    if (layers) {
        const int32_t count = layers->GetLayerCount();
        for (int32_t index : m_iUWLayerIndex) {
            if (index == kNone) continue;
            // With 10 layers, UWLAYER1 goes to place 9 and UWLAYER2 to place 8. Filling from the
            // end leaves the places already given untouched, and m_firstUWOrder becomes 8, the
            // place from which Update rebuilds.
            layers->MoveLayerOrder(index, count - 1 - moved);
            ++moved;
        }
        m_firstUWOrder = count - moved;
    }

    // Steps 11 to 14: the last water body visited gives the surface.
    ForEachBody([this](qzPhysicsComponent* body) {
        if (!IsPlatform(body)) m_surfaceY = body->GetPosition().y + body->GetHalfExtents().y;
    });
    m_builtSurfaceY = m_surfaceY;
    m_rebuilt = false;
    SetClipBands();
    m_builtSurfaceY = m_surfaceY;
    // Comes last so that the build starts from the final layer order and clip bands.
    if (layers && layers->m_setup) layers->BuildDynamicVertices();
}

WaterLayer::~WaterLayer() {
    // Done even when the stage is being torn down: the list is static and outlives it, and a later
    // FindByBody would otherwise reach a dead layer.
    qzList<WaterLayer>::Remove(&m_listNode);
    // With the stage the level and its bodies are gone already.
    if (m_env && m_env->m_beingDestroyed) return;
    // Every displaced body goes back where the level put it.
    ForEachBody([this](qzPhysicsComponent* body) {
        // A platform that another layer carries was never moved by this one, so it must not be
        // moved back either.
        if (IsPlatform(body) && !Carries(body)) return;
        MoveBodyBy(body, -m_offset.x, -m_offset.y);
        if (!IsPlatform(body)) return;
        // The level keeps the body after this object is gone, so both the character manager and
        // the component list have to let go of it here.
        qzPhysicsCharacter* character = body->AsCharacter();
        if (character && character->m_pPhysicsWorld) {
            QZ_ASSERT(character->IsManaged());
            character->RemoveFromManager();
        }
        RemoveComponent(body);
    });
}

void WaterLayer::Update(float dt) {
    // Steps 1 to 3.
    const qzVec3 newOffset = CurrentPosition() - m_pathStart;
    qzLayerManager* layers = Layers(m_env);
    if (layers) {
        for (int32_t index : m_iLayerIndex) {
            if (index != kNone) layers->SetLayerPosition(index, newOffset);
        }
    }
    // m_offset still holds the value of the previous update here; it is replaced only at the end
    // of this method.
    m_delta = newOffset - m_offset;

    // Steps 4 to 6: water bodies are teleported; platforms move through velocity, or directly in a paused frame.
    const qzVec3 velocity = dt != 0.0f ? m_delta * (1.0f / dt) : qzVec3();
    ForEachBody([&](qzPhysicsComponent* body) {
        if (!IsPlatform(body)) {
            MoveBodyBy(body, m_delta.x, m_delta.y);
            // Read after the move, so the clip bands and the rebuild test below work with this
            // frame's surface.
            m_surfaceY = body->GetPosition().y + body->GetHalfExtents().y;
        } else if (!Carries(body)) {
            return;
        } else if (dt != 0.0f) {
            // A delta of 0.1 with dt 0.05 gives a velocity of 2, which covers 0.1 in that time. It
            // is added, not assigned, so that other contributions to the extra velocity survive.
            body->m_extraVelocity += velocity;
        } else {
            MoveBodyBy(body, m_delta.x, m_delta.y);
        }
    });

    // Steps 7 and 8.
    SetClipBands();
    if (layers && layers->m_setup) {
        // The height is compared with that of the last rebuild, not the last frame, so slow
        // movement adds up: at 0.05 per update the fourth one reaches 0.2 and passes the 0.16
        // step. Once m_rebuilt is set, each update with a nonzero m_frameDt rebuilds as well,
        // whatever the distance.
        const bool moved = std::fabs(m_builtSurfaceY - m_surfaceY) >= kRebuildStep;
        if (m_builtSurfaceY == 0.0f || moved || (m_rebuilt && m_frameDt != 0.0f)) {
            layers->RebuildDynamicVerticesFrom(uint32_t(m_firstUWOrder));
            m_builtSurfaceY = m_surfaceY;
            m_rebuilt = true;
        }
    }

    // Steps 9 and 10.
    LevelObject::Update(dt);
    // newOffset was taken before the base update ran, so movement made during that call is picked
    // up by the next Update.
    m_previousOffset = m_offset;
    m_offset = newOffset;
}

// Once a layer is found, the layers after it return at once, which makes the oldest match win.
// Bodies are compared by address only, and a null body finds nothing because ForEachBody skips
// empty entries.
WaterLayer* WaterLayer::FindByBody(const qzList<WaterLayer>& list, const qzPhysicsComponent* body) {
    WaterLayer* found = nullptr;
    list.ForEach([&](WaterLayer* layer) {
        if (found) return;
        layer->ForEachBody([&](qzPhysicsComponent* candidate) {
            if (candidate == body) found = layer;
        });
    });
    return found;
}
