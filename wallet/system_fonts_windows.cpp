// Where Windows keeps the three optional system fonts.
#include "fonts.h"

namespace morvo {

const SystemFonts SYSTEM_FONTS{"C:\\Windows\\Fonts\\georgia.ttf", "C:\\Windows\\Fonts\\segoeui.ttf",
                               "C:\\Windows\\Fonts\\consola.ttf"};

}  // namespace morvo
