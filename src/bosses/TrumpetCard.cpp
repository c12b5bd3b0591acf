/*
 * Runs a card through its states: OnStateEnter sets the animation, velocity and attack of a state,
 * and OnStateUpdate moves the card and decides when to go on. The normal path is outward, descend,
 * flash, dart; Knock breaks into it from outside. The suit is drawn once in the constructor and
 * fixes both the arrow shown and the way of the dart. The attack is live from the descent on, not
 * just in the dart.
 */
#include "bosses/TrumpetCard.h"

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRandom.h"

namespace {
namespace trumpet_card {
constexpr float kViewMargin = 1.6f, kBelowView = 2.0f;
constexpr int32_t kSoundShowUp = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_CHARGE");
constexpr int32_t kSoundFlash = NamedSoundEvents::Id("EFFECT_SHIELDOSTREL_SHIELD");
constexpr int32_t kSoundDart = NamedSoundEvents::Id("EFFECT_GULPER_MAGE_FIRE");
constexpr int32_t kSoundDartFire = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_FIRE");
// Stops the build when one of the four names does not give a positive id.
static_assert(kSoundShowUp > 0 && kSoundFlash > 0 && kSoundDart > 0 && kSoundDartFire > 0, "named sounds");
constexpr int32_t kPoofKind = 0;
}  // namespace trumpet_card
}  // namespace

namespace tc = trumpet_card;

const HitDesc TrumpetCard::kHit = HitRow(2.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

TrumpetCard::TrumpetCard(qzEnv* env, const qzVec3& spawn, const qzVec3& target, bool fromLeft, float delay,
                         bool loose)
    : TrumpetBlown(env, spawn, target, fromLeft, delay, loose), m_suit(int32_t(g_random.Next() % kSuitCount)) {
    // The bank is set before the first state is requested, since entering that state plays a
    // sequence from it.
    if (qzFileReader::IsInData(kBank)) m_pAnim->SetAnb(kBank);
    m_stateMachine.RequestState(kStateOutward);
}

const char* TrumpetCard::ArrowOf(int32_t suit) {
    static const char* const kArrows[kSuitCount] = {"arrowDown", "arrowLeft", "arrowRight", "arrowUp"};
    // The mask keeps any suit inside the table: 5 reads entry 1, the left arrow. DirectionOf uses
    // the same order, and the two tables must stay in step or a card would dart another way than
    // it shows.
    return kArrows[suit & 3];
}

qzVec3 TrumpetCard::DirectionOf(int32_t suit) {
    static const qzVec3 kDirections[kSuitCount] = {qzVec3(0.0f, -1.0f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f),
                                                   qzVec3(1.0f, 0.0f, 0.0f), qzVec3(0.0f, 1.0f, 0.0f)};
    return kDirections[suit & 3];
}

void TrumpetCard::Knock(const qzVec3& velocity) {
    // Entering the knocked state leaves the velocity alone, so the one set here survives. A second
    // knock changes the velocity but does not restart the state, so its harmless time is not
    // renewed.
    m_velocity = velocity;
    if (GetState() != kStateKnocked) m_stateMachine.RequestState(kStateKnocked);
}

void TrumpetCard::Integrate(float dt) {
    // Half of the acceleration goes in before the move and half after, which is exact for a
    // constant one at any frame length. From rest at -32 with dt 0.5, the velocity goes to -8, the
    // card moves -4, and the velocity ends at -16.
    m_velocity += m_acceleration * (dt * 0.5f);
    SetPosition(GetPosition() + m_velocity * dt);
    m_velocity += m_acceleration * (dt * 0.5f);
}

void TrumpetCard::OnStateEnter() {
    switch (GetState()) {
        case kStateOutward:
            m_pAnim->Play("rotate", -1, 1.0f);
            BeginOutward();
            break;
        case kStateDescend:
            m_pAnim->Play("rotate", -1, 1.0f);
            Arm(kHit, kHitsPlayers);
            SetPosition(m_target);
            m_acceleration = qzVec3();
            m_velocity = qzVec3(0.0f, -kDescentSpeed, 0.0f);
            PlayCombatSound(&m_sound, tc::kSoundShowUp);
            break;
        case kStateFlash:
            m_pAnim->Play(ArrowOf(m_suit), -1, 1.0f);
            m_flashOn = 0;
            // A timer at zero makes the first update switch at once, from off to the arrow, so the
            // flashing starts with the arrow and not with idle.
            m_flashTimer = 0.0f;
            PlayCombatSound(&m_sound, tc::kSoundFlash);
            break;
        case kStateDart:
            m_acceleration = qzVec3();
            m_velocity = DirectionOf(m_suit) * kDartSpeed;
            m_pAnim->Play(ArrowOf(m_suit), -1, 1.0f);
            PlayCombatSound(&m_sound, tc::kSoundDart);
            PlayCombatSound(&m_sound, tc::kSoundDartFire);
            break;
        case kStateKnocked:
            m_pAnim->Play("rotate", -1, 1.0f);
            m_acceleration = qzVec3(0.0f, kKnockGravity, 0.0f);
            // Mask 0 keeps the card from striking anyone until the update restores the player mask
            // after 0.25 s. Arm also sets up the core if the card is knocked before it ever showed
            // up.
            Arm(kHit, 0);
            break;
        default: break;
    }
}

void TrumpetCard::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    const qzGameCamera* camera = m_env->m_camera;
    switch (GetState()) {
        case kStateOutward: StepOutward(dt); break;
        case kStateDescend:
            Integrate(dt);
            // The delay spent flying outward is taken off the descent, so cards blown together
            // start to flash together: delay 0.5 gives 1.1 s out and 1.5 s down, delay 1.0 gives
            // 1.6 s and 1.0 s, both 2.6 s. A delay of 2 or more leaves next to no descent.
            if (t > kShowUpTime - m_delay) m_stateMachine.RequestState(kStateFlash);
            break;
        case kStateFlash:
            m_flashTimer -= dt;
            if (m_flashTimer <= 0.0f) {
                m_flashTimer = kFlashPeriod;
                m_flashOn ^= 1;
                m_pAnim->Play(m_flashOn ? ArrowOf(m_suit) : "idle", -1, 1.0f);
            }
            if (t > kFlashTime) m_stateMachine.RequestState(kStateDart);
            break;
        case kStateDart:
            Integrate(dt);
            if (camera && !camera->IsPointInView(GetPosition(), tc::kViewMargin)) Kill();
            break;
        case kStateKnocked:
            if (m_stateMachine.HasStateTimeCrossed(kKnockHarmless)) m_combat.SetAttackMask(kHitsPlayers);
            Integrate(dt);
            if (camera) {
                const qzBox view = camera->GetViewRect();
                // Just the lower edge counts, because a card knocked up or sideways out of view
                // still falls back through gravity. With the view centred at 0 and a half height
                // of 9, it goes at -11.
                if (GetPosition().y <= view.m_centre.y - view.m_halfExtents.y - tc::kBelowView) Kill();
            }
            break;
        default: break;
    }
}

void TrumpetCard::OnDamaged(HitInfo&) {
    // The effect hangs under the root and not under the card, so that it outlasts the card.
    qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, GetPosition(), tc::kPoofKind));
    Kill();
}
