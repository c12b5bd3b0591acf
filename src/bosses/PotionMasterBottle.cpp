/*
 * Builds a spinning bottle on a physics body that is pulled down at a constant rate, and decides
 * when it bursts and how blows redirect it. GetHitResponse sorts a blow by attack kind, while
 * OnBlocked changes velocity, attack settings and fuse, and leaves m_struck for the next Update to
 * read. Update watches the body's touch flags and the fuse, and Burst spawns the explosion and
 * kills the bottle. The constructor sets no velocity, so the caller must do so before the throw
 * has an arc.
 */
#include "bosses/PotionMasterBottle.h"

#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "combat/SplitBit.h"
#include "media/PaletteManager.h"
#include "player/PlayerSave.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

namespace potion_bottle {
const qzVec3 kBottleHalf(0.4f, 0.4f, 1.0f);
constexpr float kDepth = 0.75f;
constexpr float kMass = 10000.0f;
constexpr uint32_t kPriority = 5, kMask = 0x82C7;
constexpr uint16_t kPlainPalette = 55, kSpecialPalette = 9;
// Its own touch deals nothing; the burst's explosion does.
const HitDesc kBottleHit = HitRow(0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0.0f, 1.0f, kAttackContactOnly);
constexpr int32_t kKindBat = 5, kKindKick = 26, kKindCheat = 27, kKindProbe = 28, kKindPop = 32;
constexpr uint32_t kResponseBat = 0x102, kResponseCheat = 1, kResponsePop = 2;
constexpr uint32_t kBattedFlag = 0x80000;
// Against the pull of -64, a rise of 36 peaks after 36 * 36 / 128, about 10.1 units, and is back
// at its starting height in 1.125 seconds; 34 peaks at about 9.0.
constexpr float kBatRise = 36.0f, kPlainBatRise = 34.0f, kPopRise = 38.0f;
constexpr float kExplosionRaise = 0.4f, kSplitRaise = 0.2f;
constexpr int32_t kPlainKind = 2, kSpecialKind = 1;

// Turns a negative id, the mark of an unlisted name, into a build error instead of a bottle that
// breaks silently.
template <int32_t Id>
constexpr int32_t KnownBottleSound() {
    static_assert(Id >= 0, "a sound name missing from NamedSoundEvents");
    return Id;
}
constexpr int32_t kSoundBreak = KnownBottleSound<NamedSoundEvents::Id("EFFECT_ENCHANTRESS_GLASS_BREAK_SMALL")>();
}  // namespace potion_bottle
namespace pmb = potion_bottle;

PotionMasterBottle::PotionMasterBottle(qzEnv* env, const qzVec3& position, uint8_t special)
    : qzEntity(env, nullptr), m_combat(this), m_special(special) {
    m_objectType = kObjectType;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(qzWorldManager::s_currentState == kEndingGameState ? kEndingBank : kBank);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(special ? pmb::kSpecialPalette : pmb::kPlainPalette, true);
    }
    m_pAnim->Play("bottleRotate", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, pmb::kDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, pmb::kBottleHalf, this, 1.0f, pmb::kPriority,
                                              false);
    m_pBody->SetMass(pmb::kMass);
    m_pBody->SetFilter(0, pmb::kMask);
    m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_wind.m_pPhysics = m_pBody;
    m_wind.m_halfExtents = pmb::kBottleHalf;
    m_wind.SetEnabled(true);
    AddComponent(&m_wind, false);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 4, 1);
    m_combat.SetAttack(pmb::kBottleHit);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
}

// These three parts are members, so they leave the entity, last added first, before their own
// destructors run; otherwise the base class would still hold pointers to them.
PotionMasterBottle::~PotionMasterBottle() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_wind);
}

void PotionMasterBottle::SetVelocity(float vx, float vy, float vz) { m_pBody->SetVelocity(vx, vy, vz); }

qzVec3 PotionMasterBottle::GetVelocity() const { return m_pBody->GetVelocity(); }

void PotionMasterBottle::Update(float dt) {
    qzEntity::Update(dt);
    // The base update may already have ended the bottle, for instance through OnAttackLanded, so
    // touch and fuse are not examined again.
    if (IsDead()) return;
    if (m_special) m_pAnim->m_sprite.m_flashAmount += dt;
    // A batted bottle may still be touching whatever it was resting against or flying into, so
    // m_struck skips the touch test for one Update. The fuse can still run in that Update, and a
    // touch ends a fused bottle early.
    if (m_pBody->m_touchingFlags != 0 && !m_struck) {
        Burst(false);
    } else if (m_fuse > 0.0f) {
        m_fuse -= dt;
        if (m_fuse <= 0.0f) Burst(false);
    }
    m_struck = false;
}

void PotionMasterBottle::Burst(bool split) {
    if (IsDead()) return;
    m_wind.SetEnabled(false);
    PlayCombatSound(&m_sound, pmb::kSoundBreak);
    const bool hard = PlayerSave::IsReaperOrCrownedCampaign();
    // The hard campaigns swap the two explosions.
    const bool plainLook = (m_special == 0) != hard;
    // The blast is the batter's; a bottle burst before its first update has no attack shape yet, nor a batter.
    const int32_t batter = m_combat.m_pAttackShape ? m_combat.GetAttackPlayerIndex() : -1;
    // A plain bottle gives kind 2 and a special one kind 1; with hard set, plain gives 1 and
    // special gives 2.
    auto* explosion = new Explosion(m_env, GetPosition() + qzVec3(0.0f, pmb::kExplosionRaise, 0.0f),
                                    plainLook ? pmb::kPlainKind : pmb::kSpecialKind, true, 0.0f, false, batter);
    qzEntity::AddChild(m_env->GetRootEntity(), explosion);
    if (hard && m_special && split) {
        for (float dir : {1.0f, -1.0f}) {
            auto* bit = new SplitBit(m_env, GetPosition() + qzVec3(0.0f, pmb::kSplitRaise, 0.0f), qzVec3(dir, 0.0f, 0.0f));
            bit->m_bDieInAir = false;
            qzEntity::AddChild(m_env->GetRootEntity(), bit);
        }
    }
    Kill();
}

// A kick returns the bat's response here, yet OnBlocked treats it like a pop with a longer fuse,
// so change the two methods together.
uint32_t PotionMasterBottle::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case pmb::kKindBat:
        case pmb::kKindKick: return pmb::kResponseBat;
        case pmb::kKindProbe: return 0;
        case pmb::kKindCheat: return pmb::kResponseCheat;
        case pmb::kKindPop: return pmb::kResponsePop;
        default: return 0;
    }
}

void PotionMasterBottle::OnBlocked(HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == pmb::kKindBat) {
        // A blow without a player keeps the earlier credit, which Burst later hands to the
        // explosion.
        if (hit.playerIndex >= 0) m_combat.SetAttackPlayerIndex(hit.playerIndex);
        m_combat.GetAttackHitInfo().desc.flags |= pmb::kBattedFlag;
        m_struck = true;
        if (m_special) {
            m_combat.SetAttackMask(2);
            const qzVec3 v = m_pBody->GetVelocity();
            // Only the sideways motion is mirrored: a bottle arriving at x speed -10 leaves at
            // +10. A plain bottle goes straight up instead.
            m_pBody->SetVelocity(-v.x, pmb::kBatRise, v.z);
        } else {
            m_pBody->SetVelocity(0.0f, pmb::kPlainBatRise, 0.0f);
        }
    } else if (kind == pmb::kKindPop || kind == pmb::kKindKick) {
        // At 60 updates a second the pop fuse lasts about 8 updates and the kick fuse about 12.
        // With a rise of 38 the bottle climbs roughly 4.5 or 6.3 units before it bursts. Neither
        // blow sets m_struck, so a touch in the next Update still bursts it.
        m_fuse = kind == pmb::kKindPop ? kPopFuse : kKickFuse;
        m_combat.AddAttackMask(2);
        m_pBody->SetVelocity(0.0f, pmb::kPopRise, 0.0f);
    }
}
