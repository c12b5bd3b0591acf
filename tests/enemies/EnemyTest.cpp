/*
 * Checks how enemies behave in a running stage: what their flags build, how long stuns, shakes,
 * flashes and deaths last, how they find players and terrain, and how they are counted. The tests
 * make enemies under the environment's root, step the stage in frames of 1/60 s and compare fields
 * with times worked out from that step. SetUp lays a floor whose top is at y = 0. LoadLevel and
 * RebuildEnv replace the stage, so enemies have to be made after them, and RebuildEnv alone leaves
 * no floor.
 */
#include "enemies/Enemy.h"

#include <gtest/gtest.h>

#include <vector>

#include "bosses/BossDeathFlash.h"
#include "cards/ChallengeRunner.h"
#include "enemies/EnemyFixture.h"
#include "enemies/TestEnemy.h"
#include "objects/CrushState.h"
#include "objects/SilhouetteComponent.h"
#include "objects/WaveSpawn.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace enemy_test {

using enemy_fixture::kStep;

using enemy_fixture::TestEnemy;

// Records the entity's scale whenever the enemy's components run.
struct ScaleWitness : qzComponent {
    explicit ScaleWitness(const qzEntity* owner) : entity(owner) {}
    // Samples during the component pass, where a scale that is changed only for the update can be
    // seen. The sign is kept, so a mirrored enemy of double size reads -2.
    void Update(float) override { seen.push_back(entity->m_transform.m_scale.x); }
    const qzEntity* entity;
    std::vector<float> seen;
};

class EnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        LoadLevel({}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    }
    // Built as the factory builds level objects: added under the environment's root.
    TestEnemy* Make(const qzVec3& at, uint32_t flags = 0, qzSpawnPoint* point = nullptr, bool withBody = true,
                    float gravity = -64.0f) {
        auto* enemy = new TestEnemy(m_env.get(), point, at, flags, withBody, gravity);
        // The enemy now lives in the stage's tree, so the raw pointer is good only until the enemy
        // is deleted or the stage replaced. A test that outlives its enemy can hold a qzEntityRef.
        qzEntity::AddChild(m_env->GetRootEntity(), enemy);
        return enemy;
    }
    // Level points that the spawn pass never builds: the records of enemies the tests make themselves.
    std::vector<qzSpawnPoint*> RecordsFor(int count) {
        std::vector<fixture::LevelNodeDesc> nodes;
        for (int i = 0; i < count; ++i) {
            fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_AMPHIBIAN_ENEMY, float(i), 1.0f);
            node.spawnKind = tqEnv::kSpawnMode_Removed;
            nodes.push_back(node);
        }
        // This replaces the stage, so it has to be called before a test makes its enemies.
        LoadLevel(nodes, {enemy_fixture::Solid(-40, -2, 40, 0)});
        return Points();
    }
};

TEST_F(EnemyTest, TheFlagsChooseTheCrushRecordAndTheDeathSensorsMask) {
    // The sensor's mask starts as 0x20; flag 0x80 takes that bit out and flag 0x100 adds 0x80. So
    // 0x100 gives 0xA0, 0x180 gives 0x80, and 0x80 alone leaves nothing, in which case no sensor
    // is made. Flag 0x40 only drops the crush record.
    const struct {
        uint32_t flags;
        bool crushRecord;
        uint32_t sensorMask;  // 0: no sensor
    } cases[] = {{0, true, 0x20}, {0x40, false, 0x20}, {0x100, true, 0xA0}, {0x80, true, 0}, {0x180, true, 0x80}};
    for (const auto& c : cases) {
        TestEnemy* enemy = Make(qzVec3(0, 1, 0), c.flags);
        EXPECT_EQ(enemy->m_pCrushState != nullptr, c.crushRecord) << "flags 0x" << std::hex << c.flags;
        if (c.sensorMask == 0) {
            EXPECT_EQ(enemy->m_pDeathSensor, nullptr) << "flags 0x" << std::hex << c.flags;
        } else {
            ASSERT_NE(enemy->m_pDeathSensor, nullptr) << "flags 0x" << std::hex << c.flags;
            EXPECT_EQ(enemy->m_pDeathSensor->GetMaskBits(), c.sensorMask) << "flags 0x" << std::hex << c.flags;
            EXPECT_EQ(enemy->m_pDeathSensor->GetCategoryBits(), 0u);
        }
        // Removed at once, so the next case does not start with another enemy on the same spot.
        enemy->DetachAndDelete();
    }
    // Flags 0 gave both a record and a sensor above, so their absence here comes from the missing
    // body alone.
    TestEnemy* bodiless = Make(qzVec3(0, 1, 0), 0, nullptr, false);
    EXPECT_EQ(bodiless->m_pCrushState, nullptr);
    EXPECT_EQ(bodiless->m_pDeathSensor, nullptr);
}

TEST_F(EnemyTest, AThirdOfASecondShakeHoldsAWalkingEnemyForTwentyFramesAndItWalksOnAsBefore) {
    TestEnemy* enemy = Make(qzVec3(0, 1, 0));
    enemy->m_walkSpeed = 3.0f;
    // Half a second to drop to the floor and reach a steady walk, so that a frame without movement
    // later on can only come from the shake.
    Frames(30);
    ASSERT_TRUE(enemy->Body()->IsGrounded());
    enemy->StartHitShake(1.0f / 3.0f);
    // The physics step of a frame moves the body by the step its components were last given: the held frames
    // run one frame behind the shake, as many of them.
    int held = 0, firstHeld = -1, lastHeld = -1;
    for (int frame = 0; frame < 40; ++frame) {
        const float x = enemy->GetPosition().x;
        Frames(1);
        // An exact comparison is meant: a held frame leaves x untouched, while a walking one moves
        // it by 3/60 = 0.05.
        if (enemy->GetPosition().x != x) continue;
        ++held;
        if (firstHeld < 0) firstHeld = frame;
        lastHeld = frame;
    }
    // A gap would make the span longer than the count: frames 1 to 20 span 20, and with one moving
    // frame among them only 19 are held. With no held frame at all the span is 1 against 0, which
    // fails too.
    EXPECT_EQ(lastHeld - firstHeld + 1, held) << "one stretch";
    // 1/3 s at 60 frames per second.
    EXPECT_EQ(held, 20);
    EXPECT_FLOAT_EQ(enemy->Body()->m_velocity.x, 3.0f);
    EXPECT_LE(enemy->m_shakeTimer, 0.0f);
    const float x = enemy->GetPosition().x;
    Frames(1);
    EXPECT_NEAR(enemy->GetPosition().x - x, 3.0f * kStep, 1e-4f) << "walking at the same speed";
}

TEST_F(EnemyTest, AStunEndsOnTheFrameTheEnemyLandsAndADyingEnemyGoesPastATenthOfASecond) {
    // Weak gravity: the fall from 12 lasts about 3.5 s.
    TestEnemy* enemy = Make(qzVec3(0, 12, 0), 0, nullptr, true, -2.0f);
    enemy->m_stateMachine.RequestState(Enemy::kStateStunned);
    bool pastStunTime = false;
    // 600 frames are 10 s, far more than the fall needs; the loop normally ends at the break
    // below.
    for (int frame = 0; frame < 600; ++frame) {
        Frames(1);
        if (!enemy->m_pBody->IsGrounded()) {
            ASSERT_EQ(enemy->GetState(), Enemy::kStateStunned) << "frame " << frame;
            // Remembers that the state time passed 3 s while the enemy was still stunned in the
            // air. Without this, a stun that simply ran out at 3 s could not be told from one that
            // ended on landing.
            pastStunTime = pastStunTime || enemy->m_stateMachine.GetStateTime() > 3.0f;
            continue;
        }
        EXPECT_TRUE(pastStunTime) << "it landed before 3 s: the test proves nothing";
        EXPECT_EQ(enemy->GetState(), Enemy::kStateNormal) << "the frame it lands";
        EXPECT_EQ(enemy->m_combat.GetAttackMask(), 1u) << "leaving the stun gives the attack back";
        break;
    }
    // Also catches an enemy that never landed: the loop then runs out with it still stunned.
    ASSERT_EQ(enemy->GetState(), Enemy::kStateNormal);

    // The enemy is deleted during the loop, so it is watched through a reference that turns null
    // and not through the raw pointer.
    qzEntityRef dying(enemy);
    enemy->m_stateMachine.RequestState(Enemy::kStateDying);
    float timeInState = 0.0f;
    for (int frame = 0; frame < 20 && dying.Get(); ++frame) {
        // Summed step by step and not worked out as a product: six steps come to about 0.1 s,
        // right at the limit, where rounding decides whether the enemy is still expected to live.
        timeInState += kStep;
        Frames(1);
        EXPECT_EQ(dying.Get() != nullptr, timeInState <= 0.1f) << "time in state " << timeInState;
    }
    EXPECT_EQ(dying.Get(), nullptr);
}

TEST_F(EnemyTest, NameCode187SpeedsUpEnemiesBuiltWhileItIsOnAndNameCode191DoublesTheSizeInsideTheUpdate) {
    TestEnemy* before = Make(qzVec3(-5, 1, 0));
    SessionManager::Get()->SetNameCode(187, true);
    TestEnemy* after = Make(qzVec3(5, 1, 0));
    // The older enemy keeps 1.0 although the code is on by now, which shows that the speed is
    // chosen when an enemy is built.
    EXPECT_FLOAT_EQ(before->m_timeScale, 1.0f);
    EXPECT_FLOAT_EQ(after->m_timeScale, 1.5f);
    SessionManager::Get()->SetNameCode(187, false);

    SessionManager::Get()->SetNameCode(191, true);
    auto* witness = new ScaleWitness(before);
    before->AddComponent(witness, true);
    // A negative x scale mirrors the sprite, so this also checks that doubling keeps the sign: -1
    // must become -2 and not 2.
    before->m_transform.m_scale.x = -1.0f;
    Frames(1);
    EXPECT_FLOAT_EQ(before->m_transform.m_scale.x, -1.0f) << "the real scale between frames";
    // One frame ran since the witness was added, so exactly one sample shows that the components
    // ran once and not again for the larger size.
    ASSERT_EQ(witness->seen.size(), 1u);
    EXPECT_FLOAT_EQ(witness->seen[0], -2.0f) << "the components see twice the size";
    qzBox* defense = before->m_combat.m_pDefenseShape->m_boxes[0];
    ASSERT_NE(defense, nullptr);
    // The box was placed during the doubled update and keeps that size after the scale is put
    // back. Its half size stays positive although the scale is negative.
    EXPECT_FLOAT_EQ(defense->m_halfExtents.x, 1.0f) << "the defence box of half size 0.5 at twice the size";

    // A sleeping pose with its second sprite shown is never scaled.
    auto* pose = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    pose->SetAnb(enemy_fixture::kEnemyBank);
    before->AddComponent(pose, true);
    before->m_pAnim2 = pose;
    Frames(1);
    // Name code 191 is still on here, so the plain -1 comes from the second sprite.
    EXPECT_FLOAT_EQ(witness->seen.back(), -1.0f);
}

TEST_F(EnemyTest, ABossDeathDelayIsSixTenthsForTheQuickKingsAndTwoAndAHalfWhileEnemiesAreFrozen) {
    TestEnemy* boss = Make(qzVec3(0, 1, 0));
    boss->m_objectType = OBJECTTYPE_KING_OSTREL_BOSS;
    boss->m_stateMachine.RequestState(20);
    const struct {
        uint32_t freeze;
        float delay;
    } cases[] = {{0, 0.6f}, {1, 2.5f}};
    for (const auto& c : cases) {
        s_enemyFreeze = c.freeze;
        boss->m_stateMachine.RequestState(20);
        float time = 0.0f;
        // 200 frames are about 3.3 s, so both delays are crossed inside the loop: 0.6 s after some
        // 36 frames and 2.5 s after some 150.
        for (int frame = 0; frame < 200; ++frame) {
            Frames(1);
            time += kStep;
            // Compared with the machine's own state time, so it does not matter in which frame the
            // requested state is entered; the local time only serves the message.
            ASSERT_EQ(boss->HasDeathDelayElapsed(-1), boss->m_stateMachine.GetStateTime() > c.delay)
                << "freeze " << c.freeze << " at " << time;
        }
        EXPECT_TRUE(boss->HasDeathDelayElapsed(-1));
    }
    // The freeze has to be off again, or the 2.5 s expected below could come from it and not from
    // the object type.
    s_enemyFreeze = 0;
    boss->m_objectType = OBJECTTYPE_BIG_GHOST;
    boss->m_stateMachine.RequestState(21);
    // One second is past the short delay of 0.6 s but well short of 2.5 s, so the answer tells the
    // two apart.
    Frames(60);
    EXPECT_FALSE(boss->HasDeathDelayElapsed(-1)) << "other types wait 2.5 s";
}

TEST_F(EnemyTest, PlayerQueriesKeepTheirTargetHalfASecondAndAnswerNoPlayerWithoutOne) {
    TestEnemy* enemy = Make(qzVec3(0, 1, 0));
    Frames(1);
    // No player: the "no player" answers, and the target is tried again after 0.1 s.
    qzVec3 v(9, 9, 9);
    // The vector starts at (9, 9, 9), so a zero result shows that the call writes its answer and
    // does not just leave the argument alone.
    enemy->VectorToNearestPlayer(v);
    EXPECT_EQ(v, qzVec3());
    EXPECT_FLOAT_EQ(enemy->DistanceToNearestPlayer(), 0.0f);
    EXPECT_TRUE(enemy->IsNearestPlayerFacingRight());
    EXPECT_FALSE(enemy->IsBelowNearestPlayer(100.0f));
    EXPECT_EQ(enemy->m_targetIndex, -1);

    SessionManager::Get()->m_multiplayer = 1;
    enemy_fixture::FixturePlayer* far = AddPlayer(qzVec3(6, 1, 0), 0);
    enemy_fixture::FixturePlayer* farther = AddPlayer(qzVec3(-10, 1, 0), 1);
    // The search without players left a wait behind; clearing it makes the next query search at
    // once. The heroes are 6 and 10 units away, so the one at 6 is taken.
    enemy->m_retargetTimer = 0.0f;
    EXPECT_EQ(enemy->GetNearestPlayer(), far);
    EXPECT_FLOAT_EQ(enemy->m_retargetTimer, 0.5f);
    farther->SetPosition(qzVec3(-3, 1.605f, 0));  // now the nearer one
    int frames = 0;
    // The target is asked for before each step, and the timer is read again afterwards. The bound
    // of 40 ends the loop should the timer never run out, and the frame count below then fails.
    for (; frames < 40 && enemy->m_retargetTimer > 0.0f; ++frames) {
        ASSERT_EQ(enemy->GetNearestPlayer(), far) << "frame " << frames;
        Frames(1);
    }
    // 0.5 s are 30 frames; one frame either way allows for rounding in the timer.
    EXPECT_NEAR(frames, 30, 1) << "the timer runs 0.5 s";
    EXPECT_EQ(enemy->GetNearestPlayer(), farther) << "once it has run out the nearest is taken";
    enemy->VectorToNearestPlayer(v);
    EXPECT_FLOAT_EQ(v.x, 3.0f) << "from the player on the left to the enemy";
    // A target set by hand wins over distance: this hero is 6 units away while the other is at 3.
    enemy->SetTargetPlayer(far);
    enemy->VectorToNearestPlayer(v);
    EXPECT_FLOAT_EQ(v.x, -6.0f) << "from the player on the right to the enemy";
    SessionManager::Get()->m_multiplayer = 0;
}

TEST_F(EnemyTest, ScreenAndTerrainQueriesReadTheCameraAndTheGround) {
    // Ground from x -40 to 0 only: a ledge at x = 0.
    LoadLevel({}, {enemy_fixture::Solid(-40, -2, 0, 0)});
    TestEnemy* enemy = Make(qzVec3(-5, 1, 0));
    Frames(20);
    ASSERT_TRUE(enemy->Body()->IsGrounded());
    EXPECT_FALSE(enemy->ProbeTerrainAhead(2.0f, 0.0f)) << "flat ground ahead";
    // The enemy looks right at first and the probe reaches 1.0 ahead: from -1.1 it comes down at
    // -0.1, still over the ground, and from -0.9 at 0.1, past the ledge.
    enemy->SetPosition(qzVec3(-1.1f, enemy->GetPosition().y, 0));
    EXPECT_FALSE(enemy->ProbeTerrainAhead(2.0f, 0.0f)) << "the probe 1.0 ahead still meets the ground";
    enemy->SetPosition(qzVec3(-0.9f, enemy->GetPosition().y, 0));
    EXPECT_TRUE(enemy->ProbeTerrainAhead(2.0f, 0.0f)) << "one step on, the probe passes the ledge";
    enemy->FaceLeft();
    // From -0.9 the probe now reaches back to -1.9, so the result follows the facing and not the
    // position alone.
    EXPECT_FALSE(enemy->ProbeTerrainAhead(2.0f, 0.0f)) << "facing back over the ground";

    // The camera at (0, 0), view 40 x 24: the bottom edge is y = -12, its test line y = -11.
    PlaceCamera(qzVec3());
    // No frame is stepped between placing the body and asking, so gravity cannot carry it over the
    // margin of 0.01.
    enemy->m_pBody->SetPosition(qzVec3(0, -10.99f, 0));
    EXPECT_FALSE(enemy->IsPastScreenEdgeY(-1.0f));
    enemy->m_pBody->SetPosition(qzVec3(0, -11.01f, 0));
    EXPECT_TRUE(enemy->IsPastScreenEdgeY(-1.0f)) << "still 0.99 inside the view";
    // With an offset of 0 the test line is the edge itself at -12, and -11.01 is still above it.
    EXPECT_FALSE(enemy->IsPastScreenEdgeY(0.0f));
}

TEST_F(EnemyTest, EveryEnemyCountedIntoAChallengeIsCountedOutAndOnlyPlacedOnesCountAsDefeated) {
    RebuildEnv(kGameStateMode_Challenge);
    // The stage built here is still a challenge, because the mode set by RebuildEnv is kept. The
    // runner is looked up only afterwards, since it has to come from this stage.
    std::vector<qzSpawnPoint*> records = RecordsFor(1);
    ChallengeRunner* runner = tqEnv::FindChallengeRunner(m_env.get());
    ASSERT_NE(runner, nullptr);
    TestEnemy* placed = Make(qzVec3(0, 1, 0), 0, records[0]);
    TestEnemy* dropped = Make(qzVec3(2, 1, 0));
    EXPECT_EQ(m_env->m_liveEnemyCount, 2u);
    // The enemy without a record goes first, so the two counters move apart: the live count falls
    // to 1 while the defeated count stays 0. The placed one then changes both.
    dropped->DetachAndDelete();
    EXPECT_EQ(m_env->m_liveEnemyCount, 1u) << "an enemy without a spawn record is counted out too";
    EXPECT_EQ(runner->m_enemiesDefeated, 0);
    placed->DetachAndDelete();
    EXPECT_EQ(m_env->m_liveEnemyCount, 0u);
    EXPECT_EQ(runner->m_enemiesDefeated, 1);
    // The challenge stage is replaced here, so runner and records must not be used below.
    RebuildEnv();
    TestEnemy* ordinary = Make(qzVec3(0, 1, 0));
    ordinary->DetachAndDelete();
    // Had the enemy been counted out without being counted in, the count would not be 0 either.
    EXPECT_EQ(m_env->m_liveEnemyCount, 0u) << "outside a challenge nothing is counted";
}

}  // namespace enemy_test

namespace enemy_test {

TEST_F(EnemyTest, TwoSeededRunsOfSixHundredFramesLeaveEveryEntityInTheSamePlace) {
    // Walking enemies that shake (random jitter) and turn at the walls, and item pickups the factory builds
    // from the level's nodes.
    auto run = [this] {
        // Seeds the generator again, which is what lets the second run draw the same numbers as
        // the first. The LoadLevel below builds the real stage without seeding.
        RebuildEnv();
        fixture::LevelNodeDesc small = enemy_fixture::Node(OBJECTTYPE_MAGIC_SMALL, -3, 2);
        fixture::LevelNodeDesc large = enemy_fixture::Node(OBJECTTYPE_MAGIC_LARGE, 3, 2);
        small.spawnKind = large.spawnKind = 3;  // spawned wherever they are
        LoadLevel({small, large},
                  {enemy_fixture::Solid(-12, -2, 12, 0), enemy_fixture::Solid(-14, -2, -12, 6),
                   enemy_fixture::Solid(12, -2, 14, 6)});
        std::vector<TestEnemy*> enemies;
        for (int i = 0; i < 3; ++i) {
            enemies.push_back(Make(qzVec3(-6.0f + 6.0f * float(i), 3.0f + float(i), 0)));
            // A run that began with another generator state would give other walking speeds and so
            // other final places.
            const float extra = qzRandomFloat(1.0f);  // drawn from the seeded generator
            enemies.back()->m_walkSpeed = 2.0f + float(i) + extra;
        }
        for (int frame = 0; frame < 600; ++frame) {
            for (TestEnemy* enemy : enemies) {
                if (enemy->Body()->IsTouchingX(enemy->m_walkSpeed)) enemy->m_walkSpeed = -enemy->m_walkSpeed;
                // Starts a shake in frames 0, 97, 194, 291, 388, 485 and 582, seven times per
                // enemy.
                if (frame % 97 == 0) enemy->StartHitShake(0.0f);
            }
            Frames(1);
        }
        std::vector<qzVec3> positions;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // Gathered in the order of the root's children, so a change in that order shows up as
            // well as a change of place.
            positions.push_back(child->GetPosition());
            if (child->m_objectType == OBJECTTYPE_MAGIC_SMALL || child->m_objectType == OBJECTTYPE_MAGIC_LARGE) {
                // A pickup adds a second entry with its type, so two pickups that traded places in
                // the list are noticed. Indexes in the result therefore count entries, not
                // entities.
                positions.push_back(qzVec3(float(child->m_objectType), 0, 0));
            }
        });
        return positions;
    };
    const std::vector<qzVec3> first = run();
    const std::vector<qzVec3> second = run();
    // Has to stop the test on a mismatch, because the loop below uses the first size to index both
    // lists.
    ASSERT_EQ(first.size(), second.size());
    // Keeps two empty runs from passing as equal.
    ASSERT_GE(first.size(), 5u) << "three enemies and the two pickups of the level";
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "entity " << i;
}

}  // namespace enemy_test

namespace enemy_test {

TEST_F(EnemyTest, OnlyAWaveSpawnersEnemyRunsItsFirstUpdateAndItsDeathLetsTheSpawnerGo) {
    // Static, so the description outlives the test body should the spawner still hold its address
    // when the stage is torn down.
    static const WaveSpawnDesc kNothing;
    auto* spawner = new WaveSpawn(m_env.get(), qzVec3(), &kNothing);
    // With no spawns left the spawner adds no enemies of its own, and waved is the only one it
    // follows.
    spawner->m_spawnsLeft = 0;
    qzEntity::AddChild(m_env->GetRootEntity(), spawner);
    TestEnemy* waved = Make(qzVec3(-3, 1, 0));
    // The link is made by hand in both directions: the enemy knows its spawner, and the spawner
    // holds a reference to the enemy. Both ends have to be cleared at death.
    waved->m_pTracker = spawner;
    qzEntityRef::Set(&spawner->m_spawned, waved);
    TestEnemy* placed = Make(qzVec3(3, 1, 0));
    Frames(3);
    // Three frames ran but the count is 1, so the first update is not repeated.
    EXPECT_EQ(waved->firstUpdates, 1);
    EXPECT_EQ(placed->firstUpdates, 0);
    waved->m_stateMachine.RequestState(Enemy::kStateDying);
    // One frame is well under the 0.1 s a dying enemy lasts, so waved can still be read below, and
    // the cleared reference comes from entering the state and not from deletion.
    Frames(1);
    EXPECT_EQ(spawner->m_spawned.Get(), nullptr) << "the spawner's reference is cleared at death";
    EXPECT_EQ(waved->m_pTracker, nullptr);
}

TEST_F(EnemyTest, TheHurtFlashRunsOnTheRawFrameTimeWhateverTheGameSpeed) {
    TestEnemy* enemy = Make(qzVec3(0, 1, 0));
    Frames(1);
    m_env->m_timeScale = 0.5f;
    enemy->StartHurtFlash();
    EXPECT_FALSE(enemy->m_combat.m_pAttackShape->m_bActive) << "the flash holds the attack off";
    EXPECT_EQ(enemy->m_pAnim->m_sprite.m_palette, nullptr) << "palette 601: no palette is swapped";
    // At half speed 1/3 s of game time would take 40 frames, while raw time needs 20. The checks
    // after 19 and 21 frames enclose that end and leave room for rounding at the 20th.
    Frames(19);
    EXPECT_GT(enemy->m_hurtTimer, 0.0f);
    Frames(2);
    EXPECT_FLOAT_EQ(enemy->m_hurtTimer, 0.0f) << "1/3 s of raw time, not of game time";
    EXPECT_TRUE(enemy->m_combat.m_pAttackShape->m_bActive) << "and the attack is back";
    // Back to normal speed for whatever still runs on this stage.
    m_env->m_timeScale = 1.0f;
}

TEST_F(EnemyTest, AHurtFlashShowsTheSpritesColoursThroughTheLightningAndHandsThemBackAfter) {
    TestEnemy* enemy = Make(qzVec3(0, 1, 0));
    SilhouetteComponent* silhouette = new SilhouetteComponent();
    // The component is made by the test, so its links to the enemy and to the sprite are set by
    // hand.
    silhouette->m_pEntity = enemy;
    silhouette->m_pAnim = enemy->m_pAnim;
    enemy->AddComponent(silhouette, true);
    Frames(1);
    // Black, as in a dark storm.
    silhouette->m_bBlack = silhouette->m_bBlackThisFrame = true;
    silhouette->SetDark();
    enemy->m_palette = 72;
    enemy->StartHurtFlash();
    const uint8_t* colour = enemy->m_pAnim->m_sprite.m_colour;
    // The bitwise and is 0xff only if all four channels are 0xff; a black sprite would give 0.
    EXPECT_EQ(colour[0] & colour[1] & colour[2] & colour[3], 0xff) << "the flash shows the sprite's own colours";
    // The flash switches the component off as it starts, so that it cannot paint the sprite black
    // again meanwhile.
    EXPECT_FALSE(silhouette->m_bEnabled);
    EXPECT_FALSE(silhouette->m_bBlack);
    // 21 frames are 0.35 s, one frame past the flash of 1/3 s.
    Frames(21);
    EXPECT_FLOAT_EQ(enemy->m_hurtTimer, 0.0f);
    EXPECT_TRUE(silhouette->m_bEnabled) << "back on the lightning once the flash ends";
}

}  // namespace enemy_test
