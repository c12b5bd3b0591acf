/*
 * Runs an on-screen keyboard on which a player spells a name in Latin letters or kana. The
 * constructor sets up the menu, texts and buttons, then BuildKeys fills the grid for the current
 * mode, and does so again whenever a mode button is accepted. Each grid key carries its code point
 * in its action's m_spare, which OnAccept encodes as UTF-8 into m_rName. Typing, deleting and
 * SetName share one rule: m_uCharCount and m_uByteLength cover the counted characters, one
 * overflow character may follow them, and all bytes after that are zero. MaySelect keeps the links
 * between grid and buttons in step with the player's column.
 */
#include "frontend/NameEntryPrompt.h"

#include <cstdio>
#include <cstring>

#include "hud/CornerCursor.h"
#include "qzAssert.h"
#include "qzHashString.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kAlphaColumns = 11, kAlphaRows = 4;
constexpr int32_t kKanaColumns = 20, kKanaRows = 5;
constexpr uint32_t kIdeographicSpace = 0x3000;
// Adding the shift turns hiragana into the matching katakana: U+3042 (あ) becomes U+30A2 (ア).
// Punctuation and blank keys lie outside the range and stay as they are.
constexpr uint32_t kHiraganaFirst = 0x3041, kHiraganaLast = 0x309F, kKatakanaShift = 0x60;
// The order is used twice: ColumnButton indexes it by column group, and the constructor links
// neighbours in it left and right.
constexpr int32_t kButtons[4] = {NameEntryPrompt::kNameEntryKey_Hiragana, NameEntryPrompt::kNameEntryKey_Katakana,
                                 NameEntryPrompt::kNameEntryKey_Alphanumeric, NameEntryPrompt::kNameEntryKey_Done};
// The kana grid, row after row, columns in groups of five; U+3000 is a blank key.
constexpr const char* kKanaRowsText[kKanaRows] = {
    "あいうえおはひふへほがぎぐげごぁぃぅぇぉ",
    "かきくけこまみむめもざじずぜぞゃゅょ\u3000っ",
    "さしすせそや\u3000ゆ\u3000よだぢづでど、。ー？！",
    "たちつてとらりるれろばびぶべぼ「」・‥…",
    "なにぬねのわ\u3000\u3000をんぱぴぷぺぽ\u3000\u3000\u3000\u3000\u3000",
};
// The alphanumeric grid: codes from "A" upward, row 3 from "0"; these codes stand for punctuation.
constexpr char kAlphaSwaps[][2] = {{':', '_'}, {'[', '-'}, {'\\', '.'}, {']', ','}, {'^', '!'},
                                   {'_', '\''}, {'`', '&'}, {'a', '.'}};

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
uint32_t SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character at text; answers its byte length, 0 at the end or a broken sequence.
uint32_t Decode(const char* text, uint32_t* codePoint) {
    // A terminator inside a sequence is no continuation byte, so a text cut in mid-character
    // yields 0 and is not read past its end. The bytes E3 81 82 give 3, 1 and 2 as payload, which
    // combine to 0x3042.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const uint32_t length = p[0] ? SequenceLength(p[0]) : 0;
    if (length == 0) return 0;
    uint32_t value = length == 1 ? p[0] : length == 2 ? p[0] & 0x1Fu : length == 3 ? p[0] & 0x0Fu : p[0] & 0x07u;
    for (uint32_t i = 1; i < length; ++i) {
        if (!IsContinuation(p[i])) return 0;
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    if (codePoint) *codePoint = value;
    return length;
}

// Writes no terminator and at most three bytes, so codes must stay below 0x10000; callers assert
// that and pass a zeroed buffer of four.
uint32_t Encode(uint32_t code, char* out) {
    if (code < 0x80) {
        out[0] = char(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = char(0xC0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (code >> 12));
    out[1] = char(0x80 | ((code >> 6) & 0x3F));
    out[2] = char(0x80 | (code & 0x3F));
    return 3;
}

// The button a column leads to (0: none) and each button's home column (-1: none), by mode.
int32_t ColumnButton(int32_t mode, bool japanese, int32_t column) {
    // Kana columns fall into four groups of five, one per button: column 8 leads to index 1,
    // katakana. In the alphanumeric grid columns 9 and 10 lead to done, and the three mode buttons
    // share columns 0 to 8 in threes, under Japanese only.
    if (mode != NameEntryPrompt::kKeyboardMode_Alphanumeric) return kButtons[column / 5];
    if (column >= 9) return NameEntryPrompt::kNameEntryKey_Done;
    return japanese ? kButtons[column / 3] : 0;
}

int32_t HomeColumn(int32_t mode, bool japanese, int32_t button) {
    // Relies on the four button keys being consecutive numbers starting with hiragana. Each home
    // column lies in the group that ColumnButton maps to the same button, so going up or down and
    // back is consistent.
    const int32_t index = button - NameEntryPrompt::kNameEntryKey_Hiragana;
    if (mode != NameEntryPrompt::kKeyboardMode_Alphanumeric) {
        constexpr int32_t kKanaHomes[4] = {3, 7, 11, 15};
        return kKanaHomes[index];
    }
    if (button == NameEntryPrompt::kNameEntryKey_Done) return 9;
    return japanese ? index * 3 : -1;
}
}  // namespace

uint32_t NameEntryPrompt::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Column 3, row 2 gives "key_032", and its hash is the menu key. AddKey builds names in the same
// format; if the two differed, BuildKeys would not find its own keys.
int32_t NameEntryPrompt::KeyOf(int32_t column, int32_t row) {
    char name[16];
    snprintf(name, sizeof(name), "key_%02i%i", column, row);
    return int32_t(qzHashString(name));
}

// Copies whole characters only and always leaves room for a terminator, so size must be at least
// 1. With size 4 and two three-byte kana, the first fits (0 + 3 + 1 = 4), the second does not, and
// 3 is returned. It also stops at a broken sequence; null text gives an empty name.
uint32_t NameEntryPrompt::CopyName(char* out, uint32_t size, const char* text) {
    uint32_t used = 0;
    while (text && text[used]) {
        const uint32_t length = Decode(text + used, nullptr);
        if (length == 0 || used + length + 1 > size) break;
        used += length;
    }
    if (text && text[used]) qzLog("Name \"%.*s\" cut at %u bytes\n", int(used), text, used);
    // Skipped for an empty result, where text may be null.
    if (used) memcpy(out, text, used);
    memset(out + used, 0, size - used);
    return used;
}

NameEntryPrompt::NameEntryPrompt(int32_t defaultNameIndex) {
    m_bJapanese = qzPlatform::Get().IsJapanese();
    m_keyboardMode = m_bJapanese ? kKeyboardMode_Hiragana : kKeyboardMode_Alphanumeric;
    m_blinkTime = 0.0f;
    // An index outside 0 to 3 falls back to the first default name.
    m_defaultNameIndex = defaultNameIndex >= 0 && defaultNameIndex <= 3 ? defaultNameIndex : 0;
    m_baseFont = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;

    m_menu = new qzMenuManager(this);
    m_menu->m_strings.Bind(kStrings);
    m_menu->Load(kLayoutPath);
    m_menu->Build(kLayoutName);
    m_children.AddComponent(m_menu, true);

    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    m_cursor = new CornerCursor(pass);
    m_cursor->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position);
    m_children.AddComponent(m_cursor, true);
    m_menu->m_listener = m_cursor;

    m_cursorText = new qzTextComponent();
    m_cursorText->Setup(pass, kFont, "_", kWhite, qzRenderObjectFont::kAlign_CentreX, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false,
                        m_baseFont, qzTextBox{1, 1.0f, 0.0f, 0.0f});
    m_children.AddComponent(m_cursorText, true);
    m_nameText = new qzTextComponent();
    m_nameText->Setup(pass, kFont, " ", kWhite, qzRenderObjectFont::kAlign_Left, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false,
                      m_baseFont, qzTextBox{1, 8.0f, 0.0f, 0.0f});
    m_nameText->m_position = qzVec3(0.0f, 3.0f, 0.0f);
    m_nameText->SetText(m_rName);
    m_children.AddComponent(m_nameText, true);
    UpdateCursorPosition();

    // The mode buttons exist under Japanese only; done is always there and joins their ring under Japanese.
    for (int32_t i = 0; i < 4; ++i) {
        qzMenuItem* item = m_menu->FindItem(kButtons[i]);
        if (!item) continue;
        const bool done = kButtons[i] == kNameEntryKey_Done;
        if (!m_bJapanese && !done) {
            item->SetVisible(false, true);
            continue;
        }
        qzMenuAction* action = item->FindComponent<qzMenuAction>();
        if (!action) {
            action = new qzMenuAction(m_menu, kButtons[i]);
            item->AddComponent(action, true);
        }
        // No home column yet; BuildKeys sets it for the current mode.
        action->m_spare = -1;
        if (m_bJapanese) {
            // The ring wraps at both ends: for i = 0, (0 + 3) % 4 = 3 makes done the left
            // neighbour of hiragana. Adding 3 instead of subtracting 1 avoids a negative
            // remainder.
            action->SetLink(kMenuInput_Left, kButtons[(i + 3) % 4]);
            action->SetLink(kMenuInput_Right, kButtons[(i + 1) % 4]);
        }
        if (m_baseFont) {
            if (qzTextComponent* label = item->FindComponent<qzTextComponent>()) {
                label->m_renderObject.SetFont(kFont, true);
            }
        }
    }
    // Has to come last: BuildKeys uses the cursor and looks up the button actions created in the
    // loop above.
    m_menu->Select(BuildKeys(), true, false);
}

NameEntryPrompt::~NameEntryPrompt() { m_children.DestroyComponents(); }

void NameEntryPrompt::PlaySound(int32_t event) { m_emitter.Play(kSoundScene, event); }

void NameEntryPrompt::AddKey(int32_t column, int32_t row, uint32_t codePoint, const qzVec3& position, bool baseFont) {
    QZ_ASSERT_TEXT(codePoint, "uKeyValue");
    QZ_ASSERT_TEXT(codePoint < 0x10000, "uKeyValue < 0x10000");
    char name[16];
    snprintf(name, sizeof(name), "key_%02i%i", column, row);
    qzMenuItem* item = new qzMenuItem();
    item->SetName(name);
    item->SetGroup(kLayoutName);
    // The key must equal KeyOf for this cell, since links and lookups are made with KeyOf.
    item->m_key = int32_t(item->m_nameHash);
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = position;
    item->AddComponent(transform, true);
    // Four zeroed bytes hold the longest result of Encode, three bytes, and its terminator.
    char label[4] = {};
    Encode(codePoint == kIdeographicSpace ? ' ' : codePoint, label);
    qzTextComponent* text = new qzTextComponent();
    text->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), kFont, label, kWhite, qzRenderObjectFont::kAlign_CentreX,
                qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, baseFont, qzTextBox{1, 6.0f, 0.0f, 0.0f});
    text->m_position = position + qzVec3(0.0f, -0.4f, 0.0f);
    text->SetVisible(true);
    item->AddComponent(text, true);
    qzMenuAction* action = new qzMenuAction(m_menu, item->m_key);
    // This is the code OnAccept types. A blank kana key types an ordinary space rather than
    // U+3000.
    action->m_spare = int32_t(codePoint == kIdeographicSpace ? ' ' : codePoint);
    item->AddComponent(action, true);
    m_menu->AddItem(item);
}

// Replaces the grid with the one for m_keyboardMode: old keys go first, then new ones are added,
// linked among themselves and joined to the buttons. The buttons themselves stay, so the selection
// can remain on one during a mode switch.
int32_t NameEntryPrompt::BuildKeys() {
    // Clears the largest grid, not the current one, as the previous mode may have had more keys:
    // from 20 by 5 kana to 11 by 4 alphanumeric. Columns left at zero in the edge arrays tell
    // MaySelect that they do not exist now.
    for (int32_t column = 0; column < kMaxColumns; ++column) {
        for (int32_t row = 0; row < kMaxRows; ++row) {
            const int32_t key = KeyOf(column, row);
            if (m_menu->FindItem(key)) m_menu->UnlinkAction(key, true);
        }
        m_topRowKeys[column] = m_bottomRowKeys[column] = 0;
    }
    const bool kana = m_keyboardMode != kKeyboardMode_Alphanumeric;
    QZ_ASSERT_TEXT(kana || m_keyboardMode == kKeyboardMode_Alphanumeric, "m_keyboardMode == kKeyboardMode_Alphanumeric");
    m_cursor->m_minHalfExtent = kana ? 0.4f : 0.5f;
    const int32_t columns = kana ? kKanaColumns : kAlphaColumns;
    const int32_t rows = kana ? kKanaRows : kAlphaRows;
    const bool kanji = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;
    for (int32_t row = 0; row < rows; ++row) {
        const char* cursor = kana ? kKanaRowsText[row] : nullptr;
        for (int32_t column = 0; column < columns; ++column) {
            uint32_t code = 0;
            qzVec3 at;
            if (kana) {
                // Each kana row must hold exactly 20 characters, one per column. In a shorter row
                // Decode would answer 0 at the end, and AddKey would be handed a zero code.
                cursor += Decode(cursor, &code);
                if (m_keyboardMode == kKeyboardMode_Katakana && code >= kHiraganaFirst && code <= kHiraganaLast) {
                    code += kKatakanaShift;
                }
                const float factor = kanji ? 1.42f : 1.34f, offset = kanji ? -15.5f : -14.7f;
                // column / 5 adds one empty key width between groups: with factor 1.34, column 4
                // sits at -9.34 and column 5 at -6.66, two steps apart.
                at = qzVec3(float(column + column / 5) * factor + offset, 0.8f - 1.6f * float(row), 0.0f);
            } else {
                // Rows 0 to 2 run through 33 codes from 'A', so the last seven lie past 'Z' and
                // are swapped. Row 2, column 4 gives 65 + 22 + 4 = 91, '[', which becomes '-'.
                code = row == 3 ? uint32_t('0' + column) : uint32_t('A' + row * kAlphaColumns + column);
                for (const char(&swap)[2] : kAlphaSwaps) {
                    if (code == uint32_t(uint8_t(swap[0]))) {
                        code = uint8_t(swap[1]);
                        // Stopping at the first match matters: ':' becomes '_', which is itself a
                        // later entry and would otherwise turn into an apostrophe.
                        break;
                    }
                }
                at = qzVec3(2.0f * float(column) - 10.1f, 0.8f - 1.8f * float(row), 0.0f);
            }
            AddKey(column, row, code, at, kana);
        }
    }
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            qzMenuAction* action = m_menu->FindAction(KeyOf(column, row));
            if (!action) continue;
            // Every link wraps within the grid, so row 0 leads up to the last row and column 0
            // leads left to the last column.
            action->SetLink(kMenuInput_Up, KeyOf(column, (row + rows - 1) % rows));
            action->SetLink(kMenuInput_Down, KeyOf(column, (row + 1) % rows));
            action->SetLink(kMenuInput_Left, KeyOf((column + columns - 1) % columns, row));
            action->SetLink(kMenuInput_Right, KeyOf((column + 1) % columns, row));
        }
    }
    // Runs after the wrapping links and overwrites them at the top and bottom edges, so that the
    // buttons lie between the two. A column without a button keeps its wrap, as columns 0 to 8 do
    // outside Japanese.
    for (int32_t column = 0; column < columns; ++column) {
        m_topRowKeys[column] = uint32_t(KeyOf(column, 0));
        m_bottomRowKeys[column] = uint32_t(KeyOf(column, rows - 1));
        const int32_t button = ColumnButton(m_keyboardMode, m_bJapanese, column);
        if (!button || !m_menu->FindAction(button)) continue;
        m_menu->FindAction(int32_t(m_topRowKeys[column]))->SetLink(kMenuInput_Up, button);
        m_menu->FindAction(int32_t(m_bottomRowKeys[column]))->SetLink(kMenuInput_Down, button);
    }
    for (int32_t button : kButtons) {
        if (qzMenuAction* action = m_menu->FindAction(button)) action->m_spare = HomeColumn(m_keyboardMode, m_bJapanese, button);
    }
    return KeyOf(0, 0);
}

// Never refuses a selection; it uses the moment before the change to redirect the buttons. Up from
// a button leads to the bottom row and Down to the top row, continuing the vertical wrap.
bool NameEntryPrompt::MaySelect(int32_t oldKey, int32_t newKey) {
    // First puts every button back to its home column, which undoes the link left by an earlier
    // visit. This is what remains when a button is reached from another button.
    for (int32_t button : kButtons) {
        qzMenuAction* action = m_menu->FindAction(button);
        if (!action || action->m_spare < 0 || action->m_spare >= kMaxColumns) continue;
        action->SetLink(kMenuInput_Up, int32_t(m_bottomRowKeys[action->m_spare]));
        action->SetLink(kMenuInput_Down, int32_t(m_topRowKeys[action->m_spare]));
    }
    if (newKey < kNameEntryKey_Hiragana || newKey > kNameEntryKey_Done) return true;
    qzMenuAction* action = m_menu->FindAction(newKey);
    if (!action) return true;
    for (int32_t column = 0; column < kMaxColumns; ++column) {
        // On arrival from the edge of the grid, the button leads back to that same column. Coming
        // down from kana column 8 to katakana, Up returns to column 8 instead of home column 7.
        // Zero entries are columns the current mode lacks and must not match.
        if (!m_topRowKeys[column]) continue;
        if (uint32_t(oldKey) != m_topRowKeys[column] && uint32_t(oldKey) != m_bottomRowKeys[column]) continue;
        action->SetLink(kMenuInput_Up, int32_t(m_bottomRowKeys[column]));
        action->SetLink(kMenuInput_Down, int32_t(m_topRowKeys[column]));
        break;
    }
    return true;
}

void NameEntryPrompt::OnSelectionChanged(int32_t) {
    // The first call only uses up the flag, so the initial selection makes no move sound.
    if (m_bFirstSelection) m_bFirstSelection = false;
    else PlaySound(kSound_Move);
}

// Handles three kinds of key in turn: done, which fills in a default name if nothing was typed,
// the mode buttons, and finally grid keys, which add a character.
void NameEntryPrompt::OnAccept(int32_t key) {
    if (key == kNameEntryKey_Done) {
        PlaySound(kSound_Done);
        if (m_rName[0] == 0) {
            const char* name = m_menu->m_strings.Get(kDefaultNameKeys[m_defaultNameIndex]);
            // A default name too long for the buffer is cut on a character boundary.
            CopyName(m_rName, kNameSize, name);
        }
        m_bDone = true;
        return;
    }
    if (key >= kNameEntryKey_Hiragana && key <= kNameEntryKey_Alphanumeric) {
        PlaySound(kSound_Type);
        m_keyboardMode = key == kNameEntryKey_Hiragana   ? kKeyboardMode_Hiragana
                         : key == kNameEntryKey_Katakana ? kKeyboardMode_Katakana
                                                         : kKeyboardMode_Alphanumeric;
        BuildKeys();
        return;
    }
    qzMenuAction* action = m_menu->FindAction(key);
    if (!action) return;
    const uint32_t code = uint32_t(action->m_spare);
    QZ_ASSERT_TEXT(code < 0x10000, "code < 0x10000");
    char bytes[4] = {};
    const uint32_t length = Encode(code, bytes);
    // A preloaded name of long sequences can leave too little room for one more character.
    if (m_uByteLength + length >= kNameSize) return;
    PlaySound(kSound_Type);
    memcpy(m_rName + m_uByteLength, bytes, length);
    // Below the limit the new character is counted. At the limit it is written after the counted
    // ones and the counters stay: with eight letters typed, a ninth goes to byte 8, and a tenth
    // replaces it there.
    if (m_uCharCount < kMaxNameChars) {
        ++m_uCharCount;
        m_uByteLength = uint8_t(m_uByteLength + length);
        memset(m_rName + m_uByteLength, 0, kNameSize - m_uByteLength);
    } else {
        // Clearing the rest removes the tail of a longer overflow character, such as the last two
        // bytes of a kana replaced by a letter.
        memset(m_rName + m_uByteLength + length, 0, kNameSize - m_uByteLength - length);
    }
    m_nameText->SetText(m_rName[0] ? m_rName : " ");
    UpdateCursorPosition();
}

void NameEntryPrompt::OnBack(int32_t) {
    if (m_uCharCount == 0) return;
    PlaySound(kSound_Delete);
    // A byte after the counted length means there is an overflow character. It alone is removed
    // and the counters stay; this test depends on the unused bytes being zero.
    if (m_rName[m_uByteLength] != 0) {
        memset(m_rName + m_uByteLength, 0, kNameSize - m_uByteLength);
    } else {
        --m_uCharCount;
        --m_uByteLength;
        // Steps back over continuation bytes to the lead byte. For "Aあ" the length goes from 4 to
        // 3, then 2, then 1, where the lead byte E3 stops the loop and the memset clears it.
        while (m_uByteLength > 0 && IsContinuation(uint8_t(m_rName[m_uByteLength]))) {
            m_rName[m_uByteLength] = 0;
            --m_uByteLength;
        }
        memset(m_rName + m_uByteLength, 0, kNameSize - m_uByteLength);
    }
    m_nameText->SetText(m_rName[0] ? m_rName : " ");
    UpdateCursorPosition();
}

// Rebuilds both counters from the text. Nine letters give used 9 but length 8, so the ninth is
// stored as overflow while count and byte length both stay at 8.
void NameEntryPrompt::SetName(const char* text) {
    char copy[kNameSize];
    CopyName(copy, kNameSize, text);
    uint32_t count = 0, length = 0, used = 0;
    // Eight characters count; a ninth stays as the overflow character, and nothing after it.
    while (copy[used] && count <= kMaxNameChars) {
        const uint32_t bytes = Decode(copy + used, nullptr);
        if (bytes == 0) break;
        used += bytes;
        if (count < kMaxNameChars) length = used;
        ++count;
    }
    memset(m_rName, 0, kNameSize);
    // CopyName has already limited the text to kNameSize - 1 bytes, so the copy fits and a zero
    // follows it.
    memcpy(m_rName, copy, used);
    m_uCharCount = uint8_t(count < kMaxNameChars ? count : kMaxNameChars);
    m_uByteLength = uint8_t(length);
    m_nameText->SetText(m_rName[0] ? m_rName : " ");
    UpdateCursorPosition();
}

void NameEntryPrompt::UpdateCursorPosition() {
    // One character is 0.8 wide, so the cursor moves from -3.6 to 2.8 at eight characters. An
    // overflow character does not move it, as the count stays at 8.
    m_cursorText->m_position = qzVec3(-3.6f + 0.8f * float(m_uCharCount), 2.9f, 0.0f);
}

void NameEntryPrompt::Update(float dt) {
    m_children.UpdateComponents(dt);
    m_emitter.Update(dt);
    m_blinkTime += dt;
    // Blinks on a 40 frame cycle at 60 frames a second, taken from elapsed time rather than from
    // the number of calls. Remainders 0 to 20 show the cursor and 21 to 39 hide it; at 0.5
    // seconds, frame 30, it is hidden.
    const int32_t frames = int32_t(m_blinkTime * 60.0f);
    m_cursorText->SetVisible(frames % 40 <= 20);
}
