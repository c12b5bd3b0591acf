/*
 * Keeps ownership and seen marks for bomb parts in a save slot, and tracks the bombs and the vat
 * that are in play. The static half finds a part's row in one fixed table and derives from it the
 * save word and bit that HasPart reads and GrantPart sets, so the row order is part of the save
 * format. The instance half holds entity references: AddBomb fills a free slot, the trigger and
 * detonate calls walk the slots, and the counts add effects found through m_pEnv. SetVat expects
 * no vat to be held, so ReleaseVat has to come first.
 */
#include "heroes/PlagueBombManager.h"

#include <set>

#include "heroes/ExplosionChain.h"
#include "heroes/PlagueBomb.h"
#include "heroes/PlagueTracer.h"
#include "heroes/PlagueVat.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzEnv.h"

// Bits are numbered by position within a category, so moving a row, or putting one in front of
// others of its category, changes which parts an existing save owns. It also shifts the seen bits,
// which follow the row index. The tonic (59) shares category 6 with the arcana, which puts the
// arcana at bits 1 to 9 of word 4, not 0 to 8.
const BombPartRow PlagueBombManager::kBombPartTable[kPartRows] = {
    {67, 0, 0, 0, 255, 1000}, {69, 0, 2, 0, 0, 1000},  {68, 0, 1, 0, 1, 2000},  {70, 0, 3, 0, 2, 2500},
    {71, 0, 4, 0, 3, 2500},   {72, 0, 5, 0, 3, 3000},  {73, 2, 0, 2, 255, 1000}, {74, 2, 1, 2, 0, 1500},
    {75, 2, 2, 2, 1, 1500},   {78, 2, 5, 2, 1, 2000},  {77, 2, 4, 2, 2, 2000},  {76, 2, 3, 2, 3, 3000},
    {79, 1, 0, 1, 255, 2000}, {84, 1, 5, 1, 0, 2500},  {80, 1, 1, 1, 0, 3000},  {82, 1, 3, 1, 1, 3000},
    {81, 1, 2, 1, 2, 4000},   {83, 1, 4, 1, 3, 3000},  {85, 3, 0, 3, 255, 2000}, {88, 3, 4, 3, 0, 2500},
    {89, 3, 5, 3, 1, 3500},   {87, 3, 3, 3, 2, 3500},  {86, 3, 1, 3, 3, 4000},  {59, 5, 0, 6, 100, 0},
    {90, 4, 0, 6, 99, 4000},  {91, 4, 1, 6, 99, 4000}, {92, 4, 3, 6, 99, 4000}, {93, 4, 0, 6, 99, 5000},
    {94, 4, 0, 6, 99, 5000},  {95, 4, 0, 6, 99, 5000}, {96, 4, 0, 6, 99, 5000}, {97, 4, 0, 6, 99, 5000},
    {98, 4, 0, 6, 99, 5000},
};

namespace {
constexpr uint32_t kOwnershipWords = 10;

int32_t FindRowIndex(int32_t itemType) {
    for (uint32_t row = 0; row < PlagueBombManager::kPartRows; ++row) {
        if (PlagueBombManager::kBombPartTable[row].m_itemType == itemType) return int32_t(row);
    }
    return -1;
}
}  // namespace

namespace {
constexpr int32_t kTonicItemType = 59;
constexpr uint32_t kMealsForExtraPart = 1;
}  // namespace

// Parts owned from the start count too, so a slot with nothing granted already has 4 (67, 73, 79
// and 85). Without a save manager the answer is 0.
uint32_t PlagueBombManager::CountOwnedParts() {
    if (!SaveManager::Exists()) return 0;
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    uint32_t owned = 0;
    for (const BombPartRow& row : kBombPartTable) {
        owned += row.m_itemType != kTonicItemType && HasPart(row.m_itemType, record);
    }
    return owned + (record.uMealsToServe == kMealsForExtraPart ? 1u : 0u);
}

bool PlagueBombManager::HasAllParts() {
    if (!SaveManager::Exists()) return false;
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    for (const BombPartRow& row : kBombPartTable) {
        if (row.m_itemType != kTonicItemType && !HasPart(row.m_itemType, record)) return false;
    }
    return true;
}

bool PlagueBombManager::HasAllPartsUpToStage(uint8_t stage) {
    if (!SaveManager::Exists()) return false;
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    for (const BombPartRow& row : kBombPartTable) {
        // Start parts compare as -1 and so are within any stage. Stage 3 takes in the casing,
        // powder, fuse and burst rows but not the arcana at 99 or the tonic at 100; from 100 up
        // the tonic is required as well.
        if (UnlockStage(row) <= int32_t(stage) && !HasPart(row.m_itemType, record)) return false;
    }
    return true;
}

const BombPartRow& PlagueBombManager::FindPartRow(int32_t itemType) {
    const int32_t row = FindRowIndex(itemType);
    return kBombPartTable[row < 0 ? 0 : row];
}

int32_t PlagueBombManager::GetPartBit(int32_t itemType) {
    const int32_t row = FindRowIndex(itemType);
    if (row < 0) return -1;
    int32_t bit = 0;
    // The bit is the number of earlier rows of the same category. Item 68 stands third in category
    // 0, after 67 and 69, and gets bit 2; item 90 follows the tonic in category 6 and gets bit 1.
    for (int32_t earlier = 0; earlier < row; ++earlier) {
        bit += kBombPartTable[earlier].m_bitCategory == kBombPartTable[row].m_bitCategory;
    }
    return bit;
}

bool PlagueBombManager::HasPart(int32_t itemType, const SaveSlotRecord& slot) {
    const int32_t row = FindRowIndex(itemType);
    if (row < 0) return false;
    const BombPartRow& part = kBombPartTable[row];
    // Start parts need no bit in the save, so they are owned even in an empty record.
    if (UnlockStage(part) == -1) return true;
    return (slot.rPlayerEquipmentCollected[uint32_t(part.m_group) % kOwnershipWords] >> GetPartBit(itemType)) & 1u;
}

void PlagueBombManager::GrantPart(uint32_t partId, SaveSlotRecord& slot) {
    const int32_t row = FindRowIndex(int32_t(partId));
    if (row < 0) return;
    slot.rPlayerEquipmentCollected[uint32_t(kBombPartTable[row].m_group) % kOwnershipWords] |=
        1u << GetPartBit(int32_t(partId));
}

int32_t PlagueBombManager::GrantPartToCurrentSave(int32_t itemType) {
    const int32_t row = FindRowIndex(itemType);
    if (row < 0 || !SaveManager::Exists()) return -1;
    GrantPart(uint32_t(itemType), SaveManager::Get()->GetActiveRecord());
    return kBombPartTable[row].m_group;
}

void PlagueBombManager::GrantAllParts(SaveSlotRecord& slot) {
    for (const BombPartRow& row : kBombPartTable) GrantPart(uint32_t(row.m_itemType), slot);
}

namespace {
constexpr int32_t kArcanaGroup = 4, kTonicGroup = 5, kTonicItem = 59;
constexpr int32_t kSeenBits = 32;
}  // namespace

bool PlagueBombManager::IsPartSeen(int32_t itemType) {
    const int32_t row = FindRowIndex(itemType);
    if (row < 0) return false;
    if (UnlockStage(kBombPartTable[row]) == -1 || kBombPartTable[row].m_group == kArcanaGroup) return true;
    // The marks hold 32 bits, so row 32 must not reach the shift below. That row is item 98, an
    // arcana, which the line above has already answered.
    if (row >= kSeenBits || !SaveManager::Exists()) return false;
    return (SaveManager::Get()->GetActiveRecord().uEquipmentNotify >> row) & 1u;
}

// The seen bit is the row index modulo 32: the last row shares bit 0 with the first.
void PlagueBombManager::MarkPartSeen(int32_t itemType) {
    const int32_t row = FindRowIndex(itemType);
    if (row < 0 || !SaveManager::Exists()) return;
    // The shared bit 0 does not mislead IsPartSeen: item 67 is owned from the start and item 98 is
    // an arcana, and both are answered without reading it.
    SaveManager::Get()->GetActiveRecord().uEquipmentNotify |= 1u << (row % kSeenBits);
}

bool PlagueBombManager::HasUnseenPartInGroup(int32_t group) {
    if (!SaveManager::Exists()) return false;
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    if (group == kTonicGroup) return record.uPlayerPotion != 0 && !IsPartSeen(kTonicItem);
    for (const BombPartRow& row : kBombPartTable) {
        if (row.m_group == group && HasPart(row.m_itemType, record) && !IsPartSeen(row.m_itemType)) return true;
    }
    return false;
}

// ---- The component: bombs in play and the vat ----

PlagueBombManager::~PlagueBombManager() {
    // The references unlink themselves from their targets as members die; the list node goes with the base.
    qzEntityRef::Set(&m_pVat, nullptr);
    for (qzEntityRef& bomb : m_bombs) qzEntityRef::Set(&bomb, nullptr);
}

PlagueBomb* PlagueBombManager::GetBomb(uint32_t slot) const {
    return slot < kMaxBombs ? static_cast<PlagueBomb*>(m_bombs[slot].Get()) : nullptr;
}

PlagueVat* PlagueBombManager::GetVat() const { return static_cast<PlagueVat*>(m_pVat.Get()); }

void PlagueBombManager::AddBomb(PlagueBomb* bomb) {
    m_bRemoteDetonated = false;
    for (qzEntityRef& slot : m_bombs) {
        if (slot.Get()) continue;
        qzEntityRef::Set(&slot, bomb);
        return;
    }
}

void PlagueBombManager::TriggerRemoteBombs() {
    for (uint32_t i = 0; i < kMaxBombs; ++i) {
        PlagueBomb* bomb = GetBomb(i);
        if (!bomb || bomb->m_fuse != kFuseRemote || bomb->m_triggered) continue;
        if (bomb->m_powder == kPowderCascade && bomb->GetState() == PlagueBomb::kStateDetonating) continue;
        if (bomb->m_casing == kCasingDrop) continue;
        // Set before the palette test, so a bomb without an animation still counts as triggered,
        // and a second call skips it rather than adding another blink.
        bomb->m_triggered = 1;
        if (!bomb->m_pAnim || !PaletteManager::Exists()) continue;
        // The blink alternates the bomb's special palette with its powder's colour (280 to 285).
        auto* blink = new PaletteAnimComponent(bomb->m_pAnim, kTriggeredAltPalette + bomb->m_powder,
                                               PaletteAnimComponent::kMaxSlots, kTriggeredPalette);
        blink->StartEffect(0, false, -1.0f);
        bomb->AddComponent(blink, true);
    }
}

void PlagueBombManager::DetonateRemoteBombs() {
    for (uint32_t i = 0; i < kMaxBombs; ++i) {
        PlagueBomb* bomb = GetBomb(i);
        if (!bomb || bomb->m_fuse != kFuseRemote) continue;
        const int32_t state = bomb->GetState();
        // The bomb need not have been triggered first. Bombs in other states are left as they are,
        // and the flag below rises even if nothing was set off; the next AddBomb clears it.
        if (state == PlagueBomb::kStateFlying || state == PlagueBomb::kStateRemoteArmed) {
            bomb->RequestState(PlagueBomb::kStateDetonating);
        }
    }
    m_bRemoteDetonated = true;
}

uint8_t PlagueBombManager::CountBombsOfPowder(int32_t powderKind) const {
    const uint8_t kind = uint8_t(powderKind);
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMaxBombs; ++i) {
        const PlagueBomb* bomb = GetBomb(i);
        count += bomb && uint8_t(bomb->m_powder) == kind;
    }
    // Cascade and tracer get the same flame count: two tracked tracer bombs and flames with three
    // different attack ids give 5.
    if (kind == kPowderCascade || kind == kPowderTracer) count += CountTracerGroups();
    if (kind == kPowderComponent) count += CountChainComponents();
    return uint8_t(count);
}

// Flames spawned by one bomb share its attack id, so distinct ids count the bombs still burning.
uint32_t PlagueBombManager::CountTracerGroups() const {
    if (!m_pEnv) return 0;
    // The array limits the scan to ten flames, not ten bombs. Four flames with ids 7, 7, 7 and 9
    // count as 2.
    qzEntity* found[kTracerGroupScan] = {};
    const uint32_t n = m_pEnv->GetEntitiesByType(OBJECTTYPE_PLAGUE_TRACER, found, kTracerGroupScan);
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < n; ++i) ids.insert(static_cast<PlagueTracer*>(found[i])->GetAttackId());
    return uint32_t(ids.size());
}

uint32_t PlagueBombManager::CountChainComponents() const {
    if (!m_pEnv) return 0;
    qzEntity* found[kChainScan] = {};
    const uint32_t n = m_pEnv->GetEntitiesByType(OBJECTTYPE_EXPLOSION_CHAIN, found, kChainScan);
    uint32_t stages = 0;
    // Adds up stages, not chains: two chains at stages 2 and 3 give 5.
    for (uint32_t i = 0; i < n; ++i) stages += static_cast<ExplosionChain*>(found[i])->m_stage;
    return stages;
}

void PlagueBombManager::SetVat(PlagueVat* vat) {
    QZ_ASSERT_TEXT(m_pVat.Get() == nullptr, "m_pVat == NULL");
    qzEntityRef::Set(&m_pVat, vat);
}

PlagueVat* PlagueBombManager::ReleaseVat() {
    PlagueVat* vat = GetVat();
    if (!vat) return nullptr;
    const int32_t state = vat->GetState();
    if (state == PlagueVat::kStateIdle || state == PlagueVat::kStateHeld || state == PlagueVat::kStateFalling ||
        state == PlagueVat::kStateForming) {
        vat->RequestState(PlagueVat::kStateBurst);
    }
    // The reference is dropped whatever the state, so a vat in another state gets no burst request
    // but is forgotten too, and a new one can be set at once.
    qzEntityRef::Set(&m_pVat, nullptr);
    return vat;
}
