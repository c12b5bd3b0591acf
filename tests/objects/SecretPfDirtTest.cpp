/*
 * Checks which hits break a dirt block or painting, and what a break does to tiles, camera,
 * sounds, spawn point and neighbours. A test places blocks either as level nodes through Block,
 * found again by tile with At, or at once through Make when the state of the stage at construction
 * matters. Hits are built by Hit and either put to GetHitResponse as a question or sent through
 * the block's combat by Strike. A strike clears the tile at once, while the block itself crumbles
 * for a fifth of a second, so the checks often come in two parts around a Step.
 */
#include "objects/SecretPfDirt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "objects/GhostHuntRoom.h"
#include "objects/TileBlockFixture.h"
#include "tables/ObjectType.h"
#include "qzCameraShake.h"
#include "qzPhysicsComponent.h"

namespace secret_pf_dirt_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;

class SecretPfDirtTest : public TileBlockFixture {
protected:
    void SetUp() override {
        TileBlockFixture::SetUp();
        // The smoke puffs of a break; the painting's pieces draw from a bank of their own.
        WriteBank("effects/moneyPoof.anb", fixture::StillsBank({"small"}, 0xFFC0C0C0u, 3));
        fixture::AnbRecipe pieces;
        pieces.images = {fixture::SolidAnbImage(4, 4, 0xFF3060A0u)};
        fixture::AddStillSequences(pieces, {"smallPiece", "bigPiece", "smallPieceDark", "bigPieceDark"});
        WriteBank("objects/pictureFramePieces.anb", pieces);
    }
    // A block over the tile: its node on the tile's centre.
    static fixture::LevelNodeDesc Block(uint32_t column, uint32_t row, Keys keys = {},
                                        uint16_t type = OBJECTTYPE_SECRET_PF_DIRT) {
        keys.push_back({"LAYER", "ground"});
        // Node positions are ten to a world unit with y downward, so a tile at world (x, y)
        // becomes (10x, -10y) here, while At compares with plain TileX and TileY.
        return Node(type, TileX(column) * 10.0f, -TileY(row) * 10.0f, std::move(keys));
    }
    SecretPfDirt* At(uint32_t column, uint32_t row = kRow, uint32_t type = OBJECTTYPE_SECRET_PF_DIRT) const {
        for (SecretPfDirt* block : Objects<SecretPfDirt>(type)) {
            const qzVec3 at = block->GetPosition();
            // Positions are floats, so a match is within 0.01 rather than exact. A null result
            // means that no block of this type stands there, which the chain test uses as proof
            // that one has gone.
            if (std::fabs(at.x - TileX(column)) < 0.01f && std::fabs(at.y - TileY(row)) < 0.01f) return block;
        }
        return nullptr;
    }
    static HitInfo Hit(int32_t attackKind, const qzEntity* source = nullptr, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = attackKind;
        hit.desc.flags = flags;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        // desc.source is not const, while the tests hold their sources as const; the cast bridges
        // that.
        hit.desc.source = const_cast<qzEntity*>(source);
        return hit;
    }
    static uint32_t Strike(SecretPfDirt* block, int32_t attackKind, const qzEntity* source = nullptr, uint32_t flags = 0) {
        HitInfo hit = Hit(attackKind, source, flags);
        // Goes through the combat component, so unlike a bare GetHitResponse an accepted hit
        // breaks the block.
        return block->m_combat.ReceiveHit(0, hit);
    }
    LevelObject* Source(uint32_t type) {
        // With a null spawn point nothing else gives the source a type, so the next line stamps it
        // by hand.
        auto* source = new LevelObject("Source", m_env.get(), nullptr, qzVec3(-50.0f, 50.0f, 0.0f));
        source->m_objectType = type;
        qzEntity::AddChild(m_env->GetRootEntity(), source);
        return source;
    }
    // A block built at once on a tile of kRow from a point of its own.
    SecretPfDirt* Make(uint32_t column, std::vector<std::pair<const char*, const char*>> keys, uint32_t row = kRow,
                       int32_t variant = 0) {
        keys.push_back({"LAYER", "ground"});
        // The constructor already reads the stage and session state, so whatever a test wants the
        // block to see must be set before Make is called. A nonzero variant doubles as the
        // object's type, as with the painting.
        auto* block = new SecretPfDirt(m_env.get(), MakeKeyedPoint(keys), qzVec3(TileX(column), TileY(row), 0.0f), variant);
        // A spawn point gives its object the node's type; this one has none.
        block->m_objectType = variant ? uint32_t(variant) : uint32_t(OBJECTTYPE_SECRET_PF_DIRT);
        qzEntity::AddChild(m_env->GetRootEntity(), block);
        return block;
    }

    float Shake() const {
        m_camera->Update(0.0f);  // the stage's camera is not updated by the fixture
        const qzCameraShake* shake = m_camera->GetStrongestShake();
        // With no shake running there is no object to ask, and the result is 0.
        return shake ? shake->GetIntensity() : 0.0f;
    }
};

TEST_F(SecretPfDirtTest, EachKeyLetsThroughOnlyItsOwnBreakers) {
    // One block for each mix of keys. The "DIRT" block at 7 and the plain one at 13 share group 1,
    // and 16 is in group 2, so the table can ask about strangers as well as partners. A source
    // need not stand next to the block it hits: 13 answers for 7.
    BuildWithTiles({Block(5, kRow), Block(6, kRow, {{"NOPLAYER", "1"}}), Block(7, kRow, {{"DIRT", "1"}, {"ID", "1"}}),
                    Block(8, kRow, {{"BARREL", "1"}}), Block(10, kRow, {{"CANNON", "1"}}),
                    Block(16, kRow, {{"ID", "2"}}), Block(13, kRow, {{"ID", "1"}})});
    ASSERT_EQ(Objects<SecretPfDirt>(OBJECTTYPE_SECRET_PF_DIRT).size(), 7u);
    SecretPfDirt *plain = At(5), *noPlayer = At(6), *dirt = At(7), *barrel = At(8), *cannon = At(10), *group2 = At(16);
    SecretPfDirt* group1 = At(13);
    ASSERT_TRUE(plain && noPlayer && dirt && barrel && cannon && group2 && group1);
    const LevelObject* barrelSource = Source(OBJECTTYPE_EXPLODING_BARREL);
    const LevelObject* ball = Source(OBJECTTYPE_CANNONBALL);
    const LevelObject* hero = Source(OBJECTTYPE_PLAYER);
    constexpr uint32_t kYes = SecretPfDirt::kAccept;
    // Rows for one block differ in as little as possible. On the plain block a kind-2 bomb is
    // refused until flag 0x4000000 is added; on the dirt block kind 7 passes or fails by its
    // source alone.
    const struct {
        const char* what;
        SecretPfDirt* block;
        int32_t kind;
        const qzEntity* source;
        uint32_t flags;
        uint32_t response;
    } rows[] = {
        {"plain: a sword", plain, 1, hero, 0, kYes},
        {"plain: a hook", plain, 28, hero, 0, 0},
        {"plain: kinds 29, 32", plain, 29, hero, 0, 0},
        {"plain: kind 32", plain, 32, hero, 0, 0},
        {"plain: kind 10", plain, 10, hero, 0, 0},
        {"plain: kind 18", plain, 18, hero, 0, 0},
        {"plain: a bomb without its opening flag", plain, 2, hero, 0, 0},
        {"plain: a bomb with it", plain, 2, hero, 0x4000000, kYes},
        {"plain: a neighbour of group 2", plain, 7, group2, 0, kYes},
        {"no player: a sword", noPlayer, 1, hero, 0, 0},
        {"no player: a blast", noPlayer, 7, hero, 0, kYes},
        {"dirt: a sword", dirt, 1, hero, 0, 0},
        {"dirt: a hero's blast", dirt, 7, hero, 0, 0},
        {"dirt: its own group's neighbour", dirt, 7, group1, 0, kYes},
        {"dirt: a neighbour of no group", dirt, 7, plain, 0, 0},
        {"dirt: another group's neighbour", dirt, 7, group2, 0, 0},
        {"barrel: a sword", barrel, 1, hero, 0, 0},
        {"barrel: a cannonball", barrel, 2, ball, 0x402, 0},
        {"barrel: the barrel's blast", barrel, 6, barrelSource, 0, kYes},
        {"barrel: a kind-7 attack", barrel, 7, hero, 0, kYes},
        {"cannon: a cannonball", cannon, 2, ball, 0x402, kYes},
        {"cannon: a sword", cannon, 1, hero, 0, kYes},
        {"group 2: a neighbour of no group", group2, 7, plain, 0, 0},
    };
    // The plain block has no group (-1): only a positive group refuses strangers.
    for (const auto& row : rows) {
        // The response is asked for directly, with no Strike, so one block can serve several rows.
        EXPECT_EQ(row.block->GetHitResponse(Hit(row.kind, row.source, row.flags)), row.response) << row.what;
    }
    // "ID" is read into m_id; without the key it is -1.
    EXPECT_EQ(dirt->m_id, 1);
    EXPECT_EQ(plain->m_id, -1);
}

TEST_F(SecretPfDirtTest, ABrokenBlockClearsItsTileGoesAfterAFifthOfASecondAndNeverComesBack) {
    BuildWithTiles({Block(10, kRow)});
    SecretPfDirt* block = At(10);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->GetBody(), nullptr);
    // Taken before the strike, which clears point->m_entity at once although the block is still
    // crumbling.
    qzSpawnPoint* point = block->m_spawnPoint;
    ASSERT_NE(point, nullptr);
    ASSERT_NE(TileCode(10), 0);
    Strike(block, 1);
    EXPECT_EQ(TileCode(10), 0);
    EXPECT_FLOAT_EQ(Shake(), 2.0f);
    // The strike itself marks the point as gone, without waiting for the crumble to end; the check
    // that nothing spawns again depends on it.
    EXPECT_EQ(point->m_record.m_state, uint32_t(kSpawnState_Gone));
    EXPECT_EQ(point->m_record.m_kind, 1u);
    EXPECT_EQ(point->m_entity, nullptr);
    EXPECT_EQ(block->m_cullMode, 0);
    EXPECT_EQ(Plays(SecretPfDirt::kSoundCrumbleLoop), 1);
    // 11 frames are 0.183 s, short of 0.2 s; the two that follow make 0.217 s.
    Step(11);
    EXPECT_TRUE(IsListed(block)) << "0.2 s of crumbling";
    Step(2);
    EXPECT_FALSE(IsListed(block));
    EXPECT_EQ(Plays(SecretPfDirt::kSoundCrumbleEnd), 1);
    // Half a second more, in which the point must not produce another block.
    Step(30);
    EXPECT_TRUE(Objects<SecretPfDirt>(OBJECTTYPE_SECRET_PF_DIRT).empty()) << "its point is used up";
}

TEST_F(SecretPfDirtTest, AStruckBlockBreaksItsOwnGroupInAChainAndNoOther) {
    // The block at 4 (on no tile) takes blasts only: the chain strikes as one.
    BuildWithTiles({Block(5, kRow, {{"ID", "1"}}), Block(6, kRow, {{"DIRT", "1"}, {"ID", "1"}}),
                    Block(7, kRow, {{"DIRT", "1"}, {"ID", "1"}}), Block(8, kRow, {{"DIRT", "1"}, {"ID", "2"}}),
                    Block(4, kRow, {{"NOPLAYER", "1"}, {"ID", "1"}})});
    // All five must exist at first, or the missing block at 4 further down would prove nothing.
    ASSERT_EQ(Objects<SecretPfDirt>(OBJECTTYPE_SECRET_PF_DIRT).size(), 5u);
    // Column 6 refuses the sword on its own, so when it breaks later the cause is the chain that
    // started at 5.
    EXPECT_EQ(Strike(At(6), 1), 0u) << "a dirt block ignores the sword";
    Step(30);
    EXPECT_NE(TileCode(6), 0);
    Strike(At(5), 1);
    // One second gives the chain room to run from 5 through 6 to 7, with each crumble lasting 0.2
    // s. Column 8 stands next to 7 but has "ID" 2, so the chain stops there.
    Step(60);
    for (uint32_t column : {5u, 6u, 7u}) EXPECT_EQ(TileCode(column), 0) << "column " << column;
    // No tile lies at column 4, so the object's absence is the evidence here instead of a tile
    // code.
    EXPECT_EQ(At(4), nullptr) << "the blast-only block broke too";
    EXPECT_NE(TileCode(8), 0) << "another group";
    ASSERT_NE(At(8), nullptr);
    EXPECT_EQ(Plays(SecretPfDirt::kSoundCrumbleEnd), 1) << "the loop ended once, with the last";
}

TEST_F(SecretPfDirtTest, TwoBlocksBreakingTogetherPlayOneLoopThatTheLastStops) {
    BuildWithTiles({Block(10, kRow), Block(16, kRow), Block(5, kRow), Block(13, kRow)});
    Strike(At(10), 1);
    Strike(At(16), 1);
    // Both strikes fall in the same frame and the shared count rises to 2, yet the loop is played
    // for the first alone.
    EXPECT_EQ(Plays(SecretPfDirt::kSoundCrumbleLoop), 1);
    EXPECT_EQ(SecretPfDirt::CrumblingCount(), 2u);
    // 20 frames are 0.33 s, past the end of both crumbles; the end sound comes once, with the
    // count back at 0.
    Step(20);
    EXPECT_EQ(SecretPfDirt::CrumblingCount(), 0u);
    EXPECT_EQ(Plays(SecretPfDirt::kSoundCrumbleEnd), 1);
    // An intact block that leaves is no crumble of its own: it neither ends nor miscounts another's.
    m_sounds->Clear();
    Strike(At(5), 1);
    At(13)->Kill();
    // One frame lets the killed block leave while the struck one, with 0.2 s to run, is still
    // crumbling.
    Step();
    EXPECT_EQ(SecretPfDirt::CrumblingCount(), 1u);
    EXPECT_EQ(Plays(SecretPfDirt::kSoundCrumbleEnd), 0);
    Step(20);
    EXPECT_EQ(SecretPfDirt::CrumblingCount(), 0u);
    EXPECT_EQ(Plays(SecretPfDirt::kSoundCrumbleEnd), 1);
}

TEST_F(SecretPfDirtTest, NothingBreaksDuringARoomChange) {
    BuildWithTiles({Block(10, kRow)});
    // With transition time left, the strike has no effect on either the block or its tile.
    m_env->m_transitionTime = 0.5f;
    Strike(At(10), 1);
    EXPECT_FALSE(At(10)->IsBreaking());
    EXPECT_NE(TileCode(10), 0);
}

TEST_F(SecretPfDirtTest, ACannonballsBreakShakesTheCameraHard) {
    BuildWithTiles({Block(10, kRow, {{"CANNON", "1"}})});
    Strike(At(10), 2, Source(OBJECTTYPE_CANNONBALL), 0x402);
    EXPECT_EQ(TileCode(10), 0);
    // Compare 2 for a sword on a plain block and 4 for a struck painting.
    EXPECT_FLOAT_EQ(Shake(), 9.0f);
}

TEST_F(SecretPfDirtTest, EnteringFromAboveFindsANoSpawnBlockOpenAndACatapultArrivalABarrelBlock) {
    BuildWithTiles({});
    // "noSpawn" counts only when the heroes came in downward.
    SecretPfDirt* closed = Make(5, {{"noSpawn", "1"}});
    EXPECT_FALSE(closed->m_preBroken);
    EXPECT_NE(closed->GetBody(), nullptr);
    // Read when a block is built: the one at 5 stays closed although the vector changes after it,
    // and the one at 10 starts out broken, with no body and its tile cleared, without any strike.
    m_env->m_entryVector = qzVec3(0.0f, -1.0f, 0.0f);
    SecretPfDirt* open = Make(10, {{"noSpawn", "1"}});
    EXPECT_TRUE(open->m_preBroken);
    EXPECT_EQ(open->GetBody(), nullptr);
    EXPECT_TRUE(open->IsBreaking());
    EXPECT_EQ(TileCode(10), 0);
    EXPECT_NE(TileCode(5), 0);

    // The downward entry still holds here, but neither of the next two blocks has "noSpawn", so
    // the difference between them comes from the "BARREL" key. The barrel block is dead as soon as
    // Make returns.
    SessionManager::Get()->m_arrivalValue = 5;
    SecretPfDirt* plain = Make(13, {});
    SecretPfDirt* barrel = Make(16, {{"BARREL", "1"}});
    EXPECT_FALSE(plain->IsDead()) << "only \"BARREL\" blocks open on the way in";
    EXPECT_TRUE(barrel->IsDead());
    EXPECT_EQ(TileCode(16), 0);
    EXPECT_EQ(barrel->GetBody(), nullptr);
}

// The painting over column 13, rows 4 and 5 (stone in both) and column 14 (none).
TEST_F(SecretPfDirtTest, APaintingTakesTheCurrentGhostRoomsThirdAndFourthLayersAndNoneWithoutARoom) {
    BuildWithTiles({});
    ASSERT_EQ(GhostHuntRoom::GetCurrent(), nullptr);
    SecretPfDirt* lone = Make(13, {}, kRow - 1, OBJECTTYPE_SECRET_PF_PAINTING);
    EXPECT_EQ(lone->m_objectType, uint32_t(OBJECTTYPE_SECRET_PF_PAINTING));
    // -1 stands for no layer. The painting can still break and shake the camera, but it has
    // nowhere to clear tiles.
    EXPECT_EQ(lone->m_layer, -1);
    EXPECT_EQ(lone->m_layer2, -1);
    Strike(lone, 1);
    EXPECT_TRUE(lone->IsBreaking());
    EXPECT_NE(TileCode(13, kRow - 1), 0) << "no room, no layers: nothing cleared";
    EXPECT_FLOAT_EQ(Shake(), 4.0f);
    // Lets the first painting finish crumbling before another is built over the same tiles.
    Step(20);

    SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_PLAGUE;
    auto* room = new GhostHuntRoom(m_env.get(), MakeKeyedPoint({{"INDEX", "0"}, {"LAYER", "sky"}, {"LAYER1", "hills"},
                                                           {"LAYER2", "ground"}, {"LAYER3", "hills"}}),
                                   qzVec3(TileX(13), TileY(kRow), 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), room);
    room->Update(0.0f);  // the stage's first frame makes the room the camera holds current
    ASSERT_EQ(GhostHuntRoom::GetCurrent(), room);
    // Must come after the room has become current: the painting has its layers when Make returns,
    // with no update in between.
    SecretPfDirt* painting = Make(13, {}, kRow - 1, OBJECTTYPE_SECRET_PF_PAINTING);
    // "LAYER" counts as the first, so the third and fourth are "LAYER2" and "LAYER3": ground and
    // hills.
    EXPECT_EQ(painting->m_layer, m_layers->FindLayer("ground"));
    EXPECT_EQ(painting->m_layer2, m_layers->FindLayer("hills"));
    Strike(painting, 1);
    // One strike on the upper tile clears both rows that the painting covers.
    EXPECT_EQ(TileCode(13, kRow - 1), 0);
    EXPECT_EQ(TileCode(13, kRow), 0);
}

}  // namespace secret_pf_dirt_test
