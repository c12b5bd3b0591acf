#pragma once
// The picture-book introduction of a new save file: seven pages of the campaign's prologue, each a frozen stack
// of layers from one bank faded in and out through a numbered series of palette images, with a line of text and
// a controller light that follow the page. It ends, or is skipped, into the first stage.
#include <cstdint>

#include "cinema/SkipPrompt.h"
#include "cinema/StorybookPage.h"
#include "media/AssetManager.h"
#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzTextComponent;
class qzTexture;

class StorybookIntroEnv : public qzEnv, public StateListener {
public:
    enum State : int32_t { kState_Start = 0, kState_Intro = 1, kState_Idle = 3, kState_Outro = 4, kState_Finish = 5 };
    static constexpr const char* kCommonPak = "story.pak";
    static constexpr const char* kCampaignPak = "story_%s.pak";
    static constexpr const char* kLayerBank = "menus/storybook_1.anb";
    static constexpr const char* kSequence = "storybook";
    static constexpr uint32_t kPaletteCount = 255;
    static constexpr uint32_t kMaxPreloads = 20;
    static constexpr int32_t kMaxLayers = 7;
    static constexpr float kSkipDelay = 0.5f;
    static constexpr float kCycleTime = 0.1333f;
    static constexpr float kMusicDelay = 0.2f;
    static constexpr int32_t kMusicEvents[StorybookPage::kCampaignCount] = {29, 543, 643, 29};
    static constexpr uint32_t kStatNewGames = 2;  // row of the statistics table
    static constexpr int32_t kFirstStage = 11;

    StorybookIntroEnv();
    ~StorybookIntroEnv() override;
    void Update(float dt) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // The palette image loaded from the packs under the path, or null (logged).
    qzTexture* FindPalette(const char* path) const;
    // The page property (a string) of the property layer: "<name>_<token>" first, then the plain name.
    const char* GetPageString(const char* name) const;
    void SetPaletteFade(float position, bool force);
    void CycleVorozerPalette();

    int32_t GetState() const { return m_stateMachine.GetState(); }
    int32_t GetPageIndex() const { return m_pageIndex; }
    int32_t GetLayerCount() const { return m_layerCount; }
    int32_t GetCurrentPaletteIndex() const { return m_currentPaletteIndex; }
    const qzTexture* GetCurrentPalette() const { return m_currentPalette; }
    qzAnimComponent* GetLayer(int32_t i) const { return m_layers[i]; }
    qzTextComponent* GetText() const { return m_text; }
    uint32_t GetPreloadCount() const { return m_preloadCount; }
    uint32_t GetLoadedPaletteCount() const { return m_paletteCount; }
    float GetTimeIntro() const { return m_timeIntro; }
    float GetTextIntro() const { return m_textIntro; }
    float GetTextFade() const { return m_textFade; }
    float GetTimeIdle() const { return m_timeIdle; }
    uint32_t GetLight() const { return m_light; }
    SkipPrompt& GetSkipPrompt() { return m_skipPrompt; }

private:
    void LoadPack(const char* path, int32_t slot);
    void EnterPage();
    void SetLight(float f);
    float PageFloat(const char* name, float fallback) const;
    int32_t PageInt(const char* name, int32_t fallback) const;
    const StorybookPage& Page() const { return m_pages[m_pageIndex]; }

    const StorybookPage* m_pages = nullptr;
    uint32_t m_playerType = 0;
    int32_t m_layerCount = 0;
    int32_t m_palCount = 0;
    int32_t m_palStart = 0;
    qzTexture* m_currentPalette = nullptr;
    int32_t m_currentPaletteIndex = 0;
    int32_t m_palNotVisible = 0;
    uint32_t m_preloadCount = 0;
    uint32_t m_paletteCount = 0;
    qzTexture* m_palettes[kPaletteCount] = {};
    uint32_t m_paletteHashes[kPaletteCount] = {};
    SkipPrompt m_skipPrompt;
    int32_t m_pageCount = StorybookPage::kPageCount;
    float m_timeIntro = 0.5f, m_timeIdle = 2.0f, m_timeOutro = 0.5f, m_textIntro = 0.5f, m_textFade = 1.0f;
    int32_t m_pageIndex = -1;
    float m_totalTime = 0.0f;
    qzAnimComponent* m_layers[kMaxLayers] = {};
    qzAnimComponent* m_preloads[kMaxPreloads] = {};
    float m_cycleTimer = kCycleTime;
    int32_t m_cycleFrame = 0;
    qzTextComponent* m_text = nullptr;
    qzStateMachine m_stateMachine;
    qzLocalizedStringTable m_strings;
    bool m_bStopMusic = true;
    qzSoundEmitter m_soundEmitter;
    AssetRef m_packs[2];
    const qzTexture* m_fontPalettes[3] = {};
    uint32_t m_light = 0;
};
