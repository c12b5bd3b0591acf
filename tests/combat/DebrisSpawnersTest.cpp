/*
 * Calls the Debris spawn functions and inspects the pieces they leave under the environment:
 * types, counts, positions, speeds and lifetimes. Pieces() is read in the order of creation, so an
 * index tells which step of a spawner made a piece. Exact random values are worked out from the
 * first two generator outputs after Seed(1), so a spawner that draws in a different order fails.
 * Pieces are cleared between spawns whose results are counted, and the generator is seeded again
 * where exact draws matter. The last test drives a table of spawners until their pieces are gone.
 */
#include "combat/Debris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "combat/DebrisMotion.h"
#include "combat/EffectsFixture.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"

namespace {
// Dividing a raw generator output by this gives a fraction from 0 to 1. The value is 2^31 - 1,
// which a float rounds to 2^31, and the two outputs below are rounded as well, so exact drawn
// values are compared with EXPECT_FLOAT_EQ rather than EXPECT_EQ.
constexpr float kRandMax = 2147483647.0f;
// The first outputs after Seed(1).
constexpr float kFirst = 575746804.0f;
// As fractions of kRandMax the first two outputs are about 0.268 and 0.242, which is what the
// worked values in these tests rest on.
constexpr float kSecond = 519702369.0f;

class DebrisSpawnersTest : public EffectsFixture {
protected:
    // Keeps the order of the given pieces, so a whole fan or burst can be compared with one list
    // in a single check.
    static std::vector<float> VelocitiesX(const std::vector<Debris*>& pieces) {
        std::vector<float> out;
        for (Debris* piece : pieces) out.push_back(piece->m_velocity.x);
        return out;
    }
    // Needed between two spawns in one test, or the older pieces would be counted and would shift
    // the indexes. Pointers taken from Pieces() before this call must not be used after it.
    void ClearPieces() {
        for (Debris* piece : Pieces()) piece->DetachAndDelete();
    }
};
}  // namespace

// With direction 0 the speeds start at -3 * 4 / 2 = -6 and rise by 3, so an even count is not
// symmetric: the last piece gets 3, not 6. With a direction of 1 or -1 they start at 8 and grow by
// 3 to that side.
TEST_F(DebrisSpawnersTest, FanSpreadsHorizontalSpeedsEvenly) {
    struct Row {
        float direction;
        std::vector<float> vx;
    };
    const Row rows[] = {
        {0.0f, {-6.0f, -3.0f, 0.0f, 3.0f}},
        {-1.0f, {-8.0f, -11.0f, -14.0f, -17.0f}},
        {1.0f, {8.0f, 11.0f, 14.0f, 17.0f}},
    };
    for (const Row& row : rows) {
        Debris::SpawnFan(m_env.get(), qzVec3(), 4, row.direction, 10.0f, 14.0f);
        const std::vector<Debris*> pieces = Pieces();
        // Exact comparison works because these speeds are small whole numbers, which a float holds
        // without rounding.
        EXPECT_EQ(VelocitiesX(pieces), row.vx) << row.direction;
        for (Debris* piece : pieces) {
            EXPECT_EQ(piece->m_type, 0);
            // The arguments 10 and 14 are not the bounds themselves: the vertical speeds come out
            // between 20 and 24.
            EXPECT_GE(piece->m_velocity.y, 20.0f);
            EXPECT_LE(piece->m_velocity.y, 24.0f);
        }
        ClearPieces();
    }
    // A count of zero is accepted and makes no piece.
    Debris::SpawnFan(m_env.get(), qzVec3(), 0, 0.0f, 10.0f, 14.0f);
    EXPECT_TRUE(Pieces().empty());
}

// Only the horizontal speed is drawn. With the first output it is 8 + 2 * 0.268, about 8.54, while
// the other two components are fixed and can be compared exactly.
TEST_F(DebrisSpawnersTest, ChestLockDrawsItsSpeedFromTheSeededGenerator) {
    Debris::SpawnChestLock(m_env.get(), qzVec3(1.0f, 2.0f, 0.0f), 1.0f, 9);
    ASSERT_EQ(Pieces().size(), 1u);
    const Debris* lock = Pieces()[0];
    EXPECT_EQ(lock->m_type, 9);
    EXPECT_FLOAT_EQ(lock->m_velocity.x, 8.0f + 2.0f * kFirst / kRandMax);
    EXPECT_EQ(lock->m_velocity.y, 20.0f);
    EXPECT_EQ(lock->m_velocity.z, -2.0f);
}

// Swapping two draws in a spawner keeps its values in range but changes what a given seed
// produces, so the order itself is checked here for two spawners.
TEST_F(DebrisSpawnersTest, RandomValuesAreDrawnInTheListedOrder) {
    Debris::SpawnSweat(m_env.get(), 1.0f, 2.0f, 3.0f, -1.0f);
    ASSERT_EQ(Pieces().size(), 1u);
    const Debris* drop = Pieces()[0];
    // The first fraction maps onto -0.6 to 0.6: -0.6 + 1.2 * 0.268 is about -0.28, so x is about
    // 0.72. The second gives y as 2 + 0.2 * 0.242, about 2.05.
    EXPECT_FLOAT_EQ(drop->GetPosition().x, 1.0f + (-0.6f + 1.2f * kFirst / kRandMax)) << "offset x first";
    EXPECT_FLOAT_EQ(drop->GetPosition().y, 2.0f + 0.2f * kSecond / kRandMax) << "then offset y";
    ClearPieces();

    // The sweat drop has used up draws, so seeding again makes kFirst and kSecond the next two
    // outputs for the puff.
    g_random.Seed(1);
    Debris::SpawnSmokePuff(m_env.get(), qzVec3());
    const Debris* puff = Pieces()[0];
    // -1 + 2 * 0.268 is about -0.46, a puff to the left of the given point.
    const float ox = -1.0f + 2.0f * kFirst / kRandMax;
    // The minus sign in the expected speed and the mirrored scale below hold only for a negative
    // offset, so the test stops here if the constants ever give a positive one.
    ASSERT_LT(ox, 0.0f);
    EXPECT_FLOAT_EQ(puff->GetPosition().x, ox);
    EXPECT_FLOAT_EQ(puff->m_velocity.x, -3.0f * kSecond / kRandMax) << "the speed takes the sign of the offset";
    EXPECT_EQ(puff->m_transform.m_scale.x, -1.0f);
}

// The table has rows 0 to 88, so -1 and 89 are the nearest values outside it on either side. These
// spawners refuse such a type, whereas a Debris piece made directly holds it to the nearest row,
// as DebrisTest checks.
TEST_F(DebrisSpawnersTest, SpawnersGivenATypeOutsideTheTableSpawnNothing) {
    for (int32_t type : {-1, 89, 1000}) {
        Debris::SpawnGivenPiece(m_env.get(), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), type);
        Debris::SpawnTypeBurst(m_env.get(), qzVec3(), type, nullptr, 3.0f, 0.0f, 1.0f);
        Debris::SpawnPalettedPiece(m_env.get(), qzVec3(), type, 1.0f);
    }
    EXPECT_TRUE(Pieces().empty());
    // The last valid row still spawns, which shows that the empty result above comes from the type
    // and not from the other arguments.
    Debris::SpawnGivenPiece(m_env.get(), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), 88);
    EXPECT_EQ(Pieces().size(), 1u);
}

// Two layouts are covered. A distance of 5 gives ten links scattered around the first point, and a
// distance of about 20.2 gives 25 links laid out from the second point.
TEST_F(DebrisSpawnersTest, BossChainIsShortUpToTenLinksAndLaidAlongLongerDistances) {
    const qzVec3 a(0.0f, 0.0f, 0.0f);
    Debris::SpawnBossChain(m_env.get(), a, qzVec3(5.0f, 0.0f, 0.0f));
    std::vector<Debris*> links = Pieces();
    ASSERT_EQ(links.size(), 10u);
    for (Debris* link : links) {
        EXPECT_EQ(link->m_type, 18);
        // The links stay within 2.6 of the start on both axes, although the end is 5 away: the
        // short chain is a cluster, not a line.
        EXPECT_LE(std::fabs(link->GetPosition().x - a.x), 2.6f);
        EXPECT_LE(std::fabs(link->GetPosition().y - a.y), 2.6f);
        EXPECT_FLOAT_EQ(link->m_lifetime, 2.25f);
        EXPECT_FLOAT_EQ(link->m_gravity, -10.0f);
    }
    ClearPieces();

    const qzVec3 b(3.0f, 20.0f, 0.0f);
    Debris::SpawnBossChain(m_env.get(), a, b);
    links = Pieces();
    ASSERT_EQ(links.size(), 25u);
    for (size_t i = 0; i < links.size(); ++i) {
        // All links share one x, 0.2 to the right of the end point, so the chain hangs straight
        // down from b and does not slant towards a.
        EXPECT_FLOAT_EQ(links[i]->GetPosition().x, b.x + 0.2f);
        // Links go down from b in steps of 20 / 25 = 0.8, so link 5 is near 20 - 4 = 16. The
        // tolerance leaves room for an offset of 0.1 per link plus rounding.
        EXPECT_NEAR(links[i]->GetPosition().y, b.y - 20.0f * float(i) / 25.0f, 0.1001f);
    }
    ClearPieces();

    // At 0.8 per link, a distance of 400 would ask for 500 links. Wrapped to a byte that would be
    // 500 - 256 = 244, so 255 tells a held count from a wrapped one.
    Debris::SpawnBossChain(m_env.get(), a, qzVec3(0.0f, 400.0f, 0.0f));
    EXPECT_EQ(Pieces().size(), 255u) << "a distance past a byte is held, not wrapped";
}

TEST_F(DebrisSpawnersTest, BossChainUsesTheVersusLinkInABattle) {
    // The spawner picks the link type from the environment's game mode, so the environment is
    // replaced before the call. The same call gives type 18 in the fixture's own environment.
    m_env = std::make_unique<tqEnv>(kGameStateMode_Battle);
    Debris::SpawnBossChain(m_env.get(), qzVec3(), qzVec3(5.0f, 0.0f, 0.0f));
    ASSERT_FALSE(Pieces().empty());
    EXPECT_EQ(Pieces()[0]->m_type, 19);
}

// The counts fit one link per 0.8 of height: 8 gives 10, and 0.5 is too short for even one. An end
// below the start gives none, and 300, which would need 375, is held at 255.
TEST_F(DebrisSpawnersTest, MineChainNeedsTheEndAboveAndHoldsLongChains) {
    struct Row {
        float endY;
        size_t links;
    };
    for (const Row& row : {Row{-4.0f, 0}, Row{0.5f, 0}, Row{8.0f, 10}, Row{300.0f, 255}}) {
        Debris::SpawnMineChain(m_env.get(), qzVec3(), qzVec3(0.0f, row.endY, 0.0f));
        EXPECT_EQ(Pieces().size(), row.links) << row.endY;
        ClearPieces();
    }
}

// Shards 0 and 1 go right and 2 and 3 go left, the slower rise first in each pair. The types cross
// over: 21 goes low right and high left, 22 high right and low left.
TEST_F(DebrisSpawnersTest, ShardCrossSendsItsTypesToTheFourDiagonals) {
    Debris::SpawnShardCross(m_env.get(), 0.0f, 0.0f, 0.0f);
    const std::vector<Debris*> shards = Pieces();
    ASSERT_EQ(shards.size(), 4u);
    struct Expect {
        int32_t type;
        float vx, vy;
        bool left;
    };
    const Expect expected[] = {{21, 10.0f, 16.0f, false}, {22, 10.0f, 32.0f, false}, {22, -10.0f, 16.0f, true},
                               {21, -10.0f, 32.0f, true}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shards[i]->m_type, expected[i].type) << i;
        EXPECT_EQ(shards[i]->m_velocity.x, expected[i].vx) << i;
        EXPECT_EQ(shards[i]->m_velocity.y, expected[i].vy) << i;
        // Facing is checked only for the left-going shards; for the others the test makes no
        // demand.
        if (expected[i].left) {
            EXPECT_TRUE(shards[i]->IsFacingLeft()) << i;
        }
        // Each shard also starts on the side it flies to, so its offset and its speed must agree
        // in sign.
        EXPECT_EQ(shards[i]->GetPosition().x < 0.0f, expected[i].left) << i;
    }
}

TEST_F(DebrisSpawnersTest, DefeatPoofAndMagmaSplashDirections) {
    Debris::SpawnDefeatPoof(m_env.get(), qzVec3());
    for (Debris* poof : Pieces()) {
        EXPECT_EQ(std::fabs(poof->m_velocity.x), 5.0f);
        EXPECT_EQ(std::fabs(poof->m_velocity.y), 5.0f);
    }
    // The absolute values above would accept any mix of signs; this list fixes the order, two to
    // the right and then two to the left.
    EXPECT_EQ(VelocitiesX(Pieces()), (std::vector<float>{5.0f, 5.0f, -5.0f, -5.0f}));
    ClearPieces();

    // The generator is not seeded between these calls, so the directions must hold whatever is
    // drawn, not just for the first outputs.
    for (int call = 0; call < 5; ++call) {
        Debris::SpawnMagmaSplash(m_env.get(), qzVec3());
        const std::vector<Debris*> drops = Pieces();
        ASSERT_EQ(drops.size(), 4u);
        // Only the second drop goes left; the other three must not have a negative speed.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(drops[i]->m_velocity.x < 0.0f, i == 1) << i;
        ClearPieces();
    }
}

// Goo and water share one layout and differ in piece type, so both run through the same checks.
TEST_F(DebrisSpawnersTest, LanternDripsFallBothWaysAtDrawnSpeeds) {
    const std::function<void()> spawns[] = {[&] { Debris::SpawnGooDrips(m_env.get(), qzVec3(0.0f, 5.0f, 0.0f)); },
                                            [&] { Debris::SpawnWaterDrips(m_env.get(), qzVec3(0.0f, 5.0f, 0.0f)); }};
    for (const auto& spawn : spawns) {
        // Both spawners must start from the same outputs, since the offsets below are worked out
        // from kFirst and kSecond. For the first drip x is 0.1 + 0.4 * 0.268, about 0.21, and y is
        // 4 + 0.5 * 0.242, about 4.12.
        g_random.Seed(1);
        spawn();
        const std::vector<Debris*> drips = Pieces();
        ASSERT_EQ(drips.size(), 4u);
        // Each drip's five values are drawn in turn; the first two set the offset.
        EXPECT_FLOAT_EQ(drips[0]->GetPosition().x, 0.1f + 0.4f * kFirst / kRandMax);
        EXPECT_FLOAT_EQ(drips[0]->GetPosition().y, 5.0f - 1.0f + 0.5f * kSecond / kRandMax);
        for (size_t i = 0; i < drips.size(); ++i) {
            // Even drips go right and odd ones left; multiplying by the side lets one comparison
            // check the sign of both speed and offset.
            const float side = i % 2 ? -1.0f : 1.0f;
            EXPECT_GT(side * drips[i]->m_velocity.x, 0.0f) << i;
            EXPECT_GT(side * drips[i]->GetPosition().x, 0.0f) << i;
            EXPECT_FLOAT_EQ(drips[i]->m_gravity, -1.1f);
        }
        // If a speed were drawn once per pair, drips 0 and 1 would be exact mirror images.
        EXPECT_NE(drips[0]->m_velocity.x, -drips[1]->m_velocity.x) << "every drip draws its own speed";
        ClearPieces();
    }
}

// The extent is a half size: pieces may lie up to 3 to either side and 1 above or below the point.
// The direction of -1 sends all twelve to the left.
TEST_F(DebrisSpawnersTest, BlobSplatterStaysWithinItsExtent) {
    const qzVec3 at(10.0f, 20.0f, 0.0f);
    Debris::SpawnBlobSplatter(m_env.get(), at, qzVec3(3.0f, 1.0f, 0.0f), -1.0f);
    ASSERT_EQ(Pieces().size(), 12u);
    for (Debris* piece : Pieces()) {
        EXPECT_LE(std::fabs(piece->GetPosition().x - at.x), 3.0f);
        EXPECT_LE(std::fabs(piece->GetPosition().y - at.y), 1.0f);
        EXPECT_LT(piece->m_velocity.x, 0.0f);
    }
}

// The delays grow by 0.1 s per mote, so the last one stays hidden for 2.9 s. A hidden piece does
// not age, as DebrisTest shows, so its lifetime of 0.5 to 0.8 s starts only after that.
TEST_F(DebrisSpawnersTest, DarkBurstPiecesAppearOneAfterAnotherAndDissipate) {
    Debris::SpawnDarkBurst(m_env.get(), qzVec3());
    const std::vector<Debris*> motes = Pieces();
    ASSERT_EQ(motes.size(), 30u);
    for (size_t i = 0; i < motes.size(); ++i) {
        EXPECT_EQ(motes[i]->m_type, 76);
        EXPECT_GT(motes[i]->m_velocity.y, 0.0f);
        EXPECT_FLOAT_EQ(motes[i]->m_hideTime, 0.1f * float(i));
        EXPECT_STREQ(motes[i]->m_pEndSequence, "dissipate");
        EXPECT_GE(motes[i]->m_lifetime, 0.5f);
        EXPECT_LE(motes[i]->m_lifetime, 0.8f);
    }
}

// The ten pieces start on a circle of radius 3 around the centre and reach it in the lifetime of 1
// s.
TEST_F(DebrisSpawnersTest, TypeBurstClosesOnTheCentreOverItsLifetime) {
    const qzVec3 centre(5.0f, 5.0f, 0.0f);
    Debris::SpawnTypeBurst(m_env.get(), centre, 28, nullptr, 3.0f, 0.0f, 1.0f);
    const std::vector<Debris*> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 10u);
    // The first update leaves the pieces on the full radius, so it does not count towards the 60
    // steps of movement.
    for (Debris* piece : pieces) piece->Update(1.0f / 60.0f);
    for (Debris* piece : pieces) EXPECT_NEAR(qzVec3Distance(piece->GetPosition(), centre), 3.0f, 1e-4f);
    // Sixty more steps of 1/60 s make up the whole second. The pointers stay usable past the end
    // of the lifetime because DeleteMarkedChildren is not called in this test.
    for (int i = 1; i < 61; ++i) {
        for (Debris* piece : pieces) piece->Update(1.0f / 60.0f);
    }
    for (Debris* piece : pieces) EXPECT_LT(qzVec3Distance(piece->GetPosition(), centre), 0.2f);
}

// Covers the three phases of a homing spark: the flight to the target, riding on it while it
// moves, and the end.
TEST_F(DebrisSpawnersTest, EssenceHomingFliesToItsTargetAndRidesOnIt) {
    qzEntity* target = new qzEntity(m_env.get(), nullptr);
    target->SetPosition(qzVec3(10.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), target);
    Debris::SpawnEssenceHoming(m_env.get(), qzVec3(), qzVec3(1.0f, 1.0f, 0.0f), target);
    // The target is a child of the root as well, so the spark is taken from the tail, where the
    // spawner has just added it.
    Debris* spark = static_cast<Debris*>(m_env->GetRootEntity()->GetChildren().GetTail()->owner);
    ASSERT_EQ(spark->m_type, Debris::kTypeHoming);
    Run(spark, 1.0f / 60.0f, 19);  // 0.3 s and the frame the first step reads
    EXPECT_NEAR(spark->GetPosition().x, 10.0f, 1e-4f);
    // Once it has arrived, the spark must take the target's new position within a single update
    // instead of flying there again.
    target->SetPosition(qzVec3(12.0f, 3.0f, 0.0f));
    spark->Update(1.0f / 60.0f);
    EXPECT_NEAR(spark->GetPosition().x, 12.0f, 1e-4f);
    EXPECT_NEAR(spark->GetPosition().y, 3.0f, 1e-4f);
    // By now the spark has had 19 + 1 + 12 = 32 updates, a little over 0.53 s.
    Run(spark, 1.0f / 60.0f, 12);
    EXPECT_TRUE(spark->IsDead());
}

namespace {
// Piece types of the spawner table: n pieces of one type, and runs of them one after another.
std::vector<int32_t> DebrisTypeRun(size_t n, int32_t type) { return std::vector<int32_t>(n, type); }
// Joins runs in the order given, which must be the order in which the spawner makes its pieces,
// because the lists are compared index by index.
std::vector<int32_t> DebrisTypeRuns(std::initializer_list<std::vector<int32_t>> runs) {
    std::vector<int32_t> all;
    for (const std::vector<int32_t>& run : runs) all.insert(all.end(), run.begin(), run.end());
    return all;
}
// Rows whose pieces draw their type: type 1 or 2, and type 21 or 22.
constexpr int32_t kDebrisTypeOneOrTwo = -1;
// Both markers are negative, so they cannot be mistaken for a real type from 0 to 88.
constexpr int32_t kDebrisTypeShard = -2;
}  // namespace

// Catches a spawner whose count or types change and a piece that never dies. A new spawner needs a
// row here with its types in order of creation.
TEST_F(DebrisSpawnersTest, EverySpawnerMakesItsPiecesAndEachEndsByItself) {
    // Stays outside the root's children, so it is not among the entities the loop below deletes.
    // It must outlive the updates of the EssenceHoming row, whose spark follows it.
    qzEntity target(m_env.get(), nullptr);
    qzEnv* env = m_env.get();
    const qzVec3 p(1.0f, 2.0f, 0.0f);
    struct Row {
        const char* name;
        std::function<void()> spawn;
        std::vector<int32_t> types;  // of the pieces in the order they are made
    };
    // The lambdas capture by reference and run later, one row at a time. Counts that depend on a
    // draw are those of seed 1: for SweatBurst, 1 + 575746804 % 2 = 1 piece.
    const Row rows[] = {
        {"DirtClump", [&] { Debris::SpawnDirtClump(env, p, 1.0f, 5.0f, 8.0f); }, DebrisTypeRun(1, 0)},
        {"RandomPieces", [&] { Debris::SpawnRandomPieces(env, p, 0.0f); }, DebrisTypeRun(6, kDebrisTypeOneOrTwo)},
        {"ClodHalves", [&] { Debris::SpawnClodHalves(env, p, -1.0f); }, DebrisTypeRuns({DebrisTypeRun(1, 3), DebrisTypeRun(1, 4)})},
        {"PlatterPieces", [&] { Debris::SpawnPlatterPieces(env, p, true, true); }, DebrisTypeRuns({DebrisTypeRun(1, 8), DebrisTypeRun(1, 6)})},
        {"CauldronSplash", [&] { Debris::SpawnCauldronSplash(env, p); }, DebrisTypeRuns({DebrisTypeRun(2, 15), DebrisTypeRun(2, 14)})},
        {"CauldronPour", [&] { Debris::SpawnCauldronPour(env, p); }, DebrisTypeRun(2, 14)},
        {"MagmaRing", [&] { Debris::SpawnMagmaRing(env, p); }, DebrisTypeRun(13, 14)},
        {"MagmaDrips", [&] { Debris::SpawnMagmaDrips(env, p); }, DebrisTypeRun(4, 14)},
        {"MineChain", [&] { Debris::SpawnMineChain(env, p, p + qzVec3(0.0f, 8.0f, 0.0f)); }, DebrisTypeRun(10, 17)},
        {"Sweat", [&] { Debris::SpawnSweat(env, p.x, p.y, p.z, 1.0f); }, DebrisTypeRun(1, 20)},
        {"ShardBurst", [&] { Debris::SpawnShardBurst(env, p.x, p.y, p.z); }, DebrisTypeRun(4, kDebrisTypeShard)},
        {"BarrelCovers", [&] { Debris::SpawnBarrelCovers(env, p.x, p.y, p.z); }, DebrisTypeRuns({DebrisTypeRun(1, 44), DebrisTypeRun(1, 45), DebrisTypeRun(1, 46), DebrisTypeRun(1, 44)})},
        {"BarrelCover", [&] { Debris::SpawnBarrelCover(env, p); }, DebrisTypeRun(1, 46)},
        {"SnowPuff", [&] { Debris::SpawnSnowPuff(env, p); }, DebrisTypeRuns({DebrisTypeRun(2, 24), DebrisTypeRun(2, 23)})},
        {"SnowClump", [&] { Debris::SpawnSnowClump(env, p); }, DebrisTypeRuns({DebrisTypeRun(2, 24), DebrisTypeRun(2, 23)})},
        {"SnowBurst", [&] { Debris::SpawnSnowBurst(env, p); }, DebrisTypeRuns({DebrisTypeRun(4, 24), DebrisTypeRun(4, 23)})},
        {"BarrelEmber", [&] { Debris::SpawnBarrelEmber(env, p); }, DebrisTypeRun(1, 14)},
        {"SweatBurst", [&] { Debris::SpawnSweatBurst(env, p, 1.0f); }, DebrisTypeRun(1, 20)},  // 1 + first draw % 2
        {"SweatPair", [&] { Debris::SpawnSweatPair(env, p, 0.5f, 0.0f); }, DebrisTypeRun(2, 20)},
        {"PalettedPiece", [&] { Debris::SpawnPalettedPiece(env, p, 25, -1.0f); }, DebrisTypeRun(1, 25)},
        {"SparkleCross", [&] { Debris::SpawnSparkleCross(env, p, 0.5f, 0.0f, nullptr, true); }, DebrisTypeRun(4, 28)},
        {"SparkleColumn", [&] { Debris::SpawnSparkleColumn(env, p, -1.0f, 0.0f, 0.0f, nullptr); }, DebrisTypeRun(4, 28)},
        {"PaletteSparkleStill", [&] { Debris::SpawnPaletteSparkleStill(env, p, nullptr, 0.0f, 0.0f); }, DebrisTypeRun(1, 29)},
        {"PaletteSparkle", [&] { Debris::SpawnPaletteSparkle(env, p, nullptr, 0.0f, 0.0f); }, DebrisTypeRun(1, 29)},
        {"PaletteSparkleAt", [&] { Debris::SpawnPaletteSparkleAt(env, p, nullptr, 0.0f, 0.0f); }, DebrisTypeRun(1, 29)},
        {"SparkleRing", [&] { Debris::SpawnSparkleRing(env, p, nullptr, 0.0f, 0.0f, true); }, DebrisTypeRun(4, 28)},
        {"PaletteSparklePair", [&] { Debris::SpawnPaletteSparklePair(env, p, nullptr, 2.0f, 1.0f, 0.5f); }, DebrisTypeRun(6, 29)},
        {"GatherSparkles", [&] { Debris::SpawnGatherSparkles(env, p, 3, 4.0f); }, DebrisTypeRun(13, 28)},
        {"Sparkles", [&] { Debris::SpawnSparkles(env, p, 1.0f, 0.0f, 0.0f); }, DebrisTypeRun(1, 28)},
        {"TrailSparkle", [&] { Debris::SpawnTrailSparkle(env, p, 1.0f, 0.5f, 2, 0.0f, 0.0f); }, DebrisTypeRun(1, 28)},
        {"SkullPieces", [&] { Debris::SpawnSkullPieces(env, p, 1, true); }, DebrisTypeRun(3, 79)},
        {"SkiffWreck", [&] { Debris::SpawnSkiffWreck(env, p); }, DebrisTypeRun(10, 35)},
        {"DefeatDots", [&] { Debris::SpawnDefeatDots(env, p); }, DebrisTypeRun(16, 37)},
        {"SmokePuff", [&] { Debris::SpawnSmokePuff(env, p); }, DebrisTypeRun(1, 41)},
        {"EssenceSpark", [&] { Debris::SpawnEssenceSpark(env, p, nullptr); }, DebrisTypeRun(1, 42)},
        {"EssenceHoming", [&] { Debris::SpawnEssenceHoming(env, p, qzVec3(1.0f, 1.0f, 0.0f), &target); }, DebrisTypeRun(1, 43)},
        {"PaintingPieces", [&] { Debris::SpawnPaintingPieces(env, p, false); }, DebrisTypeRuns({DebrisTypeRun(6, 49), DebrisTypeRun(2, 50)})},
        {"SparkleTrail", [&] { Debris::SpawnSparkleTrail(env, p); }, DebrisTypeRun(4, 28)},
        {"CardSparkles", [&] { Debris::SpawnCardSparkles(env, p); }, DebrisTypeRun(6, 28)},
        {"InterfaceSparkles", [&] { Debris::SpawnInterfaceSparkles(env, p); }, DebrisTypeRun(10, 29)},
        {"ResearchParticles", [&] { Debris::SpawnResearchParticles(env, p); }, DebrisTypeRun(8, 51)},
        {"PaletteSparkleBurst", [&] { Debris::SpawnPaletteSparkleBurst(env, p); }, DebrisTypeRun(4, 29)},
        {"CollectBurst", [&] { Debris::SpawnCollectBurst(env, p); }, DebrisTypeRuns({DebrisTypeRun(8, 51), DebrisTypeRun(1, 29)})},
        {"Heart", [&] { Debris::SpawnHeart(env, p, 0.0f); }, DebrisTypeRun(1, 52)},
        {"SlimeSplash", [&] { Debris::SpawnSlimeSplash(env, p, true); }, DebrisTypeRun(5, 56)},
        {"SlimeSprayUp", [&] { Debris::SpawnSlimeSpray(env, p, qzVec3(0.0f, 1.0f, 0.0f)); }, DebrisTypeRun(4, 56)},
        {"SlimeSpraySide", [&] { Debris::SpawnSlimeSpray(env, p, qzVec3(-1.0f, 0.0f, 0.0f)); }, DebrisTypeRun(4, 56)},
        {"SlimePair", [&] { Debris::SpawnSlimePair(env, p); }, DebrisTypeRun(2, 56)},
        {"DeadRat", [&] { Debris::SpawnDeadRat(env, p); }, DebrisTypeRun(1, 59)},
        {"HealingSkull", [&] { Debris::SpawnHealingSkull(env, p, -1.0f, -1.0f, true, nullptr); }, DebrisTypeRun(1, 61)},
        {"ThrownSkull", [&] { Debris::SpawnThrownSkull(env, p, -5.0f, 8.0f, -1.0f, 2.0f, 0.0f); }, DebrisTypeRun(1, 80)},
        {"FloatingSkull", [&] { Debris::SpawnFloatingSkull(env, p); }, DebrisTypeRun(1, 80)},
        {"LanternGoo", [&] { Debris::SpawnLanternGoo(env, p); }, DebrisTypeRun(4, 63)},
        {"LanternGooAlt", [&] { Debris::SpawnLanternGooAlt(env, p); }, DebrisTypeRun(4, 63)},
        {"GooDrips", [&] { Debris::SpawnGooDrips(env, p); }, DebrisTypeRun(4, 63)},
        {"WaterDrips", [&] { Debris::SpawnWaterDrips(env, p); }, DebrisTypeRun(4, 20)},
        {"WindowGlass", [&] { Debris::SpawnWindowGlass(env, p, -1.0f); }, DebrisTypeRuns({DebrisTypeRun(4, 66), DebrisTypeRun(4, 67), DebrisTypeRun(4, 68)})},
        {"GlassShower", [&] { Debris::SpawnGlassShower(env, p); }, DebrisTypeRuns({DebrisTypeRun(6, 83), DebrisTypeRun(2, 84)})},
        {"GlassShowerLarge", [&] { Debris::SpawnGlassShowerLarge(env, p); }, DebrisTypeRuns({DebrisTypeRun(8, 83), DebrisTypeRun(8, 84)})},
        {"MirrorShards", [&] { Debris::SpawnMirrorShards(env, p); }, DebrisTypeRuns({DebrisTypeRun(6, 83), DebrisTypeRun(2, 84)})},
        {"MirrorShatter", [&] { Debris::SpawnMirrorShatter(env, p); }, DebrisTypeRuns({DebrisTypeRun(8, 83), DebrisTypeRun(8, 84)})},
        {"ArmourPieces", [&] { Debris::SpawnArmourPieces(env, p, -1.0f); }, DebrisTypeRun(9, 69)},
        {"HoleDebris", [&] { Debris::SpawnHoleDebris(env, p); }, DebrisTypeRun(15, 70)},
        {"PillarPieces", [&] { Debris::SpawnPillarPieces(env, p, qzVec3(-1.0f, 1.0f, 1.0f)); }, DebrisTypeRuns({DebrisTypeRun(1, 71), DebrisTypeRun(1, 72), DebrisTypeRun(1, 73), DebrisTypeRun(1, 74)})},
        {"CeilingDebris", [&] { Debris::SpawnCeilingDebris(env, p); }, DebrisTypeRun(10, 75)},
        {"ChestSparks", [&] { Debris::SpawnChestSparks(env, p, 1.0f); }, DebrisTypeRun(6, 76)},
        {"TipJarCoins", [&] { Debris::SpawnTipJarCoins(env, p.x, p.y, p.z); }, DebrisTypeRun(10, 81)},
        {"TipJarCap", [&] { Debris::SpawnTipJarCap(env, p); }, DebrisTypeRun(1, 82)},
        {"GoopPoofs", [&] { Debris::SpawnGoopPoofs(env, p.x, p.y, p.z); }, DebrisTypeRun(15, 85)},
        {"GoopBurst", [&] { Debris::SpawnGoopBurst(env, p.x, p.y, p.z); }, DebrisTypeRun(20, 85)},
        {"VignetteDirt", [&] { Debris::SpawnVignetteDirt(env, p, 1.0f); }, DebrisTypeRun(4, 1)},
        {"FallingKnife", [&] { Debris::SpawnFallingKnife(env, p); }, DebrisTypeRun(1, 87)},
        {"LightningSpark", [&] { Debris::SpawnLightningSpark(env, p); }, DebrisTypeRun(1, 88)},
    };
    constexpr float kStep = 1.0f / 30.0f;
    for (const Row& row : rows) {
        // Seeding for each row keeps its result independent of the rows before it, so rows can be
        // added or moved freely.
        g_random.Seed(1);
        row.spawn();
        std::vector<Debris*> pieces = Pieces();
        std::vector<int32_t> types;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const int32_t wanted = i < row.types.size() ? row.types[i] : 0;
            // The random rows: a type out of two.
            if (wanted == kDebrisTypeOneOrTwo) types.push_back(pieces[i]->m_type == 1 || pieces[i]->m_type == 2 ? kDebrisTypeOneOrTwo : pieces[i]->m_type);
            else if (wanted == kDebrisTypeShard) types.push_back(pieces[i]->m_type == 21 || pieces[i]->m_type == 22 ? kDebrisTypeShard : pieces[i]->m_type);
            else types.push_back(pieces[i]->m_type);
        }
        // A piece that fits a random row was recorded as the marker, any other as its real type,
        // so a failure prints the type that was actually made.
        EXPECT_EQ(types, row.types) << row.name;
        int frames = 0;
        // 700 steps of 1/30 s are about 23.3 s, enough for the longest life, and they keep a piece
        // that never dies from hanging the test.
        while (!pieces.empty() && frames++ < 700) {  // the longest life is 21.5 s
            for (Debris* piece : pieces) piece->Update(kStep);
            m_env->GetRootEntity()->DeleteMarkedChildren();
            // Deleting the marked children leaves dead pointers in the old list, so it has to be
            // read again before the next round of updates.
            pieces = Pieces();
        }
        EXPECT_TRUE(pieces.empty()) << row.name << " outlives its lifetime";
        // Does nothing after a row that passed. After a failure it removes the survivors, which
        // would otherwise be counted in the next row.
        ClearPieces();
    }
}
