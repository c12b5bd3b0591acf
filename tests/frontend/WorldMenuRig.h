#pragma once
// The rig of a menu the stage world holds (the mirror, the stage board): the palette interface rig with a world
// in a given game state, the dialogue tables the menu talks through, and the active save slot put back
// afterwards. A menu is driven frame by frame with the dialogue updated first, as the world does.
#include <initializer_list>
#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzDemoDialogue.h"
#include "hud/InterfaceRig.h"
#include "media/DialogueManager.h"
#include "save/SaveManager.h"
#include "stage/tqWorld.h"
#include "qzFont.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "support/qzStateRequest.h"

class WorldMenuRig : public PaletteInterfaceRig {
protected:
    void SetUpWorld(int32_t gameState) {
        m_savedState = qzWorldManager::s_currentState;
        qzWorldManager::s_currentState = gameState;
        m_world = new tqWorld(nullptr, 0);
        m_slotIndex = SaveManager::Get()->GetActiveSlotIndex();
        m_slot = SaveManager::Get()->GetSlot(m_slotIndex);
    }
    void TearDown() override {
        delete m_world;
        m_world = nullptr;
        if (m_dialogue) {
            DialogueManager::Get().Close();
            qzFont::DestroyAll();
            qzFont::ResetPoolsForTests();
        }
        DropStateRequest();
        SaveManager::Get()->GetSlot(m_slotIndex) = m_slot;
        qzWorldManager::s_currentState = m_savedState;
        PaletteInterfaceRig::TearDown();
    }
    // The kit's demo dialogue with the rows a menu adds, its speakers and their portraits.
    void LoadDialogue(const fixture::StringTableRecipe& table) {
        m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(table));
        m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
        m_folder->Write(fixture::kDemoPortraitBank, fixture::WriteAnb(fixture::DemoPortraitRecipe()));
        DialogueManager::Get().Init();
        m_dialogue = true;
    }
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    template <class Menu>
    void Frame(Menu& menu, std::initializer_list<int> buttons = {}) {
        Input(buttons);
        if (m_dialogue) DialogueManager::Get().Update(kStep);
        menu.Update(kStep);
    }
    template <class Menu>
    void Press(Menu& menu, int button) {
        Frame(menu, {button});
        Frame(menu);
    }
    template <class Menu>
    bool RunUntil(Menu& menu, int32_t state, int frames = 600) {
        for (int i = 0; i < frames && menu.GetState() != state; ++i) Frame(menu);
        return menu.GetState() == state;
    }
    static std::string Text(const qzTextComponent* text) {
        const char* value = text ? text->m_renderObject.GetText() : nullptr;
        return value ? value : "";
    }
    static std::string PageText() {
        const DialogueManager& dialogue = DialogueManager::Get();
        const qzTextComponent* text = dialogue.GetPageCount() ? dialogue.GetPage(0).text : nullptr;
        return Text(text);
    }

    tqWorld* m_world = nullptr;
    bool m_dialogue = false;
    int32_t m_savedState = 0;
    uint32_t m_slotIndex = 0;
    SaveSlotRecord m_slot;
};
