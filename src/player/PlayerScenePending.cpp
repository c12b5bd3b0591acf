// Least bodies of the after-image and companion services the scene states call, until their own work lands.
#include "player/FriendlyCompanion.h"
#include "player/Player.h"

void Player::SetAfterImageOn(bool) {}
bool Player::IsAfterImageOn() const { return false; }
void Player::ShowCompanion() {
    FriendlyCompanion* companion = GetCompanion();
    if (!companion) return;
    companion->SetVisible(true);
    companion->Update(0.0f);
}
