#pragma once
// The alchemist's choice of one bomb part of a category among the parts the save owns. Button mode (the
// inventory page): moving the arrow equips the part under it at once and accepting closes the menu after a
// short flash of the row; backing out is refused. Touch mode (the touch panel): pressing a row equips it and
// releasing closes the menu; a touch beside the panel closes it unchanged. Unseen parts blink until selected.
#include <cstdint>
#include <vector>

#include "hud/PointerRegion.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class ArrowIndicator;
class qzRenderPass;
class qzShapeDraw;
class qzTextComponent;
class TiledRectAnim;

class AlchemyPartMenu : public qzComponent, public qzMenuImplementor, public PointerListener {
public:
    enum Mode : int32_t { kMode_Button = 0, kMode_Touch = 1 };
    enum AcceptState : int32_t { kAccept_Waiting = 0, kAccept_Ready = 1, kAccept_Chosen = 2 };
    static constexpr int32_t kBesidePanelId = 1000;
    static constexpr uint32_t kMatchedRows = 10;  // the re-equip looks only at the first rows
    static constexpr float kChooseCloseTime = 0.3f;
    static constexpr float kReleaseCloseTime = 0.13333334f;  // 8 frames
    static constexpr float kPressCloseTime = 5.0f;
    static constexpr int32_t kMoveSound = 82, kChooseSound = 78, kRefusedSound = 253, kBesideSound = 77;
    static constexpr uint32_t kMarkerColour = 0xFFFC7800u;

    // Either text may be null (the touch panel passes none): then the menu writes no texts.
    AlchemyPartMenu(qzRenderPass* pass, int32_t category, qzTextComponent* nameText, qzTextComponent* descText,
                    int32_t touchMode);
    ~AlchemyPartMenu() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    bool CanSelect(int32_t, int32_t) override { return MaySelect(); }
    bool MaySelect() const { return !m_closing; }
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    void OnPress(int32_t id) override { OnRegionPressed(id); }
    void OnRelease(int32_t) override { OnRegionReleased(); }
    void OnRegionPressed(int32_t id);
    void OnRegionReleased();

    static int32_t RowKey(int32_t row);
    // The owner deletes the menu once this holds.
    bool IsClosed() const { return m_closing && m_closeTimer <= 0.0f; }

    qzMenuManager* GetMenu() const { return m_menu; }
    qzMenuItem* GetRow(int32_t row) const;
    int32_t GetRowCount() const { return int32_t(m_rowItems.size()); }
    TiledRectAnim* GetFrame() const { return m_frame; }
    qzShapeDraw* GetMarkerDrawer() const { return m_markerDrawer; }

    qzSoundEmitter m_emitter;
    ArrowIndicator* m_arrow = nullptr;
    bool m_silentSelection = true;
    int32_t m_category;
    qzRenderPass* m_pass;
    int32_t m_touchMode;
    PointerRegion* m_region = nullptr;
    bool m_closing = false;
    float m_closeTimer = 0.0f;
    qzVec3 m_markerCentre;
    qzVec3 m_markerHalfExtents;
    int32_t m_acceptState = kAccept_Waiting;
    int32_t m_equipped = 0;
    std::vector<int32_t> m_rowItems;  // item id of each row, in row order
    uint32_t m_seenWord = 0;          // the save's seen marks when last looked at
    qzMenuItem* m_chosenRow = nullptr;
    qzTextComponent* m_nameText;
    qzTextComponent* m_descText;

private:
    void Build();
    void DrawMarker();
    uint32_t& EquippedWord() const;
    // Writes the owner's texts for the item and marks an unseen part seen.
    void ShowItem(qzMenuItem* row, int32_t item);
    void MarkSeen(qzMenuItem* row, int32_t item);
    int32_t RowIndexOf(int32_t key) const;

    qzObject m_children;
    qzMenuManager* m_menu = nullptr;
    TiledRectAnim* m_frame = nullptr;
    qzShapeDraw* m_markerDrawer = nullptr;
    bool m_building = false;
};
