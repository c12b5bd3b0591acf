/*
 * Applies a walk or an input switch to the active players and eases a number, keeping no state
 * between calls.
 */
#include "towns/DanceMoves.h"

#include <algorithm>

#include "player/Player.h"
#include "player/PlayerUtil.h"

namespace DanceMoves {

void WalkPartnersIn(float dancerX, bool atFirstPlayersHeight) {
    Player* first = PlayerUtil::GetPlayer(0);
    if (!first) return;
    PlayerUtil::ForEachActivePlayer([&](Player* player) {
        if (player == first) return;
        const qzVec3 at = atFirstPlayersHeight ? first->GetPosition() : player->GetPosition();
        player->StartCinemaWalk(1, dancerX - 1.6f, at.y, at.z, 0.4f);
    });
}

void SetPlayersInput(bool on) {
    PlayerUtil::ForEachActivePlayer([on](Player* player) { player->SetInputEnabled(on); });
}

void Approach(float& value, float target, float step) {
    // The clamp lands exactly on target instead of swinging past it: 0.9 toward 1.0 by 0.25 gives
    // 1.0, not 1.15.
    value = value < target ? std::min(value + step, target) : std::max(value - step, target);
}

}  // namespace DanceMoves
