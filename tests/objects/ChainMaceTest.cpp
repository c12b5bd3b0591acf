/*
 * Swings maces from level nodes, from an owner object and from a moving platform, and checks the
 * ball, the links, the reaction to strikes and the ways a mace ends. Build makes a stage from key
 * sets and runs one update, so its maces have already turned one step when a test sees them. Tests
 * with an owner build an empty stage and call the other constructor, which takes the owner and the
 * transform to follow. Such a mace points at its owner, so the order in which the two go away
 * matters. Angles are in radians, zero is straight up and positive turns clockwise.
 */
#include "objects/ChainMace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "combat/AnimEffect.h"
#include "enemies/AngleBouncer.h"
#include "enemies/OstrelMaceEnemy.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzLanternBanks.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace chain_mace_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;
constexpr float kPi = ChainMace::kPi;

// The smallest bank that gives the bird a body: one sequence with a 16 by 16 collision rectangle
// centred on its origin.
fixture::AnbRecipe BouncerBank() {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(16, 16, 0xFF2020A0u)};
    bank.sequences = {fixture::StillAnbSequence("idle", 2, {fixture::AnbProperty("world_collision", fixture::kAnbProperty_Rect,
                                                                                 {-8.0f, -8.0f, 16.0f, 16.0f, 0.0f})})};
    return bank;
}

class ChainMaceTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        // A fatal failure here also keeps the test body from running, so no test goes on without
        // its banks.
        ASSERT_TRUE(fixture::WriteLanternBanks(m_root));
        WriteBank(AngleBouncer::kBank, BouncerBank());
        m_folder->Write(fixture::kDemoPoofBank, fixture::WriteAnb(fixture::DemoPoofBank()));
    }
    // A mace per key set, 20 units apart from x = 0 at y = 0; built at once.
    std::vector<ChainMace*> Build(const std::vector<Keys>& maces, float scaleX = 1.0f) {
        fixture::LevelDesc level;
        for (size_t i = 0; i < maces.size(); ++i) {
            level.spawnNodes.push_back(Node(OBJECTTYPE_CHAINMACE_OBJECT, 200.0f * float(i), 0.0f, maces[i], 3));
            level.spawnNodes.back().scaleX = scaleX;
        }
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        return Objects<ChainMace>(OBJECTTYPE_CHAINMACE_OBJECT);
    }
    ChainMace* BuildOne(const Keys& keys, float scaleX = 1.0f) {
        std::vector<ChainMace*> built = Build({keys}, scaleX);
        // Null stands for a node that built no mace, which callers check before using the result.
        return built.empty() ? nullptr : built[0];
    }
    // Goes through the combat part as a real strike would, unlike the bird test below, which only
    // asks the mace for its response.
    static uint32_t Strike(ChainMace* mace, int32_t kind) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        return mace->GetCombat().ReceiveHit(0, hit);
    }
    static qzVec3 BallFromPivot(const ChainMace* mace) { return mace->m_ballWorld - mace->GetPosition(); }
};

TEST_F(ChainMaceTest, ADefaultMaceTurnsClockwiseFromStraightUpWithSevenLinks) {
    ChainMace* mace = BuildOne({});
    ASSERT_NE(mace, nullptr);
    EXPECT_FLOAT_EQ(mace->m_length, 6.4f);
    // The chain has one link per whole unit of length plus one at the pivot, so 6.4 gives 6 + 1 =
    // 7.
    EXPECT_EQ(mace->m_linkCount, 7u);
    EXPECT_FLOAT_EQ(mace->m_speed, 3.75f);
    EXPECT_FLOAT_EQ(mace->m_dir, 1.0f);
    EXPECT_EQ(mace->m_palette, ChainMace::kPalette);
    const float angle = mace->m_angle;
    EXPECT_NEAR(angle, 3.75f / 60.0f, 1e-4f) << "one step from straight up";
    Step(15);
    // Sixteen steps of 0.0625 make one radian. The ball is then at about (5.39, 3.46) from the
    // pivot, to the right of it and still above.
    EXPECT_NEAR(mace->m_angle, 3.75f * 16.0f / 60.0f, 1e-3f);
    const qzVec3 ball = BallFromPivot(mace);
    EXPECT_NEAR(ball.x, 6.4f * std::sin(mace->m_angle), 1e-3f) << "clockwise: to the right first";
    EXPECT_NEAR(ball.y, 6.4f * std::cos(mace->m_angle), 1e-3f);
    // Link 0 at the pivot, the last at the ball.
    EXPECT_NEAR(mace->GetLink(0)->m_position.x, mace->GetPosition().x, 1e-4f);
    EXPECT_NEAR(mace->GetLink(6)->m_position.x, mace->m_ballWorld.x, 1e-4f);
    // Links are spread evenly from pivot to ball, so number 3 of 0 to 6 lies halfway.
    EXPECT_NEAR(mace->GetLink(3)->m_position.y, mace->GetPosition().y + ball.y / 2.0f, 1e-4f);
}

TEST_F(ChainMaceTest, TheNodesKeysSetAngleSpeedLengthAndWay) {
    // Angles are given in degrees and change sign, so 90 becomes -pi / 2. Speeds are held within
    // -10 and 10, and lengths within 3.2 and 9.6. Mirroring the node flips the direction just as
    // "back" does, and the two together cancel out.
    const struct {
        Keys keys;
        float scaleX;
        float angle, speed, length, dir;
        uint32_t links;
    } rows[] = {
        {{{"swingAngle", "90"}}, 1.0f, -kPi / 2.0f, 3.75f, 6.4f, 1.0f, 7},
        {{{"swingAngle", "0"}}, 1.0f, 0.0f, 3.75f, 6.4f, 1.0f, 7},
        {{{"swingSpeed", "20"}}, 1.0f, 0.0f, 10.0f, 6.4f, 1.0f, 7},
        {{{"swingSpeed", "-20"}}, 1.0f, 0.0f, -10.0f, 6.4f, 1.0f, 7},
        {{{"swingSpeed", "2.5"}}, 1.0f, 0.0f, 2.5f, 6.4f, 1.0f, 7},
        {{{"length", "1"}}, 1.0f, 0.0f, 3.75f, 3.2f, 1.0f, 4},
        {{{"length", "9"}}, 1.0f, 0.0f, 3.75f, 9.6f, 1.0f, 10},
        {{{"length", "3"}}, 1.0f, 0.0f, 3.75f, 4.8f, 1.0f, 5},
        // No number keeps the default; a huge one is held at the nearer end.
        {{{"length", "nan"}}, 1.0f, 0.0f, 3.75f, 6.4f, 1.0f, 7},
        {{{"length", "1e20"}}, 1.0f, 0.0f, 3.75f, 9.6f, 1.0f, 10},
        {{{"length", "-1e20"}}, 1.0f, 0.0f, 3.75f, 3.2f, 1.0f, 4},
        {{{"swingSpeed", "nan"}}, 1.0f, 0.0f, 3.75f, 6.4f, 1.0f, 7},
        {{{"swingSpeed", "-1e20"}}, 1.0f, 0.0f, -10.0f, 6.4f, 1.0f, 7},
        {{{"swingDir", "back"}}, 1.0f, 0.0f, 3.75f, 6.4f, -1.0f, 7},
        {{{"swingDir", "forth"}}, 1.0f, 0.0f, 3.75f, 6.4f, 1.0f, 7},
        {{}, -1.0f, 0.0f, 3.75f, 6.4f, -1.0f, 7},
        {{{"swingDir", "back"}}, -1.0f, 0.0f, 3.75f, 6.4f, 1.0f, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys.empty() ? std::string("mirrored") : row.keys[0].name + " " + row.keys[0].value);
        ChainMace* mace = BuildOne(row.keys, row.scaleX);
        ASSERT_NE(mace, nullptr);
        // Build has already run one update, so its turn is taken off again. A speed of -20 is held
        // at -10 and has moved the angle by -10 / 60 = -0.167 from zero.
        EXPECT_NEAR(mace->m_angle - row.speed * row.dir / 60.0f, row.angle, 1e-4f) << "less the first step";
        EXPECT_FLOAT_EQ(mace->m_speed, row.speed);
        EXPECT_FLOAT_EQ(mace->m_length, row.length);
        EXPECT_FLOAT_EQ(mace->m_dir, row.dir);
        EXPECT_EQ(mace->m_linkCount, row.links);
    }
    ChainMace* left = BuildOne({{"swingAngle", "90"}});
    // The first step has moved the ball slightly off level, to about -6.39, which the tolerance of
    // 0.05 allows for.
    EXPECT_NEAR(BallFromPivot(left).x, -6.4f, 0.05f) << "at the pivot's left";
}

TEST_F(ChainMaceTest, AStrikeSendsTheBallBackUnlessItIsHarmless) {
    std::vector<ChainMace*> maces = Build({{}, {{"noHit", "1"}}});
    ASSERT_EQ(maces.size(), 2u);
    EXPECT_EQ(maces[1]->m_palette, ChainMace::kNoHitPalette);
    EXPECT_TRUE(maces[1]->m_noHit);
    // Kinds 1, 4 and 26 turn the ball around, though kind 4 answers with another value. The other
    // three are refused with 0 and change nothing.
    const struct {
        int32_t kind;
        uint32_t response;
        bool reverses;
    } rows[] = {{1, 6, true}, {4, 0x22, true}, {26, 6, true}, {6, 0, false}, {28, 0, false}, {36, 0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        // Read anew for each row, since every strike that counts leaves the direction reversed for
        // the next one.
        const float dir = maces[0]->m_dir;
        EXPECT_EQ(Strike(maces[0], row.kind), row.response);
        EXPECT_EQ(maces[0]->m_dir, row.reverses ? -dir : dir);
        const float harmless = maces[1]->m_dir;
        Strike(maces[1], row.kind);
        EXPECT_EQ(maces[1]->m_dir, harmless) << "noHit keeps its way";
        // Without the wait the next row's strike would come while the last hit still blocks new
        // ones.
        Step(61);  // past the hit's timeout
    }
    EXPECT_FLOAT_EQ(maces[0]->GetCombat().m_health, 1.0f) << "a struck mace takes no damage";
}

TEST_F(ChainMaceTest, AnOwnersLengthIsHeldToTheLinkSlotsAndOneLinkStaysAtThePivot) {
    BuildStage(fixture::LevelDesc{});
    m_env->m_culling = 0;
    // There are 20 link slots, so the length stops at 19, where the count is 19 + 1. A negative
    // length becomes 0, and the link at the pivot still remains.
    const struct {
        float length;
        float held;
        uint32_t links;
    } rows[] = {{25.0f, 19.0f, 20}, {19.5f, 19.0f, 20}, {19.0f, 19.0f, 20}, {0.5f, 0.5f, 1}, {-3.0f, 0.0f, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        // The owner is a local that is never added to the stage, and the mace points at it and at
        // its transform. The mace is therefore deleted at the end of each pass, before the owner
        // goes out of scope.
        LevelObject owner("Owner", m_env.get(), nullptr, qzVec3(4.0f, 2.0f, 0.0f));
        auto* mace =
            new ChainMace(m_env.get(), &owner, &owner.m_transform, qzVec3(), 1.0f, 0.0f, row.length, 3.0f, 0, 15);
        qzEntity::AddChild(m_env->GetRootEntity(), mace);
        EXPECT_FLOAT_EQ(mace->m_length, row.held);
        EXPECT_EQ(mace->m_linkCount, row.links);
        Step(3);
        // With a single link the share of the chain, index over count less one, would be 0 / 0.
        // This would show the result as a position that is not a number.
        for (uint32_t i = 0; i < mace->m_linkCount; ++i) EXPECT_TRUE(std::isfinite(mace->GetLink(i)->m_position.x));
        if (row.links == 1) {
            EXPECT_FLOAT_EQ(mace->GetLink(0)->m_position.x, 4.0f) << "at the pivot";
        }
        mace->DetachAndDelete();
    }
}

TEST_F(ChainMaceTest, AnOwnersMaceTurnsAboutItsPivotAndFollowsTheOwner) {
    BuildStage(fixture::LevelDesc{});
    m_env->m_culling = 0;
    LevelObject owner("Owner", m_env.get(), nullptr, qzVec3(4.0f, 2.0f, 0.0f));
    // Turning the owner left mirrors the pivot's x, so the mace stands at 4 - 1 = 3. Its height is
    // not mirrored and stays 2 + 0.5 = 2.5.
    owner.FaceLeft();
    auto* mace =
        new ChainMace(m_env.get(), &owner, &owner.m_transform, qzVec3(1.0f, 0.5f, 0.0f), 1.0f, 0.0f, 3.0f, 0.0f, 0, 15);
    qzEntity::AddChild(m_env->GetRootEntity(), mace);
    Step();
    EXPECT_NEAR(mace->GetPosition().x, 3.0f, 1e-4f) << "the pivot's x mirrored with the owner";
    EXPECT_NEAR(mace->GetPosition().y, 2.5f, 1e-4f);
    // The speed is 0, so the ball stays straight up and its height of 6 can be worked out by hand.
    EXPECT_NEAR(mace->m_ballWorld.y, 2.0f + 0.5f + 3.0f + 0.5f, 1e-4f) << "the pivot's height counted once more";
    owner.SetPosition(qzVec3(10.0f, 2.0f, 0.0f));
    Step();
    // One update after the owner moves to x = 10 the pivot has followed to 10 - 1 = 9.
    EXPECT_NEAR(mace->GetPosition().x, 9.0f, 1e-4f);
    mace->Release();
    Step();
    EXPECT_FALSE(IsListed(mace)) << "gone in a poof";
}

TEST_F(ChainMaceTest, AnOwnerGoneWithoutReleasingItLeavesTheMaceTurningWhereItStands) {
    BuildStage(fixture::LevelDesc{});
    m_env->m_culling = 0;
    auto* owner = new LevelObject("Owner", m_env.get(), nullptr, qzVec3(4.0f, 2.0f, 0.0f));
    // This owner is part of the stage, so killing it takes it off the list during the next update
    // while the mace lives on.
    qzEntity::AddChild(m_env->GetRootEntity(), owner);
    auto* mace =
        new ChainMace(m_env.get(), owner, &owner->m_transform, qzVec3(1.0f, 0.5f, 0.0f), 1.0f, 0.0f, 3.0f, 3.0f, 0, 15);
    qzEntity::AddChild(m_env->GetRootEntity(), mace);
    Step();
    const qzVec3 pivot = mace->GetPosition();
    owner->Kill();
    Step();
    ASSERT_FALSE(IsListed(owner));
    const float angle = mace->m_angle;
    Step(2);
    // The mace now follows its own transform. It would otherwise go on reading the transform of an
    // owner that is gone.
    EXPECT_EQ(mace->GetAttach(), &mace->m_transform);
    EXPECT_EQ(mace->GetPosition(), pivot);
    EXPECT_GT(mace->m_angle, angle) << "still turning";
}

TEST_F(ChainMaceTest, ReleasedWithoutABirdItLeavesOnePoof) {
    BuildStage(fixture::LevelDesc{});
    m_env->m_culling = 0;
    LevelObject owner("Owner", m_env.get(), nullptr, qzVec3(0.0f, 0.0f, 0.0f));
    auto* mace = new ChainMace(m_env.get(), &owner, &owner.m_transform, qzVec3(), 1.0f, 0.0f, 3.0f, 3.0f, 0, 15);
    qzEntity::AddChild(m_env->GetRootEntity(), mace);
    Step();
    // Counts the effects among the root's children by their type, which works here because nothing
    // else on this stage makes one.
    auto poofs = [&] {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { n += dynamic_cast<AnimEffect*>(e) ? 1 : 0; });
        return n;
    };
    mace->Release();
    // A second release has to do nothing, or there would be two poofs.
    mace->Release();
    EXPECT_EQ(poofs(), 1);
    EXPECT_TRUE(mace->IsDead());
}

TEST_F(ChainMaceTest, TheBirdHerdersMaceCarriesItsBirdAndFallsApartWhenItIsLost) {
    BuildStage(fixture::LevelDesc{});
    m_env->m_culling = 0;
    fixture::LevelDesc level;
    auto* owner = new OstrelMaceEnemy(m_env.get(), nullptr, qzVec3(0.0f, 10.0f, 0.0f), LevelObject::kUnitScale);
    owner->m_objectType = OBJECTTYPE_BIRDER_HERDER;
    qzEntity::AddChild(m_env->GetRootEntity(), owner);
    // The 1 before the last argument asks for a bird on the chain, where the maces without one
    // pass 0.
    auto* mace = new ChainMace(m_env.get(), owner, &owner->m_transform, qzVec3(), 1.0f, 0.0f, 4.0f, 2.0f, 1, 15);
    qzEntity::AddChild(m_env->GetRootEntity(), mace);
    AngleBouncer* bird = mace->GetBird();
    ASSERT_NE(bird, nullptr);
    EXPECT_EQ(bird->m_pMace, mace);
    Step(2);
    EXPECT_EQ(bird->GetState(), AngleBouncer::kStateCarried);
    HitInfo hit;
    hit.desc.attackKind = 1;
    EXPECT_EQ(mace->GetHitResponse(hit), 0u) << "the bird is the ball";

    // The generator is shared by the whole game, so it is seeded right before the updates in which
    // the links draw their speeds. An extra draw in between would change the numbers below.
    g_random.Seed(1);
    // The mace learns of its loss from this pointer alone, which it looks at during its next
    // update.
    bird->m_pMace = nullptr;  // the bird let go
    Step();
    EXPECT_EQ(mace->GetBird(), nullptr);
    EXPECT_EQ(owner->m_objectType, uint32_t(OBJECTTYPE_HORSE_HOPPER));
    EXPECT_EQ(owner->m_stateMachine.m_requestedState, ChainMace::kOwnerStateBirdLost);
    // The owner changes in the update that notices the loss. The mace's own change of state shows
    // one update later.
    Step();
    ASSERT_EQ(mace->GetState(), ChainMace::kState_Collapsing);
    // Seeded: the first two draws give link 0 its x and y speeds in [-5, 5).
    const float vx = -5.0f + 10.0f * (575746804.0f / 2147483647.0f);
    // The first draw is about 0.268, so the x speed is -5 + 2.68 = -2.32. Nothing slows it down
    // sideways.
    EXPECT_NEAR(mace->m_linkVelocity[0].x, vx, 1e-3f);
    // The second draw is about 0.242 and gives -2.58. One update of falling at 32 has already been
    // added, which takes off 0.533 and leaves about -3.11.
    EXPECT_NEAR(mace->m_linkVelocity[0].y, -5.0f + 10.0f * (519702369.0f / 2147483647.0f) - 32.0f / 60.0f, 1e-3f);
    // Six seconds are 360 updates. The loop stops just short of that, and the ten updates that
    // follow go past it.
    for (int i = 0; i < 355 && IsListed(mace); ++i) Step();
    EXPECT_TRUE(IsListed(mace)) << "six seconds of falling links";
    Step(10);
    EXPECT_FALSE(IsListed(mace));
}

TEST_F(ChainMaceTest, ReleasedWithItsBirdTheBirdFliesFree) {
    BuildStage(fixture::LevelDesc{});
    m_env->m_culling = 0;
    auto* owner = new OstrelMaceEnemy(m_env.get(), nullptr, qzVec3(0.0f, 10.0f, 0.0f), LevelObject::kUnitScale);
    qzEntity::AddChild(m_env->GetRootEntity(), owner);
    auto* mace = new ChainMace(m_env.get(), owner, &owner->m_transform, qzVec3(), 1.0f, 0.0f, 4.0f, 2.0f, 1, 15);
    qzEntity::AddChild(m_env->GetRootEntity(), mace);
    Step();
    AngleBouncer* bird = mace->GetBird();
    ASSERT_NE(bird, nullptr);
    mace->Release();
    // The release hands the bird to the root entity at once and cuts its pointer back, so the bird
    // does not depend on the collapsing mace.
    EXPECT_EQ(bird->GetParent(), m_env->GetRootEntity());
    EXPECT_EQ(bird->m_pMace, nullptr);
    // After its release the mace must not touch its owner again, as the collapse runs on without
    // one.
    owner->DetachAndDelete();  // the owner may go first
    Step(2);
    EXPECT_EQ(mace->GetState(), ChainMace::kState_Collapsing);
    EXPECT_EQ(bird->GetState(), AngleBouncer::kStateFly);
    EXPECT_TRUE(IsListed(bird));
}

TEST_F(ChainMaceTest, AMaceOnAPlatformCirclesThePlatformAsItMoves) {
    fixture::LevelDesc level;
    level.spawnNodes = {Node(OBJECTTYPE_CHAINMACE_OBJECT, 0.0f, 0.0f, {{"PLATFORM", "deck"}}, 3),
                        Node(OBJECTTYPE_MARKER, 50.0f, 0.0f, {}, 13)};
    // The mace's PLATFORM key holds a node name, and the deck object is tied to that node by its
    // spawn point. This is how the mace finds the object to circle.
    level.spawnNodes[1].name = "deck";
    BuildStage(level);
    m_env->m_culling = 0;
    auto* deck = new LevelObject("Deck", m_env.get(), Points()[1], qzVec3(5.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), deck);
    Step();
    ChainMace* mace = Objects<ChainMace>(OBJECTTYPE_CHAINMACE_OBJECT)[0];
    for (int i = 0; i < 120; ++i) {
        deck->SetPosition(deck->GetPosition() + qzVec3(0.1f, 0.05f, 0.0f));
        Step();
        const qzVec3 ball = mace->m_ballWorld - deck->GetPosition();
        // The deck moves about 0.11 units each update. If the ball used the deck's place from the
        // update before, the distance would be off by far more than the 0.001 allowed.
        ASSERT_NEAR(std::sqrt(ball.x * ball.x + ball.y * ball.y), 6.4f, 1e-3f) << "frame " << i;
        ASSERT_NEAR(mace->GetPosition().x, deck->GetPosition().x, 1e-4f);
    }
    EXPECT_EQ(mace->GetAttach(), &deck->m_transform);
}

using ChainMaceDeathTest = ChainMaceTest;

// The suite has a name of its own ending in DeathTest, which googletest runs ahead of the other
// suites.
TEST_F(ChainMaceDeathTest, APlatformNoEntityCarriesIsFatalAfterASecondNamingTheNode) {
    fixture::LevelDesc level;
    level.spawnNodes = {Node(OBJECTTYPE_CHAINMACE_OBJECT, 0.0f, 0.0f, {{"PLATFORM", "nowhere"}}, 3)};
    level.spawnNodes[0].name = "lonely_mace";
    BuildStage(level);
    m_env->m_culling = 0;
    // After 59 updates the mace is still waiting for its platform. The three updates below take it
    // past the full second.
    Step(59);
    ASSERT_EQ(Objects<ChainMace>(OBJECTTYPE_CHAINMACE_OBJECT).size(), 1u) << "a second's grace";
    // Sixteen bytes hold the eight hex digits and the ending null. The message names the node by
    // its hash, so the same hash is put into the pattern.
    char node[16];
    snprintf(node, sizeof node, "%08x", qzHashString("lonely_mace"));
    // The updates run in a child process, and the pattern is matched against what that process
    // writes to its error output.
    EXPECT_DEATH(Step(3), std::string("GetStateTime.*Moving platform not found.*") + node + ".*nowhere");
}

}  // namespace chain_mace_test
