/*
 * Builds ready-made physics components and solves simple throwing problems. Each builder allocates
 * a component, creates its body from a shared definition, adds one box and links the owner, then
 * returns the raw pointer to the caller. Character builders go through CreateCharacter, and the
 * animation variants first turn a bank rectangle into world-sized half extents. Most boxes start
 * with category and mask 0, so the caller sets the filter afterwards. The launch solvers are pure
 * arithmetic and touch no body.
 */
#include "qzPhysicsUtils.h"

#include <cmath>

#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEntity.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

bool qzPhysicsUtils::s_positiveRotatedOffset = false;

namespace {
constexpr float kBankUnit = 0.1f;  // bank pixels to world units
constexpr float kPlacementGap = 0.001f;

// The type follows Box2D's numbering: 0 static, 1 kinematic, 2 dynamic. The body starts awake,
// active and allowed to sleep.
qzBodyDef FixedRotationDef(uint32_t type, const qzVec3& position, float gravityScale) {
    qzBodyDef def;
    def.type = type;
    def.position = position;
    def.fixedRotation = 1;
    def.allowSleep = 1;
    def.awake = 1;
    def.active = 1;
    def.gravityScale = gravityScale;
    return def;
}

// With no owner the body stays where its definition put it; with one, entity and body move
// together so they do not start apart.
void PlaceOwner(qzPhysicsComponent* component, qzEntity* owner, const qzVec3& position) {
    component->m_pOwnerEntity = owner;
    if (!owner) return;
    owner->SetPosition(position);
    component->SetPosition(position);
}
}  // namespace

// With an owner, position is the bottom of the box and the centre is raised by the half height;
// without one, position stays the centre. The mask starts at 0 even though the category is given.
qzPhysicsComponent* qzPhysicsUtils::CreateBox(qzPhysicsWorld* world, const qzVec3& halfExtents,
                                              const qzVec3& position, qzEntity* owner, float gravityScale,
                                              uint32_t categoryBits, bool isStatic) {
    QZ_ASSERT_TEXT(world, "pPhysicsWorld");
    qzPhysicsComponent* component = new qzPhysicsComponent(world);
    component->CreateBody(FixedRotationDef(isStatic ? 0 : 2, position, gravityScale));
    component->AddBox(halfExtents, 0, nullptr, 1.0f, 1.0f, categoryBits, 0);
    PlaceOwner(component, owner, position + qzVec3(0.0f, halfExtents.y, 0.0f));
    return component;
}

// Position comes before halfExtents here, the reverse of CreateBox, and both are qzVec3, so a
// swapped call still compiles. The body is dynamic because Box2D makes no contacts between two
// bodies that are both non-dynamic; gravity scale 0 keeps it from falling.
qzPhysicsComponent* qzPhysicsUtils::CreateSensorBox(qzPhysicsWorld* world, const qzVec3& position,
                                                    const qzVec3& halfExtents, qzEntity* owner) {
    QZ_ASSERT_TEXT(world, "pPhysicsWorld");
    qzPhysicsComponent* component = new qzPhysicsComponent(world);
    component->CreateBody(FixedRotationDef(2, position, 0.0f));
    component->AddBox(halfExtents, 1, nullptr, 0.0f, 0.0f, 0, 0);
    component->m_behaviourFlags |= kPhysicsFlag_Trigger;
    component->m_pOwnerEntity = owner;
    return component;
}

qzPhysicsComponent* qzPhysicsUtils::CreateBulletBox(qzPhysicsWorld* world, const qzVec3& position,
                                                    const qzVec3& halfExtents, qzEntity* owner) {
    QZ_ASSERT_TEXT(world, "pPhysicsWorld");
    qzPhysicsComponent* component = new qzPhysicsComponent(world);
    qzBodyDef def = FixedRotationDef(2, position, 0.0f);
    // The bullet flag makes Box2D sweep this body against other dynamic bodies too, so a fast one
    // does not tunnel through them.
    def.bullet = 1;
    component->CreateBody(def);
    component->AddBox(halfExtents, 0, nullptr, 0.0f, 0.1f, 0, 0);
    component->m_pOwnerEntity = owner;
    return component;
}

qzPhysicsComponent* qzPhysicsUtils::CreateDynamicBox(qzPhysicsWorld* world, const qzVec3& halfExtents,
                                                     const qzVec3& position, qzEntity* owner) {
    QZ_ASSERT_TEXT(world, "pPhysicsWorld");
    qzPhysicsComponent* component = new qzPhysicsComponent(world);
    qzBodyDef def = FixedRotationDef(2, position, 1.0f);
    // Unlike the other builders, this one lets the box tumble.
    def.fixedRotation = 0;
    component->CreateBody(def);
    component->AddBox(halfExtents, 0, nullptr, 0.0f, 0.1f, 0, 0);
    component->m_pOwnerEntity = owner;
    return component;
}

// Treats position as the foot point: y 2 with half height 0.9 puts the centre at 2.901, the last
// 0.001 keeping the box just off the floor. The raise needs an owner or placeNow; otherwise the
// body stays centred on position.
qzPhysicsCharacter* qzPhysicsUtils::CreateCharacter(qzPhysicsWorld* world, const qzVec3& position,
                                                    const qzVec3& halfExtents, qzEntity* owner, float gravityScale,
                                                    uint32_t priority, bool placeNow) {
    QZ_ASSERT_TEXT(world, "pPhysicsWorld");
    qzPhysicsCharacter* character = new qzPhysicsCharacter(world, priority);
    character->CreateBody(FixedRotationDef(1, position, gravityScale));
    character->AddBox(halfExtents, 0, nullptr, 0.3f, 1.0f, 0, 0);
    const qzVec3 raised = position + qzVec3(0.0f, halfExtents.y + kPlacementGap, 0.0f);
    if (owner) PlaceOwner(character, owner, raised);
    else if (placeNow) character->SetPosition(raised);
    character->m_pOwnerEntity = owner;
    // Box2D applies no gravity to a kinematic body, so the character carries its own: a scale of 1
    // gives -32 on y.
    character->m_gravity = qzVec3(0.0f, gravityScale * kGravity, 0.0f);
    return character;
}

qzPhysicsCharacter* qzPhysicsUtils::CreateFromAnimRect(const qzAnimRectBox& rect, float animAngle,
                                                       qzVec3* animOffset, qzEntity* owner, const qzVec3& position,
                                                       qzPhysicsWorld* world, qzVec3* outHalfExtents,
                                                       float gravityScale, uint32_t priority) {
    float hx = rect.m_extentX * kBankUnit;
    float hy = rect.m_extentY * kBankUnit;
    float ox = rect.m_offsetX * kBankUnit;
    float oy = rect.m_offsetY * kBankUnit;
    if (owner) {
        const qzVec3& scale = owner->m_transform.m_scale;
        hx *= scale.x;
        hy *= scale.x;
        ox *= scale.x;
        oy *= scale.y;
    }
    // A mirrored owner has a negative scale, and a box cannot have negative extents. The offsets
    // keep their sign, so they mirror with the owner.
    hx = std::fabs(hx);
    hy = std::fabs(hy);
    if (animAngle != 0.0f) {
        const float c = std::cos(animAngle);
        const float s = std::sin(animAngle);
        const float rx = std::fabs(hx * c - hy * s);
        const float ry = std::fabs(hx * s + hy * c);
        hx = rx;
        hy = ry;
        // Plain rotation of the offset about the origin: (1, 0) turned by 90 degrees becomes (0,
        // 1). The static switch matters only in this branch, so an unrotated rectangle keeps its
        // signs regardless.
        const float rox = ox * c - oy * s;
        const float roy = ox * s + oy * c;
        ox = s_positiveRotatedOffset ? std::fabs(rox) : rox;
        oy = s_positiveRotatedOffset ? std::fabs(roy) : roy;
    }
    const qzVec3 halfExtents(hx, hy, 0.5f);
    if (outHalfExtents) *outHalfExtents = qzVec3(hx, hy, 0.5f);
    // placeNow is true, so the box is raised onto position even without an owner.
    qzPhysicsCharacter* character =
        CreateCharacter(world, position, halfExtents, owner, gravityScale, priority, true);
    if (animOffset) *animOffset -= qzVec3(ox, oy, 0.0f);
    return character;
}

qzPhysicsCharacter* qzPhysicsUtils::CreateFromAnimRect(qzAnimComponent* anim, qzEntity* owner, const char* rectName,
                                                       const qzVec3& position, qzPhysicsWorld* world,
                                                       qzVec3* outHalfExtents, float gravityScale, uint32_t priority) {
    const qzAnbProperty* property = anim->FindPropertyByName(rectName);
    QZ_ASSERT_TEXT(property && property->GetType() == qzAnbBank::kProperty_Rect,
                   "pProperty && pProperty->m_type == qzSceneFormat::kNodePropertyRect");
    qzAnimRectBox rect;
    // The property keeps its first extent in m_value, beside m_height for the second.
    rect.m_offsetX = property->m_x;
    rect.m_offsetY = property->m_y;
    rect.m_extentX = property->m_value;
    rect.m_extentY = property->m_height;
    return CreateFromAnimRect(rect, anim->m_rotation, &anim->m_localOffset, owner, position, world, outHalfExtents,
                              gravityScale, priority);
}

// Picks a vertical speed, then the time at which the arc crosses to.y, and divides the horizontal
// distance by it. With g -32, a target 1 higher and extra 4, vy is 8 + 2 = 10 and r is 6, giving
// times 0.125 on the way up and 0.5 on the way down. With extra 0 both are 0.25, the top of the
// arc.
qzVec3 qzPhysicsUtils::ComputeLaunchVelocity(const qzVec3& from, const qzVec3& to, float g, float extra,
                                             bool preferLater) {
    float vy = extra;
    const float dy = to.y - from.y;
    if (dy > 0.0f) vy = std::sqrt(-2.0f * g * dy) + extra * 0.5f;
    const float r = std::sqrt(std::fabs(vy * vy - 2.0f * g * (from.y - to.y)));
    const float t1 = (r - vy) / g;
    const float t2 = (-vy - r) / g;
    float t;
    if (t1 > 0.0f && t2 > 0.0f) t = preferLater ? std::fmax(t1, t2) : std::fmin(t1, t2);
    else if (t1 > 0.0f) t = t1;
    else if (t2 > 0.0f) t = t2;
    else return qzVec3(0.0f, extra, 0.0f);
    return qzVec3((to.x - from.x) / t, vy, 0.0f);
}

// Speed from v squared = 2ad, so a body slowed by a constant a comes to rest at the target's x: a
// of 8 over a distance of 4 needs 8. The sign of a is ignored, and equal x gives zero speed.
qzVec3 qzPhysicsUtils::ComputeLaunchToTarget(const qzVec3& from, const qzVec3& to, float a) {
    const float speed = std::sqrt(2.0f * std::fabs(a) * std::fabs(to.x - from.x));
    return qzVec3(to.x > from.x ? speed : -speed, 0.0f, 0.0f);
}

// Displacement after t, not a position: a y speed of 8 under -32 for 0.25 gives 2 - 1 = 1.
qzVec3 qzPhysicsUtils::BallisticOffset(const qzVec3& v, const qzVec3& a, float t) {
    return qzVec3(v.x * t + a.x * t * t / 2.0f, v.y * t + a.y * t * t / 2.0f, v.z * t + a.z * t * t / 2.0f);
}
