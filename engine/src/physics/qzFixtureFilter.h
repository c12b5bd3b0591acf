#pragma once
// Box2D keeps 16-bit category and mask bits; the engine needs 32. Every fixture the engine creates points its
// user data at one of these records, and the engine's contact filter and queries test the record instead of
// Box2D's own filter. Fixtures without a record (made by hand through Box2D) fall back to Box2D's filter.
#include <box2d/b2_world_callbacks.h>

#include <cstdint>

#include "qzVec3.h"

class b2Body;
class b2Fixture;
struct b2FixtureDef;

struct qzFixtureFilter {
    uint32_t m_categoryBits = 0;
    uint32_t m_maskBits = 0;
    int16_t m_groupIndex = 0;
};

// The record a fixture points to, or null.
qzFixtureFilter* qzFixtureGetFilterRecord(const b2Fixture* fixture);
// The fixture's 32-bit filter (Box2D's 16-bit one for a fixture without a record).
qzFixtureFilter qzFixtureGetFilter(const b2Fixture* fixture);
// Creates the fixture with a record holding the filter. Box2D's own filter stays at its defaults.
b2Fixture* qzFixtureCreate(b2Body* body, const b2FixtureDef& def, const qzFixtureFilter& filter);
// Frees the records of every fixture on the body; call before Box2D destroys the body.
void qzFixtureReleaseRecords(b2Body* body);

// Each refilters only when a value changed, so Box2D's contacts are re-examined only when needed.
void qzFixtureSetFilter(b2Fixture* fixture, uint32_t categoryBits, uint32_t maskBits);
void qzFixtureSetGroupIndex(b2Fixture* fixture, int16_t groupIndex);
void qzFixtureRemoveCategoryBits(b2Fixture* fixture, uint32_t bits);
void qzFixtureRemoveMaskBits(b2Fixture* fixture, uint32_t bits);
// Half the fixture's bounding box (x, y), z 0: the shape's own box, from its first child.
qzVec3 qzFixtureHalfExtents(const b2Fixture* fixture);

// Two fixtures collide when each category meets the other's mask; a fixture of category 0 collides with what its
// own mask meets (so a pickup lands on the ground and touches the players its mask names, and loses them when
// it drops their bit). A shared non-zero group decides alone (positive always, negative never).
bool qzFiltersCollide(const qzFixtureFilter& a, const qzFixtureFilter& b);

class qzFixtureContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
