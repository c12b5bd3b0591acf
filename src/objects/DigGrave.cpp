/*
 * Shows a headstone that answers a hit by shaking and sinking, and then vanishes in puffs.
 * GetHitResponse picks the attack kinds that count, and OnDamaged moves the stone from standing to
 * hit. Entering that state may release a ghost, and its updates throw the debris and move the
 * sprite. When the shaking time is over the state becomes gone, which marks the stone dead.
 */
#include "objects/DigGrave.h"

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "enemies/GhostEncroacher.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr int32_t kDigGraveKindBash = 4;
constexpr int32_t kDigGraveKindBurst = 27;
constexpr uint32_t kDigGraveTakeHit = 0x1;
constexpr uint32_t kTakeHitBounce = 0x41;
constexpr uint32_t kDigGraveTakeHitBurst = 0x40001;
constexpr int32_t kGhostChance = 5;  // in 10
constexpr uint8_t kDebrisCount = 4;
constexpr float kDebrisLift = 1.2f;
constexpr float kDebrisMinVy = 19.0f;
constexpr float kDebrisMaxVy = 21.0f;
constexpr float kPoofLift = 0.8f;
constexpr float kPoofStep = 1.6f;
}  // namespace

const char* DigGrave::SequenceOf(int32_t type) {
    static constexpr const char* kSequences[] = {"headStone1", "headStone1Tall", "headStone2", "headStone2Tall"};
    return kSequences[type >= 0 && type <= 3 ? type : 0];
}

DigGrave::DigGrave(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("DigGrave", env, spawnPoint, position, scale), m_stateMachine(this) {
    m_objectType = OBJECTTYPE_DIG_GRAVE;
    int32_t type = spawnPoint ? spawnPoint->GetPropertyInt("TYPE") : 0;
    // The type is brought into range here as well as in SequenceOf, because the next line reads
    // its lowest bit: a type of 5 would otherwise count as tall while showing the short
    // "headStone1".
    if (type < 0 || type > 3) type = 0;
    m_tall = (type & 1) != 0;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_anim->Play(SequenceOf(type), -1, 1.0f);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_combat.Init(env, m_anim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_anim;
    AddComponent(&m_silhouette, false);
    if (scale.x < 0.0f) FaceLeft();
    m_stateMachine.RequestState(kStateStanding);
}

DigGrave::~DigGrave() {
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

uint32_t DigGrave::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case kDigGraveKindBash: return kTakeHitBounce;
        case 19:
        case 20:
        case 26: return kDigGraveTakeHit;
        case kDigGraveKindBurst: return kDigGraveTakeHitBurst;
        default: return 0;
    }
}

// A stone never breaks by damage: the hit only starts the sinking.
void DigGrave::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }

void DigGrave::OnDamaged(HitInfo&) {
    // Entering the hit state again would restart the sinking and draw for another ghost, so hits
    // on a sinking stone change nothing.
    if (GetState() != kStateHit) m_stateMachine.RequestState(kStateHit);
}

void DigGrave::OnKilled(HitInfo& hit) { OnDamaged(hit); }

void DigGrave::OnStateEnter() {
    auto* env = static_cast<tqEnv*>(m_env);
    const qzVec3 at = GetPosition();
    switch (GetState()) {
        case kStateHit:
            // The draw comes first, so the generator advances the same with or without room for a ghost.
            if (static_cast<int32_t>(qzRandomInt() % 10) < kGhostChance && env->m_ghostCount < kMaxGhosts) {
                auto* ghost = new GhostEncroacher(env, nullptr, at + qzVec3(0.0f, kGhostLift, 0.0f));
                qzEntity::AddChild(env->GetRootEntity(), ghost);
                // The count is shared through the stage's env, so the limit holds across all the
                // graves that use it and not for each one.
                ++env->m_ghostCount;
            }
            break;
        case kStateGone: {
            m_flags |= kEntityFlag_Dead;
            PlayCombatSound(&m_sound, kGoneSound);
            if (m_spawnPoint) m_spawnPoint->m_objectValues[1] = -1.0f;
            // The puffs are stacked 1.6 apart from 0.8 up: a short stone gets them at 0.8 and 2.4,
            // a tall one also at 4.0.
            const int32_t poofs = m_tall ? 3 : 2;
            for (int32_t i = 0; i < poofs; ++i) {
                AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, at + qzVec3(0.0f, kPoofLift + kPoofStep * i, 0.0f), kPoofKind);
                // The puff is given the stone's sprite depth, so it is drawn at the same depth as
                // the stone it replaces.
                poof->m_pAnim->m_localOffset.z = kSpriteDepth;
                qzEntity::AddChild(env->GetRootEntity(), poof);
            }
            break;
        }
        default: break;
    }
}

void DigGrave::OnStateUpdate() {
    if (GetState() != kStateHit) return;
    // The test holds only in the update in which the state time passes kDebrisTime, so the fan is
    // thrown once and not on each update.
    if (m_stateMachine.HasStateTimeCrossed(kDebrisTime)) {
        Debris::SpawnFan(m_env, GetPosition() + qzVec3(0.0f, kDebrisLift, 0.0f), kDebrisCount, 0.0f, kDebrisMinVy, kDebrisMaxVy);
    }
    const float t = m_stateMachine.GetStateTime();
    if (t < kShakeTime) {
        // Only the sprite's offset moves, with a new random x on each update and a y that sinks
        // steadily, reaching half of kSinkDepth at half of kShakeTime. The stone's own position
        // stays put, so the debris and puffs still come from where it stood.
        m_anim->m_localOffset.x = qzRandomRange(-kShakeReach, kShakeReach);
        m_anim->m_localOffset.y = -kSinkDepth * m_stateMachine.GetStateProgress(kShakeTime);
        return;
    }
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_stateMachine.RequestState(kStateGone);
}
