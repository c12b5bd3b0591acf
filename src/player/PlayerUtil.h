#pragma once
// Queries over the heroes that other subsystems share: the player lists of the current environment, searches
// over the active players and the enemies' target choice.
#include <cstddef>
#include <cstdint>

#include "qzVec3.h"

class Player;
class PlayerLabel;
struct CharacterInfo;
struct SaveSlotRecord;
struct qzBox;
class qzEntity;
class qzObject;
class qzLocalizedStringTable;
class qzPhysicsComponent;
class qzTextComponent;

// Where an enemy was when a player's hit last damaged it (the armoured hero's companion goes there).
extern qzVec3 g_lastHitEnemyPosition;

namespace PlayerUtil {
// Accessors; an index out of range stops the program.
int32_t GetPlayerActiveCount();
Player* GetPlayerActive(int32_t index);
qzEntity* GetPlayerActiveEntity(int32_t index);
// Calls each(Player*) for every active player in turn.
template <typename Fn>
void ForEachActivePlayer(Fn&& each) {
    for (int32_t i = 0; i < GetPlayerActiveCount(); ++i) {
        if (Player* player = GetPlayerActive(i)) each(player);
    }
}
int32_t GetPlayerCount();
// The active slot owns relic 11 or relic 12 (the pond king lets only such a hero in).
bool HasRelic11Or12();
// The chalices (relics 11 and 12) the hero owns and has not filled yet: 0 to 2.
int32_t CountNewRelicPair();
Player* GetPlayer(int32_t index);
qzEntity* GetPlayerEntity(int32_t index);
bool IsPlayerPresent(int32_t index);

// Searches over the active players in list order; null when none answers.
Player* GetRandomActivePlayer();
Player* GetNearestActivePlayer(const qzVec3& point);
Player* GetNearestActivePlayerX(float x);
Player* FindPlayerWithinX(const qzVec3& point, float range, bool oneSided);
Player* FindPlayerWithinY(const qzVec3& point, float range);
Player* FindPlayerWithinBox(const qzVec3& point, float rangeX, float rangeY);
Player* FindPlayerBelowHeight(const qzVec3& point, float rangeX, float dy);
Player* FindPlayerBelowY(float y);
Player* FindPlayerRightOfX(float x);
Player* FindPlayerTouchingWithFlag(const qzBox& box);
Player* FindPlayerForPickup(const qzBox& box);
Player* FindPlayerAboveInReach(const qzVec3& point, bool facingLeft);
Player* FindPlayerInState(int32_t state);
// The first active player standing on ground, or null.
Player* FindGroundedPlayer();
// Turns the entity toward the gameplay camera's centre x.
void FaceTowardCameraCentre(qzEntity* entity);
// Enemies keep targetIndex (-1 at first) and retargetTimer and count the timer down themselves.
Player* PickTargetPlayer(int32_t& targetIndex, float& retargetTimer, const qzVec3& point, bool force);

qzVec3 GetNearestActivePlayerPosX(float x);
qzVec3 GetOffsetToNearestPlayer(const qzVec3& point);
float GetDistanceToNearestPlayer(const qzVec3& point);
qzVec3 GetNearestOtherPlayerDistanceSq(const Player* player);
qzVec3 GetHighestPlayerY();
qzVec3 GetLowestPlayerY();
bool IsPlayerInFront(bool flip, const qzVec3& point, float minDist, float maxDist);
bool IsAnyPlayerTouching(const qzBox& box);
bool IsAnyPlayerGrounded();
bool AreAllPlayersGrounded();
bool AreAllPlayersNotBusy();
bool AreAllPlayersDead();
bool IsAnyPlayerInRoomTransit();
bool IsAnyPlayerPressingAnything();

// ---- Character table, palettes, upgrades and player labels ----
// Any type outside 0 to 3 reads row 0.
const CharacterInfo& GetCharacterInfo(int32_t playerType);
int32_t GetCharacterPaletteId(int32_t playerType);
int32_t GetBasePaletteId(int32_t playerType, int32_t variant);
// The palette a hero is drawn with: name-code palettes (useNameCodes), then the worn armour's colours.
int32_t GetPlayerPaletteId(bool useNameCodes, int32_t playerIndex, uint32_t playerType, uint32_t armour);
// ARGB colour of a player number; the versus screens use their own four.
uint32_t GetPlayerColour(int32_t index);
bool HasAllUpgradeBits(uint32_t playerType, uint32_t mask);
bool HasFullUpgradeSet(uint32_t playerType, uint32_t flags);
// Upgrade bits set in the mask for the hero type: types 0 and 1 count bits 0 to 5, type 2 bits 0 to 6,
// other types none.
uint32_t CountUpgradeBits(uint32_t playerType, uint32_t mask);
// The saved maximum health of the active slot's hero.
uint8_t GetHealthMeterSize();
// Equips a hero for a stage entered directly (quick start); force also grants the stage's items.
void ApplyStageStartLoadout(Player* player, bool force);
uint32_t CountEmptyChalices(const SaveSlotRecord& slot);
bool HasEmptyChalice();
bool HasChalice();
int32_t GetPlayerSubWeapon(int32_t playerIndex);
void SetPlayerSubWeaponSlot(int32_t playerIndex, int32_t value);
int32_t GetPlayerSubWeaponSlot(int32_t playerIndex);
// The alchemist's bomb loadout; slots of other heroes are left alone.
void InitBombLoadout(SaveSlotRecord& slot);
void ValidateBombLoadout(SaveSlotRecord& slot);
PlayerLabel* CreatePlayerLabel(int32_t kind, qzLocalizedStringTable* strings, float x, float y, float z);
void ShowPlayerLabel(bool show, int32_t playerIndex, PlayerLabel* label);
void RefreshPlayerLabelText(PlayerLabel* label);
// Every input icon of the menu entity shows the player's buttons.
void SetMenuInputIconsPlayer(qzObject* menu, int32_t playerIndex);
// Every "b" tag of the laid-out text shows the player's buttons; a null text or one without tags is left alone.
void SetMenuTextParam(qzTextComponent* text, int32_t playerIndex);
void SetSinglePlayer();
void SetMultiplayer();
void JoinSecondPlayer();
// A format from a data file: its first count %i (or %d) take the number, %% is a percent sign and every other
// character is copied as text, so no directive of the file ever reaches printf.
void FormatPlayerNumber(const char* format, int32_t number, int32_t count, char* out, size_t size);
}  // namespace PlayerUtil

// Group actions and scripted walks: cinemas, bosses and stage objects drive every active player at once. A walk
// writes the players' forced left/right entries and lets their own run logic move them; the caller repeats it
// each frame until it answers true (true also when no player is active). A walk toward a point beyond a wall
// never arrives, so callers bound it by a frame count.
namespace PlayerUtil {
// The flip door's partner search: the player that has waited longest in front of the door.
Player* FindPlayerWaitingAtDoor(qzEntity* door, Player* excluded);
// Ranks indexed by player index (-1 for one not active): mode 0 by ascending x, 1 the player index, other
// modes the player index reversed.
void SortActivePlayersByX(int32_t ranks[4], int32_t mode);
bool WalkPlayerToSlot(bool walkRight, const int32_t ranks[4], Player* player, float margin);
bool WalkAllPlayersToX(bool walkRight, float margin);
bool WalkAllPlayersToXUnlessOnLadder(float x);
bool WalkAllPlayersToCentre();
bool WalkAllPlayersTo(float x);
bool IsAnyPlayerOffCentre();
bool StartAllPlayersVictory(qzEntity* faceTarget);
bool StartAllPlayersCelebrate(bool longCelebration);
bool AreAllPlayersCelebrating();
bool AreAllPlayersVictoryDone(float minTime);
bool EndAllPlayersVictoryOnGround();
// The frame bound every caller of a walk keeps: a target beyond a wall is never reached, so a walk that has
// not arrived within its frames ends anyway, with every player's forced input cleared.
class WalkLimit {
public:
    static constexpr int32_t kDefaultFrames = 600;  // ten seconds at sixty frames
    explicit WalkLimit(int32_t maxFrames = kDefaultFrames) : m_framesLeft(maxFrames) {}
    // arrived: this frame's answer of the walk. True once it arrived or ran out of frames.
    bool Done(bool arrived);
    bool TimedOut() const { return m_framesLeft <= 0; }

private:
    int32_t m_framesLeft;
};

qzVec3 GetPlayerSpreadOffset(const Player* player, float spacing, int32_t mode);
void TeleportAllPlayers(const qzVec3& position, float spacing, int32_t mode);
void MoveAllPlayersBy(float dx, float dy, float dz);
void WalkOtherPlayersBeside(const Player* leader, float x, bool toRight);
// ride (may be null) receives the camera auto-scroller's body when the floor found is the scroller in ride mode.
bool IsRespawnPointClear(const qzVec3& spot, const qzVec3& halfExtents, const Player* anchor,
                         qzPhysicsComponent** ride);
bool FindRespawnSpotBesidePartner(qzVec3& spot, bool requireInput, const qzVec3& halfExtents);

void SetAllPlayersInputEnabled(bool enabled);
void DisableAllPlayersInput();
void ClearAllPlayersForcedInput();
void SetAllPlayersInputOverride(bool flag);
void SetAllPlayersSoundEnabled(bool flag);
void SetAllPlayersAddColour(uint32_t colour);
void SetAllPlayersVisible(bool show);
void SetAllPlayersSpriteDepth(float z);
void FreezeAllCompanions();
void RefillAllPlayersHealth();
void SetAllPlayersHealth(float health);
// Clears the attack-landed flag of every active player's combat core.
void ClearAllPlayersHitFlags();
void RefillAllPlayersMagic();
void StopAllPlayers();
void StopAllPlayersOnGround();
void SetAllPlayersCollisionGhost();
void ClearAllPlayersCollisionGhost();
void SetAllPlayersCollisionPlayer();
void SetAllPlayersSensorCollision();
void SetAllPlayersStateFlag9();
void ClearAllPlayersStateFlags();
void SetAllPlayersFalling();
void SetAllPlayersIdle();
void SetAllPlayersIdleInternal();
void SetAllPlayersState(int32_t state);
void PlayAnimOnAllPlayers(const char* name, int32_t loops, float speed);
void UpdateAllPlayers(float dt);
void ClearAllPlayersJumpBuffer();
void ClearAllPlayersMoneyCounters();
void HitAllPlayers();
void SetAllPlayersCameraTarget(bool flag);
void TurnAllPlayersToward(const qzEntity* entity);
void TurnAllPlayersTowardX(float x);
void FaceAllPlayersRight();
void FaceAllPlayersLeft();
void SitAllPlayersAtCampfire();
void SleepAllPlayers(bool withBubble);
void SetAllPlayersIdleCounting(bool flag);
void SetAllPlayersDrawFlyingGems();
void SetAllPlayersFinishStageOnVictory(bool flag);
void SetAllPlayersCrushable(uint8_t value);
void SetAllPlayersDropMoneyOnDeath(uint8_t value);
// On every present player: the byte that keeps its money at its death.
void SetAllPlayersKeepMoneyOnDeath(uint8_t value);
// On every active player: the crouch request of its idle update.
void SetAllPlayersCrouchRequest(uint8_t flag);
// Bytes the final tower's scripts raise on the players; what reads them comes with those scripts.
void SetAllPlayersFlag12FE();
// Sets every active player's HUD display byte to the value given: false hides the HUD, true shows it again (the
// byte is the display byte, whatever the name says). The HUD follows its player's byte each frame.
void SetAllPlayersHudHidden(bool display);
void SetAllPlayersFlagB68(uint8_t value);
void SetAllPlayersFlagE6D(uint8_t value);
void SetAllPlayersFlagF52(uint8_t value);
void SetAllPlayersFlagC(uint8_t value);
void SetAllPlayersFlagA(uint8_t value);
void SetAllPlayersFlagB(uint8_t value);
// Raised by the tinker's travelling arena; stored only.
void SetAllPlayersFlagD(uint8_t value);
void SetAllPlayersIdleWatchFlag(uint8_t value);
void ClearAllPlayersStartFlag();
void SetAllPlayersIgnoreHits(uint8_t value);
void GrantReaperArmourBit();
void SetHeldFlagForKind2();
void FlingAllPlayersFromCatapult(qzEntity* catapult);
void CarryPlayersWithCatapultRider(qzEntity* catapult);
}  // namespace PlayerUtil
