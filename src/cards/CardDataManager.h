#pragma once
// The loaded card data and the card animations preloaded with it: static state for the whole run. The card
// game's screens load it; the release sequence undoes the load.
#include <cstdint>

#include "cards/CardDataFormat.h"
#include "qzAnbBank.h"
#include "qzAnbSpriteSet.h"
#include "qzResource.h"

// The card data resource: cached by path hash and counted like every file kind.
class CardData : public qzResource {
public:
    explicit CardData(uint32_t nameHash) : qzResource(nameHash) {}

    CardDataDocument m_document;
    const CardDataHeader* m_pHeader = nullptr;
};
using CardDataRef = qzResourceRef<CardData>;

class CardDataManager {
public:
    static constexpr const char* kPath = "cards/cardData.cdb";
    static constexpr const char* kCardBank = "cards/carder.anb";
    static constexpr int32_t kPreloadedMax = 32;

    struct PreloadedAnim {
        qzAnbBankRef m_bank;
        qzAnbSpriteSetRef m_set;
        int32_t m_reserved = 0;
    };
    struct Statics {
        CardDataRef m_cardData;
        bool m_loaded = false;
        int32_t m_preloadedAnimCount = 0;
        PreloadedAnim m_preloadedAnims[kPreloadedMax];
    };
    // Never destroyed: the banks' and sprite sets' caches may be gone by the time static destructors run.
    static Statics& Get();

    // Reads and checks the document and makes it the card data; with a render device, preloads the card bank;
    // sets loaded. Already loaded: true at once. A missing or refused file logs a line naming it and answers
    // false, changing nothing.
    static bool Load(const char* path = kPath);
    // The release sequence: only when loaded, Unload, loaded off, ReleaseAnims, count 0, entries cleared.
    static void Release();
    static void Unload();
    static void ReleaseAnims();
    static void ResetStatics();

    static bool IsLoaded() { return Get().m_loaded; }
    // Null without card data.
    static const CardDataHeader* GetHeader();
    // Requires card data and index < the battle count (fatal otherwise).
    static const CardBattleData* GetBattle(uint32_t index);
    static const char* GetBattleName(uint32_t index);
    // The record of a card identifier of the table, or null for any other identifier or without card data.
    static const CardRecord* FindCard(int32_t id);
    // The battle's parameter block, or the default block (no battle, or a battle that names none).
    static const CardAiParams& GetAiParams(const CardBattleData* battle);
    // The battle's table layout, or null for the plain 5 x 5 table.
    static const CardTableLayout* GetLayout(const CardBattleData* battle);
    // The deck of a side, the fixed order of a side and the scripted moves of a side, or null when none.
    static const CardDeck* GetDeck(const CardBattleData* battle, int32_t side);
    static const CardDeckOrder* GetDeckOrder(const CardBattleData* battle, int32_t side);
    static const CardDataFormat* GetScriptedMoves(const CardBattleData* battle, int32_t side);
};
