/*
 * Lays out four text lines and a clock sprite around a given origin and fills them from a save's
 * global block. Build hands the total time and the feat count to FormatPlayTime, which writes both
 * lines and shows the panel. The object is its own container, so SetVisible finds the parts by
 * walking its component list by type.
 */
#include "frontend/ProfileSummary.h"

#include "qzAnimComponent.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "save/SaveData.h"

namespace {
constexpr const char* kFont = "fonts/pressStart_8.fnt";
constexpr uint32_t kNameColour = 0xfffcc038u;
constexpr uint32_t kWhite = 0xffffffffu;

qzTextComponent* MakeLine(qzObject& owner, const char* text, uint32_t colour, const qzVec3& at) {
    qzTextComponent* line = new qzTextComponent();
    line->Setup(qzRenderPass::Get(ProfileSummary::kPass), kFont, text, colour, 0x11, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                false, false, qzTextBox());
    line->m_position = at;
    line->m_renderObject.m_depthBias = ProfileSummary::kDrawOrder;
    owner.AddComponent(line, true);
    return line;
}
}  // namespace

ProfileSummary::ProfileSummary(const qzVec3& origin) {
    m_strings.Bind("menus/menus.stb");
    m_name = MakeLine(*this, "", kNameColour, origin + qzVec3(2.0f, 0.0f, 0.0f));
    m_clock = new qzAnimComponent(qzRenderPass::Get(kPass));
    m_clock->SetAnb("HUD/HUD.anb");
    m_clock->Play("profileClock", -1, 1.0f, true);
    m_clock->m_position = origin + qzVec3(0.5f, -2.2f, 0.0f);
    m_clock->m_sprite.m_depthBias = kDrawOrder;
    AddComponent(m_clock, true);
    m_playTime = MakeLine(*this, "2:25", kWhite, origin + qzVec3(2.0f, -1.2f, 0.0f));
    // In German the feats line starts at the origin's own x, two units further left than the lines
    // above it.
    const float featsX = qzPlatform::Get().GetLanguage() == kLanguage_German ? 0.0f : 2.0f;
    m_feats = MakeLine(*this, "Feats: 0", kWhite, origin + qzVec3(featsX, -2.4f, 0.0f));
    m_title = MakeLine(*this, "", kWhite, origin + qzVec3(2.0f, 1.6f, 0.0f));
}

ProfileSummary::~ProfileSummary() { DestroyComponents(); }

void ProfileSummary::FormatPlayTime(float seconds, uint32_t feats) {
    // A damaged save's time (NaN, negative, past the 32-bit range) must not reach the conversion.
    constexpr float kLargestWhole = 4294967040.0f;  // the largest float below 2^32
    // The negated test also sends NaN to 0, because any comparison with NaN is false. 7384.6
    // seconds becomes 7384, printed as 2:03:04.
    const uint32_t whole = !(seconds > 0.0f) ? 0 : uint32_t(seconds < kLargestWhole ? seconds : kLargestWhole);
    uint32_t hours = whole / 3600;
    if (hours > kMaxHours) hours = kMaxHours;
    m_playTime->SetTextf("%i:%02i:%02i", int(hours), int(whole / 60 % 60), int(whole % 60));
    const char* label = m_strings.Get("gen_achievements");
    // A missing label becomes an empty string, since %s must not receive null.
    m_feats->SetTextf("%s: %i", label ? label : "", int(feats > kMaxFeats ? kMaxFeats : feats));
    SetVisible(true);
}

void ProfileSummary::Build(const SaveGlobalBlock* block) {
    // A real block can also hold zero time and no feats, so this flag is what tells the two cases
    // apart.
    m_hasData = block != nullptr;
    if (!block) {
        FormatPlayTime(0.0f, 0);
        return;
    }
    FormatPlayTime(float(block->fTotalPlayTime), uint32_t(SaveData::CountUnlockedAchievements(*block)));
}

// Falls back to the key itself when the table is not bound or has no such entry.
void ProfileSummary::SetTitle(const char* key) {
    const char* text = m_strings.IsBound() ? m_strings.Get(key) : nullptr;
    m_title->SetText(text ? text : key);
}

// Each type has its own counter, which advances only on a component of that type. Past
// kVisibleParts of a type, further ones keep their visibility; the constructor adds one sprite and
// four texts, well below that.
void ProfileSummary::SetVisible(bool visible) {
    int anims = 0, texts = 0;
    m_components.ForEach([&](qzComponent* component) {
        if (component->IsType(qzAnimComponent::StaticTypeId()) && anims++ < kVisibleParts) {
            static_cast<qzAnimComponent*>(component)->SetVisible(visible);
        } else if (component->IsType(qzTextComponent::StaticTypeId()) && texts++ < kVisibleParts) {
            static_cast<qzTextComponent*>(component)->SetVisible(visible);
        }
    });
}
