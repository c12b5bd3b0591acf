// The player's presentation and physics services: team masks, hit flash and shake, idle behaviour, visibility,
// the co-op marker, gravity and pushes, water, the camera follow point and console commands.
#include "player/Player.h"

#include <cmath>

#include "battle/BattleManager.h"
#include "cinema/WarpTransitionEffect.h"
#include "combat/AnimEffect.h"
#include "player/PlayerConstants.h"
#include "stage/ConsoleCommand.h"
#include "tables/GameState.h"
#include "media/PaletteManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "objects/ConveyorBelt.h"
#include "objects/SilhouetteComponent.h"
#include "player/FriendlyCompanion.h"
#include "player/PlayerStateTable.h"
#include "player/PlayerUtil.h"
#include "player/SweatEmitters.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"

// OnRespawned asks this whether the palette should change when the player is hurt.
bool IsNameCodeOn(uint32_t code);

namespace {
constexpr uint32_t kNameCodeRandomPalette = 149;  // the palette changes with every hit
constexpr int32_t kSoundHurt = 0x132;
constexpr int32_t kSoundPush = 0x145;
constexpr float kSplashVolume = 0.5f;
constexpr uint8_t kHurtBubbles = 3;
// Flash strength for each second left on the timer: with 0.4 s left the sprite gets 0.4 * 0.75 =
// 0.3.
constexpr float kFlashScale = 0.75f;
constexpr float kSilhouetteStep = 1.0f / 60.0f;
// Bits 1 to 3. They do not overlap the player bits, so UpdateHitMask can add those on top.
constexpr uint32_t kBaseTeam = 0xe;
// Bits 6 to 9, one for each player index: 0x40, 0x80, 0x100 and 0x200.
constexpr uint32_t kAllPlayerBits = 0x3c0;
constexpr uint32_t kCollisionCategory = Player::kBodyCategory;
constexpr uint32_t kCollisionMask = Player::kBodyMask;
constexpr float kMarkerDepth = -20.0f;
constexpr float kLabelX = -0.72f;
constexpr float kLabelRise = 1.25f;
constexpr float kMarkerEdge = 0.4f;     // of the view, from its centre
constexpr float kMarkerDrop = 0.4f;
constexpr float kMarkerDropSmall = 2.0f;  // more on a 240-pixel render
constexpr float kMarkerBodyAllowance = 0.8f;
constexpr float kTouchBoxDepth = 10.0f;
constexpr float kPokeBoxScale = 3.0f;
constexpr float kPokeBoxDepth = 10.0f;
constexpr float kSplashInset = 0.1f;
constexpr float kSplashRise = 0.8f;
constexpr float kSplashDepth = 0.9f;
constexpr int32_t kSplashKind = 12;
constexpr int32_t kSplashKindPink = 23;

// Attack bits by index: every other player's bit.
uint32_t AttackBitsFor(int32_t index) {
    // Each value is kAllPlayerBits without the index's own bit: for index 1, 0x3c0 less 0x80 is
    // 0x340. An index outside 0 to 3 has no bit of its own and gets all four.
    switch (index) {
    case 0: return 0x380;
    case 1: return 0x340;
    case 2: return 0x2c0;
    case 3: return 0x1c0;
    default: return kAllPlayerBits;
    }
}

// Player n's own bit (0x40 << n), with bit 0 (hit by enemies) for the listed indexes.
uint32_t DefenseBitsFor(int32_t index, bool withEnemyBit) {
    // An index out of range falls back to bit 0 alone, even when withEnemyBit is false, and keeps
    // the shift below in range.
    if (index < 0 || index > 3) return 1;
    // Index 2 with the enemy bit gives 0x100 | 1 = 0x101.
    return (0x40u << index) | (withEnemyBit ? 1u : 0u);
}

// The renderers take 0xAABBGGRR; the colour tables are ARGB.
uint32_t ArgbToAbgr(uint32_t argb) {
    // Alpha and green stay in place while red and blue change ends: 0xFF112233 becomes 0xFF332211.
    return (argb & 0xff00ff00u) | ((argb >> 16) & 0xffu) | ((argb & 0xffu) << 16);
}

void TintSprite(qzAnimComponent* anim, uint32_t argb) {
    // The sprite holds its colour as bytes in the order red, green, blue, alpha, so 0xFF112233 is
    // stored as 11 22 33 FF.
    uint8_t* c = anim->m_sprite.m_colour;
    c[0] = uint8_t(argb >> 16);
    c[1] = uint8_t(argb >> 8);
    c[2] = uint8_t(argb);
    c[3] = uint8_t(argb >> 24);
}

// Moves value toward target by step; true once it is there.
bool Glide(float& value, float target, float step) {
    // The last step lands exactly on the target, so the value cannot overshoot and swing around
    // it: from 1.0 toward 1.05 with a step of 0.1 it becomes 1.05 and reports arrival.
    if (std::fabs(target - value) <= step) {
        value = target;
        return true;
    }
    value += target > value ? step : -step;
    return false;
}

// The comparison is exact because the zero vector in m_anchorPos stands for "no anchor"; a
// tolerance would drop anchors close to the origin.
bool IsZero(const qzVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

void Refilter(qzPhysicsComponent* body, uint32_t category, uint32_t mask) {
    uint32_t c = 0;
    uint32_t m = 0;
    body->GetFilter(c, m);
    // The filter is written when either value differs, so repeated calls leave a body that already
    // matches untouched.
    if (c != category || m != mask) body->SetFilter(category, mask);
}
}  // namespace

uint32_t ColourFromFloats(float r, float g, float b, float a) {
    // Components must lie in 0 to 1, as nothing clamps them, and the fraction is cut off. Red
    // takes the lowest byte: (1, 0.5, 0, 1) gives 0xFF007FFF.
    auto byte = [](float x) { return uint32_t(uint8_t(x * 255.0f)); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

// ---- Camera follow point ----

qzVec3 PlayerCameraPoint::GetPosition() const {
    const Player* p = m_pPlayer;
    // The first match wins: override, death position, last ground position, anchor, then the
    // player. m_offsetB is added in every case, m_offsetA just when the point follows the player
    // directly.
    if (m_pOverride) return m_pOverride->GetPosition() + m_offsetB;
    const int32_t state = p->GetState();
    if (p->m_cameraOnDeathPos && state >= 18 && state <= 24) return p->m_deathPos + m_offsetB;
    // In these two states the point stays where the player last stood instead of following the
    // body.
    if (state == 31 || state == 32) return p->m_lastGroundPos + m_offsetB;
    if (!IsZero(p->m_anchorPos)) return p->m_anchorPos + m_offsetB;
    return p->GetPosition() + m_offsetA + m_offsetB;
}

// Returns true once the anchor's x equals the player's. The target is read anew on each call, so
// the anchor chases a moving player.
bool Player::MoveCameraAnchorX(float dt) { return Glide(m_anchorPos.x, GetPosition().x, m_anchorSpeedX * dt); }

bool Player::MoveCameraAnchorY(float dt) { return Glide(m_anchorPos.y, GetPosition().y, m_anchorSpeedY * dt); }

void Player::UpdateCameraAnchor(float dt) {
    // With an override, or with no anchor set, there is nothing to glide.
    if (!m_cameraNode.m_pOverride && !IsZero(m_anchorPos)) {
        const qzVec3 at = GetPosition();
        // The glide covers x and y; depth is taken from the player at once.
        m_anchorPos.z = at.z;
        if (m_anchorGliding) {
            const bool xArrived = MoveCameraAnchorX(dt);
            const bool yArrived = MoveCameraAnchorY(dt);
            // Both axes arriving in the same update end the glide. Clearing the anchor hands
            // PlayerCameraPoint::GetPosition back to the player's own position.
            if (xArrived && yArrived) {
                m_anchorGliding = 0;
                m_anchorXFirst = 0;
                m_anchorPos = qzVec3();
            } else if (xArrived) {
                // One axis has arrived. From the next update it is pinned to the player while the
                // other keeps gliding; m_anchorXFirst tells the branches below which one is
                // pinned.
                m_anchorGliding = 0;
                m_anchorXFirst = 1;
            } else if (yArrived) {
                m_anchorGliding = 0;
            }
        } else if (m_anchorXFirst) {
            // x has caught up, so it copies the player's x exactly and y alone still closes the
            // distance. The branch after this one does the same with the axes swapped.
            m_anchorPos.x = at.x;
            if (MoveCameraAnchorY(dt)) m_anchorPos = qzVec3();
        } else {
            m_anchorPos.y = at.y;
            if (MoveCameraAnchorX(dt)) m_anchorPos = qzVec3();
        }
    }
    // Cleared on each call, with or without an anchor, so m_offsetA has to be set again after this
    // to affect the camera point.
    m_cameraNode.m_offsetA = qzVec3();
}

// ---- Combat ----

void Player::UpdateHitMask() {
    const int32_t mode = GetGameEnv()->m_mode;
    m_combat.SetAttackMask(kBaseTeam);
    // m_attackHitMask holds just the player part of the mask; it stays 0 in modes where players
    // cannot hit each other.
    m_attackHitMask = 0;
    if (mode == kGameStateMode_Battle || mode == kGameStateMode_Battleground || GetGameEnv()->m_bPlayersHitEachOther ||
        mode == kGameStateMode_Challenge) {
        // Battle goes by team, so teammates share a bit. Two fighters of team 1 attack with 0x340,
        // which does not contain their own defence bit 0x80.
        m_attackHitMask = AttackBitsFor(IsModeBattle() ? m_teamIndex : m_playerIndex);
    }
    m_combat.AddAttackMask(m_attackHitMask);
}

void Player::UpdateDefenseMask() {
    const tqEnv* env = GetGameEnv();
    // Bit 0 alone is the result when no branch below applies, as in plain co-op play.
    m_defenseMask = 1;
    if (env->m_mode == kGameStateMode_Battle) {
        // Team 1, for example, gets 0x80 | 1 = 0x81. The wind takes the same mask in this mode;
        // the other branches leave m_wind alone.
        m_defenseMask = DefenseBitsFor(m_teamIndex, true);
        m_wind.m_mask = m_defenseMask;
    } else if (env->m_mode == kGameStateMode_Battleground) {
        // The first two arena players are out of the enemies' reach.
        m_defenseMask = DefenseBitsFor(m_playerIndex, m_playerIndex >= 2);
    } else if (env->m_bPlayersHitEachOther || env->m_mode == kGameStateMode_Challenge) {
        // Battleground is tested before this, so its first two players stay without bit 0 even
        // when m_bPlayersHitEachOther is set.
        m_defenseMask = DefenseBitsFor(m_playerIndex, true);
    }
    m_combat.SetDefenseMask(m_defenseMask);
}

void Player::GetKnockbackVector(qzVec3& out, bool strong) const {
    // The strong knockback goes further sideways but less upward. The vector is built for a player
    // facing right and mirrored by the sign of the scale: strong and facing left gives (-1.7,
    // 0.8).
    out = strong ? qzVec3(1.7f, 0.8f, 0.0f) : qzVec3(1.4f, 1.8f, 0.0f);
    if (m_transform.m_scale.x < 0.0f) out.x = -out.x;
}

void Player::ExtendInvincibility(float t) {
    // Can lengthen the protection but not shorten it: with 2.0 s left, a call with 1.0 changes
    // nothing.
    if (t > m_invincibleTimer) m_invincibleTimer = t;
}

void Player::OnRespawned(bool countStat) {
    if (countStat && SessionManager::Exists()) {
        // The mask keeps the index within the four stage records.
        StageRecord& record = SessionManager::Get()->m_stageRecords[m_playerIndex & 3];
        record.m_hitTaken = 1;
        // Flag 2 is cleared just when flag 0 is set, while flag 3 is cleared regardless.
        if (record.m_runFlags[0]) record.m_runFlags[2] = 0;
        record.m_runFlags[3] = 0;
        if (IsNameCodeOn(kNameCodeRandomPalette)) RefreshPalette();
    }
    // The sound and the bubbles come with each call, whether or not the stat is counted.
    PlaySound(kSoundHurt);
    if (m_pBubbles && m_pBubbles->m_enabled) m_pBubbles->EmitBubbles(kHurtBubbles);
}

// ---- Sprite ----

void Player::PlayAnim(const char* name, int32_t loops, float speed, bool restart) {
    // The idle-down must end first, or it would still be marked active while another animation
    // plays, and UpdateIdleDown would act on that.
    if (m_idleDownActive) EndIdleDown();
    if (m_pAnim) m_pAnim->Play(name, loops, speed, restart);
}

void Player::SetVisible(bool show) {
    // In state 23 any call clears the remembered visibility, even one that shows the player.
    if (GetState() == 23) m_rememberedVisible = 0;
    if (m_pAnim) m_pAnim->SetVisible(show);
    if (m_pOverlayAnim) m_pOverlayAnim->SetVisible(show);
    FriendlyCompanion* companion = GetCompanion();
    // A companion that is hidden or waiting for its intro is left as it is, so showing the player
    // does not reveal it too early.
    if (companion && companion->GetState() != FriendlyCompanion::kStateHidden &&
        companion->GetState() != FriendlyCompanion::kStateIntroWait) {
        companion->SetVisible(show);
    }
}

void Player::ResetSpriteOffset() {
    // The current z is carried over so that the sprite keeps its depth.
    m_pAnim->StoreOffset(qzVec3(0.0f, -m_spriteOffset.y, m_pAnim->m_localOffset.z));
}

qzBox Player::GetTouchBox() const {
    const qzVec3 at = GetPosition();
    const qzVec3 half = m_pPhysics->GetHalfExtents();
    qzBox box;
    box.m_kind = 0;
    // The centre and the half height grow by the same amount, so the lower edge stays at the
    // body's bottom and the top rises by twice the offset. With a half height of 1 and an offset
    // of 0.5, the box runs from 1 below the player to 2 above.
    box.Set(qzVec3(at.x, at.y + m_touchBoxOffset[1], at.z), half.x + m_touchBoxOffset[0], half.y + m_touchBoxOffset[1],
            kTouchBoxDepth);
    return box;
}

void Player::UpdateHitFlash(float dt) {
    if (!(m_flashTimer > 0.0f)) return;
    m_flashTimer -= dt;
    // While time is left the flash fades in proportion to it; the code after this block runs once,
    // in the update where the timer runs out.
    if (m_flashTimer > 0.0f) {
        if (m_pAnim) m_pAnim->m_sprite.m_flashAmount = m_flashTimer * kFlashScale;
        return;
    }
    m_flashTimer = 0.0f;
    if (m_pAnim) {
        m_pAnim->m_sprite.m_flashAmount = 0.0f;
        const PaletteManager* palettes = PaletteManager::GetIfExists();
        // Puts the player's palette back on the sprite, provided one is assigned and the manager
        // exists.
        if (m_paletteId != kNoPalette && palettes) m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_paletteId, true);
    }
    if (m_pSilhouette) {
        // The silhouette is switched on again when the flash ends and updated at once with a fixed
        // step, so it does not wait for its next regular update.
        m_pSilhouette->m_bEnabled = true;
        m_pSilhouette->Update(kSilhouetteStep);
    }
}

void Player::StartHitShake(float duration) {
    // The rest offset is saved only when no shake is running. Saving it during one would take a
    // displaced offset as the rest position, and the sprite would stay off its place afterwards.
    if (!(m_hitShakeTimer > 0.0f) && m_pAnim) m_savedSpriteOffset = m_pAnim->m_localOffset;
    // A duration of zero or less selects the default time.
    m_hitShakeTimer = duration > 0.0f ? duration : kHitShakeTime;
    m_savedHitShakeTimer = m_hitShakeTimer;
}

void Player::UpdateHitShake(float dt) {
    if (!(m_hitShakeTimer > 0.0f)) return;
    m_hitShakeTimer -= dt;
    if (!m_pAnim) return;
    if (!(m_hitShakeTimer > 0.0f)) {
        // The final update puts the sprite back exactly where it was before the shake.
        m_pAnim->StoreOffset(m_savedSpriteOffset);
        return;
    }
    qzVec3 shake;
    auto both = [&shake](float a) { shake = qzVec3(qzRandomRange(-a, a), qzRandomRange(-a, a), 0.0f); };
    // Outside battle the hit-stop kind has no influence on the strength.
    if (!IsModeBattle()) {
        both(0.2f);
    } else {
        switch (m_combat.m_hitStopKind) {
        case 3: both(0.3f); break;
        case 4: both(0.2f); break;
        case 2: both(0.15f); break;
        case 5:
            // Kind 5 shakes sideways only. A sprite left of zero is thrown to the right, otherwise
            // the side is random; with a rest offset of 0, an update at -0.2 is followed by one at
            // +0.15.
            if (m_pAnim->m_localOffset.x < 0.0f) shake.x = 0.15f;
            else shake.x = qzRandomRangeInt(0, 1) ? 0.2f : -0.2f;
            break;
        default: break;
        }
    }
    // Each shake is added to the saved offset and not to the current one, so the random steps do
    // not pile up.
    m_pAnim->StoreOffset(m_savedSpriteOffset + shake);
}

void Player::UpdateIdleDown() {
    // While one of these sequences plays, the idle time is held at zero and a running idle-down is
    // ended.
    static const char* const kBusySequences[] = {"presentItem",      "drinkLoop",  "drinking",  "drinkLoopHealth",
                                                 "tippingSpin",      "throwStandingEnd", "throw", "idleLookUp",
                                                 "blinkSlashIntro", "introIdle"};
    for (const char* name : kBusySequences) {
        if (!m_pAnim->IsSequence(name)) continue;
        if (m_idleDownActive) EndIdleDown();
        m_idleTime = 0.0f;
        m_sweatOn = 0;
        return;
    }

    // A poke of the pointer on the player.
    if (m_pController) {
        const bool pressed = m_pController->IsAnyPointerButtonDown() != 0.0f;
        const bool held = m_pController->IsAnyPointerButtonHeld() != 0.0f;
        // A new press can start a poke, but a held button merely continues one, as m_sweatOn is
        // set by an earlier hit. Dragging a held pointer onto the player therefore does not start
        // it.
        if (pressed || (held && m_sweatOn)) {
            const qzBox view = GetGameEnv()->m_camera->GetViewRect();
            qzPointerView pointerView;
            // The view rectangle stores half extents, while the pointer view wants the full width
            // and height.
            pointerView.m_viewWidth = 2.0f * view.m_halfExtents.x;
            pointerView.m_viewHeight = 2.0f * view.m_halfExtents.y;
            pointerView.m_position = view.m_centre;
            qzBox poke;
            poke.Set(GetPosition(), kPokeBoxScale * m_spriteOffset.x, kPokeBoxScale * m_spriteOffset.y, kPokeBoxDepth);
            if (m_pController->IsPointerInBox(poke, &pointerView, false)) {
                m_sweatOn = 1;
                if (m_idleDownActive) EndIdleDown();
                // Skipped while the sequence already plays; restarting it on each update would
                // hold it at its first frame.
                if (!m_pAnim->IsSequence("poked")) m_pAnim->Play("poked", -1, 1.0f, true);
                return;
            }
        }
    }

    // A crouch request (a scene bobbing the heroes along) counts as down held for one update.
    const bool crouch = m_crouchRequest != 0;
    // Cleared after the early returns above, so a request made during a busy sequence or a poke
    // stays pending until an update gets this far.
    m_crouchRequest = 0;
    if (ActionHeld("down") == 0.0f && !crouch && !m_idleCounting) {
        // Coming out of a poke or an idle-down plays the idle animation. The branch after this one
        // zeroes the idle time when neither was going on.
        if (m_pAnim->IsSequence("poked") || m_idleDownActive) {
            m_sweatOn = 0;
            if (m_idleDownActive) EndIdleDown();
            m_pAnim->Play("idle", -1, 1.0f, false);
        } else {
            m_idleTime = 0.0f;
            m_sweatOn = 0;
        }
        return;
    }

    m_idleTime += m_frameDt;
    // The flag serves one update; whoever wants the counting to go on without the button must set
    // it again.
    m_idleCounting = 0;
    m_sweatOn = 0;
    // Sequence time counts only for the two idle-down animations. During any other it is passed on
    // as 0.
    const float t = m_pAnim->IsSequence("idleDown") || m_pAnim->IsSequence("idleDownFancy") ? m_pAnim->GetSequenceTime()
                                                                                             : 0.0f;
    // The first idle-down needs QueryEnabled or a crouch request. Failing that, WantsIdleDown
    // decides from the sequence time, which can also start it again while one is active.
    if (!m_idleDownActive && (QueryEnabled() || crouch)) StartIdleDown();
    else if (WantsIdleDown(t)) StartIdleDown();
}

void Player::UpdateSweat() {
    // A poke's sweat ends as soon as the player leaves the idle state. The emitters are told the
    // flag on each call, so this belongs after UpdateIdleDown in an update.
    if (GetState() != kStateIdle) m_sweatOn = 0;
    SweatEmitters::SetRunning(m_pSweat, m_sweatOn != 0);
}

void Player::SetAttachmentHeight(float h) {
    m_attachmentHeight = h;
    // Heights are measured against the sprite offset: with h = 2 and a sprite offset of 0.5, the
    // arrow sits at 1.5 and the label 1.25 above it, at 2.75.
    if (m_pCoopArrow) m_pCoopArrow->StoreOffset(qzVec3(0.0f, h - m_spriteOffset.y, kMarkerDepth));
    if (m_pLabel) m_pLabel->StoreOffset(qzVec3(kLabelX, kLabelRise - m_spriteOffset.y + h, kMarkerDepth));
}

void Player::RefreshPlayerLabel() {
    if (!m_pLabel) return;
    char text[64];
    // Player indexes start at 0, the shown numbers at 1.
    PlayerUtil::FormatPlayerNumber(m_labelStrings.Get("menu_player_short"), m_playerIndex + 1, 1, text, sizeof(text));
    m_pLabel->SetText(text);
}

void Player::SetCoopInvulnerability(float t) {
    if (GetGameEnv()->m_mode == kGameStateMode_Battleground) return;
    // Takes effect in a multiplayer session only. The same timer decides how long UpdateCoopArrow
    // shows the marker.
    if (SessionManager::Exists() && SessionManager::Get()->m_multiplayer) m_coopInvulnTimer = t;
}

void Player::UpdateCoopArrow(float dt) {
    if (!m_pLabel || !m_pCoopArrow) return;
    // A language change while playing is noticed here, and the label's text is built again from
    // the new strings.
    if (!m_labelStrings.IsLanguageCurrent()) {
        m_labelStrings.SelectLanguage();
        RefreshPlayerLabel();
    }
    const uint32_t colour = PlayerUtil::GetPlayerColour(IsModeBattle() ? m_teamIndex : m_playerIndex);
    const qzGameCamera* camera = GetGameEnv()->m_camera;
    const qzBox view = camera->GetViewRect();
    const qzVec3 at = GetPosition();
    const float halfHeight = m_pPhysics ? m_pPhysics->GetHalfExtents().y : 0.0f;
    // While a warp effect shows, the marker and the label go with it instead of the player.
    const WarpTransitionEffect* warp = m_pWarpEffect && m_pWarpEffect->IsVisible() ? m_pWarpEffect : nullptr;

    // The label takes its colour with red and blue swapped, the arrow's sprite takes it byte by
    // byte. A scaleY of -1 turns the arrow upside down so that it points up.
    auto show = [&](float scaleY) {
        m_pLabel->SetVisible(true);
        m_pCoopArrow->SetVisible(true);
        m_pLabel->SetColour(ArgbToAbgr(colour));
        TintSprite(m_pCoopArrow, colour);
        m_pCoopArrow->m_scale = qzVec3(1.0f, scaleY, 1.0f);
    };

    // A versus fighter above the screen: the marker points up at it from the top edge.
    if (IsModeBattle() && IsActive() && at.y > view.m_centre.y + view.m_halfExtents.y + (halfHeight - kMarkerBodyAllowance)) {
        show(-1.0f);
        // The limit is 0.4 of the full width to either side of the centre: a half width of 10
        // allows 8.
        const float limitX = kMarkerEdge * 2.0f * view.m_halfExtents.x;
        const float limitY = kMarkerEdge * 2.0f * view.m_halfExtents.y;
        const qzVec3 from = warp ? warp->GetPosition() : at;
        float x = std::fmin(std::fmax(from.x, view.m_centre.x - limitX), view.m_centre.x + limitX);
        float y = std::fmin(std::fmax(from.y, view.m_centre.y - limitY), view.m_centre.y + limitY);
        y -= kMarkerDrop;
        if (qzRenderDevice::Exists() && qzRenderDevice::Get()->GetBaseRenderHeight() == qzRenderDevice::kBaseRenderHeight) {
            y -= kMarkerDropSmall;
        }
        // Detached from the player, because the positions set next are world positions.
        m_pCoopArrow->SetParent(nullptr, 0);
        m_pLabel->SetParent(nullptr, 0);
        m_pCoopArrow->m_position = qzVec3(x - 0.1f, y, kMarkerDepth);
        m_pLabel->m_position = qzVec3(x + kLabelX, y - 0.6f, kMarkerDepth);
        // The protection keeps running out while the fighter is off screen. The marker stays
        // visible here even when no time is left.
        if (m_coopInvulnTimer > 0.0f) m_coopInvulnTimer -= dt;
        return;
    }

    const BattleManager* battle = BattleManager::GetIfExists();
    // A dying fighter keeps the marker only while the battle manager asks for it.
    const bool keepWhileDying = IsModeBattle() && IsDying() && battle && battle->m_keepDyingProtection;
    if (m_coopInvulnTimer > 0.0f && (IsActive() || keepWhileDying)) {
        if (warp) {
            m_pCoopArrow->SetParent(nullptr, 0);
            m_pLabel->SetParent(nullptr, 0);
            // Without a parent the stored offset has to be added by hand.
            m_pCoopArrow->m_position = warp->GetPosition() + m_pCoopArrow->m_localOffset;
            m_pLabel->m_position = warp->GetPosition() + m_pLabel->m_localOffset;
        } else {
            // Attaches both again, since the branches for the warp and for a fighter above the
            // screen may have detached them.
            m_pCoopArrow->SetParent(&m_transform, qzRenderComponent::kSync_Position);
            m_pLabel->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        }
        show(1.0f);
        m_coopInvulnTimer -= dt;
        // When the time runs out in this update, control falls through and hides both at once:
        // 0.01 s left with a step of 0.016 s ends hidden.
        if (m_coopInvulnTimer > 0.0f) return;
    }
    m_pLabel->SetVisible(false);
    m_pCoopArrow->SetVisible(false);
}

void Player::FaceCameraCentre(qzEntity* entity) {
    const qzGameCamera* camera = entity->GetEnv()->m_camera;
    if (!camera) return;
    // Multiplying by -1 turns the entity round and keeps the size of its scale.
    if (!entity->IsFacingX(camera->GetViewRect().m_centre.x)) entity->m_transform.m_scale.x *= -1.0f;
}

// ---- Companion ----

FriendlyCompanion* Player::GetCompanion() {
    // A dismissed companion deletes itself; the weak reference tells.
    if (m_pCompanion && m_companionRef.Get() != m_pCompanion) m_pCompanion = nullptr;
    return m_pCompanion;
}

void Player::CreateCompanion(const qzVec3& position, bool placement) {
    if (!FriendlyCompanion::IsSwitchOn()) return;
    tqEnv* env = GetGameEnv();
    // Earlier companions of this player go first, so that the new one does not stand beside an old
    // one.
    FriendlyCompanion::DismissAllFor(env->GetRootEntity(), m_playerIndex);
    m_pCompanion = new FriendlyCompanion(env, this, position, FriendlyCompanion::kKindPlayer, placement);
    // The pointer and the weak reference must be set together. GetCompanion compares them and
    // drops the pointer when they differ.
    qzEntityRef::Set(&m_companionRef, m_pCompanion);
    qzEntity::AddChild(env->GetRootEntity(), m_pCompanion);
}

void Player::RespawnCompanion(bool placement) {
    tqEnv* env = GetGameEnv();
    if (env->m_mode == kGameStateMode_Battleground) return;
    // An existing companion of the player kind is kept. For any other result CreateCompanion
    // dismisses what is there and makes a new one.
    if (FriendlyCompanion::FindKindFor(env->GetRootEntity(), m_playerIndex) == FriendlyCompanion::kKindPlayer) return;
    CreateCompanion(GetPosition(), placement);
}

void Player::FreezeCompanion() {
    if (FriendlyCompanion* companion = GetCompanion()) companion->m_frozen = 1;
}

// ---- Gravity, pushes and water ----

void Player::RestoreGravity() { m_pPhysics->m_gravity.y = m_gravity; }

void Player::ResetGravity() {
    // Resets the stored value as well as the body, so a later RestoreGravity brings back the
    // default.
    m_gravity = kDefaultGravity;
    if (m_pPhysics) m_pPhysics->m_gravity.y = kDefaultGravity;
}

void Player::SetGravityAndFallCap(float accel, float maxSpeed, bool horizontal) {
    if (horizontal) {
        // Sideways the acceleration goes into the run speed, capped both ways: 5 with accel 10, a
        // step of 0.1 s and a cap of 5.5 would reach 6 and ends at 5.5.
        m_runSpeed = std::fmin(std::fmax(m_runSpeed + accel * m_frameDt, -maxSpeed), maxSpeed);
        return;
    }
    // Changes the body's gravity but not m_gravity, so RestoreGravity can undo it. The cap is
    // applied to the present speed, upward as well as downward.
    m_pPhysics->m_gravity.y = accel;
    qzVec3& v = m_pPhysics->m_velocity;
    v.y = std::fmin(std::fmax(v.y, -maxSpeed), maxSpeed);
}

void Player::ApplyConveyorFriction(float horizontalRate, float verticalRate) {
    if (horizontalRate != 0.0f) DecayConveyorSpeed(std::fabs(horizontalRate * m_frameDt));
    if (verticalRate == 0.0f) return;
    qzVec3& v = m_pPhysics->m_velocity;
    // Below one unit per second the body is stopped outright; braking on would push it back the
    // other way.
    if (std::fabs(v.y) < 1.0f) {
        m_pPhysics->m_gravity.y = 0.0f;
        v.y = 0.0f;
    } else {
        // Gravity serves as the brake and points against the motion: rising at 3 with a rate of 20
        // sets -20.
        m_pPhysics->m_gravity.y = v.y > 0.0f ? -verticalRate : verticalRate;
    }
}

void Player::Bounce(float vy, float decay) {
    m_externalVelocity.m_startVelocity.y = vy;
    m_externalVelocity.m_timeLeft.y = decay;
    m_externalVelocity.m_duration.y = decay;
    // The body's own vertical speed is cleared so that it neither adds to the bounce nor weakens
    // it.
    SetVelocityY(0.0f);
    PlaySound(kSoundPush);
    // This flag suppresses the state change alone; the push and its sound have already been
    // started.
    if (m_stateFlags & kStateFlagNoBounce) return;
    if (vy > 0.0f) RequestState(kStateBounce);
    else if (vy < 0.0f) RequestState(kStateFall);
}

void Player::AddExternalVelocity(float x, float y) {
    // Any vertical push goes up at the same speed, whatever its sign.
    if (y != 0.0f) {
        m_externalVelocity.m_startVelocity.y = kPushSpeed;
        m_externalVelocity.m_timeLeft.y = kPushDecay;
        m_externalVelocity.m_duration.y = kPushDecay;
    }
    if (x != 0.0f) {
        // x scales the push and sets its side: -1 goes left at the full push speed. An axis given
        // as 0 keeps whatever push it already has.
        m_externalVelocity.m_startVelocity.x = x * kPushSpeed;
        m_externalVelocity.m_timeLeft.x = kPushDecay;
        m_externalVelocity.m_duration.x = kPushDecay;
    }
    PlaySound(kSoundPush);
}

void Player::SetPlayerCollisionFilter() { Refilter(m_pPhysics, kCollisionCategory, kCollisionMask); }

void Player::ResetHardLayerFilters(qzEntity* entity) {
    const qzLevel* level = entity->GetEnv()->GetLevel();
    if (!level) return;
    const struct {
        const char* name;
        uint32_t category;
    } layers[] = {{"collision_hard2", 1}, {"collision_hard3", 0}};
    for (const auto& layer : layers) {
        // A level without this layer gives a negative slot, which must not be used as an index.
        const int32_t slot = level->FindCollisionLayer(layer.name);
        if (slot < 0) continue;
        for (int32_t i = 0; i < level->m_collisionBodyCount[slot]; ++i) {
            if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) Refilter(body, layer.category, 0);
        }
    }
}

void Player::ResetJumpHoldTime() {
    const bool waterJumpUsed = (m_surfaceFlags & 0x2) != 0;
    // One sixtieth of a second is added to either tuning value. Flag 0x2 selects the water jump's
    // value.
    m_airJumpHoldTime = (waterJumpUsed ? m_tuning[16] : m_tuning[9]) + 1.0f / 60.0f;
}

void Player::LeaveWater() {
    m_waterContacts = 0;
    if (m_pBubbles) m_pBubbles->SetEnabled(false);
    if (m_surfaceFlags & 0x1) {
        m_surfaceFlags &= ~0x1u;
        // Clearing the flags makes the halving happen once: 0.3 s becomes 0.15 s, and a second
        // call finds 0x1 clear and changes nothing.
        if (m_surfaceFlags & 0x2) {
            m_surfaceFlags &= ~0x2u;
            m_airJumpHoldTime *= 0.5f;
        }
    }
}

void Player::SplashIntoWaterConveyor(ConveyorBelt* belt) {
    // Works once until m_splashState is set back to 0, as the end of this method sets it to 2 even
    // for a belt without water.
    if (m_splashState != 0) return;
    m_splashed = 0;
    if (belt->m_water) {
        if (qzSoundManager::Get().GetSceneCount() > 0) {
            qzSoundEventHandle splash = m_sound.Play(0, kSoundSplashIn);
            if (splash) splash->SetVolume(kSplashVolume);
        }
        // Set for any water belt, even when the player is outside the range tested below and no
        // effect appears.
        m_splashed = 1;
        const qzVec3 at = GetPosition();
        const qzVec3 centre = belt->GetPosition();
        // The inset keeps the splash off the belt's ends: a half width of 2 around x = 10 allows
        // 8.1 to 11.9.
        const float half = belt->m_halfExtents.x - kSplashInset;
        if (at.x >= centre.x - half && at.x <= centre.x + half) {
            const qzVec3 spot(at.x, centre.y + belt->m_halfExtents.y + kSplashRise, 0.0f);
            AnimEffect* splash = AnimEffect::AnimEffectOfKind(m_env, spot, belt->m_labStage ? kSplashKindPink : kSplashKind);
            // Depth is taken relative to the player's sprite, so the splash keeps its place in
            // front of or behind it.
            if (m_pAnim) splash->m_pAnim->m_localOffset.z = m_pAnim->m_localOffset.z + kSplashDepth;
            qzEntity::AddChild(m_env->GetRootEntity(), splash);
        }
    }
    m_splashState = 2;
}

// ---- Console ----

void Player::RegisterConsoleCommand(const char* name, void* owner,
                                    void (*handler)(void* owner, const qzConsoleArgs& args),
                                    const char* (*completion)(void* owner, int32_t argument, int32_t n)) {
    ConsoleCommand::Register(name, owner, handler, completion);
}
