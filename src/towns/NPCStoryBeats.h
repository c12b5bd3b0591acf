#pragma once
// Characters with one story beat each: the dumbril explorer who comforts the heroes after they die in his
// level, the first stage's guide who slips in while nobody looks, the armourer's minion who runs in from the
// edge of town when he is called, and the coin cruncher who turns ten coin pieces into a crown coin.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class tqEnv;

class NPCBehaviorDumbrilExplorer : public qzComponent {
public:
    static constexpr const char* kSafeLine = "NPC_dumbrilExplorerSafe_01";
    NPCBehaviorDumbrilExplorer(NPC* npc, NPCTalkComponent* talk, tqEnv* env) : m_npc(npc), m_talk(talk), m_env(env) {}
    void Update(float dt) override;

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    uint8_t m_done = 0;
    uint8_t m_holdingHeroes = 0;  // his line holds the heroes until it ends
};

class NPCBehaviorPlainsHelper : public qzComponent {
public:
    static constexpr float kHalfExtent = 3.8f;
    static constexpr uint32_t kPlainsBit = 0x1;  // uProgressFlags: the first stage is cleared
    NPCBehaviorPlainsHelper(NPC* npc, NPCTalkComponent* talk);
    void Update(float dt) override;

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    uint8_t m_done = 0;
};

class NPCBehaviorArmorerMinion : public qzComponent {
public:
    static constexpr const char* kMarker = "marker_lr";
    static constexpr uint32_t kCalledBit = 0x20000000;  // uDialogueFlags: the minion is about town
    NPCBehaviorArmorerMinion(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim);
    void Update(float dt) override;
    // Runs in from the start, right of the marker, to his home.
    void StartRun();
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    float m_savedWanderRange = 0.0f;
    uint8_t m_runPending = 0;
    uint8_t m_spawnFacesLeft = 0;
    qzVec3 m_home;
    qzVec3 m_velocity;
    qzVec3 m_acceleration;
    uint8_t m_running = 0;
    qzVec3 m_start;
    uint8_t m_firstUpdateDone = 0;
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzAnimComponent* m_anim;

private:
    void PlaceAt(const qzVec3& position);
    float& RevisitMark();
    float m_spareMark = 0.0f;
};

class NPCBehaviorNuggeteer : public qzComponent {
public:
    static constexpr const char* kCrunchKeyword = "crunchTime";
    static constexpr int32_t kCrownCoinItem = 171;
    static constexpr float kCoinLift = 2.4f;
    NPCBehaviorNuggeteer(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* anim, const qzVec3& spawn)
        : m_npc(npc), m_talk(talk), m_env(env), m_anim(anim), m_spawnPosition(spawn) {}
    void Update(float dt) override;

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzAnimComponent* m_anim;
    qzVec3 m_spawnPosition;
};
