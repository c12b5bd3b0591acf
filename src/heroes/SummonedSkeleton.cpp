/*
 * Lets a thrown head fall, raises a skeleton where it lands, fires two volleys of skulls and then
 * asks for the explosion; touching something deadly on the way makes it vanish instead.
 * OnStateUpdate requests the next state, and OnStateEnter does the work that must happen once,
 * such as starting an animation, changing the body or spawning effects. While active, the timer
 * starts each shot animation, but the skull itself leaves on the frame the animation marks with
 * "fire". A hostile flag changes whom the skeleton and its skulls strike and how hits on it are
 * answered.
 */
#include "heroes/SummonedSkeleton.h"

#include <cmath>

#include "bosses/BossDeathFlash.h"
#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "media/PaletteManager.h"
#include "objects/SilhouetteComponent.h"
#include "save/SessionManager.h"
#include "heroes/VorozerOstrelShared.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kSkeletonPriority = 3;
constexpr float kSecondPoofRise = 1.6f;
const qzVec3 kHeartsOffset(0.0f, 3.2f, 0.0f);
constexpr const char* kHeartsBank = "enemies/propellerOstrelHearts.anb";

// The hearts over something fond of its owner: a looping effect that follows the entity.
qzAnimComponent* SpawnHeartsEffect(qzEntity* entity) {
    auto* hearts = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    hearts->SetAnb(kHeartsBank);
    hearts->Play("mediumLong", -1, 1.0f, true);
    hearts->m_localOffset = kHeartsOffset;
    hearts->SetParent(&entity->m_transform, qzRenderComponent::kSync_Position);
    entity->AddComponent(hearts, true);
    return hearts;
}

bool NameCodeOn(uint32_t code) { return SessionManager::IsNameCodeOn(code); }
}  // namespace

SummonedSkeleton::SummonedSkeleton(tqEnv* env, const qzVec3& position, const qzVec3& velocity, qzEntity* owner,
                                   uint32_t skeletonLevel)
    : LevelObject("SummonedSkeleton", env, nullptr, position), m_level(skeletonLevel),
      m_palette(skeletonLevel >= 1 ? kUpgradedPalette : kPalette) {
    m_objectType = kObjectType;
    // The owner is kept through a reference, and the code that uses it tests for null.
    qzEntityRef::Set(&m_owner, owner);
    if (velocity.x < 0.0f) FaceLeft();

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank, vorozer::Palette(m_palette));
    m_pAnim->Play("head", -1, 1.0f, true);
    m_pAnim->m_localOffset = qzVec3(0.0f, -0.48f, 0.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, qzVec3(0.48f, 0.48f, 1.0f), this, 1.0f,
                                              kSkeletonPriority, false);
    m_pBody->SetFilter(kBodyCategory, kBodyMask);
    m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    m_pBody->SetVelocity(velocity.x, velocity.y, 0.0f);
    m_transform.m_position = position;
    AttachPhysics(m_pBody);

    m_combat.Init(env, m_pAnim, skeletonLevel >= 1 ? 4.0f : 2.0f, 5, 0);
    m_combat.m_pHitSource = this;
    // A friendly skeleton does not strike by touch; only its skulls and its blast do. MakeHostile
    // turns the body's attack on.
    m_combat.SetAttackActive(false);
    AddComponent(&m_combat, false);

    m_pSilhouette = new SilhouetteComponent();
    m_pSilhouette->m_pEntity = this;
    m_pSilhouette->m_pAnim = m_pAnim;
    AddComponent(m_pSilhouette, true);
    m_pHurtFlash = new HurtFlashComponent();
    m_pHurtFlash->m_anim = m_pAnim;
    m_pHurtFlash->m_silhouette = m_pSilhouette;
    m_pHurtFlash->m_palette = m_palette;
    AddComponent(m_pHurtFlash, true);
    m_knockback.m_pPhysics = m_pBody;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    AddComponent(&m_sound, false);
    // The state is written directly and not requested: the head sequence and the facing are
    // already set above, and entering the falling state would flip the facing.
    m_stateMachine.m_state = kStateFalling;
    AddComponent(&m_stateMachine, false);
}

SummonedSkeleton::~SummonedSkeleton() {
    // The embedded components are detached while they still exist; the base destructor runs after
    // they are destroyed.
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_knockback);
    RemoveComponent(&m_combat);
}

void SummonedSkeleton::MakeHostile() {
    m_hostile = 1;
    // The body now strikes with mask 1, the same mask FireSkull gives a hostile skeleton's skulls;
    // those of a friendly one use 2.
    m_combat.SetAttackMask(1);
    m_combat.SetAttackActive(true);
    m_combat.SetDefenseMask(2);
}

// This is the count for one volley, and the active state fires two: 6 skulls in all at level 0 and
// 10 when upgraded, or 18 and 40 with the frenzy code.
uint32_t SummonedSkeleton::VolleySize() const {
    if (NameCodeOn(kNameCodeFrenzy)) return m_level >= 1 ? 20 : 9;
    return m_level >= 1 ? 5 : 3;
}

float SummonedSkeleton::ShotGap() const {
    const float gap = m_level >= 1 ? kQuickShotGap : kShotGap;
    return NameCodeOn(kNameCodeFrenzy) ? gap * 0.5f : gap;
}

bool SummonedSkeleton::TouchesDeadly() const { return (m_pBody->m_touchedCategories & kDeadlyCategory) != 0; }

void SummonedSkeleton::FireSkull() {
    PlayCombatSound(&m_sound, kSoundShot);
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    ProjectileDesc desc;
    desc.anbPath = kBank;
    desc.sequenceName = "skullProjectile";
    desc.paletteArg = m_palette;
    desc.attackMask = m_hostile ? 1 : 2;
    desc.size = qzVec3(0.5f, 0.5f, 0.0f);
    desc.soundEvent = kSoundSkullHit;
    desc.lifetime = 2.0f;
    desc.flags = m_level == 0 ? 9 : 8;
    desc.hit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.2f, 0.0f, 0);
    qzVec3 offset(facing * 1.2f, 0.5f, 0.0f);
    qzVec3 velocity(facing * 20.0f, 0.0f, 0.0f);
    // The caller raises the count after this method returns, so the first skull is number 0. An
    // upgraded skeleton sends numbers 1 and 3 of its five from higher up, slower and rising, so
    // the volley covers two heights.
    if (m_level >= 1 && (m_shotCount & 1)) {
        desc.lifetime = 2.5f;
        velocity = qzVec3(facing * 18.0f, 3.0f, 0.0f);
        offset.y = 0.9f;
    }
    // Frenzy comes last and replaces the velocity chosen above, but the start offset of an odd
    // upgraded skull stays.
    if (NameCodeOn(kNameCodeFrenzy)) {
        desc.lifetime = 2.5f;
        velocity = qzVec3(facing * qzRandomRange(18.0f, 30.0f), qzRandomRange(-8.0f, 8.0f), 0.0f);
    }
    auto* skull = new Projectile(m_env, GetPosition() + offset, velocity, desc);
    // One target is struck once per volley.
    if (m_shotCount == 0) m_sharedAttackId = skull->m_combat.GetAttackHitInfo().attackId;
    else skull->m_combat.GetAttackHitInfo().attackId = m_sharedAttackId;
    qzEntity::AddChild(m_env->GetRootEntity(), skull);
}

void SummonedSkeleton::OnStateEnter() {
    switch (GetState()) {
        case kStateFalling:
            m_pAnim->Play("head", -1, 1.0f, false);
            FlipFacing();
            break;
        case kStateRising:
            PlayCombatSound(&m_sound, kSoundRise);
            m_pAnim->m_localOffset.z = 3.0f;
            m_pAnim->Play("riseFromGround", 1, 1.0f, true);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            // The timer is counted down only in the active state, so this is the short wait
            // between standing up and the first shot.
            m_timer = 0.06666667f;
            if (qzEntity* owner = m_owner.Get()) qzEntity::FaceToward(this, owner);
            break;
        case kStateActive: m_pAnim->Play("idle", -1, 1.0f, false); break;
        case kStateAirborne: m_pAnim->Play("jumpFall", -1, 1.0f, true); break;
        case kStateSinking:
            m_pAnim->Play("sinkToGround", 1, 1.0f, true);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            break;
        case kStateExploding: {
            // The hearts are hidden and not removed, as they would otherwise follow the flung
            // head.
            if (m_pHearts) m_pHearts->SetVisible(false);
            if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(2.0f, 0.1f);
            PlayCombatSound(&m_sound, kSoundExplode);
            const uint32_t arm = NameCodeOn(kNameCodeFrenzy) ? 8 : m_level >= 1 ? 3 : 2;
            // The blast is placed before SetPosition below moves the entity, so it is centred on
            // where the skeleton stood. The skull pieces come after the move and start from the
            // head's new place, 1.6 higher.
            Explosion::SpawnDelayed(m_env, GetPosition(), kBlastKind, arm, m_hostile ? -1 : 0);
            const float facing = IsFacingLeft() ? -1.0f : 1.0f;
            m_pAnim->Play("head", -1, 1.0f, false);
            // With an empty filter the body no longer collides, so the head flies up and falls
            // through the stage under gravity.
            m_pBody->SetFilter(0, 0);
            m_pBody->SetVelocity(facing * 4.0f, 28.0f, 0.0f);
            m_pBody->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
            SetPosition(GetPosition() + qzVec3(facing * 0.4f, 1.6f, 0.0f));
            Debris::SpawnSkullPieces(m_env, GetPosition(), m_palette, false);
            // Attack and defence go off together: the flying head neither strikes nor can be
            // struck.
            m_combat.SetAttackActive(false);
            m_combat.SetDefenseMask(0);
            m_pAnim->m_localOffset.z = -4.5f;
            m_cullMode = 4;
            break;
        }
        case kStateVanishing: {
            PlayCombatSound(&m_sound, kSoundPoof);
            qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0));
            // A falling skeleton is only a head, so one puff hides it. One that has risen gets a
            // second puff 1.6 higher.
            if (m_stateMachine.m_prevState != kStateFalling) {
                const qzVec3 above = GetPosition() + qzVec3(0.0f, kSecondPoofRise, 0.0f);
                qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, above, 0));
            }
            Kill();
            break;
        }
        default: break;
    }
}

void SummonedSkeleton::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kStateFalling: {
            const qzVec3 v = m_pBody->GetVelocity();
            // Only a wall on the side the head is moving toward stops it, and only in x, so it
            // drops straight down along the wall with its fall speed kept.
            if ((v.x > 0.0f && (m_pBody->m_touchingFlags & kTouching_Right)) ||
                (v.x < 0.0f && (m_pBody->m_touchingFlags & kTouching_Left))) {
                m_pBody->SetVelocity(0.0f, v.y, 0.0f);
            }
            // The velocity is read again here because the wall test may just have set x to 0.
            if (m_pBody->GetVelocity().y <= kFallCap) m_pBody->SetVelocity(m_pBody->GetVelocity().x, kFallCap, 0.0f);
            // Deadly is tested before grounded, since a deadly floor can be both and the head must
            // not rise from it. The other states that make this test also put it first.
            if (TouchesDeadly()) RequestState(kStateVanishing);
            else if (m_pBody->IsGrounded()) RequestState(kStateRising);
            break;
        }
        case kStateRising:
            if (TouchesDeadly()) RequestState(kStateVanishing);
            else if (!m_pAnim->IsPlaying()) RequestState(kStateActive);
            break;
        case kStateAirborne:
            if (TouchesDeadly()) RequestState(kStateVanishing);
            else if (m_pBody->IsGrounded()) RequestState(kStateActive);
            break;
        case kStateSinking:
            // Sinking ends quietly, with neither blast nor puff.
            if (!m_pAnim->IsPlaying()) Kill();
            break;
        case kStateActive: {
            qzEntity* owner = m_owner.Get();
            // The skeleton turns to its owner on each update until a blocked hit sets
            // m_keepFacing; from then on it keeps the direction it was turned to.
            if (!m_keepFacing && owner) qzEntity::FaceToward(this, owner);
            m_timer -= dt;
            // The owner can be some other entity; only a player's animation is searched for the
            // pose that brings out the hearts.
            if (owner && owner->m_objectType == OBJECTTYPE_PLAYER) {
                auto* ownerAnim = static_cast<qzAnimComponent*>(owner->FindComponent(qzAnimComponent::StaticTypeId()));
                const bool fond = ownerAnim && ownerAnim->IsSequence("idleDownArmsCrossed");
                // The hearts are made once, the first time the pose is seen, and afterwards only
                // shown or hidden.
                if (fond && !m_pHearts) m_pHearts = SpawnHeartsEffect(this);
                if (m_pHearts) m_pHearts->SetVisible(fond);
            }
            if (TouchesDeadly()) {
                RequestState(kStateVanishing);
                break;
            }
            // A shot animation plays once, so this returns to idle and starts its sequence time
            // from 0. The pause between volleys below is measured by that time.
            if (!m_pAnim->IsPlaying()) m_pAnim->Play("idle", -1, 1.0f, true);
            // An animation frame can last for several updates; the new-frame test lets a marked
            // frame fire one skull and not one per update.
            if (m_pAnim->GetSequence() && m_pAnim->IsNewFrame() && m_pAnim->GetPropertyBool("fire")) {
                FireSkull();
                ++m_shotCount;
            }
            if (NameCodeOn(kNameCodeFrenzy)) m_pAnim->m_speed = 2.0f;
            if (m_timer > 0.0f) break;
            // The count is of skulls fired, not of animations started. At level 0 it goes 0, 1, 2,
            // and at 3 no new shot starts; the skeleton then idles until the pause has passed.
            if (m_shotCount < VolleySize()) {
                m_pAnim->Play("skullShot", 1, 1.0f, true);
                m_timer = ShotGap();
                break;
            }
            if (m_pAnim->IsSequence("idle") && m_pAnim->GetSequenceTime() >= kIdleBetweenVolleys) {
                if (!m_secondVolley) {
                    m_timer = 0.0f;
                    m_secondVolley = 1;
                    // Going back to 0 also makes FireSkull take a new shared attack id, so a
                    // target struck by the first volley can be struck by the second.
                    m_shotCount = 0;
                } else {
                    // Both volleys are spent, so the next pause ends in the explosion.
                    RequestExplode();
                }
            }
            break;
        }
        default: break;
    }
}

uint32_t SummonedSkeleton::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == 28 || kind == 30 || GetState() == kStateFalling) return 0;
    // Hostility is tested before the player index, so that players can strike a hostile skeleton
    // while their hits on a friendly one do no damage.
    if (m_hostile) return 0x41;
    // On a friendly skeleton a player's hit gets no response, except that kind 26 counts as
    // blocked and so turns it round in OnBlocked.
    if (hit.playerIndex >= 0) return kind == 26 ? uint32_t(kHitBlocked) : 0u;
    // The hurt flash doubles as a short spell of immunity: until its time runs out, further hits
    // get no response.
    return m_pHurtFlash->m_time > 0.0f ? 0u : uint32_t(kHitDamage);
}

void SummonedSkeleton::AdjustDamage(HitInfo& hit) {
    // A hit takes at most 1, so a blow of 25 counts like a blow of 1, while 0.5 stays 0.5.
    if (hit.desc.damage > 1.0f) hit.desc.damage = 1.0f;
}

void SummonedSkeleton::Knock(const HitInfo& hit) {
    const uint32_t flags = hit.desc.flags;
    // Either of these two flags stops the knockback, though the rest of the hit's handling goes
    // on.
    if (flags & ((1u << 22) | (1u << 20))) return;
    const float sourceX = hit.desc.source ? hit.desc.source->GetPosition().x : 0.0f;
    // With flag 0x2 the push is away from the source; otherwise it follows the hit's direction. A
    // source at x 12 and a skeleton at 10 give a push to the left, -30.
    const bool back = (flags & 0x2) ? sourceX > GetPosition().x : hit.desc.direction.x < 0.0f;
    m_knockback.Start(back ? -30.0f : 30.0f, 0.16666667f, back ? -200.0f : 200.0f);
}

void SummonedSkeleton::OnDamaged(HitInfo& hit) {
    // Starting the flash also starts the immunity that GetHitResponse reads from its time.
    m_pHurtFlash->Start();
    PlayCombatSound(&m_sound, kSoundHurt);
    const float sourceX = hit.desc.source ? hit.desc.source->GetPosition().x : 0.0f;
    // An x of 0 stands for no source here. A source within 0.2 leaves the facing alone, as it is
    // too close to count as being on either side.
    if (sourceX != 0.0f && std::fabs(sourceX - GetPosition().x) > 0.2f) FaceTowardX(sourceX);
    Knock(hit);
}

void SummonedSkeleton::OnBlocked(HitInfo& hit) {
    // FireSkull aims by the facing, so a blocked hit turns the skeleton's fire to the other side.
    // Without this flag the next active update would turn it back to its owner.
    m_keepFacing = 1;
    FlipFacing();
    Knock(hit);
}
