#pragma once
// The title logos' language variants: the menu manager's localized-sequence hook.
#include <cstdint>

#include "qzHashString.h"

class qzAnimComponent;

struct TitleSequenceRow {
    uint32_t m_bankHash;
    uint32_t m_sequenceHash;
    uint32_t m_japaneseSequenceHash;
};
constexpr uint32_t kTitleBankHash = qzHashStringConst("menus/titleScreen.anb");
constexpr TitleSequenceRow s_titleSequenceTable[6] = {
    {kTitleBankHash, qzHashStringConst("title"), qzHashStringConst("titleJPN")},
    {kTitleBankHash, qzHashStringConst("title_plague"), qzHashStringConst("title_plagueJPN")},
    {kTitleBankHash, qzHashStringConst("title_vorozer"), qzHashStringConst("title_vorozerJPN")},
    {kTitleBankHash, qzHashStringConst("title_king"), qzHashStringConst("title_kingJPN")},
    {kTitleBankHash, qzHashStringConst("title_battle"), qzHashStringConst("title_battleJPN")},
    {kTitleBankHash, qzHashStringConst("title_tolvin"), qzHashStringConst("title_tolvinJPN")},
};

// For an animation over "menus/titleScreen.anb" showing a title logo, switches between the logo and its
// Japanese variant by the current language, keeping the frame and its time. Any other animation is left alone.
void GetLocalizedSequence(qzAnimComponent* anim);

// Plays the sequence looping forever at the speed, as its Japanese variant where the language asks for it and
// the bank is the title bank. Nothing for a null animation.
void PlayLocalizedAnim(qzAnimComponent* anim, const char* name, float speed);
