#pragma once
// A row of the developer boot menu: a label, a value text and a value that a key or pad button of the first
// player steps; the language row and the character row are its two kinds.
#include <cstdint>

#include "qzObject.h"

class qzAnimComponent;
class qzController;
class qzTextComponent;

class DevCycleRow : public qzComponent {
public:
    static constexpr int32_t kNoKey = 132;
    static constexpr int32_t kNoButton = 32;
    static constexpr float kValueDrop = 1.2f;  // the value text stands this far below the label

    DevCycleRow(const qzVec3& position, const char* label);
    ~DevCycleRow() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }
    virtual void SetValue(int32_t value) = 0;

    int32_t GetValue() const { return m_value; }
    const qzTextComponent* GetValueText() const { return m_pValueText; }

protected:
    // The controller whose keys and buttons the rows read: the first player's, or none.
    static qzController* FirstController();

    qzTextComponent* m_pLabel = nullptr;
    qzTextComponent* m_pValueText = nullptr;
    int32_t m_keyNext = kNoKey, m_keyPrev = kNoKey;
    int32_t m_buttonNext = kNoButton, m_buttonPrev = kNoButton;
    int32_t m_value = 0;
};

// "<>: Language": "." and "," (or the top face button) step through the languages the platform offers.
class DevLanguageRow : public DevCycleRow {
public:
    explicit DevLanguageRow(const qzVec3& position);
    void SetValue(int32_t value) override;
};

// "T: Character": "T" (or the back button) and ";" step through the player types; follows slot changes.
class DevCharacterRow : public DevCycleRow {
public:
    static constexpr float kValueShift = 1.8f;  // the value text moves left by this much
    static constexpr float kMarkerX = -0.91f, kMarkerY = -2.45f;

    explicit DevCharacterRow(const qzVec3& position);
    ~DevCharacterRow() override;
    void Update(float dt) override;
    void SetValue(int32_t value) override;

    const qzAnimComponent* GetMarker() const { return m_pMarker; }

private:
    // Makes type the active record's hero and shows it.
    void Apply(int32_t type);

    qzAnimComponent* m_pMarker = nullptr;
    uint8_t m_lastSlot = 200;
};
