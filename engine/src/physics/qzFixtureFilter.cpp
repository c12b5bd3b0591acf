/*
 * Gives fixtures a 32-bit collision filter by hanging a heap-allocated record on their user data,
 * and decides from it which pairs Box2D may let touch. The setters read the current filter, change
 * one part and hand it to StoreFilter, which writes the record, or Box2D's own filter where there
 * is none. ShouldCollide reads both filters back, tests their bits, then asks the two components.
 * A record lives from creation until qzFixtureReleaseRecords, which must run while the body still
 * lists its fixtures.
 */
#include "qzFixtureFilter.h"

#include <box2d/box2d.h>

#include "qzPhysicsComponent.h"

qzFixtureFilter* qzFixtureGetFilterRecord(const b2Fixture* fixture) {
    return reinterpret_cast<qzFixtureFilter*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

qzFixtureFilter qzFixtureGetFilter(const b2Fixture* fixture) {
    if (const qzFixtureFilter* record = qzFixtureGetFilterRecord(fixture)) return *record;
    const b2Filter& own = fixture->GetFilterData();
    qzFixtureFilter filter;
    filter.m_categoryBits = own.categoryBits;
    filter.m_maskBits = own.maskBits;
    filter.m_groupIndex = own.groupIndex;
    return filter;
}

b2Fixture* qzFixtureCreate(b2Body* body, const b2FixtureDef& def, const qzFixtureFilter& filter) {
    b2FixtureDef withRecord = def;
    qzFixtureFilter* record = new qzFixtureFilter(filter);
    // CreateFixture copies the user data out of the definition, so withRecord may go out of scope
    // while the record lives on.
    withRecord.userData.pointer = reinterpret_cast<uintptr_t>(record);
    b2Fixture* fixture = body->CreateFixture(&withRecord);
    if (!fixture) delete record;  // the world was locked
    return fixture;
}

void qzFixtureReleaseRecords(b2Body* body) {
    for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        delete qzFixtureGetFilterRecord(fixture);
        // With the pointer cleared, later filter reads fall back to Box2D's filter and a second
        // release only deletes null.
        fixture->GetUserData().pointer = 0;
    }
}

namespace {
// Records made by Box2D alone cannot hold 32 bits; those fixtures keep Box2D's filter.
void StoreFilter(b2Fixture* fixture, const qzFixtureFilter& filter) {
    qzFixtureFilter* record = qzFixtureGetFilterRecord(fixture);
    if (record) {
        if (record->m_categoryBits == filter.m_categoryBits && record->m_maskBits == filter.m_maskBits &&
            record->m_groupIndex == filter.m_groupIndex)
            return;
        *record = filter;
        // Makes Box2D ask ShouldCollide again for this fixture's existing contacts; without it an
        // old contact would outlive the change.
        fixture->Refilter();
        return;
    }
    // Only the low 16 bits survive on this path: category 0x10008 is stored as 0x8.
    b2Filter own = fixture->GetFilterData();
    own.categoryBits = uint16_t(filter.m_categoryBits);
    own.maskBits = uint16_t(filter.m_maskBits);
    own.groupIndex = filter.m_groupIndex;
    fixture->SetFilterData(own);
}
}  // namespace

void qzFixtureSetFilter(b2Fixture* fixture, uint32_t categoryBits, uint32_t maskBits) {
    qzFixtureFilter filter = qzFixtureGetFilter(fixture);
    filter.m_categoryBits = categoryBits;
    filter.m_maskBits = maskBits;
    StoreFilter(fixture, filter);
}

void qzFixtureSetGroupIndex(b2Fixture* fixture, int16_t groupIndex) {
    qzFixtureFilter filter = qzFixtureGetFilter(fixture);
    filter.m_groupIndex = groupIndex;
    StoreFilter(fixture, filter);
}

void qzFixtureRemoveCategoryBits(b2Fixture* fixture, uint32_t bits) {
    qzFixtureFilter filter = qzFixtureGetFilter(fixture);
    qzFixtureSetFilter(fixture, filter.m_categoryBits & ~bits, filter.m_maskBits);
}

void qzFixtureRemoveMaskBits(b2Fixture* fixture, uint32_t bits) {
    qzFixtureFilter filter = qzFixtureGetFilter(fixture);
    qzFixtureSetFilter(fixture, filter.m_categoryBits, filter.m_maskBits & ~bits);
}

qzVec3 qzFixtureHalfExtents(const b2Fixture* fixture) {
    b2AABB box;
    // Angle 0 leaves the body's rotation out of the result. A polygon's box includes Box2D's thin
    // skin, so the extents come out slightly larger than its vertices give.
    fixture->GetShape()->ComputeAABB(&box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), 0);
    return qzVec3(0.5f * (box.upperBound.x - box.lowerBound.x), 0.5f * (box.upperBound.y - box.lowerBound.y),
                  0.0f);
}

bool qzFiltersCollide(const qzFixtureFilter& a, const qzFixtureFilter& b) {
    // Groups -2 and -2 refuse the pair and 3 and 3 accept it, whatever the masks; -2 and 3 differ,
    // so the bits decide.
    if (a.m_groupIndex == b.m_groupIndex && a.m_groupIndex != 0) return a.m_groupIndex > 0;
    // Either test fails against category 0, so two fixtures of category 0 do not collide by their
    // bits.
    const bool aMeetsB = (a.m_maskBits & b.m_categoryBits) != 0;
    const bool bMeetsA = (b.m_maskBits & a.m_categoryBits) != 0;
    // A body of category 0 (pickups, thrown coins) is seen by nothing's mask; its own mask alone decides.
    if (a.m_categoryBits == 0) return aMeetsB;
    if (b.m_categoryBits == 0) return bMeetsA;
    return aMeetsB && bMeetsA;
}

bool qzFixtureContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
    if (!qzFiltersCollide(qzFixtureGetFilter(fixtureA), qzFixtureGetFilter(fixtureB))) return false;
    // A component's own contact filter may refuse a pair its bits allow, as it does in the character sweep.
    qzPhysicsComponent* a = qzPhysicsComponent::FromBody(fixtureA->GetBody());
    qzPhysicsComponent* b = qzPhysicsComponent::FromBody(fixtureB->GetBody());
    // Each filter receives its own component first; the second argument is null when the other
    // body has no component.
    if (a && a->m_contactFilter && !a->m_contactFilter(a, b)) return false;
    return !(b && b->m_contactFilter && !b->m_contactFilter(b, a));
}
