#pragma once
// Queries over the heroes that other subsystems share: the player lists of the current environment, searches
// over the active players and the enemies' target choice.
#include <cstdint>

#include "qzVec3.h"

class Player;
struct qzBox;
class qzEntity;

namespace PlayerUtil {
// Upgrade bits set in the mask for the hero type: types 0 and 1 count every set bit, type 2 bits 0 to 6,
// other types none.
uint32_t CountUpgradeBits(uint32_t playerType, uint32_t mask);
// The palette a hero is drawn with. (Armour variants come with the heroes; until then the hero's base palette.)
int32_t GetPlayerPaletteId(uint32_t playerType, uint32_t armour);

// Accessors; an index out of range stops the program.
int32_t GetPlayerActiveCount();
Player* GetPlayerActive(int32_t index);
qzEntity* GetPlayerActiveEntity(int32_t index);
int32_t GetPlayerCount();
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
}  // namespace PlayerUtil
