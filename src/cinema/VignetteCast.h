#pragma once
// What the epilogue vignettes share: the stage's town characters found by name, plays that tolerate a
// character without a sprite, the view test of a zero-size box, scene sounds, and a log line once per missing
// actor, point or layer (a missing one skips its step).
#include <cstdint>

#include "qzTween.h"
#include "qzVec3.h"

class CombatCore;
class NPC;
class qzAnimComponent;
class qzEnv;
class tqEnv;

namespace VignetteCast {

constexpr uint32_t kMaxNpcs = 30;

// The env's top-level town characters, at most kMaxNpcs, in list order; answers how many.
uint32_t FindNpcs(const qzEnv* env, NPC** out);
// The last top-level character answering the name, or null.
NPC* FindNamed(const qzEnv* env, const char* name);

// An actor the vignette holds for the rest of the stage is never culled: the pan would otherwise leave it
// behind and delete it under the vignette's pointer. Answers the actor.
NPC* Keep(NPC* npc);

qzAnimComponent* Sprite(NPC* npc);
// Looping (loops -1) or once (loops 1), never restarting the current sequence.
void PlayLoop(NPC* npc, const char* sequence);
void PlayOnce(NPC* npc, const char* sequence);
// The sprite has finished its last loop; a character without a sprite has nothing left to play.
bool Finished(NPC* npc);
bool IsSequence(NPC* npc, const char* sequence);

// The point lies in the camera's view (false without a camera).
bool InView(const tqEnv* env, const qzVec3& point);
// A numbered event in sound scene 0, at this volume when one is given.
void PlaySound(int32_t eventId, float volume = -1.0f);

// A tween from 0 to 1 along the curve over the duration, restarted.
void InitUnit(qzTween& tween, uint32_t curve, float duration);
// A combat core for an actor that strikes in a scene: owned by the actor, on its sprite, health 1.0, no masks,
// its attack shape of this kind and its attack of this hit type and damage 1.0.
CombatCore* ArmActor(NPC* npc, qzEnv* env, uint32_t kind, int32_t hitType);

// The level's first lightning area (if any) flashes for a fixed 0.5 s at its next strike.
void SetFirstFlash();

// Logs "what" once: the flag remembers that it was logged.
void LogMissing(bool& logged, const char* vignette, const char* what);

}  // namespace VignetteCast
