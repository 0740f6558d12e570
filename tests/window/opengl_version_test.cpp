// Which OpenGL contexts the renderer runs on, from the context's version text.
#include "opengl_version.h"

#include <gtest/gtest.h>

namespace morvo {
namespace {

// The cases put the line between 1.0 and 1.1, and add texts that cannot be read: null, empty, a
// leading word, no minor number, or a major number too large to hold.
TEST(OpenGLVersion, OneOneAndLaterWillDoOlderOrUnreadableGiveTheErrorLine) {
    const struct {
        const char* version;
        bool usable;
    } cases[] = {
        {"1.1.0", true},
        {"1.1 Mesa 22.3.6", true},
        {"1.4 Mesa 22.3.6", true},
        {"2.1 Mesa 22.3.6", true},
        {"4.6.0 NVIDIA 535.129.03", true},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
        {"10.0", true},
        {"1.0 Mesa 22.3.6", false},
        {"0.9", false},
        {"", false},
        {nullptr, false},
        {"OpenGL ES 3.2 Mesa", false},
        {"1", false},
        {"1.", false},
        {"99999999999.1", false},
    };
    for (const auto& c : cases) {
        const auto error = opengl_version_error(c.version);
        const char* shown = c.version ? c.version : "(null)";
        EXPECT_EQ(!error.has_value(), c.usable) << shown;
        if (error) {
            // rfind from position 0 can match only at the start, so this is 0 exactly when the
            // text begins with "Error: ".
            EXPECT_EQ(error->rfind("Error: ", 0), 0u) << *error;
            EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
        }
    }
    // The refused text is quoted whole, vendor words and all.
    EXPECT_EQ(opengl_version_error("1.0 Mesa 22.3.6"),
              "Error: OpenGL 1.1 or later is needed; the display offers OpenGL 1.0 Mesa 22.3.6");
}

}  // namespace
}  // namespace morvo
