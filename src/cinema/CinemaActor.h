#pragma once
// The actors the camp-fire vignettes bring along: bare entities under the env's root with a sprite and a scripted
// mover, and the look of the hero who beat the final boss.
#include <cstdint>

#include "qzVec3.h"

class qzActorComponent;
class qzAnimComponent;
class qzEnv;
class qzTexture;

namespace CinemaActor {
constexpr float kDepthOffset = 0.9f;

// A sprite in the render pass on the bank and palette; a bank missing from the data leaves it without a look
// (logged), as a missing actor skips its step.
qzAnimComponent* Sprite(const char* bank, qzTexture* palette, uint32_t pass);
// A never-culled entity at the position with a world sprite on the bank and palette (offset 0.9, following the
// entity's position and scale) and a mover on both; the entity owns the two and the root owns the entity.
qzActorComponent* Make(qzEnv* env, const qzVec3& position, const char* bank, qzTexture* palette);
// The bank and palette of the ending player's hero.
const char* HeroBank();
qzTexture* HeroPalette();
// The palette row HeroPalette is taken from.
int32_t HeroPaletteId();
// The rival in black armour: bank row 18 for player 0 with palette 60.
const char* RivalBank();
qzTexture* RivalPalette();
}  // namespace CinemaActor
