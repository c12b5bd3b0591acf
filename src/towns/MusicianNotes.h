#pragma once
// The notes and the sound cue a town musician gives off while one of its playing sequences runs: the frame
// properties "notes" and "sfx" of the current frame time them, the note timer spaces the notes out.
#include <cstdint>

class qzAnimComponent;
class qzSoundEmitter;
class tqEnv;
struct qzVec3;

namespace MusicianNotes {
// A note from the frame's "note_point" (added to the spawn position) drifting toward the facing, while the frame
// says "notes" and the timer has run out; the timer then restarts at spacing.
void Emit(tqEnv* env, const qzAnimComponent* anim, const qzVec3& spawn, bool facingLeft, bool fast, float& timer,
          float spacing);
// Whether the frame just shown asks for the sound, once as it comes up: a frame lasting several updates
// still gives one cue (and the musician one jar).
bool WantsSound(const qzAnimComponent* anim);
}  // namespace MusicianNotes
