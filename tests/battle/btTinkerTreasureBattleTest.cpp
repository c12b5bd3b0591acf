// The tinker and the treasure fighter in one battle with a generic fighter, all three built by the factory from
// the kit's tables: the tinker's gear burst strikes the generic fighter, the treasure fighter's anchor hooks and
// pulls it across, and what shows is read back.
#include "battle/BattleFixture.h"
#include "battle/btTinkerOstrel.h"
#include "battle/btTinkerOstrelMobileGear.h"
#include "battle/btTreasureOstrel.h"
#include "battle/btTreasureOstrelAnchor.h"
#include "qzAnimComponent.h"

namespace tinker_treasure_battle_test {

class TinkerTreasureBattleTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
};

TEST_F(TinkerTreasureBattleTest, TheGearBurstStrikesAndTheAnchorPullsAcross) {
    Fill({fixture::kBattleTinkerEntry, fixture::kBattleTreasureEntry, fixture::kBattleGenericEntry}, {0, 1, 2});
    Session().nGemGoal = 50;
    StartStage();
    ToFight();
    auto* tinker = dynamic_cast<btTinkerOstrel*>(Fighter(0));
    auto* treasure = dynamic_cast<btTreasureOstrel*>(Fighter(1));
    BattleFighter* generic = Fighter(2);
    ASSERT_NE(tinker, nullptr);
    ASSERT_NE(treasure, nullptr);
    ASSERT_NE(generic, nullptr);
    tinker->PlaceAt(qzVec3(8.0f, kStand, 0.0f));
    treasure->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
    generic->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
    if (tinker->IsFacingLeft()) tinker->FlipFacing();
    if (treasure->IsFacingLeft()) treasure->FlipFacing();
    for (int i = 0; i < 20; ++i) Step();

    // The tinker summons its gear and sits in it, then drives right toward the generic fighter.
    tinker->StartSpecialMove(BattleFighter::kMoveSpecial);
    for (int i = 0; i < 90 && !tinker->m_inGear; ++i) Step();
    ASSERT_TRUE(tinker->m_inGear);
    btTinkerOstrelMobileGear* gear = tinker->Gear();
    ASSERT_NE(gear, nullptr);
    const float gearStart = tinker->GetPosition().x;
    tinker->m_forcedInput[Player::kForcedRight] = 1;
    for (int i = 0; i < 30; ++i) Step();
    tinker->m_forcedInput[Player::kForcedRight] = 0;
    EXPECT_GT(tinker->GetPosition().x, gearStart + 3.0f) << "driven";
    EXPECT_NEAR(gear->GetPosition().x, tinker->GetPosition().x, 0.5f) << "the gear under its rider";

    // The treasure fighter hooks its anchor and pulls itself toward the far wall, the chain showing.
    treasure->m_forcedInput[Player::kForcedButtonBHeld] = 1;
    treasure->m_stateMachine.RequestState(btTreasureOstrel::kStateShot);
    const float treasureStart = treasure->GetPosition().x;
    bool pulled = false;
    int shownLinks = 0;
    for (int i = 0; i < 120 && !pulled; ++i) {
        Step();
        if (btTreasureOstrelAnchor* anchor = treasure->Anchor()) {
            pulled = anchor->GetState() == btTreasureOstrelAnchor::kStatePulling;
            int shown = 0;
            for (qzAnimComponent* segment : anchor->m_segments) shown += segment->m_visible ? 1 : 0;
            shownLinks = std::max(shownLinks, shown);
        }
    }
    ASSERT_TRUE(pulled);
    for (int i = 0; i < 15; ++i) Step();
    treasure->m_forcedInput[Player::kForcedButtonBHeld] = 0;
    EXPECT_GT(treasure->GetPosition().x, treasureStart + 8.0f) << "pulled across";
    EXPECT_GT(shownLinks, 2) << "the chain shows between the gun and the anchor";

    // The gear's burst comes down on the generic fighter standing just ahead.
    tinker->m_speed = 0.0f;
    for (int i = 0; i < 10; ++i) Step();
    generic->PlaceAt(tinker->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
    for (int i = 0; i < 5; ++i) Step();
    const float health = generic->m_combat.m_health;
    for (int shot = 0; shot < 3; ++shot) {
        tinker->StartSpecialMove(BattleFighter::kMoveAttack);
        for (int i = 0; i < 13; ++i) Step();
    }
    for (int i = 0; i < 60 && generic->m_combat.m_health == health; ++i) Step();
    EXPECT_LT(generic->m_combat.m_health, health) << "a wrench from the gear struck";
    EXPECT_TRUE(gear->m_pAnim->m_visible);
}

}  // namespace tinker_treasure_battle_test
