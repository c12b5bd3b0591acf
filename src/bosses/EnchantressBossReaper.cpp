// The enchantress's ending in the reaper's and crowned hero's campaigns (37, 61 to 73): she floats up and talks,
// summons her acolyte, raises a row of flame covers, strikes the acolyte down and wakes the giant reaper rival far
// below; the camera follows her down, where the giant's requests bring out the locket and its sparks.
#include <cmath>

#include "bosses/BossDialogue.h"
#include "bosses/DarkAcolyteBoss.h"
#include "bosses/EnchantressBoss.h"
#include "bosses/FlameCover.h"
#include "bosses/GigaEnchantressBoss.h"
#include "bosses/GigaKestrinBoss.h"
#include "combat/AnimEffect.h"
#include "media/DialogueManager.h"
#include "objects/BreakBlock.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzAssert.h"
#include "qzSoundEvent.h"
#include "qzSoundEventHandle.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr int32_t kEndingChallengeMode = 3;
constexpr float kFloatBob = 0.8f;
// Both heights are measured from the arena box's bottom. With the bottom at 0, a hero at 4.7 is
// lifted to about 6.4, while one at 4.8 or higher is left alone. The target must stay above the
// trigger, or a hero just put back would be picked up again on the next call.
constexpr float kPutBackAbove = 4.8f, kPutBackTo = 6.4f;
constexpr float kHeroesLeftOfCentre = 12.8f;
constexpr float kGiantRight = 6.4f;
constexpr float kRetryBoundsDrop = 107.2f;
constexpr uint32_t kMaxBreakBlocks = 128;
// Sparks start 30 units from their target and fly at 65 units a second. The reach is a squared
// distance, so 1.6 means a radius of about 1.26. At 60 frames a second a step is about 1.08, short
// enough not to jump over that radius.
constexpr float kSparkRing = 30.0f, kSparkSpeed = 65.0f, kSparkReachSq = 1.6f;

float RandomIn(float lo, float hi) { return qzRandomRange(lo, hi); }

// The volume can only be set on a sound that has started, so an empty handle is left alone.
void SoundAtVolume(qzSoundEmitter& emitter, int32_t id, float volume) {
    qzSoundEventHandle handle = emitter.Play(0, id);
    if (handle.Get()) handle->SetVolume(volume);
}

// The limit counts matching live children, not all children visited. Dead ones are passed over
// without using up the limit, so a second sweep skips what an earlier one killed.
template <typename F>
void ForEachRootChildOfType(qzEnv* env, uint32_t type, uint32_t limit, F&& f) {
    uint32_t seen = 0;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (seen >= limit || child->m_objectType != type || child->IsDead()) return;
        ++seen;
        f(child);
    });
}
}  // namespace

// The test relies on the order of the state enum: everything from kStateFloatSettle to
// kStateEndLaugh counts as part of this ending, while kStateDefeatFloat is tested by itself. A
// state added inside that range is taken in as well.
bool EnchantressBoss::IsReaperEndingState(int32_t state) {
    return state == kStateDefeatFloat || (state >= kStateFloatSettle && state <= kStateEndLaugh);
}

// Each finished vertical tween starts the next half of the bob from her present height, so there
// is no jump. The first half after UpdateBob goes down, because m_bobDown is flipped before use:
// from 10.0 she sinks to 9.2 in a second, then rises to 10.0 again. Only y is retargeted; x keeps
// whatever path the state gave it.
void EnchantressBoss::UpdateFloat() {
    if (m_tweenY.IsDone()) {
        m_bobDown = !m_bobDown;
        m_from.y = GetPosition().y;
        m_to.y = m_from.y + (m_bobDown ? -kFloatBob : kFloatBob);
        StartTween(m_tweenY, kSineInOut, 1.0f);
    }
    MoveAlongTweens();
}

// Works in two phases. She first glides along the m_from to m_to path set on state entry, and once
// both tweens are done m_bobStarted hands over to the endless bob from the next call on. A state
// that wants a new glide must clear m_bobStarted.
void EnchantressBoss::UpdateBob() {
    if (m_bobStarted) {
        UpdateFloat();
        UpdateDriftAnim();
        return;
    }
    MoveAlongTweens();
    if (m_tweenX.IsDone() && m_tweenY.IsDone()) {
        m_bobStarted = true;
        m_bobDown = false;
    }
}

void EnchantressBoss::UpdateDriftAnim() {
    const float drift = m_tweenX.IsDone() ? 0.0f : m_to.x - m_from.x;
    // She moves backward when the sign of the drift disagrees with her facing. Drifting +4 while
    // facing left gives true != false, so the backward idle plays; with no drift left it is the
    // plain idle.
    const bool backward = drift != 0.0f && (drift > 0.0f) != IsFacingRight();
    const char* sequence = backward ? "idleBackward" : "idle";
    // Play is called only on a change of sequence; calling it every frame would keep restarting
    // the animation.
    if (!m_pAnim->IsSequence(sequence)) Play(sequence);
}

// Used by the states that may begin before the glide is over: it finishes the glide first and bobs
// afterwards.
void EnchantressBoss::DriftOrBob() {
    if (!m_bobStarted) {
        UpdateBob();
    } else {
        UpdateFloat();
        UpdateDriftAnim();
    }
}

// Keeps heroes who dropped below the arena floor in the scene, as the walk in SettlePlayers cannot
// bring them back up. A hero is forced to idle before being moved, x and z are kept, and the
// spread offset keeps several heroes from landing on one spot.
void EnchantressBoss::PutBackFallenPlayers() {
    const float bottom = m_arenaBox.GetMin().y;
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player || player->GetPosition().y >= bottom + kPutBackAbove) continue;
        if (player->GetState() != Player::kStateIdle) player->RequestState(Player::kStateIdle);
        const qzVec3 spread = PlayerUtil::GetPlayerSpreadOffset(player, 2.0f, 0);
        const qzVec3 here = player->GetPosition();
        player->PlaceAt(qzVec3(here.x, bottom + kPutBackTo + 0.00075f, here.z) + spread);
    }
}

// Walks the heroes to their mark left of the arena centre and returns true once the walk is over,
// turning them right at that point. It is meant to be called once a frame, since each call uses up
// one frame of the walk's limit.
bool EnchantressBoss::SettlePlayers() {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* player = PlayerUtil::GetPlayerActive(i);
        // Dead heroes are set to idle only once they have landed, so that they can take part in
        // the walk.
        if (player && player->IsDead() && player->IsGrounded() &&
            player->GetState() != Player::kStateIdle) {
            player->RequestState(Player::kStateIdle);
        }
    }
    // A hero that cannot reach the place (a wall, a hold) stops after the walk's limit, as every scripted walk does.
    PlayerUtil::WalkLimit limit(PlayerUtil::WalkLimit::kDefaultFrames - m_settleFrames);
    // The limit object is rebuilt on each call, so the frames already spent live in
    // m_settleFrames. State entry must reset it to 0; kStateFloatSettle does not, and so carries
    // on the count of kStateDefeatFloat.
    ++m_settleFrames;
    const bool arrived = limit.Done(PlayerUtil::WalkAllPlayersTo(m_arenaCentre.x - kHeroesLeftOfCentre));
    if (arrived) PlayerUtil::FaceAllPlayersRight();
    return arrived;
}

// Runs the one-time work of a state; UpdateReaperEnding then does the work of each frame. States
// without a case, such as kStateFloatSettle, keep the tweens and bob they inherit. The tweens give
// only progress, so m_from and m_to may be set after StartTween, as long as it is within the same
// entry.
void EnchantressBoss::EnterReaperEnding(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDefeatFloat:
            Play("idle");
            m_deathFlash.Start(false);
            PlayerUtil::SetAllPlayersHudHidden(false);
            PlayerUtil::DisableAllPlayersInput();
            BossDialogue::Start(kDefeatLine);
            m_from = GetPosition();
            FaceLeft();
            StartTween(m_tweenX, kQuadInOut, 2.5f);
            StartTween(m_tweenY, kQuadInOut, 2.5f);
            m_bobStarted = false;
            m_settleFrames = 0;
            m_to = qzVec3(m_arenaCentre.x + 4.8f, m_arenaCentre.y + 3.2f, GetPosition().z);
            PlayerUtil::SetAllPlayersHudHidden(true);
            PlayerUtil::SetAllPlayersFlag12FE();
            PutBackFallenPlayers();
            break;
        case kStateAcolyteCalled: {
            StartTween(m_tweenX, kQuadInOut, 2.5f);
            StartTween(m_tweenY, kQuadInOut, 2.5f);
            m_bobStarted = false;
            FaceRight();
            // Read from her real position, which may be anywhere in the bob, so the new glide
            // starts without a jump.
            m_from = GetPosition();
            m_to = qzVec3(m_arenaCentre.x + 0.8f, m_arenaCentre.y + 1.2f, 0.0f);
            m_settleFrames = 0;
            // The acolyte appears 10.4 units to the right of the spot she is gliding to (11.2
            // against 0.8 from the centre), which is why she faces right here.
            const qzVec3 at(m_arenaCentre.x + 11.2f, m_arenaCentre.y + 3.2f, 0.0f);
            qzEntityRef::Set(&m_darkAcolyte, SpawnDarkAcolyteBossSummoned(at));
            break;
        }
        case kStateAcolyteTalk:
            BossDialogue::Start(kAcolyteLine);
            FaceRight();
            break;
        case kStateLift: {
            if (qzFileReader::IsInData(kActorSpBank)) m_pAnim->SetAnb(kActorSpBank);
            Play("liftIntro", 1);
            if (auto* acolyte = static_cast<DarkAcolyteBoss*>(m_darkAcolyte.Get())) {
                acolyte->RequestState(DarkAcolyteBoss::kStateStruck);
            }
            // The count starts again at 0 because it serves as both the tile offset and the slot
            // index below, and later tells kStateLiftBlow how many covers to dissipate.
            m_flameCount = 0;
            SoundAtVolume(m_sound, 436, 0.5f);
            Sound(163);
            const float left = m_arenaBox.GetMin().x, bottom = m_arenaBox.GetMin().y;
            for (int32_t i = 0; i < kFlameCovers; ++i) {
                auto* cover = new FlameCover(env, qzVec3(left + float(m_flameCount + 16) * kTile, bottom + 4.8f, 0.0f));
                // The delays grow by 0.2 from left to right: 0.8, 1.0, 1.2 and so on, so the
                // covers start one after another.
                cover->m_startDelay = 0.8f + 0.2f * float(i);
                qzEntity::AddChild(env->GetRootEntity(), cover);
                qzEntityRef::Set(&m_flameCovers[m_flameCount], cover);
                ++m_flameCount;
            }
            Shake(3.0f, -1.0f);
            break;
        }
        case kStateLiftTalk: BossDialogue::Start(kLiftLine); break;
        case kStateLiftBlow:
            Play("liftBlow", 1);
            // Ends the shake and the sounds begun in kStateLift before the blow brings its own at
            // 0.15 seconds.
            if (env->m_camera) env->m_camera->ClearShakes();
            m_sound.StopAll();
            break;
        case kStateStrike: EnterStrike(); break;
        // Coming from kStateStrike the giant has already been spawned by EnterStrike. Coming from
        // kStateWindow it has not, so that path counts as a retry and spawns it on the spot.
        case kStateHandOverReaper: EnterGiantTakesOver(m_stateMachine.GetPreviousState() == kStateWindow); break;
        case kStateGiantRisen: {
            Play("idle");
            m_pAnim->SetVisible(true);
            const GigaKestrinBoss* giant = GigaKestrinBoss::s_instance;
            // Her path is laid out around the giant's arena, with her own arena centre as the
            // fallback. She appears 12.8 left of and 28.8 below that centre, then glides 4.0 right
            // and 14.8 down, ending at -8.8 and -43.6 from it.
            const qzVec3 centre = giant ? giant->m_arenaBox.m_centre : m_arenaCentre;
            PlaceAt(qzVec3(centre.x - kHeroesLeftOfCentre, centre.y - 28.8f, GetPosition().z));
            m_bobStarted = false;
            StartTween(m_tweenX, kQuadInOut, 1.75f);
            StartTween(m_tweenY, kQuadInOut, 1.75f);
            FaceRight();
            m_from = GetPosition();
            m_to = m_from + qzVec3(4.0f, -14.8f, 0.0f);
            break;
        }
        case kStateLocket: BringOutLocket(); break;
        case kStateLocketSparks:
            if (m_locket && m_locket->GetBank()) m_locket->Play("locketActivateIntro", 1, 1.0f);
            // Empties the slots so the new stream of sparks starts with the whole table free.
            for (qzEntityRef& spark : m_sparks) qzEntityRef::Set(&spark, nullptr);
            // The first spark comes after about 0.3 seconds; UpdateSparks allows none in the first
            // 0.2 anyway.
            m_essenceTimer = 0.3f;
            break;
        case kStateLocketReturn: {
            Play("idle");
            if (m_locket) {
                if (m_locket->GetBank()) m_locket->Play("locketActivateOutro", 1, 1.0f);
                m_locket->SetVisible(true);
            }
            // The sideways move eases in while the vertical one eases out, so the locket flies a
            // curve to the hero instead of a straight line.
            StartTween(m_locketTweenX, qzTween::kQuad * 4 + qzTween::kIn, 1.0f);
            StartTween(m_locketTweenY, qzTween::kQuad * 4 + qzTween::kOut, 1.0f);
            // The locket's offset is relative to her, so adding her position gives the world point
            // where it hangs now and the flight starts there.
            m_locketFrom = GetPosition() + (m_locket ? m_locket->m_localOffset : qzVec3());
            const Player* hero = PlayerUtil::GetPlayer(0);
            m_locketTo = (hero ? hero->GetPosition() : GetPosition()) + qzVec3(-2.24f, 0.6f, 0.0f);
            break;
        }
        case kStateEndLaugh:
            Play("laugh");
            if (m_locket) m_locket->SetVisible(false);
            break;
        default: break;
    }
}

// Runs once a frame and is where most of the steps from state to state are made, by time, by the
// end of a dialogue or by finished movement. kStateGiantRisen, kStateLocketSparks and
// kStateEndLaugh request nothing here and go on until another state is requested.
void EnchantressBoss::UpdateReaperEnding(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const bool challenge = env->m_mode == kEndingChallengeMode;
    const float t = T();
    switch (state) {
        case kStateDefeatFloat:
            SettlePlayers();
            if (m_pBody) {
                if (qzPhysicsCharacter* body = m_pBody->AsCharacter()) body->SetFilter(body->GetCategoryBits(), body->GetMaskBits() & ~0x20u);
            }
            UpdateBob();
            if (!challenge) CameraAlongMoveTween();
            if (!BossDialogue::IsRunning()) RequestState(kStateFloatSettle);
            break;
        case kStateFloatSettle:
            SettlePlayers();
            DriftOrBob();
            if (t > 0.5f) RequestState(kStateAcolyteCalled);
            break;
        case kStateAcolyteCalled: {
            PutBackFallenPlayers();
            const bool arrived = SettlePlayers();
            DriftOrBob();
            // All three must hold: a minimum second, her glide finished and the heroes at their
            // mark. The glide takes 2.5 seconds, so in practice it or the walk decides.
            if (t > 1.0f && m_bobStarted && arrived) RequestState(kStateAcolyteTalk);
            break;
        }
        case kStateAcolyteTalk: {
            UpdateFloat();
            const DialogueManager& dialogue = DialogueManager::Get();
            // The running dialogue steers her facing through these two names. The manager is asked
            // only once it is initialised.
            if (dialogue.IsInitialised() && dialogue.IsRunning("EFaceLeft")) FaceLeft();
            else if (dialogue.IsInitialised() && dialogue.IsRunning("EFaceRight")) FaceRight();
            if (!BossDialogue::IsRunning()) RequestState(kStateLift);
            break;
        }
        case kStateLift:
            // The float runs more than once a frame here: she eases faster while she lifts.
            UpdateFloat();
            UpdateFloat();
            if (AnimEnded()) Play("lift");
            if (t > 4.0f) RequestState(kStateLiftTalk);
            break;
        case kStateLiftTalk:
            UpdateFloat();
            UpdateFloat();
            UpdateFloat();
            if (!BossDialogue::IsRunning()) RequestState(kStateLiftBlow);
            break;
        case kStateLiftBlow:
            UpdateFloat();
            UpdateFloat();
            if (Crossed(0.15f)) {
                Sound(kSoundBlown);
                Shake(5.0f, 0.2f);
                // Covers may have gone since the lift, so each reference is checked before use.
                for (int32_t i = 0; i < m_flameCount; ++i) {
                    if (auto* cover = static_cast<FlameCover*>(m_flameCovers[i].Get())) {
                        cover->RequestState(FlameCover::kStateDissipating);
                    }
                }
            }
            if (t > 0.3f) RequestState(kStateStrike);
            break;
        case kStateStrike:
            UpdateStrike();
            if (t > 4.75f) RequestState(kStateHandOverReaper);
            break;
        case kStateHandOverReaper: {
            // A challenge's pause comes back once the giant is under way.
            if (challenge && Crossed(2.75f)) HoldPause(false);
            // She stays hidden through the giant's whole chase and comes down when it turns for its outro.
            const GigaKestrinBoss* giant = GigaKestrinBoss::s_instance;
            // Without a giant there is nothing to wait for a turn from, so she stays hidden in
            // this state.
            if (giant && giant->GetState() == GigaKestrinBoss::kStateOutroTurn) RequestState(kStateGiantRisen);
            break;
        }
        case kStateGiantRisen:
            UpdateFloat();
            UpdateDriftAnim();
            break;
        case kStateLocket:
            if (AnimEnded()) Play("lift");
            MoveLocket();
            // Asks for half a second of silence after the dialogue. The timer is set back to 0
            // while a line runs and grows only afterwards. The locket's 3.5 second flight is not
            // waited for; kStateLocketSparks goes on moving it.
            if (!BossDialogue::IsRunning() && m_actorTimer > 0.5f) RequestState(kStateLocketSparks);
            m_actorTimer = BossDialogue::IsRunning() ? 0.0f : m_actorTimer + Dt();
            break;
        case kStateLocketSparks:
            MoveLocket();
            // True once the intro has played out. The idle then loops, so the locket counts as
            // playing again and the two sounds start only once.
            if (m_locket && m_locket->GetBank() && !m_locket->IsPlaying()) {
                m_locket->Play("locketActivateIdle", -1, 1.0f);
                Sound(175);
                SoundAtVolume(m_sound, 218, 0.5f);
            }
            UpdateSparks(true);
            break;
        case kStateLocketReturn:
            // No new sparks are made, but those still in flight keep homing on the locket until
            // they reach it.
            UpdateSparks(false);
            if (m_locket && m_locket->GetBank() && !m_locket->IsPlaying()) m_locket->Play("locketTransformed", -1, 1.0f);
            // The locket waits half a second, then takes its 1.0 second flight, which is why the
            // check below looks for 1.5 seconds as well as a finished tween.
            if (t > 0.5f) MoveLocket();
            UpdateFloat();
            UpdateDriftAnim();
            if (t > 1.5f && m_locketTweenX.IsDone()) RequestState(kStateEndLaugh);
            break;
        case kStateEndLaugh: UpdateFloat(); break;
        default: break;
    }
}

// Starts the strike in slow motion and sets up everything that UpdateStrike plays out: the
// acolyte's death, the giant's arrival, the music and the camera's path downward.
void EnchantressBoss::EnterStrike() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    env->m_timeScale = 0.3f;
    Shake(10.0f, 0.6f);
    PlayerUtil::DisableAllPlayersInput();
    // The acolyte's position is read before she is killed, because the giant starts at her height.
    // If she is already gone, the enchantress's own position stands in.
    qzVec3 acolyteAt = GetPosition();
    if (qzEntity* acolyte = m_darkAcolyte.Get()) {
        acolyteAt = acolyte->GetPosition();
        acolyte->Kill();
    }
    qzEntityRef::Set(&m_darkAcolyte, nullptr);
    if (m_deathStrip) m_deathStrip->SetFilter(0, 0);
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->RestartMusic(kGiantMusic);
    }
    const float right = m_arenaBox.GetMax().x - kGiantRight;
    // The giant's x is the same at both ends, 6.4 in from the arena's right edge, so it travels
    // straight down to kGiantDepth below the centre. The camera's target is lowered by the same
    // depth. The last argument is false here and true for a retry.
    GigaKestrinBoss::SpawnIn(env, m_spawnPoint, qzVec3(right, acolyteAt.y, acolyteAt.z),
                             qzVec3(right, m_arenaCentre.y - kGiantDepth, 0.0f), false);
    HoldCamera();
    StartTween(m_tweenX, kSineInOut, 2.0f);
    StartTween(m_tweenY, kSineInOut, 2.0f);
    StartTween(m_moveTween, kSineInOut, 4.0f);
    m_cameraFrom = CameraAt();
    m_cameraTo = m_fightCamera - qzVec3(0.0f, kGiantDepth, 0.0f);
    Sound(435);
}

void EnchantressBoss::UpdateStrike() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    if (Crossed(0.5f)) {
        Sound(417);
        ForEachRootChildOfType(env, OBJECTTYPE_BREAK_BLOCK, kMaxBreakBlocks, [](qzEntity* child) {
            child->m_cullMode = 5;
            // Drawn x first: a call's arguments are evaluated in no fixed order.
            const float vx = RandomIn(-20.0f, 20.0f);
            const float vy = RandomIn(10.0f, 40.0f);
            static_cast<BreakBlock*>(child)->Launch(vx, vy, 0.0f);
        });
        ForEachRootChildOfType(env, OBJECTTYPE_GIGA_PILLAR, kFlameCovers, [](qzEntity* child) {
            static_cast<GigaPillar*>(child)->RequestState(GigaPillar::kStateShatter);
        });
        Shake(10.0f, 0.6f);
        for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
            Player* player = PlayerUtil::GetPlayerActive(i);
            qzPhysicsCharacter* body = player ? player->GetBody() : nullptr;
            if (!body) continue;
            // Only the sideways speed is replaced, with a push against the hero's facing; falling
            // or rising speed is kept.
            const qzVec3 v = body->GetVelocity();
            body->SetVelocity(player->IsFacingRight() ? -1.0f : 1.0f, v.y, v.z);
        }
    }
    if (AnimEnded()) Play("laugh");
    // At a time scale of 0.3 the limit is 0.45, so normal speed returns just before the blow at
    // 0.5 seconds. After that the limit is 1.5 and setting 1.0 again changes nothing.
    if (T() > 1.5f * env->m_timeScale) env->m_timeScale = 1.0f;
    // The camera stays put until the blow has landed and only then follows the path down.
    if (T() > 0.5f) {
        CameraAlongMoveTween();
        HoldCamera();
    }
}

// Hands the fight to the giant: normal speed and player input return, while she is hidden with
// both combat masks at 0 so that she neither hits nor is hit. A retry also has to build what the
// strike would have left behind, namely the giant, the camera bounds and the heroes' places.
void EnchantressBoss::EnterGiantTakesOver(bool retry) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    env->m_timeScale = 1.0f;
    qzVec3 p = CameraAt();
    p.x = m_arenaBox.GetMax().x - kGiantRight;
    p.y -= 1.6f;
    env->m_bossDefeated = 0;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    m_pAnim->SetVisible(false);
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    if (retry) {
        qzGameCamera* camera = env->m_camera;
        if (camera) {
            qzBox bounds = camera->GetBoundsAt(p, false);
            // Lowers the view's bounds to the giant's arena. This must come before the teleport
            // below, which places the heroes relative to the centre of these override bounds.
            bounds.m_centre.y -= kRetryBoundsDrop;
            camera->SetOverrideBounds(bounds);
        }
        // Start and end are the same point, so on a retry the giant does not make its descent.
        GigaKestrinBoss::SpawnIn(env, m_spawnPoint, p, p, true);
        const qzVec3 centre = camera ? camera->GetOverrideBounds().m_centre : p;
        PlayerUtil::TeleportAllPlayers(centre + qzVec3(-6.4f, 2.0f, 0.0f), 1.5f, 0);
        // The matching release is in kStateHandOverReaper's update, at 2.75 seconds.
        if (env->m_mode == kEndingChallengeMode) HoldPause(true);
    }
    // Clears any blocks still alive on either path, whether thrown by the strike or never touched
    // on a retry.
    ForEachRootChildOfType(env, OBJECTTYPE_BREAK_BLOCK, kMaxBreakBlocks, [](qzEntity* child) {
        child->m_cullMode = 5;
        child->Kill();
    });
}

void EnchantressBoss::BringOutLocket() {
    if (qzFileReader::IsInData(kActorSpBank)) m_pAnim->SetAnb(kActorSpBank);
    Play("liftIntro", 1);
    // The component is created the first time only and reused afterwards. If its bank is not in
    // the data it exists without one, which is why each Play on it is guarded by GetBank.
    if (!m_locket) {
        m_locket = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        if (qzFileReader::IsInData(kLocketBank)) m_locket->SetAnb(kLocketBank);
        m_locket->m_localOffset.z = -1.9f;
        AddComponent(m_locket, true);
    }
    if (m_locket->GetBank()) m_locket->Play("locketTransformed", -1, 1.0f);
    m_locket->SetVisible(true);
    const Player* hero = PlayerUtil::GetPlayer(0);
    m_locketFrom = hero ? hero->GetPosition() : GetPosition();
    // Puts the locket on the first hero at once, so it is not seen elsewhere before MoveLocket
    // first runs.
    m_locket->m_localOffset = qzVec3(m_locketFrom.x - GetPosition().x, m_locketFrom.y - GetPosition().y, -1.9f);
    StartTween(m_locketTweenX, kQuadInOut, 3.5f);
    StartTween(m_locketTweenY, qzTween::kQuad * 4 + qzTween::kOut, 3.5f);
    m_locketTo = CameraAt();
    m_actorTimer = 0.0f;
    FaceRight();
    PlayerUtil::SetAllPlayersState(120);
    Sound(319);
}

// Moves the locket along a path in world space, though it is attached to her. Taking her position
// off again each frame keeps her bob from carrying it along: with the locket at x 14 and her at 10
// the offset is 4, and if she drifts to 11 it becomes 3. Depth stays at -1.9 from her.
void EnchantressBoss::MoveLocket() {
    if (!m_locket) return;
    m_locketTweenX.Advance(Dt());
    m_locketTweenY.Advance(Dt());
    const qzVec3 at(m_locketFrom.x + (m_locketTo.x - m_locketFrom.x) * m_locketTweenX.m_value,
                    m_locketFrom.y + (m_locketTo.y - m_locketFrom.y) * m_locketTweenY.m_value,
                    m_locketFrom.z + (m_locketTo.z - m_locketFrom.z) * m_locketTweenY.m_value);
    m_locket->m_localOffset = qzVec3(at.x - GetPosition().x, at.y - GetPosition().y, -1.9f);
}

// Places one spark at a random angle on a ring around the target, at the target's depth, and notes
// it in the first free slot so that UpdateSparks can steer it.
void EnchantressBoss::SpawnSpark(const qzVec3& target) {
    int32_t slot = -1;
    for (int32_t i = 0; i < kSparkSlots && slot < 0; ++i) {
        if (!m_sparks[i].Get()) slot = i;
    }
    // A full table drops the new spark rather than ending the game.
    if (slot < 0) {
        // Logged once only, as a full table could otherwise fill the log with a line for every
        // dropped spark.
        if (!m_sparkTableFullLogged) qzLog("EnchantressBoss: all %d spark slots are taken; the spark is dropped\n", kSparkSlots);
        m_sparkTableFullLogged = true;
        return;
    }
    const float angle = RandomIn(0.0f, 6.2831853f);
    const qzVec3 at = target + qzVec3(std::cos(angle), std::sin(angle), 0.0f) * kSparkRing;
    AnimEffect* spark = AnimEffect::AnimEffectOfKind(m_env, at, kSparkKind);
    // Nothing has been stored yet at this point, so the slot stays free for the next try.
    if (!spark) return;
    spark->m_cullMode = 0;
    qzEntity::AddChild(m_env->GetRootEntity(), spark);
    qzEntityRef::Set(&m_sparks[slot], spark);
    Shake(5.0f, 0.2f);
    SoundAtVolume(m_sound, 229, 0.25f);
}

// Makes new sparks when asked and moves all those in the table toward the locket. The target is
// worked out again each frame, so sparks follow the locket while it moves.
void EnchantressBoss::UpdateSparks(bool makeNew) {
    const qzVec3 locket = m_locket ? GetPosition() + m_locket->m_localOffset : GetPosition();
    const qzVec3 target = makeNew ? qzVec3(locket.x, locket.y, -5.0f) : locket;
    const float dt = Dt(), t = T();
    if (makeNew) {
        m_essenceTimer -= dt;
        if (t > 0.2f && m_essenceTimer <= 0.0f) {
            SpawnSpark(target);
            // The gaps shrink as the state goes on: 0.4 to 0.6 seconds at first, 0.2 to 0.4 at t =
            // 1, and 0.1 to 0.2 at t = 3. A flight to a still locket takes about 0.44 seconds, so
            // around five sparks are in the air at the fastest rate.
            m_essenceTimer = t > 2.7f ? RandomIn(0.1f, 0.2f)
                             : t > 1.7f ? RandomIn(0.15f, 0.3f)
                             : t > 0.7f ? RandomIn(0.2f, 0.4f)
                                        : RandomIn(0.4f, 0.6f);
        }
    }
    for (qzEntityRef& ref : m_sparks) {
        qzEntity* spark = ref.Get();
        if (!spark) continue;
        const qzVec3 d = target - spark->GetPosition();
        const float distSq = d.x * d.x + d.y * d.y + d.z * d.z;
        // Sparks that arrive are killed and their slot is freed here. This also keeps the distance
        // used as a divisor below from being zero.
        if (distSq < kSparkReachSq) {
            spark->Kill();
            qzEntityRef::Set(&ref, nullptr);
            continue;
        }
        const float dist = std::sqrt(distSq);
        // Dividing by the distance makes the speed constant however far the spark is: at 65 units
        // a second and 1/60 second, each step is about 1.08 units.
        spark->SetPosition(spark->GetPosition() + d * (kSparkSpeed * dt / dist));
    }
}
