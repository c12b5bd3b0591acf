/*
 * Drives a flame through off, intro, burning and outro, with a short delay state for one hero
 * type. The constructor reads the keys, builds the body and picks the first state from the stage
 * clock, a valve or neither. Each update first follows the platform, then lets the current state
 * decide whether to move on. Timed states share Elapsed and m_carry, which hand a late frame's
 * excess to the next one.
 */
#include "objects/Burner.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "media/PaletteManager.h"
#include "objects/MovingPlatform.h"
#include "objects/PathMotionComponent.h"
#include "objects/Valve.h"
#include "save/SaveManager.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"

namespace {
constexpr float kBurnerSpriteDepth = -0.9f;
constexpr float kCorner = 1.6f;     // the node stands this far right of and above the block's body
constexpr float kSmallHalf = 0.8f;  // the small form's box
constexpr float kRehitTime = 0.4f, kSlowRehitTime = 1.0f;
const HitDesc kFlameHit = HazardHit(2.0f, 0.5f);
constexpr uint32_t kStrikesHeroes = 1;
constexpr uint32_t kStruckByHeroes = 4;

// Without a save manager the type falls back to PLAYERTYPE_TOLVIN, which gives the quicker rehit
// time and no delay state.
int32_t HeroType() {
    SaveManager* saves = SaveManager::GetIfExists();
    return saves ? int32_t(saves->GetActiveRecord().uPlayerType) : PLAYERTYPE_TOLVIN;
}
bool IsSlowFlameCampaign() { return HeroType() == PLAYERTYPE_VOROZER || HeroType() == PLAYERTYPE_KING; }
}  // namespace

Burner::Burner(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, float rotation)
    : LevelObject("Burner", env, spawnPoint, position, kUnitScale, rotation), m_stateMachine(this) {
    m_objectType = kObjectType;
    // Step 1: a rebuilt burner stands where it last stood.
    qzVec3 at = position;
    // An x of exactly 0 means nothing is stored. The z comes from the node either way.
    if (spawnPoint && spawnPoint->m_objectValues[0] != 0.0f) {
        at = qzVec3(spawnPoint->m_objectValues[0], spawnPoint->m_objectValues[1], position.z);
    }
    // Steps 2 and 3.
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("idle", -1, 1.0f);
    // Set directly because the parent link below syncs position and scale but not rotation.
    m_anim->m_rotation = rotation;
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kBurnerSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    // Turns the vector (-1.6, -1.6) by the node's angle: unturned it stays as it is, at a quarter
    // turn it becomes (1.6, -1.6).
    const float c = std::cos(rotation), s = std::sin(rotation);
    const qzVec3 offset(-kCorner * c + kCorner * s, -kCorner * s - kCorner * c, 0.0f);

    // Step 4.
    m_combat.Init(env, m_anim, 1.0f, kStruckByHeroes, 0);
    HitDesc hit = kFlameHit;
    hit.rehitTime = IsSlowFlameCampaign() ? kSlowRehitTime : kRehitTime;
    m_combat.SetAttack(hit);
    m_combat.SyncAttackToOwner();
    m_combat.SetAttackMask(kStrikesHeroes);
    m_combat.SetRotateWithAnim(true);
    AddComponent(&m_combat, false);

    // Steps 5 to 8.
    ReadKeys(spawnPoint);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_anim->m_sprite.m_palette = palettes->GetPalette(m_timeOff > 0.0f ? kTimedPalette : kStepPalette, true);
    }
    // The platform is looked up by name only here; a missing valve, by contrast, is sought again
    // on each update.
    if (m_platformName) qzEntityRef::Set(&m_platform, env->FindEntityByName(m_platformName));
    BuildBody(at, offset);
    // The node keeps the place the burner was built from, not the body's: a rebuild adds the offset again.
    const qzVec3 placement = GetPosition() - at;
    AddComponent(&m_roomFollower, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_stateMachine.RequestState(kState_Off);

    // Steps 9 to 12.
    if (m_timeOff != 0.0f && m_timeOn != 0.0f) {
        StartTimetable(spawnPoint ? spawnPoint->GetPropertyFloat("TIMEOFFSET") : 0.0f);
    }
    // A valve burner starts lit and goes out only once its valve reads above 0.
    if (m_valveName) m_stateMachine.RequestState(kState_Burning);
    if (m_platform.Get()) JoinPlatform(spawnPoint, offset);
    if (spawnPoint) {
        const qzVec3 from = GetPosition() - placement;
        spawnPoint->m_objectValues[0] = from.x;
        spawnPoint->m_objectValues[1] = from.y;
    }
}

Burner::~Burner() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_roomFollower);
}

void Burner::ReadKeys(qzSpawnPoint* spawnPoint) {
    if (!spawnPoint) return;
    m_timeOn = NodeFloat(spawnPoint, "TIMEON", m_timeOn);
    m_onTime = NodeFloat(spawnPoint, "ONTIME", m_onTime);
    m_timeOff = spawnPoint->GetPropertyFloat("TIMEOFF");
    // A timetable replaces this value. Without one it shortens the first state timed by Elapsed:
    // 0.1 cuts a 0.3 s intro to 0.2 s.
    m_carry = spawnPoint->GetPropertyFloat("TIMEOFFSET");
    m_valveName = spawnPoint->GetProperty("VALVE");
    m_solid = spawnPoint->GetProperty("S") == nullptr;
    m_platformName = spawnPoint->GetProperty("PLATFORM");
}

void Burner::BuildBody(const qzVec3& position, const qzVec3& offset) {
    qzPhysicsWorld* world = m_env->m_physicsWorld;
    if (m_solid) {
        // The box comes from the sprite's own rectangle, so the sprite must have its bank before
        // this runs.
        m_body = qzPhysicsUtils::CreateFromAnimRect(m_anim, this, "world_collision", position + offset, world, nullptr,
                                                    0.0f, 0);
    } else {
        m_body = qzPhysicsUtils::CreateCharacter(world, position + offset, qzVec3(kSmallHalf, kSmallHalf, 0.0f), this,
                                                 0.0f, 0, false);
        m_anim->m_localOffset.y -= kSmallHalf;
    }
    m_body->m_carrier = 1;  // heroes standing on it ride along
    m_body->SetFilter(kCategory, 0);
    AttachPhysics(m_body);
    SetPosition(position + offset);
    // The small form sits on its node, whatever its turn.
    if (!m_solid) SetPosition(GetPosition() + qzVec3(kCorner, kCorner, 0.0f));
}

// Burners with equal settings burn in step with the stage clock, whenever they are built.
void Burner::StartTimetable(float offset) {
    // The clock is folded into one cycle, and the stretch it falls in gives the state. With off 1,
    // intro 0.3, on 0.5 and outro 0.2 the cycle is 2: at stage time 7.5, t is 1.5, so it starts
    // burning with 0.2 s already spent.
    const float cycle = m_timeOn + m_timeOff + m_introTime + m_outroTime;
    if (!(cycle > 0.0f)) return;
    m_cycle = cycle;
    const float t = std::fmod(m_env->m_totalTime + offset, cycle);
    int32_t state = kState_Off;
    if (t <= m_timeOff) {
        m_carry = t;
    } else if (t <= m_timeOff + m_introTime) {
        state = kState_Intro;
        m_carry = t - m_timeOff;
    } else if (t <= m_timeOff + m_introTime + m_timeOn) {
        state = kState_Burning;
        m_carry = t - m_timeOff - m_introTime;
    } else {
        state = kState_Outro;
        m_carry = t - m_timeOff - m_introTime - m_timeOn;
    }
    // Tells the first OnStateEnter that the state began in the past; that entry clears it, so
    // later ones play in full.
    m_startPhase = m_carry;
    m_stateMachine.RequestState(state);
}

void Burner::JoinPlatform(qzSpawnPoint* spawnPoint, const qzVec3& offset) {
    qzEntity* platform = m_platform.Get();
    const qzVec3 own = spawnPoint ? spawnPoint->GetSpawnPosition() : GetPosition();
    // Measured between spawn places, because the platform may have moved before the burner is
    // built. Spawned at x 12 and 10 with an offset of -1.6 the gap is 0.4; a platform now at 15
    // puts the burner at 15.4.
    m_platformOffset = own - PlatformSpawnPosition(platform) + offset;
    SetPosition(platform->GetPosition() + m_platformOffset);
}

void Burner::Ride() {
    const qzEntity* platform = m_platform.Get();
    if (!platform) return;
    const qzVec3 target = platform->GetPosition() + m_platformOffset;
    const float step = m_frameDt;
    bool jumped = false;
    if (platform->m_objectType == OBJECTTYPE_MOVING_PLATFORM) {
        const PathMotionComponent* path = static_cast<const MovingPlatform*>(platform)->GetPathMotion();
        jumped = path && path->m_follower && path->m_follower->m_jumped;
    }
    // A jump of the path, or a zero time step that would divide by zero, sets the place outright.
    // Otherwise the gap is turned into a speed: 0.5 to cover in 0.1 s gives 5.
    if (jumped || step == 0.0f) SetPosition(target);
    else Move((target - GetPosition()) * (1.0f / step));
}

float Burner::ValveRate() {
    if (!m_valve.Get()) {
        qzEntity* valve = m_env->FindEntityByName(m_valveName);
        // The type check guards the cast below; until a valve is found the rate reads 0.
        if (!valve || valve->m_objectType != OBJECTTYPE_VALVE) return 0.0f;
        qzEntityRef::Set(&m_valve, valve);
        valve->m_cullMode = 2;
    }
    return static_cast<const Valve*>(m_valve.Get())->GetOpenAmount();
}

bool Burner::Elapsed(float duration) {
    const float due = duration - m_carry;
    const float t = m_stateMachine.GetStateTime();
    if (t < due) return false;
    // Success changes m_carry, so a second call in the same state would measure against another
    // due time. For 0.5 with 0.2 carried the state is due at 0.3; a frame at 0.34 passes 0.04 on.
    m_carry = t - due;
    return true;
}

bool Burner::IsStoodOn() const { return (m_body->m_touchedCategoriesUp & kHeroCategory) != 0; }

void Burner::UpdateOff() {
    if (m_valveName) {
        if (ValveRate() <= 0.0f) m_stateMachine.RequestState(kState_Intro);
        return;
    }
    if (m_timeOff <= 0.0f) {
        // Stepping off fires the burner after however short a stand; standing on past m_onTime
        // fires it too, under the hero's feet.
        if (IsStoodOn()) {
            m_standTime += m_frameDt;
        } else if (m_standTime > 0.0f) {
            m_stateMachine.RequestState(HeroType() == PLAYERTYPE_VOROZER ? kState_Delay : kState_Intro);
            m_standTime = 0.0f;
        }
    }
    // Only the step-on branch builds up m_standTime, so a timed burner never passes this test.
    if (m_onTime != 0.0f && m_standTime > m_onTime) m_stateMachine.RequestState(kState_Intro);
    if (m_timeOff > 0.0f && Elapsed(m_timeOff)) m_stateMachine.RequestState(kState_Intro);
}

void Burner::OnStateUpdate() {
    Ride();
    if (m_valveName && !m_valve.Get()) ValveRate();
    switch (GetState()) {
        case kState_Off: UpdateOff(); break;
        case kState_Delay:
            if (m_stateMachine.GetStateTime() >= kDelayTime) m_stateMachine.RequestState(kState_Intro);
            break;
        case kState_Intro:
            if (Elapsed(m_introTime)) m_stateMachine.RequestState(kState_Burning);
            break;
        case kState_Burning:
            if (m_valveName) {
                if (ValveRate() > 0.0f) m_stateMachine.RequestState(kState_Outro);
            } else if (Elapsed(m_timeOn)) {
                m_stateMachine.RequestState(kState_Outro);
            }
            break;
        case kState_Outro:
            if (Elapsed(m_outroTime)) m_stateMachine.RequestState(kState_Off);
            break;
        default: break;
    }
}

void Burner::OnStateEnter() {
    const bool resumed = m_startPhase != 0.0f;
    switch (GetState()) {
        case kState_Off:
            m_anim->Play("idle", -1, 1.0f);
            m_standTime = 0.0f;
            break;
        case kState_Intro: {
            // A state joined midway skips its one-shot animation, which would start from the
            // beginning and run late.
            if (resumed) m_anim->Play("loop", -1, 1.0f);
            else m_anim->Play("intro", 1, 1.0f, true);
            const qzGameCamera* camera = m_env->m_camera;
            // The view is tested at this moment only, so a burner scrolled into view later stays
            // silent until its next intro.
            if (camera && camera->IsPointInView(GetPosition(), kHearMargin)) PlayCombatSound(&m_sound, kFireSound);
            break;
        }
        case kState_Delay: break;
        case kState_Burning: m_anim->Play("loop", -1, 1.0f); break;
        case kState_Outro:
            if (resumed) m_anim->Play("idle", -1, 1.0f);
            else m_anim->Play("outro", 1, 1.0f, true);
            break;
        default: return;
    }
    m_startPhase = 0.0f;
}
