// The reaper's rescue (99, 100), the Risk attire's transformation (101), the locket seat (103 to 105), the
// special hurt (133, 134), the curio-challenge slam (135) and the poses and moves story scenes request
// (106 to 132). Most scripted states only play animations and sounds and move the hero on a straight line;
// their rows keep the timings the scenes that drive them count on.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "cinema/TowerHubScene.h"
#include "combat/AfterImage.h"
#include "heroes/VorozerOstrel.h"
#include "heroes/VorozerOstrelShared.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "objects/CamAutoScroller.h"
#include "objects/CoinSack.h"
#include "objects/MovingRoom.h"
#include "player/PlayerConstants.h"
#include "player/Teleportal.h"
#include "stage/SceneGlobals.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzWorldManager.h"
#include "tables/GameState.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"

using vorozer::Bit;

namespace {
// Taken once at each time in kRescueSteps, so a full rescue asks for 4 * 2 = 8 health and 4 * 10 =
// 40 darkness. Adding or removing a step changes the cost as well as the rhythm.
constexpr int32_t kRescueHealthStep = 2, kRescueDarknessStep = 10;
constexpr float kRescueSteps[] = {0.4f, 0.5f, 0.6f, 0.7f};
// The arrival is the turn plus the move, 0.9 + 0.8 = 1.7 s. It is only the earliest arrival,
// because the move's tween does not advance until the teleport-out animation has finished.
constexpr float kRescueTurn = 0.9f, kRescueMoveTime = 0.8f, kRescueArrive = 1.7f;
constexpr float kLocketStep = 0.4f;
constexpr float kLocketStoryExit = 0.5f;
// SetStageDarkness divides by 6 when it blends the controllers' light, so this is the step at
// which the light reaches the HUD's tint in full. Fading out again takes 6 * 0.4 = 2.4 s.
constexpr int32_t kLocketDarkness = 6;
constexpr int32_t kLocketMusic = 13;
constexpr int32_t kCoinCount = 12;
constexpr float kCoinTime = 0.16f, kCoinDelayStep = 0.01f;
constexpr int32_t kSoundRescueHit = 306, kSoundRescueHit2 = 406, kSoundTeleportOut = 402, kSoundTeleportArrive = 399,
                  kSoundRiskPowerup = 247, kSoundLocketOutro = 163, kSoundCurioSlam = 306;

// One row per pose a scene requests: the animation it enters with (once when a follow-up is named, else
// looping), the follow-up looping after it, a sound, and how the state ends: after endTime seconds, or when
// the entry animation finishes (endOnFinish), into endState; -1 stays until the scene requests another state.
struct ScriptRow {
    int32_t state;
    // Null keeps whatever animation the state before left playing, as 109 does after 108.
    const char* anim;
    float speed;
    const char* then;
    int32_t sound;
    float endTime;
    bool endOnFinish;
    int32_t endState;
    bool still;  // velocity (and for the move states gravity) zero
};
// Followed through endState, 111 holds 2 s, 112 holds 3 s and 113 stays; 123 holds 1.5 s, 124
// holds 13.5 s and 125 follows. The steps from 125 to 126, 127 to 128 and 128 to 129 are not in
// the rows: UpdateScripted requests them when a move or a dialogue is done.
constexpr ScriptRow kScriptRows[] = {
    {106, "death", 1.0f, nullptr, -1, -1.0f, false, -1, false},
    {107, "deathRiseGetUp", 1.0f, "deathRiseGetUpIdle", 146, -1.0f, false, -1, false},
    {108, "deathRiseLift", 1.0f, nullptr, 445, 6.5f, false, 109, true},
    {109, nullptr, 1.0f, nullptr, 121, -1.0f, false, -1, false},
    {110, "deathRiseFall", 1.0f, nullptr, -1, -1.0f, false, -1, true},
    {111, "idle", 1.0f, nullptr, -1, 2.0f, false, 112, true},
    {112, "idle", 1.0f, nullptr, -1, 3.0f, false, 113, true},
    {113, "introIdle", 1.0f, nullptr, -1, -1.0f, false, -1, true},
    {114, "jumpRise", 1.0f, nullptr, -1, -1.0f, false, -1, false},
    {115, "jumpRise", 1.0f, nullptr, -1, -1.0f, false, -1, false},
    {116, "teleportOut", 1.0f, nullptr, 402, -1.0f, false, -1, true},
    {117, "getHit", 1.0f, nullptr, 306, -1.0f, false, -1, true},
    {118, "stunned", 1.0f, nullptr, 306, -1.0f, false, -1, true},
    {119, "angryReactFromSitIntro", 1.0f, "angryReactIdle", -1, -1.0f, false, -1, false},
    {120, "surprise", 0.25f, nullptr, 320, -1.0f, false, -1, false},
    {121, "blinkSlashMove", 1.0f, nullptr, 394, -1.0f, false, -1, true},
    {122, "idleDefiantIntro", 1.0f, "idleDefiant", -1, -1.0f, false, -1, false},
    {123, "summonLocketIntro", 1.0f, "summonLocketIdle", 317, 1.5f, false, 124, false},
    {124, "redemptionIntro", 1.0f, "redemptionIdle", 318, 13.5f, false, 125, true},
    {125, "redemptionOutro", 0.75f, "redemptionOutroHold", 723, -1.0f, false, -1, true},
    {126, "liftKestrin", 1.0f, nullptr, 156, -1.0f, true, 127, false},
    {127, "liftKestrinIdle", 1.0f, nullptr, -1, -1.0f, false, -1, false},
    {128, "liftKestrinPickup", 1.0f, "flyKestrin", 155, -1.0f, false, -1, false},
    {129, "flyKestrin", 1.0f, nullptr, 163, -1.0f, false, -1, true},
    {130, "throwCoin", 1.0f, nullptr, -1, -1.0f, true, 0, true},
    {131, "kissed", 1.0f, nullptr, 130, -1.0f, true, 132, true},
    {132, "kissedRecover", 1.0f, nullptr, 296, 1.0f, false, 0, true},
};

// The poses that shake the sprite in bursts: (amplitude, shortest rest, longest rest); amplitude 0: no shake.
struct ShakeKind {
    float amplitude, minPause, maxPause;
};
// State 121 lies between the two ranges and does not shake. State 124 shakes while it also moves,
// which works because the shake shifts the sprite's local offset and the move changes the hero's
// position. ExitScripted asks here too, to know whether a burst may need undoing.
ShakeKind PoseShake(int32_t state) {
    if (state >= 118 && state <= 120) return {0.1f, 0.3f, 0.7f};
    if (state >= 122 && state <= 124) return {0.4f, 0.15f, 0.3f};
    return {0.0f, 0.0f, 0.0f};
}

// A null result means the state has no row: it is either handled by its own case in the switches
// or not a scripted state at all.
const ScriptRow* FindRow(int32_t state) {
    for (const ScriptRow& row : kScriptRows) {
        if (row.state == state) return &row;
    }
    return nullptr;
}

// The tween is set up as a fraction running from 0 to 1, which callers multiply by the distance
// between two points. The curve packs the family times 4 plus the direction, such as kQuad * 4 +
// kOut.
float Ease(qzTween& tween, uint32_t curve, float duration) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(curve, duration);
    return 0.0f;
}

// The rescue's whitening as the hero is lifted away, drawn as the sprite's added colour (0 to 1).
void SetRescueFade(VorozerOstrel& r, float fade) {
    if (qzAnimComponent* anim = r.GetAnim()) {
        // Clamping before the conversion keeps the result inside a byte. In the rescue a time of
        // 0.5 s gives a fade of 0.4 and so 102 on each of the three channels.
        const uint8_t add = uint8_t(std::lround(std::clamp(fade, 0.0f, 1.0f) * 255.0f));
        for (int i = 0; i < 3; ++i) anim->m_sprite.m_addColour[i] = add;
    }
}

void PlaceSprite(VorozerOstrel& r, float x, float y) {
    if (qzAnimComponent* anim = r.GetAnim()) {
        anim->m_localOffset.x = x;
        // The rest height is the negated sprite offset, so (0, 0) stands the sprite straight. The
        // depth in z is left alone.
        anim->m_localOffset.y = -r.GetSpriteOffset().y + y;
    }
}
}  // namespace

// The stage's play layers, the reaper, its HUD pieces and the controllers' light darken together; step 0 gives
// each its own colours back.
void VorozerOstrel::SetStageDarkness(int32_t step) {
    static constexpr const char* kDarkLayers[] = {"PF",   "PF_SOFT", "PF_BG", "PF_BG_Black", "BG",   "EMO1",
                                                  "EMO2", "EMO3",    "EMO4",  "EMO5",        "EMO6", "EMO7"};
    // Step s uses m_darknessPalettes[s - 1], so the largest valid step equals that array's size,
    // while kDarknessHudPalettes needs one entry more for step 0. The clamp has to come before
    // both lookups.
    step = std::clamp(step, 0, int32_t(std::size(m_darknessPalettes)));
    m_stageDarkness = step;
    tqEnv* env = GetGameEnv();
    if (env && env->m_layerManager) {
        for (const char* name : kDarkLayers) {
            const int32_t index = env->m_layerManager->FindLayer(name);
            if (index >= 0) StageLayer::SetPaletteSwap(env, index, uint32_t(step));
        }
    }
    const int32_t hudRow = kDarknessHudPalettes[step];
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (step == 0) {
        RefreshPalette();
    } else {
        // The body's darkened colours are made on first use: its palette seen through the step's palette.
        qzTexture*& dark = m_darknessPalettes[step - 1];
        // The cache is indexed by step alone, not by m_paletteId, so a palette built from one
        // attire's colours is reused until its slot is released. Without a PaletteManager the slot
        // stays null and the body keeps its present palette.
        if (!dark && palettes) {
            const qzTexture* own = vorozer::Palette(m_paletteId);
            dark = palettes->BuildMapped(own, float(PaletteManager::GetColourCount(own)), hudRow);
        }
        if (m_pAnim && dark) m_pAnim->m_sprite.m_palette = dark;
    }
    HUD* hud = OwnHud();
    // Finding a HUD also proves that env is set, since OwnHud returns null without one; that is
    // why env->m_stageColour is read below without a test. When this returns early the
    // controllers' light is left as it was.
    if (!hud || !palettes) return;
    hud->SetHeroPiecesPalette(hudRow);
    // Each channel of the stage's colour moves toward the HUD's tint by the step.
    uint32_t light = env->m_stageColour & 0xff000000u;
    // Only the three low bytes are blended, the top byte having been kept above. A channel at 200
    // whose tint is 80 becomes 200 - 120 * 3 / 6 = 140 at step 3 and 80 at step 6.
    for (int shift = 0; shift < 24; shift += 8) {
        const float from = float((env->m_stageColour >> shift) & 0xffu), to = float((hud->m_tint >> shift) & 0xffu);
        light |= uint32_t(std::lround(from + (to - from) * float(step) / 6.0f)) << shift;
    }
    ControllerLight::SetDefault(light);
}

HUD* VorozerOstrel::OwnHud() const {
    const tqEnv* env = GetGameEnv();
    return env && m_playerIndex >= 0 && m_playerIndex < tqEnv::kMaxPlayers ? env->m_pHud[m_playerIndex] : nullptr;
}

// The HUD's pieces that show the reaper (portrait, item icon, darkness meter) take its own palette.
void VorozerOstrel::RefreshHudPalettes() {
    HUD* hud = OwnHud();
    if (!hud) return;
    hud->RefreshItemIcon(true);
    hud->PaintHeroPieces(vorozer::Palette(m_paletteId));
}

// Bursts of sideways shake with random rests between them; the sprite stands straight after each burst.
void VorozerOstrel::UpdateSpriteShake(float amplitude, float minPause, float maxPause, float dt) {
    // Two timers take turns: while the burst timer is above zero the sprite jumps to a new random
    // offset each update, otherwise the rest timer counts down. With both at zero the next update
    // starts a burst at once.
    if (m_spriteShakeBurst > 0.0f) {
        m_spriteShakeBurst -= dt;
        if (m_spriteShakeBurst > 0.0f) {
            PlaceSprite(*this, qzRandomRange(-amplitude, amplitude), 0.0f);
            return;
        }
        m_spriteShakeBurst = 0.0f;
        PlaceSprite(*this, 0.0f, 0.0f);
        m_spriteShakeTimer = qzRandomRange(minPause, maxPause);
        return;
    }
    m_spriteShakeTimer -= dt;
    if (m_spriteShakeTimer > 0.0f) return;
    m_spriteShakeBurst = kSpriteShakeBurst;
    PlaceSprite(*this, qzRandomRange(-amplitude, amplitude), 0.0f);
}

void VorozerOstrel::ReleaseDarknessPalettes() {
    for (qzTexture*& palette : m_darknessPalettes) PaletteManager::ReleaseTexture(palette);
}

// Where the seat becomes the long one: the reaper's own sepia tower, its locket challenge, a story owed, or its
// tower hub on the arrival that the hub's introduction follows (the dark seat lifts in 2.4 s, before the scene's
// visitor comes 3 s after the reaper gets up). A file loaded, a death tallied or a developer's jump never count.
bool VorozerOstrel::LocketTellsStory() const {
    static_assert(GAMESTATE_CHALLENGE_49 == 102, "the locket challenge");
    const int32_t state = qzWorldManager::s_currentState;
    const int32_t previous = qzWorldManager::s_previousState;
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    const bool reaperCampaign = record.uPlayerType == PLAYERTYPE_VOROZER;
    const bool sepiaTower = state >= GAMESTATE_SEPIA_INTRO && state <= GAMESTATE_SEPIA_POST;
    // The range test stands before the table lookup so that a previous state outside the table is
    // rejected without GameStateInfo::Get being asked for it.
    const bool fromPlay = previous != GAMESTATE_MENU_FILE_SELECT && previous != GAMESTATE_MENU_DEATHTALLY &&
                          previous >= 0 && previous < kGameStateCount &&
                          GameStateInfo::Get(previous).m_kind != kGameStateKind_Developer;
    const bool hubStory = state == GAMESTATE_TOWER_HUB && fromPlay &&
                          TowerHubScene::IntroDue(record.uProgressFlags, previous, g_debugSceneIndex);
    // The sepia tower and the hub count only in the reaper's own campaign, while the locket
    // challenge and a story owed count in any. m_pendingStory must therefore be up to date before
    // this is called; the seat's entry sets it first.
    return (reaperCampaign && (sepiaTower || hubStory)) || state == GAMESTATE_CHALLENGE_49 || m_pendingStory;
}

// ---------------------------------------------------------------------------------------------------------------

bool VorozerOstrel::EnterScripted(int32_t state) {
    qzPhysicsCharacter* body = GetBody();
    tqEnv* env = GetGameEnv();
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    // States with a case here are set up completely by it and return. The rest fall through to
    // their row in kScriptRows, which gives animation, sound and stillness, and then to a second
    // switch for what a row cannot express. False means the state is not handled here.
    switch (state) {
    case kStateRescueHit: {
        PlayAnim("getHit", 1, 1.0f, true);
        // ExitScripted gives back exactly these bits when the rescue hit ends, so the two masks
        // must be changed together.
        if (body) body->RemoveMaskBits(0x10006);
        SetVelocity(qzVec3());
        SetGravityY(0.0f);
        m_runSpeed = 0.0f;
        m_rescueShakeTimer = 0.0f;
        m_invincibleTimer = 0.0f;
        m_knockback.SetVelocity(0.0f);
        m_knockback.m_active = 0.0f;
        m_curioReady = 0;
        PlaySound(kSoundRescueHit);
        PlaySound(kSoundRescueHit2);
        // The rescue point: the moving room's or the auto-scroller's safe point, else the last safe ground.
        const qzVec3 here = GetPosition();
        if (const MovingRoom* room = MovingRoom::GetCurrent()) {
            m_lastSafePos = room->SafeRespawnPosition(here.x, here.y, here.z);
        } else if (CamAutoScroller::GetCurrent()) {
            qzVec3 safe;
            CamAutoScroller::SafeSpawnPosition(safe, here);
            // Getting back the hero's own x and y counts as no better point found, and
            // m_lastSafePos then keeps the last safe ground. The point has to be settled on entry
            // because the teleport later moves the hero toward it.
            if (safe.x != here.x || safe.y != here.y) m_lastSafePos = safe;
        }
        if (m_stateMachine.m_prevState == kStateSpikeHurt) ClearLaunch();
        return true;
    }
    case kStateRescueTeleportIn:
        PlayAnim("teleportIn", 1, 1.0f, true);
        m_runSpeed = 0.0f;
        m_knockback.SetVelocity(0.0f);
        m_knockback.m_active = 0.0f;
        m_curioReady = 0;
        // The hero is placed before the Teleportal is made, because the portal is created at
        // GetPosition(). The hero then stays hidden until 0.1 s into the state, when
        // UpdateScripted shows the sprite again.
        PlaceAt(m_lastSafePos);
        SetGravityY(0.0f);
        SetVelocity(qzVec3());
        SetVisible(false);
        if (env && env->GetRootEntity()) {
            qzEntity::AddChild(env->GetRootEntity(), new Teleportal(env, GetPosition(), 1.0f, m_playerIndex, this));
        }
        if (m_giantBattle) SetLaunch(1, 26.0f);
        return true;
    case kStateRiskTransform:
        m_rescueShakeTimer = 0.0f;
        // Loops until UpdateScripted replaces it with the power-up animation at 1 s.
        PlayAnim("transformIntro", -1, 1.0f, true);
        SetGravityY(0.0f);
        SetVelocity(qzVec3());
        m_curioReady = 0;
        ClearLaunch();
        return true;
    case kStateLocketSeatStory:
        RefreshHudPalettes();
        SetStageDarkness(kLocketDarkness);
        // Set only for the long seat, and cleared when the outro is left rather than when the seat
        // is.
        m_locketSeated = 1;
        [[fallthrough]];
    case kStateLocketSeat:
        // A sepia flashback owed turns the seat into the long one and its outro into the way there.
        m_pendingStory = SaveSlotFields::OwedSepiaState(SaveManager::Get()->GetActiveRecord()) >= 0 ? 1 : 0;
        m_stateFlags = 0x3000;
        PlayAnim("locketSit", -1, 1.0f, true);
        SetGravityY(0.0f);
        SetVelocity(qzVec3());
        // The locket's own tune plays while the reaper sits; its trail rests.
        if (tqWorld* world = tqWorld::TryGet()) world->RestartMusic(kLocketMusic);
        if (m_afterImage) m_afterImage->Enable(false);
        // The seat is entered as the short one and then asks for the long one, which runs the
        // shared setup again through the fallthrough above. Testing the state keeps the long seat
        // from requesting itself. LocketTellsStory reads m_pendingStory, so this must follow its
        // assignment.
        if (state == kStateLocketSeat && LocketTellsStory()) RequestState(kStateLocketSeatStory);
        return true;
    case kStateLocketSeatOutro: {
        const bool long_ = m_stateMachine.m_prevState == kStateLocketSeatStory;
        m_locketCountdown = 0.0f;
        m_locketDarkness = kLocketDarkness;
        m_stateFlags = 0x3000;
        PlaySound(kSoundLocketOutro);
        // With a story owed no standing-up animation is started, because UpdateScripted leaves the
        // stage after half a second instead.
        if (!m_pendingStory) PlayAnim(long_ ? "locketSitOutroLong" : "locketSitOutro", 1, 1.0f, true);
        if (tqWorld* world = tqWorld::TryGet()) {
            world->StopMusic();
            world->PlayLevelMusic();
        }
        SetGravityY(0.0f);
        return true;
    }
    case kStateSpecialHurt: {
        const bool multi = SessionManager::Exists() && SessionManager::Get()->m_multiplayer;
        PlayAnim("getHit", 1, 1.0f, true);
        // The push is against the facing: a hero facing left has facing -1 and is thrown to the
        // right at +9, or +12 in multiplayer.
        SetVelocity(qzVec3(facing * (multi ? -12.0f : -9.0f), 14.0f, 0.0f));
        return true;
    }
    case kStateArmsCrossed:
        FlipFacing();
        PlayAnim("idleDownArmsCrossedIntro", 1, 1.0f, true);
        m_introPlayed = 0;
        return true;
    case kStateCurioSpin:
        SetVelocity(qzVec3());
        SetGravityY(0.0f);
        PlayAnim("spin", -1, 1.0f, true);
        return true;
    default: break;
    }
    const ScriptRow* row = FindRow(state);
    if (!row) return false;
    // An animation whose end matters plays once, so that UpdateScripted can see it finish and
    // start the follow-up or request the next state. A plain pose such as 106 loops.
    if (row->anim) PlayAnim(row->anim, row->then || row->endOnFinish ? 1 : -1, row->speed, true);
    if (row->sound >= 0) PlaySound(row->sound);
    if (row->still) SetVelocity(qzVec3());
    // Reset for every row state; only the coin throw reads it, as a latch against throwing twice.
    m_coinsThrown = 0;
    switch (state) {
    case kStateScriptDeath:
        m_combat.m_health = 0.0f;
        if (env && env->m_pHud[0]) env->m_pHud[0]->Update(1000.0f);
        break;
    case 108:
        SetGravityY(0.0f);
        m_moveFrom = GetPosition();
        // The rise of 8 units takes 3.3 s but the row lasts 6.5 s, so the hero hangs at the top
        // for about 3.2 s before 109. Leaving the state restores gravity.
        m_moveTo = m_moveFrom + qzVec3(0.0f, 8.0f, 0.0f);
        Ease(m_moveTweenY, qzTween::kQuad * 4 + qzTween::kOut, 3.3f);
        break;
    // Neither state sets a path. UpdateScripted still moves both along m_moveFrom, m_moveTo and
    // m_moveTweenX as they stand, so these must hold a meaningful path before 111 is entered.
    case 111:
    case 113:
        SetGravityY(0.0f);
        break;
    case 112:
        // Swapping the ends sends the hero back along the path 111 used. The tween lasts 3 s, the
        // same as the row, and 113 goes on using it, which holds the hero at the end of the path.
        std::swap(m_moveFrom, m_moveTo);
        Ease(m_moveTweenX, qzTween::kQuad * 4 + qzTween::kInOut, 3.0f);
        SetGravityY(0.0f);
        break;
    case 114:
    case 115:
        FaceRight();
        // These two rows are not marked still, since UpdateScripted zeroes the velocity of still
        // rows on each update and would cancel the jump.
        SetVelocity(state == 114 ? qzVec3(5.0f, 25.0f, 0.0f) : qzVec3(0.0f, 30.0f, 0.0f));
        SetGravityY(m_gravity);
        PlaySound(m_jumpSound);
        break;
    case 116:
        FaceRight();
        SetGravityY(0.0f);
        break;
    case 120: g_reaperLook = 0; break;
    case 121: {
        m_moveFrom = GetPosition();
        // The goal is 3.2 to the left of the partner and 1.6 above. With no partner both ends are
        // the hero's own position and the move goes nowhere.
        m_moveTo = g_scenePartnerEntity ? g_scenePartnerEntity->GetPosition() + qzVec3(-3.2f, 1.6f, 0.0f)
                                        : m_moveFrom;
        Ease(m_moveTweenX, qzTween::kCubic * 4 + qzTween::kOut, 0.5f);
        Ease(m_moveTweenY, qzTween::kSine * 4 + qzTween::kInOut, 0.6f);
        // Turns the hero toward the goal. Equal x positions count as a move to the right, so
        // without a partner a hero facing left is turned round.
        if ((m_moveTo.x < m_moveFrom.x) != IsFacingLeft()) FlipFacing();
        SetGravityY(0.0f);
        g_reaperLook = 1;
        break;
    }
    case 119:
        // Clearing both timers makes the first shake burst begin on the first update; the other
        // shaking poses carry on with whatever the timers hold.
        m_spriteShakeBurst = 0.0f;
        m_spriteShakeTimer = 0.0f;
        break;
    case 122: FaceLeft(); break;
    case 124:
        FaceRight();
        SetGravityY(0.0f);
        m_moveFrom = GetPosition();
        // The move is over after 0.6 s, and the hero then holds this spot, facing right, for the
        // rest of the row's 13.5 s.
        m_moveTo = m_moveFrom + qzVec3(-8.0f, -0.8f, 0.0f);
        Ease(m_moveTweenX, qzTween::kCubic * 4 + qzTween::kOut, 0.6f);
        Ease(m_moveTweenY, qzTween::kSine * 4 + qzTween::kOut, 0.6f);
        break;
    case 125:
        FaceRight();
        SetGravityY(0.0f);
        m_moveFrom = GetPosition();
        m_moveTo = m_moveFrom + qzVec3(9.0f, -4.2f, 0.0f);
        Ease(m_moveTweenX, qzTween::kQuad * 4 + qzTween::kInOut, 2.5f);
        Ease(m_moveTweenY, qzTween::kSine * 4 + qzTween::kOut, 2.5f);
        g_reaperLook = 2;
        break;
    case 127:
        if (g_partnerEntity) {
            if (qzAnimComponent* anim = g_partnerEntity->FindComponent<qzAnimComponent>()) anim->Play("idle", -1);
        }
        break;
    case 128:
        // The path starts 0.9 to the right of where the hero stands, so the first move, made once
        // flyKestrin plays, sets the hero over by that much. From there the x distance is zero and
        // only the rise of 2.4 over 2 s shows.
        m_moveFrom = GetPosition() + qzVec3(0.9f, 0.0f, 0.0f);
        m_moveTo = m_moveFrom + qzVec3(0.0f, 2.4f, 0.0f);
        Ease(m_moveTweenX, qzTween::kCubic * 4 + qzTween::kIn, 2.0f);
        Ease(m_moveTweenY, qzTween::kSine * 4 + qzTween::kInOut, 2.0f);
        break;
    case 129:
        SetGravityY(0.0f);
        m_moveFrom = GetPosition();
        m_moveTo = m_moveFrom + qzVec3(-41.6f, 4.8f, 0.0f);
        Ease(m_moveTweenX, qzTween::kQuad * 4 + qzTween::kIn, 5.0f);
        Ease(m_moveTweenY, qzTween::kCubic * 4 + qzTween::kIn, 8.0f);
        break;
    case kStateThrowCoin:
        SetGravityY(m_gravity);
        m_thrownCoins.clear();
        break;
    case kStateKissed:
        SetGravityY(m_gravity);
        if (m_pAnim) m_pAnim->m_localOffset.z = 2.1f;
        break;
    case kStateKissedRecover:
        SetGravityY(m_gravity);
        // The present spot is the goal, not the start: a hero at x = 10 is put at 9.2 and slides
        // back to 10 in 0.4 s, inside the row's 1 s.
        m_moveTo = GetPosition();
        m_moveFrom = m_moveTo - qzVec3(0.8f, 0.0f, 0.0f);
        PlaceAt(m_moveFrom);
        Ease(m_moveTweenX, qzTween::kQuad * 4 + qzTween::kIn, 0.4f);
        break;
    default: break;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

bool VorozerOstrel::UpdateScripted(int32_t state, float dt) {
    const float time = GetTimeInState();
    // Used for events that happen once at a given moment, unlike the plain comparisons with time,
    // which stay true afterwards.
    auto crossed = [&](float t) { return m_stateMachine.HasStateTimeCrossed(t); };
    const float facing = IsFacingLeft() ? -1.0f : 1.0f;
    switch (state) {
    case kStateRescueHit: {
        for (float step : kRescueSteps) {
            if (!crossed(step)) continue;
            // Health stops at zero: 5 goes to 3, 1 and then 0 at 0.6 s. The step at 0.7 s still
            // runs and starts the 0.2 s shake afresh, so the shake lasts until about the turn at
            // 0.9 s.
            m_combat.m_health = std::max(0.0f, m_combat.m_health - float(kRescueHealthStep));
            SpendMagic(kRescueDarknessStep);
            if (m_combat.m_health <= 0.0f) m_rescueShakeTimer = 0.2f;
        }
        if (m_rescueShakeTimer > 0.0f) {
            m_rescueShakeTimer -= dt;
            if (m_rescueShakeTimer <= 0.0f) ResetSpriteOffset();
            else PlaceSprite(*this, qzRandomRange(-0.2f, 0.2f), qzRandomRange(-0.2f, 0.2f));
        }
        if (time < kRescueTurn) {
            if (qzPhysicsCharacter* body = GetBody()) {
                // Gravity is off in this state, so this push does the lifting. It shrinks from 14
                // at the start through 7 at 0.25 s to nothing from 0.5 s on.
                body->m_extraVelocity.y += (1.0f - std::min(time / 0.5f, 1.0f)) * 14.0f;
            }
            SetRescueFade(*this, m_combat.m_health <= 0.0f ? 0.0f : time * 0.8f);
            return true;
        }
        if (crossed(kRescueTurn)) {
            if (m_combat.m_health <= 0.0f) {
                // The last health goes: death with a small backward launch, never a teleport.
                SetVelocity(qzVec3(facing * -4.0f, 15.0f, 0.0f));
                RequestState(kStateDeathHit);
                return true;
            }
            SetRescueFade(*this, 0.0f);
            PlayAnim("teleportOut", 1, 1.0f, true);
            // The start of the travel is read only now, because the lift has moved the hero since
            // the hit.
            m_blinkStart = GetPosition();
            Ease(m_stateTween, qzTween::kSine * 4 + qzTween::kInOut, kRescueMoveTime);
            PlaySound(kSoundTeleportOut);
            return true;
        }
        // A dead hero has already asked for the death state. Until that takes over, this keeps the
        // code below from hiding the sprite or moving the hero to the rescue point.
        if (m_combat.m_health <= 0.0f) return true;
        // The animation here is teleportOut. Only after its last frame is the hero hidden and the
        // tween advanced, so the straight trip to the safe point is not seen.
        if (Finished(m_pAnim)) {
            SetVisible(false);
            m_stateTween.Advance(dt);
            PlaceAt(m_blinkStart + (m_lastSafePos - m_blinkStart) * m_stateTween.m_value);
        }
        if (time >= kRescueArrive && m_stateTween.IsDone()) RequestState(kStateRescueTeleportIn);
        return true;
    }
    case kStateRescueTeleportIn:
        if (crossed(0.1f)) {
            SetVisible(true);
            PlaySound(kSoundTeleportArrive);
        }
        if (Playing("teleportIn") && Finished(m_pAnim)) {
            m_stateFlags = (m_stateFlags & ~Bit(12)) | Bit(3);
            PlayAnim("idle", -1, 1.0f, true);
        }
        // Renewed on each update while idle, which leaves half a second of protection after the
        // state ends. Taking the larger value avoids cutting a longer protection short.
        if (Playing("idle")) m_invincibleTimer = std::max(m_invincibleTimer, 0.5f);
        if (time >= 0.9f) m_stateFlags = IsGrounded() ? m_stateFlags | Bit(0) : m_stateFlags & ~Bit(0);
        // The state's own way out, at 10 s, chosen by whether the hero stands on ground.
        if (time >= 10.0f) RequestState(IsGrounded() ? kStateIdle : kStateJump);
        return true;
    case kStateRiskTransform:
        ResetSpriteOffset();
        // One bob a second: 0.4 at 0.25 s, and back near zero at 1 s, when the power-up animation
        // takes over at the plain offset.
        if (Playing("transformIntro")) PlaceSprite(*this, 0.0f, std::sin(time * 2.0f * 3.14159265f) * 0.4f);
        if (crossed(1.0f)) {
            PlayAnim("riskPowerup", 1, 1.0f, true);
            PlaySound(kSoundRiskPowerup);
        }
        if (Playing("riskPowerup") && Finished(m_pAnim)) RequestState(kStateFall);
        return true;
    case kStateLocketSeat:
    case kStateLocketSeatStory:
        // The seat never ends by itself: only B or A gets the hero up.
        if (IsButtonBPressed() || IsButtonAPressed()) RequestState(kStateLocketSeatOutro);
        return true;
    case kStateLocketSeatOutro: {
        const bool long_ = m_stateMachine.m_prevState == kStateLocketSeatStory;
        if (long_ && m_pendingStory) {
            // This branch requests no further hero state; the hero remains in the outro while the
            // stage is left.
            if (crossed(kLocketStoryExit)) {
                SessionManager& session = *SessionManager::Get();
                session.ResetStageState();
                SessionFields::NextState(session) = GAMESTATE_BLANK;
                if (tqEnv* env = GetGameEnv()) env->ExitToHub();
            }
            return true;
        }
        if (long_) {
            m_locketCountdown += dt;
            // The loop catches up after a long update: 1 s takes two steps and leaves 0.2 s on the
            // counter. The small tolerance stops rounding in the summed dt from delaying a step.
            while (m_locketCountdown >= kLocketStep - 1e-5f && m_locketDarkness > 0) {
                m_locketCountdown -= kLocketStep;
                SetStageDarkness(--m_locketDarkness);
            }
        }
        if (!Playing("idle")) {
            if (!Finished(m_pAnim)) return true;
            PlayAnim("idle", -1, 1.0f, true);
        }
        // The short outro ends with its animation. The long one idles in place until the darkness
        // has reached zero, because these updates are what lighten the stage and leaving early
        // would stop them partway.
        if (!long_ || m_locketDarkness == 0) RequestState(kStateIdle);
        return true;
    }
    case kStateSpecialHurt:
        // The hero may still count as grounded just after being thrown upward at 14, so the
        // landing is accepted only once the upward speed is gone.
        if (IsGrounded() && GetVelocity().y <= 0.0f) {
            SetVelocity(qzVec3());
            RequestState(kStateArmsCrossed);
        }
        return true;
    case kStateArmsCrossed:
        if (Playing("idleDownArmsCrossedIntro") && Finished(m_pAnim)) PlayAnim("idleDownArmsCrossed", -1, 1.0f, true);
        // The pose has no end of its own: a knock-back (the dancer's spin) would leave the reaper in it for good,
        // so once he may move again a step or a jump hands him back to idle.
        if (IsLeftHeld() || IsRightHeld() || IsButtonAPressed() || IsButtonBPressed()) RequestState(kStateIdle);
        return true;
    case kStateCurioSpin:
        if (crossed(2.2f)) {
            SetGravityY(m_gravity);
            SetVelocityY(-38.0f);
        }
        // Testing for the stunned animation makes the landing happen once. Health is set to 1
        // whatever it was before, and the state then lasts until another is requested from
        // outside.
        if (time > 2.2f && IsGrounded() && !Playing("stunned")) {
            PlaySound(kSoundCurioSlam);
            PlayAnim("stunned", -1, 1.0f, true);
            m_combat.m_health = 1.0f;
        }
        return true;
    default: break;
    }
    const ScriptRow* row = FindRow(state);
    if (!row) return false;
    // Once the follow-up plays, the entry animation no longer does, so it is started a single
    // time.
    if (row->then && Playing(row->anim) && Finished(m_pAnim)) PlayAnim(row->then, -1, 1.0f, true);
    if (const ShakeKind shake = PoseShake(state); shake.amplitude > 0.0f) {
        UpdateSpriteShake(shake.amplitude, shake.minPause, shake.maxPause, dt);
    }
    // An axis that is switched off is pinned to the start of the path, not left where the hero is:
    // 108 moves only in y and holds x at m_moveFrom.x. The depth is kept from the current
    // position.
    auto moveAlong = [&](bool x, bool y) {
        if (x) m_moveTweenX.Advance(dt);
        if (y) m_moveTweenY.Advance(dt);
        const qzVec3 d = m_moveTo - m_moveFrom;
        PlaceAt(qzVec3(m_moveFrom.x + d.x * (x ? m_moveTweenX.m_value : 0.0f),
                       m_moveFrom.y + d.y * (y ? m_moveTweenY.m_value : 0.0f), GetPosition().z));
    };
    switch (state) {
    case kStateScriptDeath:
        if (crossed(1.5f)) {
            PlayAnim("deathRiseGetUpStruggle", 1, 1.0f, true);
            PlaySound(146);
        }
        if (Playing("deathRiseGetUpStruggle") && Finished(m_pAnim)) PlayAnim("death", -1, 1.0f, true);
        break;
    case 108: moveAlong(false, true); break;
    case 111: moveAlong(true, false); break;
    case 112:
    case 113: moveAlong(true, false); break;
    case 121:
    case 124:
    case 129: moveAlong(true, true); break;
    case 125:
        // The path was prepared on entry but is walked only while fly plays. It therefore starts
        // at 3.75 s, takes 2.5 s, and 126 is requested at about 6.25 s.
        if (crossed(3.75f)) PlayAnim("fly", -1, 1.0f, true);
        if (Playing("fly")) moveAlong(true, true);
        if (m_moveTweenY.IsDone()) RequestState(126);
        break;
    case 127:
        if (DialogueManager::Get().IsFinished()) RequestState(128);
        break;
    case 128:
        if (Playing("liftKestrinPickup") && Finished(m_pAnim)) PlayAnim("flyKestrin", -1, 1.0f, true);
        if (Playing("flyKestrin")) moveAlong(true, true);
        if (crossed(2.0f)) FaceLeft();
        // Facing left shows that the turn at 2 s has happened, given that 125 left the hero facing
        // right. The flight then waits for the dialogue to get past page 1.
        if (IsFacingLeft() && float(DialogueManager::Get().GetCurrentPage()) > 1.0f) RequestState(129);
        break;
    case kStateThrowCoin:
        if (crossed(kCoinTime) && !m_coinsThrown) {
            m_coinsThrown = 1;
            tqEnv* env = GetGameEnv();
            // The environment and root are tested in the loop condition, so without them no coin
            // is made although the throw still counts as done.
            for (int32_t i = 0; i < kCoinCount && env && env->GetRootEntity(); ++i) {
                const qzVec3 at = GetPosition() + qzVec3(facing * 2.0f + qzRandomRange(-0.1f, 0.1f),
                                                         1.4f + qzRandomRange(-0.1f, 0.1f), 0.0f);
                const qzVec3 v(facing * qzRandomRange(0.4f, 3.0f), qzRandomRange(4.0f, 12.0f), 0.0f);
                auto* coin = new CoinSack(env, at, v, CoinSack::kKind_DelayedCoin);
                coin->m_cullMode = 0;
                // The coins appear one after another, the first at once and the twelfth after 11 *
                // 0.01 = 0.11 s.
                coin->m_hideTime = float(i) * kCoinDelayStep;
                qzEntity::AddChild(env->GetRootEntity(), coin);
                m_thrownCoins.push_back(coin);
            }
        }
        break;
    case kStateKissed:
        if (crossed(0.5f)) PlaySound(131);
        if (crossed(0.9f)) PlaySound(163);
        if (crossed(2.2f)) PlaySound(314);
        break;
    case kStateKissedRecover:
        m_moveTweenX.Advance(dt);
        PlaceAt(m_moveFrom + (m_moveTo - m_moveFrom) * m_moveTweenX.m_value);
        break;
    default: break;
    }
    // Runs after the moves, which set the position directly, so a still pose keeps no velocity
    // that could add to its path.
    if (row->still) SetVelocity(qzVec3());
    // The animation must still be the row's own, or the end of a different one would finish the
    // state. Rows with a negative endTime skip the timed end below.
    if (row->endOnFinish && row->anim && Playing(row->anim) && Finished(m_pAnim)) RequestState(row->endState);
    if (row->endTime >= 0.0f && time >= row->endTime) RequestState(row->endState);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

bool VorozerOstrel::ExitScripted(int32_t left, int32_t entered) {
    // A pose left in the middle of a burst stands its sprite straight.
    if (PoseShake(left).amplitude > 0.0f && m_spriteShakeBurst > 0.0f) {
        m_spriteShakeBurst = 0.0f;
        PlaceSprite(*this, 0.0f, 0.0f);
    }
    switch (left) {
    case kStateRescueHit:
        SetRescueFade(*this, 0.0f);
        // Returns the collision bits that the rescue hit took away on entry; without it the hero
        // would keep the reduced mask in later states.
        if (qzPhysicsCharacter* body = GetBody()) body->AddMaskBits(0x10006);
        ResetSpriteOffset();
        SetGravityY(m_gravity);
        // On the way to the teleport-in the hero must stay hidden, as that state shows the sprite
        // itself. Every other way out, such as death, has to undo the hiding here.
        if (entered != kStateRescueTeleportIn) SetVisible(true);
        return true;
    case kStateRescueTeleportIn:
        SetVisible(true);
        m_curioReady = 1;
        SetGravityY(m_gravity);
        return true;
    case kStateRiskTransform:
        SetGravityY(m_gravity);
        m_curioReady = 1;
        ResetSpriteOffset();
        return true;
    case kStateLocketSeat:
    case kStateLocketSeatStory: SetGravityY(m_gravity); return true;
    case kStateLocketSeatOutro:
        m_locketSeated = 0;
        // The press of A or B that ended the seat may still be buffered; clearing both keeps it
        // from turning into an attack or a jump as soon as the hero is up.
        m_attackBuffer = m_jumpBuffer = 0;
        SetGravityY(m_gravity);
        // Sitting down switches off whatever trail there is, but only this attire gets it back.
        if (IsAttire(kAttireGarish) && m_afterImage) m_afterImage->Enable(true);
        return true;
    case kStateCurioSpin: ResetSpriteOffset(); return true;
    case kStateKissed:
        if (m_pAnim) m_pAnim->m_localOffset.z = 1.0f;
        return true;
    // Stops the straight jump dead, whereas 114 falls to the default case and carries its velocity
    // into the next state.
    case 115:
        SetGravityY(m_gravity);
        SetVelocity(qzVec3());
        return true;
    // These are the row states whose entry turns gravity off without turning it on again. A new
    // state that does so belongs in this list, or the hero would float after it.
    case 116:
    case 108:
    case 111:
    case 112:
    case 113:
    case 121:
    case 124:
    case 125:
    case 129:
        SetGravityY(m_gravity);
        SetVisible(true);
        return true;
    // Nothing to undo for these. The result only tells whether the state left is a scripted one,
    // by its row or by lying in the range of special states.
    default: return FindRow(left) != nullptr || (left >= kStateRescueHit && left <= kLastHeroState);
    }
}
