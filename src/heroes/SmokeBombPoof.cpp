/*
 * Drifts a harmless cloud sideways while it steps through an intro, a looping idle and an outro,
 * after which the entity is flagged dead. Each update moves the transform first and copies the
 * result into the box centre, so the cover test at the end of the same update uses the cloud's new
 * place. Cover is not switched on and off: it is refreshed on each update in which the player's
 * box overlaps the cloud.
 */
#include "heroes/SmokeBombPoof.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "heroes/PlagueOstrel.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderPass.h"

namespace {
constexpr float kPoofDepth = 3.2f;
constexpr int32_t kPoofCoveredType = 1;
}  // namespace

SmokeBombPoof::SmokeBombPoof(tqEnv* env, const qzVec3& position, const qzVec3& direction)
    : LevelObject("SmokeBombPoof", env, nullptr, position), m_boxCentre(position) {
    m_cullMode = 2;
    if (direction.x < 0.0f) FaceLeft();
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kPoofDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->Play("intro", 1, 1.0f, true);
    AddComponent(m_pAnim, true);
    m_transform.m_position = position;
}

// Boxes that only touch do not count, and z is ignored. A hero 0.5 wide to each side is covered
// while his centre is less than 3.7 from the cloud's in x.
bool SmokeBombPoof::Covers(const qzVec3& centre, const qzVec3& half) const {
    return std::fabs(centre.x - m_boxCentre.x) < half.x + kHalfSize &&
           std::fabs(centre.y - m_boxCentre.y) < half.y + kHalfSize;
}

void SmokeBombPoof::Update(float dt) {
    m_transform.m_position.x += (IsFacingLeft() ? -kDriftSpeed : kDriftSpeed) * dt;
    m_boxCentre = GetPosition();
    LevelObject::Update(dt);
    m_age += dt;
    if (!m_soundPlayed && m_age >= kSoundAge) {
        m_soundPlayed = 1;
        PlayCombatSound(nullptr, kSoundFade);
    }
    if (m_age >= kLifetime) {
        // The sequence test makes the end two steps: the first update past the lifetime starts the
        // outro, and later ones wait for it to finish instead of starting it again.
        if (m_pAnim->IsSequence("outro")) {
            if (!m_pAnim->IsPlaying()) m_flags |= kEntityFlag_Dead;
        } else {
            m_pAnim->Play("outro", 1, 1.0f, true);
        }
    } else if (m_pAnim->IsSequence("intro") && !m_pAnim->IsPlaying()) {
        m_pAnim->Play("idle", -1, 1.0f, true);
    }
    // Only the first player is looked at: a second player in the cloud stays seen.
    Player* first = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    // The type test must come first, because the cast below is unchecked.
    if (first && first->m_playerType == kPoofCoveredType && first->GetBody() &&
        Covers(first->GetPosition(), first->GetBody()->GetHalfExtents())) {
        static_cast<PlagueOstrel*>(first)->RefreshSmokeCover();
    }
}
