#pragma once
// The notes and the sound cue a town musician gives off while one of its playing sequences runs: the frame
// properties "notes" and "sfx" of the current frame time them, the note timer spaces the notes out.
#include <cstdint>

#include "qzVec3.h"

class qzAnimComponent;
class qzSoundEmitter;
class tqEnv;

namespace MusicianNotes {
// A note from the frame's "note_point" (added to the spawn position) drifting toward the facing, while the frame
// says "notes" and the timer has run out; the timer then restarts at spacing.
void Emit(tqEnv* env, const qzAnimComponent* anim, const qzVec3& spawn, bool facingLeft, bool fast, float& timer,
          float spacing);
// Whether the frame just shown asks for the sound, once as it comes up: a frame lasting several updates
// still gives one cue (and the musician one jar).
bool WantsSound(const qzAnimComponent* anim);

// The song collectors' notes: one every note time, a pause after every fourth.
struct Timed {
    static constexpr float kNoteTime = 0.2667f, kNotePause = 1.0667f;
    float timer = 0.0f;
    uint8_t count = 0;
    void Restart() {
        timer = kNoteTime;
        count = 0;
    }
    // Counts dt down; at its end a note from the frame's "note_point" above position, drifting away from the
    // facing (the other way while "music2" plays), in the palette.
    void Step(tqEnv* env, const qzAnimComponent* anim, const qzVec3& position, bool facingLeft, int32_t palette,
              float dt);
};
}  // namespace MusicianNotes
