#include "heroes/PlagueBombManager.h"

#include "save/SaveData.h"
#include "save/SaveManager.h"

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

uint32_t PlagueBombManager::CountOwnedParts() { return 0; }

const BombPartRow& PlagueBombManager::FindPartRow(int32_t itemType) {
    const int32_t row = FindRowIndex(itemType);
    return kBombPartTable[row < 0 ? 0 : row];
}

int32_t PlagueBombManager::GetPartBit(int32_t itemType) {
    const int32_t row = FindRowIndex(itemType);
    if (row < 0) return -1;
    int32_t bit = 0;
    for (int32_t earlier = 0; earlier < row; ++earlier) {
        bit += kBombPartTable[earlier].m_bitCategory == kBombPartTable[row].m_bitCategory;
    }
    return bit;
}

bool PlagueBombManager::HasPart(int32_t itemType, const SaveSlotRecord& slot) {
    const int32_t row = FindRowIndex(itemType);
    if (row < 0) return false;
    const BombPartRow& part = kBombPartTable[row];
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
    if (row >= kSeenBits || !SaveManager::Exists()) return false;
    return (SaveManager::Get()->GetActiveRecord().uEquipmentNotify >> row) & 1u;
}

void PlagueBombManager::MarkPartSeen(int32_t itemType) {
    const int32_t row = FindRowIndex(itemType);
    if (row < 0 || row >= kSeenBits || !SaveManager::Exists()) return;
    SaveManager::Get()->GetActiveRecord().uEquipmentNotify |= 1u << row;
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
