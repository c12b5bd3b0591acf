#pragma once
// The window that asks before a challenge starts: a frame with the challenge's title and description and the
// two button hints. Confirming sets the game up for one player and switches to the challenge's game state;
// backing out closes the frame, after which the list panel that owns the window deletes it.
#include <cstdint>

#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class ChallengeSelectEnv;
class TiledRectAnim;
class qzTextComponent;

class ChallengeConfirmWindow : public qzComponent, public qzObject {
public:
    enum State : int32_t { kState_Opening = 0, kState_Waiting = 1, kState_Starting = 2, kState_Closing = 5, kState_Closed = 6 };
    static constexpr uint32_t kFrameColumns = 15, kFrameRows = 7;
    static constexpr int32_t kFrameStyle = 2;
    static constexpr float kOpenDelay = 0.01f;  // seconds
    static constexpr uint32_t kTitleColour = 0xFF0038FCu;
    static constexpr float kDescriptionWidth = 16.0f;  // twenty characters of the menu font
    static constexpr float kSwitchTime = 0.75f;  // seconds of each transition effect
    enum : int32_t { kSound_Open = 386, kSound_Confirm = 78, kSound_Back = 385 };

    ChallengeConfirmWindow(ChallengeSelectEnv* env, int32_t entryIndex, float x, float y, float z);
    ~ChallengeConfirmWindow() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    // The panel removes the window once this holds.
    bool IsClosed() const { return m_state == kState_Closed && m_pFrame; }
    // The description's height over the anchor by the title's line count.
    static float DescriptionOffset(int32_t titleLines);

    uint8_t m_twoPlayers = 0;
    qzTextComponent* m_pTitle = nullptr;
    qzTextComponent* m_pDescription = nullptr;
    qzTextComponent* m_pConfirmHint = nullptr;
    qzTextComponent* m_pBackHint = nullptr;
    ChallengeSelectEnv* m_pEnv;
    qzSoundEmitter m_sound;
    TiledRectAnim* m_pFrame = nullptr;
    qzLocalizedStringTable m_strings;
    int32_t m_entryIndex;
    qzVec3 m_position;
    float m_openDelay = kOpenDelay;
    int32_t m_state = kState_Opening;
    qzVec3 m_descriptionPosition;

private:
    void BuildTexts();
    void SetTextsVisible(bool visible);
    void Start();
};
