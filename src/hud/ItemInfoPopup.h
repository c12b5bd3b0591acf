#pragma once
// The window a stage shows when an item is collected: after an optional delay (which waits while another
// overlay holds the stage) a frame opens in the screen centre with the item's icon, name, description and,
// for items used with a button, a line on how to use it. It holds the stage as the world's overlay until
// start, A, B or C is pressed; the HUD deletes it once it reports finished.
#include <cstdint>

#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class ItemIcon;
class qzTextComponent;
class TiledRectAnim;
struct SaveSlotRecord;

class ItemInfoPopup : public qzComponent {
public:
    enum State : int32_t { kState_Waiting = 0, kState_Shown = 1, kState_Closing = 2, kState_Finished = 3 };
    static constexpr int32_t kOverlayKind = 4;
    static constexpr int32_t kOpenSound = 386, kCloseSound = 385;
    static constexpr int32_t kMaxTexts = 5;
    static constexpr float kFastDelay = 0.01f;

    struct FrameSize {
        int32_t columns, rows, descWidth;
    };
    // The frame and description box for an item in a language, for the save's hero and relic levels.
    static FrameSize GetFrameSize(int32_t itemType, uint32_t language, const SaveSlotRecord& record);

    ItemInfoPopup(int32_t itemType, const qzVec3& position, int32_t mode, float delay);
    ~ItemInfoPopup() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void Show();
    void BuildText();
    void HideContents();

    bool IsFinished() const { return m_state == kState_Finished; }
    TiledRectAnim* GetFrame() const { return m_frame; }
    ItemIcon* GetIcon() const { return m_icon; }
    // The texts built, in order: name, the use line when there is one, description.
    int32_t GetTextCount() const { return m_textCount; }
    qzTextComponent* GetText(int32_t index) const { return index >= 0 && index < m_textCount ? m_texts[index] : nullptr; }

    qzSoundEmitter m_emitter;
    int32_t m_itemType;
    qzVec3 m_position;
    float m_delay;
    int32_t m_state = kState_Waiting;
    int32_t m_descWidth = 17;
    bool m_ready = false;  // mode 2: set by the owner once its contents are in place
    int32_t m_mode;

private:
    qzTextComponent* AddText(const char* text, uint32_t colour, uint32_t alignment, float boxWidth,
                             const qzVec3& position);

    TiledRectAnim* m_frame = nullptr;
    qzLocalizedStringTable m_strings;
    qzObject m_children;
    bool m_opened = false;
    ItemIcon* m_icon = nullptr;
    qzTextComponent* m_texts[kMaxTexts] = {};
    int32_t m_textCount = 0;
};
