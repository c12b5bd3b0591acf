#pragma once
// Built by the object factory for MIRROR_NPC (243): the keeper of the hub's magic mirror. Its dialogue depends
// on the bosses beaten; a dialogue that ends with the event "TriggerLevelSelect" opens the mirror's stage menu,
// which the keeper updates and deletes once it has closed.
#include <cstdint>
#include <string>

#include "stage/LevelObject.h"

class MirrorMenu;
class NPCTalkComponent;

class MirrorAcolyteNPC : public LevelObject {
public:
    static constexpr const char* kLevelSelectEvent = "TriggerLevelSelect";
    static constexpr uint32_t kBossBits = 0x1FEu;           // bits 1 to 8 of uProgressFlags
    static constexpr uint32_t kDarkFormFlag = 0x2000u;       // in uDialogueFlags
    static constexpr uint32_t kIntroHeardFlag = 0x40000000u;  // in uDialogueFlags
    enum DialogueMode : int32_t { kMode_Normal = 0, kMode_Dark = 1, kMode_AllBeaten = 2 };

    MirrorAcolyteNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                     int32_t layerIndex);
    ~MirrorAcolyteNPC() override;

    void Update(float dt) override;
    // A hero talks to the keeper: its dialogue starts.
    void Talk();

    // The mode a save gives: all eight bosses beaten, else the dark form once its dialogue flag is set.
    static int32_t ModeOf(uint32_t progressFlags, uint32_t dialogueFlags);
    // The key of the keeper's dialogue: the introduction until it has been heard, then the mode's line.
    static const char* TalkKeyOf(int32_t mode, uint32_t dialogueFlags);

    int32_t GetDialogueMode() const { return m_dialogueMode; }
    const std::string& GetTalkKey() const;
    MirrorMenu* GetMenu() const { return m_menu; }

private:
    void OpenMenu();

    MirrorMenu* m_menu = nullptr;
    NPCTalkComponent* m_talk = nullptr;  // owned
    int32_t m_dialogueMode = kMode_Normal;
    bool m_talking = false;
};
