/*
 * Runs a timed scene in a single state, whose clock triggers each event as it crosses a fixed
 * moment. The constructor hides the crack layer, starts an endless shake and requests the state.
 * Entering it sets up the speed ramp; each update then advances the ramp, fires the timed events
 * and moves finished animations on, in that order. The crack's animation pointer goes with an
 * entity reference and is read back through Tracked(). Shatter starts the slow motion, which a
 * later event or the destructor ends.
 */
#include "cinema/CinemaEventMagicMirror.h"

#include "cinema/CinemaActor.h"
#include "cinema/CinemaTween.h"
#include "cinema/VignetteCast.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "objects/AnimTile.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/MirrorAcolyteNPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzLayerManager.h"
#include "qzSpawnManager.h"

namespace {
constexpr const char* kVignette = "Magic mirror scene";
constexpr const char* kCrackLayer = "mirrorGlassCrack";
constexpr const char* kMirrorPoint = "magic_mirror";
constexpr float kEndlessShake = 2.0f;
constexpr float kMirroredWindowShift = 1.6f;
constexpr int32_t kExclamationKind = 11;
const qzVec3 kExclamationOffset(0.0f, 4.4f, 0.0f);
constexpr float kAlarmedAnimSpeed = 10.0f;
constexpr float kAlarmAt = 2.0f;
constexpr float kTurnTimes[] = {2.2f, 2.5f, 2.7f, 3.0f, 3.2f, 3.3f};
constexpr float kFirstCrackAt = 4.3f, kHideAt = 6.5f, kSecondCrackAt = 6.8f, kThirdCrackAt = 9.1f, kCalmAt = 15.0f;
constexpr float kCrackShake = 14.0f, kThirdCrackShake = 22.0f, kShatterShake = 20.0f;
constexpr float kJoltTime = 0.2f, kShatterShakeTime = 1.0f;
const qzVec3 kThirdCrackOffset(0.0f, 1.6f, 0.0f);
constexpr float kShatteredDepth = -4.0f;
// The window tiles' sequences: standing, shattering, shattered.
constexpr const char* kWindows[][3] = {{"window1", "window1Shatter", "window1Shattered"},
                                       {"window2", "window2Shatter", "window2Shattered"},
                                       {"window3", "window3Shatter", "window3Shattered"}};

// True also means that m_pAnim is set, so callers may use it without a further test.
bool OnSequence(const AnimTile* tile, const char* sequence) { return tile->m_pAnim && tile->m_pAnim->IsSequence(sequence); }
}  // namespace

CinemaEventMagicMirror::CinemaEventMagicMirror(CameraController* owner, tqEnv* env)
    : CinemaEventStateDriven(owner, env), m_speedTween(FinishedCinemaTween()) {
    // A layer the stage lacks is logged once here and skipped by every step.
    m_crackLayer = StageLayer::Find(env, kCrackLayer, nullptr);
    StageLayer::SetVisible(env, m_crackLayer, false);
    // The negative duration stands for a shake without an end; ClearShakes at 15 s stops it.
    Shake(kEndlessShake, -1.0f);
    m_stateMachine.RequestState(0);
}

CinemaEventMagicMirror::~CinemaEventMagicMirror() {
    qzEntityRef::Set(&m_crackRef, nullptr);
    // There is nothing to undo once the 11.95 s event has reset the scale, and a stage that is
    // being torn down is not written to.
    if (m_slowMotion && !m_pEnv->m_beingDestroyed) SetSlowMotion(false);
}

void CinemaEventMagicMirror::OnStateEnter() {
    m_speedFrom = kSpeedStart;
    m_speedTo = kSpeedTop;
    // Cubic ease-in from 0 to 1 over 2 s: at 1 s the tween stands at 0.125, giving a speed of 1.25
    // + 5.75 * 0.125, about 1.97.
    VignetteCast::InitUnit(m_speedTween, qzTween::kCubic * 4 + qzTween::kIn, kRampTime);
}

void CinemaEventMagicMirror::OnStateUpdate() {
    ++m_updateCount;
    // Must happen once only: the sprite shift is added to the offset, so a second pass would move
    // the windows another 1.6.
    if (m_updateCount == 2) MirrorLeftWindows();
    if (!m_mirrorNpc) FindAcolyte();
    m_speedTween.Advance(m_stateMachine.m_lastDt);
    SetMirrorSpeed(m_speedFrom + (m_speedTo - m_speedFrom) * m_speedTween.m_value);
    TimedEvents();

    // crack2 and crack3 play with -1 loops and do not run out, so it is the one-shot shatter
    // sequence that reaches zero here.
    qzAnimComponent* tracked = Tracked();
    // The shattered crack vanishes once its sequence has played.
    if (tracked && tracked->GetLoopsLeft() == 0 && tracked->m_visible) tracked->SetVisible(false);
    AnimTile* tiles[kMaxTiles];
    const uint32_t count = Tiles(tiles);
    for (uint32_t i = 0; i < count; ++i) {
        if (!tiles[i]->m_pAnim || tiles[i]->m_pAnim->GetLoopsLeft() != 0) continue;
        for (const auto& window : kWindows) {
            if (OnSequence(tiles[i], window[1])) tiles[i]->m_pAnim->Play(window[2], 1, 1.0f);
        }
    }
}

void CinemaEventMagicMirror::SetMirrorSpeed(float v) {
    m_speed = v;
    m_spin.Set(m_pEnv, v, m_stateMachine.m_lastDt);
}

// The animation belongs to the tile, so the pointer counts only while the reference still finds
// that tile.
qzAnimComponent* CinemaEventMagicMirror::Tracked() const { return m_crackRef.Get() ? m_crackAnim : nullptr; }

uint32_t CinemaEventMagicMirror::Tiles(AnimTile** out) const {
    qzEntity* found[kMaxTiles];
    const uint32_t count = m_pEnv->GetEntitiesByType(OBJECTTYPE_ANIM_TILE, found, kMaxTiles);
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<AnimTile*>(found[i]);
    return count;
}

void CinemaEventMagicMirror::FindAcolyte() {
    qzEntity* found = m_pEnv->FindEntityByType(OBJECTTYPE_MIRROR_NPC);
    if (!found) {
        VignetteCast::LogMissing(m_loggedAcolyte, kVignette, "mirror acolyte");
        return;
    }
    m_mirrorNpc = static_cast<MirrorAcolyteNPC*>(found);
    // Held for the rest of the stage: the pan must not cull it under the scene's pointer.
    VignetteCast::Keep(m_mirrorNpc);
}

// The windows left of the mirror are its reflection: turned about, their sprites shifted to line up again.
void CinemaEventMagicMirror::MirrorLeftWindows() {
    qzVec3 mirror;
    if (!m_pEnv->m_pSpawnManager || !m_pEnv->m_pSpawnManager->GetNamedPointPosition(kMirrorPoint, mirror)) {
        VignetteCast::LogMissing(m_loggedMirror, kVignette, "named point \"magic_mirror\"");
        return;
    }
    AnimTile* tiles[kMaxTiles];
    const uint32_t count = Tiles(tiles);
    for (uint32_t i = 0; i < count; ++i) {
        AnimTile* tile = tiles[i];
        // A tile exactly at the mirror's x counts as right of it and stays as it is.
        if (tile->GetPosition().x >= mirror.x) continue;
        for (const auto& window : kWindows) {
            if (!OnSequence(tile, window[0])) continue;
            tile->m_transform.m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
            tile->m_pAnim->m_localOffset.x += kMirroredWindowShift;
            break;
        }
    }
}

// Each moment is tested by itself, so a long update fires all that it spans, in code order: one
// from 2.1 to 2.6 s turns the acolyte twice, for 2.2 and 2.5.
void CinemaEventMagicMirror::TimedEvents() {
    qzAnimComponent* acolyte = VignetteCast::Sprite(m_mirrorNpc);
    if (Crossed(kAlarmAt) && m_mirrorNpc) {
        AnimEffect* mark = AnimEffect::AnimEffectOfKind(m_pEnv, m_mirrorNpc->GetPosition() + kExclamationOffset, kExclamationKind);
        qzEntity::AddChild(m_pEnv->GetRootEntity(), mark);
        if (acolyte) acolyte->m_speed = kAlarmedAnimSpeed;
    }
    // Six turns, an even number, leave the acolyte facing the way it did before them.
    for (const float t : kTurnTimes) {
        if (Crossed(t) && m_mirrorNpc) m_mirrorNpc->FlipFacing();
    }
    if (Crossed(kFirstCrackAt)) {
        Debris::SpawnMirrorShards(m_pEnv, CameraTarget());
        Shake(kCrackShake, kJoltTime);
        StageLayer::SetVisible(m_pEnv, m_crackLayer, true);
        // The ramp ended at 2 s: the mirror stops at once, in this frame.
        m_speedTo = 0.0f;
        // With the tween at 1 this gives 1.25 + (0 - 1.25) * 1 = 0, and later updates keep getting
        // 0 because m_speedTo stays there.
        SetMirrorSpeed(m_speedFrom + (m_speedTo - m_speedFrom) * m_speedTween.m_value);
        if (m_mirrorNpc) m_mirrorNpc->SetActivity(MirrorAcolyteNPC::kActivity_Pacing);
    }
    if (Crossed(kHideAt) && m_mirrorNpc) m_mirrorNpc->SetActivity(MirrorAcolyteNPC::kActivity_Hiding);
    // The sequence names form a chain: this step needs a tile on crack1, and the next looks for
    // the crack2 that this one starts.
    if (Crossed(kSecondCrackAt)) {
        Shake(kCrackShake, kJoltTime);
        TrackCrack("crack1", "crack2");
    }
    if (Crossed(kThirdCrackAt)) {
        Debris::SpawnMirrorShards(m_pEnv, CameraTarget() + kThirdCrackOffset);
        Shake(kThirdCrackShake, kJoltTime);
        TrackCrack("crack2", "crack3");
    }
    if (Crossed(kShatterAt)) Shatter();
    if (Crossed(kSlowMotionEnd)) SetSlowMotion(false);
    if (Crossed(kCalmAt) && m_pEnv->m_camera) m_pEnv->m_camera->ClearShakes();
}

// The first tile on `from` becomes the tracked crack and plays `to`; without one the earlier crack stays tracked.
void CinemaEventMagicMirror::TrackCrack(const char* from, const char* to) {
    AnimTile* tiles[kMaxTiles];
    const uint32_t count = Tiles(tiles);
    for (uint32_t i = 0; i < count; ++i) {
        if (!OnSequence(tiles[i], from)) continue;
        m_crackAnim = tiles[i]->m_pAnim;
        // Set together with m_crackAnim, so that Tracked() does not pair one tile's animation with
        // another tile's reference.
        qzEntityRef::Set(&m_crackRef, tiles[i]);
        m_crackAnim->Play(to, -1, 1.0f);
        return;
    }
}

void CinemaEventMagicMirror::Shatter() {
    Debris::SpawnMirrorShatter(m_pEnv, CameraTarget());
    Shake(kShatterShake, kShatterShakeTime);
    if (qzAnimComponent* tracked = Tracked()) {
        tracked->Play("shatter", 1, 1.0f);
        tracked->m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
    }
    qzLayerManager* layers = m_pEnv->GetLayerManager();
    // The manager is called directly here, not through StageLayer, so a missing layer has to be
    // ruled out first.
    if (layers && m_crackLayer != StageLayer::kNoLayer) {
        layers->SetLayerDepth(m_crackLayer, kShatteredDepth);
        layers->SetLayerScrollY(m_crackLayer, 0.0f);
    }
    if (const PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && qzInput::Exists()) {
        ControllerLight::SetAll(palettes->GetColourAt(CinemaActor::HeroPaletteId(), kLightColour));
    }
    for (const int32_t index : m_spin.m_layers) StageLayer::SetVisible(m_pEnv, index, false);
    SetSlowMotion(true);
    AnimTile* tiles[kMaxTiles];
    const uint32_t count = Tiles(tiles);
    for (uint32_t i = 0; i < count; ++i) {
        // Only windows still standing start to shatter; OnStateUpdate moves them on to the
        // shattered sequence when this one ends.
        for (const auto& window : kWindows) {
            if (OnSequence(tiles[i], window[0])) tiles[i]->m_pAnim->Play(window[1], 1, 1.0f);
        }
    }
}

void CinemaEventMagicMirror::SetSlowMotion(bool on) {
    // Remembered so the destructor knows whether the game speed still has to be put back.
    m_slowMotion = on;
    m_pEnv->m_timeScale = on ? kSlowMotion : 1.0f;
}

void CinemaEventMagicMirror::Shake(float intensity, float duration) const {
    if (m_pEnv->m_camera) m_pEnv->m_camera->AddShake(intensity, duration);
}

qzVec3 CinemaEventMagicMirror::CameraTarget() const {
    // Depth is dropped so the shards are spawned at z 0; without a camera, x and y come from a
    // default vector.
    const qzVec3 target = m_pEnv->m_camera ? m_pEnv->m_camera->GetTarget() : qzVec3();
    return qzVec3(target.x, target.y, 0.0f);
}
