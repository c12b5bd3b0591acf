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
