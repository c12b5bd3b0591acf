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
    const int32_t* v = texts.values;
    char text[512];
    qzLocalizedFormat::Format(text, sizeof(text), strings.Get(texts.descKey), texts.descKey,
                              {v[0], v[1], v[2], v[3]});
    description->SetText(text);
}
