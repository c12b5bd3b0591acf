/*
 * Checks how render passes are set up, sorted, sized and drawn, and what they cost in draw calls,
 * texture binds and state changes. Small recording objects log their draws to a shared list for
 * the tests about wrapping and hidden passes, while later tests put real sprites and tile layers
 * into the blended world pass, render a frame and read back counters or pixels. The passes outlive
 * each device, so a test must restore what it changes in them, while objects leave their pass when
 * they are destroyed.
 */
#include "qzRenderPass.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qzCamera.h"
#include "qzGameCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderObject.h"
#include "qzRenderObjectSprite.h"
#include "qzRenderObjectTiles.h"
#include "qzTexture.h"
#include "qzVertexBuffer.h"
#include "qzRenderObjectCapture.h"
#include "qzRenderObjectPostScale.h"
#include "qzRenderTarget.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Records every draw: its name and the translation it was drawn at.
struct DrawRecord {
    std::string name;
    float x, y;
};
// Shared by all recording objects and not emptied between tests, so a test that reads it clears it
// first.
std::vector<DrawRecord> s_draws;

class RecordingObject : public qzRenderObject {
public:
    // The fixed start (1, 2) lets a test tell a shifted draw from a plain one; z is the depth used
    // for sorting.
    explicit RecordingObject(const char* name, float z = 0.0f) : m_name(name) { SetTranslation(1.0f, 2.0f, z); }
    void Draw() override { s_draws.push_back({m_name, GetX(), GetY()}); }
    std::string m_name;
};

std::string DrawnNames() {
    std::string names;
    for (const DrawRecord& d : s_draws) names += (names.empty() ? "" : " ") + d.name;
    return names;
}

// The list holds base pointers and the cast to RecordingObject is unchecked, so pass only lists
// filled entirely with recording objects. Names come out from head to tail.
std::string ListNames(const qzList<qzRenderObject>& list) {
    std::string names;
    list.ForEach([&names](qzRenderObject* o) { names += (names.empty() ? "" : " ") + static_cast<RecordingObject*>(o)->m_name; });
    return names;
}

class qzRenderPassTest : public qzRenderTestEnv {
protected:
    // The low-resolution target's size after the window took that size and a frame began.
    std::string TargetAfterWindowChange(int windowWidth, int windowHeight, bool border) {
        m_device->SetBorderMode(border);
        m_device->SetWindowSize(windowWidth, windowHeight, false);
        m_device->Render(0.0f);
        int width = 0, height = 0;
        qzRenderTarget::GetSize(0, &width, &height);
        return std::to_string(width) + " x " + std::to_string(height);
    }
};
}  // namespace

// Pass 12 draws between 5 and 6, and 10 before 9, so an index says nothing about a pass's place.
// Passes 0 and 13 have table state but are not in the draw order.
TEST_F(qzRenderPassTest, SetupRegistersTheDrawOrderWithTheTableState) {
    CreateDevice();
    std::vector<uint32_t> order;
    qzRenderPass::GetDrawOrder().ForEach([&order](qzRenderPass* pass) { order.push_back(pass->GetIndex()); });
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 3, 4, 5, 12, 6, 7, 8, 10, 9, 11}));

    struct Expected {
        uint32_t pass, target;
        bool gameCamera;
        uint8_t depthWrite, depthTest, blend, stencil;
        qzRenderPass::Comparator sort;
    };
    const qzRenderPass::Comparator up = qzRenderPass::DepthLess, down = qzRenderPass::DepthGreater;
    const Expected table[] = {
        {0, 0xffff, false, 1, 0, 1, 0, nullptr}, {1, 0, true, 1, 0, 1, 0, nullptr}, {2, 0, false, 0, 0, 0, 1, up},
        {3, 0, true, 1, 1, 0, 0, up},           {4, 0, true, 0, 1, 1, 0, down},    {5, 0, true, 0, 1, 1, 0, down},
        {6, 0, false, 0, 0, 1, 0, down},        {7, 0, true, 0, 0, 1, 0, down},    {8, 0, false, 0, 0, 1, 0, down},
        {9, 0, false, 0, 0, 1, 0, nullptr},     {10, 0, false, 0, 0, 1, 0, down},  {11, 0xffff, false, 0, 0, 0, 0, nullptr},
        {12, 0, false, 0, 0, 1, 0, down},           {13, 0, false, 0, 1, 1, 0, nullptr},
    };
    for (const Expected& e : table) {
        const qzRenderPass* pass = qzRenderPass::Get(e.pass);
        SCOPED_TRACE("pass " + std::to_string(e.pass));
        EXPECT_EQ(pass->m_target, e.target);
        qzCamera* camera = e.gameCamera ? static_cast<qzCamera*>(&qzGameCamera::GetDefault()) : &qzCamera::GetScreen();
        EXPECT_EQ(pass->m_cameras[0], camera);
        // Looking at slots 0 and 3 shows that a game camera pass has the camera at both ends of
        // the array, while a screen pass has the fourth slot null.
        EXPECT_EQ(pass->m_cameras[3], e.gameCamera ? camera : nullptr);
        EXPECT_EQ(pass->m_depthWrite, e.depthWrite);
        EXPECT_EQ(pass->m_depthTest, e.depthTest);
        EXPECT_EQ(pass->m_blend, e.blend);
        EXPECT_EQ(pass->m_stencilTest, e.stencil);
        EXPECT_EQ(pass->m_stencilWrite, e.stencil);
        EXPECT_EQ(pass->m_comparator, e.sort);
        EXPECT_EQ(pass->m_clearColourFlag || pass->m_clearDepthStencilFlag, e.pass == 1);
    }
    const qzList<qzRenderObject>& late = qzRenderPass::Get(11)->m_lateList;
    // Stops the test on a wrong size before the ends are compared. With exactly two entries, first
    // and last pin down the whole order, scaling before capture.
    ASSERT_EQ(late.GetSize(), 2u);
    EXPECT_EQ(late.GetFirst(), &qzRenderObjectPostScale::Get());
    EXPECT_EQ(late.GetLast(), qzRenderObjectCapture::GetInstance());
}

// a and c share depth 5 and b has 1. DepthLess gives b a c and DepthGreater gives a c b: the
// comparator moves b, while a stays before c both times. Without that rule, objects of equal depth
// could swap places when the list is sorted again.
TEST(qzRenderPass, SortKeepsEqualDepthsInInsertionOrder) {
    struct Case {
        qzRenderPass::Comparator comparator;
        const char* expected;
    };
    const Case cases[] = {{qzRenderPass::DepthLess, "b a c"}, {qzRenderPass::DepthGreater, "a c b"}};
    for (const Case& c : cases) {
        RecordingObject a("a", 5.0f), b("b", 1.0f), cc("c", 5.0f);
        qzList<qzRenderObject> list;
        // The list links nodes that live inside the objects, so the objects are declared before it
        // and outlive it.
        for (RecordingObject* o : {&a, &b, &cc}) list.PushBack(&o->m_listNode);
        qzRenderPass::SortByDepth(list, c.comparator);
        EXPECT_EQ(ListNames(list), c.expected);
        qzRenderPass::SortByDepth(list, c.comparator);
        EXPECT_EQ(ListNames(list), c.expected) << "a sorted list stays as it is";
        EXPECT_EQ(list.GetLast()->m_listNode.next, nullptr);
        EXPECT_EQ(list.GetSize(), 3u);
    }
    // A NaN depth never satisfies the comparator: such an object goes to the head.
    RecordingObject a("a", 1.0f), n("nan", std::numeric_limits<float>::quiet_NaN());
    qzList<qzRenderObject> list;
    list.PushBack(&a.m_listNode);
    list.PushBack(&n.m_listNode);
    // Comparisons with NaN are false both ways, yet it is not handled like an equal depth: pushed
    // after a, it still ends up in front.
    qzRenderPass::SortByDepth(list, qzRenderPass::DepthLess);
    EXPECT_EQ(ListNames(list), "nan a");
}

// The unit is 400 x 240, or 400 x 225 with borders, times the largest whole factor that fits the
// window. For 1366 x 768, 1366 / 400 and 768 / 240 both give 3, hence 1200 x 720. The factor does
// not fall below 1, so a 300 x 200 window still gets 400 x 240, and the low-resolution switch
// holds it at 1.
TEST(qzRenderPass, LowResTargetIsWholeUnitsOfTheBaseSize) {
    struct Case {
        int windowWidth, windowHeight;
        bool border, lowRes;
        int width, height;
    };
    const Case cases[] = {
        {1920, 1080, false, false, 1600, 960}, {1920, 1080, true, false, 1600, 900},
        {1920, 1080, false, true, 400, 240},   {1366, 768, false, false, 1200, 720},
        {300, 200, false, false, 400, 240},    {400, 239, false, false, 400, 240},
        {1920, 1080, true, true, 400, 225},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        qzRenderPass::GetLowResSize(c.windowWidth, c.windowHeight, c.border, c.lowRes, &width, &height);
        EXPECT_EQ(width, c.width) << c.windowWidth << " x " << c.windowHeight << " border " << c.border << " lowres "
                                  << c.lowRes;
        EXPECT_EQ(height, c.height) << c.windowWidth << " x " << c.windowHeight << " border " << c.border
                                    << " lowres " << c.lowRes;
    }
}

TEST_F(qzRenderPassTest, WindowChangeRebuildsTheLowResTarget) {
    SetArguments({"-window"});
    CreateDevice();
    EXPECT_EQ(TargetAfterWindowChange(1366, 768, false), "1200 x 720");
    EXPECT_EQ(TargetAfterWindowChange(800, 480, true), "800 x 450");
}

TEST_F(qzRenderPassTest, LowResSwitchKeepsOneUnit) {
    SetArguments({"-window", "-lowres"});
    CreateDevice();
    EXPECT_EQ(TargetAfterWindowChange(1600, 960, false), "400 x 240");
}

// The objects differ in the conditions for a second draw: a half width, the no-wrap flag, and the
// third component that the callback returns. Only the one that meets them all is drawn twice.
TEST_F(qzRenderPassTest, WrapDuplicateDrawsAtTheOffsetAndRestores) {
    CreateDevice();
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_World);
    RecordingObject wrapped("wrapped"), noBounds("noBounds"), excluded("excluded"), stays("stays");
    wrapped.m_boundsHalfWidth = excluded.m_boundsHalfWidth = 1.0f;
    stays.m_boundsHalfWidth = 1.0f;
    stays.m_flags = 0;
    excluded.m_flags = qzRenderObject::kFlag_NoWrap;
    for (RecordingObject* o : {&wrapped, &noBounds, &excluded, &stays}) qzRenderPass::AddRenderObject(pass, o);
    // The first two components are the shift of the duplicate, and a zero in the third declines
    // it. With (10, -4), the start (1, 2) becomes (11, -2).
    pass->m_wrapOffset = [](qzVec3* out, qzRenderObject* object) {
        const bool again = static_cast<RecordingObject*>(object)->m_name != "stays";
        *out = qzVec3(10.0f, -4.0f, again ? 1.0f : 0.0f);
    };
    s_draws.clear();
    qzRenderPass::Draw(pass);
    EXPECT_EQ(DrawnNames(), "wrapped wrapped noBounds excluded stays");
    ASSERT_EQ(s_draws.size(), 5u);
    EXPECT_FLOAT_EQ(s_draws[1].x, 11.0f);
    EXPECT_FLOAT_EQ(s_draws[1].y, -2.0f);
    EXPECT_FLOAT_EQ(wrapped.GetX(), 1.0f) << "translation restored after the duplicate";
    EXPECT_FLOAT_EQ(wrapped.GetY(), 2.0f);
    pass->m_wrapOffset = nullptr;  // the passes outlive the device: later tests of the process draw through it
}

TEST_F(qzRenderPassTest, DisabledOrHiddenPassNeitherDrawsNorClears) {
    qzRenderDevice* device = CreateDevice();
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    // The passes outlive the device: what this test changes is put back for later tests of the process.
    uint8_t savedColour[4];
    memcpy(savedColour, clear->m_clearColour, 4);
    RecordingObject object("object");
    qzRenderPass::AddRenderObject(clear, &object);
    const uint8_t red[4] = {255, 0, 0, 255};
    memcpy(clear->m_clearColour, red, 4);
    s_draws.clear();
    qzRenderPass::Draw(clear);
    EXPECT_EQ(DrawnNames(), "object");

    // Green now replaces red as the clear colour, so a clear by the disabled pass would show in
    // the pixel read below.
    clear->m_clearColour[0] = 0;
    clear->m_clearColour[1] = 255;
    clear->m_enabled = 0;
    qzRenderPass::Draw(clear);
    EXPECT_EQ(DrawnNames(), "object") << "a disabled pass drew";
    device->BindRenderTarget(0);
    const std::vector<uint8_t> pixel = ReadPixels(10, 10, 1, 1);
    EXPECT_EQ(pixel[0], 255) << "red of the first clear";
    EXPECT_EQ(pixel[1], 0) << "a disabled pass cleared";
    clear->m_enabled = 1;
    // The game's own switch hides it as well, whatever the screens left in m_enabled.
    clear->m_shown = 0;
    s_draws.clear();
    qzRenderPass::Draw(clear);
    EXPECT_EQ(DrawnNames(), "") << "a pass the game hid drew";
    clear->m_shown = 1;
    memcpy(clear->m_clearColour, savedColour, 4);
}

// The bias runs in steps of -0.019 / 64, about -0.0003, from 0 to 63 steps, and the 65th object
// repeats the first. The test does not assume which step the first object gets, as objects made
// earlier may have moved the cycle on; it asks for 64 different values instead.
TEST(qzRenderObject, DepthBiasCyclesOverSixtyFourObjects) {
    std::vector<RecordingObject*> objects;
    for (int i = 0; i < 65; ++i) objects.push_back(new RecordingObject("o"));
    std::set<float> biases;
    for (int i = 0; i < 64; ++i) {
        const float bias = objects[i]->m_depthBias;
        biases.insert(bias);
        EXPECT_LE(bias, 0.0f);
        EXPECT_GE(bias, -0.019f * 63.0f / 64.0f - 1e-6f);
        const float steps = bias / (-0.019f / 64.0f);
        EXPECT_NEAR(steps, std::round(steps), 1e-3f) << "object " << i;
    }
    EXPECT_EQ(biases.size(), 64u);
    EXPECT_EQ(objects[64]->m_depthBias, objects[0]->m_depthBias);
    for (RecordingObject* o : objects) delete o;
}

TEST(qzRenderObject, DestructorLeavesThePass) {
    qzRenderPass* pass = qzRenderPass::Get(6);
    {
        RecordingObject object("object");
        qzRenderPass::AddRenderObject(pass, &object);
        // A size of 1 assumes that the pass was empty before, so a test that leaves an object in
        // pass 6 would make this one fail.
        EXPECT_EQ(pass->m_objects.GetSize(), 1u);
    }
    EXPECT_TRUE(pass->m_objects.IsEmpty());
}

// Each EXPECT_DEATH statement runs in a child process, so the object stays in pass 6 here until
// its destructor takes it out. The patterns are matched against the child's error output and hold
// the text of the checked condition, so renaming something in a condition breaks them.
TEST(qzRenderPassDeathTest, ContractBreachesStop) {
    RecordingObject object("object");
    qzRenderPass::AddRenderObject(qzRenderPass::Get(6), &object);
    EXPECT_DEATH(qzRenderPass::AddRenderObject(qzRenderPass::Get(3), &object), "m_listNode.m_list == NULL");
    EXPECT_DEATH(qzRenderPass::AddToFixedPass(&object), "m_listNode.m_list == NULL");
    EXPECT_DEATH(qzRenderPass::Get(3)->SetCamera(4, nullptr), "nCameraIdx < kCamera_Count");
    EXPECT_DEATH(qzRenderTarget::GetSize(1, nullptr, nullptr), "index < kTarget_Count");
}

namespace render_pass_counts {
// A quad far larger than any view, so that whatever the camera, it covers the low-resolution target.
constexpr float kQuadHalf = 1000.0f;

// Holds the geometry, textures and objects of one scene and puts the objects into the see-through
// world pass. Create the device first, since the constructor uploads a buffer and creates
// textures. Destroying the scene takes its objects out of the pass.
struct Scene {
    qzVertexBuffer quad{kVertexLayout_PosTex, 4, GL_STATIC_DRAW};
    qzTexture opaque, opaque2, seeThrough;
    // Owns the objects; the pass merely links them, so clearing this vector also takes them out of
    // the pass.
    std::vector<std::unique_ptr<qzRenderObject>> objects;

    Scene() {
        const float corners[4][kPosTexFloats] = {{-kQuadHalf, kQuadHalf, 0, 0, 0},
                                                 {kQuadHalf, kQuadHalf, 0, 1, 0},
                                                 {-kQuadHalf, -kQuadHalf, 0, 0, 1},
                                                 {kQuadHalf, -kQuadHalf, 0, 1, 1}};
        memcpy(quad.GetBuffer(), corners, sizeof(corners));
        quad.m_vertexCount = 4;
        quad.Upload();
        // Alpha is the high byte: 0x80 in halfBlue is 128 of 255, which makes seeThrough the one
        // texture with see-through texels.
        const uint32_t white = 0xffffffffu, green = 0xff00ff00u, halfBlue = 0x80ff0000u;  // 0xAABBGGRR
        std::vector<uint32_t> pixels(4, white);
        opaque.Create(qzTexture::kFormat_RGBA, pixels.data(), 2, 2);
        pixels.assign(4, green);
        opaque2.Create(qzTexture::kFormat_RGBA, pixels.data(), 2, 2);
        pixels.assign(4, halfBlue);
        seeThrough.Create(qzTexture::kFormat_RGBA, pixels.data(), 2, 2);
    }
    ~Scene() { objects.clear(); }

    // The returned pointer is for further changes before rendering and is valid until objects is
    // cleared. Registering before the move works because moving the unique_ptr leaves the sprite
    // at its address.
    qzRenderObjectSprite* AddSprite(const qzTexture* texture, float z) {
        auto sprite = std::make_unique<qzRenderObjectSprite>();
        sprite->m_vertexBuffer = &quad;
        sprite->m_vertexCount = 4;
        sprite->m_texture = const_cast<qzTexture*>(texture);
        sprite->SetTranslation(0.0f, 0.0f, z);
        qzRenderPass::AddRenderObject(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough), sprite.get());
        objects.push_back(std::move(sprite));
        return static_cast<qzRenderObjectSprite*>(objects.back().get());
    }
    // A tile layer batch of one quad; opaque: every tile of it marked opaque.
    void AddLayer(const qzTexture* texture, float z, bool opaqueTiles) {
        auto layer = std::make_unique<qzRenderObjectTiles>();
        layer->m_vertexBuffer = &quad;
        layer->m_indexBuffer = qzRenderDevice::Get()->GetQuadIndexBuffer();
        layer->m_texture = texture;
        layer->m_vertexCount = 4;
        layer->m_opaque = opaqueTiles ? 1 : 0;
        layer->SetTranslation(0.0f, 0.0f, z);
        qzRenderPass::AddRenderObject(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough), layer.get());
        objects.push_back(std::move(layer));
    }
};

// Returns a copy, so a result such as the empty baseline outlasts later frames.
qzRenderCounters SeeThroughPassCounts(qzRenderDevice* device) {
    device->Render(0.0f);
    return device->GetPassCounters(qzRenderPass::kPass_WorldSeeThrough);
}
}  // namespace render_pass_counts

// Draw calls, texture binds and state changes of the blended world pass, over what the pass costs empty (its own
// state). The pass sorts far to near: the larger depth draws first.
TEST_F(qzRenderPassTest, CountersGiveTheDrawsBindsAndStateChangesOfEachScene) {
    using namespace render_pass_counts;
    qzRenderDevice* device = CreateDevice();
    enum Kind { kSprite, kTintedSprite, kOpaqueLayer, kTranslucentLayer };
    // The values index the textures array in the loop below, so both must keep the same order.
    enum Texture { kOpaque, kOpaque2, kSeeThrough };
    struct Item {
        Kind kind;
        Texture texture;
        float z;
    };
    struct Case {
        const char* scene;
        std::vector<Item> items;
        // states counts what comes on top of the empty pass. The see-through layer costs 3:
        // program, stencil on, stencil off. Three opaque layers cost 1 program, 3 x 2 stencil and
        // 1 blending off, 8 in all. The layer between two sprites costs 1 for the first sprite, 4
        // for the layer (program, stencil on and off, blending off) and 2 for the last sprite
        // (blending on, program), 7 in all.
        uint32_t draws, binds, states;
    };
    // Program per object kind; a tile layer switches the stencil test on and off around its draw; an opaque layer
    // of a texture without see-through texels draws with blending off, kept off for the next such layer and on
    // again for the next other object.
    const Case cases[] = {
        {"one sprite", {{kSprite, kOpaque, 0.0f}}, 1, 1, 1},
        {"two sprites of one texture share a draw", {{kSprite, kOpaque, 1.0f}, {kSprite, kOpaque, 0.0f}}, 1, 1, 1},
        {"three sprites of one texture share a draw",
         {{kSprite, kOpaque, 2.0f}, {kSprite, kOpaque, 1.0f}, {kSprite, kOpaque, 0.0f}}, 1, 1, 1},
        {"a sprite of another texture between two of one parts them",
         {{kSprite, kOpaque, 2.0f}, {kSprite, kOpaque2, 1.0f}, {kSprite, kOpaque, 0.0f}}, 3, 3, 1},
        {"a tinted sprite after an untinted one of its texture draws alone",
         {{kSprite, kOpaque, 1.0f}, {kTintedSprite, kOpaque, 0.0f}}, 2, 1, 2},
        {"two sprites of two textures", {{kSprite, kOpaque, 1.0f}, {kSprite, kOpaque2, 0.0f}}, 2, 2, 1},
        {"an opaque layer under a translucent one",
         {{kOpaqueLayer, kOpaque, 1.0f}, {kTranslucentLayer, kSeeThrough, 0.0f}}, 2, 2, 8},
        {"opaque tiles of a see-through texture keep blending", {{kOpaqueLayer, kSeeThrough, 0.0f}}, 1, 1, 3},
        {"three opaque layers of one texture switch blending off once",
         {{kOpaqueLayer, kOpaque, 2.0f}, {kOpaqueLayer, kOpaque, 1.0f}, {kOpaqueLayer, kOpaque, 0.0f}}, 3, 1, 8},
        {"an opaque layer between two sprites has blending off for itself alone",
         {{kSprite, kOpaque, 2.0f}, {kOpaqueLayer, kOpaque2, 1.0f}, {kSprite, kOpaque, 0.0f}}, 3, 3, 7},
    };
    const qzRenderCounters empty = SeeThroughPassCounts(device);
    EXPECT_EQ(empty.drawCalls, 0u);
    for (const Case& c : cases) {
        // Built anew for each case, so the objects of one case have left the pass before the next
        // is counted.
        Scene scene;
        const qzTexture* textures[] = {&scene.opaque, &scene.opaque2, &scene.seeThrough};
        for (const Item& item : c.items) {
            if (item.kind == kSprite || item.kind == kTintedSprite) {
                qzRenderObjectSprite* sprite = scene.AddSprite(textures[item.texture], item.z);
                if (item.kind == kTintedSprite) sprite->m_colour[1] = 128;
            }
            else scene.AddLayer(textures[item.texture], item.z, item.kind == kOpaqueLayer);
        }
        const qzRenderCounters counts = SeeThroughPassCounts(device);
        EXPECT_EQ(counts.drawCalls, c.draws) << c.scene;
        EXPECT_EQ(counts.textureBinds, c.binds) << c.scene;
        EXPECT_EQ(counts.stateChanges - empty.stateChanges, c.states) << c.scene;
        // Vertices are counted by index: three sprites in a shared draw give 18, so a batch that
        // loses or repeats a quad shows here.
        EXPECT_EQ(counts.vertices, 6 * c.items.size()) << c.scene << ": every object is one quad of six indices";
        const qzRenderCounters& frame = device->GetFrameCounters();
        EXPECT_GE(frame.drawCalls, counts.drawCalls + 1) << c.scene << ": the frame holds the post-scale draw too";
    }
}

namespace render_pass_counts {
// Fills the stencil with 1 where it draws: an interface mask over the whole target.
class StencilFill : public qzRenderObject {
public:
    // glClear takes no geometry and fills the whole target, but it obeys the stencil write mask,
    // so this object belongs in a pass that writes stencil. The clear value goes back to 0 so that
    // later clears do not fill the stencil with 1.
    void Draw() override {
        glClearStencil(1);
        glClear(GL_STENCIL_BUFFER_BIT);
        glClearStencil(0);
    }
};
}  // namespace render_pass_counts

// A tile layer draws only where the stencil holds 0, in a pass that tests no stencil of its own.
TEST_F(qzRenderPassTest, TilesStayOutOfTheInterfacesStencilMasks) {
    using namespace render_pass_counts;
    qzRenderDevice* device = CreateDevice();
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        Scene scene;
        StencilFill mask;
        if (masked) qzRenderPass::AddRenderObject(qzRenderPass::Get(qzRenderPass::kPass_StencilMasks), &mask);
        scene.AddLayer(&scene.opaque2, 0.0f, false);
        device->Render(0.0f);
        EXPECT_EQ(device->GetPassCounters(qzRenderPass::kPass_WorldSeeThrough).drawCalls, 1u);
        device->BindRenderTarget(0);
        const std::vector<uint8_t> pixel = ReadPixels(10, 10, 1, 1);
        ASSERT_EQ(pixel.size(), 4u);
        // Unmasked, the pixel is pure green and the left side is true. Masked, the draw is still
        // sent but its pixels are rejected, so the left side must be false.
        EXPECT_EQ(pixel[1] == 255 && pixel[0] == 0, !masked) << "green tiles only outside the mask";
    }
}

// Sprites drawn in one batch land where each lands drawn alone: the batch's picture is the two alone together.
TEST_F(qzRenderPassTest, BatchedSpritesLandWhereEachDrawnAloneWould) {
    using namespace render_pass_counts;
    qzRenderDevice* device = CreateDevice();
    Scene scene;
    qzVertexBuffer small(kVertexLayout_PosTex, 8, GL_STATIC_DRAW);
    // Two images of one set: the second a smaller quad.
    const float corners[8][kPosTexFloats] = {{-3, 3, 0, 0, 0}, {3, 3, 0, 1, 0}, {-3, -3, 0, 0, 1}, {3, -3, 0, 1, 1},
                                             {-1, 2, 0, 0, 0}, {1, 2, 0, 1, 0}, {-1, -2, 0, 0, 1}, {1, -2, 0, 1, 1}};
    memcpy(small.GetBuffer(), corners, sizeof(corners));
    small.m_vertexCount = 8;
    small.Upload();
    struct Placed {
        float x, y, z, scale;
        uint16_t image;
    };
    // The first quad covers x -11 to -5; the second, of half width 1 scaled by 1.5, covers 6 to 9.
    // They do not overlap, which the merging of the two pictures below relies on.
    const Placed placed[] = {{-8.0f, 1.0f, 1.0f, 1.0f, 0}, {7.5f, -2.25f, 0.0f, 1.5f, 1}};
    // Renders the chosen sprites and returns the pass's draw count with the pixels of the whole
    // target. Earlier sprites are dropped first, so each picture holds just the ones asked for.
    auto picture = [&](bool first, bool second) {
        scene.objects.clear();
        for (int i = 0; i < 2; ++i) {
            if (!(i == 0 ? first : second)) continue;
            qzRenderObjectSprite* sprite = scene.AddSprite(&scene.opaque, placed[i].z);
            sprite->m_vertexBuffer = &small;
            // Each image takes four vertices, so image 1 starts at vertex 4.
            sprite->m_firstVertex = uint16_t(placed[i].image * 4);
            sprite->m_world.m[0][0] = sprite->m_world.m[1][1] = placed[i].scale;
            sprite->SetTranslation(placed[i].x, placed[i].y, placed[i].z);
        }
        device->Render(0.0f);
        const uint32_t draws = device->GetPassCounters(qzRenderPass::kPass_WorldSeeThrough).drawCalls;
        device->BindRenderTarget(0);
        int width = 0, height = 0;
        qzRenderTarget::GetSize(0, &width, &height);
        return std::make_pair(draws, ReadPixels(0, 0, width, height));
    };
    const auto both = picture(true, true), alone0 = picture(true, false), alone1 = picture(false, true);
    EXPECT_EQ(both.first, 1u);
    ASSERT_EQ(both.second.size(), alone0.second.size());
    std::vector<uint8_t> together(alone0.second.size());
    size_t lit[2] = {0, 0};
    for (size_t i = 0; i < together.size(); ++i) {
        together[i] = std::max(alone0.second[i], alone1.second[i]);
        // Counts full red bytes, the first of each four. Without lit pixels in both pictures,
        // blank images would compare equal and prove nothing.
        lit[0] += alone0.second[i] == 255 && i % 4 == 0;
        lit[1] += alone1.second[i] == 255 && i % 4 == 0;
    }
    EXPECT_GT(lit[0], 0u);
    EXPECT_GT(lit[1], 0u);
    EXPECT_TRUE(both.second == together) << "the batch's picture differs from the sprites drawn alone";
}

// Sprites wholly beyond the view send no draw, alone or among a batch; one that reaches into it by a little does.
TEST_F(qzRenderPassTest, SpritesBeyondTheViewSendNoDraw) {
    using namespace render_pass_counts;
    qzRenderDevice* device = CreateDevice();
    Scene scene;
    qzVertexBuffer unit(kVertexLayout_PosTex, 4, GL_STATIC_DRAW);
    const float corners[4][kPosTexFloats] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    memcpy(unit.GetBuffer(), corners, sizeof(corners));
    unit.m_vertexCount = 4;
    unit.Upload();
    // The view's right and top edges in the world, from the pass camera's matrix (orthographic).
    const qzMatrix4& viewProjection = qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough)->GetCamera(0)->GetViewProjection();
    // Solves m[0][0] * x + m[0][3] = 1, the right edge of clip space. With m[0][0] = 0.05 and
    // m[0][3] = 0 that gives x = 20. An orthographic view needs no division by w.
    const float right = (1.0f - viewProjection.m[0][3]) / viewProjection.m[0][0];
    const float top = (1.0f - viewProjection.m[1][3]) / viewProjection.m[1][1];
    struct Spot {
        float x, y;
    };
    struct Case {
        const char* scene;
        std::vector<Spot> spots;  // sprites of one texture, far to near
        // The quad reaches 1 unit each way, so a centre at right + 1.5 leaves a gap of half a
        // unit, and right + 0.5 puts half a unit inside. The mixed batch expects 1, since its two
        // visible sprites share a draw. The left and bottom spots use the negated edges, which
        // takes the view to be centred on the origin.
        uint32_t draws;
    };
    const Case cases[] = {
        {"in the view", {{0.0f, 0.0f}}, 1},
        {"beyond the right edge", {{right + 1.5f, 0.0f}}, 0},
        {"beyond the top edge", {{0.0f, top + 1.5f}}, 0},
        {"beyond a corner", {{-right - 1.5f, -top - 1.5f}}, 0},
        {"reaching in by half a unit", {{right + 0.5f, 0.0f}}, 1},
        {"a batch with one beyond", {{0.0f, 0.0f}, {right + 5.0f, 0.0f}, {2.0f, 0.0f}}, 1},
        {"a batch all beyond", {{right + 5.0f, 0.0f}, {-right - 5.0f, 0.0f}}, 0},
    };
    for (const Case& c : cases) {
        scene.objects.clear();
        // Depth starts at the number of spots and drops by one per sprite, 3, 2, 1 for three, so
        // the pass, sorting far to near, keeps the listed order.
        float z = float(c.spots.size());
        for (const Spot& spot : c.spots) {
            qzRenderObjectSprite* sprite = scene.AddSprite(&scene.opaque, z);
            sprite->m_vertexBuffer = &unit;
            sprite->SetTranslation(spot.x, spot.y, z--);
        }
        EXPECT_EQ(SeeThroughPassCounts(device).drawCalls, c.draws) << c.scene;
    }
}

// An opaque-flagged layer whose texture has see-through texels is still blended over what lies below.
TEST_F(qzRenderPassTest, OpaqueTilesOfASeeThroughTextureStillBlend) {
    using namespace render_pass_counts;
    qzRenderDevice* device = CreateDevice();
    Scene scene;
    scene.AddLayer(&scene.opaque2, 1.0f, true);
    scene.AddLayer(&scene.seeThrough, 0.0f, true);
    device->Render(0.0f);
    device->BindRenderTarget(0);
    const std::vector<uint8_t> pixel = ReadPixels(200, 120, 1, 1);
    // With alpha 128 / 255, about 0.502, blue is 255 x 0.502 = 128 and the green below is 255 x
    // 0.498 = 127. Without blending they would be 255 and 0.
    EXPECT_NEAR(pixel[0], 0, 1);
    EXPECT_NEAR(pixel[1], 127, 2) << "the green below shows through";
    EXPECT_NEAR(pixel[2], 128, 2);
}

// The quad stream's whole capacity goes out in one draw within the quad indices, and a full stream starts over.
TEST_F(qzRenderPassTest, TheWholeQuadStreamDrawsWithinTheQuadIndices) {
    qzRenderDevice* device = CreateDevice();
    const uint32_t quads = qzRenderDevice::kStreamQuads;
    uint32_t first = 1;
    float* out = device->ReserveStreamQuads(quads, &first);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(first, 0u);
    std::fill(out, out + size_t(quads) * 4 * kPosTexFloats, 0.0f);
    device->CommitStreamQuads(first, quads);
    device->BindIndexBuffer(device->GetQuadIndexBuffer());
    // The first vertex is turned into a first index by way of its quad: vertex 8 would be quad 2
    // and index 12. As this draw covers the whole capacity, the shared index buffer must hold at
    // least that many quads.
    device->DrawIndexed(first / 4 * 6, quads * 6);
    EXPECT_EQ(device->ReserveStreamQuads(quads + 1, &first), nullptr) << "more than one draw may take";
    ASSERT_NE(device->ReserveStreamQuads(1, &first), nullptr);
    EXPECT_EQ(first, 0u) << "the full stream starts over";
}
