// The player's presentation and physics services: team masks, hit flash and shake, visibility, the co-op
// marker, gravity and pushes, water, the camera follow point and console commands.
#include "player/Player.h"

#include "framework/ConsoleCommand.h"
#include "qzBox.h"

void Player::UpdateHitMask() {}
void Player::UpdateDefenseMask() {}
void Player::GetKnockbackVector(qzVec3& out, bool strong) const {
    out = strong ? qzVec3(1.7f, 0.8f, 0.0f) : qzVec3(1.4f, 1.8f, 0.0f);
}
void Player::ExtendInvincibility(float t) {
    if (t > m_invincibleTimer) m_invincibleTimer = t;
}
void Player::OnRespawned(bool) {}
void Player::SetVisible(bool) {}
qzBox Player::GetTouchBox() const { return qzBox(); }
void Player::StartHitShake(float duration) { m_hitShakeTimer = duration > 0.0f ? duration : kHitShakeTime; }
void Player::SetAttachmentHeight(float h) { m_attachmentHeight = h; }
void Player::SetCoopInvulnerability(float) {}
void Player::FaceCameraCentre(qzEntity*) {}
void Player::CreateCompanion(const qzVec3&, bool) {}
void Player::RespawnCompanion(bool) {}
void Player::FreezeCompanion() {}
void Player::RestoreGravity() {}
void Player::ResetGravity() { m_gravity = kDefaultGravity; }
void Player::SetGravityAndFallCap(float, float, bool) {}
void Player::ApplyConveyorFriction(float, float) {}
void Player::Bounce(float, float) {}
void Player::AddExternalVelocity(float, float) {}
void Player::SetPlayerCollisionFilter() {}
void Player::ResetHardLayerFilters(qzEntity*) {}
void Player::ResetJumpHoldTime() {}
void Player::LeaveWater() {}
void Player::SplashIntoWaterConveyor(ConveyorBelt*) {}
bool Player::MoveCameraAnchorX(float) { return true; }
bool Player::MoveCameraAnchorY(float) { return true; }
void Player::RegisterConsoleCommand(const char* name, void* owner,
                                    void (*handler)(void* owner, const qzConsoleArgs& args),
                                    const char* (*completion)(void* owner, int32_t argument, int32_t n)) {
    ConsoleCommand::Register(name, owner, handler, completion);
}
