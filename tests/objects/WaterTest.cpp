// Air bubbles, the bubble emitter, water layers and the water detector on a kit-written stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "combat/AnimEffect.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzLayerWriter.h"
#include "objects/BubbleEmitter.h"
#include "objects/OxyBubble.h"
#include "objects/WaterDetector.h"
#include "objects/WaterLayer.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSoundEvent.h"

namespace water_test {

// Category bits that mark a body as water. Bubbles, emitters and detectors are tested against
// boxes of this category.
constexpr uint32_t kWater = 0x100;
// Layer flags: the first gives the layer's rectangles physics bodies, the second makes those
// bodies characters, which a water layer carries by velocity.
constexpr uint32_t kLayerBodies = 0x2, kLayerCharacterBoxes = 0x1;
constexpr float kSkin = 0.005f;

// A water box from (x0, y0) to (x1, y1), world units.
fixture::LevelLayerDesc WaterLayerDesc(const char* name, std::vector<fixture::LevelRectDesc> rects, uint32_t flags = kLayerBodies,
                                       uint32_t category = kWater) {
    // The description wants the category before the flags, the reverse of this function's
    // parameters. Both are plain integers, so a swap would compile.
    return {name, category, flags, std::move(rects)};
}

class WaterTest : public EnemyFixture {
protected:
    // A stage with a pool from x 0 to 10, its surface at y 0 and its bottom at y -10, plus the extra layers.
    void Pool(std::vector<fixture::LevelLayerDesc> extra = {}, std::vector<fixture::LevelNodeDesc> nodes = {},
              std::vector<fixture::SplineDesc> paths = {}) {
        // Some tests call Pool several times, so players of the previous stage must not stay in
        // the list.
        m_players.clear();
        fixture::LevelDesc desc;
        // The pool is always collision layer 0; the extra layers follow from 1, which is how the
        // tests index m_pCollisionBodies.
        desc.layers = {WaterLayerDesc("water", {enemy_fixture::Solid(0, -10, 10, 0)})};
        for (fixture::LevelLayerDesc& layer : extra) desc.layers.push_back(layer);
        desc.spawnNodes = std::move(nodes);
        desc.paths = std::move(paths);
        BuildStage(desc);
        m_env->m_culling = 0;
    }
    LevelObject* Owner(const qzVec3& at) {
        auto* owner = new LevelObject("Owner", m_env.get(), nullptr, at);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
        return owner;
    }
    std::vector<OxyBubble*> Bubbles() const {
        std::vector<OxyBubble*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // Skips bubbles that have died but are still listed under the root, so the counts are
            // of living ones.
            if (auto* bubble = dynamic_cast<OxyBubble*>(child); bubble && !bubble->IsDead()) out.push_back(bubble);
        });
        return out;
    }
    // Kind 0 is the ordinary bubble; a burst makes bubbles of another kind.
    OxyBubble* Bubble(const qzVec3& at, uint8_t kind = 0) {
        auto* bubble = new OxyBubble(m_env.get(), at, kind);
        qzEntity::AddChild(m_env->GetRootEntity(), bubble);
        return bubble;
    }
    // The splash effects alive now.
    size_t Splashes() const {
        size_t n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const auto* effect = dynamic_cast<AnimEffect*>(child);
            // The bool adds 1 or 0, and a child of another class gives a null effect, which stops
            // the test before m_kind is read.
            n += effect && effect->m_kind == AnimEffect::kKindSplash;
        });
        return n;
    }
};

// ---- The emitter ----

TEST_F(WaterTest, AnEmitterMakesNothingWhileDisabledOrWithItsMouthAboveTheWater) {
    Pool();
    LevelObject* owner = Owner(qzVec3(5, -5, 0));
    auto* emitter = new BubbleEmitter(owner);
    owner->AddComponent(emitter, true);
    // Three seconds, longer than the emitter's period of 2 s, so an emitter that was running would
    // have made a bubble.
    Frames(180);
    emitter->EmitBubbles(3);
    EXPECT_TRUE(Bubbles().empty()) << "disabled: neither periodic bubbles nor a burst";

    emitter->m_needsWater = true;
    emitter->SetEnabled(true);
    // The mouth lies 0.5 above the owner's position, hence 2.5 for an owner at y 2.
    owner->SetPosition(qzVec3(5, 2, 0));  // the mouth 2.5 above the surface
    Frames(180);
    emitter->EmitBubbles(3);
    EXPECT_TRUE(Bubbles().empty()) << "the mouth is out of the water";

    owner->SetPosition(qzVec3(5, -5, 0));
    // About 2.08 s: room for one period of 2 s but not for two.
    Frames(125);
    EXPECT_EQ(Bubbles().size(), 1u) << "one bubble every 2 s";
    emitter->EmitBubbles(3);
    // A burst adds its three at once, without a frame in between, to the one already there.
    EXPECT_EQ(Bubbles().size(), 4u);
}

TEST_F(WaterTest, SwitchingOnRestartsTheTimerOnceAndABurstScattersAroundTheMouth) {
    Pool();
    LevelObject* owner = Owner(qzVec3(5, -5, 0));
    // Turned before the burst, because the mouth's sideways offset follows the facing.
    owner->FaceLeft();
    auto* emitter = new BubbleEmitter(owner);
    owner->AddComponent(emitter, true);
    // Just short of the 2 s period: if enabling kept this value, a bubble would come almost at
    // once. Enabling must replace it with a random start in [0, 1.5).
    emitter->m_timer = 1.9f;
    emitter->SetEnabled(true);
    EXPECT_GE(emitter->m_timer, 0.0f);
    EXPECT_LT(emitter->m_timer, 1.5f);
    const float timer = emitter->m_timer;
    // A copy of the generator. If the second SetEnabled drew a number, the two would differ at the
    // next draw.
    qzRandom before = g_random;
    emitter->SetEnabled(true);
    EXPECT_EQ(emitter->m_timer, timer);
    EXPECT_EQ(g_random.Next(), before.Next()) << "setting the value it has draws nothing";

    // A burst also restarts the periodic timer, so no single bubble follows right behind it.
    emitter->m_timer = 1.0f;
    emitter->EmitBubbles(40);
    EXPECT_EQ(emitter->m_timer, 0.0f);
    const std::vector<OxyBubble*> bubbles = Bubbles();
    // No frame has run since the burst, so the positions read below are still the ones the bubbles
    // were created at.
    ASSERT_EQ(bubbles.size(), 40u);
    const qzVec3 mouth(5.0f - 0.1f, -5.0f + 0.5f, 0.0f);  // facing left
    // Start values far outside the pool, which the first bubble replaces.
    float minX = 99, maxX = -99, minY = 99, maxY = -99;
    for (OxyBubble* bubble : bubbles) {
        const qzVec3 p = bubble->GetPosition();
        minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
        EXPECT_NE(bubble->m_kind, 0) << "burst bubbles are quick";
    }
    EXPECT_GE(minX, mouth.x - 0.6f - 1e-4f);
    EXPECT_LE(maxX, mouth.x + 0.6f + 1e-4f);
    EXPECT_GE(minY, mouth.y - 1.0f - 1e-4f);
    EXPECT_LE(maxY, mouth.y + 1.0f + 1e-4f);
    // The scatter may span 1.2 sideways and 2.0 upwards; forty bubbles must cover at least half of
    // each, which bubbles all made at the mouth would fail.
    EXPECT_GT(maxX - minX, 0.6f) << "spread sideways";
    EXPECT_GT(maxY - minY, 1.0f) << "spread up and down";
}

// ---- The bubble ----

TEST_F(WaterTest, ABubbleDiesOfAgeOnSolidGroundOrOnLeavingItsWater) {
    // A solid slab from y 3 to 4, clear of the pool, for the second bubble to rise into.
    Pool({{"collision_hard1", 0x1, kLayerBodies, {enemy_fixture::Solid(20, 3, 30, 4)}}});
    OxyBubble* dry = Bubble(qzVec3(-20, 0, 0));
    OxyBubble* ceiling = Bubble(qzVec3(25, 1, 0));
    OxyBubble* swimmer = Bubble(qzVec3(5, -2, 0));
    // Bubbles delete themselves, so a raw pointer may dangle after any frame; the references turn
    // null instead.
    qzEntityRef dryRef(dry), ceilingRef(ceiling), swimmerRef(swimmer);
    Frames(20);
    int frames = 20;
    ASSERT_NE(swimmerRef.Get(), nullptr) << "still under water";
    // The bubble counts the water bodies it touches. It pops when it leaves its water, which the
    // dry one, never having touched any, cannot do.
    EXPECT_EQ(swimmer->m_waterContacts, 1);
    float lastY = swimmer->GetPosition().y;
    // Goes on from the 20 frames already run, so frames remains the age of all three bubbles; the
    // limit of 80 ends the loop if the swimmer never pops.
    for (; frames < 80 && swimmerRef.Get(); ++frames) {
        lastY = swimmer->GetPosition().y;
        Frames(1);
    }
    EXPECT_EQ(swimmerRef.Get(), nullptr) << "popped at the surface";
    EXPECT_NEAR(lastY, 0.0f, 0.2f);
    EXPECT_EQ(ceilingRef.Get(), nullptr) << "touched solid ground above";
    // Brings the age to 537 frames, 8.95 s, whatever the loop used. Five more make 542, just past
    // the 540 frames of 9 s.
    Frames(537 - frames);
    ASSERT_NE(dryRef.Get(), nullptr) << "a bubble out of water has no water to leave";
    Frames(5);
    EXPECT_EQ(dryRef.Get(), nullptr) << "dead at 9 s";
}

// ---- The detector ----

struct DetectorRow {
    const char* what;
    // The velocity is given once the detector exists and, for a settling row, after the rest.
    qzVec3 start, velocity;
    int frames;
    bool settle;  // at rest in the water for 0.2 s first
    int entrySounds, exitSounds;
    size_t splashes;
};

TEST_F(WaterTest, ADetectorSplashesOnFallingInAndJumpingOutOnly) {
    // A splash needs vertical movement through the surface: leaving by the side or the bottom
    // gives none. A body already in the water when its detector is created, and falling, gets the
    // effect without the sound.
    const DetectorRow rows[] = {
        {"falling in", {5, 3, 0}, {0, -6, 0}, 60, false, 1, 0, 1},
        {"jumping out", {5, -2, 0}, {0, 8, 0}, 60, true, 0, 1, 1},
        {"walking out sideways", {12, -3, 0}, {6, 0, 0}, 60, true, 0, 0, 0},
        {"sinking out of the bottom", {5, -8, 0}, {0, -6, 0}, 60, true, 0, 0, 0},
        {"created in water while falling: a silent splash", {5, -2, 0}, {0, -6, 0}, 10, false, 0, 0, 1},
        {"through two overlapping bodies, in and out", {9, 3, 0}, {0, -6, 0}, 120, false, 1, 1, 2},
    };
    for (const DetectorRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Overlaps the pool from x 8 to 10. The last row falls at x 9 and touches both bodies, yet
        // must splash once on the way in and once on the way out.
        Pool({WaterLayerDesc("more", {enemy_fixture::Solid(8, -10, 14, 0)})});
        // The sound record outlives the stage, so it is emptied for each row.
        m_sounds->Clear();
        LevelObject* owner = Owner(row.start);
        qzPhysicsCharacter* body =
            qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, row.start, qzVec3(0.5f, 0.5f, 1.0f), owner, 0.0f, 5, true);
        body->SetFilter(0, 0);
        owner->AttachPhysics(body);
        auto* detector = new WaterDetector(body, m_env.get(), true, owner, qzVec3(0.1f, 0.5f, 1.0f), false);
        owner->AddComponent(detector, true);
        // 12 frames at rest let the detector take in the water it starts in, so that contact is
        // not mistaken for falling in.
        if (row.settle) Frames(12);
        body->m_velocity = row.velocity;
        // The count of living effects is taken after settling, so what came before is left out. A
        // splash is then counted in a frame where the number of living effects rises.
        size_t splashes = 0, alive = Splashes();
        for (int i = 0; i < row.frames; ++i) {
            // The "two bodies" row jumps back out once it is deep in the water.
            if (row.frames == 120 && i == 60) body->m_velocity = qzVec3(0, 8, 0);
            Frames(1);
            if (Splashes() > alive) ++splashes;
            alive = Splashes();
            // Looks at the entry sound during the first half second, while its events can still be
            // found on the detector.
            if (Plays(WaterDetector::kSoundSplashIn) == 1 && i < 30) {
                detector->m_sound.GetEvents().ForEach([](qzSoundEvent* event) { EXPECT_FLOAT_EQ(event->GetOwnVolume(), 0.5f); });
            }
        }
        EXPECT_EQ(Plays(WaterDetector::kSoundSplashIn), row.entrySounds);
        EXPECT_EQ(Plays(WaterDetector::kSoundSplashOut), row.exitSounds);
        EXPECT_EQ(splashes, row.splashes);
    }
}

// ---- The water layer ----

class WaterLayerTest : public WaterTest {
protected:
    // Art layers "sky", "hills" and "ground" over the stage.
    void Layers() { LoadLayers(fixture::OutdoorLayers(2, [](uint32_t, uint32_t y) { return y > 12 ? 2 : -1; })); }
    // Call it after Pool and Layers: the frame run here creates the water layer from its node, and
    // the layer then looks up its art and collision layers by name.
    WaterLayer* Spawn() {
        Frames(1);
        std::vector<WaterLayer*> found = Objects<WaterLayer>(OBJECTTYPE_WATERLAYER);
        return found.empty() ? nullptr : found[0];
    }
    static fixture::LevelNodeDesc LayerNode(std::vector<fixture::LevelPropertyDesc> keys) {
        return enemy_fixture::Node(OBJECTTYPE_WATERLAYER, 5, 0, std::move(keys));
    }
};

TEST_F(WaterLayerTest, LayerKeysStopAtTheFirstMissingNumberAndTheLastWaterBodyGivesTheSurface) {
    // Two bodies with tops at 2 and -3. The surface comes from the last one, not the highest, and
    // not from the pool at 0.
    Pool({WaterLayerDesc("deep", {enemy_fixture::Solid(20, -10, 30, 2), enemy_fixture::Solid(40, -10, 50, -3)})},
         {LayerNode({{"LAYER1", "sky"}, {"LAYER2", "hills"}, {"LAYER4", "ground"}, {"UWLAYER1", "ground"},
                     {"COLLISION1", "water"}, {"COLLISION2", "deep"}})});
    Layers();
    WaterLayer* water = Spawn();
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->m_iLayerIndex[0], m_layers->FindLayer("sky"));
    EXPECT_EQ(water->m_iLayerIndex[1], m_layers->FindLayer("hills"));
    // LAYER3 is missing, so reading stops after two slots and the rest keep -1.
    for (int i = 2; i < WaterLayer::kSlots; ++i) EXPECT_EQ(water->m_iLayerIndex[i], -1) << "LAYER4 is never read";
    // Box tops carry the physics skin of a few thousandths.
    EXPECT_NEAR(water->m_surfaceY, -3.0f, kSkin) << "the top of the last body of the last collision layer";
    // The underwater layer is cut 0.8 below the surface: -3.0 - 0.8 = -3.8.
    EXPECT_NEAR(m_layers->GetLayerRecord(m_layers->FindLayer("ground")).m_clipMaxY, -3.8f, kSkin);
    // Layer 1 is "deep" and body 1 its second rectangle; any body a water layer uses leads back to
    // that layer.
    EXPECT_EQ(WaterLayer::FindByBody(WaterLayer::GetList(), m_env->GetLevel()->m_pCollisionBodies[1][1]), water);
    EXPECT_EQ(water->m_firstUWOrder, 2) << "the underwater layer drawn last";
}

TEST_F(WaterLayerTest, AReadbackShowsTheUnderwaterLayerCutAtItsSurface) {
    // A lake whose top (y -9.6) lies on a row edge of the ground's 1.6-unit tiles (rows from y 0 down): the clip
    // at the surface - 0.8 keeps exactly the rows wholly under it, six rows down.
    const float surface = -9.6f;
    // 9.6 / 1.6 = 6 rows lie between y 0 and the lake's top.
    constexpr uint32_t kRowsAbove = 6;
    // The sky and a stone ground (from the given row down), without the hills in front of it.
    auto layers = [](uint32_t firstRow) {
        fixture::LayerFileDesc file = fixture::OutdoorLayers(2, [firstRow](uint32_t, uint32_t row) {
            return row < firstRow ? -1 : int32_t(fixture::kOutdoor_Stone);
        });
        // Drops the second layer, which would otherwise cover part of the stone in the picture.
        file.layers.erase(file.layers.begin() + 1);
        return file;
    };
    // The highest picture row (GL's, from the bottom) of the middle column that shows stone; -1 for none.
    auto stoneTop = [this, surface] {
        PlaceCamera(qzVec3(10, surface, 0));
        // A zero time step places the layers for the new camera position without advancing
        // anything.
        m_layers->Update(0.0f);
        const Viewport view = DrawFrame();
        // One pixel wide and the full height of the view, four bytes to a pixel.
        const std::vector<uint8_t> column = ReadPixels(view.width / 2, 0, 1, view.height);
        // The loop runs from the bottom up and overwrites, so the last match is the highest row
        // with stone.
        int top = -1;
        for (int row = 0; row < view.height; ++row) {
            const uint8_t* p = &column[size_t(row) * 4];
            // The stone's word 0xff808890 is a b g r.
            if (std::abs(p[0] - 0x90) <= 6 && std::abs(p[1] - 0x88) <= 6 && std::abs(p[2] - 0x80) <= 6) top = row;
        }
        return top;
    };
    const fixture::LevelLayerDesc lake = WaterLayerDesc("lake", {enemy_fixture::Solid(0, -20, 20, surface)});

    Pool({lake});
    LoadLayers(layers(0));
    const int whole = stoneTop();
    Pool({lake});
    LoadLayers(layers(kRowsAbove));
    // The reference picture: no water layer here, but a ground that itself begins at row 6.
    const int submerged = stoneTop();
    // Without this, a picture with no stone at all would give -1 on both sides and the final
    // comparison would pass.
    ASSERT_GE(submerged, 0);
    ASSERT_GT(whole, submerged) << "the rows above the surface show in the picture";

    Pool({lake}, {LayerNode({{"LAYER1", "sky"}, {"UWLAYER1", "ground"}, {"COLLISION1", "lake"}})});
    LoadLayers(layers(0));
    WaterLayer* water = Spawn();
    ASSERT_NE(water, nullptr);
    ASSERT_NEAR(water->m_surfaceY, surface, kSkin);
    // The ground file is again the whole one, so the missing rows can come only from the water
    // layer's cut.
    EXPECT_EQ(stoneTop(), submerged) << "the underwater ground is cut at the surface";
}

TEST_F(WaterLayerTest, ItCarriesItsBodiesAndPutsThemBackWhenDestroyed) {
    // The path rises 4 units in 4 s, one unit a second. The pool's body is a plain one and the
    // raft's a character, so the test covers both ways of carrying.
    Pool({WaterLayerDesc("raft", {enemy_fixture::Solid(2, -1, 4, 0)}, kLayerBodies | kLayerCharacterBoxes, 0x1)},
         {LayerNode({{"LAYER1", "sky"}, {"COLLISION1", "water"}, {"COLLISION2", "raft"}, {"PATH", "up"}, {"TIME", "4"}})},
         {fixture::StraightSpline("up", {{5, 0, 0}, {5, 4, 0}}, 1.0f)});
    Layers();
    qzLevel* level = m_env->GetLevel();
    qzPhysicsComponent* pool = level->m_pCollisionBodies[0][0];
    qzPhysicsComponent* raft = level->m_pCollisionBodies[1][0];
    ASSERT_NE(raft->AsCharacter(), nullptr);
    // Taken before the water layer exists, as the places the bodies must return to.
    const qzVec3 poolAt = pool->GetPosition(), raftAt = raft->GetPosition();
    WaterLayer* water = Spawn();
    ASSERT_NE(water, nullptr);
    Frames(60);
    EXPECT_GT(water->m_offset.y, 0.5f) << "rising along its path";
    EXPECT_NEAR(pool->GetPosition().y - poolAt.y, water->m_offset.y, 0.02f);
    // The pool's box is 10 high, so its top is 5 above its centre.
    EXPECT_NEAR(water->m_surfaceY, pool->GetPosition().y + 5.0f, kSkin);
    EXPECT_GT(raft->GetPosition().y - raftAt.y, 0.5f) << "the raft rides along through its extra velocity";
    // While carried the raft has a category of its own instead of the 0x1 its layer gave it.
    EXPECT_EQ(raft->GetCategoryBits(), WaterLayer::kCarriedPlatformCategory);

    // A paused frame: the raft is moved directly.
    const qzVec3 raftBefore = raft->GetPosition();
    const qzVec3 extraBefore = raft->m_extraVelocity;
    water->SetPosition(water->GetPosition() + qzVec3(0, 1, 0));
    // With a time step of zero no velocity can produce the movement, so the raft has to be shifted
    // by the whole delta and its extra velocity left as it was.
    water->Update(0.0f);
    // The path moves 1 / 60 in a frame, on top of the lift of 1 made by hand.
    EXPECT_NEAR(water->m_delta.y, 1.0f + 1.0f / 60.0f, 1e-3f) << "a lift of 1 and the path's last frame";
    EXPECT_NEAR(raft->GetPosition().y, raftBefore.y + water->m_delta.y, 1e-4f);
    EXPECT_EQ(raft->m_extraVelocity.y, extraBefore.y);

    water->DetachAndDelete();
    EXPECT_TRUE(WaterLayer::GetList().IsEmpty());
    // The plain body returns exactly, since it was placed directly and not moved by velocity.
    EXPECT_NEAR(pool->GetPosition().y, poolAt.y, 1e-4f);
    // The raft rides through velocity, a frame behind the water.
    EXPECT_NEAR(raft->GetPosition().y, raftAt.y, 1.0f / 60.0f + 1e-3f);
    EXPECT_FALSE(raft->AsCharacter()->IsManaged());
}

// A collision layer named twice, by one node or by two water layers, is carried once: the raft rides one water
// layer's movement, and both layers go without tangling its lists.
TEST_F(WaterLayerTest, ACollisionLayerNamedTwiceIsCarriedOnce) {
    Pool({WaterLayerDesc("raft", {enemy_fixture::Solid(2, -1, 4, 0)}, kLayerBodies | kLayerCharacterBoxes, 0x1)},
         {LayerNode({{"LAYER1", "sky"}, {"COLLISION1", "water"}, {"COLLISION2", "raft"}, {"COLLISION3", "raft"},
                     {"PATH", "up"}, {"TIME", "4"}}),
          LayerNode({{"LAYER1", "sky"}, {"COLLISION1", "water"}, {"COLLISION2", "raft"}})},
         {fixture::StraightSpline("up", {{5, 0, 0}, {5, 4, 0}}, 1.0f)});
    Layers();
    qzLevel* level = m_env->GetLevel();
    qzPhysicsComponent* raft = level->m_pCollisionBodies[1][0];
    const qzVec3 raftAt = raft->GetPosition();
    Frames(1);
    std::vector<WaterLayer*> layers = Objects<WaterLayer>(OBJECTTYPE_WATERLAYER);
    ASSERT_EQ(layers.size(), 2u);
    // Spawn order is not relied on: just one of the two nodes has a path, so the one with a
    // follower is the moving layer.
    WaterLayer* moving = layers[0]->m_pPath->m_follower ? layers[0] : layers[1];
    WaterLayer* still = moving == layers[0] ? layers[1] : layers[0];
    Frames(60);
    EXPECT_EQ(raft->GetOwner(), moving);
    // Carried twice, the raft would gain about twice the offset, far beyond the 0.05 allowed here.
    EXPECT_NEAR(raft->GetPosition().y - raftAt.y, moving->m_offset.y, 0.05f) << "the raft rides one water layer, once";
    // The layer that does not hold the raft goes first and must leave it to the other; the second
    // then gives it back.
    still->DetachAndDelete();
    moving->DetachAndDelete();
    EXPECT_TRUE(WaterLayer::GetList().IsEmpty());
    EXPECT_NEAR(raft->GetPosition().y, raftAt.y, 1.0f / 60.0f + 1e-3f);
    EXPECT_FALSE(raft->AsCharacter()->IsManaged());
    // After the release nobody owns the raft, so no pointer to a deleted water layer is left on
    // it.
    EXPECT_EQ(raft->GetOwner(), nullptr);
}

TEST_F(WaterLayerTest, WithoutAPathItStandsStillAtItsNode) {
    Pool({}, {LayerNode({{"LAYER1", "sky"}, {"COLLISION1", "water"}})});
    Layers();
    WaterLayer* water = Spawn();
    ASSERT_NE(water, nullptr);
    Frames(30);
    // Compared exactly: without a path nothing is added to the offset, so there is no rounding to
    // allow for.
    EXPECT_EQ(water->m_offset.y, 0.0f);
    EXPECT_EQ(water->m_delta.y, 0.0f);
    EXPECT_NEAR(water->m_surfaceY, 0.0f, kSkin);
}

TEST_F(WaterLayerTest, MissingFirstLayerOrCollisionIsFatalNamingTheNode) {
    Pool({}, {LayerNode({{"COLLISION1", "water"}})});
    Layers();
    // The death test runs Spawn in a child process, so this process goes on and can build the next
    // stage. The message is matched as a regular expression, hence the escaped brackets.
    EXPECT_DEATH(Spawn(), "m_iLayerIndex\\[0\\] != \\(\\(u32\\)-1\\)");
    // The stage has no collision layer called "lake", so the lookup fails although the key is
    // present.
    Pool({}, {LayerNode({{"LAYER1", "sky"}, {"COLLISION1", "lake"}})});
    Layers();
    EXPECT_DEATH(Spawn(), "m_collisionLayerIndex\\[0\\] != \\(\\(u32\\)-1\\)");
}

}  // namespace water_test
