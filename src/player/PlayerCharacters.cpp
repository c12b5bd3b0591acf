// The character table and what PlayerUtil builds on it: palettes, saved upgrades, the quick-start loadout,
// chalices, sub-weapons, the bomb loadout, player labels and the switches between single and two-player play.
#include "player/PlayerUtil.h"

#include <bitset>

#include "framework/HeroInfoTable.h"
#include "player/Player.h"
#include "player/PlayerLabel.h"

PlayerLabel::PlayerLabel(qzEnv* env, int32_t kind, qzLocalizedStringTable* strings)
    : qzEntity(env, nullptr), m_kind(kind), m_pStrings(strings) {}

const CharacterInfo& PlayerUtil::GetCharacterInfo(int32_t playerType) { return HeroInfoTable::Get(playerType); }
int32_t PlayerUtil::GetCharacterPaletteId(int32_t playerType) { return GetCharacterInfo(playerType).m_paletteId; }
int32_t PlayerUtil::GetBasePaletteId(int32_t, int32_t) { return 10; }
int32_t PlayerUtil::GetPlayerPaletteId(bool, int32_t, uint32_t playerType, uint32_t) {
    return GetCharacterPaletteId(int32_t(playerType));
}
uint32_t PlayerUtil::GetPlayerColour(int32_t) { return 0xFFFCC038u; }
bool PlayerUtil::HasAllUpgradeBits(uint32_t, uint32_t) { return false; }
bool PlayerUtil::HasFullUpgradeSet(uint32_t, uint32_t) { return false; }
uint32_t PlayerUtil::CountUpgradeBits(uint32_t playerType, uint32_t mask) {
    switch (playerType) {
    case 0:
    case 1: return static_cast<uint32_t>(std::bitset<32>(mask).count());
    case 2: return static_cast<uint32_t>(std::bitset<32>(mask & 0x7f).count());
    default: return 0;
    }
}
uint8_t PlayerUtil::GetHealthMeterSize() { return 8; }
void PlayerUtil::ApplyStageStartLoadout(Player*, bool) {}
uint32_t PlayerUtil::CountEmptyChalices(const SaveSlotRecord&) { return 0; }
bool PlayerUtil::HasEmptyChalice() { return false; }
bool PlayerUtil::HasChalice() { return false; }
int32_t PlayerUtil::GetPlayerSubWeapon(int32_t) { return 0; }
void PlayerUtil::SetPlayerSubWeaponSlot(int32_t, int32_t) {}
int32_t PlayerUtil::GetPlayerSubWeaponSlot(int32_t) { return 0; }
void PlayerUtil::InitBombLoadout(SaveSlotRecord&) {}
void PlayerUtil::ValidateBombLoadout(SaveSlotRecord&) {}
PlayerLabel* PlayerUtil::CreatePlayerLabel(int32_t, qzLocalizedStringTable*, float, float, float) { return nullptr; }
void PlayerUtil::ShowPlayerLabel(bool show, int32_t playerIndex, PlayerLabel* label) {
    if (!label) return;
    label->m_shown = show ? 1 : 0;
    label->m_playerIndex = playerIndex;
}
void PlayerUtil::RefreshPlayerLabelText(PlayerLabel*) {}
void PlayerUtil::SetMenuInputIconsPlayer(qzEntity*, int32_t) {}
void PlayerUtil::SetSinglePlayer() {}
void PlayerUtil::SetMultiplayer() {}
void PlayerUtil::JoinSecondPlayer() {}
