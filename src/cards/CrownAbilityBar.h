#pragma once
// One card-ability category in the crown menu: its name, its four level icons, the levels the player has, and
// what the card under the editor's cursor would add (lit with the gain look, a green number) or take away (the
// loss look, a red number).
#include <cstdint>
#include <string>

#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzVec3.h"

class DeckEditor;
class qzAnimComponent;
class qzRenderPass;
class qzTextComponent;

class CrownAbilityBar : public qzComponent {
public:
    static constexpr const char* kStrings = "menus/menus.stb";
    static constexpr int32_t kSegments = 4;
    static constexpr int32_t kUnshown = -1000;
    static constexpr uint32_t kAlignment = 10;  // right, centred vertically
    static constexpr const char* kGainColour = "0x00FF00";
    static constexpr const char* kLossColour = "0xFF0000";
    // The category names (by number 1 .. 7) and the level formats.
    static constexpr const char* kStringKeys[] = {
        "crownmenu_ability_1", "crownmenu_ability_2", "crownmenu_ability_3",       "crownmenu_ability_4",
        "crownmenu_ability_5", "crownmenu_ability_6", "crownmenu_ability_7",       "crownmenu_ability_add_cat",
        "crownmenu_ability_minus_cat"};

    // Null pass: the screen pass.
    CrownAbilityBar(const DeckEditor* owner, int32_t category, qzRenderPass* pass = nullptr);
    ~CrownAbilityBar() override;

    // Updates its pieces, then redraws when the level or the change differs from what it shows.
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The change the card under the cursor makes to this category (0 without a card).
    int32_t Change() const;
    int32_t GetShownLevel() const { return m_shownLevel; }
    int32_t GetShownChange() const { return m_shownChange; }
    qzAnimComponent* GetSegment(int32_t k) const { return m_segments[k]; }
    qzAnimComponent* GetIcon(int32_t k) const { return m_icons[k]; }
    qzAnimComponent* GetFrame() const { return m_frame; }
    qzTextComponent* GetNameText() const { return m_name; }
    qzTextComponent* GetLevelText() const { return m_level; }
    const std::string& GetLevelString() const { return m_levelString; }

private:
    void Refresh();

    const DeckEditor* m_owner;
    int32_t m_category;
    qzLocalizedStringTable m_strings;
    qzTextComponent* m_name = nullptr;
    qzTextComponent* m_level = nullptr;
    qzAnimComponent* m_icons[kSegments] = {};
    qzAnimComponent* m_segments[kSegments] = {};
    qzAnimComponent* m_frame = nullptr;
    int32_t m_shownLevel = kUnshown;
    int32_t m_shownChange = kUnshown;
    std::string m_levelString;
};
