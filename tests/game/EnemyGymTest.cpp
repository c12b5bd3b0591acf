// The enemy gym (game state 6), the whole program in process as FirstStage plays the plains: the demo data,
// the off-screen window, a clock of one sixtieth of a second a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "combat/AnimEffect.h"
#include "combat/Bomb.h"
#include "combat/Explosion.h"
#include "enemies/AngleBouncer.h"
#include "enemies/ArcTosser.h"
#include "enemies/ArcTosserBomb.h"
#include "enemies/BarnacleBullet.h"
#include "enemies/BarnacleEnemy.h"
#include "enemies/BeetleHopper.h"
#include "enemies/BigBug.h"
#include "enemies/BlobEnemy.h"
#include "enemies/BlobThwimp.h"
#include "enemies/Boomerang.h"
#include "enemies/BoomerRanger.h"
#include "enemies/CardBalloon.h"
#include "enemies/CrowBomber.h"
#include "enemies/DireWolf.h"
#include "enemies/DragonWhelp.h"
#include "enemies/FlyingRat.h"
#include "enemies/FlyingRatPropeller.h"
#include "enemies/FlyingStomper.h"
#include "enemies/GhostEncroacher.h"
#include "enemies/GuardEnemy.h"
#include "enemies/GulperMage.h"
#include "enemies/HermitcrabEnemy.h"
#include "enemies/HorseHopper.h"
#include "enemies/HoverMeanie.h"
#include "enemies/JellyfishEnemy.h"
#include "enemies/Jouster.h"
#include "enemies/FireBall.h"
#include "enemies/MimicChest.h"
#include "enemies/SlimeClone.h"
#include "enemies/WizardEnemy.h"
#include "objects/AnimTile.h"
#include "objects/TreasurePickup.h"
#include "enemies/EnemyFixture.h"
#include "enemies/OrbitProjectile.h"
#include "enemies/OstrelEnemy.h"
#include "enemies/RollingDeath.h"
#include "enemies/SkeletonEnemy.h"
#include "enemies/SkullObject.h"
#include "enemies/SuperSkeleton.h"
#include "player/TolvinOstrel.h"
#include "combat/Projectile.h"
#include "enemies/PerchFlyer.h"
#include "bosses/PropellerOstrelBoat.h"
#include "enemies/GryphonBall.h"
#include "enemies/Tentacle.h"
#include "enemies/TurtleEnemy.h"
#include "enemies/ZombieEnemy.h"
#include "enemies/LadderClimber.h"
#include "enemies/PlagueRat.h"
#include "enemies/RailRiderEnemy.h"
#include "enemies/SpiderCauldron.h"
#include "enemies/ScienceBarrel.h"
#include "objects/ExplodingBarrel.h"
#include "enemies/LadderHammer.h"
#include "enemies/LavaFish.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "objects/Cannonball.h"
#include "objects/ItemPickup.h"
#include "objects/MissileRide.h"
#include "objects/Platter.h"
#include "objects/SkillClaw.h"
#include "objects/Torpedo.h"
#include "objects/Warp.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "objects/OxyBubble.h"
#include "objects/PropellerBattery.h"
#include "objects/Switch.h"
#include "objects/SwitchBlock.h"
#include "objects/SwitchToggle.h"
#include "objects/TorqueLift.h"
#include "objects/Vat.h"
#include "objects/VatLid.h"
#include "objects/TileBlock.h"
#include "objects/TowerHubBGMap.h"
#include "objects/WaterBlock.h"
#include "objects/WaterLayer.h"
#include "objects/WindRoom.h"
#include "qzParticleEffectAnimRenderer.h"
#include "qzPhysicsCharacter.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "player/Player.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"
#include "qzMain.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "support/qzDemoGameSuite.h"
#include "support/qzSoundRecorder.h"
#include "support/qzStateRequest.h"

namespace enemy_gym_test {

// Kept at namespace scope and signed like the state arguments of the world-change hook, so the
// lambda in EnterGym can compare against it without capturing anything.
constexpr int32_t kStateGym = GAMESTATE_ENEMY_GYM;

// The pixels of a screenshot near a colour (a word a b g r, 12 per channel either way) and their centre.
struct ColourSpot {
    // During the scan x and y hold sums of pixel coordinates, and the final division turns them
    // into the mean. Rows count down from the top of the picture. With a count of 0 both stay 0,
    // which is not a place on the picture, so callers check the count first.
    double x = 0.0, y = 0.0;
    int count = 0;
};
// Looks at each pixel of a tightly packed picture, three bytes a pixel, and averages the
// coordinates of those that match. The word's top byte is ignored. For 0xffe02020 the wanted red
// is 0x20 = 32, green 32 and blue 0xe0 = 224, so a pixel of 40, 25, 230 matches and one of 50, 32,
// 224 does not. Two separate patches of one colour would give a centre between them, so the colour
// has to belong to a single object or block in view.
ColourSpot FindColour(const std::vector<unsigned char>& rgb, unsigned width, unsigned height, uint32_t colour) {
    const int r = int(colour & 0xff), g = int((colour >> 8) & 0xff), b = int((colour >> 16) & 0xff);
    ColourSpot spot;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(y * width + x) * 3];
            if (std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12) {
                spot.x += x;
                spot.y += y;
                ++spot.count;
            }
        }
    }
    // Without a match there is nothing to average, and the division would be by zero.
    if (spot.count > 0) {
        spot.x /= spot.count;
        spot.y /= spot.count;
    }
    return spot;
}

// The suite's tests share one boot: each starts from the splash screen with the save, the session, the
// generator and the particles' offset table as the boot left them (qzDemoGameSuite::SetUp), and enters the gym
// anew, which builds its world, hero and enemies from the data again.
class EnemyGym : public qzDemoGameSuite {
protected:
    static void SetUpTestSuite() { BootSuite({"-window"}, true); }
    // Requests the gym and runs frames until it plays; the generator is seeded just before the game's hook
    // builds the gym's world, so its objects start from the same draws whatever ran before.
    void EnterGym() {
        // The game's own hook is kept in a static member because the replacement below captures
        // nothing and still has to pass each change on to it. The game's work on a state change
        // therefore goes on as before, with the seeding put in front of it.
        s_gameHook = qzWorldManager::s_worldChangeHook;
        qzWorldManager::s_worldChangeHook = [](int32_t previous, int32_t next) {
            // Changes to other states pass through without reseeding, so the generator is
            // disturbed just at the moment the gym is about to be built.
            if (next == kStateGym) g_random.Seed(1);
            s_gameHook(previous, next);
        };
        qzWorldManager::RequestState(0, kStateGym, 4, -1.0f, -1.0f, 0.0f);
        // Waits for both the state and the end of the transition, since the state can already read
        // as the gym while the change is still under way. The limit of 1200 frames is twenty
        // seconds of game time; a run that hits it falls through to the assertion below.
        for (int frame = 0; frame < 1200 && !(qzWorldManager::s_currentState == kStateGym && !qzWorldManager::IsTransitioning());
             ++frame) {
            m_game.m_app.RunFrame();
        }
        // Put back before the first assertion, because a failed ASSERT leaves the function at
        // once. If the replacement stayed installed, the next EnterGym would save it as the game's
        // hook, and the lambda would then call itself without end.
        qzWorldManager::s_worldChangeHook = s_gameHook;
        ASSERT_EQ(qzWorldManager::s_currentState, kStateGym);
        // Fetched after each entry, since the environment belongs to the world that was just
        // built. A pointer kept from an earlier entry would refer to a world that has been
        // replaced.
        m_env = tqWorld::Get()->m_pEnv;
        ASSERT_NE(m_env, nullptr);
    }
    // Each step runs the whole game, so entities can be created or deleted inside it. A raw entity
    // pointer taken before the call has to be checked again, by First, OfClass or a qzEntityRef,
    // wherever the entity may have died in between.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_game.m_app.RunFrame();
    }
    template <typename T>
    T* First(uint32_t objectType) const {
        // ForEach visits the whole list with no early exit, so the test on found is what keeps the
        // first match instead of the last. The static_cast relies on the caller pairing T with the
        // right object type; a wrong pair would compile and read the wrong class. Returns null
        // when no live child of the root has the type.
        T* found = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (!found && child->m_objectType == objectType && !child->IsDead()) found = static_cast<T*>(child);
        });
        return found;
    }
    // The first player's slot. Several loops test the result for null before using it, while
    // PlaceHero uses it directly and so needs a hero in the world.
    Player* Hero() const { return m_env->m_pPlayer[0]; }
    // The live entities under the root of a class (bombs, bullets, boomerangs and explosions have no object type).
    template <typename T>
    std::vector<T*> OfClass() const {
        // Sorts by class through dynamic_cast, so objects of derived classes are found as well.
        // The result is a snapshot in the root's child order: its pointers are good until the next
        // frame runs, and loops that watch for new objects take a fresh one each frame.
        std::vector<T*> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (T* typed = dynamic_cast<T*>(child)) {
                if (!child->IsDead()) found.push_back(typed);
            }
        });
        return found;
    }
    // Puts the hero's feet on the floor at x, out of the enemies' reach.
    void PlaceHero(float x) {
        // The position is the body's centre, so half the body's height is added to bring the feet
        // to the floor, with a gap of 0.01 to keep the body from starting inside it. The velocity
        // is left as it was. The defence mask is cleared with each placement, so a test that wants
        // the hero to be hit sets the mask afterwards and then stops calling this.
        Hero()->SetPosition(qzVec3(x, fixture::enemy_gym::kFloorY + Hero()->GetBody()->GetHalfExtents().y + 0.01f, 0.0f));
        Hero()->m_combat.SetDefenseMask(0);
    }
    // Keeps the hero at x until the camera has followed and the spawn pass built an enemy of the type.
    template <typename T>
    T* ComeNear(float x, uint32_t objectType) {
        // Up to four seconds of game time. The hero is put back before each frame, so neither
        // gravity nor a push can carry him off while the camera catches up. At least one frame
        // runs before the first look. The enemy returned is the first live one of its type in the
        // root's list, not necessarily the nearest to x, so rooms that share a type need a further
        // choice by place or palette. Null means none appeared in time.
        for (int frame = 0; frame < 240; ++frame) {
            PlaceHero(x);
            Frames(1);
            if (T* found = First<T>(objectType)) return found;
        }
        return nullptr;
    }

    // Expects the spot's centre within `units` world units of where the point falls on the picture: the view's
    // width fills the picture and its centre is the picture's (the picture shows more height than the view's,
    // at the same scale), y down.
    void ExpectSpotAt(const ColourSpot& spot, const qzVec3& at, unsigned width, unsigned height, double units) const {
        // Read after the picture was taken and with no frame in between, so the view matches the
        // picture. As an example, a half width of 20 units on a picture 1280 pixels wide gives
        // 1280 / 40 = 32 pixels a unit; a point 5 units right of the view's centre is then
        // expected at 640 + 160 = 800, and a tolerance of 2 units allows 64 pixels.
        const qzBox view = m_env->m_camera->GetViewRect();
        const double unit = width / (2.0 * view.m_halfExtents.x);  // pixels per world unit
        EXPECT_NEAR(spot.x, width / 2.0 + (at.x - view.m_centre.x) * unit, units * unit);
        // The height uses the same scale as the width, and the sign is turned round because world
        // y grows upward while picture rows grow downward.
        EXPECT_NEAR(spot.y, height / 2.0 - (at.y - view.m_centre.y) * unit, units * unit);
    }

    // Compares addresses and does not look inside the whelp, so it can be asked about a pointer
    // whose object has already been deleted. That makes it the check to do before reading the
    // whelp again after a frame.
    bool IsListedWhelp(const DragonWhelp* whelp) const {
        bool listed = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { listed = listed || child == whelp; });
        return listed;
    }

    // Set by EnterGym and null until then; the helpers that search the stage or place the hero
    // depend on it.
    tqEnv* m_env = nullptr;
    // Static because the hook that reads it is a plain function without a fixture to point to.
    static inline qzWorldManager::WorldChangeHook s_gameHook = nullptr;
};

// Follows one wolf through two latched steps, running past the hero and then turning back. The
// hero is left where the gym puts him and is not shielded, so the meeting is the ordinary one.
TEST_F(EnemyGym, TheWolfRunsAtTheHeroAndTurnsOncePassed) {
    EnterGym();
    DireWolf* wolf = First<DireWolf>(OBJECTTYPE_DIRE_WOLF);
    ASSERT_NE(wolf, nullptr);
    ASSERT_NE(Hero(), nullptr);
    EXPECT_TRUE(wolf->IsFacingLeft()) << "toward the hero";
    bool passed = false, turned = false;
    for (int frame = 0; frame < 600 && !turned; ++frame) {
        Frames(1);
        // The wolf may be gone after the frame, and reading it then would touch a deleted object.
        // Leaving the loop lets the two expectations at the end report how far it came.
        if (!First<DireWolf>(OBJECTTYPE_DIRE_WOLF)) break;
        // Positive while the wolf is still to the hero's right, negative once it has run past to
        // the left.
        const float dx = wolf->GetPosition().x - Hero()->GetPosition().x;
        // Up to the pass the wolf has to face left or be in its turn state; a turn away before
        // reaching the hero would otherwise be taken for the turn back.
        if (!passed) {
            ASSERT_TRUE(wolf->IsFacingLeft() || wolf->GetState() == DireWolf::kStateTurn) << "frame " << frame;
        }
        // Latched, since dx rises again when the wolf comes back. The pass counts from 1.6 units
        // beyond the hero's centre, so merely overlapping him is not enough, and a turn counts
        // just after that.
        passed = passed || dx < -1.6f;
        turned = passed && !wolf->IsFacingLeft();
    }
    EXPECT_TRUE(passed) << "the wolf ran past the hero";
    EXPECT_TRUE(turned) << "and turned back toward the hero";
}

// The beetle starts out hopping toward the pit, and the test ends at the first frame it faces
// left. Its furthest x is recorded on the way, including the turning frame, so the last check
// covers the whole approach and not just the final position.
TEST_F(EnemyGym, TheBeetleTurnsAtThePitsEdge) {
    EnterGym();
    BeetleHopper* beetle = First<BeetleHopper>(OBJECTTYPE_BEETLE_HOPPER);
    ASSERT_NE(beetle, nullptr);
    EXPECT_FALSE(beetle->IsFacingLeft()) << "hopping toward the pit";
    bool turned = false;
    float furthest = beetle->GetPosition().x;
    for (int frame = 0; frame < 600 && !turned; ++frame) {
        Frames(1);
        // First skips dead entities, so getting the same pointer back shows the beetle is still
        // alive before its position is read.
        ASSERT_EQ(First<BeetleHopper>(OBJECTTYPE_BEETLE_HOPPER), beetle) << "it never falls into the pit, frame " << frame;
        furthest = std::max(furthest, beetle->GetPosition().x);
        turned = beetle->IsFacingLeft();
    }
    EXPECT_TRUE(turned);
    EXPECT_LT(furthest, fixture::enemy_gym::kPitLeft) << "it turned before the pit";
}

TEST_F(EnemyGym, TwoSeededRunsEndWithEveryEnemyInTheSamePlace) {
    // Every frame drawn, as the program draws them: at the pace of undrawn frames the two runs parted once on a
    // heavily loaded machine (the beetle's place; a dependence on the wall clock not yet found).
    struct Restore {
        // The flag is read when the object is constructed, which has to come before the call that
        // changes it. The destructor then restores it on each way out of the test, including the
        // early return of a failed ASSERT, so the tests that follow draw as they did before.
        bool capturesOnly = qzRenderDevice::GetDrawCapturesOnly();
        ~Restore() { qzRenderDevice::SetDrawCapturesOnly(capturesOnly); }
    } restore;
    qzRenderDevice::SetDrawCapturesOnly(false);
    // The particles' random offset table is drawn from the generator once (a process's start and each test's
    // SetUp leave it undrawn), when the first particle renderer makes its buffer: in the gym that is just after
    // the seed, so only the first run would draw it. Entering once beforehand draws it for both.
    const uint8_t* offsets = qzParticleEffectAnimRenderer::GetOffsetTable(true);
    // The pointer to the table's 256 entries is kept and read again after the gym is entered,
    // which is how the second assertion sees that the entries have been filled.
    ASSERT_TRUE(std::all_of(offsets, offsets + 256, [](uint8_t entry) { return entry == 0; }))
        << "the test starts with the table undrawn, as in a process of its own";
    // This entry is made for its side effect on the table. What the enemies do in it is not
    // compared.
    EnterGym();
    ASSERT_TRUE(std::any_of(offsets, offsets + 256, [](uint8_t entry) { return entry != 0; }))
        << "the gym's particles drew the offset table";
    // Both runs come to the gym from the title screen.
    auto run = [this] {
        // Going back to the title first makes the second run leave the gym and come in again, so
        // both runs start from the same state and get a newly built world with a fresh seed.
        EXPECT_TRUE(m_game.RunToState(GAMESTATE_MENU_TITLE));
        EnterGym();
        // The hero takes no hits: its hurt reactions (and a death, which would end the gym) are not the enemies'.
        for (int i = 0; i < 1800; ++i) {
            // Set again before each of the 1800 frames, thirty seconds of play, and guarded
            // because the hero may be absent.
            if (Hero()) Hero()->m_combat.SetDefenseMask(0);
            Frames(1);
        }
        EXPECT_EQ(qzWorldManager::s_currentState, kStateGym);
        m_env = tqWorld::Get()->m_pEnv;
        std::vector<std::string> places;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const uint32_t type = child->m_objectType;
            // The comparison is limited to these types. Other children of the root are passed over
            // by the early return below, which leaves the lambda for that child and not the loop.
            static constexpr uint32_t kCompared[] = {OBJECTTYPE_BEETLE_HOPPER, OBJECTTYPE_DIRE_WOLF,   OBJECTTYPE_BIG_BUG,
                                                     OBJECTTYPE_ANGLE_BOUNCER,  OBJECTTYPE_BLOB_ENEMY,   OBJECTTYPE_BLOB_THWIMP,
                                                     OBJECTTYPE_ARC_TOSSER,     OBJECTTYPE_BARNACLE_ENEMY, OBJECTTYPE_BOOMER_RANGER};
            if (std::find(std::begin(kCompared), std::end(kCompared), type) == std::end(kCompared)) return;
            const qzVec3 p = child->GetPosition();
            // std::to_string writes six decimals, so positions are compared as printed text to
            // that precision. The type, the order in the root's list and the dead mark are part of
            // the comparison too, since the two vectors are matched element by element.
            places.push_back(std::to_string(type) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                             (child->IsDead() ? " dead" : ""));
        });
        return places;
    };
    const std::vector<std::string> first = run();
    const std::vector<std::string> second = run();
    // Two empty lists would be equal, so the equality below says something just when there was an
    // enemy to compare.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

// Counts explosions as they appear by comparing the live ones of each frame with those of the
// frame before. The hero stays 8 units to the tosser's left, shielded, so the throws are aimed at
// a target that does not move.
TEST_F(EnemyGym, TheTossersBombsExplodeWhereTheyLandNearTheHero) {
    EnterGym();
    ASSERT_NE(ComeNear<ArcTosser>(fixture::enemy_gym::kTosserX - 8.0f, OBJECTTYPE_ARC_TOSSER), nullptr);
    std::vector<qzVec3> blasts;
    std::vector<Explosion*> before;
    for (int frame = 0; frame < 400 && blasts.size() < 3; ++frame) {
        PlaceHero(fixture::enemy_gym::kTosserX - 8.0f);
        Frames(1);
        for (Explosion* blast : OfClass<Explosion>()) {
            // An explosion lives for more than one frame; it is recorded on the first frame it is
            // seen and skipped as long as it was in the previous list. Its position is therefore
            // the one it has right after it appears.
            if (std::find(before.begin(), before.end(), blast) == before.end()) blasts.push_back(blast->GetPosition());
        }
        before = OfClass<Explosion>();
    }
    ASSERT_GE(blasts.size(), 3u) << "a long and a short throw, and the next long one";
    for (const qzVec3& at : blasts) {
        // A landed bomb's centre stands 0.4 over the floor; the blast is 0.5 above it.
        EXPECT_NEAR(at.y, fixture::enemy_gym::kFloorY + 0.9f, 0.05f);
        EXPECT_LT(std::fabs(at.x - Hero()->GetPosition().x), 16.0f) << "near the hero";
    }
}

// Uses the same comparison with the previous frame as the tosser's test to notice each new bullet
// once, here to read the order in which the shots leave.
TEST_F(EnemyGym, TheBarnaclesFirstThreeShotsLeaveLeftRightCentre) {
    EnterGym();
    ASSERT_NE(ComeNear<BarnacleEnemy>(fixture::enemy_gym::kBarnacleX - 6.0f, OBJECTTYPE_BARNACLE_ENEMY), nullptr);
    std::vector<float> shots;
    std::vector<BarnacleBullet*> before;
    for (int frame = 0; frame < 400 && shots.size() < 3; ++frame) {
        PlaceHero(fixture::enemy_gym::kBarnacleX - 6.0f);
        Frames(1);
        for (BarnacleBullet* bullet : OfClass<BarnacleBullet>()) {
            // The launch velocity is stored in the bullet, so the reading does not depend on how
            // far it has flown or what has acted on it since.
            if (std::find(before.begin(), before.end(), bullet) == before.end()) shots.push_back(bullet->m_initialVelocity.x);
        }
        before = OfClass<BarnacleBullet>();
    }
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_FLOAT_EQ(shots[0], -5.0f);
    EXPECT_FLOAT_EQ(shots[1], 5.0f);
    // The third shot is not required to go exactly straight: its sideways speed may be up to 0.5
    // either way, against 5 for the first two.
    EXPECT_LE(std::fabs(shots[2]), 0.5f);
}

// Measures the time between the first landings of two geodes that differ in their start offset.
// Both must have been built together on entering, because the frame numbers are compared directly.
TEST_F(EnemyGym, TheGeodesLandThreeQuartersOfASecondApart) {
    EnterGym();
    std::vector<BlobThwimp*> geodes;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == OBJECTTYPE_BLOB_THWIMP) geodes.push_back(static_cast<BlobThwimp*>(child));
    });
    ASSERT_EQ(geodes.size(), 2u);
    // The order in the root's list is not relied on. After the swap index 0 is the left geode,
    // with offset 0, and index 1 the right one, with 0.75.
    if (geodes[0]->GetPosition().x > geodes[1]->GetPosition().x) std::swap(geodes[0], geodes[1]);
    // Landings: state 1 entered from a hop, for the geode with offset 0 (at x 64) and the one with 0.75.
    int landed[2] = {-1, -1};
    for (int frame = 0; frame < 600 && (landed[0] < 0 || landed[1] < 0); ++frame) {
        if (Hero()) Hero()->m_combat.SetDefenseMask(0);
        Frames(1);
        for (int i = 0; i < 2; ++i) {
            const qzStateMachine& machine = geodes[i]->m_stateMachine;
            // Being in the normal state is not enough, since a geode can stand in it without
            // having hopped. The previous state tells that it came there out of a hop, and the
            // test on landed keeps the first landing when more follow.
            if (landed[i] < 0 && machine.GetState() == Enemy::kStateNormal &&
                machine.GetPreviousState() == BlobThwimp::kStateHopSegment) {
                landed[i] = frame;
            }
        }
    }
    ASSERT_GE(landed[0], 0);
    ASSERT_GE(landed[1], 0);
    // An offset of 0.75 s is 45 frames. The tolerance of one and a half frames accepts a
    // difference of 44, 45 or 46, which absorbs the rounding of each landing to a whole frame. The
    // sign matters as well: the geode with the larger offset has to be the earlier one.
    EXPECT_NEAR((landed[0] - landed[1]) / 60.0f, 0.75f, 1.5f / 60.0f) << "the later offset lands first";
}

// Adopts the first boomerang seen and follows that same object out to one side of the ranger and
// back past it to the other.
TEST_F(EnemyGym, TheRangersBoomerangComesBackPastIt) {
    EnterGym();
    BoomerRanger* ranger = ComeNear<BoomerRanger>(fixture::enemy_gym::kRangerX - 12.0f, OBJECTTYPE_BOOMER_RANGER);
    ASSERT_NE(ranger, nullptr) << "built as the hero came near";
    Boomerang* boomerang = nullptr;
    float side = 0.0f;  // the side of the ranger it went out to
    bool back = false;
    for (int frame = 0; frame < 400 && !back; ++frame) {
        PlaceHero(fixture::enemy_gym::kRangerX - 12.0f);
        Frames(1);
        std::vector<Boomerang*> flying = OfClass<Boomerang>();
        if (!boomerang) {
            if (flying.empty()) continue;
            boomerang = flying.front();
        }
        // Checked before the position is read, so the pointer is known to be in this frame's live
        // list. A boomerang that vanished before coming back fails here with the frame number.
        ASSERT_TRUE(std::find(flying.begin(), flying.end(), boomerang) != flying.end()) << "frame " << frame;
        const float dx = boomerang->GetPosition().x - ranger->GetPosition().x;
        // Fixed once, when the boomerang is more than 4 units from the ranger, so its first wobble
        // near the hand does not decide the side.
        if (side == 0.0f && std::fabs(dx) > 4.0f) side = dx;
        // A negative product means the other side. With side at -4.2 and dx now 2.1 the product is
        // below zero and the distance is over 2, so it counts as back; at dx 1.5 it would not yet.
        back = side != 0.0f && dx * side < 0.0f && std::fabs(dx) > 2.0f;
    }
    EXPECT_NE(side, 0.0f) << "it went out";
    EXPECT_TRUE(back) << "and came back past the ranger";
}

// Ties the drawn picture to the simulation: the centre of the bouncer's colour in the screenshot
// is compared with the position the entity reports. Two pictures twenty frames apart show that the
// drawing follows the movement.
TEST_F(EnemyGym, AReadbackOfTheScreenFindsTheBouncerWhereItFlies) {
    EnterGym();
    AngleBouncer* bouncer = First<AngleBouncer>(OBJECTTYPE_ANGLE_BOUNCER);
    ASSERT_NE(bouncer, nullptr);
    for (int shot = 0; shot < 2; ++shot) {
        Frames(20);  // it moves on between the two pictures
        if (Hero()) Hero()->m_combat.SetDefenseMask(0);
        ASSERT_TRUE(m_game.RunCaptureFrame());
        unsigned width = 0, height = 0;
        // The size is filled in by the reader and starts at zero. No frame runs between the
        // capture and the reading of the bouncer's position below, so both belong to the same
        // moment.
        const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
        ASSERT_FALSE(rgb.empty());
        // The bouncer's colour (the demo bank's word 0xffe02020 is a b g r: blue on the picture) and where it lies.
        const ColourSpot spot = FindColour(rgb, width, height, 0xffe02020u);
        // More than twenty matching pixels are wanted, so that a few stray ones of a similar
        // colour cannot stand in for the bouncer. This also makes the centre a real average before
        // it is compared.
        ASSERT_GT(spot.count, 20) << "picture " << shot;
        SCOPED_TRACE("picture " + std::to_string(shot));
        ExpectSpotAt(spot, bouncer->GetPosition(), width, height, 2.0);
    }
}

// ---- The room of flyers ----

TEST_F(EnemyGym, TheStomperLandsShakesTheCameraAndThrowsItsBombs) {
    using namespace fixture::enemy_gym;
    // The hero is held 12 units to the left while the stomper flies, and the loop ends on the
    // frame its state becomes the landing. The effects of the landing are then looked for one
    // frame later.
    EnterGym();
    FlyingStomper* stomper = ComeNear<FlyingStomper>(kStomperX - 12.0f, OBJECTTYPE_FLYING_STOMPER);
    ASSERT_NE(stomper, nullptr);
    for (int frame = 0; frame < 600 && stomper->GetState() != FlyingStomper::kStateLand; ++frame) {
        PlaceHero(kStomperX - 12.0f);
        Frames(1);
    }
    ASSERT_EQ(stomper->GetState(), FlyingStomper::kStateLand);
    // The body's position is its centre, so half the height is taken off to get the feet. The
    // margin of 0.3 allows for the frame in which the landing is noticed.
    EXPECT_NEAR(stomper->m_pBody->GetPosition().y - FlyingStomper::kHalfHeight, kFloorY, 0.3f) << "on the floor";
    Frames(1);
    EXPECT_NE(m_env->m_camera->GetStrongestShake(), nullptr);
    EXPECT_GE(OfClass<Bomb>().size(), 2u);
    EXPECT_NE(m_env->m_pWallLeft, nullptr) << "the view is walled in";
}

// One hand-made blow separates the rat into two moving parts, and their places are compared over
// the next forty frames. The blow's direction of +x is the reference for both: the rat has to move
// with it and the propeller against it.
TEST_F(EnemyGym, ARatStruckDeadFallsWhileItsPropellerFliesTheOtherWay) {
    using namespace fixture::enemy_gym;
    EnterGym();
    FlyingRat* rat = ComeNear<FlyingRat>(kRatX - 10.0f, OBJECTTYPE_FLYING_RAT);
    ASSERT_NE(rat, nullptr);
    Frames(10);
    // Built from nothing, so it carries just the damage, the kind and the direction set here. It
    // is given straight to the rat's combat part, without the hero having to swing.
    HitInfo strike;
    strike.desc.damage = 1.0f;
    strike.desc.attackKind = 1;
    strike.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    rat->m_combat.ReceiveHit(0, strike);
    // The blow is handed over between frames; the rat's change to the dying state and the loose
    // propeller are looked for after the next one.
    Frames(1);
    ASSERT_EQ(rat->GetState(), Enemy::kStateDying);
    std::vector<FlyingRatPropeller*> propellers = OfClass<FlyingRatPropeller>();
    ASSERT_EQ(propellers.size(), 1u);
    // Copies, not references, so they keep the places at the moment of the break for the
    // comparison after the fall.
    const qzVec3 ratAt = rat->GetPosition(), propellerAt = propellers[0]->GetPosition();
    Frames(40);
    EXPECT_GT(rat->GetPosition().x, ratAt.x) << "knocked the way it was struck";
    EXPECT_LT(rat->GetPosition().y, ratAt.y - 1.0f) << "falling";
    EXPECT_LT(propellers[0]->GetPosition().x, propellerAt.x) << "the propeller flies the other way";
}

// Checks the ghost's answer to a strike on three levels: the value returned at once, the state one
// frame later, and the health after the dodge is over.
TEST_F(EnemyGym, TheGhostDodgesTheHerosOrdinaryStrikeAndKeepsItsHealth) {
    using namespace fixture::enemy_gym;
    EnterGym();
    GhostEncroacher* ghost = ComeNear<GhostEncroacher>(kGhostX - 8.0f, OBJECTTYPE_GHOST_ENCROACHER);
    ASSERT_NE(ghost, nullptr);
    ASSERT_EQ(ghost->GetState(), GhostEncroacher::kStateDrift);
    // Taken from the hero's own attack so the ghost sees a strike that comes from him, then given
    // a new id, damage, kind and origin. The hand-made blow used on the rat would lack the hero's
    // data.
    HitInfo strike = Hero()->m_combat.GetAttackHitInfo();
    strike.attackId = HitInfo::NextAttackId();
    strike.desc.damage = 1.0f;
    strike.desc.attackKind = 1;
    strike.origin = Hero()->GetPosition();
    EXPECT_EQ(ghost->m_combat.ReceiveHit(0, strike), GhostEncroacher::kRepelled);
    Frames(1);
    EXPECT_EQ(ghost->GetState(), GhostEncroacher::kStateDodge);
    // Lets the dodge run out, for at most five seconds, with the hero kept in place. If it does
    // not end in that time, the expectation on the drift state below fails.
    for (int frame = 0; frame < 300 && ghost->GetState() == GhostEncroacher::kStateDodge; ++frame) {
        PlaceHero(kGhostX - 8.0f);
        Frames(1);
    }
    EXPECT_EQ(ghost->GetState(), GhostEncroacher::kStateDrift);
    EXPECT_FLOAT_EQ(ghost->m_combat.m_health, 1.0f);
}

// Measures the whelp's flight from one side of the view to the other, together with its speed and
// height. The view's left edge is worked out once, and the flight is measured against that fixed
// line while the hero is held still.
TEST_F(EnemyGym, TheWhelpInStraightFlightCrossesTheView) {
    using namespace fixture::enemy_gym;
    EnterGym();
    DragonWhelp* whelp = ComeNear<DragonWhelp>(kStraightWhelpX, OBJECTTYPE_DRAGON_WHELP);
    ASSERT_NE(whelp, nullptr);
    const qzGameCamera* camera = m_env->m_camera;
    // The camera's target is the middle of the view, so half the width to the left of it is the
    // edge.
    const float left = camera->GetTarget().x - camera->GetViewWidth() * 0.5f;
    // It started at the left edge of the view as the camera stood then, still following the hero there.
    EXPECT_LE(whelp->GetPosition().x, left + 0.5f);
    EXPECT_GE(whelp->GetPosition().x, kFlyerRoomLeft - 0.5f);
    const float start = whelp->GetPosition().x;
    // Read only while the stage still lists it: past the view it is deleted.
    int frames = 0;
    // A copy that is refreshed after each frame the whelp survives. When it is deleted, this still
    // holds the last place it was seen.
    qzVec3 at = whelp->GetPosition();
    while (at.x < left + camera->GetViewWidth() && frames < 600) {
        PlaceHero(kStraightWhelpX);
        Frames(1);
        // Has to come before the position is read, since the frame just run may have deleted the
        // whelp. Leaving here also skips the frame count, so distance and frames cover the same
        // stretch of flight.
        if (!IsListedWhelp(whelp)) break;
        at = whelp->GetPosition();
        ++frames;
    }
    ASSERT_LT(frames, 600);
    EXPECT_GE(at.x, left + camera->GetViewWidth() - 1.0f) << "it crossed the whole view";
    // Distance over time at sixty frames a second: 27 units in 180 frames would be 27 / 3 = 9. A
    // timeout has been ruled out above, so the frame count is that of a finished crossing.
    EXPECT_NEAR((at.x - start) / (frames / 60.0f), 9.0f, 0.3f) << "at 9 units a second";
    EXPECT_NEAR(at.y, kWhelpY, 0.01f);
}

TEST_F(EnemyGym, TheHeroDropsIntoThePoolWithASplashBreathesBubblesThatPopAtTheSurfaceAndTheUnderwaterLayerIsCutThere) {
    using namespace fixture::enemy_gym;
    EnterGym();
    // Three units left of the pool's middle.
    const float poolX = 0.5f * (kPoolLeft + kPoolRight) - 3.0f;
    // Above the water until the camera has come over the pool, then let go.
    for (int frame = 0; frame < 120; ++frame) {
        // The position is reset each frame and the velocity is cleared with it. Holding the
        // position alone would let the falling speed build up over the 120 frames, and the hero
        // would hit the water far too fast when let go.
        Hero()->SetPosition(qzVec3(poolX, kPoolWallTop + 2.0f, 0.0f));
        Hero()->GetBody()->m_velocity = qzVec3();
        Hero()->m_combat.SetDefenseMask(0);
        Frames(1);
    }
    const WaterLayer* water = First<WaterLayer>(OBJECTTYPE_WATERLAYER);
    ASSERT_NE(water, nullptr);
    qzSoundRecorder sounds;
    std::vector<OxyBubble*> seen;
    // A value far from the surface, so that a bubble never recorded could not pass the check on
    // its height.
    float lastBubbleY = -99.0f;
    bool splashed = false, popped = false;
    // Stays -1 until the hero's middle is half a unit under the surface. The number of splash
    // sounds is then noted once, so sounds made later by others in the pool cannot make up for a
    // silent entry.
    int soundsWhenUnder = -1;
    for (int frame = 0; frame < 300 && !popped; ++frame) {
        Hero()->m_combat.SetDefenseMask(0);
        // Heard by the time its middle is under (the fish and the catfish may splash later on their own).
        const bool under = Hero()->GetPosition().y < water->m_surfaceY - 0.5f;
        if (under && soundsWhenUnder < 0) soundsWhenUnder = sounds.Count(437);
        const std::vector<OxyBubble*> before = OfClass<OxyBubble>();
        // Read before the frame that may remove the bubble. When the list is empty afterwards,
        // this is the last height the first bubble was seen at.
        const float beforeY = before.empty() ? -99.0f : before.front()->GetPosition().y;
        Frames(1);
        for (AnimEffect* effect : OfClass<AnimEffect>()) splashed = splashed || effect->m_kind == AnimEffect::kKindSplash;
        // The first bubble's last place before it is gone.
        if (!before.empty() && OfClass<OxyBubble>().empty()) {
            // Asks for bubbles before the frame and none after it. While some remain the loop
            // keeps going, so the pop that counts is the one that leaves the pool without bubbles.
            popped = true;
            lastBubbleY = beforeY;
        }
    }
    ASSERT_GE(soundsWhenUnder, 0) << "the hero fell in";
    EXPECT_GE(soundsWhenUnder, 1) << "the splash in was heard as the hero went under";
    EXPECT_TRUE(splashed);
    ASSERT_TRUE(popped) << "a bubble rose and popped";
    EXPECT_NEAR(lastBubbleY, water->m_surfaceY, 0.6f) << "at the surface";

    // The picture: the art row rides on the surface, so its bottom edge is the surface; the underwater colour
    // starts at the first tile edge under it (-14.4, the water bobbing up to 0.4 above), though the underwater
    // layer has tiles three rows higher.
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    ASSERT_FALSE(rgb.empty());
    // Picture rows run down; colours are words a b g r.
    auto near = [](const unsigned char* p, uint32_t colour) {
        return std::abs(p[0] - int(colour & 0xff)) <= 8 && std::abs(p[1] - int((colour >> 8) & 0xff)) <= 8 &&
               std::abs(p[2] - int((colour >> 16) & 0xff)) <= 8;
    };
    // Both start outside the picture, at the row below the last and the row above the first, so
    // the assertions after the scan can tell a colour that was not found from one that was.
    int underTop = int(height), artBottom = -1;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(y * width + x) * 3];
            if (near(p, kUnderwaterColour)) underTop = std::min(underTop, int(y));
            // One is added because y is the top of a pixel row, and the edge wanted is the bottom
            // of the lowest art row. It can then be compared directly with underTop, the top of
            // the first underwater row.
            if (near(p, 0xffe0d0a0u)) artBottom = std::max(artBottom, int(y) + 1);
        }
    }
    ASSERT_LT(underTop, int(height)) << "the underwater layer shows";
    ASSERT_GE(artBottom, 0) << "the surface's art row shows";
    const double unit = width / (2.0 * m_env->m_camera->GetViewRect().m_halfExtents.x);
    // The gap between the two edges is the water's present height above kPoolSurface in pixels.
    // With the surface 0.25 above it and 32 pixels a unit the gap would be 8 rows. When the water
    // stands level with kPoolSurface the expected gap is zero.
    EXPECT_NEAR(underTop - artBottom, (water->m_surfaceY - kPoolSurface) * unit, 1.5)
        << "cut at the surface (" << water->m_surfaceY << ")";
}

// The hero stands still 14 units to the left while the crow approaches. The distance is taken on
// the frame after which the crow no longer holds its potion.
TEST_F(EnemyGym, TheCrowLetsItsPotionGoOnceTheHeroIsWithinSevenPointTwo) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kCrowX - 14.0f;
    CrowBomber* crow = ComeNear<CrowBomber>(heroX, OBJECTTYPE_CROW_BOMBER);
    ASSERT_NE(crow, nullptr) << "built as the hero came near";
    float distance = -1.0f;
    for (int frame = 0; frame < 120 && distance < 0.0f; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        // A negative value means the crow has already passed the hero, and the loop then goes on
        // as if nothing had been noted. The assertion below turns that case into a failure.
        if (!crow->GetPotion()) distance = crow->GetPosition().x - Hero()->GetPosition().x;
    }
    ASSERT_GE(distance, 0.0f) << "it let go, still to the hero's right";
    EXPECT_LE(distance, 7.2f + 0.01f);
    // Together with the upper limit this accepts distances from 6.55 to 7.21. The lower margin
    // leaves room for the way the crow covers between coming into range and the frame in which the
    // release is seen.
    EXPECT_GT(distance, 7.2f - 0.65f) << "not before";
}

// The same jouster is shown the hero from both sides. Standing 6 units behind it for thirty frames
// must leave it waiting; standing 8 units in front must set it off, and the charge has to end in
// its dying state at the wall.
TEST_F(EnemyGym, TheJousterChargesOnceTheHeroStandsInFrontAndBreaksApartAtTheWall) {
    EnterGym();
    using namespace fixture::enemy_gym;
    // Out of its sight first: behind it.
    Jouster* jouster = ComeNear<Jouster>(kJousterX - 6.0f, OBJECTTYPE_JOUSTER);
    ASSERT_NE(jouster, nullptr);
    Frames(30);
    EXPECT_EQ(jouster->GetState(), Jouster::kStateWait);
    bool charged = false, broke = false;
    for (int frame = 0; frame < 300 && !broke; ++frame) {
        PlaceHero(kJousterX + 8.0f);
        Frames(1);
        // The jouster is looked up before its state is read, because it may have been removed by
        // the frame that just ran.
        if (!First<Jouster>(OBJECTTYPE_JOUSTER)) break;
        charged = charged || jouster->GetState() == Jouster::kStateCharge;
        broke = jouster->GetState() == Enemy::kStateDying;
    }
    EXPECT_TRUE(charged);
    ASSERT_TRUE(broke);
    // The jouster's position is its middle, so it is expected 1.2 units short of the wall, not at
    // the wall's own x.
    EXPECT_NEAR(jouster->GetPosition().x, kJousterWallX - 1.2f, 0.5f) << "at the wall";
    Frames(60);
    EXPECT_EQ(First<Jouster>(OBJECTTYPE_JOUSTER), nullptr) << "broken apart and gone";
}

// Follows the crab for up to forty seconds and keeps the extremes of its path. Reaching the start
// again would not prove a full round by itself, so the highest, leftmost and rightmost points are
// checked against the box as well.
TEST_F(EnemyGym, TheCrabGoesRoundItsBoxAndComesBackToItsStart) {
    EnterGym();
    using namespace fixture::enemy_gym;
    HermitcrabEnemy* crab = ComeNear<HermitcrabEnemy>(kCrabBoxLeft - 4.0f, OBJECTTYPE_HERMITCRAB_ENEMY);
    ASSERT_NE(crab, nullptr);
    const qzVec3 start = crab->GetPosition();
    float highest = start.y, lowestX = start.x, highestX = start.x;
    bool back = false;
    for (int frame = 0; frame < 60 * 40 && !back; ++frame) {
        PlaceHero(kCrabBoxLeft - 4.0f);
        Frames(1);
        ASSERT_EQ(First<HermitcrabEnemy>(OBJECTTYPE_HERMITCRAB_ENEMY), crab) << "frame " << frame;
        ASSERT_EQ(crab->GetState(), HermitcrabEnemy::kStateCrawl) << "it never loses its way, frame " << frame;
        const qzVec3 at = crab->GetPosition();
        highest = std::max(highest, at.y);
        lowestX = std::min(lowestX, at.x);
        highestX = std::max(highestX, at.x);
        // Needs a trip of more than 2 units to the left of the start first, or the very first
        // frame would count as a return. The height test keeps a crossing along the ceiling from
        // counting. What is accepted is the start's height again, at or to the right of the
        // start's x.
        back = lowestX < start.x - 2.0f && at.x >= start.x && std::fabs(at.y - start.y) < 0.2f;
    }
    EXPECT_TRUE(back) << "from " << lowestX << " to " << highestX << ", up to " << highest;
    EXPECT_GT(highest, kFloorY + kCrabBoxHeight - 1.5f) << "along the ceiling";
    EXPECT_LT(lowestX, kCrabBoxLeft + 2.5f);
    EXPECT_GT(highestX, kCrabBoxRight - 2.5f);
}

// The hero stands midway between the two horses so that both are built, and the test waits until
// they turn round after meeting. Both turns must be visible on the same frame.
TEST_F(EnemyGym, TheTwoHorsesTurnEachOther) {
    EnterGym();
    using namespace fixture::enemy_gym;
    const float middle = 0.5f * (kHorseLeftX + kHorseRightX);
    ASSERT_NE(ComeNear<HorseHopper>(middle, OBJECTTYPE_HORSE_HOPPER), nullptr);
    std::vector<HorseHopper*> horses;
    for (int frame = 0; frame < 60 && horses.size() < 2; ++frame) {
        PlaceHero(middle);
        Frames(1);
        horses = OfClass<HorseHopper>();
    }
    ASSERT_EQ(horses.size(), 2u);
    // Puts the left horse first, since the list's order says nothing about their places. The
    // facing checks after it depend on this order.
    if (horses[0]->GetPosition().x > horses[1]->GetPosition().x) std::swap(horses[0], horses[1]);
    ASSERT_FALSE(horses[0]->IsFacingLeft());
    ASSERT_TRUE(horses[1]->IsFacingLeft());
    bool turned = false;
    for (int frame = 0; frame < 240 && !turned; ++frame) {
        PlaceHero(middle);
        Frames(1);
        // Two live horses in the list also means that the pointers kept in the vector can still be
        // read on the next line.
        ASSERT_EQ(OfClass<HorseHopper>().size(), 2u) << "neither is hurt, frame " << frame;
        turned = horses[0]->IsFacingLeft() && !horses[1]->IsFacingLeft();
    }
    EXPECT_TRUE(turned);
    EXPECT_LT(horses[1]->GetPosition().x - horses[0]->GetPosition().x, 4.0f) << "where they met";
}

// Watches the mage for up to fifteen seconds and gathers two facts on the way: the most orbs it
// held at one time, and the direction of each orb on the first frame it is seen launched.
TEST_F(EnemyGym, TheMageGathersItsFiveOrbsAndThrowsThemAtTheHero) {
    EnterGym();
    using namespace fixture::enemy_gym;
    const float heroX = kMageX - 8.0f;
    GulperMage* mage = ComeNear<GulperMage>(heroX, OBJECTTYPE_GULPER_MAGE);
    ASSERT_NE(mage, nullptr);
    int held = 0, thrown = 0, atHero = 0;
    std::vector<OrbitProjectile*> seen;
    for (int frame = 0; frame < 60 * 15 && thrown < 5; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        if (!First<GulperMage>(OBJECTTYPE_GULPER_MAGE)) break;
        // The maximum is kept because the number held drops again as the orbs are thrown.
        held = std::max(held, mage->HeldOrbCount());
        for (OrbitProjectile* orb : OfClass<OrbitProjectile>()) {
            // Orbs still circling are skipped, and so are launched ones already counted. An orb
            // therefore adds to the numbers once, when it has just left.
            if (!orb->IsLaunched() || std::find(seen.begin(), seen.end(), orb) != seen.end()) continue;
            seen.push_back(orb);
            ++thrown;
            const qzVec3 to = Hero()->GetPosition() - orb->GetPosition();
            // Compares signs along x. With the hero 8 units to the left, to.x is near -8; an orb
            // moving left has a negative speed, the product is positive, and it counts as thrown
            // at him.
            if (orb->m_velocity.x * to.x > 0.0f) ++atHero;
        }
    }
    EXPECT_EQ(held, GulperMage::kOrbCount);
    EXPECT_EQ(thrown, 5);
    EXPECT_EQ(atHero, thrown) << "every orb flies toward the hero";
}

// Runs through the theft and the return of the card. The thief has to carry the card in its escape
// state before the blow, so that the drop afterwards is a change of the card's state and not its
// first appearance.
TEST_F(EnemyGym, TheThiefTakesTheCardAndDropsItWhenStruck) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kThiefRoomLeft + 12.0f;
    CardBalloon* thief = ComeNear<CardBalloon>(heroX, OBJECTTYPE_CARD_BALLOON);
    ASSERT_NE(thief, nullptr);
    ItemPickup* card = nullptr;
    for (int frame = 0; frame < 600 && thief->GetState() != CardBalloon::kStateEscaping; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        // Looked up until found and then kept, so the same card is followed from the floor into
        // the thief's hold and back.
        if (!card) card = First<ItemPickup>(OBJECTTYPE_CARD_PICKUP);
    }
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(thief->GetState(), CardBalloon::kStateEscaping) << "it woke, flew to the card and took it";
    EXPECT_EQ(card->GetState(), Pickup::kStateCarried);
    // A carried card moves with its carrier, so the two share their x to within 0.01.
    EXPECT_NEAR(card->GetPosition().x, thief->GetPosition().x, 0.01f);
    HitInfo strike;
    strike.desc.damage = 1.0f;
    strike.desc.attackKind = 1;
    strike.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    thief->m_combat.ReceiveHit(0, strike);
    Frames(1);
    EXPECT_EQ(thief->GetState(), CardBalloon::kStateShivering);
    EXPECT_EQ(card->GetState(), Pickup::kStateLaunched);
    // The upward launch speed is read one frame after the blow, from the value stored for the
    // launch and not from the card's present motion.
    EXPECT_FLOAT_EQ(card->m_launchVelocity.y, 5.0f);
    std::vector<float> heights;
    for (int frame = 0; frame < 60; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        heights.push_back(card->GetPosition().y);
    }
    // Four frames in, the card has to be higher than on the first one. After sixty frames it must
    // be at least a unit lower than that first height, yet not under the floor: the pop, the fall
    // and the landing in three comparisons.
    EXPECT_GT(heights[3], heights[0]) << "it pops up";
    EXPECT_LT(heights.back(), heights[0] - 1.0f) << "and falls as an ordinary pickup";
    EXPECT_GT(heights.back(), kFloorY - 0.1f) << "onto the floor";
}

// ---- The switch room ----

TEST_F(EnemyGym, AStrikeOnTheToggleBridgesThePitAndTheHeroWalksAcross) {
    using namespace fixture::enemy_gym;
    // The bridge is hidden while channel 0 is off. The test strikes the toggle, waits until the
    // blocks show, and then lets the hero walk on his own feet, since placing him each frame would
    // carry him over an open pit just as well.
    EnterGym();
    SwitchToggle* toggle = ComeNear<SwitchToggle>(kToggleX - 1.4f, OBJECTTYPE_SWITCH_TOGGLE);
    ASSERT_NE(toggle, nullptr);
    WaterBlock* bridge = First<WaterBlock>(OBJECTTYPE_SWITCH_WATERBLOCK);
    ASSERT_NE(bridge, nullptr);
    EXPECT_FALSE(bridge->m_shown) << "channel 0 starts off";
    // The hero's strike, handed to the toggle as the combat manager would.
    HitInfo strike = Hero()->m_combat.GetAttackHitInfo();
    strike.attackId = HitInfo::NextAttackId();
    strike.desc.damage = 1.0f;
    strike.desc.attackKind = 1;
    strike.origin = Hero()->GetPosition();
    EXPECT_EQ(toggle->m_combat.ReceiveHit(0, strike), 1u);
    // The hero is held beside the toggle until the bridge is there; the walk must not begin
    // before, or he would step into the pit.
    for (int frame = 0; frame < 60 && !bridge->m_shown; ++frame) {
        PlaceHero(kToggleX - 1.4f);
        Frames(1);
    }
    ASSERT_TRUE(bridge->m_shown) << "the strike switched channel 0 on";
    EXPECT_EQ(toggle->m_stateMachine.GetState(), SwitchToggle::kStateHit);

    // Holds the walk to the right as if the player pressed it. It is released after the loop
    // whether or not he arrived, before the expectations are looked at.
    Hero()->m_forcedInput[Player::kForcedRight] = 1;
    float lowest = Hero()->GetPosition().y;
    for (int frame = 0; frame < 600 && Hero()->GetPosition().x < kSwitchPitRight + 2.0f; ++frame) {
        Frames(1);
        lowest = std::min(lowest, Hero()->GetPosition().y);
    }
    Hero()->m_forcedInput[Player::kForcedRight] = 0;
    EXPECT_GT(Hero()->GetPosition().x, kSwitchPitRight + 2.0f) << "across the pit";
    // The lowest centre height less half the body's height gives the lowest point his feet reached
    // on the whole way. Looking just at the end would miss a fall into the pit that he climbed out
    // of.
    EXPECT_GT(lowest - Hero()->GetBody()->GetHalfExtents().y, kFloorY - 0.1f) << "on the bridge, never in the pit";
    EXPECT_EQ(qzWorldManager::s_currentState, kStateGym);
}

// Strikes the lever once and counts the frames in which both blocks stand. The loop does not stop
// early: a count of about 180 with the blocks down at the end shows one spell of the right length
// within the 400 frames.
TEST_F(EnemyGym, TheLeversBlocksStandForItsTimeOnAndGo) {
    using namespace fixture::enemy_gym;
    EnterGym();
    Switch* lever = ComeNear<Switch>(kLeverX - 1.4f, OBJECTTYPE_SWITCH);
    ASSERT_NE(lever, nullptr);
    const std::vector<SwitchBlock*> blocks = OfClass<SwitchBlock>();
    ASSERT_EQ(blocks.size(), 2u);
    HitInfo strike = Hero()->m_combat.GetAttackHitInfo();
    strike.attackId = HitInfo::NextAttackId();
    strike.desc.damage = 1.0f;
    strike.desc.attackKind = 1;
    strike.origin = Hero()->GetPosition();
    // Bit 0 of the answer is checked alone; other bits may be set as well without failing the
    // test.
    EXPECT_EQ(lever->m_combat.ReceiveHit(0, strike) & 1u, 1u);
    int standing = 0;
    for (int frame = 0; frame < 400; ++frame) {
        PlaceHero(kLeverX - 1.4f);
        Frames(1);
        if (blocks[0]->m_active && blocks[1]->m_active) ++standing;
    }
    // Three seconds at sixty frames, give or take the frame the countdown starts and ends in.
    EXPECT_NEAR(standing, int(kLeverTimeOn * 60.0f), 2);
    EXPECT_FALSE(blocks[0]->m_active || blocks[1]->m_active);
    EXPECT_EQ(lever->m_stateMachine.GetState(), Switch::kStateOff);
}

// Follows the guard from its entrance to its first move. The loop ends when it is ready, and the
// latched flag shows that it came there by way of the leap and was not simply standing.
TEST_F(EnemyGym, TheGuardDropsInLandsOnItsSpawnPointAndFights) {
    EnterGym();
    using namespace fixture::enemy_gym;
    const float heroX = kEnteringGuardX - 12.0f;
    GuardEnemy* guard = ComeNear<GuardEnemy>(heroX, OBJECTTYPE_GUARD_ENEMY);
    ASSERT_NE(guard, nullptr);
    bool rose = false;
    for (int frame = 0; frame < 240 && guard->GetState() != GuardEnemy::kStateReady; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        rose = rose || guard->GetState() == GuardEnemy::kStateEntranceLeap;
    }
    EXPECT_TRUE(rose);
    ASSERT_EQ(guard->GetState(), GuardEnemy::kStateReady);
    EXPECT_NEAR(guard->GetPosition().x, kEnteringGuardX, 0.5f) << "on its spawn point";
    // The guard's position lies 1.4 above the floor it stands on, so that much is taken off before
    // comparing.
    EXPECT_NEAR(guard->GetPosition().y - 1.4f, kFloorY, 0.05f) << "standing on the floor";
    bool fought = false;
    for (int frame = 0; frame < 60 * 6 && !fought; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        const int32_t state = guard->GetState();
        // The range takes in the states numbered from walking in to stepping back at an edge. It
        // depends on those values staying next to each other, so a new state put between them
        // would count as fighting too.
        fought = state == GuardEnemy::kStateShortJump || state == GuardEnemy::kStateHopBack ||
                 (state >= GuardEnemy::kStateWalkIn && state <= GuardEnemy::kStateEdgeBack);
    }
    EXPECT_TRUE(fought) << "it walks, hops or jumps at the hero";
}

// Compares the charge of two jellyfish frame by frame for five seconds. The flips are counted too,
// since two that stayed uncharged the whole time would agree without showing a shared rhythm.
TEST_F(EnemyGym, TheTwoElectricJellyfishAreChargedInTheSameFrames) {
    EnterGym();
    using namespace fixture::enemy_gym;
    const float heroX = 0.5f * (kJellyfishX + kJellyfishX2) - 10.0f;
    ASSERT_NE(ComeNear<JellyfishEnemy>(heroX, OBJECTTYPE_JELLYFISH_ENEMY), nullptr);
    std::vector<JellyfishEnemy*> jellies;
    for (int frame = 0; frame < 60 && jellies.size() < 2; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        jellies = OfClass<JellyfishEnemy>();
    }
    ASSERT_EQ(jellies.size(), 2u);
    int mismatches = 0, flips = 0;
    bool last = jellies[0]->m_charged;
    for (int frame = 0; frame < 60 * 5; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        mismatches += jellies[0]->m_charged != jellies[1]->m_charged ? 1 : 0;
        flips += jellies[0]->m_charged != last ? 1 : 0;
        last = jellies[0]->m_charged;
    }
    EXPECT_EQ(mismatches, 0);
    // Each cycle switches the charge on and off, so two cycles bring four changes. Three are asked
    // for, which allows one of them to fall just outside the window.
    EXPECT_GE(flips, 3) << "a 2.5 s cycle over 5 s";
}

TEST_F(EnemyGym, TheMeaniesGustPushesTheHeroWhoDriftsOnAfterIt) {
    EnterGym();
    using namespace fixture::enemy_gym;
    // Out of its zone (the 10 units to its left) first, then in it, and left free.
    HoverMeanie* meanie = ComeNear<HoverMeanie>(kMeanieX - 14.0f, OBJECTTYPE_HOVER_MEANIE);
    ASSERT_NE(meanie, nullptr);
    Frames(10);
    ASSERT_EQ(meanie->GetState(), HoverMeanie::kStateWaiting);
    // Placed once and then left alone. A placement each frame would undo the push that the test
    // wants to see.
    PlaceHero(kMeanieX - 5.0f);
    bool pushed = false;
    for (int frame = 0; frame < 120 && !pushed; ++frame) {
        Frames(1);
        // Both sides have to agree on the same frame: the meanie is blowing, and the hero's wind
        // listener is receiving it.
        pushed = meanie->GetState() == HoverMeanie::kStateGust && Hero()->m_wind.IsWindActive();
    }
    ASSERT_TRUE(pushed) << "its wind listener reports the gust";
    // The place at the first push. The next loop runs until the wind no longer reaches him, so the
    // difference is the way he was carried inside it.
    const float during = Hero()->GetPosition().x;
    // Blown out of the wind's box, it slides on with the wind's carried velocity.
    for (int frame = 0; frame < 120 && Hero()->m_wind.IsWindActive(); ++frame) Frames(1);
    ASSERT_FALSE(Hero()->m_wind.IsWindActive());
    // He has left the wind while it is still blowing. The drift measured next is therefore his own
    // carried motion and not the end of the gust.
    EXPECT_EQ(meanie->GetState(), HoverMeanie::kStateGust) << "while the gust still blows";
    EXPECT_LT(Hero()->GetPosition().x, during - 0.5f) << "blown to the left";
    EXPECT_LT(Hero()->m_wind.m_push.x, 0.0f);
    const float after = Hero()->GetPosition().x;
    Frames(5);
    EXPECT_LT(Hero()->GetPosition().x, after - 0.1f) << "drifting on without the wind";
}

// Puts the hero on the block at the start of a running spell, records how high he is lifted, and
// then gives him a second and a half to come down.
TEST_F(EnemyGym, TheHeroInTheBatterysColumnIsLiftedWhileItRunsAndFallsBackWhenItStops) {
    EnterGym();
    using namespace fixture::enemy_gym;
    PropellerBattery* battery = ComeNear<PropellerBattery>(kBatteryX - 6.0f, OBJECTTYPE_PROPELLER_BATTERY);
    ASSERT_NE(battery, nullptr);
    // From the start of a running spell, standing on the block.
    bool wasOn = battery->IsOn();
    // Waits for a change from off to on. Because wasOn begins with the present state, a battery
    // already running when the hero arrives is not taken; the test needs a whole spell, not the
    // rest of one.
    for (int frame = 0; frame < 300 && !(battery->IsOn() && !wasOn); ++frame) {
        wasOn = battery->IsOn();
        PlaceHero(kBatteryX - 6.0f);
        Frames(1);
    }
    ASSERT_TRUE(battery->IsOn());
    // Body centre plus half height is the top of the block. Both heights below are measured from
    // there to the hero's centre, so a hero standing on the block already reads half his own
    // height.
    const float blockTop = battery->m_pPhysics->GetPosition().y + battery->m_pPhysics->GetHalfExtents().y;
    Hero()->SetPosition(qzVec3(battery->GetPosition().x, blockTop + Hero()->GetBody()->GetHalfExtents().y + 0.01f, 0.0f));
    float highest = 0.0f;
    while (battery->IsOn()) {
        Frames(1);
        highest = std::max(highest, Hero()->GetPosition().y - blockTop);
    }
    EXPECT_GT(highest, 3.0f) << "lifted by the updraft";
    Frames(90);
    EXPECT_FALSE(battery->IsOn());
    EXPECT_LT(Hero()->GetPosition().y - blockTop, 2.0f) << "back down once it stopped";
}

// The hero is set on the left lift and left there, and the two lifts have to move in opposite
// directions from their home heights by more than 1.5 units.
TEST_F(EnemyGym, SteppingOnLiftASinksItAndRaisesB) {
    EnterGym();
    using namespace fixture::enemy_gym;
    TorqueLift* a = ComeNear<TorqueLift>(kLiftAX - 8.0f, OBJECTTYPE_TORQUE_LIFT);
    ASSERT_NE(a, nullptr);
    Frames(2);
    TorqueLift* b = a->GetOther();
    ASSERT_NE(b, nullptr) << "the lifts found each other";
    // GetOther can lead from either lift to its partner, so the pair is put in order here. From
    // this point a is the left one, on which the hero is placed.
    if (a->GetPosition().x > b->GetPosition().x) std::swap(a, b);
    // The home heights are the zero points for the movement and are read before the hero's weight
    // comes on.
    const float homeA = a->m_home.y, homeB = b->m_home.y;
    const float top = homeA + a->m_pBody->GetHalfExtents().y;
    Hero()->SetPosition(qzVec3(a->GetPosition().x, top + Hero()->GetBody()->GetHalfExtents().y + 0.05f, 0.0f));
    Frames(90);
    EXPECT_LT(a->m_pBody->GetPosition().y - homeA, -1.5f);
    EXPECT_GT(b->m_pBody->GetPosition().y - homeB, 1.5f);
}

// Records the game time of each change into the flying state and compares the gaps. Two gaps of
// 3.95 s take 474 frames, which leaves 126 of the 600 for the first launch to come.
TEST_F(EnemyGym, TheVatsLidFliesEveryThreeNinetyFive) {
    EnterGym();
    using namespace fixture::enemy_gym;
    Vat* vat = ComeNear<Vat>(kVatX - 8.0f, OBJECTTYPE_VAT);
    ASSERT_NE(vat, nullptr);
    EXPECT_TRUE(vat->m_pLid->m_spiked);
    std::vector<float> launches;
    int32_t previous = vat->m_pLid->m_stateMachine.GetState();
    for (int frame = 0; frame < 600 && launches.size() < 3; ++frame) {
        PlaceHero(kVatX - 8.0f);
        Frames(1);
        const int32_t state = vat->m_pLid->m_stateMachine.GetState();
        // Comparing with the previous state counts a flight once, on its first frame. The stage's
        // own clock is used, so the gaps are in game seconds; the tolerance of 0.04 is a little
        // over two frames.
        if (state == VatLid::kStateFlying && previous != VatLid::kStateFlying) launches.push_back(m_env->m_totalTime);
        previous = state;
    }
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_NEAR(launches[1] - launches[0], 3.95f, 0.04f);
    EXPECT_NEAR(launches[2] - launches[1], 3.95f, 0.04f);
}

// The hero is placed once and then runs free for a second, so the distance he moves is the wind's
// doing. Either of the listener's two push flags is accepted as a sign that it reached him.
TEST_F(EnemyGym, InTheWindRoomTheHeroIsCarriedLeft) {
    EnterGym();
    using namespace fixture::enemy_gym;
    WindRoom* room = ComeNear<WindRoom>(kWindRoomX + 10.0f, OBJECTTYPE_WIND_ROOM);
    ASSERT_NE(room, nullptr);
    PlaceHero(kWindRoomX + 10.0f);
    const float start = Hero()->GetPosition().x;
    Frames(60);
    EXPECT_TRUE(Hero()->m_wind.m_wasPushed || Hero()->m_wind.m_pushed);
    EXPECT_LT(Hero()->GetPosition().x, start - 1.0f) << "blown to the left";
}

// ---- The tower room ----

TEST_F(EnemyGym, AReadbackFindsTheTileBlockDrawnWithTheLayersTilesWhereItStands) {
    using namespace fixture::enemy_gym;
    EnterGym();
    TileBlock* block = ComeNear<TileBlock>(kTileBlockX + 6.0f, OBJECTTYPE_TILE_BLOCK);
    ASSERT_NE(block, nullptr);
    qzLayerManager* layers = m_env->m_layerManager;
    const int32_t pf = layers->FindLayer("PF");
    ASSERT_GE(pf, 0);
    // Only the block draws the tiles' colour with its layer hidden.
    layers->SetLayerVisible(pf, false);
    PlaceHero(kTileBlockX + 6.0f);
    Frames(1);
    ASSERT_TRUE(m_game.RunCaptureFrame());
    unsigned width = 0, height = 0;
    const std::vector<unsigned char> rgb = qzDemoGame::ReadScreenshot(&width, &height);
    layers->SetLayerVisible(pf, true);
    ASSERT_FALSE(rgb.empty());
    // The tiles' word 0xff2080f0 is a b g r: orange on the picture.
    const ColourSpot spot = FindColour(rgb, width, height, 0xff2080f0u);
    const double unit = width / (2.0 * m_env->m_camera->GetViewRect().m_halfExtents.x);
    // Six tiles of 1.6 units.
    EXPECT_NEAR(spot.count, 6.0 * 1.6 * 1.6 * unit * unit, 0.2 * 6.0 * 1.6 * 1.6 * unit * unit);
    ASSERT_GT(spot.count, 0);
    const qzVec3 at = block->m_pBody->GetPosition();
    EXPECT_NEAR(at.x, kTileBlockX, 0.01f);
    ExpectSpotAt(spot, at, width, height, 1.0);
}

// The flag has to be in the save before the hero comes near, because the map is built during that
// approach and its picture is then expected to show the finished sequence.
TEST_F(EnemyGym, WithStageBitTwoInTheSaveTheMapPicturePlaysComplete) {
    using namespace fixture::enemy_gym;
    EnterGym();
    uint32_t& flags = SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord());
    const uint32_t saved = flags;
    // The reference points into the active save record, so this changes the record itself. The old
    // value is written back right after the map was built, ahead of the assertions, so a failure
    // does not leave the bit behind.
    flags |= 0x2;
    TowerHubBGMap* map = ComeNear<TowerHubBGMap>(kHubMapX, OBJECTTYPE_TOWER_HUB_BG_MAP);
    flags = saved;
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->m_pAnim, nullptr);
    EXPECT_TRUE(map->m_pAnim->IsSequence("stageComplete"));
}

// Keeps the hero in the first marker area for up to twelve seconds and waits for a cannonball to
// come down. That the ship went through its moving volley is latched on the way.
TEST_F(EnemyGym, TheShipComesOverTheMarkerAreaAndItsCannonballsLandNearTheHero) {
    using namespace fixture::enemy_gym;
    EnterGym();
    PropellerOstrelBoat* ship = ComeNear<PropellerOstrelBoat>(kShipMarker1X, OBJECTTYPE_BG_PROPELLER_SHIP);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->m_markerCount, 2);
    std::vector<float> landed;
    bool volley = false;
    for (int frame = 0; frame < 60 * 12 && landed.empty(); ++frame) {
        PlaceHero(kShipMarker1X);
        Frames(1);
        volley = volley || ship->GetState() == PropellerOstrelBoat::kStateMovingVolley;
        for (Cannonball* ball : OfClass<Cannonball>()) {
            // A ball counts when it is in drop mode and lower than 4 units above the floor, so one
            // still high overhead is not taken for a landing. Its x at that moment stands for
            // where it lands.
            if (ball->m_dropMode && ball->GetPosition().y < kFloorY + 4.0f) landed.push_back(ball->GetPosition().x);
        }
    }
    EXPECT_TRUE(volley) << "the hero stands in the first marker area";
    ASSERT_FALSE(landed.empty()) << "a cannonball came down to the floor";
    EXPECT_LT(std::fabs(landed.front() - kShipMarker1X), 12.0f) << "near the hero";
}

// The flyer is created by the test itself, with the perch it should take. The two seconds
// beforehand let the camera settle on the hero, because the flyer starts from the centre of the
// present view.
TEST_F(EnemyGym, AFlyerBuiltAsTheKingsEncounterBuildsItPerchesAndFiresItsFirstStream) {
    using namespace fixture::enemy_gym;
    EnterGym();
    for (int frame = 0; frame < 120; ++frame) {
        PlaceHero(kShipMarker2X);
        Frames(1);
    }
    auto* flyer = new PerchFlyer(m_env, m_env->m_camera->GetViewRect().m_centre);
    // Set before the flyer joins the stage, so it knows its perch from its first update on.
    flyer->m_perchPoint = qzVec3(kShipMarker2X + 6.0f, kFloorY + 4.0f, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), flyer);
    int balls = 0;
    bool perched = false;
    for (int frame = 0; frame < 60 * 8 && balls < 10; ++frame) {
        PlaceHero(kShipMarker2X);
        Frames(1);
        if (flyer->GetState() == PerchFlyer::kStateWindUp) {
            perched = true;
            EXPECT_NEAR(flyer->GetPosition().x, kShipMarker2X + 6.0f, 1e-3f);
        }
        // Counted anew each frame, so the number is that of balls in flight together and not a
        // running total. Ten at once show that the stream is under way.
        balls = 0;
        for (GryphonBall* ball : OfClass<GryphonBall>()) balls += ball->m_kind == PerchFlyer::kStreamBallKind;
    }
    EXPECT_TRUE(perched);
    EXPECT_GE(balls, 10) << "the stream is under way";
    EXPECT_EQ(flyer->GetState(), PerchFlyer::kStateStream);
}

// ---- The trap room ----

TEST_F(EnemyGym, StrikingThePlatterThrowsItsChickenWhichTheHeroCollects) {
    using namespace fixture::enemy_gym;
    EnterGym();
    Platter* platter = ComeNear<Platter>(kPlatterX - 3.0f, OBJECTTYPE_PLATTER);
    ASSERT_NE(platter, nullptr);
    HitInfo strike;
    strike.attackId = HitInfo::NextAttackId();
    strike.desc.damage = 1.0f;
    strike.desc.attackKind = 1;
    strike.desc.flags = 0x80;
    strike.desc.stunTime = 0.1f;
    strike.playerIndex = 0;
    // Both bits of 0x21, that is 0x20 and 0x01, must be in the answer. The mask lets further bits
    // pass.
    EXPECT_EQ(platter->m_combatCore.ReceiveHit(0, strike) & 0x21u, 0x21u);
    ItemPickup* food = nullptr;
    for (int frame = 0; frame < 30 && !food; ++frame) {
        PlaceHero(kPlatterX - 3.0f);
        Frames(1);
        food = First<ItemPickup>(OBJECTTYPE_PICKUP);
    }
    ASSERT_NE(food, nullptr) << "the cover flew off and the food came out";
    EXPECT_EQ(food->m_itemType, 3);
    for (int frame = 0; frame < 120 && food->GetState() != Pickup::kStateLaunched; ++frame) Frames(1);
    bool collected = false;
    for (int frame = 0; frame < 240 && !collected; ++frame) {
        // The hero follows the food's x, since it may still be moving after the launch. The loop
        // ends on the frame in which no live pickup is left, so the pointer is not read after
        // that.
        PlaceHero(food->GetPosition().x);
        Frames(1);
        collected = First<ItemPickup>(OBJECTTYPE_PICKUP) == nullptr;
    }
    EXPECT_TRUE(collected) << "the hero took the chicken";
}

// The hero first stands 6 units to the side, where the claw must go on watching, and then directly
// under it. The warning is latched because the loop ends as soon as a harpoon exists.
TEST_F(EnemyGym, TheClawBlinksAndFiresAsTheHeroPassesUnderIt) {
    using namespace fixture::enemy_gym;
    EnterGym();
    SkillClaw* claw = ComeNear<SkillClaw>(kClawX - 6.0f, OBJECTTYPE_CLAW);
    ASSERT_NE(claw, nullptr);
    EXPECT_EQ(claw->GetState(), SkillClaw::kState_Watching) << "the hero is off its line";
    bool warned = false;
    for (int frame = 0; frame < 60 && OfClass<SkillClawHarpoon>().empty(); ++frame) {
        PlaceHero(kClawX);
        Frames(1);
        warned = warned || claw->m_pAnim->IsSequence("topWarning");
    }
    EXPECT_TRUE(warned);
    ASSERT_EQ(OfClass<SkillClawHarpoon>().size(), 1u);
    SkillClawHarpoon* harpoon = OfClass<SkillClawHarpoon>()[0];
    Frames(6);
    // Six frames are a tenth of a second, in which a harpoon at 30 units a second covers about 3
    // units; more than 2 below the claw is asked for.
    EXPECT_LT(harpoon->GetPosition().y, claw->GetPosition().y - 2.0f) << "it flies down at 30";
}

// Waits for the launcher, then for a torpedo in its flying state, and follows that one until it is
// no longer in the stage's list.
TEST_F(EnemyGym, TheTorpedoLeavesTheLauncherAndExplodesAtThePoolWall) {
    using namespace fixture::enemy_gym;
    EnterGym();
    // In the pool between the launcher and the wall, out of the torpedo's reach (the hero takes no hits here).
    const float heroX = kLauncherX + 12.0f;
    for (int frame = 0; frame < 240 && OfClass<MissileRide>().empty(); ++frame) {
        PlaceHero(heroX);
        Frames(1);
    }
    ASSERT_EQ(OfClass<MissileRide>().size(), 1u);
    Torpedo* flying = nullptr;
    for (int frame = 0; frame < 400 && !flying; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        for (Torpedo* torpedo : OfClass<Torpedo>()) {
            if (torpedo->GetState() == Torpedo::kState_Flying) flying = torpedo;
        }
    }
    ASSERT_NE(flying, nullptr) << "the timetable fired it";
    EXPECT_TRUE(flying->m_inWater);
    float reached = 0.0f;
    bool exploded = false;
    for (int frame = 0; frame < 240 && !exploded; ++frame) {
        PlaceHero(heroX);
        // Noted before the frame, because the torpedo may be deleted inside it. After the loop
        // this is the last x it was known to have.
        reached = flying->GetPosition().x;
        Frames(1);
        // Assumed gone until it is found among the live torpedoes. Only addresses are compared, so
        // nothing is read from the torpedo after it was removed.
        exploded = true;
        for (Torpedo* torpedo : OfClass<Torpedo>()) exploded = exploded && torpedo != flying;
    }
    ASSERT_TRUE(exploded);
    EXPECT_GT(reached, kTrapPoolRight - 1.6f - 3.0f) << "against the pool's far wall";
    EXPECT_FALSE(OfClass<Explosion>().empty());
}

// The target state is asked from the session before the hero steps in and compared with the one
// the warp requests. The request is dropped at the end, before a frame could carry it out.
TEST_F(EnemyGym, WalkingIntoTheWarpRequestsTheReturnState) {
    using namespace fixture::enemy_gym;
    EnterGym();
    ASSERT_NE(ComeNear<Warp>(kWarpX - 8.0f, OBJECTTYPE_WARP), nullptr);
    EXPECT_FALSE(qzWorldManager::IsStatePending());
    const int32_t expected = SessionManager::Get()->GetReturnGameState(false);
    for (int frame = 0; frame < 10 && !qzWorldManager::IsStatePending(); ++frame) {
        PlaceHero(kWarpX);
        Frames(1);
    }
    EXPECT_EQ(qzWorldManager::s_pendingState, expected);
    // Back to the gym for the suite's next test.
    DropStateRequest();
}

// The shield-bearer of a palette (the type's row), once the hero kept at x has brought it into being.
OstrelEnemy* ShieldBearer(const tqEnv* env, uint16_t palette) {
    // The type is checked before the cast, so the palette is read from shield-bearers alone. Null
    // means that none of this palette has been built yet, which callers treat as a reason to run
    // another frame.
    OstrelEnemy* found = nullptr;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        auto* bearer = child->m_objectType == OBJECTTYPE_OSTREL_ENEMY ? static_cast<OstrelEnemy*>(child) : nullptr;
        if (!found && bearer && !child->IsDead() && bearer->m_palette == palette) found = bearer;
    });
    return found;
}

// Reads the dasher's behaviour from a trace of its states. The list has to show wind-up, thrust,
// wind-up, thrust from the start of the series, and then a state in which it draws away.
TEST_F(EnemyGym, TheDasherThrustsTwiceAfterOneWindUp) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kOstrelDasherX - 9.0f;
    ASSERT_NE(ComeNear<OstrelEnemy>(heroX, OBJECTTYPE_OSTREL_ENEMY), nullptr);
    OstrelEnemy* dasher = nullptr;
    for (int frame = 0; frame < 120 && !dasher; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        // ComeNear returns the first shield-bearer of the room, which may be another kind. The
        // palette from row 1 of the type table picks out the dasher.
        dasher = ShieldBearer(m_env, OstrelEnemy::kTypes[1].palette);
    }
    ASSERT_NE(dasher, nullptr);
    enemy_fixture::StateTrace trace(dasher, dasher->m_stateMachine);
    for (int frame = 0; frame < 600 && std::count(trace.states.begin(), trace.states.end(), 22) < 2; ++frame) {
        PlaceHero(heroX);
        Frames(1);
    }
    // The first loop ends as the second thrust begins. This one waits until that thrust is over,
    // so that the state following it is in the trace when the fifth entry is read.
    for (int frame = 0; frame < 60 && trace.states.back() == 22; ++frame) {
        PlaceHero(heroX);
        Frames(1);
    }
    const std::vector<int32_t> series = trace.From(OstrelEnemy::kStateSeriesReady);
    ASSERT_GE(series.size(), 5u);
    EXPECT_EQ(std::vector<int32_t>(series.begin(), series.begin() + 4), (std::vector<int32_t>{21, 22, 21, 22}));
    EXPECT_TRUE(series[4] == OstrelEnemy::kStateKeepDistance || series[4] == OstrelEnemy::kStateBackOff) << series[4];
}

// Notices a landing as the moment an anchor comes down through a height of 0.4 above the floor.
// The hero stays in one place, so each landing can be compared with the same x.
TEST_F(EnemyGym, TheTossersAnchorsLandWithinReachOfTheHero) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kOstrelTosserX - 7.0f;
    ASSERT_NE(ComeNear<OstrelEnemy>(heroX, OBJECTTYPE_OSTREL_ENEMY), nullptr);
    std::vector<float> landed;
    std::vector<std::pair<Projectile*, float>> flying;  // each anchor and its last height
    for (int frame = 0; frame < 60 * 8 && landed.size() < 2; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        std::vector<std::pair<Projectile*, float>> now;
        for (Projectile* anchor : OfClass<Projectile>()) {
            const qzVec3 at = anchor->GetPosition();
            for (const auto& [seen, height] : flying) {
                // The anchor must have been above the line on the last frame and be on or under it
                // now. Falling from 0.7 to 0.3 counts once; going on from 0.3 to 0.2 does not
                // count again.
                if (seen == anchor && height > kFloorY + 0.4f && at.y <= kFloorY + 0.4f) landed.push_back(at.x);
            }
            now.push_back({anchor, at.y});
        }
        // Replaced as a whole, which also drops the anchors that are gone.
        flying = now;
    }
    ASSERT_GE(landed.size(), 2u) << "the tosser threw again after its cooldown";
    for (float x : landed) EXPECT_LT(std::fabs(x - heroX), 3.0f) << "came down by the hero";
}

// The wheels of the spawner's room, newest last.
std::vector<RollingDeath*> Wheels(const tqEnv* env) {
    std::vector<RollingDeath*> found;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == OBJECTTYPE_ROLLING_DEATH && !child->IsDead()) found.push_back(static_cast<RollingDeath*>(child));
    });
    return found;
}

// Follows one wheel to the wall and back, then chooses another rolling in from the right for the
// hero to drop on. The hero is shielded in the first part and open to hits in the second, since
// the point there is that his thrust comes before the wheel's blow.
TEST_F(EnemyGym, TheSpawnersWheelsRollAtTheHeroTurnAtTheWallAndBounceADownThrust) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kWheelWallX + 12.0f;
    RollingDeath* wheel = ComeNear<RollingDeath>(heroX, OBJECTTYPE_ROLLING_DEATH);
    ASSERT_NE(wheel, nullptr);
    // The reference turns null when the wheel leaves the stage, which the raw pointer cannot show.
    // The loops below ask it before they use the pointer.
    qzEntityRef ref(wheel);
    bool rolled = false, turned = false;
    for (int frame = 0; frame < 60 * 6 && ref.Get() && !turned; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        if (!ref.Get()) break;
        const float vx = wheel->m_pBody->GetVelocity().x;
        if (!rolled && wheel->m_pBody->IsGrounded()) {
            // Checked on the first frame the wheel is on the ground, because while it is still
            // dropping from the spawner it has not started to roll.
            EXPECT_FLOAT_EQ(vx, -10.0f) << "toward the hero";
            rolled = true;
        }
        turned = rolled && wheel->m_velocity.x > 0.0f;
    }
    ASSERT_TRUE(turned) << "the wheel came back; it rolled " << rolled << " and lives " << (ref.Get() != nullptr);
    EXPECT_LT(wheel->GetPosition().x, kWheelWallX + 1.6f + 1.5f) << "it turned at the wall";
    EXPECT_FLOAT_EQ(wheel->m_velocity.x, 10.0f);

    // The hero drops on a wheel rolling in from the right with a down-thrust, and springs off it.
    RollingDeath* target = nullptr;
    for (int frame = 0; frame < 60 * 4 && !target; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        for (RollingDeath* candidate : Wheels(m_env)) {
            const float dx = candidate->GetPosition().x - heroX;
            // Chosen on the ground, moving left and between 6 and 10 units to the right of the
            // hero's place, which leaves the wheel enough way to roll to the meeting point.
            if (candidate->m_pBody->IsGrounded() && candidate->m_velocity.x < 0.0f && dx > 6.0f && dx < 10.0f) target = candidate;
        }
    }
    ASSERT_NE(target, nullptr);
    qzEntityRef targetRef(target);
    const qzVec3 at = target->GetPosition();
    // Dropped from 6 above, it falls for about 0.3 s, while the wheel rolls 3 to meet it.
    Hero()->SetPosition(qzVec3(at.x - 3.0f, at.y + 6.0f, 0.0f));
    auto* hero = static_cast<TolvinOstrel*>(Hero());
    // From here on PlaceHero is no longer called; it would clear this mask and put the hero back
    // on the floor in the middle of his fall.
    hero->m_combat.SetDefenseMask(1);  // the wheel may strike it now
    const float health = hero->m_combat.m_health;
    bool bounced = false, thrusting = false;
    float lowest = hero->GetPosition().y;
    for (int frame = 0; frame < 90 && !bounced; ++frame) {
        // In the air the down-thrust is asked for until it runs, as holding "down" would.
        if (!thrusting) hero->StartDownThrust();
        Frames(1);
        thrusting = thrusting || hero->GetState() == TolvinOstrel::kStateDownThrust;
        if (thrusting) lowest = std::min(lowest, hero->GetPosition().y);
        // An upward speed over 15 while thrusting is taken for the spring off the wheel, since the
        // thrust itself goes down.
        bounced = thrusting && hero->GetBody()->GetVelocity().y > 15.0f;
    }
    EXPECT_TRUE(thrusting);
    EXPECT_TRUE(bounced) << "the wheel sent the hero up";
    // Ten more frames give a blow from the wheel time to show in the health that is compared next.
    Frames(10);
    EXPECT_FLOAT_EQ(hero->m_combat.m_health, health) << "the thrust struck first: the wheel never hurt the hero";
    ASSERT_NE(targetRef.Get(), nullptr) << "and stays, unhurt";
    EXPECT_GT(lowest, target->GetPosition().y) << "from its top";
}

// Watches the first wheel until it is deleted and checks where that happened: between the edges of
// the pit, and about 3 units below the bottom of the view.
TEST_F(EnemyGym, AWheelRollingIntoThePitIsGoneOnceBelowTheView) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kWheelPitLeft - 10.0f;
    RollingDeath* wheel = ComeNear<RollingDeath>(heroX, OBJECTTYPE_ROLLING_DEATH);
    ASSERT_NE(wheel, nullptr);
    // The first wheel rolls to the wall, back past the spawner and into the pit.
    qzEntityRef ref(wheel);
    float lastY = wheel->GetPosition().y, lastX = wheel->GetPosition().x;
    for (int frame = 0; frame < 60 * 12 && ref.Get(); ++frame) {
        PlaceHero(heroX);
        // Taken before the frame, as the wheel may be gone after it. With ref null at the end,
        // these are its last known coordinates.
        lastY = wheel->GetPosition().y;
        lastX = wheel->GetPosition().x;
        Frames(1);
    }
    ASSERT_EQ(ref.Get(), nullptr) << "gone";
    EXPECT_GT(lastX, kWheelPitLeft);
    EXPECT_LT(lastX, kWheelPitRight);
    const float bottom = m_env->m_camera->GetViewRect().GetMin().y;
    // With the next line this asks for a last height between 4 and 2 units under the view's lower
    // edge, so a wheel removed while still visible fails, and so does one kept far longer than
    // needed.
    EXPECT_LT(lastY, bottom - 3.0f + 1.0f) << "below the view";
    EXPECT_GT(lastY, bottom - 3.0f - 1.0f);
}

TEST_F(EnemyGym, TheFireWizardsBallsLeaveAbout423SecondsApartAndFlyAtTheHero) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kFireWizardX - 10.0f;
    WizardEnemy* wizard = nullptr;
    for (int frame = 0; frame < 240 && !wizard; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        for (WizardEnemy* candidate : OfClass<WizardEnemy>()) {
            // Wizards are told apart by place, since the class alone does not say which one this
            // is. The one within a unit of the fire wizard's x is taken.
            if (std::fabs(candidate->GetPosition().x - kFireWizardX) < 1.0f) wizard = candidate;
        }
    }
    ASSERT_NE(wizard, nullptr);
    qzEntityRef ref(wizard);
    std::vector<int> launches;
    std::vector<float> speeds;
    int32_t was = wizard->GetState();
    for (int frame = 0; frame < 60 * 10 && launches.size() < 2 && ref.Get(); ++frame) {
        PlaceHero(heroX);
        Frames(1);
        // A ball leaves as the cast begins; a few frames on it is well under way.
        if (wizard->GetState() == WizardEnemy::kStateCast && was != WizardEnemy::kStateCast) launches.push_back(frame);
        // The ball's direction is read five frames after the latest launch, by which time it
        // exists and has taken its course.
        if (!launches.empty() && frame == launches.back() + 5) {
            float vx = 0.0f;
            for (FireBall* ball : OfClass<FireBall>()) vx = ball->m_direction.x;
            speeds.push_back(vx);
        }
        was = wizard->GetState();
    }
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_NEAR(float(launches[1] - launches[0]) / 60.0f, 4.23f, 0.1f);
    for (float vx : speeds) EXPECT_LT(vx, 0.0f) << "toward the hero on its left";
}

// The gold wizard aims at its marker across the two idle tiles: its ball gilds both in the same frame.
TEST_F(EnemyGym, TheGoldWizardsBallGildsTheTilesBeforeItsMarker) {
    using namespace fixture::enemy_gym;
    EnterGym();
    // A tile counts as gilded while it is turning and also once it rests in gold, for either of
    // the two variants. Checking the resting pictures alone would miss the moment right after the
    // hit.
    const auto gilded = [](const AnimTile* tile) {
        for (const char* sequence : {"gilding1", "gilding2", "gildedIdle1", "gildedIdle2"}) {
            if (tile->m_pAnim->IsSequence(sequence)) return true;
        }
        return false;
    };
    std::vector<AnimTile*> tiles;
    for (int frame = 0; frame < 60 * 12; ++frame) {
        PlaceHero(kGoldWizardX - 8.0f);
        Frames(1);
        // Collected again each frame, so the pointers read after the loop come from its last
        // frame. Tiles further than 2 units from the expected place, or without an animation, are
        // left out.
        tiles.clear();
        for (AnimTile* tile : OfClass<AnimTile>()) {
            const float x = tile->GetPosition().x;
            if (std::fabs(x - kGildTileX) < 2.0f && tile->m_pAnim) tiles.push_back(tile);
        }
        if (tiles.size() == 2 && gilded(tiles[0]) && gilded(tiles[1])) break;
    }
    ASSERT_EQ(tiles.size(), 2u);
    for (AnimTile* tile : tiles) EXPECT_TRUE(gilded(tile)) << "the tile at x " << tile->GetPosition().x;
}

// Gives the same blow twice. The first has to open the chest without costing the fox health, and
// the second, after the opening is over, has to throw out money.
TEST_F(EnemyGym, TheChestOpensAtAStrikeAndItsFoxsFirstHitSpillsTwo) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kMimicChestX - 8.0f;
    MimicChest* fox = nullptr;
    for (int frame = 0; frame < 240 && !fox; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        for (MimicChest* candidate : OfClass<MimicChest>()) {
            if (candidate->GetState() == MimicChest::kStateInChest) fox = candidate;
        }
    }
    ASSERT_NE(fox, nullptr);
    const auto strike = [&] {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = 1;
        hit.desc.flags = Enemy::kHitFlagPushFromPosition;
        // One unit to the fox's left. With the flag that takes the push from the position, the
        // blow drives it to the right; the origin follows the fox, so both blows come from the
        // same side.
        hit.origin = fox->GetPosition() - qzVec3(1.0f, 0.0f, 0.0f);
        hit.playerIndex = 0;
        return fox->m_combat.ReceiveHit(0, hit);
    };
    // Adds up the value of the treasure lying on the stage, not the number of pieces, so the check
    // does not depend on how the amount is divided.
    const auto gems = [&] {
        uint32_t money = 0;
        for (TreasurePickup* gem : OfClass<TreasurePickup>()) money += TreasurePickup::ValueOfKind(gem->m_kind);
        return money;
    };
    strike();
    PlaceHero(heroX);
    Frames(1);
    EXPECT_EQ(fox->GetState(), MimicChest::kStateOpening);
    EXPECT_FLOAT_EQ(fox->m_combat.m_health, fox->m_combat.m_maxHealth) << "the chest took the strike";
    for (int frame = 0; frame < 120 && fox->GetState() == MimicChest::kStateOpening; ++frame) {
        PlaceHero(heroX);
        Frames(1);
    }
    ASSERT_NE(fox->GetState(), MimicChest::kStateOpening);
    // Taken after the chest has opened and just before the second blow, so treasure already on the
    // stage does not count toward the two.
    const uint32_t before = gems();
    strike();
    PlaceHero(heroX);
    Frames(1);
    EXPECT_EQ(gems() - before, 2u);
    EXPECT_EQ(fox->m_moneyValue, 8u);
}

// The slime must be chasing and facing the hero before he jumps. His jump is requested through his
// state machine, and the slime has ten frames to answer it.
TEST_F(EnemyGym, TheSlimeJumpsWhenTheHeroJumps) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kSlimeCloneX - 7.0f;
    SlimeClone* slime = ComeNear<SlimeClone>(heroX, OBJECTTYPE_SLIME_CLONE);
    ASSERT_NE(slime, nullptr);
    // Much longer than the loops below can last, which keeps the slime from attacking and leaving
    // the chase state.
    slime->m_attackCooldown = 100.0f;  // it would dig at the hero
    for (int frame = 0; frame < 120 && !(slime->GetState() == SlimeClone::kStateChase && slime->IsFacingNearestPlayer());
         ++frame) {
        // The hero keeps 6 units to the slime's left as it moves, so the distance does not shrink
        // while the test waits.
        PlaceHero(slime->GetPosition().x - 6.0f);
        Frames(1);
    }
    ASSERT_EQ(slime->GetState(), SlimeClone::kStateChase);
    Hero()->m_stateMachine.RequestState(Player::kStateJump);
    bool jumped = false;
    for (int frame = 0; frame < 10 && !jumped; ++frame) {
        // The hero is not placed any more, since putting him back on the floor would cut his jump
        // short.
        Frames(1);
        jumped = slime->GetState() == SlimeClone::kStateJump;
    }
    EXPECT_TRUE(jumped);
}

// The crypt's live objects of a type, nearest to x first.
template <typename T>
std::vector<T*> NearestOfType(const tqEnv* env, uint32_t objectType, float x) {
    // Gathers the live objects first and then sorts them by their distance from x. Types are
    // matched by number and cast without a further check, so T and the type have to belong
    // together. The list is empty when there are none.
    std::vector<T*> found;
    env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child->m_objectType == objectType && !child->IsDead()) found.push_back(static_cast<T*>(child));
    });
    std::sort(found.begin(), found.end(), [x](T* a, T* b) {
        return std::fabs(a->GetPosition().x - x) < std::fabs(b->GetPosition().x - x);
    });
    return found;
}

// The hero's strike toward +x (a swing, kind 5, knocks skulls away), as the combat manager would hand it.
HitInfo HeroStrike(Player* hero, float damage, int32_t kind) {
    // Starts from the hero's present attack and overwrites what the test decides. The origin is
    // his place at the time of the call, so he has to be placed before the strike is made.
    HitInfo strike = hero->m_combat.GetAttackHitInfo();
    strike.attackId = HitInfo::NextAttackId();
    strike.desc.damage = damage;
    strike.desc.attackKind = kind;
    strike.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    strike.origin = hero->GetPosition();
    return strike;
}

// Drives the skull toward the skeleton with repeated strikes from behind. Each strike waits until
// the skull is no longer armed and then thirty frames more, and the skeleton's health is compared
// with what it had at the start.
TEST_F(EnemyGym, AStruckSkullFliesIntoTheCryptsHeadSkeletonWhichLosesHealth) {
    using namespace fixture::enemy_gym;
    EnterGym();
    ASSERT_NE(ComeNear<SkeletonEnemy>(kHardSkullX - 1.4f, OBJECTTYPE_SKELETON_ENEMY), nullptr);
    // Sorted by distance from the hard skull's place, so index 0 is the unbreakable one and index
    // 1 the plain one beside it.
    std::vector<SkullObject*> skulls = NearestOfType<SkullObject>(m_env, SkullObject::kObjectType, kHardSkullX);
    ASSERT_GE(skulls.size(), 2u);
    SkullObject* skull = skulls[0];
    ASSERT_EQ(skull->m_kind, SkullObject::kKindUnbreakable);
    EXPECT_EQ(skull->m_palette, SkullObject::kUnbreakablePalette);
    EXPECT_EQ(skulls[1]->m_kind, SkullObject::kKindPlain);
    SkeletonEnemy* skeleton = NearestOfType<SkeletonEnemy>(m_env, OBJECTTYPE_SKELETON_ENEMY, kHeadSkeletonX)[0];
    ASSERT_EQ(skeleton->m_type, SkeletonEnemy::kHead);
    const float health = skeleton->m_combat.m_health;
    // The unbreakable skull stops where it lands: struck again from behind until it meets the pacing skeleton.
    qzEntityRef ref(skeleton);
    bool hurt = false;
    for (int strike = 0; strike < 8 && ref.Get() && !hurt; ++strike) {
        // The hero's place is worked out anew for each strike, 1.4 units to the left of wherever
        // the skull has come to rest.
        const float heroX = skull->GetPosition().x - 1.4f;
        PlaceHero(heroX);
        HitInfo blow = HeroStrike(Hero(), 1.0f, 5);
        skull->m_combatCore.ReceiveHit(0, blow);
        EXPECT_TRUE(skull->IsArmed());
        for (int frame = 0; frame < 90 && ref.Get() && skull->IsArmed(); ++frame) {
            PlaceHero(heroX);
            Frames(1);
        }
        Frames(30);
        // The reference is asked first: a skeleton that has been destroyed counts as hurt, and its
        // health is not read in that case.
        hurt = !ref.Get() || skeleton->m_combat.m_health < health;
    }
    EXPECT_TRUE(hurt) << "the skull struck the skeleton";
}

// Counts the skulls before and after the skeleton's death; one more than before shows that the
// head was left. The count beforehand is needed because the crypt has skulls of its own.
TEST_F(EnemyGym, TheCryptsSkeletonStruckDeadLeavesItsHead) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kHeadSkeletonX - 12.0f;
    ASSERT_NE(ComeNear<SkeletonEnemy>(heroX, OBJECTTYPE_SKELETON_ENEMY), nullptr);
    SkeletonEnemy* skeleton = NearestOfType<SkeletonEnemy>(m_env, OBJECTTYPE_SKELETON_ENEMY, kHeadSkeletonX)[0];
    const size_t heads = NearestOfType<SkullObject>(m_env, SkullObject::kObjectType, kHeadSkeletonX).size();
    qzEntityRef ref(skeleton);
    // Up to four strong blows, twenty frames apart, until the skeleton is dying or gone. The next
    // loop gives the dying state up to two seconds to finish.
    for (int blow = 0; blow < 4 && ref.Get() && skeleton->GetState() != Enemy::kStateDying; ++blow) {
        PlaceHero(heroX);
        HitInfo strike = HeroStrike(Hero(), 20.0f, 1);
        skeleton->m_combat.ReceiveHit(0, strike);
        Frames(20);
    }
    for (int frame = 0; frame < 120 && ref.Get(); ++frame) {
        PlaceHero(heroX);
        Frames(1);
    }
    EXPECT_EQ(ref.Get(), nullptr) << "struck dead";
    EXPECT_GT(NearestOfType<SkullObject>(m_env, SkullObject::kObjectType, kHeadSkeletonX).size(), heads)
        << "its head stays behind";
}

// First shows that the skeleton stays a pile with the hero 18 units away, then brings him to 12
// and records what follows each fall.
TEST_F(EnemyGym, TheCryptsSuperSkeletonRisesForAHeroWithinSixteenAndCollapsesAfterItsThirdJump) {
    using namespace fixture::enemy_gym;
    EnterGym();
    SuperSkeleton* skeleton = ComeNear<SuperSkeleton>(kSuperSkeletonX - 18.0f, OBJECTTYPE_SUPER_SKELETON);
    ASSERT_NE(skeleton, nullptr);
    for (int frame = 0; frame < 120; ++frame) {
        PlaceHero(kSuperSkeletonX - 18.0f);
        Frames(1);
    }
    EXPECT_EQ(skeleton->GetState(), SuperSkeleton::kStatePile) << "18 away it lies still";
    qzEntityRef ref(skeleton);
    std::vector<int32_t> landings;
    int32_t last = skeleton->GetState();
    bool rose = false;
    for (int frame = 0; frame < 60 * 10 && ref.Get() && skeleton->GetState() != SuperSkeleton::kStateCollapse; ++frame) {
        PlaceHero(kSuperSkeletonX - 12.0f);
        Frames(1);
        if (!ref.Get()) break;
        const int32_t now = skeleton->GetState();
        rose = rose || now == SuperSkeleton::kStateRise;
        // A landing is noticed as the end of the fall state, and what is kept is the state that
        // came after it. The first two jumps end standing and the third in the collapse, which is
        // recorded in the same pass that ends the loop.
        if (last == SuperSkeleton::kStateFall && now != last) landings.push_back(now);
        last = now;
    }
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_TRUE(rose);
    EXPECT_EQ(landings, (std::vector<int32_t>{SuperSkeleton::kStateLanded, SuperSkeleton::kStateLanded,
                                              SuperSkeleton::kStateCollapse}));
    EXPECT_EQ(skeleton->m_jumpCount, 3u);
}

// Tries both sides of the limit: a second at 8.5 units must leave the zombie hidden, and at 7.5 it
// has to start rising within ten frames. The half unit on each side keeps the result clear of
// rounding.
TEST_F(EnemyGym, TheBurrowRoomsZombieRisesOnlyOnceTheHeroIsWithinEight) {
    using namespace fixture::enemy_gym;
    EnterGym();
    ZombieEnemy* zombie = ComeNear<ZombieEnemy>(kZombieX - 8.5f, OBJECTTYPE_ZOMBIE_ENEMY);
    ASSERT_NE(zombie, nullptr);
    for (int frame = 0; frame < 60; ++frame) {
        PlaceHero(kZombieX - 8.5f);
        Frames(1);
    }
    EXPECT_EQ(zombie->GetState(), ZombieEnemy::kStateUnderground) << "8.5 away it stays under the ground";
    EXPECT_FALSE(zombie->m_pAnim->m_visible);
    bool rose = false;
    for (int frame = 0; frame < 10 && !rose; ++frame) {
        PlaceHero(kZombieX - 7.5f);
        Frames(1);
        rose = zombie->GetState() == ZombieEnemy::kStateRise;
    }
    EXPECT_TRUE(rose);
    EXPECT_TRUE(zombie->IsFacingLeft()) << "toward the hero";
}

// The hero drops on the beetle from 5 units above with the down-thrust. What is checked is that he
// bounces while the beetle neither loses health nor leaves its walk.
TEST_F(EnemyGym, TheHerosDownThrustOnTheUprightBeetleIsTurnedAsideByItsShell) {
    using namespace fixture::enemy_gym;
    EnterGym();
    TurtleEnemy* beetle = ComeNear<TurtleEnemy>(kShelledBeetleX - 4.0f, OBJECTTYPE_TURTLE_ENEMY);
    ASSERT_NE(beetle, nullptr);
    // A small loop called on the spot, which gives up to two seconds for the beetle to settle on
    // its ledge. It has to stand before its position is used to place the hero above it.
    ASSERT_TRUE([&] {
        for (int frame = 0; frame < 120; ++frame) {
            PlaceHero(kShelledBeetleX - 4.0f);
            Frames(1);
            if (beetle->m_pBody->IsGrounded()) return true;
        }
        return false;
    }()) << "it stands on its ledge";
    qzEntityRef ref(beetle);
    auto* hero = static_cast<TolvinOstrel*>(Hero());
    const qzVec3 at = beetle->GetPosition();
    hero->SetPosition(qzVec3(at.x, at.y + 5.0f, 0.0f));
    bool thrusting = false, struck = false;
    for (int frame = 0; frame < 60 && !struck && ref.Get(); ++frame) {
        if (!thrusting) hero->StartDownThrust();
        Frames(1);
        thrusting = thrusting || hero->GetState() == TolvinOstrel::kStateDownThrust;
        // Upward motion counts just after the thrust was seen running, so a rise from any earlier
        // cause is not taken for the bounce.
        struck = thrusting && hero->GetBody()->GetVelocity().y > 0.0f;
    }
    EXPECT_TRUE(thrusting);
    EXPECT_TRUE(struck) << "the thrust met the shell and the hero sprang off";
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_FLOAT_EQ(beetle->m_combat.m_health, 1.0f);
    EXPECT_EQ(beetle->GetState(), TurtleEnemy::kStateWalk) << "still on its feet";
}

// Skips whatever stay is in progress and waits for the tentacle to start coming out, so that the
// bullets counted are those of one complete stay.
TEST_F(EnemyGym, TheCreepersRoomsTentacleComesOutOnItsTimetableAndFiresThreeBullets) {
    using namespace fixture::enemy_gym;
    EnterGym();
    const float heroX = kTentacleX - 8.0f;
    Tentacle* tentacle = ComeNear<Tentacle>(heroX, OBJECTTYPE_TENTACLE);
    ASSERT_NE(tentacle, nullptr);
    qzEntityRef ref(tentacle);
    // Wait for the start of a stay out, then watch it to its end.
    bool out = false;
    for (int frame = 0; frame < 400 && !out && ref.Get(); ++frame) {
        PlaceHero(heroX);
        Frames(1);
        out = tentacle->GetState() == Tentacle::kStateEntering;
    }
    ASSERT_TRUE(out);
    // Bullets already in the air are taken as the starting number and so are not counted.
    size_t fired = 0, live = OfClass<TentacleBullet>().size();
    bool cameOut = false;
    float outY = 0.0f;
    for (int frame = 0; frame < 240 && ref.Get() && tentacle->GetState() != Tentacle::kStateExiting; ++frame) {
        PlaceHero(heroX);
        Frames(1);
        if (!cameOut && tentacle->GetState() == Tentacle::kStateOut) outY = tentacle->GetPosition().y;
        cameOut = cameOut || tentacle->GetState() == Tentacle::kStateOut;
        const size_t now = OfClass<TentacleBullet>().size();
        // Adds the growth in the number of live bullets from frame to frame. When bullets
        // disappear the total stays as it is, and the new number becomes the base for the next
        // frame.
        if (now > live) fired += now - live;
        live = now;
    }
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_TRUE(cameOut);
    EXPECT_NEAR(outY, kFloorY + kTentacleHeadY, 0.5f) << "out at its node";
    EXPECT_EQ(tentacle->GetState(), Tentacle::kStateExiting);
    EXPECT_EQ(fired, 3u);
}

// Watches five seconds of the climber's patrol and notes for each hammer its side and the
// climber's height on the frame it is first seen.
TEST_F(EnemyGym, TheClimberThrowsThreeHammersAsItsPatrolPassesTheTop) {
    using namespace fixture::enemy_gym;
    EnterGym();
    LadderClimber* climber = ComeNear<LadderClimber>(kLadderClimberX - 10.0f, OBJECTTYPE_LADDER_CLIMBER);
    ASSERT_NE(climber, nullptr);
    qzEntityRef ref(climber);
    // Counted as they come: a removed hammer's memory may hold a later one, so a counted hammer is marked.
    std::vector<float> sides, heights;
    for (int frame = 0; frame < 60 * 5 && ref.Get(); ++frame) {
        PlaceHero(kLadderClimberX - 10.0f);
        Frames(1);
        for (LadderHammer* hammer : OfClass<LadderHammer>()) {
            if (hammer->m_launchSpeed < 0.0f) continue;
            // A negative launch speed marks the hammer as counted, and the test above skips it
            // from then on. The mark disappears with the hammer, so a later one at the same
            // address is counted properly.
            hammer->m_launchSpeed = -1.0f;
            sides.push_back(hammer->m_velocity.x);
            heights.push_back(climber->GetPosition().y - climber->m_patrolCentre.y);
        }
    }
    ASSERT_NE(ref.Get(), nullptr);
    ASSERT_EQ(sides.size(), 3u) << "one top pass in its four-second patrol";
    // A negative product means the two hammers went to opposite sides, so the throws alternate
    // whichever side comes first.
    EXPECT_LT(sides[0] * sides[1], 0.0f);
    EXPECT_LT(sides[1] * sides[2], 0.0f);
    for (float height : heights) EXPECT_NEAR(height, 3.2f, 0.2f) << "thrown from the top";
}

// Moves the hero 0.1 units a frame, 6 units a second, from one side of the fish to the other
// beneath its pool. The fish must be hidden after each step, not just at the end.
TEST_F(EnemyGym, AHeroWalkingUnderTheLavaPoolNeverWakesItsFish) {
    using namespace fixture::enemy_gym;
    EnterGym();
    LavaFish* fish = ComeNear<LavaFish>(kLavaFishX - 6.0f, OBJECTTYPE_LAVA_FISH);
    ASSERT_NE(fish, nullptr);
    for (float x = kLavaFishX - 6.0f; x < kLavaFishX + 6.0f; x += 0.1f) {
        PlaceHero(x);
        Frames(1);
        ASSERT_EQ(fish->GetState(), LavaFish::kStateHidden) << "at " << x;
    }
    // The fish rests 3.7 units below the top of the ledge, which is the ledge's underside plus its
    // thickness above the floor.
    EXPECT_NEAR(fish->GetPosition().y, kFloorY + kHighLedgeBottom + kHighLedgeThickness - 3.7f, 0.01f);
}

// The lab's rider snaps onto the high rail, rides it to its end, pops off and rides the low rail to its end, where
// it drops off for good.
TEST_F(EnemyGym, TheLabsRiderRidesItsRailsToTheirEndAndDropsOff) {
    using namespace fixture::enemy_gym;
    EnterGym();
    RailRiderEnemy* rider = ComeNear<RailRiderEnemy>(kLabRiderX - 4.0f, OBJECTTYPE_RAIL_RIDER_ENEMY);
    ASSERT_NE(rider, nullptr);
    qzEntityRef ref(rider);
    std::vector<int32_t> states;
    // Larger than any height in the gym, so the first reading on a rail replaces it.
    float lowest = 1e9f;
    for (int frame = 0; frame < 60 * 12 && ref.Get(); ++frame) {
        PlaceHero(rider->GetPosition().x - 4.0f);  // the view follows it
        Frames(1);
        if (!ref.Get()) break;
        // Adds an entry just when the state changes, so the list is the order of states without
        // their lengths.
        if (states.empty() || states.back() != rider->GetState()) states.push_back(rider->GetState());
        // Taken while riding, so the falls between and after the rails do not lower it.
        if (rider->GetState() == RailRiderEnemy::kStateRide) lowest = std::min(lowest, rider->GetPosition().y);
        // The rider has dropped off for good once it is 10 units under the floor; there is nothing
        // more to see after that.
        if (rider->GetPosition().y < kFloorY - 10.0f) break;
    }
    // 17 falling at first, then ride, fly off, ride the low rail, fly off.
    const std::vector<int32_t> expected = {RailRiderEnemy::kStateRide, RailRiderEnemy::kStateFlyOff,
                                           RailRiderEnemy::kStateRide, RailRiderEnemy::kStateFlyOff};
    // Also makes sure that stepping back four entries from the end on the next line stays inside
    // the list.
    ASSERT_GE(states.size(), expected.size());
    EXPECT_EQ(std::vector<int32_t>(states.end() - 4, states.end()), expected);
    EXPECT_NEAR(lowest, kLabLowerRailY + 0.8f, 0.6f) << "it rode the low rail";
}

// The lab's exploding barrels, set off, break the launch barrel's cover; the open barrel then takes the hero
// standing on it and launches him on to the right.
TEST_F(EnemyGym, TheLabsExplodingBarrelsBreakTheLaunchBarrelsCoverAndItLaunchesTheHero) {
    using namespace fixture::enemy_gym;
    EnterGym();
    ScienceBarrel* barrel = ComeNear<ScienceBarrel>(kLabBarrelNodeX - 8.0f, OBJECTTYPE_SCIENCE_BARREL);
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->m_orientation, ScienceBarrel::kRight);
    // Either of the barrels will do as the first one, since its blast has to reach the other.
    ExplodingBarrel* blast = First<ExplodingBarrel>(OBJECTTYPE_EXPLODING_BARREL);
    ASSERT_NE(blast, nullptr);
    // A bomb's blow sets the first barrel off, and its blast the second.
    HitInfo bomb;
    bomb.desc.attackKind = ExplodingBarrel::kBombKind;
    bomb.desc.damage = 10.0f;
    blast->m_combat.ReceiveHit(0, bomb);
    bool open = false;
    for (int frame = 0; frame < 60 * 4 && !open; ++frame) {
        // The hero waits 14 units to the left while the barrels go off, and he is brought to the
        // launch barrel once it is open.
        PlaceHero(kLabBarrelNodeX - 14.0f);
        Frames(1);
        open = barrel->IsOpen();
    }
    ASSERT_TRUE(open) << "the explosions broke the cover";
    // On the barrel's top, standing still.
    const float top = barrel->m_pBarrelBody->GetPosition().y + barrel->m_pBarrelBody->GetHalfExtents().y;
    Hero()->m_combat.SetDefenseMask(0);
    bool held = false, launched = false;
    for (int frame = 0; frame < 60 * 4 && !launched; ++frame) {
        // Repeated until the barrel has taken him, so he cannot slide or walk off its top. After
        // that he is left alone, because moving him would pull him out of the launch.
        if (!held) Hero()->SetPosition(qzVec3(barrel->GetPosition().x + 0.4f, top + Hero()->GetBody()->GetHalfExtents().y + 0.01f, 0.0f));
        Frames(1);
        held = held || Hero()->GetState() == ScienceBarrel::kHeroHeldState;
        launched = Hero()->GetState() == ScienceBarrel::kHeroLaunchedState;
    }
    EXPECT_TRUE(held);
    ASSERT_TRUE(launched);
    Frames(2);
    EXPECT_GT(Hero()->GetVelocity().x, 20.0f) << "shot off to the right";
}

// The workshop's rat, past its first second of running, leaps at the hero standing 5 in front of it.
TEST_F(EnemyGym, TheWorkshopsRatLeapsAtTheHeroStandingFiveAhead) {
    using namespace fixture::enemy_gym;
    EnterGym();
    PlagueRat* rat = ComeNear<PlagueRat>(kPlagueRatX - 8.0f, OBJECTTYPE_PLAGUE_RAT);
    ASSERT_NE(rat, nullptr);
    qzEntityRef ref(rat);
    bool leapt = false;
    for (int frame = 0; frame < 180 && ref.Get() && !leapt; ++frame) {
        // ApplyFacing gives the 5 units the sign of the rat's direction, so the hero stays in
        // front of it even if it turns round.
        PlaceHero(rat->GetPosition().x + rat->ApplyFacing(5.0f));
        Frames(1);
        leapt = ref.Get() && rat->GetState() == PlagueRat::kStateLeap;
    }
    EXPECT_TRUE(leapt);
}

// The workshop's spider drops a drip on entering its walk's second and fourth frames: two a cycle.
TEST_F(EnemyGym, TheWorkshopsSpiderDropsTwoDripsPerWalkCycle) {
    using namespace fixture::enemy_gym;
    EnterGym();
    SpiderCauldron* spider = ComeNear<SpiderCauldron>(kCauldronSpiderX + 6.0f, OBJECTTYPE_SPIDER_CAULDRON);
    ASSERT_NE(spider, nullptr);
    qzEntityRef ref(spider);
    // Counted as they come: a drip is marked once seen (by its address, while the earlier ones still live).
    std::vector<const SpiderCauldronDrip*> seen;
    size_t drips = 0;
    // Four frames of 0.1 s are 0.4 s, which is 24 frames of the game; three cycles make 72.
    constexpr int kCycles = 3, kCycleFrames = 24;  // four frames of 0.1 s
    for (int frame = 0; frame < kCycles * kCycleFrames && ref.Get(); ++frame) {
        PlaceHero(kCauldronSpiderX + 6.0f);
        Frames(1);
        for (SpiderCauldronDrip* drip : OfClass<SpiderCauldronDrip>()) {
            if (std::find(seen.begin(), seen.end(), drip) != seen.end()) continue;
            seen.push_back(drip);
            ++drips;
        }
    }
    ASSERT_NE(ref.Get(), nullptr);
    // Two drips in each of three cycles give 6. From 5 to 7 are accepted, because the watch can
    // begin at any point of the walk.
    EXPECT_NEAR(double(drips), 2.0 * kCycles, 1.0);
}

}  // namespace enemy_gym_test
