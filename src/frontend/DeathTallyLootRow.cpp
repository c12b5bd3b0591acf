/*
 * Lists one player's lost money bags as lines of bag, coin icon and amount. AddLine builds each
 * line hidden and ShowLine reveals it, driven by a single countdown in Update that starts at the
 * delay given to the constructor. That delay must be above zero, or the row never reveals
 * anything. The sprites and texts belong to m_children, while the sound emitter is borrowed and
 * must outlive the row's updates.
 */
#include "frontend/DeathTallyLootRow.h"

#include <cstdio>

#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/HeroInfoTable.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzSoundEmitter.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kDeathTallyLootRowWhite = 0xFFFFFFFFu;
constexpr uint32_t kAlignLeft = 0;
constexpr int32_t kFirstPlayerBags = 365, kSecondPlayerBags = 366, kOtherPlayerBags = 143;

qzRenderPass* RowPass() { return qzRenderPass::Get(qzRenderPass::kPass_Screen); }

bool RowAlternateLook() {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes && palettes->IsOverrideActive();
}

qzAnimComponent* NewHiddenSprite(qzObject& children, const char* bank, const char* sequence, const qzVec3& at,
                                 int32_t loops = -1, float speed = 1.0f) {
    auto* sprite = new qzAnimComponent(RowPass());
    if (qzFileReader::IsInData(bank)) {
        sprite->SetAnb(bank);
        sprite->Play(sequence, loops, speed, true);
    }
    sprite->m_position = at;
    sprite->SetVisible(false);
    children.AddComponent(sprite, true);
    return sprite;
}
}  // namespace

uint32_t DeathTallyLootRow::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

DeathTallyLootRow::DeathTallyLootRow(const qzVec3& position, float firstLineDelay, qzSoundEmitter* sounds)
    : m_position(position), m_nextLineTimer(firstLineDelay), m_sounds(sounds) {}

DeathTallyLootRow::~DeathTallyLootRow() { m_children.DestroyComponents(); }

// Both limits are inclusive: an amount equal to kSmallBagLimit still shows the small bag.
const char* DeathTallyLootRow::BagSequence(int32_t amount) {
    if (amount <= kSmallBagLimit) return "SMAir";
    if (amount <= kMediumBagLimit) return "MDAir";
    return "LGAir";
}

// The result -1 means that the bag keeps its own colours, which is the case outside co-op.
int32_t DeathTallyLootRow::BagPalette(bool coop, int32_t owner) {
    if (!coop) return -1;
    if (owner == 0) return kFirstPlayerBags;
    if (owner == 1) return kSecondPlayerBags;
    return kOtherPlayerBags;
}

void DeathTallyLootRow::AddLine(const SavedMoneyBag& record) {
    // The count rises even for bags beyond kMaxLines, which get no line. It can therefore exceed
    // the array, and ShowLine has to check both limits.
    const int32_t n = m_lineCount++;
    if (n >= kMaxLines) return;
    const float ly = m_position.y - kLineSpacing * float(n);
    // The armoured hero's bags stand in for the alternate look.
    const uint32_t type = RowAlternateLook() ? 0u : SaveManager::Get()->GetActiveRecord().uPlayerType;
    const char* bank = HeroInfoTable::Get(int32_t(type)).m_moneyBagAnim;
    Line& line = m_lines[n];
    // Once at speed 0: held on the sequence's first frame.
    line.bag = NewHiddenSprite(m_children, bank, BagSequence(record.m_amount),
                               qzVec3(m_position.x - 5.2f, ly, m_position.z), 1, 0.0f);
    const int32_t palette = BagPalette(SessionManager::Get()->m_multiplayer != 0, record.m_owner);
    if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && palette >= 0) {
        // If the palette cannot be had, the bag simply keeps the colours of its bank.
        if (qzTexture* texture = palettes->GetPalette(palette, true)) line.bag->GetSprite().m_palette = texture;
    }
    line.icon = NewHiddenSprite(m_children, kHudBank, kMoneyIcon, qzVec3(m_position.x - 2.2f, ly + 0.2f, 0.0f));
    char amount[16];
    snprintf(amount, sizeof(amount), "%i", int32_t(record.m_amount));
    const float kanjiLift = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji ? 0.2f : 0.0f;
    line.amount = new qzTextComponent();
    line.amount->Setup(RowPass(), kFont, amount, kDeathTallyLootRowWhite, kAlignLeft, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                       false, false, qzTextBox{});
    line.amount->m_position = qzVec3(m_position.x - 1.8f, ly + 1.0f + kanjiLift, 0.0f);
    line.amount->SetVisible(false);
    m_children.AddComponent(line.amount, true);
}

void DeathTallyLootRow::ShowLine(int32_t index) {
    // Update steps through kMaxLines indices however many bags there are, so an index without a
    // line must be ignored here; its pointers were never set by AddLine.
    if (index < 0 || index >= kMaxLines || index >= m_lineCount) return;
    Line& line = m_lines[index];
    line.bag->SetVisible(true);
    line.icon->SetVisible(true);
    line.amount->SetVisible(true);
    // The screen gives all its rows the same emitter, so lines revealed together do not start the
    // sound twice.
    if (m_sounds && !m_sounds->IsPlaying(kShowSound)) m_sounds->Play(0, kShowSound);
}

// Reveals at most one line per call. With a delay of 1.2 and steps of 0.5 the timer goes 0.7, 0.2,
// -0.3, and the first line appears on the third call. The overshoot is dropped, as the timer is
// set to the full interval again. After kMaxLines steps it is no longer reset, and later calls
// return at once without updating the children.
void DeathTallyLootRow::Update(float dt) {
    if (m_nextLineTimer <= 0.0f) return;
    m_nextLineTimer -= dt;
    if (m_nextLineTimer <= 0.0f && m_shownCount < kMaxLines) {
        ShowLine(m_shownCount);
        ++m_shownCount;
        m_nextLineTimer = kLineInterval;
    }
    m_children.UpdateComponents(dt);
}
