/*
 * Builds a rail from a spawn node's properties or from a fixed piece kind, tiles its spline with
 * animated pieces and tests boxes against that spline. The constructor keeps a strict order: node
 * or kind first, which settles spline, speed, depth and direction, then the art, then direction
 * and tint, which act on pieces already laid. A node's main rail also constructs the rails of its
 * further paths. In play, Update moves a falling rail first, then lets the valve, the switch and
 * the boss's track act; valve and switch both write m_reversed, and the pieces' sequences are
 * swapped to match.
 */
#include "objects/GrindRail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bosses/GigaKestrinBoss.h"
#include "objects/Valve.h"
#include "stage/SwitchManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzEntityBody.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

uint32_t GrindRail::s_nextGroup = 0;

namespace {
constexpr const char* kRightSequences[GrindRail::kPieceKinds] = {"right", "rightUp", "rightDown", "rightShort"};
constexpr const char* kLeftSequences[GrindRail::kPieceKinds] = {"left", "leftUp", "leftDown", "leftShort"};
constexpr float kMinSpeed = 1.0f;
constexpr float kMaxSpeed = 50.0f;
constexpr float kMaxAccelTime = 60.0f;
constexpr float kFramesPerSecond = 60.0f;
// The default speed of 20 plays the pieces at rate 2.
constexpr float kPlayRatePerSpeed = 0.1f;
constexpr float kEndInset = 0.001f;  // consecutive boss pieces overlap by this much
constexpr float kLayAhead = 2.4f;    // past the view's right edge, where a boss piece shows its forming sparks
// The step FindLanding assumes without a body: a query then passes as long as its offset.y is
// below 0.2.
constexpr float kNoBodyStep = -0.2f;
constexpr uint32_t kOpaqueBlack = 0xff000000u;

// End offsets of the node-less kinds 0 to 5; kinds 4 and 5 are gaps without a spline. The straight spline of
// kinds 0 to 3 lays its one piece like a level bezier does.
const qzVec3 kKindEnds[] = {qzVec3(3.2f, 0.0f, 0.0f), qzVec3(1.6f, 0.0f, 0.0f),  qzVec3(3.2f, 1.6f, 0.0f),
                            qzVec3(3.2f, -1.6f, 0.0f), qzVec3(3.2f, 0.0f, 0.0f), qzVec3(1.6f, 0.0f, 0.0f)};
constexpr int32_t kKinds = 6;
constexpr int32_t kKindsWithSpline = 4;

// Flat pieces by the part of a piece left: nothing below a quarter, a short piece up to 0.55, else a full one.
int32_t FlatPieceFor(float remainder) {
    // The -1 tells LayArt to leave the rest bare. A flat bezier 8.0 wide is 2.5 pieces: the
    // remainders 2.5 and 1.5 give full pieces and 0.5 a short one.
    if (remainder < 0.25f) return -1;
    if (remainder == 0.25f || remainder > 0.55f) return GrindRail::kPiece_Flat;
    return GrindRail::kPiece_Short;
}
}  // namespace

GrindRail::GrindRail(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3&,
                     int32_t pathIndex, int32_t kind)
    : LevelObject("GrindRail", env, spawnPoint, position), m_railNode(this), m_group(s_nextGroup++), m_kind(kind) {
    m_objectType = OBJECTTYPE_GRIND_RAIL;
    m_cullMode = 1;
    if (spawnPoint) {
        // Must come before LayArt, which copies speed, depth and visibility into the pieces as it
        // makes them.
        ReadNode(spawnPoint);
        const qzLevel* level = env ? env->GetLevel() : nullptr;
        char key[24];
        if (pathIndex > 0) std::snprintf(key, sizeof key, "PATH_%d", int(pathIndex));
        else std::snprintf(key, sizeof key, "PATH");
        const char* name = spawnPoint->GetProperty(key);
        m_pSpline = name && level ? level->FindSpline(name) : nullptr;
        if (!m_pSpline) LogLevelNode(spawnPoint, "grind rail: %s names no spline of the level", key);
        // Restricted to index 0, or the further rails would build one another without end.
        if (pathIndex == 0) BuildFurtherRails(spawnPoint);
        // Only the main rail answers for the node.
        else m_spawnPoint = nullptr;
        // Set after the further rails are built, so a PATH that names no spline does not cost the
        // node its PATH_1 and onward.
        if (!m_pSpline) m_flags |= kEntityFlag_Dead;
    } else {
        // A piece needs its kind; without one (the factory given no node) the rail is dead rather than fatal.
        if (kind == -1) LogLevelNode(nullptr, "grind rail: Need to define a type!");
        BuildPiece(position);
    }
    // Kinds 4 and 5 stay alive without a spline: they get no pieces, and both box tests answer
    // false for them.
    if (m_pSpline) LayArt();
    m_transform.m_position.z = m_depth;
    // Pieces are laid with the right-hand sequences, so a rail that starts reversed is turned
    // here.
    ApplyArtDirection();
    if (m_dark) ApplyDarkTint();
    if (!IsDead() && env) env->m_rails.PushBack(&m_railNode);
}

GrindRail::~GrindRail() {
    m_railNode.Unlink();
    // Leave unlinks the rider from the very list being walked, so ForEach has to cope with the
    // current element going away.
    m_riders.ForEach([](GrindRailRider* rider) { rider->Leave(); });
}

// Leaving first keeps a rider in one rail's list at most. A null rail therefore just takes the
// rider off its present one.
void GrindRailRider::Join(GrindRail* rail) {
    Leave();
    if (!rail) return;
    m_rail = rail;
    rail->m_riders.PushBack(&m_node);
}

void GrindRail::ReadNode(qzSpawnPoint* node) {
    // Clamped to 1 to 50, so 80 becomes 50 and 0 becomes 1; without the property the default
    // stays.
    if (node->GetProperty("SPEED")) m_speed = std::clamp(node->GetPropertyFloat("SPEED"), kMinSpeed, kMaxSpeed);
    // Zero is a legal time here; GetAcceleration handles it apart so that it never divides by it.
    if (node->GetProperty("ACCELTIME")) {
        m_accelTime = std::clamp(node->GetPropertyFloat("ACCELTIME"), 0.0f, kMaxAccelTime);
    }
    const char* dir = node->GetProperty("DIR");
    if (dir && std::strcmp(dir, "left") == 0) {
        m_reversed = m_baseReversed = true;
        m_depth = kLeftDepth;
    }
    m_dark = node->GetProperty("DARK") != nullptr;
    // Just the pointer is kept, so the node's string must stay valid while UpdateValve may still
    // search by it.
    m_valveName = node->GetProperty("VALVE");
    if (node->GetProperty("ID")) {
        auto* env = static_cast<tqEnv*>(GetEnv());
        m_pSwitchManager = env ? env->m_pSwitchManager : nullptr;
        QZ_ASSERT_TEXT(m_pSwitchManager, "m_pSwitchManager");
        const int32_t channel = node->GetPropertyInt("ID");
        // The manager has ten channels: another number would index past them.
        if (channel >= 0 && channel < SwitchManager::kChannels) {
            m_switchChannel = channel;
        } else {
            LogLevelNode(node, "grind rail: ID %d is no switch channel", int(channel));
            // Update tests this pointer before it asks about the channel, so clearing it turns
            // switching off.
            m_pSwitchManager = nullptr;
        }
    }
    // The property's presence decides, not its value. Hidden pieces are still made, and the spline
    // still answers the box tests.
    m_hidden = node->GetProperty("VISIBLE") != nullptr;
    // Read after DIR so that a priority other than 0 overrides the left depth as well.
    const float priority = node->GetPropertyFloat("PRIORITY");
    if (priority != 0.0f) m_depth = priority;
}

void GrindRail::BuildFurtherRails(qzSpawnPoint* node) {
    auto* env = static_cast<tqEnv*>(GetEnv());
    if (!env) return;
    const qzVec3 at(m_transform.m_position.x, m_transform.m_position.y, 0.0f);
    for (int32_t i = 1; i <= kMaxPaths; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "PATH_%d", int(i));
        // Paths must be numbered without holes: with PATH_1 and PATH_3 but no PATH_2, just PATH_1
        // is built.
        if (!node->GetProperty(key)) break;
        auto* rail = new GrindRail(env, node, at, kUnitScale, i, -1);
        qzEntity::AddChild(env->GetRootEntity(), rail);
    }
}

void GrindRail::BuildPiece(const qzVec3& position) {
    // Also catches the -1 of a rail without a kind, and keeps the index into kKindEnds within its
    // six entries.
    if (m_kind < 0 || m_kind >= kKinds) {
        m_flags |= kEntityFlag_Dead;
        return;
    }
    // Set before the gaps return, so GetEndPosition works for them too.
    m_endOffset = kKindEnds[m_kind];
    if (m_kind >= kKindsWithSpline) return;
    const qzVec3 end = position + m_endOffset;
    const float length = qzVec3Length(m_endOffset);
    // Control points at the thirds make the bezier a straight line travelled evenly. Kind 2 ends
    // at (3.2, 1.6), is about 3.578 long and has its second point near (1.067, 0.533).
    m_ownSegment.m_bezier.Set(position, position + m_endOffset * (1.0f / 3.0f), position + m_endOffset * (2.0f / 3.0f),
                              end);
    m_ownSegment.m_length = length;
    m_ownSegment.m_start = 0.0f;
    m_ownSpline.m_fixedUp = 1;
    m_ownSpline.m_lookupStep = length;
    m_ownSpline.m_totalLength = length;
    m_ownSpline.m_beziersCount = 1;
    // The spline points into this object's own members, so a rail copied memberwise would still
    // refer to the source's segment and table.
    m_ownSpline.m_beziers = &m_ownSegment;
    m_ownSpline.m_lookupCount = 2;
    m_ownSpline.m_lookup = m_ownLookup;
    m_pSpline = &m_ownSpline;
}

void GrindRail::LayArt() {
    for (uint32_t b = 0; b < m_pSpline->m_beziersCount; ++b) {
        const qzBezier& bezier = m_pSpline->m_beziers[b].m_bezier;
        const qzVec3& p0 = bezier.m_p0;
        const qzVec3& p3 = bezier.m_p3;
        // The end points alone decide the slope; a bend between them does not change the art.
        const int32_t slope = p3.y > p0.y ? kPiece_Rising : (p3.y < p0.y ? kPiece_Falling : kPiece_Flat);
        // Width in pieces. A bezier whose end is not to the right of its start gives 0 or less and
        // gets no art.
        float n = (p3.x - p0.x) / kPieceWidth;
        // Slopes have no short piece, so their count is rounded: 2.5 becomes 3. Flat runs keep the
        // fraction for FlatPieceFor.
        if (slope != kPiece_Flat) n = std::floor(n + 0.5f);
        int32_t laid = 0;
        for (int32_t k = 0; float(k) < n; ++k) {
            if (laid == kMaxPiecesPerBezier) {
                LogLevelNode(m_spawnPoint, "grind rail: a bezier longer than %d pieces is cut short",
                             int(kMaxPiecesPerBezier));
                break;
            }
            // Slopes climb or drop 1.6 per piece, so the third rising piece (k = 2) sits 3.2
            // higher than the first.
            const float rise = slope == kPiece_Rising ? kPieceRise * float(k)
                                                       : (slope == kPiece_Falling ? -kPieceRise * float(k) : 0.0f);
            const qzVec3 anchor(p0.x + kPieceWidth * float(k), p0.y - kPieceRise + rise, m_depth);
            int32_t piece = slope;
            if (slope == kPiece_Flat) piece = FlatPieceFor(n - float(k));
            if (piece < 0) continue;
            AddRailPiece(piece, anchor);
            ++laid;
        }
    }
}

// pieceKind indexes the sequence tables and must be 0 to 3. The right-hand sequence is used
// whatever the direction, since ApplyArtDirection follows.
void GrindRail::AddRailPiece(int32_t pieceKind, const qzVec3& anchor) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(kBank);
    anim->Play(kRightSequences[pieceKind], -1, m_speed * kPlayRatePerSpeed);
    anim->m_position = anchor;
    anim->SetVisible(!m_hidden);
    AddComponent(anim, true);
    // Plain pointers for later changes to the art; the rail deletes nothing through them.
    m_pieces.push_back(anim);
}

// Finds a piece's kind by matching its current sequence against the opposite direction's table,
// then sets the same entry of the wanted one. Pieces that already face the right way match
// nothing, so repeated calls do no harm.
void GrindRail::ApplyArtDirection() {
    const char* const* from = m_reversed ? kRightSequences : kLeftSequences;
    const char* const* to = m_reversed ? kLeftSequences : kRightSequences;
    for (qzAnimComponent* anim : m_pieces) {
        for (int32_t kind = 0; kind < kPieceKinds; ++kind) {
            if (!anim->IsSequence(from[kind])) continue;
            anim->SetSequence(to[kind]);
            break;
        }
    }
}

void GrindRail::ApplyDarkTint() {
    for (qzAnimComponent* anim : m_pieces) {
        // Takes the constant's bytes lowest first, giving 0, 0, 0, 255.
        for (int i = 0; i < 4; ++i) anim->m_sprite.m_colour[i] = uint8_t(kOpaqueBlack >> (8 * i));
    }
}

void GrindRail::UpdateValve() {
    // The search repeats on each update until the named entity exists, and again if the reference
    // comes back empty.
    if (m_valveName && !m_valve.Get() && GetEnv()) {
        if (qzEntity* valve = GetEnv()->FindEntityByName(m_valveName)) {
            valve->m_cullMode = 2;  // the rail reads it wherever the camera is
            qzEntityRef::Set(&m_valve, valve);
        }
    }
    qzEntity* valve = m_valve.Get();
    // The name may belong to some other object, so the type is checked before the cast.
    if (!valve || valve->m_objectType != OBJECTTYPE_VALVE) return;
    // Works from the base direction, not the current one, so a valve that stays open does not flip
    // the rail again and again.
    const bool reversed = static_cast<Valve*>(valve)->GetOpenAmount() > 0.0f ? !m_baseReversed : m_baseReversed;
    if (reversed == m_reversed) return;
    m_reversed = reversed;
    ApplyArtDirection();
}

void GrindRail::Update(float dt) {
    if (!m_static) {
        const float step = m_frameDt;
        const qzVec3 a = m_fallAcceleration * step;
        // Half the velocity gain goes in before the move and half after, which is exact for a
        // constant acceleration. From rest at -64 with a step of 0.5, the velocity is -16 for the
        // move, the rail drops 8 and ends at -32.
        m_fallVelocity += a * 0.5f;
        const qzVec3 move = m_fallVelocity * step;
        m_transform.m_position += move;
        // Pieces hold positions of their own and would otherwise stay behind. The spline is not
        // moved, which is why the box tests refuse a rail that is not static.
        for (qzAnimComponent* anim : m_pieces) {
            anim->m_position += move;
            anim->m_speed = 0.0f;
        }
        m_fallVelocity += a * 0.5f;
    }
    UpdateValve();
    if (m_pSwitchManager && m_pSwitchManager->HasChanged(m_switchChannel)) {
        m_reversed = !m_reversed;
        ApplyArtDirection();
    }
    if (m_bossLaid) UpdateBossTrack();
    LevelObject::Update(dt);
}

// A piece of the boss's track: culled again once behind the view's centre while the track scrolls, and having
// the boss show it forming, once, as its end comes near the view's right edge.
void GrindRail::UpdateBossTrack() {
    GigaKestrinBoss* boss = GigaKestrinBoss::s_instance;
    const qzGameCamera* camera = GetEnv() ? GetEnv()->m_camera : nullptr;
    if (!boss || !camera) return;
    const float centreX = camera->GetTarget().x;
    if (boss->m_cullPassedRails && GetBase().x < centreX) m_cullMode = 3;
    // Comparing with the own spline leaves out gaps, which have nothing to show. With the view
    // centred on 100 and 40 wide, the end must lie left of 122.4.
    if (!m_endNotified && m_pSpline == &m_ownSpline &&
        GetEndPosition().x < centreX + camera->GetViewWidth() * 0.5f + kLayAhead) {
        m_endNotified = true;
        boss->SpawnRailFormEffect(this);
    }
}

void GrindRail::Translate(const qzVec3& offset) {
    if (!m_bossLaid || !m_pSpline || m_pSpline->m_beziersCount == 0) return;
    // Only a synthesised spline is ours to move.
    if (m_pSpline != &m_ownSpline) return;
    // Shifting all four points alike keeps the length, so the figures in m_ownSpline stay right.
    qzBezier& bezier = m_ownSegment.m_bezier;
    bezier.m_p0 += offset;
    bezier.m_p1 += offset;
    bezier.m_p2 += offset;
    bezier.m_p3 += offset;
}

qzVec3 GrindRail::GetBase() const {
    if (m_physics) return m_physics->GetPosition();
    // The transform's z holds the drawing depth, so it is dropped here.
    return qzVec3(m_transform.m_position.x, m_transform.m_position.y, 0.0f);
}

// A kind 0 piece based at x 10 ends at 13.199.
qzVec3 GrindRail::GetEndPosition() const { return GetBase() + m_endOffset - qzVec3(kEndInset, 0.0f, 0.0f); }

float GrindRail::GetAcceleration() const {
    // The defaults give 20 / 0.4 = 50; a time of 0 gives 20 x 60 = 1200.
    return m_accelTime == 0.0f ? m_speed * kFramesPerSecond : m_speed / m_accelTime;
}

namespace {
// Tests the straight line between a bezier's ends, so a bowed one is hit along its chord, not its
// curve.
bool TouchesChord(const qzSplineFormat* spline, const qzBox& box) {
    for (uint32_t b = 0; b < spline->m_beziersCount; ++b) {
        const qzBezier& bezier = spline->m_beziers[b].m_bezier;
        if (box.SegmentOverlaps(bezier.m_p0, bezier.m_p3)) return true;
    }
    return false;
}
}  // namespace

bool GrindRail::FindLanding(qzPhysicsComponent* body, float dt, const qzBox& box, const qzVec3& offset) const {
    if (!m_pSpline || !m_static) return false;
    float step = kNoBodyStep;
    // A character reports its step as a distance, while another body's velocity needs dt to become
    // one.
    if (qzPhysicsCharacter::IsInstance(body)) step = static_cast<qzPhysicsCharacter*>(body)->GetStepDelta().y;
    else if (body) step = body->GetLinearVelocity().y * dt;
    // The sum must point down: an offset of 0.1 with a step of -0.3 passes. Written as a negation,
    // it also rejects a NaN. The box itself is tested where it stands.
    if (!(offset.y + step < 0.0f)) return false;
    return TouchesChord(m_pSpline, box);
}

// Unlike FindLanding, this moves the box before the test and does not ask which way it travels.
bool GrindRail::OverlapsBox(const qzBox& box, const qzVec3& offset, qzPhysicsComponent* body) const {
    if (!m_static || !m_pSpline) return false;
    qzBox moved = box;
    moved.m_centre += offset;
    if (qzPhysicsCharacter::IsInstance(body)) moved.m_centre += static_cast<qzPhysicsCharacter*>(body)->GetStepDelta();
    return TouchesChord(m_pSpline, moved);
}
