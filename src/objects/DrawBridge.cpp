/*
 * Slides a row of tiles out from a base point and back, either on a timed cycle or as far as its
 * valves are turned. The constructor reads the level node, works out where in the cycle to begin,
 * builds the tiles there and runs one update of zero length. After that, Update turns frame time
 * into a step, Advance adds it to the phase time, and the resulting fraction from 0 to 1 goes
 * through TileTarget to give tile positions. Bodies are moved by velocity, and sprites follow the
 * tile transforms. The phase time and the retracting flag carry the motion from frame to frame.
 */
#include "objects/DrawBridge.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "objects/PathMotionComponent.h"
#include "objects/Valve.h"
#include "player/PlayerSave.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsCharacterManager.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kOneFrame = 1.0f / 60.0f;  // a grow or shrink time of 0 takes this long instead
constexpr float kValveTurnFactor = 2.0f;    // the head's animation runs this much faster on valves
constexpr float kBoostTime = 0.2f;
constexpr float kBoostRate = 10.0f;          // up to 3 x at a fresh hit
constexpr float kHeadSpinPerStep = 180.0f;  // step / (1/60) x 3
constexpr float kMinHeadSpin = 0.5f;
constexpr float kSideways = 0.2f;
constexpr float kPhaseSlack = 1e-4f;  // seconds, far below a frame
// Rotation is left out, so the quarter turn BuildTile gives the segments of a vertical bridge is
// the sprite's own.
constexpr uint8_t kFollow = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;

float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

// Skips an event that is already playing in scene 0, so bridges arriving together do not stack the
// same sound.
void PlayOnce(qzSoundEmitter& sound, int32_t eventId) {
    if (!qzSoundManager::Get().IsPlayingInScene0(eventId)) sound.Play(0, eventId);
}
}  // namespace

// The order matters: ReadKeys sets the times StartPhase needs, and BuildTile needs the start
// fraction, the direction and the final collision category.
DrawBridge::DrawBridge(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("DrawBridge", env, spawnPoint, position) {
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "a drawbridge needs its level node");
    // Just the sign of the node's x scale is used: it mirrors the bridge, and its size is ignored.
    if (scale.x < 0.0f) m_transform.m_scale.x = -1.0f;
    m_spawnPosition = position + qzVec3(kHalfTile, 0.0f, 0.0f);
    SetCullModeFromSpawn();
    if (spawnPoint) ReadKeys(spawnPoint);
    const float f0 = StartPhase();
    if (PlayerSave::IsReaperOrCrownedCampaign()) m_collisionCategory = kCategory | kCrushCategory;

    // The same key is read twice: its presence makes ReadKeys choose a single body, and its text
    // selects the variant here.
    const char* variant = spawnPoint ? spawnPoint->GetProperty("ONE") : nullptr;
    for (uint32_t i = 0; i < m_tileCount; ++i) BuildTile(i, variant, f0);
    // Making the bodies places their owner on them: the bridge itself stays on its node.
    SetPosition(position);

    PathMotionDefaults defaults;
    defaults.type = PathMotionComponent::kType_Loop;
    m_pathMotion = new PathMotionComponent(this, defaults);
    AddComponent(m_pathMotion, true);
    AddComponent(&m_sound, false);
    m_lastPosition = GetPosition();
    // With a time of zero this looks up the valves and updates the components, but leaves the
    // phase where StartPhase put it.
    Update(0.0f);
}

DrawBridge::~DrawBridge() {
    // The sprites follow the tiles' transforms, which are gone before the components are.
    for (uint32_t i = 0; i < m_tileCount; ++i) {
        if (m_tiles[i].anim) m_tiles[i].anim->m_parent = nullptr;
    }
    // The emitter is a member, not a heap object, so it has to leave the component list before it
    // is destroyed.
    RemoveComponent(&m_sound);
}

// Order decides which key wins. The first valve name replaces the default times, and explicit TIME
// keys then override those. For direction, DOWN beats UP and UP beats LEFT.
void DrawBridge::ReadKeys(qzSpawnPoint* node) {
    static const char* const kValveKeys[] = {"VALVEXT", "VALVEXT2", "VALVEXT3"};
    if (const char* first = node->GetProperty(kValveKeys[0])) {
        m_valveNames[0] = first;
        // A valve bridge has no timed waits. At full turn without a boost it grows in 0.6 seconds,
        // and it shrinks in 1.
        m_timeOn = 0.0f;
        m_timeOff = 0.0f;
        m_timeShrink = 1.0f;
        m_timeGrow = 0.6f;
    }
    m_valveNames[1] = node->GetProperty(kValveKeys[1]);
    m_valveNames[2] = node->GetProperty(kValveKeys[2]);
    m_valveOnTime = node->GetPropertyFloat("VALVEONTIME");
    m_valveOnTimer = m_valveOnTime;
    if (const char* tiles = node->GetProperty("TILES")) {
        const long count = std::strtol(tiles, nullptr, 10);
        if (count < 0 || count > long(kMaxTiles)) {
            LogLevelNode(node, "\"TILES\" %ld is outside 0 to %u: %u tiles", count, kMaxTiles,
                         count < 0 ? 0u : kMaxTiles);
        }
        m_tileCount = count < 0 ? 0u : (count > long(kMaxTiles) ? kMaxTiles : uint32_t(count));
    }
    m_timeOn = NodeFloat(node, "TIMEON", m_timeOn);
    m_timeOff = NodeFloat(node, "TIMEOFF", m_timeOff);
    m_timeGrow = NodeFloat(node, "TIMEGROW", m_timeGrow);
    m_timeShrink = NodeFloat(node, "TIMESHRINK", m_timeShrink);
    m_timeOffset = NodeFloat(node, "TIMEOFFSET", m_timeOffset);
    // Both times divide the phase into a fraction.
    for (float* time : {&m_timeGrow, &m_timeShrink}) {
        if (*time == 0.0f) {
            LogLevelNode(node, "a drawbridge grow or shrink time of 0 takes one frame");
            *time = kOneFrame;
        }
    }
    if (node->GetProperty("LEFT")) {
        m_direction = qzVec3(-1.0f, 0.0f, 0.0f);
        m_reversed = true;
    }
    if (node->GetProperty("ONE")) m_bodyMode = kBody_One;
    if (node->GetProperty("UP")) m_direction = qzVec3(0.0f, 1.0f, 0.0f);
    if (node->GetProperty("DOWN")) {
        m_direction = qzVec3(0.0f, -1.0f, 0.0f);
        m_reversed = true;
    }
    m_startsExtended = node->GetProperty("EXTENDED") != nullptr;
    // The limit is a fraction of the tile count: TILESEXT 3 with TILES 6 gives 0.5. The test for
    // zero tiles guards the division.
    if (m_tileCount != 0 && node->GetProperty("TILESEXT")) {
        m_extentLimit = node->GetPropertyFloat("TILESEXT") / float(m_tileCount);
    }
    // Bridges of one room share a clock however late each is built.
    if (node->GetProperty("ROOMTIME")) {
        m_timeOffset += m_env->m_totalTime;
        m_roomClock = true;
    }
}

// Turns the time offset into a phase. The phase runs past the grow time while the bridge waits
// extended, and below 0 while it waits retracted; the clamp hides both. With grow 1, on 2, shrink
// 1 and off 2, an offset of 3.5 is half a second into shrinking: phase 0.5, fraction 0.5. An
// offset of 5 gives phase -1 and fraction 0, with one second of waiting left.
float DrawBridge::StartPhase() {
    float f = 0.0f;
    const float cycle = m_timeGrow + m_timeOn + m_timeShrink + m_timeOff;
    // A bridge on the room's clock starts inside the cycle even at time 0, as its later siblings do.
    if ((m_timeOffset != 0.0f || m_roomClock) && cycle > 0.0f) {
        const float t = std::fmod(m_timeOffset, cycle);
        m_timeOffset = t;
        if (t < m_timeGrow + m_timeOn) {
            m_retracting = false;
            m_phaseTime = t;
            f = t / m_timeGrow;
        } else {
            m_retracting = true;
            m_phaseTime = m_timeShrink - (t - m_timeGrow - m_timeOn);
            f = m_phaseTime / m_timeShrink;
        }
    }
    f = Clamp(f, 0.0f, 1.0f);
    m_lastFraction = f;
    return f;
}

// Builds the sprite of tile i and, depending on the body mode, its own body or, for tile 0, one
// body spanning the whole bridge. It also sets m_base, the point TileTarget measures from.
void DrawBridge::BuildTile(uint32_t i, const char* variant, float f0) {
    DrawBridgeTile& tile = m_tiles[i];
    qzAnimComponent* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(kBank);
    anim->Play(i == 0 ? "head" : "bridge", -1, 1.0f, false);
    if (m_direction.y != 0.0f && i != 0) anim->m_rotation = kQuarterTurn;
    // Depth grows with the index, so tiles stacked at the base do not share one depth.
    const float depth = PlayerSave::IsReaperOrCrownedCampaign() ? float(i) * 0.01f + 0.5f : float(i) * 0.1f + 4.0f;
    m_tileOffsets[i] = qzVec3(0.0f, 0.0f, depth);
    anim->m_sprite.m_stencilMask = 1;
    tile.transform.m_position = m_spawnPosition;

    qzPhysicsWorld* world = m_env->m_physicsWorld;
    qzPhysicsCharacter* body = nullptr;
    if (m_bodyMode == kBody_PerTile) {
        qzVec3 half;
        body = qzPhysicsUtils::CreateFromAnimRect(anim, this, "world_collision", m_spawnPosition, world, &half, 0.0f, 0);
        body->m_pLinkedTransform = &tile.transform;
        const qzVec3 at = body->GetPosition();
        // Has to be set before the TileTarget call below, which reads it.
        m_base = qzVec3(at.x, at.y + half.y, 0.0f);
        body->SetPosition(TileTarget(i, f0));
        tile.transform.m_position = body->GetPosition();
    } else if (i == 0) {
        const bool two = variant && std::strcmp(variant, "two") == 0;
        const float size = two ? 2.0f : (variant && std::strcmp(variant, "three") == 0 ? 3.0f : 1.0f);
        const float tiles = float(m_tileCount);
        const qzVec3 half(kHalfTile * std::fmax(std::fabs(tiles * m_direction.x), size),
                          kHalfTile * std::fmax(std::fabs(tiles * m_direction.y), 1.0f), 0.0f);
        // The centre starts half the bridge's length behind the spawn position, so the body lies
        // on the retracted side. With 5 tiles to the right it is 4 half tiles back, and its
        // leading edge is one half tile ahead of the spawn position.
        qzVec3 at = m_spawnPosition + (m_direction.y == 0.0f ? qzVec3(kHalfTile, kHalfTile, 0.0f)
                                                             : qzVec3(0.0f, kTileSize, 0.0f)) -
                    m_direction * (kHalfTile * tiles);
        if (two) at.x += kHalfTile;
        body = qzPhysicsUtils::CreateCharacter(world, at, half, this, 0.0f, 0, false);
        m_base = body->GetPosition();
        // The body was needed just to fix m_base; from here on this variant has sprites without
        // collision.
        if (variant && std::strcmp(variant, "none") == 0) {
            delete body;
            body = nullptr;
            m_bodyMode = kBody_None;
        } else if (two) {
            m_bodyMode = kBody_Two;
        } else if (size == 3.0f) {
            m_bodyMode = kBody_Three;
        }
    }
    if (body) {
        body->m_carrier = 1;  // moves itself and shoves what is in the way
        body->m_carryFilter = &DrawBridge::ContactFilter;
        body->SetMass(kMass);
        body->SetFilter(m_collisionCategory, 0);
        AddComponent(body, true);
        tile.body = body;
    }
    AddComponent(anim, true);
    anim->StoreOffset(m_tileOffsets[i]);
    anim->SetParent(&tile.transform, kFollow);
    tile.anim = anim;
}

// The head is f * (count - 1) tiles out and tile i trails it by i tiles, staying at the base until
// the head has gone further than that. With 5 tiles and f 0.5, the head is 2 tiles out, tile 1 is
// 1 tile out, and tiles 2 to 4 are at the base. It needs at least one tile, or the unsigned
// subtraction wraps.
qzVec3 DrawBridge::TileTarget(uint32_t i, float f) const {
    const float along = m_direction.x + m_direction.y;
    const float headOut = f * float(m_tileCount - 1);
    if (std::fabs(headOut * kTileSize * along) <= std::fabs(float(i) * kTileSize * along)) return m_base;
    return m_base + m_direction * ((headOut - float(i)) * kTileSize);
}

// Called from every Update, so a valve created after the bridge is still picked up. Slots that are
// already resolved are skipped.
void DrawBridge::LookUpValves() {
    for (uint32_t i = 0; i < kMaxValves; ++i) {
        if (!m_valveNames[i] || m_valves[i].Get()) continue;
        qzEntity* found = m_env->FindEntityByName(m_valveNames[i]);
        // Only a valve has the spin the bridge reads.
        if (!found || found->m_objectType != OBJECTTYPE_VALVE) continue;
        qzEntityRef::Set(&m_valves[i], found);
        found->m_cullMode = 2;
    }
}

// Converts frame time into driven time. While the first valve slot is empty, it returns the frame
// time unchanged. Otherwise the open amounts are added up, capped at 1 and then boosted: amounts
// 0.3 and 0.4 with 0.1 seconds of boost left give 0.7 * 2, or 1.4 times the frame time.
float DrawBridge::ValveStep(float dt, float& animFactor) {
    animFactor = 1.0f;
    if (!m_valves[0].Get()) return dt;
    animFactor = kValveTurnFactor;
    float boost = 1.0f;
    if (m_boostTimer > 0.0f) {
        boost = 1.0f + kBoostRate * m_boostTimer;
        m_boostTimer -= dt;
    }
    float turn = 0.0f;
    for (const qzEntityRef& ref : m_valves) {
        const Valve* valve = static_cast<const Valve*>(ref.Get());
        if (!valve) continue;
        turn += valve->GetOpenAmount();
        // Set after this frame's boost was worked out, so a hit speeds the bridge up from the next
        // update.
        if (valve->m_hitFrames > 0) m_boostTimer = kBoostTime;
    }
    return dt * std::fmin(turn, 1.0f) * boost;
}

// Moves the phase by one step and returns the unclamped extension. Growing measures the phase
// against the grow time and shrinking against the shrink time, so each change of direction
// rescales it to keep the tiles from jumping. A step no greater than kHoldStep means the bridge is
// not being driven.
float DrawBridge::Advance(float step, float dt, float animFactor, float& headSpeed) {
    // The timer rules read the phase as the step found it; the slack keeps sums of frame times from missing
    // a phase's end by a rounding and running a frame long.
    if (!m_retracting && m_timeOn != 0.0f && m_phaseTime >= m_timeGrow + m_timeOn - kPhaseSlack) step = kHoldStep;
    if (m_retracting && m_timeOff != 0.0f && m_phaseTime <= -m_timeOff + kPhaseSlack) {
        m_retracting = false;
        m_phaseTime = 0.0f;
    }
    // A timed bridge finishes shrinking before it grows again. With an on time of 0, as valves set
    // by default, a driving step can reverse it midway.
    if (m_retracting && m_timeOn != 0.0f) step = kHoldStep;

    // During a valve hold the phase is already on the shrink scale although m_retracting is still
    // false, so growing again has to convert it back.
    const bool holdBegun = m_valveOnTime > 0.0f && m_valveOnTimer < m_valveOnTime;
    if (step > kHoldStep) {
        // The same extension on the other time scale.
        if (m_retracting || holdBegun) m_phaseTime = Clamp(m_phaseTime, 0.0f, m_timeShrink) / m_timeShrink * m_timeGrow;
        m_valveOnTimer = m_valveOnTime;
        headSpeed = animFactor * std::fmax(kMinHeadSpin, step * kHeadSpinPerStep);
        if (m_reversed) headSpeed = -headSpeed;
        m_retracting = false;
        m_phaseTime += step;
        return m_phaseTime / m_timeGrow;
    }
    if (!m_retracting) {
        // Converts once, as the hold begins; the timer then drops below its full value, which
        // stops a second conversion.
        if (m_valveOnTime <= 0.0f || m_valveOnTimer >= m_valveOnTime) {
            m_phaseTime = Clamp(m_phaseTime, 0.0f, m_timeGrow) / m_timeGrow * m_timeShrink;
        }
        if (m_valveOnTime != 0.0f) {
            if (m_valveOnTimer > 0.0f) m_valveOnTimer -= dt;
            if (m_valveOnTimer <= 0.0f) {
                m_retracting = true;
                m_valveOnTimer = m_valveOnTime;
            }
            headSpeed = 0.0f;
            return m_phaseTime / m_timeShrink;
        }
    }
    m_retracting = true;
    headSpeed = m_reversed ? animFactor : -animFactor;
    // Uses frame time rather than the step, so shrinking does not depend on the valves.
    m_phaseTime -= dt;
    return m_phaseTime / m_timeShrink;
}

void DrawBridge::Update(float dt) {
    const float frameDt = dt * m_timeScale;
    // Carried along by a path: the tiles take the bridge's move.
    if (m_bodyMode == kBody_PerTile && m_tileCount > 0) {
        const qzVec3 d = GetPosition() - m_lastPosition;
        for (uint32_t i = 0; i < m_tileCount; ++i) {
            qzPhysicsCharacter* body = m_tiles[i].body;
            // With no time passing, a velocity would mean dividing by zero, so the bodies are
            // placed directly.
            if (frameDt == 0.0f) {
                if (d == qzVec3()) continue;
                body->SetPosition(body->GetPosition() + d);
                m_tiles[i].transform.m_position = body->GetPosition();
            } else {
                body->m_extraVelocity += d * (1.0f / frameDt);
            }
        }
    }
    LookUpValves();
    if (frameDt == 0.0f) {
        LevelObject::Update(dt);
        // The tiles have been moved already: the same move must not be carried again.
        m_lastPosition = GetPosition();
        return;
    }

    float animFactor = 1.0f;
    const float step = ValveStep(frameDt, animFactor);
    float headSpeed = m_tileCount > 0 && m_tiles[0].anim ? m_tiles[0].anim->m_speed : 0.0f;
    // The phase overshoots both ends to count the waits, so the fraction is clamped here.
    float f = Clamp(Advance(step, frameDt, animFactor, headSpeed), 0.0f, 1.0f);

    bool nearArrival = false, farArrival = false;
    if (!m_startsExtended) {
        if (f >= m_extentLimit) {
            f = m_extentLimit;
            m_atFarEnd = farArrival = true;
        }
        if (f <= 0.0f) {
            m_atNearEnd = nearArrival = true;
            headSpeed = 0.0f;
        }
    } else {
        // Stands out when idle and runs in when driven.
        f = 1.0f - f;
        // Once flipped, the limit is a floor: with a limit of 0.25, a driven fraction of 0.9
        // becomes 0.1 and is raised to 0.25.
        if (f <= m_extentLimit) {
            f = m_extentLimit;
            m_atNearEnd = nearArrival = true;
        }
        if (f >= 1.0f) headSpeed = 0.0f;
    }
    if (m_tileCount > 0 && m_tiles[0].anim) m_tiles[0].anim->m_speed = headSpeed;
    // A resting bridge skips this, so the arrival sound is not requested again and the end flags
    // keep their values until the next move.
    if (f != m_lastFraction) MoveTiles(f, frameDt, nearArrival, farArrival);

    LevelObject::Update(dt);
    m_lastPosition = GetPosition();
    m_lastFraction = f;
}

void DrawBridge::MoveTiles(float f, float dt, bool nearArrival, bool farArrival) {
    m_atNearEnd = nearArrival;
    m_atFarEnd = farArrival;
    if (nearArrival) PlayOnce(m_sound, kSoundNearEnd);
    if (farArrival) PlayOnce(m_sound, kSoundFarEnd);
    if (m_bodyMode != kBody_PerTile) {
        PlaceSingleBodyTiles(f, dt);
        return;
    }
    for (uint32_t i = 0; i < m_tileCount; ++i) {
        qzPhysicsCharacter* body = m_tiles[i].body;
        // Distance over dt is the speed that covers the gap in one step. It is added because the
        // path's velocity may already be there. Update returns early on a zero dt, so the division
        // holds.
        body->m_extraVelocity += (TileTarget(i, f) - body->GetPosition()) * (1.0f / dt);
    }
}

// For a bridge with one body or none: the sprites are placed directly, while the body, if there is
// one, gets a velocity towards the head's target.
void DrawBridge::PlaceSingleBodyTiles(float f, float dt) {
    const qzVec3& d = m_direction;
    const float tiles = float(m_tileCount);
    const auto parked = [&](uint32_t i) { return TileTarget(i, f) == m_base; };
    for (uint32_t i = 0; i < m_tileCount; ++i) {
        const qzVec3 target = TileTarget(i, f);
        qzVec3 shift;
        if (d.y == 0.0f) {
            shift = qzVec3(kTileSize * d.x, -kHalfTile, 0.0f);
        } else {
            // Cancels the half length BuildTile took off the body's centre. Going up, a parked
            // tile ends at the spawn position's y.
            shift.y = tiles * d.y * kHalfTile - (d.y > 0.0f ? kTileSize : 0.0f);
            shift.x = i == 0 ? -kHalfTile : kHalfTile;
        }
        m_tiles[i].transform.m_position = target + shift;
        if (i != 0) {
            // Hidden if both this tile and the one ahead are at the base. The next tile to emerge
            // is therefore already drawn, leaving no gap behind the last one out. The exact
            // comparison works because TileTarget returns m_base itself.
            m_tiles[i].anim->SetVisible(!(parked(i) && parked(i - 1)));
            continue;
        }
        qzPhysicsCharacter* body = m_tiles[0].body;
        if (!body) continue;
        body->m_extraVelocity += (target - body->GetPosition()) * (1.0f / dt);
        // A parked head takes the bridge out of collision; it comes back as the head leaves the base.
        if (parked(0)) {
            if (body->GetCategoryBits() != 0) {
                body->SetFilter(0, body->GetMaskBits());
                if (body->IsManaged()) body->RemoveFromManager();
                // Out of the manager nothing moves it: it goes to its target now, with no step left pending.
                body->SetPosition(target);
                body->ClearExtraVelocity();
            }
        } else if (body->GetCategoryBits() == 0) {
            body->SetFilter(m_collisionCategory, body->GetMaskBits());
            if (!body->IsManaged()) m_env->m_physicsWorld->GetCharacterManager().Add(body, 0);
        }
    }
}

// Returns false to ignore a contact. The cast relies on BuildTile installing this filter on bodies
// whose owner is the bridge. Contacts with anything but a character are kept.
bool DrawBridge::ContactFilter(qzPhysicsCharacter* self, qzPhysicsComponent* other, const qzVec3& normal,
                               const qzVec3&) {
    const DrawBridge* bridge = static_cast<const DrawBridge*>(self->m_pOwnerEntity);
    const qzPhysicsCharacter* character = other ? other->AsCharacter() : nullptr;
    if (!bridge || !character) return true;
    const qzVec3 at = character->GetPosition();
    const qzVec3 half = character->GetHalfExtents();
    // The character's own move this step stands for its velocity.
    const qzVec3& move = character->m_move;
    const qzVec3& d = bridge->m_direction;
    if (bridge->m_bodyMode == kBody_PerTile) {
        // Whoever stands behind the base and walks away from it is left alone.
        if (d.x > 0.0f && move.x < 0.0f) return !(bridge->m_base.x - half.x > at.x);
        if (d.x < 0.0f && move.x > 0.0f) return !(bridge->m_base.x + half.x < at.x);
        return true;
    }
    // For a bridge going down, a side contact is ignored if the character is moving up and its
    // lower edge is more than half a tile above the spawn position.
    if (d.y < 0.0f && std::fabs(normal.x) > kSideways && move.y > 0.0f) {
        return !(bridge->m_spawnPosition.y + kHalfTile < at.y - half.y);
    }
    return true;
}
