/*
 * Builds a boxed note with one icon for each hero whose relic still has its own button. The
 * constructor reads the installation and the saved input bits once, counts the heroes to choose a
 * layout, then places icons, text and box around p. IsNeeded uses the same per-hero test, so it
 * tells beforehand whether there would be an icon. Later changes to the saved bits do not alter a
 * panel already built.
 */
#include "hud/RelicIsAttackPanel.h"

#include "hud/InterfaceTables.h"
#include "hud/TiledRectAnim.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "save/SaveData.h"
#include "tables/HeroInfoTable.h"
#include "tables/Installation.h"

namespace {
constexpr uint32_t kHighlight = 0xFFFCC038u;
constexpr int32_t kBoxStyle = 4, kBoxColumns = 11, kBoxRows = 2;
constexpr uint32_t kTextAlignment = 12;

// Bit n of the saved mask belongs to player type n; a set bit, or a hero without a campaign here,
// leaves him out.
bool ButtonOfItsOwn(int32_t type) {
    return Installation::HasCampaignForPlayerType(type) &&
           (SaveData::GetGlobalBlock().uRelicInputType & (1u << uint32_t(type))) == 0;
}
}  // namespace

bool RelicIsAttackPanel::IsNeeded() {
    for (int32_t type = 0; type < kHeroTypes; ++type) {
        if (ButtonOfItsOwn(type)) return true;
    }
    return false;
}

RelicIsAttackPanel::RelicIsAttackPanel(const qzVec3& p, const qzLocalizedStringTable* strings) {
    qzRenderPass* pass = qzRenderPass::Get(qzMenuManager::kDefaultPass);
    int32_t shown = 0;
    // The count has to be known before the first icon is placed, since one, two and three heroes
    // use different positions.
    for (int32_t type = 0; type < kHeroTypes; ++type) shown += ButtonOfItsOwn(type) ? 1 : 0;
    for (int32_t type = 0; type < kHeroTypes && m_iconCount < kMaxIcons; ++type) {
        if (!ButtonOfItsOwn(type)) continue;
        const int32_t k = m_iconCount;
        const float x = p.x + (type == 2 ? -7.75f : -7.8f);
        const float y = p.y + (shown < 3 ? 0.8f : 0.4f);
        qzVec3 at;
        // One icon of type 0 stands at p.x - 6.8, p.y - 0.7. Two stand side by side, 1.9 apart, at
        // p.y - 0.9. With three, the first two move to p.y - 1.3 and the third goes between them
        // in x at p.y - 0.4.
        if (shown == 1) at = qzVec3(x + 1.0f, y - 1.5f, -7.2f);
        else if (k < 2) at = qzVec3(x + 1.9f * float(k), y - 1.7f, -7.2f);
        else at = qzVec3(x + 0.9f + 1.9f * float(k - 2), y - 0.8f, -4.1f);
        auto* icon = new qzAnimComponent(pass);
        const char* bank = HeroInfoTable::Get(type).m_mapMarkerAnim;
        if (qzFileReader::IsInData(bank)) {
            icon->SetAnb(bank);
            icon->Play("idle", -1, 0.0f);
        }
        icon->m_position = at;
        m_children.AddComponent(icon, true);
        m_icons[m_iconCount++] = icon;
    }

    const char* text = strings && strings->IsBound() ? strings->Get(kTextKey) : nullptr;
    m_text = new qzTextComponent();
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        m_text->Setup(pass, InterfaceTables::kMenuFont, text ? text : kTextKey, kHighlight, kTextAlignment,
                      qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
        m_text->Update(0.0f);
    }
    // Three or more lines get tighter spacing and a slightly lower start; the count is read after
    // the Update above.
    const bool crowded = m_text->GetLineCount() > 2;
    m_text->m_renderObject.m_extraSpacing = crowded ? 0.1f : 0.4f;
    m_text->m_position = p + qzVec3(1.6f, crowded ? -0.3f : -0.2f, -4.2f);
    m_children.AddComponent(m_text, true);

    m_box = new TiledRectAnim(kBoxStyle, false);
    m_box->SetRenderPass(pass);
    m_box->Build(kBoxColumns, kBoxRows);
    m_box->m_position = qzVec3(p.x - 8.8f, p.y + 1.6f, -3.0f);
    m_children.AddComponent(m_box, true);
    // Comes last because SetVisible uses the box and the text without a null check.
    SetVisible(false);
}

RelicIsAttackPanel::~RelicIsAttackPanel() { m_children.DestroyComponents(); }

void RelicIsAttackPanel::SetVisible(bool visible) {
    m_visible = visible;
    m_box->SetVisible(visible);
    for (int32_t k = 0; k < m_iconCount; ++k) m_icons[k]->SetVisible(visible);
    m_text->SetVisible(visible);
}
