/*
 * Loads the card document, holds it in shared static state and answers lookups of battles, cards,
 * decks, orders, layouts and scripted moves with pointers straight into its tables. Load takes the
 * document from a cache by path hash, or reads and parses it, and then keeps a counted reference.
 * The lookups go through that reference, so they need a Load first, and the pointers they return
 * belong to the document, not to the caller. Release undoes a load so that a later Load starts
 * again.
 */
#include "cards/CardDataManager.h"

#include <string>

#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzRenderDevice.h"

namespace {
qzList<qzResource> s_cache[kResourceBuckets];
}  // namespace

CardDataManager::Statics& CardDataManager::Get() {
    static Statics* statics = new Statics();
    return *statics;
}

bool CardDataManager::Load(const char* path) {
    Statics& s = Get();
    if (s.m_loaded) return true;
    const uint32_t hash = qzHashString(path);
    CardData* data = static_cast<CardData*>(qzResource::Find(s_cache, hash));
    if (!data) {
        if (!qzFileReader::IsInData(path)) {
            qzLog("Card data \"%s\" is missing\n", path);
            return false;
        }
        qzFileReader reader;
        const void* bytes = reader.ReadAll(path);
        if (!bytes) {
            qzLog("Card data \"%s\" could not be read\n", path);
            return false;
        }
        std::string error;
        // Parsed in place inside the new resource, because the header pointer set below refers to
        // a member of this same object.
        data = new CardData(hash);
        if (!data->m_document.Parse(static_cast<const uint8_t*>(bytes), reader.GetSize(), &error)) {
            qzLog("Card data \"%s\" is refused: %s\n", path, error.c_str());
            reader.FreeReadAll();
            delete data;
            return false;
        }
        reader.FreeReadAll();
        data->m_pHeader = &data->m_document.GetHeader();
        // Linked after the parse has succeeded, so a refused document is not in the cache for a
        // later Load to find.
        data->LinkInto(s_cache);
    }
    s.m_cardData = CardDataRef(data);
    // The card sprites need textures: without a render device (the rules alone) nothing is preloaded.
    if (qzRenderDevice::GetIfExists() && qzFileReader::IsInData(kCardBank)) {
        // The count is also the next free slot; Release and ResetStatics put it back to 0, so the
        // following load fills entry 0 again.
        PreloadedAnim& anim = s.m_preloadedAnims[s.m_preloadedAnimCount++];
        anim.m_bank = qzAnbBank::Acquire(kCardBank);
        anim.m_set = qzAnbSpriteSet::Acquire(kCardBank);
    }
    s.m_loaded = true;
    return true;
}

// Drops the manager's reference and nothing else; the loaded flag and the preloaded animations are
// Release's part.
void CardDataManager::Unload() { Get().m_cardData.Reset(); }

void CardDataManager::ReleaseAnims() {
    // Walks the whole array rather than the counted entries, so callers may zero the count before
    // or after this call.
    for (PreloadedAnim& anim : Get().m_preloadedAnims) {
        anim.m_set.Reset();
        anim.m_bank.Reset();
        anim.m_reserved = 0;
    }
}

void CardDataManager::Release() {
    Statics& s = Get();
    if (!s.m_loaded) return;
    Unload();
    s.m_loaded = false;
    ReleaseAnims();
    s.m_preloadedAnimCount = 0;
}

// Unlike Release, works without looking at the loaded flag.
void CardDataManager::ResetStatics() {
    Statics& s = Get();
    s.m_cardData.Reset();
    s.m_loaded = false;
    s.m_preloadedAnimCount = 0;
    ReleaseAnims();
}

const CardDataHeader* CardDataManager::GetHeader() {
    const CardDataRef& data = Get().m_cardData;
    return data ? data->m_pHeader : nullptr;
}

const CardBattleData* CardDataManager::GetBattle(uint32_t index) {
    const CardDataRef& m_cardData = Get().m_cardData;
    QZ_ASSERT_TEXT(m_cardData, "m_cardData");
    QZ_ASSERT_TEXT(index < m_cardData->m_pHeader->m_cardBattleCount,
                   "index < m_cardData->m_pHeader->m_cardBattleCount");
    return &m_cardData->m_pHeader->m_battles[index];
}

const char* CardDataManager::GetBattleName(uint32_t index) {
    // Called for its two assertions alone; past them the header exists and the index fits the name
    // table, which has one slot per battle.
    GetBattle(index);
    return GetHeader()->m_battleNames[index];
}

const CardRecord* CardDataManager::FindCard(int32_t id) {
    const CardDataHeader* header = GetHeader();
    // The sign is tested before the cast, since -1 as unsigned would be 4294967295.
    if (!header || id < 0 || uint32_t(id) >= header->m_cardCount) return nullptr;
    return &header->m_cards[id];
}

const CardAiParams& CardDataManager::GetAiParams(const CardBattleData* battle) {
    const CardDataHeader* header = GetHeader();
    if (!header || !battle || battle->m_aiParams < 0) return CardAiParams::Default();
    return header->m_aiParams[battle->m_aiParams];
}

const CardTableLayout* CardDataManager::GetLayout(const CardBattleData* battle) {
    const CardDataHeader* header = GetHeader();
    if (!header || !battle || battle->m_layout < 0) return nullptr;
    return &header->m_layouts[battle->m_layout];
}

const CardDeck* CardDataManager::GetDeck(const CardBattleData* battle, int32_t side) {
    const CardDataHeader* header = GetHeader();
    // The mask keeps the index within the two-entry array: side 2 reads entry 0, side 3 entry 1.
    if (!header || !battle || battle->m_deck[side & 1] < 0) return nullptr;
    return &header->m_decks[battle->m_deck[side & 1]];
}

const CardDeckOrder* CardDataManager::GetDeckOrder(const CardBattleData* battle, int32_t side) {
    const CardDataHeader* header = GetHeader();
    // Orders are named from 1, so that a zeroed field means none: 3 gives m_deckOrders[2]. The
    // deck index above counts from 0 and uses -1 for none.
    const int32_t named = battle ? battle->DeckOrder(side) : 0;
    if (!header || named <= 0) return nullptr;
    return &header->m_deckOrders[named - 1];
}

const CardDataFormat* CardDataManager::GetScriptedMoves(const CardBattleData* battle, int32_t side) {
    const CardDataHeader* header = GetHeader();
    const int32_t named = battle ? battle->ScriptedMoves(side) : 0;
    if (!header || named <= 0) return nullptr;
    return &header->m_moveLists[named - 1];
}
