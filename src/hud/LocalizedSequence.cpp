/*
 * Keeps the logo of the title bank in the current language. PlayLocalizedAnim starts a sequence by
 * the given name, then hands over to GetLocalizedSequence, which swaps it for the other variant
 * where needed.
 */
#include "hud/LocalizedSequence.h"

#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"

namespace {
constexpr const char* kTitleBank = "menus/titleScreen.anb";
}  // namespace

void GetLocalizedSequence(qzAnimComponent* anim) {
    if (!anim || !anim->IsAnb(kTitleBank)) return;
    const bool japanese = IsJapaneseText();
    const uint32_t current = anim->GetSequenceHash();
    for (const TitleSequenceRow& row : s_titleSequenceTable) {
        // Looks for the variant of the other language, so a logo that is already right matches no
        // row: in English a playing "titleJPN" becomes "title".
        if (current != (japanese ? row.m_sequenceHash : row.m_japaneseSequenceHash)) continue;
        // Read before PlayHash starts the other sequence, then written back so the logo carries on
        // from the same moment.
        const uint32_t frame = anim->GetFrameIndex();
        const float frameTime = anim->m_frameTime;
        const float sequenceTime = anim->m_sequenceTime;
        const float loopTime = anim->m_loopTime;
        const uint32_t next = japanese ? row.m_japaneseSequenceHash : row.m_sequenceHash;
        anim->PlayHash(next, anim->GetLoopsLeft(), anim->GetSpeed());
        anim->SetFrame(frame);
        anim->m_frameTime = frameTime;
        anim->m_sequenceTime = sequenceTime;
        anim->m_loopTime = loopTime;
        return;
    }
}

void PlayLocalizedAnim(qzAnimComponent* anim, const char* name, float speed) {
    if (!anim) return;
    anim->Play(name, -1, speed);
    GetLocalizedSequence(anim);
}
