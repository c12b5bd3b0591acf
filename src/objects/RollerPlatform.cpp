#include "objects/RollerPlatform.h"

#include <cmath>

#include "hud/TiledSpriteBox.h"
#include "stage/tqEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kRectScale = 0.05f;  // node pixels to half extents in units
constexpr float kSpriteDepth = 3.0f;
constexpr float kRisingSlack = 0.001f;  // an overlapping character moving up by more than this is left alone
}  // namespace

RollerPlatform::RollerPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size)
    : LevelObject("RollerPlatform", env, spawnPoint, position),
      m_feetPos(position),
      m_halfExtents(std::fabs(size.x) * kRectScale, std::fabs(size.y) * kRectScale, 0.0f) {
    SetCullModeFromSpawn();
    m_body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, m_feetPos, m_halfExtents, this, 0.0f, 0, false);
    m_body->m_carrier = 1;
    m_body->m_behaviourFlags = kCharacterFlags;
    m_body->m_pContactListener = this;
    m_body->m_carryFilter = &RollerPlatform::CarryCallback;
    AttachPhysics(m_body);

    m_box = new TiledSpriteBox();
    m_box->m_bankPath = kBank;
    m_box->m_centre = "bottom";
    m_box->m_upperLeft = "cornerUL";
    m_box->m_upperRight = "cornerUR";
    m_box->m_lowerLeft = "bottomLL";
    m_box->m_lowerRight = "bottomLR";
    m_box->m_top = "top";
    m_box->m_bottom = "bottom";
    m_box->m_bar = nullptr;
    m_box->ResetRenderPass();
    const auto tiles = [](float half) { return static_cast<uint32_t>(2.0f * half / TiledSpriteBox::kTileSize); };
    m_box->Build(tiles(m_halfExtents.x), tiles(m_halfExtents.y));
    AddComponent(m_box, true);
    m_box->SetListener(&m_transform);
    m_box->SetPosition(-m_halfExtents.x, m_halfExtents.y, kSpriteDepth);

    // A push speed of 0 reads as no key.
    const float push = spawnPoint && spawnPoint->GetProperty("PUSH_SPEED") ? spawnPoint->GetPropertyFloat("PUSH_SPEED") : 0.0f;
    m_pushVel = qzVec3(0.0f, push != 0.0f ? push : kDefaultPushSpeed, 0.0f);
    m_stepMove = m_pushVel * m_frameDt;

    m_body->SetMass(kMass);
    if (m_body->GetCategoryBits() != kCategory || m_body->GetMaskBits() != 0) m_body->SetFilter(kCategory, 0);
}

void RollerPlatform::Update(float dt) {
    m_stepMove = m_pushVel * (dt * m_timeScale);
    LevelObject::Update(dt);
}

void RollerPlatform::OnContactBegin(const qzContactInfo& info) {
    qzPhysicsComponent* other = info.m_pOther;
    if (!other || qzPhysicsCharacter::IsInstance(other)) return;
    const qzVec3 v = other->GetLinearVelocity();
    other->SetVelocity(qzVec3(v.x, m_pushVel.y * kBodyPushScale, 0.0f));
}

bool RollerPlatform::CarryCallback(qzPhysicsCharacter* self, qzPhysicsComponent* other, const qzVec3&, const qzVec3&) {
    auto* roller = static_cast<RollerPlatform*>(self->m_pOwnerEntity);
    qzPhysicsCharacter* rider = other ? other->AsCharacter() : nullptr;
    return roller && rider && roller->Carry(rider);
}

// Called in the controller's carry pass, after every character has taken its own move for the step and before
// any has made it.
bool RollerPlatform::Carry(qzPhysicsCharacter* rider) {
    const float y = m_body->GetPosition().y;
    const float top = y + m_halfExtents.y;
    const float bottom = y - m_halfExtents.y;
    const float riderBottom = rider->m_trackedPosition.y - rider->GetHalfExtents().y;
    if (bottom > riderBottom) return false;

    // A character inside the box is pushed out upwards; one resting on the top only touches it.
    const bool inside = riderBottom < top;
    const float m = rider->m_move.y;
    if (m > (inside ? kRisingSlack : 0.0f)) return false;

    // Snap: a character falling onto the top this step lands on it.
    rider->m_move.y = 0.0f;
    const bool snaps = top <= riderBottom - m && !(rider->m_behaviourFlags & kPhysicsFlag_CarriedFromSide);
    if (snaps) rider->m_move.y = (top - riderBottom) - kRestDepth;
    else if (inside) rider->m_push.y = std::fmax(rider->m_push.y, top - riderBottom);

    // The push out is upwards whatever side was touched: the top is the ground the character stands on.
    b2Fixture* own = m_body->m_primaryShape.Get();
    rider->UpdateContactSides(qzVec3(0.0f, 1.0f, 0.0f), m_body, own, rider->m_primaryShape.Get(), 1);

    rider->m_move += m_stepMove;
    return true;
}
