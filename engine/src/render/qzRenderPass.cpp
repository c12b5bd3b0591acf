/*
 * Renders a frame as an ordered list of passes, each with its own target, GL state, cameras and
 * objects. SetupStatic fills the passes from the table, links them in draw order, hangs the
 * post-scale and capture objects on a late list and creates the low-resolution target;
 * ShutdownStatic takes the links apart. RenderAll updates the cameras and walks the passes: Draw
 * applies the state, sorts by depth where a comparator is set, publishes the pass as current and
 * draws its objects. Objects are linked through their own node, so each sits in one list at a
 * time.
 */
#include "qzRenderPass.h"

#include <algorithm>

#include "qzAssert.h"
#include "qzCommandLine.h"
#include "qzGameCamera.h"
#include "qzRenderDevice.h"
#include "qzRenderObject.h"
#include "qzRenderObjectCapture.h"
#include "qzRenderObjectPostScale.h"
#include "qzRenderTarget.h"

qzRenderPass* qzRenderPass::s_current = nullptr;

namespace {
qzRenderPass s_passes[qzRenderPass::kPass_Count];
qzList<qzRenderPass> s_drawOrder;
qzRenderObjectCapture* s_capture = nullptr;

// Border mode shows 15 rows fewer of the internal image.
constexpr int kBorderRows = 15;
// The game camera settles here once at start-up.
constexpr float kGameCameraFirstStep = 0.1f;

enum Sort { kSortNone, kSortAscending, kSortDescending };
enum Camera { kCameraScreen, kCameraGame };

struct PassSetup {
    uint32_t target;
    Camera camera;
    uint8_t depthWrite, depthTest, blend, stencil;
    uint8_t clearDepthStencil;
    Sort sort;
};

constexpr uint32_t kWindow = qzRenderDevice::kTarget_Window;
// Passes 0 to 12; 13 to 15 keep the defaults.
const PassSetup kPassTable[13] = {
    {kWindow, kCameraScreen, 1, 0, 1, 0, 0, kSortNone},
    {0, kCameraGame, 1, 0, 1, 0, 1, kSortNone},
    {0, kCameraScreen, 0, 0, 0, 1, 0, kSortAscending},
    {0, kCameraGame, 1, 1, 0, 0, 0, kSortAscending},
    {0, kCameraGame, 0, 1, 1, 0, 0, kSortDescending},
    {0, kCameraGame, 0, 1, 1, 0, 0, kSortDescending},
    {0, kCameraScreen, 0, 0, 1, 0, 0, kSortDescending},
    {0, kCameraGame, 0, 0, 1, 0, 0, kSortDescending},
    {0, kCameraScreen, 0, 0, 1, 0, 0, kSortDescending},
    {0, kCameraScreen, 0, 0, 1, 0, 0, kSortNone},
    {0, kCameraScreen, 0, 0, 1, 0, 0, kSortDescending},
    {kWindow, kCameraScreen, 0, 0, 0, 0, 0, kSortNone},
    {0, kCameraScreen, 0, 0, 1, 0, 0, kSortDescending},
};
// Pass 10 is configured before pass 9.
const uint32_t kSetupOrder[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11, 12};
// Pass 12 is drawn between 5 and 6, and pass 11 comes last because it puts the finished target 0
// onto the window. SetupStatic does not link pass 0 or passes 13 to 15.
const uint32_t kDrawOrder[] = {1, 2, 3, 4, 5, 12, 6, 7, 8, 10, 9, 11};
// These are the rows marked kCameraGame in the table. SetGameCameraAll walks this list, so a row
// that changes its camera must change here too.
const uint32_t kGameCameraPasses[] = {1, 3, 4, 5, 7};

void ApplySetup(qzRenderPass& pass, const PassSetup& setup) {
    pass.m_target = setup.target;
    pass.m_depthWrite = setup.depthWrite;
    pass.m_depthTest = setup.depthTest;
    pass.m_blend = setup.blend;
    // One table column drives both the stencil test and the stencil write.
    pass.m_stencilTest = pass.m_stencilWrite = setup.stencil;
    pass.m_clearDepthStencilFlag = setup.clearDepthStencil;
    pass.m_comparator = setup.sort == kSortAscending    ? qzRenderPass::DepthLess
                        : setup.sort == kSortDescending ? qzRenderPass::DepthGreater
                                                        : nullptr;
}
}  // namespace

// Draw skips a pass whose slot 0 is null, so the screen camera is the starting value;
// SetGameCameraAll replaces it for the game passes.
qzRenderPass::qzRenderPass() : m_listNode(this) { m_cameras[0] = &qzCamera::GetScreen(); }

qzRenderPass* qzRenderPass::Get(uint32_t index) {
    QZ_ASSERT(index < kPass_Count, "render pass %u", index);
    // The assertion returns under a debugger: answer no pass rather than an address past the table.
    if (index >= kPass_Count) return nullptr;
    return &s_passes[index];
}

// Holds only for passes inside s_passes, since the index is the distance from the start of that
// table.
uint32_t qzRenderPass::GetIndex() const { return uint32_t(this - s_passes); }

const qzList<qzRenderPass>& qzRenderPass::GetDrawOrder() { return s_drawOrder; }

void qzRenderPass::SetCamera(uint32_t nCameraIdx, qzCamera* camera) {
    QZ_ASSERT(nCameraIdx < kCamera_Count);
    m_cameras[nCameraIdx] = camera;
}

qzCamera* qzRenderPass::GetCamera(uint32_t nCameraIdx) const {
    QZ_ASSERT(nCameraIdx < kCamera_Count);
    return m_cameras[nCameraIdx];
}

// The object must not be in a list yet. In a pass without a comparator the order of these calls is
// the drawing order; in a sorted pass it decides between objects of equal depth.
void qzRenderPass::AddRenderObject(qzRenderPass* pass, qzRenderObject* renderObject) {
    QZ_ASSERT_TEXT(renderObject->m_listNode.list == nullptr, "renderObject->m_listNode.m_list == NULL");
    pass->m_objects.PushBack(&renderObject->m_listNode);
}

// The late list is drawn after the pass's ordinary objects, in the order of these calls, with no
// depth sort, batching or wrap duplicate.
void qzRenderPass::AddToFixedPass(qzRenderObject* renderObject) {
    QZ_ASSERT_TEXT(renderObject->m_listNode.list == nullptr, "renderObject->m_listNode.m_list == NULL");
    Get(kPass_PostScale)->m_lateList.PushBack(&renderObject->m_listNode);
}

void qzRenderPass::Register(qzRenderPass* pass) { s_drawOrder.PushBack(&pass->m_listNode); }

// Null selects the default game camera. Every camera slot of the game passes gets the same camera,
// so an object's camera index makes no difference there until a slot is set separately.
void qzRenderPass::SetGameCameraAll(qzCamera* camera) {
    if (!camera) camera = &qzGameCamera::GetDefault();
    for (uint32_t index : kGameCameraPasses) {
        for (uint32_t slot = 0; slot < kCamera_Count; ++slot) Get(index)->SetCamera(slot, camera);
    }
}

void qzRenderPass::SetupStatic() {
    for (uint32_t index : kSetupOrder) ApplySetup(s_passes[index], kPassTable[index]);
    for (uint32_t index : kDrawOrder) {
        qzRenderPass* pass = Get(index);
        // A second setup without ShutdownStatic in between fails here, because the passes are
        // still linked.
        QZ_ASSERT_TEXT(pass->m_listNode.list == nullptr, "pass->m_listNode.m_list == NULL");
        Register(pass);
    }
    // The order of these two additions matters: the capture object reads the window, so it must
    // come after the object that draws the picture there.
    AddToFixedPass(&qzRenderObjectPostScale::Get());
    s_capture = new qzRenderObjectCapture();
    AddToFixedPass(s_capture);

    qzGameCamera& camera = qzGameCamera::GetDefault();
    camera.Reset();
    camera.Update(kGameCameraFirstStep);
    SetGameCameraAll();

    qzRenderPass* clear = Get(kPass_Clear);
    clear->SetClearColour(kOpaqueBlack);
    clear->m_clearColourFlag = 1;
    SetupLowResTarget();
}

void qzRenderPass::ShutdownStatic() {
    // The base destructor unlinks the capture object from the late list. The post-scale object is
    // static, so it is unlinked and not deleted, which lets a later SetupStatic add it again.
    delete s_capture;
    s_capture = nullptr;
    qzRenderObjectPostScale::Get().m_listNode.Unlink();
    while (qzListNode<qzRenderPass>* node = s_drawOrder.GetHead()) node->Unlink();
}

void qzRenderPass::RenderAll(float dt, bool draw) {
    qzGameCamera::GetDefault().Update(dt);
    if (qzRenderDevice::Get()->IsWindowChanged()) qzCamera::GetScreen().SetupScreen(0, 0);
    // The camera updates above also run for frames that are not drawn, so the game camera keeps
    // pace with dt.
    if (!draw) return;
    if (s_drawObserver) s_drawObserver->FrameBegins();
    s_drawOrder.ForEach([](qzRenderPass* pass) { Draw(pass); });
    if (s_drawObserver) s_drawObserver->FrameEnds();
}

void qzRenderPass::BindTarget(uint32_t target) {
    qzRenderDevice* device = qzRenderDevice::Get();
    device->NoteTarget(target);
    device->SetCurrentTarget(target);
    if (target == qzRenderDevice::kTarget_Window) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glStencilMask(0xff);
    } else {
        device->BindRenderTarget(target);
    }
}

void qzRenderPass::SetClearColour(uint32_t colour) {
    // Byte 0 takes the lowest eight bits: 0x11223344 is stored as 0x44, 0x33, 0x22, 0x11, and
    // GetClearColour puts it together in the same order.
    for (int byte = 0; byte < 4; ++byte) m_clearColour[byte] = uint8_t(colour >> (8 * byte));
}

uint32_t qzRenderPass::GetClearColour() const {
    uint32_t colour = 0;
    for (int byte = 0; byte < 4; ++byte) colour |= uint32_t(m_clearColour[byte]) << (8 * byte);
    return colour;
}

// The target is bound first, so that the viewport and the clear at the end apply to this pass's
// target and not to the previous one.
void qzRenderPass::ApplyState() {
    qzRenderDevice* device = qzRenderDevice::Get();
    BindTarget(m_target);
    device->SetViewport(m_viewportX, m_viewportY, m_viewportWidth, m_viewportHeight);
    for (qzCamera* camera : m_cameras) {
        if (camera) camera->GetViewProjection();
    }

    device->SetDepthTest(m_depthTest != 0);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(m_depthWrite ? GL_TRUE : GL_FALSE);

    device->SetBlend(m_blend != 0);
    glBlendFuncSeparate(m_srcColour, m_dstColour, m_srcAlpha, m_dstAlpha);

    // The field is both switch and value: 0 turns culling off, anything else is the face handed to
    // glCullFace.
    device->SetCullFace(m_cullMode != 0);
    if (m_cullMode != 0) glCullFace(m_cullMode);

    if (m_stencilTest) {
        device->SetStencilTest(true);
        glStencilFunc(GL_EQUAL, 0, 0xff);
    } else {
        glStencilFunc(GL_ALWAYS, 0, 0);
        device->SetStencilTest(false);
    }
    glStencilOp(GL_KEEP, GL_KEEP, m_stencilWrite ? GL_REPLACE : GL_KEEP);

    // glClear honours the depth mask set above, so a pass that clears depth needs depth writes on,
    // as pass 1 has in the table.
    if (m_clearColourFlag || m_clearDepthStencilFlag) {
        device->Clear(GetClearColour(), m_clearColourFlag != 0, m_clearDepthStencilFlag != 0, m_clearDepth);
    }
}

void qzRenderPass::DrawObjects() {
    qzRenderDevice* device = qzRenderDevice::Get();
    // An object may draw with blending off where the pass blends (opaque tiles); the next one finds the pass's
    // blending again, unless it draws unblended too. The device sends nothing when it is already so.
    const bool blend = m_blend != 0;
    for (qzListNode<qzRenderObject>* node = m_objects.GetHead(); node;) {
        // Read before drawing, so the walk can go on even if Draw unlinks this object. The next
        // object must stay listed, and this one must stay alive because its flags and bounds may
        // be read after the draw.
        qzListNode<qzRenderObject>* next = node->next;
        qzRenderObject* object = node->owner;
        device->SetBlend(blend && !object->DrawsUnblended());
        // Neighbours that share their draw state go in one draw (a wrap duplicate draws objects one by one).
        if (!m_wrapOffset && next && object->BatchesWith(*next->owner)) {
            // Each candidate is compared with the last object taken, not the first, so a batch is
            // a chain of matching neighbours. With A, B, C matching in turn and D not, count ends
            // at 3 and the walk resumes at D. A chain longer than kMaxBatch continues in a new
            // batch.
            qzRenderObject* batch[kMaxBatch] = {object};
            uint32_t count = 1;
            for (; next && count < kMaxBatch && batch[count - 1]->BatchesWith(*next->owner); next = next->next)
                batch[count++] = next->owner;
            object->DrawBatch(batch, count);
            if (s_drawObserver) {
                for (uint32_t i = 0; i < count; ++i) s_drawObserver->Drawn(*this, *batch[i]);
            }
            node = next;
            continue;
        }
        object->Draw();
        if (s_drawObserver) s_drawObserver->Drawn(*this, *object);
        // An object without bounds has a half width of 0 and gets no duplicate, and neither does
        // one flagged kFlag_NoWrap.
        if (m_wrapOffset && !(object->m_flags & qzRenderObject::kFlag_NoWrap) && object->m_boundsHalfWidth != 0.0f) {
            qzVec3 offset(0.0f, 0.0f, 0.0f);
            m_wrapOffset(&offset, object);
            // The offset's z is only a signal that a duplicate is wanted; x and y alone move the
            // object.
            if (offset.z != 0.0f) {
                const float x = object->GetX();
                const float y = object->GetY();
                object->m_world.m[0][3] = x + offset.x;
                object->m_world.m[1][3] = y + offset.y;
                device->SetBlend(blend);
                object->Draw();
                // Put back from the saved values, since subtracting the offset again could leave a
                // rounding error that builds up over frames.
                object->m_world.m[0][3] = x;
                object->m_world.m[1][3] = y;
            }
        }
        node = next;
    }
    m_lateList.ForEach([device, blend](qzRenderObject* object) {
        device->SetBlend(blend);
        object->Draw();
        if (s_drawObserver) s_drawObserver->Drawn(*s_current, *object);
    });
}

void qzRenderPass::Draw(qzRenderPass* pass) {
    if (!pass->m_enabled || !pass->m_shown || !pass->m_cameras[0]) return;
    qzRenderDevice* device = qzRenderDevice::Get();
    device->SetCountedPass(pass->GetIndex());
    pass->ApplyState();
    // Sorts the pass's own list in place, so the order carries over to the next frame and little
    // has to move when depths change slowly.
    if (pass->m_comparator) SortByDepth(pass->m_objects, pass->m_comparator);
    // Must be set before the objects draw: they find their camera and target through the current
    // pass.
    s_current = pass;
    pass->DrawObjects();
    device->SetCountedPass(qzRenderDevice::kCountedPasses);
}

// Stable insertion sort on the linked list. For ascending depths 1, 3, 2 the node with 2 steps
// back past 3, stops at 1 and is inserted after it. If no earlier node may stay in front, it goes
// to the head.
void qzRenderPass::SortByDepth(qzList<qzRenderObject>& list, Comparator comparator) {
    for (qzListNode<qzRenderObject>* node = list.GetHead(); node;) {
        qzListNode<qzRenderObject>* next = node->next;
        qzListNode<qzRenderObject>* before = node->prev;
        while (before && !comparator(before->owner, node->owner)) before = before->prev;
        if (before != node->prev) {
            list.Remove(node);
            if (before) list.InsertAfter(before, node);
            else list.PushFront(node);
        }
        node = next;
    }
}

// Equality must count as in order: with a strict comparison the search would step past equal
// depths, and objects at one depth would swap places on every sort.
bool qzRenderPass::DepthLess(const qzRenderObject* a, const qzRenderObject* b) { return a->GetZ() <= b->GetZ(); }

// Puts the larger z first; equal depths keep their order as in DepthLess.
bool qzRenderPass::DepthGreater(const qzRenderObject* a, const qzRenderObject* b) { return a->GetZ() >= b->GetZ(); }

// Picks the largest whole multiple of the base size that fits the window, but at least 1, even
// when the window is smaller. With a 640 x 360 base, a 1366 x 768 window gives min(2, 2) = 2 and
// 1280 x 720. In border mode the unit is 640 x 345, so 1920 x 1080 gives 3 units and 1920 x 1035.
// lowRes keeps one unit.
void qzRenderPass::GetLowResSize(int windowWidth, int windowHeight, bool borderMode, bool lowRes, int* width,
                                 int* height) {
    int unitWidth = 0;
    int unitHeight = 0;
    qzRenderDevice::GetBaseRenderSize(&unitWidth, &unitHeight);
    if (borderMode) unitHeight -= kBorderRows;
    int units = 1;
    if (!lowRes) {
        units = std::min(windowWidth / unitWidth, windowHeight / unitHeight);
        if (units < 1) units = 1;
    }
    *width = units * unitWidth;
    *height = units * unitHeight;
}

// Target 0 is what passes 1 to 10 and 12 draw into and the post-scale object reads by default. The
// old target is released before one of the new size is set up.
void qzRenderPass::SetupLowResTarget() {
    const qzRenderDevice* device = qzRenderDevice::Get();
    qzRenderTarget::Release(0);
    qzCamera::GetScreen().SetupScreen(0, 0);
    int width = 0;
    int height = 0;
    GetLowResSize(device->GetWindowWidth(), device->GetWindowHeight(), device->IsBorderMode(),
                  qzCommandLine::HasSwitch(qzSwitch::kLowRes), &width, &height);
    qzRenderTarget::Setup(0, width, height);
}
