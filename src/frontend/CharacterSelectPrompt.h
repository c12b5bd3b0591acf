#pragma once
// The hero carousel: the available heroes as portraits with a name and a description; left and right slide to
// the neighbour, confirm chooses, and three seconds of choosing animation later the done flag rises. Owners
// poll the done flag and read the chosen value (the player type). CharacterSelectEnv (game state 200) hosts
// one and starts play with the chosen hero without going through a file.
#include <cstdint>

#include "hud/HudTables.h"
#include "qzEnv.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzShapeDraw.h"
#include "qzSoundEmitter.h"
#include "qzTween.h"

class ArrowIndicator;
class TiledRectAnim;
class qzAnimComponent;

class CharacterSelectPrompt : public qzMenuImplementor, public qzComponent, public qzObject {
public:
    static constexpr int32_t kCharacterCount = 4;
    static constexpr int32_t kMaxCharacterSelect = 8;
    static constexpr float kInputDelay = 0.2f;
    static constexpr float kSlideTime = 0.36666667f;
    static constexpr float kBlinkTime = 1.5f;
    static constexpr float kChooseTime = 3.0f;
    static constexpr float kMaxAge = 10.0f;
    static constexpr const char* kLayoutPath = HudTables::kFileSelectLayout;
    static constexpr const char* kGroup = "characterSelect";
    enum Key : int32_t { kKey_FileTitle = 93, kKey_Name = 94, kKey_Left = 95, kKey_Right = 96, kKey_Description = 97 };
    enum Sound : int32_t { kSound_Move = 80, kSound_Choose = 85 };
    enum Code : uint32_t { kCode_NoArmoured = 392, kCode_ReaperStart = 394 };

    struct Character {
        const char* portraitBank;
        const char* titleSequence;
        const char* descriptionKey;
        const char* fileTitleKey;
        int32_t palette;
        int32_t greyPalette;
        float titleOffset;
        int32_t chosenValue;
    };
    static const Character kCharacters[kCharacterCount];

    explicit CharacterSelectPrompt(int32_t initial);
    ~CharacterSelectPrompt() override;

    void Update(float dt) override;
    bool MaySelect() const;
    bool CanLeave() const;
    bool CanSelect(int32_t, int32_t) override { return MaySelect(); }
    void OnAccept(int32_t key) override;
    void OnSelectionChanged(int32_t) override { m_silent = false; }
    void Move(bool toLeft);
    int32_t NextAvailable(int32_t index, int32_t step, bool applyStep) const;

    bool IsAvailable(int32_t index) const { return index >= 0 && index < kCharacterCount && m_available[index]; }
    int32_t GetCurrent() const { return m_current; }
    bool IsSliding() const { return !m_slide.IsDone(); }

    int32_t m_chosenValue = 0;
    int32_t m_current = 0;
    int32_t m_shown = 0;
    bool m_done = false;
    bool m_silent = true;
    float m_chooseTimer = -1.0f;
    float m_age = 0.0f;
    int32_t m_availableCount = kCharacterCount;

private:
    void LoadPortraits();
    void PlacePortraits(float shift, bool toLeft);
    void SetLight(int32_t index, bool black);
    void SetPortraitPalette(qzAnimComponent* portrait, int32_t character, bool current);
    qzMenuItem* Item(int32_t key) const { return m_pMenu ? m_pMenu->FindItem(key) : nullptr; }

    // Kept per prompt: two prompts never share their heroes' availability.
    bool m_available[kCharacterCount] = {true, true, true, true};
    bool m_toLeft = false;
    qzTween m_slide;
    float m_arrowTimer = 0.0f;
    qzAnimComponent* m_portraits[4] = {};  // previous, current, next, incoming
    int32_t m_portraitCharacter[4] = {};
    qzAnimComponent* m_title = nullptr;
    qzAnimComponent* m_arrows[2] = {};
    TiledRectAnim* m_pFrame = nullptr;
    qzTween m_chooseTweens[4];  // left, right, current, title
    qzMenuManager* m_pMenu = nullptr;
    qzSoundEmitter m_emitter;
};

class CharacterSelectEnv : public qzEnv {
public:
    static constexpr const char* kPak = "character_select.pak";
    static constexpr int32_t kMusic = 52;
    static constexpr int32_t kMusicScene = 2;
    static constexpr uint32_t kCode_QuickPlay = 232;

    CharacterSelectEnv();
    ~CharacterSelectEnv() override;
    void Update(float dt) override;

    CharacterSelectPrompt* GetPrompt() const { return m_pPrompt; }

private:
    CharacterSelectPrompt* m_pPrompt = nullptr;
};
