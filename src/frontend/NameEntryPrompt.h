#pragma once
// The on-screen keyboard that names a save file: an alphanumeric grid in every language and, under Japanese,
// hiragana and katakana grids with buttons to switch between them. It shows the typed name with a blinking
// cursor and fills in the campaign's default name when the player finishes with none. The owner polls m_bDone
// and reads m_rName.
#include <cstdint>

#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"

class CornerCursor;
class qzTextComponent;

class NameEntryPrompt : public qzMenuImplementor, public qzComponent {
public:
    enum KeyboardMode : int32_t { kKeyboardMode_Alphanumeric = 0, kKeyboardMode_Hiragana = 1, kKeyboardMode_Katakana = 2 };
    enum ButtonKey : int32_t {
        kNameEntryKey_Hiragana = 63,
        kNameEntryKey_Katakana = 64,
        kNameEntryKey_Alphanumeric = 65,
        kNameEntryKey_Done = 66,
    };
    enum Sound : int32_t { kSound_Move = 82, kSound_Delete = 83, kSound_Type = 84, kSound_Done = 85 };
    static constexpr int32_t kSoundScene = 0;
    static constexpr uint32_t kMaxNameChars = 8;
    static constexpr uint32_t kNameSize = 28;
    static constexpr int32_t kMaxColumns = 20;
    static constexpr int32_t kMaxRows = 5;
    static constexpr const char* kLayoutPath = "menus/fileSelect.mnb";
    static constexpr const char* kLayoutName = "nameEntry";
    static constexpr const char* kStrings = "menus/menus.stb";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kDefaultNameKeys[4] = {"defaultName_tolvin", "defaultName_plague",
                                                         "defaultName_vorozer", "defaultName_king"};

    // defaultNameIndex: the slot's uPlayerType; a value outside 0..3 reads as 0.
    explicit NameEntryPrompt(int32_t defaultNameIndex);
    ~NameEntryPrompt() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Preloads a saved name: at most 27 bytes on a character boundary, stopping at a broken sequence; eight
    // characters count and a ninth stands as the overflow character.
    void SetName(const char* text);

    // qzMenuImplementor.
    bool CanSelect(int32_t oldKey, int32_t newKey) override { return MaySelect(oldKey, newKey); }
    bool MaySelect(int32_t oldKey, int32_t newKey);
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;

    // The key of a key item (column, row), as its name "key_%02i%i" hashes.
    static int32_t KeyOf(int32_t column, int32_t row);
    // Copies text into out (size bytes with the terminator) on a character boundary, stopping at a broken
    // sequence; answers the bytes copied.
    static uint32_t CopyName(char* out, uint32_t size, const char* text);

    int32_t GetKeyboardMode() const { return m_keyboardMode; }
    bool IsJapanese() const { return m_bJapanese; }
    uint32_t GetCharCount() const { return m_uCharCount; }
    uint32_t GetByteLength() const { return m_uByteLength; }
    uint32_t GetTopRowKey(int32_t column) const { return m_topRowKeys[column]; }
    uint32_t GetBottomRowKey(int32_t column) const { return m_bottomRowKeys[column]; }
    qzMenuManager* GetMenu() const { return m_menu; }
    CornerCursor* GetCursor() const { return m_cursor; }
    qzTextComponent* GetNameText() const { return m_nameText; }
    qzTextComponent* GetCursorText() const { return m_cursorText; }

    bool m_bDone = false;
    char m_rName[kNameSize] = {};
    qzSoundEmitter m_emitter;

private:
    int32_t BuildKeys();
    void UpdateCursorPosition();
    void AddKey(int32_t column, int32_t row, uint32_t codePoint, const qzVec3& position, bool baseFont);
    void PlaySound(int32_t event);

    bool m_bJapanese = false;
    int32_t m_keyboardMode = kKeyboardMode_Alphanumeric;
    uint32_t m_topRowKeys[kMaxColumns] = {};
    uint32_t m_bottomRowKeys[kMaxColumns] = {};
    qzObject m_children;
    CornerCursor* m_cursor = nullptr;
    qzMenuManager* m_menu = nullptr;
    qzTextComponent* m_nameText = nullptr;
    qzTextComponent* m_cursorText = nullptr;
    uint8_t m_uCharCount = 0;
    uint8_t m_uByteLength = 0;
    float m_blinkTime = 0.0f;
    bool m_bFirstSelection = true;
    int32_t m_defaultNameIndex = 0;
    bool m_baseFont = false;  // "Japanese - Kanji" draws the buttons, name and cursor in the base font
};
