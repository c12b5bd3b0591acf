/*
 * Defines a flying scrap of scenery, the table of its looks and a set of one-call effects. A
 * caller constructs a piece, changes public fields such as m_lifetime, m_gravity or m_holdTime,
 * and attaches it; from then on Update drives it from those fields. The table row is read once, in
 * the constructor. Several timers double as switches, with zero meaning off, so there are no
 * separate flags for blinking, spinning or shaking. A type number is a row's position in the
 * table, and a few numbers carry behaviour of their own, so the row order is part of the
 * interface.
 */
#pragma once
// A short-lived, non-colliding sprite that flies away from something that broke, burst or sparkled. It
// moves by its own velocity and a per-frame gravity, never touches physics or combat, and removes itself
// when its lifetime runs out. Its look is one row of the debris type table. The static Spawn functions are
// the one-call effects built from pieces; each attaches its pieces to the environment's root entity.
#include <cstdint>

#include "qzEntity.h"
#include "qzTween.h"
#include "qzVec3.h"

// Declarations are enough for these, as they appear here only behind pointers; the base class, the
// tween and the vectors need their full headers.
class qzAnimComponent;
class qzEnv;
class qzTexture;

// One row describes a look, not a motion: speed, gravity and lifetime are fields of the piece. The
// exceptions are the spin and deep flags, which also set the spin timer and the fall limit.
struct DebrisType {
    const char* bank;
    const char* sequence;
    // A row with 117 binds palette 117 whatever the caller passes; a row with -1 binds the
    // caller's pointer as it is.
    int16_t palette;      // palette row the bank is bound with; -1: the caller's palette
    // Takes precedence over the fixed frame. With 3, the piece starts on frame 0, 1 or 2; with 0,
    // the fixed frame is looked at next.
    int8_t frames;        // > 0: start frame drawn from 0 .. frames - 1
    // Frame 0 is a real choice here, so -1 stands for none and leaves the animation where Play put
    // it.
    int8_t frame;         // >= 0: fixed start frame
    // TypeFlags bits. With no playback flag the sequence is started with one loop and speed 0.
    uint8_t flags;
};

// The animation exists as soon as the constructor returns, so its sprite can be adjusted before
// the piece is attached. Nothing in the class attaches a piece by itself.
class Debris : public qzEntity {
public:
    // Also the upper limit for the clamp: type -1 becomes 0 and type 200 becomes 88. It must equal
    // the number of rows, because missing rows would be filled with null bank and sequence
    // pointers.
    static constexpr int32_t kDebrisTypeCount = 89;

    // The bits combine, as in row 2, which both spins and mirrors (0x18). The three playback bits
    // are tested in the order forever, speed 1, random speed, and the first one set decides.
    enum TypeFlags : uint8_t {
        kType_Forever = 0x1,      // loops at speed 1
        kType_Speed1 = 0x2,       // one play at speed 1
        kType_SpeedRandom = 0x4,  // one play at a speed drawn from [1, 2]
        kType_Mirror = 0x8,       // faces left on a random bit
        // The start angle is 0, 90, 180 or 270 degrees, drawn once per piece, so neighbours thrown
        // together do not turn in step.
        kType_Spin = 0x10,        // a random quarter turn, then a quarter turn clockwise every 0.1 s
        kType_Deep = 0x20,        // drawn behind (depth 4) and falls slowly
    };

    // Append new rows at the end and raise the count: a row put in the middle shifts the numbers
    // after it, and with them the type constants below. Rows that look the same are not
    // interchangeable. Rows 5 and 6, 7 and 8, and 42 and 43 have equal columns, yet 6 and 8 turn
    // gold and 43 homes, because the code compares the type number.
    static constexpr DebrisType kTypes[kDebrisTypeCount] = {
        {"objects/dirtPile.anb", "particles", -1, 2, -1, kType_Mirror},
        {"effects/graveEffects.anb", "particles", -1, 2, -1, 0},
        {"effects/graveEffects.anb", "particlesBone", -1, 2, -1, kType_Spin | kType_Mirror},
        {"objects/digClod.anb", "debris_top", -1, 0, -1, 0},
        {"objects/digClod.anb", "debris_bottom", -1, 0, -1, 0},
        {"objects/platter.anb", "Lid", 117, 0, -1, 0},
        {"objects/platter.anb", "Lid", 117, 0, -1, 0},
        {"objects/platter.anb", "Plate", 117, 0, -1, 0},
        {"objects/platter.anb", "Plate", 117, 0, -1, 0},
        {"objects/chest.anb", "lock", -1, 0, -1, 0},
        {"objects/chest_money.anb", "lock", -1, 0, -1, 0},
        {"objects/chestWoodenFancy.anb", "lock", -1, 0, -1, 0},
        {"objects/willBoost.anb", "chestLock", -1, 0, -1, 0},
        {"objects/willBoost.anb", "chestLock", 480, 0, -1, 0},
        {"effects/magmaParticles.anb", "small", -1, 2, -1, 0},
        {"effects/magmaParticles.anb", "big", -1, 0, -1, 0},
        {"enemies/jouster.anb", "piecesLance", -1, 0, -1, 0},
        {"objects/waterMine.anb", "piece", -1, 0, -1, kType_Deep},
        {"enemies/treasureOstrel.anb", "chainLink", 52, 0, -1, kType_Deep},
        {"battle/btTreasureOstrel.anb", "chainLink", 52, 0, -1, kType_Deep},
        {"effects/sweat.anb", "sweat", -1, 0, -1, 0},
        {"objects/checkpoint.anb", "particles", -1, 0, 0, kType_Mirror},
        {"objects/checkpoint.anb", "particles", -1, 0, 1, kType_Mirror},
        {"objects/snowFalls.anb", "particles", -1, 0, 0, kType_Mirror},
        {"objects/snowFalls.anb", "particles", -1, 0, 1, kType_Mirror},
        {"enemies/bolt.anb", "robeIdle", -1, 0, -1, 0},
        {"enemies/boltEnding.anb", "robeIdle", -1, 0, -1, 0},
        {"enemies/torvash.anb", "cloak", -1, 0, -1, 0},
        {"effects/pickupSparkle.anb", "sparkle", -1, 0, -1, 0},
        {"effects/pickupSparklePal.anb", "sparkle", 145, 0, -1, kType_Speed1},
        {"enemies/skeletonHeadPieces.anb", "Default", -1, 3, -1, kType_Mirror},
        {"effects/coinFlip.anb", "coinFlip", -1, 0, -1, kType_Forever},
        {"objects/scienceHole.anb", "debris", -1, 2, -1, 0},
        {"enemies/guardEnemy.anb", "swordSpin", 204, 0, -1, kType_Forever},
        {"objects/columnChunk.anb", "shard", -1, 0, -1, 0},
        {"objects/flyingSkiff.anb", "parts", -1, 0, -1, 0},
        {"objects/lightningPots.anb", "shards", -1, 2, -1, kType_Mirror},
        {"effects/toadFX.anb", "dot", -1, 0, -1, 0},
        {"player/SpeederBike.anb", "bikeDead", -1, 0, -1, 0},
        {"enemies/toadSpeederBike.anb", "bikeDead", -1, 0, -1, 0},
        {"objects/speederBikeObjects.anb", "post", -1, 0, -1, 0},
        {"effects/smokePoof.anb", "idle", -1, 0, -1, 0},
        {"effects/orbSparkle.anb", "orbSparkle", -1, 0, -1, 0},
        {"effects/orbSparkle.anb", "orbSparkle", -1, 0, -1, 0},
        {"objects/scienceBarrel.anb", "coverDebris", -1, 0, 0, kType_Mirror},
        {"objects/scienceBarrel.anb", "coverDebris", -1, 0, 1, kType_Mirror},
        {"objects/scienceBarrel.anb", "coverDebris", -1, 0, 2, kType_Mirror},
        {"objects/pictureFramePieces.anb", "smallPiece", -1, 2, -1, 0},
        {"objects/pictureFramePieces.anb", "bigPiece", -1, 2, -1, 0},
        {"objects/pictureFramePieces.anb", "smallPieceDark", -1, 0, -1, 0},
        {"objects/pictureFramePieces.anb", "bigPieceDark", -1, 0, -1, 0},
        {"effects/researchEffectParticles.anb", "Default", -1, 0, -1, kType_Speed1},
        {"enemies/propellerOstrelHearts.anb", "mediumLong", -1, 0, -1, 0},
        {"effects/plagueExplosion.anb", "bombExplosion", -1, 0, -1, 0},
        {"playerPlague/component.anb", "projectile", -1, 0, -1, 0},
        {"playerPlague/clusterExplosion.anb", "Default", -1, 0, -1, 0},
        {"effects/slimeParticle.anb", "slimeParticle", 346, 4, -1, kType_Forever},
        {"objects/gooDrip.anb", "dissipate", -1, 0, -1, kType_Forever},
        {"objects/gooDrip.anb", "dissipate", -1, 0, -1, 0},
        {"enemies/flyingRat.anb", "deathRat", -1, 0, -1, 0},
        {"playerVorozer/healingSkull.anb", "husk", -1, 0, -1, 0},
        {"playerVorozer/healingSkull.anb", "held", -1, 0, -1, kType_Speed1},
        {"effects/cardPoofParticle.anb", "Default", -1, 0, -1, kType_Forever},
        {"objects/infiniteSlashLanternGoo.anb", "drip", -1, 0, -1, 0},
        {"enemies/tinkerOstrelMobileGear.anb", "bottom", -1, 0, -1, 0},
        {"battle/btTinkerOstrelMobileGear.anb", "bottom", -1, 0, -1, 0},
        {"levels/tilesets_v2/tower_of_end/animatedTiles/glassParticles.anb", "small", -1, 0, -1, kType_SpeedRandom},
        {"levels/tilesets_v2/tower_of_end/animatedTiles/glassParticles.anb", "medium", -1, 0, -1, kType_SpeedRandom},
        {"levels/tilesets_v2/tower_of_end/animatedTiles/glassParticles.anb", "big", -1, 0, -1, kType_SpeedRandom},
        {"enemies/armorPieces.anb", "pieces", -1, 0, -1, 0},
        {"levels/tilesets_v2/tower_of_end/animatedTiles/turtleHoleDebris.anb", "Default", -1, 3, -1, kType_Mirror},
        {"levels/tilesets_v2/sepia/animatedTiles/pillarBrokenPieces.anb", "top", -1, 0, -1, 0},
        {"levels/tilesets_v2/sepia/animatedTiles/pillarBrokenPieces.anb", "mid", -1, 0, -1, 0},
        {"levels/tilesets_v2/sepia/animatedTiles/pillarBrokenPieces.anb", "ceiling", -1, 0, -1, 0},
        {"levels/tilesets_v2/sepia/animatedTiles/pillarBrokenPieces.anb", "Bottom", -1, 0, -1, 0},
        {"levels/tilesets_v2/sepia/animatedTiles/ceilingDebris.anb", "ceilingDebris", -1, 5, -1, kType_Mirror},
        {"effects/willChestParticles.anb", "Default", -1, 3, -1, kType_Mirror},
        {"effects/largeSparkle.anb", "idle", -1, 0, -1, kType_Forever},
        {"effects/floatyFlame.anb", "Default", 581, 0, -1, kType_Forever},
        {"effects/bloodSkullParticles.anb", "Default", -1, 3, -1, kType_Mirror},
        {"NPCs/skullGroom.anb", "skullSpin", -1, 0, -1, kType_Forever},
        {"effects/tipJarParticles.anb", "Default", -1, 3, -1, 0},
        {"NPCs/towerSalesman.anb", "tipJarCap", -1, 0, -1, 0},
        {"levels/tilesets_v2/tower_of_end/animatedTiles/glassParticles.anb", "smallP", -1, 0, -1, 0},
        {"levels/tilesets_v2/tower_of_end/animatedTiles/glassParticles.anb", "mediumP", -1, 0, -1, 0},
        {"effects/goopPoof.anb", "burst", -1, 0, -1, 0},
        {"effects/windowParticles.anb", "Default", -1, 0, -1, 0},
        {"enemies/sineKnifeEndingVorozer.anb", "bottomFall", -1, 0, -1, kType_Forever},
        {"objects/lightningBall.anb", "lightningWarn", -1, 0, -1, kType_Forever},
    };

    // Types with extras beyond the table's columns.
    static constexpr int32_t kTypeGoldLid = 6;
    // The gold lid and plate are bound with palette 117 like their plain twins, then get the gold
    // row on the sprite.
    static constexpr int32_t kTypeGoldPlate = 8;
    // The one type whose bank path passes through BodySwap before loading. The versus chain in row
    // 19 uses its path unchanged.
    static constexpr int32_t kTypeBossChain = 18;
    // The one type whose fixed palette row can still be overridden by the caller, since the
    // constructor puts the caller's palette on the sprite afterwards.
    static constexpr int32_t kTypeGuardSword = 33;
    // Moves between two points instead of by speed: the tween's value is the fraction of the way
    // from the start point to the target. At 0.25 the piece has covered a quarter of the distance.
    static constexpr int32_t kTypeHoming = 43;
    // Its animation is drawn lower than the piece's position by the drop below; the position
    // itself is unchanged.
    static constexpr int32_t kTypeHeldSkull = 61;
    static constexpr int32_t kGoldPaletteRow = 118;

    static constexpr float kDepth = -1.0f;      // draw depth: the animation's z offset from the piece
    // Positive where the normal depth is negative, which puts the piece behind.
    static constexpr float kDeepDepth = 4.0f;
    // From rest, with the default gravity at 60 frames per second, the cap is reached after 16
    // frames.
    static constexpr float kMaxFallSpeed = -32.0f;
    // Works out at -1.6, less than one frame of default gravity, so a deep piece dropped from rest
    // sinks at a steady speed almost at once.
    static constexpr float kDeepMaxFallSpeed = -32.0f / 20.0f;
    static constexpr float kLifetime = 3.0f;
    // Scaled by 60 and the step in Update, so it amounts to -120 units per second squared. A piece
    // thrown up at 20 peaks after ten frames of 1/60 s, about 1.67 units higher.
    static constexpr float kGravity = -2.0f;    // per 1/60 s
    // Time between two toggles, so one full cycle of shown and hidden takes 0.1 s.
    static constexpr float kBlinkPeriod = 0.05f;
    // Four quarter turns make a full turn in 0.4 s.
    static constexpr float kSpinPeriod = 0.1f;
    static constexpr float kHeldSkullDrop = -3.2f;

    // The type is clamped into the table. The caller sets fields, then attaches the piece with AddChild.
    Debris(qzEnv* env, const qzVec3& velocity, const qzVec3& position, int32_t type, qzTexture* palette);

    // Hiding is handled before holding, and both before anything else. A shake then replaces the
    // flight for its duration, while blinking, spinning and the lifetime go on.
    void Update(float dt) override;

    float GetDepth() const;
    // Replaces the depth the constructor chose from the row. It changes the animation's offset,
    // not the z of the piece's own position.
    void SetDepth(float depth);

    // Spawners: each creates its pieces under the environment's root entity.
    static void SpawnDirtClump(qzEnv* env, const qzVec3& position, float direction, float minVy, float maxVy);
    static void SpawnFan(qzEnv* env, const qzVec3& position, uint8_t count, float direction, float minVy,
                         float maxVy);
    static void SpawnRandomPieces(qzEnv* env, const qzVec3& position, float direction);
    static void SpawnClodHalves(qzEnv* env, const qzVec3& position, float direction);
    static void SpawnPlatterPieces(qzEnv* env, const qzVec3& position, bool gold, bool far);
    static void SpawnChestLock(qzEnv* env, const qzVec3& position, float direction, int32_t type);
    static void SpawnCauldronSplash(qzEnv* env, const qzVec3& position);
    static void SpawnCauldronPour(qzEnv* env, const qzVec3& position);
    static void SpawnMagmaRing(qzEnv* env, const qzVec3& position);
    static void SpawnMagmaSplash(qzEnv* env, const qzVec3& position);
    static void SpawnMagmaDrips(qzEnv* env, const qzVec3& position);
    static void SpawnMineChain(qzEnv* env, const qzVec3& position, const qzVec3& end);
    // env must be the gameplay environment: its mode picks the versus link.
    static void SpawnBossChain(qzEnv* env, const qzVec3& position, const qzVec3& otherEnd);
    static void SpawnSweat(qzEnv* env, float x, float y, float z, float direction);
    static void SpawnShardCross(qzEnv* env, float x, float y, float z);
    static void SpawnShardBurst(qzEnv* env, float x, float y, float z);
    static void SpawnBarrelCovers(qzEnv* env, float x, float y, float z);
    static void SpawnBarrelCover(qzEnv* env, const qzVec3& position);
    static void SpawnSnowPuff(qzEnv* env, const qzVec3& position);
    static void SpawnSnowClump(qzEnv* env, const qzVec3& position);
    // A snow fall landing: a wider, higher spray of the snow puff's pieces, mirrored piece by piece.
    static void SpawnSnowBurst(qzEnv* env, const qzVec3& position);
    // One ember (a small magma piece) spat upward from a damaged barrel.
    static void SpawnBarrelEmber(qzEnv* env, const qzVec3& position);
    // Row 14 has two start frames, one of which is drawn at random, and no palette of its own.
    static constexpr int32_t kEmberType = 14;
    static void SpawnSweatBurst(qzEnv* env, const qzVec3& position, float direction);
    static void SpawnSweatPair(qzEnv* env, const qzVec3& position, float zOffset, float spare);
    static void SpawnPalettedPiece(qzEnv* env, const qzVec3& position, int32_t type, float direction);
    static void SpawnSparkleCross(qzEnv* env, const qzVec3& position, float zOffset, float spare, qzTexture* palette,
                                  bool fast);
    static void SpawnSparkleColumn(qzEnv* env, const qzVec3& position, float direction, float zOffset, float spare,
                                   qzTexture* palette);
    static void SpawnPaletteSparkleStill(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset,
                                         float spare);
    static void SpawnPaletteSparkle(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset,
                                    float spare);
    static void SpawnPaletteSparkleAt(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset,
                                      float spare);
    static void SpawnSparkleRing(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset, float spare,
                                 bool blink);
    static void SpawnPaletteSparklePair(qzEnv* env, const qzVec3& position, qzTexture* palette, float radius,
                                        float angularSpeed, float lifetime);
    // The constructor clamps a type outside the table, and a palette matters for rows that have
    // none of their own: type 28 takes the one it is given, while type 29 keeps palette 145.
    static void SpawnTypeBurst(qzEnv* env, const qzVec3& position, int32_t type, qzTexture* palette, float radius,
                               float angularSpeed, float lifetime);
    static void SpawnGatherSparkles(qzEnv* env, const qzVec3& position, int32_t paletteIndex, float radius);
    static void SpawnSparkles(qzEnv* env, const qzVec3& position, float direction, float zOffset, float spare);
    static void SpawnTrailSparkle(qzEnv* env, const qzVec3& position, float r, float angle, int32_t paletteIndex,
                                  float zOffset, float spare);
    static void SpawnSkullPieces(qzEnv* env, const qzVec3& position, int32_t paletteIndex, bool blood);
    static void SpawnSkiffWreck(qzEnv* env, const qzVec3& position);
    static void SpawnDefeatDots(qzEnv* env, const qzVec3& position);
    static void SpawnSmokePuff(qzEnv* env, const qzVec3& position);
    static void SpawnEssenceSpark(qzEnv* env, const qzVec3& position, qzTexture* palette);
    static void SpawnEssenceHoming(qzEnv* env, const qzVec3& position, const qzVec3& scatter, qzEntity* target);
    static void SpawnPaintingPieces(qzEnv* env, const qzVec3& position, bool light);
    static void SpawnSparkleTrail(qzEnv* env, const qzVec3& position);
    static void SpawnCardSparkles(qzEnv* env, const qzVec3& position);
    static void SpawnInterfaceSparkles(qzEnv* env, const qzVec3& position);
    static void SpawnResearchParticles(qzEnv* env, const qzVec3& position);
    static void SpawnPaletteSparkleBurst(qzEnv* env, const qzVec3& position);
    static void SpawnCollectBurst(qzEnv* env, const qzVec3& position);
    static void SpawnHeart(qzEnv* env, const qzVec3& position, float spare);
    static void SpawnGivenPiece(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t type);
    static void SpawnSlimeSplash(qzEnv* env, const qzVec3& position, bool left);
    static void SpawnSlimeSpray(qzEnv* env, const qzVec3& position, const qzVec3& direction);
    static void SpawnSlimePair(qzEnv* env, const qzVec3& position);
    static void SpawnDeadRat(qzEnv* env, const qzVec3& position);
    static void SpawnHealingSkull(qzEnv* env, const qzVec3& position, float direction, float facing, bool held,
                                  qzTexture* palette);
    static void SpawnThrownSkull(qzEnv* env, const qzVec3& position, float vx, float vy, float facing, float depth,
                                 float thresholdX);
    static void SpawnFloatingSkull(qzEnv* env, const qzVec3& position);
    static void SpawnDefeatPoof(qzEnv* env, const qzVec3& position);
    static void SpawnLanternGoo(qzEnv* env, const qzVec3& position);
    // A second name for the same effect: a change to the lantern goo shows here and in the goo
    // drips as well.
    static void SpawnLanternGooAlt(qzEnv* env, const qzVec3& position) { SpawnLanternGoo(env, position); }
    // Four drips at random speeds shaken off a struck goo-coated lantern: the lantern goo itself.
    static void SpawnGooDrips(qzEnv* env, const qzVec3& position) { SpawnLanternGoo(env, position); }
    // The same four drips off a wet lantern, as water drops (the sweat drop's sprite).
    static void SpawnWaterDrips(qzEnv* env, const qzVec3& position);
    // Row 20 has no flags and no palette of its own, so a drop is neither mirrored nor spun by the
    // constructor.
    static constexpr int32_t kWaterDripType = 20;
    static void SpawnWindowGlass(qzEnv* env, const qzVec3& position, float direction);
    // Four small and four medium glass pieces thrown toward the direction; the window glass adds big ones.
    static void SpawnWindowShards(qzEnv* env, const qzVec3& position, float direction);
    // A ring of sparkles flying out from the point.
    static void SpawnRadialBurst(qzEnv* env, const qzVec3& position);
    static constexpr int32_t kRadialBurstCount = 8;
    // A row without flags: the sequence is started with one loop and speed 0.
    static constexpr int32_t kRadialBurstType = 28;
    // Over the burst's lifetime of 0.3 s this carries a piece 1.8 units, gravity aside.
    static constexpr float kRadialBurstSpeed = 6.0f;
    // A tenth of the default lifetime, which keeps the ring small.
    static constexpr float kRadialBurstLifetime = 0.3f;
    static void SpawnGlassShower(qzEnv* env, const qzVec3& position);
    static void SpawnGlassShowerLarge(qzEnv* env, const qzVec3& position);
    // The ending's magic mirror: each crack bursts into the glass shower, the shattering into the large one.
    static void SpawnMirrorShards(qzEnv* env, const qzVec3& position) { SpawnGlassShower(env, position); }
    // Pure forwarding, so the mirror follows any change to the large glass shower.
    static void SpawnMirrorShatter(qzEnv* env, const qzVec3& position) { SpawnGlassShowerLarge(env, position); }
    static void SpawnArmourPieces(qzEnv* env, const qzVec3& position, float direction);
    static void SpawnHoleDebris(qzEnv* env, const qzVec3& position);
    static void SpawnPillarPieces(qzEnv* env, const qzVec3& position, const qzVec3& scale);
    static void SpawnCeilingDebris(qzEnv* env, const qzVec3& position);
    static void SpawnChestSparks(qzEnv* env, const qzVec3& position, float direction);
    // Thirty dark motes around the point rising without gravity, shown 0.1 s apart, each dissipating at its end.
    static void SpawnDarkBurst(qzEnv* env, const qzVec3& position);
    static void SpawnTipJarCoins(qzEnv* env, float x, float y, float z);
    static void SpawnTipJarCap(qzEnv* env, const qzVec3& position);
    static void SpawnGoopPoofs(qzEnv* env, float x, float y, float z);
    static void SpawnGoopBurst(qzEnv* env, float x, float y, float z);
    static void SpawnBlobSplatter(qzEnv* env, const qzVec3& position, const qzVec3& extent, float direction);
    static void SpawnVignetteDirt(qzEnv* env, const qzVec3& position, float speedX);
    static void SpawnFallingKnife(qzEnv* env, const qzVec3& position);
    static void SpawnLightningSpark(qzEnv* env, const qzVec3& position);

    // Stored after clamping, so it is always a valid table index. Update still reads it to pick
    // the homing motion; changing it later does not change the look.
    int32_t m_type;
    // Created by the constructor and used without a null test by Update and the depth accessors.
    qzAnimComponent* m_pAnim;
    qzVec3 m_velocity;            // units per second; a homing piece keeps its start point here
    // Counts in live frames alone: a piece held for 0.5 s with the default 3 s is due to end about
    // 3.5 s after it was attached.
    float m_lifetime = kLifetime;
    // A negative number, compared with the vertical speed after the move. It limits falling, not
    // rising, and has no effect while gravity is zero.
    float m_maxFallSpeed = kMaxFallSpeed;
    // Any positive value switches blinking on and is the wait before the first toggle; later
    // toggles follow m_blinkPeriod.
    float m_blinkTimer = 0.0f;    // 0: no blinking
    // Copied into the timer after each toggle. Zero would stop the blinking there, leaving the
    // piece in whichever state it had just reached.
    float m_blinkPeriod = kBlinkPeriod;
    // Started by the constructor for rows with the spin flag; setting it on another piece makes
    // that one spin too.
    float m_spinTimer = 0.0f;     // 0: no spinning
    // Added to m_velocity.y in each flying frame, whatever the type. A homing piece therefore
    // needs zero here, or its start point would sink by 2 units per 1/60 s. A positive value makes
    // a piece rise faster and faster.
    float m_gravity = kGravity;
    // Delays the flight while the piece stays in view; different values on pieces spawned together
    // stagger their start.
    float m_holdTime = 0.0f;
    // A height in world units. Because zero is the off value, a floor at exactly 0 has to be given
    // as a tiny non-zero number.
    float m_floorY = 0.0f;        // 0: no floor
    // Read again in each flying frame, so the piece follows a moving target. The pointer is not
    // owned: the target must outlive the piece, or this must be set to null first.
    qzEntity* m_pHomingTarget = nullptr;
    // The constructor sets its change to one, so that its value can serve as a fraction of the
    // way.
    qzTween m_homingTween;
    // While it runs, the piece jitters by up to a sixth of a unit per axis in a 1/60 s frame. The
    // offsets add up, so it may wander. Its velocity is kept for the flight afterwards.
    float m_shakeTime = 0.0f;
    // A piece with both delays first hides, then holds, then flies.
    float m_hideTime = 0.0f;
    // The pointer is kept, not the text, so it must stay valid as long as the piece; a string
    // literal does. The sequence is played when the lifetime ends, provided the animation still
    // has loops left at that moment, which suits types that loop forever.
    const char* m_pEndSequence = nullptr;  // null: removed as soon as the lifetime ends
};
