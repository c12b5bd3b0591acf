/*
 * Pins an owner's body to the hook of a fishing line. Attach or a contact stores the hook's body
 * together with a reference to the line, and Update then follows that body until its shape loses
 * the hook category. The reference guards the plain body pointer, so the two must be set and
 * cleared together.
 */
#include "objects/HookComponent.h"

#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzFixtureFilter.h"

namespace {
bool IsLine(const qzPhysicsComponent* body) {
    const qzEntity* owner = body ? body->m_pOwnerEntity : nullptr;
    return owner && owner->m_objectType == OBJECTTYPE_FISHING_LINE;
}
}  // namespace

HookComponent::HookComponent(qzPhysicsComponent* ownerPhysics) : m_ownerPhysics(ownerPhysics) {
    if (m_ownerPhysics && !(m_ownerPhysics->GetMaskBits() & kHookCategory)) m_ownerPhysics->AddMaskBits(kHookCategory);
}

HookComponent::~HookComponent() { qzEntityRef::Set(&m_line, nullptr); }

void HookComponent::Attach(qzPhysicsComponent* hookBody, qzComponent*, float direction) {
    if (!IsLine(hookBody)) return;
    m_hookPhysics = hookBody;
    qzEntityRef::Set(&m_line, hookBody->m_pOwnerEntity);
    m_faceLeft = direction < 0.0f ? 1 : 0;
}

void HookComponent::Release() {
    m_hookPhysics = nullptr;
    qzEntityRef::Set(&m_line, nullptr);
}

void HookComponent::OnContactBegin(const qzContactInfo& info) {
    if (!info.m_pOther || !info.m_pOtherFixture) return;
    // Both tests are needed: the body must belong to a line, and the touching shape must itself be
    // a hook.
    if (!(qzFixtureGetFilter(info.m_pOtherFixture).m_categoryBits & kHookCategory) || !IsLine(info.m_pOther)) return;
    m_hookPhysics = info.m_pOther;
    qzEntity* line = info.m_pOther->m_pOwnerEntity;
    qzEntityRef::Set(&m_line, line);
    m_faceLeft = line->IsFacingLeft() ? 1 : 0;
}

void HookComponent::Update(float) {
    if (!m_line.Get() || !m_hookPhysics) {
        // A line destroyed while it held the owner lets go of it as well.
        if (!m_line.Get()) m_hookPhysics = nullptr;
        return;
    }
    QZ_ASSERT(m_hookPhysics->m_primaryShape.IsValid());
    const qzVec3 hook = m_hookPhysics->GetPosition();
    const bool held = qzFixtureGetFilter(m_hookPhysics->m_primaryShape.Get()).m_categoryBits & kHookCategory;
    if (m_ownerPhysics) {
        if (held && m_noCollideWhileHooked) m_ownerPhysics->SetFilter(0, 0);
        // Cleared on each update so that speed gathered in between does not pull the owner off the
        // hook.
        m_ownerPhysics->SetVelocity(qzVec3());
        m_ownerPhysics->SetPosition(qzVec3(hook.x, hook.y, 0.0f));
    }
    // Released after the move, so the owner starts free from the hook's last position.
    if (!held) Release();
}
