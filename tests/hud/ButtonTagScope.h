#pragma once
// Formatted text recognises the "b" tag (an input icon) while a scope lives; the tag table before it is put
// back. Tags read by the tests: the player each tag's icon follows.
#include <cstdint>
#include <vector>

#include "hud/ButtonTag.h"
#include "hud/InputIcon.h"
#include "qzRenderObjectFont.h"
#include "qzTextComponent.h"
#include "qzTextFormatter.h"
#include "qzTextTag.h"

class ButtonTagScope {
public:
    ButtonTagScope() : m_savedTags(g_textTagFactories), m_savedCount(g_textTagCount) {
        g_textTagFactories = m_tags;
        g_textTagCount = 1;
    }
    ~ButtonTagScope() {
        g_textTagFactories = m_savedTags;
        g_textTagCount = m_savedCount;
    }
    ButtonTagScope(const ButtonTagScope&) = delete;
    ButtonTagScope& operator=(const ButtonTagScope&) = delete;

    // The player index of every "b" tag's icon of the text as last laid out, in text order.
    static std::vector<int32_t> TagPlayers(const qzTextComponent* text) {
        std::vector<int32_t> players;
        const qzTextFormatResults* results = text ? text->m_renderObject.GetResults() : nullptr;
        if (!results) return players;
        results->openTags.ForEach([&players](qzTextTag* tag) {
            if (tag->m_type == qzTextTag::kType_Button) players.push_back(static_cast<ButtonTag*>(tag)->GetIcon()->m_playerIndex);
        });
        return players;
    }

private:
    class Factory : public qzTextTagFactory {
    public:
        qzTextTag* Create(void*, int32_t, int32_t) override { return new ButtonTag(); }
    };
    Factory m_factory;
    const qzTextTagEntry m_tags[1] = {{"b", &m_factory}};
    const qzTextTagEntry* m_savedTags;
    int32_t m_savedCount;
};
