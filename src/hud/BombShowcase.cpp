/*
 * Shows the equipped bomb as two stacked sprites whose sequences and palette follow the save's
 * equipment. The constructor builds both sprites on their default sequences, adds them to
 * m_children and calls Refresh, which reads equipment entries 0, 1 and 2 as casing, powder and
 * fuse. The save is read only there, so a change of equipment appears after the next Refresh;
 * Update just advances the sprites.
 */
#include "hud/BombShowcase.h"

#include "hud/InterfaceTables.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"

namespace {
constexpr uint32_t kFirstCasing = 67, kFirstPowder = 79, kFirstFuse = 73;  // each the default of six
constexpr uint32_t kPartsPerCategory = 6;

uint32_t PartIndex(uint32_t item, uint32_t first) {
    // With first 67, item 70 gives 3; items 66 and 73 lie outside the six and give 0, so the
    // result stays within 0 to 5.
    return item >= first && item < first + kPartsPerCategory ? item - first : 0;
}

qzTexture* Palette(int32_t index) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes ? palettes->GetPalette(index, true) : nullptr;
}

qzAnimComponent* MakeSprite(qzRenderPass* pass, const qzVec3& position, const char* sequence) {
    auto* sprite = new qzAnimComponent(pass);
    if (qzFileReader::IsInData(InterfaceTables::kShowcaseBank)) sprite->SetAnb(InterfaceTables::kShowcaseBank);
    sprite->m_position = position;
    sprite->Play(sequence, -1, 0.0f);
    sprite->SetVisible(true);
    return sprite;
}

// A part other than the default plays from its start; the default keeps running where it is, so a refresh
// with nothing changed does not restart it.
void Show(qzAnimComponent* sprite, const char* sequence, bool isDefault) {
    if (!isDefault) {
        sprite->Play(sequence, -1, 1.0f);
    } else if (!sprite->IsSequence(sequence)) {
        sprite->Play(sequence, -1, 1.0f, true);
    } else {
        // Also sets a sprite going that MakeSprite left at speed 0, which is how the default parts
        // start moving at the end of the constructor.
        sprite->m_loopsLeft = -1;
        sprite->m_speed = 1.0f;
    }
}
}  // namespace

uint32_t BombShowcase::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

BombShowcase::BombShowcase(qzRenderPass* pass, const qzVec3& position) {
    m_casing = MakeSprite(pass, position, InterfaceTables::kShowcaseCasings[0]);
    m_casing->m_sprite.m_palette = Palette(kStartPalette);
    m_fuse = MakeSprite(pass, position + qzVec3(0.0f, 0.0f, -0.01f), InterfaceTables::kShowcaseFuses[0]);
    m_children.AddComponent(m_casing, true);
    m_children.AddComponent(m_fuse, true);
    Refresh();
}

BombShowcase::~BombShowcase() { m_children.DestroyComponents(); }

void BombShowcase::Update(float dt) { m_children.UpdateComponents(dt); }

int32_t BombShowcase::PowderPalette(uint32_t item) {
    // Item 81 is index 2 of the powders and gives palette 282.
    return kBlackPowderPalette + int32_t(PartIndex(item, kFirstPowder));
}

void BombShowcase::Refresh() {
    const uint32_t* equipment = SaveManager::Get()->GetActiveRecord().rPlayerEquipment;
    const uint32_t casing = PartIndex(equipment[0], kFirstCasing), fuse = PartIndex(equipment[2], kFirstFuse);
    Show(m_casing, InterfaceTables::kShowcaseCasings[casing], casing == 0);
    Show(m_fuse, InterfaceTables::kShowcaseFuses[fuse], fuse == 0);
    // Replaces the constructor's start palette on the first call; without a palette manager the
    // pointer becomes null.
    m_casing->m_sprite.m_palette = Palette(PowderPalette(equipment[1]));
}
