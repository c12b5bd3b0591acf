/*
 * Exercises RollingDeath in a small simulated stage: objects are made by the spawn pass or by
 * hand, the stage is stepped frame by frame, and velocity, sounds, hit responses and death are
 * then read back. The static qzWorldManager::s_currentState decides whether a wheel or a snowball
 * results, so the tests that depend on it set it before creating the object. Hits are plain
 * structs that go straight to the object's own methods, without any striker in the stage. The last
 * test covers a construction that must abort.
 */
#include "enemies/RollingDeath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzRollingDeathBanks.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzWorldManager.h"

namespace rolling_death_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;

class RollingDeathTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kRollingDeathWheelBank, fixture::RollingDeathWheelBank());
        WriteBank(RollingDeath::kSnowballBank, fixture::RollingDeathWheelBank());
    }
    void TearDown() override {
        // The game state is static and outlives the fixture, so a test that chose
        // GAMESTATE_STRANDED_SHIP would otherwise hand snowballs to the next one.
        qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
        EnemyFixture::TearDown();
    }
    // A rolling death built by the spawn pass at (x, y) over the solids (a wide floor at y 0 when none).
    RollingDeath* Place(float x, float y, Keys keys = {}, std::vector<fixture::LevelRectDesc> solids = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_ROLLING_DEATH, x, y, std::move(keys));
        node.spawnKind = 3;
        if (solids.empty()) solids.push_back(enemy_fixture::Solid(-80, -2, 80, 0));
        LoadLevel({node}, solids);
        Frames(1);
        std::vector<RollingDeath*> found = Objects<RollingDeath>(OBJECTTYPE_ROLLING_DEATH);
        // Null stands for no wheel as well as for several, so a caller must assert on the result
        // before using it.
        return found.size() == 1 ? found[0] : nullptr;
    }
    // One built by hand on a keyed node, not yet updated.
    RollingDeath* Build(const std::vector<std::pair<const char*, const char*>>& keys, const qzVec3& at) {
        auto* wheel = new RollingDeath(m_env.get(), MakeKeyedPoint(keys), at);
        qzEntity::AddChild(m_env->GetRootEntity(), wheel);
        return wheel;
    }
    static HitInfo Hit(int32_t kind, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
};

// The keyed speeds are negated unless FLIP is among the keys, so VEL_X 10 gives -10 alone and 10
// with FLIP; with no keys the result is also -10. The animation speed takes only the sign: at
// VEL_X 4 the wheel moves at -4 and still plays at -1.
TEST_F(RollingDeathTest, ItsKeysChooseTheDirectionOfItsRoll) {
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        float velocityX;
        float animSpeed;
    } rows[] = {
        {{}, -10.0f, -1.0f},
        {{{"VEL_X", "10"}}, -10.0f, -1.0f},
        {{{"VEL_X", "10"}, {"FLIP", ""}}, 10.0f, 1.0f},
        {{{"VEL_X", "4"}, {"VEL_Y", "-2"}}, -4.0f, -1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.keys.size() << " keys, velocity " << row.velocityX);
        LoadLevel({}, {enemy_fixture::Solid(-80, -2, 80, 0)});
        RollingDeath* wheel = Build(row.keys, qzVec3(0.0f, 0.8f, 0.0f));
        EXPECT_EQ(wheel->m_objectType, uint32_t(OBJECTTYPE_ROLLING_DEATH));
        EXPECT_FLOAT_EQ(wheel->m_velocity.x, row.velocityX);
        EXPECT_FLOAT_EQ(wheel->m_pBody->GetVelocity().x, row.velocityX);
        EXPECT_FLOAT_EQ(wheel->m_pAnim->m_speed, row.animSpeed);
        const float x0 = wheel->m_pBody->GetPosition().x;
        Frames(30);
        // Thirty frames at 60 a second make 0.5 s, so a speed of -10 should carry the wheel about
        // -5 and a speed of -4 about -2.
        EXPECT_NEAR(wheel->m_pBody->GetPosition().x - x0, row.velocityX * 0.5f, 0.2f) << "rolled half a second";
        EXPECT_EQ(wheel->m_pAnim->m_speed < 0.0f, row.velocityX < 0.0f);
    }
    LoadLevel({}, {enemy_fixture::Solid(-80, -2, 80, 0)});
    RollingDeath* wheel = Build({{"VEL_Y", "-2"}}, qzVec3(0.0f, 0.8f, 0.0f));
    EXPECT_FLOAT_EQ(wheel->m_velocity.y, 2.0f) << "VEL_Y is negated too";
}

TEST_F(RollingDeathTest, ItLandsUnheardAtFirstThenHopsByAShareOfItsFallAndIsHeard) {
    const struct {
        int32_t gameState;
        float hop;
    } rows[] = {{GAMESTATE_ENEMY_GYM, 0.25f}, {GAMESTATE_STRANDED_SHIP, 0.2f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "game state " << row.gameState);
        qzWorldManager::s_currentState = row.gameState;
        // Dropped just above a ledge ending at x -4, with the floor 6 below it.
        RollingDeath* wheel = Place(2.0f, 1.6f, {}, {enemy_fixture::Solid(-4, -2, 20, 0), enemy_fixture::Solid(-40, -8, 20, -6)});
        ASSERT_NE(wheel, nullptr);
        EXPECT_EQ(wheel->m_variant, row.gameState == GAMESTATE_STRANDED_SHIP ? 1 : 0);
        m_sounds->Clear();
        ASSERT_TRUE(RunUntil([&] { return wheel->m_pBody->IsGrounded(); }, 30));
        Frames(1);
        EXPECT_LT(wheel->m_rollTime, 0.4f);
        EXPECT_EQ(m_sounds->Count(RollingDeath::kSoundLanding), 0) << "the first landing is silent";
        float lastVelocityY = 0.0f;
        bool landed = false;
        // Velocity and contact are sampled before each frame, because the frame that lands already
        // replaces the falling velocity with the hop. The y limit of -4 rejects touchdowns on the
        // ledge, whose top is 0, and accepts the lower floor at -6. At 10 units a second the wheel
        // reaches the ledge's end, 6 units to the left, in about 0.6 s of the 2 s allowed.
        for (int frame = 0; frame < 120 && !landed; ++frame) {
            const bool airborne = !wheel->m_pBody->IsGrounded();
            lastVelocityY = wheel->m_pBody->GetVelocity().y;
            Frames(1);
            landed = airborne && wheel->m_pBody->IsGrounded() && wheel->m_pBody->GetPosition().y < -4.0f;
        }
        ASSERT_TRUE(landed);
        ASSERT_LT(lastVelocityY, -10.0f);
        EXPECT_EQ(m_sounds->Count(RollingDeath::kSoundLanding), 1);
        // A fall at -16 would give the wheel a hop of 4 and the snowball one of 3.2.
        EXPECT_NEAR(wheel->m_pBody->GetVelocity().y, -lastVelocityY * row.hop, 1e-3f);
    }
}

// Wheel and snowball differ for the same kind: 4 gives 0x41 or 0x21, and 5 gives 0 or 0x01.
// NOPLAYERBOUNCE takes the wheel's answer to kind 4 down to 0.
TEST_F(RollingDeathTest, ItAnswersHitsByKind) {
    const struct {
        const char* what;
        int32_t gameState;
        std::vector<std::pair<const char*, const char*>> keys;
        int32_t kind;
        uint32_t response;
    } rows[] = {
        {"wheel bounce", GAMESTATE_ENEMY_GYM, {}, 4, 0x41},
        {"snowball bounce", GAMESTATE_STRANDED_SHIP, {}, 4, 0x21},
        {"wheel without bounce", GAMESTATE_ENEMY_GYM, {{"NOPLAYERBOUNCE", ""}}, 4, 0},
        {"wheel sent back", GAMESTATE_ENEMY_GYM, {}, 5, 0},
        {"snowball sent back", GAMESTATE_STRANDED_SHIP, {}, 5, 0x01},
        {"kind 19", GAMESTATE_ENEMY_GYM, {}, 19, 0x02},
        {"kind 27", GAMESTATE_STRANDED_SHIP, {}, 27, 0x02},
        {"kind 26", GAMESTATE_ENEMY_GYM, {}, 26, 0x06},
        {"a sword", GAMESTATE_ENEMY_GYM, {}, 1, 0},
        {"kind 0", GAMESTATE_STRANDED_SHIP, {}, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        qzWorldManager::s_currentState = row.gameState;
        RollingDeath* wheel = Build(row.keys, qzVec3(0.0f, 0.8f, 0.0f));
        EXPECT_EQ(wheel->GetHitResponse(Hit(row.kind)), row.response);
        EXPECT_EQ(wheel->m_combat.GetAttackMask(), 1u);
        EXPECT_FLOAT_EQ(wheel->m_combat.GetAttackHitInfoConst().desc.damage, 2.0f);
        EXPECT_EQ(wheel->m_combat.GetAttackHitInfoConst().desc.attackKind, 6);
        wheel->Kill();
    }
    qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
    RollingDeath* quiet = Build({{"NOPLAYERBOUNCE", ""}}, qzVec3(0.0f, 0.8f, 0.0f));
    EXPECT_EQ(quiet->m_combat.GetDefenseMask(), 0u) << "nothing reaches it";
    qzWorldManager::s_currentState = GAMESTATE_STRANDED_SHIP;
    RollingDeath* snowball = Build({{"NOPLAYERBOUNCE", ""}}, qzVec3(0.0f, 0.8f, 0.0f));
    EXPECT_EQ(snowball->m_combat.GetDefenseMask(), 4u) << "the snowball can always be sent back";
}

// The blows land one after another on the same snowball, which starts at -6 because VEL_X is
// negated. Only the sign of the blow's x matters: -0.5 gives the full -6, and 0 counts as
// rightward, turning the -6 left by the second blow into 6.
TEST_F(RollingDeathTest, TheSnowballSentBackKeepsItsSpeedAndTakesTheBlowsDirectionEveryTime) {
    qzWorldManager::s_currentState = GAMESTATE_STRANDED_SHIP;
    RollingDeath* snowball = Build({{"VEL_X", "6"}}, qzVec3(0.0f, 0.8f, 0.0f));
    const struct {
        float directionX;
        float velocityX;
    } blows[] = {{1.0f, 6.0f}, {-1.0f, -6.0f}, {0.0f, 6.0f}, {-0.5f, -6.0f}};
    for (const auto& blow : blows) {
        HitInfo hit = Hit(RollingDeath::kKindSendBack, blow.directionX);
        snowball->m_combat.ApplyHit(snowball->GetHitResponse(hit), hit);
        EXPECT_FLOAT_EQ(snowball->m_velocity.x, blow.velocityX) << "blow along " << blow.directionX;
    }
    EXPECT_FALSE(snowball->IsDead());
}

TEST_F(RollingDeathTest, OnAPathItNeverBouncesOrFallsOutButFreeItFallsOutBelowTheView) {
    fixture::LevelDesc level;
    // A path far below the view (the camera's view reaches down to y -12).
    fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_ROLLING_DEATH, 0.0f, -30.0f, {{"PATH", "low"}});
    node.spawnKind = 3;
    level.spawnNodes = {node};
    level.paths.push_back(fixture::StraightSpline("low", {{0.0f, -30.0f, 0.0f}, {8.0f, -30.0f, 0.0f}}, 1.0f));
    BuildStage(level);
    m_env->m_culling = 0;
    Frames(1);
    std::vector<RollingDeath*> found = Objects<RollingDeath>(OBJECTTYPE_ROLLING_DEATH);
    ASSERT_EQ(found.size(), 1u);
    RollingDeath* rider = found[0];
    EXPECT_TRUE(rider->m_onPath);
    EXPECT_EQ(rider->m_pBody->GetMaskBits(), 0u);
    // The largest x seen is kept, since the path may have carried the rider back by the time the
    // loop ends.
    float furthest = rider->GetPosition().x;
    for (int frame = 0; frame < 240; ++frame) {
        Frames(1);
        ASSERT_FALSE(rider->IsDead()) << "frame " << frame;
        furthest = std::fmax(furthest, rider->GetPosition().x);
    }
    EXPECT_FLOAT_EQ(rider->m_velocity.x, -10.0f) << "never reversed";
    EXPECT_FLOAT_EQ(rider->m_rollTime, 0.0f);
    EXPECT_GT(furthest, 4.0f) << "the path moved it";

    // Free, over nothing: flagged dead once more than 3.0 below the view's bottom edge.
    LoadLevel({});
    RollingDeath* faller = Build({}, qzVec3(0.0f, 0.0f, 0.0f));
    // The faller is removed during a frame, so the raw pointer is only followed while this
    // reference still resolves; lastY therefore ends as the height just before the final frame.
    qzEntityRef ref(faller);
    const float bottom = m_camera->GetViewRect().GetMin().y;
    float lastY = 0.0f;
    for (int frame = 0; frame < 240 && ref.Get(); ++frame) {
        lastY = faller->m_pBody->GetPosition().y;
        Frames(1);
    }
    EXPECT_EQ(ref.Get(), nullptr) << "gone";
    // With the bottom edge at -12 the limit is -15, and the last height may lie between -16.5 and
    // -13.5, which leaves room for the distance fallen in one frame.
    EXPECT_LT(lastY, bottom - 3.0f + 1.5f);
    EXPECT_GT(lastY, bottom - 3.0f - 1.5f);
}

using RollingDeathDeathTest = RollingDeathTest;

TEST_F(RollingDeathDeathTest, ItCannotBeBuiltWithoutANode) {
    // EXPECT_DEATH runs the constructor in a child process and matches the text against its error
    // output. The suite name ends in DeathTest, which makes googletest run it ahead of the
    // ordinary suites.
    EXPECT_DEATH(RollingDeath(m_env.get(), nullptr, qzVec3()), "pSpawnPoint");
}

}  // namespace rolling_death_test
