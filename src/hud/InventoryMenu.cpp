#include "hud/InventoryMenu.h"

#include "hud/GearItems.h"
#include "qzLocalizedFormat.h"
#include "qzLocalizedStringTable.h"
#include "qzTextComponent.h"

void InventoryMenu::SetItemTexts(const qzLocalizedStringTable& strings, int32_t itemType, qzTextComponent* title,
                                 qzTextComponent* description) {
    const GearItemTexts texts = GetGearItemTexts(itemType, GearView::Current());
    if (title) title->SetText(strings.Get(texts.titleKey));
    if (!description) return;
    // Only the values the item has: a text asking for more writes the rest out as it stands.
    const int32_t* v = texts.values;
    const char* format = strings.Get(texts.descKey);
    char text[512];
    switch (texts.valueCount) {
        case 0: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {}); break;
        case 1: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {v[0]}); break;
        case 2: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {v[0], v[1]}); break;
        case 3: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {v[0], v[1], v[2]}); break;
        default: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {v[0], v[1], v[2], v[3]}); break;
    }
    description->SetText(text);
}
