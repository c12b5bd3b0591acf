#include "game/ObjectFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bosses/VorozerOstrelBoss.h"
#include "cards/ChallengeRunner.h"
#include "fixture/qzLevelWriter.h"
#include "game/Game.h"
#include "tables/GameState.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "objects/DirtBlock.h"
#include "objects/EndlessSpawnZone.h"
#include "objects/EndlessSpawner.h"
#include "objects/ItemPickup.h"
#include "objects/Pickup.h"
#include "objects/LightWave.h"
#include "objects/SecretPfDirt.h"
#include "player/Player.h"
#include "player/PlayerFixture.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzLevel.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"
#include "support/qzTempFolder.h"

namespace {

const qzVec3 kAt(10.0f, 5.0f, 0.0f);
const qzVec3 kFacingRight(1.0f, 1.0f, 1.0f);

// The 72 entries that build nothing.
constexpr int32_t kEmptyTypes[] = {
    6,   7,   15,  16,  19,  24,  53,  110, 135, 146, 151, 152, 155, 159, 168, 171, 172, 173,
    179, 180, 183, 184, 185, 186, 187, 189, 193, 195, 197, 204, 205, 206, 208, 209, 210, 211,
    212, 213, 218, 220, 223, 224, 225, 227, 228, 233, 234, 247, 249, 250, 251, 256, 260, 261,
    272, 281, 282, 283, 284, 291, 292, 294, 296, 301, 302, 303, 308, 312, 313, 314, 315, 317};
static_assert(sizeof(kEmptyTypes) / sizeof(kEmptyTypes[0]) == 72);

bool IsEmptyType(int32_t type) {
    for (int32_t empty : kEmptyTypes) {
        if (empty == type) return true;
    }
    return false;
}

// Animated tiles stand 0.8 left of their node's position, on their layer.
bool IsAnimTileType(int32_t type) {
    return type == OBJECTTYPE_ANIM_TILE || type == OBJECTTYPE_TOWER_HOLE || type == OBJECTTYPE_PROXIMITY_ANIM_TILE;
}

// Breakable blocks, checkpoints, item pickups and the goal marker load their banks on construction: their own tests build
// them on a render device.
bool IsSpriteType(int32_t type) {
    switch (type) {
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE_TARGETABLE:
        case OBJECTTYPE_GOO_BLOCK:
        case OBJECTTYPE_GOO_BLOCK_SMALL:
        case OBJECTTYPE_CHECKPOINT:
        case OBJECTTYPE_CHEST:
        case OBJECTTYPE_MAGIC_SMALL:
        case OBJECTTYPE_MAGIC_LARGE:
        case OBJECTTYPE_SONG_SCROLL:
        case OBJECTTYPE_TIME_CLOCK:
        case OBJECTTYPE_PLAGUE_COIN_PICKUP:
        case OBJECTTYPE_ARTIFACT_1:
        case OBJECTTYPE_VOROZER_SKULL_PICKUP:
        case OBJECTTYPE_CARD_PICKUP:
        case OBJECTTYPE_CARDPOTION_PICKUP:
        case OBJECTTYPE_CROWN_COIN_PICKUP:
        case OBJECTTYPE_GOAL_MARKER:
        case OBJECTTYPE_MONEY_BAG: return true;
        default: return DirtBlock::IsBreakableBlockType(static_cast<uint32_t>(type));
    }
}

using EntityPtr = std::unique_ptr<qzEntity>;

const char* ClassOf(const qzEntity* entity) {
    return entity ? static_cast<const LevelObject*>(entity)->GetClassName() : "(none)";
}

// A stage environment with the session, save slot and current state each case sets.
struct Factory : ::testing::Test {
    Factory() {
        qzWorldManager::s_currentState = GAMESTATE_PLAINS;
        SessionManager::Get()->m_multiplayer = 0;
        SessionManager::Get()->m_playerTypes[1] = 0;
        SetPlayerType(0);
    }
    ~Factory() override {
        delete env;
        qzWorldManager::s_currentState = kGameStateNone;
        SessionManager::Get()->Reset();
    }
    static void SetPlayerType(uint32_t type) { SaveManager::Get()->GetActiveRecord().uPlayerType = type; }
    void UseMode(int32_t mode) {
        delete env;
        env = new tqEnv(mode);
    }
    EntityPtr Make(int32_t type, qzSpawnPoint* point = nullptr, int32_t managed = 0, qzVec3 scale = kFacingRight) {
        return EntityPtr(ObjectFactory::Create(env, point, type, kAt, scale, 0.0f, 0, managed));
    }
    EntityPtr MakeHero() { return Make(OBJECTTYPE_PLAYER); }
    void StartTwoPlayer(int32_t secondType = 0) {
        SessionManager::Get()->m_multiplayer = 1;
        SessionManager::Get()->m_playerTypes[1] = secondType;
    }
    // The second hero, which the factory hangs under the root.
    Player* SecondHero() const { return static_cast<Player*>(env->GetRootEntity()->GetChildren().GetFirst()); }

    tqEnv* env = new tqEnv(kGameStateMode_Stage);
};

TEST_F(Factory, TypesOutsideTheTableAndTheEmptyEntriesBuildNothing) {
    for (int32_t type : {0, 322, 323, -1, 324, 100000}) EXPECT_EQ(Make(type), nullptr) << "type " << type;
    for (int32_t type : kEmptyTypes) EXPECT_EQ(Make(type), nullptr) << kObjectTypeNames[type];
}

// Asked without an environment, the factory answers from the same switch that builds, and names what a
// spawner makes; it builds nothing while it answers.
TEST_F(Factory, SaysWhichTypesBuildAndWhatSpawnersMake) {
    for (int32_t type : {0, 322, 323, -1, 324, 100000}) EXPECT_FALSE(ObjectFactory::BuildsObject(type)) << type;
    for (int32_t type = 1; type <= 321; ++type) {
        EXPECT_EQ(ObjectFactory::BuildsObject(type), !IsEmptyType(type)) << kObjectTypeNames[type];
    }
    const struct {
        int32_t spawner, made;
    } kSpawners[] = {{OBJECTTYPE_ENDLESS_SPAWNER, OBJECTTYPE_FLYING_RAT},
                     {OBJECTTYPE_KNIFE_ZONE, OBJECTTYPE_SINE_KNIFE},
                     {OBJECTTYPE_CANNONBALL_SMALL_SPAWNER, OBJECTTYPE_CANNONBALL_SMALL},
                     {OBJECTTYPE_CROW_BOMBER_ZONE, OBJECTTYPE_CROW_BOMBER},
                     {OBJECTTYPE_DRIP_LAVA, OBJECTTYPE_LAVA_DROP},
                     {OBJECTTYPE_WARP, 0},
                     {OBJECTTYPE_PLAYER, 0}};
    for (const auto& row : kSpawners) {
        int32_t made = -1;
        EXPECT_TRUE(ObjectFactory::BuildsObject(row.spawner, &made));
        EXPECT_EQ(made, row.made) << kObjectTypeNames[row.spawner];
    }
    // Asking leaves the factory building again.
    EXPECT_NE(Make(OBJECTTYPE_WARP), nullptr);
    EXPECT_EQ(env->GetRootEntity()->GetChildren().GetFirst(), nullptr);
}

TEST_F(Factory, EveryOtherTypeBuildsAnObjectWhereItWasAsked) {
    for (int32_t type = 2; type <= 321; ++type) {
        // The auto-scroller needs a stage's layers to find its own, the bomb, the platforms, the gems and the
        // enemies built so far a render device for their banks, the camera controller the stage's camera and the
        // palette manager, the sepia scene the palette manager for its skip line (their tests build them).
        if (IsEmptyType(type) || type == OBJECTTYPE_AUTO_SCROLL || type == OBJECTTYPE_BOMB ||
            type == OBJECTTYPE_MOVING_PLATFORM || type == OBJECTTYPE_GHOST_PLATFORM ||
            type == OBJECTTYPE_CAMERA_CONTROLLER || type == OBJECTTYPE_SEPIA_SCENE || type == OBJECTTYPE_DIAMOND_SMALL ||
            type == OBJECTTYPE_DIAMOND_LARGE || type == OBJECTTYPE_TREASURE_PICKUP || IsSpriteType(type) ||
            type == OBJECTTYPE_BEETLE_HOPPER || type == OBJECTTYPE_BIG_BUG || type == OBJECTTYPE_AMPHIBIAN_ENEMY ||
            type == OBJECTTYPE_DIRE_WOLF ||
            type == OBJECTTYPE_ANGLE_BOUNCER || type == OBJECTTYPE_BLOB_ENEMY || type == OBJECTTYPE_BLOB_THWIMP ||
            type == OBJECTTYPE_ARC_TOSSER || type == OBJECTTYPE_BARNACLE_ENEMY || type == OBJECTTYPE_BOOMER_RANGER ||
            type == OBJECTTYPE_CROW_BOMBER || type == OBJECTTYPE_CROW_BOMBER_POTION ||
            type == OBJECTTYPE_DRAGON_WHELP || type == OBJECTTYPE_ENCROACHER || type == OBJECTTYPE_FLYING_RAT ||
            type == OBJECTTYPE_FLYING_STOMPER || type == OBJECTTYPE_FRY_FALL || type == OBJECTTYPE_GHOST_ENCROACHER ||
            type == OBJECTTYPE_GRYPHON_ENEMY || type == OBJECTTYPE_GULPER_MAGE || type == OBJECTTYPE_HERMITCRAB_ENEMY ||
            type == OBJECTTYPE_HORSE_HOPPER || type == OBJECTTYPE_JOUSTER || type == OBJECTTYPE_JELLYFISH_ENEMY ||
            type == OBJECTTYPE_GUARD_ENEMY || type == OBJECTTYPE_GUARD_ENEMY_2 || type == OBJECTTYPE_GUARD_ENEMY_3 ||
            type == OBJECTTYPE_HOVER_MEANIE ||
            type == OBJECTTYPE_ANGLER_FISH || type == OBJECTTYPE_CARD_BALLOON || type == OBJECTTYPE_OSTREL_ENEMY ||
            type == OBJECTTYPE_WIZARD_ENEMY || type == OBJECTTYPE_SKULL_OBJECT || type == OBJECTTYPE_SKELETON_ENEMY ||
            type == OBJECTTYPE_SPEAR_VIKING || type == OBJECTTYPE_MIMIC_CHEST || type == OBJECTTYPE_SLIME_CLONE ||
            type == OBJECTTYPE_SHADOW_KID || type == OBJECTTYPE_TURTLE_ENEMY || type == OBJECTTYPE_ZOMBIE_ENEMY ||
            type == OBJECTTYPE_POPOUT || type == OBJECTTYPE_SCARAB_ENEMY || type == OBJECTTYPE_SPIKEBEETLE_ENEMY ||
            type == OBJECTTYPE_SINE_KNIFE || type == OBJECTTYPE_PROPELLER_MINION || type == OBJECTTYPE_SPIDER_CAULDRON ||
            type == OBJECTTYPE_MOLE_MINION || type == OBJECTTYPE_PLAGUE_RAT || type == OBJECTTYPE_MANTA_ENEMY ||
            type == OBJECTTYPE_MIMIC_BALL || type == OBJECTTYPE_RAIL_RIDER_ENEMY || type == OBJECTTYPE_SCIENCE_BARREL ||
            type == OBJECTTYPE_TENTACLE || type == OBJECTTYPE_WALL_CRAWLER || type == OBJECTTYPE_WINDUP_RAT ||
            type == OBJECTTYPE_LIQUID_SAMURAI ||
            type == OBJECTTYPE_OSTREL_MACE_ENEMY || type == OBJECTTYPE_BIRDER_HERDER || type == OBJECTTYPE_LAVA_FISH) {
            continue;
        }
        // The water's creatures and objects too; a water layer, a crushing layer or a moving room without a
        // node's layers is a fatal level error.
        if (type == OBJECTTYPE_BIG_FISH || type == OBJECTTYPE_CATFISH_ENEMY || type == OBJECTTYPE_BUBBLE_ENEMY ||
            type == OBJECTTYPE_BUBBLE_ZONE || type == OBJECTTYPE_BUBBLE_DRAGON || type == OBJECTTYPE_WATERLAYER ||
            type == OBJECTTYPE_CRUSHINGLAYER || type == OBJECTTYPE_MOVING_ROOM) {
            continue;
        }
        // A falling block without its level node is a fatal level error; break and launch blocks stand a tile
        // above the spawn position.
        if (type == OBJECTTYPE_FALLING_BLOCK || type == OBJECTTYPE_BREAK_BLOCK || type == OBJECTTYPE_LAYER_LAUNCHER) {
            continue;
        }
        // The switch objects load their banks and the channels' objects need the switch channels a stage's world
        // attaches (their tests build them).
        if (type == OBJECTTYPE_SWITCH_WATERBLOCK || type == OBJECTTYPE_SWITCH || type == OBJECTTYPE_SWITCH_BLOCK ||
            type == OBJECTTYPE_SWITCH_BUTTON || type == OBJECTTYPE_SWITCH_TOGGLE || type == OBJECTTYPE_VALVE) {
            continue;
        }
        // A lava pool loads its bank and stands half a tile up (its test builds it).
        if (type == OBJECTTYPE_LAVA_GOO_POOL) continue;
        // Cannonballs need their bank and leave from the cannon's mouth.
        if (type == OBJECTTYPE_CANNONBALL || type == OBJECTTYPE_CANNONBALL_SMALL) continue;
        // A grave stone loads its bank (its test builds it).
        if (type == OBJECTTYPE_DIG_GRAVE) continue;
        // Dig piles and clods load their banks, and a clod stands aside of its node (their tests build them, a
        // troll mole node as the dig pile that lets one out).
        if (type == OBJECTTYPE_DIG_PILE || type == OBJECTTYPE_TROLL_MOLE || type == OBJECTTYPE_DIG_CLOD) continue;
        // Slash lanterns and chain maces load their banks (their tests build them).
        if (type == OBJECTTYPE_INFINITE_SLASH || type == OBJECTTYPE_CHAINMACE_OBJECT) continue;
        // The platform, lift, vat, battery and wind-room objects need their level node and their banks (their
        // tests build them).
        if (type == OBJECTTYPE_WEIGHTED_PLATFORM || type == OBJECTTYPE_TORQUE_LIFT || type == OBJECTTYPE_VAT ||
            type == OBJECTTYPE_PROPELLER_BATTERY || type == OBJECTTYPE_WIND_ROOM) {
            continue;
        }
        // A tile block needs the stage's tile layer, a map picture its level node, a window and the airship a
        // render device for their banks (their tests build them).
        if (type == OBJECTTYPE_TILE_BLOCK || type == OBJECTTYPE_TOWER_HUB_BG_MAP || type == OBJECTTYPE_TOWER_WINDOW ||
            type == OBJECTTYPE_BG_PROPELLER_SHIP) {
            continue;
        }
        // The mine, the launcher, the platter and the claw load their banks; a claw without its node is fatal (their
        // tests build them).
        if (type == OBJECTTYPE_WATER_MINE || type == OBJECTTYPE_MISSILE_RIDE || type == OBJECTTYPE_PLATTER ||
            type == OBJECTTYPE_CLAW) {
            continue;
        }
        // The burner, the anchor and the belt load their banks; the cauldron hangs off its node (their tests build
        // them).
        if (type == OBJECTTYPE_BURNER || type == OBJECTTYPE_ANCHOR_PLATFORM || type == OBJECTTYPE_DROP_CAULDRON ||
            type == OBJECTTYPE_CONVEYOR_BELT) {
            continue;
        }
        // The floating and buried platforms and the crowndalier load their banks and stand off their node; a
        // crowndalier without its node is fatal (their tests build them).
        if (type == OBJECTTYPE_FLOATING_PLATFORM || type == OBJECTTYPE_BURIED_PLATFORM || type == OBJECTTYPE_CROWNDALIER) {
            continue;
        }
        // A drawbridge needs its level node and its bank; a bastion block stands in its tile's cell (their tests
        // build them).
        if (type == OBJECTTYPE_DRAW_BRIDGE || type == OBJECTTYPE_BASTION_BLOCK) continue;
        // The skiff and the exploding barrel load their banks (their tests build them).
        if (type == OBJECTTYPE_FLYING_SKIFF || type == OBJECTTYPE_EXPLODING_BARREL) continue;
        // The snow fall, the bounce bush and the lava drops load their banks and stand off their node (their tests
        // build them).
        if (type == OBJECTTYPE_SNOW_FALL || type == OBJECTTYPE_LAUNCH_ROCK || type == OBJECTTYPE_LAVA_DROP ||
            type == OBJECTTYPE_LAVAGOO_DROP) {
            continue;
        }
        // The big ghost floats above its node; the lightning boss darkens the stage through the controller lights
        // (their tests build them).
        if (type == OBJECTTYPE_BIG_GHOST || type == OBJECTTYPE_BOLT_BOSS) continue;
        // The goo ball, the gas block and the ghost orb load their banks (their tests build them).
        if (type == OBJECTTYPE_GOO_BALL || type == OBJECTTYPE_GHOSTLY_GAS || type == OBJECTTYPE_GHOST_ORB) continue;
        // The catapult, the flip door and the darkness well load their banks; the door stands left of its node and
        // the death box below it (their tests build them).
        if (type == OBJECTTYPE_CATAPULT_WARP || type == OBJECTTYPE_FLIP_DOOR || type == OBJECTTYPE_DARKNESS_WELL ||
            type == OBJECTTYPE_DEATH_COLLISION) {
            continue;
        }
        // A ghost-hunt room without "INDEX" and "LAYER" and a layer mover without "layer" are fatal level errors
        // (their tests build them).
        if (type == OBJECTTYPE_GHOST_HUNT_ROOM || type == OBJECTTYPE_LAYER_MOTION) continue;
        // The spin pad, the roller, the shop sign and the statue load their banks; a pad's body comes from its bank
        // and a roller stands on its node (their tests build them).
        if (type == OBJECTTYPE_SPIN_PAD || type == OBJECTTYPE_ROLLER_PLATFORM || type == OBJECTTYPE_SHOP_SIGN ||
            type == OBJECTTYPE_STATUE_IRON_OSTREL) {
            continue;
        }
        // The hoop kid's toy and the camp fire's flame load their banks (their tests build them).
        if (type == OBJECTTYPE_HOOPKID_NPC || type == OBJECTTYPE_CAMP_FIRE) continue;
        // The alchemist's opening builds its two minions from their bank (its tests build it).
        if (type == OBJECTTYPE_PLAGUE_INTRO) continue;
        // The loot bubble and the ball bumper load their banks (their tests build them).
        if (type == OBJECTTYPE_FLOATING_GEM_PICKUP || type == OBJECTTYPE_BALL_BUMPER) continue;
        // A rolling death without its node is fatal; the rival builds its body from its bank (their tests build
        // them).
        if (type == OBJECTTYPE_ROLLING_DEATH || type == OBJECTTYPE_BLACK_OSTREL_BOSS) continue;
        // The armoured hero boss, the dark acolyte, the digging boss, the propeller boss, the treasure boss, the
        // tinker boss and the alchemist boss stand on their body boxes and name their own types; the reaper rival
        // starts above his node on a first visit (their tests build them).
        if (type == OBJECTTYPE_TOLVIN_OSTREL_BOSS || type == OBJECTTYPE_DARK_KESTRIN_BOSS ||
            type == OBJECTTYPE_MOLE_OSTREL_BOSS || type == OBJECTTYPE_PLAGUE_OSTREL_BOSS ||
            type == OBJECTTYPE_KESTRIN_BOSS || type == OBJECTTYPE_PROPELLER_OSTREL_BOSS ||
            type == OBJECTTYPE_TREASURE_OSTREL_BOSS || type == OBJECTTYPE_TINKER_OSTREL_BOSS) {
            continue;
        }
        // The super skeleton loads its bank and settles its body (its tests build it).
        if (type == OBJECTTYPE_SUPER_SKELETON) continue;
        // A bird statue without its node is fatal; the rainbow bird flies above its node and the potions master
        // stands on his body box, both naming their own types (their tests build them).
        if (type == OBJECTTYPE_RAINBOW_BRIDGE || type == OBJECTTYPE_RAINBOW_BIRD || type == OBJECTTYPE_POTION_MASTER) {
            continue;
        }
        // The enchantress builds her body from her bank and needs her window's tile layer (her tests build her).
        if (type == OBJECTTYPE_ENCHANTRESS_BOSS) continue;
        EntityPtr object = Make(type);
        ASSERT_NE(object, nullptr) << kObjectTypeNames[type];
        const bool takesPosition = type != OBJECTTYPE_CAMAUTOSCROLLER && type != OBJECTTYPE_CRUSHINGLAYER &&
                                   type != OBJECTTYPE_BG_PALETTE_CYCLE_REACT &&
                                   type != OBJECTTYPE_ENDLESS_SPAWNER_MANAGER && type != OBJECTTYPE_SEPIA_SCENE &&
                                   type != OBJECTTYPE_TOWER_HUB_SCENE && type != OBJECTTYPE_WATERLAYER &&
                                   !IsAnimTileType(type) && type != OBJECTTYPE_SCREEN_SHAKE_BORDER &&
                                   type != OBJECTTYPE_LUAN_NPC;  // the companion stands on its body box
        // A grind rail stands at its drawing depth and sets its own key.
        const bool rail = type == OBJECTTYPE_GRIND_RAIL;
        // The curio keeper's box stands on its node: its centre is a box's half height above.
        const qzVec3 at = type == OBJECTTYPE_TOWER_HUB_CURIO ? kAt + qzVec3(0.0f, 1.0f, 0.0f) : kAt;
        if (takesPosition && !rail) {
            EXPECT_EQ(object->GetPosition(), at) << kObjectTypeNames[type];
        }
        // The spawn point sets the key, not the factory; a pickup's own constructor gives it PICKUP first.
        uint32_t key = dynamic_cast<Pickup*>(object.get()) ? uint32_t(OBJECTTYPE_PICKUP) : 0u;
        if (rail) key = OBJECTTYPE_GRIND_RAIL;
        if (type == OBJECTTYPE_NO_RESPAWN_ZONE) key = OBJECTTYPE_NO_RESPAWN_ZONE;  // a zone keeps its own
        if (type == OBJECTTYPE_NPC) key = OBJECTTYPE_NPC;  // a town character names its own type
        if (type == OBJECTTYPE_NPC_PASSERBY) key = OBJECTTYPE_NPC_PASSERBY;  // so does a walker, which streets make
        if (type == OBJECTTYPE_CLIMB_GAME_NPC) key = OBJECTTYPE_CLIMB_GAME_NPC;  // and so does the climbing game's host
        if (type == OBJECTTYPE_OOLONG_NPC) key = OBJECTTYPE_OOLONG_NPC;  // and Oolong
        if (type == OBJECTTYPE_TOWER_HUB_CURIO) key = OBJECTTYPE_TOWER_HUB_CURIO;  // and the curio keeper
        if (type == OBJECTTYPE_KING_ZAVODUDOV_BOSS) key = OBJECTTYPE_KING_ZAVODUDOV_BOSS;  // and the seated king
        if (type == OBJECTTYPE_KING_OSTREL_BOSS) key = OBJECTTYPE_KING_OSTREL_BOSS;  // and the crowned boss
        if (type == OBJECTTYPE_HAT_BOSS) key = OBJECTTYPE_HAT_BOSS;  // and the hat boss
        if (type == OBJECTTYPE_POLAR_OSTREL_BOSS) key = OBJECTTYPE_POLAR_OSTREL_BOSS;  // and the polar boss
        if (type == OBJECTTYPE_ZUBAZ_BOSS) key = OBJECTTYPE_ZUBAZ_BOSS;  // and the whip boss
        if (type == OBJECTTYPE_SHIELD_OSTREL_BOSS) key = OBJECTTYPE_SHIELD_OSTREL_BOSS;  // and the shield-bearer
        if (type == OBJECTTYPE_MIMIC_NPC) key = OBJECTTYPE_MIMIC_NPC;  // and the mimic pet
        if (type == OBJECTTYPE_BARD_NPC) key = OBJECTTYPE_BARD_NPC;  // and the bard, a town character
        if (type == OBJECTTYPE_BOLT_INTRO_LIGHTNING) key = uint32_t(type);  // and the lightning stage's opening strike
        EXPECT_EQ(object->m_objectType, key) << kObjectTypeNames[type];
    }
}

TEST_F(Factory, TypesBuildTheirClassWithTheirConstants) {
    struct Row {
        int32_t type;
        const char* className;
    };
    const Row rows[] = {
        {OBJECTTYPE_WARP, "Warp"},
        {OBJECTTYPE_OSTREL_MACE_ENEMY, "OstrelMaceEnemy"},
        {OBJECTTYPE_BIRDER_HERDER, "OstrelMaceEnemy"},
        {OBJECTTYPE_TOWER_HUB_CURIO, "CurioNPC"},
        {OBJECTTYPE_BG_PALETTE_CYCLE_REACT, "BgPaletteCycleReact"},
        {OBJECTTYPE_CLIMB_GAME_NPC, "ClimbGameNPC"},
        {OBJECTTYPE_MIMIC_BALL, "MimicBall"},
    };
    for (const Row& row : rows) EXPECT_STREQ(ClassOf(Make(row.type).get()), row.className) << row.type;

    EXPECT_EQ(static_cast<SecretPfDirt*>(Make(OBJECTTYPE_SECRET_PF_DIRT).get())->m_variant, 0);
    EXPECT_EQ(static_cast<SecretPfDirt*>(Make(OBJECTTYPE_SECRET_PF_PAINTING).get())->m_variant, 219);

    EntityPtr spawner = Make(OBJECTTYPE_POTION_HOLE);
    const EndlessSpawner& s = *static_cast<EndlessSpawner*>(spawner.get());
    EXPECT_EQ(s.m_spawnedType, OBJECTTYPE_CROW_BOMBER_POTION);
    EXPECT_EQ(s.m_maxAlive, 1);
    EXPECT_FLOAT_EQ(s.m_interval, 5.0f);
    EXPECT_FLOAT_EQ(s.m_firstDelay, 2.5f);
    EXPECT_EQ(s.m_managed, 0);
    EntityPtr zone = Make(OBJECTTYPE_FRY_FALL_ZONE);
    EXPECT_EQ(static_cast<EndlessSpawnZone*>(zone.get())->m_spawnedType, OBJECTTYPE_FRY_FALL);
    EXPECT_FLOAT_EQ(static_cast<EndlessSpawnZone*>(zone.get())->m_spawnTime, 8.0f);
}

TEST_F(Factory, AManagedPointGetsASpawnerOfTheTypeItAskedFor) {
    const qzLevelProperty properties[] = {{qzHashString("ENDLESS_SPAWNER_MANAGED"), ""}};
    qzSpawnPoint point;
    point.m_properties = properties;
    point.m_propertyCount = 1;
    for (int32_t type : {int32_t{OBJECTTYPE_FLYING_RAT}, int32_t{OBJECTTYPE_MARKER}, 0}) {
        EntityPtr spawner = Make(type, &point);
        ASSERT_NE(spawner, nullptr);
        EXPECT_EQ(spawner->m_objectType, uint32_t{OBJECTTYPE_ENDLESS_SPAWNER_MANAGED});
        EXPECT_EQ(static_cast<EndlessSpawner*>(spawner.get())->m_spawnedType, type);
        EXPECT_EQ(static_cast<EndlessSpawner*>(spawner.get())->m_managed, 1);
    }
    // The rat needs its bank; the warp shows the same choice.
    EntityPtr own = Make(OBJECTTYPE_WARP, &point, 1);
    EXPECT_STREQ(ClassOf(own.get()), "Warp");
    EXPECT_EQ(own->m_objectType, 0u);
}

// Heroes need what a stage gives them: a camera, a physics world and their banks.
struct HeroFactory : player_test::PlayerTest {
    void SetUp() override {
        PlayerTest::SetUp();
        m_folder->Write("player/TolvinOstrelCampfire.anb", fixture::WriteAnb(player_test::HeroBank()));
        SessionManager::Get()->m_multiplayer = 0;
        SessionManager::Get()->m_playerTypes[1] = 0;
        SetPlayerType(0);
    }
    static void SetPlayerType(uint32_t type) { SaveManager::Get()->GetActiveRecord().uPlayerType = type; }
    EntityPtr Make(int32_t type, qzSpawnPoint* point = nullptr) {
        return EntityPtr(ObjectFactory::Create(env, point, type, kAt, kFacingRight, 0.0f, 0, 0));
    }
    EntityPtr MakeHero() { return Make(OBJECTTYPE_PLAYER); }
    void StartTwoPlayer(int32_t secondType = 0) {
        SessionManager::Get()->m_multiplayer = 1;
        SessionManager::Get()->m_playerTypes[1] = secondType;
    }
    Player* SecondHero() const { return static_cast<Player*>(env->GetRootEntity()->GetChildren().GetFirst()); }

    tqEnv*& env = m_env;
};

TEST_F(HeroFactory, NoHeroInVersusOrTheGuestVehicleEncounter) {
    UseMode(kGameStateMode_Battle);
    EXPECT_EQ(MakeHero(), nullptr);
    UseMode(kGameStateMode_Stage);
    for (int32_t state : {35, 120, 121, 122}) {
        qzWorldManager::s_currentState = state;
        EXPECT_EQ(MakeHero(), nullptr) << "state " << state;
    }
    for (int32_t state : {34, 36, 119, 123}) {
        qzWorldManager::s_currentState = state;
        EXPECT_NE(MakeHero(), nullptr) << "state " << state;
    }
}

TEST_F(HeroFactory, TheHeroFollowsTheSlotExceptInTheDream) {
    SetPlayerType(2);
    EXPECT_STREQ(ClassOf(MakeHero().get()), "VorozerOstrel");
    qzWorldManager::s_currentState = GAMESTATE_DREAM_SEQUENCE;
    for (uint32_t type = 0; type < 4; ++type) {
        SetPlayerType(type);
        EntityPtr hero = MakeHero();
        EXPECT_STREQ(ClassOf(hero.get()), "TolvinOstrel") << "player type " << type;
        EXPECT_EQ(static_cast<Player*>(hero.get())->m_playerIndex, 0);
    }
}

TEST_F(HeroFactory, BackFromTheDeathTallyInALightWaveChallengeTheHeroSendsAWave) {
    auto waves = [&] {
        int32_t n = 0;
        env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { n += dynamic_cast<LightWave*>(child) != nullptr; });
        return n;
    };
    SessionManager::Get()->m_lightWave = 1;
    SessionManager* session = SessionManager::Get();
    session->m_nameCodesActive = 1;
    session->SetNameCode(7, true);
    qzWorldManager::s_previousState = GAMESTATE_SIMPLE_GYM;
    MakeHero();
    EXPECT_EQ(waves(), 0) << "not after the death tally";
    qzWorldManager::s_previousState = GAMESTATE_MENU_DEATHTALLY;
    MakeHero();
    EXPECT_EQ(waves(), 1);
    session->SetNameCode(7, false);
    MakeHero();
    EXPECT_EQ(waves(), 1) << "not without the modifier";
}

TEST_F(HeroFactory, CreatePlayerPicksTheHeroClassByType) {
    const char* const expected[] = {"TolvinOstrel", "PlagueOstrel", "VorozerOstrel", "KingOstrel"};
    for (int32_t type = 0; type < 4; ++type) {
        std::unique_ptr<Player> hero(CreatePlayer(type, 1, env, nullptr, kAt, kFacingRight));
        EXPECT_STREQ(hero->GetClassName(), expected[type]);
        EXPECT_EQ(hero->m_playerType, type);
        EXPECT_EQ(hero->m_playerIndex, 1);
        EXPECT_FLOAT_EQ(hero->GetPosition().x, kAt.x);
    }
    for (int32_t type : {7, -1, 4}) {
        std::unique_ptr<Player> hero(CreatePlayer(type, 0, env, nullptr, kAt, kFacingRight));
        EXPECT_STREQ(hero->GetClassName(), "TolvinOstrel") << "player type " << type;
    }
}

TEST_F(HeroFactory, TwoPlayersStandTwoUnitsApart) {
    StartTwoPlayer(3);
    EntityPtr first = MakeHero();
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->GetPosition().x, kAt.x);
    EXPECT_EQ(env->m_bTwoPlayer, 1);
    Player* second = SecondHero();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetClassName(), "KingOstrel") << "the session's second hero type";
    EXPECT_EQ(second->m_playerIndex, 1);
    EXPECT_EQ(second->m_objectType, uint32_t{OBJECTTYPE_PLAYER});
    EXPECT_FLOAT_EQ(second->GetPosition().x, kAt.x - 2.0f);
    EXPECT_EQ(env->m_pPlayer[1], second);
    EXPECT_EQ(env->m_pPlayer[0], first.get()) << "the first joins the players as it is built";
    EXPECT_EQ(env->m_playerCount, 2);
}

TEST_F(HeroFactory, InTheSecondEncounterAndBonusTheFirstHeroMovesRight) {
    StartTwoPlayer();
    for (int32_t state : {GAMESTATE_ENCOUNTER_02, GAMESTATE_BONUS_2}) {
        UseMode(kGameStateMode_Encounter);
        qzWorldManager::s_currentState = state;
        EntityPtr first = MakeHero();
        EXPECT_FLOAT_EQ(first->GetPosition().x, kAt.x + 1.6f) << "state " << state;
        EXPECT_FLOAT_EQ(SecondHero()->GetPosition().x, kAt.x - 0.4f) << "state " << state;
    }
    SessionManager::Get()->m_multiplayer = 0;
    UseMode(kGameStateMode_Encounter);
    EXPECT_FLOAT_EQ(MakeHero()->GetPosition().x, kAt.x) << "one player stays at the point";
}

TEST_F(HeroFactory, BattlegroundAndChallengesWithoutASecondStartBuildOneHero) {
    StartTwoPlayer();
    UseMode(kGameStateMode_Battleground);
    EXPECT_NE(MakeHero(), nullptr);
    EXPECT_EQ(SecondHero(), nullptr);
    EXPECT_EQ(env->m_bTwoPlayer, 0);

    UseMode(kGameStateMode_Challenge);
    EXPECT_NE(MakeHero(), nullptr) << "the environment's own runner, without a second start";
    EXPECT_EQ(SecondHero(), nullptr);
    EXPECT_NE(MakeHero(), nullptr);
    EXPECT_EQ(SecondHero(), nullptr);
    EXPECT_EQ(env->m_bTwoPlayer, 1);
}

TEST_F(HeroFactory, AChallengesSecondStartPlacesTheSecondHeroAndMovesThePoint) {
    StartTwoPlayer();
    UseMode(kGameStateMode_Challenge);
    ChallengeRunner* runner = tqEnv::FindChallengeRunner(env);  // a challenge environment builds its own
    ASSERT_NE(runner, nullptr);
    runner->m_secondStartPending = 1;
    StageRecord& record = SessionManager::Get()->m_stageRecords[1];
    record.m_position[0] = 30.0f;
    record.m_position[1] = 12.0f;
    qzSpawnPoint point;
    EntityPtr first = Make(OBJECTTYPE_PLAYER, &point);
    ASSERT_NE(SecondHero(), nullptr);
    EXPECT_FLOAT_EQ(first->GetPosition().x, kAt.x);
    // Bodies stand on the point: both heroes are raised by the same height.
    const float lift = first->GetPosition().y - kAt.y;
    EXPECT_EQ(SecondHero()->GetPosition(), qzVec3(30.0f, 12.0f + lift, 0.0f));
    EXPECT_FLOAT_EQ(point.m_record.m_x, 30.0f);
    EXPECT_FLOAT_EQ(point.m_record.m_y, 12.8f) << "a point without a rectangle sits 0.8 above its spawn";
    SecondHero()->m_spawnPoint = nullptr;  // the environment deletes it after the point has gone
}

TEST_F(Factory, TheReaperBossIsTheHerosOwnMovesOnlyForTheCrownedHero) {
    for (uint32_t type = 0; type < 4; ++type) {
        SetPlayerType(type);
        EXPECT_STREQ(ClassOf(Make(OBJECTTYPE_VOROZER_OSTREL_BOSS).get()),
                     type == 3 ? "VorozerOstrelRivalBoss" : "VorozerOstrelBoss")
            << "player type " << type;
    }
}

TEST(ObjectFactoryHook, TheSpawnManagerBuildsALevelsNodeThroughTheFactory) {
    Game::InstallHooks();
    qzTempFolder folder;
    fixture::LevelDesc desc;
    fixture::LevelNodeDesc node;
    node.name = "block";
    node.x = 100.0f;
    node.y = -50.0f;
    node.spawnKind = 3;  // spawns wherever it is
    node.objectType = OBJECTTYPE_NO_RESPAWN_ZONE;
    desc.spawnNodes = {node};
    folder.Write("stage.lvb", fixture::WriteLevel(desc));

    tqEnv env(kGameStateMode_Stage);
    qzGameCamera camera;
    env.m_camera = &camera;
    env.GetLevel()->m_campaign = 1;
    ASSERT_TRUE(env.GetLevel()->Setup("stage.lvb", nullptr));
    {
        qzSpawnManager manager(&env);
        manager.m_campaign = 1;
        manager.Setup(env.GetLevel());
        manager.Update(0.0f);

        qzEntity* object = env.FindEntityByType(OBJECTTYPE_NO_RESPAWN_ZONE);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(ClassOf(object), "NoRespawnZone");
        EXPECT_EQ(object->GetPosition(), qzVec3(10.0f, 5.0f, 0.0f));
        EXPECT_EQ(manager.FindSpawnPoint("block")->m_entity, object);
        object->DetachAndDelete();
    }
    qzSpawnManager::s_createObject = nullptr;
}

}  // namespace
