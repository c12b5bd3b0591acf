#pragma once
// One save profile's summary on the file-transfer screen: a name line, the play time beside a clock icon and
// the feats earned.
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzTextComponent;
struct SaveGlobalBlock;

class ProfileSummary : public qzObject, public qzComponent {
public:
    static constexpr uint32_t kMaxHours = 999;
    static constexpr uint32_t kMaxFeats = 9999;
    static constexpr uint32_t kPass = 6;
    static constexpr float kDrawOrder = 3.0f;
    static constexpr int kVisibleParts = 30;

    explicit ProfileSummary(const qzVec3& origin);
    ~ProfileSummary() override;
    void Update(float dt) override { UpdateComponents(dt); }

    void FormatPlayTime(float seconds, uint32_t feats);
    void SetVisible(bool visible);
    // Fills the panel from a save's global block; null builds it empty (no time, no feats) and marks it as
    // holding no data.
    void Build(const SaveGlobalBlock* block);
    // The localized text of the key above the name line.
    void SetTitle(const char* key);
    bool HasData() const { return m_hasData; }

    qzTextComponent* m_name = nullptr;
    qzAnimComponent* m_clock = nullptr;
    qzTextComponent* m_playTime = nullptr;
    qzTextComponent* m_feats = nullptr;
    qzTextComponent* m_title = nullptr;

private:
    qzLocalizedStringTable m_strings;
    bool m_hasData = false;
};
