/*
 * Moves characters by their own arithmetic and uses Box2D only for queries and time-of-impact
 * tests. Integrate turns velocity into m_move and restarts m_trackedPosition from the body; Carry
 * hands part of a carrier's move to its riders as m_push; ApplyPush and Move then send push and
 * move through MoveBy, StepMove and Sweep, which advance m_trackedPosition. The two query
 * callbacks hold the rules for which fixtures count, and their normals point from the moving shape
 * toward the fixture met. The passes rely on that order, since each reads what the one before it
 * left in these shared fields.
 */
#include "qzPhysicsCharacter.h"

#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <cmath>

#include "qzAssert.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsCategories.h"
#include "qzPhysicsWorld.h"

// While this is 0, PassesThrough refuses every fixture before the owner is asked.
uint32_t qzPhysicsCharacter::s_passThroughMask = 0;

namespace {
constexpr uint32_t kMaxHits = 8;
constexpr float kMinSweep = 0.00001f;
constexpr float kTiny = 1.1754944e-38f;

enum SweepPass { kPass_Up, kPass_Horizontal, kPass_Down };

qzPhysicsCharacter* CharacterOf(const b2Fixture* fixture) {
    qzPhysicsComponent* component = qzPhysicsComponent::FromFixture(fixture);
    return component ? component->AsCharacter() : nullptr;
}

bool Flag(const qzPhysicsComponent* c, uint32_t flag) { return c && (c->m_behaviourFlags & flag) != 0; }

// Where a fixture stands during the controller's pass: a character at its tracked position (unturned), any
// other body where Box2D has it.
b2Transform StandingTransform(const b2Fixture* fixture) {
    // The body lags behind the tracked position until MoveBodyToTracked runs, so reading the body
    // here could test against a place the character has already left.
    if (const qzPhysicsCharacter* character = CharacterOf(fixture)) {
        return b2Transform(b2Vec2(character->m_trackedPosition.x, character->m_trackedPosition.y), b2Rot(0.0f));
    }
    return fixture->GetBody()->GetTransform();
}

// The part shared by the sweep and the carry queries: a shape moving from start to end against fixtures
// standing still.
struct MovingShape {
    const b2Shape* shape = nullptr;
    b2Fixture* fixture = nullptr;
    b2Body* body = nullptr;
    b2Vec2 start;
    b2Vec2 end;
    float angle = 0.0f;
    qzFixtureFilter filter;

    // The angle is the same at both ends, so the union of the two boxes covers the whole straight
    // path between them.
    b2AABB SweptBounds() const {
        b2AABB a, b;
        shape->ComputeAABB(&a, b2Transform(start, b2Rot(angle)), 0);
        shape->ComputeAABB(&b, b2Transform(end, b2Rot(angle)), 0);
        a.Combine(b);
        return a;
    }

    bool IsOwn(const b2Fixture* other) const { return other == fixture || other->GetBody() == body; }

    // Box2D fixes its time-of-impact tolerance inside the library.
    b2TOIOutput::State TimeOfImpact(const b2Fixture* other, float& t, b2Vec2& normal) const {
        b2TOIInput input;
        input.proxyA.Set(shape, 0);
        input.proxyB.Set(other->GetShape(), 0);
        // With the local centre at zero, c0 and c are body origins, which is the space the
        // proxies' vertices are given in.
        input.sweepA.localCenter.SetZero();
        input.sweepA.c0 = start;
        input.sweepA.c = end;
        input.sweepA.a0 = input.sweepA.a = angle;
        input.sweepA.alpha0 = 0.0f;
        const b2Transform standing = StandingTransform(other);
        input.sweepB.localCenter.SetZero();
        input.sweepB.c0 = input.sweepB.c = standing.p;
        input.sweepB.a0 = input.sweepB.a = standing.q.GetAngle();
        input.sweepB.alpha0 = 0.0f;
        // The move is spread over the interval 0 to 1, so t is the fraction travelled: 0.25 means
        // contact after a quarter of the way.
        input.tMax = 1.0f;
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);
        t = output.t;
        // The normal at the time of impact: from the moving shape toward the other.
        b2DistanceInput distance;
        distance.proxyA = input.proxyA;
        distance.proxyB = input.proxyB;
        distance.transformA = b2Transform(start + t * (end - start), b2Rot(angle));
        distance.transformB = standing;
        // Without radii the distance is taken between the core shapes, which are still slightly
        // apart at the moment of touch, so the closest points give a usable direction. If the
        // shapes overlap from the start, the points coincide and the normal stays zero.
        distance.useRadii = false;
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput closest;
        b2Distance(&closest, &cache, &distance);
        normal = closest.pointB - closest.pointA;
        normal.Normalize();
        return output.state;
    }
};

// Gathers what one sweep meets and how far it may go. Returning true from ReportFixture skips or
// accepts just that fixture, while false ends the Box2D query and keeps the hits found so far.
struct qzCharacterSweepCallback : public b2QueryCallback {
    MovingShape m_own;
    b2Vec2 m_direction;  // unit, start to end
    uint32_t m_categoryMask = 0;
    uint32_t m_hitCount = 0;
    qzPhysicsComponent* m_hits[kMaxHits] = {};
    b2Fixture* m_hitFixtures[kMaxHits] = {};
    // Each hit's own normal: a fixture the sweep skipped (a wall beside a falling character) must not lend its
    // normal to the ground that stopped it.
    b2Vec2 m_hitNormals[kMaxHits];
    float m_bestFraction = 1.0f;
    qzVec3 m_passVector;
    float m_passMargin = 0.0f;
    qzPhysicsCharacter* m_character = nullptr;

    bool ReportFixture(b2Fixture* fixture) override {
        if (m_own.IsOwn(fixture) || fixture->IsSensor()) return true;
        const qzFixtureFilter filter = qzFixtureGetFilter(fixture);
        // Unlike qzFiltersCollide, this looks one way only: the groups must be equal and the
        // other's category must meet the sweep's mask. The other's own mask is not consulted.
        if (filter.m_groupIndex != m_own.filter.m_groupIndex || !(filter.m_categoryBits & m_categoryMask)) return true;

        float t = 1.0f;
        b2Vec2 n;
        // A shape overlapped from the start is not a hit, so a character that begins inside
        // something is not held there by it.
        if (m_own.TimeOfImpact(fixture, t, n) != b2TOIOutput::e_touching || t >= 1.0f) return true;

        qzPhysicsComponent* other = qzPhysicsComponent::FromFixture(fixture);
        qzPhysicsCharacter* self = m_character;
        const b2Vec2 d = m_own.end - m_own.start;
        // Landing on a platform gives a normal near (0, -1) and goes on; jumping into it from
        // below gives (0, 1), and its side gives n.y near 0, so both are skipped.
        if ((filter.m_categoryBits & kCategoryPassFromBelow) && n.y > -0.5f) return true;
        if (Flag(other, kPhysicsFlag_NoCollision)) return true;
        // The character's own flags and the other's use opposite signs because the normal is seen
        // from the character: its lower side faces the other's upper side.
        if ((Flag(self, kPhysicsFlag_OneWayYLower) && n.y > 0.1f) || (Flag(self, kPhysicsFlag_OneWayYUpper) && n.y < -0.1f))
            return true;
        if ((Flag(other, kPhysicsFlag_OneWayYLower) && n.y < -0.1f) ||
            (Flag(other, kPhysicsFlag_OneWayYUpper) && n.y > 0.1f) ||
            (Flag(other, kPhysicsFlag_OneWayXUpper) && n.x > 0.1f) ||
            (Flag(other, kPhysicsFlag_OneWayXLower) && n.x < -0.1f))
            return true;
        // Such a body stops only characters with the reactive category, and only when met from
        // above or nearly so; walls and undersides are skipped.
        if (Flag(other, kPhysicsFlag_OnlyCategory8) &&
            (!(m_own.filter.m_categoryBits & kCategoryReactive) || std::fabs(n.x) > 0.5f || n.y > 0.5f))
            return true;
        // A vertical sweep along a wall touches it with a normal near (1, 0); counting that would
        // stop a fall beside the wall.
        if (d.x == 0.0f && std::fabs(n.y) <= 0.01f) return true;
        // In the down pass the vector is (0, 1): ground with normal (0, -1) scores 1 and stays, a
        // wall with (1, 0) scores 0, below the 0.1 margin, and is dropped. The horizontal pass
        // sets the margin to 0, which turns the test off.
        if (m_passMargin != 0.0f && (m_passVector.x * -n.x + m_passVector.y * -n.y) < m_passMargin) return true;

        // Floors and ceilings do not block sideways motion, otherwise the ground underfoot would
        // stop a walk. For side normals, a move away from the surface is skipped, as with n.x = 1
        // and d.x = -0.1.
        if (std::fabs(n.y) > 0.5f) {
            if (std::fabs(d.x) > kTiny) return true;
        } else if ((n.x > 0.5f && d.x < -kTiny) || (n.x < -0.5f && d.x > kTiny)) {
            return true;
        }
        if (std::fabs(n.x) > 0.5f && std::fabs(d.y) > kTiny) return true;

        if (m_hitCount >= kMaxHits) return true;
        if (self->m_contactFilter && !self->m_contactFilter(self, other)) return false;
        if (other && other->m_contactFilter && !other->m_contactFilter(other, self)) return false;
        if (std::fabs(n.x) > 0.3f && std::fabs(n.y) > 0.5f) return true;  // slopes belong to the step passes

        m_hits[m_hitCount] = other;
        m_hitFixtures[m_hitCount] = fixture;
        m_hitNormals[m_hitCount] = n;
        ++m_hitCount;
        // A fixture the owner lets through is still recorded, so both sides hear of the contact,
        // but it does not shorten the sweep.
        if (t < m_bestFraction && !PassesThrough(other, fixture, n)) m_bestFraction = t;
        return true;
    }

    bool PassesThrough(qzPhysicsComponent* other, b2Fixture* fixture, const b2Vec2& normal) const {
        // A null component has category 0 and is refused here, so AllowPassThrough gets a real
        // one. Sweep asks again for each recorded hit, so the answer has to stay the same within
        // one sweep.
        if (!(PrimaryCategory(other) & qzPhysicsCharacter::s_passThroughMask)) return false;
        return m_character->AllowPassThrough(qzVec3(-normal.x, -normal.y, 0.0f), fixture, other, m_own.fixture);
    }
};

// Finds the carriable characters that a carrier's move runs into, with the normal pointing from
// carrier to rider. Carry turns the results into pushes after the query.
struct qzCharacterCarryCallback : public b2QueryCallback {
    MovingShape m_own;
    qzPhysicsCharacter* m_carrier = nullptr;
    uint32_t m_count = 0;
    qzPhysicsCharacter* m_riders[kMaxHits] = {};
    b2Fixture* m_riderFixtures[kMaxHits] = {};
    b2Vec2 m_normals[kMaxHits];
    float m_bestFraction = 1.0f;

    bool ReportFixture(b2Fixture* fixture) override {
        if (m_own.IsOwn(fixture) || fixture->IsSensor()) return true;
        const qzFixtureFilter filter = qzFixtureGetFilter(fixture);
        // The direction is reversed from the sweep: the rider's mask must name the carrier's
        // category.
        if (filter.m_groupIndex != m_own.filter.m_groupIndex || !(filter.m_maskBits & m_own.filter.m_categoryBits))
            return true;
        qzPhysicsCharacter* rider = CharacterOf(fixture);
        if (!rider || !rider->m_carriable) return true;
        qzPhysicsCharacter* carrier = m_carrier;

        float t = 1.0f;
        b2Vec2 n;
        const b2TOIOutput::State state = m_own.TimeOfImpact(fixture, t, n);
        // An overlapped pair reports t 0 and a zero normal, so the side tests below let it through
        // and the rider is later given the carrier's whole move.
        const bool overlapped = state == b2TOIOutput::e_overlapped;
        if (!(state == b2TOIOutput::e_touching || (overlapped && Flag(carrier, kPhysicsFlag_CarryAlways))) || t >= 1.0f)
            return true;

        if ((filter.m_categoryBits & kCategoryPassFromBelow) && n.y > -0.5f && !Flag(rider, kPhysicsFlag_CarriedFromSide))
            return true;
        if (Flag(carrier, kPhysicsFlag_NoCarryCategory8Below) && (filter.m_categoryBits & kCategoryReactive) &&
            n.y < -0.5f)
            return true;
        if ((Flag(rider, kPhysicsFlag_OneWayYLower) && n.y < -0.1f) || (Flag(rider, kPhysicsFlag_OneWayYUpper) && n.y > 0.1f) ||
            (Flag(rider, kPhysicsFlag_OneWayXUpper) && n.x > 0.1f) || (Flag(rider, kPhysicsFlag_OneWayXLower) && n.x < -0.1f))
            return true;
        if ((Flag(carrier, kPhysicsFlag_OneWayYLower) && n.y > 0.1f) ||
            (Flag(carrier, kPhysicsFlag_OneWayYUpper) && n.y < -0.1f) ||
            (Flag(carrier, kPhysicsFlag_OneWayXUpper) && n.x < -0.1f) ||
            (Flag(carrier, kPhysicsFlag_OneWayXLower) && n.x > 0.1f))
            return true;
        // A carrier moving left does not drag a rider on its right, and a pass-from-below platform
        // does not push with its sides. Unless the rider has the StayInCarryQuery flag, this ends
        // the query for the remaining fixtures too.
        const float moveX = carrier->m_move.x;
        const bool movingAway = (n.x > 0.5f && moveX < 0.0f) || (n.x < -0.5f && moveX > 0.0f);
        const bool sideOfPlatform = std::fabs(n.x) > 0.5f && (m_own.filter.m_categoryBits & kCategoryPassFromBelow);
        if ((movingAway || sideOfPlatform) && !Flag(rider, kPhysicsFlag_StayInCarryQuery)) return false;

        const qzVec3 normal(n.x, n.y, 0.0f);
        if (carrier->m_carryFilter && !carrier->m_carryFilter(carrier, rider, normal, carrier->m_move)) return false;
        if (rider->m_carryFilter && !rider->m_carryFilter(rider, carrier, normal, carrier->m_move)) return false;
        if (!overlapped && rider->m_stepHeight != 0.0f && std::fabs(n.y) < 0.3f && rider->IsGroundedFor(rider->m_move)) {
            // Compares heights at the moment of contact: with the carrier's top at 1.15, the
            // rider's bottom at 1.0 and a step height of 0.2, the 0.15 rise can be climbed and no
            // push is given.
            const float top = m_own.start.y + (m_own.end.y - m_own.start.y) * t + carrier->GetHalfExtents().y;
            const float bottom = rider->m_trackedPosition.y - rider->GetHalfExtents().y;
            if (top - bottom < rider->m_stepHeight) return false;  // the rider steps onto the carrier instead
        }
        if (std::fabs(n.x) > 0.3f && std::fabs(n.y) > 0.5f) return false;
        if (m_count >= kMaxHits) return true;

        m_riders[m_count] = rider;
        m_riderFixtures[m_count] = fixture;
        m_normals[m_count] = n;
        ++m_count;
        if (!Flag(carrier, kPhysicsFlag_CarryQuiet)) {
            rider->UpdateContactSides(normal, carrier, carrier->m_primaryShape.Get(), fixture, 1);
            carrier->UpdateContactSides(qzVec3(-n.x, -n.y, 0.0f), rider, fixture, carrier->m_primaryShape.Get(), 1);
        }
        // The earliest contact among the accepted riders becomes the fraction used for all of
        // them.
        if (t < m_bestFraction) m_bestFraction = t;
        return true;
    }
};

// Pushes from several carriers: the larger one wins along the carrier's own direction, else they add.
float CombinePush(float current, float push, float carrierMove, bool alwaysAdd) {
    // With a carrier moving right, a current push of 0.2 and a new one of 0.5 give 0.5, not 0.7,
    // so two carriers going the same way do not double the speed.
    if (current < 0.0f && carrierMove < 0.0f) return std::fmin(current, push);
    if (current > 0.0f && carrierMove > 0.0f) return std::fmax(current, push);
    // A push against the current one replaces it: 0.2 followed by -0.1 gives -0.1, or 0.1 when
    // alwaysAdd is set.
    if (!alwaysAdd && ((push < 0.0f && current > 0.0f) || (push > 0.0f && current < 0.0f))) return push;
    return current + push;
}

void InitMovingShape(MovingShape& own, qzPhysicsCharacter* c, const qzVec3& from, const qzVec3& to) {
    // The shape and the body are used without a test, so the caller has to make sure that both
    // exist.
    own.fixture = c->m_primaryShape.Get();
    own.shape = own.fixture->GetShape();
    own.body = c->m_pPhysicsBody;
    own.start.Set(from.x, from.y);
    own.end.Set(to.x, to.y);
    own.angle = c->m_pPhysicsBody->GetAngle();
    own.filter = qzFixtureGetFilter(own.fixture);
}
}  // namespace

uint32_t qzPhysicsCharacter::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzPhysicsCharacter::qzPhysicsCharacter(qzPhysicsWorld* world, uint32_t priority)
    : qzPhysicsComponent(world), m_managerNode(this), m_priority(priority) {
    if (world) world->GetCharacterManager().Add(this, priority);
}

qzPhysicsCharacter::~qzPhysicsCharacter() {
    // The manager's destructor may already have unlinked this character, and one built without a
    // world was never added.
    if (IsManaged()) RemoveFromManager();
}

void qzPhysicsCharacter::RemoveFromManager() { qzPhysicsCharacterManager::Remove(this); }

void qzPhysicsCharacter::Update(float dt) {
    m_stepTime = dt;
    qzPhysicsComponent::Update(dt);
}

qzVec3 qzPhysicsCharacter::GetStepDelta() const {
    // Predicts the displacement Integrate would compute from the present values, without changing
    // any state.
    const float h = m_stepTime;
    return (m_extraVelocity + m_pendingMove + m_velocity + m_gravity * (h * 0.5f)) * h;
}

bool qzPhysicsCharacter::IsGroundedFor(const qzVec3& move) const {
    // Uses the previous step's flags because the current ones are still being gathered. An upward
    // move does not count as grounded unless StepUpAlways is set.
    if (move.y <= 0.0f && (m_prevTouchingFlags & kTouching_Down)) return true;
    return HasFlag(kPhysicsFlag_StepUpAlways);
}

void qzPhysicsCharacter::Integrate() {
    ResetTouching();
    const float h = m_stepTime;
    m_prevVelocity = m_velocity;
    // Half the gravity goes in before the move and half after, which makes constant acceleration
    // exact: velocity 5, gravity -10 and a step of 0.1 give a move of 0.45 and a final velocity of
    // 4.
    const qzVec3 halfKick = m_gravity * (h * 0.5f);
    m_velocity += halfKick;
    // The entity's pending move is a velocity for this step only, as the extra velocity is.
    m_move = (m_velocity + m_extraVelocity + m_pendingMove) * h;
    m_velocity += halfKick;
    m_extraVelocity = qzVec3();
    m_pendingMove = qzVec3();
    // Set for every character before the manager's Carry pass begins, so no query compares against
    // a position left from the last step.
    m_trackedPosition = GetPosition();
    // Cleared before the carriers run, as each of them combines its push with what is already
    // here.
    m_push = qzVec3();
    m_behaviourFlags &= ~kPhysicsFlag_Lifted;
}

void qzPhysicsCharacter::Carry() {
    if (!m_carrier || !m_primaryShape.IsValid() || !m_pPhysicsBody || !m_pPhysicsWorld) return;
    if (GetCategoryBits() == 0) return;
    if (m_move == qzVec3() && !HasFlag(kPhysicsFlag_CarryAlways)) return;
    qzCharacterCarryCallback query;
    InitMovingShape(query.m_own, this, m_trackedPosition, m_trackedPosition + m_move);
    query.m_carrier = this;
    m_pPhysicsWorld->GetBox2DWorld()->QueryAABB(&query, query.m_own.SweptBounds());

    // The part of the move left after first contact: a move of 0.4 touching at fraction 0.25
    // leaves 0.75, a push of 0.3.
    const float k = 1.0f - query.m_bestFraction;
    for (uint32_t i = 0; i < query.m_count; ++i) {
        qzPhysicsCharacter* rider = query.m_riders[i];
        const b2Vec2& n = query.m_normals[i];
        // The carrier's own push is passed on as well, so a chain of carriers works when those
        // further up the chain are visited first.
        float px = k * (m_move.x + m_push.x);
        float py = k * (m_move.y + m_push.y);
        bool alwaysAddX = false;
        if (!rider->HasFlag(kPhysicsFlag_PushIgnoresNormal)) {
            // Contact from above or below gives no vertical push unless the rider is liftable, the
            // push is upward and nothing already pushes it down. A downward push from the side
            // cancels an earlier lift.
            if (std::fabs(n.y) > 0.5f) {
                if (rider->HasFlag(kPhysicsFlag_Liftable) && py > 0.0f && rider->m_push.y >= 0.0f)
                    rider->m_behaviourFlags |= kPhysicsFlag_Lifted;
                else
                    py = 0.0f;
            } else if (py < 0.0f && rider->m_push.y > 0.0f && rider->HasFlag(kPhysicsFlag_Lifted)) {
                rider->m_push.y = 0.0f;
                rider->m_behaviourFlags &= ~kPhysicsFlag_Lifted;
            }
            if (n.x < -0.5f) px = 0.0f;
            else if (n.x > 0.5f) alwaysAddX = true;
        }
        rider->m_push.x = CombinePush(rider->m_push.x, px, m_move.x, alwaysAddX);
        rider->m_push.y = CombinePush(rider->m_push.y, py, m_move.y, true);
        if (HasFlag(kPhysicsFlag_NoCollision)) rider->m_behaviourFlags |= kPhysicsFlag_KeepGroundOnce;
    }
}

void qzPhysicsCharacter::MoveBodyToTracked() {
    const qzVec3 position = GetPosition();
    if (position.x != m_trackedPosition.x || position.y != m_trackedPosition.y) SetPosition(m_trackedPosition);
}

void qzPhysicsCharacter::ApplyPush() {
    if (!m_carriable || m_push == qzVec3() || !m_primaryShape.IsValid()) return;
    // Tells MoveBy that this is a push, so KeepGroundOnce is left for the character's own move.
    m_pushing = 1;
    qzVec3 push = m_push;
    if (HasFlag(kPhysicsFlag_DropPushRight) && push.x > 0.0f) push.x = 0.0f;
    if (HasFlag(kPhysicsFlag_DropPushLeft) && push.x < 0.0f) push.x = 0.0f;
    const qzFixtureFilter filter = qzFixtureGetFilter(m_primaryShape.Get());
    MoveBy(push, filter.m_categoryBits, filter.m_maskBits);
    // Move returns early when m_move is zero, so the body has to be placed here or the push would
    // not reach it.
    if (m_move == qzVec3()) MoveBodyToTracked();
}

void qzPhysicsCharacter::Move() {
    if (!m_primaryShape.IsValid() || !m_pPhysicsBody) return;
    if (m_move == qzVec3()) {
        // With a step time of 0 no sweep runs to find the ground again, so the previous step's
        // contact is carried over.
        if (m_stepTime == 0.0f && (m_prevTouchingFlags & kTouching_Down)) m_touchingFlags |= kTouching_Down;
        return;
    }
    m_pushing = 0;
    const qzFixtureFilter filter = qzFixtureGetFilter(m_primaryShape.Get());
    MoveBy(m_move, filter.m_categoryBits, filter.m_maskBits);
    // Without this, gravity would keep adding to the fall speed of a character standing on the
    // ground. A carrier that cannot itself be carried keeps its velocity.
    if ((m_touchingFlags & kTouching_Down) && m_stopOnLanding && !(m_carrier && !m_carriable)) m_velocity.y = 0.0f;
    if ((m_touchingFlags & kTouching_Up) && m_velocity.y > 0.0f && m_carriable && m_stopOnCeiling) m_velocity.y = 0.0f;
    MoveBodyToTracked();
}

void qzPhysicsCharacter::MoveBy(const qzVec3& move, uint32_t categoryBits, uint32_t maskBits) {
    bool keepGround = false;
    // Set by a carrier that has no collision and so cannot be found as ground by the sweep; the
    // Down flag present before the move is put back after it.
    if (!m_pushing && HasFlag(kPhysicsFlag_KeepGroundOnce)) {
        m_behaviourFlags &= ~kPhysicsFlag_KeepGroundOnce;
        keepGround = (m_touchingFlags & kTouching_Down) != 0;
    } else if (move.y > 0.0f && !m_pushing && !(m_touchingFlags & kTouching_Up)) {
        m_touchingFlags &= ~kTouching_Down;
    }
    StepMove(move, categoryBits, maskBits);
    if (keepGround) m_touchingFlags |= kTouching_Down;
}

void qzPhysicsCharacter::StepMove(const qzVec3& move, uint32_t categoryBits, uint32_t maskBits) {
    if (maskBits == 0 || HasFlag(kPhysicsFlag_NoCollision)) {
        m_trackedPosition += move;
        return;
    }
    // A grounded character is first raised by the step height, so that the horizontal pass clears
    // low ledges, and is lowered again by the last pass.
    const float s = IsGroundedFor(move) ? m_stepHeight : 0.0f;
    Sweep(categoryBits, maskBits, qzVec3(0.0f, std::fmax(move.y, 0.0f) + s, 0.0f), kPass_Up);
    Sweep(categoryBits, maskBits, qzVec3(move.x, 0.0f, move.z), kPass_Horizontal);
    const bool noSnap = HasFlag(kPhysicsFlag_NoSnapDown);
    // With s = 0.2 and move.y = -0.05 the sweep goes down 0.45: the move, the raise and one more
    // step to reach lower ground. If nothing is hit, adding s back leaves the net change at -0.05.
    // NoSnapDown leaves out both the extra step and its return.
    const float down = std::fmin(move.y, 0.0f) - s - (noSnap ? 0.0f : s);
    if (!Sweep(categoryBits, maskBits, qzVec3(0.0f, down, 0.0f), kPass_Down) && !noSnap) m_trackedPosition.y += s;
}

bool qzPhysicsCharacter::Sweep(uint32_t, uint32_t maskBits, const qzVec3& d, int pass) {
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Returns false without moving; true is kept for a sweep that was blocked.
    if (length == 0.0f || length < kMinSweep) return false;
    const qzVec3 start = m_trackedPosition;
    const qzVec3 end = start + d;

    qzCharacterSweepCallback query;
    InitMovingShape(query.m_own, this, start, end);
    query.m_direction.Set(d.x / length, d.y / length);
    query.m_categoryMask = maskBits;
    query.m_passVector = pass == kPass_Up ? qzVec3(0.0f, -1.0f, 0.0f) : qzVec3(0.0f, 1.0f, 0.0f);
    query.m_passMargin = pass == kPass_Horizontal ? 0.0f : 0.1f;
    query.m_character = this;
    m_pPhysicsWorld->GetBox2DWorld()->QueryAABB(&query, query.m_own.SweptBounds());

    if (query.m_hitCount == 0) {
        m_trackedPosition = end;
        return false;
    }
    // A hit's normal points from this character toward what it met; each side is told the normal pointing
    // from the other toward itself.
    const bool groundBefore = (m_touchingFlags & kTouching_Down) != 0;
    bool groundFromSolid = false;
    bool passed = false;
    for (uint32_t i = 0; i < query.m_hitCount; ++i) {
        qzPhysicsComponent* other = query.m_hits[i];
        b2Fixture* fixture = query.m_hitFixtures[i];
        const qzVec3 n(query.m_hitNormals[i].x, query.m_hitNormals[i].y, 0.0f);
        const qzVec3 towardSelf(-n.x, -n.y, 0.0f);
        const bool passes = query.PassesThrough(other, fixture, query.m_hitNormals[i]);
        passed = passed || passes;
        UpdateContactSides(towardSelf, other, fixture, m_primaryShape.Get(), 0);
        if (other) other->UpdateContactSides(n, this, m_primaryShape.Get(), fixture, 0);
        if (!passes && (m_touchingFlags & kTouching_Down)) groundFromSolid = true;
    }
    if (passed) {
        // Takes back a Down flag that came only from fixtures the character passed through; one
        // held before the sweep, or present when a blocking hit was handled, stays.
        if (!groundBefore && !groundFromSolid) m_touchingFlags &= ~kTouching_Down;
        m_trackedPosition = end;
        return false;
    }
    // A sweep of 0.4 stopped at fraction 0.25 travels 0.1. Box2D's tolerance leaves a small gap
    // there, so the next sweep starts apart from the surface instead of overlapping it.
    const float travelled = std::fmax(0.0f, query.m_bestFraction * length);
    m_trackedPosition = start + qzVec3(query.m_direction.x, query.m_direction.y, 0.0f) * travelled;
    return true;
}
