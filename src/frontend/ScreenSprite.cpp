#include "frontend/ScreenSprite.h"

#include "qzAnimComponent.h"
#include "qzFileReader.h"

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
