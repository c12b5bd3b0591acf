#pragma once
// A town character (NPC, 90): drawn from its node's bank, wandering about its spawn point, talking through its
// talk component and running the behaviour its node names ("behavior"). Whether it shows at all is decided once,
// at construction, from "appearOn" and the save; a hidden one is marked dead. The scenes find a character by its
// spawn name, signal it and send it walking off.
#include <cstdint>

#include "stage/LevelObject.h"
#include "towns/NPCBehaviorBuilder.h"
#include "towns/NPCTalkComponent.h"

class qzAnimComponent;
class qzPhysicsComponent;

class NPC : public LevelObject, public NPCTalkListener {
public:
    static constexpr const char* kNameProperty = "npcName";
    static constexpr int32_t kSignal_Celebrate = 2;
    static constexpr float kWalkOffFactor = 3.75f;
    static constexpr float kTileWidth = 1.6f;
    static constexpr float kSpriteDepth = 1.8f;
    static constexpr float kBackDepth = 2.1f;
    // The wander body hits what the other town bodies hit; nothing hits it (category 0).
    static constexpr uint32_t kWanderFilterMask = 0x82C7;

    static constexpr const char* kAnimProperty = "animResource";
    static constexpr const char* kSequenceProperty = "animSequence";

    // What a "behavior" row builds; the rows whose component comes later build nothing yet.
    enum BehaviorKind : uint8_t {
        kBehavior_Later,
        kBehavior_Inert,      // a marker component with an empty update
        kBehavior_Remove,     // the NPC is marked dead and built no further
        kBehavior_WalkLeftAnim,
        kBehavior_WalkLeft,
        kBehavior_WalkLeftPlague,
        kBehavior_WalkRight,
        kBehavior_LightOnFire,
        kBehavior_KissOfDeath,
        kBehavior_GrandmaMirror,
        kBehavior_MagicShop,
        kBehavior_RelicShop,
        kBehavior_DarkBarkeep,
        kBehavior_ShopMealTicket,
        kBehavior_WeaponSmith,
        kBehavior_ArcanistShop,
        kBehavior_ShopCook,
        kBehavior_MissyShop,
        kBehavior_FishBombShop,
        kBehavior_MobileGearEnthusiast,
        kBehavior_KillDigPile,
        kBehavior_FancyPayOff,
        kBehavior_BallGame,
        kBehavior_MuseumGuard,
        kBehavior_HallOfChampions,
        kBehavior_VersusGuard,
        kBehavior_RelicUpgrade,  // the row's flag: 1 the curio upgrader, 0 the armourer
        kBehavior_Croaker,       // the row's flag is the variant
        kBehavior_Toader,        // the row's flag is the variant
        kBehavior_HearAll,
        kBehavior_RecruitReward,
        kBehavior_TowerMinion,
        kBehavior_Patron,
        kBehavior_TowerBoss,
        kBehavior_EdgeFarmer,
        kBehavior_BarBirder,  // with a minion's reward
        kBehavior_Dancer,     // the flag is the ending's form
        kBehavior_DancerPartner,  // with a minion's reward
        kBehavior_Pimple,
        kBehavior_LeerWhistle,
        kBehavior_PlayInstrument,
        kBehavior_Hover,
        kBehavior_FishJump,
        kBehavior_CreditsActor,  // the flag is the actor's role
        kBehavior_PercyScroll,
        kBehavior_PiggyBack,
        kBehavior_KestrinCarry,
        kBehavior_LabHub,
        kBehavior_DumbrilExplorer,
        kBehavior_PlainsHelper,
        kBehavior_ArmorerMinion,
        kBehavior_Nuggeteer,
        kBehavior_EntranceDialog,
        kBehavior_ScholarCatapult,
        kBehavior_ImVorozer,
        kBehavior_HedgeScientist,
    };
    struct BehaviorRow {
        const char* name;
        int32_t flag;  // -1: none
        BehaviorKind kind;
    };
    static constexpr int32_t kBehaviorCount = 62;
    static const BehaviorRow kBehaviors[kBehaviorCount];
    // The row of a "behavior" value, or null for an unknown one.
    static const BehaviorRow* FindBehavior(const char* name);
    // Builds the behaviour components of the kinds the character does not act out itself; the wiring installs it.
    static NPCBehaviorBuilder s_behaviorBuilder;

    // A level character: the factory's scale is its facing and its layer index its creation word.
    NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex,
        int32_t value0);
    // A character built by a scene: its look comes from the bank (overriding the node's "animResource").
    NPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t value0,
        const char* bankPath);
    ~NPC() override;

    void Update(float dt) override;
    // One step of the walk-and-pause wander.
    void Wander(float dt);
    // Makes the character a straight walker at speed x its wander speed, facing the sign of direction x; it no
    // longer talks and is culled once out of view.
    void SetWalkAnims(const qzVec3& direction, float speed);
    // A pause of (138..168)/60 s x the pause scale with the idle sequence at once.
    void StopAndIdle();
    void OnTalkEvent(int32_t event) override;

    // The name equals the spawn property "npcName"; the named classes answer to their own name.
    virtual bool IsNamed(const char* name) const;
    // The cinema signal: kind 2 plays "celebrate" looping when the bank has it.
    void Signal(int32_t kind);
    // Walks off with the walk sequence at 3.75 x speed towards the sign of dirX, facing that way, never culled.
    void WalkOff(float dirX, float dirY, float dirZ, float speed);
    // Shows or hides the character (its sprite, when it has one).
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }

    bool IsWalkingOff() const { return m_walkOffSpeed != 0.0f; }
    float GetWalkOffSpeed() const { return m_walkOffSpeed; }

    int32_t m_value0;  // the creation word; the character does not read it
    qzAnimComponent* m_sprite = nullptr;
    qzPhysicsComponent* m_wanderBody = nullptr;
    float m_animPlayRate = 1.0f;
    float m_wanderSpeed = 1.0f;
    float m_wanderRange = 0.0f;
    float m_wanderTimer = 0.0f;
    float m_walkSpeedScale = 1.0f;
    uint8_t m_walking = 0;
    const char* m_idleSequence = "idle";
    const char* m_walkSequence = "walk";
    uint8_t m_alwaysMove = 1;
    uint8_t m_alwaysMoveNoTalk = 0;
    uint8_t m_straightWalker = 0;
    uint8_t m_frozen = 0;
    NPCTalkComponent m_talk;
    float m_idleTime = 0.0f;
    float m_idleTimeout = 0.0f;
    uint8_t m_timeoutPlaying = 0;
    uint8_t m_timeoutOnIdle = 0;
    const char* m_timeoutAnim = nullptr;
    uint8_t m_timeoutRare = 0;
    int32_t m_demoMode = 0;
    float m_pauseScale = 1.0f;

public:
    // Hides the character: the stage removes it.
    void MarkDead();

protected:
    // A named character class built by the object factory: the class name tells it apart.
    NPC(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
        int32_t layerIndex)
        : LevelObject(className, env, spawnPoint, position, scale, 0.0f, layerIndex), m_value0(0) {}
    // A named character class that is built from its node as a level character is: look, talk and behaviour.
    NPC(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
        int32_t layerIndex, bool build);
    // The same, with a look of its own when the node names none.
    NPC(const char* className, tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
        int32_t layerIndex, const char* defaultBank);
    // The look from a bank: the sprite with the node's palette, sequence, play rate, depth and visibility.
    void BuildLook(const char* bank);

private:
    void Build(const qzVec3& position, const qzVec3& facing, const char* bankPath);
    // Whether "appearOn" lets the character show; stop: a hidden one is built no further.
    bool Appears(bool& stop) const;
    void BuildBehavior(const char* name, const qzVec3& position);
    void DrawIdleTimeout();
    float PauseTime() const;
    bool HasSequence(const char* name) const;
    const char* Property(const char* name) const;
    bool Present(const char* name) const { return Property(name) != nullptr; }

    bool m_visible = true;
    float m_walkOffSpeed = 0.0f;  // units a second along x, signed
};
