/*
 * Parses the input as a card data document and, once it is accepted, follows each battle into the
 * tables it refers to. Most references are used as they come, so an index that Parse let through
 * by mistake turns into a bad read here, while deck cards, gem counts and gem positions are tested
 * outright. A refusal ends the run early but has to carry a reason.
 */
#include <cstring>

#include "cards/CardDataFormat.h"
#include "qzFuzzTargets.h"

int qzFuzzCardData(const uint8_t* data, size_t size) {
    CardDataDocument document;
    std::string error;
    if (!document.Parse(data, size, &error)) {
        if (error.empty()) qzFuzzFail("CardData", "a refusal without a reason");
        return 0;
    }
    // Everything the match reads: each record inside the bytes, each index within its table.
    const CardDataHeader& h = document.GetHeader();
    // Volatile, so that the table reads feeding it are not optimised away; the total itself is not
    // used.
    volatile int64_t sum = 0;
    for (uint32_t i = 0; i < h.m_cardBattleCount; ++i) {
        const CardBattleData& b = h.m_battles[i];
        sum = sum + int64_t(strlen(h.m_battleNames[i]));
        if (b.m_layout >= 0) sum = sum + int64_t(strlen(h.m_layouts[b.m_layout].m_name));
        if (b.m_aiParams >= 0) sum = sum + h.m_aiParams[b.m_aiParams].I(1);
        for (int32_t side = 0; side < 2; ++side) {
            if (b.m_deck[side] >= 0) {
                for (int32_t id : h.m_decks[b.m_deck[side]].m_cards) {
                    if (id < 0 || uint32_t(id) >= h.m_cardCount) {
                        qzFuzzFail("CardData", "a deck card outside the table");
                    }
                    sum = sum + h.m_cards[id].m_arrows[0];
                }
            }
            // Deck orders and scripted moves are numbered from 1, with 0 for none: a value of 3
            // reads row 2.
            if (b.DeckOrder(side) > 0) sum = sum + h.m_deckOrders[b.DeckOrder(side) - 1].m_order[11];
            if (b.ScriptedMoves(side) > 0) {
                const CardDataFormat& list = h.m_moveLists[b.ScriptedMoves(side) - 1];
                CardAiMove move;
                // The index starts before the first move and ReadNextMove has to advance it, or
                // the loop would not end. A list of 3 stops with the index at 2, and an empty list
                // is not entered.
                for (int32_t index = -1; index + 1 < list.m_moveCount;) list.ReadNextMove(index, move);
                sum = sum + move.code;
            }
        }
        if (b.m_rewards >= 0) sum = sum + h.m_rewards[b.m_rewards].m_count;
        const bool given = b.m_gemStartPos[0] >= 0;
        // A first position of 0 or more means the battle lists its gem positions, which lowers the
        // limit from 8 gems to 5.
        if (b.m_gemCount > 8 || (given && b.m_gemCount > 5)) qzFuzzFail("CardData", "a gem count past the table");
        for (uint32_t g = 0; given && g < b.m_gemCount; ++g) {
            if (b.m_gemStartPos[g] < 6 || b.m_gemStartPos[g] > 18) qzFuzzFail("CardData", "a gem outside the centre");
        }
    }
    return 0;
}
