#pragma once
// Sixteen static render passes: each an ordered list of render objects with the GL state, render target,
// viewport and up to four cameras they are drawn under. Passes 1 to 10 draw into the low-resolution target;
// pass 11 scales that onto the window. The draw order is 1..5, 12, 6, 7, 8, 10, 9, 11; passes 0 and 13 to 15 are
// not drawn.
#include <GLES2/gl2.h>

#include <cstdint>

#include "qzList.h"
#include "qzVec3.h"

class qzCamera;
class qzRenderObject;

class qzRenderPass {
public:
    static constexpr uint32_t kPass_Count = 16;
    static constexpr uint32_t kCamera_Count = 4;
    // Objects one batched draw takes at most.
    static constexpr uint32_t kMaxBatch = 64;
    // Roles of the drawn passes.
    enum PassId : uint32_t {
        kPass_Clear = 1,
        kPass_StencilMasks = 2,
        kPass_World = 3,
        kPass_WorldSeeThrough = 4,
        kPass_WorldSeeThrough2 = 5,
        kPass_Screen = 6,
        kPass_WorldDebug = 7,
        kPass_Overlay = 8,
        kPass_Console = 9,
        kPass_Transition = 10,
        kPass_PostScale = 11,
        // The stage HUD: screen space, drawn just before pass 6; full-screen screens clear its enabled flag.
        kPass_Hud = 12,
    };

    // True when a may stay before b.
    typedef bool (*Comparator)(const qzRenderObject* a, const qzRenderObject* b);
    // out z non-zero: draw the object a second time offset by (out x, out y). May change flag bit 5.
    typedef void (*WrapOffsetFn)(qzVec3* out, qzRenderObject* object);

    // Sees each drawn frame's objects in the order they are drawn (a check of what the screens show).
    class DrawObserver {
    public:
        virtual ~DrawObserver() = default;
        virtual void FrameBegins() = 0;
        virtual void Drawn(const qzRenderPass& pass, const qzRenderObject& object) = 0;
        virtual void FrameEnds() = 0;
    };
    // Null but while a check watches.
    static inline DrawObserver* s_drawObserver = nullptr;

    qzRenderPass();

    // Asserts on an index past the table (null when the assertion returns under a debugger).
    static qzRenderPass* Get(uint32_t index);
    // The pass being drawn; null outside a pass.
    static qzRenderPass* GetCurrent() { return s_current; }
    // The registered passes in draw order.
    static const qzList<qzRenderPass>& GetDrawOrder();

    // At device start-up: the pass table, the draw order, the post-scale and capture objects, the game
    // camera and the low-resolution target.
    static void SetupStatic();
    // At device destruction: deletes the capture object and empties the draw order and the late list, so that
    // a later device starts from the same state.
    static void ShutdownStatic();
    // The default game camera's step (the game reads where it looks) and then, with draw, every pass.
    static void RenderAll(float dt, bool draw = true);
    static void Draw(qzRenderPass* pass);
    // Stable insertion sort in place: every node ends after the nearest predecessor it may follow.
    static void SortByDepth(qzList<qzRenderObject>& list, Comparator comparator);
    static void SetupLowResTarget();
    // The low-resolution target's size for a window: whole multiples of the unit (the base render size, 15
    // rows less in border mode), at least one; one unit with the "lowres" switch.
    static void GetLowResSize(int windowWidth, int windowHeight, bool borderMode, bool lowRes, int* width,
                              int* height);

    static void AddRenderObject(qzRenderPass* pass, qzRenderObject* object);
    // Pass 11's late list.
    static void AddToFixedPass(qzRenderObject* object);
    static void Register(qzRenderPass* pass);
    // The game camera (null: the default one) in all four slots of the world passes 1, 3, 4, 5 and 7.
    static void SetGameCameraAll(qzCamera* camera = nullptr);

    // Ascending and descending z; equal depths keep their order.
    static bool DepthLess(const qzRenderObject* a, const qzRenderObject* b);
    static bool DepthGreater(const qzRenderObject* a, const qzRenderObject* b);

    // colour is 0xAABBGGRR.
    void SetClearColour(uint32_t colour);
    uint32_t GetClearColour() const;
    void SetCamera(uint32_t cameraIndex, qzCamera* camera);
    qzCamera* GetCamera(uint32_t cameraIndex) const;
    uint32_t GetIndex() const;

    qzListNode<qzRenderPass> m_listNode;
    qzList<qzRenderObject> m_objects;
    uint32_t m_cameraMatrixSet = 0;  // always 0
    uint8_t m_depthWrite = 0;
    uint8_t m_depthTest = 1;
    uint8_t m_blend = 1;
    GLenum m_srcColour = GL_SRC_ALPHA;
    GLenum m_dstColour = GL_ONE_MINUS_SRC_ALPHA;
    GLenum m_srcAlpha = GL_ONE;
    GLenum m_dstAlpha = GL_ZERO;
    uint8_t m_stencilTest = 0;
    uint8_t m_stencilWrite = 0;
    GLenum m_cullMode = 0;  // 0: no culling
    // Fractions of the render target.
    float m_viewportX = 0.0f;
    float m_viewportY = 0.0f;
    float m_viewportWidth = 1.0f;
    float m_viewportHeight = 1.0f;
    uint32_t m_target = 0;  // 0xffff: the window
    uint8_t m_clearColour[4] = {0, 0, 0, 255};  // r, g, b, a
    float m_clearDepth = 1.0f;
    uint8_t m_clearColourFlag = 0;
    uint8_t m_clearDepthStencilFlag = 0;
    Comparator m_comparator = nullptr;  // none: insertion order
    qzCamera* m_cameras[kCamera_Count] = {};
    uint8_t m_enabled = 1;
    // The game's own switch, apart from m_enabled (which the full-screen screens own): the pass draws only while
    // both are set.
    uint8_t m_shown = 1;
    WrapOffsetFn m_wrapOffset = nullptr;
    // Drawn after the object list, without sorting or wrap.
    qzList<qzRenderObject> m_lateList;

    qzRenderPass(const qzRenderPass&) = delete;
    qzRenderPass& operator=(const qzRenderPass&) = delete;

private:
    void ApplyState();
    void DrawObjects();
    static void BindTarget(uint32_t target);

    static qzRenderPass* s_current;
};
