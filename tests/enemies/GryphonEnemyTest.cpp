/*
 * Covers the gryphon's choice of attack, the timing of its bursts, its wind, its blocking and its
 * death, and then the flight of its balls. Place builds one gryphon above a floor, and the sign of
 * the scale sets its facing. Most tests step frames and watch state changes, sounds and new
 * children of the root entity, while attack choice and hit answers are also asked for directly.
 * The last two tests build balls themselves, without a burst. The game mode comes from the active
 * save record, so it has to be set before the gryphon is placed.
 */
#include "enemies/GryphonEnemy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "combat/Explosion.h"
#include "enemies/EnemyFixture.h"
#include "enemies/GryphonBall.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"

namespace gryphon_enemy_test {

class GryphonEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoGryphonBank, fixture::WriteAnb(fixture::DemoGryphonBank()));
        m_folder->Write(fixture::kDemoGryphonBallBank, fixture::WriteAnb(fixture::DemoGryphonBallBank()));
        m_folder->Write(fixture::kDemoSparkleParticleBank, fixture::WriteAnb(fixture::DemoSparkleParticleBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its death drop
    }
    GryphonEnemy* Place(float scaleX = 1.0f, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_GRYPHON_ENEMY, 0, 1.6f, std::move(keys));
        node.scaleX = scaleX;
        LoadLevel({node}, {enemy_fixture::Solid(-60, -2, 60, 0)});
        Frames(1);
        // at(0) throws when no gryphon is listed, so a failed spawn ends the test here and no bad
        // pointer gets out.
        return Objects<GryphonEnemy>(OBJECTTYPE_GRYPHON_ENEMY).at(0);
    }
    template <typename T>
    std::vector<T*> Children() const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* typed = dynamic_cast<T*>(child)) {
                // A dead child can still hang under the root until it is swept, so it is left out
                // of the result.
                if (!child->IsDead()) out.push_back(typed);
            }
        });
        return out;
    }
    // The attack states entered in order over the frames.
    std::vector<int32_t> Attacks(GryphonEnemy* gryphon, int frames) {
        std::vector<int32_t> attacks;
        int32_t last = gryphon->GetState();
        for (int frame = 0; frame < frames; ++frame) {
            Frames(1);
            const int32_t state = gryphon->GetState();
            // This relies on the attack states being numbered from kStateBurst upward. The state
            // held at the start is not reported, and the same attack counts twice only if another
            // state was seen in between.
            if (state != last && state >= GryphonEnemy::kStateBurst) attacks.push_back(state);
            last = state;
        }
        return attacks;
    }
    static bool IsListedWind(const WindSource* source) {
        bool found = false;
        // ForEach has no early exit here, so the result is gathered over the whole list.
        WindSource::GetList().ForEach([&](WindSource* s) { found = found || s == source; });
        return found;
    }
};

TEST_F(GryphonEnemyTest, ItSwipesOnlyAtAPlayerFromOneToJustUnderSevenPointTwoInFront) {
    struct Case {
        float scaleX, dx;
        int32_t attack;
    };
    // The rows sit on both sides of each limit: 1.0 still counts as in reach and 7.2 no longer
    // does. A player 3 to the left is behind a gryphon of scale 1 but in front of one of scale -1,
    // so the distance is measured along the facing.
    const Case cases[] = {
        {1.0f, 7.2f, GryphonEnemy::kStateBurst},   {1.0f, 7.1f, GryphonEnemy::kStateSwipe},
        {1.0f, 1.0f, GryphonEnemy::kStateSwipe},   {1.0f, 0.9f, GryphonEnemy::kStateBurst},
        {1.0f, -3.0f, GryphonEnemy::kStateBurst},  {-1.0f, -3.0f, GryphonEnemy::kStateSwipe},
        {-1.0f, 3.0f, GryphonEnemy::kStateBurst},
    };
    for (const Case& c : cases) {
        GryphonEnemy* gryphon = Place(c.scaleX);
        const qzVec3 at = gryphon->GetPosition();
        AddPlayer(qzVec3(at.x + c.dx, at.y, 0.0f));
        EXPECT_EQ(gryphon->ChooseAttack(), c.attack) << "scale " << c.scaleX << ", player " << c.dx << " away";
    }
    GryphonEnemy* gryphon = Place();
    AddPlayer(gryphon->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
    // The player at 3 is well in reach, so only the memory of the last attack can turn the choice
    // to a burst.
    gryphon->m_lastAttack = GryphonEnemy::kStateSwipe;
    EXPECT_EQ(gryphon->ChooseAttack(), GryphonEnemy::kStateBurst) << "never two swipes in a row";
}

TEST_F(GryphonEnemyTest, WithAPlayerInReachSwipesAndBurstsAlternateAndItNeverFlaps) {
    GryphonEnemy* gryphon = Place();
    AddPlayer(gryphon->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
    const std::vector<int32_t> attacks = Attacks(gryphon, 60 * 30);
    ASSERT_GE(attacks.size(), 4u);
    for (size_t i = 0; i < attacks.size(); ++i) {
        // With a player in reach the first attack is a swipe, so even places hold swipes and odd
        // ones bursts. The list covers 30 s and must hold at least four attacks.
        EXPECT_EQ(attacks[i], i % 2 == 0 ? GryphonEnemy::kStateSwipe : GryphonEnemy::kStateBurst) << i;
    }
    EXPECT_GE(Plays(GryphonEnemy::kSoundSwipe), 1);
    EXPECT_EQ(Plays(GryphonEnemy::kSoundFlap), 0);
}

TEST_F(GryphonEnemyTest, ABurstFiresItsBallsFromItsMouthOnlyInItsTwoWindowsWithTheShotSoundAtTheFirstAndSixth) {
    // The bank's "fireball_point" lies 1.2 ahead of the gryphon and 0.4 above it.
    for (float facing : {1.0f, -1.0f}) {
        SCOPED_TRACE(facing);
        GryphonEnemy* gryphon = Place(facing);
        // Sounds are counted per facing, so those of the previous round are cleared first.
        m_sounds->Clear();
        while (gryphon->GetState() != GryphonEnemy::kStateBurst) Frames(1);
        std::vector<float> fired;
        // Holds how many balls have been counted so far, so the inner loop looks just at the new
        // ones. This works as long as new children are listed last and no ball leaves during the
        // burst.
        size_t seen = 0;
        while (gryphon->GetState() == GryphonEnemy::kStateBurst) {
            Frames(1);
            const std::vector<GryphonBall*> balls = Children<GryphonBall>();
            for (size_t i = seen; i < balls.size(); ++i) {
                fired.push_back(gryphon->m_stateMachine.GetStateTime());
                EXPECT_EQ(balls[i]->m_kind, 1);
                EXPECT_EQ(balls[i]->IsFacingLeft(), facing < 0.0f);
                const qzVec3 offset = balls[i]->GetPosition() - gryphon->GetPosition();
                // Multiplying by the facing makes "ahead" positive on both sides. The slack of 0.5
                // leaves room for the ball's first move: a ball of kind 1 covers 12.5 in 0.5 s,
                // which is about 0.42 in one frame.
                EXPECT_NEAR(offset.x * facing, 1.2f, 0.5f) << "ahead, at the mouth";
            }
            seen = balls.size();
        }
        ASSERT_GE(fired.size(), 6u) << "the sixth shot plays the sound again";
        for (float t : fired) EXPECT_TRUE((t > 0.9f && t < 1.27f) || (t > 2.23f && t < 2.61f)) << t;
        // One sound belongs to the first shot and one to the sixth, hence two sounds for six or
        // more balls.
        EXPECT_EQ(Plays(GryphonEnemy::kSoundShot), 2);
        EXPECT_EQ(Plays(GryphonEnemy::kSoundBurst), 1);
    }
}

TEST_F(GryphonEnemyTest, InHardModeGustsAndBurstsAlternateAndTheWindBlowsAwayFromItsFacing) {
    // Player type 2 is what makes this the hard mode, and it is set before Place so that the
    // gryphon is built under it.
    SaveManager::Get()->GetActiveRecord().uPlayerType = 2;
    GryphonEnemy* gryphon = Place(-1.0f);
    EXPECT_TRUE(gryphon->IsFacingLeft());
    EXPECT_FLOAT_EQ(gryphon->m_windDirection.x, 1.0f) << "set before the facing, toward +x";
    EXPECT_FALSE(IsListedWind(&gryphon->m_windSource));
    // Facing left, the area reaches 16 ahead (left) and 4 behind.
    const qzBox area = gryphon->GetWindArea();
    const qzVec3 at = gryphon->GetPosition();
    // With 16 to the left and 4 to the right the area is 20 wide. Its half extent is 10 and its
    // centre lies at (-16 + 4) / 2 = -6 from the gryphon.
    EXPECT_NEAR(area.m_centre.x, at.x - 6.0f, 1e-4f);
    EXPECT_NEAR(area.m_halfExtents.x, 10.0f, 1e-4f);
    EXPECT_NEAR(area.m_halfExtents.y, 16.0f, 1e-4f);
    ASSERT_NE(gryphon->m_pWindEffect, nullptr);
    const qzParticleEffect* effect = gryphon->m_pWindEffect->GetEffect();
    ASSERT_NE(effect, nullptr);
    // The flags that start true are joined with "and", those that start false with "or". One wrong
    // frame among the 1800 therefore sticks until the checks after the loop.
    bool windDuringFlap = true, windOutsideFlap = false, sparkles = true, sparklesOutside = false;
    std::vector<int32_t> attacks;
    int32_t last = gryphon->GetState();
    for (int frame = 0; frame < 60 * 30; ++frame) {
        Frames(1);
        const int32_t state = gryphon->GetState();
        const bool listed = IsListedWind(&gryphon->m_windSource);
        if (state == GryphonEnemy::kStateFlap) {
            windDuringFlap = windDuringFlap && listed;
            sparkles = sparkles && effect->m_running;
        } else {
            windOutsideFlap = windOutsideFlap || listed;
            sparklesOutside = sparklesOutside || effect->m_running;
        }
        if (state != last && state >= GryphonEnemy::kStateBurst) attacks.push_back(state);
        last = state;
    }
    ASSERT_GE(attacks.size(), 4u);
    for (size_t i = 0; i < attacks.size(); ++i) {
        // No player is placed, so no swipe comes up. In this mode the first attack is a burst and
        // the flap takes every second place.
        EXPECT_EQ(attacks[i], i % 2 == 0 ? GryphonEnemy::kStateBurst : GryphonEnemy::kStateFlap) << i;
    }
    EXPECT_TRUE(windDuringFlap);
    EXPECT_FALSE(windOutsideFlap);
    EXPECT_TRUE(sparkles) << "the wind's sparkles show while it flaps";
    EXPECT_FALSE(sparklesOutside);
    EXPECT_FLOAT_EQ(gryphon->m_windSource.m_direction.x, 1.0f);
    EXPECT_FLOAT_EQ(gryphon->m_windSource.m_strength, 100.0f);
}

TEST_F(GryphonEnemyTest, HitsFromBelowOrTheRightAreBlockedUnlessTheyPassThrough) {
    GryphonEnemy* gryphon = Place();
    const qzVec3 at = gryphon->GetPosition();
    struct Case {
        int32_t kind;
        uint32_t flags;
        float dx, dy;
        uint32_t response;
    };
    const uint32_t survives = kHitDamage | kHitSurvives;  // the base's answer to a hit it survives
    // The first row would get through by its position, from the left and 3 above, so it is the
    // kind 4 that blocks it, with 0x06. For kind 1 a height of 1.9 is blocked and 2.0 is not, and
    // an origin on the right at the same height is blocked as well. Flag 0x400 lets that last hit
    // pass.
    const Case cases[] = {
        {4, 0, -1.0f, 3.0f, 0x06u},       {1, 0, 1.0f, 0.0f, 0x0Au},  {1, 0, -1.0f, 1.9f, 0x0Au},
        {1, 0, 0.0f, 2.0f, survives},     {1, 0x400, 1.0f, 0.0f, survives},
    };
    for (const Case& c : cases) {
        HitInfo hit;
        hit.desc.attackKind = c.kind;
        hit.desc.flags = c.flags;
        hit.desc.damage = 1.0f;
        hit.origin = at + qzVec3(c.dx, c.dy, 0.0f);
        // Only the low four bits are compared; higher bits of the answer are left open.
        EXPECT_EQ(gryphon->GetHitResponse(hit) & 0xFu, c.response) << c.kind << " at " << c.dx << ", " << c.dy;
    }
}

TEST_F(GryphonEnemyTest, ItDiesThroughItsDeathFlashAndIsGoneAfterIt) {
    GryphonEnemy* gryphon = Place();
    gryphon->RequestState(Enemy::kStateDying);
    Frames(1);
    EXPECT_EQ(Plays(GryphonEnemy::kSoundDeath), 1);
    HitInfo hit;
    hit.desc.damage = 1.0f;
    EXPECT_EQ(gryphon->GetHitResponse(hit), 0u);
    // 1.8 s is 108 frames. After 1 + 100 the gryphon must still be there, and after 15 more, at
    // 116, it must be gone.
    Frames(100);
    EXPECT_TRUE(IsListed(gryphon)) << "its flash lasts 1.8 s";
    Frames(15);
    EXPECT_FALSE(IsListed(gryphon));
}

TEST_F(GryphonEnemyTest, WaveBallsFlyTheirWaveWithoutALifetime) {
    Place();
    struct Case {
        int32_t kind;
        float dx, dy;  // after 0.5 s, facing right
    };
    // The values are the path after 0.5 s. Kinds 0 and 1 fly at 25 a second with a sine argument
    // of 10 * 0.5 = 5, the others at 15 a second with 5 * 0.5 = 2.5. Kinds 1 and 3 mirror 0 and 2.
    // Kind 5 also ends 1.6 lower, at about -2.99 - 1.6 = -4.59.
    const Case cases[] = {
        {0, 12.5f, 4.0f * std::sin(5.0f)},  {1, 12.5f, -4.0f * std::sin(5.0f)},  {2, 7.5f, 7.0f * std::sin(2.5f)},
        {3, 7.5f, -7.0f * std::sin(2.5f)},  {5, 7.5f, -5.0f * std::sin(2.5f) - 1.6f},
    };
    for (const Case& c : cases) {
        const qzVec3 start(-20.0f, 10.0f, 0.0f);
        auto* ball = new GryphonBall(c.kind, m_env.get(), start, qzVec3(1.0f, 0.0f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        Frames(30);
        EXPECT_NEAR(ball->GetPosition().x - start.x, c.dx, 0.05f) << "kind " << c.kind;
        EXPECT_NEAR(ball->GetPosition().y - start.y, c.dy, 0.05f) << "kind " << c.kind;
        Frames(600);
        EXPECT_TRUE(IsListed(ball)) << "kind " << c.kind << " lives on";
        // After ten seconds more the ball is still flying, so it is marked dead by hand and swept
        // by the next frame before the next kind starts.
        ball->m_flags |= kEntityFlag_Dead;
        Frames(1);
    }
    // The same kind 2 with its direction reversed covers the same 7.5, to the left.
    auto* left = new GryphonBall(2, m_env.get(), qzVec3(), qzVec3(-1.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), left);
    Frames(30);
    EXPECT_NEAR(left->GetPosition().x, -7.5f, 0.05f);
}

TEST_F(GryphonEnemyTest, AFallingBallBlowsUpWhereItLandsAndIsGoneATenthLater) {
    Place();
    auto* ball = new GryphonBall(GryphonBall::kKindFalling, m_env.get(), qzVec3(-20.0f, 6.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    ASSERT_NE(ball->m_pCharacter, nullptr);
    int frames = 0;
    while (Children<Explosion>().empty() && frames++ < 240) Frames(1);
    ASSERT_EQ(Children<Explosion>().size(), 1u) << "after " << frames << " frames";
    // The explosion is compared with the ball before any further frame runs, while both are still
    // in the world.
    const Explosion* explosion = Children<Explosion>()[0];
    EXPECT_EQ(explosion->m_kind, GryphonBall::kExplosionKind);
    EXPECT_NEAR(explosion->GetPosition().y, ball->GetPosition().y - 0.8f, 1e-4f);
    EXPECT_GT(ball->GetPosition().x, -20.0f) << "pushed toward +x";
    EXPECT_FLOAT_EQ(ball->m_pAnim->m_localOffset.z, 3.1f);
    // Three frames are 0.05 s, so the ball is still listed. Four more make 7 frames, about 0.117
    // s, which is past the 0.1 s it has left after landing.
    Frames(3);
    EXPECT_TRUE(IsListed(ball));
    Frames(4);
    EXPECT_FALSE(IsListed(ball)) << "0.1 s after landing";
}

}  // namespace gryphon_enemy_test
