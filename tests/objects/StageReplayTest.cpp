// A kit stage of platforms and a storm, run twice from one seed: every frame alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/MovingPlatform.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"

namespace stage_replay_test {

// Gives each named sequence one 0.1 s frame that carries a world_collision rectangle beside the 16
// by 16 picture.
fixture::AnbRecipe Bank(const std::vector<std::string>& sequences) {
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(16, 16, 0xff808080u)};
    const fixture::AnbProperty body{"world_collision", fixture::kAnbProperty_Rect, {0, 0, 8, 4, 0}};
    for (const std::string& name : sequences) recipe.sequences.push_back({name, {{0, 0.1f, {body}}}, {}});
    return recipe;
}

class StageReplayTest : public StageObjectFixture {
protected:
    // One step's record: positions holds three floats for each child of the root (type, x, y) in
    // list order. The comparison is exact, so a changed order, a missing entity or the smallest
    // drift makes two frames differ.
    struct Frame {
        std::vector<float> positions;
        std::vector<qzSoundRecorder::Play> sounds;
        bool operator==(const Frame& other) const { return positions == other.positions && sounds == other.sounds; }
    };

    std::vector<Frame> Run(int frames) {
        // SetUp seeds only once, and the first run draws from the generator; without this the
        // second run would start from another state.
        g_random.Seed(kSeed);
        fixture::LevelDesc level;
        // Nodes are in pixels with y down, ten to a unit: (100, -50) is (10, 5), the first point
        // of "loop".
        fixture::LevelNodeDesc platform = Node(OBJECTTYPE_MOVING_PLATFORM, 100, -50, {{"PATH", "loop"}, {"TIME", "1.5"}});
        platform.scaleX = 32.0f;
        platform.scaleY = 8.0f;
        fixture::LevelNodeDesc lift = Node(OBJECTTYPE_MOVING_PLATFORM, 300, -50,
                                           {{"PATH", "lift"}, {"TYPE", "REVERSE"}, {"WAITTIME", "0.5"}, {"TIME", "3"},
                                            {"DECELTIME", "0.5"}, {"SHAKESTART", "0.2"}});
        fixture::LevelNodeDesc storm = Node(OBJECTTYPE_LIGHTNING_AREA, 200, -50, {}, 3);
        storm.scaleX = storm.scaleY = 400.0f;
        level.spawnNodes = {platform, lift, storm};
        level.paths = {fixture::StraightSpline("loop", {{10, 5, 0}, {16, 5, 0}, {16, 9, 0}}, 1.0f),
                       fixture::StraightSpline("lift", {{30, 2, 0}, {30, 12, 0}}, 1.0f)};
        BuildStage(level, qzVec3(20.0f, 5.0f, 0.0f));
        // Set after BuildStage, which makes a new environment for every run.
        m_env->m_culling = 0;
        // Drops the sounds of the build, so frame 0 holds those of its own step.
        m_sounds->Clear();
        std::vector<Frame> run;
        for (int i = 0; i < frames; ++i) {
            Step();
            Frame frame;
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                const qzVec3 at = child->GetPosition();
                frame.positions.insert(frame.positions.end(), {float(child->m_objectType), at.x, at.y});
            });
            frame.sounds = m_sounds->Plays();
            m_sounds->Clear();
            run.push_back(frame);
        }
        return run;
    }
};

TEST_F(StageReplayTest, OneStageRunTwiceFromOneSeedGivesTheSamePositionsAndSoundsEachFrame) {
    WriteBank(MovingPlatform::kBank, Bank({"Default"}));
    const std::vector<Frame> first = Run(480);
    const std::vector<Frame> second = Run(480);
    ASSERT_EQ(first.size(), second.size());
    int sounds = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_TRUE(first[i] == second[i]) << "the runs part at frame " << i;
        sounds += int(first[i].sounds.size());
    }
    // Two silent runs would compare equal too, so the test also asks that something happened.
    EXPECT_GT(sounds, 3) << "thunder and arrival shakes were heard";
    // With three floats an entity, more than 6 means at least three entities in the last frame.
    EXPECT_GT(first.back().positions.size(), 6u);
}

}  // namespace stage_replay_test
