// Debian fonts that stand in for the Windows system fonts: a serif, a humanist sans
// and a monospace face.
#include "fonts.h"

namespace morvo {

const SystemFonts SYSTEM_FONTS{"/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                               "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                               "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf"};

}  // namespace morvo
