/*
 * Ties one Box2D body and its fixtures to a game object and turns raw contacts into touching state
 * that game code can query. The body must be created first, then its fixtures; the first fixture
 * becomes the primary shape, on which the filter, friction and resize calls act. Contact reports
 * enter through UpdateContactSides, which sets side flags and category masks and then passes the
 * event to the owner's listener. Update uses those flags to decide friction and, for an awake body
 * that is not a character, clears them, so they have to be reported afresh after each such update.
 */
#include "qzPhysicsComponent.h"

#include <box2d/box2d.h>

#include "qzAssert.h"
#include "qzFixtureFilter.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

namespace {
// Box2D's default skin is 0.01; the engine's boxes keep a thinner one.
constexpr float kPolygonRadius = 0.002f;
constexpr uint32_t kCategoryCharacterBox = 0x1000;

// SetAsBox leaves the radius as it was, so it is written here, both for a new shape and for a live
// one being resized.
void SetBoxShape(b2PolygonShape& shape, const qzVec3& halfExtents, const b2Vec2& centre, float angle) {
    shape.SetAsBox(halfExtents.x, halfExtents.y, centre, angle);
    shape.m_radius = kPolygonRadius;
}
}  // namespace

uint32_t qzPhysicsComponent::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzPhysicsComponent* qzPhysicsComponent::FromBody(const b2Body* body) {
    return reinterpret_cast<qzPhysicsComponent*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

// The fixture's own user data is taken by its filter record, so the component is reached through
// the body.
qzPhysicsComponent* qzPhysicsComponent::FromFixture(const b2Fixture* fixture) {
    return FromBody(fixture->GetBody());
}

qzPhysicsComponent::~qzPhysicsComponent() {
    // Destroying the body ends its contacts; the owner is already being torn down and hears none of it.
    m_pContactListener = nullptr;
    if (m_pPhysicsBody && m_pPhysicsWorld) m_pPhysicsWorld->DestroyBody(m_pPhysicsBody);
    m_pPhysicsBody = nullptr;
}

// One body per component: a second call asserts. The definition is copied so that its user data
// can be replaced by this component, which is what FromBody reads back later; a userData value set
// by the caller is dropped.
b2Body* qzPhysicsComponent::CreateBody(const qzBodyDef& def) {
    QZ_ASSERT(m_pPhysicsWorld);
    QZ_ASSERT(!m_pPhysicsBody);
    qzBodyDef own = def;
    own.userData = this;
    m_pPhysicsBody = m_pPhysicsWorld->CreateBody(own);
    return m_pPhysicsBody;
}

void qzPhysicsComponent::AddBox(const qzVec3& halfExtents, uint32_t shapeMode, b2Fixture** outFixture,
                                float friction, float density, uint32_t categoryBits, uint32_t maskBits) {
    QZ_ASSERT(m_pPhysicsBody);
    b2PolygonShape shape;
    SetBoxShape(shape, halfExtents, b2Vec2(0.0f, 0.0f), 0.0f);
    b2FixtureDef def;
    def.shape = &shape;
    def.friction = friction;
    def.density = density;
    def.restitution = 0.0f;
    def.isSensor = shapeMode == 1;
    qzFixtureFilter filter;
    filter.m_categoryBits = categoryBits;
    filter.m_maskBits = maskBits;
    b2Fixture* fixture = qzFixtureCreate(m_pPhysicsBody, def, filter);
    m_shapeMode = shapeMode;
    // Later fixtures leave the primary shape and its remembered friction alone, whereas
    // m_shapeMode describes the latest box added.
    if (!m_primaryShape.IsValid()) {
        m_primaryShape.m_pFixture = fixture;
        m_primaryFriction = friction;
    }
    if (outFixture) *outFixture = fixture;
}

// Works as AddBox does but makes no sensor, so m_shapeMode goes back to 0 even when an earlier box
// was one.
void qzPhysicsComponent::AddBoxAt(const qzVec3& centre, const qzVec3& halfExtents, b2Fixture** outFixture,
                                  float friction, float density, uint32_t categoryBits, uint32_t maskBits,
                                  float angle) {
    QZ_ASSERT(m_pPhysicsBody);
    b2PolygonShape shape;
    SetBoxShape(shape, halfExtents, b2Vec2(centre.x, centre.y), angle);
    b2FixtureDef def;
    def.shape = &shape;
    def.friction = friction;
    def.density = density;
    def.restitution = 0.0f;
    qzFixtureFilter filter;
    filter.m_categoryBits = categoryBits;
    filter.m_maskBits = maskBits;
    b2Fixture* fixture = qzFixtureCreate(m_pPhysicsBody, def, filter);
    m_shapeMode = 0;
    if (!m_primaryShape.IsValid()) {
        m_primaryShape.m_pFixture = fixture;
        m_primaryFriction = friction;
    }
    if (outFixture) *outFixture = fixture;
}

bool qzPhysicsComponent::SetPrimaryShape(b2Fixture* fixture) {
    if (!fixture || !m_pPhysicsBody || fixture->GetBody() != m_pPhysicsBody) return false;
    m_primaryShape.m_pFixture = fixture;
    // Update restores m_primaryFriction on landing, so it has to follow the fixture that is now
    // primary.
    m_primaryFriction = fixture->GetFriction();
    m_frictionSuspended = 0;
    return true;
}

bool qzPhysicsComponent::RebuildPrimaryPolygon(const qzVec3* corners, uint32_t count) {
    if (!m_primaryShape.IsValid() || !m_pPhysicsBody || !corners || count < 3 || count > b2_maxPolygonVertices) {
        return false;
    }
    b2World* world = m_pPhysicsBody->GetWorld();
    // Box2D forbids creating or destroying fixtures while it is stepping, for example from a
    // contact callback.
    if (world && world->IsLocked()) return false;
    b2Vec2 points[b2_maxPolygonVertices];
    for (uint32_t i = 0; i < count; ++i) points[i].Set(corners[i].x, corners[i].y);
    // A polygon with no area would fail Box2D's own checks; refuse it before the old fixture goes.
    float twiceArea = 0.0f;
    // Shoelace sum: the corners (0,0), (1,0), (1,1) contribute 0, 1 and 0, so twice the area is 1.
    // The same corners in clockwise order give -1 and are refused below.
    for (uint32_t i = 0; i < count; ++i) {
        const b2Vec2& a = points[i];
        const b2Vec2& b = points[(i + 1) % count];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    // The negated comparison also refuses a NaN corner, which a plain "less than" test would let
    // through.
    if (!(twiceArea > b2_linearSlop * b2_linearSlop)) return false;
    b2PolygonShape shape;
    shape.Set(points, int32(count));
    shape.m_radius = kPolygonRadius;

    // Everything the new fixture inherits is read before the old one is destroyed. The friction
    // copied is the live value, which may be 0 while suspended in the air; m_primaryFriction is
    // untouched, so Update still restores the full value on landing.
    b2Fixture* old = m_primaryShape.Get();
    b2FixtureDef def;
    def.shape = &shape;
    def.friction = old->GetFriction();
    def.density = old->GetDensity();
    def.restitution = old->GetRestitution();
    def.isSensor = old->IsSensor();
    const qzFixtureFilter filter = qzFixtureGetFilter(old);
    // The filter record is a separate heap object, so it is freed by hand. The pointer is zeroed
    // before DestroyFixture because that call ends the fixture's contacts, and callbacks must not
    // find a freed record.
    delete qzFixtureGetFilterRecord(old);
    old->GetUserData().pointer = 0;
    m_pPhysicsBody->DestroyFixture(old);
    m_primaryShape.m_pFixture = qzFixtureCreate(m_pPhysicsBody, def, filter);
    // Box2D recomputes the mass from the fixture densities here, so a mass set earlier through
    // SetMass is lost.
    m_pPhysicsBody->ResetMassData();
    return m_primaryShape.IsValid();
}

// Resizes the live shape in place, so the fixture pointer, filter and friction survive. The box is
// rebuilt around the body's origin without rotation, whatever centre it had before, and the mass
// again comes from density. A primary shape that is not a polygon is left unchanged.
void qzPhysicsComponent::SetBoxHalfExtents(const qzVec3& halfExtents) {
    QZ_ASSERT(m_primaryShape.IsValid());
    b2Shape* shape = m_primaryShape.Get()->GetShape();
    if (shape->GetType() != b2Shape::e_polygon) return;
    SetBoxShape(*static_cast<b2PolygonShape*>(shape), halfExtents, b2Vec2(0.0f, 0.0f), 0.0f);
    m_pPhysicsBody->ResetMassData();
    // Re-places the fixture's broad-phase proxy, which still has the old size (a static body never moves).
    m_pPhysicsBody->SetTransform(m_pPhysicsBody->GetPosition(), m_pPhysicsBody->GetAngle());
}

// Copies the body's position to the linked transform, adjusts friction, then clears the touching
// state. The order matters: the friction choice reads the flags gathered since the last update,
// which ResetTouching would already have wiped.
void qzPhysicsComponent::Update(float) {
    if (m_pLinkedTransform && m_pPhysicsBody) m_pLinkedTransform->m_position = GetPosition();
    if (!m_pPhysicsBody) return;
    if (m_primaryShape.IsValid() && m_pPhysicsBody->GetGravityScale() > 0.0f) {
        // Off the ground the body would otherwise hang on walls by friction.
        float friction = -1.0f;
        // A friction of -1 means no change, so contacts are revisited only when the body lands or
        // leaves the ground. With a primary friction of 0.3, leaving the ground sets 0 and landing
        // sets 0.3 again.
        if (m_touchingFlags & kTouching_Down) {
            if (m_frictionSuspended) {
                m_frictionSuspended = 0;
                friction = m_primaryFriction;
            }
        } else if (m_primaryFriction != 0.0f && !m_frictionSuspended) {
            m_frictionSuspended = 1;
            friction = 0.0f;
        }
        if (friction >= 0.0f) {
            m_primaryShape.Get()->SetFriction(friction);
            // Contacts mix friction once at creation; existing ones take the new value now.
            for (b2ContactEdge* edge = m_pPhysicsBody->GetContactList(); edge; edge = edge->next)
                edge->contact->ResetFriction();
        }
    }
    // Velocity left on a character's body is cleared so that Box2D's step does not move it as well
    // as its controller. The early return also skips ResetTouching, so a character's flags are not
    // cleared here.
    if (AsCharacter()) {
        m_pPhysicsBody->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        return;
    }
    // Box2D stops updating contacts between sleeping bodies, so nothing would set the flags again;
    // clearing them would make a resting body look airborne.
    if (m_pPhysicsBody->IsAwake()) ResetTouching();
}

// The old side flags are kept for one round, so a caller can compare both values and detect a
// landing or a take-off. The category masks have no such copy.
void qzPhysicsComponent::ResetTouching() {
    m_prevTouchingFlags = m_touchingFlags;
    m_touchingFlags = 0;
    m_touchedCategories = m_touchedCategoriesLeft = m_touchedCategoriesRight = 0;
    m_touchedCategoriesUp = m_touchedCategoriesDown = 0;
}

void qzPhysicsComponent::SetPosition(const qzVec3& position) {
    if (!m_pPhysicsBody) return;
    m_pPhysicsBody->SetTransform(b2Vec2(position.x, position.y), m_pPhysicsBody->GetAngle());
    // SetAwake(true) also zeroes the sleep time of a sleeping body.
    m_pPhysicsBody->SetAwake(true);
}

qzVec3 qzPhysicsComponent::GetPosition() const {
    if (!m_pPhysicsBody) return qzVec3();
    const b2Vec2& p = m_pPhysicsBody->GetPosition();
    return qzVec3(p.x, p.y, 0.0f);
}

// Box2D ignores velocities of static bodies and wakes a body given a non-zero one.
void qzPhysicsComponent::SetVelocity(const qzVec3& velocity) {
    if (m_pPhysicsBody) m_pPhysicsBody->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
}

void qzPhysicsComponent::SetVelocityX(float x) {
    if (m_pPhysicsBody) m_pPhysicsBody->SetLinearVelocity(b2Vec2(x, m_pPhysicsBody->GetLinearVelocity().y));
}

void qzPhysicsComponent::SetVelocityY(float y) {
    if (m_pPhysicsBody) m_pPhysicsBody->SetLinearVelocity(b2Vec2(m_pPhysicsBody->GetLinearVelocity().x, y));
}

qzVec3 qzPhysicsComponent::GetLinearVelocity() const {
    if (!m_pPhysicsBody) return qzVec3();
    const b2Vec2& v = m_pPhysicsBody->GetLinearVelocity();
    return qzVec3(v.x, v.y, 0.0f);
}

// The current data is read first so that the centre and rotational inertia are written back as
// they were. Box2D ignores the call for bodies that are not dynamic.
void qzPhysicsComponent::SetMass(float mass) {
    if (!m_pPhysicsBody) return;
    b2MassData data;
    m_pPhysicsBody->GetMassData(&data);
    data.mass = mass;
    m_pPhysicsBody->SetMassData(&data);
}

// The number maps straight to b2BodyType: 0 static, 1 kinematic, 2 dynamic. Larger values are
// ignored.
void qzPhysicsComponent::SetBodyType(uint32_t type) {
    if (m_pPhysicsBody && type <= 2) m_pPhysicsBody->SetType(b2BodyType(type));
}

void qzPhysicsComponent::SetGravityScale(float scale) {
    if (m_pPhysicsBody) m_pPhysicsBody->SetGravityScale(scale);
}

qzVec3 qzPhysicsComponent::GetHalfExtents() const {
    QZ_ASSERT(m_primaryShape.IsValid());
    return qzFixtureHalfExtents(m_primaryShape.Get());
}

void qzPhysicsComponent::SetFilter(uint32_t categoryBits, uint32_t maskBits) {
    QZ_ASSERT(m_primaryShape.IsValid());
    qzFixtureSetFilter(m_primaryShape.Get(), categoryBits, maskBits);
}

void qzPhysicsComponent::GetFilter(uint32_t& categoryBits, uint32_t& maskBits) const {
    QZ_ASSERT(m_primaryShape.IsValid());
    qzFixtureFilter filter = qzFixtureGetFilter(m_primaryShape.Get());
    categoryBits = filter.m_categoryBits;
    maskBits = filter.m_maskBits;
}

uint32_t qzPhysicsComponent::GetCategoryBits() const {
    QZ_ASSERT(m_primaryShape.IsValid());
    return qzFixtureGetFilter(m_primaryShape.Get()).m_categoryBits;
}

uint32_t qzPhysicsComponent::GetMaskBits() const {
    QZ_ASSERT(m_primaryShape.IsValid());
    return qzFixtureGetFilter(m_primaryShape.Get()).m_maskBits;
}

void qzPhysicsComponent::AddCategoryBits(uint32_t bits) { SetFilter(GetCategoryBits() | bits, GetMaskBits()); }

// The category is read and written back unchanged; adding 0x4 to a mask of 0x3 gives 0x7.
void qzPhysicsComponent::AddMaskBits(uint32_t bits) { SetFilter(GetCategoryBits(), GetMaskBits() | bits); }

void qzPhysicsComponent::RemoveMaskBits(uint32_t bits) {
    QZ_ASSERT(m_primaryShape.IsValid());
    qzFixtureRemoveMaskBits(m_primaryShape.Get(), bits);
}

void qzPhysicsComponent::SetGroupIndex(int16_t groupIndex) {
    QZ_ASSERT(m_primaryShape.IsValid());
    qzFixtureSetGroupIndex(m_primaryShape.Get(), groupIndex);
}

int16_t qzPhysicsComponent::GetGroupIndex() const {
    QZ_ASSERT(m_primaryShape.IsValid());
    return qzFixtureGetFilter(m_primaryShape.Get()).m_groupIndex;
}

// Positive x is right. A direction of exactly 0 names no side and answers false.
bool qzPhysicsComponent::IsTouchingX(float direction) const {
    if (direction > 0.0f) return (m_touchingFlags & kTouching_Right) != 0;
    if (direction < 0.0f) return (m_touchingFlags & kTouching_Left) != 0;
    return false;
}

bool qzPhysicsComponent::IsTouchingY(float direction) const {
    if (direction > 0.0f) return (m_touchingFlags & kTouching_Up) != 0;
    if (direction < 0.0f) return (m_touchingFlags & kTouching_Down) != 0;
    return false;
}

qzContactInfo qzPhysicsComponent::MakeInfo(qzPhysicsComponent* other, b2Fixture* otherFixture, b2Fixture* ownFixture,
                                           const qzVec3& normal, uint8_t flag) {
    qzContactInfo info;
    info.m_pOther = other;
    info.m_pThis = this;
    info.m_pOtherFixture = otherFixture;
    info.m_pThisFixture = ownFixture;
    info.m_normal = normal;
    info.m_flags = flag;
    return info;
}

// Sorts a contact by its normal, which points from the other body toward this one: standing on a
// floor gives (0, 1) and sets Down. A component must exceed 0.5, so a side counts when the normal
// lies within 60 degrees of its axis. Only contacts of the primary shape change the flags and
// masks.
void qzPhysicsComponent::UpdateContactSides(const qzVec3& n, qzPhysicsComponent* other, b2Fixture* otherFixture,
                                            b2Fixture* ownFixture, uint8_t flag) {
    if (ownFixture && ownFixture == m_primaryShape.Get()) {
        const uint32_t category = otherFixture ? qzFixtureGetFilter(otherFixture).m_categoryBits : 0;
        qzPhysicsCharacter* otherCharacter = other ? other->AsCharacter() : nullptr;
        // A character box only counts on the side it is moving toward.
        auto sided = [&](bool moving) {
            // A still character box with category 0x1002 thus adds 0x2 to the side mask, while one
            // moving toward this body adds 0x1002.
            if ((category & kCategoryCharacterBox) && otherCharacter && !moving) return category & ~kCategoryCharacterBox;
            return category;
        };
        if (n.y > 0.5f) {
            m_touchingFlags |= kTouching_Down;
            m_touchedCategoriesDown |= sided(otherCharacter && otherCharacter->m_move.y > 0.0f);
            // Riding a moving platform: take its speed so Box2D keeps the body on it.
            if (!AsCharacter() && otherCharacter && otherCharacter->m_carrier && otherCharacter->m_stepTime != 0.0f &&
                m_pPhysicsBody) {
                // m_move is a distance and is divided by the step time to get a speed, hence the
                // zero test above. Upward speed is negated so the rider is pressed down: a move of
                // (0.1, 0.05) in 0.05 seconds gives a velocity of (2, -1).
                const float h = otherCharacter->m_stepTime;
                const float vx = otherCharacter->m_move.x / h;
                const float vy = otherCharacter->m_move.y / h;
                m_pPhysicsBody->SetLinearVelocity(b2Vec2(vx, vy <= 0.0f ? vy : -vy));
            }
        } else if (n.y < -0.5f) {
            m_touchingFlags |= kTouching_Up;
            m_touchedCategoriesUp |= sided(otherCharacter && otherCharacter->m_move.y < 0.0f);
        }
        // Tested apart from y, so a slanted normal such as (0.6, 0.8) sets both Down and Left.
        if (n.x > 0.5f) {
            m_touchingFlags |= kTouching_Left;
            m_touchedCategoriesLeft |= sided(otherCharacter && otherCharacter->m_move.x > 0.0f);
        } else if (n.x < -0.5f) {
            m_touchingFlags |= kTouching_Right;
            m_touchedCategoriesRight |= sided(otherCharacter && otherCharacter->m_move.x < 0.0f);
        }
        // This mask takes the whole category, so it can hold the character bit when no side mask
        // does.
        m_touchedCategories |= category;
    }
    // The listener also hears contacts of fixtures other than the primary one, which the block
    // above skips.
    if (m_pContactListener) m_pContactListener->OnContactBegin(MakeInfo(other, otherFixture, ownFixture, n, flag));
}

// Without a listener the answer is true, matching the default of the listener interface.
bool qzPhysicsComponent::AllowPassThrough(const qzVec3& normal, b2Fixture* otherFixture, qzPhysicsComponent* other,
                                          b2Fixture* ownFixture) {
    if (!m_pContactListener) return true;
    return m_pContactListener->AllowPassThrough(MakeInfo(other, otherFixture, ownFixture, normal, 0));
}

// Touching flags are not cleared when a contact ends; they stay until ResetTouching. The event
// carries a default normal and flag 0.
void qzPhysicsComponent::ForwardEndContact(qzPhysicsComponent* other, b2Fixture* ownFixture, b2Fixture* otherFixture) {
    if (m_pContactListener) m_pContactListener->OnContactEnd(MakeInfo(other, otherFixture, ownFixture, qzVec3(), 0));
}
