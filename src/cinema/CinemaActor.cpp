/*
 * Builds sprite-and-mover entities for scripted scenes and looks up the banks and palettes they
 * wear. Make goes through Sprite and hangs the finished entity under the root; the hero's look
 * comes from the ending player and the active save record, the rival's from fixed rows.
 */
#include "cinema/CinemaActor.h"

#include "bosses/GigaEnchantressBoss.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "qzActorComponent.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kHeroBankRow = 0;
constexpr uint32_t kRivalBankRow = 18;
constexpr int32_t kRivalPalette = 60;

// Gives null when no palette manager exists, and that null is passed on as the sprite's palette.
qzTexture* Palette(int32_t row) {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes ? palettes->GetPalette(row, true) : nullptr;
}
}  // namespace

namespace CinemaActor {

qzAnimComponent* Sprite(const char* bank, qzTexture* palette, uint32_t pass) {
    auto* sprite = new qzAnimComponent(qzRenderPass::Get(pass));
    // A failed lookup still returns a sprite, so Make can set its offset and parent without a null
    // check.
    if (bank && qzFileReader::IsInData(bank)) sprite->SetAnb(bank, palette);
    else qzLog("Cinema actor: the bank \"%s\" is not in the data; the sprite has no look\n", bank ? bank : "");
    return sprite;
}

qzActorComponent* Make(qzEnv* env, const qzVec3& position, const char* bank, qzTexture* palette) {
    auto* entity = new qzEntity(env, nullptr);
    entity->m_cullMode = 0;
    entity->SetPosition(position);
    qzAnimComponent* sprite = Sprite(bank, palette, qzRenderPass::kPass_World);
    sprite->m_localOffset.z = kDepthOffset;
    sprite->SetParent(&entity->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    auto* actor = new qzActorComponent(entity, sprite);
    entity->AddComponent(sprite, true);
    entity->AddComponent(actor, true);
    // Attached last, when both components are in place. The returned mover lives no longer than
    // this entity.
    qzEntity::AddChild(env->GetRootEntity(), entity);
    return actor;
}

const char* HeroBank() {
    return BodySwap::GetAnimBankPath(static_cast<uint32_t>(GigaEnchantressBoss::s_endingPlayer), kHeroBankRow);
}

int32_t HeroPaletteId() {
    SaveManager* saves = SaveManager::GetIfExists();
    // Without a save manager the palette is chosen for type 0 and armour 1.
    const uint32_t type = saves ? saves->GetActiveRecord().uPlayerType : 0;
    const uint32_t armour = saves ? saves->GetActiveRecord().uPlayerArmor : 1;
    return PlayerUtil::GetPlayerPaletteId(true, GigaEnchantressBoss::s_endingPlayer, type, armour);
}

qzTexture* HeroPalette() { return Palette(HeroPaletteId()); }

const char* RivalBank() { return BodySwap::GetAnimBankPath(0, kRivalBankRow); }

qzTexture* RivalPalette() { return Palette(kRivalPalette); }

}  // namespace CinemaActor
