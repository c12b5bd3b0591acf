// The D4D flyby: the alchemist's boss steered by one table of clock to phase and target point; the crowned hero's
// stage does nothing.
#include "cinema/CinemaEventKestrin.h"

#include <gtest/gtest.h>

#include "bosses/TolvinOstrelBoss.h"
#include "cinema/VignetteFixture.h"

namespace cinema_event_kestrin_test {

// Runs the boss scene against its clock and compares phase, target point and requested boss state
// at chosen moments. Build places four named markers, or none, and At reads a marker's position
// back, so the expected targets follow the stage instead of being written out. The main test walks
// through a table whose rows must stay in order of time, because the clock only moves forward. The
// other two tests run the same 12 s without markers and in another campaign.
class CinemaEventKestrinTest : public VignetteFixture {
protected:
    CinemaEventKestrin* Build(int32_t campaign, bool withMarkers = true) {
        std::vector<Actor> cast;
        if (withMarkers) {
            cast = {{"", -8.0f, 0.0f, false, "first"},
                    {"", -2.0f, 0.0f, false, "second"},
                    {"", 2.0f, 0.0f, false, "third"},
                    {"", 8.0f, 0.0f, false, "kestrin"}};
        }
        BuildFlyby(GAMESTATE_CINEMA_ENDING_D4D, campaign, cast);
        return Vignette<CinemaEventKestrin>();
    }
    qzVec3 At(const char* name) const { return m_env->FindEntityByName(name)->GetPosition(); }
};

}  // namespace cinema_event_kestrin_test

using namespace cinema_event_kestrin_test;

TEST_F(CinemaEventKestrinTest, TheBossFollowsTheTableOfPhasesAndTargets) {
    CinemaEventKestrin* scene = Build(PLAYERTYPE_PLAGUE);
    ASSERT_NE(scene, nullptr);
    TolvinOstrelBoss* boss = scene->m_boss;
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(boss->m_bScripted);
    EXPECT_TRUE(boss->IsSpriteHidden());
    EXPECT_EQ(boss->RequestedState(), CinemaEventKestrin::kHiddenState);
    EXPECT_EQ(scene->m_requested, CinemaEventKestrin::kHiddenState);
    // The first phase change is bracketed: still phase 0 at 1.9 s, and the boss already placed
    // 0.15 s later.
    Run(1.9f);
    EXPECT_EQ(scene->m_phase, 0);
    EXPECT_EQ(scene->m_target.x, 0.0f);
    Run(0.15f);
    EXPECT_NEAR(boss->GetPosition().y, At("first").y + 27.2f, 0.2f) << "placed high above \"first\" (and falling since)";
    const qzVec3 kestrin = At("kestrin") - qzVec3(3.2f, 3.2f, 3.2f);
    // Stands for the stretches in which the scene has no target point.
    const qzVec3 none;
    // A phase can hold several targets. Phase 1 has four rows: a point near "first" until 2.6 s,
    // none until 2.85 s, a point near "third" until 2.93 s, then none again.
    const struct {
        float until;  // the clock of the row's last frame
        int32_t phase;
        qzVec3 target;
        int32_t state;
    } rows[] = {
        {2.6f, 1, At("first") + qzVec3(2.4f, 2.4f, 2.4f), 17},
        {2.85f, 1, none, 17},
        {2.93f, 1, At("third") + qzVec3(2.976f, 2.976f, 2.976f), 17},
        {3.9f, 1, none, 17},
        {4.8f, 2, kestrin, 17},
        {5.9f, 3, none, 17},
        {6.7f, 4, boss->GetPosition() - qzVec3(9.6f, 0.0f, 0.0f), 31},
        {9.7f, 5, kestrin, 31},
        {10.1f, 6, none, 31},
        {11.1f, 7, kestrin, 37},
    };
    // A row's loop stops before the frame that would pass its time, so the row is read in its own
    // last frame and not in the first frame of the next one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.until);
        // Read before the row's frames run and again after them, which places the boss's turn
        // inside phase 4.
        if (row.phase == 4) {
            EXPECT_TRUE(boss->IsFacingRight());
        }
        while (scene->m_time + kStep <= row.until) Frame();
        if (row.phase == 4) {
            EXPECT_TRUE(boss->IsFacingLeft());
        }
        EXPECT_EQ(scene->m_phase, row.phase);
        if (row.phase == 4) {
            // 9.6 behind the boss where it stood at the strike (it falls and steers toward it since).
            EXPECT_LT(scene->m_target.x, boss->GetPosition().x);
            // row.target was worked out when the table was built, near 2 s. The boss has fallen
            // since then, so its old height serves only as an upper bound.
            EXPECT_LT(scene->m_target.y, row.target.y);
        } else {
            EXPECT_NEAR(scene->m_target.x, row.target.x, 1e-4f);
            EXPECT_NEAR(scene->m_target.y, row.target.y, 1e-4f);
        }
        EXPECT_NEAR(scene->m_target.z, row.target.z, 1e-4f);
        EXPECT_EQ(scene->m_requested, row.state);
    }
    Run(1.0f);
    EXPECT_EQ(scene->m_phase, CinemaEventKestrin::kLastPhase);
    EXPECT_EQ(boss->GetVelocity().x, 0.0f);
}

TEST_F(CinemaEventKestrinTest, MissingMarkersSkipTheirTargets) {
    CinemaEventKestrin* scene = Build(PLAYERTYPE_PLAGUE, false);
    // With no marker to aim at, the clock must still carry the scene through its phases and state
    // requests to the end.
    Run(12.0f);
    EXPECT_EQ(scene->m_phase, CinemaEventKestrin::kLastPhase);
    EXPECT_EQ(scene->m_requested, CinemaEventKestrin::kShotState);
}

TEST_F(CinemaEventKestrinTest, TheCrownedHerosStageDoesNothing) {
    CinemaEventKestrin* scene = Build(PLAYERTYPE_KING);
    ASSERT_NE(scene, nullptr);
    Run(12.0f);
    EXPECT_EQ(scene->m_boss, nullptr);
    EXPECT_TRUE(Made<TolvinOstrelBoss>().empty());
    // The same 12 s bring the alchemist's scene to its last phase; here the phase never leaves 0.
    EXPECT_EQ(scene->m_phase, 0);
    EXPECT_NEAR(scene->m_time, 12.0f, 1e-3f) << "its clock still runs";
}
