/*
 * Checks when an encroacher drifts, charges, hides and appears. Place puts one in an otherwise
 * empty level and runs its first frame, with the player already there if one is wanted, because
 * the enemy picks its first state in that frame. The tests then move the player by hand and read
 * the state after the next frame. Sounds are counted to tell a newly started charge from one that
 * merely goes on.
 */
#include "enemies/Encroacher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace encroacher_test {

class EncroacherTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoEncroacherBank, fixture::DemoEncroacherBank());
    }
    // Placed at (x, y) (0.5 below its node) with a player at playerAt, if any, before its first frame: without
    // a player it charges at once.
    Encroacher* Place(float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {},
                      const qzVec3* playerAt = nullptr) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_ENCROACHER, x, y + 0.5f, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node});
        if (playerAt) AddPlayer(*playerAt);
        Frames(1);
        Encroacher* enemy = Objects<Encroacher>(OBJECTTYPE_ENCROACHER).at(0);
        // Set again after the first frame, so any movement made in it is undone and the distances
        // start from exactly (x, y).
        enemy->SetPosition(qzVec3(x, y, 0.0f));
        return enemy;
    }
};

TEST_F(EncroacherTest, APlayerStartsAChargeOnlyWhenCloserThan4Point2) {
    struct Row {
        float distance;
        bool charges;
    };
    // The limit itself does not count: 4.2 keeps drifting. A drift step of 0.05 toward the player
    // would already bring 4.2 to 4.15, so the distance has to be judged before that frame's
    // movement.
    const Row rows[] = {{4.2f, false}, {4.19f, true}, {6.0f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        // Far enough away that the first frame ends in the drift; the player is moved to the row's
        // distance afterwards.
        const qzVec3 far(30.0f, 0.0f, 0.0f);
        Encroacher* enemy = Place(0.0f, 0.0f, {}, &far);
        ASSERT_EQ(enemy->GetState(), Encroacher::kStateDrift);
        m_players[0]->SetPosition(qzVec3(row.distance, 0.0f, 0.0f));
        // The count is compared before and after the one frame, so charges from earlier rows
        // cannot matter.
        const int sounds = Plays(Encroacher::kSoundCharge);
        Frames(1);
        EXPECT_EQ(enemy->GetState() == Encroacher::kStateCharge, row.charges);
        EXPECT_EQ(Plays(Encroacher::kSoundCharge) - sounds, row.charges ? 1 : 0);
    }
}

TEST_F(EncroacherTest, DirectionComponentsOfHalfOrMoreCountAsAWholeStep) {
    const std::pair<float, float> rows[] = {{0.5f, 1.0f},  {-0.5f, -1.0f}, {0.49999f, 0.0f},
                                            {-0.4999f, 0.0f}, {0.0f, 0.0f}, {0.9f, 1.0f}};
    for (const auto& [in, out] : rows) EXPECT_EQ(Encroacher::QuantiseAxis(in), out) << in;
}

TEST_F(EncroacherTest, ItDriftsDiagonallyAtThreeOnEachAxisAndALongDiagonalFlattens) {
    const qzVec3 far(30.0f, 30.0f, 0.0f);
    // The way to (30, 30) has about 0.71 on each axis, which counts as a whole step on both. Each
    // axis then moves at the full 3, so a diagonal is quicker than a level drift.
    Encroacher* enemy = Place(0.0f, 0.0f, {}, &far);
    Frames(1);
    EXPECT_FLOAT_EQ(enemy->m_driftDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(enemy->m_driftDirection.y, 1.0f);
    qzVec3 before = enemy->GetPosition();
    Frames(1);
    EXPECT_NEAR(enemy->GetPosition().x - before.x, 3.0f / 60.0f, 1e-4f);
    EXPECT_NEAR(enemy->GetPosition().y - before.y, 3.0f / 60.0f, 1e-4f);
    // Starts at 3 for the frames already run: one in Place and two above. 0.8 s is 48 frames.
    int frames = 3;
    while (enemy->m_driftDirection.y != 0.0f && frames < 120) Frames(1), ++frames;
    EXPECT_NEAR(frames / 60.0f, 0.8f, 3.0f / 60.0f) << "flattened after 0.8 s";
    before = enemy->GetPosition();
    Frames(1);
    EXPECT_NEAR(enemy->GetPosition().y, before.y, 1e-5f);
    EXPECT_FALSE(enemy->IsFacingLeft());
}

TEST_F(EncroacherTest, WithoutAPlayerItChargesOnTheSpot) {
    Encroacher* enemy = Place(3.0f, 2.0f);
    const qzVec3 at = enemy->GetPosition();
    Frames(90);
    EXPECT_EQ(enemy->GetPosition().x, at.x);
    EXPECT_EQ(enemy->GetPosition().y, at.y);
    EXPECT_GE(Plays(Encroacher::kSoundCharge), 2) << "it keeps starting charges";
}

TEST_F(EncroacherTest, HornjumpHidesItUntilAPlayerCrossesTheLineThenItBlinksInHarmlessForASecond) {
    Encroacher* enemy = Place(0.0f, 0.0f, {{"HORNJUMP", ""}});
    EXPECT_EQ(enemy->GetState(), Encroacher::kStateHidden);
    // Harmless both ways: its attack shape is off, and with a defense mask of 0 it cannot be
    // struck either.
    auto harmless = [enemy] {
        return !enemy->m_combat.m_pAttackShape->m_bActive && enemy->m_combat.GetDefenseMask() == 0u;
    };
    EXPECT_TRUE(harmless());
    EXPECT_FALSE(enemy->m_pAnim->m_visible);
    // The view spans x -20..20: a player at or left of -7.2 arms it, one at or right of -4 then wakes it.
    enemy_fixture::FixturePlayer* player = AddPlayer(qzVec3(0.0f, 0.0f, 0.0f));
    // Standing at 0 is already right of the -4 line, yet without having been at -7.2 first it must
    // not wake the enemy.
    Frames(5);
    EXPECT_TRUE(harmless());
    EXPECT_EQ(enemy->GetState(), Encroacher::kStateHidden) << "not armed yet";
    player->SetPosition(qzVec3(-7.3f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_TRUE(enemy->m_armed);
    player->SetPosition(qzVec3(-4.1f, 0.0f, 0.0f));
    Frames(3);
    EXPECT_EQ(enemy->GetState(), Encroacher::kStateHidden);
    // Reaching -4 exactly is enough, where -4.1 was not. The arming outlasts the walk back from
    // -7.3, so the two lines need not be met at once.
    player->SetPosition(qzVec3(-4.0f, 0.0f, 0.0f));
    Frames(1);
    EXPECT_EQ(enemy->GetState(), Encroacher::kStateAppear);
    EXPECT_EQ(Plays(Encroacher::kSoundAppear), 1);
    int frames = 0;
    while (enemy->GetState() == Encroacher::kStateAppear && frames < 120) {
        EXPECT_TRUE(harmless()) << frames;
        Frames(1);
        ++frames;
    }
    // One second of blinking, during which each frame is checked to be harmless; the attack shape
    // or the defense mask comes back only with the drift.
    EXPECT_NEAR(frames, 60, 2);
    EXPECT_EQ(enemy->GetState(), Encroacher::kStateDrift);
    EXPECT_FALSE(harmless());
    EXPECT_TRUE(enemy->m_pAnim->m_visible);
}

}  // namespace encroacher_test
