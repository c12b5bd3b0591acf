#include "game/ObjectFactory.h"

#include <new>

#include "bosses/BigGhost.h"
#include "bosses/BlackOstrelBoss.h"
#include "bosses/BoltBoss.h"
#include "bosses/BoltIntroLightning.h"
#include "bosses/BossRoundTable.h"
#include "bosses/DarkKestrinBoss.h"
#include "bosses/EnchantressBoss.h"
#include "bosses/HatBoss.h"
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
#include "bosses/VorozerOstrelPlayerBoss.h"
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
#include "towns/ShadowKid.h"

static_assert(GAMESTATE_DREAM_SEQUENCE == 28 && GAMESTATE_ENCOUNTER_MB == 35 && GAMESTATE_BONUS_2 == 42 &&
                  GAMESTATE_ENCOUNTER_02 == 53 && GAMESTATE_CHALLENGE_MB_GRIT == 120 &&
                  GAMESTATE_CHALLENGE_MB_BULK == 122,
              "the hero's rules name these states by number");

namespace {
constexpr float kSecondHeroOffsetX = -2.0f;  // left of the spawn position
constexpr float kEncounterHeroOffsetX = 1.6f;

// The switch objects place themselves from the spawn position a tile's half below the node: the node marks
// the centre of the tile they stand on.
qzVec3 LoweredSpawn(const qzVec3& position) { return position - qzVec3(0.0f, 0.8f, 0.0f); }
int32_t CurrentPlayerType() { return static_cast<int32_t>(SaveManager::Get()->GetActiveRecord().uPlayerType); }
}  // namespace

qzEntity* ObjectFactory::Create(tqEnv* env, qzSpawnPoint* spawnPoint, int32_t objectType, const qzVec3& position,
                                const qzVec3& scale, float rotation, int32_t layerIndex, int32_t managed) {
    // A managed point gets a spawner of its own first; the spawner comes back here with managed 1.
    if (spawnPoint && spawnPoint->GetPropertyFlag() && managed != 1) {
        EndlessSpawner* spawner =
            new (std::nothrow) EndlessSpawner(env, spawnPoint, position, scale, rotation, objectType, 0, 0.0f, 0.0f, 1);
        if (spawner) spawner->m_objectType = OBJECTTYPE_ENDLESS_SPAWNER_MANAGED;
        return spawner;
    }
    if (objectType == OBJECTTYPE_PLAYER) return CreateHero(env, spawnPoint, position, scale);
    return CreateOfType(env, spawnPoint, objectType, position, scale, rotation, layerIndex);
}

qzEntity* ObjectFactory::CreateForSpawn(qzEnv* env, qzSpawnPoint* spawnPoint, uint32_t objectType,
                                        const qzVec3& position, const qzVec3& scale, float rotation, int32_t layerIndex,
                                        int32_t managed) {
    return Create(static_cast<tqEnv*>(env), spawnPoint, static_cast<int32_t>(objectType), position, scale, rotation,
                  layerIndex, managed);
}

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
    const bool secondHero = twoPlayer && mode != kGameStateMode_Battleground;
    if (secondHero) env->m_bTwoPlayer = 1;
    const int32_t playerType = state == GAMESTATE_DREAM_SEQUENCE ? PLAYERTYPE_TOLVIN : CurrentPlayerType();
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
        env->AddPlayer(first, false);
        if (env->m_pPlayer[first->m_playerIndex] == first) first->Activate();
    }
    if (!secondHero) return first;

    if (mode == kGameStateMode_Challenge) {
        const ChallengeRunner* runner = tqEnv::FindChallengeRunner(env);
        if (!runner || runner->m_secondPlayerFlag <= 0) return first;
        const float* start = session->m_stageRecords[1].m_position;
        position = qzVec3(start[0], start[1], start[2]);
        if (spawnPoint) SetSpawnNodePosition(spawnPoint, position);
    } else {
        position.x += kSecondHeroOffsetX;
    }
    Player* second = CreatePlayer(session->m_playerTypes[1], 1, env, spawnPoint, position, scale);
    if (second) {
        qzEntity::AddChild(env->GetRootEntity(), second);
        second->m_objectType = OBJECTTYPE_PLAYER;
        env->AddPlayer(second, true);
    }
    return first;
}

Player* CreatePlayer(int32_t playerType, int32_t playerIndex, tqEnv* env, qzSpawnPoint* spawnPoint,
                     const qzVec3& position, const qzVec3& scale) {
    switch (playerType) {
        case PLAYERTYPE_PLAGUE: return new (std::nothrow) PlagueOstrel(env, spawnPoint, position, scale, playerIndex);
        case PLAYERTYPE_VOROZER: return new (std::nothrow) VorozerOstrel(env, spawnPoint, position, scale, playerIndex);
        case PLAYERTYPE_KING: return new (std::nothrow) KingOstrel(env, spawnPoint, position, scale, playerIndex);
        default: return new (std::nothrow) TolvinOstrel(env, spawnPoint, position, scale, playerIndex);
    }
}

// A type without a case builds nothing: its objects are made by their owners, not placed by levels.
qzEntity* ObjectFactory::CreateOfType(tqEnv* env, qzSpawnPoint* spawnPoint, int32_t objectType, const qzVec3& position,
                                      const qzVec3& scale, float rotation, int32_t layerIndex) {
    switch (objectType) {
        case OBJECTTYPE_AUTO_SCROLL: return new (std::nothrow) qzLayerAutoScroll(env, spawnPoint, position, scale);
        case OBJECTTYPE_VOROZER_OSTREL_BOSS:
            if (CurrentPlayerType() == PLAYERTYPE_KING) {
                return new (std::nothrow) VorozerOstrelPlayerBoss(env, spawnPoint, position);  // the hero's own moves
            }
            return new (std::nothrow) VorozerOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_SKULL_OBJECT: {
            const int32_t facingLeft = scale.x < 0.0f ? 1 : 0;
            return new (std::nothrow) SkullObject(env, spawnPoint, position, facingLeft, 0, 0);
        }
        case OBJECTTYPE_SECRET_PF_DIRT: return new (std::nothrow) SecretPfDirt(env, spawnPoint, position, 0);
        case OBJECTTYPE_SECRET_PF_PAINTING:
            return new (std::nothrow) SecretPfDirt(env, spawnPoint, position, OBJECTTYPE_SECRET_PF_PAINTING);
        case OBJECTTYPE_WARP: return new (std::nothrow) Warp(env, spawnPoint, position);
        case OBJECTTYPE_DIRT_BLOCK: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 0, 0, 0);
        case OBJECTTYPE_DIRT_BLOCK_SMALL: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 0, 1, 0);
        case OBJECTTYPE_LAUNCH_ROCK: return new (std::nothrow) LaunchRock(env, spawnPoint, position, scale);
        case OBJECTTYPE_TURTLE_ENEMY: return new (std::nothrow) TurtleEnemy(env, spawnPoint, position);
        case OBJECTTYPE_KNIFE_ZONE:
            return new (std::nothrow) EndlessSpawnZone(env, spawnPoint, position, scale, OBJECTTYPE_SINE_KNIFE, 3.0f);
        case OBJECTTYPE_SINE_KNIFE: return new (std::nothrow) SineKnife(env, spawnPoint, position, scale);
        case OBJECTTYPE_DIAMOND_SMALL: return new (std::nothrow) TreasurePickup(env, 4, spawnPoint, position);
        case OBJECTTYPE_DIAMOND_LARGE: return new (std::nothrow) TreasurePickup(env, 5, spawnPoint, position);
        case OBJECTTYPE_DIG_PILE: return new (std::nothrow) DigPile(env, spawnPoint, position, false);
        case OBJECTTYPE_PLATTER: return new (std::nothrow) Platter(env, spawnPoint, position, Platter::kLoot_Random, false);
        case OBJECTTYPE_WIZARD_ENEMY: return new (std::nothrow) WizardEnemy(env, spawnPoint, position);
        case OBJECTTYPE_OSTREL_ENEMY: return new (std::nothrow) OstrelEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_CHEST: return new (std::nothrow) Chest(env, spawnPoint, position, scale, false);
        case OBJECTTYPE_BUBBLE_ZONE: return new (std::nothrow) BubbleZone(env, spawnPoint, position, scale);
        case OBJECTTYPE_BUBBLE_ENEMY: return new (std::nothrow) BubbleEnemy(env, spawnPoint, position);
        case OBJECTTYPE_CHECKPOINT: return new (std::nothrow) GemCheckpoint(env, spawnPoint, position);
        case OBJECTTYPE_SWITCH: return new (std::nothrow) Switch(env, spawnPoint, LoweredSpawn(position));
        case OBJECTTYPE_DROP_CAULDRON: return new (std::nothrow) DropCauldron(env, spawnPoint, position);
        case OBJECTTYPE_KING_OSTREL_BOSS: return new (std::nothrow) KingOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_MOVING_PLATFORM:
            return new (std::nothrow) MovingPlatform(env, spawnPoint, position, scale.x, scale.y, rotation,
                                                      MovingPlatform::kKind_Moving);
        case OBJECTTYPE_CROWNDALIER: return new (std::nothrow) Crowndalier(env, spawnPoint, position);
        case OBJECTTYPE_MAGIC_SMALL: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 4);
        case OBJECTTYPE_MAGIC_LARGE: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 5);
        case OBJECTTYPE_FLYING_RAT: return new (std::nothrow) FlyingRat(env, spawnPoint, position);
        case OBJECTTYPE_ENDLESS_SPAWNER:
            return new (std::nothrow)
                EndlessSpawner(env, spawnPoint, position, scale, rotation, OBJECTTYPE_FLYING_RAT, 3, 3.0f, 3.0f, 0);
        case OBJECTTYPE_JOUSTER: return new (std::nothrow) Jouster(env, spawnPoint, position, scale);
        case OBJECTTYPE_SWITCH_BLOCK: return new (std::nothrow) SwitchBlock(env, spawnPoint, LoweredSpawn(position));
        case OBJECTTYPE_SCARAB_ENEMY: return new (std::nothrow) ScarabEnemy(env, spawnPoint, position, scale, 0);
        case OBJECTTYPE_GRYPHON_ENEMY: return new (std::nothrow) GryphonEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_JELLYFISH_ENEMY: return new (std::nothrow) JellyfishEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_PROPELLER_BATTERY:
            return new (std::nothrow) PropellerBattery(env, spawnPoint, position, rotation);
        case OBJECTTYPE_CANNONBALL_SPAWNER:
            return new (std::nothrow) EndlessSpawner(env, spawnPoint, position, scale, rotation, OBJECTTYPE_CANNONBALL,
                                                     12, 1.9666667f, 1.9666667f, 0);
        case OBJECTTYPE_CANNONBALL_SMALL_SPAWNER:
            return new (std::nothrow) EndlessSpawner(env, spawnPoint, position, scale, rotation,
                                                     OBJECTTYPE_CANNONBALL_SMALL, 12, 1.9666667f, 1.9666667f, 0);
        case OBJECTTYPE_CANNONBALL: return new (std::nothrow) Cannonball(env, spawnPoint, position, scale, rotation, 0);
        case OBJECTTYPE_CANNONBALL_SMALL:
            return new (std::nothrow) Cannonball(env, spawnPoint, position, scale, rotation, 1);
        case OBJECTTYPE_PROPELLER_MINION: return new (std::nothrow) PropellerMinion(env, spawnPoint, position, scale);
        case OBJECTTYPE_ANIM_TILE: return new (std::nothrow) AnimTile(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_PROXIMITY_ANIM_TILE:
            return new (std::nothrow) ProximityAnimTile(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_HOVER_MEANIE: return new (std::nothrow) HoverMeanie(env, spawnPoint, position, scale);
        case OBJECTTYPE_PROPELLER_OSTREL_BOSS: return new (std::nothrow) PropellerOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_BOMB_BLOCK: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 1, 0, 0);
        case OBJECTTYPE_BOMB_BLOCK_SMALL: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 1, 1, 0);
        case OBJECTTYPE_BOMB: return new (std::nothrow) Bomb(env, spawnPoint, position, 0, -1);
        case OBJECTTYPE_POPOUT: return new (std::nothrow) Popout(env, spawnPoint, position, scale);
        case OBJECTTYPE_FLYING_STOMPER: return new (std::nothrow) FlyingStomper(env, spawnPoint, position, scale);
        case OBJECTTYPE_TROLL_MOLE: return new (std::nothrow) DigPile(env, spawnPoint, position, true);
        case OBJECTTYPE_BLOB_ENEMY: return new (std::nothrow) BlobEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_ANGLE_BOUNCER: return new (std::nothrow) AngleBouncer(env, spawnPoint, position, scale);
        case OBJECTTYPE_LAVA_FISH: return new (std::nothrow) LavaFish(env, spawnPoint, position);
        case OBJECTTYPE_HORSE_HOPPER: return new (std::nothrow) HorseHopper(env, spawnPoint, position, scale);
        case OBJECTTYPE_LAVA_GOO_POOL: return new (std::nothrow) LavaGooPool(env, spawnPoint, position);
        case OBJECTTYPE_DRIP_GOO:
            return new (std::nothrow) EndlessSpawner(env, spawnPoint, position, scale, rotation, OBJECTTYPE_GOO_BALL, 1,
                                                     0.63334f, 0.63334f, 0);
        case OBJECTTYPE_GOO_BALL: return new (std::nothrow) GooBall(env, position);
        case OBJECTTYPE_DRIP_LAVA:
            return new (std::nothrow)
                EndlessSpawner(env, spawnPoint, position, scale, rotation, OBJECTTYPE_LAVA_DROP, 1, 2.0f, 1.0f, 0);
        case OBJECTTYPE_LAVA_DROP: return new (std::nothrow) LavaDrop(env, position, false);
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 3, 0, 0);
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE_SMALL:
            return new (std::nothrow) DirtBlock(env, spawnPoint, position, 3, 1, 0);
        case OBJECTTYPE_OBSIDIAN_BLOCK: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 2, 0, 0);
        case OBJECTTYPE_OBSIDIAN_BLOCK_SMALL: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 2, 1, 0);
        case OBJECTTYPE_PUYO_BLOCK: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 4, 0, 0);
        case OBJECTTYPE_PUYO_BLOCK_SMALL: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 4, 1, 0);
        case OBJECTTYPE_SONG_SCROLL: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 29);
        case OBJECTTYPE_SAND_BLOCK: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 5, 0, 0);
        case OBJECTTYPE_SAND_BLOCK_SMALL: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 5, 1, 0);
        case OBJECTTYPE_MOLE_MINION: return new (std::nothrow) MoleMinion(env, spawnPoint, position, scale);
        case OBJECTTYPE_BIG_BUG: return new (std::nothrow) BigBug(env, spawnPoint, position, scale);
        case OBJECTTYPE_BUBBLE_BLOCK: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 7, 0, 0);
        case OBJECTTYPE_BUBBLE_BLOCK_SMALL: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 7, 1, 0);
        case OBJECTTYPE_MOLE_OSTREL_BOSS: return new (std::nothrow) MoleOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_BURIED_PLATFORM: return new (std::nothrow) BuriedPlatform(env, spawnPoint, position);
        case OBJECTTYPE_WATER_MINE: return new (std::nothrow) WaterMine(env, spawnPoint, position);
        case OBJECTTYPE_ANCHOR_PLATFORM: return new (std::nothrow) AnchorPlatform(env, spawnPoint, position);
        case OBJECTTYPE_CATFISH_ENEMY: return new (std::nothrow) CatfishEnemy(env, spawnPoint, position);
        case OBJECTTYPE_MANTA_ENEMY: return new (std::nothrow) MantaEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_CLAW: return new (std::nothrow) SkillClaw(env, spawnPoint, position, rotation);
        case OBJECTTYPE_BARNACLE_ENEMY: return new (std::nothrow) BarnacleEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_TENTACLE: return new (std::nothrow) Tentacle(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_ROLLING_DEATH: return new (std::nothrow) RollingDeath(env, spawnPoint, position);
        case OBJECTTYPE_MONEY_BAG: return new (std::nothrow) FlyingGem(env, spawnPoint, position, 0, 0, -1, -1);
        case OBJECTTYPE_NPC: return new (std::nothrow) NPC(env, spawnPoint, position, scale, layerIndex, 0);
        case OBJECTTYPE_ARC_TOSSER: return new (std::nothrow) ArcTosser(env, spawnPoint, position, scale);
        case OBJECTTYPE_FLIP_DOOR: return new (std::nothrow) FlipDoor(env, spawnPoint, position);
        case OBJECTTYPE_SPIDER_CAULDRON: return new (std::nothrow) SpiderCauldron(env, spawnPoint, position, scale);
        case OBJECTTYPE_SLIME_CLONE: return new (std::nothrow) SlimeClone(env, spawnPoint, position, scale, 0);
        case OBJECTTYPE_PLAGUE_RAT: return new (std::nothrow) PlagueRat(env, spawnPoint, position, scale);
        case OBJECTTYPE_CROW_BOMBER: return new (std::nothrow) CrowBomber(env, spawnPoint, position, scale);
        case OBJECTTYPE_ENDLESS_SPAWN_ZONE:
            return new (std::nothrow) EndlessSpawnZone(env, spawnPoint, position, scale, OBJECTTYPE_SINE_KNIFE, 1.0f);
        case OBJECTTYPE_CROW_BOMBER_ZONE:
            return new (std::nothrow) EndlessSpawnZone(env, spawnPoint, position, scale, OBJECTTYPE_CROW_BOMBER, 8.0f);
        case OBJECTTYPE_BURNER: return new (std::nothrow) Burner(env, spawnPoint, position, rotation);
        case OBJECTTYPE_VALVE: return new (std::nothrow) Valve(env, spawnPoint, LoweredSpawn(position));
        case OBJECTTYPE_VAT: return new (std::nothrow) Vat(env, spawnPoint, position);
        case OBJECTTYPE_TIME_CLOCK: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 32);
        case OBJECTTYPE_GOAL_MARKER: return new (std::nothrow) GoalMarker(env, spawnPoint, position);
        case OBJECTTYPE_FISHING_POINT: return new (std::nothrow) FishingPoint(env, spawnPoint, position);
        case OBJECTTYPE_CAMAUTOSCROLLER: return new (std::nothrow) CamAutoScroller(env, spawnPoint);
        case OBJECTTYPE_SKELETON_ENEMY: return new (std::nothrow) SkeletonEnemy(env, spawnPoint, position, scale, 0);
        case OBJECTTYPE_ANGLER_FISH: return new (std::nothrow) AnglerFish(env, spawnPoint, position, scale);
        case OBJECTTYPE_HERMITCRAB_ENEMY:
            return new (std::nothrow) HermitcrabEnemy(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_TREASURE_OSTREL_BOSS: return new (std::nothrow) TreasureOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_MISSILE_RIDE: return new (std::nothrow) MissileRide(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_DIG_CLOD: return new (std::nothrow) DigClod(env, spawnPoint, position, scale);
        case OBJECTTYPE_CONVEYOR_BELT:
            if (!ConveyorBelt::AcceptsSize(spawnPoint, scale)) return nullptr;
            return new (std::nothrow) ConveyorBelt(env, spawnPoint, position, scale);
        case OBJECTTYPE_CRUSHINGLAYER: return new (std::nothrow) CrushingLayer(env, spawnPoint);
        case OBJECTTYPE_GULPER_MAGE: return new (std::nothrow) GulperMage(env, spawnPoint, position);
        case OBJECTTYPE_WINDUP_RAT: return new (std::nothrow) WindupRat(env, spawnPoint, position, scale);
        case OBJECTTYPE_MOVING_ROOM: return new (std::nothrow) MovingRoom(env, spawnPoint, position, scale);
        case OBJECTTYPE_DRAW_BRIDGE: return new (std::nothrow) DrawBridge(env, spawnPoint, position, scale);
        case OBJECTTYPE_ENCROACHER: return new (std::nothrow) Encroacher(env, spawnPoint, position);
        case OBJECTTYPE_BOOMER_RANGER: return new (std::nothrow) BoomerRanger(env, spawnPoint, position, scale);
        case OBJECTTYPE_POTION_MASTER: return new (std::nothrow) PotionMaster(env, spawnPoint, position, scale);
        case OBJECTTYPE_TINKER_OSTREL_BOSS: return new (std::nothrow) TinkerOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_PLAGUE_OSTREL_BOSS: return new (std::nothrow) PlagueOstrelBoss(env, spawnPoint, position, 0);
        case OBJECTTYPE_STATUE_IRON_OSTREL:
            return new (std::nothrow) StatueIronOstrel(env, spawnPoint, position, scale);
        case OBJECTTYPE_LIGHTNING_AREA: return new (std::nothrow) LightningArea(env, spawnPoint, position, scale);
        case OBJECTTYPE_WEIGHTED_PLATFORM: return new (std::nothrow) WeightedPlatform(env, spawnPoint, position, scale);
        case OBJECTTYPE_SUPER_SKELETON: return new (std::nothrow) SuperSkeleton(env, spawnPoint, position, scale);
        case OBJECTTYPE_POLAR_OSTREL_BOSS: return new (std::nothrow) PolarOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_BOSS_ROUND_TABLE: return new (std::nothrow) BossRoundTable(env, spawnPoint, position);
        case OBJECTTYPE_AMPHIBIAN_ENEMY: return new (std::nothrow) AmphibianEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_CAMP_FIRE: return new (std::nothrow) CampFire(env, spawnPoint, position, scale);
        case OBJECTTYPE_DIG_GRAVE: return new (std::nothrow) DigGrave(env, spawnPoint, position, scale);
        case OBJECTTYPE_GHOST_ENCROACHER: return new (std::nothrow) GhostEncroacher(env, spawnPoint, position);
        case OBJECTTYPE_TREASURE_PICKUP: return new (std::nothrow) TreasurePickup(env, TreasurePickup::kKindFromLevel, spawnPoint, position);
        case OBJECTTYPE_ROLLER_PLATFORM: return new (std::nothrow) RollerPlatform(env, spawnPoint, position, scale);
        case OBJECTTYPE_ROLLING_DEATH_ENDLESS:
            return new (std::nothrow) EndlessSpawner(env, spawnPoint, position, scale, rotation,
                                                     OBJECTTYPE_ROLLING_DEATH, 2, 1.6666666f, 0.5f, 0);
        case OBJECTTYPE_SNOW_FALL: return new (std::nothrow) SnowFall(env, spawnPoint, position, scale);
        case OBJECTTYPE_RAINBOW_BRIDGE: return new (std::nothrow) RainbowBridge(env, spawnPoint, position);
        case OBJECTTYPE_DIRE_WOLF: return new (std::nothrow) DireWolf(env, spawnPoint, position, scale);
        case OBJECTTYPE_NPC_PASSERBY_RECT: return new (std::nothrow) NPCPasserbyRect(env, spawnPoint, position, scale);
        case OBJECTTYPE_NPC_PASSERBY: return new (std::nothrow) NPCPasserby(env, spawnPoint, position, scale, 0, 0);
        case OBJECTTYPE_SPEAR_VIKING: return new (std::nothrow) SpearViking(env, spawnPoint, position, scale);
        case OBJECTTYPE_DRAGON_WHELP: return new (std::nothrow) DragonWhelp(env, spawnPoint, position, scale);
        case OBJECTTYPE_LADDER_CLIMBER: return new (std::nothrow) LadderClimber(env, spawnPoint, position, scale);
        case OBJECTTYPE_DEATH_COLLISION: return new (std::nothrow) DeathCollision(env, spawnPoint, position, scale);
        case OBJECTTYPE_BLACK_OSTREL_BOSS: return new (std::nothrow) BlackOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_ZUBAZ_BOSS: return new (std::nothrow) ZubazBoss(env, spawnPoint, position);
        case OBJECTTYPE_BUBBLE_RISE:
            return new (std::nothrow)
                EndlessSpawner(env, spawnPoint, position, scale, rotation, OBJECTTYPE_BUBBLE_ENEMY, 1, 1.8f, 0.7f, 0);
        case OBJECTTYPE_LIQUID_SAMURAI: return new (std::nothrow) LiquidSamurai(env, spawnPoint, position, scale);
        case OBJECTTYPE_BOLT_BOSS: return new (std::nothrow) BoltBoss(env, spawnPoint, position);
        case OBJECTTYPE_KESTRIN_BOSS: return new (std::nothrow) KestrinBoss(env, spawnPoint, position);
        case OBJECTTYPE_HAT_BOSS: return new (std::nothrow) HatBoss(env, spawnPoint, position);
        case OBJECTTYPE_BUBBLE_DRAGON: return new (std::nothrow) BubbleDragon(env, spawnPoint, position, scale);
        case OBJECTTYPE_LAYER_LAUNCHER: return new (std::nothrow) LayerLauncher(env, spawnPoint, position);
        case OBJECTTYPE_BASTION_BLOCK: return new (std::nothrow) BastionBlock(env, spawnPoint, position);
        case OBJECTTYPE_BREAK_BLOCK: return new (std::nothrow) BreakBlock(env, spawnPoint, position);
        case OBJECTTYPE_CAMERA_CONTROLLER: return new (std::nothrow) CameraController(env, spawnPoint, position);
        case OBJECTTYPE_ENCHANTRESS_BOSS: return new (std::nothrow) EnchantressBoss(env, spawnPoint, position);
        case OBJECTTYPE_BARD_NPC: return new (std::nothrow) BardNPC(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_HOOPKID_NPC: return new (std::nothrow) HoopKidNPC(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_GHOST_HUNT_ROOM: return new (std::nothrow) GhostHuntRoom(env, spawnPoint, position);
        case OBJECTTYPE_GHOST_ORB: return new (std::nothrow) GhostOrb(env, spawnPoint, position, scale);
        case OBJECTTYPE_BIG_GHOST: return new (std::nothrow) BigGhost(env, spawnPoint, position, 0);
        case OBJECTTYPE_DUMBRIL_KING: return new (std::nothrow) DumbrilKing(env, spawnPoint, position);
        case OBJECTTYPE_CATAPULT_WARP: return new (std::nothrow) CatapultWarp(env, spawnPoint, position, scale);
        case OBJECTTYPE_WIND_ROOM: return new (std::nothrow) WindRoom(env, spawnPoint, position);
        case OBJECTTYPE_FALLING_BLOCK: return new (std::nothrow) FallingBlock(env, spawnPoint, position);
        case OBJECTTYPE_SOUND_PARAM_SET: return new (std::nothrow) SoundParamSet(env, spawnPoint, position);
        case OBJECTTYPE_BALL_BUMPER: return new (std::nothrow) BallBumper(env, spawnPoint, position, scale);
        case OBJECTTYPE_SHOP_SIGN: return new (std::nothrow) ShopSign(env, spawnPoint, position, scale);
        case OBJECTTYPE_SCREEN_SHAKE_BORDER: return new (std::nothrow) ScreenShakeBorder(env, spawnPoint, position);
        case OBJECTTYPE_TOLVIN_OSTREL_BOSS: return new (std::nothrow) TolvinOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_PLAGUE_COIN_PICKUP: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 58);
        case OBJECTTYPE_HAT_SHOP: return new (std::nothrow) HatShop(env, spawnPoint, position);
        case OBJECTTYPE_ARMORY_BATTLE:
            return new (std::nothrow) ArmoryBattle(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_CAMERA_SWITCH: return new (std::nothrow) CameraSwitch(env, spawnPoint, position);
        case OBJECTTYPE_GUARD_ENEMY: return new (std::nothrow) GuardEnemy(env, spawnPoint, position, scale, 0);
        case OBJECTTYPE_GUARD_ENEMY_2: return new (std::nothrow) GuardEnemy(env, spawnPoint, position, scale, 1);
        case OBJECTTYPE_GUARD_ENEMY_3: return new (std::nothrow) GuardEnemy(env, spawnPoint, position, scale, 2);
        case OBJECTTYPE_ARTIFACT_1: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 99);
        case OBJECTTYPE_LAYER_MOTION: return new (std::nothrow) LayerMotionEntity(env, spawnPoint, position);
        case OBJECTTYPE_PLAGUE_INTRO: return new (std::nothrow) PlagueIntroNPC(env, spawnPoint, position);
        case OBJECTTYPE_BG_PALETTE_CYCLE_REACT: return new (std::nothrow) BgPaletteCycleReact(env, spawnPoint);
        case OBJECTTYPE_EXPLODING_BARREL: return new (std::nothrow) ExplodingBarrel(env, spawnPoint, position);
        case OBJECTTYPE_SCIENCE_BARREL: return new (std::nothrow) ScienceBarrel(env, spawnPoint, position);
        case OBJECTTYPE_OOLONG_NPC: return new (std::nothrow) OolongNPC(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_SECRET_ROOM: return new (std::nothrow) SecretRoom(env, spawnPoint, position);
        case OBJECTTYPE_ONEWAY_BLOCK: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 12, 0, 0);
        case OBJECTTYPE_SWITCH_WATERBLOCK:
            return new (std::nothrow) WaterBlock(env, spawnPoint, LoweredSpawn(position));
        case OBJECTTYPE_SWITCH_BUTTON:
            return new (std::nothrow) SwitchButton(env, spawnPoint, LoweredSpawn(position), rotation);
        case OBJECTTYPE_SWITCH_TOGGLE:
            return new (std::nothrow) SwitchToggle(env, spawnPoint, LoweredSpawn(position), scale);
        case OBJECTTYPE_WALL_CRAWLER: return new (std::nothrow) WallCrawler(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_FRY_FALL: return new (std::nothrow) FryFall(env, spawnPoint, position);
        case OBJECTTYPE_FRY_FALL_ENDLESS:
            return new (std::nothrow)
                EndlessSpawner(env, spawnPoint, position, scale, rotation, OBJECTTYPE_FRY_FALL, 1, 4.5f, 0.5f, 0);
        case OBJECTTYPE_FRY_FALL_ZONE:
            return new (std::nothrow) EndlessSpawnZone(env, spawnPoint, position, scale, OBJECTTYPE_FRY_FALL, 8.0f);
        case OBJECTTYPE_SPIKEBEETLE_ENEMY: return new (std::nothrow) ScarabEnemy(env, spawnPoint, position, scale, 1);
        case OBJECTTYPE_BLOB_THWIMP: return new (std::nothrow) BlobThwimp(env, spawnPoint, position, scale, rotation);
        case OBJECTTYPE_OSTREL_MACE_ENEMY: return new (std::nothrow) OstrelMaceEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_VOROZER_SKULL_PICKUP: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 134);
        case OBJECTTYPE_MIRROR_NPC:
            return new (std::nothrow) MirrorAcolyteNPC(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_CARD_PICKUP: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 166);
        case OBJECTTYPE_SHIELD_OSTREL_BOSS: return new (std::nothrow) ShieldOstrelBoss(env, spawnPoint, position);
        case OBJECTTYPE_INFINITE_SLASH:
            return new (std::nothrow) InfiniteSlashLantern(env, spawnPoint, position, scale);
        case OBJECTTYPE_SHADOW_KID: return new (std::nothrow) ShadowKid(env, spawnPoint, position, scale);
        case OBJECTTYPE_CHAINMACE_OBJECT: return new (std::nothrow) ChainMace(env, spawnPoint, position, scale);
        case OBJECTTYPE_CARD_BALLOON: return new (std::nothrow) CardBalloon(env, spawnPoint, position, scale);
        case OBJECTTYPE_CARDPOTION_PICKUP: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 167);
        case OBJECTTYPE_DIRT_BLOCK_DOUBLE_TARGETABLE:
            return new (std::nothrow) DirtBlock(env, spawnPoint, position, 14, 0, 0);
        case OBJECTTYPE_MIMIC_CHEST: return new (std::nothrow) MimicChest(env, spawnPoint, position, scale);
        case OBJECTTYPE_ROOM_LAYER_VISIBILITY:
            return new (std::nothrow) RoomLayerVisibility(env, spawnPoint, position, scale);
        case OBJECTTYPE_BEETLE_HOPPER: return new (std::nothrow) BeetleHopper(env, spawnPoint, position, scale);
        case OBJECTTYPE_BIRDER_HERDER: return new (std::nothrow) OstrelMaceEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_GOO_BLOCK: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 15, 0, 0);
        case OBJECTTYPE_GOO_BLOCK_SMALL: return new (std::nothrow) DirtBlock(env, spawnPoint, position, 15, 1, 0);
        case OBJECTTYPE_LAVAGOO_DROP: return new (std::nothrow) LavaDrop(env, position, true);
        case OBJECTTYPE_FLOATING_PLATFORM: return new (std::nothrow) FloatingPlatform(env, spawnPoint, position);
        case OBJECTTYPE_BIG_FISH: return new (std::nothrow) BigFish(env, spawnPoint, position, scale);
        case OBJECTTYPE_WATERLAYER: return new (std::nothrow) WaterLayer(env, spawnPoint, position);
        case OBJECTTYPE_SPIN_PAD: return new (std::nothrow) SpinPad(env, spawnPoint, position);
        case OBJECTTYPE_CROWN_COIN_PICKUP: return new (std::nothrow) ItemPickup(env, spawnPoint, position, 172);
        case OBJECTTYPE_DARK_KESTRIN_BOSS: return new (std::nothrow) DarkKestrinBoss(env, spawnPoint, position, 0);
        case OBJECTTYPE_GRIND_RAIL: return new (std::nothrow) GrindRail(env, spawnPoint, position, scale, 0, -1);
        case OBJECTTYPE_SEPIA_SCENE: return new (std::nothrow) SepiaScene(env, spawnPoint);
        case OBJECTTYPE_TOWER_HUB_SCENE: return new (std::nothrow) TowerHubScene(env, spawnPoint);
        case OBJECTTYPE_TOWER_WINDOW: return new (std::nothrow) TowerWindow(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_FLYING_SKIFF: return new (std::nothrow) FlyingSkiff(env, spawnPoint, position, scale);
        case OBJECTTYPE_FLYING_SKIFF_ENDLESS:
            return new (std::nothrow)
                EndlessSpawner(env, spawnPoint, position, scale, rotation, OBJECTTYPE_FLYING_SKIFF, 20, 3.0f, 3.0f, 0);
        case OBJECTTYPE_TORQUE_LIFT: return new (std::nothrow) TorqueLift(env, spawnPoint, position, rotation);
        case OBJECTTYPE_BG_PROPELLER_SHIP: return new (std::nothrow) PropellerOstrelBoat(env, spawnPoint, position, 0);
        case OBJECTTYPE_RAIL_RIDER_ENEMY: return new (std::nothrow) RailRiderEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_RAINBOW_BIRD: return new (std::nothrow) RainbowBird(env, spawnPoint, position, scale);
        case OBJECTTYPE_KING_ZAVODUDOV_BOSS: return new (std::nothrow) KingZavodudovBoss(env, spawnPoint, position);
        case OBJECTTYPE_LUAN_NPC: return new (std::nothrow) LuanNPC(env, spawnPoint, position);
        case OBJECTTYPE_CROW_BOMBER_POTION:
            return new (std::nothrow) CrowBomberPotion(env, spawnPoint, position, scale);
        case OBJECTTYPE_POTION_HOLE:
            return new (std::nothrow) EndlessSpawner(env, spawnPoint, position, scale, rotation,
                                                     OBJECTTYPE_CROW_BOMBER_POTION, 1, 5.0f, 2.5f, 0);
        case OBJECTTYPE_CLIMB_GAME_NPC:
            return new (std::nothrow) ClimbGameNPC(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_TOWER_HOLE: return new (std::nothrow) TowerHole(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_ZOMBIE_ENEMY: return new (std::nothrow) ZombieEnemy(env, spawnPoint, position, scale);
        case OBJECTTYPE_GHOST_PLATFORM:
            return new (std::nothrow) MovingPlatform(env, spawnPoint, position, scale.x, scale.y, rotation,
                                                      MovingPlatform::kKind_Ghost);
        case OBJECTTYPE_SCREEN_WRAP_AREA: return new (std::nothrow) ScreenWrapArea(env, spawnPoint, position, scale);
        case OBJECTTYPE_ENDLESS_SPAWNER_MANAGER: return new (std::nothrow) EndlessSpawnerManager(env, spawnPoint);
        case OBJECTTYPE_FLOATING_GEM_PICKUP: return new (std::nothrow) FloatingGemPickup(env, spawnPoint, position);
        case OBJECTTYPE_TOWER_HUB_BG_MAP:
            return new (std::nothrow) TowerHubBGMap(env, spawnPoint, position, layerIndex);
        case OBJECTTYPE_TOWER_HUB_MISSY_UPGRADES:
            return new (std::nothrow) TowerHubMissyUpgrades(env, spawnPoint, position);
        case OBJECTTYPE_GHOSTLY_GAS: return new (std::nothrow) GhostlyGas(env, spawnPoint, position, scale);
        case OBJECTTYPE_TOWER_HUB_CURIO:
            return new (std::nothrow) CurioNPC(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_DARKNESS_WELL: return new (std::nothrow) DarknessWell(env, spawnPoint, position, scale);
        case OBJECTTYPE_BOLT_INTRO_LIGHTNING: return new (std::nothrow) BoltIntroLightning(env, spawnPoint, position);
        case OBJECTTYPE_TILE_BLOCK:
            if (!TileBlock::AcceptsSize(spawnPoint, scale)) return nullptr;
            return new (std::nothrow) TileBlock(env, spawnPoint, position, scale);
        case OBJECTTYPE_SCRIPT_LAYERS: return new (std::nothrow) ScriptLayers(env, spawnPoint, position);
        case OBJECTTYPE_NO_RESPAWN_ZONE: return new (std::nothrow) NoRespawnZone(env, spawnPoint, position, scale);
        case OBJECTTYPE_MIMIC_NPC: return new (std::nothrow) MimicPetNPC(env, spawnPoint, position, scale, layerIndex);
        case OBJECTTYPE_MIMIC_BALL: return new (std::nothrow) MimicBall(env, spawnPoint, position, scale);
        default: return nullptr;
    }
}
