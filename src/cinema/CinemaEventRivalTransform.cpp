/*
 * Plays a long scripted scene between a rival actor, created here, and an entity named "vorozer"
 * that is looked up in the stage. Update is a switch over m_phase: the rival walks in, speaks and
 * runs off, then the other rises, flies, transforms and summons, and the last phase calms the
 * lightning and ends the scene. Phases move on by m_time, by arrival, by the dialogue or by the
 * end of an animation. HoldPan stops the camera path for the talk, and EndScene reports the path
 * as done.
 */
#include "cinema/CinemaEventRivalTransform.h"

#include "bosses/VorozerOstrelBoss.h"
#include "cinema/CameraController.h"
#include "cinema/CinemaActor.h"
#include "cinema/CinemaDialogue.h"
#include "cinema/CinemaTween.h"
#include "cinema/VignetteCast.h"
#include "media/DialogueManager.h"
#include "objects/LightningArea.h"
#include "objects/PathMotionComponent.h"
#include "objects/SilhouetteComponent.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzRenderPass.h"
#include "qzSplineComponent.h"

namespace {
constexpr const char* kRivalVignette = "Rival transform scene";
constexpr int32_t kMusic = 13;
// Shared by the hidden sprite made in the constructor and the later swap, so both name the same
// bank.
constexpr uint32_t kEndingBankRow = 43;
constexpr float kHiddenDepth = -1.9f;
// Depth offsets of the same sprite in turn: -10 while seated, 0 after the rise, -4.5 once
// transformed.
constexpr float kSeatedDepth = -10.0f;
constexpr float kTransformedDepth = -4.5f;
constexpr float kWalkAfter = 3.0f;
constexpr float kHoldAfter = 1.5f;
constexpr float kLineAfter = 0.6f;
constexpr float kRunOffSpeed = 8.0f;
const qzVec3 kRunOff(16.0f, 0.0f, 0.0f);
constexpr float kRivalRiseAfter = 1.5f;
constexpr float kFlyAfter = 1.6f;
constexpr float kFlyTime = 2.0f;
const qzVec3 kFlight(4.8f, 3.2f, 0.0f);
constexpr float kStormAt = 1.1f, kSummonAt = 1.2f, kLastStormAt = 3.0f;
constexpr const char* kLineKey = "Ending_BQ_01";
constexpr int32_t kWaitState = 0;
// The rise's frame sounds: frame index, event, volume (-1 its own).
constexpr struct {
    uint32_t frame;
    int32_t event;
    float volume;
} kRiseSounds[] = {{2, 415, 0.5f}, {6, 701, -1.0f}, {9, 327, 0.2f}};
constexpr int32_t kFlySound = 109, kTransformSound = 111, kRoarSound = 163, kStormSound = 410;

void PlaySprite(qzAnimComponent* sprite, const char* sequence, int32_t loops, float speed = 1.0f) {
    if (sprite) sprite->Play(sequence, loops, speed);
}
// A missing sprite counts as finished, so nothing waits for an animation that cannot end.
bool Finished(const qzAnimComponent* sprite) { return !sprite || sprite->GetLoopsLeft() == 0; }
}  // namespace

CinemaEventRivalTransform::CinemaEventRivalTransform(CameraController* owner, tqEnv* env, const qzVec3& spawn)
    : CinemaEvent(owner, env), m_flyX(FinishedCinemaTween()), m_flyY(FinishedCinemaTween()),
      m_origin(spawn.x, spawn.y, 0.0f) {
    m_rival = CinemaActor::Make(env, qzVec3(m_origin.x - kRivalStartLeft, m_origin.y, 0.0f), CinemaActor::RivalBank(),
                                CinemaActor::RivalPalette());
    m_rival->m_anim->Play("run", -1, 1.0f);
    // Holds the ending bank from the stage's start; nothing ever shows it.
    if (owner) {
        m_hiddenSummon = CinemaActor::Sprite(BodySwap::GetAnimBankPath(0, kEndingBankRow), nullptr, qzRenderPass::kPass_World);
        m_hiddenSummon->Play("summonOpen", -1, 1.0f);
        m_hiddenSummon->m_localOffset.z = kHiddenDepth;
        m_hiddenSummon->SetVisible(false);
        owner->AddComponent(m_hiddenSummon, true);
    }
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(kMusic);
    }
}

qzAnimComponent* CinemaEventRivalTransform::Sprite() const {
    return m_vorozer ? m_vorozer->FindComponent<qzAnimComponent>() : nullptr;
}

// Restarts the clock along with the phase, so each delay counts from the start of its phase.
// Phases 3 and 7 are entered by setting m_phase directly, as they do not read the clock.
void CinemaEventRivalTransform::Phase(int32_t phase) {
    m_phase = phase;
    m_time = 0.0f;
}

// Pauses both the path component and its follower, and clears the done flag that EndScene sets.
void CinemaEventRivalTransform::HoldPan() {
    if (!m_pOwner) return;
    if (PathMotionComponent* pan = m_pOwner->m_pPathMotion) {
        pan->m_paused = true;
        if (pan->m_follower) pan->m_follower->m_paused = 1;
    }
    m_pOwner->m_pathDone = false;
}

void CinemaEventRivalTransform::EndScene() {
    if (m_pOwner) m_pOwner->m_pathDone = true;
}

void CinemaEventRivalTransform::CalmLightning() {
    // The singleton is fetched only if a registry exists.
    if (!LightningArea::HasRegistry()) return;
    LightningArea::GetSingleton().ForEach([](LightningArea* area) { area->m_stateMachine.RequestState(kWaitState); });
}

void CinemaEventRivalTransform::Update(float dt) {
    // Taken before the clock moves, so the two values span this update for the time crossing
    // tests.
    m_prevTime = m_time;
    if (!m_searched) {
        // Searched on the first update only; an entity that appears later is not picked up.
        m_searched = true;
        m_vorozer = m_pEnv->FindEntityByName("vorozer");
        if (qzAnimComponent* sprite = Sprite()) {
            m_vorozer->m_cullMode = 0;
            if (qzTexture* palette = CinemaActor::HeroPalette()) sprite->m_sprite.m_palette = palette;
            sprite->m_localOffset.z = kSeatedDepth;
            auto* silhouette = new SilhouetteComponent();
            silhouette->m_pEntity = m_vorozer;
            silhouette->m_pAnim = sprite;
            m_vorozer->AddComponent(silhouette, true);
        } else {
            // An entity without a sprite is dropped entirely, so a sprite found below means the
            // entity is there too.
            m_vorozer = nullptr;
            VignetteCast::LogMissing(m_loggedVorozer, kRivalVignette, "entity \"vorozer\" with a sprite");
        }
    }
    qzAnimComponent* sprite = Sprite();
    qzAnimComponent* rival = m_rival->m_anim;
    switch (m_phase) {
    case 0:
        m_time += dt;
        if (m_time > kWalkAfter) {
            Phase(1);
            m_rival->MoveTo(m_origin.x, m_origin.y, m_origin.z);
        }
        break;
    case 1:
        m_time += dt;
        // Only a pause; whether the rival has arrived is checked in the next phase.
        if (m_time > kHoldAfter) Phase(2);
        break;
    case 2:
        if (!m_rival->HasArrived()) break;
        // Repeated on each update until the line starts, so the path stays held while the rival
        // settles.
        HoldPan();
        if (!rival->IsSequence("idleCrossed")) {
            // The clock is reset as the pose begins, so the 0.6 s before the line count from the
            // pose and not from the arrival.
            m_time = 0.0f;
            m_rival->Play("idleCrossed", -1, 1.0f);
        } else {
            m_time += dt;
            if (m_time > kLineAfter) {
                CinemaDialogue::Start(kLineKey);
                m_phase = 3;
            }
        }
        break;
    case 3:
        if (DialogueManager::Get().IsFinished()) {
            Phase(4);
            m_rival->m_speed = kRunOffSpeed;
            rival->Play("run", -1, 1.0f);
            // Measured from where the rival stands now, 16 units to the left.
            const qzVec3 away = m_rival->m_ownerEntity->GetPosition() - kRunOff;
            m_rival->MoveTo(away.x, away.y, away.z);
        }
        break;
    case 4:
        m_time += dt;
        if (m_time > kRivalRiseAfter) {
            // Later phases use the entity and the sprite directly and rely on this exit to keep a
            // missing one away from them.
            if (!sprite) {
                // Without the reaper the dream has nothing more to show.
                Phase(9);
                break;
            }
            PlaySprite(sprite, "locketSitOutroBlue", 1);
            Phase(5);
        }
        break;
    case 5:
        if (sprite && sprite->IsPlaying()) {
            for (const auto& sound : kRiseSounds) {
                if (sprite->GetFrameIndex() == sound.frame) VignetteCast::PlaySound(sound.event, sound.volume);
            }
        }
        if (Finished(sprite)) {
            PlaySprite(sprite, "idleNoCloak", -1);
            // Back from the seated depth now that the figure stands.
            if (sprite) sprite->m_localOffset.z = 0.0f;
        }
        m_time += dt;
        // Counted from the start of the rise, independent of whether its animation has ended.
        if (m_time > kFlyAfter) {
            Phase(6);
            // Easing x in and y out bends the path: it climbs first and moves forward later.
            // Halfway through, x is at 0.25 and y at 0.75, so the offset is (1.2, 2.4) out of
            // (4.8, 3.2).
            VignetteCast::InitUnit(m_flyX, qzTween::kQuad * 4 + qzTween::kIn, kFlyTime);
            VignetteCast::InitUnit(m_flyY, qzTween::kQuad * 4 + qzTween::kOut, kFlyTime);
            PlaySprite(sprite, "flyIntro", 2);
            VignetteCast::PlaySound(kFlySound);
            m_from = m_vorozer->GetPosition();
            m_to = m_from + kFlight;
        }
        break;
    case 6: {
        if (Finished(sprite)) {
            PlaySprite(sprite, "fly", -1);
            VignetteCast::PlaySound(kRoarSound);
        }
        // The flight waits for the intro: the tweens stand still until the "fly" loop is on.
        if (sprite && sprite->IsSequence("fly")) {
            m_flyX.Advance(dt);
            m_flyY.Advance(dt);
        }
        const qzVec3 alongX = qzVec3Lerp(m_from, m_to, m_flyX.m_value);
        m_vorozer->SetPosition(qzVec3(alongX.x, qzVec3Lerp(m_from, m_to, m_flyY.m_value).y, alongX.z));
        if (m_flyY.IsDone()) {
            PlaySprite(sprite, "transformIntro", 2);
            VignetteCast::PlaySound(kTransformSound);
            m_phase = 7;
        }
        break;
    }
    case 7:
        // Passes here twice: the end of the intro starts the transformation, and the end of that
        // swaps the bank and moves on.
        if (!Finished(sprite)) break;
        // The bank spells the sequence this way.
        if (sprite->IsSequence("trransform")) {
            Phase(8);
            sprite->SetAnb(BodySwap::GetAnimBankPath(0, kEndingBankRow), CinemaActor::HeroPalette());
            sprite->Play("idle", -1, 1.0f);
            sprite->m_localOffset.z = kTransformedDepth;
            VignetteCast::SetFirstFlash();
            VignetteCast::PlaySound(kRoarSound);
        } else {
            sprite->Play("trransform", 1, 1.0f);
        }
        break;
    case 8:
        m_time += dt;
        if (HasTimeCrossed(kStormAt)) {
            VignetteCast::PlaySound(kStormSound);
            SetLightningStorm(true);
        }
        if (HasTimeCrossed(kSummonAt)) {
            sprite->SetVisible(true);
            sprite->Play("summonOpen", 3, 1.0f);
        }
        // The idle started in phase 7 loops endlessly, so this chain begins only after
        // "summonOpen" has run its three loops. Each sequence then starts the next: closed, outro,
        // idle.
        if (Finished(sprite)) {
            if (sprite->IsSequence("summonOpen")) {
                sprite->Play("summonClosed", 5, 1.0f);
            } else if (sprite->IsSequence("summonClosed")) {
                SetLightningStorm(false);
                sprite->Play("summonOutro", 1, 1.0f);
                EndScene();
            } else if (sprite->IsSequence("summonOutro")) {
                sprite->Play("idle", -1, 1.0f);
            }
        }
        // Ends the phase at 3 s whichever sequence is playing; parts of the chain not reached by
        // then are left out, and the last phase ends the scene itself.
        if (HasTimeCrossed(kLastStormAt)) {
            SetLightningStorm(true);
            Phase(9);
        }
        break;
    default:
        m_time += dt;
        // Repeated on every update, so an area that leaves the waiting state is sent back to it.
        CalmLightning();
        EndScene();
        break;
    }
}
