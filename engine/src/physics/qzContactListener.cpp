/*
 * Decides which touching fixtures Box2D may push apart and tells the components on both sides
 * about the touch. BeginContact runs its tests once per touch, in order, and the first that
 * applies puts the contact on the held list. Box2D enables a contact again at each update, so
 * PreSolve disables held ones every step until EndContact takes them off the list. Contacts that
 * stay enabled reach PostSolve, which reports them with a normal; triggers and overlap-only
 * contacts are reported with a zero normal instead.
 */
#include "qzContactListener.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "qzAssert.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsCategories.h"
#include "qzPhysicsComponent.h"

namespace {
constexpr uint32_t kCategorySolid = 0x1;
constexpr uint32_t kCategoryLevelSolid = 0x10001;
constexpr uint32_t kCategoryOverlapOnly = 0x4000;
constexpr float kRestingTolerance = 0.05f;

uint32_t Category(b2Fixture* fixture) { return qzFixtureGetFilter(fixture).m_categoryBits; }
uint32_t Mask(b2Fixture* fixture) { return qzFixtureGetFilter(fixture).m_maskBits; }

// A null component has no flags, so callers can pass FromFixture's result as it is. Given several
// bits, one match is enough.
bool HasFlag(const qzPhysicsComponent* c, uint32_t flag) { return c && (c->m_behaviourFlags & flag) != 0; }

bool FiresTrigger(b2Fixture* self, const qzPhysicsComponent* c, b2Fixture* other) {
    return self->IsSensor() || HasFlag(c, kPhysicsFlag_Trigger) ||
           (HasFlag(c, kPhysicsFlag_TriggerCategory8) && (Category(other) & kCategoryReactive));
}

// The spin's share uses the arm from the centre of mass, not the body's origin: at 2 rad/s, a
// point 3 units to the right gains (0, 6).
b2Vec2 PointVelocity(const b2Body* body, const b2Vec2& p) {
    return body->GetLinearVelocity() + b2Cross(body->GetAngularVelocity(), p - body->GetWorldCenter());
}

// The height is in the body's local frame, matching GetLocalPoint in PassFromBelow. A sloped edge
// counts as its midpoint: ends at 1 and 3 give 2.
float ShapeTop(const b2Shape* shape) {
    switch (shape->GetType()) {
        case b2Shape::e_polygon: {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
            float top = polygon->m_vertices[0].y;
            for (int32 i = 1; i < polygon->m_count; ++i) top = std::max(top, polygon->m_vertices[i].y);
            return top;
        }
        case b2Shape::e_edge: {
            const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
            return 0.5f * (edge->m_vertex1.y + edge->m_vertex2.y);
        }
        default:
            QZ_ASSERT_TEXT(false, "0 && \"Soft collision of non-supported type found in qzContactListener.cpp\"");
            return 0.0f;
    }
}
}  // namespace

qzContactListener::qzContactListener() { m_heldDisabled.reserve(64); }

void qzContactListener::HoldDisabled(b2Contact* contact) {
    contact->SetEnabled(false);
    // Kept free of duplicates, because EndContact removes a single entry.
    if (!IsHeldDisabled(contact)) m_heldDisabled.push_back(contact);
}

bool qzContactListener::IsHeldDisabled(const b2Contact* contact) const {
    return std::find(m_heldDisabled.begin(), m_heldDisabled.end(), contact) != m_heldDisabled.end();
}

bool qzContactListener::IsOneWayPass(b2Contact* contact, b2Fixture* oneWay, b2Fixture* other, int axis, bool upper) {
    if (oneWay->IsSensor() || other->IsSensor()) return false;
    // The direction comes from the line between two contact points, so a touch at a single point
    // is never let through.
    if (contact->GetManifold()->pointCount != 2) return false;
    if (oneWay->GetShape()->GetType() != b2Shape::e_polygon) return false;
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    b2Vec2 d = world.points[1] - world.points[0];
    d.Normalize();
    // The contact line turned a quarter clockwise: points (0, 0) then (2, 0) give d (1, 0) and v
    // (0, -1), which passes the lower y rule and fails the upper one. The 0.5 limit accepts
    // directions within 60 degrees of the axis. The sign depends on the order in which Box2D lists
    // the points.
    const b2Vec2 v(d.y, -d.x);
    const float value = axis == 0 ? v.x : v.y;
    return upper ? value > 0.5f : value < -0.5f;
}

bool qzContactListener::PassFromBelow(b2Contact* contact, b2Fixture* platform, b2Fixture* other) {
    if (!other || other->IsSensor() || platform->IsSensor()) return false;
    const b2Body* p = platform->GetBody();
    const b2Body* f = other->GetBody();
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    const int32 count = contact->GetManifold()->pointCount;
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& point = world.points[i];
        // Measured relative to the platform and in its frame, so moving and turned platforms
        // follow the same rule.
        const b2Vec2 relative = p->GetLocalVector(PointVelocity(f, point) - PointVelocity(p, point));
        if (relative.y < -1.0f) return false;  // coming down onto the platform
        // A point rising at 1 or more passes whatever its height; between -1 and 1 the height
        // decides.
        if (relative.y >= 1.0f) continue;
        const float height = p->GetLocalPoint(point).y;
        // With the top at 2, a point at 1.97 rests on the platform and one at 1.9 is still inside
        // it. One resting or landing point makes the whole contact solid.
        if (height > ShapeTop(platform->GetShape()) - kRestingTolerance) return false;  // resting on its top
    }
    return true;
}

void qzContactListener::BeginContact(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    qzPhysicsComponent* cA = qzPhysicsComponent::FromFixture(a);
    qzPhysicsComponent* cB = qzPhysicsComponent::FromFixture(b);

    // Both sides are evaluated and told before the contact is held, so two triggers that touch
    // each hear of the other. A sensor without a component still disables the contact.
    const bool firesA = FiresTrigger(a, cA, b);
    if (firesA && cA) cA->UpdateContactSides(qzVec3(), cB, b, a, 0);
    const bool firesB = FiresTrigger(b, cB, a);
    if (firesB && cB) cB->UpdateContactSides(qzVec3(), cA, a, b, 0);
    if (firesA || firesB) {
        HoldDisabled(contact);
        return;
    }

    if (HasFlag(cA, kPhysicsFlag_BeginMaskCheck) || HasFlag(cB, kPhysicsFlag_BeginMaskCheck)) {
        const uint32_t primary = PrimaryCategory(cA);
        // Unless A's primary category is one of the two solid ones, both masks must accept the
        // other side: mask 0x6 against category 0x8 gives 0, and the contact is held.
        if (primary != kCategorySolid && primary != kCategoryLevelSolid &&
            (!(Mask(a) & Category(b)) || !(Mask(b) & Category(a)))) {
            HoldDisabled(contact);
            return;
        }
    }

    if ((HasFlag(cB, kPhysicsFlag_OnlyCategory8) && !(Category(a) & kCategoryReactive)) ||
        (HasFlag(cA, kPhysicsFlag_OnlyCategory8) && !(Category(b) & kCategoryReactive))) {
        HoldDisabled(contact);
        return;
    }

    // Each component's own filter is called with itself first, and the other may be null. A
    // refusal by A's filter means B's is not asked.
    if ((cA && cA->m_contactFilter && !cA->m_contactFilter(cA, cB)) ||
        (cB && cB->m_contactFilter && !cB->m_contactFilter(cB, cA))) {
        HoldDisabled(contact);
        return;
    }

    b2Fixture* platform = nullptr;
    b2Fixture* other = nullptr;
    // When both fixtures are platforms, A takes the role and B is tested as the body passing
    // through.
    if (Category(a) & kCategoryPassFromBelow) {
        platform = a;
        other = b;
    } else if (Category(b) & kCategoryPassFromBelow) {
        platform = b;
        other = a;
    }
    // Decided only when the touch begins, so a body on its way up is not caught halfway when it
    // slows down.
    if (platform && PassFromBelow(contact, platform, other)) {
        HoldDisabled(contact);
        return;
    }

    constexpr uint32_t kOneWay =
        kPhysicsFlag_OneWayYLower | kPhysicsFlag_OneWayYUpper | kPhysicsFlag_OneWayXUpper | kPhysicsFlag_OneWayXLower;
    if (!HasFlag(cA, kOneWay) && !HasFlag(cB, kOneWay)) return;
    struct Rule {
        uint32_t bit;
        int axis;
        bool upper;
    };
    static constexpr Rule kRules[] = {{kPhysicsFlag_OneWayYUpper, 1, true},
                                      {kPhysicsFlag_OneWayYLower, 1, false},
                                      {kPhysicsFlag_OneWayXLower, 0, false},
                                      {kPhysicsFlag_OneWayXUpper, 0, true}};
    // One matching rule is enough to let the contact pass. If both components carry the same bit,
    // only A's fixture is tested for it.
    for (const Rule& rule : kRules) {
        b2Fixture* oneWay = HasFlag(cA, rule.bit) ? a : HasFlag(cB, rule.bit) ? b : nullptr;
        if (!oneWay) continue;
        if (IsOneWayPass(contact, oneWay, oneWay == a ? b : a, rule.axis, rule.upper)) {
            HoldDisabled(contact);
            return;
        }
    }
}

void qzContactListener::EndContact(b2Contact* contact) {
    // Box2D reuses the memory of destroyed contacts; a pointer left here could disable an
    // unrelated new contact at the same address. The list's order carries no meaning, so the last
    // entry fills the gap.
    auto held = std::find(m_heldDisabled.begin(), m_heldDisabled.end(), contact);
    if (held != m_heldDisabled.end()) {
        *held = m_heldDisabled.back();
        m_heldDisabled.pop_back();
    }
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    qzPhysicsComponent* cA = qzPhysicsComponent::FromFixture(a);
    qzPhysicsComponent* cB = qzPhysicsComponent::FromFixture(b);
    // Held contacts are forwarded too, so triggers learn that a touch ended. Here the own fixture
    // comes before the other one, the reverse of UpdateContactSides.
    if (cA) cA->ForwardEndContact(cB, a, b);
    if (cB) cB->ForwardEndContact(cA, b, a);
}

void qzContactListener::PreSolve(b2Contact* contact, const b2Manifold*) {
    if (!m_heldDisabled.empty() && IsHeldDisabled(contact)) {
        contact->SetEnabled(false);
        return;
    }
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    // One side has to be in the overlap-only category and the other's mask has to include it.
    const bool overlapOnly = ((Category(b) & kCategoryOverlapOnly) && (Mask(a) & kCategoryOverlapOnly)) ||
                             ((Category(a) & kCategoryOverlapOnly) && (Mask(b) & kCategoryOverlapOnly));
    if (!overlapOnly) return;
    contact->SetEnabled(false);
    qzPhysicsComponent* cA = qzPhysicsComponent::FromFixture(a);
    qzPhysicsComponent* cB = qzPhysicsComponent::FromFixture(b);
    if (!cA || !cB) return;
    // s2 is the overlap-only side and s1 the body meeting it; if both are in the category, s1 is
    // A.
    qzPhysicsComponent* s1 = (Category(b) & kCategoryOverlapOnly) ? cA : cB;
    qzPhysicsComponent* s2 = s1 == cA ? cB : cA;
    auto bottom = [](qzPhysicsComponent* c) {
        // Without a valid primary shape the body's position itself counts as its bottom.
        const float half = c->m_primaryShape.IsValid() ? c->GetHalfExtents().y : 0.0f;
        return c->m_pPhysicsBody->GetPosition().y - half;
    };
    // Reported only while s1 falls and its bottom is no lower than that of s2: bottoms at 3 and 1
    // with a speed of -2 report. This repeats each step that the overlap and fall last.
    if (bottom(s2) <= bottom(s1) && s1->m_pPhysicsBody->GetLinearVelocity().y < 0.0f) {
        cA->UpdateContactSides(qzVec3(), cB, b, a, 0);
        cB->UpdateContactSides(qzVec3(), cA, a, b, 0);
    }
}

void qzContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    qzPhysicsComponent* cA = qzPhysicsComponent::FromFixture(a);
    qzPhysicsComponent* cB = qzPhysicsComponent::FromFixture(b);
    // The flag on either side switches the mask check on for both.
    const bool gating = HasFlag(cA, kPhysicsFlag_PostSolveGating) || HasFlag(cB, kPhysicsFlag_PostSolveGating);
    // The world normal points from A to B whichever face the manifold was built on; the local one is in
    // the frame of either body and flips with the reference face.
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    const b2Vec2 n = world.normal;
    // Each side receives the normal pointing toward itself: for a box A resting on floor B, n is
    // (0, -1), so A gets (0, 1) and B gets (0, -1). Under gating, a side that is not exempt is
    // told only if its mask includes the other's category.
    if (cA && !(gating && !HasFlag(cA, kPhysicsFlag_PostSolveExempt) && !(Mask(a) & Category(b))))
        cA->UpdateContactSides(qzVec3(-n.x, -n.y, 0.0f), cB, b, a, 0);
    if (cB && !(gating && !HasFlag(cB, kPhysicsFlag_PostSolveExempt) && !(Mask(b) & Category(a))))
        cB->UpdateContactSides(qzVec3(n.x, n.y, 0.0f), cA, a, b, 0);
}
