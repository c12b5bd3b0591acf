/*
 * Wraps a Box2D world: it builds and destroys bodies, steps the simulation between two hooks, and
 * answers ray and box queries. Vectors lose their z on the way in. A query hands Box2D a result
 * object whose ReportFixture filters by category mask and group and gathers the hits, and the
 * caller then reads that object. Fixture filter records are freed by the record keeper when a
 * single body goes, and by the world's destructor for the bodies still left.
 */
#include "qzPhysicsWorld.h"

#include <box2d/box2d.h>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzContactListener.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsDebugDraw.h"

bool qzPhysicsWorld::s_drawDebug = false;

namespace {
// A reported fixture counts for its body when any fixture of the body has the category and the group.
bool BodyMatches(const b2Body* body, uint32_t categoryMask, int32_t groupIndex, uint32_t* category) {
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        const qzFixtureFilter filter = qzFixtureGetFilter(fixture);
        // The group must be equal, not merely compatible, and a mask of 0 matches nothing.
        if ((filter.m_categoryBits & categoryMask) && filter.m_groupIndex == groupIndex) {
            if (category) *category = filter.m_categoryBits;
            return true;
        }
    }
    return false;
}

b2AABB BoundsOf(const qzBox& box) {
    b2AABB bounds;
    // A centre of (5, 2) with half extents (1, 3) gives (4, -1) to (6, 5).
    bounds.lowerBound.Set(box.m_centre.x - box.m_halfExtents.x, box.m_centre.y - box.m_halfExtents.y);
    bounds.upperBound.Set(box.m_centre.x + box.m_halfExtents.x, box.m_centre.y + box.m_halfExtents.y);
    return bounds;
}
}  // namespace

float qzRayCastResult::ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) {
    const b2Body* body = fixture->GetBody();
    // Returning 1 lets Box2D continue along the full segment, so a body that does not match hides
    // nothing behind it.
    if (!BodyMatches(body, m_categoryMask, m_groupIndex, nullptr)) return 1.0f;
    // Strictly smaller: on a tie the first report stays, and a hit at fraction 1, the very end of
    // the segment, is not recorded.
    if (fraction < m_closestFraction) {
        m_closestFraction = fraction;
        m_hit = 1;
        m_pHitComponent = qzPhysicsComponent::FromBody(body);
    }
    // Not clipped: every fixture on the segment is seen and the smallest fraction wins.
    return 1.0f;
}

// Box2D calls this once per fixture found, and the loop then visits all fixtures of that body.
// When collecting, a body with two matching fixtures that are both reported adds four entries, so
// m_count is not a number of distinct bodies.
bool qzAabbQueryResult::ReportFixture(b2Fixture* fixture) {
    const b2Body* body = fixture->GetBody();
    for (const b2Fixture* own = body->GetFixtureList(); own; own = own->GetNext()) {
        const qzFixtureFilter filter = qzFixtureGetFilter(own);
        if (!(filter.m_categoryBits & m_categoryMask) || filter.m_groupIndex != m_groupIndex) continue;
        m_hit = 1;
        m_pLastFound = qzPhysicsComponent::FromBody(body);
        if (m_count < kMaxFound) m_found[m_count] = m_pLastFound;
        m_categoriesMet |= filter.m_categoryBits;
        ++m_count;
        // Returning false ends the whole query: after the first match when not collecting,
        // otherwise once the array is full.
        if (!m_collectAll || m_count >= kMaxFound) return false;
    }
    return true;
}

// Box2D calls this for fixtures that go down with their body. The pointer is zeroed so that
// nothing can reach the deleted record through the fixture.
void qzFixtureRecordKeeper::SayGoodbye(b2Fixture* fixture) {
    delete qzFixtureGetFilterRecord(fixture);
    fixture->GetUserData().pointer = 0;
}

uint32_t qzPhysicsWorld::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzPhysicsWorld::qzPhysicsWorld(const qzVec3& gravity) {
    m_pWorld = new b2World(b2Vec2(gravity.x, gravity.y));
    m_pContactListener = new qzContactListener();
    m_pWorld->SetContactListener(m_pContactListener);
    // The world keeps plain pointers to the filter, listeners and debug draw, so each must stay
    // alive for as long as the world may use it.
    m_pWorld->SetContactFilter(&m_contactFilter);
    m_pWorld->SetDestructionListener(&m_recordKeeper);
    m_pDebugDraw = new qzPhysicsDebugDraw();
    m_pWorld->SetDebugDraw(m_pDebugDraw);
}

qzPhysicsWorld::~qzPhysicsWorld() {
    delete m_pDebugDraw;
    m_pDebugDraw = nullptr;
    if (m_pWorld) {
        // The debug draw is already deleted, so the world must let go of its pointer.
        m_pWorld->SetDebugDraw(nullptr);
        // Components that outlive the world lose their body here instead of pointing into freed memory.
        for (b2Body* body = m_pWorld->GetBodyList(); body; body = body->GetNext()) {
            if (qzPhysicsComponent* component = qzPhysicsComponent::FromBody(body)) {
                component->m_pPhysicsBody = nullptr;
                component->m_primaryShape.m_pFixture = nullptr;
                component->m_pPhysicsWorld = nullptr;
            }
            // Deleting a b2World does not call the destruction listener, so the records have to be
            // released by hand first.
            qzFixtureReleaseRecords(body);
        }
    }
    delete m_pWorld;
    m_pWorld = nullptr;
    // Deleted after the world, which holds a pointer to it until then.
    delete m_pContactListener;
    m_pContactListener = nullptr;
}

void qzPhysicsWorld::Update(float dt) {
    if (!m_enabled || !m_pWorld) return;
    if (m_preStepHook) m_preStepHook(m_pPreStepUser);
    // Characters are updated before the step, so the step works with what they have just set.
    m_characterManager.Update();
    m_pWorld->Step(dt, kVelocityIterations, kPositionIterations);
    if (m_postStepHook) m_postStepHook(m_pPostStepUser);
    if (m_pDebugDraw) {
        if (s_drawDebug) m_pWorld->DebugDraw();
        m_pDebugDraw->Update(dt);
    }
}

b2Body* qzPhysicsWorld::CreateBody(const qzBodyDef& def) {
    // Box2D refuses bodies while the world is locked: none is created inside a step.
    if (!m_pWorld || m_pWorld->IsLocked()) return nullptr;
    b2BodyDef own;
    // Box2D numbers its body types in the same order; a value above 2 becomes a static body.
    own.type = b2BodyType(def.type <= 2 ? def.type : 0);
    own.position.Set(def.position.x, def.position.y);
    own.angle = def.angle;
    own.linearVelocity.Set(def.linearVelocity.x, def.linearVelocity.y);
    own.angularVelocity = def.angularVelocity;
    own.linearDamping = def.linearDamping;
    own.angularDamping = def.angularDamping;
    own.allowSleep = def.allowSleep != 0;
    own.awake = def.awake != 0;
    own.fixedRotation = def.fixedRotation != 0;
    own.bullet = def.bullet != 0;
    own.enabled = def.active != 0;
    own.userData.pointer = reinterpret_cast<uintptr_t>(def.userData);
    own.gravityScale = def.gravityScale;
    return m_pWorld->CreateBody(&own);
}

void qzPhysicsWorld::DestroyBody(b2Body* body) {
    if (!m_pWorld || !body) return;
    QZ_ASSERT_TEXT(!m_pWorld->IsLocked(), "!m_pWorld->IsLocked()", "a body is destroyed inside a physics step");
    // Tested again so that the call is still refused where the assert lets execution go on.
    if (m_pWorld->IsLocked()) return;
    m_pWorld->DestroyBody(body);  // the record keeper frees the fixtures' filter records
}

bool qzPhysicsWorld::RayCastAny(const qzVec3& from, const qzVec3& to, uint32_t categoryMask) {
    qzRayCastResult result;
    RayCast(result, from, to, categoryMask, 0);
    return result.m_hit != 0;
}

// Only the mask and group are written here. The hit, component and closest fraction keep their old
// values, so pass a fresh result for each independent ray.
void qzPhysicsWorld::RayCast(qzRayCastResult& out, const qzVec3& from, const qzVec3& to, uint32_t categoryMask,
                             int32_t groupIndex) {
    out.m_categoryMask = categoryMask;
    out.m_groupIndex = groupIndex;
    if (!m_pWorld) return;
    const b2Vec2 a(from.x, from.y);
    const b2Vec2 b(to.x, to.y);
    // Box2D asserts on a zero-length ray.
    if (b2DistanceSquared(a, b) <= 0.0f) return;
    m_pWorld->RayCast(&out, a, b);
}

bool qzPhysicsWorld::TestAABB(const qzBox& box, uint32_t categoryMask) {
    qzAabbQueryResult result;
    QueryAABB(box, categoryMask, result, false);
    return result.m_hit != 0;
}

void qzPhysicsWorld::QueryAABB(const qzBox& box, uint32_t categoryMask, qzAabbQueryResult& out, bool collectAll) {
    // The count, hits and met categories are not cleared, so a reused result adds to its earlier
    // contents.
    out.m_categoryMask = categoryMask;
    out.m_collectAll = collectAll ? 1 : 0;
    out.m_groupIndex = 0;
    // Box2D tests the slightly enlarged boxes of its broad phase, so a fixture near the box can be
    // reported without its shape touching it.
    if (m_pWorld) m_pWorld->QueryAABB(&out, BoundsOf(box));
}
