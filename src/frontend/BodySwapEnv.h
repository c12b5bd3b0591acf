#pragma once
// The body swap screen: for every listed character of the story, which body it is shown with and which
// pronouns the texts use, for the first player (and the armoured hero's body for a second player). It edits the
// active slot's three body-swap masks at once and tells its owner whether they differ from the stored slot.
// Its own game state, and an overlay of the file select and the pause menu.
#include <cstdint>

#include "frontend/BodySwapRow.h"
#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzSoundEmitter.h"
#include "qzTextComponent.h"
#include "qzTween.h"

class MessagePrompt;
class SliderWidget;
class TiledRectAnim;
class qzController;
class qzShapeDraw;
class qzTransformComponent;

class BodySwapEnv : public qzEnv {
public:
    static constexpr uint32_t kPass = 8;  // the screen's pieces and prompt
    static constexpr int32_t kMaxRowsCount = 22;
    static constexpr int32_t kVisibleRows = 5;
    static constexpr int32_t kMaxOptions = BodySwapRow::kMaxOptions;
    static constexpr float kRowSpacing = 2.8f;
    static constexpr float kScrollTime = 0.1f;
    static constexpr float kFirstRepeat = 0.3f, kNextRepeat = 0.125f;
    static constexpr float kInputDelay = 1.0f / 30.0f;
    static constexpr int32_t kMessageWarn = 31;
    static constexpr int32_t kUnlistedCharacter = 16;  // listed, but never shown here
    static constexpr uint32_t kHighlightColour = 0xfffcc038u;
    static constexpr uint32_t kBandColour = 0xff000000u;
    static constexpr float kSliderPieces = 9.0f;
    enum Special : int32_t { kRow_All = -4, kRow_Random = -3, kRow_Default = -2, kRow_Opposite = -1 };
    enum Kind : int32_t {
        kBodyMale = 0,
        kBodyFemale = 1,
        kTextMale = 2,
        kTextFemale = 3,
        kRandom = 4,
        kDefault = 5,
        kOpposite = 6,
    };
    enum Input : int32_t { kLeft, kRight, kUp, kDown, kConfirm, kInputs };
    enum Sound : int32_t { kSound_Move = 72, kSound_Back = 77, kSound_Accept = 78, kSound_Toggle = 84, kSound_Refused = 253 };
    enum Header : int32_t { kHeader_Character, kHeader_Body, kHeader_Text, kHeaders };
    enum Hint : int32_t { kHint_Confirm, kHint_Back, kHints };

    using Row = BodySwapRow;

    BodySwapEnv(bool isOverlay, bool fromPause);
    ~BodySwapEnv() override;
    void Update(float dt) override;

    // Whether an option shows lit: a character's body or text gender, or every listed character's on the all row.
    bool IsOptionOn(const Row& row, int32_t kind) const;
    void Apply(const Row& row, int32_t kind);
    void MoveVertical(int32_t direction);
    void MoveHorizontal(int32_t direction);
    void Confirm();
    void Back();
    // The masks differ from the stored slot's.
    static bool MasksChanged();
    float GetSliderValue() const { return m_sliderValue; }
    int32_t GetRowCount() const { return m_rowCount; }
    const Row& GetRow(int32_t i) const { return *m_rows[i]; }
    bool IsEnglish() const { return m_english; }
    bool IsScrolling() const { return !m_scroll.IsDone(); }

    // The screen's pieces, each on the screen's pass: a tiled frame of half rows and a text of the menu font,
    // both following parent (when given) at the offset.
    static TiledRectAnim* NewFrame(int32_t style, uint32_t columns, const qzTransformComponent* parent,
                                   const qzVec3& offset);
    static qzTextComponent* NewText(const char* text, uint32_t colour, uint32_t alignment,
                                    const qzTransformComponent* parent, const qzVec3& offset);

    bool m_leaving = false;
    bool m_isOverlay;
    bool m_fromPause;
    bool m_changed = false;
    float m_xOffset = 0.0f;
    int32_t m_randomCount = 0;
    int32_t m_row = 0;
    int32_t m_column = 0;
    int32_t m_firstVisible = 0;
    int32_t m_scrollDirection = 1;
    qzTween m_scroll;
    MessagePrompt* m_pPrompt = nullptr;
    uint32_t m_savedOverlayFlag = 0;

    qzTextComponent* m_pTitle = nullptr;
    qzTextComponent* m_pHeaders[kHeaders] = {};  // the text header only in English
    qzTextComponent* m_pHints[kHints] = {};
    TiledRectAnim* m_pBottomBar = nullptr;
    SliderWidget* m_pSlider = nullptr;
    qzShapeDraw* m_pBands = nullptr;

private:
    void AddRow(int32_t character, int32_t player);
    void Leave();
    void ReadInput(float dt, bool pressed[kInputs]);
    void Select(int32_t row, int32_t column);
    void Play(int32_t sound);
    void DrawBands();
    void Scroll(float dt);
    bool English() const { return m_english; }

    bool m_english = true;
    bool m_twoPlayers = false;
    float m_age = 0.0f;
    float m_repeat[kInputs] = {};
    bool m_held[kInputs] = {};
    bool m_firstRepeat[kInputs] = {};
    uint32_t m_savedClear = 0;
    uint8_t m_savedEnabled[6] = {};
    float m_sliderValue = 0.0f;
    Row* m_rows[kMaxRowsCount] = {};
    int32_t m_rowCount = 0;
    qzLocalizedStringTable m_strings;
    qzSoundEmitter m_emitter;
};
