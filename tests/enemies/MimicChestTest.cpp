/*
 * Follows a MimicChest from closed or sleeping chest to moving fox, and checks what it pays and
 * how it jumps. Blows go through Strike, which delivers them, or through GetHitResponse, which
 * gives just the answer. A closed chest must first be struck open and its opening waited out
 * before blows can hurt it. The spawn point keeps the remaining money and the opened mark, so a
 * second fox built from the same point shows what was remembered.
 */
#include "enemies/MimicChest.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzMagicBallBanks.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace mimic_chest_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;
constexpr float kNodeY = 0.8f;

class MimicChestTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kMimicChestBank, fixture::MimicChestBank());
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
    }
    // A fox at x on a floor from -40 to 40 (or the given solids), settled.
    MimicChest* Place(Keys keys = {}, std::vector<fixture::LevelRectDesc> solids = {}) {
        // An empty list means the default floor; the pit test passes its own ground.
        if (solids.empty()) solids.push_back(enemy_fixture::Solid(-40, -2, 40, 0));
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_MIMIC_CHEST, 0.0f, kNodeY, std::move(keys))}, solids);
        Frames(20);
        std::vector<MimicChest*> found = Objects<MimicChest>(OBJECTTYPE_MIMIC_CHEST);
        return found.empty() ? nullptr : found[0];
    }
    // A blow from the right (flag 0x2: pushed from its position).
    static HitInfo Blow(const MimicChest* fox, float damage, int32_t kind = 1) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = kind;
        hit.desc.flags = Enemy::kHitFlagPushFromPosition;
        // The origin lies 1 to the right of the fox, so with this flag the push goes left.
        hit.origin = fox->GetPosition() + qzVec3(1.0f, 0.0f, 0.0f);
        hit.playerIndex = 0;
        return hit;
    }
    // A second fox from the same point, as the spawn pass builds one met again; the stage removes it at once.
    MimicChest* Rebuild(qzSpawnPoint* point) {
        auto* fox = new MimicChest(m_env.get(), point, qzVec3(20.0f, 1.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), fox);
        // Marked dead at once so it does not stay in the level; callers must read it before they
        // run another frame.
        fox->m_flags |= kEntityFlag_Dead;
        return fox;
    }
    uint32_t Strike(MimicChest* fox, float damage) {
        HitInfo hit = Blow(fox, damage);
        return fox->m_combat.ReceiveHit(0, hit);
    }
};

TEST_F(MimicChestTest, AStrikeOpensTheClosedChestWithoutDamageAndTheOpeningIsBlocked) {
    MimicChest* fox = Place({{"MONEYDROP", "10"}});
    ASSERT_NE(fox, nullptr);
    ASSERT_EQ(fox->GetState(), MimicChest::kStateInChest);
    EXPECT_EQ(fox->GetHitResponse(Blow(fox, 1.0f, MimicChest::kNoResponseKind)), 0u) << "kind 28 gets no response";
    // A blow of 2 would leave 2 of its 4 health if the closed chest did not absorb it.
    Strike(fox, 2.0f);
    Frames(1);
    EXPECT_EQ(fox->GetState(), MimicChest::kStateOpening);
    EXPECT_FLOAT_EQ(fox->m_combat.m_health, 4.0f) << "the chest took the blow";
    EXPECT_EQ(fox->m_moneyValue, 10u) << "nothing spilled yet";
    // The answer is 0x42 while it opens and 0x41 once it is out.
    EXPECT_EQ(fox->GetHitResponse(Blow(fox, 1.0f)), 0x42u);
    EXPECT_FLOAT_EQ(fox->m_spawnPoint->m_objectValues[1], 1.0f) << "the point remembers the chest was opened";
    Frames(30);
    EXPECT_NEAR(fox->GetPosition().x, -2.0f, 0.2f) << "struck from the right, it slides 2 out to the left";
    ASSERT_TRUE(RunUntil([&] { return fox->GetState() != MimicChest::kStateOpening; }, 90));
    EXPECT_TRUE(fox->m_partsFlying);
    EXPECT_EQ(fox->GetHitResponse(Blow(fox, 1.0f)), 0x41u);
}

TEST_F(MimicChestTest, EachHitSpillsAQuarterOfItsMoneyDeathTheRestAndTheSpawnPointRemembers) {
    MimicChest* fox = Place({{"MONEYDROP", "10"}});
    qzSpawnPoint* point = fox->m_spawnPoint;
    // This blow only opens the chest and spills nothing. The wait below matters because the
    // opening blocks blows.
    Strike(fox, 1.0f);
    Frames(1);
    ASSERT_TRUE(RunUntil([&] { return fox->GetState() != MimicChest::kStateOpening; }, 90));
    fox->m_combat.m_health = 100.0f;  // five blows that do not kill
    std::vector<uint32_t> spilled;
    for (int i = 0; i < 5; ++i) {
        // GemMoney is a running total, so each spill is measured as a difference.
        const uint32_t before = GemMoney();
        Strike(fox, 1.0f);
        Frames(2);
        spilled.push_back(GemMoney() - before);
        EXPECT_EQ(fox->GetState(), MimicChest::kStateKnocked);
        if (i == 2) {
            // After spills of 2, 2 and 1, the first slot holds the 5 that are left.
            EXPECT_FLOAT_EQ(point->m_objectValues[0], 5.0f);
            // A fox the point builds again now carries what is left.
            const MimicChest* again = Rebuild(point);
            EXPECT_EQ(again->m_moneyValue, 5u);
            EXPECT_EQ(again->m_stateMachine.m_requestedState, Enemy::kStateNormal) << "out of its chest";
        }
    }
    // Each spill is a quarter of what remains, rounded down: 10 gives 2, 8 gives 2, 6 gives 1, 5
    // gives 1 and 4 gives 1, which leaves 3 for the death.
    EXPECT_EQ(spilled, (std::vector<uint32_t>{2, 2, 1, 1, 1}));
    const uint32_t before = GemMoney();
    Strike(fox, 200.0f);
    Frames(2);
    EXPECT_EQ(GemMoney() - before, 3u);
    // A negative value marks the fox as dead, and one rebuilt from it carries no money.
    EXPECT_LT(point->m_objectValues[0], 0.0f);
    EXPECT_EQ(Rebuild(point)->m_moneyValue, 0u) << "a fox built again after its death pays nothing";
}

TEST_F(MimicChestTest, LootKeysPickTheItemKind) {
    // The rows pair keys to show which wins: SONG beats both crown and MEAL, songScroll beats
    // MEAL, and MEAL beats crown. A sleeper carries no item, whatever LOOTDROP says.
    const struct {
        Keys keys;
        int32_t kind;
        int32_t song;
    } rows[] = {
        {{{"LOOTDROP", "chalice"}}, 43, 0},
        {{{"MEAL", ""}, {"LOOTDROP", "songScroll"}}, 29, 0},
        {{{"SONG", "7"}, {"LOOTDROP", "crown"}}, 29, 7},
        {{{"MEAL", ""}, {"LOOTDROP", "crown"}}, 30, 0},
        {{{"SONG", "3"}, {"MEAL", ""}}, 29, 3},
        {{{"LOOTDROP", "fireWand"}}, 33, 0},
        {{{"SLEEPING", "1"}, {"LOOTDROP", "chalice"}}, 0, 0},
    };
    for (const auto& row : rows) {
        MimicChest* fox = Place(row.keys);
        ASSERT_NE(fox, nullptr);
        EXPECT_EQ(fox->m_lootKind, row.kind) << row.keys.back().value;
        EXPECT_EQ(fox->m_songId, row.song);
    }
}

TEST_F(MimicChestTest, ASleeperWakesAfterItsDelayWhileAHeroIsInItsRanges) {
    // RANGE_X counts tiles of 1.6, so 5 reaches 8.0: a hero at 7 wakes it, one at 30 does not. 2.5
    // tiles reach 4.0; cut to 2 they would reach 3.2 and miss the hero at 3.6. The delay is half a
    // second, 30 frames, unless WAIT_TIME sets it.
    const struct {
        Keys keys;
        float heroX;
        int wakeFrame;  // -1: it sleeps on
    } rows[] = {
        {{{"SLEEPING", "1"}}, 30.0f, 30},
        {{{"SLEEPING", "1"}, {"WAIT_TIME", "1.0"}}, 30.0f, 60},
        {{{"SLEEPING", "1"}, {"RANGE_X", "5"}}, 30.0f, -1},
        {{{"SLEEPING", "1"}, {"RANGE_X", "5"}}, 7.0f, 30},
        {{{"SLEEPING", "1"}, {"RANGE_X", "2.5"}}, 3.6f, 30},  // a range of 4.0, not 3.2
    };
    for (const auto& row : rows) {
        // Place is not used here, because its 20 settling frames would pass before the hero is
        // there and the count could start.
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_MIMIC_CHEST, 0.0f, kNodeY, row.keys)}, {enemy_fixture::Solid(-40, -2, 40, 0)});
        AddPlayer(qzVec3(row.heroX, 1.45f, 0.0f));
        Frames(1);
        MimicChest* fox = Objects<MimicChest>(OBJECTTYPE_MIMIC_CHEST).at(0);
        ASSERT_EQ(fox->GetState(), MimicChest::kStateAsleep);
        EXPECT_FALSE(fox->m_chestParts[MimicChest::kFront]->m_visible);
        int woke = -1;
        // 90 frames outlast the longest delay of 60, so a count still at -1 means it slept on.
        for (int i = 1; i <= 90 && woke < 0; ++i) {
            Frames(1);
            if (fox->GetState() != MimicChest::kStateAsleep) woke = i;
        }
        if (row.wakeFrame < 0) EXPECT_EQ(woke, -1);
        else EXPECT_NEAR(woke, row.wakeFrame, 2) << row.keys.back().name;
    }
}

TEST_F(MimicChestTest, AHopOverAPitLandsOnTheFirstGroundAndAWallThereTurnsIt) {
    // Floor under the fox to 0.8, a pit, ground again from 4.7.
    const std::vector<fixture::LevelRectDesc> pit = {enemy_fixture::Solid(-10, -2, 0.8f, 0),
                                                     enemy_fixture::Solid(4.7f, -2, 30, 0)};
    MimicChest* fox = Place({}, pit);
    ASSERT_NE(fox, nullptr);
    ASSERT_EQ(fox->GetState(), MimicChest::kStateInChest);  // nothing of its own moves it meanwhile
    qzPhysicsCharacter* body = fox->m_pBody->AsCharacter();
    // AimJump works on the velocity the body already has, so this must be set first.
    body->SetVelocity(6.0f, 9.0f, 0.0f);  // a short hop that would drop it in the pit
    fox->AimJump();
    EXPECT_FALSE(fox->IsFacingLeft());
    // These frames let it leave the floor; otherwise the grounded test below would end the wait at
    // the start of the hop.
    Frames(3);
    // Falling below -3 also ends the wait, so a fox lost in the pit fails the height check instead
    // of using up all the frames.
    ASSERT_TRUE(RunUntil([&] { return body->IsGrounded() || fox->GetPosition().y < -3.0f; }, 180));
    EXPECT_GT(fox->GetPosition().y, -0.5f) << "it cleared the pit";
    EXPECT_NEAR(fox->GetPosition().x, 4.8f, 0.9f);

    // A thin wall standing just beyond that ground turns it round instead.
    std::vector<fixture::LevelRectDesc> walled = pit;
    // The wall stands 0.5 past the far edge, where the fox would come down.
    walled.push_back(enemy_fixture::Solid(5.2f, 0, 5.5f, 20));
    fox = Place({}, walled);
    // Place has loaded a new level with a new fox, so the body must be fetched again.
    body = fox->m_pBody->AsCharacter();
    body->SetVelocity(6.0f, 9.0f, 0.0f);
    fox->AimJump();
    EXPECT_TRUE(fox->IsFacingLeft());
    // Turning round mirrors the sideways speed from 6 to -6 and leaves the upward speed alone.
    EXPECT_FLOAT_EQ(body->m_velocity.x, -6.0f);
    EXPECT_FLOAT_EQ(body->m_velocity.y, 9.0f) << "not re-aimed";

    // Without the pit probe ("PIT_FALL" on a sleeper) the hop is left alone.
    fox = Place({{"SLEEPING", "1"}, {"PIT_FALL", "1"}}, pit);
    body = fox->m_pBody->AsCharacter();
    body->SetVelocity(6.0f, 9.0f, 0.0f);
    fox->AimJump();
    EXPECT_FLOAT_EQ(body->m_velocity.x, 6.0f);
}

}  // namespace mimic_chest_test
