/*
 * Creates sprites and menu items for screens built in code. Both functions return a new object
 * that is not attached to anything yet, so the caller has to add it to an owner or delete it.
 */
#include "frontend/ScreenSprite.h"

#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzMenuItem.h"

qzAnimComponent* NewScreenSprite(qzRenderPass* pass, const char* bank, const char* sequence, const qzVec3& at,
                                 int32_t loops) {
    qzAnimComponent* sprite = new qzAnimComponent(pass);
    if (bank && qzFileReader::IsInData(bank)) {
        sprite->SetAnb(bank);
        sprite->Play(sequence, loops, 1.0f);
    }
    sprite->m_position = at;
    sprite->SetVisible(true);
    return sprite;
}

qzMenuItem* NewPlacedMenuItem(const char* name, const qzVec3& at) {
    qzMenuItem* item = new qzMenuItem();
    item->SetName(name);
    // The key is copied from the name's hash, so the name has to be set first.
    item->m_key = int32_t(item->m_nameHash);
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = at;
    item->AddComponent(transform, true);
    return item;
}
