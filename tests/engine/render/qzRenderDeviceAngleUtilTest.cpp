/*
 * Checks the choices made before an EGL surface exists, which need neither a window nor a display:
 * the path for a video driver, the window flags that path needs, the surface attributes for an
 * extension string and the text for an error code.
 */
#include "qzRenderDeviceAngleUtil.h"

#include <EGL/eglext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

// No driver name at all counts like the two drivers that show nothing.
TEST(qzRenderDeviceAngle, PathFollowsTheVideoDriver) {
    struct Case {
        const char* driver;
        qzRenderDeviceAngle::Path path;
        uint32_t flags;
    };
    const Case cases[] = {
        {nullptr, qzRenderDeviceAngle::kPath_Surfaceless, 0},
        {"offscreen", qzRenderDeviceAngle::kPath_Surfaceless, 0},
        {"dummy", qzRenderDeviceAngle::kPath_Surfaceless, 0},
        {"x11", qzRenderDeviceAngle::kPath_NativeWindow, 0},
        // The window's surface is SDL's: the window must be made for it.
        {"wayland", qzRenderDeviceAngle::kPath_SdlContext, SDL_WINDOW_OPENGL},
        {"KMSDRM", qzRenderDeviceAngle::kPath_SdlContext, SDL_WINDOW_OPENGL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver ? c.driver : "(none)");
        EXPECT_EQ(qzRenderDeviceAngle::ChoosePath(c.driver), c.path);
        EXPECT_EQ(qzRenderDeviceAngle::WindowFlags(c.path), c.flags);
    }
}

// An extension has to match as a whole word of the space-separated list; a plain substring search
// would accept both names in the "_v2" case.
TEST(qzRenderDeviceAngle, SurfaceAttributesAreOnlyThoseTheDisplayOffers) {
    struct Case {
        const char* extensions;
        std::vector<EGLint> attribs;
    };
    const Case cases[] = {
        // Mesa's X11 platform: the attribute would be refused with EGL_BAD_ATTRIBUTE.
        {"EGL_EXT_buffer_age EGL_KHR_image_base", {EGL_NONE}},
        {"EGL_EXT_buffer_age EGL_NV_post_sub_buffer EGL_KHR_image_base",
         {EGL_POST_SUB_BUFFER_SUPPORTED_NV, EGL_FALSE, EGL_NONE}},
        {"EGL_NV_post_sub_buffer", {EGL_POST_SUB_BUFFER_SUPPORTED_NV, EGL_FALSE, EGL_NONE}},
        // A longer name that starts the same is another extension.
        {"EGL_NV_post_sub_buffer_v2 XEGL_NV_post_sub_buffer", {EGL_NONE}},
        {"", {EGL_NONE}},
        {nullptr, {EGL_NONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extensions ? c.extensions : "(null)");
        EGLint attribs[8] = {};
        const size_t count = qzRenderDeviceAngle::BuildSurfaceAttribs(c.extensions, attribs, 8);
        // The returned count includes the closing EGL_NONE, so an empty list still has one entry.
        // The 8 passed above is the room in the array.
        EXPECT_EQ(std::vector<EGLint>(attribs, attribs + count), c.attribs);
    }
}

TEST(qzRenderDeviceAngle, ErrorsAreNamed) {
    EXPECT_STREQ(qzRenderDeviceAngle::ErrorName(EGL_BAD_ATTRIBUTE), "EGL_BAD_ATTRIBUTE");
    EXPECT_STREQ(qzRenderDeviceAngle::ErrorName(EGL_BAD_NATIVE_WINDOW), "EGL_BAD_NATIVE_WINDOW");
    // A code without a name of its own comes back as text with its hexadecimal value.
    EXPECT_STREQ(qzRenderDeviceAngle::ErrorName(0x3100), "EGL error 0x3100");
}
