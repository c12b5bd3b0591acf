#pragma once
// Inline markup tags of laid-out text ("<f c=0xFCA048>word</f>"): the formatter creates one object per opening
// tag and records where it opens and closes; the text render object lets it change the drawing state for the
// glyphs in between. The engine supplies the base and the colour, shake, wave and bob tags; the game names them.
#include <cstdint>

#include "qzList.h"

class qzRenderObjectFont;
class qzTextTag;

// Creates the tag object of one use of a tag name.
class qzTextTagFactory {
public:
    virtual ~qzTextTagFactory() = default;
    virtual qzTextTag* Create(void* context, int32_t a, int32_t b) = 0;
};

struct qzTextTagEntry {
    const char* name;
    qzTextTagFactory* factory;
};

struct qzNamedColour {
    const char* name;
    uint32_t colour;  // 0xAABBGGRR
};

// The game's tag table; tags are recognised only while the count is 1 or more.
extern const qzTextTagEntry* g_textTagFactories;
extern int32_t g_textTagCount;
// The game's colour names for the "cn" attribute of the colour tag.
extern const qzNamedColour* g_namedColours;
extern int32_t g_namedColourCount;

struct qzTextTagAttribute {
    char name[32];
    int32_t index;  // -1 ends a table
};

class qzTextTag {
public:
    enum Type : int32_t { kType_Colour = 1, kType_Shake = 2, kType_Wave = 3, kType_SoftBreak = 6, kType_Button = 7 };

    explicit qzTextTag(int32_t type = kType_SoftBreak) : m_type(type) {}
    virtual ~qzTextTag();
    virtual void SetAttribute(int32_t, const char*, int32_t) {}
    virtual void OnParsed() {}
    virtual void SetTime(float dt) { m_step = dt; }
    virtual void Apply(qzRenderObjectFont*, int32_t) {}
    virtual void Restore(qzRenderObjectFont*, int32_t) {}
    virtual float GetWidth() { return 0.0f; }

    // Index of the first attribute row whose name begins with the given characters, or -1.
    int32_t FindAttribute(const char* name, int32_t length) const;

    int32_t m_type;
    const char* m_start = nullptr;
    int32_t m_openLength = 0;
    const char* m_end = nullptr;
    int32_t m_closeLength = 0;
    int32_t m_factoryIndex = -1;
    const qzTextTagAttribute* m_attributes = nullptr;
    float m_step = 0.0f;
    qzListNode<qzTextTag> m_openNode{this};
    qzListNode<qzTextTag> m_closedNode{this};
};

class qzTextTagColour : public qzTextTag {
public:
    qzTextTagColour();
    void SetAttribute(int32_t index, const char* value, int32_t length) override;
    void Apply(qzRenderObjectFont* object, int32_t line) override;
    void Restore(qzRenderObjectFont* object, int32_t glyph) override;

    uint32_t m_colour = 0xFF000000u;
    uint32_t m_alternateColour = 0xFF000000u;
    uint32_t m_savedColour = 0xFF000000u;
    bool m_useAlternate = false;
};

class qzTextTagShake : public qzTextTag {
public:
    qzTextTagShake();
    void SetAttribute(int32_t index, const char* value, int32_t length) override;
    void Apply(qzRenderObjectFont* object, int32_t line) override;
    void Restore(qzRenderObjectFont* object, int32_t glyph) override;

    bool m_autoSize = true;
    float m_x = 0.051f;
    float m_y = 0.051f;
};

class qzTextTagWave : public qzTextTag {
public:
    qzTextTagWave();
    void SetAttribute(int32_t index, const char* value, int32_t length) override;
    void Apply(qzRenderObjectFont* object, int32_t line) override;
    void Restore(qzRenderObjectFont* object, int32_t glyph) override;

    float m_amplitude = 0.15f;
    float m_phase = 0.0f;
    float m_increment = 0.3f;
    float m_speed = 8.0f;
};

class qzTextTagBob : public qzTextTag {
public:
    qzTextTagBob();
    void SetAttribute(int32_t index, const char* value, int32_t length) override;
    void Apply(qzRenderObjectFont* object, int32_t line) override;
    void Restore(qzRenderObjectFont* object, int32_t glyph) override;

    float m_amplitude = 0.05f;
    float m_phase = 0.0f;
    float m_speed = 1.2f;
};

// A factory of one of the engine's tag classes.
template <typename T>
class qzTextTagFactoryOf : public qzTextTagFactory {
public:
    qzTextTag* Create(void*, int32_t, int32_t) override { return new T(); }
};
