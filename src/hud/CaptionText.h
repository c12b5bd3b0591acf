#pragma once
// A centred line of text on the interface layer that blinks (26 frames shown of every 50) and that its owner
// removes after m_duration: the stage intro card, challenge banners and the players' captions.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "qzLocalizedFormat.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzTextComponent.h"
#include "qzVec3.h"

class CaptionText : public qzComponent {
public:
    static constexpr float kDefaultDuration = 2.5f;          // seconds
    static constexpr float kReaperIntroDuration = 1.6666666f;  // seconds, frozen
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;

    // key: a string key (null gives an empty text), or with literal set the text itself.
    explicit CaptionText(const char* text, bool literal = false);
    // The stage intro card: a random line of the hero's campaign (the sepia tower's in its stages).
    static CaptionText* CreateStageIntro();
    ~CaptionText() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Formats the key's text with the arguments through the checked formatter.
    void SetTextf(const char* key, std::initializer_list<qzLocalizedFormat::Arg> args);
    void SetPosition(float x, float y, float z);
    void SetPosition(const qzVec3& position) { SetPosition(position.x, position.y, position.z); }
    bool IsFinished() const { return m_elapsed > m_duration; }
    // The owner hides or shows the caption; a shown caption still blinks.
    void SetShown(bool shown);

    const std::string& GetText() const { return m_buffer; }
    bool IsTextVisible() const { return m_text.IsVisible(); }

    uint32_t m_colour = kWhite;
    qzTextComponent m_text;
    qzLocalizedStringTable m_stringTable;
    std::string m_buffer;
    float m_elapsed = 0.0f;  // seconds
    bool m_blink = true;
    bool m_frozen = false;
    bool m_shown = true;
    qzVec3 m_position;
    float m_duration = kDefaultDuration;  // seconds

private:
    CaptionText();
    void PickColour();
    void BindStrings();
    void LayOut(const char* text, const qzVec3& at);
    void ApplyVisibility(bool blinkOn);
};
