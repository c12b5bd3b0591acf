#pragma once
// One button of a shop grid: a good's icon with its price underneath, an exit with its label, or the sold-out
// place. It knows the good, its price, the relic taken in trade and whether the buyer owns it already, writes
// the good's name and description into the shop's texts and can carry a blinking "new" label.
#include <cstdint>

#include "qzLocalizedStringTable.h"
#include "qzMenuItem.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;
class qzTextComponent;
class qzTransformComponent;

class ShopMenuItem : public qzMenuItem {
public:
    enum Status : int32_t { kStatus_Exit = 0, kStatus_ExitDumbril = 1, kStatus_ExitRecipe = 2, kStatus_ExitDone = 3,
                            kStatus_SoldOut = 4, kStatus_ForSale = 5 };
    static constexpr int32_t kExitItem = 50, kSoldOutItem = 54, kRecipeExitItem = 52;
    static constexpr uint32_t kLabelColour = 0xFF00B8FCu, kPriceColour = 0xFFFFFFFCu;
    static constexpr uint32_t kBlinkColours[3] = {0xFF001488u, 0xFF007CACu, 0xFF00B8F8u};
    static constexpr const char* kNumberFont = "fonts/04b_03_10.fnt";
    static constexpr const char* kStrings = "menus/menus.stb";

    // An exit (variants 0 to 3) or the sold-out place (4).
    static ShopMenuItem* CreateExit(const qzVec3& position, int32_t variant);
    ShopMenuItem(const qzVec3& position, int32_t item, int32_t price);
    ~ShopMenuItem() override;
    void Update(float dt) override;

    // Re-points the button to another good (0 empties and hides it).
    void SetItem(int32_t item, int32_t price);
    void MakeRecipeExit();
    void SetNewLabel(bool on);
    // Writes the good's name and description; both texts are required.
    void SetTexts(qzTextComponent* nameText, qzTextComponent* descriptionText);
    // The owned and sold-out rules of the active save record.
    void RefreshState();
    void SetSoldOut();
    void UpdatePriceText();
    // Shows or hides the button's pieces; a hidden button stays reachable.
    void SetShown(bool shown);
    void SetPosition(const qzVec3& position);
    const qzVec3& GetPosition() const { return m_position; }

    bool IsExit() const { return m_status <= kStatus_ExitDone; }
    bool IsSoldOut() const { return m_status == kStatus_SoldOut; }
    int32_t GetItem() const { return m_item; }
    int32_t GetPrice() const { return m_price; }
    int32_t GetStatus() const { return m_status; }
    qzAnimComponent* GetIcon() const { return m_icon; }
    qzTextComponent* GetPriceText() const { return m_priceText; }
    qzTextComponent* GetExitLabel() const { return m_exitLabel; }
    qzTextComponent* GetNewLabel() const { return m_newLabel; }
    uint8_t GetBlinkIndex() const { return m_blinkIndex; }

    int32_t m_tradeRelic = 0;
    int32_t m_stageRow = 0;  // a will or darkness upgrade's level map row; 0 none
    int32_t m_upgradeBit = 0;

private:
    ShopMenuItem(const qzVec3& position, int32_t status);
    void BuildIcon(bool constructing);
    void BuildPriceText();
    void BuildExitLabel();
    qzTextComponent* NewLabel(const char* key, const qzVec3& offset);
    void SetPrice(int32_t price);
    void DeleteChild(qzTextComponent*& text);
    void DeleteIcon();
    void StepBlink(float dt);

    int32_t m_item = 0;
    int32_t m_status = kStatus_ForSale;
    int32_t m_price = 0;
    qzAnimComponent* m_icon = nullptr;
    qzTextComponent* m_priceText = nullptr;
    qzTextComponent* m_exitLabel = nullptr;
    qzTextComponent* m_newLabel = nullptr;
    bool m_blinkRising = true;
    float m_blinkTimer = 0.0f;
    uint8_t m_blinkIndex = 0;
    qzLocalizedStringTable m_strings;
    qzVec3 m_position;
    qzTransformComponent* m_transform = nullptr;
};
