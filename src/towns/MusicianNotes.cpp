/*
 * Spawns the music notes of town musicians under the environment's root entity instead of the
 * character that plays them. Emit reads its timer and restarts it but leaves the counting down to
 * the caller, while Timed::Step counts its own.
 */
#include "towns/MusicianNotes.h"

#include "objects/MusicNote.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"

void MusicianNotes::Emit(tqEnv* env, const qzAnimComponent* anim, const qzVec3& spawn, bool facingLeft, bool fast,
                         float& timer, float spacing) {
    if (!env || !anim || timer > 0.0f || !anim->GetPropertyBool("notes")) return;
    const qzVec3 at = spawn + anim->GetPropertyPoint("note_point");
    auto* note = new MusicNote(env, at, qzVec3(facingLeft ? -1.0f : 1.0f, 1.0f, 0.0f), fast);
    qzEntity::AddChild(env->GetRootEntity(), note);
    timer = spacing;
}

bool MusicianNotes::WantsSound(const qzAnimComponent* anim) {
    return anim && anim->GetBank() && anim->IsPlaying() && anim->IsNewFrame() && anim->GetPropertyBool("sfx");
}

void MusicianNotes::Timed::Step(tqEnv* env, const qzAnimComponent* anim, const qzVec3& position, bool facingLeft,
                                int32_t palette, float dt) {
    timer -= dt;
    if (timer > 0.0f || !env) return;
    qzVec3 at = position;
    if (anim) at += anim->GetPropertyPoint("note_point");
    float d = facingLeft ? 1.0f : -1.0f;
    if (anim && anim->IsSequence("music2")) d = -d;
    qzEntity::AddChild(env->GetRootEntity(), new MusicNote(env, at, qzVec3(d, 1.0f, 0.0f), false, palette));
    ++count;
    // Count is already raised here, so notes 1 to 3 wait 0.2667 and note 4 waits 1.0667; the
    // uint8_t wraps at 256, a multiple of 4, which keeps the rhythm.
    timer = count % 4 == 0 ? kNotePause : kNoteTime;
}
