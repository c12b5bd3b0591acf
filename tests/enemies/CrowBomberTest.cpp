/*
 * Checks a flying crow that carries a potion, drops it near the hero, or dives when the potion has
 * been destroyed. Place loads a level with the crow between a floor and a ceiling, and the crow
 * has its potion after the first frame. From there the tests either let it fly to the hero or
 * interfere with the potion through hits. A potion ends in an Explosion entity, whose attack mask
 * tells whom it hurts. Some tests use a loose potion from FreePotion and keep the crow far away.
 */
#include "enemies/CrowBomber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "combat/Explosion.h"
#include "enemies/CrowBomberPotion.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace crow_bomber_test {

// The potion hangs 2 lower, at about y 6, and so has about 5 units to fall before it meets the
// floor.
constexpr float kFlyHeight = 8.0f;

class CrowBomberTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoCrowBomberBank, fixture::WriteAnb(fixture::DemoCrowBomberBank()));
    }
    // A crow flying at kFlyHeight over a long floor (top at y 0), built in the first frame; a ceiling at y 20.
    CrowBomber* Place(float x, std::vector<fixture::LevelPropertyDesc> keys = {}, bool facingLeft = false) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_CROW_BOMBER, x, kFlyHeight, std::move(keys));
        node.spawnKind = 3;
        if (facingLeft) node.scaleX = -1.0f;
        LoadLevel({node}, {enemy_fixture::Solid(-200, -2, 200, 0), enemy_fixture::Solid(-200, 20, 200, 22)});
        Frames(1);
        return Objects<CrowBomber>(OBJECTTYPE_CROW_BOMBER).at(0);
    }
    std::vector<Explosion*> Explosions() const { return Objects<Explosion>(Explosion::kObjectType); }
    // A loose potion in the air, let go with no push.
    CrowBomberPotion* FreePotion(const qzVec3& at) {
        auto* potion = new CrowBomberPotion(m_env.get(), nullptr, at, qzVec3(1, 1, 1));
        qzEntity::AddChild(m_env->GetRootEntity(), potion);
        potion->Release(0.0f, 0.0f, 0.0f);
        return potion;
    }
    static HitInfo Hit(int32_t kind) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        return hit;
    }
    // Flies until the crow lets go of its potion; the horizontal distance to the hero then.
    float DistanceAtDrop(CrowBomber* crow, const enemy_fixture::FixturePlayer* hero) {
        // The crow has no potion any more once it lets go, which ends the loop. At 18 units a
        // second 240 frames cover 72 units, more than any hero distance used with this method.
        for (int i = 0; i < 240 && crow->GetPotion(); ++i) Frames(1);
        // This does not stop the caller: the distance is returned even if the potion was never
        // dropped.
        EXPECT_EQ(crow->GetPotion(), nullptr) << "never dropped";
        return std::fabs(hero->GetPosition().x - crow->GetPosition().x);
    }
};

TEST_F(CrowBomberTest, ItDropsItsPotionOnceTheHeroIsWithinItsDropDistanceAndThenNeverDives) {
    struct Row {
        const char* dropX;  // null: no key
        // The key counts in steps of 1.6, so 3 gives 4.8. A missing, zero or negative key gives
        // 7.2.
        float range;
    };
    // One frame of flight at 18 is 0.3: the drop comes within that of the range.
    for (const Row row : {Row{nullptr, 7.2f}, Row{"3", 4.8f}, Row{"0", 7.2f}, Row{"-2", 7.2f}}) {
        SCOPED_TRACE(row.dropX ? row.dropX : "no DROP_X");
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.dropX) keys.push_back({"DROP_X", row.dropX});
        CrowBomber* crow = Place(0.0f, keys);
        // The potion must be fetched before the drop, because GetPotion gives null afterwards.
        CrowBomberPotion* potion = crow->GetPotion();
        ASSERT_NE(potion, nullptr);
        const enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(20, 1, 0));
        // The number of plays adds up over the rows, so the count before the flight is kept and
        // one more is expected.
        const int drops = Plays(CrowBomber::kSoundDrop);
        const float distance = DistanceAtDrop(crow, hero);
        EXPECT_LE(distance, row.range + 0.01f);
        // Two frames of flight are 0.6; the bound allows for these and a little rounding.
        EXPECT_GT(distance, row.range - 0.65f);
        EXPECT_EQ(Plays(CrowBomber::kSoundDrop), drops + 1);
        EXPECT_FLOAT_EQ(potion->m_pBody->m_velocity.x, 6.0f);
        EXPECT_FLOAT_EQ(potion->m_pBody->m_gravity.y, -70.4f);
        EXPECT_EQ(potion->m_cullMode, 3);
        EXPECT_TRUE(potion->m_wind.IsEnabled());
        // 90 frames at 18 units a second are 27 units, enough to get from 7.2 before the hero to
        // well past him.
        for (int i = 0; i < 90; ++i) Frames(1);
        EXPECT_EQ(crow->GetState(), CrowBomber::kStateFly) << "it passed over the hero without diving";
    }
}

TEST_F(CrowBomberTest, ADroppedPotionFallsAndExplodesOnTheFirstGroundContactHurtingPlayers) {
    CrowBomber* crow = Place(0.0f);
    CrowBomberPotion* potion = crow->GetPotion();
    const enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(30, 1, 0));
    DistanceAtDrop(crow, hero);
    const float dropY = potion->GetPosition().y;
    EXPECT_NEAR(dropY, crow->GetPosition().y - 2.0f, 0.05f) << "carried at its point under the crow";
    int frames = 0;
    float lastY = dropY, vy = 0.0f;
    // The count goes up once for each frame that is run. The height and speed are read before the
    // frame, so after the loop they are the last values from before the explosion.
    while (Explosions().empty() && frames++ < 120) {
        lastY = potion->GetPosition().y;
        vy = potion->m_pBody->m_velocity.y;
        Frames(1);
    }
    ASSERT_EQ(Explosions().size(), 1u);
    EXPECT_TRUE(Objects<CrowBomberPotion>(OBJECTTYPE_CROW_BOMBER_POTION).empty());
    // The speed was read one frame before the explosion, and one more frame is allowed. A fall
    // from y 6 to 0.8 takes about 23 frames, for which the bound is -70.4 * 21 / 60, or about
    // -24.6.
    EXPECT_LT(vy, -70.4f * float(frames - 2) / 60.0f) << "falling under its own pull";
    // The potion's centre rests 0.8 above the floor. At the end it falls more than 0.4 in a frame,
    // so the last height seen may still be that much higher.
    EXPECT_NEAR(lastY, 0.8f, 0.6f) << "on the floor";
    // Bit 1 of the mask stands for players and bit 2 for enemies.
    EXPECT_NE(Explosions()[0]->m_combat.GetAttackMask() & 1u, 0u) << "it hurts players";
    EXPECT_GE(Plays(CrowBomberPotion::kSoundExplode), 1);
}

TEST_F(CrowBomberTest, APotionDestroyedWhileCarriedSparesPlayersAndTurnsTheCrowToADive) {
    CrowBomber* crow = Place(0.0f);
    // 40 units away the hero is out of reach for both drop and dive, so the potion can be dealt
    // with first.
    const enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(40, 1, 0));
    CrowBomberPotion* potion = crow->GetPotion();
    // Asking for the response changes nothing on the potion, so one potion serves for all kinds.
    // Kinds 5 and 26 bat it away, 27 and 32 destroy it, 1 and 4 do nothing.
    for (const int32_t kind : {1, 4, 5, 26, 27, 32}) {
        const uint32_t expected = kind == 5 || kind == 26 ? 0x102u : kind == 27 || kind == 32 ? 1u : 0u;
        EXPECT_EQ(potion->GetHitResponse(Hit(kind)), expected) << "kind " << kind;
    }
    HitInfo strike = Hit(27);
    potion->m_combat.ReceiveHit(0, strike);
    // The explosion exists as soon as the hit is received, before another frame has run.
    ASSERT_EQ(Explosions().size(), 1u);
    EXPECT_EQ(Explosions()[0]->m_combat.GetAttackMask() & 1u, 0u) << "players are spared";
    Frames(1);
    EXPECT_EQ(crow->GetPotion(), nullptr);

    int frames = 0;
    while (crow->GetState() != CrowBomber::kStateDive && frames++ < 240) Frames(1);
    ASSERT_EQ(crow->GetState(), CrowBomber::kStateDive);
    const float distance = std::fabs(hero->GetPosition().x - crow->GetPosition().x);
    EXPECT_LE(distance, 11.2f + 0.01f);
    EXPECT_GT(distance, 11.2f - 0.65f);
    // Down at 32 and up again: speeds 12 + 26 t (to 38) and -32 + 48 t (to 24).
    Frames(30);
    qzVec3 v = crow->m_pBody->GetLinearVelocity();
    // Half a second into the dive the speeds are 12 + 13 = 25 across and -32 + 24 = -8 down.
    EXPECT_NEAR(v.x, 12.0f + 26.0f * 0.5f, 0.5f);
    EXPECT_NEAR(v.y, -32.0f + 48.0f * 0.5f, 1.0f);
    Frames(60);
    v = crow->m_pBody->GetLinearVelocity();
    // At 1.5 s the sums would give 51 across and 40 up, so both speeds have reached their limits.
    EXPECT_FLOAT_EQ(v.x, 38.0f);
    EXPECT_FLOAT_EQ(v.y, 24.0f);
    EXPECT_EQ(crow->GetState(), CrowBomber::kStateDive) << "it dives once";
}

TEST_F(CrowBomberTest, KillingTheCrowDropsThePotionForwardAndDestroyingItTakesThePotionAlong) {
    CrowBomber* crow = Place(0.0f, {}, true);
    CrowBomberPotion* potion = crow->GetPotion();
    crow->RequestState(Enemy::kStateDying);
    // The request alone does not free the potion; the crow lets go when the frame is run.
    Frames(1);
    EXPECT_EQ(crow->GetPotion(), nullptr);
    EXPECT_FLOAT_EQ(potion->m_pBody->m_velocity.x, -6.0f) << "pushed the way the crow faced";
    EXPECT_FLOAT_EQ(potion->m_pBody->m_gravity.y, -70.4f);

    // A new level is loaded for the second case, so the crow and potion of the first must not be
    // used from here on.
    crow = Place(0.0f);
    potion = crow->GetPotion();
    crow->DetachAndDelete();
    // Asked before the next frame, while the potion is marked dead but can still be read.
    EXPECT_TRUE(potion->IsDead());
    Frames(1);
    EXPECT_TRUE(Explosions().empty()) << "gone without exploding";
}

TEST_F(CrowBomberTest, ABattedPotionFliesUpAndBurstsOnTheCeilingOrOnItsFuse) {
    struct Row {
        int32_t kind;
        float startY;
        float speed, fuse;
        int minFrames, maxFrames;
    };
    // The view reaches y 12. Kind 5 flies at 34 from y 12 into the ceiling at y 20 (its top 0.8 above its
    // centre) in about 0.3 s; under its pull of 70.4 it would turn at y 20.2. Kind 26 from y 3 explodes on its
    // 0.2 s fuse, its point 1.6 above still in view (it leaves at 0.26 s); from y 8 that point leaves the view
    // at 0.07 s, before the fuse runs out.
    const Row rows[] = {{5, 12.0f, 34.0f, 0.0f, 10, 25}, {26, 3.0f, 38.0f, 0.2f, 11, 13}, {26, 8.0f, 38.0f, 0.2f, 3, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "kind " << row.kind << " from " << row.startY);
        // The level is needed for its floor and ceiling. Its crow starts 100 units away and in 60
        // frames comes only about 18 nearer, so it plays no part.
        Place(-100.0f);
        CrowBomberPotion* potion = FreePotion(qzVec3(0, row.startY, 0));
        HitInfo bat = Hit(row.kind);
        // The hit is handed straight to OnBlocked, which skips contact and response. No frame has
        // run since the release, so the potion is still at its starting height.
        potion->OnBlocked(bat);
        EXPECT_FLOAT_EQ(potion->m_pBody->m_velocity.y, row.speed);
        EXPECT_NE(potion->m_combat.GetAttackMask() & 2u, 0u) << "it strikes enemies now";
        // Kind 5 sets no fuse, so the ceiling has to end its flight.
        EXPECT_FLOAT_EQ(potion->m_fuse, row.fuse);
        int frames = 0;
        float topY = 0.0f;
        while (Explosions().empty() && frames++ < 60) {
            // Taken before the frame, as the potion may be gone after it.
            topY = potion->GetPosition().y;
            Frames(1);
        }
        ASSERT_EQ(Explosions().size(), 1u);
        EXPECT_GE(frames, row.minFrames);
        // For kind 5 the climb from 12 to 19.2 takes about 0.31 s, or 19 frames. The fuse of 0.2 s
        // is 12 frames, and leaving the view after 0.07 s is about 4.
        EXPECT_LE(frames, row.maxFrames);
        if (row.kind == 5) {
            // The centre can get no higher than 20 - 0.8 = 19.2; the bound is lower because the
            // last frame before the burst is the one seen.
            EXPECT_GT(topY, 18.5f) << "at the ceiling";
        }
    }
}

TEST_F(CrowBomberTest, AFallingPotionShattersOnAHero) {
    // The heroes' bank with a defence box over the standing hero.
    fixture::AnbRecipe heroBank = player_test::HeroBank();
    // The box goes into all frames of the sequence, so the hero can be hit whichever one is
    // showing.
    for (fixture::AnbFrame& frame : heroBank.sequences.at(0).frames) {
        frame.properties.push_back({"defense_collision", fixture::kAnbProperty_Rect, {0, 16, 8, 16, 0}});
    }
    // Written before Place, so that the bank is there when the level and the hero are made.
    m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(heroBank));
    Place(-100.0f);
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(0, 1, 0));
    // The environment leaves heroes to the tests: this one's update places its defence box.
    const auto step = [&] {
        // The hero is updated first, so his box is in place when the potion moves in the same
        // step.
        hero->Update(enemy_fixture::kStep);
        Frames(1);
    };
    // Ten steps let the hero settle, so that the potion starts 5 above the place where he really
    // stands.
    for (int i = 0; i < 10; ++i) step();
    CrowBomberPotion* potion = FreePotion(hero->GetPosition() + qzVec3(0, 5, 0));
    int frames = 0;
    while (Explosions().empty() && frames++ < 60) step();
    ASSERT_EQ(Explosions().size(), 1u);
    EXPECT_GT(Explosions()[0]->GetPosition().y, hero->GetPosition().y + 0.5f) << "above the hero, not on the floor";
    (void)potion;
}

}  // namespace crow_bomber_test
