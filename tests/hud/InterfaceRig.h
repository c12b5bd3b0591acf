#pragma once
// The interface test rig: the render test bed with the interface data the fixture kit writes (tile and cursor
// banks, the menus' strings and font), an input map on channel 0's controller fed through the input device,
// the numbered sounds with a recorder of every play request, and fixed 1/60 s steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "fixture/qzInterfaceManifest.h"
#include "fixture/qzMenuTexts.h"
#include "fixture/qzPaletteWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "hud/InterfaceTables.h"
#include "hud/MenuFrames.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzKeyboard.h"
#include "qzMenuManager.h"
#include "qzSoundManager.h"
#include "support/qzFileSet.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzSoundFixture.h"
#include "support/qzSoundRecorder.h"

// The English text "menus/menus.stb" holds for a key ("" for none).
inline std::string MenuText(const std::string& key) { return key.empty() ? std::string() : fixture::MenuEnglishText(key); }

class InterfaceRig : public qzRenderTestEnv {
public:
    static constexpr float kStep = 1.0f / 60.0f;
    // Pad buttons of the rig's input map.
    enum Pad { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kA = 5, kB = 7, kSelect = 13, kStart = 14, kPointerButton = 26 };

protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        ASSERT_TRUE(qzFileSet::WriteOnceFrom<fixture::WriteInterfaceData>(*m_folder));
        WritePixelTestFont(InterfaceTables::kMenuFont);
        static const fixture::Bytes s_strings = fixture::WriteStringTable(fixture::InterfaceStringsRecipe());
        m_folder->Write(InterfaceTables::kMenuStrings, s_strings);
        m_map = fixture::WriteInputMap({{"up", {{{fixture::kPad, kUp}}}},
                                        {"down", {{{fixture::kPad, kDown}}}},
                                        {"left", {{{fixture::kPad, kLeft}}}},
                                        {"right", {{{fixture::kPad, kRight}}}},
                                        {"buttonA", {{{fixture::kPad, kA}}}},
                                        {"buttonB", {{{fixture::kPad, kB}}}},
                                        {"start", {{{fixture::kPad, kStart}}}},
                                        {"select", {{{fixture::kPad, kSelect}}}}});
        m_folder->Write(qzInputMap::kFileName, m_map);
        m_input = std::make_unique<qzInput>();
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "rig map"));
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_soundGroup));
        m_soundStarted = true;
        m_sounds = std::make_unique<qzSoundRecorder>();
        m_savedHooks = qzMenuManager::s_hooks;
        MenuFrames::Install();
    }
    void TearDown() override {
        qzMenuManager::s_hooks = m_savedHooks;
        m_sounds.reset();
        if (m_input) qzKeyboard::Get()->Clear();
        m_input.reset();
        if (m_soundStarted) qzSoundManager::Get().Release();
        qzRenderTestEnv::TearDown();
    }

    // The input of the next frame on channel 0: these pad buttons down, every other up.
    void Input(std::initializer_list<int> buttons) {
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(kStep);
    }
    // The pointer at (x, y) world units of the interface (the normalised position x 20, x 12), button 26 as given.
    void PointerInput(float x, float y, bool down) {
        m_input->GetDevice()->m_pointers[0][0] = qzVec3(x / 20.0f, y / 12.0f, 0.0f);
        if (down) Input({kPointerButton});
        else Input({});
    }
    void Key(int key, bool down) {
        qzKeyboard::s_rawState[key] = down ? 1.0f : 0.0f;
        qzKeyboard::Get()->Update(kStep);
    }
    qzController* Controller() const { return m_input->GetController(0); }
    // Writes "menus/menus.stb" again with these rows (key, text) in every language.
    void WriteMenuStrings(const std::vector<std::pair<std::string, std::string>>& texts) {
        fixture::StringTableRecipe strings = fixture::InterfaceStringsRecipe();
        for (const auto& [key, text] : texts) {
            const auto row = std::find(strings.rows.begin(), strings.rows.end(), key);
            const std::vector<std::optional<std::string>> cells(strings.columns.size(), text);
            if (row == strings.rows.end()) {
                strings.rows.push_back(key);
                strings.cells.push_back(cells);
            } else {
                strings.cells[size_t(row - strings.rows.begin())] = cells;
            }
        }
        m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(strings));
    }

    fixture::Bytes m_map;
    std::unique_ptr<qzInput> m_input;
    std::unique_ptr<qzSoundRecorder> m_sounds;
    qzSoundGroup m_soundGroup = {};
    bool m_soundStarted = false;
    qzMenuHooks m_savedHooks;
};

// The rig with the kit's palettes loaded and a fresh active save record, put back afterwards.
class PaletteInterfaceRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        ASSERT_TRUE(qzFileSet::WriteOnceFrom<fixture::WritePalettes>(*m_folder));
        m_palettes = std::make_unique<PaletteManager>();
        m_saved = SaveManager::Get()->GetActiveRecord();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
    }
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord() = m_saved;
        m_palettes.reset();
        InterfaceRig::TearDown();
    }

    std::unique_ptr<PaletteManager> m_palettes;
    SaveSlotRecord m_saved;
};
