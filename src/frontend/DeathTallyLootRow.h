#pragma once
// One player's lost money bags on the death tally: up to three lines of bag, money icon and amount, shown one
// after another once the first-line delay has run out. Every further bag is counted, not shown.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzSoundEmitter;
class qzTextComponent;
struct SavedMoneyBag;

class DeathTallyLootRow : public qzComponent {
public:
    static constexpr int32_t kMaxLines = 3;
    static constexpr float kLineInterval = 0.36667f;  // seconds
    static constexpr float kLineSpacing = 2.4f;
    static constexpr int32_t kShowSound = 313;
    static constexpr int32_t kSmallBagLimit = 100;
    static constexpr int32_t kMediumBagLimit = 500;
    static constexpr const char* kHudBank = "HUD/HUD.anb";
    static constexpr const char* kMoneyIcon = "profileMoney";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";

    struct Line {
        qzAnimComponent* bag = nullptr;
        qzAnimComponent* icon = nullptr;
        qzTextComponent* amount = nullptr;
    };

    DeathTallyLootRow(const qzVec3& position, float firstLineDelay, qzSoundEmitter* sounds);
    ~DeathTallyLootRow() override;

    void AddLine(const SavedMoneyBag& record);
    void ShowLine(int32_t index);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The bag's sequence by the amount it held.
    static const char* BagSequence(int32_t amount);
    // The bag's palette in co-op play by its owner; -1 keeps the bank's own.
    static int32_t BagPalette(bool coop, int32_t owner);

    qzVec3 m_position;
    Line m_lines[kMaxLines];
    int32_t m_lineCount = 0;  // every record offered, also past the shown lines
    float m_nextLineTimer;    // seconds
    int32_t m_shownCount = 0;
    qzSoundEmitter* m_sounds;
    qzObject m_children;
};
