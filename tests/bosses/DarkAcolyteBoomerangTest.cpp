/*
 * Drives thrown boomerangs and wall projectiles through a small level and checks the states and
 * velocities they pass through. A digging throw flies to the floor, runs to a wall, climbs and
 * returns to its owner, while an aimed throw sticks where it lands and sends out projectiles in
 * pairs. The tests spawn objects through the fixture's helpers, then step frames until a state, a
 * velocity or a live count changes. Both kinds of object are deleted when they end, so their last
 * moments are followed through traces and live counts, not through the old pointers.
 */
#include "bosses/DarkAcolyteBoomerang.h"

#include <gtest/gtest.h>

#include <vector>

#include "bosses/BossFixture.h"
#include "combat/DirtProjectile.h"
#include "fixture/qzDarkAcolyteBanks.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace dark_acolyte_boomerang_test {

using Boomerang = DarkAcolyteBoomerang;

// A room: floor top at y 0, ceiling bottom at y 12, walls inside faces at x -10 and x 10.
constexpr float kFloor = 0.0f, kCeiling = 12.0f, kLeftWall = -10.0f, kRightWall = 10.0f;

class DarkAcolyteBoomerangTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::DarkAcolyteBanks()) WriteBank(bank.first, bank.second);
        LoadRoom();
    }
    void LoadRoom(float rightWall = kRightWall) {
        // The walls span y -4 to 16 and so overlap the floor and ceiling slabs, which leaves no
        // gap at the corners.
        LoadLevel({}, {enemy_fixture::Solid(-40, -4, 40, kFloor), enemy_fixture::Solid(-40, kCeiling, 40, kCeiling + 4),
                       enemy_fixture::Solid(-40, -4, kLeftWall, kCeiling + 4),
                       enemy_fixture::Solid(rightWall, -4, 40, kCeiling + 4)});
    }
    Boomerang* Throw(const qzVec3& at, const qzVec3& direction, int32_t mode, qzEntity* owner = nullptr) {
        auto* boomerang = new Boomerang(m_env.get(), owner, at, direction, mode);
        qzEntity::AddChildFront(m_env->GetRootEntity(), boomerang);
        // Runs a first update without letting time pass. Callers wait at once for any state other
        // than kStateFly, so the boomerang has to be flying when this returns, or their waits
        // would end too early.
        boomerang->Update(0.0f);
        return boomerang;
    }
    WallProjectile* Crawler(const qzVec3& at, const qzVec3& velocity) {
        auto* projectile = new WallProjectile(m_env.get(), at, velocity);
        qzEntity::AddChild(m_env->GetRootEntity(), projectile);
        return projectile;
    }
    // A plain level object is enough as owner, since the boomerang is tested only for flying back
    // to it or for losing it.
    LevelObject* Owner(const qzVec3& at) {
        auto* owner = new LevelObject("Owner", m_env.get(), nullptr, at);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
        return owner;
    }
};

TEST_F(DarkAcolyteBoomerangTest, TheDiggingThrowEndsItsFlightOnlyOnTheFloorThenRunsToTheWallAndComesHome) {
    // Thrown high beside the right wall: it meets the wall first and flies on down to the floor.
    LevelObject* owner = Owner(qzVec3(0.0f, 4.0f, 0.0f));
    Boomerang* boomerang = Throw(qzVec3(8.0f, 10.0f, 0.0f), qzVec3(1.0f, -1.0f, 0.0f), Boomerang::kModeDig, owner);
    auto& trace = Trace(boomerang);
    ASSERT_TRUE(RunUntil([&] { return boomerang->GetState() != Boomerang::kStateFly; }, 60));
    EXPECT_EQ(boomerang->GetState(), Boomerang::kStateDig);
    // The wall's face is 2 units to the right, so the diagonal throw meets it near y 8. A height
    // below 2 therefore shows that the flight went on after that contact.
    EXPECT_LT(boomerang->GetPosition().y, kFloor + 2.0f) << "a wall never ends the digging throw's flight";
    // Polls the trace because it stays readable after the boomerang has vanished and been deleted.
    ASSERT_TRUE(RunUntil([&] { return trace.states.back() == Boomerang::kStateVanish; }, 600));
    EXPECT_EQ(trace.From(Boomerang::kStateDig), (std::vector<int32_t>{Boomerang::kStateDig, Boomerang::kStateClimb, Boomerang::kStateReturn,
                                                  Boomerang::kStateVanish}));
    EXPECT_EQ(Live<DirtProjectile>().size(), 5u) << "five clods in all";
    EXPECT_EQ(Plays(675), 1);
}

TEST_F(DarkAcolyteBoomerangTest, ADiggingBoomerangThatNeverMeetsAWallFadesAfterTenSeconds) {
    // Replaces the closed room: with no wall to meet, only the timer can end the run.
    LoadLevel({}, {enemy_fixture::Solid(-40, -4, 400, kFloor)});  // a floor running far beyond ten seconds' run
    Boomerang* boomerang = Throw(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(1.0f, -1.0f, 0.0f), Boomerang::kModeDig);
    auto& trace = Trace(boomerang);
    ASSERT_TRUE(RunUntil([&] { return boomerang->GetState() == Boomerang::kStateVanish; }, 11 * 60));
    EXPECT_EQ(trace.From(Boomerang::kStateDig), (std::vector<int32_t>{Boomerang::kStateDig, Boomerang::kStateVanish}));
    ASSERT_EQ(trace.times.size(), 3u);
    // The trace holds flying, digging and vanishing, so entries 1 and 2 bound the digging alone
    // and the flight's length does not count. The tolerance is two frames.
    EXPECT_NEAR(trace.times[2] - trace.times[1], Boomerang::kStuckTime, 2.0f / 60.0f);
    ASSERT_TRUE(RunUntil([&] { return Live<Boomerang>().empty(); }, 30));
}

TEST_F(DarkAcolyteBoomerangTest, TheAimedThrowPulsesOnAWallBeforeTheFloorAndSticksThere) {
    const struct {
        const char* what;
        qzVec3 at, direction;
        int32_t state;
    } rows[] = {
        {"straight down onto the floor", qzVec3(0.0f, 6.0f, 0.0f), qzVec3(0.0f, -1.0f, 0.0f), Boomerang::kStatePulseFloor},
        {"straight at the wall", qzVec3(0.0f, 6.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), Boomerang::kStatePulseWall},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LoadRoom();
        Boomerang* boomerang = Throw(row.at, row.direction, Boomerang::kModeAimed);
        ASSERT_TRUE(RunUntil([&] { return boomerang->GetState() != Boomerang::kStateFly; }, 60));
        EXPECT_EQ(boomerang->GetState(), row.state);
        // The resting position is sampled only after these frames, because a small correction on
        // contact would otherwise count as drift against the 0.01 tolerance below.
        Frames(5);  // the contact settles
        const qzVec3 stuck = boomerang->GetPosition();
        Frames(60);
        EXPECT_EQ(boomerang->GetState(), row.state);
        EXPECT_NEAR(boomerang->GetPosition().x, stuck.x, 0.01f);
        EXPECT_NEAR(boomerang->GetPosition().y, stuck.y, 0.01f);
    }
}

TEST_F(DarkAcolyteBoomerangTest, TheSidesTouchedInOneFrameDecideHowTheFlightEnds) {
    // Thrown down and to the right, in open air, with the contact sides of one physics step written in.
    const struct {
        int32_t mode;
        // A bit mask, so one row can report two sides at once. With floor and wall together the
        // aimed throw must choose the wall. The left side lies behind a throw to the right and
        // must not end it.
        uint8_t sides;
        int32_t state;
    } rows[] = {
        {Boomerang::kModeDig, kTouching_Right, Boomerang::kStateFly},
        {Boomerang::kModeDig, kTouching_Down, Boomerang::kStateDig},
        {Boomerang::kModeDig, kTouching_Up, Boomerang::kStateFly},
        {Boomerang::kModeAimed, kTouching_Down, Boomerang::kStatePulseFloor},
        {Boomerang::kModeAimed, kTouching_Right, Boomerang::kStatePulseWall},
        {Boomerang::kModeAimed, kTouching_Down | kTouching_Right,
         Boomerang::kStatePulseWall},
        {Boomerang::kModeAimed, kTouching_Left, Boomerang::kStateFly},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode << ", sides " << int(row.sides));
        LoadRoom();
        Boomerang* boomerang = Throw(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(0.7071f, -0.7071f, 0.0f), row.mode);
        // Nothing solid is near this spot, so the written flags are the only contact the flight
        // can see.
        boomerang->m_pBody->m_touchingFlags = row.sides;
        Frames(1);
        // A second frame leaves room for a state that is requested in one update and entered in
        // the next.
        Frames(1);
        EXPECT_EQ(boomerang->GetState(), row.state);
    }
}

TEST_F(DarkAcolyteBoomerangTest, APulseMakesAPairOnEverySecondProjectileFrameStartingWithTheFirst) {
    Boomerang* boomerang = Throw(qzVec3(0.0f, 6.0f, 0.0f), qzVec3(0.0f, -1.0f, 0.0f), Boomerang::kModeAimed);
    ASSERT_TRUE(RunUntil([&] { return boomerang->GetState() == Boomerang::kStatePulseFloor; }, 60));
    // "boomerangPulse" restarts on frame 3; frames 1, 3 and 5 of its six 0.1 s frames carry "projectile", so
    // such a frame comes every 0.2 s and a pair every 0.4 s.
    std::vector<int> pairFrames;
    size_t before = Live<WallProjectile>().size();
    for (int frame = 0; frame < 60; ++frame) {
        Frames(1);
        const size_t now = Live<WallProjectile>().size();
        // A projectile's end would change the count too and fail the check for two more, so the
        // test also relies on none ending within these 60 frames.
        if (now != before) {
            EXPECT_EQ(now, before + 2) << "frame " << frame;
            pairFrames.push_back(frame);
        }
        before = now;
    }
    // At 60 frames a second, 0.4 s is 24 frames. With a first pair on frame 6, say, the others
    // come on 30 and 54, and a fourth would fall on 78, after the loop.
    ASSERT_EQ(pairFrames.size(), 3u);
    EXPECT_LE(pairFrames[0], 12) << "the first projectile frame fires";
    EXPECT_NEAR(pairFrames[1] - pairFrames[0], 24, 1);
    EXPECT_NEAR(pairFrames[2] - pairFrames[1], 24, 1);
    EXPECT_EQ(Plays(Boomerang::kSoundPulseShot), 3);
    const auto projectiles = Live<WallProjectile>();  // the last pair is still on the floor, one going each way
    const size_t n = projectiles.size();
    // The newest pair is read from the end of the list. Older ones may have reached a wall, 10
    // units away or about 33 frames at speed 18, and have no sideways velocity left. The negative
    // product proves opposite directions.
    EXPECT_FLOAT_EQ(projectiles[n - 2]->m_velocity.x * projectiles[n - 1]->m_velocity.x, -18.0f * 18.0f);
}

TEST_F(DarkAcolyteBoomerangTest, AWallProjectileTurnsAlongTheFloorClimbsTheWallAndBlinksAtTheCeiling) {
    // Falling onto the floor with the camera's centre to the left: it runs left, climbs the left wall and
    // stops at the ceiling.
    WallProjectile* projectile = Crawler(qzVec3(-6.0f, 4.0f, 0.0f), qzVec3(0.0f, -18.0f, 0.0f));
    projectile->m_lifeTimer = 100.0f;  // long enough to cross the room
    // The camera has to be in place before the landing, since the turn along the floor is made
    // toward its centre.
    PlaceCamera(qzVec3(-20.0f, 6.0f, 0.0f));
    // The turns are recognised by the component that drops to zero: y on the floor, x at the wall,
    // then y again at the ceiling.
    ASSERT_TRUE(RunUntil([&] { return projectile->m_velocity.y == 0.0f; }, 60));
    EXPECT_FLOAT_EQ(projectile->m_velocity.x, -18.0f) << "along the floor toward the camera's centre";
    ASSERT_TRUE(RunUntil([&] { return projectile->m_velocity.x == 0.0f; }, 60));
    EXPECT_FLOAT_EQ(projectile->m_velocity.y, 18.0f) << "up the wall";
    ASSERT_TRUE(RunUntil([&] { return projectile->m_velocity.y == 0.0f; }, 60));
    EXPECT_EQ(projectile->m_velocity, qzVec3()) << "stopped at the ceiling";
    // The timer was set to 100 and the trip takes little more than a second, so zero here means
    // the ceiling itself ended the life.
    EXPECT_FLOAT_EQ(projectile->m_lifeTimer, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return Live<WallProjectile>().empty(); }, 10));  // deleted: never read it again
}

TEST_F(DarkAcolyteBoomerangTest, ABoomerangWhoseOwnerIsGoneFadesInsteadOfFlyingHome) {
    LevelObject* owner = Owner(qzVec3(0.0f, 4.0f, 0.0f));
    Boomerang* boomerang = Throw(qzVec3(8.0f, 6.0f, 0.0f), qzVec3(1.0f, -1.0f, 0.0f), Boomerang::kModeDig, owner);
    owner->Kill();
    // One frame lets the owner's removal take effect before the boomerang's link to it is read.
    Frames(1);
    EXPECT_EQ(boomerang->GetOwner(), nullptr);
    // Goes straight to the way home, skipping the dig and the climb, so the missing owner is the
    // only thing that can decide what follows.
    boomerang->RequestState(Boomerang::kStateReturn);
    auto& trace = Trace(boomerang);
    ASSERT_TRUE(RunUntil([&] { return Live<Boomerang>().empty(); }, 60));
    EXPECT_EQ(trace.From(Boomerang::kStateReturn), (std::vector<int32_t>{Boomerang::kStateReturn, Boomerang::kStateVanish}));
}

}  // namespace dark_acolyte_boomerang_test
