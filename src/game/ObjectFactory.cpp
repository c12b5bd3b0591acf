/*
 * Builds the game object that belongs to an object type number. Create is the way in: it wraps
 * managed spawn points in a spawner, sends the player type to CreateHero and leaves the rest to
 * the switch in CreateOfType, whose cases pass their arguments to the Build template. BuildsObject
 * runs the same switch with a thread-local flag set, which makes Build return a mark instead of
 * constructing, so one switch serves both the question and the real work. A null result means that
 * nothing was built, either by rule or because memory ran out.
 */
#include "game/ObjectFactory.h"

#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bosses/BigGhost.h"
#include "bosses/BlackOstrelBoss.h"
#include "bosses/BoltBoss.h"
#include "bosses/BoltIntroLightning.h"
#include "bosses/BossRoundTable.h"
#include "bosses/DarkAcolyteBoss.h"
#include "bosses/EnchantressBoss.h"
#include "bosses/HatOstrelBoss.h"
#include "bosses/KestrinBoss.h"
#include "bosses/KingOstrelBoss.h"
#include "bosses/KingZavodudovBoss.h"
#include "bosses/MoleOstrelBoss.h"
#include "bosses/PlagueOstrelBoss.h"
#include "bosses/PolarOstrelBoss.h"
#include "bosses/PotionMaster.h"
#include "bosses/PropellerOstrelBoat.h"
#include "bosses/PropellerOstrelBoss.h"
#include "bosses/RainbowBird.h"
#include "bosses/RainbowBridge.h"
#include "bosses/ShieldOstrelBoss.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TolvinOstrelBoss.h"
#include "bosses/TreasureOstrelBoss.h"
#include "bosses/VorozerOstrelBoss.h"
#include "bosses/VorozerOstrelRivalBoss.h"
#include "bosses/ZubazBoss.h"
#include "cards/ChallengeRunner.h"
#include "cards/ClimbGameNPC.h"
#include "cards/GoalMarker.h"
#include "cinema/CameraController.h"
#include "cinema/CampFire.h"
#include "cinema/SepiaScene.h"
#include "cinema/TowerHubScene.h"
#include "combat/Bomb.h"
#include "enemies/AmphibianEnemy.h"
#include "enemies/AngleBouncer.h"
#include "enemies/AnglerFish.h"
#include "enemies/ArcTosser.h"
#include "enemies/BarnacleEnemy.h"
#include "enemies/BeetleHopper.h"
#include "enemies/BigBug.h"
#include "enemies/BigFish.h"
#include "enemies/BlobEnemy.h"
#include "enemies/BlobThwimp.h"
#include "enemies/BoomerRanger.h"
#include "enemies/BubbleDragon.h"
#include "enemies/BubbleEnemy.h"
#include "enemies/BubbleZone.h"
#include "enemies/CardBalloon.h"
#include "enemies/CatfishEnemy.h"
#include "enemies/CrowBomber.h"
#include "enemies/CrowBomberPotion.h"
#include "enemies/DireWolf.h"
#include "enemies/DragonWhelp.h"
#include "enemies/Encroacher.h"
#include "enemies/FlyingRat.h"
#include "enemies/FlyingStomper.h"
#include "enemies/FryFall.h"
#include "enemies/GhostEncroacher.h"
#include "enemies/GryphonEnemy.h"
#include "enemies/GuardEnemy.h"
#include "enemies/GulperMage.h"
#include "enemies/HermitcrabEnemy.h"
#include "enemies/HorseHopper.h"
#include "enemies/HoverMeanie.h"
#include "enemies/JellyfishEnemy.h"
#include "enemies/Jouster.h"
#include "enemies/LadderClimber.h"
#include "enemies/LavaFish.h"
#include "enemies/LiquidSamurai.h"
#include "enemies/MantaEnemy.h"
#include "enemies/MimicBall.h"
#include "enemies/MimicChest.h"
#include "enemies/MoleMinion.h"
#include "enemies/OstrelEnemy.h"
#include "enemies/OstrelMaceEnemy.h"
#include "enemies/PlagueRat.h"
#include "enemies/Popout.h"
#include "enemies/PropellerMinion.h"
#include "enemies/RailRiderEnemy.h"
#include "enemies/RollingDeath.h"
#include "enemies/ScarabEnemy.h"
#include "enemies/ScienceBarrel.h"
#include "enemies/SineKnife.h"
#include "enemies/SkeletonEnemy.h"
#include "enemies/SkullObject.h"
#include "enemies/SlimeClone.h"
#include "enemies/SpearViking.h"
#include "enemies/SpiderCauldron.h"
#include "enemies/SuperSkeleton.h"
#include "enemies/Tentacle.h"
#include "enemies/TurtleEnemy.h"
#include "enemies/WallCrawler.h"
#include "enemies/WindupRat.h"
#include "enemies/WizardEnemy.h"
#include "enemies/ZombieEnemy.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "heroes/KingOstrel.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/VorozerOstrel.h"
#include "objects/AnchorPlatform.h"
#include "objects/AnimTile.h"
#include "objects/ArmoryBattle.h"
#include "objects/BallBumper.h"
#include "objects/BastionBlock.h"
#include "objects/BgPaletteCycleReact.h"
#include "objects/BreakBlock.h"
#include "objects/BuriedPlatform.h"
#include "objects/Burner.h"
#include "objects/CamAutoScroller.h"
#include "objects/CameraSwitch.h"
#include "objects/Cannonball.h"
#include "objects/CatapultWarp.h"
#include "objects/ChainMace.h"
#include "objects/Chest.h"
#include "objects/ConveyorBelt.h"
#include "objects/Crowndalier.h"
#include "objects/CrushingLayer.h"
#include "objects/DarknessWell.h"
#include "objects/DeathCollision.h"
#include "objects/DigClod.h"
#include "objects/DigGrave.h"
#include "objects/DigPile.h"
#include "objects/DirtBlock.h"
#include "objects/DrawBridge.h"
#include "objects/DropCauldron.h"
#include "objects/EndlessSpawnZone.h"
#include "objects/EndlessSpawner.h"
#include "objects/EndlessSpawnerManager.h"
#include "objects/ExplodingBarrel.h"
#include "objects/FallingBlock.h"
#include "objects/FishingPoint.h"
#include "objects/FlipDoor.h"
#include "objects/FloatingGemPickup.h"
#include "objects/FloatingPlatform.h"
#include "objects/FlyingGem.h"
#include "objects/FlyingSkiff.h"
#include "objects/GemCheckpoint.h"
#include "objects/GhostHuntRoom.h"
#include "objects/GhostOrb.h"
#include "objects/GhostlyGas.h"
#include "objects/GooBall.h"
#include "objects/GrindRail.h"
#include "objects/HatShop.h"
#include "objects/InfiniteSlashLantern.h"
#include "objects/ItemPickup.h"
#include "objects/LaunchRock.h"
#include "objects/LavaDrop.h"
#include "objects/LavaGooPool.h"
#include "objects/LayerLauncher.h"
#include "objects/LayerMotionEntity.h"
#include "objects/LightningArea.h"
#include "objects/MissileRide.h"
#include "objects/MovingPlatform.h"
#include "objects/MovingRoom.h"
#include "objects/NoRespawnZone.h"
#include "objects/Platter.h"
#include "objects/PropellerBattery.h"
#include "objects/ProximityAnimTile.h"
#include "objects/RollerPlatform.h"
#include "objects/RoomLayerVisibility.h"
#include "objects/ScreenShakeBorder.h"
#include "objects/ScreenWrapArea.h"
#include "objects/ScriptLayers.h"
#include "objects/SecretPfDirt.h"
#include "objects/SecretRoom.h"
#include "objects/ShopSign.h"
#include "objects/SkillClaw.h"
#include "objects/SnowFall.h"
#include "objects/SoundParamSet.h"
#include "objects/SpinPad.h"
#include "objects/StatueIronOstrel.h"
#include "objects/Switch.h"
#include "objects/SwitchBlock.h"
#include "objects/SwitchButton.h"
#include "objects/SwitchToggle.h"
#include "objects/TileBlock.h"
#include "objects/TorqueLift.h"
#include "objects/TowerHole.h"
#include "objects/TowerHubBGMap.h"
#include "objects/TowerHubMissyUpgrades.h"
#include "objects/TowerWindow.h"
#include "objects/TreasurePickup.h"
#include "objects/Valve.h"
#include "objects/Vat.h"
#include "objects/Warp.h"
#include "objects/WaterBlock.h"
#include "objects/WaterLayer.h"
#include "objects/WaterMine.h"
#include "objects/WeightedPlatform.h"
#include "objects/WindRoom.h"
#include "player/TolvinOstrel.h"
#include "qzLayerAutoScroll.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"
#include "towns/BardNPC.h"
#include "towns/CurioNPC.h"
#include "towns/DumbrilKing.h"
#include "towns/HoopKidNPC.h"
#include "towns/LuanNPC.h"
#include "towns/MimicPetNPC.h"
#include "towns/MirrorAcolyteNPC.h"
#include "towns/NPC.h"
#include "towns/NPCPasserby.h"
#include "towns/NPCPasserbyRect.h"
#include "towns/OolongNPC.h"
#include "towns/PlagueIntroNPC.h"
#include "enemies/ShadowKid.h"

// CreateHero compares the current state with these names, and one of its tests is a range: 120 to
// 122 takes in the number between the two named ends. A renumbered state table stops the build
// here, before a hero could appear in or vanish from the wrong state.
static_assert(GAMESTATE_DREAM_SEQUENCE == 28 && GAMESTATE_ENCOUNTER_MB == 35 && GAMESTATE_BONUS_2 == 42 &&
                  GAMESTATE_ENCOUNTER_02 == 53 && GAMESTATE_CHALLENGE_MB_GRIT == 120 &&
                  GAMESTATE_CHALLENGE_MB_BULK == 122,
              "the hero's rules name these states by number");

namespace {
constexpr float kSecondHeroOffsetX = -2.0f;  // left of the spawn position
// Added to the first hero's x, and kept in the position that the second hero's offset is then
// added to. With a spawn at x 10 the first hero stands at 11.6 and the second at 9.6.
constexpr float kEncounterHeroOffsetX = 1.6f;

// The switch objects place themselves from the spawn position a tile's half below the node: the node marks
// the centre of the tile they stand on.
qzVec3 LoweredSpawn(const qzVec3& position) { return position - qzVec3(0.0f, 0.8f, 0.0f); }
// Reads the active save at the moment of the call. The rival boss's case asks for it even while
// BuildsObject is only asking, so that question needs a save manager too.
int32_t CurrentPlayerType() { return static_cast<int32_t>(SaveManager::Get()->GetActiveRecord().uPlayerType); }

// While BuildsObject asks the switch, a case answers with this mark instead of constructing its class, so the
// answer needs no environment and stays the switch's own.
thread_local bool t_askingOnly = false;
// Written by Build when a spawner class is asked about; 0 means that no spawner was met. It is per
// thread, as the asking flag is, so a question on one thread neither mixes with another's answer
// nor turns its real objects into marks.
thread_local int32_t t_spawnedType = 0;
// Only its address is used, as a pointer that is not null. The value is neither read nor written.
char g_wouldBuild;

// The arguments are forwarded as they came, so a case reads like a plain constructor call. Every
// class the switch makes has to go through here: one constructed directly would be built with a
// null environment whenever BuildsObject asks about its type.
template <class T, class... Args>
qzEntity* Build(Args&&... args) {
    // The nothrow form gives null when memory runs out, so callers see the same result as for a
    // type that builds nothing and must be ready for it.
    if (!t_askingOnly) return new (std::nothrow) T(std::forward<Args>(args)...);
    // Spawners are told what they make by their arguments.
    if constexpr (std::is_same_v<T, EndlessSpawner>) {
        // Counted from 0, the arguments are environment, spawn point, position, scale, rotation
        // and then the type. The index has to follow if the spawner's constructor changes its
        // order. The test is made at compile time because a class with fewer arguments has no
        // element 5 and would not compile.
        t_spawnedType = static_cast<int32_t>(std::get<5>(std::forward_as_tuple(args...)));
    } else if constexpr (std::is_same_v<T, EndlessSpawnZone>) {
        // A zone takes no rotation, so its type sits one place earlier, at index 4.
        t_spawnedType = static_cast<int32_t>(std::get<4>(std::forward_as_tuple(args...)));
    }
    // No object lies behind this pointer. It may be compared with null and nothing else, and
    // BuildsObject does only that before it drops it.
    return reinterpret_cast<qzEntity*>(&g_wouldBuild);
}
}  // namespace

// Asking about OBJECTTYPE_KNIFE_ZONE gives true and a spawned type of OBJECTTYPE_SINE_KNIFE;
// asking about OBJECTTYPE_CHEST gives true and 0. The flag must be down again before any real
// object is built on this thread, or Create would hand out the mark as if it were an object.
bool ObjectFactory::BuildsObject(int32_t objectType, int32_t* spawnedType) {
    t_askingOnly = true;
    t_spawnedType = 0;
    const qzVec3 unit(1.0f, 1.0f, 1.0f);
    // The player type is answered here because the switch has no case for it: Create sends it to
    // CreateHero. The true says that the type is known, though CreateHero still builds no hero in
    // some modes and states.
    const bool builds = objectType == OBJECTTYPE_PLAYER ||
                        CreateOfType(nullptr, nullptr, objectType, qzVec3(0.0f, 0.0f, 0.0f), unit, 0.0f, 0) != nullptr;
    t_askingOnly = false;
    // The pointer may be null when the caller only wants the yes or no. Otherwise it is always
    // written, with 0 for a type that is not a spawner.
    if (spawnedType) *spawnedType = t_spawnedType;
    return builds;
}

qzEntity* ObjectFactory::Create(tqEnv* env, qzSpawnPoint* spawnPoint, int32_t objectType, const qzVec3& position,
                                const qzVec3& scale, float rotation, int32_t layerIndex, int32_t managed) {
    // A managed point gets a spawner of its own first; the spawner comes back here with managed 1.
    if (spawnPoint && spawnPoint->GetPropertyFlag() && managed != 1) {
        // The wanted type goes in as the thing to spawn, and the last argument is 1 where the
        // spawners of the switch pass 0. Without the test for managed 1 above, the spawner's own
        // request would get another spawner and the object would never be made. The player type is
        // caught here too when its point is managed.
        EndlessSpawner* spawner =
            new (std::nothrow) EndlessSpawner(env, spawnPoint, position, scale, rotation, objectType, 0, 0.0f, 0.0f, 1);
        // The number marks the spawner as a managed one and not as the object it stands for. The
        // switch has no case for it, so it cannot be used to ask Create for such a spawner.
        if (spawner) spawner->m_objectType = OBJECTTYPE_ENDLESS_SPAWNER_MANAGED;
        return spawner;
    }
    // The layer index and the rotation are dropped for heroes, whose constructors do not take
    // them.
    if (objectType == OBJECTTYPE_PLAYER) return CreateHero(env, spawnPoint, position, scale);
    return CreateOfType(env, spawnPoint, objectType, position, scale, rotation, layerIndex);
}

// The same work as Create behind a signature with the engine's base environment and an unsigned
// type, so that code knowing only those can call it.
qzEntity* ObjectFactory::CreateForSpawn(qzEnv* env, qzSpawnPoint* spawnPoint, uint32_t objectType,
                                        const qzVec3& position, const qzVec3& scale, float rotation, int32_t layerIndex,
                                        int32_t managed) {
    // The cast is not checked at run time: the environment has to be a tqEnv, or null for types
    // whose construction allows it.
    return Create(static_cast<tqEnv*>(env), spawnPoint, static_cast<int32_t>(objectType), position, scale, rotation,
                  layerIndex, managed);
}

// The position is taken by value because it is moved on the way: first for an encounter, then for
// the second hero. The caller's copy stays as it was. The environment must not be null, since its
// mode is read at once.
qzEntity* ObjectFactory::CreateHero(tqEnv* env, qzSpawnPoint* spawnPoint, qzVec3 position, const qzVec3& scale) {
    const int32_t mode = env->m_mode;
    if (mode == kGameStateMode_Battle) return nullptr;  // the battle builds its own fighters
    const int32_t state = qzWorldManager::s_currentState;
    if (state == GAMESTATE_ENCOUNTER_MB ||
        (state >= GAMESTATE_CHALLENGE_MB_GRIT && state <= GAMESTATE_CHALLENGE_MB_BULK)) {
        return nullptr;  // the guest-vehicle encounter brings its own
    }

    const SessionManager* session = SessionManager::Get();
    const bool twoPlayer = session->m_multiplayer != 0;
    // A battleground with two players still gets only the first hero here, and its environment is
    // not marked as two-player by this method.
    const bool secondHero = twoPlayer && mode != kGameStateMode_Battleground;
    // Set before either hero is constructed. It is only ever raised here, so an environment that
    // already carries the mark keeps it in a single-player call.
    if (secondHero) env->m_bTwoPlayer = 1;
    // The dream sequence is played as one fixed hero whatever the save says. The save itself is
    // not changed, so the player's own hero is back in the next state.
    const int32_t playerType = state == GAMESTATE_DREAM_SEQUENCE ? PLAYERTYPE_TOLVIN : CurrentPlayerType();
    // The test is for two players and not for a second hero, so the first hero would be moved in a
    // battleground mode as well.
    if (twoPlayer && (state == GAMESTATE_ENCOUNTER_02 || state == GAMESTATE_BONUS_2)) {
        position.x += kEncounterHeroOffsetX;
    }
    Player* first = CreatePlayer(playerType, 0, env, spawnPoint, position, scale);
    // The hero joins the environment's players as its base constructor would (a no-op when it already has),
    // and their active list.
    if (first) {
        // Its cull mode comes from its level node as other placed objects' do: a hero placed to spawn at once
        // is never culled, so a fall out of view does not delete it under the environment's player list.
        first->SetCullModeFromSpawn();
        // The hero has to be offered to the player list before the next line, which asks whether
        // its slot now holds this hero.
        env->AddPlayer(first, false);
        // Another hero may already have the slot of that index. In that case the new one is not
        // activated, and the active list does not get two heroes for one player.
        if (env->m_pPlayer[first->m_playerIndex] == first) first->Activate();
    }
    if (!secondHero) return first;

    if (mode == kGameStateMode_Challenge) {
        // In a challenge the second hero is built only while the runner still has a start pending
        // for it. With no runner, or a count of zero or less, the first hero is returned alone,
        // though the environment is already marked as two-player.
        const ChallengeRunner* runner = tqEnv::FindChallengeRunner(env);
        if (!runner || runner->m_secondStartPending <= 0) return first;
        // Index 1 is the second player's record, and its three floats are x, y and z. They replace
        // the position completely, so neither the encounter's offset nor the usual gap of 2.0
        // between the heroes applies.
        const float* start = session->m_stageRecords[1].m_position;
        position = qzVec3(start[0], start[1], start[2]);
        // The first hero is already built, so moving the node cannot change where it was
        // constructed. The second hero is then given a node and a position that agree.
        if (spawnPoint) SetSpawnNodePosition(spawnPoint, position);
    } else {
        // Counted from the position the first hero was built at, offset included, so the second
        // always starts 2.0 to its left outside challenges.
        position.x += kSecondHeroOffsetX;
    }
    // The second hero's type comes from the session and the first one's from the save, so the
    // dream sequence's fixed hero does not carry over to the second.
    Player* second = CreatePlayer(session->m_playerTypes[1], 1, env, spawnPoint, position, scale);
    if (second) {
        // The method can return only one hero, so the second is put under the root entity and
        // given its object type here, where the last pointer to it is still at hand.
        qzEntity::AddChild(env->GetRootEntity(), second);
        second->m_objectType = OBJECTTYPE_PLAYER;
        env->AddPlayer(second, true);
    }
    // The first hero alone is the result. If its allocation failed the answer is null even when a
    // second hero was built and added.
    return first;
}

// The one place that turns a player type into a class, shared by both heroes. The index is passed
// through unchanged: 0 for the first hero, 1 for the second. The result is null when memory runs
// out, which CreateHero tests for each hero.
Player* CreatePlayer(int32_t playerType, int32_t playerIndex, tqEnv* env, qzSpawnPoint* spawnPoint,
                     const qzVec3& position, const qzVec3& scale) {
    switch (playerType) {
        case PLAYERTYPE_PLAGUE: return new (std::nothrow) PlagueOstrel(env, spawnPoint, position, scale, playerIndex);
        case PLAYERTYPE_VOROZER: return new (std::nothrow) VorozerOstrel(env, spawnPoint, position, scale, playerIndex);
        case PLAYERTYPE_KING: return new (std::nothrow) KingOstrel(env, spawnPoint, position, scale, playerIndex);
        // A type without a case of its own becomes Tolvin too, so an unexpected number in a save
        // or a session still gives a playable hero.
        default: return new (std::nothrow) TolvinOstrel(env, spawnPoint, position, scale, playerIndex);
    }
}

// A type without a case builds nothing: its objects are made by their owners, not placed by levels.
qzEntity* ObjectFactory::CreateOfType(tqEnv* env, qzSpawnPoint* spawnPoint, int32_t objectType, const qzVec3& position,
                                      const qzVec3& scale, float rotation, int32_t layerIndex) {
    // BuildsObject runs these cases with a null environment and a null spawn point. A case may
    // hand the two on but must not look inside them, and a helper it calls before Build has to
    // accept a null spawn point.
    switch (objectType) {
        case OBJECTTYPE_AUTO_SCROLL: return Build<qzLayerAutoScroll>(env, spawnPoint, position, scale);
        case OBJECTTYPE_VOROZER_OSTREL_BOSS:
            // Against the king the boss has a class of its own. Both branches build something, so
            // BuildsObject gives the same answer for every hero.
            if (CurrentPlayerType() == PLAYERTYPE_KING) {
                return Build<VorozerOstrelRivalBoss>(env, spawnPoint, position);  // the hero's own moves
            }
            return Build<VorozerOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_SKULL_OBJECT: {
            // The level mirrors an object with a negative x scale, and the skull takes that as a
            // flag instead of the scale: -1 gives 1, while 1 and 0 both give 0.
            const int32_t facingLeft = scale.x < 0.0f ? 1 : 0;
            return Build<SkullObject>(env, spawnPoint, position, facingLeft, 0, 0);
        }
        // One class serves both this type and the painting. The last argument tells them apart: 0
        // here, the painting's own type number there.
        case OBJECTTYPE_SECRET_PF_DIRT: return Build<SecretPfDirt>(env, spawnPoint, position, 0);
        case OBJECTTYPE_SECRET_PF_PAINTING:
            return Build<SecretPfDirt>(env, spawnPoint, position, OBJECTTYPE_SECRET_PF_PAINTING);
        case OBJECTTYPE_WARP: return Build<Warp>(env, spawnPoint, position);
        // The many block types are one class with different numbers. The fourth argument is the
        // kind of block, the same for a type and its small form, and the fifth is 1 for the small
        // form only: this type passes 0 and 0, its small form 0 and 1, and the small bomb block 1
        // and 1.
        case OBJECTTYPE_DIRT_BLOCK: return Build<DirtBlock>(env, spawnPoint, position, 0, 0, 0);
        case OBJECTTYPE_DIRT_BLOCK_SMALL: return Build<DirtBlock>(env, spawnPoint, position, 0, 1, 0);
        case OBJECTTYPE_LAUNCH_ROCK: return Build<LaunchRock>(env, spawnPoint, position, scale);
        case OBJECTTYPE_TURTLE_ENEMY: return Build<TurtleEnemy>(env, spawnPoint, position);
        case OBJECTTYPE_KNIFE_ZONE:
            // The zone and OBJECTTYPE_ENDLESS_SPAWN_ZONE make the same knives and differ only in
            // the last number, 3.0 here and 1.0 there.
            return Build<EndlessSpawnZone>(env, spawnPoint, position, scale, OBJECTTYPE_SINE_KNIFE, 3.0f);
        case OBJECTTYPE_SINE_KNIFE: return Build<SineKnife>(env, spawnPoint, position, scale);
        // The pickup takes its kind before the spawn point, unlike ItemPickup, which takes its
        // number last. The two diamonds fix the kind here, while OBJECTTYPE_TREASURE_PICKUP passes
        // kKindFromLevel.
        case OBJECTTYPE_DIAMOND_SMALL: return Build<TreasurePickup>(env, 4, spawnPoint, position);
        case OBJECTTYPE_DIAMOND_LARGE: return Build<TreasurePickup>(env, 5, spawnPoint, position);
        // The last argument is true for OBJECTTYPE_TROLL_MOLE, which is the same class, so a
        // change to DigPile affects both types.
        case OBJECTTYPE_DIG_PILE: return Build<DigPile>(env, spawnPoint, position, false);
        case OBJECTTYPE_PLATTER: return Build<Platter>(env, spawnPoint, position, Platter::kLoot_Random, false);
        case OBJECTTYPE_WIZARD_ENEMY: return Build<WizardEnemy>(env, spawnPoint, position);
        case OBJECTTYPE_OSTREL_ENEMY: return Build<OstrelEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CHEST: return Build<Chest>(env, spawnPoint, position, scale, false);
        case OBJECTTYPE_BUBBLE_ZONE: return Build<BubbleZone>(env, spawnPoint, position, scale);
        case OBJECTTYPE_BUBBLE_ENEMY: return Build<BubbleEnemy>(env, spawnPoint, position);
        case OBJECTTYPE_CHECKPOINT: return Build<GemCheckpoint>(env, spawnPoint, position);
        // A node at height 5.0 puts the switch at 4.2. Only the position argument is lowered: the
        // spawn point still has its own height, so a class that reads the node again sees the
        // higher value.
        case OBJECTTYPE_SWITCH: return Build<Switch>(env, spawnPoint, LoweredSpawn(position));
        case OBJECTTYPE_DROP_CAULDRON: return Build<DropCauldron>(env, spawnPoint, position);
        case OBJECTTYPE_KING_OSTREL_BOSS: return Build<KingOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_MOVING_PLATFORM:
            // The platform takes its width and height as two numbers and not as a scale vector.
            // OBJECTTYPE_GHOST_PLATFORM builds the same class and differs only in the kind at the
            // end.
            return Build<MovingPlatform>(env, spawnPoint, position, scale.x, scale.y, rotation,
                                                      MovingPlatform::kKind_Moving);
        case OBJECTTYPE_CROWNDALIER: return Build<Crowndalier>(env, spawnPoint, position);
        // The last number selects the item: 4 for the small magic and 5 for the large. The other
        // pickups of the switch, from the song scroll to the crown coin, follow the same pattern,
        // so a new one needs only its number.
        case OBJECTTYPE_MAGIC_SMALL: return Build<ItemPickup>(env, spawnPoint, position, 4);
        case OBJECTTYPE_MAGIC_LARGE: return Build<ItemPickup>(env, spawnPoint, position, 5);
        case OBJECTTYPE_FLYING_RAT: return Build<FlyingRat>(env, spawnPoint, position);
        case OBJECTTYPE_ENDLESS_SPAWNER:
            // A spawner placed by type is fixed to one product, here the flying rat, whereas a
            // managed point can wrap any type. The product has to stay the sixth argument, because
            // Build reads it there to answer BuildsObject.
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation, OBJECTTYPE_FLYING_RAT, 3, 3.0f, 3.0f, 0);
        case OBJECTTYPE_JOUSTER: return Build<Jouster>(env, spawnPoint, position, scale);
        case OBJECTTYPE_SWITCH_BLOCK: return Build<SwitchBlock>(env, spawnPoint, LoweredSpawn(position));
        // The closing 0 tells this enemy from the spike beetle, which is the same class with a 1.
        case OBJECTTYPE_SCARAB_ENEMY: return Build<ScarabEnemy>(env, spawnPoint, position, scale, 0);
        case OBJECTTYPE_GRYPHON_ENEMY: return Build<GryphonEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_JELLYFISH_ENEMY: return Build<JellyfishEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_PROPELLER_BATTERY:
            return Build<PropellerBattery>(env, spawnPoint, position, rotation);
        case OBJECTTYPE_CANNONBALL_SPAWNER:
            // The two cannonball spawners have the same count and times and differ only in the
            // type they make, so the size of the ball is settled later, by that type's own case.
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation, OBJECTTYPE_CANNONBALL,
                                                     12, 1.9666667f, 1.9666667f, 0);
        case OBJECTTYPE_CANNONBALL_SMALL_SPAWNER:
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation,
                                                     OBJECTTYPE_CANNONBALL_SMALL, 12, 1.9666667f, 1.9666667f, 0);
        // The last argument is 0 for the ordinary ball and 1 for the small one.
        case OBJECTTYPE_CANNONBALL: return Build<Cannonball>(env, spawnPoint, position, scale, rotation, 0);
        case OBJECTTYPE_CANNONBALL_SMALL:
            return Build<Cannonball>(env, spawnPoint, position, scale, rotation, 1);
        case OBJECTTYPE_PROPELLER_MINION: return Build<PropellerMinion>(env, spawnPoint, position, scale);
        // The caller's layer index reaches only the classes that take it, among them the animated
        // tiles, several town characters and the tower's window and hole. For the other types it
        // is dropped here.
        case OBJECTTYPE_ANIM_TILE: return Build<AnimTile>(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_PROXIMITY_ANIM_TILE:
            return Build<ProximityAnimTile>(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_HOVER_MEANIE: return Build<HoverMeanie>(env, spawnPoint, position, scale);
        case OBJECTTYPE_PROPELLER_OSTREL_BOSS: return Build<PropellerOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_BOMB_BLOCK: return Build<DirtBlock>(env, spawnPoint, position, 1, 0, 0);
        case OBJECTTYPE_BOMB_BLOCK_SMALL: return Build<DirtBlock>(env, spawnPoint, position, 1, 1, 0);
        case OBJECTTYPE_BOMB: return Build<Bomb>(env, spawnPoint, position, 0, -1);
        case OBJECTTYPE_POPOUT: return Build<Popout>(env, spawnPoint, position, scale);
        case OBJECTTYPE_FLYING_STOMPER: return Build<FlyingStomper>(env, spawnPoint, position, scale);
        case OBJECTTYPE_TROLL_MOLE: return Build<DigPile>(env, spawnPoint, position, true);
        case OBJECTTYPE_BLOB_ENEMY: return Build<BlobEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_ANGLE_BOUNCER: return Build<AngleBouncer>(env, spawnPoint, position, scale);
        case OBJECTTYPE_LAVA_FISH: return Build<LavaFish>(env, spawnPoint, position);
        case OBJECTTYPE_HORSE_HOPPER: return Build<HorseHopper>(env, spawnPoint, position, scale);
        case OBJECTTYPE_LAVA_GOO_POOL: return Build<LavaGooPool>(env, spawnPoint, position);
        case OBJECTTYPE_DRIP_GOO:
            // Asking BuildsObject about this type reports the goo ball as the thing spawned. The
            // lava drip below works the same way with its own drop and times.
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation, OBJECTTYPE_GOO_BALL, 1,
                                                     0.63334f, 0.63334f, 0);
        // The ball gets only the environment and a position. The spawn point, scale and rotation
        // end here, so nothing set on the level node can reach it through the constructor.
        case OBJECTTYPE_GOO_BALL: return Build<GooBall>(env, position);
        case OBJECTTYPE_DRIP_LAVA:
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation, OBJECTTYPE_LAVA_DROP, 1, 2.0f, 1.0f, 0);
        // The false marks the plain drop; OBJECTTYPE_LAVAGOO_DROP is the same class with true.
        // Neither is given the spawn point.
        case OBJECTTYPE_LAVA_DROP: return Build<LavaDrop>(env, position, false);
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE: return Build<DirtBlock>(env, spawnPoint, position, 3, 0, 0);
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE_SMALL:
            return Build<DirtBlock>(env, spawnPoint, position, 3, 1, 0);
        case OBJECTTYPE_OBSIDIAN_BLOCK: return Build<DirtBlock>(env, spawnPoint, position, 2, 0, 0);
        case OBJECTTYPE_OBSIDIAN_BLOCK_SMALL: return Build<DirtBlock>(env, spawnPoint, position, 2, 1, 0);
        case OBJECTTYPE_PUYO_BLOCK: return Build<DirtBlock>(env, spawnPoint, position, 4, 0, 0);
        case OBJECTTYPE_PUYO_BLOCK_SMALL: return Build<DirtBlock>(env, spawnPoint, position, 4, 1, 0);
        case OBJECTTYPE_SONG_SCROLL: return Build<ItemPickup>(env, spawnPoint, position, 29);
        case OBJECTTYPE_SAND_BLOCK: return Build<DirtBlock>(env, spawnPoint, position, 5, 0, 0);
        case OBJECTTYPE_SAND_BLOCK_SMALL: return Build<DirtBlock>(env, spawnPoint, position, 5, 1, 0);
        case OBJECTTYPE_MOLE_MINION: return Build<MoleMinion>(env, spawnPoint, position, scale);
        case OBJECTTYPE_BIG_BUG: return Build<BigBug>(env, spawnPoint, position, scale);
        case OBJECTTYPE_BUBBLE_BLOCK: return Build<DirtBlock>(env, spawnPoint, position, 7, 0, 0);
        case OBJECTTYPE_BUBBLE_BLOCK_SMALL: return Build<DirtBlock>(env, spawnPoint, position, 7, 1, 0);
        case OBJECTTYPE_MOLE_OSTREL_BOSS: return Build<MoleOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_BURIED_PLATFORM: return Build<BuriedPlatform>(env, spawnPoint, position);
        case OBJECTTYPE_WATER_MINE: return Build<WaterMine>(env, spawnPoint, position);
        case OBJECTTYPE_ANCHOR_PLATFORM: return Build<AnchorPlatform>(env, spawnPoint, position);
        case OBJECTTYPE_CATFISH_ENEMY: return Build<CatfishEnemy>(env, spawnPoint, position);
        case OBJECTTYPE_MANTA_ENEMY: return Build<MantaEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CLAW: return Build<SkillClaw>(env, spawnPoint, position, rotation);
        case OBJECTTYPE_BARNACLE_ENEMY: return Build<BarnacleEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_TENTACLE: return Build<Tentacle>(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_ROLLING_DEATH: return Build<RollingDeath>(env, spawnPoint, position);
        case OBJECTTYPE_MONEY_BAG: return Build<FlyingGem>(env, spawnPoint, position, 0, 0, -1, -1);
        // The plain character class takes the layer index and one more number, 0 for those placed
        // by a level.
        case OBJECTTYPE_NPC: return Build<NPC>(env, spawnPoint, position, scale, layerIndex, 0);
        case OBJECTTYPE_ARC_TOSSER: return Build<ArcTosser>(env, spawnPoint, position, scale);
        case OBJECTTYPE_FLIP_DOOR: return Build<FlipDoor>(env, spawnPoint, position);
        case OBJECTTYPE_SPIDER_CAULDRON: return Build<SpiderCauldron>(env, spawnPoint, position, scale);
        case OBJECTTYPE_SLIME_CLONE: return Build<SlimeClone>(env, spawnPoint, position, scale, 0);
        case OBJECTTYPE_PLAGUE_RAT: return Build<PlagueRat>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CROW_BOMBER: return Build<CrowBomber>(env, spawnPoint, position, scale);
        case OBJECTTYPE_ENDLESS_SPAWN_ZONE:
            return Build<EndlessSpawnZone>(env, spawnPoint, position, scale, OBJECTTYPE_SINE_KNIFE, 1.0f);
        case OBJECTTYPE_CROW_BOMBER_ZONE:
            // The same zone class as the knives, with another product and a last number of 8.0.
            // The fry fall's zone uses 8.0 as well.
            return Build<EndlessSpawnZone>(env, spawnPoint, position, scale, OBJECTTYPE_CROW_BOMBER, 8.0f);
        case OBJECTTYPE_BURNER: return Build<Burner>(env, spawnPoint, position, rotation);
        // The valve is lowered by 0.8 like the switches, since its node also marks the centre of a
        // tile.
        case OBJECTTYPE_VALVE: return Build<Valve>(env, spawnPoint, LoweredSpawn(position));
        case OBJECTTYPE_VAT: return Build<Vat>(env, spawnPoint, position);
        case OBJECTTYPE_TIME_CLOCK: return Build<ItemPickup>(env, spawnPoint, position, 32);
        case OBJECTTYPE_GOAL_MARKER: return Build<GoalMarker>(env, spawnPoint, position);
        case OBJECTTYPE_FISHING_POINT: return Build<FishingPoint>(env, spawnPoint, position);
        // No position is passed, so the class has only the spawn point to learn its place from.
        // The crushing layer, the palette cycle, the sepia and tower hub scenes and the spawner
        // manager are built the same way.
        case OBJECTTYPE_CAMAUTOSCROLLER: return Build<CamAutoScroller>(env, spawnPoint);
        case OBJECTTYPE_SKELETON_ENEMY: return Build<SkeletonEnemy>(env, spawnPoint, position, scale, 0);
        case OBJECTTYPE_ANGLER_FISH: return Build<AnglerFish>(env, spawnPoint, position, scale);
        case OBJECTTYPE_HERMITCRAB_ENEMY:
            return Build<HermitcrabEnemy>(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_TREASURE_OSTREL_BOSS: return Build<TreasureOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_MISSILE_RIDE: return Build<MissileRide>(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_DIG_CLOD: return Build<DigClod>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CONVEYOR_BELT:
            // The size is tested before anything is allocated, and a refused size gives null just
            // as an unknown type does. BuildsObject comes through here with no spawn point and a
            // scale of one, so its answer for this type is the answer for that size.
            if (!ConveyorBelt::AcceptsSize(spawnPoint, scale)) return nullptr;
            return Build<ConveyorBelt>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CRUSHINGLAYER: return Build<CrushingLayer>(env, spawnPoint);
        case OBJECTTYPE_GULPER_MAGE: return Build<GulperMage>(env, spawnPoint, position);
        case OBJECTTYPE_WINDUP_RAT: return Build<WindupRat>(env, spawnPoint, position, scale);
        case OBJECTTYPE_MOVING_ROOM: return Build<MovingRoom>(env, spawnPoint, position, scale);
        case OBJECTTYPE_DRAW_BRIDGE: return Build<DrawBridge>(env, spawnPoint, position, scale);
        case OBJECTTYPE_ENCROACHER: return Build<Encroacher>(env, spawnPoint, position);
        case OBJECTTYPE_BOOMER_RANGER: return Build<BoomerRanger>(env, spawnPoint, position, scale);
        case OBJECTTYPE_POTION_MASTER: return Build<PotionMaster>(env, spawnPoint, position, scale);
        case OBJECTTYPE_TINKER_OSTREL_BOSS: return Build<TinkerOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_PLAGUE_OSTREL_BOSS: return Build<PlagueOstrelBoss>(env, spawnPoint, position, 0);
        case OBJECTTYPE_STATUE_IRON_OSTREL:
            return Build<StatueIronOstrel>(env, spawnPoint, position, scale);
        case OBJECTTYPE_LIGHTNING_AREA: return Build<LightningArea>(env, spawnPoint, position, scale);
        case OBJECTTYPE_WEIGHTED_PLATFORM: return Build<WeightedPlatform>(env, spawnPoint, position, scale);
        case OBJECTTYPE_SUPER_SKELETON: return Build<SuperSkeleton>(env, spawnPoint, position, scale);
        case OBJECTTYPE_POLAR_OSTREL_BOSS: return Build<PolarOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_BOSS_ROUND_TABLE: return Build<BossRoundTable>(env, spawnPoint, position);
        case OBJECTTYPE_AMPHIBIAN_ENEMY: return Build<AmphibianEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CAMP_FIRE: return Build<CampFire>(env, spawnPoint, position, scale);
        case OBJECTTYPE_DIG_GRAVE: return Build<DigGrave>(env, spawnPoint, position, scale);
        case OBJECTTYPE_GHOST_ENCROACHER: return Build<GhostEncroacher>(env, spawnPoint, position);
        // The kind is left to the level here, so the diamonds' fixed 4 and 5 are not the only
        // kinds that can be placed.
        case OBJECTTYPE_TREASURE_PICKUP: return Build<TreasurePickup>(env, TreasurePickup::kKindFromLevel, spawnPoint, position);
        case OBJECTTYPE_ROLLER_PLATFORM: return Build<RollerPlatform>(env, spawnPoint, position, scale);
        case OBJECTTYPE_ROLLING_DEATH_ENDLESS:
            // The count and the two times belong to this type and not to RollingDeath itself, so
            // the placed single one is not affected by changing them.
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation,
                                                     OBJECTTYPE_ROLLING_DEATH, 2, 1.6666666f, 0.5f, 0);
        case OBJECTTYPE_SNOW_FALL: return Build<SnowFall>(env, spawnPoint, position, scale);
        case OBJECTTYPE_RAINBOW_BRIDGE: return Build<RainbowBridge>(env, spawnPoint, position);
        case OBJECTTYPE_DIRE_WOLF: return Build<DireWolf>(env, spawnPoint, position, scale);
        case OBJECTTYPE_NPC_PASSERBY_RECT: return Build<NPCPasserbyRect>(env, spawnPoint, position, scale);
        // A passerby placed by itself has no rectangle, hence the null. The cast gives it a
        // definite pointer type on its way through Build, where a bare nullptr would be forwarded
        // as std::nullptr_t.
        case OBJECTTYPE_NPC_PASSERBY: return Build<NPCPasserby>(env, spawnPoint, position, scale, -1, static_cast<NPCPasserbyRect*>(nullptr));
        case OBJECTTYPE_SPEAR_VIKING: return Build<SpearViking>(env, spawnPoint, position, scale);
        case OBJECTTYPE_DRAGON_WHELP: return Build<DragonWhelp>(env, spawnPoint, position, scale);
        case OBJECTTYPE_LADDER_CLIMBER: return Build<LadderClimber>(env, spawnPoint, position, scale);
        case OBJECTTYPE_DEATH_COLLISION: return Build<DeathCollision>(env, spawnPoint, position, scale);
        case OBJECTTYPE_BLACK_OSTREL_BOSS: return Build<BlackOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_ZUBAZ_BOSS: return Build<ZubazBoss>(env, spawnPoint, position);
        case OBJECTTYPE_BUBBLE_RISE:
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation, OBJECTTYPE_BUBBLE_ENEMY, 1, 1.8f, 0.7f, 0);
        case OBJECTTYPE_LIQUID_SAMURAI: return Build<LiquidSamurai>(env, spawnPoint, position, scale);
        case OBJECTTYPE_BOLT_BOSS: return Build<BoltBoss>(env, spawnPoint, position);
        case OBJECTTYPE_KESTRIN_BOSS: return Build<KestrinBoss>(env, spawnPoint, position);
        case OBJECTTYPE_HAT_BOSS: return Build<HatOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_BUBBLE_DRAGON: return Build<BubbleDragon>(env, spawnPoint, position, scale);
        case OBJECTTYPE_LAYER_LAUNCHER: return Build<LayerLauncher>(env, spawnPoint, position);
        case OBJECTTYPE_BASTION_BLOCK: return Build<BastionBlock>(env, spawnPoint, position);
        case OBJECTTYPE_BREAK_BLOCK: return Build<BreakBlock>(env, spawnPoint, position);
        case OBJECTTYPE_CAMERA_CONTROLLER: return Build<CameraController>(env, spawnPoint, position);
        case OBJECTTYPE_ENCHANTRESS_BOSS: return Build<EnchantressBoss>(env, spawnPoint, position);
        case OBJECTTYPE_BARD_NPC: return Build<BardNPC>(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_HOOPKID_NPC: return Build<HoopKidNPC>(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_GHOST_HUNT_ROOM: return Build<GhostHuntRoom>(env, spawnPoint, position);
        case OBJECTTYPE_GHOST_ORB: return Build<GhostOrb>(env, spawnPoint, position, scale);
        // The class takes another BigGhost ahead of the environment, and a ghost placed by the
        // level has none. As with the passerby, the cast keeps the pointer's type through the
        // forwarding.
        case OBJECTTYPE_BIG_GHOST: return Build<BigGhost>(static_cast<BigGhost*>(nullptr), env, spawnPoint, position);
        case OBJECTTYPE_DUMBRIL_KING: return Build<DumbrilKing>(env, spawnPoint, position);
        case OBJECTTYPE_CATAPULT_WARP: return Build<CatapultWarp>(env, spawnPoint, position, scale);
        case OBJECTTYPE_WIND_ROOM: return Build<WindRoom>(env, spawnPoint, position);
        case OBJECTTYPE_FALLING_BLOCK: return Build<FallingBlock>(env, spawnPoint, position);
        case OBJECTTYPE_SOUND_PARAM_SET: return Build<SoundParamSet>(env, spawnPoint, position);
        case OBJECTTYPE_BALL_BUMPER: return Build<BallBumper>(env, spawnPoint, position, scale);
        case OBJECTTYPE_SHOP_SIGN: return Build<ShopSign>(env, spawnPoint, position, scale);
        case OBJECTTYPE_SCREEN_SHAKE_BORDER: return Build<ScreenShakeBorder>(env, spawnPoint, position);
        case OBJECTTYPE_TOLVIN_OSTREL_BOSS: return Build<TolvinOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_PLAGUE_COIN_PICKUP: return Build<ItemPickup>(env, spawnPoint, position, 58);
        case OBJECTTYPE_HAT_SHOP: return Build<HatShop>(env, spawnPoint, position);
        case OBJECTTYPE_ARMORY_BATTLE:
            return Build<ArmoryBattle>(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_CAMERA_SWITCH: return Build<CameraSwitch>(env, spawnPoint, position);
        // The three guard types share a class and pass 0, 1 and 2, so the number and not the type
        // tells the constructor which guard it is.
        case OBJECTTYPE_GUARD_ENEMY: return Build<GuardEnemy>(env, spawnPoint, position, scale, 0);
        case OBJECTTYPE_GUARD_ENEMY_2: return Build<GuardEnemy>(env, spawnPoint, position, scale, 1);
        case OBJECTTYPE_GUARD_ENEMY_3: return Build<GuardEnemy>(env, spawnPoint, position, scale, 2);
        case OBJECTTYPE_ARTIFACT_1: return Build<ItemPickup>(env, spawnPoint, position, 99);
        case OBJECTTYPE_LAYER_MOTION: return Build<LayerMotionEntity>(env, spawnPoint, position);
        case OBJECTTYPE_PLAGUE_INTRO: return Build<PlagueIntroNPC>(env, spawnPoint, position);
        case OBJECTTYPE_BG_PALETTE_CYCLE_REACT: return Build<BgPaletteCycleReact>(env, spawnPoint);
        case OBJECTTYPE_EXPLODING_BARREL: return Build<ExplodingBarrel>(env, spawnPoint, position);
        case OBJECTTYPE_SCIENCE_BARREL: return Build<ScienceBarrel>(env, spawnPoint, position);
        case OBJECTTYPE_OOLONG_NPC: return Build<OolongNPC>(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_SECRET_ROOM: return Build<SecretRoom>(env, spawnPoint, position);
        case OBJECTTYPE_ONEWAY_BLOCK: return Build<DirtBlock>(env, spawnPoint, position, 12, 0, 0);
        case OBJECTTYPE_SWITCH_WATERBLOCK:
            return Build<WaterBlock>(env, spawnPoint, LoweredSpawn(position));
        case OBJECTTYPE_SWITCH_BUTTON:
            // The button also needs the rotation and the toggle the scale, but both are lowered by
            // the same 0.8 as the plain switch, which keeps the family level with one another on
            // the same tiles.
            return Build<SwitchButton>(env, spawnPoint, LoweredSpawn(position), rotation);
        case OBJECTTYPE_SWITCH_TOGGLE:
            return Build<SwitchToggle>(env, spawnPoint, LoweredSpawn(position), scale);
        case OBJECTTYPE_WALL_CRAWLER: return Build<WallCrawler>(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_FRY_FALL: return Build<FryFall>(env, spawnPoint, position);
        case OBJECTTYPE_FRY_FALL_ENDLESS:
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation, OBJECTTYPE_FRY_FALL, 1, 4.5f, 0.5f, 0);
        case OBJECTTYPE_FRY_FALL_ZONE:
            return Build<EndlessSpawnZone>(env, spawnPoint, position, scale, OBJECTTYPE_FRY_FALL, 8.0f);
        case OBJECTTYPE_SPIKEBEETLE_ENEMY: return Build<ScarabEnemy>(env, spawnPoint, position, scale, 1);
        case OBJECTTYPE_BLOB_THWIMP: return Build<BlobThwimp>(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_OSTREL_MACE_ENEMY: return Build<OstrelMaceEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_VOROZER_SKULL_PICKUP: return Build<ItemPickup>(env, spawnPoint, position, 134);
        case OBJECTTYPE_MIRROR_NPC:
            return Build<MirrorAcolyteNPC>(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_CARD_PICKUP: return Build<ItemPickup>(env, spawnPoint, position, 166);
        case OBJECTTYPE_SHIELD_OSTREL_BOSS: return Build<ShieldOstrelBoss>(env, spawnPoint, position);
        case OBJECTTYPE_INFINITE_SLASH:
            return Build<InfiniteSlashLantern>(env, spawnPoint, position, scale);
        case OBJECTTYPE_SHADOW_KID: return Build<ShadowKid>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CHAINMACE_OBJECT: return Build<ChainMace>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CARD_BALLOON: return Build<CardBalloon>(env, spawnPoint, position, scale);
        case OBJECTTYPE_CARDPOTION_PICKUP: return Build<ItemPickup>(env, spawnPoint, position, 167);
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE_TARGETABLE:
            // Kind 14 has no small form in the switch, unlike the ordinary double block with kind
            // 3.
            return Build<DirtBlock>(env, spawnPoint, position, 14, 0, 0);
        case OBJECTTYPE_MIMIC_CHEST: return Build<MimicChest>(env, spawnPoint, position, scale);
        case OBJECTTYPE_ROOM_LAYER_VISIBILITY:
            return Build<RoomLayerVisibility>(env, spawnPoint, position, scale);
        case OBJECTTYPE_BEETLE_HOPPER: return Build<BeetleHopper>(env, spawnPoint, position, scale);
        // The same class and the same arguments as OBJECTTYPE_OSTREL_MACE_ENEMY, so the
        // constructor's arguments alone do not say which of the two types was asked for.
        case OBJECTTYPE_BIRDER_HERDER: return Build<OstrelMaceEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_GOO_BLOCK: return Build<DirtBlock>(env, spawnPoint, position, 15, 0, 0);
        case OBJECTTYPE_GOO_BLOCK_SMALL: return Build<DirtBlock>(env, spawnPoint, position, 15, 1, 0);
        case OBJECTTYPE_LAVAGOO_DROP: return Build<LavaDrop>(env, position, true);
        case OBJECTTYPE_FLOATING_PLATFORM: return Build<FloatingPlatform>(env, spawnPoint, position);
        case OBJECTTYPE_BIG_FISH: return Build<BigFish>(env, spawnPoint, position, scale);
        case OBJECTTYPE_WATERLAYER: return Build<WaterLayer>(env, spawnPoint, position);
        case OBJECTTYPE_SPIN_PAD: return Build<SpinPad>(env, spawnPoint, position);
        case OBJECTTYPE_CROWN_COIN_PICKUP: return Build<ItemPickup>(env, spawnPoint, position, 172);
        case OBJECTTYPE_DARK_KESTRIN_BOSS: return Build<DarkAcolyteBoss>(env, spawnPoint, position, 0);
        case OBJECTTYPE_GRIND_RAIL: return Build<GrindRail>(env, spawnPoint, position, scale, 0, -1);
        case OBJECTTYPE_SEPIA_SCENE: return Build<SepiaScene>(env, spawnPoint);
        case OBJECTTYPE_TOWER_HUB_SCENE: return Build<TowerHubScene>(env, spawnPoint);
        case OBJECTTYPE_TOWER_WINDOW: return Build<TowerWindow>(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_FLYING_SKIFF: return Build<FlyingSkiff>(env, spawnPoint, position, scale);
        case OBJECTTYPE_FLYING_SKIFF_ENDLESS:
            // The product is the skiff of the case above, built with the spawner's own count of 20
            // and times of 3.0.
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation, OBJECTTYPE_FLYING_SKIFF, 20, 3.0f, 3.0f, 0);
        case OBJECTTYPE_TORQUE_LIFT: return Build<TorqueLift>(env, spawnPoint, position, rotation);
        case OBJECTTYPE_BG_PROPELLER_SHIP: return Build<PropellerOstrelBoat>(env, spawnPoint, position, 0);
        case OBJECTTYPE_RAIL_RIDER_ENEMY: return Build<RailRiderEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_RAINBOW_BIRD: return Build<RainbowBird>(env, spawnPoint, position, scale);
        case OBJECTTYPE_KING_ZAVODUDOV_BOSS: return Build<KingZavodudovBoss>(env, spawnPoint, position);
        case OBJECTTYPE_LUAN_NPC: return Build<LuanNPC>(env, spawnPoint, position);
        case OBJECTTYPE_CROW_BOMBER_POTION:
            return Build<CrowBomberPotion>(env, spawnPoint, position, scale);
        case OBJECTTYPE_POTION_HOLE:
            // The two times differ here, 5.0 and 2.5, so their order matters when they are
            // changed.
            return Build<EndlessSpawner>(env, spawnPoint, position, scale, rotation,
                                                     OBJECTTYPE_CROW_BOMBER_POTION, 1, 5.0f, 2.5f, 0);
        case OBJECTTYPE_CLIMB_GAME_NPC:
            return Build<ClimbGameNPC>(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_TOWER_HOLE: return Build<TowerHole>(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_ZOMBIE_ENEMY: return Build<ZombieEnemy>(env, spawnPoint, position, scale);
        case OBJECTTYPE_GHOST_PLATFORM:
            return Build<MovingPlatform>(env, spawnPoint, position, scale.x, scale.y, rotation,
                                                      MovingPlatform::kKind_Ghost);
        case OBJECTTYPE_SCREEN_WRAP_AREA: return Build<ScreenWrapArea>(env, spawnPoint, position, scale);
        case OBJECTTYPE_ENDLESS_SPAWNER_MANAGER: return Build<EndlessSpawnerManager>(env, spawnPoint);
        case OBJECTTYPE_FLOATING_GEM_PICKUP: return Build<FloatingGemPickup>(env, spawnPoint, position);
        case OBJECTTYPE_TOWER_HUB_BG_MAP:
            return Build<TowerHubBGMap>(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_TOWER_HUB_MISSY_UPGRADES:
            // The layer index is left out here, although the background map just above and the
            // curio below are given it.
            return Build<TowerHubMissyUpgrades>(env, spawnPoint, position);
        case OBJECTTYPE_GHOSTLY_GAS: return Build<GhostlyGas>(env, spawnPoint, position, scale);
        case OBJECTTYPE_TOWER_HUB_CURIO:
            return Build<CurioNPC>(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_DARKNESS_WELL: return Build<DarknessWell>(env, spawnPoint, position, scale);
        case OBJECTTYPE_BOLT_INTRO_LIGHTNING: return Build<BoltIntroLightning>(env, spawnPoint, position);
        case OBJECTTYPE_TILE_BLOCK:
            // The same order as for the conveyor belt: a size the class refuses gives null before
            // anything is allocated, and a caller cannot tell that from a type without a case.
            if (!TileBlock::AcceptsSize(spawnPoint, scale)) return nullptr;
            return Build<TileBlock>(env, spawnPoint, position, scale);
        case OBJECTTYPE_SCRIPT_LAYERS: return Build<ScriptLayers>(env, spawnPoint, position);
        case OBJECTTYPE_NO_RESPAWN_ZONE: return Build<NoRespawnZone>(env, spawnPoint, position, scale);
        case OBJECTTYPE_MIMIC_NPC: return Build<MimicPetNPC>(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_MIMIC_BALL: return Build<MimicBall>(env, spawnPoint, position, scale);
        // The null makes Create return nothing and BuildsObject answer false. The player type
        // would end here as well if it were sent to the switch, which is why both methods deal
        // with it beforehand.
        default: return nullptr;
    }
}
