#include "hud/LocalizedSequence.h"

#include "framework/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"

namespace {
struct TitlePair {
    uint32_t plain;
    uint32_t japanese;
};
constexpr TitlePair kTitlePairs[] = {
    {qzHashStringConst("title"), qzHashStringConst("titleJPN")},
    {qzHashStringConst("title_plague"), qzHashStringConst("title_plagueJPN")},
    {qzHashStringConst("title_vorozer"), qzHashStringConst("title_vorozerJPN")},
    {qzHashStringConst("title_king"), qzHashStringConst("title_kingJPN")},
    {qzHashStringConst("title_battle"), qzHashStringConst("title_battleJPN")},
    {qzHashStringConst("title_tolvin"), qzHashStringConst("title_tolvinJPN")},
};
constexpr const char* kTitleBank = "menus/titleScreen.anb";
}  // namespace

void GetLocalizedSequence(qzAnimComponent* anim) {
    if (!anim || !anim->IsAnb(kTitleBank)) return;
    const bool japanese = IsJapaneseText();
    const uint32_t current = anim->GetSequenceHash();
    for (const TitlePair& pair : kTitlePairs) {
        if (current != (japanese ? pair.plain : pair.japanese)) continue;
        const uint32_t frame = anim->GetFrameIndex();
        const float frameTime = anim->m_frameTime;
        const float sequenceTime = anim->m_sequenceTime;
        const float loopTime = anim->m_loopTime;
        anim->PlayHash(japanese ? pair.japanese : pair.plain, anim->GetLoopsLeft(), anim->GetSpeed());
        anim->SetFrame(frame);
        anim->m_frameTime = frameTime;
        anim->m_sequenceTime = sequenceTime;
        anim->m_loopTime = loopTime;
        return;
    }
}
