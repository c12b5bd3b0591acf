/*
 * Reads the input as a save document, has the loaded records validated, and checks the ranges that
 * the rest of the program relies on. The validated records are then written to text, read into
 * fresh records and written again, and the two texts must match. Documents, records and texts are
 * kept between inputs, so each is cleared, reset or resized before it is used again.
 */
#include <cstring>
#include <vector>

#include "save/SaveData.h"
#include "tables/ObjectType.h"
#include "qzFileSettings.h"
#include "qzFuzzTargets.h"

namespace {
// The slots the seeds name; writing all twenty for every input would make the run slow for nothing.
constexpr uint32_t kCheckedSlots[] = {1, 3, kSaveSlot_Count};

// Documents, texts and records live across inputs: a cleared document keeps its blocks and a text its room, so an
// input allocates nothing once the first few have run.
struct Workspace {
    // The input document holds the parsed input, written is the scratch document of both Serialize
    // calls, and reread is parsed from the first text.
    qzFileSettings input, written, reread;
    // The texts of the two writes, kept apart from the document because the second write clears
    // it.
    std::vector<char> first, second;
    SaveFileData save, again;
    SaveInputBlock inputBlock, againInput;
};

// Builds the text in a fixed order, so equal records give equal bytes. The length is asked for
// after the last write, and the text is resized to it before WriteText, which is given no size,
// fills it.
void Serialize(qzFileSettings& document, const SaveFileData& data, const SaveInputBlock& input, std::vector<char>& text) {
    document.Clear();
    SaveData::WriteGlobal(document, data.global);
    // Slots are numbered from 1 and the array from 0, so slot 3 is data.slots[2].
    for (uint32_t slot : kCheckedSlots) SaveData::WriteSlot(document, data.slots[slot - 1], slot);
    SaveData::WriteInput(document, input);
    text.resize(document.GetTextLength());
    document.WriteText(text.data());
}

void Check(bool property, const char* what) {
    if (!property) qzFuzzFail("SaveData", what);
}
}  // namespace

int qzFuzzSaveData(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    // Made on the first call and kept until the process ends; the static pointer keeps it
    // reachable.
    static Workspace* s_work = new Workspace;
    Workspace& work = *s_work;
    qzFileSettings& document = work.input;
    document.Clear();
    document.Parse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    SaveFileData& save = work.save;
    // Back to defaults, so that nothing from the previous input remains and a failure can be
    // repeated from its own bytes alone.
    save = SaveFileData();
    SaveInputBlock& input = work.inputBlock;
    input = SaveInputBlock();
    SaveData::ReadSave(document, save);
    SaveData::ReadInput(input, document);
    // The ranges below hold only after this call, which has to follow both reads; until then the
    // records carry values as the document gave them.
    SaveData::ValidateLoaded(true, save, true, input);

    // What the checks promise every reader of the loaded data.
    const SaveGlobalBlock& block = save.global;
    Check(block.uSaveID == kSaveID && block.uSaveVersion == kSaveVersion, "identity not restored");
    // Both comparisons are false for a NaN, so a NaN volume fails here too.
    Check(block.fVolumeSfx >= 0.0f && block.fVolumeSfx <= 1.0f, "effects volume out of range");
    Check(block.fVolumeMusic >= 0.0f && block.fVolumeMusic <= 1.0f, "music volume out of range");
    Check(block.sLanguage >= -1 && block.sLanguage < 9, "language out of range");
    Check(block.uLastCampaignTypePlayed < uint32_t(kPlayerTypeCount), "last campaign past the hero tables");
    Check(block.uScreenEffectType <= 1 && block.uTouchEnabled <= 1 && block.uAchievementPopupAllowed <= 1,
          "option out of range");
    // The unbound codes are allowed values, hence the inclusive limits.
    for (uint32_t i = 0; i < kInputActionCount; ++i) {
        Check(input.uInputGamepad[i] <= kPadCodeUnbound && input.uInputGamepadAlt[i] <= kPadCodeUnbound,
              "pad binding out of range");
        Check(input.uInputKeyboard[i] <= kKeyCodeUnbound && input.uInputKeyboardAlt[i] <= kKeyCodeUnbound,
              "key binding out of range");
    }
    // Covers every slot, not just the ones that are written back below.
    for (const SaveSlotRecord& slot : save.slots) {
        Check(memchr(slot.m_rPlayerName, 0, sizeof(slot.m_rPlayerName)) != nullptr, "player name not terminated");
        Check(slot.uPlayerType < uint32_t(kPlayerTypeCount), "hero type past the hero tables");
        Check(slot.uPlayerArmor <= 8, "armour past the armour rows");
        Check(slot.uPlayerSubWeaponCurrent <= 24 && slot.uPlayerSubWeaponSlotCurrent <= 12,
              "relic or relic cell past the relic slots");
        Check(slot.rChaliceContents[0] <= 3 && slot.rChaliceContents[1] <= 3, "chalice content past its rows");
        Check(slot.uAlchemyRecipeLevel <= 4, "recipe level past the research levels");
    }

    // The checked data writes, reads back and writes again to the same document.
    Serialize(work.written, save, input, work.first);
    qzFileSettings& reread = work.reread;
    reread.Clear();
    reread.Parse(work.first.data(), static_cast<uint32_t>(work.first.size()));
    SaveFileData& again = work.again;
    // Starting from defaults shows up a field that is written but not read back: its default lands
    // in the second text and differs from any other value in the first. A field that is not
    // written at all goes unnoticed, since only texts are compared.
    again = SaveFileData();
    SaveInputBlock& againInput = work.againInput;
    againInput = SaveInputBlock();
    // ValidateLoaded is not run again here, so the values have to survive the round trip without
    // being repaired.
    SaveData::ReadGlobal(again.global, reread);
    for (uint32_t slot : kCheckedSlots) SaveData::ReadSlot(again.slots[slot - 1], reread, slot);
    SaveData::ReadInput(againInput, reread);
    Serialize(work.written, again, againInput, work.second);
    Check(work.second == work.first, "save document does not read back as written");
    return 0;
}
