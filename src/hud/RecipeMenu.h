#pragma once
// The shop in which the alchemist buys new bomb parts: four columns, one per part group, each listing top down
// the parts not owned yet whose recipe level has been reached. Three rows show at a time; moving past the top
// or bottom visible row slides the grid by one row, and a slider shows where the window stands. The exit takes
// the first free place of the bursts column. Buying, messages and the hand-over are the shop's.
#include <cstdint>

#include "hud/ShopMenu.h"
#include "qzTween.h"

class SliderWidget;
class qzShapeDraw;

class RecipeMenu : public ShopMenu {
public:
    static constexpr int32_t kColumns = 4, kRows = 5, kSlotRows = 7;
    static constexpr float kRowStep = 3.2f;
    static constexpr float kScrollTime = 0.1f;
    static constexpr uint32_t kScrollCurve = 17;  // sine, ease out
    static constexpr float kBandLow = 0.75f, kBandHigh = 11.6f;          // visible rows lie strictly between
    static constexpr float kScrollDownAt = 1.6f, kScrollUpAt = 9.8f;     // a selection this low or high slides
    static constexpr int32_t kSound_Close = 77;
    static constexpr uint32_t kCategoryColour = 0xFF00B800u;
    static constexpr uint32_t kMaskColour = 0xFF000000u, kSeparatorColour = 0xFFFFFFFFu;
    static constexpr const char* kWideCursor = "cursorLargeWide";  // the French prices run wider
    static constexpr const char* kHeadingFont = "fonts/04b_03_10.fnt";
    static constexpr const char* kHeadingKeys[kColumns] = {"shop_label_case", "shop_label_powder", "shop_label_fuse",
                                                           "shop_label_burst"};
    static constexpr const char* kCategoryKeys[kColumns] = {"shop_category_case", "shop_category_powder",
                                                            "shop_category_fuse", "shop_category_burst"};

    RecipeMenu();
    ~RecipeMenu() override;
    void Update(float dt) override;

    // The n-th part (from 0) of the group, in table order, that the recipe level allows and the active save
    // does not own; 0 when there is none.
    static int32_t GetOfferedPart(int32_t group, int32_t n);
    void RefreshGrid();

    bool IsSelectable() const override;
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    void BuildLayout() override;
    void DestroyLayout() override;
    void BuildItems() override;
    void OnStateEnter() override;

    bool IsScrolling() const { return !m_tween.IsDone(); }
    uint8_t GetCurrentPage() const { return m_uCurrentPage; }
    uint8_t GetPageCount() const { return m_uPageCount; }
    SliderWidget* GetSlider() const { return m_slider; }
    qzTextComponent* GetCategoryLabel() const { return m_categoryLabel; }
    qzTextComponent* GetHeading(int32_t g) const { return m_headings[g]; }
    qzShapeDraw* GetMaskDrawer() const { return m_mask; }
    qzShapeDraw* GetSeparatorDrawer() const { return m_separator; }
    ArrowWidget* GetCursor() const { return m_cursor; }

    int8_t m_newRecipeLevel = -1;  // parts of this unlock level carry the "new" label; -1 none

private:
    void StartScroll(bool down);

    qzTextComponent* m_categoryLabel = nullptr;
    SliderWidget* m_slider = nullptr;
    qzTextComponent* m_headings[kColumns] = {};
    qzShapeDraw* m_separator = nullptr;
    qzShapeDraw* m_mask = nullptr;  // covers the rows sliding out at the top and bottom
    uint8_t m_uCurrentPage = 0;
    uint8_t m_uPageCount = 1;
    qzTween m_tween;
    bool m_scrollDown = false;
};
