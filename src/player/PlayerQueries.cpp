// Queries of the space around a player, its ladder and the camera's edges, and small services other objects
// call on a player.
#include "player/Player.h"

#include <cmath>

#include "media/ControllerLight.h"
#include "tables/ObjectType.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

namespace {
// Lowers the probe so that it reaches ground the body is merely resting on.
constexpr float kGroundProbeDrop = 0.01f;
constexpr float kGroundProbeWidth = 0.9f;   // of the body's half width
constexpr float kSpaceProbeInset = 0.2f;    // inside the body's bottom or top edge
constexpr float kWellAboveLadder = 0.4f;
constexpr float kCameraEdgeMargin = 1.0f;
// Serves as both the current and the maximum health at the start of a round.
constexpr float kBattleRoundHealth = 8.0f;
}  // namespace

bool Player::QueryGroundBelow() const {
    const qzVec3 half = m_pPhysics->GetHalfExtents();
    qzBox box;
    // The box is the body's own, moved down slightly and narrowed to 90 percent, so that a wall
    // beside the player does not count as ground.
    box.Set(GetPosition() - qzVec3(0.0f, kGroundProbeDrop, 0.0f), half.x * kGroundProbeWidth, half.y, half.z);
    return GetGameEnv()->m_physicsWorld->TestAABB(box, m_pPhysics->GetMaskBits());
}

bool Player::IsSpaceClear(float dy, float dx, bool facingLeft) const {
    // A dx of 0 means one unit ahead in the given facing.
    if (dx == 0.0f) dx = facingLeft ? -1.0f : 1.0f;
    const qzVec3 at = GetPosition();
    const float halfHeight = m_pPhysics->GetHalfExtents().y;
    // The ray starts just inside the edge away from which it runs: near the bottom for a downward
    // probe, near the top for an upward one. At y = 5 with a half height of 1, dy = 2 tests from
    // 4.2 down to 2.2, and dy = -2 from 5.8 up to 7.8.
    const float startY = dy >= 0.0f ? at.y + kSpaceProbeInset - halfHeight : at.y + halfHeight - kSpaceProbeInset;
    const qzVec3 from(at.x + dx, startY, 0.0f);
    const qzVec3 to(at.x + dx, startY - dy, 0.0f);
    return !GetGameEnv()->m_physicsWorld->RayCastAny(from, to, m_pPhysics->GetMaskBits());
}

bool Player::IsAboveLadderTop() const { return m_pLadder && GetPosition().y >= GetLadderTop(); }

bool Player::IsWellAboveLadderTop() const {
    // Asks for 0.4 more height than IsAboveLadderTop; both are false without a ladder.
    return m_pLadder && GetPosition().y >= GetLadderTop() + kWellAboveLadder;
}

bool Player::IsAtLadderBottom(float offset) const {
    // A positive offset makes the test stricter: the player must be that much further below the
    // ladder's bottom.
    return m_pLadder && GetLadderBottom() >= GetPosition().y + offset;
}

bool Player::IsPastCameraEdge(float dir) const {
    const qzBox view = GetGameEnv()->m_camera->GetViewRect();
    const float x = GetPosition().x;
    // The edge counts as passed one unit before the view ends: with the centre at 0 and a half
    // width of 10, from x above 9. A dir of 0 gives false.
    if (dir > 0.0f) return x > view.m_centre.x + view.m_halfExtents.x - kCameraEdgeMargin;
    if (dir < 0.0f) return x < view.m_centre.x - view.m_halfExtents.x + kCameraEdgeMargin;
    return false;
}

bool Player::IsPastCameraEdgeY(float dir) const {
    const qzBox view = GetGameEnv()->m_camera->GetViewRect();
    const float y = GetPosition().y;
    if (dir > 0.0f) return y > view.m_centre.y + view.m_halfExtents.y - kCameraEdgeMargin;
    if (dir < 0.0f) return y < view.m_centre.y - view.m_halfExtents.y + kCameraEdgeMargin;
    return false;
}

void Player::ClampVelocityToCamera() {
    const float vx = m_pPhysics->GetVelocity().x;
    // Only motion toward the passed edge is stopped, so a player beyond it can still walk back.
    if ((vx > 0.0f && IsPastCameraEdge(1.0f)) || (vx < 0.0f && IsPastCameraEdge(-1.0f))) {
        const qzVec3 v = m_pPhysics->GetVelocity();
        m_pPhysics->SetVelocity(0.0f, v.y, v.z);
    }
}

void Player::ClearInvincibility() {
    // The blink may have left the sprite hidden.
    if (m_hurtTimer > 0.0f && m_pAnim) m_pAnim->SetVisible(true);
    // Both timers end together; the test above needs the hurt timer's old value, so it has to come
    // first.
    m_hurtTimer = 0.0f;
    m_invincibleTimer = 0.0f;
}

void Player::SetProximitySource(Player* player, qzEntity* source) {
    qzEntityRef::Set(&player->m_proximity.m_source, source);
    // A new source starts with nothing accumulated from the one before.
    player->m_proximity.m_accumulated = 0.0f;
}

void Player::ResetForBattleRound() {
    RequestState(kStateIdle);
    m_combat.m_health = kBattleRoundHealth;
    m_combat.m_maxHealth = kBattleRoundHealth;
    m_surfaceFlags = 0;
    m_waterContacts = 0;
    m_fighterValue = 0;
    ResetExternalVelocity();
    m_ladderRegrabTimer = 0.0f;
    m_stunTimer = 0.0f;
    m_chargeTimer = 0.0f;
    m_subWeapon = 0;
    m_relicBuffer = 0;
    m_jumpBuffer = 0;
    m_attackBuffer = 0;
    // -1 marks that no input has been seen yet, as 0 could be a real one.
    m_lastMashInput = -1;
    ResetRunFlag();
    m_speedBoost = 0.0f;
    m_doubleTapDash = 0;
    m_doubleTapTimer = 0.0f;
    // Values saved for a stun are cleared too, so that none from the last round can be put back in
    // the new one.
    m_stunSavedVelocity = qzVec3();
    m_stunFrozen = 0;
    m_stunSavedGravity = 0.0f;
    m_stunSavedFlags = 0;
    m_dashing = 0;
    m_chaliceTimer = 0.0f;
    m_chaliceParticleTimer = 0.0f;
    qzEntityRef::Set(&m_hookLine, nullptr);
    if (m_pAnim) {
        // The last round may have left the sprite hidden or partly faded.
        m_pAnim->SetVisible(true);
        m_pAnim->SetAlpha(1.0f);
    }
}

void Player::SetRespawnPositions(const qzVec3& point) {
    // PlayerCameraPoint uses this position in states 31 and 32, so setting it also moves the
    // camera point there.
    m_lastGroundPos = point;
    m_lastSafePos = point;
}

bool Player::IsStableGroundType(int32_t objectType) {
    // Types not listed count as stable, so new ground that should not must be added here.
    switch (objectType) {
    case OBJECTTYPE_CROWNDALIER:
    case OBJECTTYPE_BUBBLE_BLOCK:
    case OBJECTTYPE_BUBBLE_BLOCK_SMALL:
    case OBJECTTYPE_BURIED_PLATFORM:
    case OBJECTTYPE_ANCHOR_PLATFORM:
    case OBJECTTYPE_BURNER:
    case OBJECTTYPE_ROLLER_PLATFORM:
    case OBJECTTYPE_RAINBOW_BRIDGE:
    case OBJECTTYPE_FALLING_BLOCK: return false;
    default: return true;
    }
}

uint32_t Player::GetPaletteColour(int32_t paletteId) const {
    // -1 asks for the palette the player wears now, worked out from the save slot's player type
    // and the armour.
    if (paletteId == -1) {
        paletteId = PlayerUtil::GetPlayerPaletteId(true, m_playerIndex, PlayerSave::ActiveSlot().uPlayerType, m_armour);
    }
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes ? palettes->GetColourAt(paletteId, 0) : 0;
}

void Player::UpdateControllerLight() {
    // A colour set by the stage takes precedence over the player's.
    if (GetGameEnv()->m_bStageColourSet) return;
    // The first player's colour becomes the default light; the others set it on their own
    // controller.
    if (m_playerIndex == 0) {
        ControllerLight::SetDefault(GetPaletteColour(-1));
    } else if (m_pController) {
        // Set filters the colour while the sepia override is on and keeps it under the controller's channel.
        ControllerLight::Set(m_pController, GetPaletteColour(-1));
    }
}

void Player::ArmDeathLight() {
    m_deathLightOn = 1;
    // A linear second from the colour at death to full red.
    m_deathTween.m_start = 0.0f;
    m_deathTween.m_change = 1.0f;
    m_deathTween.Init(qzTween::kLinear, 1.0f);
    // The starting colour is captured here, before UpdateDeathLight begins to overwrite it.
    m_chromaColour = m_pController ? m_pController->GetChromaEffect() : 0;
}

void Player::UpdateDeathLight(float dt) {
    if (!m_deathLightOn || !m_pController) return;
    // Once the player is alive again the fade is switched off and the default light returns.
    if (!IsDead()) {
        m_deathLightOn = 0;
        ControllerLight::Set(m_pController, ControllerLight::GetDefault());
        return;
    }
    m_deathTween.Advance(dt);
    const float f = m_deathTween.m_value;
    // 0xAABBGGRR: red is the first channel.
    const auto channel = [&](uint32_t shift, float target) {
        const float c = float((m_chromaColour >> shift) & 0xffu);
        // Each channel is blended separately: halfway through, a red of 100 becomes 178 and a
        // green of 100 becomes 50. Alpha is kept as captured.
        return uint32_t(std::lround(c + (target - c) * f)) << shift;
    };
    const uint32_t colour =
        (m_chromaColour & 0xff000000u) | channel(0, 255.0f) | channel(8, 0.0f) | channel(16, 0.0f);
    ControllerLight::Set(m_pController, colour);
}

bool Player::IsInVictoryPose() const {
    const int32_t state = GetState();
    // State 22 counts only after its first second, the other two at once.
    return (state == 22 && GetTimeInState() > 1.0f) || state == 23 || state == 24;
}

bool Player::IsPlayingDead() const { return m_pAnim && m_pAnim->IsSequence("playDead"); }

qzVec3 Player::GetFootPosition() const {
    const qzVec3 centre = GetPosition();
    // Without a body the result is the centre itself.
    const float halfHeight = m_pPhysics ? m_pPhysics->GetHalfExtents().y : 0.0f;
    return qzVec3(centre.x, centre.y - halfHeight, 0.0f);
}

void Player::FaceTowardX(qzEntity* entity) {
    const qzEnv* env = entity->GetEnv();
    if (!env || !env->m_camera) return;
    // Goes by the camera's target, whereas FaceCameraCentre uses the middle of the view.
    if (!entity->IsFacingX(env->m_camera->GetTarget().x)) entity->FlipFacing();
}

void Player::CmdDie(int32_t) {
    // A player already dead is left alone, so the death does not start again.
    if (IsDead()) return;
    m_combat.m_health = 0.0f;
    RequestState(kStateDeathHit);
}
