/*
 * Turns hits on the smouldering flame into burying steps that pay out gems. GetHitResponse admits
 * digging hits, OnDamaged and OnKilled record their direction and flags, and OnStateUpdate calls
 * React when the hurt time is about to end or an immediate reaction was asked for. React plays the
 * next sequence with a small drop, or the final burial with a sum that depends on what has been
 * dropped so far. The combat core's state flag separates the two cases.
 */
#include "objects/CampFireFlame.h"

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "objects/GemSpawn.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzNotificationQueue.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
const qzVec3 kOffset(-5.5f, 1.61f, 0.0f);
const qzVec3 kDebrisOffset(2.0f, 0.0f, 0.0f);
constexpr float kCampFireFlameSpriteDepth = 1.8f;
constexpr uint32_t kDefenseMask = 0x10;
constexpr int32_t kKindDig = 3, kKindReactNow = 20;
constexpr uint32_t kFlagDig = 1u << 7, kFlagBuryAll = 1u << 11;
constexpr uint8_t kDebrisPieces = 4;
constexpr float kDebrisMinVy = 19.0f, kDebrisMaxVy = 21.0f;
constexpr float kCutHurtTime = 1.0f / 60.0f;
constexpr uint32_t kSmallDropBase = 5, kSmallDropRange = 7;
constexpr int32_t kFinalMissingCap = 100;
constexpr const char* kDigSequenceNames[CampFireFlame::kDigSequences] = {"fireBuried1", "fireBuried2", "fireBuried3",
                                                                        "fireBuried4", "fireBuried5"};
constexpr const char* kBuried = "fireBuried5";
}  // namespace

CampFireFlame::CampFireFlame(qzEnv* env, const qzVec3& position) : qzEntity(env, nullptr), m_stateMachine(this) {
    m_transform.m_position = position + kOffset;
    m_cullMode = 0;
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("fire", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kCampFireFlameSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    AddComponent(&m_sound, false);
    // The state machine runs before the combat core, so that an update sees a hurt time about to run out.
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Burn);
    m_combat.Init(env, m_anim, kHealth, kDefenseMask, 0);
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
}

// These three are members that were added without ownership, so they are taken out before they are
// destroyed with the flame; the animation was handed over and is left to the entity.
CampFireFlame::~CampFireFlame() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

void CampFireFlame::SetPalette(const qzTexture* palette) {
    m_palette = palette;
    // The sprite only borrows the palette, so its owner must keep it alive. A null leaves the
    // sprite's palette untouched.
    if (palette) m_anim->m_sprite.m_palette = const_cast<qzTexture*>(palette);
}

uint32_t CampFireFlame::GetHitResponse(const HitInfo& hit) {
    if (m_combat.GetStateFlag() || GetState() != kState_Awake || m_stateMachine.m_framesInState < kRefusedUpdates)
        return 0;
    const bool digs = hit.desc.attackKind == kKindDig || (hit.desc.flags & (kFlagDig | kFlagBuryAll)) != 0;
    return digs ? 1u : 0u;
}

void CampFireFlame::CutHurtTime(const HitInfo& hit) {
    // Leaves one frame of hurt time, so that OnStateUpdate sees it run out and reacts almost at
    // once. Hits of the dig kind keep their full hurt time and the reaction waits for its end.
    if (m_combat.m_stunTime > 0.0f && hit.desc.attackKind != kKindDig) m_combat.m_stunTime = kCutHurtTime;
}

void CampFireFlame::OnDamaged(HitInfo& hit) {
    m_hitDirection = hit.desc.direction.x;
    if (hit.desc.attackKind == kKindReactNow) m_reactNow = true;
    if (hit.desc.flags & kFlagBuryAll) {
        m_reactNow = true;
        m_instantBury = true;
        m_combat.m_bIgnoreHits = 1;
    }
    CutHurtTime(hit);
}

void CampFireFlame::OnKilled(HitInfo& hit) {
    m_hitDirection = hit.desc.direction.x;
    m_combat.m_bIgnoreHits = 1;
    if (hit.desc.flags & kFlagBuryAll) m_instantBury = true;
    CutHurtTime(hit);
}

void CampFireFlame::OnStateEnter() {
    switch (GetState()) {
        case kState_Burn: m_anim->Play("fire", -1, 1.0f); break;
        case kState_Dream: m_anim->SetVisible(false); break;
        case kState_Awake:
            m_anim->SetVisible(true);
            m_anim->Play("fireDay", -1, 1.0f);
            m_buryStep = 0;
            break;
        default: break;
    }
}

void CampFireFlame::OnStateUpdate() {
    const float stun = m_combat.m_stunTime;
    // True in the one update whose step would use up the remaining time: 0.01 left with a step of
    // 0.016 counts, 0.03 does not. Once the last sequence plays, the end of hurt time brings no
    // further reaction.
    const bool hurtEnds = stun > 0.0f && stun <= m_stateMachine.m_lastDt && !m_anim->IsSequence(kBuried);
    if (m_reactNow || hurtEnds) React();
}

void CampFireFlame::React() {
    // Each reaction answers one hit: a flag left set would dig again every update.
    m_reactNow = false;
    const qzVec3 p = GetPosition() + kDebrisOffset;
    Debris::SpawnFan(m_env, p, kDebrisPieces, m_hitDirection, kDebrisMinVy, kDebrisMaxVy);
    PlayCombatSound(&m_sound, kSoundReaction);
    if (!m_combat.GetStateFlag()) {
        // The test keeps the index inside the five names, while the step itself goes on counting.
        if (m_buryStep < kDigSequences) m_anim->Play(kDigSequenceNames[m_buryStep], -1, 1.0f);
        ++m_buryStep;
        DropGems(p);
        return;
    }
    if (m_instantBury) {
        // Pays one small drop for each point of health left, a started point included: 2.5 gives
        // three drops.
        while (m_combat.m_health > 0.0f) {
            DropGems(p);
            m_combat.m_health -= 1.0f;
            m_combat.ClampHealthToZero();
        }
    }
    // Tops the small drops up to 40 before adding the base: after 28 the final value is 12 + 110 =
    // 122, and after 45 it is 110. The subtraction is done in float because the unsigned values
    // would wrap below zero.
    int32_t missing = int32_t(float(kFinalTarget) - float(m_valueDropped));
    if (missing < 0 || missing > kFinalMissingCap) missing = 0;
    const uint32_t value = uint32_t(missing) + kFinalBase;
    m_valueDropped += value;
    SpawnGemsForValue(static_cast<uint16_t>(value), 0, m_env, p, m_hitDirection, qzVec3());
    m_anim->Play(kBuried, -1, 1.0f);
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kAchievementBuried, 0.0f);
}

void CampFireFlame::DropGems(const qzVec3& p) {
    // The mask clears the sign bit, so the remainder lies between 0 and 6: a draw of 20 leaves 6
    // and gives 11. The sum is recorded because the final drop is worked out from it.
    const uint32_t draw = uint32_t(qzRandomInt()) & 0x7fffffffu;
    const uint32_t value = kSmallDropBase + draw % kSmallDropRange;
    m_valueDropped += value;
    SpawnGemsForValue(static_cast<uint16_t>(value), 0, m_env, p, m_hitDirection, qzVec3());
}
