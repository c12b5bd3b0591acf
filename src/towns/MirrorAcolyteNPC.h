#pragma once
// Built by the object factory for MIRROR_NPC (243): the keeper of the hub's magic mirror. Its dialogue depends
// on the bosses beaten; a dialogue that ends with the event "TriggerLevelSelect" opens the mirror's stage menu,
// which the keeper updates and deletes once it has closed. The ending's mirror scene sets it pacing, then hiding.
#include <cstdint>
#include <string>

#include "qzVec3.h"
#include "towns/NPC.h"

class MirrorMenu;
class NPCTalkComponent;

class MirrorAcolyteNPC : public NPC {
public:
    static constexpr const char* kLevelSelectEvent = "TriggerLevelSelect";
    static constexpr uint32_t kBossBits = 0x1FEu;           // bits 1 to 8 of uProgressFlags
    static constexpr uint32_t kDarkFormFlag = 0x2000u;       // in uDialogueFlags
    static constexpr uint32_t kIntroHeardFlag = 0x40000000u;  // in uDialogueFlags
    static constexpr uint32_t kRivalSceneFlag = 0x80000u;     // in uDialogueFlags: the rival's scene has played
    static constexpr uint32_t kRivalSceneMapNode = 5;         // uPreviousMapNode after the rival's scene
    static constexpr float kAllBeatenShift = 3.2f;            // the keeper stands aside once all are beaten
    static constexpr const char* kDarkFormBank = "NPCs/darkKestrinActor.anb";
    enum DialogueMode : int32_t { kMode_Normal = 0, kMode_Dark = 1, kMode_AllBeaten = 2 };
    // What the keeper is doing; pacing and hiding are set by the ending's mirror scene.
    enum Activity : int32_t { kActivity_Talk = 0, kActivity_Pacing = 1, kActivity_Hiding = 2 };
    static constexpr float kRunSpeed = 15.0f;        // units a second, both pacing and hiding
    static constexpr float kPaceAfter = 0.15f;
    static constexpr float kPaceAnimSpeed = 8.0f;
    static constexpr float kPaceRange = 4.8f;        // from home x
    static constexpr float kTurnMin = 0.05f, kTurnMax = 0.2f;
    static constexpr float kHideReach = 0.8f;
    static constexpr const char* kHolePoint = "hole_hide";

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
    NPCTalkComponent* GetTalk() const { return m_talk; }
    // The activity starts over: its timer at 0.
    void SetActivity(int32_t activity);
    int32_t GetActivity() const { return m_activity; }
    const qzVec3& GetHome() const { return m_home; }
    // The dark acolyte's burst-in stands an actor in the keeper's place; its defeat brings the keeper back in
    // the dark form. Hidden, the keeper neither shows nor talks, and its spot brings the boss back on a respawn.
    void Hide();
    void Show();
    // The stage's keeper (MIRROR_NPC), if it has one.
    static MirrorAcolyteNPC* Find(const qzEnv* env);
    void BecomeDark();
    bool IsShown() const;
    // The whip boss's cameo is over: the heroes get their input back and the stage's music starts again.
    void EndCameo();

    uint8_t m_cameo = 0;      // 1 while the whip boss's cameo runs
    uint8_t m_cameoDone = 0;  // 1 once it has ended

private:
    void OpenMenu();
    void Pace(float dt);
    void RunToHole(float dt);
    void Run(float dt);

    MirrorMenu* m_menu = nullptr;
    NPCTalkComponent* m_talk = nullptr;  // owned
    int32_t m_dialogueMode = kMode_Normal;
    bool m_talking = false;
    qzVec3 m_home;
    int32_t m_activity = kActivity_Talk;
    float m_activityTimer = 0.0f;
    float m_turnTimer = 0.0f;
    bool m_hidden = false;           // reached the hole: "hideAway" has started
    bool m_loggedHole = false;

    void HideInPlace();
};
