/*
 * Runs a loose skull that blows can send flying: OnDamaged turns a hit into a launch, and Update
 * then bounces it off walls, floor and ceiling until it shatters, settles or sinks. A negative
 * m_bounceCount means it simply comes to rest on landing, while a blow sets it to 0 or 1 and so
 * starts the counting. m_lastVelocity keeps the speed from the end of the previous update, because
 * contact may already have changed the body's own by the time a bounce is worked out.
 */
#include "enemies/SkullObject.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/DeathDrop.h"
#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "objects/SilhouetteComponent.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "stage/tqEnv.h"

namespace {

// Rows are indexed by m_kind, so their order must follow the kind constants. In each row
// animOffset.y is minus halfExtents.y, which puts the sprite's origin at the foot of the body.
struct SkullSkullSetUp {
    const char* bank;
    const char* sequence;
    bool ownPalette;  // false: the bank's default palette
    qzVec3 halfExtents;
    qzVec3 animOffset;
};

// By kind; the unbreakable skull's palette is fixed, the plain and heavy ones take what they are given.
const SkullSkullSetUp kSkullSetUps[] = {
    {"enemies/skeleton.anb", "head", true, {0.5f, 0.5f, 1.0f}, {0.0f, -0.5f, 0.7f}},
    {"enemies/skeletonHeavy.anb", "head", true, {0.6f, 1.1f, 1.0f}, {0.0f, -1.1f, 0.7f}},
    {"enemies/skeleton.anb", "head", true, {0.5f, 0.5f, 1.0f}, {0.0f, -0.5f, 0.7f}},
    {"NPCs/percy.anb", "paper", false, {0.5f, 0.5f, 1.0f}, {0.0f, -0.5f, 3.0f}},
    {"enemies/superSkeletonPit.anb", "head", false, {0.6f, 1.1f, 1.0f}, {0.0f, -1.1f, 3.0f}},
};

constexpr uint32_t kSkullPriority = 5;
constexpr float kSkullBodyMass = 10000.0f;
constexpr uint32_t kSkullCollisionMask = 0x82E7;
constexpr float kSkullGravity = -64.0f;
constexpr uint32_t kSkullUnbreakableAttackFlag = 0x20000;
const HitDesc kSkullSkullHit{1.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.0f, 0.5f, 0, nullptr, 0.0f};

constexpr int32_t kSkullKindDownThrust = 4;
constexpr int32_t kSkullKindBlast = 20;
constexpr int32_t kSkullKindLong = 34;
constexpr uint32_t kSkullThrowResponse = 0x101;
constexpr uint32_t kSkullDownThrustResponse = 0x21;
constexpr uint32_t kSkullThrowFlag = 0x4000000;
bool SkullIsThrowKind(int32_t kind) { return kind == 5 || kind == 19 || kind == kSkullKindBlast || kind == 26 || kind == kSkullKindLong; }

// The pit head's treasure, handed on as the drop takes it.
constexpr int32_t kSkullPitDropCount = 3;
constexpr float kSkullPitDropLower = 2.0f;
constexpr float kSkullPitDropDelay = 1.8f;
constexpr float kSkullPitFallSpeed = -1.5f;

// A kind outside the known range becomes 0, which keeps the index into kSkullSetUps valid.
int32_t SkullKindOf(int32_t kind) { return kind >= SkullObject::kKindPlain && kind <= SkullObject::kKindPitHead ? kind : 0; }

}  // namespace

SkullObject::SkullObject(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t facingLeft,
                         int32_t palette, int32_t kind)
    : LevelObject("SkullObject", env, spawnPoint, position),
      m_combatCore(this),
      m_facingLeft(facingLeft),
      m_palette(palette),
      m_kind(SkullKindOf(kind)) {
    // A placed skull takes its palette from the node constant, whatever was passed in; a missing
    // or different TYPE leaves the kind as given.
    if (spawnPoint) {
        m_palette = kNodePalette;
        if (const char* type = spawnPoint->GetProperty("TYPE")) {
            if (std::strcmp(type, "HEAVY") == 0) m_kind = kKindHeavy;
            else if (std::strcmp(type, "UNBREAKABLE") == 0) m_kind = kKindUnbreakable;
        }
    }
    // Comes after the node's choices because the kind may have been set there.
    if (m_kind == kKindUnbreakable) m_palette = kUnbreakablePalette;
    const SkullSkullSetUp& setUp = kSkullSetUps[m_kind];

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(setUp.bank);
    if (setUp.ownPalette) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
        }
    }
    m_pAnim->Play(setUp.sequence, -1, 1.0f);
    m_pAnim->StoreOffset(setUp.animOffset);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, setUp.halfExtents, this, 1.0f, kSkullPriority,
                                              false);
    m_pBody->m_pushing = 1;
    m_pBody->SetMass(kSkullBodyMass);
    m_pBody->SetFilter(0, kSkullCollisionMask);
    m_pBody->SetAcceleration(qzVec3(0.0f, kSkullGravity, 0.0f));
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_pSilhouette = new SilhouetteComponent();
    m_pSilhouette->m_pEntity = this;
    m_pSilhouette->m_pAnim = m_pAnim;
    AddComponent(m_pSilhouette, true);

    m_combatCore.m_pHitSource = this;
    m_combatCore.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combatCore.SetDefenseMask(2);
    HitDesc hit = kSkullSkullHit;
    if (m_kind == kKindUnbreakable) hit.flags |= kSkullUnbreakableAttackFlag;
    m_combatCore.SetAttack(hit);
    AddComponent(&m_combatCore, false);
    AddComponent(&m_sound, false);

    // A pit head flies up against its facing, about 7 units high at 30 under a gravity of -64.
    // Other skulls made without a spawn point hop about 2.5 units along their facing, and placed
    // ones start at rest.
    const float away = facingLeft ? -1.0f : 1.0f;
    if (m_kind == kKindPitHead) {
        m_pBody->m_velocity = qzVec3(-8.0f * away, 30.0f, 0.0f);
    } else if (!spawnPoint) {
        m_pBody->m_velocity = qzVec3(2.0f * away, 18.0f, 0.0f);
    }
    if (facingLeft) m_transform.m_scale.x = -m_transform.m_scale.x;
    m_objectType = kObjectType;
}

// These two are members, so they leave the component list before they are destroyed.
SkullObject::~SkullObject() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combatCore);
}

// Only the listed throwing kinds, hits with the throw flag and the down thrust get a response;
// other blows pass without effect.
uint32_t SkullObject::GetHitResponse(const HitInfo& hit) {
    if (SkullIsThrowKind(hit.desc.attackKind) || (hit.desc.flags & kSkullThrowFlag) != 0) return kSkullThrowResponse;
    if (hit.desc.attackKind == kSkullKindDownThrust) return kSkullDownThrustResponse;
    return 0;
}

// speedX is given along the blow and mirrored for one going left, so 12 becomes -12. The stored
// velocity is updated as well, or a bounce right after the launch would use the old speed.
void SkullObject::Launch(float speedX, float speedY, const HitInfo& hit) {
    if (hit.desc.direction.x < 0.0f) speedX = -speedX;
    m_pBody->m_velocity = qzVec3(speedX, speedY, 0.0f);
    m_lastVelocity = m_pBody->m_velocity;
}

void SkullObject::OnDamaged(HitInfo& hit) {
    if (m_kind == kKindPitHead || IsDead()) return;
    const int32_t kind = hit.desc.attackKind;
    if (kind == kSkullKindBlast) {
        // Thrown, but it stays as harmless as it was.
        if (m_kind == kKindHeavy) {
            PlayCombatSound(&m_sound, kSoundBounce);
            Launch(8.0f, 20.0f, hit);
        } else {
            // Keeps an upward speed already greater than 24.
            Launch(14.0f, std::max(24.0f, m_pBody->m_velocity.y), hit);
        }
        m_bounceCount = 0;
        return;
    }
    // Works only on a skull lying on the ground. A plain one breaks; the others hop straight up
    // with the count at 1, so that the next landing stops them.
    if (kind == kSkullKindDownThrust) {
        if (!m_pBody->IsGrounded()) return;
        if (m_kind == kKindPlain) {
            Shatter();
            return;
        }
        m_pBody->m_velocity = qzVec3(0.0f, 12.0f, 0.0f);
        m_lastVelocity = m_pBody->m_velocity;
        m_bounceCount = 1;
        return;
    }
    // An ordinary throw arms the skull against enemies, with the hit credited to the player who
    // struck it, if there is one. Landing disarms it again.
    m_combatCore.SetAttackMask(kEnemyMask);
    PlayCombatSound(&m_sound, kSoundBounce);
    if (m_kind == kKindHeavy) Launch(8.0f, 20.0f, hit);
    else if (kind == kSkullKindLong) Launch(19.0f, 16.0f, hit);
    else Launch(12.0f, 18.0f, hit);
    if (hit.playerIndex >= 0) m_combatCore.SetAttackPlayerIndex(hit.playerIndex);
    m_bounceCount = 0;
}

// A skull that has done damage bounces back off its victim with at least 14 upwards; the heavy one
// and the pit head keep their course.
void SkullObject::OnAttackLanded(CombatCore*, uint32_t flags) {
    if ((flags & kHitDamage) == 0 || m_kind == kKindHeavy || m_kind == kKindPitHead) return;
    m_pBody->m_velocity.x = -m_pBody->m_velocity.x;
    m_pBody->m_velocity.y = std::max(m_pBody->m_velocity.y, 14.0f);
}

void SkullObject::Shatter() {
    PlayCombatSound(&m_sound, kSoundShatter);
    Debris::SpawnSkullPieces(m_env, GetPosition(), m_palette, false);
    m_flags |= kEntityFlag_Dead;
}

// The count goes along with the entries, since either alone would not describe the running
// timeouts.
void SkullObject::CopyDamageTimeouts(const CombatCore& from) {
    std::copy(std::begin(from.m_rDamageTimeouts), std::end(from.m_rDamageTimeouts),
              std::begin(m_combatCore.m_rDamageTimeouts));
    m_combatCore.m_damageTimeoutCount = from.m_damageTimeoutCount;
}

void SkullObject::Sink() {
    if (m_kind == kKindHeavy) {
        for (float dy : {-0.5f, 0.5f}) {
            if (AnimEffect* puff = AnimEffect::AnimEffectOfKind(m_env, GetPosition() + qzVec3(0.0f, dy, 0.0f), 0)) {
                qzEntity::AddChild(m_env->GetRootEntity(), puff);
            }
        }
    }
    m_flags |= kEntityFlag_Dead;
}

void SkullObject::Update(float dt) {
    qzEntity::Update(dt);
    if (IsDead()) return;
    qzVec3& v = m_pBody->m_velocity;

    // Once it falls faster than 1.5 the pit head loses both speed and gravity and hangs there.
    // m_hasDropped keeps this, and the drop, from happening twice.
    if (m_kind == kKindPitHead) {
        if (!m_hasDropped && v.y < kSkullPitFallSpeed) {
            // It hangs where it starts to fall and spills the treasure it carried out of the pit.
            m_pDrop = new DeathDrop(kSkullPitDropCount, m_env, GetPosition() - qzVec3(0.0f, kSkullPitDropLower, 0.0f),
                                    kSkullPitDropDelay, m_dropValue, qzVec3(0.0f, 3.0f, 0.0f), 2.5f, 2.5f, 0.0f, -1, 25.0f,
                                    0.3f);
            AddComponent(m_pDrop, true);
            m_hasDropped = true;
            v = qzVec3();
            m_pBody->SetAcceleration(qzVec3());
        }
        if (m_localTime > kPitHeadLife) {
            m_flags |= kEntityFlag_Dead;
            return;
        }
    }

    if ((m_pBody->m_touchingFlags & (kTouching_Left | kTouching_Right)) != 0) {
        // A heavy skull just turns round, without counting the bounce. Others count it, break once
        // past kMaxWallBounces, and until then are lifted to at least 14.
        v.x = -v.x;
        if (m_kind != kKindHeavy) {
            if (++m_bounceCount > kMaxWallBounces) {
                Shatter();
                return;
            }
            PlayCombatSound(&m_sound, kSoundBounce);
            v.y = std::max(v.y, 14.0f);
        }
    }

    if (m_pBody->IsGrounded() && v.y <= 0.0f) {
        // A skull still on a negative count settles here and can no longer hurt.
        if (m_bounceCount < 0) {
            m_combatCore.SetAttackMask(0);
            v = qzVec3();
        } else if (m_kind == kKindPlain) {
            Shatter();
            return;
        } else {
            v.x *= 0.5f;
            v.y = -0.5f * m_lastVelocity.y;
            // With a count of 0 or 1 the rebound just worked out is dropped and the skull stops
            // dead, disarmed. From 2 on, which wall bounces can bring about, it keeps half its
            // speed: a stored -16 gives 8 upwards.
            if (m_bounceCount <= 1) {
                ++m_bounceCount;
                v = qzVec3();
                m_combatCore.SetAttackMask(0);
            }
        }
    } else if ((m_pBody->m_touchingFlags & kTouching_Up) != 0 && v.y >= 0.0f) {
        // Reflects the speed from before the contact: rising at 10 turns into falling at 10.
        v.y = -m_lastVelocity.y;
    }

    const bool inDeadly = (m_pBody->m_touchedCategories & kDeadlyCategory) != 0;
    const float y = m_pBody->GetPosition().y;
    // The mark is the height at which the skull first touched the deadly category, with 0 standing
    // for no mark. Once contact ends, being above the mark clears it, while being more than half
    // the skull's height below it sinks the skull: a heavy one marked at 10 goes below 8.9.
    if (inDeadly) {
        if (m_sinkMarkY == 0.0f) m_sinkMarkY = y;
    } else if (m_sinkMarkY != 0.0f) {
        if (y > m_sinkMarkY) {
            m_sinkMarkY = 0.0f;
        } else if (m_sinkMarkY - y > kSkullSetUps[m_kind].halfExtents.y) {
            Sink();
            return;
        }
    }

    // Stored last, after the bounces above, so the next update knows the speed the skull had going
    // into a contact.
    m_lastVelocity = v;
    // The hit pushes its victim the way the skull is travelling; a skull with no sideways speed
    // counts as moving right.
    m_combatCore.GetAttackHitInfo().desc.direction = qzVec3(v.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
}
