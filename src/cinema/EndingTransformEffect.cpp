/*
 * Plays one scripted prop whose row in kKinds sets its sprite bank, first target point, first
 * state and, for the spline kinds, its path and speed. The three kinds share one state enum in
 * consecutive ranges, and the state callbacks hand each state to the wizard, rat or knife
 * functions by its range. Enter functions start animations, look up targets and start or pause the
 * path; update functions wait for a time, a target x, a landing or the end of a sequence and then
 * request the next state. The wizard moves on a physics body, the others along a spline or by
 * direct position changes.
 */
#include "cinema/EndingTransformEffect.h"

#include <algorithm>
#include <cmath>

#include "cinema/CinemaActor.h"
#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "objects/AnimTile.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSplineComponent.h"
#include "qzSplineFormat.h"

namespace {
constexpr float kSpriteDepth = 3.0f;
constexpr float kBodyMass = 10000.0f;
constexpr uint32_t kBodyCategory = 0, kBodyMask = 1;
constexpr float kRunGravity = -64.0f;
constexpr int32_t kPassedPalette = 13;
constexpr float kBladeReach = 0.3f;
constexpr float kRatCrawl = 5.16f, kRatRun = 7.0f;
const qzVec3 kScopeShift(-0.6f, 1.6f, 0.0f);
}  // namespace

EndingTransformEffect::EndingTransformEffect(tqEnv* env, const qzVec3& position, int32_t kind)
    : qzEntity(env, nullptr), m_kind(kind >= 0 && kind < kKindCount ? kind : kKind_Wizard) {
    m_cullMode = 0;
    SetPosition(position);
    // The initialiser has already turned a kind outside the table into the wizard, so this index
    // is in range.
    const KindRow& row = kKinds[m_kind];
    AddComponent(&m_stateMachine, false);
    m_sprite = CinemaActor::Sprite(row.bank, nullptr, qzRenderPass::kPass_World);
    m_sprite->StoreOffset(qzVec3(0.0f, 0.0f, kSpriteDepth));
    m_sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // Has to play before MakeBody, which reads the world_collision box from this sprite.
    m_sprite->Play("Default", -1, 1.0f);
    if (m_kind == kKind_Wizard) MakeBody(env, position);
    else MakePath(env, position);
    AddComponent(m_sprite, true);
    m_target = Point(row.firstPoint);
    // Requested last, because the enter functions use the sprite, the body and the path made
    // above.
    m_stateMachine.RequestState(row.firstState);
}

void EndingTransformEffect::MakeBody(tqEnv* env, const qzVec3& position) {
    // Without the collision box the wizard cannot run: it stays a still sprite (logged) rather than fault.
    if (!env->m_physicsWorld || m_sprite->GetPropertyRectSize("world_collision").x <= 0.0f) {
        qzLog("Ending transform effect: the wizard has no world_collision box; it stands still\n");
        return;
    }
    m_body = qzPhysicsUtils::CreateFromAnimRect(m_sprite, this, "world_collision", position, env->m_physicsWorld,
                                                nullptr, 1.0f, 0);
    m_body->SetMass(kBodyMass);
    m_body->SetFilter(kBodyCategory, kBodyMask);
    AttachPhysics(m_body);  // owned from here
}

// Travel time is length over speed, so a spline of length 50 at the rat's speed of 10 takes 5
// seconds. A missing or zero-length spline leaves m_path null, which RunPath accepts.
void EndingTransformEffect::MakePath(tqEnv* env, const qzVec3& position) {
    const KindRow& row = kKinds[m_kind];
    const qzLevel* level = env->GetLevel();
    const qzSplineFormat* spline = level ? level->FindSpline(row.spline) : nullptr;
    if (!spline || spline->m_totalLength <= 0.0f) {
        qzLog("Ending transform effect: the level has no spline \"%s\"; the prop stays put\n", row.spline);
        return;
    }
    qzSplineParams params;
    params.m_spline = spline;
    params.m_startPosition = position;
    params.m_travelTime = spline->m_totalLength / row.pathSpeed;
    params.m_endMode = qzSplineParams::kEnd_Stop;
    m_path = new qzSplineComponent(this);
    m_path->Setup(params);
    // Waits here until an enter function calls RunPath(true); the first states of both the rat and
    // the knife do so.
    m_path->m_paused = 1;
    m_path->m_endCallback = &EndingTransformEffect::OnPathEnd;
    m_path->m_endUserData = this;
    AddComponent(m_path, true);
}

// Records the end and requests no state itself; UpdateRat polls the flag while the rat is held.
void EndingTransformEffect::OnPathEnd(bool reachedEnd, void* self) {
    static_cast<EndingTransformEffect*>(self)->m_pathDone = reachedEnd;
}

// A missing point gives the zero vector, so Past then holds as soon as the prop's x is above 0.
qzVec3 EndingTransformEffect::Point(const char* name) const {
    const auto* env = static_cast<const tqEnv*>(m_env);
    qzVec3 out;
    if (!env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition(name, out)) return qzVec3();
    return out;
}

// The name test matters: another sequence that has run out of loops does not count as the end of
// this one.
bool EndingTransformEffect::Ended(const char* sequence) const {
    return m_sprite->IsSequence(sequence) && m_sprite->GetLoopsLeft() == 0;
}

void EndingTransformEffect::Play(const char* sequence, int32_t loops, bool restart) {
    m_sprite->Play(sequence, loops, 1.0f, restart);
}

void EndingTransformEffect::SwitchBank(const char* bank) {
    if (qzFileReader::IsInData(bank)) m_sprite->SetAnb(bank);
    else qzLog("Ending transform effect: the bank \"%s\" is not in the data; the prop keeps its look\n", bank);
}

void EndingTransformEffect::RunPath(bool run) {
    if (m_path) m_path->m_paused = run ? 0 : 1;
}

// A request for the state already running is dropped, so repeated calls do not enter it again.
void EndingTransformEffect::Request(int32_t state) {
    if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
}

// The capacity limits how many tiles are fetched, not how many match, so a match beyond it is not
// found. It is clamped to the size of the local array.
qzAnimComponent* EndingTransformEffect::FindTile(const qzEnv* env, std::initializer_list<const char*> sequences,
                                                 uint32_t capacity) {
    qzEntity* found[kMaxBladeTiles];
    const uint32_t count = env->GetEntitiesByType(OBJECTTYPE_ANIM_TILE, found, std::min(capacity, kMaxBladeTiles));
    for (uint32_t i = 0; i < count; ++i) {
        qzAnimComponent* anim = static_cast<AnimTile*>(found[i])->m_pAnim;
        if (!anim) continue;
        for (const char* sequence : sequences) {
            if (anim->IsSequence(sequence)) return anim;
        }
    }
    return nullptr;
}

void EndingTransformEffect::OnStateEnter() {
    const int32_t state = m_stateMachine.GetState();
    // The comparisons rely on the enum order: Run and Fall, then Held to Revive, then Sword to
    // Fly. A new state has to be placed inside its kind's range.
    if (state <= kState_Fall) EnterWizard(state);
    else if (state <= kState_Revive) EnterRat(state);
    else EnterKnife(state);
}

void EndingTransformEffect::OnStateUpdate() {
    const int32_t state = m_stateMachine.GetState();
    if (state <= kState_Fall) UpdateWizard(state);
    else if (state <= kState_Revive) UpdateRat(state);
    else UpdateKnife(state);
}

void EndingTransformEffect::EnterWizard(int32_t state) {
    if (state == kState_Run) {
        Play("runLoop", -1);
        if (!m_body) return;
        float speed = kRunSpeed;
        // Runs again at each landing, so a change of speed takes effect on the first entry after 2
        // seconds: index 0 then runs at 10, index 1 at 9.25 and the others stay at 9.
        if (m_localTime > kFastAfter && m_index == 0) speed = kFirstRunSpeed;
        if (m_localTime > kFastAfter && m_index == 1) speed = kSecondRunSpeed;
        const qzVec3 velocity = m_body->GetVelocity();
        m_body->SetVelocity(speed, velocity.y, velocity.z);
        // Fall sets no acceleration of its own, so this gravity is also what brings the wizard
        // down.
        m_body->SetAcceleration(qzVec3(0.0f, kRunGravity, 0.0f));
    } else {
        Play("fall", -1);
    }
}

void EndingTransformEffect::UpdateWizard(int32_t state) {
    if (!m_body) return;
    if (state == kState_Run) {
        if (Past(m_target)) {
            if (const PaletteManager* palettes = PaletteManager::GetIfExists()) {
                m_sprite->m_sprite.m_palette = palettes->GetPalette(kPassedPalette, true);
            }
        }
        if (!m_body->IsGrounded()) Request(kState_Fall);
        return;
    }
    const qzVec3 velocity = m_body->GetVelocity();
    // Forward speed drops by 20 a second in the air, so a run at 9 is spent after 0.45 s. The
    // lower clamp of 0 keeps the drag from pushing the wizard backwards.
    m_body->SetVelocity(std::clamp(velocity.x - kFallDrag * Dt(), 0.0f, kMaxFallSpeed), velocity.y, velocity.z);
    if (m_body->IsGrounded()) Request(kState_Run);
}

void EndingTransformEffect::EnterRat(int32_t state) {
    switch (state) {
    case kState_Held:
        Play("held", -1);
        RunPath(true);
        break;
    case kState_Zap:
        // The path stays paused from here on, so Nudge alone moves the rat in the later states.
        RunPath(false);
        m_tile = FindTile(m_env, {"curtainBlock", "curtainBlockLightning"}, kMaxTiles);
        break;
    case kState_ToScrew:
        // The bank is switched before "dead" is played, as the sequence is taken from the bank in
        // use.
        SwitchBank("enemies/windupRat.anb");
        Play("dead", -1);
        m_target = Point("rat_screw");
        break;
    case kState_Wind: m_tile = FindTile(m_env, {"clawWindDown", "clawWindLoop", "clawWindUp", "clawWindUpIdle"}, kMaxTiles); break;
    case kState_Revive: Play("revive", 1, true); break;
    default: break;
    }
}

void EndingTransformEffect::UpdateRat(int32_t state) {
    switch (state) {
    case kState_Held:
        if (m_pathDone) Request(kState_Zap);
        break;
    case kState_Zap:
        if (!m_tile) {
            Kill();
            return;
        }
        // The curtain shows lightning from 0.25 s to 0.75 s, and the rat starts to crawl at 1 s.
        if (Crossed(0.25f)) m_tile->Play("curtainBlockLightning", -1, 1.0f);
        if (Crossed(0.75f)) m_tile->Play("curtainBlock", -1, 1.0f);
        if (Time() >= 1.0f) Request(kState_ToScrew);
        break;
    case kState_ToScrew:
        Nudge(qzVec3(kRatCrawl * Dt(), 0.0f, 0.0f));
        if (Past(m_target)) Request(kState_Wind);
        break;
    case kState_Wind:
        if (!m_tile) {
            Kill();
            return;
        }
        // The claw goes down at 0.2 s, winds from 0.4 s and lifts at 0.8 s; the rat revives just
        // after 0.85 s, while the claw is still going up.
        if (Crossed(0.2f)) m_tile->Play("clawWindDown", 1, 1.0f, true);
        if (Crossed(0.4f)) m_tile->Play("clawWindLoop", -1, 1.0f);
        if (Crossed(0.8f)) m_tile->Play("clawWindUp", 1, 1.0f, true);
        if (Time() > 0.85f) Request(kState_Revive);
        break;
    case kState_Revive:
        // Switching to "idle" ends this condition and starts the run below. The state requests no
        // successor, so the rat keeps running right.
        if (Ended("revive")) Play("idle", -1);
        if (m_sprite->IsSequence("idle")) Nudge(qzVec3(kRatRun * Dt(), 0.0f, 0.0f));
        break;
    default: break;
    }
}

void EndingTransformEffect::EnterKnife(int32_t state) {
    switch (state) {
    case kState_Sword:
        Play("sword", 1, true);
        m_target = Point("knife_fire");
        RunPath(true);
        // A null tile is what makes the Sword update look for the blade.
        m_tile = nullptr;
        break;
    case kState_Cut:
        Play("bottomCut", 1);
        m_target = Point("knife_tip");
        break;
    case kState_TipTurn:
        m_target = Point("knife_tipturn");
        RunPath(false);
        break;
    case kState_Turn:
        Play("tipRocket1Turn", 1);
        m_target = Point("knife_tip2intro");
        break;
    case kState_Tip2Intro:
        Play("tipRocket2Intro", 1);
        m_target = Point("knife_tip2");
        break;
    case kState_Tip2:
        Play("tipRocket2", -1);
        m_target = Point("knife_scope");
        break;
    case kState_Scope:
        Play("tipRocket2Scope", 1);
        RunPath(false);
        break;
    default: break;
    }
}

void EndingTransformEffect::UpdateKnife(int32_t state) {
    switch (state) {
    case kState_Sword:
        // The blade is cut from 0.3 before the target, so a target at x = 20 starts the search at
        // 19.7. The search repeats each update until a tile is found.
        if (!m_tile && GetPosition().x > m_target.x - kBladeReach) {
            m_tile = FindTile(m_env, {"blade", "bladeCut"}, kMaxBladeTiles);
            if (m_tile) m_tile->Play("bladeCut", -1, 1.0f);
        }
        if (Past(m_target)) Request(kState_Cut);
        break;
    case kState_Cut:
        // Playing "tip" makes the condition false, so one falling knife is spawned per cut.
        if (Ended("bottomCut") && !m_sprite->IsSequence("tip")) {
            Play("tip", -1);
            Debris::SpawnFallingKnife(m_env, GetPosition());
        }
        if (Crossed(0.5f)) {
            // The blade is looked up again: the stage may have lost it since the cut.
            m_tile = FindTile(m_env, {"blade", "bladeCut"}, kMaxBladeTiles);
            if (m_tile) m_tile->Play("blade", -1, 1.0f);
        }
        if (Past(m_target)) Request(kState_TipTurn);
        break;
    case kState_TipTurn:
        if (Crossed(0.2f)) Play("tipRocket1", -1);
        // The path was paused on entry; the knife moves on after 0.8 s, and without that it could
        // not pass the next target.
        if (Time() > 0.8f) RunPath(true);
        if (Past(m_target)) Request(kState_Turn);
        break;
    case kState_Turn:
        if (Ended("tipRocket1Turn")) Play("tipRocket1Turned", -1);
        if (Past(m_target)) Request(kState_Tip2Intro);
        break;
    case kState_Tip2Intro:
        if (Ended("tipRocket2Intro")) Request(kState_Tip2);
        break;
    case kState_Tip2:
        if (Past(m_target)) Request(kState_Scope);
        break;
    case kState_Scope:
        if (Ended("tipRocket2Scope")) {
            // The shift comes before the hover base is taken, so the flight swings around the
            // shifted height.
            Nudge(kScopeShift);
            m_hoverBase = GetPosition();
            SwitchBank("enemies/sineKnife.anb");
            Play("idle", -1);
        }
        if (Crossed(0.8f)) Request(kState_Fly);
        break;
    case kState_Fly: {
        const qzVec3 at = GetPosition();
        // The sine is 0 on entry, so the flight starts at the base height without a jump. It
        // swings 2 units either way with a period of about 2.1 s, and the thrusters show as off in
        // the upper half.
        const float y = m_hoverBase.y + kHoverAmplitude * std::sin(kHoverRate * Time());
        SetPosition(qzVec3(at.x + kFlySpeed * Dt(), y, 0.0f));
        Play(y > m_hoverBase.y ? "idleThrustersOff" : "idle", -1);
        break;
    }
    default: break;
    }
}
