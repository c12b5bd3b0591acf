#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture/qzFontWriter.h"
#include "fixture/qzInterfaceManifest.h"
#include "fixture/qzPakWriter.h"
#include "hud/InterfaceTables.h"
#include "hud/MenuFrames.h"
#include "qzFilePak.h"
#include "qzFileReader.h"
#include "qzFuzzTargets.h"
#include "qzMenuLayout.h"
#include "qzMenuManager.h"
#include "qzRenderDevice.h"

namespace {
// The menus' font and the frames' tile banks, which every game's data holds, as in-memory files while one input
// builds: the fixture kit's pixel font under the font path of the menus and its bank of each frame style.
class MenuData {
public:
    MenuData() {
        static const fixture::Bytes kPack = [] {
            const std::string path = qzMenuManager::kFontPath;
            const std::string stem = path.substr(0, path.rfind('.'));
            const std::string page = stem.substr(stem.rfind('/') + 1) + "_0.png";
            const fixture::PixelFont font = fixture::MakePixelFont(page, 1);
            const std::string fnt = fixture::WriteFnt(font.recipe);
            std::vector<fixture::PakEntry> files = {{path, fixture::Bytes(fnt.begin(), fnt.end())},
                                                    {stem + "_0.png", font.png}};
            std::set<std::string> banks;
            for (const InterfaceTables::FrameStyle& style : InterfaceTables::kFrameStyles) {
                if (banks.insert(style.bank).second) {
                    files.push_back({style.bank, fixture::WriteAnb(fixture::InterfaceTileBankRecipe(style.bank))});
                }
            }
            return fixture::WritePak(files);
        }();
        uint8_t* data = qzFileReader::AllocBuffer(uint32_t(kPack.size()));
        memcpy(data, kPack.data(), kPack.size());
        const char* error = nullptr;
        m_pack = qzFilePak::Create(data, uint32_t(kPack.size()), &error);
        if (!m_pack) qzFuzzFail("MenuLayout", error);
    }
    ~MenuData() { qzFilePak::Unload(m_pack); }
    MenuData(const MenuData&) = delete;
    MenuData& operator=(const MenuData&) = delete;

private:
    qzFilePak* m_pack = nullptr;
};
}  // namespace

int qzFuzzMenuLayout(const uint8_t* data, size_t size) {
    // The loader reads a 4-byte-aligned whole-file buffer.
    std::vector<uint32_t> aligned((size + 3) / 4 + 1);
    if (size) memcpy(aligned.data(), data, size);
    if (qzMenuLayout::Check(aligned.data(), size)) return 0;
    // The bytes stay the caller's; the last reference deletes the layout.
    qzResourceRef<qzMenuLayout> ref(new qzMenuLayout(reinterpret_cast<const uint8_t*>(aligned.data()), size));
    const qzMenuLayout& layout = *ref.Get();
    // An item's animation is a bank file the data must hold, and a missing or damaged bank stops the program by
    // design; this process holds only the frames' banks, so a layout that names one is not built.
    bool namesAnim = false;
    for (uint32_t m = 0; m < layout.GetMenuCount(); ++m) {
        char name[qzMenuLayout::kNameSize + 1];
        layout.GetMenuName(m, name);
        if (strlen(name) > qzMenuLayout::kNameSize) qzFuzzFail("MenuLayout", "a menu name runs past its field");
        for (uint32_t i = 0; i < layout.GetItemCount(m); ++i) {
            qzMenuLayoutItem item;
            layout.GetItem(m, i, &item);
            if (strlen(item.text) > 64 || strlen(item.anim) > 64 || strlen(item.colour) > 8) {
                qzFuzzFail("MenuLayout", "an item text runs past its field");
            }
            if (item.anim[0]) namesAnim = true;
        }
    }

    if (namesAnim) return 0;

    // Accepted bytes build every menu's items, with the game's frames, as a menu screen does. The frame hooks
    // are the process's: put back as they were.
    qzRenderDevice* device = qzFuzzRenderDevice();
    const qzMenuHooks hooks = qzMenuManager::s_hooks;
    MenuFrames::Install();
    {
        MenuData data;
        qzMenuManager manager(nullptr);
        manager.m_layoutRef = std::move(ref);
        manager.Build(nullptr);
        manager.Update(1.0f / 60.0f);
    }
    qzMenuManager::s_hooks = hooks;
    device->FlushDeferredDeletes();
    return 0;
}
