#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "save/SaveData.h"
#include "tables/ObjectType.h"
#include "qzFileSettings.h"
#include "qzFuzzTargets.h"

namespace {
// The slots the seeds name; writing all twenty for every input would make the run slow for nothing.
constexpr uint32_t kCheckedSlots[] = {1, 3, kSaveSlot_Count};

std::string Serialized(const SaveFileData& data, const SaveInputBlock& input) {
    qzFileSettings document;
    SaveData::WriteGlobal(document, data.global);
    for (uint32_t slot : kCheckedSlots) SaveData::WriteSlot(document, data.slots[slot - 1], slot);
    SaveData::WriteInput(document, input);
    uint32_t length = 0;
    char* text = document.Serialize(length);
    std::string serialized(text ? text : "", length);
    free(text);
    return serialized;
}

void Check(bool property, const char* what) {
    if (!property) qzFuzzFail("SaveData", what);
}
}  // namespace

int qzFuzzSaveData(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    qzFileSettings document;
    document.Parse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    auto save = std::make_unique<SaveFileData>();
    SaveInputBlock input;
    SaveData::ReadSave(document, *save);
    SaveData::ReadInput(input, document);
    SaveData::ValidateLoaded(true, *save, true, input);

    // What the checks promise every reader of the loaded data.
    const SaveGlobalBlock& block = save->global;
    Check(block.uSaveID == kSaveID && block.uSaveVersion == kSaveVersion, "identity not restored");
    Check(block.fVolumeSfx >= 0.0f && block.fVolumeSfx <= 1.0f, "effects volume out of range");
    Check(block.fVolumeMusic >= 0.0f && block.fVolumeMusic <= 1.0f, "music volume out of range");
    Check(block.sLanguage >= -1 && block.sLanguage < 9, "language out of range");
    Check(block.uLastCampaignTypePlayed < uint32_t(kPlayerTypeCount), "last campaign past the hero tables");
    Check(block.uScreenEffectType <= 1 && block.uTouchEnabled <= 1 && block.uAchievementPopupAllowed <= 1,
          "option out of range");
    for (uint32_t i = 0; i < kInputActionCount; ++i) {
        Check(input.uInputGamepad[i] <= kPadCodeUnbound && input.uInputGamepadAlt[i] <= kPadCodeUnbound,
              "pad binding out of range");
        Check(input.uInputKeyboard[i] <= kKeyCodeUnbound && input.uInputKeyboardAlt[i] <= kKeyCodeUnbound,
              "key binding out of range");
    }
    for (const SaveSlotRecord& slot : save->slots) {
        Check(memchr(slot.m_rPlayerName, 0, sizeof(slot.m_rPlayerName)) != nullptr, "player name not terminated");
        Check(slot.uPlayerType < uint32_t(kPlayerTypeCount), "hero type past the hero tables");
        Check(slot.uPlayerArmor <= 8, "armour past the armour rows");
        Check(slot.uPlayerSubWeaponCurrent <= 24 && slot.uPlayerSubWeaponSlotCurrent <= 12,
              "relic or relic cell past the relic slots");
        Check(slot.rChaliceContents[0] <= 3 && slot.rChaliceContents[1] <= 3, "chalice content past its rows");
        Check(slot.uAlchemyRecipeLevel <= 4, "recipe level past the research levels");
    }

    // The checked data writes, reads back and writes again to the same document.
    const std::string first = Serialized(*save, input);
    qzFileSettings reread;
    reread.Parse(first.data(), static_cast<uint32_t>(first.size()));
    auto again = std::make_unique<SaveFileData>();
    SaveInputBlock againInput;
    SaveData::ReadGlobal(again->global, reread);
    for (uint32_t slot : kCheckedSlots) SaveData::ReadSlot(again->slots[slot - 1], reread, slot);
    SaveData::ReadInput(againInput, reread);
    Check(Serialized(*again, againInput) == first, "save document does not read back as written");
    return 0;
}
