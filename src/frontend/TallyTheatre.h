#pragma once
// What the two tally screens (the co-op stage tally and the versus tally) share: their sound scenes, linear
// tweens, the black clear colour, their screen texts and the figures that crouch while "down" is held.
#include <cstdint>

#include "qzVec3.h"

class qzAnimComponent;
class qzObject;
class qzSoundScene;
class qzTextComponent;
class qzTween;

namespace TallyTheatre {
constexpr const char* kFont = "fonts/pressStart_8.fnt";
constexpr const char* kStrings = "menus/menus.stb";

// The sound scene, or null while the sound manager has fewer scenes.
qzSoundScene* Scene(int32_t index);
// Plays the event of scene 0.
void Play(int32_t eventId);
bool IsPlaying(int32_t eventId);
// Runs the tween linearly from 0 to 1.
void StartLinear(qzTween& tween, float duration);
void ClearToBlack();
// A text of the screen pass in the tally font, added to the owner.
qzTextComponent* AddText(qzObject& owner, const char* text, uint32_t colour, uint32_t alignment,
                         const qzVec3& position, bool visible);
// An idle figure crouches ("idleDown") while down is held and stands again when it is let go.
void FollowDown(qzAnimComponent* figure, bool downHeld);
}  // namespace TallyTheatre
