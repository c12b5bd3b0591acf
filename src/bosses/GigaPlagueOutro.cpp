// The giant alchemist's ending after its defeat: the white flash, Mona and the presented serum, the thrown bomb
// that becomes the cracking serum vial carried to the screen's centre, and Mona's exit that ends the stage.
#include <cmath>

#include "bosses/GigaPlagueBoss.h"
#include "bosses/ViewCover.h"
#include "combat/CombatSound.h"
#include "combat/ParticleSpawn.h"
#include "heroes/PlagueBomb.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/PlagueEssence.h"
#include "player/Player.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzActorComponent.h"
#include "qzActorEntity.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundEvent.h"

namespace {
namespace giga_outro {
// The ids are constant expressions, so the static_assert below turns a name whose id is not
// positive into a build error.
constexpr int32_t Sound(const char* name) { return NamedSoundEvents::Id(name); }
constexpr int32_t kSoundThunder = Sound("EFFECT_THUNDER_CLAP");
constexpr int32_t kSoundCoinWave = Sound("EFFECT_TREASUREOSTREL_COINWAVE");
constexpr int32_t kSoundWind = Sound("EFFECT_WIND_WIND_SIDE");
constexpr int32_t kSoundScreenFlash = Sound("EFFECT_CUTSCENE_SCREENFLASH");
constexpr int32_t kSoundRumbleLoop = Sound("EFFECT_DUMBRIL_RUMBLE_LOOP");
constexpr int32_t kSoundRumbleEnd = Sound("EFFECT_DUMBRIL_RUMBLE_END");
static_assert(kSoundThunder > 0 && kSoundCoinWave > 0 && kSoundWind > 0 && kSoundScreenFlash > 0 &&
                  kSoundRumbleLoop > 0 && kSoundRumbleEnd > 0,
              "named sounds");

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kWarmLight = 0xfff0c864u;
// Seconds for each step of the flash after the first; UpdateWhiteFlash reloads its timer with
// this.
constexpr float kFlashStep = 0.05f;
constexpr float kMonaLift = 2.32f;
constexpr float kMonaExit = 50.0f;
constexpr float kLastLineHold = 2.5f;
// State numbers of PlagueEssence: the first is requested when the orb is made in kStateMona, the
// second when UpdateOutroTalk lets go of it.
constexpr int32_t kOrbPresented = 35, kOrbHandedOn = 38;
// A curve number is the family times four plus the easing variant, here a quadratic that eases at
// both ends.
constexpr uint32_t kCurveQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
// Positive x sends the bomb right, to match the FaceRight call made when the throw animation
// starts.
const qzVec3 kThrowVelocity(8.5f, 18.0f, 0.0f);
constexpr const char* kStainedGlass[] = {"stainedGlass", "stainedGlassCrack1", "stainedGlassCrack2",
                                         "stainedGlassCrack3"};
// The essences the vial flashes through, in the order of the global counter.
constexpr uint32_t kEssenceTypes[GigaPlagueBoss::kEssenceCount] = {
    OBJECTTYPE_KING_OSTREL_BOSS,   OBJECTTYPE_MOLE_OSTREL_BOSS,   OBJECTTYPE_TOLVIN_OSTREL_BOSS,
    OBJECTTYPE_PROPELLER_OSTREL_BOSS, OBJECTTYPE_VOROZER_OSTREL_BOSS, OBJECTTYPE_TINKER_OSTREL_BOSS,
    OBJECTTYPE_TREASURE_OSTREL_BOSS, OBJECTTYPE_POLAR_OSTREL_BOSS};
// The debris emitters around the vial: (depth, z offset).
constexpr float kDebris[GigaPlagueBoss::kDebrisCount][2] = {{5.0f, 5.0f}, {-5.0f, -5.0f}, {-10.0f, -8.0f},
                                                             {8.5f, 8.0f}, {0.0f, -3.0f}};
constexpr float kDebrisHeight = 24.0f;
constexpr float kVialDepth = -8.0f;

// Takes a null camera, so the vial code can shake without checking for one first.
void Shake(qzGameCamera* camera, float intensity, float seconds) {
    if (camera) camera->AddShake(intensity, seconds);
}
}  // namespace giga_outro
}  // namespace

namespace go = giga_outro;

uint32_t GigaPlagueBoss::s_essenceCounter = 0;

// Looks the component up through the entity reference on each call. It gives null when Mona was
// not spawned or her entity is gone, so callers must check the result.
qzActorComponent* GigaPlagueBoss::Mona() const {
    qzEntity* entity = m_mona.Get();
    return entity ? entity->FindComponent<qzActorComponent>() : nullptr;
}

// Puts the entity and both part motions at the world origin. The giant has to stay alive because
// its state machine runs the rest of the ending, so it is moved out of the scene instead of
// removed. The later states repeat this on each update.
void GigaPlagueBoss::Park() {
    for (GigaMotion& motion : m_motion) motion.m_pos = qzVec3();
    SetPosition(qzVec3());
}

// One-time setup on entering a state of the ending; UpdateEnding then does the work per frame and
// requests the next state. The order is kStateFlashEnd, kStateMona, kStateOutro, kStateExit, and
// other states fall through to the default untouched.
void GigaPlagueBoss::EnterEnding(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    qzGameCamera* camera = env->m_camera;
    Player* first = env->m_pPlayer[0];
    switch (state) {
        case kStateFlashEnd:
            // Timer and count must both be zero here, since UpdateWhiteFlash reads them as the
            // start of the white and game sequence.
            m_flashTimer = 0.0f;
            m_flashCount = 0;
            m_deathFlash.Start(false);
            if (env->m_layerManager) {
                for (const char* name : go::kStainedGlass) {
                    const int32_t layer = StageLayer::Find(env, name, nullptr);
                    // Layers are looked up by name and a stage without one of them just skips it.
                    if (layer != StageLayer::kNoLayer) env->m_layerManager->SetLayerVisible(layer, false);
                }
            }
            // The duration is far longer than this state lasts; kStateMona makes the same call
            // with 0.
            StartHurtFlash(-1, 10000.0f);
            break;
        case kStateMona: {
            PlayCombatSound(&m_sound, go::kSoundCoinWave);
            StartHurtFlash(-1, 0.0f);
            Park();
            // Without a camera the arena box stands in for the view, so the placing below still
            // has a centre and half extents.
            const qzBox view = camera ? camera->GetViewRect() : m_arena;
            const qzVec3 centre = view.m_centre;
            qzActorComponent* mona = nullptr;
            if (qzFileReader::IsInData(kMonaBank)) {
                // Mona stands halfway between the view's left edge and its centre: with a centre x
                // of 100 and a half width of 20 she is at 90. Her height is measured from the
                // lower edge of the view.
                mona = SpawnActorEntity(env, centre.x - view.m_halfExtents.x * 0.5f,
                                                          centre.y - view.m_halfExtents.y + go::kMonaLift, 0.0f,
                                                          kMonaBank);
            } else {
                qzLog("GigaPlagueBoss: the bank \"%s\" is not in the data; the ending has no Mona\n", kMonaBank);
            }
            if (mona) {
                qzEntityRef::Set(&m_mona, static_cast<qzEntity*>(mona->GetOwner()));
                mona->Play("idle", -1, 1.0f);
            }
            if (first) {
                const qzVec3 at = first->GetPosition();
                // Only x changes, so the hero keeps its height and depth. Facing left turns it
                // towards Mona, who stands on that side.
                first->SetPosition(qzVec3(centre.x, at.y, at.z));
                first->FaceLeft();
                first->SetInputEnabled(false);
                auto* orb = new PlagueEssence(env, qzVec3(centre.x, centre.y, at.z), this, 0);
                orb->m_cullMode = 0;
                orb->RequestState(go::kOrbPresented);
                orb->BecomeSerum(true);
                qzEntity::AddChild(env->GetRootEntity(), orb);
                // The reference is what UpdateOutroTalk uses to find the orb and hand it on; it
                // clears the reference then, so the hand-over happens once.
                qzEntityRef::Set(&m_serumOrb, orb);
            }
            ControllerLight::SetAll(go::kWarmLight);
            break;
        }
        case kStateOutro: {
            // A dialogue that cannot show counts as finished: the throw and the exit follow at once.
            DialogueManager& dialogue = DialogueManager::Get();
            if (!(dialogue.InitIfNeeded() && dialogue.HasLine(kOutroDialogue, true) && dialogue.Start(kOutroDialogue, true))) {
                qzLog("GigaPlagueBoss: the line \"%s\" cannot show; the ending goes on without it\n", kOutroDialogue);
            }
            break;
        }
        case kStateExit:
            if (camera) camera->AddShake(10.0f, -1.0f);
            if (qzActorComponent* mona = Mona()) {
                mona->Play("walk", -1, 1.0f);
                // Mona() returned a component, so the reference resolves here and Get() can be
                // used directly. She walks 50 to the left at her own height and depth.
                const qzVec3 at = m_mona.Get()->GetPosition();
                mona->MoveTo(at.x - go::kMonaExit, at.y, at.z);
            }
            break;
        default: break;
    }
}

// Runs one step of the flash per timer expiry. The timer enters at 0, so the very first update
// draws white, plays the thunder and moves on to count 1; later steps last 0.05 seconds each. From
// count 4 on the cover is drawn on each update until the state ends.
void GigaPlagueBoss::UpdateWhiteFlash() {
    m_flashTimer -= Dt();
    // White, the game, white, the game, a step each, then white until Mona comes.
    if (m_flashCount == 0 || m_flashCount == 2 || m_flashCount >= 4) {
        DrawViewCover(*m_shapeDraw, m_env->m_camera, m_arena, go::kWhite);
    }
    if (m_flashTimer <= 0.0f) {
        if (m_flashCount == 0) PlayCombatSound(&m_sound, go::kSoundThunder);
        ++m_flashCount;
        m_flashTimer = go::kFlashStep;
    }
}

// Called on each update until m_thrown is set. It waits for the hero's animation to offer a
// "throw" point, then starts the sounds and creates the bomb there. The early return comes before
// any sound or state change, so waiting has no side effects.
void GigaPlagueBoss::ThrowBomb(Player& first) {
    qzAnimComponent* anim = first.GetAnim();
    const qzVec3 point = anim ? anim->GetPropertyPoint("throw") : qzVec3();
    // A point of exactly zero is read as no point, which also covers a hero without an animation
    // component.
    if (point.x == 0.0f && point.y == 0.0f && point.z == 0.0f) {
        // Kept waiting as the ending is written: without the point the bomb never leaves the hand. Said once the
        // throw has played through without one.
        if (!m_noThrowPointLogged && m_endTimer > 0.0f) {
            m_noThrowPointLogged = 1;
            qzLog("GigaPlagueBoss: the bank of hero %s has no \"throw\" point on \"throwStandingEnd\"; the ending "
                  "waits\n",
                  first.GetClassName());
        }
        return;
    }
    PlayCombatSound(&m_sound, go::kSoundScreenFlash);
    if (qzSoundManager::Get().GetSceneCount() > 0) {
        qzSoundEventHandle rumble = m_sound.Play(0, go::kSoundRumbleLoop);
        if (rumble.Get()) rumble->SetVolume(0.5f);
    }
    m_thrown = 1;
    const qzVec3 at = first.GetPosition();
    const qzVec3 offset = first.GetSpriteOffset() + point;
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // The bomb starts at the hand, and the second point has the same height but the hero's own x.
    // With the hero at (100, 10) and an offset of (2, 3) they are (102, 13) and (100, 13).
    auto* bomb = new PlagueBomb(env, offset + at, qzVec3(at.x, at.y + offset.y, at.z), go::kThrowVelocity,
                                PlagueBomb::kKindSerum, -1);
    // The vial lives on it until the stage ends: no fuse, never culled.
    bomb->m_fuseTimer = 0.0f;
    bomb->m_cullMode = 0;
    qzEntity::AddChild(env->GetRootEntity(), bomb);
    if (bomb->m_pAnim) {
        // The hero's animation cannot be null here, because a null one gives a zero point and has
        // returned above. The bomb's sprite takes over the hero's depth offset and bias so that it
        // sorts relative to the hero.
        bomb->m_pAnim->m_localOffset.z += anim->m_localOffset.z - 1.0f;
        bomb->m_pAnim->GetSprite().m_depthBias += anim->GetSprite().m_depthBias;
    }
    qzEntityRef::Set(&m_thrownBomb, bomb);
}

// Drives the talk from the dialogue's labels: "collect" hands on the orb, "toss" starts the throw,
// and the end of both dialogue and throw leads to kStateExit. A finished dialogue satisfies both
// labels, so the throw does not depend on the text being shown.
void GigaPlagueBoss::UpdateOutroTalk() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* first = env->m_pPlayer[0];
    qzAnimComponent* firstAnim = first ? first->GetAnim() : nullptr;
    DialogueManager& dialogue = DialogueManager::Get();
    const float dt = Dt();
    Park();
    if (auto* orb = static_cast<PlagueEssence*>(m_serumOrb.Get())) {
        if (dialogue.IsFinished() || dialogue.IsRunning("collect")) {
            orb->RequestState(go::kOrbHandedOn);
            qzEntityRef::Set(&m_serumOrb, nullptr);
            // A throw already playing is left alone; switching to idle would cut it off before its
            // throw point came up.
            if (first && !(firstAnim && firstAnim->IsSequence("throwStandingEnd"))) first->PlayAnim("idle", -1, 1.0f, false);
        }
    }
    // m_endTimer is 0 until the throw animation has ended or been replaced. Setting it to 0.1
    // marks that moment, and any positive value lets it count up below, so this block runs once.
    if (first && m_endTimer <= 0.0f && m_tossed &&
        (!firstAnim || !firstAnim->IsPlaying() || !firstAnim->IsSequence("throwStandingEnd"))) {
        first->PlayAnim("idle", -1, 1.0f, false);
        first->FaceLeft();
        m_endTimer = 0.1f;
    }
    if (first && !m_tossed && StateTime() > 0.8f && (dialogue.IsFinished() || dialogue.IsRunning("toss"))) {
        m_tossed = 1;
        first->PlayAnim("throwStandingEnd", 1, 1.0f, true);
        first->FaceRight();
        // A zero-time update applies the new sequence now, before ThrowBomb reads its point
        // further down in this same update.
        if (firstAnim) firstAnim->Update(0.0f);
    }
    if (m_endTimer > 0.0f) m_endTimer += dt;
    if (first && !m_thrown) ThrowBomb(*first);
    // Pages count from 0, so with five pages this holds on page 4. Once its text is fully
    // revealed, the last page closes itself after 2.5 seconds.
    if (!dialogue.IsFinished() && dialogue.GetCurrentPage() + 1 == dialogue.GetPageCount() && dialogue.IsPageRevealed()) {
        m_lineTimer += dt;
        if (m_lineTimer > go::kLastLineHold) dialogue.SkipToEnd();
    }
    UpdateSerum();
    if (m_thrown) {
        // The timer starts at 0.1, so the exit comes about 0.9 seconds after the throw ends, or
        // later if the dialogue is still open.
        if (m_endTimer > 1.0f && dialogue.IsFinished()) RequestState(kStateExit);
        ControllerLight::SetAll(m_stateMachine.m_framesInState % 20 < 10 ? go::kWhite : go::kWarmLight);
    }
}

// Per-frame half of the ending, the counterpart of EnterEnding.
void GigaPlagueBoss::UpdateEnding(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    Player* first = env->m_pPlayer[0];
    switch (state) {
        case kStateFlashEnd:
            // In challenge mode the ending stops at the hero's victory: the break skips both the
            // flash and the request for kStateMona.
            if (env->m_mode == kGameStateMode_Challenge) {
                if (first) first->StartVictory(true, 0.0f, 0);
                break;
            }
            UpdateWhiteFlash();
            if (StateTime() > env->m_pacingScale * 2.0f) RequestState(kStateMona);
            break;
        case kStateMona:
            if (m_stateMachine.HasStateTimeCrossed(1.0f)) {
                PlayCombatSound(&m_sound, go::kSoundWind);
                if (first) first->PlayAnim("presentItem", -1, 1.0f, false);
            }
            Park();
            if (StateTime() > 3.0f) RequestState(kStateOutro);
            break;
        case kStateOutro: UpdateOutroTalk(); break;
        case kStateExit: {
            // Swaps colours every 8 frames, a little faster than the 10 frames used during the
            // talk.
            ControllerLight::SetAll((m_stateMachine.m_framesInState & 15) < 8 ? go::kWhite : go::kWarmLight);
            UpdateSerum();
            // StopAll comes first because the rumble loop begun in ThrowBomb plays on this same
            // emitter and has to end before the closing sound starts.
            auto rumbleEnd = [this](float volume) {
                m_sound.StopAll();
                if (qzSoundManager::Get().GetSceneCount() <= 0) return;
                qzSoundEventHandle handle = m_sound.Play(0, go::kSoundRumbleEnd);
                if (handle.Get()) handle->SetVolume(volume);
            };
            if (m_stateMachine.HasStateTimeCrossed(1.0f)) {
                env->m_bStageCompleteRequest = true;
                rumbleEnd(0.4f);
            }
            if (m_stateMachine.HasStateTimeCrossed(1.5f)) rumbleEnd(0.5f);
            Park();
            break;
        }
        default: break;
    }
}

// Turns the landed bomb into the vial: adds the vial's animation, prepares the carry to the view's
// centre and hangs the debris emitters around it. UpdateSerum calls it once, as long as
// m_serumAnim is null.
void GigaPlagueBoss::StartVial(PlagueBomb& bomb) {
    qzGameCamera* camera = m_env->m_camera;
    m_serumAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kSerumBank)) m_serumAnim->SetAnb(kSerumBank);
    else qzLog("GigaPlagueBoss: the bank \"%s\" is not in the data; the vial has no look\n", kSerumBank);
    m_serumAnim->Play("crack1", -1, 1.0f);
    const qzVec3 offset = bomb.m_pAnim ? bomb.m_pAnim->m_localOffset : qzVec3();
    m_serumAnim->StoreOffset(qzVec3(offset.x, offset.y, go::kVialDepth));
    // Rotation is left out of the sync so that the quarter turns made in UpdateSerum are the
    // vial's own. The debris below do follow the bomb's rotation.
    m_serumAnim->SetParent(&bomb.m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    bomb.AddComponent(m_serumAnim, true);
    m_crackTimer = 1.5f;
    m_serumTween.Init(go::kCurveQuadInOut, kSerumCarry);
    // The tween runs from 0 to 1 and serves as the fraction of the way covered, not as a
    // coordinate.
    m_serumTween.m_start = 0.0f;
    m_serumTween.m_change = 1.0f;
    m_serumFrom = bomb.GetPosition();
    go::Shake(camera, 14.0f, 10.0f);
    const qzBox view = camera ? camera->GetViewRect() : m_arena;
    // Keeps the bomb's z, so the carry moves only across the screen.
    m_serumTo = qzVec3(view.m_centre.x, view.m_centre.y, m_serumFrom.z);
    for (int32_t k = 0; k < kDebrisCount; ++k) {
        ParticleSpawn::Handle debris = ParticleSpawn::TowerDebris(m_env, go::kDebris[k][0]);
        m_debris[k] = debris;
        if (!debris) continue;
        debris->StoreOffset(qzVec3(0.0f, go::kDebrisHeight, go::kDebris[k][1]));
        debris->SetParent(&bomb.m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale |
                                                 qzRenderComponent::kSync_Rotation);
        if (qzParticleEffect* effect = debris->GetEffect()) qzParticleEffect::SyncFromOwner(effect);
        // The emitters belong to the giant although they follow the bomb's transform, so they can
        // outlive it; UpdateSerum detaches them when that happens.
        AddComponent(debris, true);
    }
}

// Does nothing to the bomb until its first landing, then takes over its movement and animates the
// vial. It runs in both kStateOutro and kStateExit, so an 8-second carry can go on while Mona
// leaves.
void GigaPlagueBoss::UpdateSerum() {
    auto* bomb = static_cast<PlagueBomb*>(m_thrownBomb.Get());
    if (!bomb) {
        // The debris follow the bomb's transform: once it is gone they stay where they stand.
        for (qzParticleEffectComponent*& debris : m_debris) {
            if (debris) debris->m_parent = nullptr;
        }
        // The vial's animation is owned by the bomb, so returning here also keeps m_serumAnim from
        // being used after the bomb is gone.
        return;
    }
    if (bomb->m_landings == 0) return;
    const float dt = Dt();
    qzGameCamera* camera = m_env->m_camera;
    if (!m_serumAnim) StartVial(*bomb);

    m_serumTween.Advance(dt);
    const qzVec3 at = m_serumFrom + (m_serumTo - m_serumFrom) * m_serumTween.m_value;
    // The body is stopped before each placement so that its own velocity does not pull the bomb
    // off the tweened path.
    if (bomb->m_pBody) bomb->Stop();
    bomb->SetPosition(at);

    m_crackTimer -= dt;
    // The first crack stage lasts 1.5 seconds and the second 2.5, so the third begins 4 seconds
    // after landing, halfway through the carry. It has no successor and stays.
    if (m_crackTimer <= 0.0f) {
        if (m_serumAnim->IsSequence("crack1")) {
            m_serumAnim->Play("crack2", -1, 1.0f);
            m_crackTimer = 2.5f;
            go::Shake(camera, 30.0f, 0.3f);
        } else if (m_serumAnim->IsSequence("crack2")) {
            m_serumAnim->Play("crack3", -1, 1.0f);
            m_crackTimer = 1.0f;
            go::Shake(camera, 36.0f, 0.3f);
        }
    }
    m_spinTimer -= dt;
    if (m_spinTimer <= 0.0f) {
        m_serumAnim->m_rotation += float(M_PI) * 0.5f;
        // The waits between turns shrink with each crack stage, so the vial spins faster as it
        // breaks.
        m_spinTimer = m_serumAnim->IsSequence("crack1")   ? qzRandomRange(0.2f, 0.3f)
                      : m_serumAnim->IsSequence("crack2") ? qzRandomRange(0.1f, 0.2f)
                                                          : qzRandomRange(0.05f, 0.1f);
    }
    m_paletteTimer -= dt;
    if (m_paletteTimer <= 0.0f) {
        go::Shake(camera, 10.0f, 0.1f);
        // Advances before use and wraps at 8, so 7 is followed by 0. In the first fight of a run
        // the first essence shown is therefore entry 1.
        s_essenceCounter = (s_essenceCounter + 1) % kEssenceCount;
        const int32_t palette = PlagueEssence::EssencePalette(go::kEssenceTypes[s_essenceCounter]);
        PaletteManager* palettes = PaletteManager::GetIfExists();
        // A negative palette number means no colour change this time; the counter and timer move
        // on regardless. The colour goes to the bomb's sprite, not to the vial's animation.
        if (palettes && palette >= 0 && bomb->m_pAnim) {
            bomb->m_pAnim->GetSprite().m_palette = palettes->GetPalette(uint16_t(palette), true);
        }
        m_paletteTimer = qzRandomRange(0.2f, 0.3f);
    }
}
