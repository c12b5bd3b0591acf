/*
 * Runs a herald through a chain of states: wait, slide in, settle, fanfare, slide out and removal,
 * with the credits looping between the last slide and the fanfare instead of ending. OnStateEnter
 * starts the animation and effects of a state, and OnStateUpdate watches the time or the slide and
 * requests the next one. Entering the fanfare calls Burst, which blows out confetti, cards or a
 * rat according to m_burstKind. The heralds share static tables of slots and delays, so that the
 * pieces of a group of six take turns, and a counter of bursts decides when those tables are
 * reshuffled.
 */
#include "bosses/KingTrumpeters.h"

#include <utility>

#include "bosses/Confetti.h"
#include "bosses/TrumpetCard.h"
#include "enemies/FlyingRat.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"

namespace {
namespace king_trumpeters {
constexpr int32_t kEffectsScene = 0;
constexpr int32_t kSoundRatLaunch = NamedSoundEvents::Id("EFFECT_CANNON_FIRE");
static_assert(kSoundRatLaunch > 0, "named sound");
constexpr float kMenuTargetY = 12.0f, kMenuTargetStep = 2.5f, kStageTargetStep = 4.0f;
constexpr float kStageSlotDelay = 1.2f, kCardSlotDelay = 0.6f;
constexpr float kRisenOrigin = 24.0f;  // confetti blown again from the outro's far end (the credits)

// In these states Burst aims at fixed coordinates instead of the camera's view, and ShuffleSlots
// spaces the confetti one second apart.
bool IsMenuState(int32_t state) {
    return state == GAMESTATE_BATTLE_TALLY || state == GAMESTATE_MENU_STAGE_TALLY || state == GAMESTATE_MENU_CREDITS;
}
}  // namespace king_trumpeters
}  // namespace

namespace kt = king_trumpeters;

int32_t KingTrumpeters::s_burstSlotOrder[kSlotCount] = {};
float KingTrumpeters::s_burstSlotDelay[kSlotCount] = {};
// Starting at zero makes the first burst fill both tables before anything reads them.
int32_t KingTrumpeters::s_burstCounter = 0;

void KingTrumpeters::SpawnGroup(qzEnv* env, KingTrumpeters* (&out)[kGroupSize], float x, const qzVec3& centre) {
    for (int32_t i = 0; i < kGroupSize; ++i) {
        const bool left = i < kGroupSize / 2;
        const int32_t row = left ? i : i - kGroupSize / 2;
        const qzVec3 position =
            centre + qzVec3(left ? -x : x, kGroupY + kGroupStep * float(row), 0.1f * float(row));
        // Index and delay both fall as the row rises: row 0 gets index 3 and waits 0.3 seconds,
        // while row 2 gets index 1 and waits 0.1, so the innermost pair moves first.
        auto* herald = new KingTrumpeters(env, position, left, uint32_t(3 - row), 0.1f * float(3 - row));
        herald->GetAnim()->GetSprite().m_depthBias = -1.0f - 2.0f * float(2 - row);
        qzEntity::AddChild(env->GetRootEntity(), herald);
        out[i] = herald;
    }
}

const char* KingTrumpeters::BankFor(int32_t state) {
    if (state == GAMESTATE_BATTLE_TALLY) return kBattleTallyBank;
    if (state == GAMESTATE_MENU_STAGE_TALLY || state == GAMESTATE_MENU_CREDITS) return kMenuBank;
    return kStageBank;
}

KingTrumpeters::KingTrumpeters(qzEnv* env, const qzVec3& position, bool fromLeft, uint32_t index, float startDelay)
    : qzEntity(env, nullptr),
      m_stateMachine(this),
      m_startDelay(startDelay),
      m_fromLeft(fromLeft ? 1 : 0),
      m_index(index) {
    QZ_ASSERT(index >= 1 && index <= 3);
    m_cullMode = 0;
    const float side = fromLeft ? -1.0f : 1.0f;
    // For a left herald the hidden place is 10 units left of and 10 below the given position. With
    // index 3 its shown place is 2.1 left and 2.1 below.
    m_hiddenPos = position + qzVec3(side * kHiddenOffset, -kHiddenOffset, 0.0f);
    m_shownPos = position + qzVec3(side * kIndexStep * float(index), -kIndexStep * float(index), 0.0f);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    // A missing bank is logged and the herald comes unseen: its burst still needs no art.
    const char* bank = BankFor(qzWorldManager::s_currentState);
    if (qzFileReader::IsInData(bank)) m_anim->SetAnb(bank);
    else qzLog("KingTrumpeters: the bank \"%s\" is not in the data\n", bank);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_anim->StoreOffset(qzVec3(0.0f, 0.0f, kAnimDepthOffset));
    AddComponent(m_anim, true);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_soundEmitter, false);
    if (!fromLeft) FlipFacing();
    ResetSlide();
    SetPosition(m_hiddenPos);
    m_stateMachine.RequestState(kTrumpeterWait);
}

KingTrumpeters::~KingTrumpeters() {
    // Both components are members of this object, so they are unregistered before their storage
    // goes.
    RemoveComponent(&m_soundEmitter);
    RemoveComponent(&m_stateMachine);
}

// The tween runs from 0 to 1 in 0.4 seconds and is the blend weight in UpdateSlide, so one setup
// serves both the way in and the way out.
void KingTrumpeters::ResetSlide() {
    m_slide = qzTween();
    m_slide.m_start = 0.0f;
    m_slide.m_change = 1.0f;
    m_slide.Init(qzTween::kLinear, kSlideTime);
}

void KingTrumpeters::UpdateSlide(float dt) {
    m_slide.Advance(dt);
    SetPosition(qzVec3Lerp(m_hiddenPos, m_shownPos, m_slide.m_value));
}

void KingTrumpeters::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kTrumpeterIntro:
        m_anim->Play("intro", 1, 1.0f, true);
        ResetSlide();
        break;
    case kTrumpeterSettle: m_anim->Play("settle", 1, 1.0f, true); break;
    case kTrumpeterFanfare:
        m_anim->Play("idle", -1, 1.0f);
        // The horn comes from the two index 1 heralds of a group, one on each side. A fanfare that
        // follows the outro, as in the credits, is without it.
        if (m_index == 1 && m_stateMachine.GetPreviousState() != kTrumpeterOutro &&
            qzSoundManager::Get().GetSceneCount() > kt::kEffectsScene) {
            m_soundEmitter.Play(kt::kEffectsScene, kHornSound);
        }
        Burst();
        break;
    case kTrumpeterOutro:
        m_anim->Play("Outro", 1, 1.0f, true);
        ResetSlide();
        // Swapping the ends lets UpdateSlide go on blending from m_hiddenPos to m_shownPos while
        // the herald moves back off screen.
        std::swap(m_hiddenPos, m_shownPos);
        break;
    default: break;
    }
}

void KingTrumpeters::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float time = m_stateMachine.GetStateTime();
    switch (m_stateMachine.GetState()) {
    case kTrumpeterWait:
        if (time > m_startDelay) m_stateMachine.RequestState(kTrumpeterIntro);
        break;
    case kTrumpeterIntro:
        UpdateSlide(dt);
        if (m_slide.IsDone()) m_stateMachine.RequestState(kTrumpeterSettle);
        break;
    case kTrumpeterSettle:
        if (m_anim->GetLoopsLeft() == 0) m_stateMachine.RequestState(kTrumpeterFanfare);
        break;
    case kTrumpeterFanfare:
        if (time > kFanfareTime) m_stateMachine.RequestState(kTrumpeterOutro);
        break;
    case kTrumpeterOutro:
        UpdateSlide(dt);
        // Here the end of the slide is ignored: 5 seconds in this state plus 1 of fanfare make up
        // the credits' cycle. Elsewhere the herald is removed once its slide is done.
        if (qzWorldManager::s_currentState == GAMESTATE_MENU_CREDITS) {
            // In the credits the heralds keep blowing, out of sight.
            if (time > kCreditsOutroTime) {
                m_anim->SetVisible(false);
                m_stateMachine.RequestState(kTrumpeterFanfare);
            }
        } else if (m_slide.IsDone()) {
            m_stateMachine.RequestState(kTrumpeterRemove);
        }
        break;
    case kTrumpeterRemove: m_flags |= kEntityFlag_Dead; break;
    default: break;
    }
}

// The order starts as the identity and is changed by swaps alone, so it stays a permutation and no
// two slots share a delay. On a stage the six confetti delays run from 0 to 6 seconds, and three
// cards get 0, 0.6 and 1.2. The herald that triggers the shuffle sets the delays for those after
// it, so a group needs one common burst kind.
void KingTrumpeters::ShuffleSlots(int32_t count) {
    const int32_t state = qzWorldManager::s_currentState;
    for (int32_t i = 0; i < count; ++i) {
        s_burstSlotOrder[i] = i;
        s_burstSlotDelay[i] = m_burstKind == kBurstCards ? kt::kCardSlotDelay * float(i)
                              : kt::IsMenuState(state)   ? float(i)
                                                         : kt::kStageSlotDelay * float(i);
    }
    for (int32_t swap = 0; swap < 2 * count; ++swap) {
        const int32_t a = int32_t(g_random.Next() % uint32_t(count));
        const int32_t b = int32_t(g_random.Next() % uint32_t(count));
        if (a != b) std::swap(s_burstSlotOrder[a], s_burstSlotOrder[b]);
    }
}

void KingTrumpeters::Burst() {
    const int32_t state = qzWorldManager::s_currentState;
    const bool cards = m_burstKind == kBurstCards;
    const int32_t slots = cards ? kCardSlotCount : kSlotCount;
    const float side = m_fromLeft ? -1.0f : 1.0f;
    float targetX = 0.0f, targetY = 0.0f;
    if (kt::IsMenuState(state)) {
        targetY = kt::kMenuTargetY;
        targetX = side * float(m_index + 1) * kt::kMenuTargetStep;
    } else if (const qzGameCamera* camera = m_env->m_camera) {
        const qzBox view = camera->GetViewRect();
        // The target is the upper edge of the view. Confetti for index 1, 2 and 3 aims 8, 12 and
        // 16 units from the centre, cards 4, 8 and 12. With no camera the target stays at zero.
        targetY = view.m_centre.y + view.m_halfExtents.y;
        targetX = view.m_centre.x + side * kt::kStageTargetStep * float(cards ? m_index : m_index + 1);
    }
    const float targetZ = GetPosition().z;
    // The counter counts bursts, not slots, so it wraps at six for cards too, and a rat burst
    // counts although it reads no slot. That keeps the shuffle on the first herald of a full
    // group.
    if (s_burstCounter == 0) ShuffleSlots(slots);
    if (++s_burstCounter >= kSlotCount) s_burstCounter = 0;
    qzVec3 origin = m_anim->GetPropertyPoint("confetti", -1) + GetPosition();
    const float depth = m_anim->GetSprite().m_depthBias;
    auto spread = [] { return qzVec3(g_random.Range(-1.0f, 1.0f), g_random.Range(-1.0f, 1.0f), 0.0f); };

    if (m_burstKind == kBurstRats) {
        auto* env = dynamic_cast<tqEnv*>(m_env);
        // The middle herald of each side throws nothing, so a group of six launches four rats. The
        // counter has already moved on by now and stays in step.
        if (m_index == 2 || !env) return;
        auto* rat = new FlyingRat(env, nullptr, origin + spread());
        PlayerUtil::FaceTowardCameraCentre(rat);
        rat->m_objectType = kFlyingRatType;
        FlyingRat::Throw(rat, m_fromLeft != 0);
        qzEntity::AddChild(m_env->GetRootEntity(), rat);
        if (qzSoundManager::Get().GetSceneCount() > kt::kEffectsScene) {
            m_soundEmitter.Play(kt::kEffectsScene, kt::kSoundRatLaunch);
        }
        return;
    }
    if (!cards && m_stateMachine.GetPreviousState() == kTrumpeterOutro) origin.y += kt::kRisenOrigin;
    // The first piece or two go to the herald's slots; the rest are loose filler, scattered in depth.
    const int32_t slotted = cards ? 1 : 2;
    // The random part is drawn again on each pass of the loop below, which favours the low end:
    // cards stop at 4 to 6 pieces and confetti at 6 to 10.
    const int32_t least = cards ? 4 : 6, extra = cards ? 3 : 5;
    int32_t placed = 0;
    do {
        const qzVec3 spawn = origin + spread();
        const qzVec3 target(targetX + g_random.Range(0.0f, 4.0f) - 2.0f, targetY + g_random.Range(0.0f, 1.0f), targetZ);
        const bool loose = placed >= slotted;
        float delay = 0.0f;
        if (!loose) {
            // Confetti heralds own two slots each: index 1 has 0 and 1, index 3 has 4 and 5. If
            // the order holds 5 at that slot, the stage delay is 5 times 1.2, or 6 seconds. An
            // index outside 1 to 3 would read past the tables, hence the assert in the
            // constructor.
            const int32_t slot = cards ? int32_t(m_index) - 1 : 2 * int32_t(m_index) - 2 + placed;
            delay = s_burstSlotDelay[s_burstSlotOrder[slot]];
        }
        TrumpetBlown* piece = cards ? static_cast<TrumpetBlown*>(new TrumpetCard(m_env, spawn, target, m_fromLeft != 0,
                                                                                 delay, loose))
                                    : new Confetti(m_env, spawn, target, m_fromLeft != 0, delay, loose);
        if (loose) piece->m_pAnim->GetSprite().m_depthBias = depth + g_random.Range(-3.0f, -1.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), piece);
        ++placed;
    } while (placed < least + int32_t(g_random.Next() % uint32_t(extra)));
}
